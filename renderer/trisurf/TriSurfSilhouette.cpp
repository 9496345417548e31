// Welding, silhouette edges, mirrored vertexes, dominant triangles and deform info.
#include "renderer/trisurf/TriSurfSilhouette.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <unordered_set>
#include <vector>

#include "corelib/host/Common.h"
#include "corelib/memory/Heap.h"
#include "corelib/simd/SIMD.h"
#include "renderer/Material.h"
#include "renderer/system/RenderCVars.h"
#include "renderer/trisurf/TriSurfCleanup.h"
#include "renderer/trisurf/TriSurfPools.h"
#include "renderer/trisurf/TriSurfTangents.h"

namespace {

// The smallest bucket count of R_CreateSilRemap. It doubles from here, so it stays a power of two
// and size - 1 works as a mask: 600 vertexes need 1200 buckets and get 2048.
constexpr int SIL_HASH_SIZE = 1024;
constexpr int MAX_SIL_EDGES = 0x10000;

// The one edge builder: the list keeps its storage between surfaces, the hash is rebuilt for each.
struct silEdgeBuilder_t {
  std::unique_ptr<silEdge_t[]> edges;
  // Only grows between calls to ReleaseAll, so a small surface after a large one reuses the larger
  // array.
  size_t edgeCapacity = 0;
  int numEdges = 0;
  std::vector<int> hashHeads;
  // Runs parallel to edges: hashNext[e] is the next edge in the chain of edge e, -1 at its end.
  std::unique_ptr<int[]> hashNext;
  int marker = 0;  // the triangle count: no second triangle yet
  bool overflow = false;

  // One chain a vertex: an edge is found from its lower vertex number, so both directions of an
  // edge meet, and the triangles of a surface, which mostly use nearby vertexes, read nearby heads.
  void Reset(int numTris, int numVerts) {
    // A triangle adds at most three edges, so 100 triangles need room for 300, and 30000 stop at
    // 65536. The lower bound of 1 keeps the arrays non-empty for a surface without triangles.
    const size_t most = static_cast<size_t>(std::max(1, std::min(3 * numTris, MAX_SIL_EDGES)));
    if (edgeCapacity < most) {
      edges.reset(new silEdge_t[most]);
      edgeCapacity = most;
    }
    numEdges = 0;
    hashHeads.assign(static_cast<size_t>(numVerts > 0 ? numVerts : 1), -1);
    hashNext.reset(new int[most]);
    marker = numTris;
    overflow = false;
  }

  void ReleaseHash() {
    // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
    std::vector<int>().swap(hashHeads);
    hashNext.reset();
  }

  void ReleaseAll() {
    edges.reset();
    // Must drop to 0 together with the array, or the next Reset would take the missing storage for
    // large enough.
    edgeCapacity = 0;
    numEdges = 0;
    ReleaseHash();
  }
};

// The matching works on copies of the builder's pointers and count: the build does not assume
// strict aliasing, so through the builder every 16-bit store to an edge would reload them all.
struct silEdgeMatcher_t {
  // Borrowed from the builder, so a matcher is valid only until the builder's next Reset or
  // release. Its num and overflow are its own, and the caller has to read them back.
  silEdge_t* edges;
  int* heads;
  int* next;
  int num;
  int marker;
  bool overflow;

  explicit silEdgeMatcher_t(silEdgeBuilder_t& b)
      : edges(b.edges.get()), heads(b.hashHeads.data()), next(b.hashNext.get()), num(0), marker(b.marker),
        overflow(false) {}

