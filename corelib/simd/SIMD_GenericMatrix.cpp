// Matrix kernels of the generic processor on variable-size vectors and matrices.
// The small inner dimensions of constraint systems (1 to 6) get loops of fixed length the compiler unrolls.
#include "corelib/math/MatX.h"
#include "corelib/simd/SIMD_Generic.h"

namespace {

// Matrix and vector products, triangular solves and in-place factorisations over row-major float
// storage whose row stride equals the column count. Each product picks a loop by the length of its
// inner sum, and one store policy serves the assigning, adding and subtracting forms. The
// factorisations overwrite their matrix with the factors and put reciprocal pivots in a separate
// vector. The solves read only one side of the diagonal and take the diagonal itself as 1, so
// pivots have to be applied apart from them: after an LDLT factorisation, solve with L, scale by
// the reciprocal pivots, then solve with transposed L.
enum storeOp_t { STORE_ASSIGN, STORE_ADD, STORE_SUB };

// OP is a compile-time constant, so the tests fold away and each instantiation keeps a single
// store in its inner loop.
template <int OP>
inline void Store(float& dst, float sum) {
  if (OP == STORE_ASSIGN) {
    dst = sum;
  } else if (OP == STORE_ADD) {
    dst = dst + sum;
  } else {
    dst = dst - sum;
  }
}

// dst[i] (op) sum over j < NC of m[i][j] * v[j].
template <int OP, int NC>
void MultiplyFixed(float* dst, const float* m, const float* v, int nr) {
  // Rows are packed without padding, so stepping by NC lands on the next row. dst must not overlap
  // v: dst[i] is written while later rows still have to read all of v.
  for (int i = 0; i < nr; i++, m += NC) {
    float s = m[0] * v[0];
    for (int j = 1; j < NC; j++) s += m[j] * v[j];
    Store<OP>(dst[i], s);
  }
}

template <int OP>
void Multiply(float* dst, const float* m, const float* v, int nr, int nc) {
  switch (nc) {
    case 1: MultiplyFixed<OP, 1>(dst, m, v, nr); return;
    case 2: MultiplyFixed<OP, 2>(dst, m, v, nr); return;
    case 3: MultiplyFixed<OP, 3>(dst, m, v, nr); return;
    case 4: MultiplyFixed<OP, 4>(dst, m, v, nr); return;
    case 5: MultiplyFixed<OP, 5>(dst, m, v, nr); return;
    case 6: MultiplyFixed<OP, 6>(dst, m, v, nr); return;
    // Also takes nc == 0, where the sum stays 0 and STORE_ASSIGN clears dst; the fixed versions
    // read element 0 unconditionally and could not.
    default:
      for (int i = 0; i < nr; i++, m += nc) {
        float s = 0.0f;
        for (int j = 0; j < nc; j++) s += m[j] * v[j];
        Store<OP>(dst[i], s);
      }
  }
}

// dst[i] (op) sum over j < NR of m[j][i] * v[j], for i < nc.
template <int OP, int NR>
void TransposeMultiplyFixed(float* dst, const float* m, const float* v, int nc) {
  for (int i = 0; i < nc; i++) {
    float s = m[i] * v[0];
    for (int j = 1; j < NR; j++) s += m[j * nc + i] * v[j];
    Store<OP>(dst[i], s);
  }
}

// Dispatches on the row count, because each sum here runs down a column; nc is both the number of
// results and the stride between the terms of a sum.
template <int OP>
void TransposeMultiply(float* dst, const float* m, const float* v, int nr, int nc) {
  switch (nr) {
    case 1: TransposeMultiplyFixed<OP, 1>(dst, m, v, nc); return;
    case 2: TransposeMultiplyFixed<OP, 2>(dst, m, v, nc); return;
    case 3: TransposeMultiplyFixed<OP, 3>(dst, m, v, nc); return;
    case 4: TransposeMultiplyFixed<OP, 4>(dst, m, v, nc); return;
    case 5: TransposeMultiplyFixed<OP, 5>(dst, m, v, nc); return;
    case 6: TransposeMultiplyFixed<OP, 6>(dst, m, v, nc); return;
    default:
      for (int i = 0; i < nc; i++) {
        float s = 0.0f;
        for (int j = 0; j < nr; j++) s += m[j * nc + i] * v[j];
        Store<OP>(dst[i], s);
      }
  }
}

// dst (r x c) = m1 (r x K) * m2 (K x c).
template <int K>
void MultiplyMatFixed(float* dst, const float* m1, const float* m2, int r, int c) {
  for (int i = 0; i < r; i++, m1 += K) {
    for (int j = 0; j < c; j++) {
      float s = m1[0] * m2[j];
      for (int k = 1; k < K; k++) s += m1[k] * m2[k * c + j];
      *dst++ = s;
    }
  }
}

// dst (r x c) = transpose(m1) * m2 with m1 K x r and m2 K x c.
template <int K>
void TransMultiplyMatFixed(float* dst, const float* m1, const float* m2, int r, int c) {
  for (int i = 0; i < r; i++) {
    for (int j = 0; j < c; j++) {
      float s = m1[i] * m2[j];
      for (int k = 1; k < K; k++) s += m1[k * r + i] * m2[k * c + j];
      *dst++ = s;
    }
  }
}

}  // namespace

