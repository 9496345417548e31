// The generic processor's array operations, checked element by element with canaries past the count.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "corelib/geometry/DrawVert.h"
#include "corelib/geometry/ModelTypes.h"
#include "corelib/simd/SIMD_Generic.h"

namespace {

// Runs the array operations of the generic processor on small inputs and compares each element
// with a value worked out by hand or by a plain scalar formula. Output buffers are longer than the
// count passed in and hold a known value past it, here or in a local fill, so a write beyond the
// count shows up. Where the sign of zero or a NaN matters, results are compared as bit patterns.
// Zero and negative counts are tried as well and must leave array outputs alone, while reductions
// still set their result.
constexpr float kCanary = -12345.0f;
// Every ordered comparison with a NaN is false, which the comparison, bounds and negation tests
// build on.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Comparing bit patterns tells -0 from +0 and lets a NaN equal itself, neither of which == on
// floats does.
uint32_t Bits(float f) { return kyMath::FloatToBits(f); }

// Four floats a, b, c, d laid out as the plane type.
struct PlaneData {
  float a, b, c, d;
  // The cast relies on the plane type being four floats in the order a, b, c, d.
  const kyPlane* Ptr() const { return reinterpret_cast<const kyPlane*>(this); }
};

// Holds the generic processor directly, so the results do not depend on which processor the
// program would choose.
class SIMDArray : public ::testing::Test {
protected:
  kySIMD_Generic simd;
};

// One table drives all the operations: each row pairs a call with the scalar formula for one
// element. The constant c is captured by the rows that need it, and a row leaves the operands it
// does not use unnamed.
TEST_F(SIMDArray, ElementWiseArithmeticTouchesExactlyCountAndWorksInPlace) {
  const float a[7] = {1, -2, 3.5f, 0, 8, -0.25f, 6};
  const float b[7] = {2, 4, -1, 3, 0.5f, 5, -2};
  const float c = 5.0f;
  typedef std::function<void(kySIMD_Generic&, float*, const float*, const float*, int)> call_t;
  struct Case {
    const char* name;
    call_t call;
    // The old destination is the first argument because forms such as MulAdd accumulate into it:
    // element 2 starts at 0, so MulAdd with c = 5 and a = 3.5 gives 17.5.
    std::function<float(float, float, float)> expect;  // (old dst, a, b)
  } cases[] = {
      {"Add c", [c](kySIMD_Generic& s, float* d, const float* x, const float*, int n) { s.Add(d, c, x, n); }, [c](float, float x, float) { return c + x; }},
      {"Add", [](kySIMD_Generic& s, float* d, const float* x, const float* y, int n) { s.Add(d, x, y, n); }, [](float, float x, float y) { return x + y; }},
      {"Sub c", [c](kySIMD_Generic& s, float* d, const float* x, const float*, int n) { s.Sub(d, c, x, n); }, [c](float, float x, float) { return c - x; }},
      {"Sub", [](kySIMD_Generic& s, float* d, const float* x, const float* y, int n) { s.Sub(d, x, y, n); }, [](float, float x, float y) { return x - y; }},
      {"Mul c", [c](kySIMD_Generic& s, float* d, const float* x, const float*, int n) { s.Mul(d, c, x, n); }, [c](float, float x, float) { return c * x; }},
      {"Mul", [](kySIMD_Generic& s, float* d, const float* x, const float* y, int n) { s.Mul(d, x, y, n); }, [](float, float x, float y) { return x * y; }},
      {"Div c", [c](kySIMD_Generic& s, float* d, const float* x, const float*, int n) { s.Div(d, c, x, n); }, [c](float, float x, float) { return c / x; }},
      {"Div", [](kySIMD_Generic& s, float* d, const float* x, const float* y, int n) { s.Div(d, x, y, n); }, [](float, float x, float y) { return x / y; }},
      {"MulAdd c", [c](kySIMD_Generic& s, float* d, const float* x, const float*, int n) { s.MulAdd(d, c, x, n); }, [c](float o, float x, float) { return o + c * x; }},
      {"MulAdd", [](kySIMD_Generic& s, float* d, const float* x, const float* y, int n) { s.MulAdd(d, x, y, n); }, [](float o, float x, float y) { return o + x * y; }},
      {"MulSub c", [c](kySIMD_Generic& s, float* d, const float* x, const float*, int n) { s.MulSub(d, c, x, n); }, [c](float o, float x, float) { return o - c * x; }},
      {"MulSub", [](kySIMD_Generic& s, float* d, const float* x, const float* y, int n) { s.MulSub(d, x, y, n); }, [](float o, float x, float y) { return o - x * y; }},
      {"Add16", [](kySIMD_Generic& s, float* d, const float* x, const float* y, int n) { s.Add16(d, x, y, n); }, [](float, float x, float y) { return x + y; }},
      {"Sub16", [](kySIMD_Generic& s, float* d, const float* x, const float* y, int n) { s.Sub16(d, x, y, n); }, [](float, float x, float y) { return x - y; }},
      {"Mul16", [c](kySIMD_Generic& s, float* d, const float* x, const float*, int n) { s.Mul16(d, x, c, n); }, [c](float, float x, float) { return x * c; }},
      {"AddAssign16", [](kySIMD_Generic& s, float* d, const float* x, const float*, int n) { s.AddAssign16(d, x, n); }, [](float o, float x, float) { return o + x; }},
      {"SubAssign16", [](kySIMD_Generic& s, float* d, const float* x, const float*, int n) { s.SubAssign16(d, x, n); }, [](float o, float x, float) { return o - x; }},
      {"MulAssign16", [c](kySIMD_Generic& s, float* d, const float*, const float*, int n) { s.MulAssign16(d, c, n); }, [c](float o, float, float) { return o * c; }},
      {"Zero16", [](kySIMD_Generic& s, float* d, const float*, const float*, int n) { s.Zero16(d, n); }, [](float, float, float) { return 0.0f; }},
      {"Copy16", [](kySIMD_Generic& s, float* d, const float* x, const float*, int n) { s.Copy16(d, x, n); }, [](float, float x, float) { return x; }},
  };
  for (const Case& cs : cases) {
    // The counts cover nothing at all, fewer than four, exactly four, and four with a remainder,
    // so both whole groups and leftovers are reached.
    for (int count : {0, 1, 3, 4, 5, 7}) {
      float dst[9];
      // The seven live elements run from -1 to 2 in steps of 0.5; the last two are canaries.
      for (int i = 0; i < 9; i++) dst[i] = (i < 7) ? 0.5f * i - 1.0f : kCanary;
      float old[9];
      // The snapshot is needed twice: as input to accumulating formulas and as the expected value
      // of elements past the count.
      std::memcpy(old, dst, sizeof(dst));
      cs.call(simd, dst, a, b, count);
      for (int i = 0; i < 9; i++) {
        // The formula is evaluated only below the count, which also keeps a[i] and b[i] within
        // their seven elements while i runs up to 8.
        float want = i < count ? cs.expect(old[i], a[i], b[i]) : old[i];
        EXPECT_EQ(Bits(dst[i]), Bits(want)) << cs.name << " count " << count << " element " << i;
      }
    }
    // In place: the destination is the first source.
    float inPlace[7];
    std::memcpy(inPlace, a, sizeof(a));
    float copy[7];
    // The expected values need the untouched input, since the call overwrites its own source. Old
    // destination and first source are the same here, so MulAdd on element 0 gives 1 + 1 * 2 = 3.
    std::memcpy(copy, a, sizeof(a));
    cs.call(simd, inPlace, inPlace, b, 7);
    for (int i = 0; i < 7; i++) EXPECT_EQ(Bits(inPlace[i]), Bits(cs.expect(copy[i], copy[i], b[i]))) << cs.name << " in place " << i;
  }
  float neg = -1.0f;
  // A negative count behaves like zero and writes nothing.
  simd.Add(&neg, 1.0f, a, -3);
  EXPECT_EQ(neg, -1.0f);
}

TEST_F(SIMDArray, DivisionByZeroGivesIEEEResults) {
  const float src[2] = {0.0f, 0.0f};
  float dst[2];
  // The divisor is +0, so 1 / 0 is plus infinity; with -0 the sign would turn. Zero over zero
  // below is a NaN.
  simd.Div(dst, 1.0f, src, 2);
  EXPECT_TRUE(std::isinf(dst[0]) && dst[0] > 0.0f);
  simd.Div(dst, src, src, 2);
  EXPECT_TRUE(std::isnan(dst[1]));
}

// Negation has to flip the sign bit rather than subtract from zero: 0 - 0 gives +0, while the
// expected result for element 0 is -0. The NaN is compared by its bits because it never equals
// itself.
TEST_F(SIMDArray, Negate16FlipsSignBitsOnly) {
  float v[5] = {0.0f, -2.0f, kNaN, 3.0f, kCanary};
  simd.Negate16(v, 4);
  EXPECT_EQ(Bits(v[0]), 0x80000000u);
  EXPECT_EQ(v[1], 2.0f);
  EXPECT_EQ(Bits(v[2]), Bits(kNaN) ^ 0x80000000u);
  EXPECT_EQ(v[3], -3.0f);
  EXPECT_EQ(v[4], kCanary);
}

TEST_F(SIMDArray, DotProductsAgainstVectorsPlanesAndVertices) {
  const kyVec3 pts[3] = {kyVec3(1, 2, 3), kyVec3(-1, 0, 4), kyVec3(0.5f, 0.5f, 0.5f)};
  const PlaneData planes[3] = {{1, 0, 0, -1}, {0, 2, 0, 3}, {1, 1, 1, 1}};
  kyDrawVert verts[3];
  // The other vertex fields hold a nonzero pattern, so a wrong stride or offset would not pass by
  // reading zeros.
  std::memset(verts, 0xAB, sizeof(verts));
  for (int i = 0; i < 3; i++) verts[i].position = pts[i];
  const kyVec3 c(2, -1, 0.5f);
  const PlaneData p = {0, 0, 1, -2};
  float out[4];

  // Each call writes three results into the shared buffer, and the fourth element is reset to the
  // canary first so every overload is checked for overrun.
  auto check = [&](std::function<void(float*)> call, const float (&want)[3], const char* name) {
    out[3] = kCanary;
    call(out);
    for (int i = 0; i < 3; i++) EXPECT_EQ(out[i], want[i]) << name << " " << i;
    EXPECT_EQ(out[3], kCanary) << name;
  };
  // The first result is 2 * 1 - 1 * 2 + 0.5 * 3 = 1.5.
  check([&](float* d) { simd.Dot(d, c, pts, 3); }, {1.5f, 0.0f, 0.75f}, "vec.vec[]");
  // A vector against a plane adds the plane's d unscaled: for the second plane -1 * 2 + 3 = 1.
  check([&](float* d) { simd.Dot(d, c, reinterpret_cast<const kyPlane*>(planes), 3); }, {1.0f, 1.0f, 2.5f}, "vec.plane[]");
  check([&](float* d) { simd.Dot(d, c, verts, 3); }, {1.5f, 0.0f, 0.75f}, "vec.vert[]");
  // With the constant plane the same rule holds: its normal picks z and its d takes off 2, so z =
  // 3 gives 1.
  check([&](float* d) { simd.Dot(d, *p.Ptr(), pts, 3); }, {1.0f, 2.0f, -1.5f}, "plane.vec[]");
  // Two planes multiply all four components, d included: the second gives 3 * -2 = -6.
  check([&](float* d) { simd.Dot(d, *p.Ptr(), reinterpret_cast<const kyPlane*>(planes), 3); }, {2.0f, -6.0f, -1.0f}, "plane.plane[]");
  check([&](float* d) { simd.Dot(d, *p.Ptr(), verts, 3); }, {1.0f, 2.0f, -1.5f}, "plane.vert[]");
  const kyVec3 other[3] = {kyVec3(1, 1, 1), kyVec3(2, 2, 2), kyVec3(0, 0, 2)};
  // Both arguments are arrays here and are paired by index, so the second result is -1 * 2 + 0 * 2
  // + 4 * 2 = 6.
  check([&](float* d) { simd.Dot(d, pts, other, 3); }, {6.0f, 6.0f, 1.0f}, "vec[].vec[]");
}

TEST_F(SIMDArray, DotReductionMatchesThePlainSumForEveryCount) {
  std::vector<float> a(21), b(21);
  for (int i = 0; i < 21; i++) {
    a[i] = 0.37f * i - 2.0f;
    b[i] = 1.0f / (i + 1);
  }
  float dot = kCanary;
  simd.Dot(dot, a.data(), b.data(), 0);
  // An empty sum must be +0 exactly, and the output must be written even though no element is
  // read.
  EXPECT_EQ(Bits(dot), 0u);
  // The assignment yields dot itself, so it is reset to the canary and passed as the output in one
  // expression.
  simd.Dot(dot = kCanary, a.data(), b.data(), -4);
  EXPECT_EQ(dot, 0.0f);
  for (int n = 1; n <= 20; n++) {
    double plain = 0.0;
    for (int i = 0; i < n; i++) plain += static_cast<double>(a[i]) * b[i];
    simd.Dot(dot, a.data(), b.data(), n);
    // The reference is summed in double and in index order; the tolerance leaves room for a
    // different order of float additions at larger counts.
    EXPECT_NEAR(dot, plain, 1e-5) << n;
  }
  // Counts below four are the plain sum in index order.
  simd.Dot(dot, a.data(), b.data(), 3);
  // No tolerance here, because for three elements the order of the additions is fixed.
  EXPECT_EQ(dot, a[0] * b[0] + a[1] * b[1] + a[2] * b[2]);
}

TEST_F(SIMDArray, ComparisonsWriteMasksAndBits) {
  // The value equal to the threshold 2 separates the strict from the inclusive forms, and the NaN
  // must fail all of them.
  const float src[4] = {1, 2, 3, kNaN};
  uint8_t out[5];
  struct Plain {
    const char* name;
    // The type of the member pointer selects the overload that takes no bit number.
    void (kySIMDProcessor::*op)(uint8_t*, const float*, const float, const int);
    uint8_t want[4];
  } plain[] = {
      {"CmpGT", &kySIMDProcessor::CmpGT, {0, 0, 1, 0}},
      {"CmpGE", &kySIMDProcessor::CmpGE, {0, 1, 1, 0}},
      {"CmpLT", &kySIMDProcessor::CmpLT, {1, 0, 0, 0}},
      {"CmpLE", &kySIMDProcessor::CmpLE, {1, 1, 0, 0}},
  };
  for (const Plain& p : plain) {
    // The fill is neither 0 nor 1, so an element left unwritten is noticed.
    std::memset(out, 0x77, sizeof(out));
    (simd.*p.op)(out, src, 2.0f, 4);
    for (int i = 0; i < 4; i++) EXPECT_EQ(out[i], p.want[i]) << p.name << " " << i;
    EXPECT_EQ(out[4], 0x77) << p.name;
  }
  // These forms put the outcome into one bit of the byte. With bit 2 and a starting value of 0x01,
  // a pass gives 0x05 and a failure keeps 0x01, while SetCmpLT replaces the whole byte with 0x04
  // or 0x00.
  struct WithBit {
    const char* name;
    void (kySIMDProcessor::*op)(uint8_t*, const uint8_t, const float*, const float, const int);
    uint8_t want[4];
  } withBit[] = {
      {"CmpGT", &kySIMDProcessor::CmpGT, {0x01, 0x01, 0x05, 0x01}},
      {"CmpGE", &kySIMDProcessor::CmpGE, {0x01, 0x05, 0x05, 0x01}},
      {"CmpLT", &kySIMDProcessor::CmpLT, {0x05, 0x01, 0x01, 0x01}},
      {"SetCmpLT", &kySIMDProcessor::SetCmpLT, {0x04, 0x00, 0x00, 0x00}},
      {"CmpLE", &kySIMDProcessor::CmpLE, {0x05, 0x05, 0x01, 0x01}},
  };
  for (const WithBit& w : withBit) {
    std::memset(out, 0x01, sizeof(out));
    (simd.*w.op)(out, 2, src, 2.0f, 4);
    for (int i = 0; i < 4; i++) EXPECT_EQ(out[i], w.want[i]) << w.name << " " << i;
    EXPECT_EQ(out[4], 0x01) << w.name;
    // A bit number beyond the byte sets nothing.
    std::memset(out, 0x01, sizeof(out));
    (simd.*w.op)(out, 9, src, 2.0f, 4);
    // A 1 shifted by 9 is 512, whose low byte is zero. The OR forms therefore keep 0x01, while
    // SetCmpLT still overwrites the byte and leaves 0x00.
    const uint8_t beyond = (w.op == static_cast<void (kySIMDProcessor::*)(uint8_t*, const uint8_t, const float*, const float, const int)>(&kySIMDProcessor::SetCmpLT)) ? 0x00 : 0x01;
    for (int i = 0; i < 4; i++) EXPECT_EQ(out[i], beyond) << w.name << " bit 9";
  }
}

TEST_F(SIMDArray, MinMaxOverEveryElementKind) {
  float mn, mx;
  // With no elements the source is not read, so null is fine, and the bounds stay inverted at 1e30
  // and -1e30, ready for any smaller value to replace them.
  simd.MinMax(mn, mx, static_cast<const float*>(nullptr), 0);
  EXPECT_EQ(mn, 1e30f);
  EXPECT_EQ(mx, -1e30f);
  const float one[1] = {3};
  simd.MinMax(mn, mx, one, 1);
  EXPECT_EQ(mn, 3.0f);
  EXPECT_EQ(mx, 3.0f);
  // The NaN comes first on purpose: bounds seeded from the first element would keep it, while
  // these end at -7 and 5.
  const float withNaN[4] = {kNaN, 2, -7, 5};
  simd.MinMax(mn, mx, withNaN, 4);
  EXPECT_EQ(mn, -7.0f);
  EXPECT_EQ(mx, 5.0f);

  const kyVec2 p2[3] = {kyVec2(1, 5), kyVec2(-2, 3), kyVec2(4, -1)};
  kyVec2 mn2, mx2;
  simd.MinMax(mn2, mx2, p2, 3);
  // Each component is bounded on its own, so the minimum combines x of the second point with y of
  // the third.
  EXPECT_EQ(mn2, kyVec2(-2, -1));
  EXPECT_EQ(mx2, kyVec2(4, 5));

  const kyVec3 p3[3] = {kyVec3(1, 5, 0), kyVec3(-2, 3, 9), kyVec3(4, -1, -3)};
  kyVec3 mn3, mx3;
  simd.MinMax(mn3, mx3, p3, 3);
  EXPECT_EQ(mn3, kyVec3(-2, -1, -3));
  EXPECT_EQ(mx3, kyVec3(4, 5, 9));

  kyDrawVert verts[3];
  shadowCache_t shadow[3];
  for (int i = 0; i < 3; i++) {
    verts[i].position = p3[i];
    shadow[i].position = p3[i];
    shadow[i].w = 1e9f;  // never read
  }
  simd.MinMax(mn3, mx3, verts, 3);
  EXPECT_EQ(mn3, kyVec3(-2, -1, -3));
  simd.MinMax(mn3, mx3, shadow, 3);
  EXPECT_EQ(mx3, kyVec3(4, 5, 9));
  const index16 idx[2] = {2, 0};
  // Only vertices 2 and 0 are visited, so the -2 and the 9 of vertex 1 must not appear in the
  // bounds.
  simd.MinMax(mn3, mx3, verts, idx, 2);
  EXPECT_EQ(mn3, kyVec3(1, -1, -3));
  EXPECT_EQ(mx3, kyVec3(4, 5, 0));
  simd.MinMax(mn3, mx3, verts, idx, 0);
  EXPECT_EQ(mn3, kyVec3(1e30f));
}

// Vertex bounds, which surfaces rebuilt every frame ask for, are taken over several runs of the
// vertexes at once; they must come out as one pass in order has them: NaNs never taken, and of two
// equal zeros the first one kept.
TEST_F(SIMDArray, DrawVertBoundsAreThoseOfOnePassInOrder) {
  // Zeros of both signs, NaNs and the values the bounds start from are mixed, since these are
  // where the order of comparisons shows.
  const float values[] = {0.0f, -0.0f, 3.5f, kNaN, -2.0f, -0.0f, 0.0f, 7.0f, kNaN, -9.0f, 0.0f, 1e30f, -1e30f, 2.0f};
  const int n = static_cast<int>(sizeof(values) / sizeof(values[0]));
  std::vector<kyDrawVert> verts(64);
  for (int i = 0; i < 64; i++) {
    // The steps 1, 5 and 3 share no factor with the 14 values, so each component meets all of them
    // in an order of its own. After two vertices x has seen +0 then -0 and keeps +0, while y has
    // seen -0 then +0 and keeps -0.
    verts[static_cast<size_t>(i)].position = kyVec3(values[i % n], values[(i * 5 + 1) % n], values[(i * 3 + 2) % n]);
    std::memset(verts[static_cast<size_t>(i)].color, 0xff, 4);  // a NaN beside the position, never read as one
  }
  for (int count : {0, 1, 2, 3, 4, 5, 7, 8, 13, 17, 64}) {
    SCOPED_TRACE(count);
    float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
    for (int i = 0; i < count; i++) {
      for (int c = 0; c < 3; c++) {
        const float v = verts[static_cast<size_t>(i)].position[c];
        // Keeping the old bound whenever the comparison is false skips NaNs and, between equal
        // zeros, holds on to the earlier one.
        lo[c] = v < lo[c] ? v : lo[c];
        hi[c] = v > hi[c] ? v : hi[c];
      }
    }
    kyVec3 mn, mx;
    simd.MinMax(mn, mx, verts.data(), count);
    for (int c = 0; c < 3; c++) {
      // Plain equality would treat the two zeros as the same, so the bits are compared.
      EXPECT_EQ(Bits(mn[c]), Bits(lo[c])) << c;
      EXPECT_EQ(Bits(mx[c]), Bits(hi[c])) << c;
    }
  }
}

TEST_F(SIMDArray, ClampsTestBelowMinimumFirst) {
  const float src[4] = {-1, 0.5f, 2, kCanary};
  float dst[4] = {9, 9, 9, 9};
  simd.Clamp(dst, src, 0, 1, 3);
  EXPECT_EQ(dst[0], 0.0f);
  EXPECT_EQ(dst[1], 0.5f);
  EXPECT_EQ(dst[2], 1.0f);
  EXPECT_EQ(dst[3], 9.0f);
  // With min above max, a value below min becomes min even though it is above max.
  simd.Clamp(dst, src, 1.0f, 0.0f, 3);
  // Both -1 and 0.5 are below the minimum of 1 and become 1; 2 is not, so the maximum applies and
  // gives 0.
  EXPECT_EQ(dst[0], 1.0f);
  EXPECT_EQ(dst[1], 1.0f);
  EXPECT_EQ(dst[2], 0.0f);
  simd.ClampMin(dst, src, 0.0f, 3);
  EXPECT_EQ(dst[0], 0.0f);
  // ClampMin has no upper limit, so 2 passes through; ClampMax below likewise leaves -1 alone.
  EXPECT_EQ(dst[2], 2.0f);
  simd.ClampMax(dst, src, 0.0f, 3);
  EXPECT_EQ(dst[0], -1.0f);
  EXPECT_EQ(dst[1], 0.0f);
}

TEST_F(SIMDArray, MemcpyAndMemsetTouchExactlyCountBytes) {
  uint8_t src[10], dst[10];
  for (int i = 0; i < 10; i++) src[i] = static_cast<uint8_t>(i + 1);
  std::memset(dst, 0xEE, sizeof(dst));
  simd.Memcpy(dst, src, 7);
  for (int i = 0; i < 10; i++) EXPECT_EQ(dst[i], i < 7 ? i + 1 : 0xEE) << i;
  // Only the low byte of the value is used, so 0x1234 fills with 0x34. Bytes 5 and 6 keep what the
  // copy wrote and the last three keep the first fill.
  simd.Memset(dst, 0x1234, 5);
  for (int i = 0; i < 10; i++) EXPECT_EQ(dst[i], i < 5 ? 0x34 : (i < 7 ? i + 1 : 0xEE)) << i;
  simd.Memset(dst, 0, 0);
  simd.Memcpy(dst, src, -1);
  // Neither the zero nor the negative count above may touch the buffer; otherwise this byte would
  // read 0 or 1.
  EXPECT_EQ(dst[0], 0x34);
}

}  // namespace
