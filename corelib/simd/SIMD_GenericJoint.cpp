// Joint, skinning and tangent operations of the generic processor.
#include "corelib/simd/SIMD_GenericJoint.h"

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "corelib/geometry/DrawVert.h"
#include "corelib/geometry/ModelTypes.h"
#include "corelib/math/JointTransform.h"
#include "corelib/simd/SIMD_Generic.h"

namespace {

// Joint matrices are reached by byte offsets so that a weight chain needs no multiplication per record.
inline const kyJointMat& JointAt(const kyJointMat* joints, int32_t byteOffset) {
  // The offset counts bytes from the start of the array, so it must be a multiple of
  // sizeof(kyJointMat).
  return *reinterpret_cast<const kyJointMat*>(reinterpret_cast<const uint8_t*>(joints) + byteOffset);
}

// The step is also in bytes. Taken from the first record of a vertex, it leads to the first record
// of the next vertex, past any further weights.
inline const skinWeight* NextRecord(const skinWeight* w, int32_t byteStep) {
  return reinterpret_cast<const skinWeight*>(reinterpret_cast<const uint8_t*>(w) + byteStep);
}

// J . (x, y, z, w): the w component multiplies the translation.
inline kyVec3 TransformVec4(const float* m, const kyVec4& v) {
  return kyVec3(m[0] * v.x + m[1] * v.y + m[2] * v.z + m[3] * v.w, m[4] * v.x + m[5] * v.y + m[6] * v.z + m[7] * v.w,
                m[8] * v.x + m[9] * v.y + m[10] * v.z + m[11] * v.w);
}

// The same product with w fixed at 1, so the translation is added in full.
inline kyVec3 TransformPoint(const float* m, const kyVec3& p) {
  return kyVec3(m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3], m[4] * p.x + m[5] * p.y + m[6] * p.z + m[7],
                m[8] * p.x + m[9] * p.y + m[10] * p.z + m[11]);
}

// Stores x and y and only the sign of z. UnpackDirection rebuilds the size of z from the unit
// length, so n should be of unit length.
inline void PackNormal(kyDrawVert& v, const kyVec3& n) {
  v.packedNormal[0] = PackDirectionComponent(n.x);
  v.packedNormal[1] = PackDirectionComponent(n.y);
  v.normalSign = PackDirectionSign(n.z);
}

inline void PackTangent(kyDrawVert& v, const kyVec3& t) {
  v.packedTangent[0] = PackDirectionComponent(t.x);
  v.packedTangent[1] = PackDirectionComponent(t.y);
  v.tangentSign = PackDirectionSign(t.z);
}

// The odd polynomial of the fast sine, without its range reduction.
inline float SinPoly(float a) {
  float s = a * a;
  return a * (1.0f + s * (-0.166666672f + s * (0.00833333191f + s * (-0.000198409005f + s * (2.75260004e-6f + s * (-2.39000002e-8f))))));
}

// Inline copies of the library's fast sine and two-argument arc tangent, operation for operation, so that
// the joint blend gives bit for bit what kyQuat::Slerp gives without a call per joint.
inline float ATanPoly(float s) {
  return 1.0f + s * (-0.333331466f +
                     s * (0.199935511f +
                          s * (-0.142088994f + s * (0.106562637f + s * (-0.0752896369f + s * (0.0429096147f + s * (-0.0161657371f + s * 0.00286622578f)))))));
}

// Divides the smaller value by the larger, so the polynomial sees a ratio of at most 1, and takes
// the rest from a quarter turn. For y = 2, x = 1 the ratio is 0.5 and the result 1.5708 - 0.4636 =
// 1.1071. The quadrant is not corrected for a negative x; SlerpInPlace passes an absolute value
// there.
inline float FastATan(float y, float x) {
  if (kyMath::Fabs(y) > kyMath::Fabs(x)) {
    float a = x / y;
    float r = -(a * ATanPoly(a * a));
    return kyMath::FloatSignBit(a) == 0 ? r + kyMath::HALF_PI : r - kyMath::HALF_PI;
  }
  float a = y / x;
  return a * ATanPoly(a * a);
}

// Brings the angle into 0 to 2 pi, then folds it into -pi/2 to pi/2, where the polynomial is used.
// An angle of 2 becomes pi - 2 = 1.1416, and 4 becomes pi - 4 = -0.8584, both with the sine
// unchanged.
inline float FastSin(float a) {
  if (a < 0.0f || a >= kyMath::TWO_PI) {
    // Using floor and not truncation makes negative angles come out right: -1 gives n = -1 and so
    // 5.2832.
    float n = std::floor(a / kyMath::TWO_PI);
    a -= n * kyMath::TWO_PI;
  }
  if (a < kyMath::PI) {
    if (a > kyMath::HALF_PI) a = kyMath::PI - a;
  } else {
    if (a > kyMath::PI + kyMath::HALF_PI) {
      a = a - kyMath::TWO_PI;
    } else {
      a = kyMath::PI - a;
    }
  }
  return SinPoly(a);
}

