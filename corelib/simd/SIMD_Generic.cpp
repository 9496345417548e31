// The generic processor's array operations: arithmetic, dot products, comparisons, bounds, clamps, memory.
#include "corelib/simd/SIMD_Generic.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "corelib/geometry/DrawVert.h"
#include "corelib/geometry/ModelTypes.h"
#include "corelib/simd/SIMD_Planes.h"

// Carries out the array operations with plain loops over memory the caller owns, and gives the
// interface and the processor classes their destructors. Comparisons write a byte per element, and
// most of the bit forms add to what dst holds, so a series of them needs a cleared or freshly set
// array first. Bounds start inside out, at infinity, and shrink onto the data, which fixes the
// result for empty input. Where the order of float operations shows in the result, as in the
// scalar dot product and the vector bounds, the order is part of the behaviour.
kySIMDProcessor::~kySIMDProcessor() {}
kySIMD_MMX::~kySIMD_MMX() {}
kySIMD_3DNow::~kySIMD_3DNow() {}
kySIMD_SSE::~kySIMD_SSE() {}
kySIMD_SSE2::~kySIMD_SSE2() {}
kySIMD_SSE3::~kySIMD_SSE3() {}
kySIMD_AltiVec::~kySIMD_AltiVec() {}
kySIMD_Xenon::~kySIMD_Xenon() {}

// Every processor class of this build runs this code and reports this name.
const char* kySIMD_Generic::GetName() const { return "generic code"; }

// The element-wise loops are plain so the compiler may unroll and vectorise them; each element's
// result depends on that element alone, so the results do not change.

void kySIMD_Generic::Add(float* dst, const float constant, const float* src, const int count) {
  for (int i = 0; i < count; i++) dst[i] = constant + src[i];
}
// dst may be the same array as a source, because each element is read before it is written. A
// shifted overlap is different: with dst = src0 + 1, element 0's result becomes the input of
// element 1.
void kySIMD_Generic::Add(float* dst, const float* src0, const float* src1, const int count) {
  for (int i = 0; i < count; i++) dst[i] = src0[i] + src1[i];
}
// With constant 10 and src 3 the result is 7.
void kySIMD_Generic::Sub(float* dst, const float constant, const float* src, const int count) {
  for (int i = 0; i < count; i++) dst[i] = constant - src[i];
}
void kySIMD_Generic::Sub(float* dst, const float* src0, const float* src1, const int count) {
  for (int i = 0; i < count; i++) dst[i] = src0[i] - src1[i];
}
void kySIMD_Generic::Mul(float* dst, const float constant, const float* src, const int count) {
  for (int i = 0; i < count; i++) dst[i] = constant * src[i];
}
void kySIMD_Generic::Mul(float* dst, const float* src0, const float* src1, const int count) {
  for (int i = 0; i < count; i++) dst[i] = src0[i] * src1[i];
}
// A zero in src gives an infinity, or NaN when constant is zero as well; the loop goes on either
// way.
void kySIMD_Generic::Div(float* dst, const float constant, const float* src, const int count) {
  for (int i = 0; i < count; i++) dst[i] = constant / src[i];
}
void kySIMD_Generic::Div(float* dst, const float* src0, const float* src1, const int count) {
  for (int i = 0; i < count; i++) dst[i] = src0[i] / src1[i];
}
// With dst 5, constant 2 and src 3 the new dst is 5 + 6 = 11.
void kySIMD_Generic::MulAdd(float* dst, const float constant, const float* src, const int count) {
  for (int i = 0; i < count; i++) dst[i] += constant * src[i];
}
void kySIMD_Generic::MulAdd(float* dst, const float* src0, const float* src1, const int count) {
  for (int i = 0; i < count; i++) dst[i] += src0[i] * src1[i];
}
// With dst 5, constant 2 and src 3 the new dst is 5 - 6 = -1.
void kySIMD_Generic::MulSub(float* dst, const float constant, const float* src, const int count) {
  for (int i = 0; i < count; i++) dst[i] -= constant * src[i];
}
void kySIMD_Generic::MulSub(float* dst, const float* src0, const float* src1, const int count) {
  for (int i = 0; i < count; i++) dst[i] -= src0[i] * src1[i];
}

