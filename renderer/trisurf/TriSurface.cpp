// Triangle-surface records and arrays from pools, sharing between surfaces, the three ways a surface
// is released, and the memory report.
#include "renderer/trisurf/TriSurface.h"

#include <cstring>

#include "corelib/host/Common.h"
#include "corelib/memory/BlockAlloc.h"
#include "corelib/memory/Heap.h"
#include "corelib/simd/SIMD.h"
#include "renderer/trisurf/TriSurfPools.h"
#include "renderer/trisurf/TriSurfSilhouette.h"

// Hands out surface records and their arrays from block pools, lets one surface borrow another's
// arrays, and takes both back. R_FreeStaticTriSurf queues a record on the current frame's list
// when there is one; R_FreeDeferredTriSurfs later passes each queued record to
// R_FreeStaticTriSurfImmediate, which drops the cache handles, cuts the sharing links and returns
// the owned arrays. Who owns an array follows from flags in the record and from comparing its
// pointer with that of sourceSurface, so those fields must be right when a surface is freed.
// R_InitTriSurfData sets up the array pools before their first use.
triVertexAllocator_t triVertexAllocator;
triIndexAllocator_t triIndexAllocator;
triShadowVertexAllocator_t triShadowVertexAllocator;
triPlaneAllocator_t triPlaneAllocator;
triSilIndexAllocator_t triSilIndexAllocator;
triSilEdgeAllocator_t triSilEdgeAllocator;
triDominantTriAllocator_t triDominantTriAllocator;
triMirroredVertAllocator_t triMirroredVertAllocator;
triBoundsNodeAllocator_t triBoundsNodeAllocator;

void (*R_TriSurfVertexCacheFree)(vertCache_t* handle) = nullptr;

namespace {

kyBlockAlloc<triSurface_t, 256, true> triSurfaceAllocator;
// True between start-up and shutdown. R_ShutdownTriSurfData clears it, so a later
// R_InitTriSurfData initialises the pools again.
bool triSurfDataReady = false;
// Main-thread data, like the dependents lists it feeds.
kyBlockAlloc<triSurfLink_t, 256, false> triLinkAllocator;

// Every pool, by the memory report's order, then the bounds-node pool the report leaves out.
template <class F>
void ForEachReportedPool(F&& f) {
  f(triVertexAllocator, "vertex memory");
  f(triIndexAllocator, "index memory");
  f(triShadowVertexAllocator, "shadow vert memory");
  f(triPlaneAllocator, "tri plane memory");
  f(triSilIndexAllocator, "sil index memory");
  f(triSilEdgeAllocator, "sil edge memory");
  f(triDominantTriAllocator, "dominant tri memory");
  f(triMirroredVertAllocator, "mirror vert memory");
}

template <class F>
void ForEachPool(F&& f) {
  ForEachReportedPool(f);
  // The name can be empty because start-up, shutdown and purge, which walk all the pools, ignore
  // it.
  f(triBoundsNodeAllocator, "");
}

// Resizes a pool array in place of its pointer (and capacity); a failed resize keeps the old array.
template <class T, class Pool>
void ResizeArray(Pool& pool, T*& array, int n, int32_t* capacity = nullptr) {
  T* resized = pool.Resize(array, n);
  // A null result has two meanings. For n <= 0 it is the expected empty array, so null and
  // capacity 0 are stored; for n > 0 the request failed, and pointer and capacity stay as they
  // were.
  if (resized || n <= 0) {
    array = resized;
    if (capacity) {
      *capacity = resized ? n : 0;
    }
  }
}

// Takes the handle by reference and clears it, so a second release of the same field finds null
// and does nothing.
void ReleaseCache(vertCache_t*& handle) {
  if (handle && R_TriSurfVertexCacheFree) {
    R_TriSurfVertexCacheFree(handle);
  }
  handle = nullptr;
}

}  // namespace

void R_InitTriSurfData() {
  // A second start-up without a shutdown keeps the pools as they are.
  if (triSurfDataReady) {
    return;
  }
  ForEachPool([](auto& pool, const char*) { pool.Init(); });
  triSurfDataReady = true;
}

void R_ShutdownTriSurfData() {
  triSurfDataReady = false;
  R_ShutdownSilEdgeBuilder();
  triLinkAllocator.Shutdown();
  triSurfaceAllocator.Shutdown();
  ForEachPool([](auto& pool, const char*) { pool.Shutdown(); });
}