  // Triangles (0,1,2) and (2,1,3) share an edge. Triangle 0 stores it as 1 to 2 with tri2 at the
  // marker; triangle 1 asks for 2 to 1, looks in the same bucket 1, finds the reversed pair and
  // fills in tri2 = 1. vert1 to vert2 therefore follows the winding of tri1, and tri2 runs the
  // edge the other way.
  void Define(int p, int q, int tri) {
    // Welding can give two corners of a triangle the same number; such a side has no length and
    // makes no edge.
    if (p == q) {
      return;
    }
    const int bucket = p < q ? p : q;
    for (int e = heads[bucket]; e >= 0 && e < MAX_SIL_EDGES; e = next[e]) {
      silEdge_t& edge = edges[e];
      // Same direction: a duplicate; reverse with a second triangle already: tripled. Both go on.
      if (edge.vert1 == q && edge.vert2 == p && edge.tri2 == marker) {
        edge.tri2 = static_cast<uint16_t>(tri);
        return;
      }
    }
    // A full list refuses new edges only. Later triangles still search the chains and can complete
    // edges that are already stored.
    if (num >= MAX_SIL_EDGES) {
      overflow = true;
      return;
    }
    next[num] = heads[bucket];
    heads[bucket] = num;
    silEdge_t& edge = edges[num++];
    edge.tri1 = static_cast<uint16_t>(tri);
    edge.tri2 = static_cast<uint16_t>(marker);
    edge.vert1 = static_cast<uint16_t>(p);
    edge.vert2 = static_cast<uint16_t>(q);
  }
};

silEdgeBuilder_t silEdgeBuilder;

float TexS(const kyDrawVert& v) { return v.GetTexCoordS(); }
float TexT(const kyDrawVert& v) { return v.GetTexCoordT(); }

}  // namespace

// Vertexes are visited in ascending order and only the first at each position enters a chain, so
// remap[i] <= i and a remapped number maps to itself. Positions A, B, A, B give 0, 1, 0, 1.
int32_t* R_CreateSilRemap(const triSurface_t* tri) {
  const int n = tri->numVerts;
  int32_t* remap = static_cast<int32_t*>(Mem_AllocAligned(static_cast<size_t>(n > 0 ? n : 1) * sizeof(int32_t), 16));
  if (!r_useSilRemap.GetBool()) {
    for (int i = 0; i < n; i++) {
      remap[i] = i;
    }
    return remap;
  }
  // Positions equal as floats (0 and -0 too) truncate to the same integers, which pick the
  // bucket; a table of at least twice the vertexes keeps the chains short on any layout.
  int size = SIL_HASH_SIZE;
  while (size < 2 * n) size *= 2;
  const unsigned mask = static_cast<unsigned>(size - 1);
  std::vector<int> heads(static_cast<size_t>(size), -1);
  std::vector<int> next(static_cast<size_t>(n > 0 ? n : 1), -1);
  for (int i = 0; i < n; i++) {
    const kyVec3& p = tri->verts[i].position;
    // The products are taken as unsigned because they may overflow, which is undefined for signed
    // integers. Different positions can share a bucket, (0.2, 0, 0) and (0.9, 0, 0) for example,
    // so the loop below still compares the exact floats.
    const unsigned bucket = (static_cast<unsigned>(static_cast<int>(p.x)) * 73856093u ^
                             static_cast<unsigned>(static_cast<int>(p.y)) * 19349663u ^
                             static_cast<unsigned>(static_cast<int>(p.z)) * 83492791u) &
                            mask;
    int match = -1;
    for (int j = heads[bucket]; j >= 0; j = next[j]) {
      const kyVec3& o = tri->verts[j].position;
      if (o.x == p.x && o.y == p.y && o.z == p.z) {
        match = j;
        break;
      }
    }
    if (match >= 0) {
      remap[i] = match;
    } else {
      remap[i] = i;
      // Welded vertexes are not chained, which keeps chains as long as the number of distinct
      // positions in them.
      next[i] = heads[bucket];
      heads[bucket] = i;
    }
  }
  return remap;
}

void R_CreateSilIndexes(triSurface_t* tri, const int32_t* remap) {
  R_FreeStaticTriSurfSilIndexes(tri);
  R_AllocStaticTriSurfSilIndexes(tri, tri->numIndexes);
  // Through locals: without strict aliasing each 16-bit store would reload the surface's fields.
  uint16_t* sil = tri->silIndexes;
  const uint16_t* indexes = tri->indexes;
  // Without an array there is nothing to fill, and the loop is skipped.
  const int n = sil ? tri->numIndexes : 0;
  for (int i = 0; i < n; i++) {
    sil[i] = static_cast<uint16_t>(remap[indexes[i]]);
  }
}

void R_CreateSilIndexes(triSurface_t* tri) {
  int32_t* remap = R_CreateSilRemap(tri);
  R_CreateSilIndexes(tri, remap);
  Mem_FreeAligned(remap);
}