void kySIMD_Generic::Dot(float* dst, const kyVec3& constant, const kyVec3* src, const int count) {
  for (int i = 0; i < count; i++) dst[i] = constant.x * src[i].x + constant.y * src[i].y + constant.z * src[i].z;
}
// The fourth number is added unmultiplied, so the result is the plane equation at the point: plane
// (0, 0, 1, -8) and point (3, 4, 10) give 10 - 8 = 2.
void kySIMD_Generic::Dot(float* dst, const kyVec3& constant, const kyPlane* src, const int count) {
  // The walk goes four floats at a time, which holds only while a kyPlane is exactly four packed
  // floats.
  const float* p = PlaneFloats(src);
  for (int i = 0; i < count; i++, p += 4) dst[i] = constant.x * p[0] + constant.y * p[1] + constant.z * p[2] + p[3];
}
void kySIMD_Generic::Dot(float* dst, const kyVec3& constant, const kyDrawVert* src, const int count) {
  for (int i = 0; i < count; i++) {
    const kyVec3& v = src[i].position;
    dst[i] = constant.x * v.x + constant.y * v.y + constant.z * v.z;
  }
}
// The same equation as for one point and many planes, with the roles swapped: one plane, many
// points.
void kySIMD_Generic::Dot(float* dst, const kyPlane& constant, const kyVec3* src, const int count) {
  const float* c = PlaneFloats(&constant);
  for (int i = 0; i < count; i++) dst[i] = c[0] * src[i].x + c[1] * src[i].y + c[2] * src[i].z + c[3];
}
// All four numbers are multiplied, with nothing added whole: (0, 0, 1, -8) and (0, 0, 1, 2) give 1
// - 16 = -15.
void kySIMD_Generic::Dot(float* dst, const kyPlane& constant, const kyPlane* src, const int count) {
  const float* c = PlaneFloats(&constant);
  const float* p = PlaneFloats(src);
  for (int i = 0; i < count; i++, p += 4) dst[i] = c[0] * p[0] + c[1] * p[1] + c[2] * p[2] + c[3] * p[3];
}
void kySIMD_Generic::Dot(float* dst, const kyPlane& constant, const kyDrawVert* src, const int count) {
  const float* c = PlaneFloats(&constant);
  for (int i = 0; i < count; i++) {
    const kyVec3& v = src[i].position;
    dst[i] = c[0] * v.x + c[1] * v.y + c[2] * v.z + c[3];
  }
}
void kySIMD_Generic::Dot(float* dst, const kyVec3* src0, const kyVec3* src1, const int count) {
  for (int i = 0; i < count; i++) dst[i] = src0[i].x * src1[i].x + src0[i].y * src1[i].y + src0[i].z * src1[i].z;
}

// Keeps four partial sums and joins them at the end. Float addition rounds at each step, so
// another grouping, or a single running sum, could change the last bits of the result.
void kySIMD_Generic::Dot(float& dot, const float* src1, const float* src2, const int count) {
  if (count <= 0) {
    dot = 0.0f;
    return;
  }
  // The code below seeds its sums from elements 0 to 3, so shorter arrays have to be finished here
  // or it would read past their end.
  if (count < 4) {
    float s = src1[0] * src2[0];
    for (int i = 1; i < count; i++) s += src1[i] * src2[i];
    dot = s;
    return;
  }
  float s0 = src1[0] * src2[0];
  float s1 = src1[1] * src2[1];
  float s2 = src1[2] * src2[2];
  float s3 = src1[3] * src2[3];
  int i = 4;
  // Runs only while eight whole elements remain. With count 15 it runs once, for elements 4 to 11,
  // then stops as 12 + 8 > 15, leaving elements 12 to 14.
  for (; i + 8 <= count; i += 8) {
    s0 += src1[i + 0] * src2[i + 0];
    s1 += src1[i + 1] * src2[i + 1];
    s2 += src1[i + 2] * src2[i + 2];
    s3 += src1[i + 3] * src2[i + 3];
    s0 += src1[i + 4] * src2[i + 4];
    s1 += src1[i + 5] * src2[i + 5];
    s2 += src1[i + 6] * src2[i + 6];
    s3 += src1[i + 7] * src2[i + 7];
  }
  // The last zero to seven products, one partial sum each in turn.
  for (int k = 0; i < count; i++, k++) {
    float p = src1[i] * src2[i];
    // k restarts at 0 for the leftovers, and the mask wraps it: seven of them go to s0, s1, s2,
    // s3, s0, s1, s2.
    switch (k & 3) {
      case 0: s0 += p; break;
      case 1: s1 += p; break;
      case 2: s2 += p; break;
      default: s3 += p; break;
    }
  }
  dot = s0 + s1 + s2 + s3;
}