triSurface_t* R_AllocStaticTriSurf() {
  triSurface_t* tri = triSurfaceAllocator.Alloc();
  // Zero is the state the release code reads as "nothing held": null arrays and handles, no
  // lender, no dependents, not queued, and no flag that marks an array as someone else's.
  memset(static_cast<void*>(tri), 0, sizeof(*tri));
  tri->auxScale = 1.0f;
  return tri;
}

void R_FreeStaticTriSurf(triSurface_t* tri) {
  if (!tri) {
    return;
  }
  triSurfDeferredFrees_t* frame = R_CurrentDeferredTriSurfs();
  // A queued record normally shows itself by its link, but the last one in the queue has a null
  // link and must be recognised as the tail. With A and then B queued, A links to B, while B is
  // found by the second test.
  if (tri->nextPendingFree || (frame && frame->deferredFreeTail == tri)) {
    common->Error("R_FreeStaticTriSurf: freed a freed triangle");
  }
  if (!frame) {
    R_FreeStaticTriSurfImmediate(tri);
    return;
  }
  tri->nextPendingFree = nullptr;
  // Appending at the tail frees the surfaces in the order they were queued. An empty queue has a
  // null tail, and then the record becomes the head as well.
  if (frame->deferredFreeTail) {
    frame->deferredFreeTail->nextPendingFree = tri;
  } else {
    frame->deferredFreeHead = tri;
  }
  frame->deferredFreeTail = tri;
}

void R_FreeDeferredTriSurfs(triSurfDeferredFrees_t* frameData) {
  if (!frameData) {
    return;
  }
  triSurface_t* tri = frameData->deferredFreeHead;
  // Cleared first: a surface freed while the queue drains is freed at once, not lost.
  frameData->deferredFreeHead = nullptr;
  frameData->deferredFreeTail = nullptr;
  while (tri) {
    // The link is read before the record goes back to its pool, after which its fields must not be
    // touched.
    triSurface_t* next = tri->nextPendingFree;
    tri->nextPendingFree = nullptr;
    R_FreeStaticTriSurfImmediate(tri);
    tri = next;
  }
}

void R_FreeStaticTriSurfVertexCaches(triSurface_t* tri) {
  // The ambient handle is released by its owner alone. A surface with a lender, foreign vertexes
  // or a foreign handle leaves the field as it is, since a release here would take the cache away
  // from the surface that still draws with it.
  if (!tri->foreignAmbientCache && !tri->foreignVerts && !tri->sourceSurface) {
    ReleaseCache(tri->ambientCache);
  }
  ReleaseCache(tri->indexCache);
  // The shadow handle is released when the surface has shadow vertexes or ordinary vertexes; with
  // neither, the field is left untouched. The array pointers must therefore still be set when this
  // runs.
  if (tri->shadowCache && (tri->shadowVerts || tri->verts)) {
    ReleaseCache(tri->shadowCache);
  }
}

// Releases in a fixed order: handles first, while the record still tells whose they are; then the
// sharing links, while the borrowers' pointers can still be compared with this surface's arrays;
// then the owned arrays, and the record last. With foreignArrays set, the arrays are skipped but
// the other steps still run.
void R_FreeStaticTriSurfImmediate(triSurface_t* tri) {
  if (!tri) {
    return;
  }
  if (!tri->foreignArrays) {
    if (!tri->sourceSurface && tri->auxArray) {
      Mem_FreeAligned(tri->auxArray);
      tri->auxArray = nullptr;
    }
  }
  R_FreeStaticTriSurfVertexCaches(tri);
  R_UnlinkSharedTriSurfs(tri);
  if (!tri->foreignArrays) {
    // R_UnlinkSharedTriSurfs leaves this field set, so borrowed arrays can still be told apart
    // here. A lender linked by R_LinkSharedTriSurf that is freed earlier clears the field in its
    // dependents, so the pointer followed here is not that of a freed record.
    const triSurface_t* lender = tri->sourceSurface;
    if (tri->verts && !tri->foreignVerts && !(lender && lender->verts == tri->verts)) {
      triVertexAllocator.Free(tri->verts);
    }
    // Three cases. Without a deform info all topology arrays are freed. With one and
    // ownsDeformIndexes, the indexes, silhouette indexes and edges are freed, but dominant
    // triangles and mirrored vertexes stay with the deform info. With one and no such flag,
    // nothing in this block is freed.
    if (!tri->sharesDeformInfo || tri->ownsDeformIndexes) {
      if (tri->indexes && !(lender && lender->indexes == tri->indexes)) {
        triIndexAllocator.Free(tri->indexes);
      }
      R_FreeStaticTriSurfSilIndexes(tri);
      triSilEdgeAllocator.Free(tri->silEdges);
      if (!tri->sharesDeformInfo) {
        triDominantTriAllocator.Free(tri->dominantTris);
        triMirroredVertAllocator.Free(tri->mirroredVerts);
      }
    }
    // The sharing functions lend vertexes, indexes and bounds nodes but not planes or shadow
    // vertexes, so these two need no comparison with the lender.
    triPlaneAllocator.Free(tri->facePlanes);
    triShadowVertexAllocator.Free(tri->shadowVerts);
    if (tri->boundsNodes && !(lender && lender->boundsNodes == tri->boundsNodes)) {
      triBoundsNodeAllocator.Free(tri->boundsNodes);
    }
  }
  triSurfaceAllocator.Free(tri);
}

