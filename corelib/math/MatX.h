// Float matrices whose size is chosen at run time, with their factorisations, inverses, updates and eigen solvers.
#pragma once

#include <alloca.h>

#include <cmath>
#include <cstdint>

#include "corelib/math/VecX.h"

// The rows of a matrix through pointer and stride held in locals: the engine builds without strict
// aliasing, so loops over a kyMatX's own members would reload them after every float store.
struct kyMatXRows {
  float* data;
  int stride;
  float* operator[](int row) const { return data + row * stride; }
};

// Row-major: element [i][j] at data[i * columns + j], rows packed without gaps. Storage follows the
// kyVecX rules: 16-byte aligned, whole groups of four floats with the floats past the last element kept
// at zero (so an N x N matrix for N = 2..6 has the layout of the fixed-size matrices), and owned, a
// scratch slice (temporaries) or the caller's (capacity -1, never freed or replaced).
// A temporary lives until the next assignment to any kyMatX; use it in the expression that makes it.
//
// Factorisations and inverses return false on failure and print nothing; what a failure leaves behind
// is given with each operation. Their pivot and diagonal tests are exact comparisons with 0.
class kyMatX {
public:
  kyMatX() : rows(0), columns(0), capacity(0), data(nullptr) {}
  kyMatX(int r, int c) : rows(0), columns(0), capacity(0), data(nullptr) { SetDimensions(r, c); }
  // Adopts the caller's 16-byte aligned memory of r * c rounded up to four floats.
  kyMatX(int r, int c, float* externalData) : rows(0), columns(0), capacity(0), data(nullptr) { UseExternalStorage(r, c, externalData); }
  // A copy has its own heap storage.
  kyMatX(const kyMatX& other) : rows(0), columns(0), capacity(0), data(nullptr) { CopyFrom(other); }
  // Takes over the other matrix's storage (a temporary's scratch slice included).
  kyMatX(kyMatX&& other) noexcept
      : rows(other.rows), columns(other.columns), capacity(other.capacity), data(other.data), externalFloats(other.externalFloats) {
    other.rows = other.columns = 0;
    other.capacity = 0;
    other.data = nullptr;
  }
  ~kyMatX() { ReleaseStorage(); }

  // Copies dimensions and elements, then recycles the scratch area.
  kyMatX& operator=(const kyMatX& other) {
    CopyFrom(other);
    scratchIndex = 0;
    return *this;
  }

  const float* operator[](int row) const { return data + row * columns; }
  float* operator[](int row) { return data + row * columns; }

  kyMatX operator*(float a) const;
  kyVecX operator*(const kyVecX& vec) const;
  kyMatX operator*(const kyMatX& a) const;
  kyMatX operator+(const kyMatX& a) const;
  kyMatX operator-(const kyMatX& a) const;
  kyMatX& operator*=(float a);
  kyMatX& operator+=(const kyMatX& a);
  kyMatX& operator-=(const kyMatX& a);

  int GetRows() const { return rows; }
  int GetColumns() const { return columns; }
  int GetNumColumns() const { return columns; }
  int GetCapacity() const { return capacity; }
  const float* ToFloatPtr() const { return data; }
  float* ToFloatPtr() { return data; }
  // Valid until the storage is replaced.
  kyMatXRows Rows() const { return {data, columns}; }

  // ---- sizing and lifetime
  // Room for r x c elements; the contents are not kept when the storage has to grow.
  void SetDimensions(int r, int c);
  // Places the matrix in the scratch area (heap storage when no free slice is left).
  void SetScratchDimensions(int r, int c);
  // Adopts the caller's 16-byte aligned memory without owning it.
  void UseExternalStorage(int r, int c, float* externalData);
  // Changes the size keeping every element [i][j] inside both sizes; new elements are zero with makeZero,
  // unspecified otherwise.
  void Resize(int r, int c, bool makeZero = true);

  void Zero();
  void Zero(int r, int c);
  void Identity();
  void Identity(int r, int c);
  // lower + (upper - lower) * r for each element, row-major, r drawn from a kyRandom started at seed.
  void Randomize(int seed, float lower, float upper);
  void Randomize(int r, int c, int seed, float lower, float upper);

