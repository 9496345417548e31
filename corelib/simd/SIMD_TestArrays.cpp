// Further SIMD test routines for the array, culling, shadow-cache, joint-conversion and sound
// up-sampling operations.
#include <cstdio>
#include <cstring>

#include "corelib/Lib.h"
#include "corelib/geometry/DrawVert.h"
#include "corelib/geometry/ModelTypes.h"
#include "corelib/host/Common.h"
#include "corelib/math/Angles.h"
#include "corelib/math/JointTransform.h"
#include "corelib/math/Plane.h"
#include "corelib/math/Quat.h"
#include "corelib/math/Random.h"
#include "corelib/simd/SIMD_TestRoutines.h"
#include "corelib/simd/SIMD_TestTiming.h"

namespace kySIMDTest {

namespace {

// Runs further operations on genericRef and simdRef with identical input and prints a timing pair
// with a verdict for each. Both pointers and the base ticks must be set before RunFurtherTests is
// called, which then runs the routines one after another. A routine that needs random data seeds
// its own generator with TEST_SEED, so its input does not depend on which routines ran before it.
// Large arrays are static to keep them off the stack, so they hold their contents between runs of
// the command. The memory routines differ: they check simdRef alone against known bytes and print
// no timing.
constexpr int COUNT = 1024;
const char* const SEPARATOR = "====================================\n";

// 10 x a signed draw, in [-10, 10).
inline float DataFloat(kyRandom& random) { return 10.0f * random.NextSignedFloat(); }

void PrintSeparator() { kyLib::common->Printf("%s", SEPARATOR); }

// Add, Sub, Mul and Div each have a constant and an array form under one name. These two types
// pick the right overload when the address is taken.
typedef void (kySIMDProcessor::*constOp_t)(float*, const float, const float*, const int);
typedef void (kySIMDProcessor::*arrayOp_t)(float*, const float*, const float*, const int);

// The constant and array forms of one arithmetic operation, compared within their tolerances.
void RunArithmetic(constOp_t constOp, arrayOp_t arrayOp, const char* constText, const char* arrayText, const float* x,
                   const float* y, float constTolerance, float arrayTolerance) {
  // Shared by both forms, so the constant form must be compared and printed before the array form
  // overwrites the results.
  static float genericOut[COUNT], simdOut[COUNT];
  // The constant form takes y as its source and ignores x. For division this means 4 / y, so y
  // must stay away from zero.
  int g = TimeOperation([&] { (genericRef->*constOp)(genericOut, 4.0f, y, COUNT); });
  int s = TimeOperation([&] { (simdRef->*constOp)(simdOut, 4.0f, y, COUNT); });
  PrintPair(constText, COUNT, g, s, FloatsWithin(genericOut, simdOut, COUNT, constTolerance));
  g = TimeOperation([&] { (genericRef->*arrayOp)(genericOut, x, y, COUNT); });
  s = TimeOperation([&] { (simdRef->*arrayOp)(simdOut, x, y, COUNT); });
  PrintPair(arrayText, COUNT, g, s, FloatsWithin(genericOut, simdOut, COUNT, arrayTolerance));
}

// X[i] and Y[i] drawn in turn.
void DrawPairs(kyRandom& random, float* x, float* y) {
  // The draws alternate between x and y; filling one array first would give different test data
  // from the same seed.
  for (int i = 0; i < COUNT; i++) {
    x[i] = DataFloat(random);
    y[i] = DataFloat(random);
  }
}

// The add, subtract and multiply routines: pairs X[i], Y[i] drawn in turn, both forms within 1e-5.
void RunDrawnPairs(constOp_t constOp, arrayOp_t arrayOp, const char* constText, const char* arrayText) {
  static float x[COUNT], y[COUNT];
  kyRandom random(TEST_SEED);
  DrawPairs(random, x, y);
  PrintSeparator();
  RunArithmetic(constOp, arrayOp, constText, arrayText, x, y, 1e-5f, 1e-5f);
}

// MulAdd or MulSub by 0.123 over the first n source values for n = 0..49, the result reset to j at index j.
void RunMulAccumulate(constOp_t op, const char* format) {
  static float src[COUNT], genericOut[COUNT], simdOut[COUNT];
  kyRandom random(TEST_SEED);
  for (float& v : src) v = DataFloat(random);
  PrintSeparator();
  // Small counts from 0 up cover the empty case and every remainder a processor working on four or
  // more floats at a time has to finish separately, such as n = 7 as one group of four and three
  // singles.
  for (int n = 0; n < 50; n++) {
    // Restores the whole output to its index values, so the result for one n does not build on the
    // runs before it.
    auto resetGeneric = [&] {
      for (int j = 0; j < COUNT; j++) genericOut[j] = static_cast<float>(j);
    };
    auto resetSimd = [&] {
      for (int j = 0; j < COUNT; j++) simdOut[j] = static_cast<float>(j);
    };
    int g = TimeOperation([&] { (genericRef->*op)(genericOut, 0.123f, src, n); }, resetGeneric);
    int s = TimeOperation([&] { (simdRef->*op)(simdOut, 0.123f, src, n); }, resetSimd);
    char text[64];
    // The format comes from the caller and must contain exactly one int conversion, which receives
    // n.
    std::snprintf(text, sizeof(text), format, n);
    // Compares all COUNT values, not just the first n. Those from n onward must still hold their
    // index, so writing past the requested count shows as a failure.
    PrintPair(text, 1, g, s, FloatsWithin(genericOut, simdOut, COUNT, 1e-5f));
  }
}

// Exact comparison: a NaN in any component makes the positions unequal, while 0 and -0 count as
// equal.
bool PositionsEqual(const kyVec3& a, const kyVec3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

}  // namespace

//===================== memory =====================

void RunMemsetTests() {
  static uint8_t buffer[8192];
  std::memset(buffer, 0, sizeof(buffer));
  // The sizes run 5, 36, 67 and so on up to 8189. As 31 is one less than 32, the remainder modulo
  // 16 drops by one each time (5, 4, 3), so all tail lengths come up.
  for (int size = 5; size < 8192; size += 31) {
    // The values are stored as bytes 255, 0 and 1. Each differs from the one written just before,
    // so a byte that was skipped keeps its old value and is found.
    for (int value = -1; value <= 1; value++) {
      simdRef->Memset(buffer, value, size);
      // The first byte is checked against the value and the others against the first, which
      // together proves all size bytes.
      bool ok = buffer[0] == static_cast<uint8_t>(value);
      for (int i = 0; ok && i < size; i++) ok = buffer[i] == buffer[0];
      if (!ok) {
        kyLib::common->Printf("   simd->Memset() ^1X\n");
        return;
      }
    }
  }
  kyLib::common->Printf("   simd->Memset() ok\n");
}

void RunMemcpyTests() {
  static uint8_t src[8192], dst[8192];
  kyRandom random(TEST_SEED);
  PrintSeparator();
  for (int size = 5; size < 8192; size += 31) {
    // New bytes are drawn for each size, so data left in dst by the previous round does not pass
    // for a fresh copy.
    for (int i = 0; i < size; i++) src[i] = static_cast<uint8_t>(random.NextInt() % 255);
    simdRef->Memcpy(dst, src, 8192);
    if (std::memcmp(src, dst, static_cast<size_t>(size)) != 0) {
      kyLib::common->Printf("   simd->Memcpy() ^1X\n");
      return;
    }
  }
  kyLib::common->Printf("   simd->Memcpy() ok\n");
}

//===================== element-wise arithmetic =====================

void RunClampTests() {
  static float src[COUNT], genericOut[COUNT], simdOut[COUNT];
  kyRandom random(TEST_SEED);
  // Values reach from -10 to 10 while the limits are -1 and 1, so values below, inside and above
  // the limits all occur.
  for (float& v : src) v = DataFloat(random);
  PrintSeparator();
  int g = TimeOperation([&] { genericRef->Clamp(genericOut, src, -1.0f, 1.0f, COUNT); });
  int s = TimeOperation([&] { simdRef->Clamp(simdOut, src, -1.0f, 1.0f, COUNT); });
  // No tolerance is needed, because clamping returns either the source value or a limit and never
  // rounds.
  PrintPair("Clamp( float[] )", COUNT, g, s, FloatsEqual(genericOut, simdOut, COUNT));
  g = TimeOperation([&] { genericRef->ClampMin(genericOut, src, -1.0f, COUNT); });
  s = TimeOperation([&] { simdRef->ClampMin(simdOut, src, -1.0f, COUNT); });
  PrintPair("ClampMin( float[] )", COUNT, g, s, FloatsEqual(genericOut, simdOut, COUNT));
  g = TimeOperation([&] { genericRef->ClampMax(genericOut, src, 1.0f, COUNT); });
  s = TimeOperation([&] { simdRef->ClampMax(simdOut, src, 1.0f, COUNT); });
  PrintPair("ClampMax( float[] )", COUNT, g, s, FloatsEqual(genericOut, simdOut, COUNT));
}

void RunNegateTests() {
  // These arrays are aligned to 16 bytes, and the alignment must be kept: SSE instructions for
  // aligned loads and stores fault on other addresses.
  alignas(16) static float saved[COUNT];
  alignas(16) static float genericOut[COUNT];
  alignas(16) static float simdOut[COUNT];
  kyRandom random(TEST_SEED);
  for (float& v : saved) v = DataFloat(random);
  PrintSeparator();
  // Negate16 works in place, so the input has to be restored from saved. Otherwise a second pass
  // would turn the signs back.
  int g = TimeOperation([&] { genericRef->Negate16(genericOut, COUNT); }, [&] { std::memcpy(genericOut, saved, sizeof(saved)); });
  int s = TimeOperation([&] { simdRef->Negate16(simdOut, COUNT); }, [&] { std::memcpy(simdOut, saved, sizeof(saved)); });
  PrintPair("Negate16( float[] )", COUNT, g, s, FloatsEqual(genericOut, simdOut, COUNT));
}

// The two identical-looking arguments are different functions: the first parameter type selects
// the constant overload, the second the array overload.
void RunAddTests() { RunDrawnPairs(&kySIMDProcessor::Add, &kySIMDProcessor::Add, "Add( float + float[] )", "Add( float[] + float[] )"); }

void RunSubTests() { RunDrawnPairs(&kySIMDProcessor::Sub, &kySIMDProcessor::Sub, "Sub( float + float[] )", "Sub( float[] + float[] )"); }

void RunMulTests() { RunDrawnPairs(&kySIMDProcessor::Mul, &kySIMDProcessor::Mul, "Mul( float * float[] )", "Mul( float[] * float[] )"); }

void RunDivTests() {
  static float x[COUNT], y[COUNT];
  kyRandom random(TEST_SEED);
  for (int i = 0; i < COUNT; i++) {
    x[i] = DataFloat(random);
    // Draws again while y lies strictly between -0.1 and 0.1. This rules out division by zero and
    // limits the quotients to about 40 for 4 / y and 100 for x / y. The extra draws are why
    // DrawPairs cannot fill these arrays.
    do {
      y[i] = DataFloat(random);
    } while (y[i] < 0.1f && y[i] > -0.1f);
  }
  PrintSeparator();
  // The array form has a hundred times the tolerance of the constant form. Its quotients can reach
  // 100, where neighbouring floats are already about 7.6e-6 apart.
  RunArithmetic(&kySIMDProcessor::Div, &kySIMDProcessor::Div, "Div( float * float[] )", "Div( float[] * float[] )", x, y, 1e-5f, 1e-3f);
}

void RunMulAddTests() { RunMulAccumulate(&kySIMDProcessor::MulAdd, "MulAdd( float * float[%2d] )"); }

void RunMulSubTests() { RunMulAccumulate(&kySIMDProcessor::MulSub, "MulSub( float * float[%2d] )"); }

void RunDotTests() {
  static float f0[COUNT], f1[COUNT], genericOut[COUNT], simdOut[COUNT];
  static kyVec3 a[COUNT], b[COUNT];
  static kyPlane q[COUNT];
  static kyDrawVert verts[COUNT];
  // The operands are static so that the lambdas in the table below can use them without capturing;
  // only a lambda without captures converts to the plain function pointer in Form.
  static const kyVec3 v(1.0f, 2.0f, 3.0f);
  static const kyPlane p(1.0f, 2.0f, 3.0f, 4.0f);
  kyRandom random(TEST_SEED);
  PrintSeparator();
  for (int i = 0; i < COUNT; i++) {
    f0[i] = DataFloat(random);
    f1[i] = DataFloat(random);
    a[i].x = DataFloat(random);
    a[i].y = DataFloat(random);
    a[i].z = DataFloat(random);
    b[i].x = DataFloat(random);
    b[i].y = DataFloat(random);
    b[i].z = DataFloat(random);
    // The planes and vertices reuse the vectors in a, so the forms that take kyVec3, kyPlane and
    // kyDrawVert work on the same directions. The normals are not unit length, which a dot product
    // does not need.
    q[i].SetNormal(a[i]);
    q[i].d = DataFloat(random);
    verts[i].position = a[i];
  }

  struct Form {
    const char* text;
    float tolerance;
    void (*run)(kySIMDProcessor*, float*);
  };
  // The last form has the looser tolerance because both operands are random: three products of up
  // to 100 can add up to 300, while the fixed vector 1, 2, 3 gives at most 60.
  const Form forms[] = {
      {"Dot( kyVec3 * kyVec3[] )", 1e-5f, [](kySIMDProcessor* pr, float* o) { pr->Dot(o, v, a, COUNT); }},
      {"Dot( kyVec3 * kyPlane[] )", 1e-5f, [](kySIMDProcessor* pr, float* o) { pr->Dot(o, v, q, COUNT); }},
      {"Dot( kyVec3 * kyDrawVert[] )", 1e-5f, [](kySIMDProcessor* pr, float* o) { pr->Dot(o, v, verts, COUNT); }},
      {"Dot( kyPlane * kyVec3[] )", 1e-5f, [](kySIMDProcessor* pr, float* o) { pr->Dot(o, p, a, COUNT); }},
      {"Dot( kyPlane * kyPlane[] )", 1e-5f, [](kySIMDProcessor* pr, float* o) { pr->Dot(o, p, q, COUNT); }},
      {"Dot( kyPlane * kyDrawVert[] )", 1e-5f, [](kySIMDProcessor* pr, float* o) { pr->Dot(o, p, verts, COUNT); }},
      {"Dot( kyVec3[] * kyVec3[] )", 1e-4f, [](kySIMDProcessor* pr, float* o) { pr->Dot(o, a, b, COUNT); }},
  };
  for (const Form& f : forms) {
    int g = TimeOperation([&] { f.run(genericRef, genericOut); });
    int s = TimeOperation([&] { f.run(simdRef, simdOut); });
    PrintPair(f.text, COUNT, g, s, FloatsWithin(genericOut, simdOut, COUNT, f.tolerance));
  }

  PrintSeparator();
  float genericDot = 0.0f, simdDot = 0.0f;
  // This form returns a single sum through a reference. Counts from 0 to 49 again cover the empty
  // array and the leftovers after groups of four.
  for (int n = 0; n < 50; n++) {
    int g = TimeOperation([&] { genericRef->Dot(genericDot, f0, f1, n); });
    int s = TimeOperation([&] { simdRef->Dot(simdDot, f0, f1, n); });
    // Takes the absolute difference. If either sum is NaN, the test against 1e-4 is false and the
    // pair is reported as failed.
    float d = genericDot - simdDot;
    if (d < 0.0f) d = -d;
    char text[64];
    std::snprintf(text, sizeof(text), "Dot( float[%2d] * float[%2d] )", n, n);
    PrintPair(text, 1, g, s, d < 1e-4f);
  }
}

void RunMinMaxTests() {
  static float sv[COUNT];
  static kyVec2 t[COUNT];
  static kyVec3 u[COUNT];
  static kyDrawVert verts[COUNT];
  static shadowCache_t cache[COUNT];
  static index16 indexes[COUNT];
  kyRandom random(TEST_SEED);
  PrintSeparator();
  for (int i = 0; i < COUNT; i++) {
    sv[i] = DataFloat(random);
    t[i].x = DataFloat(random);
    t[i].y = DataFloat(random);
    u[i].x = DataFloat(random);
    u[i].y = DataFloat(random);
    u[i].z = DataFloat(random);
    // The vertices and cache entries hold the same points as u, so one set of bounds is the right
    // answer for all the kyVec3 results below.
    verts[i].position = u[i];
    cache[i].position = u[i];
    // Each index refers to its own position, so the indexed form visits the same vertices as the
    // form without indexes.
    indexes[i] = static_cast<index16>(i);
  }

  float gmin, gmax, smin, smax;
  int g = TimeOperation([&] { genericRef->MinMax(gmin, gmax, sv, COUNT); });
  int s = TimeOperation([&] { simdRef->MinMax(smin, smax, sv, COUNT); });
  // Minimum and maximum are copies of input values, so both processors must agree exactly.
  PrintPair("MinMax( float[] )", COUNT, g, s, gmin == smin && gmax == smax);

  kyVec2 gmin2, gmax2, smin2, smax2;
  g = TimeOperation([&] { genericRef->MinMax(gmin2, gmax2, t, COUNT); });
  s = TimeOperation([&] { simdRef->MinMax(smin2, smax2, t, COUNT); });
  PrintPair("MinMax( kyVec2[] )", COUNT, g, s,
            gmin2.x == smin2.x && gmin2.y == smin2.y && gmax2.x == smax2.x && gmax2.y == smax2.y);

  kyVec3 gmin3, gmax3, smin3, smax3;
  // Captures by reference and reads the bounds at the moment of the call, so it serves all four
  // forms but must be called after both processors have run.
  auto same3 = [&] { return PositionsEqual(gmin3, smin3) && PositionsEqual(gmax3, smax3); };
  g = TimeOperation([&] { genericRef->MinMax(gmin3, gmax3, u, COUNT); });
  s = TimeOperation([&] { simdRef->MinMax(smin3, smax3, u, COUNT); });
  PrintPair("MinMax( kyVec3[] )", COUNT, g, s, same3());
  g = TimeOperation([&] { genericRef->MinMax(gmin3, gmax3, verts, COUNT); });
  s = TimeOperation([&] { simdRef->MinMax(smin3, smax3, verts, COUNT); });
  PrintPair("MinMax( kyDrawVert[] )", COUNT, g, s, same3());
  g = TimeOperation([&] { genericRef->MinMax(gmin3, gmax3, cache, COUNT); });
  s = TimeOperation([&] { simdRef->MinMax(smin3, smax3, cache, COUNT); });
  PrintPair("MinMax( shadowCache_t[] )", COUNT, g, s, same3());
  g = TimeOperation([&] { genericRef->MinMax(gmin3, gmax3, verts, indexes, COUNT); });
  s = TimeOperation([&] { simdRef->MinMax(smin3, smax3, verts, indexes, COUNT); });
  PrintPair("MinMax( kyDrawVert[], indexes[] )", COUNT, g, s, same3());
}

//===================== culling and shadow cache =====================

void RunDecalPointCullTests() {
  static kyDrawVert verts[COUNT];
  static uint8_t genericBits[COUNT], simdBits[COUNT];
  // The planes come in opposite pairs through the same place. With distance taken as ax + by + cz
  // + d, a point at x = 7 is 1.7 in front of the first and 1.7 behind the second, so points fall
  // on both sides of each plane.
  const kyPlane planes[6] = {kyPlane(1, 0, 0, -5.3f), kyPlane(-1, 0, 0, 5.3f), kyPlane(0, 1, 0, -4.4f),
                             kyPlane(0, -1, 0, 4.4f), kyPlane(0, 0, 1, -3.5f), kyPlane(0, 0, -1, 3.5f)};
  kyRandom random(TEST_SEED);
  for (kyDrawVert& v : verts) {
    v.position.x = DataFloat(random);
    v.position.y = DataFloat(random);
    v.position.z = DataFloat(random);
  }
  int g = TimeOperation([&] { genericRef->DecalPointCull(genericBits, planes, verts, COUNT); });
  int s = TimeOperation([&] { simdRef->DecalPointCull(simdBits, planes, verts, COUNT); });
  // Compares one byte of plane bits per vertex, all of which must match.
  PrintPair("DecalPointCull()", COUNT, g, s, std::memcmp(genericBits, simdBits, COUNT) == 0);
}

void RunTracePointCullTests() {
  static kyDrawVert verts[COUNT];
  static shadowCache_t cache[COUNT];
  static uint8_t genericBits[COUNT], simdBits[COUNT];
  // Two opposite pairs, split at x = 5.3 and y = 3.4, well inside the range of the points.
  const kyPlane planes[4] = {kyPlane(1, 0, 0, -5.3f), kyPlane(-1, 0, 0, 5.3f), kyPlane(0, 1, 0, -3.4f), kyPlane(0, -1, 0, 3.4f)};
  kyRandom random(TEST_SEED);
  for (int i = 0; i < COUNT; i++) {
    kyVec3 p;
    p.x = DataFloat(random);
    p.y = DataFloat(random);
    p.z = DataFloat(random);
    // The vertex and shadow-cache forms get the same points, so the two printed pairs differ only
    // in the layout that is read.
    verts[i].position = p;
    cache[i].position = p;
  }
  // Besides the byte per vertex, the operation hands back one combined byte through a reference,
  // and it is part of the verdict too.
  uint8_t genericCombined = 0, simdCombined = 0;
  int g = TimeOperation([&] { genericRef->TracePointCull(genericBits, genericCombined, 0.0f, planes, verts, COUNT); });
  int s = TimeOperation([&] { simdRef->TracePointCull(simdBits, simdCombined, 0.0f, planes, verts, COUNT); });
  PrintPair("TracePointCull()", COUNT, g, s,
            std::memcmp(genericBits, simdBits, COUNT) == 0 && genericCombined == simdCombined);
  g = TimeOperation([&] { genericRef->TracePointCull(genericBits, genericCombined, 0.0f, planes, cache, COUNT); });
  s = TimeOperation([&] { simdRef->TracePointCull(simdBits, simdCombined, 0.0f, planes, cache, COUNT); });
  PrintPair("TracePointCull()", COUNT, g, s,
            std::memcmp(genericBits, simdBits, COUNT) == 0 && genericCombined == simdCombined);
}

void RunOverlayPointCullTests() {
  static kyDrawVert verts[COUNT];
  static shadowCache_t cache[COUNT];
  static uint8_t genericBits[COUNT], simdBits[COUNT];
  static kyVec2 genericSt[COUNT], simdSt[COUNT];
  // Slanted planes make all three coordinates count in each distance, so a mix-up of components
  // would not cancel out.
  const kyPlane planes[2] = {kyPlane(0.3f, 0.2f, 0.9f, -5.3f), kyPlane(0.9f, 0.2f, 0.3f, -4.3f)};
  kyRandom random(TEST_SEED);
  for (int i = 0; i < COUNT; i++) {
    kyVec3 p;
    p.x = DataFloat(random);
    p.y = DataFloat(random);
    p.z = DataFloat(random);
    verts[i].position = p;
    cache[i].position = p;
  }
  // The cull bytes must be identical, but the computed coordinates may differ by rounding, so they
  // get a tolerance of 1e-4. Reads the arrays at the time of the call, after both processors have
  // written them.
  auto same = [&] {
    for (int i = 0; i < COUNT; i++) {
      if (genericBits[i] != simdBits[i]) return false;
      if (!WithinTolerance(genericSt[i].x, simdSt[i].x, 1e-4f) || !WithinTolerance(genericSt[i].y, simdSt[i].y, 1e-4f)) return false;
    }
    return true;
  };
  int g = TimeOperation([&] { genericRef->OverlayPointCull(genericBits, genericSt, planes, verts, COUNT); });
  int s = TimeOperation([&] { simdRef->OverlayPointCull(simdBits, simdSt, planes, verts, COUNT); });
  PrintPair("OverlayPointCull()", COUNT, g, s, same());
  g = TimeOperation([&] { genericRef->OverlayPointCull(genericBits, genericSt, planes, cache, COUNT); });
  s = TimeOperation([&] { simdRef->OverlayPointCull(simdBits, simdSt, planes, cache, COUNT); });
  PrintPair("OverlayPointCull()", COUNT, g, s, same());
}

void RunCullBitsTests() {
  static kyDrawVert verts[COUNT];
  static uint8_t genericBits[COUNT], simdBits[COUNT];
  const kyPlane planes[6] = {kyPlane(0, 0, 1, -5), kyPlane(0, 0, -1, 5), kyPlane(0, 1, 0, -5),
                             kyPlane(0, -1, 0, 5), kyPlane(1, 0, 0, -5), kyPlane(-1, 0, 0, 5)};
  kyRandom random(TEST_SEED);
  // The bounds start inside out, so the first vertex replaces both the minimum and the maximum on
  // each axis.
  kyVec3 mins(kyMath::INFINITY_F), maxs(-kyMath::INFINITY_F);
  for (kyDrawVert& v : verts) {
    v.position.x = DataFloat(random);
    v.position.y = DataFloat(random);
    v.position.z = DataFloat(random);
    // A signed draw times 4096 stays within -4096 to 4096, so the conversion to int16_t cannot
    // overflow.
    v.texCoord[0] = static_cast<int16_t>(4096.0f * random.NextSignedFloat());
    v.texCoord[1] = static_cast<int16_t>(4096.0f * random.NextSignedFloat());
    for (int k = 0; k < 3; k++) {
      if (v.position[k] < mins[k]) mins[k] = v.position[k];
      if (v.position[k] > maxs[k]) maxs[k] = v.position[k];
    }
  }
  // Planes the whole bounds lie in front of start out set.
  const kyVec3 centre = (mins + maxs) * 0.5f;
  // Half the size of the box on each axis. Together with the centre it lets a plane be tested
  // without visiting the eight corners.
  const kyVec3 half = maxs - centre;
  int frontBits = 0;
  for (int k = 0; k < 6; k++) {
    const kyPlane& p = planes[k];
    // The furthest the box reaches from its centre along the plane normal. For bounds of about -10
    // to 10 and the plane (0, 0, -1, 5), the centre is at distance 5 and the extent is 10; 5 - 10
    // is negative, so that bit stays clear.
    float extent = kyMath::Fabs(half.x * p.a) + kyMath::Fabs(half.y * p.b) + kyMath::Fabs(half.z * p.c);
    // Bit k stands for planes[k], so the order of the array fixes the meaning of the mask. Both
    // processors get the same mask.
    if (p.Distance(centre) - extent >= 0.0f) frontBits |= 1 << k;
  }
  int g = TimeOperation([&] { genericRef->CalculateCullBits(genericBits, verts, COUNT, frontBits, planes); });
  int s = TimeOperation([&] { simdRef->CalculateCullBits(simdBits, verts, COUNT, frontBits, planes); });
  PrintPair("CalculateCullBits()", COUNT, g, s, std::memcmp(genericBits, simdBits, COUNT) == 0);
}

void RunShadowCacheTests() {
  static kyDrawVert verts[COUNT];
  static shadowCache_t cache[COUNT];
  // The operation is given room for two kyVec4 per vertex, hence twice COUNT.
  static kyVec4 genericOut[2 * COUNT], simdOut[2 * COUNT];
  kyRandom random(TEST_SEED);
  for (int i = 0; i < COUNT; i++) {
    kyVec3 p;
    p.x = 100.0f * random.NextSignedFloat();
    p.y = 100.0f * random.NextSignedFloat();
    p.z = 100.0f * random.NextSignedFloat();
    verts[i].position = p;
    cache[i].position = p;
  }
  // Static arrays still hold the results of an earlier run of the command. Clearing them keeps old
  // values from hiding an element that was not written this time.
  std::memset(genericOut, 0, sizeof(genericOut));
  std::memset(simdOut, 0, sizeof(simdOut));
  // Treats the outputs as one run of floats: two vectors of four floats for each vertex makes 8 *
  // COUNT.
  auto same = [&] { return FloatsWithin(genericOut[0].ToFloatPtr(), simdOut[0].ToFloatPtr(), 8 * COUNT, 0.01f); };
  int g = TimeOperation([&] { genericRef->CreateShadowCache(genericOut, verts, COUNT); });
  int s = TimeOperation([&] { simdRef->CreateShadowCache(simdOut, verts, COUNT); });
  PrintPair("CreateShadowCache()", COUNT, g, s, same());
  g = TimeOperation([&] { genericRef->CreateShadowCache(genericOut, cache, COUNT); });
  s = TimeOperation([&] { simdRef->CreateShadowCache(simdOut, cache, COUNT); });
  PrintPair("CreateShadowCache()", COUNT, g, s, same());
}

//===================== joints =====================

void RunJointConversionTests() {
  static kyJointQuat joints[COUNT];
  static kyJointMat genericMats[COUNT], simdMats[COUNT];
  kyRandom random(TEST_SEED);
  for (kyJointQuat& j : joints) {
    kyAngles a;
    // Drawing angles and converting them gives quaternions that are real rotations, which four
    // independent random numbers would not be. The separate statements also fix the order of the
    // draws.
    a.pitch = 180.0f * random.NextSignedFloat();
    a.yaw = 180.0f * random.NextSignedFloat();
    a.roll = 180.0f * random.NextSignedFloat();
    j.q = a.ToQuat();
    j.t.x = DataFloat(random);
    j.t.y = DataFloat(random);
    j.t.z = DataFloat(random);
    j.w = 0.0f;
  }
  int g = TimeOperation([&] { genericRef->ConvertJointQuatsToJointMats(genericMats, joints, COUNT); });
  int s = TimeOperation([&] { simdRef->ConvertJointQuatsToJointMats(simdMats, joints, COUNT); });
  // Walks all matrices as one float array of 12 values each, which relies on kyJointMat being
  // nothing but its 12 packed floats.
  PrintPair("ConvertJointQuatsToJointMats()", COUNT, g, s, FloatsWithin(genericMats[0].mat, simdMats[0].mat, 12 * COUNT, 1e-4f));
}

void RunMultiplyJointsTests() {
  static kyJointMat joints1[COUNT], joints2[COUNT], genericOut[COUNT], simdOut[COUNT];
  kyRandom random(TEST_SEED);
  for (kyJointMat& j : joints1) {
    kyAngles a;
    a.pitch = 180.0f * random.NextSignedFloat();
    a.yaw = 180.0f * random.NextSignedFloat();
    a.roll = 180.0f * random.NextSignedFloat();
    kyVec3 t;
    // Small translations, from -2 to 2, keep the products small enough for the 1e-4 tolerance to
    // be meaningful.
    t.x = 2.0f * random.NextSignedFloat();
    t.y = 2.0f * random.NextSignedFloat();
    t.z = 2.0f * random.NextSignedFloat();
    j.SetRotation(a.ToMat3());
    j.SetTranslation(t);
  }
  // The second operand is a copy, so each joint is multiplied by itself while the two inputs
  // remain separate arrays.
  std::memcpy(joints2, joints1, sizeof(joints1));
  int g = TimeOperation([&] { genericRef->MultiplyJoints(genericOut, joints1, joints2, COUNT); });
  int s = TimeOperation([&] { simdRef->MultiplyJoints(simdOut, joints1, joints2, COUNT); });
  PrintPair("MultiplyJoints()", COUNT, g, s, FloatsWithin(genericOut[0].mat, simdOut[0].mat, 12 * COUNT, 1e-4f));
}

//===================== sound =====================

void RunUpSamplingTests() {
  // 8192 values are 4096 frames of two channels, the largest input and output used below.
  static short pcm[8192];
  static float channel0[8192], channel1[8192];
  static float genericOut[8192], simdOut[8192];
  kyRandom random(TEST_SEED);
  for (int i = 0; i < 8192; i++) {
    pcm[i] = static_cast<short>(random.NextInt() - 32768);
    channel0[i] = static_cast<float>(random.NextInt()) / 32768.0f;
    channel1[i] = static_cast<float>(random.NextInt()) / 32768.0f;
  }
  // The OGG form reads through one pointer per channel, whereas the PCM form takes a single array
  // for all channels.
  const float* const ogg[2] = {channel0, channel1};
  const int rates[3] = {11025, 22050, 44100};

  for (int form = 0; form < 2; form++) {
    const char* name = form == 0 ? "UpSamplePCMTo44kHz" : "UpSampleOGGTo44kHz";
    for (int channels = 1; channels <= 2; channels++) {
      for (int rate : rates) {
        // The number of input values that yields 4096 frames at 44100. At 11025 that is 1024 for
        // one channel and 2048 for two; at 44100 with two channels it is 8192. Multiplying before
        // dividing matters, as 11025 / 44100 alone is 0 in integers, and the largest product,
        // about 361 million, still fits an int.
        const int n = rate * channels * 4096 / 44100;
        // Without this, samples from the previous rate could stand in for output that was not
        // written.
        std::memset(genericOut, 0, sizeof(genericOut));
        std::memset(simdOut, 0, sizeof(simdOut));
        // One lambda for both processors guarantees they are called with the same arguments; only
        // the processor and the output array differ.
        auto run = [&](kySIMDProcessor* p, float* out) {
          if (form == 0) {
            p->UpSamplePCMTo44kHz(out, pcm, n, rate, channels);
          } else {
            p->UpSampleOGGTo44kHz(out, ogg, n, rate, channels);
          }
        };
        int g = TimeOperation([&] { run(genericRef, genericOut); });
        int s = TimeOperation([&] { run(simdRef, simdOut); });
        // Checks the output length, not n: at the lower rates there are more output values than
        // input values.
        bool ok = FloatsWithin(genericOut, simdOut, 4096 * channels, 1.0f);
        char label[128];
        std::snprintf(label, sizeof(label), "generic->%s( %d, %d )", name, rate, channels);
        // Prints the same two lines as PrintPair, with the rate and channel count in the label.
        // The count shown is n, the input values.
        PrintTimingLine(label, n, g, 0);
        std::snprintf(label, sizeof(label), "   simd->%s( %d, %d ) %s", name, rate, channels, ok ? "ok" : "^1X");
        PrintTimingLine(label, n, s, g);
      }
    }
  }
}

//===================== all of them =====================

void RunFurtherTests() {
  // The order here sets the order of the printed lines. The memory checks come first, before
  // anything is timed.
  RunMemsetTests();
  RunMemcpyTests();
  RunClampTests();
  RunNegateTests();
  RunAddTests();
  RunSubTests();
  RunMulTests();
  RunDivTests();
  RunMulAddTests();
  RunMulSubTests();
  RunDotTests();
  RunMinMaxTests();
  RunDecalPointCullTests();
  RunTracePointCullTests();
  RunOverlayPointCullTests();
  RunCullBitsTests();
  RunShadowCacheTests();
  RunJointConversionTests();
  RunMultiplyJointsTests();
  RunUpSamplingTests();
  RunJointBlendTests();
  RunUntransformJointsTests();
  RunTransformJointsTests();
  RunJointMatsToQuatsTests();
  RunSkinningTests();
  RunTangentTests();
  RunTriPlaneTests();
  RunFacingTests();
  RunShadowVolumeTests();
}

}  // namespace kySIMDTest
