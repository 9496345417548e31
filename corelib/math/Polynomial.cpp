// Root finding of kyPolynomial: closed formulas up to the quartic, Laguerre's method with deflation above.
#include "corelib/math/Polynomial.h"

#include <alloca.h>

#include <cmath>

#include "corelib/math/Math.h"
#include "corelib/memory/Heap.h"
#include "corelib/text/Str.h"

namespace {

// Finds the roots of a polynomial whose coefficients sit in an aligned heap array. RealRoots
// divides by the leading coefficient and picks a formula by degree, the quartic leaning on the
// cubic solver for its resolvent; from degree 5 it filters what ComplexRoots returns. ComplexRoots
// runs LaguerreRefine twice per root, first on a shrinking polynomial and then on the full one.
// Storage grows through Resize, whose callers must fill the coefficients afterwards. Root finding
// needs a non-zero leading coefficient, since the degree is not lowered to skip zeros.
constexpr float ONE_THIRD = 0.333333343f;
constexpr float ONE_27TH = 0.0370370373f;

// Real cube root keeping the sign of v.
float SignedCubeRoot(float v) {
  // std::pow gives NaN for a negative base with a fractional exponent, so the root is taken of the
  // magnitude and the sign put back: -8 gives -2.
  const float c = std::pow(std::fabs(v), ONE_THIRD);
  return v < 0.0f ? -c : c;
}

// Real roots of x^3 + a x^2 + b x + c by Cardano's formulas: 3 or 1 roots written.
int MonicCubicRoots(float a, float b, float c, float* roots) {
  // Substituting x = t - a/3 leaves t^3 + p t + q. The shift s is taken off each root at the end,
  // and the sign of D decides how many real roots there are.
  const float q = (2.0f * a * a * a - 9.0f * a * b + 27.0f * c) * ONE_27TH;
  const float p = (3.0f * b - a * a) * ONE_THIRD;
  const float D = q * q / 4.0f + p * p * p * ONE_27TH;
  const float h = q / 2.0f;
  const float s = a * ONE_THIRD;
  if (D < 0.0f) {
    // D < 0 forces p < 0, so the square root in r is real. g lies between 0 and 60 degrees, which
    // makes roots[0] the largest; the output is not ascending: x^3 - 7x + 6 gives 2, -3, 1.
    const float g = std::atan2(std::sqrt(-D), -h) * ONE_THIRD;
    const float r = std::sqrt(-p / 3.0f);
    const float cg = std::cos(g);
    const float sg = std::sin(g);
    roots[0] = 2.0f * r * cg - s;
    roots[1] = -r * (cg + kyMath::SQRT_THREE * sg) - s;
    roots[2] = -r * (cg - kyMath::SQRT_THREE * sg) - s;
    return 3;
  }
  if (D > 0.0f) {
    const float sd = std::sqrt(D);
    roots[0] = SignedCubeRoot(sd - h) + SignedCubeRoot(-h - sd) - s;
    return 1;
  }
  // D = 0 means a repeated root, written as often as it occurs: x^3 - 3x + 2 has h = 1 and u = -1,
  // giving -2, 1, 1.
  const float u = -SignedCubeRoot(h);
  roots[0] = 2.0f * u - s;
  roots[1] = -u - s;
  roots[2] = -u - s;
  return 3;
}

}  // namespace

kyPolynomial::kyPolynomial(int d) : degree(-1), allocated(0), coefficient(nullptr) { Zero(d); }

// Arguments run from the constant term upwards, so (4, -5) is 4 - 5x.
kyPolynomial::kyPolynomial(float c0, float c1) : kyPolynomial(1) {
  coefficient[0] = c0;
  coefficient[1] = c1;
}

kyPolynomial::kyPolynomial(float c0, float c1, float c2) : kyPolynomial(2) {
  coefficient[0] = c0;
  coefficient[1] = c1;
  coefficient[2] = c2;
}

kyPolynomial::kyPolynomial(float c0, float c1, float c2, float c3) : kyPolynomial(3) {
  coefficient[0] = c0;
  coefficient[1] = c1;
  coefficient[2] = c2;
  coefficient[3] = c3;
}