  // ---- products
  // A temporary columns x rows matrix.
  kyMatX Transpose() const;
  // dst = transpose(this) * other; dst must already be columns x other.columns.
  void TransposeMultiply(kyMatX& dst, const kyMatX& other) const;
  // dst = this * vec; dst must already hold rows elements.
  void Multiply(kyVecX& dst, const kyVecX& vec) const;
  // dst = transpose(this) * vec; dst must already hold columns elements.
  void TransposeMultiply(kyVecX& dst, const kyVecX& vec) const;

  // ---- comparisons and text
  bool IsIdentity(float epsilon) const;
  bool IsSymmetric(float epsilon) const;
  // True when no element differs from the one at the same storage position of other by more than
  // epsilon. A NaN difference does not count as a difference; callers compare equal dimensions.
  bool Compare(const kyMatX& other, float epsilon) const;
  // The elements in storage order, in one of the core library's rotating buffers.
  const char* ToString(int precision = 2) const;

  // ---- structural edits (indexes are not checked)
  kyMatX& SwapRows(int r1, int r2);
  kyMatX& SwapColumns(int c1, int c2);
  kyMatX& DeleteRow(int r);
  kyMatX& DeleteColumn(int c);
  kyMatX& DeleteRowColumn(int r);
  void ZeroAboveDiagonal();
  void ZeroBelowDiagonal();
  void FromDiagonal(const kyVecX& v);

  // ---- updates of the plain matrix
  void Update_RankOne(const kyVecX& v, const kyVecX& w, float alpha);
  void Update_RankOneSymmetric(const kyVecX& v, float alpha);
  void Update_RowColumn(const kyVecX& v, const kyVecX& w, int r);
  void Update_RowColumnSymmetric(const kyVecX& v, int r);
  void Update_Increment(const kyVecX& v, const kyVecX& w);
  void Update_IncrementSymmetric(const kyVecX& v);
  void Update_Decrement(int r);

  // ---- property tests (false for a matrix that is not square; a 0 x 0 matrix passes)
  bool IsZMatrix(float epsilon) const;
  // m * transpose(m) within epsilon of the identity.
  bool IsOrthogonal(float epsilon) const;
  // Orthogonal with rows and columns of unit length.
  bool IsOrthonormal(float epsilon) const;
  bool IsPMatrix(float epsilon) const;
  bool IsPositiveDefinite(float epsilon) const;
  bool IsSymmetricPositiveDefinite(float epsilon) const;
  bool IsPositiveSemiDefinite(float epsilon) const;
  bool IsSymmetricPositiveSemiDefinite(float epsilon) const;

  // ---- inverses; the matrix must be square
  // Sizes 1 and 2 refuse an absolute determinant below 1e-14 and leave the matrix unchanged.
  bool InverseSelf();
  // Leaves the matrix unchanged on failure.
  bool Inverse_LU();
  // Full pivoting; leaves the matrix partly transformed on failure.
  bool Inverse_GaussJordan();
  // In place; rows before a zero diagonal element are already inverted on failure.
  bool LowerTriangularInverse();
  bool UpperTriangularInverse();
  // The matrix holds the inverse B of some A; each update makes it the inverse of the changed A.
  bool Inverse_UpdateRankOne(const kyVecX& v, const kyVecX& w, float alpha);
  bool Inverse_UpdateRowColumn(const kyVecX& v, const kyVecX& w, int r);
  // A gains the last column v (n + 1 entries) and the last row w (pass w[n] = 0).
  bool Inverse_UpdateIncrement(const kyVecX& v, const kyVecX& w);
  // v and w are column and row r of A.
  bool Inverse_UpdateDecrement(const kyVecX& v, const kyVecX& w, int r);

  // ---- LU factorisation (index: one int per row or null for no pivoting)
  bool LU_Factor(int* index, float* det = nullptr);
  void LU_Solve(kyVecX& x, const kyVecX& b, const int* index) const;
  void LU_Inverse(kyMatX& inv, const int* index) const;
  void LU_ExtractFactors(kyMatX& L, kyMatX& U) const;
  void LU_Reconstruct(kyMatX& m, const int* index) const;
  // 0 when the factorisation meets a zero pivot; the matrix is unchanged.
  float Determinant_LU() const;
  bool LU_UpdateRankOne(const kyVecX& v, const kyVecX& w, float alpha, int* index);
  bool LU_UpdateRowColumn(const kyVecX& v, const kyVecX& w, int r, int* index);
  // The index array must have room for n + 1 entries.
  bool LU_UpdateIncrement(const kyVecX& v, const kyVecX& w, int* index);
  // v, w: column and row r of A; u: row index[r] of A (read only with an index).
  bool LU_UpdateDecrement(const kyVecX& v, const kyVecX& w, const kyVecX& u, int r, int* index);