// Every triangle offers its three directed sides to the matcher, the resulting list is sorted by
// triangle, scanned for open edges and copied into an array of exactly the right size. The
// builder's list is only scratch space; the surface gets its own copy.
void R_IdentifySilEdges(triSurface_t* tri, bool doubleVertexNumbers) {
  const int numTris = tri->numIndexes / 3;
  silEdgeBuilder_t& b = silEdgeBuilder;
  int numHeads = tri->numVerts;
  // The heads must cover every number in silIndexes, since Define uses them as bucket numbers
  // without a check.
  for (int i = 0; i < numTris * 3; i++) numHeads = std::max(numHeads, tri->silIndexes[i] + 1);
  b.Reset(numTris, numHeads);
  silEdgeMatcher_t match(b);
  const uint16_t* sil = tri->silIndexes;
  for (int t = 0; t < numTris; t++) {
    const int a = sil[t * 3 + 0];
    const int bb = sil[t * 3 + 1];
    const int c = sil[t * 3 + 2];
    match.Define(a, bb, t);
    match.Define(bb, c, t);
    match.Define(c, a, t);
  }
  // The matcher counted in its own copy, so the builder learns the total only here; the sort and
  // the copy below depend on it.
  b.numEdges = match.num;
  if (match.overflow) {
    common->Warning("MAX_SIL_EDGES: too many edges formed in this model ( maximum of %i edges allowed )", MAX_SIL_EDGES);
  }
  // A surface that forms no edges at all keeps this value.
  tri->closedHull = true;
  if (b.numEdges > 0) {
    // Edges are made in triangle order, so the list is already nearly in (tri1, tri2) order: an
    // insertion sort finishes it in about one pass.
    silEdge_t* e = b.edges.get();
    const size_t count = static_cast<size_t>(b.numEdges);
    for (size_t i = 1; i < count; i++) {
      // The marker is the triangle count, above any real triangle number, so open edges sort last
      // within their triangle. In a surface of 12 triangles, edges of triangle 0 made with tri2 =
      // 7, 12, 3 end up as 3, 7, 12.
      const silEdge_t x = e[i];
      size_t j = i;
      while (j > 0 && (e[j - 1].tri1 != x.tri1 ? e[j - 1].tri1 > x.tri1 : e[j - 1].tri2 > x.tri2)) {
        e[j] = e[j - 1];
        j--;
      }
      e[j] = x;
    }
    for (size_t i = 0; i < count; i++) {
      // One edge with a single triangle is enough to make the hull open.
      if (e[i].tri2 == b.marker) {
        tri->closedHull = false;
        break;
      }
    }
  }
  R_FreeStaticTriSurfSilEdges(tri);
  tri->numSilEdges = b.numEdges;
  R_AllocStaticTriSurfSilEdges(tri, tri->numSilEdges);
  // Doubled numbers of vertexes from 32768 on would wrap in 16 bits: such a surface keeps no edges
  // and so casts no shadow volume.
  const bool wraps =
      doubleVertexNumbers && tri->numVerts > MAX_TRISURF_VERTEXES / 2 && tri->numSilEdges > 0 && tri->silEdges;
  if (tri->silEdges && doubleVertexNumbers && !wraps) {
    // Doubled as they are copied, rather than in a second pass over the list.
    const silEdge_t* from = b.edges.get();
    for (int i = 0; i < tri->numSilEdges; i++) {
      silEdge_t e = from[i];
      // Vertex 5 becomes 10, and 32767, the highest number that gets here, becomes 65534, which
      // still fits.
      e.vert1 = static_cast<uint16_t>(e.vert1 * 2);
      e.vert2 = static_cast<uint16_t>(e.vert2 * 2);
      tri->silEdges[i] = e;
    }
  } else if (tri->silEdges) {
    // Also taken when the doubled numbers would wrap; that copy is released again just below.
    memcpy(tri->silEdges, b.edges.get(), static_cast<size_t>(b.numEdges) * sizeof(silEdge_t));
  } else {
    // The count has to agree with the missing array, because loops over the edges trust
    // numSilEdges.
    tri->numSilEdges = 0;
  }
  if (wraps) {
    common->Warning("R_IdentifySilEdges: %i vertexes are more than doubled silhouette edges can name: no shadow",
                    tri->numVerts);
    R_FreeStaticTriSurfSilEdges(tri);
    tri->numSilEdges = 0;
    tri->closedHull = false;
  }
  // The hash goes after each surface, while the edge list stays allocated for the next one.
  b.ReleaseHash();
}

