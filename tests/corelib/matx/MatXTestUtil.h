// Small builders shared by the variable-size vector and matrix tests.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>

#include "corelib/math/MatX.h"
#include "corelib/simd/SIMD_Generic.h"

namespace matxtest {

// The matrix code calls through the active processor; make sure there is one.
inline void EnsureProcessor() {
  static kySIMD_Generic generic;
  if (kySIMD::activeProcessor == nullptr) kySIMD::activeProcessor = &generic;
}

// Row-major values of an r x c matrix.
inline kyMatX Make(int r, int c, std::initializer_list<float> values) {
  EnsureProcessor();
  kyMatX m(r, c);
  int i = 0;
  for (float v : values) m.ToFloatPtr()[i++] = v;
  return m;
}

inline kyVecX MakeVec(std::initializer_list<float> values) {
  EnsureProcessor();
  kyVecX v(static_cast<int>(values.size()));
  int i = 0;
  for (float x : values) v[i++] = x;
  return v;
}

// A well-conditioned symmetric positive definite n x n matrix: R * transpose(R) + n * I.
inline kyMatX SymmetricPositiveDefinite(int n, int seed) {
  EnsureProcessor();
  kyMatX r;
  r.Randomize(n, n, seed, -1.0f, 1.0f);
  kyMatX m(n, n);
  for (int i = 0; i < n; i++) {
    for (int j = 0; j < n; j++) {
      float s = i == j ? static_cast<float>(n) : 0.0f;
      for (int k = 0; k < n; k++) s += r[i][k] * r[j][k];
      m[i][j] = s;
    }
  }
  return m;
}

// A general n x n matrix that is diagonally dominant, so it has a well-conditioned inverse.
inline kyMatX General(int n, int seed) {
  EnsureProcessor();
  kyMatX m;
  m.Randomize(n, n, seed, -1.0f, 1.0f);
  for (int i = 0; i < n; i++) m[i][i] += static_cast<float>(n);
  return m;
}

// Plain triple-loop product, independent of the kernels under test.
inline kyMatX Product(const kyMatX& a, const kyMatX& b) {
  kyMatX m(a.GetRows(), b.GetColumns());
  for (int i = 0; i < a.GetRows(); i++) {
    for (int j = 0; j < b.GetColumns(); j++) {
      double s = 0.0;
      for (int k = 0; k < a.GetColumns(); k++) s += static_cast<double>(a[i][k]) * b[k][j];
      m[i][j] = static_cast<float>(s);
    }
  }
  return m;
}

inline kyMatX TransposeOf(const kyMatX& a) {
  kyMatX t(a.GetColumns(), a.GetRows());
  for (int i = 0; i < a.GetRows(); i++) {
    for (int j = 0; j < a.GetColumns(); j++) t[j][i] = a[i][j];
  }
  return t;
}

inline ::testing::AssertionResult Near(const kyMatX& a, const kyMatX& b, float epsilon) {
  if (a.GetRows() != b.GetRows() || a.GetColumns() != b.GetColumns()) {
    return ::testing::AssertionFailure() << "dimensions " << a.GetRows() << "x" << a.GetColumns() << " and " << b.GetRows() << "x"
                                         << b.GetColumns();
  }
  for (int i = 0; i < a.GetRows(); i++) {
    for (int j = 0; j < a.GetColumns(); j++) {
      if (!(std::fabs(a[i][j] - b[i][j]) <= epsilon)) {
        return ::testing::AssertionFailure() << "[" << i << "][" << j << "] " << a[i][j] << " vs " << b[i][j];
      }
    }
  }
  return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult NearVec(const kyVecX& a, const kyVecX& b, float epsilon) {
  if (a.GetSize() != b.GetSize()) return ::testing::AssertionFailure() << "sizes " << a.GetSize() << " and " << b.GetSize();
  for (int i = 0; i < a.GetSize(); i++) {
    if (!(std::fabs(a[i] - b[i]) <= epsilon)) return ::testing::AssertionFailure() << "[" << i << "] " << a[i] << " vs " << b[i];
  }
  return ::testing::AssertionSuccess();
}

inline kyMatX IdentityOf(int n) {
  kyMatX m;
  m.Identity(n, n);
  return m;
}

}  // namespace matxtest
