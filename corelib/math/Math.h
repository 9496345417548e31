// Single-precision constants, wrappers of the standard math functions, the fast "16" approximations,
// packed small floats, the inverse-square-root table and the process-wide random generator.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

class kyVec2;
class kyVec3;

class kyMath {
public:
  static constexpr float PI = 3.14159265358979323846f;
  static constexpr float TWO_PI = 2.0f * PI;
  static constexpr float HALF_PI = 0.5f * PI;
  static constexpr float QUARTER_PI = 0.25f * PI;
  static constexpr float THREE_QUARTER_PI = 0.75f * PI;
  static constexpr float ONEFOURTH_PI = 0.25f * PI;
  static constexpr float E = 2.71828182845904523536f;
  static constexpr float SQRT_TWO = 1.41421356237309504880f;
  static constexpr float SQRT_THREE = 1.73205080756887729352f;
  static constexpr float SQRT_HALF = 0.70710678118654752440f;
  static constexpr float SQRT_THIRD = 0.57735026918962576450f;
  static constexpr float DEG2RAD = PI / 180.0f;
  static constexpr float RAD2DEG = 180.0f / PI;
  static constexpr float SEC2MS = 1000.0f;
  static constexpr float MS2SEC = 0.001f;
  // The library's "infinite" distance; not the IEEE infinity.
  static constexpr float INFINITY_F = 1e30f;
  static constexpr float FLT_EPS = 1.1920929e-7f;  // 2^-23

  // Builds the inverse-square-root table; run once by the core library's start-up.
  static void Init();

  static uint32_t rsqrtTable[512];
  static bool initialized;