namespace {

// The bit a comparison sets; an index beyond the byte gives no bit at all.
inline uint8_t CmpBit(uint8_t bitIndex) { return bitIndex < 8 ? static_cast<uint8_t>(1u << bitIndex) : 0; }

}  // namespace

// The comparison's bool is stored as 0 or 1, replacing the old byte. A NaN compares false and
// gives 0.
void kySIMD_Generic::CmpGT(uint8_t* dst, const float* src0, const float constant, const int count) {
  for (int i = 0; i < count; i++) dst[i] = src0[i] > constant;
}
// With bitIndex 3 the bit is 8, so a byte of 0x01 becomes 0x09 on a hit and stays 0x01 on a miss.
// A miss does not clear a bit set earlier.
void kySIMD_Generic::CmpGT(uint8_t* dst, const uint8_t bitIndex, const float* src0, const float constant, const int count) {
  const uint8_t bit = CmpBit(bitIndex);
  for (int i = 0; i < count; i++) dst[i] |= (src0[i] > constant) ? bit : 0;
}
void kySIMD_Generic::CmpGE(uint8_t* dst, const float* src0, const float constant, const int count) {
  for (int i = 0; i < count; i++) dst[i] = src0[i] >= constant;
}
// A bitIndex of 8 or more makes bit 0, and ORing that leaves dst as it was.
void kySIMD_Generic::CmpGE(uint8_t* dst, const uint8_t bitIndex, const float* src0, const float constant, const int count) {
  const uint8_t bit = CmpBit(bitIndex);
  for (int i = 0; i < count; i++) dst[i] |= (src0[i] >= constant) ? bit : 0;
}
void kySIMD_Generic::CmpLT(uint8_t* dst, const float* src0, const float constant, const int count) {
  for (int i = 0; i < count; i++) dst[i] = src0[i] < constant;
}
// Assigns where the other bit forms use |=, so a miss stores 0. A bitIndex of 8 or more therefore
// clears the whole array.
void kySIMD_Generic::SetCmpLT(uint8_t* dst, const uint8_t bitIndex, const float* src0, const float constant, const int count) {
  const uint8_t bit = CmpBit(bitIndex);
  for (int i = 0; i < count; i++) dst[i] = (src0[i] < constant) ? bit : 0;
}
// Follows SetCmpLT well: for a value of 2, SetCmpLT with bit 0 and limit 1 stores 0, then this
// with bit 1 and limit 5 makes it 2.
void kySIMD_Generic::CmpLT(uint8_t* dst, const uint8_t bitIndex, const float* src0, const float constant, const int count) {
  const uint8_t bit = CmpBit(bitIndex);
  for (int i = 0; i < count; i++) dst[i] |= (src0[i] < constant) ? bit : 0;
}
void kySIMD_Generic::CmpLE(uint8_t* dst, const float* src0, const float constant, const int count) {
  for (int i = 0; i < count; i++) dst[i] = src0[i] <= constant;
}
// Not the exact opposite of CmpGT: a NaN fails both tests and sets neither bit.
void kySIMD_Generic::CmpLE(uint8_t* dst, const uint8_t bitIndex, const float* src0, const float constant, const int count) {
  const uint8_t bit = CmpBit(bitIndex);
  for (int i = 0; i < count; i++) dst[i] |= (src0[i] <= constant) ? bit : 0;
}

namespace {

// Two separate tests, not an else-if, because the first value has to replace both infinite
// starting bounds: 3 sets min and max alike. A NaN fails both tests and is skipped.
inline void Bound(float& min, float& max, float v) {
  if (min > v) min = v;
  if (v > max) max = v;
}

// The bounds of count positions, at(i) giving the i-th. They grow in locals, written out once:
// through the references every step would be a store the next one waits on.
template <class At>
void BoundPositions(kyVec3& min, kyVec3& max, int count, At at) {
  // Starting inside out lets the first real value win on both sides. With no positions the loop is
  // skipped and these values are returned as they are.
  float lo[3] = {kyMath::INFINITY_F, kyMath::INFINITY_F, kyMath::INFINITY_F};
  float hi[3] = {-kyMath::INFINITY_F, -kyMath::INFINITY_F, -kyMath::INFINITY_F};
  for (int i = 0; i < count; i++) {
    const kyVec3& v = at(i);
    for (int c = 0; c < 3; c++) {
      // The old bound is kept unless the new value is strictly below it, so NaNs are ignored, and
      // between 0 and -0 the one seen first stays.
      lo[c] = v[c] < lo[c] ? v[c] : lo[c];
      hi[c] = v[c] > hi[c] ? v[c] : hi[c];
    }
  }
  // The results are written only after the last read, so min and max may even refer to positions
  // in the source array.
  min = kyVec3(lo[0], lo[1], lo[2]);
  max = kyVec3(hi[0], hi[1], hi[2]);
}

}  // namespace