  // ---- QR factorisation (square matrices; c and d hold n entries)
  // False for a zero column or a zero last diagonal element; the packing is complete either way.
  bool QR_Factor(kyVecX& c, kyVecX& d);
  void QR_Solve(kyVecX& x, const kyVecX& b, const kyVecX& c, const kyVecX& d) const;
  static void QR_Solve(kyVecX& x, const kyVecX& b, const kyMatX& Q, const kyMatX& R);
  void QR_Inverse(kyMatX& inv, const kyVecX& c, const kyVecX& d) const;
  void QR_ExtractFactors(kyMatX& Q, kyMatX& R, const kyVecX& c, const kyVecX& d) const;
  void QR_Reconstruct(kyMatX& m, const kyVecX& c, const kyVecX& d) const;
  // Called on an explicit Q with its R; the updates keep Q * R equal to the changed matrix.
  void QR_ApplyGivens(kyMatX& R, int i, float a, float b);
  bool QR_UpdateRankOne(kyMatX& R, const kyVecX& v, const kyVecX& w, float alpha);
  bool QR_UpdateRowColumn(kyMatX& R, const kyVecX& v, const kyVecX& w, int r);
  bool QR_UpdateIncrement(kyMatX& R, const kyVecX& v, const kyVecX& w);
  bool QR_UpdateDecrement(kyMatX& R, const kyVecX& v, const kyVecX& w, int r);

  // ---- singular value decomposition A = U * diag(w) * transpose(V), rows >= columns
  // The matrix becomes U. False (nothing changed) for fewer rows than columns, or when a singular
  // value does not converge (the factors are then unusable).
  bool SVD_Factor(kyVecX& w, kyMatX& V);
  // Singular values below 2^-23 count as zero.
  void SVD_Solve(kyVecX& x, const kyVecX& b, const kyVecX& w, const kyMatX& V) const;
  void SVD_Inverse(kyMatX& inv, const kyVecX& w, const kyMatX& V) const;
  void SVD_Reconstruct(kyMatX& m, const kyVecX& w, const kyMatX& V) const;
  void SVD_Bidiagonalize(kyVecX& w, kyVecX& e, float& norm);
  void SVD_AccumulateTransforms(kyVecX& w, kyMatX& V, const kyVecX& e);
  static float SafeHypot(float a, float b);

  // ---- Cholesky and LDLT (lower triangle only; the strict upper triangle is neither read nor changed)
  bool Cholesky_Factor();
  void Cholesky_Solve(kyVecX& x, const kyVecX& b) const;
  void Cholesky_Inverse(kyMatX& inv) const;
  void Cholesky_Reconstruct(kyMatX& m) const;
  bool Cholesky_UpdateRankOne(const kyVecX& v, float alpha, int offset = 0);
  bool Cholesky_UpdateRowColumn(const kyVecX& v, int r);
  bool Cholesky_UpdateIncrement(const kyVecX& v);
  bool Cholesky_UpdateDecrement(const kyVecX& v, int r);

  bool LDLT_Factor();
  void LDLT_Solve(kyVecX& x, const kyVecX& b) const;
  void LDLT_Inverse(kyMatX& inv) const;
  void LDLT_Reconstruct(kyMatX& m) const;
  void LDLT_ExtractFactors(kyMatX& L, kyMatX& D) const;
  bool LDLT_UpdateRankOne(const kyVecX& v, float alpha, int offset = 0);
  bool LDLT_UpdateRowColumn(const kyVecX& v, int r);
  bool LDLT_UpdateIncrement(const kyVecX& v);
  bool LDLT_UpdateDecrement(const kyVecX& v, int r);