  // Bit views of a float.
  static uint32_t FloatToBits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
  }
  static float BitsToFloat(uint32_t b) {
    float f;
    std::memcpy(&f, &b, 4);
    return f;
  }
  static bool IsNaN(float f) { return (FloatToBits(f) & 0x7F800000u) == 0x7F800000u && (FloatToBits(f) & 0x007FFFFFu) != 0; }
  static bool IsInf(float f) { return (FloatToBits(f) & 0x7FFFFFFFu) == 0x7F800000u; }
  static bool IsDenormal(float f) { return (FloatToBits(f) & 0x7F800000u) == 0 && (FloatToBits(f) & 0x007FFFFFu) != 0; }
  // Sign bit as 0 or 1.
  static int FloatSignBit(float f) { return static_cast<int>(FloatToBits(f) >> 31); }

  // Exact wrappers.
  static float Fabs(float f) { return BitsToFloat(FloatToBits(f) & 0x7FFFFFFFu); }
  static float Sqrt(float x) { return std::sqrt(x); }
  // Through double precision, then rounded once to float.
  static float Sqrt64(float x) { return static_cast<float>(std::sqrt(static_cast<double>(x))); }
  static float InvSqrt(float x) { return 1.0f / std::sqrt(x); }
  static float Sin(float a) { return std::sin(a); }
  static float Cos(float a) { return std::cos(a); }
  static float Tan(float a) { return std::tan(a); }
  static void SinCos(float a, float& s, float& c) {
    s = std::sin(a);
    c = std::cos(a);
  }
  static float ASin(float x) {
    if (x <= -1.0f) return -HALF_PI;
    if (x >= 1.0f) return HALF_PI;
    return std::asin(x);
  }
  static float ACos(float x) {
    if (x <= -1.0f) return PI;
    if (x >= 1.0f) return 0.0f;
    return std::acos(x);
  }
  static float ATan(float x) { return std::atan(x); }
  static float ATan(float y, float x) { return std::atan2(y, x); }
  static float Pow(float x, float y) { return std::pow(x, y); }
  static float Exp(float x) { return std::exp(x); }
  static float Log(float x) { return std::log(x); }

  // Fast approximations; angles in radians. RSqrt is inline: distance searches call it in their
  // inner loops.
  static float RSqrt(float x) {
    const int32_t i = static_cast<int32_t>(FloatToBits(x));
    const float y = BitsToFloat(static_cast<uint32_t>(0x5F3759DF - (i >> 1)));
    return y * (1.5f - 0.5f * x * y * y);
  }
  static float Sqrt16(float x);
  static float Sin16(float a);
  static float Cos16(float a);
  static void SinCos16(float a, float& s, float& c);
  static float Tan16(float a);
  static float ASin16(float x);
  static float ACos16(float x);
  static float ATan16(float x);
  // Arc tangent of y / x without quadrant correction.
  static float ATan16(float y, float x);
  // Saturates to 0 and +infinity outside the float range.
  static float Exp16(float x);
  static float Log16(float x);
  static float Pow16(float x, float y);

  // Small floats of e exponent bits (1..8) and m mantissa bits (1..23) held in the low e + m + 1 bits.
  static float UnpackFloat(int bits, int exponentBits, int mantissaBits);
  static int PackFloat(float f, int exponentBits, int mantissaBits);

  // Rounding and small helpers.
  static int Ftoi(float f) { return static_cast<int>(f); }
  static int FtoiFast(float f) { return static_cast<int>(f); }
  static float Square(float x) { return x * x; }
  static float Cube(float x) { return x * x * x; }
  static int ClampInt(int min, int max, int value) { return value < min ? min : (value > max ? max : value); }
  static float ClampFloat(float min, float max, float value) { return value < min ? min : (value > max ? max : value); }
  static float Floor(float f) { return std::floor(f); }
  static float Ceil(float f) { return std::ceil(f); }
  static float Rint(float f) { return std::floor(f + 0.5f); }
  static int IPow(int x, int y) {
    int r = 1;
    for (; y > 0; --y) r *= x;
    return r;
  }

  // The process-wide generator: seed = seed * 214013 + 2531011, 15-bit values from the top bits.
  // Threads that draw at once (the render thread spawning particles, the main thread's network
  // code) each take a step of their own: the seed moves by an atomic exchange, never torn.
  static int32_t randomSeed;
  static int RandomValue15() {
    int32_t old = __atomic_load_n(&randomSeed, __ATOMIC_RELAXED);
    int32_t next;
    do {
      next = static_cast<int32_t>(static_cast<uint32_t>(old) * 214013u + 2531011u);
    } while (!__atomic_compare_exchange_n(&randomSeed, &old, next, true, __ATOMIC_RELAXED, __ATOMIC_RELAXED));
    return static_cast<int>(static_cast<uint32_t>(next) >> 17);
  }
  static float RandomFloat(float min, float max) { return min + static_cast<float>(RandomValue15()) * (max - min) / 32768.0f; }
  // A value in [min, max]; the product is taken in 64 bits so wide spans do not overflow.
  static int RandomInt(int min, int max) {
    int64_t r = RandomValue15();
    return min + static_cast<int>((r * (static_cast<int64_t>(max) - min + 1)) >> 15);
  }
  static float RandomInRange(const kyVec2& range);
  static float RandomUnit() { return static_cast<float>(RandomValue15()) / 32768.0f; }
  // Mixes the system clock into the seed and returns it; draws nothing.
  static int32_t ReseedRandom();

  // Developer self-tests (nothing runs them): timing lines of the scalar functions and conversions
  // through the common interface, and the packed-float check on standard output.
  static void TimingTest();
  static void PackFloatTest();
};

// 0.5 * ((b - a) x (c - a)) . normal: positive for a counter-clockwise winding seen from the normal's side.
float TriangleSignedArea(const kyVec3& normal, const kyVec3& a, const kyVec3& b, const kyVec3& c);
// Texture coordinates at a point of a triangle with 16-bit per-corner coordinates (s0, t0, s1, t1, s2, t2).
void BarycentricTexCoordsInt16(float out[2], const kyVec3& point, const kyVec3& normal, float area, const kyVec3 triangle[3],
                               const int16_t texCoords[6], float scale);