void R_PurgeTriSurfData(triSurfDeferredFrees_t* frameData) {
  // Draining the queue first lets the base blocks that it empties go back to the heap in the same
  // purge.
  R_FreeDeferredTriSurfs(frameData);
  ForEachPool([](auto& pool, const char*) { pool.ReleaseEmptyBaseBlocks(); });
}

// Records the relation but copies no array; the R_ShareStaticTriSurf functions do that. The link
// is what lets a lender that is freed first clear the borrowed pointers.
void R_LinkSharedTriSurf(triSurface_t* lender, triSurface_t* borrower) {
  triSurfLink_t* link = triLinkAllocator.Alloc();
  link->surface = borrower;
  link->next = lender->dependents;
  link->nextFree = nullptr;
  lender->dependents = link;
  borrower->sourceSurface = lender;
}

void R_ShareStaticTriSurfVerts(triSurface_t* borrower, const triSurface_t* lender) { borrower->verts = lender->verts; }

// Copies pointers and no counts, so the caller sets numIndexes and numBoundsNodes. The bounds
// nodes go along because their ranges refer to positions in this very index list.
void R_ShareStaticTriSurfIndexes(triSurface_t* borrower, const triSurface_t* lender) {
  borrower->indexes = lender->indexes;
  borrower->boundsNodes = lender->boundsNodes;
}

void R_UnlinkSharedTriSurfs(triSurface_t* tri) {
  if (triSurface_t* lender = tri->sourceSurface) {
    // Walking by the address of the link lets the head and a later entry be removed in the same
    // way. The walk does not stop at a match, so a borrower that was linked twice loses both
    // entries.
    for (triSurfLink_t** at = &lender->dependents; *at;) {
      triSurfLink_t* link = *at;
      if (link->surface == tri) {
        *at = link->next;
        triLinkAllocator.Free(link);
      } else {
        at = &link->next;
      }
    }
  }
  for (triSurfLink_t* link = tri->dependents; link;) {
    triSurfLink_t* next = link->next;
    triSurface_t* d = link->surface;
    if (d->sourceSurface) {
      const triSurface_t* src = d->sourceSurface;
      bool cutVerts = false;
      // Equal pointers mean a borrowed array; one that the borrower allocated itself differs and
      // is kept. Two null pointers also compare equal, and then the counts are set to 0 too. The
      // ambient handle is cleared without a release because it goes with the lender's vertexes.
      if (d->verts == src->verts) {
        d->verts = nullptr;
        d->ambientCache = nullptr;
        cutVerts = true;
      }
      if (d->indexes == src->indexes) {
        d->indexes = nullptr;
        d->indexCache = nullptr;
        d->numVerts = 0;
        // Without vertexes the remaining indexes point at nothing, so both counts drop to 0. A
        // borrower with 36 indexes of its own keeps that array, now its own to free, but draws
        // none of it.
        d->numIndexes = 0;
      } else if (cutVerts) {
        d->numVerts = 0;
        d->numIndexes = 0;
      }
      // The borrower forgets its lender, so it must also drop every other array it took from it:
      // with no lender left it would free them as its own.
      if (d->boundsNodes && d->boundsNodes == src->boundsNodes) {
        d->boundsNodes = nullptr;
        d->numBoundsNodes = 0;
      }
      if (d->auxArray && d->auxArray == src->auxArray) {
        d->auxArray = nullptr;
      }
      d->sourceSurface = nullptr;
    }
    triLinkAllocator.Free(link);
    link = next;
  }
  tri->dependents = nullptr;
}

