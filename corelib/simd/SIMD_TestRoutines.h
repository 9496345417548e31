// Further SIMD test routines beside the two groups of the "testSIMD" command: each compares the
// processor under test (kySIMDTest::simdRef) with the generic one (kySIMDTest::genericRef) on its
// own data and prints a "generic->" and a "   simd->" timing line per operation, the second marked
// "ok" or "^1X". Both references must be set before a routine runs; the routines keep no state.
#pragma once

#include <cstdint>

#include "corelib/geometry/ModelTypes.h"
#include "corelib/simd/SIMD.h"

namespace kySIMDTest {

// Array operations.
void RunMemsetTests();
void RunMemcpyTests();
void RunClampTests();
void RunNegateTests();
void RunAddTests();
void RunSubTests();
void RunMulTests();
void RunDivTests();
void RunMulAddTests();
void RunMulSubTests();
void RunDotTests();
void RunMinMaxTests();
// Culling and shadow cache.
void RunDecalPointCullTests();
void RunTracePointCullTests();
void RunOverlayPointCullTests();
void RunCullBitsTests();
void RunShadowCacheTests();
// Joint conversion and products.
void RunJointConversionTests();
void RunMultiplyJointsTests();
// Sound up-sampling.
void RunUpSamplingTests();

// Joints, skinning and tangents.
void RunJointBlendTests();
void RunUntransformJointsTests();
void RunTransformJointsTests();
void RunJointMatsToQuatsTests();
void RunSkinningTests();
void RunTangentTests();
// Triangle planes, facing and shadow volumes.
void RunTriPlaneTests();
void RunFacingTests();
void RunShadowVolumeTests();

// Every routine above in the order listed.
void RunFurtherTests();

// Shadow-volume index builders over the operations of one processor: silhouette triangles, then the
// caps behind them. With culling flags the facing flags are changed in place. Returns the number of
// indexes written, 0 (nothing written) when no triangle faces away.
int CreateShadowVolume(kySIMDProcessor* processor, index16* shadowIndexes, const index16* indexes, int numIndexes,
                       const silEdge_t* silEdges, int numSilEdges, uint8_t* facing, const uint8_t* cull);
// The same with the "P" forms of the silhouette and cap operations.
int CreateShadowVolumeP(kySIMDProcessor* processor, index16* shadowIndexes, const index16* indexes, int numIndexes,
                        const silEdge_t* silEdges, int numSilEdges, uint8_t* facing, const uint8_t* cull);

// The closed test mesh the shadow-volume routine reads.
struct shadowTestMesh_t {
  static constexpr int NUM_TRIS = 1344;
  static constexpr int NUM_INDEXES = 3 * NUM_TRIS;
  static constexpr int NUM_SIL_EDGES = 2016;
  index16 indexes[NUM_INDEXES];
  silEdge_t silEdges[NUM_SIL_EDGES];
  uint8_t facing[NUM_TRIS];
  uint8_t cull[NUM_TRIS];  // read by vertex number
};
const shadowTestMesh_t& ShadowTestMesh();

}  // namespace kySIMDTest
