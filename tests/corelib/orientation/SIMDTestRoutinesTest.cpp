// The further SIMD test routines: every pair line is marked "ok" when the processor under test runs the
// generic code, and a processor with one broken operation flips exactly the lines of that operation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "corelib/geometry/DrawVert.h"
#include "corelib/math/JointTransform.h"
#include "corelib/math/Plane.h"
#include "corelib/simd/SIMD_Generic.h"
#include "corelib/simd/SIMD_TestHarness.h"
#include "corelib/simd/SIMD_TestRoutines.h"
#include "tests/support/TestDoubles.h"

namespace {

// Each value other than NONE is tested by exactly one override of kyBrokenSIMD, which then spoils
// that operation's result. Failure messages stream the value as a plain number counted from NONE =
// 0, so "broken 3" means DIV_ARRAY, and inserting a value shifts those after it.
enum Broken {
  NONE,
  MEMSET,
  MEMCPY,
  DIV_ARRAY,
  MULADD_NAN,
  MINMAX_VEC2,
  DECAL_CULL,
  SHADOW_CACHE_VERT,
  QUATS_TO_MATS,
  UPSAMPLE_OGG,
  BLEND_FAST,
  MATS_TO_QUATS_T,
  UNTRANSFORM,
  SHADOW_VERTS_CACHE,
  TANGENTS,
  TRI_PLANES_NAN,
  FACING,
  CAP_TRIANGLES_P,
};

// The generic code with one operation made wrong.
class kyBrokenSIMD : public kySIMD_Generic {
public:
  explicit kyBrokenSIMD(Broken b) : broken(b) {}
  // Chosen at construction and read by the overrides after the generic code has run, so a fault is
  // always a small change to a correct result.
  Broken broken;

  using kySIMD_Generic::CreateShadowCache;
  using kySIMD_Generic::DecalPointCull;
  using kySIMD_Generic::DeriveTriPlanes;
  using kySIMD_Generic::Div;
  using kySIMD_Generic::MinMax;
  using kySIMD_Generic::MulAdd;
  using kySIMD_Generic::TransformShadowVerts;