// Overwrites the pointer without freeing what it held, so the surface must not own a vertex array
// at this point. R_ResizeStaticTriSurfVerts is the call for one that does.
void R_AllocStaticTriSurfVerts(triSurface_t* tri, int numVerts) {
  tri->verts = triVertexAllocator.Alloc(numVerts);
  tri->vertsCapacity = tri->verts ? numVerts : 0;
}

void R_ResizeStaticTriSurfVerts(triSurface_t* tri, int numVerts) {
  ResizeArray(triVertexAllocator, tri->verts, numVerts, &tri->vertsCapacity);
}

// Does not check for borrowing: the surface must own its vertexes, or the lender's array would be
// freed under it.
void R_FreeStaticTriSurfVerts(triSurface_t* tri) {
  triVertexAllocator.Free(tri->verts);
  tri->verts = nullptr;
  tri->vertsCapacity = 0;
}

void R_AllocStaticTriSurfIndexes(triSurface_t* tri, int numIndexes) {
  tri->indexes = triIndexAllocator.Alloc(numIndexes);
  tri->indexesCapacity = tri->indexes ? numIndexes : 0;
}

// For index lists that belong to no surface yet. They come from the same pool as the surfaces'
// lists, so they go back through R_FreeTriSurfIndexArray.
uint16_t* R_AllocTriSurfIndexArray(int numIndexes) { return triIndexAllocator.Alloc(numIndexes); }

void R_FreeTriSurfIndexArray(uint16_t* indexes) { triIndexAllocator.Free(indexes); }

void R_ResizeStaticTriSurfIndexes(triSurface_t* tri, int numIndexes) {
  ResizeArray(triIndexAllocator, tri->indexes, numIndexes, &tri->indexesCapacity);
}

void R_FreeStaticTriSurfIndexes(triSurface_t* tri) {
  triIndexAllocator.Free(tri->indexes);
  tri->indexes = nullptr;
  tri->indexesCapacity = 0;
}

void R_AllocStaticTriSurfShadowVerts(triSurface_t* tri, int numVerts) {
  tri->shadowVerts = triShadowVertexAllocator.Alloc(numVerts);
}

void R_ResizeStaticTriSurfShadowVerts(triSurface_t* tri, int numVerts) {
  ResizeArray(triShadowVertexAllocator, tri->shadowVerts, numVerts);
}

void R_AllocStaticTriSurfSilIndexes(triSurface_t* tri, int numIndexes) {
  tri->silIndexes = triSilIndexAllocator.Alloc(numIndexes);
}

void R_FreeStaticTriSurfSilIndexes(triSurface_t* tri) {
  if (tri->silIndexes) {
    triSilIndexAllocator.Free(tri->silIndexes);
    triSilIndexAllocator.ReleaseEmptyBaseBlocks();
    tri->silIndexes = nullptr;
  }
}

void R_AllocStaticTriSurfSilEdges(triSurface_t* tri, int numSilEdges) {
  tri->silEdges = triSilEdgeAllocator.Alloc(numSilEdges);
}

void R_FreeStaticTriSurfSilEdges(triSurface_t* tri) {
  triSilEdgeAllocator.Free(tri->silEdges);
  tri->silEdges = nullptr;
}

// Frees any earlier planes first, which also clears facePlanesValid, so the new planes count as
// not yet computed. One plane is taken for each three indexes: 36 indexes give 12 planes, and 0
// indexes leave the surface without planes.
void R_AllocStaticTriSurfFacePlanes(triSurface_t* tri, int numIndexes) {
  R_FreeStaticTriSurfFacePlanes(tri);
  if (numIndexes) {
    tri->facePlanes = triPlaneAllocator.Alloc(numIndexes / 3);
    tri->numFacePlanes = tri->facePlanes ? numIndexes / 3 : 0;
  }
}

void R_FreeStaticTriSurfFacePlanes(triSurface_t* tri) {
  triPlaneAllocator.Free(tri->facePlanes);
  tri->facePlanes = nullptr;
  tri->numFacePlanes = 0;
  tri->facePlanesValid = false;
}

void R_AllocStaticTriSurfDominantTris(triSurface_t* tri, int numVerts) {
  tri->dominantTris = triDominantTriAllocator.Alloc(numVerts);
}

void R_AllocStaticTriSurfMirroredVerts(triSurface_t* tri, int numMirroredVerts) {
  tri->mirroredVerts = triMirroredVertAllocator.Alloc(numMirroredVerts);
}

void R_AllocStaticTriSurfBoundsTree(triSurface_t* tri, int numNodes) {
  tri->boundsNodes = triBoundsNodeAllocator.Alloc(numNodes);
  tri->numBoundsNodes = tri->boundsNodes ? numNodes : 0;
}