// kyQuat::Slerp with q as from and result.
inline void SlerpInPlace(kyQuat& q, const kyQuat& to, float t) {
  if (t <= 0.0f) return;
  // Copying the target gives the exact end pose, free of rounding from the weights.
  if (t >= 1.0f || q == to) {
    q = to;
    return;
  }
  const float c = q.x * to.x + q.y * to.y + q.z * to.z + q.w * to.w;
  const float a = kyMath::Fabs(c);
  float scale0, scale1;
  // Near-equal rotations have a sine close to 0, so k would blow up; they take linear weights
  // instead. A dot product that rounds above 1 also goes that way, so the square root below never
  // gets a negative number.
  if (1.0f - a > 1e-6f) {
    const float s2 = 1.0f - a * a;
    // Here k is 1 / sin of the angle between the rotations, and s2 * k is the sine itself. For c =
    // 0.5, s2 = 0.75, k = 1.1547, s = 0.8660 and the angle is 1.0472; at t = 0.5 both weights are
    // 0.5 * 1.1547 = 0.5774, which keeps the result at unit length.
    const float k = static_cast<float>(1.0 / std::sqrt(static_cast<double>(s2)));
    const float s = s2 * k;
    const float ang = FastATan(s, a);
    scale0 = FastSin((1.0f - t) * ang) * k;
    scale1 = FastSin(t * ang) * k;
  } else {
    scale0 = 1.0f - t;
    scale1 = t;
  }
  // A quaternion and its negative are the same rotation, so flipping the target when the dot
  // product is negative takes the shorter way round.
  if (c < 0.0f) scale1 = -scale1;
  q.x = scale0 * q.x + scale1 * to.x;
  q.y = scale0 * q.y + scale1 * to.y;
  q.z = scale0 * q.z + scale1 * to.z;
  q.w = scale0 * q.w + scale1 * to.w;
}

// Each component of the result reads only the same component of the inputs, so result may be the
// same object as from or to.
inline void Blend(const kyQuat& from, const kyQuat& to, float s0, float s1, kyQuat& result) {
  result.x = s0 * from.x + s1 * to.x;
  result.y = s0 * from.y + s1 * to.y;
  result.z = s0 * from.z + s1 * to.z;
  result.w = s0 * from.w + s1 * to.w;
}

}  // namespace

//===================== packed directions and interpolation helpers =====================

kyVec3 UnpackDirection(int16_t x, int16_t y, uint8_t sign) {
  float fx = static_cast<float>(x);
  float fy = static_cast<float>(y);
  // The divisor is 32767 squared as a float, so q is 1 - x * x - y * y in unit scale.
  float q = 1.0f - (fx * fx + fy * fy) / 1073676288.0f;
  // A sign byte of 2 gives a positive z and 0 a negative one: x = y = 0 with sign 2 is (0, 0, 1).
  // Rounded components whose squares add up to more than 1 give z = 0 and not NaN.
  float z = q > 0.0f ? (static_cast<float>(sign) - 1.0f) * std::sqrt(q) : 0.0f;
  return kyVec3(fx / 32767.0f, fy / 32767.0f, z);
}

void QuatNlerp(const kyQuat& from, const kyQuat& to, float t, kyQuat& result) {
  float c = from.Dot(to);
  float s1 = c < 0.0f ? -t : t;
  float s0 = 1.0f - t;
  kyQuat r;
  Blend(from, to, s0, s1, r);
  // With the sign of the target already chosen, unit inputs and t from 0 to 1 keep the squared
  // length at 0.5 or more, so this does not divide by zero.
  float k = static_cast<float>(1.0 / std::sqrt(static_cast<double>(r.Dot(r))));
  result = r * k;
}

// Works out the arc weights with the standard library's functions. Unlike SlerpInPlace it has no
// early exit for t at or beyond the ends, and t is not clamped.
void QuatSlerpExact(const kyQuat& from, const kyQuat& to, float t, kyQuat& result) {
  float c = from.Dot(to);
  float a = std::fabs(c);
  float s0, s1;
  if (1.0f - a > 1e-6f) {
    float omega = std::acos(a);
    float k = 1.0f / std::sin(omega);
    s0 = std::sin((1.0f - t) * omega) * k;
    s1 = std::sin(t * omega) * k;
  } else {
    s0 = 1.0f - t;
    s1 = t;
  }
  if (c < 0.0f) s1 = -s1;
  Blend(from, to, s0, s1, result);
}