// Works in place and keeps no record of having run: a second call, or one on edges
// R_IdentifySilEdges already doubled, multiplies the numbers again.
void R_DoubleSilEdgeVerts(triSurface_t* tri) {
  for (int i = 0; i < tri->numSilEdges; i++) {
    tri->silEdges[i].vert1 = static_cast<uint16_t>(tri->silEdges[i].vert1 * 2);
    tri->silEdges[i].vert2 = static_cast<uint16_t>(tri->silEdges[i].vert2 * 2);
  }
}

void R_ShutdownSilEdgeBuilder() {
  silEdgeBuilder.ReleaseAll();
}

// A first pass sorts triangles by the sign of their texture area and marks their vertexes, a
// second numbers the copies, and only after the limit check is the surface changed. Positive
// triangles keep the original vertexes and negative ones move to the copies, so tangents of
// opposite handedness are not mixed at one vertex.
bool R_DuplicateMirroredVertexes(triSurface_t* tri) {
  const int numVerts = tri->numVerts;
  // Bit 1: used by a non-negative triangle, bit 2: by a negative one.
  std::vector<uint8_t> used(static_cast<size_t>(numVerts), 0);
  // Remembered for each triangle, so the pass that rewrites the indexes need not measure the areas
  // again.
  std::vector<uint8_t> negative(static_cast<size_t>(tri->numIndexes / 3), 0);
  for (int t = 0; t * 3 < tri->numIndexes; t++) {
    const kyDrawVert& v0 = tri->verts[tri->indexes[t * 3 + 0]];
    const kyDrawVert& v1 = tri->verts[tri->indexes[t * 3 + 1]];
    const kyDrawVert& v2 = tri->verts[tri->indexes[t * 3 + 2]];
    // Twice the signed area in texture space. Corners (0,0), (1,0), (0,1) give 1; with the last
    // two swapped they give -1. An area of exactly 0 counts as non-negative.
    const float area = (TexS(v1) - TexS(v0)) * (TexT(v2) - TexT(v0)) - (TexT(v1) - TexT(v0)) * (TexS(v2) - TexS(v0));
    negative[t] = area < 0.0f;
    for (int k = 0; k < 3; k++) {
      used[tri->indexes[t * 3 + k]] |= negative[t] ? 2 : 1;
    }
  }
  std::vector<int> copyOf(static_cast<size_t>(numVerts), -1);
  int total = numVerts;
  for (int i = 0; i < numVerts; i++) {
    if (used[i] == 3) {
      // Copies follow the originals in ascending order of their source: with 10 vertexes of which
      // 2 and 7 are shared, they become 10 and 11, and mirroredVerts holds 2, 7.
      copyOf[i] = total++;
    }
  }
  // The copies are named by 16-bit indexes: past that they would wrap onto other vertexes.
  if (total > MAX_TRISURF_VERTEXES) {
    common->Warning("R_DuplicateMirroredVertexes: %i vertexes with %i mirrored copies pass %i", numVerts,
                    total - numVerts, MAX_TRISURF_VERTEXES);
    tri->numMirroredVerts = 0;
    tri->mirroredVerts = nullptr;
    return false;
  }
  tri->numMirroredVerts = total - numVerts;
  if (tri->numMirroredVerts == 0) {
    tri->mirroredVerts = nullptr;
    return true;
  }
  R_AllocStaticTriSurfMirroredVerts(tri, tri->numMirroredVerts);
  // The array must grow before the loop below writes past the old count.
  R_ResizeStaticTriSurfVerts(tri, total);
  for (int i = 0; i < numVerts; i++) {
    if (copyOf[i] >= 0) {
      tri->verts[copyOf[i]] = tri->verts[i];
      tri->mirroredVerts[copyOf[i] - numVerts] = i;
    }
  }
  for (int t = 0; t * 3 < tri->numIndexes; t++) {
    if (!negative[t]) {
      continue;
    }
    for (int k = 0; k < 3; k++) {
      const int c = copyOf[tri->indexes[t * 3 + k]];
      if (c >= 0) {
        tri->indexes[t * 3 + k] = static_cast<uint16_t>(c);
      }
    }
  }
  // Raised last, once the copies are filled and the indexes name them.
  tri->numVerts = total;
  return true;
}