void R_FreeStaticTriSurfBoundsTree(triSurface_t* tri) {
  triBoundsNodeAllocator.Free(tri->boundsNodes);
  tri->boundsNodes = nullptr;
  tri->numBoundsNodes = 0;
}

void R_AllocDeformInfoMirroredVerts(deformInfo_t* info, int count) {
  info->mirroredVerts = triMirroredVertAllocator.Alloc(count);
}

// Changes the pointer alone; info->numMirroredVerts is left for the caller to set.
void R_ResizeDeformInfoMirroredVerts(deformInfo_t* info, int count) {
  ResizeArray(triMirroredVertAllocator, info->mirroredVerts, count);
}

void R_FreeDeformInfoMirroredVerts(deformInfo_t* info) {
  triMirroredVertAllocator.Free(info->mirroredVerts);
  info->mirroredVerts = nullptr;
}

void R_ResizeDeformInfoDominantTris(deformInfo_t* info, int count) {
  ResizeArray(triDominantTriAllocator, info->dominantTris, count);
}

// Computes sizes from the element counts, not the capacities, so spare room in a resized array is
// not included. Vertexes and indexes borrowed from the lender are left out, so that adding up
// lender and borrower counts them once.
int R_TriSurfMemory(const triSurface_t* tri) {
  if (!tri || tri == reinterpret_cast<const triSurface_t*>(intptr_t(-1))) {
    return 0;
  }
  const triSurface_t* lender = tri->sourceSurface;
  int total = static_cast<int>(sizeof(*tri));
  // numVerts counts whichever vertexes the surface carries, so shadow vertexes, when present, are
  // counted in place of draw vertexes.
  if (tri->shadowVerts) {
    total += tri->numVerts * static_cast<int>(sizeof(shadowCache_t));
  } else if (tri->verts && !(lender && lender->verts == tri->verts)) {
    total += tri->numVerts * static_cast<int>(sizeof(kyDrawVert));
  }
  if (tri->facePlanes) {
    total += tri->numIndexes / 3 * static_cast<int>(sizeof(kyPlane));
  }
  if (tri->indexes && !(lender && lender->indexes == tri->indexes)) {
    total += tri->numIndexes * 2;
  }
  if (tri->silIndexes) {
    total += tri->numIndexes * 2;
  }
  if (tri->silEdges) {
    total += tri->numSilEdges * static_cast<int>(sizeof(silEdge_t));
  }
  if (tri->dominantTris) {
    total += tri->numVerts * static_cast<int>(sizeof(dominantTri_t));
  }
  if (tri->mirroredVerts) {
    total += tri->numMirroredVerts * 4;
  }
  return total;
}

void R_BoundTriSurf(triSurface_t* tri) {
  kySIMD::activeProcessor->MinMax(tri->bounds[0], tri->bounds[1], tri->verts, tri->numVerts);
}

void R_BoundTriSurfShadowVerts(triSurface_t* tri) {
  kySIMD::activeProcessor->MinMax(tri->bounds[0], tri->bounds[1], tri->shadowVerts, tri->numVerts);
}

int R_TriSurfRecordCount() { return triSurfaceAllocator.GetAllocCount(); }

int R_TriSurfVertexPoolMemory() { return triVertexAllocator.GetBaseBlockMemory(); }

void R_ShowTriSurfMemory_f() {
  const int recordBytes = triSurfaceAllocator.GetAllocCount() * static_cast<int>(sizeof(triSurface_t));
  common->Printf("%6d kB in %d triangle surfaces\n", recordBytes >> 10, triSurfaceAllocator.GetAllocCount());
  // The total adds bytes and is shifted to kB once at the end, so it can exceed the sum of the
  // printed lines: two pools of 1800 bytes print 1 kB each but add up to 3 kB. Records are counted
  // by live number, pools by their whole base blocks, free space included.
  int64_t total = recordBytes;
  ForEachReportedPool([&total](auto& pool, const char* name) {
    common->Printf("%6d kB %s (%d kB free in %d blocks, %d empty base blocks)\n", pool.GetBaseBlockMemory() >> 10, name,
                   pool.GetFreeBlockMemory() >> 10, pool.GetNumFreeBlocks(), pool.CountEmptyBaseBlocks());
    total += pool.GetBaseBlockMemory();
  });
  common->Printf("%6d kB total triangle memory\n", static_cast<int>(total >> 10));
}