  // Flips the lowest bit of the last byte only, so the routine must compare buffers to their very
  // end. Calls of 100 bytes or fewer stay correct.
  void Memset(void* dst, const int val, const int count) override {
    kySIMD_Generic::Memset(dst, val, count);
    if (broken == MEMSET && count > 100) static_cast<uint8_t*>(dst)[count - 1] ^= 1;
  }
  // Changes byte 3 whatever the count, so the copy must cover at least 4 bytes.
  void Memcpy(void* dst, const void* src, const int count) override {
    kySIMD_Generic::Memcpy(dst, src, count);
    if (broken == MEMCPY) static_cast<uint8_t*>(dst)[3] ^= 0x10;
  }
  // Only the overload with two arrays is spoiled. The using declarations keep the other overloads
  // visible by name on this class, since an override in a derived class hides the base overloads
  // it does not replace.
  void Div(float* dst, const float* src0, const float* src1, const int count) override {
    kySIMD_Generic::Div(dst, src0, src1, count);
    if (broken == DIV_ARRAY) dst[count - 1] += 0.01f;
  }
  // A NaN makes every ordered comparison false, so a check written as "difference > epsilon" would
  // let it pass. Limiting it to count 7 lets the test expect the one label with "[ 7]" out of 50
  // pairs.
  void MulAdd(float* dst, const float constant, const float* src, const int count) override {
    kySIMD_Generic::MulAdd(dst, constant, src, count);
    if (broken == MULADD_NAN && count == 7) dst[3] = NAN;
  }
  // Moves max.y by a single float step, which only an exact comparison is certain to notice. Min
  // and max.x stay correct.
  void MinMax(kyVec2& min, kyVec2& max, const kyVec2* src, const int count) override {
    kySIMD_Generic::MinMax(min, max, src, count);
    if (broken == MINMAX_VEC2) max.y = std::nextafter(max.y, 100.0f);
  }
  // Flips bit 2 of one byte in the middle, so the cull bits must be compared whole. The caller has
  // to pass more than 500 vertices.
  void DecalPointCull(uint8_t* cullBits, const kyPlane* planes, const kyDrawVert* verts, const int numVerts) override {
    kySIMD_Generic::DecalPointCull(cullBits, planes, verts, numVerts);
    if (broken == DECAL_CULL) cullBits[500] ^= 4;
  }
  // Spoils a cached vertex but returns the correct count, so comparing the counts alone would not
  // reveal it. Only the kyDrawVert overload is affected.
  int CreateShadowCache(kyVec4* vertexCache, const kyDrawVert* verts, const int numVerts) override {
    int n = kySIMD_Generic::CreateShadowCache(vertexCache, verts, numVerts);
    if (broken == SHADOW_CACHE_VERT) vertexCache[7].y += 0.5f;
    return n;
  }
  // An error of 0.001 in one float of joint 1000 must exceed the routine's tolerance, and at least
  // 1001 joints must be converted for the write to stay in the array.
  void ConvertJointQuatsToJointMats(kyJointMat* jointMats, const kyJointQuat* jointQuats, const int numJoints) override {
    kySIMD_Generic::ConvertJointQuatsToJointMats(jointMats, jointQuats, numJoints);
    if (broken == QUATS_TO_MATS) jointMats[1000].mat[11] += 0.001f;
  }
  // Both conditions together restrict the fault to one rate and channel combination, so the other
  // up-sampling lines must stay "ok". The output must hold more than 8000 floats.
  void UpSampleOGGTo44kHz(float* dest, const float* const* ogg, const int sampleCount, const int sourceRate,
                          const int numChannels) override {
    kySIMD_Generic::UpSampleOGGTo44kHz(dest, ogg, sampleCount, sourceRate, numChannels);
    if (broken == UPSAMPLE_OGG && sourceRate == 22050 && numChannels == 2) dest[8000] += 2.0f;
  }
  void BlendJointsFast(kyJointQuat* joints, const kyJointQuat* blendJoints, const float lerp, const int* index,
                       const int numJoints) override {
    kySIMD_Generic::BlendJointsFast(joints, blendJoints, lerp, index, numJoints);
    if (broken == BLEND_FAST) joints[12].t.z += 0.01f;
  }
  // Shifts only the translation of joint 77 and leaves the rotation alone, which is why the
  // routine is expected to report "broken t 77".
  void ConvertJointMatsToJointQuats(kyJointQuat* jointQuats, const kyJointMat* jointMats, const int numJoints) override {
    kySIMD_Generic::ConvertJointMatsToJointQuats(jointQuats, jointMats, numJoints);
    if (broken == MATS_TO_QUATS_T) jointQuats[77].t.y += 0.01f;
  }
  // lastJoint is itself a valid index here, not one past the end, so the fault sits in the final
  // joint of the range.
  void UntransformJoints(kyJointMat* jointMats, const int* parents, const int firstJoint, const int lastJoint) override {
    kySIMD_Generic::UntransformJoints(jointMats, parents, firstJoint, lastJoint);
    if (broken == UNTRANSFORM) jointMats[lastJoint].mat[0] += 0.001f;
  }
  // Spoils the shadowCache_t overload alone; the other overloads of TransformShadowVerts keep
  // their generic results and their "ok" marks.
  void TransformShadowVerts(shadowCache_t* verts, const int numVerts, const kyJointMat* joints, const kyDrawVert* base,
                            const short* jointOffsets, const int numOffsets) override {
    kySIMD_Generic::TransformShadowVerts(verts, numVerts, joints, base, jointOffsets, numOffsets);
    if (broken == SHADOW_VERTS_CACHE) verts[0].position.x += 1.0f;
  }
  // Toggles bit 1 of normalSign on every vertex and leaves all other vertex data correct, so the
  // routine has to compare that field too.
  void DeriveUnsmoothedTangents(kyDrawVert* verts, const dominantTri_t* dominantTris, const int numVerts) override {
    kySIMD_Generic::DeriveUnsmoothedTangents(verts, dominantTris, numVerts);
    if (broken == TANGENTS) {
      for (int i = 0; i < numVerts; i++) verts[i].normalSign ^= 2;
    }
  }
  // Puts a NaN in the distance of plane 3, for the shadowCache_t overload only. The routine must
  // treat NaN as a mismatch and needs at least four planes.
  void DeriveTriPlanes(kyPlane* planes, const shadowCache_t* verts, const int numVerts, const index16* indexes,
                       const int numIndexes) override {
    kySIMD_Generic::DeriveTriPlanes(planes, verts, numVerts, indexes, numIndexes);
    if (broken == TRI_PLANES_NAN) planes[3].d = NAN;
  }
  // Toggles the last triangle between 0 and 1, which catches a comparison that stops before the
  // final, possibly partial, group of triangles.
  void CalculateFacing(uint8_t* facing, const kyPlane* planes, const int numTriangles, const kyVec4& light) override {
    kySIMD_Generic::CalculateFacing(facing, planes, numTriangles, light);
    if (broken == FACING) facing[numTriangles - 1] ^= 1;
  }
  // The n > 0 test avoids writing before the array when no cap was made. The count is returned
  // unchanged, so the fault shows only in the index values, including those of the shadow volumes
  // built with this operation.
  int ShadowVolume_CreateCapTrianglesP(index16* shadowIndexes, const uint8_t* facing, const index16* indexes,
                                       const int numIndexes) override {
    int n = kySIMD_Generic::ShadowVolume_CreateCapTrianglesP(shadowIndexes, facing, indexes, numIndexes);
    if (broken == CAP_TRIANGLES_P && n > 0) shadowIndexes[n - 1] ^= 2;
    return n;
  }
};

struct Routine {
  const char* name;
  void (*run)();
  int pairs;       // "   simd->" lines the routine prints
  bool simdOnly = false;  // no timing and no "generic->" lines
};

// The pair counts are exact, so adding or removing a printed pair in a routine means changing its
// row here. Rows with three values leave simdOnly at false.
const Routine routines[] = {
    {"Memset", kySIMDTest::RunMemsetTests, 1, true},
    {"Memcpy", kySIMDTest::RunMemcpyTests, 1, true},
    {"Clamp", kySIMDTest::RunClampTests, 3},
    {"Negate", kySIMDTest::RunNegateTests, 1},
    {"Add", kySIMDTest::RunAddTests, 2},
    {"Sub", kySIMDTest::RunSubTests, 2},
    {"Mul", kySIMDTest::RunMulTests, 2},
    {"Div", kySIMDTest::RunDivTests, 2},
    {"MulAdd", kySIMDTest::RunMulAddTests, 50},
    {"MulSub", kySIMDTest::RunMulSubTests, 50},
    {"Dot", kySIMDTest::RunDotTests, 57},
    {"MinMax", kySIMDTest::RunMinMaxTests, 6},
    {"DecalPointCull", kySIMDTest::RunDecalPointCullTests, 1},
    {"TracePointCull", kySIMDTest::RunTracePointCullTests, 2},
    {"OverlayPointCull", kySIMDTest::RunOverlayPointCullTests, 2},
    {"CullBits", kySIMDTest::RunCullBitsTests, 1},
    {"ShadowCache", kySIMDTest::RunShadowCacheTests, 2},
    {"JointConversion", kySIMDTest::RunJointConversionTests, 1},
    {"MultiplyJoints", kySIMDTest::RunMultiplyJointsTests, 1},
    {"UpSampling", kySIMDTest::RunUpSamplingTests, 12},
    {"JointBlend", kySIMDTest::RunJointBlendTests, 3},
    {"UntransformJoints", kySIMDTest::RunUntransformJointsTests, 1},
    {"TransformJoints", kySIMDTest::RunTransformJointsTests, 1},
    {"JointMatsToQuats", kySIMDTest::RunJointMatsToQuatsTests, 1},
    {"Skinning", kySIMDTest::RunSkinningTests, 4},
    {"Tangents", kySIMDTest::RunTangentTests, 1},
    {"TriPlanes", kySIMDTest::RunTriPlaneTests, 2},
    {"Facing", kySIMDTest::RunFacingTests, 1},
    {"ShadowVolume", kySIMDTest::RunShadowVolumeTests, 10},
};

// A newline at the end of the text adds no empty last entry, and empty text gives no lines, so the
// size is the number of lines printed.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Runs one routine with the generic processor as reference and returns what it printed.
std::string RunAgainst(kySIMDProcessor* underTest, void (*routine)()) {
  static kySIMD_Generic reference;
  // The captured output is cleared first, so the returned text belongs to this run alone. Both
  // processors are set before the ticks are measured and the routine runs.
  kyTestEnv::common.Clear();
  kySIMDTest::genericRef = &reference;
  kySIMDTest::simdRef = underTest;
  kySIMDTest::MeasureBaseTicks();
  routine();
  // The processor under test is a local object of the calling test, so the global pointer must not
  // outlive this call.
  kySIMDTest::genericRef = kySIMDTest::simdRef = nullptr;
  return kyTestEnv::common.printed;
}

// The simd lines marked "^1X", each cut at its mark.
std::vector<std::string> FailedLines(const std::string& printed) {
  std::vector<std::string> failed;
  for (const std::string& line : Lines(printed)) {
    // The searched text begins with the space before the mark, so "   simd->Memset() ^1X" is cut
    // to "   simd->Memset()" with no trailing space. Lines without the mark are left out.
    size_t mark = line.find(" ^1X");
    if (mark != std::string::npos) failed.push_back(line.substr(0, mark));
  }
  return failed;
}

TEST(SIMDTestRoutines, GenericAgainstGenericMarksEveryLineOk) {
  kySIMD_SSE2 underTest;
  for (const Routine& r : routines) {
    std::string printed = RunAgainst(&underTest, r.run);
    int simdLines = 0, genericLines = 0;
    for (const std::string& line : Lines(printed)) {
      // Searching backwards from position 0 can match only at the start of the line, which makes
      // this a prefix test.
      if (line.rfind("   simd->", 0) == 0) {
        simdLines++;
        EXPECT_NE(line.find(" ok"), std::string::npos) << r.name << ": " << line;
      } else if (line.rfind("generic->", 0) == 0) {
        genericLines++;
      }
    }
    EXPECT_EQ(simdLines, r.pairs) << r.name;
    EXPECT_EQ(genericLines, r.simdOnly ? 0 : r.pairs) << r.name;
    EXPECT_TRUE(FailedLines(printed).empty()) << r.name;
    // A "broken" message stands on a line of its own without a simd prefix, so the loop above
    // would not notice it.
    EXPECT_EQ(printed.find("broken"), std::string::npos) << r.name;
  }
}

TEST(SIMDTestRoutines, PrintsTimingLinesInTheCommandLayout) {
  kySIMD_SSE2 underTest;
  std::vector<std::string> lines = Lines(RunAgainst(&underTest, kySIMDTest::RunDivTests));
  // One separator line plus two pairs of two lines gives 5. The lines are compared as whole
  // strings, so spacing counts: " ok" uses up three characters of padding and the c column stays
  // aligned.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "====================================");
  EXPECT_EQ(lines[1], "generic->Div( float * float[] )                 c = 1024, clcks =     0");
  EXPECT_EQ(lines[2], "   simd->Div( float * float[] ) ok              c = 1024, clcks =     0");
  EXPECT_EQ(lines[3], "generic->Div( float[] * float[] )               c = 1024, clcks =     0");

  lines = Lines(RunAgainst(&underTest, kySIMDTest::RunMemsetTests));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "   simd->Memset() ok");