// Has the structure of QuatSlerpExact, but with approximate root, arc tangent and sine.
void QuatSlerpFast(const kyQuat& from, const kyQuat& to, float t, kyQuat& result) {
  float c = from.Dot(to);
  float a = std::fabs(c);
  float s0, s1;
  if (1.0f - a > 1e-6f) {
    float e = 1.0f - c * c;
    float k = kyMath::RSqrt(e);
    float sinOmega = e * k;
    float omega = kyMath::ATan16(sinOmega, a);
    // SinPoly may be used without folding because omega is at most a quarter turn, as its cosine a
    // is not negative. That holds for t from 0 to 1 only.
    s0 = SinPoly((1.0f - t) * omega) * k;
    s1 = SinPoly(t * omega) * k;
  } else {
    s0 = 1.0f - t;
    s1 = t;
  }
  if (c < 0.0f) s1 = -s1;
  Blend(from, to, s0, s1, result);
}

//===================== joints =====================

void kySIMD_Generic::DecompressJoints(kyJointQuat* joints, const compressedJoint* compressed, const int* index, const int numJoints) {
  // A stored 32767 stands for 1.0 in the rotation and for 256 in the translation.
  const float qScale = 1.0f / 32767.0f;
  const float tScale = 256.0f / 32767.0f;
  for (int k = 0; k < numJoints; ++k) {
    const int j = index[k];
    const compressedJoint& c = compressed[j];
    kyJointQuat& jq = joints[j];
    jq.q.x = c.q[0] * qScale;
    jq.q.y = c.q[1] * qScale;
    jq.q.z = c.q[2] * qScale;
    // Only x, y and z are stored, and w follows from the unit length, with zero x, y and z giving
    // w = 1. The absolute value keeps the root valid when rounding pushes the sum slightly above
    // 1. The result is never negative, so the stored half must belong to a quaternion with w >= 0.
    jq.q.w = std::sqrt(std::fabs(1.0f - (jq.q.x * jq.q.x + jq.q.y * jq.q.y + jq.q.z * jq.q.z)));
    jq.t.x = c.t[0] * tScale;
    jq.t.y = c.t[1] * tScale;
    jq.t.z = c.t[2] * tScale;
    jq.w = 0.0f;
  }
}