// Gives each vertex its largest triangle. Corners are listed as (vertex, triangle) pairs and
// sorted by vertex, so all the triangles of one vertex lie in one run, and a single walk over the
// runs finds the maximum for each.
void R_DeriveDominantTris(triSurface_t* tri) {
  struct pair_t {
    int vert;
    int tri;
  };
  std::vector<pair_t> pairs(static_cast<size_t>(tri->numIndexes));
  for (int i = 0; i < tri->numIndexes; i++) {
    pairs[i] = {tri->indexes[i], i / 3};
  }
  std::sort(pairs.begin(), pairs.end(), [](const pair_t& a, const pair_t& b) { return a.vert < b.vert; });

  triDominantTriAllocator.Free(tri->dominantTris);
  R_AllocStaticTriSurfDominantTris(tri, tri->numVerts);
  if (!tri->dominantTris) {
    return;
  }
  // Vertexes that no triangle uses keep this all-zero record, as no run below reaches them.
  memset(static_cast<void*>(tri->dominantTris), 0, sizeof(dominantTri_t) * static_cast<size_t>(tri->numVerts));

  for (size_t i = 0; i < pairs.size();) {
    const int vert = pairs[i].vert;
    float best = 0.0f;
    int chosen = -1;
    for (; i < pairs.size() && pairs[i].vert == vert; i++) {
      const uint16_t* idx = tri->indexes + pairs[i].tri * 3;
      const kyVec3& p0 = tri->verts[idx[0]].position;
      const kyVec3& p1 = tri->verts[idx[1]].position;
      const kyVec3& p2 = tri->verts[idx[2]].position;
      // The length of the cross product is twice the area; the factor is the same for all
      // candidates and does not affect the choice.
      const float value = (p1 - p0).Cross(p2 - p0).Length();
      // With >= a triangle of zero area can still be chosen, so a vertex that has only degenerate
      // triangles gets a record too. A NaN length fails the test, and a run of nothing else leaves
      // chosen at -1.
      if (value >= best) {
        best = value;
        chosen = pairs[i].tri;
      }
    }
    if (chosen < 0) {
      continue;
    }
    const uint16_t* idx = tri->indexes + chosen * 3;
    dominantTri_t& d = tri->dominantTris[vert];
    int i0, i1, i2;
    // The corners are rotated, not swapped, to keep the winding: for vertex 7 of triangle (4, 7,
    // 9), vert2 is 9 and vert3 is 4.
    if (idx[0] == vert) {
      i0 = idx[0], i1 = idx[1], i2 = idx[2];
    } else if (idx[1] == vert) {
      i0 = idx[1], i1 = idx[2], i2 = idx[0];
    } else {
      i0 = idx[2], i1 = idx[0], i2 = idx[1];
    }
    d.vert2 = static_cast<uint16_t>(i1);
    d.vert3 = static_cast<uint16_t>(i2);
    // The floor limits the scale to about 1000 where a degenerate triangle would divide by zero. A
    // cross product of length 4 gives 0.25.
    d.normalizationScale[2] = 1.0f / std::max(best, 0.001f);
    // The texture-space tangent is measured over the triangle in index order.
    const kyDrawVert& a = tri->verts[idx[0]];
    const kyDrawVert& b = tri->verts[idx[1]];
    const kyDrawVert& c = tri->verts[idx[2]];
    (void)i0;
    const float ds1 = TexS(b) - TexS(a), dt1 = TexT(b) - TexT(a);
    const float ds2 = TexS(c) - TexS(a), dt2 = TexT(c) - TexT(a);
    const float area = ds1 * dt2 - dt1 * ds2;
    const kyVec3 t = (b.position - a.position) * dt2 - (c.position - a.position) * dt1;
    // Turns the unscaled tangent into a unit vector and flips it for mirrored texture coordinates:
    // a length of 8 gives 0.125 or -0.125. An area of 0 takes the negative sign here and in the
    // next line.
    d.normalizationScale[0] = (area > 0.0f ? 1.0f : -1.0f) / std::max(t.Length(), 0.001f);
    d.normalizationScale[1] = area > 0.0f ? 1.0f : -1.0f;
  }
}