void kySIMD_Generic::MatX_MultiplyVecX(kyVecX& dst, const kyMatX& mat, const kyVecX& vec) {
  Multiply<STORE_ASSIGN>(dst.ToFloatPtr(), mat.ToFloatPtr(), vec.ToFloatPtr(), mat.GetRows(), mat.GetColumns());
}
void kySIMD_Generic::MatX_MultiplyAddVecX(kyVecX& dst, const kyMatX& mat, const kyVecX& vec) {
  Multiply<STORE_ADD>(dst.ToFloatPtr(), mat.ToFloatPtr(), vec.ToFloatPtr(), mat.GetRows(), mat.GetColumns());
}
void kySIMD_Generic::MatX_MultiplySubVecX(kyVecX& dst, const kyMatX& mat, const kyVecX& vec) {
  Multiply<STORE_SUB>(dst.ToFloatPtr(), mat.ToFloatPtr(), vec.ToFloatPtr(), mat.GetRows(), mat.GetColumns());
}
void kySIMD_Generic::MatX_TransposeMulVecX(kyVecX& dst, const kyMatX& mat, const kyVecX& vec) {
  TransposeMultiply<STORE_ASSIGN>(dst.ToFloatPtr(), mat.ToFloatPtr(), vec.ToFloatPtr(), mat.GetRows(), mat.GetColumns());
}
void kySIMD_Generic::MatX_TransposeMulAddVecX(kyVecX& dst, const kyMatX& mat, const kyVecX& vec) {
  TransposeMultiply<STORE_ADD>(dst.ToFloatPtr(), mat.ToFloatPtr(), vec.ToFloatPtr(), mat.GetRows(), mat.GetColumns());
}
void kySIMD_Generic::MatX_TransposeMulSubVecX(kyVecX& dst, const kyMatX& mat, const kyVecX& vec) {
  TransposeMultiply<STORE_SUB>(dst.ToFloatPtr(), mat.ToFloatPtr(), vec.ToFloatPtr(), mat.GetRows(), mat.GetColumns());
}

// Results are written consecutively, so dst must already be r x c, and it must not share storage
// with either factor, whose elements are reread for later results. The row count of m2 is taken to
// equal k without a check.
void kySIMD_Generic::MatX_MultiplyMatX(kyMatX& dst, const kyMatX& m1, const kyMatX& m2) {
  float* d = dst.ToFloatPtr();
  const float* a = m1.ToFloatPtr();
  const float* b = m2.ToFloatPtr();
  const int r = m1.GetRows();
  const int c = m2.GetColumns();
  const int k = m1.GetColumns();
  switch (k) {
    case 1: MultiplyMatFixed<1>(d, a, b, r, c); return;
    case 2: MultiplyMatFixed<2>(d, a, b, r, c); return;
    case 3: MultiplyMatFixed<3>(d, a, b, r, c); return;
    case 4: MultiplyMatFixed<4>(d, a, b, r, c); return;
    case 5: MultiplyMatFixed<5>(d, a, b, r, c); return;
    case 6: MultiplyMatFixed<6>(d, a, b, r, c); return;
    default:
      for (int i = 0; i < r; i++) {
        for (int j = 0; j < c; j++) {
          float s = 0.0f;
          for (int l = 0; l < k; l++) s += a[i * k + l] * b[l * c + j];
          *d++ = s;
        }
      }
  }
}