#if defined(__SSE2__)
namespace {

// SlerpInPlace on four joints at once, lane by lane the same operations in the same order, so the
// results are bit for bit those of the scalar code. Returns false, having written nothing, when a
// lane would take a path the vector code does not follow (the sine's range reduction).
bool SlerpFour(kyQuat* q[4], const kyQuat* to[4], float t) {
  // Each load brings in one whole quaternion; only after the transpose does qx hold the four x
  // values, qy the four y values and so on.
  __m128 qx = _mm_loadu_ps(q[0]->ToFloatPtr()), qy = _mm_loadu_ps(q[1]->ToFloatPtr());
  __m128 qz = _mm_loadu_ps(q[2]->ToFloatPtr()), qw = _mm_loadu_ps(q[3]->ToFloatPtr());
  _MM_TRANSPOSE4_PS(qx, qy, qz, qw);
  __m128 tx = _mm_loadu_ps(to[0]->ToFloatPtr()), ty = _mm_loadu_ps(to[1]->ToFloatPtr());
  __m128 tz = _mm_loadu_ps(to[2]->ToFloatPtr()), tw = _mm_loadu_ps(to[3]->ToFloatPtr());
  _MM_TRANSPOSE4_PS(tx, ty, tz, tw);

  const __m128 one = _mm_set1_ps(1.0f);
  const __m128 signMask = _mm_set1_ps(-0.0f);
  const __m128 vt = _mm_set1_ps(t);
  // Lanes in which the two quaternions are equal, the vector form of the q == to test; they
  // receive the target unchanged at the end.
  const __m128 same = _mm_and_ps(_mm_and_ps(_mm_cmpeq_ps(qx, tx), _mm_cmpeq_ps(qy, ty)), _mm_and_ps(_mm_cmpeq_ps(qz, tz), _mm_cmpeq_ps(qw, tw)));

  const __m128 c = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(qx, tx), _mm_mul_ps(qy, ty)), _mm_mul_ps(qz, tz)), _mm_mul_ps(qw, tw));
  const __m128 a = _mm_andnot_ps(signMask, c);
  // Lanes that need true arc weights; the others use linear ones. Both kinds are computed for each
  // lane and the masks choose, so infinities or NaNs in a lane that does not use them do no harm.
  const __m128 arc = _mm_cmpgt_ps(_mm_sub_ps(one, a), _mm_set1_ps(1e-6f));

  const __m128 s2 = _mm_sub_ps(one, _mm_mul_ps(a, a));
  // The scalar code takes this root in double precision, so the four lanes are widened in two
  // halves to round the same way.
  const __m128d lo = _mm_div_pd(_mm_set1_pd(1.0), _mm_sqrt_pd(_mm_cvtps_pd(s2)));
  const __m128d hi = _mm_div_pd(_mm_set1_pd(1.0), _mm_sqrt_pd(_mm_cvtps_pd(_mm_movehl_ps(s2, s2))));
  const __m128 k = _mm_movelh_ps(_mm_cvtpd_ps(lo), _mm_cvtpd_ps(hi));
  const __m128 s = _mm_mul_ps(s2, k);

  // Two-argument arc tangent of (s, a), both branches, then the one each lane takes.
  const __m128 steep = _mm_cmpgt_ps(_mm_andnot_ps(signMask, s), a);
  const __m128 ratio = _mm_or_ps(_mm_and_ps(steep, _mm_div_ps(a, s)), _mm_andnot_ps(steep, _mm_div_ps(s, a)));
  const __m128 r2 = _mm_mul_ps(ratio, ratio);
  __m128 p = _mm_set1_ps(0.00286622578f);
  p = _mm_add_ps(_mm_set1_ps(-0.0161657371f), _mm_mul_ps(r2, p));
  p = _mm_add_ps(_mm_set1_ps(0.0429096147f), _mm_mul_ps(r2, p));
  p = _mm_add_ps(_mm_set1_ps(-0.0752896369f), _mm_mul_ps(r2, p));
  p = _mm_add_ps(_mm_set1_ps(0.106562637f), _mm_mul_ps(r2, p));
  p = _mm_add_ps(_mm_set1_ps(-0.142088994f), _mm_mul_ps(r2, p));
  p = _mm_add_ps(_mm_set1_ps(0.199935511f), _mm_mul_ps(r2, p));
  p = _mm_add_ps(_mm_set1_ps(-0.333331466f), _mm_mul_ps(r2, p));
  p = _mm_add_ps(one, _mm_mul_ps(r2, p));
  const __m128 flat = _mm_mul_ps(ratio, p);
  const __m128 negFlat = _mm_xor_ps(flat, signMask);
  // The arithmetic shift spreads the sign bit over the lane, making a mask that matches the
  // sign-bit test in FastATan even for -0.0.
  const __m128 ratioNegative = _mm_castsi128_ps(_mm_srai_epi32(_mm_castps_si128(ratio), 31));
  const __m128 halfPi = _mm_set1_ps(kyMath::HALF_PI);
  const __m128 steepAngle =
      _mm_or_ps(_mm_andnot_ps(ratioNegative, _mm_add_ps(negFlat, halfPi)), _mm_and_ps(ratioNegative, _mm_sub_ps(negFlat, halfPi)));
  const __m128 ang = _mm_or_ps(_mm_and_ps(steep, steepAngle), _mm_andnot_ps(steep, flat));

  // Fast sine of both angles: only the folding about a quarter turn is done here.
  const __m128 pi = _mm_set1_ps(kyMath::PI);
  __m128 x0 = _mm_mul_ps(_mm_sub_ps(one, vt), ang);
  __m128 x1 = _mm_mul_ps(vt, ang);
  const __m128 outside = _mm_or_ps(_mm_or_ps(_mm_cmplt_ps(x0, _mm_setzero_ps()), _mm_cmpge_ps(x0, pi)),
                                   _mm_or_ps(_mm_cmplt_ps(x1, _mm_setzero_ps()), _mm_cmpge_ps(x1, pi)));
  // Only lanes that will use the sine can force a refusal; equal and nearly equal lanes may hold
  // meaningless angles here. Nothing has been stored yet, so the caller can repeat the group from
  // unchanged input.
  if (_mm_movemask_ps(_mm_and_ps(_mm_andnot_ps(same, arc), outside)) != 0) return false;
  auto sinPoly = [&](__m128 x) {
    const __m128 folded = _mm_cmpgt_ps(x, halfPi);
    x = _mm_or_ps(_mm_and_ps(folded, _mm_sub_ps(pi, x)), _mm_andnot_ps(folded, x));
    const __m128 x2 = _mm_mul_ps(x, x);
    __m128 r = _mm_set1_ps(-2.39000002e-8f);
    r = _mm_add_ps(_mm_set1_ps(2.75260004e-6f), _mm_mul_ps(x2, r));
    r = _mm_add_ps(_mm_set1_ps(-0.000198409005f), _mm_mul_ps(x2, r));
    r = _mm_add_ps(_mm_set1_ps(0.00833333191f), _mm_mul_ps(x2, r));
    r = _mm_add_ps(_mm_set1_ps(-0.166666672f), _mm_mul_ps(x2, r));
    r = _mm_add_ps(one, _mm_mul_ps(x2, r));
    return _mm_mul_ps(x, r);
  };
  __m128 scale0 = _mm_or_ps(_mm_and_ps(arc, _mm_mul_ps(sinPoly(x0), k)), _mm_andnot_ps(arc, _mm_sub_ps(one, vt)));
  __m128 scale1 = _mm_or_ps(_mm_and_ps(arc, _mm_mul_ps(sinPoly(x1), k)), _mm_andnot_ps(arc, vt));
  // Flips the sign bit only in lanes with a negative dot product, the vector form of scale1 =
  // -scale1.
  scale1 = _mm_xor_ps(scale1, _mm_and_ps(_mm_cmplt_ps(c, _mm_setzero_ps()), signMask));

  __m128 rx = _mm_add_ps(_mm_mul_ps(scale0, qx), _mm_mul_ps(scale1, tx));
  __m128 ry = _mm_add_ps(_mm_mul_ps(scale0, qy), _mm_mul_ps(scale1, ty));
  __m128 rz = _mm_add_ps(_mm_mul_ps(scale0, qz), _mm_mul_ps(scale1, tz));
  __m128 rw = _mm_add_ps(_mm_mul_ps(scale0, qw), _mm_mul_ps(scale1, tw));
  rx = _mm_or_ps(_mm_and_ps(same, tx), _mm_andnot_ps(same, rx));
  ry = _mm_or_ps(_mm_and_ps(same, ty), _mm_andnot_ps(same, ry));
  rz = _mm_or_ps(_mm_and_ps(same, tz), _mm_andnot_ps(same, rz));
  rw = _mm_or_ps(_mm_and_ps(same, tw), _mm_andnot_ps(same, rw));
  _MM_TRANSPOSE4_PS(rx, ry, rz, rw);
  // The four stores would overwrite each other if two pointers in q were the same, so the caller
  // must pass distinct joints.
  _mm_storeu_ps(q[0]->ToFloatPtr(), rx);
  _mm_storeu_ps(q[1]->ToFloatPtr(), ry);
  _mm_storeu_ps(q[2]->ToFloatPtr(), rz);
  _mm_storeu_ps(q[3]->ToFloatPtr(), rw);
  return true;
}

}  // namespace
#endif