// min and max are overwritten before src is read, so they must not refer to elements of src.
void kySIMD_Generic::MinMax(float& min, float& max, const float* src, const int count) {
  min = kyMath::INFINITY_F;
  max = -kyMath::INFINITY_F;
  for (int i = 0; i < count; i++) Bound(min, max, src[i]);
}
// Each axis is bounded on its own, so the corners need not be points of the input: (1, 5) and (3,
// 2) give min (1, 2) and max (3, 5).
void kySIMD_Generic::MinMax(kyVec2& min, kyVec2& max, const kyVec2* src, const int count) {
  min.Set(kyMath::INFINITY_F, kyMath::INFINITY_F);
  max.Set(-kyMath::INFINITY_F, -kyMath::INFINITY_F);
  for (int i = 0; i < count; i++) {
    Bound(min.x, max.x, src[i].x);
    Bound(min.y, max.y, src[i].y);
  }
}
void kySIMD_Generic::MinMax(kyVec3& min, kyVec3& max, const kyVec3* src, const int count) {
  // The return type is spelled out because a lambda would otherwise return a copy of each kyVec3.
  BoundPositions(min, max, count, [src](int i) -> const kyVec3& { return src[i]; });
}
void kySIMD_Generic::MinMax(kyVec3& min, kyVec3& max, const kyDrawVert* src, const int count) {
#if defined(__SSE2__)
  // Surfaces rebuilt every frame are bounded every frame. Four runs of the vertexes are bounded
  // side by side, each vertex's position read with its colour in one load (that lane is not
  // used); minps and maxps keep the running value unless the new one is below (above) it, as the
  // plain loop does, and the runs are joined in order, so NaNs and signed zeros come out the same.
  const int quarter = count / 4;
  // With count 10, quarter is 2: the runs start at vertexes 0, 2, 4 and 6, and vertexes 8 and 9
  // are left over. Below four vertexes quarter is 0 and the leftover loop does all the work.
  __m128 lo[4], hi[4];
  for (int r = 0; r < 4; r++) {
    lo[r] = _mm_set1_ps(kyMath::INFINITY_F);
    hi[r] = _mm_set1_ps(-kyMath::INFINITY_F);
  }
  for (int i = 0; i < quarter; i++) {
    for (int r = 0; r < 4; r++) {
      // Loads 16 bytes where the position takes 12, so kyDrawVert has to keep at least four more
      // bytes after position; otherwise the load at the last vertex would pass the end of the
      // array.
      const __m128 v = _mm_loadu_ps(&src[r * quarter + i].position.x);
      // The operand order matters: minps and maxps return the second operand when either is NaN or
      // both are zero. With the running value second, a NaN vertex is ignored; swapped, it would
      // replace the bound.
      lo[r] = _mm_min_ps(v, lo[r]);
      hi[r] = _mm_max_ps(v, hi[r]);
    }
  }
  // The leftovers go into the last run because they directly follow it in the array, which keeps
  // the vertexes in their original order.
  for (int i = 4 * quarter; i < count; i++) {
    const __m128 v = _mm_loadu_ps(&src[i].position.x);
    lo[3] = _mm_min_ps(v, lo[3]);
    hi[3] = _mm_max_ps(v, hi[3]);
  }
  for (int r = 1; r < 4; r++) {
    // The later run comes first and the joined result second, so on a tie between 0 and -0 the
    // earlier run's sign stays.
    lo[0] = _mm_min_ps(lo[r], lo[0]);
    hi[0] = _mm_max_ps(hi[r], hi[0]);
  }
  float l[4], h[4];
  _mm_storeu_ps(l, lo[0]);
  _mm_storeu_ps(h, hi[0]);
  // The fourth lane, l[3] and h[3], holds bounds of bytes that are not part of the position, and
  // is dropped here.
  min = kyVec3(l[0], l[1], l[2]);
  max = kyVec3(h[0], h[1], h[2]);
#else
  BoundPositions(min, max, count, [src](int i) -> const kyVec3& { return src[i].position; });
#endif
}
// The indexes are not checked, so each has to be below the number of vertexes in src. A vertex
// named twice is merely compared twice.
void kySIMD_Generic::MinMax(kyVec3& min, kyVec3& max, const kyDrawVert* src, const index16* indexes, const int count) {
  BoundPositions(min, max, count, [src, indexes](int i) -> const kyVec3& { return src[indexes[i]].position; });
}
void kySIMD_Generic::MinMax(kyVec3& min, kyVec3& max, const shadowCache_t* src, const int count) {
  BoundPositions(min, max, count, [src](int i) -> const kyVec3& { return src[i].position; });
}