namespace {

// Keeps the triangles whose silhouette indexes keep() accepts, moving the rest of indexes and
// silIndexes down; returns how many went. The arrays keep their allocations.
template <class Keep>
int KeepSilTriangles(triSurface_t* tri, Keep&& keep) {
  // The write position never passes the read position, so compacting in place cannot overwrite a
  // triangle that keep() has yet to see. Triangles keep their relative order.
  int out = 0;
  for (int i = 0; i < tri->numIndexes; i += 3) {
    if (!keep(tri->silIndexes + i)) {
      continue;
    }
    for (int k = 0; k < 3; k++) {
      tri->indexes[out + k] = tri->indexes[i + k];
      tri->silIndexes[out + k] = tri->silIndexes[i + k];
    }
    out += 3;
  }
  // Must be computed before numIndexes is overwritten.
  const int removed = (tri->numIndexes - out) / 3;
  tri->numIndexes = out;
  return removed;
}

}  // namespace

void R_DropDegenerateSilTriangles(triSurface_t* tri) {
  if (!tri->silIndexes) {
    return;
  }
  // Testing the silhouette indexes also catches triangles with three different vertexes of which
  // two share a position, such as indexes 1, 2, 3 with silhouette indexes 1, 2, 1.
  KeepSilTriangles(tri, [](const uint16_t* s) { return s[0] != s[1] && s[1] != s[2] && s[2] != s[0]; });
}

// The first of several equal triangles stays. Equality is judged on welded positions, so copies
// that differ only in texture coordinates or normals go as well.
void R_RemoveDuplicatedTriangles(triSurface_t* tri) {
  if (!tri->silIndexes) {
    return;
  }
  // A triangle is known by its corners rotated so that the smallest comes first.
  std::unordered_set<uint64_t> seen;
  seen.reserve(static_cast<size_t>(tri->numIndexes / 3));
  const int removed = KeepSilTriangles(tri, [&seen](const uint16_t* s) {
    const uint64_t c[3] = {s[0], s[1], s[2]};
    // Rotation keeps the winding: (9, 4, 7) becomes (4, 7, 9) and matches it, while the
    // back-facing (4, 9, 7) remains a triangle of its own.
    const int r = c[0] <= c[1] && c[0] <= c[2] ? 0 : (c[1] <= c[2] ? 1 : 2);
    // Three 16-bit numbers fill separate parts of the key, so two different triangles cannot
    // collide. insert() reports false for a key already present, which drops the triangle.
    return seen.insert(c[r] << 32 | c[(r + 1) % 3] << 16 | c[(r + 2) % 3]).second;
  });
  if (removed) {
    common->Printf("removed %i duplicated triangles\n", removed);
  }
}

void R_SurfaceShadowNeeds(const kyMaterial* material, bool& castsShadows, bool& keepsFacePlanes) {
  if (!material) {
    castsShadows = keepsFacePlanes = true;
    return;
  }
  // The force flag wins when a material has both.
  castsShadows = !material->TestMaterialFlag(MF_NOSHADOWS) || material->TestMaterialFlag(MF_FORCESHADOWS);
  // A stage count above the ambient count means that some stages take part in lighting.
  const bool lit = material->GetNumStages() != material->GetNumAmbientStages();
  keepsFacePlanes = castsShadows ||
                    (lit && !material->TestMaterialFlag(MF_NOSHADOWS | MF_NOSELFSHADOW | MF_RECEIVESLIGHTINGONBACKSIDES));
}

// Has to come after every step that reads silIndexes, such as edge building; deriving face planes
// does not need them.
void R_FinishSilhouetteArrays(triSurface_t* tri, bool castsShadows, bool keepsFacePlanes) {
  R_FreeStaticTriSurfSilIndexes(tri);
  if (!castsShadows) {
    R_FreeStaticTriSurfSilEdges(tri);
    tri->numSilEdges = 0;
  }
  if (keepsFacePlanes) {
    R_DeriveFacePlanes(tri);
  } else {
    R_FreeStaticTriSurfFacePlanes(tri);
  }
}

void R_CreateSilhouetteData(triSurface_t* tri, const kyMaterial* material, bool deriveNormals, int silEdgeMode,
                            bool useDominantTris) {
  bool castsShadows, keepsFacePlanes;
  R_SurfaceShadowNeeds(material, castsShadows, keepsFacePlanes);
  R_CreateSilIndexes(tri);
  R_BoundTriSurf(tri);
  // Mode 0 builds no edges, 2 builds them with doubled vertex numbers, and any other value builds
  // them with plain numbers.
  if (silEdgeMode != 0) {
    R_IdentifySilEdges(tri, silEdgeMode == 2);
  }
  // Face planes wanted without derived normals are derived by R_FinishSilhouetteArrays, which
  // also frees those the surface does not keep: deriving them here as well would be done twice.
  (void)deriveNormals;
  if (useDominantTris) {
    R_DeriveDominantTris(tri);
  }
  // Declares the packed normals and tangents already in the vertexes final: R_DeriveTangents
  // returns early from here on and does not overwrite them.
  tri->tangentsValid = true;
  R_FinishSilhouetteArrays(tri, castsShadows, keepsFacePlanes);
}

