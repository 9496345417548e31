// The matrix self-test: every inverse, factorisation, update and eigen solver of kyMatX is checked
// against the same result built a second way on one fixed 6 x 6 symmetric positive definite matrix.
#include <cstdio>

#include "corelib/math/MatX.h"

namespace {

// Exercises the matrix class on one fixed matrix A, the product of a seeded random matrix and its
// transpose. Test() builds A once, and the checks start from copies of it, or of a 7 x 7 product
// for the symmetric increments. One path runs the routine under test, while the other changes the
// plain matrix and factorises or inverts it anew, or multiplies the factors back. Same() compares
// the two results and Check() turns a mismatch into a warning, so later checks still run. The
// scratch matrices, vectors and pivot arrays are shared, so a check must set what it reads or rely
// on sizes left by an earlier one.
constexpr float TOL_FACTOR = 0.0001f;  // factorisations, inverses, rank-one updates, increments, eigen
constexpr float TOL_CHANGE = 0.001f;   // row-and-column updates and decrements

// The finished text goes through "%s", so a percent sign in it is not read as a format; snprintf
// cuts a text that does not fit the buffer.
void Fail(const char* name) {
  char text[128];
  std::snprintf(text, sizeof(text), "kyMatX::%s failed", name);
  kyLib::Warning("%s", text);
}

// Element-wise comparison in which a NaN anywhere fails, unlike kyMatX::Compare.
bool Same(const kyMatX& a, const kyMatX& b, float epsilon) {
  // Sizes come first: the single index below names the same element in both matrices only when
  // their shapes agree, and an update that failed to grow or shrink its matrix is caught here.
  if (a.GetRows() != b.GetRows() || a.GetColumns() != b.GetColumns()) return false;
  const int n = a.GetRows() * a.GetColumns();
  const float* x = a.ToFloatPtr();
  const float* y = b.ToFloatPtr();
  for (int i = 0; i < n; i++) {
    // The test is negated on purpose. Any comparison with NaN is false, so "difference > epsilon"
    // would let a NaN through, while this form rejects it.
    if (!(std::fabs(x[i] - y[i]) <= epsilon)) return false;
  }
  return true;
}

void Check(bool ok, const char* name) {
  if (!ok) Fail(name);
}

// Random values as kyVecX::Randomize draws them: n values from seed.
void RandomVector(kyVecX& v, int n, int seed) { v.Randomize(n, seed, 0.0f, 1.0f); }

// Adds v to column r and w to row r. Element [r][r] lies on both and receives v[r] + w[r], which
// is why callers set w[r] to 0 when only v[r] should reach the diagonal.
void AddRowColumn(kyMatX& m, const kyVecX& v, const kyVecX& w, int r) {
  const int n = m.GetRows();
  for (int i = 0; i < n; i++) m[i][r] += v[i];
  for (int j = 0; j < n; j++) m[r][j] += w[j];
}

// Adds w to row r and column r alike, which keeps a symmetric matrix symmetric. The loop skips i
// == r because both statements would hit the diagonal there and add w[r] twice; it is added once
// at the end.
void AddRowColumnSymmetric(kyMatX& m, const kyVecX& w, int r) {
  const int n = m.GetRows();
  for (int i = 0; i < n; i++) {
    if (i == r) continue;
    m[r][i] += w[i];
    m[i][r] += w[i];
  }
  m[r][r] += w[r];
}

void AddRankOne(kyMatX& m, const kyVecX& v, const kyVecX& w) {
  const int n = m.GetRows();
  for (int i = 0; i < n; i++) {
    for (int j = 0; j < n; j++) m[i][j] += v[i] * w[j];
  }
}

// The 7 x 7 matrix with m in its leading block, last column v and last row w (w[6] unused).
void Grow(kyMatX& m, const kyVecX& v, const kyVecX& w) {
  // The later checks rely on this resize keeping the leading 6 x 6 block. The loops then write all
  // 13 new elements: seven from v, including the corner v[6], and six from w. So v needs seven
  // elements.
  m.Resize(7, 7, false);
  for (int i = 0; i < 7; i++) m[i][6] = v[i];
  for (int j = 0; j < 6; j++) m[6][j] = w[j];
}

// Copies column r into v and row r into w. Both lengths are set to 6 first because the increment
// checks leave these vectors seven long.
void ColumnAndRow(const kyMatX& a, int r, kyVecX& v, kyVecX& w) {
  v.SetLength(6);
  w.SetLength(6);
  for (int i = 0; i < 6; i++) {
    v[i] = a[i][r];
    w[i] = a[r][i];
  }
}

// Eigen pattern: transpose(m3) * vectors must equal the vectors scaled by their values.
bool EigenPatternHolds(const kyMatX& m3, kyMatX& m1, kyMatX& m2, const kyVecX& values) {
  m2.SetDimensions(6, 6);
  // The product must be taken before the loop below, which scales the vectors in m1 in place and
  // so destroys them.
  kySIMD::activeProcessor->MatX_TransMultiplyMatX(m2, m3, m1);
  for (int i = 0; i < 6; i++) {
    // Vectors are columns, so column j is scaled by values[j]. The transposed product equals the
    // plain one because the matrices passed in are symmetric.
    for (int j = 0; j < 6; j++) m1[i][j] *= values[j];
  }
  return Same(m1, m2, TOL_FACTOR);
}

}  // namespace

