// The table-driven and polynomial approximations of kyMath, packed small floats and the triangle helpers.
#include "corelib/math/Math.h"

#include "corelib/Lib.h"
#include "corelib/host/Sys.h"
#include "corelib/math/Vector.h"

// Implements fast approximations that shrink the argument to a short range, evaluate a small
// polynomial or ratio there and undo the reduction, together with float packing, seeding and
// triangle helpers. Init() must fill the table before Sqrt16() is used, since the square root
// takes its first estimate from it. Pow16() chains Log16() and Exp16(), and the arc functions
// share two polynomials. The random seed is the one piece of state changed after start-up, and it
// moves by atomic exchange.
uint32_t kyMath::rsqrtTable[512];
bool kyMath::initialized = false;
// Starting from 0, the first draw moves the seed to 2531011 and returns 2531011 >> 17 = 19, so the
// sequence repeats from run to run until ReseedRandom() is called.
int32_t kyMath::randomSeed = 0;

void kyMath::Init() {
  for (uint32_t i = 0; i < 512; ++i) {
    // Bit 8 of i becomes the exponent's lowest bit, its low eight bits the top of the mantissa.
    float f = BitsToFloat((i << 15) | 0x3F000000u);
    float r = 1.0f / std::sqrt(f);
    // Keeps just the top eight mantissa bits; Sqrt16() supplies the exponent. For i = 0, f is 0.5,
    // r is 1.41421 (0x3FB504F3) and the entry is 0x350000.
    rsqrtTable[i] = (FloatToBits(r) + 0x2000u) & 0x007F8000u;
  }
  // For 1.0 the rule above rounds to 0, which would halve the estimate.
  rsqrtTable[256] = 0x007F8000u;
  initialized = true;
}

// The index joins the lowest exponent bit with eight mantissa bits, and halving the exponent gives
// the scale of 1 / sqrt(x). For x = 4 the index is 256 and the exponent (380 - 129) >> 1 = 125, so
// the estimate is 0.49902. One Newton step makes it 0.499997, and x * y returns about 1.99999.
// Zero returns 0 because the estimate stays finite.
float kyMath::Sqrt16(float x) {
  uint32_t b = FloatToBits(x);
  int e = static_cast<int>((b >> 23) & 0xFF);
  uint32_t est = rsqrtTable[(b >> 15) & 0x1FF] | (static_cast<uint32_t>((380 - e) >> 1) << 23);
  float y = BitsToFloat(est);
  y = y * (1.5f - 0.5f * x * y * y);
  return x * y;
}

// Wraps the angle into one turn, then folds it into -PI/2..PI/2, where the polynomial holds. For
// example 2.5 becomes PI - 2.5 = 0.6416, and 5 becomes 5 - TWO_PI = -1.2832, each with the same
// sine.
float kyMath::Sin16(float a) {
  if (a < 0.0f || a >= TWO_PI) {
    float n = std::floor(a / TWO_PI);
    a -= n * TWO_PI;
  }
  if (a < PI) {
    if (a > HALF_PI) {
      a = PI - a;
    }
  } else {
    if (a > PI + HALF_PI) {
      a = a - TWO_PI;
    } else {
      a = PI - a;
    }
  }
  float s = a * a;
  return a * (1.0f + s * (-0.166666672f + s * (0.00833333191f + s * (-0.000198409005f + s * (2.75260004e-6f + s * (-2.39000002e-8f))))));
}

float kyMath::Cos16(float a) {
  if (a < 0.0f || a >= TWO_PI) {
    float n = std::floor(a / TWO_PI);
    a -= n * TWO_PI;
  }
  // The fold a -> PI - a keeps the sine but negates the cosine, so d carries the sign. For 2.5 the
  // angle becomes 0.6416 and d = -1, giving -0.801.
  float d;
  if (a < PI) {
    if (a > HALF_PI) {
      a = PI - a;
      d = -1.0f;
    } else {
      d = 1.0f;
    }
  } else {
    if (a > PI + HALF_PI) {
      a = a - TWO_PI;
      d = 1.0f;
    } else {
      a = PI - a;
      d = -1.0f;
    }
  }
  float s = a * a;
  return d * (1.0f + s * (-0.5f + s * (0.0416666418f + s * (-0.00138883968f + s * (2.47609005e-5f + s * (-2.60500002e-7f))))));
}