namespace {

// Runs the steps on a temporary surface holding copies of the caller's arrays, then hands every
// resulting array except the vertexes to the info.
void BuildDeformInfo(deformInfo_t* info, int numVerts, const kyDrawVert* verts, int numIndexes,
                     const uint16_t* indexes, bool useDominantTris, bool withEdges) {
  triSurface_t tri;
  // Arrays that no step below creates stay null with a count of 0, and are passed to the info that
  // way.
  memset(static_cast<void*>(&tri), 0, sizeof(tri));
  tri.auxScale = 1.0f;
  R_AllocStaticTriSurfVerts(&tri, numVerts);
  if (tri.verts) {
    kySIMD::activeProcessor->Memcpy(tri.verts, verts, numVerts * static_cast<int>(sizeof(kyDrawVert)));
  }
  R_AllocStaticTriSurfIndexes(&tri, numIndexes);
  if (tri.indexes) {
    kySIMD::activeProcessor->Memcpy(tri.indexes, indexes, numIndexes * static_cast<int>(sizeof(uint16_t)));
  }
  tri.numVerts = numVerts;
  tri.numIndexes = numIndexes;
  R_RangeCheckIndexes(&tri);
  R_CreateSilIndexes(&tri);
  R_BoundTriSurf(&tri);
  if (withEdges) {
    R_IdentifySilEdges(&tri, true);
  }
  // Runs after the silhouette steps, so silIndexes and silEdges name source vertexes only, while
  // indexes may name mirrored copies.
  R_DuplicateMirroredVertexes(&tri);
  if (useDominantTris) {
    // Follows the mirroring so that the copies get records too, taken from the negative triangles
    // that now use them.
    R_DeriveDominantTris(&tri);
  }
  info->numSourceVerts = numVerts;
  // Source plus mirrored vertexes; equal to the source count when nothing was copied.
  info->numOutputVerts = tri.numVerts;
  info->numMirroredVerts = tri.numMirroredVerts;
  info->mirroredVerts = tri.mirroredVerts;
  info->numIndexes = tri.numIndexes;
  info->indexes = tri.indexes;
  info->silIndexes = tri.silIndexes;
  info->numSilEdges = tri.numSilEdges;
  info->silEdges = tri.silEdges;
  info->dominantTris = tri.dominantTris;
  // Only the vertexes are released. The other arrays now belong to the info and live until
  // R_FreeDeformInfo.
  R_FreeStaticTriSurfVerts(&tri);
}

}  // namespace

void R_BuildDeformInfo(deformInfo_t* info, int numVerts, const kyDrawVert* verts, int numIndexes,
                       const uint16_t* indexes, bool useDominantTris) {
  BuildDeformInfo(info, numVerts, verts, numIndexes, indexes, useDominantTris, true);
}

void R_BuildDeformInfoMirrored(deformInfo_t* info, int numVerts, const kyDrawVert* verts, int numIndexes,
                               const uint16_t* indexes, bool useDominantTris) {
  // Differs only in skipping the edges: silEdges stays null and numSilEdges 0.
  BuildDeformInfo(info, numVerts, verts, numIndexes, indexes, useDominantTris, false);
}

void R_FreeDeformInfo(deformInfo_t* info) {
  triIndexAllocator.Free(info->indexes);
  if (info->silIndexes) {
    triSilIndexAllocator.Free(info->silIndexes);
    triSilIndexAllocator.ReleaseEmptyBaseBlocks();
  }
  triSilEdgeAllocator.Free(info->silEdges);
  triDominantTriAllocator.Free(info->dominantTris);
  triMirroredVertAllocator.Free(info->mirroredVerts);
  // Only the pointers are cleared; the counts in the record keep their old values.
  info->indexes = nullptr;
  info->silIndexes = nullptr;
  info->silEdges = nullptr;
  info->dominantTris = nullptr;
  info->mirroredVerts = nullptr;
}
