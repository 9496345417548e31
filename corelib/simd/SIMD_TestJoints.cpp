// Further SIMD test routines for joint blending and hierarchies, skinning, tangents, triangle planes,
// facing and shadow volumes, with the shadow-volume builders and their closed test mesh.
#include <cstdio>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "corelib/Lib.h"
#include "corelib/geometry/DrawVert.h"
#include "corelib/host/Common.h"
#include "corelib/math/Angles.h"
#include "corelib/math/JointTransform.h"
#include "corelib/math/Plane.h"
#include "corelib/math/Quat.h"
#include "corelib/math/Random.h"
#include "corelib/simd/SIMD_GenericJoint.h"
#include "corelib/simd/SIMD_TestRoutines.h"
#include "corelib/simd/SIMD_TestTiming.h"

namespace kySIMDTest {

namespace {

// Elements per operation in these tests. The skinning data splits it into blocks of 32, and 3 *
// COUNT triangle corners index vertices 0 to 1023, so a new value has to keep those derived ranges
// valid.
constexpr int COUNT = 1024;

// k x a signed draw.
inline float Draw(kyRandom& random, float k) { return k * random.NextSignedFloat(); }

// Three draws x 180 as pitch, yaw and roll.
kyAngles RandomAngles(kyRandom& random) {
  // Three separate statements fix the order of the draws. As arguments of one constructor call
  // they could be evaluated in any order, and the test data would then depend on the compiler.
  kyAngles a;
  a.pitch = Draw(random, 180.0f);
  a.yaw = Draw(random, 180.0f);
  a.roll = Draw(random, 180.0f);
  return a;
}

kyVec3 RandomVec(kyRandom& random, float k) {
  kyVec3 v;
  v.x = Draw(random, k);
  v.y = Draw(random, k);
  v.z = Draw(random, k);
  return v;
}

// Rows of the joint matrix are the columns of the rotation matrix; the translation is the fourth column.
kyJointMat RandomJointMat(kyRandom& random, float translationScale) {
  // The three angle draws come before the three translation draws. Swapping these lines would
  // change the data built from the same seed.
  kyMat3 r = RandomAngles(random).ToMat3();
  kyVec3 t = RandomVec(random, translationScale);
  kyJointMat m;
  m.SetRotation(r);
  m.SetTranslation(t);
  return m;
}

// A stored 16-bit value: tiny values count as 0, then rounded half away from zero and clamped.
int16_t Compress(float v, float scale) {
  // The tiny-value test looks at v before scaling. Clamping comes before the cast because
  // converting a float beyond the int range is undefined. With scale 32767, v = 1 gives 32767.5
  // and is clamped to 32767, while v = -1 gives -32767.5 and truncates to -32767. With scale 32767
  // / 256, v = 10 gives 1279.96 + 0.5 and is stored as 1280.
  if (kyMath::Fabs(v) < kyMath::FLT_EPS) return 0;
  float s = v * scale;
  s = v >= 0.0f ? s + 0.5f : s - 0.5f;
  if (s >= 32767.0f) return 32767;
  if (s <= -32768.0f) return -32768;
  return static_cast<int16_t>(static_cast<int>(s));
}

// A packed direction decoded and scaled to unit length, as the comparisons of the tangent test read it.
kyVec3 DecodeForCompare(int16_t a, int16_t b, uint8_t sign) {
  kyVec3 v = UnpackDirection(a, b, sign);
  float len = v.Length();
  // A direction of almost no length stays as decoded, which avoids a division by zero.
  if (len >= kyMath::FLT_EPS) v *= 1.0f / len;
  return v;
}

// Compares component by component and stops at the first joint out of tolerance. q and -q describe
// the same rotation but count as different here, so both processors have to settle on the same
// sign. The w member beside the translation is not compared.
bool JointQuatsWithin(const kyJointQuat* a, const kyJointQuat* b, int count) {
  for (int i = 0; i < count; i++) {
    if (!FloatsWithin(a[i].q.ToFloatPtr(), b[i].q.ToFloatPtr(), 4, 0.01f)) return false;
    if (!FloatsWithin(a[i].t.ToFloatPtr(), b[i].t.ToFloatPtr(), 3, 0.001f)) return false;
  }
  return true;
}

bool PositionsWithin(const kyVec3& a, const kyVec3& b, float tolerance) { return FloatsWithin(a.ToFloatPtr(), b.ToFloatPtr(), 3, tolerance); }

// Texture coordinates of the triangle-plane and tangent tests: the first draw goes to t, the second to s.
void DrawTexCoords(kyRandom& random, kyDrawVert& v) {
  v.texCoord[1] = static_cast<int16_t>(Draw(random, 4096.0f));
  v.texCoord[0] = static_cast<int16_t>(Draw(random, 4096.0f));
}

}  // namespace

//===================== joints =====================

void RunJointBlendTests() {
  // Static storage keeps these large arrays off the stack. Their contents survive between calls,
  // but the generator below restarts from the same seed, so a repeated call fills the inputs with
  // the same values.
  static kyJointQuat base[COUNT], blend[COUNT], genericWork[COUNT], simdWork[COUNT];
  static compressedJoint compressed[COUNT];
  static int index[COUNT];
  kyRandom random(TEST_SEED);
  for (int i = 0; i < COUNT; i++) {
    base[i].q = RandomAngles(random).ToQuat();
    base[i].t = RandomVec(random, 10.0f);
    base[i].w = 0.0f;
    // The compact form has x, y and z for the stored joint. Scale 32767 spreads -1..1 over the
    // 16-bit range; the translation scale spreads -256..256 over it, a step of about 1/128 unit.
    const kyCQuat c = base[i].q.ToCQuat();
    compressed[i].q[0] = Compress(c.x, 32767.0f);
    compressed[i].q[1] = Compress(c.y, 32767.0f);
    compressed[i].q[2] = Compress(c.z, 32767.0f);
    compressed[i].t[0] = Compress(base[i].t.x, 32767.0f / 256.0f);
    compressed[i].t[1] = Compress(base[i].t.y, 32767.0f / 256.0f);
    compressed[i].t[2] = Compress(base[i].t.z, 32767.0f / 256.0f);
    blend[i].q = RandomAngles(random).ToQuat();
    blend[i].t = RandomVec(random, 10.0f);
    blend[i].w = 0.0f;
    // The identity mapping, so entry i of the blend or compressed array belongs to joint i of the
    // work array.
    index[i] = i;
  }

  // The blend works in place, so the second callable puts the base pose back. Without it, repeated
  // runs would blend an already blended pose and drift towards the target, and the result would
  // depend on the number of runs.
  int g = TimeOperation([&] { genericRef->BlendJoints(genericWork, blend, 0.3f, index, COUNT); },
                        [&] { std::memcpy(genericWork, base, sizeof(base)); });
  int s = TimeOperation([&] { simdRef->BlendJoints(simdWork, blend, 0.3f, index, COUNT); },
                        [&] { std::memcpy(simdWork, base, sizeof(base)); });
  PrintPair("BlendJoints()", COUNT, g, s, JointQuatsWithin(genericWork, simdWork, COUNT));

  g = TimeOperation([&] { genericRef->BlendJointsFast(genericWork, blend, 0.3f, index, COUNT); },
                    [&] { std::memcpy(genericWork, base, sizeof(base)); });
  s = TimeOperation([&] { simdRef->BlendJointsFast(simdWork, blend, 0.3f, index, COUNT); },
                    [&] { std::memcpy(simdWork, base, sizeof(base)); });
  PrintPair("BlendJointsFast()", COUNT, g, s, JointQuatsWithin(genericWork, simdWork, COUNT));

  // The input is a separate compressed array, so the work arrays need no restoring between runs.
  g = TimeOperation([&] { genericRef->DecompressJoints(genericWork, compressed, index, COUNT); });
  s = TimeOperation([&] { simdRef->DecompressJoints(simdWork, compressed, index, COUNT); });
  PrintPair("DecompressJoints()", COUNT, g, s, JointQuatsWithin(genericWork, simdWork, COUNT));
}

namespace {

// The chain of 1025 joints shared by the hierarchy tests; forward selects TransformJoints.
void RunHierarchyTest(bool forward) {
  // One joint more than COUNT: joint 0 serves as the root, and joints 1 to 1024 are the ones
  // worked on.
  constexpr int NUM = COUNT + 1;
  static kyJointMat joints[NUM], genericWork[NUM], simdWork[NUM];
  static int parents[NUM];
  kyRandom random(TEST_SEED);
  for (int i = 0; i < NUM; i++) {
    joints[i] = RandomJointMat(random, 2.0f);
    // A single chain: joint 5 hangs from joint 4, and joint 0 gets parent -1. That -1 is no valid
    // array position, which is why the operations below start at joint 1.
    parents[i] = i - 1;
  }
  // The branch on the direction sits inside the timed section, but both processors pay for it
  // alike, so the comparison is not tilted.
  auto run = [&](kySIMDProcessor* p, kyJointMat* work) {
    if (forward) {
      p->TransformJoints(work, parents, 1, COUNT);
    } else {
      p->UntransformJoints(work, parents, 1, COUNT);
    }
  };
  // The matrices are converted in place, so the original pose is copied back; otherwise a second
  // run would transform matrices that are already transformed.
  int g = TimeOperation([&] { run(genericRef, genericWork); }, [&] { std::memcpy(genericWork, joints, sizeof(joints)); });
  int s = TimeOperation([&] { run(simdRef, simdWork); }, [&] { std::memcpy(simdWork, joints, sizeof(joints)); });
  // The comparison starts at joint 1, as the root is input and not a result. It reads 12 * 1024 =
  // 12288 floats straight through the array, which relies on a joint matrix being exactly 12
  // floats with no padding.
  bool ok = FloatsWithin(genericWork[1].mat, simdWork[1].mat, 12 * COUNT, 1e-4f);
  PrintPair(forward ? "TransformJoints()" : "UntransformJoints()", COUNT, g, s, ok);
}

}  // namespace

void RunUntransformJointsTests() { RunHierarchyTest(false); }

void RunTransformJointsTests() { RunHierarchyTest(true); }

// Converts from one array to another, so no restoring is needed. The result lines are printed by
// hand instead of through PrintPair, since a diagnostic may have to appear between them.
void RunJointMatsToQuatsTests() {
  static kyJointMat joints[COUNT];
  static kyJointQuat genericOut[COUNT], simdOut[COUNT];
  kyRandom random(TEST_SEED);
  for (kyJointMat& j : joints) j = RandomJointMat(random, 10.0f);
  int g = TimeOperation([&] { genericRef->ConvertJointMatsToJointQuats(genericOut, joints, COUNT); });
  int s = TimeOperation([&] { simdRef->ConvertJointMatsToJointQuats(simdOut, joints, COUNT); });
  // The generic line comes first; a broken joint is reported between it and the marked simd line.
  PrintTimingLine("generic->ConvertJointMatsToJointQuats()", COUNT, g, 0);
  bool ok = true;
  // The loop ends at the first broken joint, so at most one message appears. The translation is
  // looked at once the rotation has passed, so a joint wrong in both is reported as a broken q.
  for (int i = 0; i < COUNT && ok; i++) {
    if (!FloatsWithin(genericOut[i].q.ToFloatPtr(), simdOut[i].q.ToFloatPtr(), 4, 0.001f)) {
      kyLib::common->Printf("ConvertJointMatsToJointQuats: broken q %i\n", i);
      ok = false;
    } else if (!FloatsWithin(genericOut[i].t.ToFloatPtr(), simdOut[i].t.ToFloatPtr(), 3, 0.001f)) {
      kyLib::common->Printf("ConvertJointMatsToJointQuats: broken t %i\n", i);
      ok = false;
    }
  }
  PrintTimingLine(ok ? "   simd->ConvertJointMatsToJointQuats() ok" : "   simd->ConvertJointMatsToJointQuats() ^1X", COUNT, s, g);
}

//===================== skinning =====================

void RunSkinningTests() {
  // Tied to NUM_WEIGHTS: weights come in blocks of 32 per joint, and 2048 / 32 = 64 uses exactly
  // this many matrices. More weights without more joints would give offsets past the end of the
  // array.
  constexpr int NUM_JOINTS = 64;
  constexpr int NUM_WEIGHTS = 2 * COUNT;
  static kyJointMat joints[NUM_JOINTS];
  static kyVec4 base[6 * COUNT];
  static kyDrawVert shadowBase[COUNT];
  static skinWeight weights[NUM_WEIGHTS];
  static short offsets[COUNT];
  static kyDrawVert genericVerts[COUNT], simdVerts[COUNT];
  static shadowCache_t genericCache[COUNT], simdCache[COUNT];
  kyRandom random(TEST_SEED);
  for (kyJointMat& j : joints) j = RandomJointMat(random, 2.0f);
  for (kyVec4& b : base) {
    b.x = Draw(random, 2.0f);
    b.y = Draw(random, 2.0f);
    b.z = Draw(random, 2.0f);
    b.w = random.NextSignedFloat();
  }
  for (kyDrawVert& v : shadowBase) v.position = RandomVec(random, 2.0f);
  for (int l = 0; l < NUM_WEIGHTS; l++) {
    weights[l].weight = random.NextSignedFloat();
    // A byte offset into the joint array, not an index. Weight 100 falls in block 100 / 32 = 3, so
    // with 48-byte matrices it gets offset 144.
    weights[l].jointOffset = (l / 32) * static_cast<int32_t>(sizeof(kyJointMat));
    // The step alternates 24, 12, 24, 12 with the weight's number, a pattern of two weights that
    // matches NUM_WEIGHTS being twice COUNT.
    weights[l].nextVertexStep = (l & 1) ? 12 : 24;
  }
  // One joint offset per vertex, again in bytes. The blocks run from 0 to 31, so the largest value
  // with 48-byte matrices is 31 * 48 = 1488, well inside a short.
  for (int m = 0; m < COUNT; m++) offsets[m] = static_cast<short>((m / 32) * static_cast<int>(sizeof(kyJointMat)));

  // Judges positions alone, with an absolute tolerance of 0.5 per component. Three comparisons
  // share it and the same output arrays, so it has to be called before the next operation
  // overwrites them.
  auto vertsSame = [&] {
    for (int i = 0; i < COUNT; i++) {
      if (!PositionsWithin(genericVerts[i].position, simdVerts[i].position, 0.5f)) return false;
    }
    return true;
  };
  int g = TimeOperation([&] { genericRef->TransformVerts(genericVerts, COUNT, joints, base, weights, NUM_WEIGHTS); });
  int s = TimeOperation([&] { simdRef->TransformVerts(simdVerts, COUNT, joints, base, weights, NUM_WEIGHTS); });
  PrintPair("TransformVerts()", COUNT, g, s, vertsSame());

  // Three overloads are timed under the same printed name; their order tells them apart: weights
  // into draw vertices, offsets into draw vertices, then offsets into the shadow cache type.
  g = TimeOperation([&] { genericRef->TransformShadowVerts(genericVerts, COUNT, joints, shadowBase, weights, NUM_WEIGHTS); });
  s = TimeOperation([&] { simdRef->TransformShadowVerts(simdVerts, COUNT, joints, shadowBase, weights, NUM_WEIGHTS); });
  PrintPair("TransformShadowVerts()", COUNT, g, s, vertsSame());

  g = TimeOperation([&] { genericRef->TransformShadowVerts(genericVerts, COUNT, joints, shadowBase, offsets, NUM_WEIGHTS); });
  s = TimeOperation([&] { simdRef->TransformShadowVerts(simdVerts, COUNT, joints, shadowBase, offsets, NUM_WEIGHTS); });
  PrintPair("TransformShadowVerts()", COUNT, g, s, vertsSame());

  g = TimeOperation([&] { genericRef->TransformShadowVerts(genericCache, COUNT, joints, shadowBase, offsets, NUM_WEIGHTS); });
  s = TimeOperation([&] { simdRef->TransformShadowVerts(simdCache, COUNT, joints, shadowBase, offsets, NUM_WEIGHTS); });
  bool ok = true;
  for (int i = 0; i < COUNT && ok; i++) ok = PositionsWithin(genericCache[i].position, simdCache[i].position, 0.5f);
  PrintPair("TransformShadowVerts()", COUNT, g, s, ok);
}

void RunTangentTests() {
  static kyDrawVert genericVerts[COUNT], simdVerts[COUNT];
  static dominantTri_t tris[COUNT];
  kyRandom random(TEST_SEED);
  for (int i = 0; i < COUNT; i++) {
    kyDrawVert& v = genericVerts[i];
    // Clears the fields that get no test value, so both processors start from vertices with known
    // contents.
    std::memset(&v, 0, sizeof(v));
    v.position = RandomVec(random, 10.0f);
    DrawTexCoords(random, v);
    // Copied once the position and texture coordinates are set. Drawing the second array
    // separately would advance the generator and give the processors different input.
    simdVerts[i] = v;
    const int a = random.NextInt();
    const int b = random.NextInt();
    // The corner offsets are 1 to 8 for vert2 and 9 to 16 for vert3, so with vertex i the three
    // corners differ. The modulo wraps the end of the array: for i = 1020, a & 7 = 5 gives 1026 %
    // 1024 = 2, and b & 7 = 0 gives 1029 % 1024 = 5.
    tris[i].vert2 = static_cast<uint16_t>((i + 1 + (a & 7)) % COUNT);
    tris[i].vert3 = static_cast<uint16_t>((i + 9 + (b & 7)) % COUNT);
    tris[i].normalizationScale[0] = random.NextSignedFloat();
    tris[i].normalizationScale[1] = random.NextSignedFloat();
    tris[i].normalizationScale[2] = random.NextSignedFloat();
  }
  int g = TimeOperation([&] { genericRef->DeriveUnsmoothedTangents(genericVerts, tris, COUNT); });
  int s = TimeOperation([&] { simdRef->DeriveUnsmoothedTangents(simdVerts, tris, COUNT); });
  bool ok = true;
  for (int i = 0; i < COUNT && ok; i++) {
    const kyDrawVert& a = genericVerts[i];
    const kyDrawVert& b = simdVerts[i];
    // Normals and tangents are compared as unit directions rather than as packed values, because
    // rounding may change a packed number slightly while the direction stays practically the same.
    kyVec3 na = DecodeForCompare(a.packedNormal[0], a.packedNormal[1], a.normalSign);
    kyVec3 nb = DecodeForCompare(b.packedNormal[0], b.packedNormal[1], b.normalSign);
    kyVec3 ta = DecodeForCompare(a.packedTangent[0], a.packedTangent[1], a.tangentSign);
    kyVec3 tb = DecodeForCompare(b.packedTangent[0], b.packedTangent[1], b.tangentSign);
    ok = PositionsWithin(na, nb, 0.1f) && PositionsWithin(ta, tb, 0.1f);
  }
  PrintPair("DeriveUnsmoothedTangents()", COUNT, g, s, ok);
}

//===================== triangle planes and facing =====================

void RunTriPlaneTests() {
  static kyDrawVert verts[COUNT];
  static shadowCache_t cache[COUNT];
  static index16 indexes[3 * COUNT];
  static kyPlane genericPlanes[COUNT], simdPlanes[COUNT];
  kyRandom random(TEST_SEED);
  for (int i = 0; i < COUNT; i++) {
    kyVec3 p = RandomVec(random, 10.0f);
    verts[i].position = p;
    // The same position goes into both vertex formats, so the two overloads timed below work on
    // identical triangles.
    cache[i].position = p;
    DrawTexCoords(random, verts[i]);
  }
  for (int k = 0; k < COUNT; k++) {
    // Each triangle takes three successive vertices, and the modulo closes the ring: triangle 1022
    // is (1022, 1023, 0) and triangle 1023 is (1023, 0, 1).
    indexes[3 * k + 0] = static_cast<index16>(k);
    indexes[3 * k + 1] = static_cast<index16>((k + 1) % COUNT);
    indexes[3 * k + 2] = static_cast<index16>((k + 2) % COUNT);
  }
  // The plane distance gets a wider tolerance than the normal because it multiplies the normal's
  // error by the size of the coordinates: an error of 0.01 at a vertex 10 units out can move d by
  // 0.1.
  auto same = [&] {
    for (int i = 0; i < COUNT; i++) {
      if (!WithinTolerance(genericPlanes[i].d, simdPlanes[i].d, 0.5f)) return false;
      if (!FloatsWithin(genericPlanes[i].ToFloatPtr(), simdPlanes[i].ToFloatPtr(), 3, 0.1f)) return false;
    }
    return true;
  };
  int g = TimeOperation([&] { genericRef->DeriveTriPlanes(genericPlanes, verts, COUNT, indexes, 3 * COUNT); });
  int s = TimeOperation([&] { simdRef->DeriveTriPlanes(simdPlanes, verts, COUNT, indexes, 3 * COUNT); });
  PrintPair("DeriveTriPlanes()", COUNT, g, s, same());
  g = TimeOperation([&] { genericRef->DeriveTriPlanes(genericPlanes, cache, COUNT, indexes, 3 * COUNT); });
  s = TimeOperation([&] { simdRef->DeriveTriPlanes(simdPlanes, cache, COUNT, indexes, 3 * COUNT); });
  PrintPair("DeriveTriPlanes()", COUNT, g, s, same());
}

void RunFacingTests() {
  static kyPlane planes[COUNT];
  // The arrays have one byte more than there are planes; the comparison at the end covers the
  // first COUNT flags.
  static uint8_t genericFacing[COUNT + 1], simdFacing[COUNT + 1];
  kyRandom random(TEST_SEED);
  for (kyPlane& p : planes) {
    kyVec3 n = RandomVec(random, 10.0f);
    float len = n.Length();
    // A vector too short to normalize is left as it is, avoiding a division by zero. Snapping
    // comes afterwards because it is meant for a normal, not for a vector of arbitrary length.
    if (len >= kyMath::FLT_EPS) n *= 1.0f / len;
    n.SnapAxialNormal();
    p.SetNormal(n);
    p.d = Draw(random, 10.0f);
  }
  const kyVec4 light(1.0f, 2.0f, 3.0f, 1.0f);
  int g = TimeOperation([&] { genericRef->CalculateFacing(genericFacing, planes, COUNT, light); });
  int s = TimeOperation([&] { simdRef->CalculateFacing(simdFacing, planes, COUNT, light); });
  // Flags have to match byte for byte, so a processor that writes another nonzero value for "true"
  // counts as a mismatch.
  PrintPair("CalculateFacing()", COUNT, g, s, std::memcmp(genericFacing, simdFacing, COUNT) == 0);
}

//===================== shadow volumes =====================

namespace {

// The two builders differ only in the silhouette and cap operations they call.
int BuildShadowVolume(kySIMDProcessor* processor, bool parallel, index16* shadowIndexes, const index16* indexes, int numIndexes,
                      const silEdge_t* silEdges, int numSilEdges, uint8_t* facing, const uint8_t* cull) {
  const int numTris = numIndexes / 3;
  // Counting has to come first: the cull variant takes the facing flags as a writable array, and
  // the silhouette and cap steps below read those same flags. A null cull selects the plain count.
  const int back = numTris - (cull ? processor->ShadowVolume_CountFacingCull(facing, numTris, indexes, cull)
                                   : processor->ShadowVolume_CountFacing(facing, numTris));
  // When the count equals the number of triangles there is nothing to build, so the result is 0
  // and shadowIndexes stays untouched.
  if (back == 0) return 0;
  const int sil = parallel ? processor->ShadowVolume_CreateSilTrianglesP(shadowIndexes, facing, silEdges, numSilEdges)
                           : processor->ShadowVolume_CreateSilTriangles(shadowIndexes, facing, silEdges, numSilEdges);
  // The caps are written directly behind the silhouette indexes, so the buffer needs room for both
  // parts together. If the silhouette takes 1200 entries, the caps start at entry 1200 and the
  // returned total is 1200 plus their count.
  index16* caps = shadowIndexes + sil;
  return sil + (parallel ? processor->ShadowVolume_CreateCapTrianglesP(caps, facing, indexes, numIndexes)
                         : processor->ShadowVolume_CreateCapTriangles(caps, facing, indexes, numIndexes));
}

}  // namespace

// Returns the number of indexes written, or 0 when no volume is needed. The facing array is not
// const, and callers that pass a cull array should not count on it being unchanged afterwards.
int CreateShadowVolume(kySIMDProcessor* processor, index16* shadowIndexes, const index16* indexes, int numIndexes,
                       const silEdge_t* silEdges, int numSilEdges, uint8_t* facing, const uint8_t* cull) {
  return BuildShadowVolume(processor, false, shadowIndexes, indexes, numIndexes, silEdges, numSilEdges, facing, cull);
}

// Has the same contract as CreateShadowVolume, but builds with the P operations for silhouette and
// caps.
int CreateShadowVolumeP(kySIMDProcessor* processor, index16* shadowIndexes, const index16* indexes, int numIndexes,
                        const silEdge_t* silEdges, int numSilEdges, uint8_t* facing, const uint8_t* cull) {
  return BuildShadowVolume(processor, true, shadowIndexes, indexes, numIndexes, silEdges, numSilEdges, facing, cull);
}

namespace {

// A torus of 24 x 28 quads, two triangles each: every edge is shared by exactly two triangles.
// The quads whose grid coordinates are both even come first; they share no vertex, so their
// corners are numbered four at a time and the list opens (2, 1, 0), (2, 3, 1), (6, 5, 4), (5, 6, 7).
void BuildShadowTestMesh(shadowTestMesh_t& mesh) {
  // Both sizes have to be even. With an odd width, the last even column would wrap round to column
  // 0 and share vertices with the quad there, which would break the four-at-a-time numbering.
  constexpr int W = 24, H = 28;
  static_assert(2 * W * H == shadowTestMesh_t::NUM_TRIS, "mesh size");
  std::vector<std::pair<int, int>> quads;
  for (int j = 0; j < H; j += 2) {
    for (int i = 0; i < W; i += 2) quads.emplace_back(i, j);
  }
  // The remaining 504 quads add no vertices: the 168 quads of the first pass have 4 * 168 = 672
  // corners, which is the whole 24 x 28 grid.
  for (int j = 0; j < H; j++) {
    for (int i = 0; i < W; i++) {
      if ((i & 1) || (j & 1)) quads.emplace_back(i, j);
    }
  }
  std::vector<int> label(W * H, -1);
  int nextLabel = 0;
  // Numbers a grid point on first use and returns the same number later; -1 marks a point not yet
  // seen. The modulo joins opposite borders, so (24, 3) is the same vertex as (0, 3), and this
  // closes the surface.
  auto vertex = [&](int i, int j) {
    int& l = label[(j % H) * W + (i % W)];
    if (l < 0) l = nextLabel++;
    return l;
  };
  int t = 0;
  for (size_t k = 0; k < quads.size(); k++) {
    const int i = quads[k].first, j = quads[k].second;
    // The order of these declarators decides the numbering: the first quad gets a = 0, b = 1, c =
    // 2, d = 3.
    const int a = vertex(i, j), b = vertex(i + 1, j), c = vertex(i, j + 1), d = vertex(i + 1, j + 1);
    // Odd quads start their second triangle at another corner, but (b, c, d) and (c, d, b) are the
    // same cycle, so the winding stays equal. The first triangle runs along the shared edge from c
    // to b and the second from b to c; the edge search below depends on that opposition.
    const int tris[2][3] = {{c, b, a}, {(k & 1) ? b : c, (k & 1) ? c : d, (k & 1) ? d : b}};
    for (const auto& tri : tris) {
      for (int e = 0; e < 3; e++) mesh.indexes[3 * t + e] = static_cast<index16>(tri[e]);
      t++;
    }
  }

  // Each directed edge belongs to one triangle; its reverse to the neighbour.
  std::map<std::pair<int, int>, int> owner;
  for (int f = 0; f < shadowTestMesh_t::NUM_TRIS; f++) {
    for (int e = 0; e < 3; e++) owner[{mesh.indexes[3 * f + e], mesh.indexes[3 * f + (e + 1) % 3]}] = f;
  }
  std::map<std::pair<int, int>, std::pair<int, int>> edges;  // (tri1, tri2) -> (vert1, vert2)
  for (int f = 0; f < shadowTestMesh_t::NUM_TRIS; f++) {
    for (int e = 0; e < 3; e++) {
      const int u = mesh.indexes[3 * f + e], v = mesh.indexes[3 * f + (e + 1) % 3];
      // Throws if the reverse edge does not exist, so a hole or a triangle with flipped winding
      // cannot go unnoticed.
      const int g = owner.at({v, u});
      // An edge is met from both sides and kept from the lower-numbered triangle, in that
      // triangle's direction. Triangles 0 = (2, 1, 0) and 1 = (2, 3, 1) yield entry (0, 1) with
      // vertices (2, 1). That makes 1344 * 3 / 2 = 2016 edges.
      if (f < g) edges[{f, g}] = {u, v};
    }
  }
  int n = 0;
  // The map is sorted, so the edges come out by tri1 and then tri2, in the same order on every
  // build.
  for (const auto& e : edges) {
    silEdge_t& s = mesh.silEdges[n++];
    s.tri1 = static_cast<uint16_t>(e.first.first);
    s.tri2 = static_cast<uint16_t>(e.first.second);
    // Edge vertices are stored doubled, unlike those in mesh.indexes: vertex 2 becomes 4. The
    // highest, 671, becomes 1342 and still fits 16 bits.
    s.vert1 = static_cast<uint16_t>(2 * e.second.first);
    s.vert2 = static_cast<uint16_t>(2 * e.second.second);
  }

  // The triangles of the first half of the rings face the light, then a few stragglers bring the
  // count to 704 so that the silhouette is ragged.
  for (int q = 0; q < static_cast<int>(quads.size()); q++) {
    const uint8_t lit = quads[q].second < H / 2 ? 1 : 0;
    // Relies on quad q having produced triangles 2q and 2q + 1, so the quad list must not be
    // reordered after the triangles are written.
    mesh.facing[2 * q] = mesh.facing[2 * q + 1] = lit;
  }
  const uint8_t opening[10] = {1, 1, 1, 1, 0, 0, 0, 1, 1, 1};
  std::memcpy(mesh.facing, opening, sizeof(opening));
  int ones = 0;
  for (uint8_t f : mesh.facing) ones += f;
  // The half-ring rule lights 24 * 14 * 2 = 672 triangles, and the fixed opening clears three of
  // them, leaving 669. This loop lights 35 more, taking every seventh triangle and skipping those
  // already lit, and stops at 704.
  for (int f = 10; f < shadowTestMesh_t::NUM_TRIS && ones < 704; f += 7) {
    if (mesh.facing[f] == 0) {
      mesh.facing[f] = 1;
      ones++;
    }
  }
  // Copied last, so that the cull bytes match the finished facing flags.
  std::memcpy(mesh.cull, mesh.facing, sizeof(mesh.cull));
}

}  // namespace

// Builds the mesh on the first call and returns the same object from then on. It lives until the
// program ends and is shared as const, so a test that changes flags has to work on its own copy.
const shadowTestMesh_t& ShadowTestMesh() {
  static const shadowTestMesh_t* mesh = [] {
    static shadowTestMesh_t m;
    BuildShadowTestMesh(m);
    return &m;
  }();
  return *mesh;
}

void RunShadowVolumeTests() {
  constexpr int NUM_TRIS = shadowTestMesh_t::NUM_TRIS;
  constexpr int NUM_INDEXES = shadowTestMesh_t::NUM_INDEXES;
  constexpr int NUM_EDGES = shadowTestMesh_t::NUM_SIL_EDGES;
  constexpr int OUT_SIZE = 16384;
  const shadowTestMesh_t& mesh = ShadowTestMesh();
  static uint8_t facingA[NUM_TRIS], facingB[NUM_TRIS];
  static index16 genericOut[OUT_SIZE], simdOut[OUT_SIZE];

  int genericCount = 0, simdCount = 0;
  int g = TimeOperation([&] { genericCount = genericRef->ShadowVolume_CountFacing(mesh.facing, NUM_TRIS); });
  int s = TimeOperation([&] { simdCount = simdRef->ShadowVolume_CountFacing(mesh.facing, NUM_TRIS); });
  PrintPair("ShadowVolume_CountFacing()", COUNT, g, s, genericCount == simdCount);

  // The flags are restored from the mesh because this operation may write to them; without that,
  // later runs would start from altered input.
  g = TimeOperation([&] { genericCount = genericRef->ShadowVolume_CountFacingCull(facingA, NUM_TRIS, mesh.indexes, mesh.cull); },
                    [&] { std::memcpy(facingA, mesh.facing, NUM_TRIS); });
  s = TimeOperation([&] { simdCount = simdRef->ShadowVolume_CountFacingCull(facingB, NUM_TRIS, mesh.indexes, mesh.cull); },
                    [&] { std::memcpy(facingB, mesh.facing, NUM_TRIS); });
  // The range test has to stand before memcmp, because a negative count converted to size_t would
  // become an enormous length.
  bool cullOk = genericCount == simdCount && genericCount >= 0 && genericCount <= NUM_TRIS &&
                std::memcmp(facingA, facingB, static_cast<size_t>(genericCount)) == 0;
  PrintPair("ShadowVolume_CountFacingCull()", COUNT, g, s, cullOk);

  // Flip facing flags until about a fifth of the edges are silhouette edges.
  std::memcpy(facingA, mesh.facing, NUM_TRIS);
  std::memcpy(facingB, mesh.facing, NUM_TRIS);
  kyRandom flips(0);
  // One generator serves both arrays, so the second receives different flips and the two end up
  // with different patterns.
  for (uint8_t* facing : {facingA, facingB}) {
    for (int tries = 0; tries < NUM_EDGES; tries++) {
      const int n = genericRef->ShadowVolume_CreateSilTriangles(genericOut, facing, mesh.silEdges, NUM_EDGES);
      // A silhouette edge yields six indexes, so n / 6 is the number of such edges. The division
      // is integral: of 2016 edges, 403 give 19 and the loop goes on, while 404 give 20 and it
      // stops. The limit on tries ends the loop if that share is never reached.
      if ((n / 6) * 100 / NUM_EDGES > 19) break;
      facing[flips.NextInt() % NUM_TRIS] ^= 1;
    }
  }

  typedef int (*shadowOp_t)(kySIMDProcessor*, index16*, uint8_t*);
  struct Step {
    const char* text;
    shadowOp_t run;
  };
  // Static because the lambdas in the table must convert to plain function pointers, which rules
  // out captures.
  static const shadowTestMesh_t* m = &mesh;
  const Step steps[] = {
      {"ShadowVolume_CreateSilTriangles()",
       [](kySIMDProcessor* p, index16* out, uint8_t* f) { return p->ShadowVolume_CreateSilTriangles(out, f, m->silEdges, NUM_EDGES); }},
      {"ShadowVolume_CreateSilTrianglesP()",
       [](kySIMDProcessor* p, index16* out, uint8_t* f) { return p->ShadowVolume_CreateSilTrianglesP(out, f, m->silEdges, NUM_EDGES); }},
      {"ShadowVolume_CreateCapTriangles()",
       [](kySIMDProcessor* p, index16* out, uint8_t* f) { return p->ShadowVolume_CreateCapTriangles(out, f, m->indexes, NUM_INDEXES); }},
      {"ShadowVolume_CreateCapTrianglesP()",
       [](kySIMDProcessor* p, index16* out, uint8_t* f) { return p->ShadowVolume_CreateCapTrianglesP(out, f, m->indexes, NUM_INDEXES); }},
      {"CreateShadowVolume()",
       [](kySIMDProcessor* p, index16* out, uint8_t* f) {
         return CreateShadowVolume(p, out, m->indexes, NUM_INDEXES, m->silEdges, NUM_EDGES, f, nullptr);
       }},
      {"CreateShadowVolumeP()",
       [](kySIMDProcessor* p, index16* out, uint8_t* f) {
         return CreateShadowVolumeP(p, out, m->indexes, NUM_INDEXES, m->silEdges, NUM_EDGES, f, nullptr);
       }},
      {"CreateShadowVolume() + cull",
       [](kySIMDProcessor* p, index16* out, uint8_t* f) {
         // Given a cull array, counting may rewrite the facing flags, which the steps share
         // without restoring them. The steps without culling stand earlier in the table and see
         // the flags as prepared above.
         return CreateShadowVolume(p, out, m->indexes, NUM_INDEXES, m->silEdges, NUM_EDGES, f, m->cull);
       }},
      {"CreateShadowVolumeP() + cull",
       [](kySIMDProcessor* p, index16* out, uint8_t* f) {
         return CreateShadowVolumeP(p, out, m->indexes, NUM_INDEXES, m->silEdges, NUM_EDGES, f, m->cull);
       }},
  };
  for (const Step& step : steps) {
    int run = 0;
    g = TimeOperation([&] {
      // Runs alternate between the two flag patterns, beginning with facingB.
      genericCount = step.run(genericRef, genericOut, (run & 1) ? facingA : facingB);
      run++;
    });
    // The restart makes both processors finish on the same pattern. The comparison below sees the
    // output of the last run alone, so a different parity would compare two different volumes.
    run = 0;
    s = TimeOperation([&] {
      simdCount = step.run(simdRef, simdOut, (run & 1) ? facingA : facingB);
      run++;
    });
    // Indexes have to agree in value and in order; the same triangles in another order fail. The
    // count is checked first because it sets the length of the memory comparison.
    bool ok = genericCount == simdCount && genericCount >= 0 && genericCount <= OUT_SIZE &&
              std::memcmp(genericOut, simdOut, static_cast<size_t>(genericCount) * sizeof(index16)) == 0;
    PrintPair(step.text, COUNT, g, s, ok);
  }
}

}  // namespace kySIMDTest