void kyMath::SinCos16(float a, float& s, float& c) {
  s = Sin16(a);
  c = Cos16(a);
}

// Tangent repeats every PI. Angles beyond a quarter turn of PI/4 from zero use tan(a) = 1 /
// tan(PI/2 - a), which keeps the polynomial within -PI/4..PI/4: 1.2 becomes 0.3708 with tangent
// 0.3888, and the reciprocal is 2.572.
float kyMath::Tan16(float a) {
  if (a < 0.0f || a >= PI) {
    float n = std::floor(a / PI);
    a -= n * PI;
  }
  bool reciprocal = false;
  if (a < HALF_PI) {
    if (a > QUARTER_PI) {
      a = HALF_PI - a;
      reciprocal = true;
    }
  } else {
    if (a > QUARTER_PI + HALF_PI) {
      a = a - PI;
    } else {
      a = HALF_PI - a;
      reciprocal = true;
    }
  }
  float s = a * a;
  float t = a * (1.0f + s * (0.333331406f + s * (0.133392394f + s * (0.0533740595f + s * (0.0245650895f + s * (0.002900525f + s * 0.00951680914f))))));
  return reciprocal ? 1.0f / t : t;
}

namespace {

// For a in 0..1, sqrt(1 - a) * ArcPoly(a) approximates the arc cosine; the root carries the steep
// end near 1 that a cubic cannot follow.
float ArcPoly(float a) { return 1.57072878f + a * (-0.212114394f + a * (0.0742610022f + a * (-0.0187292993f))); }

// Takes the square of the argument: atan(a) is a * ATanPoly(a * a), meant for a within -1..1.
float ATanPoly(float s) {
  return 1.0f + s * (-0.333331466f +
                     s * (0.199935511f +
                          s * (-0.142088994f + s * (0.106562637f + s * (-0.0752896369f + s * (0.0429096147f + s * (-0.0161657371f + s * 0.00286622578f)))))));
}

}  // namespace

float kyMath::ASin16(float x) {
  if (FloatSignBit(x) == 0) {
    // Inputs at or beyond 1 return here, which also keeps the square root below from getting a
    // negative operand.
    if (x >= 1.0f) return HALF_PI;
    return HALF_PI - std::sqrt(1.0f - x) * ArcPoly(x);
  }
  if (x <= -1.0f) return -HALF_PI;
  float a = Fabs(x);
  return std::sqrt(1.0f - a) * ArcPoly(a) - HALF_PI;
}

float kyMath::ACos16(float x) {
  if (FloatSignBit(x) == 0) {
    if (x >= 1.0f) return 0.0f;
    return std::sqrt(1.0f - x) * ArcPoly(x);
  }
  if (x <= -1.0f) return PI;
  float a = Fabs(x);
  // Uses acos(x) = PI - acos(-x), so the polynomial only sees 0..1.
  return PI - std::sqrt(1.0f - a) * ArcPoly(a);
}

float kyMath::ATan16(float x) {
  if (Fabs(x) > 1.0f) {
    float a = 1.0f / x;
    float r = -(a * ATanPoly(a * a));
    // The sign bit is read instead of comparing with 0, since an infinite x makes a a signed zero
    // that must still choose between PI/2 and -PI/2.
    return FloatSignBit(a) == 0 ? r + HALF_PI : r - HALF_PI;
  }
  return x * ATanPoly(x * x);
}