void kyMatX::Test() {
  kyMatX original, m1, m2, m3, q1, q2, r1, r2, V;
  kyVecX v, w, u, c, d;
  // Room for the seven row indices of the grown 7 x 7 matrix in the LU increment check.
  alignas(16) int p1[8];
  alignas(16) int p2[8];

  original.Randomize(6, 6, 0, 0.0f, 1.0f);
  m3.SetDimensions(6, 6);
  // The transpose has to be held in its own matrix, and the product goes to a third one, because
  // original is still an operand until it is replaced by the product.
  m1 = original.Transpose();
  kySIMD::activeProcessor->MatX_MultiplyMatX(m3, original, m1);
  original = m3;
  // A is only another name for original, so nothing after this point may write to original; the
  // checks work on copies.
  const kyMatX& A = original;

  // 1, 2: triangular inverses against the general inverse of the same triangle.
  m1 = A;
  m1.ZeroAboveDiagonal();
  m2 = m1;
  m2.InverseSelf();
  m1.LowerTriangularInverse();
  Check(Same(m1, m2, TOL_FACTOR), "LowerTriangularInverse");

  m1 = A;
  m1.ZeroBelowDiagonal();
  m2 = m1;
  m2.InverseSelf();
  m1.UpperTriangularInverse();
  Check(Same(m1, m2, TOL_FACTOR), "UpperTriangularInverse");

  // 3
  m1 = A;
  m1.Inverse_GaussJordan();
  // Multiplying the inverse by A should give the identity, so this check needs no second inverse
  // to compare with.
  m1 = m1 * A;
  Check(m1.IsIdentity(TOL_FACTOR), "Inverse_GaussJordan");

  // 4
  RandomVector(w, 6, 1);
  RandomVector(v, 6, 2);
  m1 = A;
  m1.Inverse_GaussJordan();
  m2 = A;
  AddRankOne(m2, v, w);
  m2.Inverse_GaussJordan();
  // m1 holds the inverse of the unchanged A and is corrected in place, whereas m2 was changed
  // first and inverted afterwards. Both must end as the inverse of A + v * transpose(w).
  m1.Inverse_UpdateRankOne(v, w, 1.0f);
  Check(Same(m1, m2, TOL_FACTOR), "Inverse_UpdateRankOne");

  // 5
  for (int r = 0; r < 6; r++) {
    RandomVector(v, 6, 1);
    RandomVector(w, 6, 2);
    // Leaves v[r] as the only change to the diagonal element, which lies in both the row and the
    // column.
    w[r] = 0.0f;
    m1 = A;
    m1.Inverse_GaussJordan();
    m2 = A;
    AddRowColumn(m2, v, w, r);
    m2.Inverse_GaussJordan();
    m1.Inverse_UpdateRowColumn(v, w, r);
    Check(Same(m1, m2, TOL_CHANGE), "Inverse_UpdateRowColumn");
  }

  // 6
  RandomVector(v, 7, 1);
  RandomVector(w, 7, 2);
  w[6] = 0.0f;
  m1 = A;
  m1.Inverse_GaussJordan();
  m2 = A;
  Grow(m2, v, w);
  m2.Inverse_GaussJordan();
  m1.Inverse_UpdateIncrement(v, w);
  Check(Same(m1, m2, TOL_FACTOR), "Inverse_UpdateIncrement");

  // 7
  for (int r = 0; r < 6; r++) {
    // v and w are taken from A itself, not from its inverse: the update is told which column and
    // row leave the original matrix.
    ColumnAndRow(A, r, v, w);
    m1 = A;
    m1.Inverse_GaussJordan();
    m2 = A;
    // m2 becomes 5 x 5, so the decrement must also shrink m1 to 5 x 5 or Same() fails on the
    // sizes.
    m2.DeleteRowColumn(r);
    m2.Inverse_GaussJordan();
    m1.Inverse_UpdateDecrement(v, w, r);
    Check(Same(m1, m2, TOL_CHANGE), "Inverse_UpdateDecrement");
  }

  // 8
  m1 = A;
  // No pivot array is passed, so the product of the extracted factors is compared with A directly,
  // with no row order to undo.
  m1.LU_Factor(nullptr);
  m1.LU_ExtractFactors(m2, m3);
  m1 = m2 * m3;
  Check(Same(m1, A, TOL_FACTOR), "LU_Factor");

  // 9
  RandomVector(w, 6, 1);
  RandomVector(v, 6, 2);
  m1 = A;
  m1.LU_Factor(p1);
  m2 = A;
  AddRankOne(m2, v, w);
  m2.LU_Factor(p2);
  // The two factorisations may choose different pivot rows, so their factors need not match.
  // Multiplying each back with its own pivot array gives matrices that can be compared. m3 serves
  // both reconstructions, hence the copy into m2 before it is reused.
  m2.LU_Reconstruct(m3, p2);
  m2 = m3;
  m1.LU_UpdateRankOne(v, w, 1.0f, p1);
  m1.LU_Reconstruct(m3, p1);
  m1 = m3;
  Check(Same(m1, m2, TOL_FACTOR), "LU_UpdateRankOne");

  // 10
  for (int r = 0; r < 6; r++) {
    m1 = A;
    m2 = A;
    RandomVector(v, 6, 1);
    RandomVector(w, 6, 2);
    w[r] = 0.0f;
    m1.LU_Factor(p1);
    AddRowColumn(m2, v, w, r);
    m2.LU_Factor(p2);
    m2.LU_Reconstruct(m3, p2);
    m2 = m3;
    m1.LU_UpdateRowColumn(v, w, r, p1);
    m1.LU_Reconstruct(m3, p1);
    m1 = m3;
    Check(Same(m1, m2, TOL_CHANGE), "LU_UpdateRowColumn");
  }

  // 11
  RandomVector(v, 7, 1);
  RandomVector(w, 7, 2);
  w[6] = 0.0f;
  m1 = A;
  m1.LU_Factor(p1);
  m2 = A;
  Grow(m2, v, w);
  m2.LU_Factor(p2);
  m2.LU_Reconstruct(m3, p2);
  m2 = m3;
  m1.LU_UpdateIncrement(v, w, p1);
  m1.LU_Reconstruct(m3, p1);
  m1 = m3;
  Check(Same(m1, m2, TOL_FACTOR), "LU_UpdateIncrement");

  // 12
  for (int r = 0; r < 6; r++) {
    ColumnAndRow(A, r, v, w);
    m1 = A;
    m1.LU_Factor(p1);
    u.SetLength(6);
    // Row r of the factored matrix came from row p1[r] of A. With p1[2] = 4, for example, u is row
    // 4 of A. It must be read before the update, which is handed p1 as well.
    for (int i = 0; i < 6; i++) u[i] = A[p1[r]][i];
    m2 = A;
    m2.DeleteRowColumn(r);
    m2.LU_Factor(p2);
    m2.LU_Reconstruct(m3, p2);
    m2 = m3;
    m1.LU_UpdateDecrement(v, w, u, r, p1);
    m1.LU_Reconstruct(m3, p1);
    m1 = m3;
    Check(Same(m1, m2, TOL_CHANGE), "LU_UpdateDecrement");
  }

  // 13
  m2 = A;
  m2.LU_Factor(nullptr);
  m2.LU_Inverse(m1, nullptr);
  m1 = m1 * A;
  Check(m1.IsIdentity(TOL_FACTOR), "LU_Inverse");

  // 14
  c.SetLength(6);
  d.SetLength(6);
  m1 = A;
  m1.QR_Factor(c, d);
  m1.QR_ExtractFactors(q1, r1, c, d);
  m1 = q1 * r1;
  Check(Same(m1, A, TOL_FACTOR), "QR_Factor");

  // 15
  c.SetLength(6);
  d.SetLength(6);
  RandomVector(w, 6, 0);
  v = w;
  m1 = A;
  m1.QR_Factor(c, d);
  // Q and R are extracted before the second factorisation, because that one reuses c and d and
  // overwrites what the extraction needs.
  m1.QR_ExtractFactors(q1, r1, c, d);
  m2 = A;
  AddRankOne(m2, v, w);
  m2.QR_Factor(c, d);
  m2.QR_ExtractFactors(q2, r2, c, d);
  // The update works on the explicit factors, q1 as the object and r1 as the argument. Only the
  // products are compared, since a QR factorisation is unique only up to signs.
  q1.QR_UpdateRankOne(r1, v, w, 1.0f);
  m1 = q1 * r1;
  m2 = q2 * r2;
  Check(Same(m1, m2, TOL_FACTOR), "QR_UpdateRankOne");

  // 16
  c.SetLength(6);
  d.SetLength(6);
  for (int r = 0; r < 6; r++) {
    RandomVector(v, 6, 1);
    RandomVector(w, 6, 2);
    w[r] = 0.0f;
    m1 = A;
    m1.QR_Factor(c, d);
    m1.QR_ExtractFactors(q1, r1, c, d);
    m2 = A;
    AddRowColumn(m2, v, w, r);
    m2.QR_Factor(c, d);
    m2.QR_ExtractFactors(q2, r2, c, d);
    q1.QR_UpdateRowColumn(r1, v, w, r);
    m1 = q1 * r1;
    m2 = q2 * r2;
    Check(Same(m1, m2, TOL_CHANGE), "QR_UpdateRowColumn");
  }

  // 17
  c.SetLength(7);
  // The grown matrix has seven columns, so c and d are lengthened before it is factored; the 6 x 6
  // factorisation runs with the same longer vectors.
  d.SetLength(7);
  RandomVector(v, 7, 1);
  RandomVector(w, 7, 2);
  w[6] = 0.0f;
  m1 = A;
  m1.QR_Factor(c, d);
  m1.QR_ExtractFactors(q1, r1, c, d);
  m2 = A;
  Grow(m2, v, w);
  m2.QR_Factor(c, d);
  m2.QR_ExtractFactors(q2, r2, c, d);
  q1.QR_UpdateIncrement(r1, v, w);
  m1 = q1 * r1;
  m2 = q2 * r2;
  Check(Same(m1, m2, TOL_FACTOR), "QR_UpdateIncrement");

  // 18
  c.SetLength(7);
  d.SetLength(7);
  for (int r = 0; r < 6; r++) {
    ColumnAndRow(A, r, v, w);
    m1 = A;
    m1.QR_Factor(c, d);
    m1.QR_ExtractFactors(q1, r1, c, d);
    m2 = A;
    m2.DeleteRowColumn(r);
    m2.QR_Factor(c, d);
    m2.QR_ExtractFactors(q2, r2, c, d);
    q1.QR_UpdateDecrement(r1, v, w, r);
    m1 = q1 * r1;
    m2 = q2 * r2;
    Check(Same(m1, m2, TOL_CHANGE), "QR_UpdateDecrement");
  }

  // 19: c and d keep their length 7 from above.
  m2 = A;
  m2.QR_Factor(c, d);
  m2.QR_Inverse(m1, c, d);
  m1 = m1 * A;
  Check(m1.IsIdentity(TOL_FACTOR), "QR_Inverse");

  // 20
  m1 = A;
  w.Zero(6);
  V.Zero(6, 6);
  m1.SVD_Factor(w, V);
  // A is rebuilt as U * diag(w) * transpose(V), with U left in m1 by the factorisation. Check 21
  // reuses w and V at the sizes set here.
  m2.FromDiagonal(w);
  m3 = m1 * m2;
  m1 = m3 * V.Transpose();
  Check(Same(m1, A, TOL_FACTOR), "SVD_Factor");

  // 21
  m2 = A;
  m2.SVD_Factor(w, V);
  m2.SVD_Inverse(m1, w, V);
  m1 = m1 * A;
  Check(m1.IsIdentity(TOL_FACTOR), "SVD_Inverse");

  // 22
  m1 = A;
  m1.Cholesky_Factor();
  m1.Cholesky_Reconstruct(m2);
  Check(Same(m2, A, TOL_FACTOR), "Cholesky_Factor");

  // 25, 31: the grown matrix is a 7 x 7 product B * transpose(B); its leading block is the start.
  kyMatX b7;
  // Cholesky needs the grown matrix to be positive definite too, which a random border around A
  // would not ensure. Cutting the leading block out of a finished product makes both the start and
  // the result suitable.
  b7.Randomize(7, 7, 0, 0.0f, 1.0f);
  m3 = b7.Transpose();
  m2.SetDimensions(7, 7);
  kySIMD::activeProcessor->MatX_MultiplyMatX(m2, b7, m3);
  b7 = m2;
  auto prepareIncrement = [&]() {
    m1 = b7;
    m1.Resize(6, 6, false);
    m2 = m1;
    w.SetLength(7);
    for (int j = 0; j < 7; j++) w[j] = b7[6][j];
    m2.Resize(7, 7, false);
    // The column loop stops at 5 and the row loop runs to 6, so the corner is written once, with
    // w[6]. m2 then equals b7 again.
    for (int i = 0; i < 6; i++) m2[i][6] = w[i];
    for (int j = 0; j < 7; j++) m2[6][j] = w[j];
  };

  // The Cholesky checks 23 to 27 and their LDLT twins 29 to 33 take the same steps.
  typedef bool (kyMatX::*factor_t)();
  typedef bool (kyMatX::*rankOne_t)(const kyVecX&, float, int);
  typedef bool (kyMatX::*change_t)(const kyVecX&, int);
  typedef bool (kyMatX::*increment_t)(const kyVecX&);
  // The signature, including const, is part of the pointer type, so a change to one of these
  // kyMatX methods stops the calls below from compiling.
  typedef void (kyMatX::*inverse_t)(kyMatX&) const;
  auto checkRankOne = [&](factor_t factor, rankOne_t update, const char* name) {
    RandomVector(w, 6, 0);
    m1 = A;
    (m1.*factor)();
    // Only the lower triangle carries the factor that is compared; clearing the rest keeps
    // leftover elements of A, which differ between m1 and m2, out of the comparison.
    m1.ZeroAboveDiagonal();
    m2 = A;
    AddRankOne(m2, w, w);
    (m2.*factor)();
    m2.ZeroAboveDiagonal();
    (m1.*update)(w, 1.0f, 0);
    Check(Same(m1, m2, TOL_FACTOR), name);
  };
  // w is drawn with seeds[r] and, when scale is not 1, scaled by it.
  auto checkRowColumn = [&](factor_t factor, change_t update, const int* seeds, float scale, const char* name) {
    for (int r = 0; r < 6; r++) {
      m1 = A;
      (m1.*factor)();
      m1.ZeroAboveDiagonal();
      RandomVector(w, 6, seeds[r]);
      if (scale != 1.0f) kySIMD::activeProcessor->MulAssign16(w.ToFloatPtr(), scale, w.GetSize());
      m2 = A;
      AddRowColumnSymmetric(m2, w, r);
      (m2.*factor)();
      m2.ZeroAboveDiagonal();
      (m1.*update)(w, r);
      Check(Same(m1, m2, TOL_CHANGE), name);
    }
  };
  auto checkIncrement = [&](factor_t factor, increment_t update, const char* name) {
    prepareIncrement();
    (m1.*factor)();
    (m2.*factor)();
    (m1.*update)(w);
    // Cleared after the update, not before, because the update is what gives m1 its seventh row
    // and column.
    m1.ZeroAboveDiagonal();
    m2.ZeroAboveDiagonal();
    Check(Same(m1, m2, TOL_FACTOR), name);
  };
  // Row and column r = 0, step, 2 step ... below 6 are taken out; nothing is cleared.
  auto checkDecrement = [&](factor_t factor, change_t update, int step, const char* name) {
    for (int r = 0; r < 6; r += step) {
      ColumnAndRow(A, r, v, w);
      m1 = A;
      (m1.*factor)();
      m2 = A;
      m2.DeleteRowColumn(r);
      (m2.*factor)();
      (m1.*update)(v, r);
      Check(Same(m1, m2, TOL_CHANGE), name);
    }
  };
  auto checkInverse = [&](factor_t factor, inverse_t inverse, const char* name) {
    m2 = A;
    (m2.*factor)();
    (m2.*inverse)(m1);
    m1 = m1 * A;
    Check(m1.IsIdentity(TOL_FACTOR), name);
  };

  // Seeds are indexed by the changed row: rows 0 and 2 draw with seed 1, the others with seed 0.
  // The Cholesky run also scales w by 0.1, since its changed matrix must stay positive definite;
  // LDLT has no such need and takes w unscaled.
  static const int choleskySeeds[6] = {1, 0, 1, 0, 0, 0};
  static const int ldltSeeds[6] = {0, 0, 0, 0, 0, 0};
  checkRankOne(&kyMatX::Cholesky_Factor, &kyMatX::Cholesky_UpdateRankOne, "Cholesky_UpdateRankOne");                   // 23
  checkRowColumn(&kyMatX::Cholesky_Factor, &kyMatX::Cholesky_UpdateRowColumn, choleskySeeds, 0.1f, "Cholesky_UpdateRowColumn");  // 24
  checkIncrement(&kyMatX::Cholesky_Factor, &kyMatX::Cholesky_UpdateIncrement, "Cholesky_UpdateIncrement");             // 25
  checkDecrement(&kyMatX::Cholesky_Factor, &kyMatX::Cholesky_UpdateDecrement, 5, "Cholesky_UpdateDecrement");          // 26: first and last only
  checkInverse(&kyMatX::Cholesky_Factor, &kyMatX::Cholesky_Inverse, "Cholesky_Inverse");                                // 27

  // 28: both the product of the stored factors and that of the extracted ones.
  m1 = A;
  m1.LDLT_Factor();
  m1.LDLT_Reconstruct(m2);
  Check(Same(m2, A, TOL_FACTOR), "LDLT_Factor");
  // m1 still holds the packed factors here, as the reconstruction above wrote to m2. The product
  // is then formed in two steps, L * D first and transpose(L) last.
  m1.LDLT_ExtractFactors(m2, m3);
  m1 = m2 * m3;
  m1 = m1 * m2.Transpose();
  Check(Same(m1, A, TOL_FACTOR), "LDLT_Factor");

  checkRankOne(&kyMatX::LDLT_Factor, &kyMatX::LDLT_UpdateRankOne, "LDLT_UpdateRankOne");                    // 29
  checkRowColumn(&kyMatX::LDLT_Factor, &kyMatX::LDLT_UpdateRowColumn, ldltSeeds, 1.0f, "LDLT_UpdateRowColumn");  // 30
  checkIncrement(&kyMatX::LDLT_Factor, &kyMatX::LDLT_UpdateIncrement, "LDLT_UpdateIncrement");              // 31
  checkDecrement(&kyMatX::LDLT_Factor, &kyMatX::LDLT_UpdateDecrement, 1, "LDLT_UpdateDecrement");           // 32
  checkInverse(&kyMatX::LDLT_Factor, &kyMatX::LDLT_Inverse, "LDLT_Inverse");                                 // 33

  // 34
  m3 = A;
  // m3 keeps the tridiagonal matrix for the final check, while the solver replaces its copy m1 by
  // the eigenvectors.
  m3.TriDiagonal_ClearOutside();
  m1 = m3;
  v.SetLength(6);
  m1.Eigen_SolveSymmetricTriDiagonal(v);
  Check(EigenPatternHolds(m3, m1, m2, v), "Eigen_SolveSymmetricTriDiagonal");

  // 35
  m3 = A;
  m1 = m3;
  v.SetLength(6);
  m1.Eigen_SolveSymmetric(v);
  Check(EigenPatternHolds(m3, m1, m2, v), "Eigen_SolveSymmetric");

  // 36
  m3 = A;
  m1 = m3;
  v.SetLength(6);
  w.SetLength(6);
  // Only v enters the check: a symmetric matrix has real eigenvalues, so one value per vector is
  // enough.
  m1.Eigen_Solve(v, w);
  Check(EigenPatternHolds(m3, m1, m2, v), "Eigen_Solve");
}