// The shared dimension is the row count of both inputs, and the result is m1 columns by m2
// columns. No transposed copy is made: column i of m1 is read in steps of r.
void kySIMD_Generic::MatX_TransMultiplyMatX(kyMatX& dst, const kyMatX& m1, const kyMatX& m2) {
  float* d = dst.ToFloatPtr();
  const float* a = m1.ToFloatPtr();
  const float* b = m2.ToFloatPtr();
  const int r = m1.GetColumns();
  const int c = m2.GetColumns();
  const int k = m1.GetRows();
  switch (k) {
    case 1: TransMultiplyMatFixed<1>(d, a, b, r, c); return;
    case 2: TransMultiplyMatFixed<2>(d, a, b, r, c); return;
    case 3: TransMultiplyMatFixed<3>(d, a, b, r, c); return;
    case 4: TransMultiplyMatFixed<4>(d, a, b, r, c); return;
    case 5: TransMultiplyMatFixed<5>(d, a, b, r, c); return;
    case 6: TransMultiplyMatFixed<6>(d, a, b, r, c); return;
    default:
      for (int i = 0; i < r; i++) {
        for (int j = 0; j < c; j++) {
          float s = 0.0f;
          for (int l = 0; l < k; l++) s += a[l * r + i] * b[l * c + j];
          *d++ = s;
        }
      }
  }
}

// Forward substitution. The first solvedRows entries of x are inputs that must already hold the
// solution, so a system that has grown can resume where it stopped. With L[1][0] = 2 and b = (3,
// 10), x = (3, 10 - 2 * 3) = (3, 4). x may be the same array as b, since b[i] is last read just as
// x[i] is written.
void kySIMD_Generic::MatX_LowerTriangularSolve(const kyMatX& L, float* x, const float* b, const int n, int solvedRows) {
  const float* m = L.ToFloatPtr();
  const int stride = L.GetColumns();
  if (solvedRows < 0) solvedRows = 0;
  for (int i = solvedRows; i < n; i++) {
    const float* row = m + i * stride;
    float s0 = 0.0f, s1 = 0.0f, s2 = 0.0f, s3 = 0.0f;
    int j = 0;
    // Four independent partial sums avoid one long chain of dependent additions. For i = 6 this
    // covers j = 0 to 3, and the loop below adds 4 and 5 to s0.
    for (; j + 3 < i; j += 4) {
      s0 += row[j + 0] * x[j + 0];
      s1 += row[j + 1] * x[j + 1];
      s2 += row[j + 2] * x[j + 2];
      s3 += row[j + 3] * x[j + 3];
    }
    for (; j < i; j++) s0 += row[j] * x[j];
    // The grouping of the partial sums is part of the rounding; changing it can change the low
    // bits of x.
    x[i] = b[i] - ((s0 + s1) + (s2 + s3));
  }
}

// Solves with the transpose of L by running backward: row i of the transpose is column i of L
// below the diagonal, and needs the x[j] with j > i first.
void kySIMD_Generic::MatX_LowerTriangularSolveT(const kyMatX& L, float* x, const float* b, const int n) {
  const float* m = L.ToFloatPtr();
  const int stride = L.GetColumns();
  for (int i = n - 1; i >= 0; i--) {
    float s = 0.0f;
    for (int j = i + 1; j < n; j++) s += m[j * stride + i] * x[j];
    x[i] = b[i] - s;
  }
}