// Dividing by the larger magnitude keeps the ratio within -1..1 and avoids a division by zero when
// only x is 0. At least one argument must be non-zero, as 0 / 0 is NaN.
float kyMath::ATan16(float y, float x) {
  if (Fabs(y) > Fabs(x)) {
    float a = x / y;
    float r = -(a * ATanPoly(a * a));
    return FloatSignBit(a) == 0 ? r + HALF_PI : r - HALF_PI;
  }
  float a = y / x;
  return a * ATanPoly(a * a);
}

float kyMath::Exp16(float f) {
  float u = f * 1.44269502f;
  uint32_t b = FloatToBits(u);
  int32_t s = (b >> 31) ? -1 : 0;
  int32_t e = static_cast<int32_t>((b >> 23) & 0xFF) - 127;
  int32_t m = static_cast<int32_t>((b & 0x7FFFFF) | 0x800000);
  if (e > 23) {
    // |u| >= 2^24 (or not a number): far outside the float range either way.
    if (IsNaN(u)) return u;
    return s ? 0.0f : BitsToFloat(0x7F800000u);
  }
  // Takes the floor of u from its bits. The XOR with -1 turns a truncated n into -n - 1, so -2.5
  // gives -3 and leaves a fraction of 0.5. An exact -2 also gives -3, with a fraction of 1 that
  // the next steps handle.
  int32_t i = (e >= 0 ? (m >> (23 - e)) : 0) ^ s;
  // 2^i must stay a normal float; beyond it the result saturates instead of wrapping the exponent.
  if (i > 127) return BitsToFloat(0x7F800000u);
  if (i < -126) return 0.0f;
  // Near the top of the range y * (q + p) would overflow before the division; working 2^8 lower and
  // scaling back is exact, so the result is the same as with an unbounded exponent.
  const bool high = i > 120;
  float y = BitsToFloat(static_cast<uint32_t>(i + 127 - (high ? 8 : 0)) << 23);
  u -= static_cast<float>(i);
  if (u >= 0.5f) {
    u -= 0.5f;
    y *= SQRT_TWO;
  }
  float sq = u * u;
  float p = u * (7.21528912f + sq * 0.0576900728f);
  float q = 20.818924f + sq;
  // The ratio approximates 2^u for u in 0..0.5. For f = 1, u is 1.4427, i is 1, the remainder
  // 0.4427 gives 1.35914, and doubling yields 2.71828.
  float r = y * (q + p) / (q - p);
  return high ? r * 256.0f : r;
}

float kyMath::Log16(float f) {
  uint32_t b = FloatToBits(f);
  int32_t e = static_cast<int32_t>((b >> 23) & 0xFF) - 127;
  // Forces the exponent so that y lies in 0.5..1; times SQRT_TWO it is centred on 1, and e + 0.5
  // makes up for both steps. For 8, e is 3 and y is 0.5: -0.3466 + 3.5 * 0.6931 = 2.0794. The
  // input must be positive.
  float y = BitsToFloat(b - (static_cast<uint32_t>(e + 1) << 23));
  y *= SQRT_TWO;
  y = (y - 1.0f) / (y + 1.0f);
  float s = y * y;
  return y * (2.0f + s * (0.666666627f + s * (0.400005966f + s * (0.285253823f + s * 0.237624556f)))) +
         (static_cast<float>(e) + 0.5f) * 0.693147182f;
}

float kyMath::Pow16(float x, float y) { return Exp16(y * Log16(x)); }

float kyMath::UnpackFloat(int bits, int exponentBits, int mantissaBits) {
  uint32_t i = static_cast<uint32_t>(bits);
  const int em = exponentBits + mantissaBits;
  const uint32_t magMask = (em >= 32) ? 0xFFFFFFFFu : ((1u << em) - 1u);
  if ((i & magMask) == 0) {
    return 0.0f;
  }
  uint32_t sign = (i >> em) & 1u;
  // Moves the exponent to the bias of a float. With 5 exponent and 10 mantissa bits, 0x3C00 has
  // field 15, and 15 - 16 + 128 = 127 gives 1.0. Field 0 is an ordinary exponent here, so there
  // are no denormals.
  uint32_t exponent = ((i >> mantissaBits) & ((1u << exponentBits) - 1u)) - (1u << (exponentBits - 1)) + 128u;
  uint32_t mantissa = (i & ((1u << mantissaBits) - 1u)) << (23 - mantissaBits);
  return BitsToFloat((sign << 31) | (exponent << 23) | mantissa);
}