void kySIMD_Generic::BlendJoints(kyJointQuat* joints, const kyJointQuat* blendJoints, const float lerp, const int* index,
                                 const int numJoints) {
  int k = 0;
#if defined(__SSE2__)
  // The vector path has no early exits for the ends, so a lerp of 0 or below, or 1 or above, goes
  // straight to the scalar loop.
  if (lerp > 0.0f && lerp < 1.0f) {
    for (; k + 4 <= numJoints; k += 4) {
      const int* j = index + k;
      // A joint listed twice in a group must see its first blend: leave such groups to the scalar loop.
      if (j[0] == j[1] || j[0] == j[2] || j[0] == j[3] || j[1] == j[2] || j[1] == j[3] || j[2] == j[3]) break;
      kyQuat* q[4] = {&joints[j[0]].q, &joints[j[1]].q, &joints[j[2]].q, &joints[j[3]].q};
      const kyQuat* to[4] = {&blendJoints[j[0]].q, &blendJoints[j[1]].q, &blendJoints[j[2]].q, &blendJoints[j[3]].q};
      // After a refusal k still points at this group's first joint, so the scalar loop takes over
      // there and finishes the whole rest of the list, not just this group.
      if (!SlerpFour(q, to, lerp)) break;
      // Translations wait until the rotations have succeeded; blended before a refusal, they would
      // be blended again by the scalar loop.
      for (int l = 0; l < 4; ++l) joints[j[l]].t.Lerp(joints[j[l]].t, blendJoints[j[l]].t, lerp);
    }
  }
#endif
  // Also takes the remainder that does not fill a group: with 10 joints and no early break, two
  // groups cover 8 and this loop does the last 2.
  for (; k < numJoints; ++k) {
    const int j = index[k];
    SlerpInPlace(joints[j].q, blendJoints[j].q, lerp);
    joints[j].t.Lerp(joints[j].t, blendJoints[j].t, lerp);
  }
}

void kySIMD_Generic::BlendJointsFast(kyJointQuat* joints, const kyJointQuat* blendJoints, const float lerp, const int* index,
                                     const int numJoints) {
  // Runs strictly in list order, so a repeated joint starts its second blend from the first
  // result.
  for (int k = 0; k < numJoints; ++k) {
    const int j = index[k];
    joints[j].q.Lerp(joints[j].q, blendJoints[j].q, lerp);
    joints[j].t.Lerp(joints[j].t, blendJoints[j].t, lerp);
  }
}

void kySIMD_Generic::ConvertJointQuatsToJointMats(kyJointMat* jointMats, const kyJointQuat* jointQuats, const int numJoints) {
  for (int i = 0; i < numJoints; ++i) {
    const kyQuat& q = jointQuats[i].q;
    const kyVec3& t = jointQuats[i].t;
    float* m = jointMats[i].mat;
    // Doubling each component once saves the factor 2 in the products below.
    const float x2 = q.x + q.x, y2 = q.y + q.y, z2 = q.z + q.z;
    m[0] = 1.0f - q.y * y2 - q.z * z2;
    // The sign of the w terms sets the direction of rotation and must agree with the differences
    // taken in ConvertJointMatsToJointQuats. For z = w = 0.7071, m[1] is 1 and m[4] is -1.
    m[1] = q.x * y2 + q.w * z2;
    m[2] = q.x * z2 - q.w * y2;
    m[3] = t.x;
    m[4] = q.x * y2 - q.w * z2;
    m[5] = 1.0f - q.x * x2 - q.z * z2;
    m[6] = q.y * z2 + q.w * x2;
    m[7] = t.y;
    m[8] = q.x * z2 + q.w * y2;
    m[9] = q.y * z2 - q.w * x2;
    m[10] = 1.0f - q.x * x2 - q.y * y2;
    m[11] = t.z;
  }
}