kyPolynomial::kyPolynomial(float c0, float c1, float c2, float c3, float c4) : kyPolynomial(4) {
  coefficient[0] = c0;
  coefficient[1] = c1;
  coefficient[2] = c2;
  coefficient[3] = c3;
  coefficient[4] = c4;
}

// Starts as an empty polynomial because operator= goes through Resize, which reads allocated and
// may free coefficient.
kyPolynomial::kyPolynomial(const kyPolynomial& p) : degree(-1), allocated(0), coefficient(nullptr) { *this = p; }

kyPolynomial::~kyPolynomial() { Mem_FreeAligned(coefficient); }

void kyPolynomial::Resize(int d) {
  // Rounds d + 1 up to a multiple of four floats: degree 4 takes 8, degree -1 takes none. A lower
  // degree keeps the larger block.
  const int need = (d + 1 + 3) & ~3;
  if (need > allocated) {
    Mem_FreeAligned(coefficient);
    coefficient = static_cast<float*>(Mem_AllocAligned(need * static_cast<int>(sizeof(float)), 16));
    allocated = need;
  }
  degree = d;
}

kyPolynomial& kyPolynomial::operator=(const kyPolynomial& p) {
  if (this == &p) return *this;
  Resize(p.degree);
  for (int k = 0; k <= degree; k++) coefficient[k] = p.coefficient[k];
  return *this;
}

void kyPolynomial::Zero(int d) {
  Resize(d);
  for (int k = 0; k <= degree; k++) coefficient[k] = 0.0f;
}

float kyPolynomial::GetValue(float x) const {
  if (degree < 0) return 0.0f;
  float y = coefficient[degree];
  // For 3 + 4x - 5x^2 at x = 2, y runs through -5, -6 and -9.
  for (int k = degree - 1; k >= 0; k--) y = y * x + coefficient[k];
  return y;
}

const char* kyPolynomial::ToString(int precision) const {
  return kyStr::FloatArrayToString(coefficient, degree + 1, precision);
}