// The lower limit is tested first: with limits 0 and 1, -0.5 gives 0, 0.25 stays and 2 gives 1. A
// NaN fails both tests and passes through unchanged.
void kySIMD_Generic::Clamp(float* dst, const float* src, const float min, const float max, const int count) {
  for (int i = 0; i < count; i++) dst[i] = src[i] < min ? min : (src[i] > max ? max : src[i]);
}
// A NaN is not below min, so it is copied, not replaced.
void kySIMD_Generic::ClampMin(float* dst, const float* src, const float min, const int count) {
  for (int i = 0; i < count; i++) dst[i] = src[i] < min ? min : src[i];
}
void kySIMD_Generic::ClampMax(float* dst, const float* src, const float max, const int count) {
  for (int i = 0; i < count; i++) dst[i] = src[i] > max ? max : src[i];
}

// The test comes before the cast because a negative count would turn into a huge size_t. The two
// regions must not overlap, as std::memcpy requires.
void kySIMD_Generic::Memcpy(void* dst, const void* src, const int count) {
  if (count > 0) std::memcpy(dst, src, static_cast<size_t>(count));
}
// Only the low byte of val is used: 0x1FF fills with 0xFF.
void kySIMD_Generic::Memset(void* dst, const int val, const int count) {
  if (count > 0) std::memset(dst, val & 0xFF, static_cast<size_t>(count));
}

// The count is in floats, so 4 clears 16 bytes. All bits zero is the float +0.
void kySIMD_Generic::Zero16(float* dst, const int count) {
  if (count > 0) std::memset(dst, 0, static_cast<size_t>(count) * sizeof(float));
}
void kySIMD_Generic::Negate16(float* dst, const int count) {
  // A sign-bit flip, so zeros and NaNs change sign too.
  uint32_t* bits = reinterpret_cast<uint32_t*>(dst);
  // Flips the top bit only: 1.0f, 0x3F800000, becomes 0xBF800000, which is -1.0f. Computing 0 - x
  // instead would turn 0 into +0, not -0.
  for (int i = 0; i < count; i++) bits[i] ^= 0x80000000u;
}
// Counts floats, unlike Memcpy, and the arrays must not overlap.
void kySIMD_Generic::Copy16(float* dst, const float* src, const int count) {
  if (count > 0) std::memcpy(dst, src, static_cast<size_t>(count) * sizeof(float));
}
// The loop takes one float at a time, so the count need not be a multiple of four and nothing past
// the last element is written.
void kySIMD_Generic::Add16(float* dst, const float* src1, const float* src2, const int count) {
  for (int i = 0; i < count; i++) dst[i] = src1[i] + src2[i];
}
void kySIMD_Generic::Sub16(float* dst, const float* src1, const float* src2, const int count) {
  for (int i = 0; i < count; i++) dst[i] = src1[i] - src2[i];
}
void kySIMD_Generic::Mul16(float* dst, const float* src1, const float constant, const int count) {
  for (int i = 0; i < count; i++) dst[i] = src1[i] * constant;
}
void kySIMD_Generic::AddAssign16(float* dst, const float* src, const int count) {
  for (int i = 0; i < count; i++) dst[i] += src[i];
}
void kySIMD_Generic::SubAssign16(float* dst, const float* src, const int count) {
  for (int i = 0; i < count; i++) dst[i] -= src[i];
}
// Changes the array in place, so a repeated call compounds: two calls with constant 0.5 leave a
// quarter of each value.
void kySIMD_Generic::MulAssign16(float* dst, const float constant, const int count) {
  for (int i = 0; i < count; i++) dst[i] *= constant;
}