// The diagonal decides which quaternion component is large enough to divide by; the others follow
// from sums or differences of mirrored entries. Dividing by a component near 0 would magnify
// rounding errors, hence the four cases.
void kySIMD_Generic::ConvertJointMatsToJointQuats(kyJointQuat* jointQuats, const kyJointMat* jointMats, const int numJoints) {
  for (int i = 0; i < numJoints; ++i) {
    const float* m = jointMats[i].mat;
    auto R = [m](int r, int c) { return m[4 * r + c]; };
    kyQuat& q = jointQuats[i].q;
    const float tr = R(2, 2) + (R(0, 0) + R(1, 1));
    // A positive trace means w is more than one half. The identity has trace 3, so v = 4, s = 0.25
    // and w = 1, and the differences leave x, y and z at 0.
    if (tr > 0.0f) {
      const float v = tr + 1.0f;
      const float s = (1.0f / std::sqrt(v)) * 0.5f;
      q.w = v * s;
      q.z = (R(0, 1) - R(1, 0)) * s;
      q.y = (R(2, 0) - R(0, 2)) * s;
      q.x = (R(1, 2) - R(2, 1)) * s;
    } else if (R(0, 0) > R(1, 1) && R(0, 0) > R(2, 2)) {
      const float v = R(0, 0) - R(1, 1) - R(2, 2) + 1.0f;
      const float s = (1.0f / std::sqrt(v)) * 0.5f;
      q.x = v * s;
      q.y = (R(0, 1) + R(1, 0)) * s;
      q.z = (R(2, 0) + R(0, 2)) * s;
      q.w = (R(1, 2) - R(2, 1)) * s;
    } else if (R(1, 1) > R(2, 2)) {
      const float v = R(1, 1) - R(0, 0) - R(2, 2) + 1.0f;
      const float s = (1.0f / std::sqrt(v)) * 0.5f;
      q.y = v * s;
      q.x = (R(0, 1) + R(1, 0)) * s;
      q.w = (R(2, 0) - R(0, 2)) * s;
      q.z = (R(1, 2) + R(2, 1)) * s;
    } else {
      const float v = R(2, 2) - R(0, 0) - R(1, 1) + 1.0f;
      const float s = (1.0f / std::sqrt(v)) * 0.5f;
      q.z = v * s;
      q.w = (R(0, 1) - R(1, 0)) * s;
      q.x = (R(2, 0) + R(0, 2)) * s;
      q.y = (R(1, 2) + R(2, 1)) * s;
    }
    jointQuats[i].t.Set(m[3], m[7], m[11]);
    jointQuats[i].w = 0.0f;
  }
}

void kySIMD_Generic::TransformJoints(kyJointMat* jointMats, const int* parents, const int firstJoint, const int lastJoint) {
  // Going upwards means a parent in the range is already finished when its child needs it. With
  // parents 0 and 1 for joints 1 and 2, joint 2 becomes (J0 * J1) * J2. A parent before firstJoint
  // is used as it stands, so it must be finished beforehand.
  for (int i = firstJoint; i <= lastJoint; ++i) {
    jointMats[i] = jointMats[parents[i]] * jointMats[i];
  }
}

void kySIMD_Generic::UntransformJoints(kyJointMat* jointMats, const int* parents, const int firstJoint, const int lastJoint) {
  // Going downwards leaves each parent in its combined form until its children have been divided
  // by it; an upward loop would use parents that were already changed back.
  for (int i = lastJoint; i >= firstJoint; --i) {
    jointMats[i] = jointMats[parents[i]].InverseRigid() * jointMats[i];
  }
}

void kySIMD_Generic::MultiplyJoints(kyJointMat* result, const kyJointMat* joints1, const kyJointMat* joints2, const int numJoints) {
  for (int i = 0; i < numJoints; ++i) {
    result[i] = joints1[i] * joints2[i];
  }
}

//===================== skinning =====================