// Back substitution from the last row up. The diagonal is never read, so pivots that
// MatX_LU_Factor leaves there do not enter the result.
void kySIMD_Generic::MatX_UpperTriangularSolve(const kyMatX& U, float* x, const float* b, const int n) {
  const float* m = U.ToFloatPtr();
  const int stride = U.GetColumns();
  for (int i = n - 1; i >= 0; i--) {
    const float* row = m + i * stride;
    float s = 0.0f;
    for (int j = i + 1; j < n; j++) s += row[j] * x[j];
    x[i] = b[i] - s;
  }
}

// The transpose of U is lower triangular, hence the forward order; the terms come from column i
// above the diagonal.
void kySIMD_Generic::MatX_UpperTriangularSolveT(const kyMatX& U, float* x, const float* b, const int n) {
  const float* m = U.ToFloatPtr();
  const int stride = U.GetColumns();
  for (int i = 0; i < n; i++) {
    float s = 0.0f;
    for (int j = 0; j < i; j++) s += m[j * stride + i] * x[j];
    x[i] = b[i] - s;
  }
}

// Factors the leading n x n block without row exchanges: multipliers end up below the diagonal, U
// on and above it. For rows (4, 2) and (2, 3), the multiplier is 2 * 0.25 = 0.5, the second pivot
// 3 - 0.5 * 2 = 2, and the reciprocals are (0.25, 0.5).
bool kySIMD_Generic::MatX_LU_Factor(kyMatX& mat, kyVecX& reciprocalPivots, const int n) {
  float* m = mat.ToFloatPtr();
  float* inv = reciprocalPivots.ToFloatPtr();
  const int stride = mat.GetColumns();
  for (int i = 0; i < n; i++) {
    float* rowI = m + i * stride;
    const float p = rowI[i];
    // Only an exact zero is rejected; tiny or NaN pivots go on. On failure the matrix stays partly
    // factored.
    if (p == 0.0f) return false;
    const float d = 1.0f / p;
    inv[i] = d;
    for (int j = i + 1; j < n; j++) {
      float* rowJ = m + j * stride;
      const float l = rowJ[i] * d;
      rowJ[i] = l;
      // Subtracts the scaled pivot row from the remaining block at once, so the next pivot read is
      // already up to date.
      for (int k = i + 1; k < n; k++) rowJ[k] -= l * rowI[k];
    }
  }
  return true;
}

// Reads and writes only the lower triangle, leaving L below the diagonal and D on it; entries
// above keep their old values. Rows (4, 2) and (2, 3) give L[1][0] = 0.5 and D = (4, 2).
bool kySIMD_Generic::MatX_LDLT_Factor(kyMatX& mat, kyVecX& reciprocalPivots, const int n) {
  if (n <= 0) return true;
  float* m = mat.ToFloatPtr();
  float* inv = reciprocalPivots.ToFloatPtr();
  const int stride = mat.GetColumns();
  float* v = KY_MATX_STACK_FLOATS(n);
  float* diag = KY_MATX_STACK_FLOATS(n);
  for (int i = 0; i < n; i++) {
    float* rowI = m + i * stride;
    float s = rowI[i];
    // Row i left of the diagonal is finished L by now. v[k] keeps D[k] * L[i][k] for reuse by
    // every row below; in the example v[0] = 4 * 0.5 = 2 and s = 3 - 2 * 0.5 = 2.
    for (int k = 0; k < i; k++) {
      v[k] = diag[k] * rowI[k];
      s -= v[k] * rowI[k];
    }
    // Tested before the diagonal is stored, but earlier columns are already overwritten, so a
    // caller needing the original matrix after a failure must keep a copy.
    if (s == 0.0f) return false;
    rowI[i] = s;
    diag[i] = s;
    const float d = 1.0f / s;
    inv[i] = d;
    for (int j = i + 1; j < n; j++) {
      float* rowJ = m + j * stride;
      float sum = rowJ[i];
      // Earlier columns are subtracted only now, when column i is formed, unlike the immediate
      // update in MatX_LU_Factor.
      for (int k = 0; k < i; k++) sum -= rowJ[k] * v[k];
      rowJ[i] = sum * d;
    }
  }
  return true;
}
