// The triangle-surface record and its pools: fresh records, arrays, deferred and immediate frees,
// sharing between lenders and borrowers, the memory measure and report.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "corelib/memory/Heap.h"
#include "renderer/RenderSystem.h"
#include "renderer/frontend/FrameMemory.h"
#include "tests/renderer/trisurf/TriSurfTestSupport.h"

namespace {

// Frame data for the test's duration: frees are deferred to its reset.
struct FrameScope {
  // Tying the frame data to a scope ends it even when an assertion leaves the test early, and
  // before the fixture's TearDown shuts the pools down.
  FrameScope() { R_InitFrameData(); }
  ~FrameScope() { R_ShutdownFrameData(); }
};

triSurface_t* Triangle() { return MakeSurface({{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {0, 1, 0, 0, 1}}, {0, 1, 2}); }

}  // namespace

TEST_F(TriSurfTest, AFreshRecordIsZeroButItsScaleAndReusesFreedRecords) {
  triSurface_t* tri = R_AllocStaticTriSurf();
  EXPECT_EQ(tri->auxScale, 1.0f);
  triSurface_t zero;
  // Clearing the raw bytes also zeroes any padding, which the memcmp below compares too; the cast
  // to void* marks the overwrite of a class object as intended.
  memset(static_cast<void*>(&zero), 0, sizeof(zero));
  zero.auxScale = 1.0f;
  EXPECT_EQ(memcmp(static_cast<const void*>(tri), static_cast<const void*>(&zero), sizeof(zero)), 0);
  // Dirty it, free it: the pool hands the same record back, zeroed again.
  tri->numVerts = 7;
  tri->surfaceFlags = 0x20;
  R_FreeStaticTriSurfImmediate(tri);
  EXPECT_EQ(R_TriSurfRecordCount(), 0);
  triSurface_t* again = R_AllocStaticTriSurf();
  // The same address proves reuse, which is why the record was dirtied: the zeroes below must come
  // from the new allocation, not from untouched memory.
  EXPECT_EQ(again, tri);
  EXPECT_EQ(again->numVerts, 0);
  EXPECT_EQ(again->surfaceFlags, 0);
  R_FreeStaticTriSurfImmediate(again);
}

TEST_F(TriSurfTest, ArraysComeFromThePoolsAndAFreedArrayIsReused) {
  triSurface_t* tri = R_AllocStaticTriSurf();
  R_AllocStaticTriSurfVerts(tri, 0);
  EXPECT_EQ(tri->verts, nullptr);
  // Past what a pool block can describe: refused, not wrapped.
  R_AllocStaticTriSurfVerts(tri, 1 << 26);
  // At 32 bytes a vertex, 1 << 26 vertexes are 2^31 bytes, one more than a signed 32-bit int
  // holds. The surface is left without an array and with capacity 0.
  EXPECT_EQ(tri->verts, nullptr);
  EXPECT_EQ(tri->vertsCapacity, 0);

  R_AllocStaticTriSurfVerts(tri, 100);
  ASSERT_NE(tri->verts, nullptr);
  EXPECT_EQ(tri->vertsCapacity, 100);
  // The arrays are aligned to 16 bytes, as aligned SIMD loads and stores require.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(tri->verts) % 16, 0u);
  const int poolBytes = R_TriSurfVertexPoolMemory();
  EXPECT_GT(poolBytes, 0);
  tri->verts[99].position.Set(1, 2, 3);
  R_ResizeStaticTriSurfVerts(tri, 200);
  EXPECT_EQ(tri->vertsCapacity, 200);
  // Vertex 99 is the last one of the old array, so finding it intact shows that the resize copied
  // the old contents to the end.
  EXPECT_EQ(tri->verts[99].position, kyVec3(1, 2, 3));
  kyDrawVert* first = tri->verts;
  R_FreeStaticTriSurfVerts(tri);
  R_AllocStaticTriSurfVerts(tri, 200);
  EXPECT_EQ(tri->verts, first);
  // 200 vertexes of 32 bytes are 6400 bytes, which still fit the base block reserved for the first
  // array, so the pool has not grown.
  EXPECT_EQ(R_TriSurfVertexPoolMemory(), poolBytes);

  R_AllocStaticTriSurfFacePlanes(tri, 9);
  // The argument counts indexes, not planes: 9 / 3 = 3.
  EXPECT_EQ(tri->numFacePlanes, 3);
  tri->facePlanesValid = true;
  // Asking for none drops the old planes, and the valid flag must go with them or readers would
  // trust a null array.
  R_AllocStaticTriSurfFacePlanes(tri, 0);
  EXPECT_EQ(tri->facePlanes, nullptr);
  EXPECT_EQ(tri->numFacePlanes, 0);
  EXPECT_FALSE(tri->facePlanesValid);

  R_AllocStaticTriSurfBoundsTree(tri, 3);
  EXPECT_EQ(tri->numBoundsNodes, 3);
  R_FreeStaticTriSurfBoundsTree(tri);
  EXPECT_EQ(tri->boundsNodes, nullptr);
  EXPECT_EQ(tri->numBoundsNodes, 0);
  R_FreeStaticTriSurfImmediate(tri);

  // The level-load purge gives the empty base blocks back.
  R_PurgeTriSurfData(nullptr);
  // This holds only because the surface was freed before the purge; a block with a live array in
  // it is not empty.
  EXPECT_EQ(R_TriSurfVertexPoolMemory(), 0);
}

TEST_F(TriSurfTest, FreesWaitForTheFrameResetWhileFrameDataExists) {
  // All three ways of freeing accept null and do nothing.
  R_FreeStaticTriSurf(nullptr);
  R_FreeStaticTriSurfImmediate(nullptr);
  R_FreeDeferredTriSurfs(nullptr);

  // No frame data: at once.
  R_FreeStaticTriSurf(Triangle());
  EXPECT_EQ(R_TriSurfRecordCount(), 0);

  // From here on, a plain free only queues the surface, until the frame data is reset.
  FrameScope frame;
  triSurface_t* a = Triangle();
  triSurface_t* b = Triangle();
  R_FreeStaticTriSurf(a);
  R_FreeStaticTriSurf(b);
  EXPECT_EQ(R_TriSurfRecordCount(), 2);
  // Still intact for the back end until the reset.
  EXPECT_EQ(a->numIndexes, 3);
  // The queue keeps the order of the frees and is chained through the records themselves, so a
  // queued record has to stay allocated.
  EXPECT_EQ(a->nextPendingFree, b);
  R_ResetFrameData();
  EXPECT_EQ(R_TriSurfRecordCount(), 0);
  // The list is emptied along with the frees; a head left behind would point at a record already
  // returned to the pool.
  EXPECT_EQ(R_CurrentDeferredTriSurfs()->deferredFreeHead, nullptr);
}

TEST_F(TriSurfTest, FreeingAQueuedSurfaceAgainIsAnError) {
  FrameScope frame;
  triSurface_t* a = Triangle();
  triSurface_t* b = Triangle();
  R_FreeStaticTriSurf(a);
  R_FreeStaticTriSurf(b);
  // Both the one in the middle of the queue and the last one are caught.
  EXPECT_EQ(ErrorOf([&] { R_FreeStaticTriSurf(a); }), "R_FreeStaticTriSurf: freed a freed triangle");
  // The last one has no successor, so a check of nextPendingFree alone would miss it; it has to be
  // compared with the tail of the queue as well.
  EXPECT_EQ(ErrorOf([&] { R_FreeStaticTriSurf(b); }), "R_FreeStaticTriSurf: freed a freed triangle");
  R_ResetFrameData();
  // The refused frees left the queue as it was, so the reset still releases both surfaces, each
  // once.
  EXPECT_EQ(R_TriSurfRecordCount(), 0);
}

TEST_F(TriSurfTest, FreeingALenderCutsItsBorrowers) {
  triSurface_t* lender = Triangle();
  R_AllocStaticTriSurfBoundsTree(lender, 1);
  // Shares vertexes and indexes (and so the bounds tree).
  triSurface_t* both = R_AllocStaticTriSurf();
  // Linking enters the borrower in the lender's dependents, which is how freeing the lender finds
  // the surfaces it must cut.
  R_LinkSharedTriSurf(lender, both);
  R_ShareStaticTriSurfVerts(both, lender);
  R_ShareStaticTriSurfIndexes(both, lender);
  both->numVerts = 3, both->numIndexes = 3;
  // Shares only its vertexes, has its own indexes.
  triSurface_t* vertsOnly = R_AllocStaticTriSurf();
  R_LinkSharedTriSurf(lender, vertsOnly);
  R_ShareStaticTriSurfVerts(vertsOnly, lender);
  R_AllocStaticTriSurfIndexes(vertsOnly, 3);
  vertsOnly->numVerts = 3, vertsOnly->numIndexes = 3;
  // The pointer is kept to show below that the cut leaves the borrower's own index array in place.
  uint16_t* ownIndexes = vertsOnly->indexes;
  EXPECT_EQ(lender->dependents->surface, vertsOnly);  // newest first

  R_FreeStaticTriSurfImmediate(lender);
  EXPECT_EQ(both->verts, nullptr);
  EXPECT_EQ(both->indexes, nullptr);
  EXPECT_EQ(both->ambientCache, nullptr);
  EXPECT_EQ(both->indexCache, nullptr);
  EXPECT_EQ(both->numVerts, 0);
  EXPECT_EQ(both->numIndexes, 0);
  EXPECT_EQ(both->boundsNodes, nullptr);
  EXPECT_EQ(both->sourceSurface, nullptr);
  EXPECT_EQ(vertsOnly->verts, nullptr);
  EXPECT_EQ(vertsOnly->numVerts, 0);
  // The index count drops to 0 although the array stays: without vertexes those indexes refer to
  // nothing, and the zero count keeps them from being used.
  EXPECT_EQ(vertsOnly->numIndexes, 0);
  EXPECT_EQ(vertsOnly->indexes, ownIndexes);
  // The cut borrowers free without touching the lender's freed arrays (ASan would see it).
  R_FreeStaticTriSurfImmediate(both);
  R_FreeStaticTriSurfImmediate(vertsOnly);
  EXPECT_EQ(R_TriSurfRecordCount(), 0);
}

TEST_F(TriSurfTest, FreeingABorrowerLeavesTheLendersArrays) {
  triSurface_t* lender = Triangle();
  R_AllocStaticTriSurfBoundsTree(lender, 1);
  // This array comes from the heap rather than a pool. Both records will hold the same pointer, so
  // the borrower's free must recognise it as the lender's and leave it alone.
  lender->auxArray = static_cast<float*>(Mem_AllocAligned(64, 16));
  triSurface_t* borrower = R_AllocStaticTriSurf();
  R_LinkSharedTriSurf(lender, borrower);
  R_ShareStaticTriSurfVerts(borrower, lender);
  R_ShareStaticTriSurfIndexes(borrower, lender);
  borrower->auxArray = lender->auxArray;
  borrower->numVerts = 3, borrower->numIndexes = 3;
  R_FreeStaticTriSurfImmediate(borrower);
  // A freed borrower takes itself off the list; otherwise freeing the lender later would write
  // into a record that is gone.
  EXPECT_EQ(lender->dependents, nullptr);
  EXPECT_EQ(lender->verts[1].position, kyVec3(1, 0, 0));
  EXPECT_EQ(lender->indexes[2], 2);
  R_FreeStaticTriSurfImmediate(lender);

  // A surface that owns no array keeps them all.
  triSurface_t* owner = Triangle();
  triSurface_t* foreign = R_AllocStaticTriSurf();
  // There is no link to the owner here, so the flag alone keeps the free from releasing these
  // arrays.
  foreign->foreignArrays = true;
  foreign->verts = owner->verts;
  foreign->indexes = owner->indexes;
  R_FreeStaticTriSurfImmediate(foreign);
  EXPECT_EQ(owner->verts[1].position, kyVec3(1, 0, 0));
  R_FreeStaticTriSurfImmediate(owner);
}

TEST_F(TriSurfTest, VertexCacheHandlesAreReleasedOnlyWhenOwned) {
  // The list is static because a lambda without captures, which a plain function pointer needs,
  // can reach only static storage. It is cleared in case the test runs repeatedly in one process.
  static std::vector<vertCache_t*> released;
  released.clear();
  R_TriSurfVertexCacheFree = [](vertCache_t* handle) { released.push_back(handle); };
  // Made-up addresses suffice, since the hook only records the handles.
  vertCache_t* ambient = reinterpret_cast<vertCache_t*>(0x10);
  vertCache_t* index = reinterpret_cast<vertCache_t*>(0x20);
  triSurface_t* own = Triangle();
  own->ambientCache = ambient;
  own->indexCache = index;
  R_FreeStaticTriSurfImmediate(own);
  EXPECT_EQ(released, (std::vector<vertCache_t*>{ambient, index}));
  released.clear();
  triSurface_t* foreign = Triangle();
  // The flag covers the vertex handle; no index handle is set, so nothing at all may be released.
  foreign->foreignAmbientCache = true;
  foreign->ambientCache = ambient;
  R_FreeStaticTriSurfImmediate(foreign);
  EXPECT_TRUE(released.empty());
  // The hook is global and TearDown does not reset it, so it would go on recording in later tests.
  R_TriSurfVertexCacheFree = nullptr;
}

TEST_F(TriSurfTest, MemoryMeasureAndReport) {
  EXPECT_EQ(R_TriSurfMemory(nullptr), 0);
  // An all-ones pointer is measured as 0 like null, and must not be dereferenced.
  EXPECT_EQ(R_TriSurfMemory(reinterpret_cast<const triSurface_t*>(intptr_t(-1))), 0);
  triSurface_t* tri = Triangle();
  const int record = static_cast<int>(sizeof(triSurface_t));
  // 3 vertexes of 32 bytes and 3 indexes of 2 bytes add 96 + 6 = 102 bytes to the record.
  EXPECT_EQ(R_TriSurfMemory(tri), record + 3 * 32 + 3 * 2);
  // Shadow vertexes count 16 bytes a vertex and the draw vertexes nothing.
  R_AllocStaticTriSurfShadowVerts(tri, 3);
  // Now 48 + 6 = 54 bytes: the draw vertexes are still allocated but drop out of the sum.
  EXPECT_EQ(R_TriSurfMemory(tri), record + 3 * 16 + 3 * 2);
  R_FreeStaticTriSurfImmediate(tri);

  // Restarting the pools drops the blocks reserved by the surface above, so that every line of the
  // report is exactly zero.
  R_ShutdownTriSurfData();
  R_InitTriSurfData();
  kyTestEnv::common.Clear();
  R_ShowTriSurfMemory_f();
  const char* expected =
      "     0 kB in 0 triangle surfaces\n"
      "     0 kB vertex memory (0 kB free in 0 blocks, 0 empty base blocks)\n"
      "     0 kB index memory (0 kB free in 0 blocks, 0 empty base blocks)\n"
      "     0 kB shadow vert memory (0 kB free in 0 blocks, 0 empty base blocks)\n"
      "     0 kB tri plane memory (0 kB free in 0 blocks, 0 empty base blocks)\n"
      "     0 kB sil index memory (0 kB free in 0 blocks, 0 empty base blocks)\n"
      "     0 kB sil edge memory (0 kB free in 0 blocks, 0 empty base blocks)\n"
      "     0 kB dominant tri memory (0 kB free in 0 blocks, 0 empty base blocks)\n"
      "     0 kB mirror vert memory (0 kB free in 0 blocks, 0 empty base blocks)\n"
      "     0 kB total triangle memory\n";
  EXPECT_EQ(kyTestEnv::common.printed, expected);

  // One live surface with a vertex array: the vertex pool's 1 MB base block shows.
  triSurface_t* live = Triangle();
  kyTestEnv::common.Clear();
  R_ShowTriSurfMemory_f();
  EXPECT_NE(kyTestEnv::common.printed.find("in 1 triangle surfaces\n"), std::string::npos);
  // The report shows what the pool has reserved, not what is used: the triangle's vertexes take
  // only 96 bytes.
  EXPECT_NE(kyTestEnv::common.printed.find("  1024 kB vertex memory"), std::string::npos);
  R_FreeStaticTriSurfImmediate(live);
}

TEST_F(TriSurfTest, WorkerThreadsAllocateSurfacesAtTheSameTime) {
  constexpr int THREADS = 4, EACH = 200;
  std::vector<std::vector<triSurface_t*>> made(THREADS);
  std::vector<std::thread> workers;
  for (int t = 0; t < THREADS; t++) {
    // Each worker gets its own copy of t, as the loop goes on changing the variable. The outer
    // vector already has its full size and each thread appends only to made[t], so the test needs
    // no lock.
    workers.emplace_back([&made, t] {
      for (int i = 0; i < EACH; i++) {
        triSurface_t* tri = R_AllocStaticTriSurf();
        // The counts run from 3 to 9, so the threads request blocks of mixed sizes.
        R_AllocStaticTriSurfVerts(tri, 3 + i % 7);
        R_AllocStaticTriSurfIndexes(tri, 3);
        tri->numVerts = 3 + i % 7;
        // The last vertex is stamped with thread and turn, a pair unique to this surface; a block
        // handed out twice would lose one of its stamps.
        tri->verts[tri->numVerts - 1].position.Set(float(t), float(i), 0);
        made[t].push_back(tri);
      }
    });
  }
  for (std::thread& w : workers) w.join();
  // 4 * 200 = 800 records; a lower count would mean an update lost between threads.
  EXPECT_EQ(R_TriSurfRecordCount(), THREADS * EACH);
  // Every surface kept its own arrays: no two threads were handed one block.
  for (int t = 0; t < THREADS; t++) {
    for (int i = 0; i < EACH; i++) {
      const triSurface_t* tri = made[t][i];
      EXPECT_EQ(tri->verts[tri->numVerts - 1].position, kyVec3(float(t), float(i), 0));
    }
  }
  for (auto& list : made) {
    for (triSurface_t* tri : list) R_FreeStaticTriSurfImmediate(tri);
  }
  EXPECT_EQ(R_TriSurfRecordCount(), 0);
}