  lines = Lines(RunAgainst(&underTest, kySIMDTest::RunMulAddTests));
  // One separator plus 50 pairs of two lines gives 101.
  ASSERT_EQ(lines.size(), 101u);
  EXPECT_EQ(lines[1], "generic->MulAdd( float * float[ 0] )            c =    1, clcks =     0");

  lines = Lines(RunAgainst(&underTest, kySIMDTest::RunUpSamplingTests));
  ASSERT_EQ(lines.size(), 24u);
  EXPECT_EQ(lines[0], "generic->UpSamplePCMTo44kHz( 11025, 1 )         c = 1024, clcks =     0");
  EXPECT_EQ(lines[9], "   simd->UpSamplePCMTo44kHz( 22050, 2 ) ok      c = 4096, clcks =     0");
}

TEST(SIMDTestRoutines, BrokenOperationFlipsOnlyItsOwnLines) {
  struct Case {
    Broken broken;
    void (*routine)();
    // The full labels in printed order. The whole list is compared, so an additional failed line
    // breaks the test just as a missing one does.
    std::vector<std::string> failed;
    const char* message;  // an extra line the routine must print, or null
  };
  // UNTRANSFORM appears twice: its own routine must fail, while the TransformJoints routine must
  // show no failed line. CAP_TRIANGLES_P flips three labels because the two CreateShadowVolumeP
  // lines also depend on that operation.
  const Case cases[] = {
      {MEMSET, kySIMDTest::RunMemsetTests, {"   simd->Memset()"}, nullptr},
      {MEMCPY, kySIMDTest::RunMemcpyTests, {"   simd->Memcpy()"}, nullptr},
      {DIV_ARRAY, kySIMDTest::RunDivTests, {"   simd->Div( float[] * float[] )"}, nullptr},
      {MULADD_NAN, kySIMDTest::RunMulAddTests, {"   simd->MulAdd( float * float[ 7] )"}, nullptr},
      {MINMAX_VEC2, kySIMDTest::RunMinMaxTests, {"   simd->MinMax( kyVec2[] )"}, nullptr},
      {DECAL_CULL, kySIMDTest::RunDecalPointCullTests, {"   simd->DecalPointCull()"}, nullptr},
      {SHADOW_CACHE_VERT, kySIMDTest::RunShadowCacheTests, {"   simd->CreateShadowCache()"}, nullptr},
      {QUATS_TO_MATS, kySIMDTest::RunJointConversionTests, {"   simd->ConvertJointQuatsToJointMats()"}, nullptr},
      {UPSAMPLE_OGG, kySIMDTest::RunUpSamplingTests, {"   simd->UpSampleOGGTo44kHz( 22050, 2 )"}, nullptr},
      {BLEND_FAST, kySIMDTest::RunJointBlendTests, {"   simd->BlendJointsFast()"}, nullptr},
      {MATS_TO_QUATS_T, kySIMDTest::RunJointMatsToQuatsTests, {"   simd->ConvertJointMatsToJointQuats()"},
       "ConvertJointMatsToJointQuats: broken t 77"},
      {UNTRANSFORM, kySIMDTest::RunUntransformJointsTests, {"   simd->UntransformJoints()"}, nullptr},
      {UNTRANSFORM, kySIMDTest::RunTransformJointsTests, {}, nullptr},
      {SHADOW_VERTS_CACHE, kySIMDTest::RunSkinningTests, {"   simd->TransformShadowVerts()"}, nullptr},
      {TANGENTS, kySIMDTest::RunTangentTests, {"   simd->DeriveUnsmoothedTangents()"}, nullptr},
      {TRI_PLANES_NAN, kySIMDTest::RunTriPlaneTests, {"   simd->DeriveTriPlanes()"}, nullptr},
      {FACING, kySIMDTest::RunFacingTests, {"   simd->CalculateFacing()"}, nullptr},
      {CAP_TRIANGLES_P,
       kySIMDTest::RunShadowVolumeTests,
       {"   simd->ShadowVolume_CreateCapTrianglesP()", "   simd->CreateShadowVolumeP()", "   simd->CreateShadowVolumeP() + cull"},
       nullptr},
  };
  for (const Case& c : cases) {
    kyBrokenSIMD underTest(c.broken);
    std::string printed = RunAgainst(&underTest, c.routine);
    EXPECT_EQ(FailedLines(printed), c.failed) << "broken " << c.broken;
    if (c.message) {
      // The message must be the line directly above the failed simd line. The label is fixed here,
      // so a message works only for cases that run this routine.
      EXPECT_NE(printed.find(std::string(c.message) + "\n   simd->ConvertJointMatsToJointQuats() ^1X"), std::string::npos);
    }
  }
  // Where two layouts print the same label, only the broken layout's line flips: the second of the pair.
  kyBrokenSIMD cache(SHADOW_CACHE_VERT);
  std::vector<std::string> lines = Lines(RunAgainst(&cache, kySIMDTest::RunShadowCacheTests));
  ASSERT_EQ(lines.size(), 4u);
  // Simd lines are at indexes 1 and 3. The broken kyDrawVert overload is in the first pair here,
  // whereas for the planes below the broken shadowCache_t overload is in the second.
  EXPECT_NE(lines[1].find("^1X"), std::string::npos);
  EXPECT_EQ(lines[3].find("^1X"), std::string::npos);
  kyBrokenSIMD planes(TRI_PLANES_NAN);
  lines = Lines(RunAgainst(&planes, kySIMDTest::RunTriPlaneTests));
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1].find("^1X"), std::string::npos);
  EXPECT_NE(lines[3].find("^1X"), std::string::npos);
}