int kyPolynomial::RealRoots(float* roots) const {
  const float* c = coefficient;
  switch (degree) {
    case 0:
    case -1:
      return 0;
    case 1:
      roots[0] = -c[0] / c[1];
      return 1;
    case 2: {
      float b = c[1];
      float cc = c[0];
      // The formula below expects a leading 1: 2x^2 - 6x + 4 becomes b = -3, cc = 2, so ds = 1 and
      // the roots are 1 and 2.
      if (c[2] != 1.0f) {
        const float inv = 1.0f / c[2];
        b = c[1] * inv;
        cc = c[0] * inv;
      }
      const float ds = b * b - 4.0f * cc;
      if (ds < 0.0f) return 0;
      if (ds > 0.0f) {
        const float sq = std::sqrt(ds);
        roots[0] = (-b - sq) / 2.0f;
        roots[1] = (sq - b) / 2.0f;
        return 2;
      }
      // A double root is reported once here, whereas the cubic and quartic cases write it
      // repeatedly.
      roots[0] = -b / 2.0f;
      return 1;
    }
    case 3: {
      float a = c[2], b = c[1], cc = c[0];
      if (c[3] != 1.0f) {
        const float inv = 1.0f / c[3];
        a = c[2] * inv;
        b = c[1] * inv;
        cc = c[0] * inv;
      }
      return MonicCubicRoots(a, b, cc, roots);
    }
    case 4: {
      float k3 = c[3], k2 = c[2], k1 = c[1], k0 = c[0];
      if (c[4] != 1.0f) {
        const float inv = 1.0f / c[4];
        k3 = c[3] * inv;
        k2 = c[2] * inv;
        k1 = c[1] * inv;
        k0 = c[0] * inv;
      }
      // One real root of the resolvent cubic.
      float cubic[3];
      MonicCubicRoots(-k2, k1 * k3 - 4.0f * k0, 4.0f * k0 * k2 - k1 * k1 - k0 * k3 * k3, cubic);
      // Each branch of MonicCubicRoots fills cubic[0], and with three distinct real roots it is
      // the largest, which favours a non-negative w.
      const float y = cubic[0];
      const float w = y + k3 * k3 / 4.0f - k2;
      const float a0 = -k3 / 4.0f;
      int n = 0;
      if (w < 0.0f) return 0;
      if (w > 0.0f) {
        // R splits the quartic into two quadratics, one per sign of f. For x^4 - 5x^2 + 4, y = 4
        // and w = 9, so R = 3, e = 1, f = 0 and the roots come out as 2, 1, -1, -2.
        const float R = std::sqrt(w);
        const float e = 0.75f * k3 * k3 - R * R - 2.0f * k2;
        const float f = (4.0f * k3 * k2 - 8.0f * k1 - k3 * k3 * k3) / (4.0f * R);
        if (e + f >= 0.0f) {
          const float t = std::sqrt(e + f);
          roots[n++] = a0 + (R + t) / 2.0f;
          roots[n++] = a0 + (R - t) / 2.0f;
        }
        if (e - f >= 0.0f) {
          const float t = std::sqrt(e - f);
          roots[n++] = a0 + (t - R) / 2.0f;
          roots[n++] = a0 - (R + t) / 2.0f;
        }
        return n;
      }
      // With R = 0, f would divide by zero, so g is taken from y instead: x^4 - 1 has y = 0, ds =
      // 4, g = 4, e = 0 and yields 1 and -1.
      const float ds = y * y - 4.0f * k0;
      if (ds < 0.0f) return 0;
      const float g = 2.0f * std::sqrt(ds);
      const float e = 0.75f * k3 * k3 - 2.0f * k2;
      if (e + g >= 0.0f) {
        const float t = std::sqrt(e + g);
        roots[n++] = a0 + t / 2.0f;
        roots[n++] = a0 - t / 2.0f;
      }
      if (e - g >= 0.0f) {
        const float t = std::sqrt(e - g);
        roots[n++] = a0 + t / 2.0f;
        roots[n++] = a0 - t / 2.0f;
      }
      return n;
    }
    default: {
      kyComplex* complexRoots = static_cast<kyComplex*>(alloca(degree * sizeof(kyComplex)));
      const int count = ComplexRoots(complexRoots);
      int n = 0;
      for (int k = 0; k < count; k++) {
        // The exact test relies on ComplexRoots having set negligible imaginary parts to 0.
        if (complexRoots[k].i == 0.0f) roots[n++] = complexRoots[k].r;
      }
      return n;
    }
  }
}

int kyPolynomial::ComplexRoots(kyComplex* roots) const {
  if (degree < 1) return degree < 0 ? 0 : degree;
  kyComplex* coef = static_cast<kyComplex*>(alloca((degree + 1) * sizeof(kyComplex)));
  for (int k = 0; k <= degree; k++) coef[k] = kyComplex(coefficient[k], 0.0f);

  for (int i = degree - 1; i >= 0; i--) {
    // Starting at 0 tends to find small roots first, which keeps the error of the repeated
    // division low.
    kyComplex x(0.0f, 0.0f);
    LaguerreRefine(coef, i + 1, x);
    if (std::fabs(x.i) < 2e-6f * std::fabs(x.r)) x.i = 0.0f;
    roots[i] = x;
    // Divide the found root out.
    kyComplex b = coef[i + 1];
    // Synthetic division: coef[0 .. i] becomes the quotient and the remainder left in b is
    // dropped. Dividing x^2 - 3x + 2 by its root 1 leaves x - 2.
    for (int j = i; j >= 0; j--) {
      const kyComplex c = coef[j];
      coef[j] = b;
      b = x * b + c;
    }
  }

  // The division overwrote coef, so the coefficients are reloaded; refining against the full
  // polynomial removes error gathered from earlier roots.
  for (int k = 0; k <= degree; k++) coef[k] = kyComplex(coefficient[k], 0.0f);
  for (int j = 0; j < degree; j++) LaguerreRefine(coef, degree, roots[j]);

  for (int i = 1; i < degree; i++) {
    const kyComplex x = roots[i];
    int j = i - 1;
    for (; j >= 0 && roots[j].r > x.r; j--) roots[j + 1] = roots[j];
    roots[j + 1] = x;
  }
  return degree;
}