#if defined(__SSE2__)
namespace {

// The three row products of J and w.
inline void RowProducts(const float* m, const kyVec4& w, __m128& p0, __m128& p1, __m128& p2) {
  // The unaligned load lets the vectors and matrices sit at addresses that are not multiples of
  // 16.
  const __m128 v = _mm_loadu_ps(w.ToFloatPtr());
  p0 = _mm_mul_ps(_mm_loadu_ps(m), v);
  p1 = _mm_mul_ps(_mm_loadu_ps(m + 4), v);
  p2 = _mm_mul_ps(_mm_loadu_ps(m + 8), v);
}

// The same, added lane by lane to a vertex's running row sums.
inline void AddRowProducts(const float* m, const kyVec4& w, __m128& p0, __m128& p1, __m128& p2) {
  const __m128 v = _mm_loadu_ps(w.ToFloatPtr());
  p0 = _mm_add_ps(p0, _mm_mul_ps(_mm_loadu_ps(m), v));
  p1 = _mm_add_ps(p1, _mm_mul_ps(_mm_loadu_ps(m + 4), v));
  p2 = _mm_add_ps(p2, _mm_mul_ps(_mm_loadu_ps(m + 8), v));
}

// The horizontal sums of the three rows in lanes 0 to 2, pairing lanes 0 with 2 and 1 with 3.
inline __m128 RowSums(__m128 p0, __m128 p1, __m128 p2) {
  // For p0 = (1, 2, 3, 4) the sum is formed as (1 + 3) + (2 + 4) = 10. Lane 3 of the result
  // repeats row 2 and is not meant for use.
  const __m128 u01 = _mm_add_ps(_mm_unpacklo_ps(p0, p1), _mm_unpackhi_ps(p0, p1));
  const __m128 u22 = _mm_add_ps(_mm_unpacklo_ps(p2, p2), _mm_unpackhi_ps(p2, p2));
  return _mm_add_ps(_mm_movelh_ps(u01, u22), _mm_movehl_ps(u22, u01));
}

}  // namespace
#endif

// The weights of a vertex are summed per matrix entry before the one horizontal sum of each row,
// so a vertex of four weights costs four multiplies of the rows and one reduction; the result is
// that of the record-by-record sum to rounding.
void kySIMD_Generic::TransformVerts(kyDrawVert* verts, const int numVerts, const kyJointMat* joints, const kyVec4* weights,
                                    const skinWeight* index, const int /*numWeights*/) {
  // Runs over the records of all vertices without a reset, which keeps index[r] and weights[r] in
  // step. Each vertex must have at least one record.
  int r = 0;
  for (int i = 0; i < numVerts; ++i) {
#if defined(__SSE2__)
    __m128 p0, p1, p2;
    RowProducts(JointAt(joints, index[r].jointOffset).mat, weights[r], p0, p1, p2);
    // A step of 12 marks the last record of a vertex. With weights 0.75 and 0.25 on the point (2,
    // 0, 0), the vectors are (1.5, 0, 0, 0.75) and (0.5, 0, 0, 0.25); if the first joint is the
    // identity and the second moves by 4 along x, the sum is 1.5 + 0.5 + 1 = 3.
    while (index[r].nextVertexStep != 12) {
      ++r;
      AddRowProducts(JointAt(joints, index[r].jointOffset).mat, weights[r], p0, p1, p2);
    }
    // x and y in one 8-byte store, z alone: the colour after the position is not touched.
    const __m128 v = RowSums(p0, p1, p2);
    float* position = verts[i].position.ToFloatPtr();
    _mm_storel_pi(reinterpret_cast<__m64*>(position), v);
    // The high-to-low move brings lane 2, the z value, down to lane 0, the only lane this store
    // writes.
    _mm_store_ss(position + 2, _mm_movehl_ps(v, v));
#else
    kyVec3 v = TransformVec4(JointAt(joints, index[r].jointOffset).mat, weights[r]);
    while (index[r].nextVertexStep != 12) {
      ++r;
      v += TransformVec4(JointAt(joints, index[r].jointOffset).mat, weights[r]);
    }
    verts[i].position = v;
#endif
    ++r;
  }
}

void kySIMD_Generic::TransformShadowVerts(kyDrawVert* verts, const int numVerts, const kyJointMat* joints, const kyDrawVert* base,
                                          const skinWeight* index, const int /*numWeights*/) {
  const skinWeight* w = index;
  for (int i = 0; i < numVerts; ++i) {
    verts[i].position = TransformPoint(JointAt(joints, w->jointOffset).mat, base[i].position);
    // Jumps over any further records of this vertex, so their joints have no influence here.
    w = NextRecord(w, w->nextVertexStep);
  }
}

void kySIMD_Generic::TransformShadowVerts(kyDrawVert* verts, const int numVerts, const kyJointMat* joints, const kyDrawVert* base,
                                          const short* jointOffsets, const int /*numOffsets*/) {
  for (int i = 0; i < numVerts; ++i) {
    // Vertex i uses entry i directly, with no chain of records to follow.
    verts[i].position = TransformPoint(JointAt(joints, jointOffsets[i]).mat, base[i].position);
  }
}

void kySIMD_Generic::TransformShadowVerts(shadowCache_t* verts, const int numVerts, const kyJointMat* joints, const kyDrawVert* base,
                                          const short* jointOffsets, const int /*numOffsets*/) {
  for (int i = 0; i < numVerts; ++i) {
    verts[i].position = TransformPoint(JointAt(joints, jointOffsets[i]).mat, base[i].position);
  }
}