TEST(ShadowVolumeBuilders, SilhouetteThenCapsAndNothingWhenAllFaceTheLight) {
  kySIMD_Generic p;
  const kySIMDTest::shadowTestMesh_t& mesh = kySIMDTest::ShadowTestMesh();
  // The stored mesh: a closed surface, every edge named once, opening rows as documented.
  const index16 opening[12] = {2, 1, 0, 2, 3, 1, 6, 5, 4, 5, 6, 7};
  EXPECT_EQ(std::memcmp(mesh.indexes, opening, sizeof(opening)), 0);
  EXPECT_EQ(mesh.silEdges[0].tri1, 0);
  EXPECT_EQ(mesh.silEdges[0].tri2, 1);
  // Edge vertices are stored doubled. Triangles 0 (2, 1, 0) and 1 (2, 3, 1) share the edge from 2
  // to 1, stored as 4 and 2, hence the check for even values below.
  EXPECT_EQ(mesh.silEdges[0].vert1, 4);
  EXPECT_EQ(mesh.silEdges[0].vert2, 2);
  int ones = 0;
  // The flags are summed as 0 or 1, so the total is the number of triangles whose flag is set.
  for (uint8_t f : mesh.facing) ones += f;
  EXPECT_EQ(ones, 704);
  std::set<std::pair<int, int>> seen;
  for (const silEdge_t& e : mesh.silEdges) {
    // The smaller triangle number always comes first, so the same pair cannot hide in the set in
    // reversed order, and a failed insert means a duplicate edge.
    EXPECT_LT(e.tri1, e.tri2);
    EXPECT_EQ(e.vert1 % 2, 0);
    EXPECT_TRUE(seen.insert({e.tri1, e.tri2}).second);
  }

  static uint8_t facing[kySIMDTest::shadowTestMesh_t::NUM_TRIS];
  static index16 out[16384], sil[16384], caps[16384];
  // The mesh is const and shared, so the test works on its own copy of the flags, which it
  // overwrites later.
  std::memcpy(facing, mesh.facing, sizeof(facing));
  int n = kySIMDTest::CreateShadowVolume(&p, out, mesh.indexes, mesh.NUM_INDEXES, mesh.silEdges, mesh.NUM_SIL_EDGES, facing, nullptr);
  int s = p.ShadowVolume_CreateSilTriangles(sil, facing, mesh.silEdges, mesh.NUM_SIL_EDGES);
  int c = p.ShadowVolume_CreateCapTriangles(caps, facing, mesh.indexes, mesh.NUM_INDEXES);
  // The builder's output must be the silhouette indexes at 0 to s - 1 followed by the caps from s
  // on, the same as calling the two operations separately.
  ASSERT_EQ(n, s + c);
  // Without this, an empty silhouette would make the first comparison cover zero bytes and prove
  // nothing.
  EXPECT_GT(s, 0);
  EXPECT_EQ(std::memcmp(out, sil, s * sizeof(index16)), 0);
  EXPECT_EQ(std::memcmp(out + s, caps, c * sizeof(index16)), 0);
  // For the P builder only the total number of indexes is compared, not their values or order.
  EXPECT_EQ(kySIMDTest::CreateShadowVolumeP(&p, out, mesh.indexes, mesh.NUM_INDEXES, mesh.silEdges, mesh.NUM_SIL_EDGES, facing,
                                            nullptr),
            p.ShadowVolume_CreateSilTrianglesP(sil, facing, mesh.silEdges, mesh.NUM_SIL_EDGES) +
                p.ShadowVolume_CreateCapTrianglesP(caps, facing, mesh.indexes, mesh.NUM_INDEXES));

  // Every triangle facing the light: nothing is written.
  std::memset(facing, 1, sizeof(facing));
  // A marker value that must survive: a returned count of 0 alone would not show that the buffer
  // was left untouched.
  out[0] = 0xBEEF;
  EXPECT_EQ(kySIMDTest::CreateShadowVolume(&p, out, mesh.indexes, mesh.NUM_INDEXES, mesh.silEdges, mesh.NUM_SIL_EDGES, facing, mesh.cull),
            0);
  EXPECT_EQ(out[0], 0xBEEF);
}

}  // namespace