int kyPolynomial::LaguerreRefine(const kyComplex* coef, int degree, kyComplex& x) {
  const int MT = 10;
  const int MAX_ITERATIONS = MT * 8;
  static const float frac[] = {0.0f, 0.5f, 0.25f, 0.75f, 0.13f, 0.38f, 0.62f, 0.88f, 1.0f};
  const float m = static_cast<float>(degree);
  for (int iteration = 1; iteration <= MAX_ITERATIONS; iteration++) {
    kyComplex b = coef[degree];
    float err = b.Abs();
    kyComplex d(0.0f, 0.0f), f(0.0f, 0.0f);
    const float ax = x.Abs();
    // Ends with b the value, d the first derivative and f half the second. The order matters: f
    // needs the old d, and d the old b. err accumulates a rounding bound for b.
    for (int j = degree - 1; j >= 0; j--) {
      f = x * f + d;
      d = x * d + b;
      b = x * b + coef[j];
      err = b.Abs() + ax * err;
    }
    const float absB = b.Abs();
    // An exact zero is a root even where the error bound is zero too (x = 0 on a zero constant term);
    // going on would divide by the zero value.
    if (absB < err * 1e-6f || absB == 0.0f) return iteration;
    const kyComplex g = d / b;
    const kyComplex g2 = g * g;
    const kyComplex h = g2 - 2.0f * f / b;
    const kyComplex sq = ((m - 1.0f) * (m * h - g2)).Sqrt();
    kyComplex gp = g + sq;
    const kyComplex gm = g - sq;
    const float abp = gp.Abs();
    const float abm = gm.Abs();
    // The larger denominator gives the smaller step. For x^2 - 3x + 2 at 0, g = -1.5 and sq = 0.5,
    // so -2 is chosen, dx = -1 and x lands on the root 1.
    if (abp < abm) gp = gm;
    kyComplex dx;
    if ((abp > abm ? abp : abm) > 0.0f) {
      dx = m / gp;
    } else {
      // Both denominators vanish, as for x^3 + 1 at 0; a step of length 1 + |x|, at an angle that
      // changes with the iteration, leaves the spot.
      const float scale = std::exp(std::log(1.0f + ax));
      dx = kyComplex(scale * std::cos(static_cast<float>(iteration)), scale * std::sin(static_cast<float>(iteration)));
    }
    const kyComplex x1 = x - dx;
    if (x1 == x) return iteration;
    // Each tenth step is scaled by frac to break cycles: iteration 10 takes half of dx, iteration
    // 80 all of it.
    if (iteration % MT == 0) {
      x -= frac[iteration / MT] * dx;
    } else {
      x = x1;
    }
  }
  return MAX_ITERATIONS + 1;
}

void kyPolynomial::SelfTest() {
  // Four slots suffice as no polynomial here exceeds degree 4. The cubics are passed to
  // ComplexRoots directly because RealRoots would solve them by formula.
  float roots[4];
  kyComplex complexRoots[4];
  kyPolynomial p;
  p = kyPolynomial(4.0f, -5.0f);
  p.RealRoots(roots);
  p = kyPolynomial(3.0f, 4.0f, -5.0f);
  p.RealRoots(roots);
  p = kyPolynomial(-2.0f, 3.0f, 4.0f, 1.0f);
  p.RealRoots(roots);
  p = kyPolynomial(-2.0f, 3.0f, 4.0f, 5.0f);
  p.RealRoots(roots);
  p = kyPolynomial(1.0f, 2.0f, 3.0f, 4.0f, -5.0f);
  p.RealRoots(roots);
  p = kyPolynomial(-2.0f, 3.0f, 4.0f, 1.0f);
  p.ComplexRoots(complexRoots);
  p = kyPolynomial(-2.0f, 3.0f, 4.0f, 5.0f);
  p.ComplexRoots(complexRoots);
}