int kyMath::PackFloat(float f, int exponentBits, int mantissaBits) {
  const int em = exponentBits + mantissaBits;
  const uint32_t signBit = 1u << em;
  const uint32_t maxBits = signBit - 1u;
  const float max = UnpackFloat(static_cast<int>(maxBits), exponentBits, mantissaBits);
  const float min = UnpackFloat(1, exponentBits, mantissaBits);
  if (f >= 0.0f) {
    if (f >= max) return static_cast<int>(maxBits);
    if (f == min) return 1;
    if (f < min) return 0;
  } else if (f < 0.0f) {
    if (f <= -max) return static_cast<int>(signBit | maxBits);
    if (f == -min) return static_cast<int>(signBit | 1u);
    if (f > -min) return 0;
  }
  uint32_t b = FloatToBits(f);
  // Extra mantissa bits are cut, not rounded. The range tests above must come first, because an
  // exponent too large for its field would spill into the sign bit. With 5 and 10 bits, -2.5 packs
  // to 0x8000 | 0x4000 | 0x100 = 0xC100.
  uint32_t r = ((b >> 31) << em) | ((((b >> 23) & 0xFFu) + (1u << (exponentBits - 1)) - 128u) << mantissaBits) |
               ((b & 0x7FFFFFu) >> (23 - mantissaBits));
  return static_cast<int>(r);
}

float kyMath::RandomInRange(const kyVec2& range) {
  return range.x + static_cast<float>(RandomValue15()) * (range.y - range.x) / 32768.0f;
}

int32_t kyMath::ReseedRandom() {
  // A plain product would leave a zero seed at zero forever; the added clock and increment move it.
  uint32_t ms = static_cast<uint32_t>(kyLib::sys->Milliseconds());
  int32_t old = __atomic_load_n(&randomSeed, __ATOMIC_RELAXED);
  int32_t next;
  do {
    // A failed exchange reloads old, so the product is taken again from the newest seed. Unsigned
    // arithmetic lets it wrap without undefined behaviour.
    next = static_cast<int32_t>(static_cast<uint32_t>(old) * ms + ms + 2531011u);
  } while (!__atomic_compare_exchange_n(&randomSeed, &old, next, true, __ATOMIC_RELAXED, __ATOMIC_RELAXED));
  return next;
}

// The result is a true area only for a unit normal; swapping two corners flips its sign.
float TriangleSignedArea(const kyVec3& normal, const kyVec3& a, const kyVec3& b, const kyVec3& c) {
  kyVec3 d1 = b - a;
  kyVec3 d2 = c - a;
  kyVec3 cr = d1.Cross(d2);
  return 0.5f * (cr * normal);
}

void BarycentricTexCoordsInt16(float out[2], const kyVec3& point, const kyVec3& normal, float area, const kyVec3 triangle[3],
                               const int16_t texCoords[6], float scale) {
  // Each area puts the point in place of one corner, and its share of the whole is that corner's
  // weight. At triangle[0], a0 equals area and the others are 0, so the result is that corner's
  // coordinates times scale. area must be non-zero and signed by the same normal, so that the
  // signs cancel.
  float a0 = TriangleSignedArea(normal, point, triangle[1], triangle[2]);
  float a1 = TriangleSignedArea(normal, triangle[0], point, triangle[2]);
  float a2 = TriangleSignedArea(normal, triangle[0], triangle[1], point);
  float k = scale / area;
  out[0] = (texCoords[0] * a0 + texCoords[2] * a1 + texCoords[4] * a2) * k;
  out[1] = (texCoords[1] * a0 + texCoords[3] * a1 + texCoords[5] * a2) * k;
}