void kySIMD_Generic::TransformPackedVerts(kyDrawVert* verts, const int numVerts, const kyJointMat* joints, const kyVec4* bases,
                                          const skinWeight* index, const int /*numWeights*/) {
  int r = 0;
  for (int i = 0; i < numVerts; ++i) {
    // Sum the weighted joints first, then transform the three vectors once.
    float blended[12];
    {
      // The first record sets the twelve sums and the later ones add to them, so no clearing pass
      // is needed.
      const float* m = JointAt(joints, index[r].jointOffset).mat;
      const float wt = index[r].weight;
      for (int k = 0; k < 12; ++k) blended[k] = wt * m[k];
    }
    while (index[r].nextVertexStep != 12) {
      ++r;
      const float* m = JointAt(joints, index[r].jointOffset).mat;
      const float wt = index[r].weight;
      for (int k = 0; k < 12; ++k) blended[k] += wt * m[k];
    }
    // The inner loop stops on the vertex's last record, so this moves on to the first record of
    // the next vertex.
    ++r;
    kyDrawVert& v = verts[i];
    // The w of each base vector decides how much translation it receives: 1 for the position and 0
    // for the two directions, which must not move with the joint.
    v.position = TransformVec4(blended, bases[3 * i]);
    // A blend of rotations is not a rotation: bring the directions back to unit length before packing.
    kyVec3 n = TransformVec4(blended, bases[3 * i + 1]);
    kyVec3 t = TransformVec4(blended, bases[3 * i + 2]);
    n.Normalize();
    t.Normalize();
    PackNormal(v, n);
    PackTangent(v, t);
  }
}

void kySIMD_Generic::TransformPackedVertsRigid(kyDrawVert* verts, const int numVerts, const kyJointMat* joints, const kyVec4* bases,
                                               const skinWeight* index, const int /*numWeights*/) {
  const skinWeight* w = index;
  for (int i = 0; i < numVerts; ++i) {
    const float* m = JointAt(joints, w->jointOffset).mat;
    kyDrawVert& v = verts[i];
    v.position = TransformVec4(m, bases[3 * i]);
    // A single joint that is a pure rotation keeps lengths, so unlike the blended version this one
    // packs the directions without normalizing them.
    PackNormal(v, TransformVec4(m, bases[3 * i + 1]));
    PackTangent(v, TransformVec4(m, bases[3 * i + 2]));
    w = NextRecord(w, w->nextVertexStep);
  }
}

//===================== tangents =====================

void kySIMD_Generic::DeriveUnsmoothedTangents(kyDrawVert* verts, const dominantTri_t* dominantTris, const int numVerts) {
  for (int i = 0; i < numVerts; ++i) {
    kyDrawVert& v = verts[i];
    const dominantTri_t& dt = dominantTris[i];
    const kyDrawVert& a = verts[dt.vert2];
    const kyDrawVert& b = verts[dt.vert3];

    const kyVec3 d0 = a.position - v.position;
    const kyVec3 d1 = b.position - v.position;
    const float vt = v.GetTexCoordT();
    const float dt1 = a.GetTexCoordT() - vt;
    const float dt2 = b.GetTexCoordT() - vt;

    // The same d1 x d0 order as in the triangle planes, so vertex normals and plane normals point
    // to the same side when the scale is positive.
    kyVec3 n(d0.z * d1.y - d0.y * d1.z, d0.x * d1.z - d0.z * d1.x, d0.y * d1.x - d0.x * d1.y);
    // There is no normalization here: unit length depends on normalizationScale holding the right
    // factors for this triangle, with entry 2 for the normal, 0 for the tangent and 1 for the
    // bitangent.
    n *= dt.normalizationScale[2];
    // Weighting the edges by each other's T difference cancels the change in T, so the tangent
    // runs along constant T. With d0 = (1, 0, 0), d1 = (0, 1, 0), dt1 = 0 and dt2 = 1 it is (1, 0,
    // 0).
    kyVec3 tan(d0.x * dt2 - d1.x * dt1, d0.y * dt2 - d1.y * dt1, d0.z * dt2 - d1.z * dt1);
    tan *= dt.normalizationScale[0];

    PackNormal(v, n);
    PackTangent(v, tan);

    // The packed values are read back so that the sign is judged against the same rounded
    // directions that a reader of the vertex would rebuild.
    const kyVec3 N = UnpackDirection(v.packedNormal[0], v.packedNormal[1], v.normalSign);
    const kyVec3 T = UnpackDirection(v.packedTangent[0], v.packedTangent[1], v.tangentSign);
    // This is tan x n, the reverse of the N x T it is compared with, so the outcome rests on the
    // sign of normalizationScale[1].
    kyVec3 bt(tan.y * n.z - tan.z * n.y, tan.z * n.x - tan.x * n.z, tan.x * n.y - tan.y * n.x);
    bt *= dt.normalizationScale[1];
    // A positive scale entry 1 normally ends up as 0 and a negative one as 2, in the same 0 or 2
    // encoding that UnpackDirection uses for z. A dot product of exactly 0 gives 0.
    v.bitangentSign = (bt * N.Cross(T)) > 0.0f ? 2 : 0;
  }
}
