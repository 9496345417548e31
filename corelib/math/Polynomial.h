// Polynomials in one variable with float coefficients, with closed-form real roots up to degree 4 and
// an iterative complex root finder for any degree.
#pragma once

#include "corelib/math/Complex.h"

class kyPolynomial {
public:
  kyPolynomial() : degree(-1), allocated(0), coefficient(nullptr) {}
  // All degree + 1 coefficients zero.
  explicit kyPolynomial(int d);
  kyPolynomial(float c0, float c1);
  kyPolynomial(float c0, float c1, float c2);
  kyPolynomial(float c0, float c1, float c2, float c3);
  kyPolynomial(float c0, float c1, float c2, float c3, float c4);
  kyPolynomial(const kyPolynomial& p);
  ~kyPolynomial();

  // Takes a larger array when needed (the old coefficients are not kept), then copies.
  kyPolynomial& operator=(const kyPolynomial& p);

  // coefficient[k] multiplies x^k.
  float operator[](int index) const { return coefficient[index]; }
  float& operator[](int index) { return coefficient[index]; }

  int GetDegree() const { return degree; }
  int GetAllocated() const { return allocated; }
  const float* ToFloatPtr() const { return coefficient; }
  // Sets the degree and zeroes every coefficient.
  void Zero(int d);
  // The value at x (Horner's rule).
  float GetValue(float x) const;

  // The degree + 1 coefficients, lowest power first, in one of the core library's rotating buffers.
  const char* ToString(int precision = 2) const;

  // Writes the real roots (room for degree values needed) and returns their number. Up to degree 4
  // closed formulas; above, the complex roots whose imaginary part is exactly 0.
  int RealRoots(float* roots) const;
  // Writes all degree roots sorted by ascending real part and returns the degree.
  int ComplexRoots(kyComplex* roots) const;
  // Moves x toward a root of the complex polynomial coef[0 .. degree]; returns the iterations used,
  // 81 when it did not settle.
  static int LaguerreRefine(const kyComplex* coef, int degree, kyComplex& x);

  // Runs the root finders on fixed polynomials; the results are discarded.
  static void SelfTest();

private:
  void Resize(int d);

  int degree;
  int allocated;  // floats, a multiple of 4
  float* coefficient;
};
