// Complex numbers in single precision, the value type of the polynomial root finder.
#pragma once

#include <cmath>

// Does complex arithmetic on two floats passed by value. Division, modulus and square root work
// with the ratio of the smaller part to the larger one instead of squaring the parts, which keeps
// intermediate results in float range. The compound operators are built on the binary ones, so a
// change to a binary operator reaches both forms.
class kyComplex {
public:
  // A plain local declaration leaves both parts unset; kyComplex() with parentheses zeroes them.
  kyComplex() = default;
  constexpr kyComplex(float r_, float i_) : r(r_), i(i_) {}

  kyComplex operator-() const { return kyComplex(-r, -i); }
  kyComplex operator+(const kyComplex& a) const { return kyComplex(r + a.r, i + a.i); }
  kyComplex operator-(const kyComplex& a) const { return kyComplex(r - a.r, i - a.i); }
  kyComplex operator*(const kyComplex& a) const { return kyComplex(r * a.r - i * a.i, i * a.r + r * a.i); }
  // Scaled by the larger part of the divisor so that neither square can overflow.
  kyComplex operator/(const kyComplex& a) const {
    // (1 + 2i) / (3 + 4i) takes the second branch: s = 0.75, t = 1 / 6.25 = 0.16, result 0.44 +
    // 0.08i. A zero divisor takes the first branch and yields NaN through 0 / 0.
    if (std::fabs(a.r) >= std::fabs(a.i)) {
      const float s = a.i / a.r;
      const float t = 1.0f / (a.r + s * a.i);
      return kyComplex((r + s * i) * t, (i - s * r) * t);
    }
    const float s = a.r / a.i;
    const float t = 1.0f / (s * a.r + a.i);
    return kyComplex((r * s + i) * t, (i * s - r) * t);
  }
  kyComplex operator+(float a) const { return kyComplex(r + a, i); }
  kyComplex operator-(float a) const { return kyComplex(r - a, i); }
  kyComplex operator*(float a) const { return kyComplex(r * a, i * a); }
  kyComplex operator/(float a) const {
    const float s = 1.0f / a;
    return kyComplex(r * s, i * s);
  }
  friend kyComplex operator+(float a, const kyComplex& b) { return kyComplex(a + b.r, b.i); }
  friend kyComplex operator-(float a, const kyComplex& b) { return kyComplex(a - b.r, -b.i); }
  friend kyComplex operator*(float a, const kyComplex& b) { return kyComplex(a * b.r, a * b.i); }
  friend kyComplex operator/(float a, const kyComplex& b) { return kyComplex(a, 0.0f) / b; }

  // The right side is a complete new value before it is assigned, so z *= z and z /= z work on
  // unmodified operands.
  kyComplex& operator+=(const kyComplex& a) { return *this = *this + a; }
  kyComplex& operator-=(const kyComplex& a) { return *this = *this - a; }
  kyComplex& operator*=(const kyComplex& a) { return *this = *this * a; }
  kyComplex& operator/=(const kyComplex& a) { return *this = *this / a; }
  kyComplex& operator*=(float a) { return *this = *this * a; }

  bool operator==(const kyComplex& a) const { return r == a.r && i == a.i; }
  bool operator!=(const kyComplex& a) const { return !(*this == a); }

  kyComplex Conjugate() const { return kyComplex(r, -i); }

  // The modulus without overflow of the intermediate squares.
  float Abs() const {
    const float x = std::fabs(r);
    const float y = std::fabs(i);
    // The zero tests also keep 0 / 0 out of the ratios below. For 3 + 4i, t = 0.75 and the result
    // is 4 * 1.25 = 5.
    if (r == 0.0f) return y;
    if (i == 0.0f) return x;
    if (x > y) {
      const float t = y / x;
      return x * std::sqrt(1.0f + t * t);
    }
    const float t = x / y;
    return y * std::sqrt(1.0f + t * t);
  }

  // The principal square root: its real part is never negative.
  kyComplex Sqrt() const {
    if (r == 0.0f && i == 0.0f) return kyComplex(0.0f, 0.0f);
    const float x = std::fabs(r);
    const float y = std::fabs(i);
    float w;
    // w is sqrt((|z| + |r|) / 2), the larger part of the root. For 3 + 4i, t = 0.75 and w = 2 *
    // sqrt(0.5 * 2) = 2.
    if (x >= y) {
      const float t = y / x;
      w = std::sqrt(x) * std::sqrt(0.5f * (1.0f + std::sqrt(1.0f + t * t)));
    } else {
      const float t = x / y;
      w = std::sqrt(y) * std::sqrt(0.5f * (t + std::sqrt(1.0f + t * t)));
    }
    if (w == 0.0f) return kyComplex(0.0f, 0.0f);
    // The other part follows from 2 * re * im = i. With w = 2, 3 + 4i gives 2 + 1i and -3 + 4i
    // gives 1 + 2i.
    if (r >= 0.0f) return kyComplex(w, 0.5f * i / w);
    return kyComplex(0.5f * y / w, (i >= 0.0f) ? w : -w);
  }

  float r;
  float i;
};