  // ---- tridiagonal systems and symmetric eigen solvers
  // No pivoting: false on a zero pivot, x partly written.
  bool TriDiagonal_Solve(kyVecX& x, const kyVecX& b) const;
  void TriDiagonal_Inverse(kyMatX& inv) const;
  void TriDiagonal_ClearOutside();
  // On success column j holds the unit eigenvector of eigenValues[j]; unsorted. False when one
  // eigenvalue would need a 32nd sweep.
  bool Eigen_SolveSymmetricTriDiagonal(kyVecX& eigenValues);
  bool Eigen_SolveSymmetric(kyVecX& eigenValues);
  void HouseholderTridiagonalize(kyVecX& d, kyVecX& e);
  bool TriDiagonal_QLImplicit(kyVecX& d, kyVecX& e);
  // Selection sort, swapping the matrix's columns along.
  void Eigen_SortIncreasing(kyVecX& eigenValues);
  void Eigen_SortDecreasing(kyVecX& eigenValues);

  // ---- general eigen solver: d and e receive real and imaginary parts, the matrix the eigenvectors.
  // False for a matrix whose Hessenberg form is all zero, and when an eigenvalue has not converged
  // after 30 iterations (NaN input included).
  bool Eigen_Solve(kyVecX& d, kyVecX& e);
  void Hessenberg_Reduce(kyMatX& H);
  bool Hessenberg_ToRealSchur(kyMatX& H, kyVecX& d, kyVecX& e);
  static void ComplexDivide(float xr, float xi, float yr, float yi, float& cdivr, float& cdivi);

  // Checks the inverses, factorisations, updates and eigen solvers on a fixed 6 x 6 matrix and warns
  // "kyMatX::<operation> failed" through the common interface for each disagreement.
  static void Test();

  // The class's scratch area: 1024 usable floats from the first 16-byte aligned address.
  static float* scratch;
  static int scratchIndex;
  static kyScratchArea area;

private:
  // The implicit-shift sweeps of SVD_Factor on transposed copies of U (n x m) and V; false when a
  // singular value did not converge.
  bool SVD_Diagonalize(float* w, float* e, float norm, kyMatXRows ut, kyMatXRows vt);
  static int RoundUp(int n) { return (n + 3) & ~3; }
  void ZeroTail() {
    const int n = rows * columns;
    for (int i = n; i < RoundUp(n); i++) data[i] = 0.0f;
  }
  void ReleaseBlock(float* block) { area.GiveBack(scratch, block, capacity == -1); }
  void ReleaseStorage() {
    ReleaseBlock(data);
    data = nullptr;
    capacity = 0;
    rows = columns = 0;
  }
  void CopyFrom(const kyMatX& other);
  // True when external storage cannot hold need floats (and asserts).
  bool ExternalTooSmall(int need) const;
  // Fills the n columns of the already sized inv, column i by solve(x, b) for the i-th unit vector b.
  template <typename Solve>
  static void InverseByUnitColumns(kyMatX& inv, int n, Solve solve);
  // The row-and-column change that takes row and column r out: v1 = e_r - v, w1 = -w with w1[r] = 0.
  static void DecrementChange(const kyVecX& v, const kyVecX& w, int r, kyVecX& v1, kyVecX& w1);

  int rows;
  int columns;
  int capacity;  // floats held, a multiple of 4; -1 when the storage is the caller's
  float* data;
  int externalFloats = 0;  // floats of the caller's storage when capacity is -1
};

// 16-byte aligned stack memory for n floats (rounded up to four) in the calling function's frame.
#define KY_MATX_STACK_FLOATS(n) \
  reinterpret_cast<float*>((reinterpret_cast<uintptr_t>(alloca((((n) + 3) & ~3) * sizeof(float) + 15)) + 15) & ~static_cast<uintptr_t>(15))
// A kyVecX of n floats over stack memory of the calling function.
#define KY_MATX_STACK_VECTOR(name, n) kyVecX name((n), KY_MATX_STACK_FLOATS(n))
// A kyMatX of r x c floats over stack memory of the calling function.
#define KY_MATX_STACK_MATRIX(name, r, c) kyMatX name((r), (c), KY_MATX_STACK_FLOATS((r) * (c)))

template <typename Solve>
void kyMatX::InverseByUnitColumns(kyMatX& inv, int n, Solve solve) {
  KY_MATX_STACK_VECTOR(b, n);
  KY_MATX_STACK_VECTOR(x, n);
  b.Zero();
  for (int i = 0; i < n; i++) {
    b[i] = 1.0f;
    solve(x, b);
    for (int j = 0; j < n; j++) inv[j][i] = x[j];
    b[i] = 0.0f;
  }
}
