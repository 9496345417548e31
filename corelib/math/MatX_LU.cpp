// LU factorisation of kyMatX with optional partial pivoting, its solves and its O(n^2) updates.
// L (unit diagonal, not stored) sits below the diagonal, U on and above it; with a pivot index
// row i of L * U is row index[i] of the factorised matrix.
#include "corelib/math/MatX.h"
#include "corelib/math/MatX_RowKernels.h"

namespace {

// Columns factorised together: their pivots are found and applied inside the panel first, then to
// the rest of their rows in one pass.
constexpr int LU_PANEL = 4;

}  // namespace

// Works in place, four columns at a time. With an index the largest magnitude in each column
// becomes the pivot. Without one the diagonal is taken as it stands, so [[0, 1], [1, 0]] fails
// although it is invertible. A false return leaves the matrix partly factorised, index permuted to
// match, and det unwritten.
bool kyMatX::LU_Factor(int* index, float* det) {
  const kyMatXRows self = Rows();
  const int nRows = rows;
  const int nColumns = columns;
  if (index) {
    for (int i = 0; i < nRows; i++) index[i] = i;
  }
  float d = 1.0f;
  const int p = nRows < nColumns ? nRows : nColumns;
  for (int first = 0; first < p; first += LU_PANEL) {
    // The last panel may be narrower: with p = 6 the panels cover columns 0 to 3 and 4 to 5.
    const int panelEnd = first + LU_PANEL < p ? first + LU_PANEL : p;
    int done = first;
    bool failed = false;
    for (int i = first; i < panelEnd; i++) {
      int pivot = i;
      float best = std::fabs(self[i][i]);
      if (index) {
        for (int j = i + 1; j < nRows; j++) {
          const float a = std::fabs(self[j][i]);
          if (a > best) {
            best = a;
            pivot = j;
          }
        }
      }
      if (best == 0.0f) {
        failed = true;
        break;
      }
      // Without an index pivot stays at i, so this branch never touches a null pointer. Each swap
      // flips the determinant's sign.
      if (pivot != i) {
        const int t = index[i];
        index[i] = index[pivot];
        index[pivot] = t;
        SwapRows(i, pivot);
        d = -d;
      }
      // The multipliers, and the pivot's row applied to the panel's columns right of it.
      const float* rowI = self[i];
      const float ratio = 1.0f / rowI[i];
      const int right = panelEnd - i - 1;
      // At most three panel columns lie right of i. The guards keep narrower cases from reading
      // past the panel: at i = first + 1 in a full panel, right is 2 and u3 stays 0.
      const float u1 = right > 0 ? rowI[i + 1] : 0.0f;
      const float u2 = right > 1 ? rowI[i + 2] : 0.0f;
      const float u3 = right > 2 ? rowI[i + 3] : 0.0f;
      for (int j = i + 1; j < nRows; j++) {
        float* rowJ = self[j] + i;
        const float l = rowJ[0] * ratio;
        rowJ[0] = l;
        if (right > 0) rowJ[1] -= l * u1;
        if (right > 1) rowJ[2] -= l * u2;
        if (right > 2) rowJ[3] -= l * u3;
      }
      done = i + 1;
    }
    // Right of the panel: each pivot row takes the pivots above it, in order, before it serves the
    // rows below. After a failure this leaves every pivot found applied, as one at a time would.
    const kyMatXRows pivotRows{self[first], self.stride};
    // Row first has no panel pivot above it and is already final. Each later row must be finished
    // here before it is used on the next.
    for (int r = first + 1; r < done; r++) {
      kyMatX_SubtractPivotRows(self[r], self[r] + first, pivotRows, r - first, panelEnd, nColumns, nColumns);
    }
    for (int j = done; j < nRows; j++) {
      kyMatX_SubtractPivotRows(self[j], self[j] + first, pivotRows, done - first, panelEnd, nColumns, nColumns);
    }
    if (failed) return false;
  }
  if (det) {
    for (int i = 0; i < p; i++) d *= self[i][i];
    *det = d;
  }
  return true;
}

// Solves L * U * x = b permuted by index: index {1, 0} makes x[0] start from b[1]. The finishing
// step returns the sum unchanged because L's diagonal is 1. With an index, b is still read while x
// is written, so the two must not share storage. U's diagonal must be nonzero.
void kyMatX::LU_Solve(kyVecX& x, const kyVecX& b, const int* index) const {
  const kyMatXRows self = Rows();
  const int n = rows;
  const float* bv = b.ToFloatPtr();
  kyMatX_ForwardSubstitute(
      self, n, x.ToFloatPtr(), [bv, index](int i) { return bv[index ? index[i] : i]; }, [](int, float s) { return s; });
  kyMatX_BackSubstitute(self, n, x.ToFloatPtr());
}

// Each solve reads the factors held here, so inv has to be another matrix.
void kyMatX::LU_Inverse(kyMatX& inv, const int* index) const {
  const int n = rows;
  inv.SetDimensions(n, columns);
  InverseByUnitColumns(inv, n, [&](kyVecX& x, const kyVecX& b) { LU_Solve(x, b, index); });
}

// Both outputs take the full rows x columns shape and are zeroed before this matrix is read, so
// neither may be this matrix.
void kyMatX::LU_ExtractFactors(kyMatX& L, kyMatX& U) const {
  const kyMatXRows self = Rows();
  const int nRows = rows;
  const int nColumns = columns;
  L.Zero(nRows, nColumns);
  U.Zero(nRows, nColumns);
  for (int m = 0; m < nRows; m++) {
    const float* row = self[m];
    for (int j = 0; j < m && j < nColumns; j++) L[m][j] = row[j];
    if (m < nColumns) L[m][m] = 1.0f;
    for (int j = m; j < nColumns; j++) U[m][j] = row[j];
  }
}

void kyMatX::LU_Reconstruct(kyMatX& m, const int* index) const {
  const kyMatXRows self = Rows();
  const int nRows = rows;
  const int nColumns = columns;
  m.SetDimensions(nRows, nColumns);
  for (int i = 0; i < nRows; i++) {
    const int t = index ? index[i] : i;
    const float* rowI = self[i];
    for (int j = 0; j < nColumns; j++) {
      // U's own entry enters with L's implicit 1. The sum then stops at the shorter of L's row and
      // U's column: for i = 2, j = 1 it starts at 0 and adds k = 0 and 1.
      float s = j >= i ? rowI[j] : 0.0f;
      const int kEnd = i - 1 < j ? i - 1 : j;
      for (int k = 0; k <= kEnd; k++) s += rowI[k] * self[k][j];
      m[t][j] = s;
    }
  }
}

// Factorises a copy, as LU_Factor overwrites its matrix. A failed factorisation means no nonzero
// pivot was left in some column, hence the result 0.
float kyMatX::Determinant_LU() const {
  KY_MATX_STACK_MATRIX(copy, rows, columns);
  kySIMD::activeProcessor->Copy16(copy.ToFloatPtr(), data, rows * columns);
  int* index = static_cast<int*>(alloca((rows + 1) * sizeof(int)));
  float det = 0.0f;
  if (!copy.LU_Factor(index, &det)) return 0.0f;
  return det;
}

// Turns the factors of A into those of A + alpha * v * w^T without new pivoting. From the identity
// with v = w = (1, 1) and alpha 1, step 0 gives U's first row (2, 1) and multiplier 0.5, and step
// 1 gives the pivot 1.5. A zero pivot returns false with earlier steps already applied, so the
// factors are then unusable.
bool kyMatX::LU_UpdateRankOne(const kyVecX& v, const kyVecX& w, float alpha, int* index) {
  const kyMatXRows self = Rows();
  const int nColumns = columns;
  const int n = rows;
  KY_MATX_STACK_VECTOR(y, n);
  KY_MATX_STACK_VECTOR(z, nColumns);
  for (int i = 0; i < n; i++) y[i] = alpha * v[index ? index[i] : i];
  for (int i = 0; i < nColumns; i++) z[i] = w[i];
  const int p = n < nColumns ? n : nColumns;
  for (int i = 0; i < p; i++) {
    float* rowI = self[i];
    const float d = rowI[i] + y[i] * z[i];
    if (d == 0.0f) return false;
    rowI[i] = d;
    const float zd = z[i] / d;
    for (int j = i + 1; j < nColumns; j++) {
      const float h = y[i] * z[j] + rowI[j];
      z[j] -= zd * h;
      rowI[j] = h;
    }
    for (int j = i + 1; j < n; j++) {
      float& l = self[j][i];
      // The old multiplier must update y[j] first; the new multiplier then uses that updated y[j].
      const float h = l;
      y[j] -= y[i] * h;
      l = h + zd * y[j];
    }
  }
  return true;
}

// Adds v to column r and w to row r of the factorised matrix, as two rank-one updates carried in
// one sweep: (y1, z1) for the column and (y2, z2) for the row.
bool kyMatX::LU_UpdateRowColumn(const kyVecX& v, const kyVecX& w, int r, int* index) {
  const kyMatXRows self = Rows();
  const int nColumns = columns;
  const int n = rows;
  KY_MATX_STACK_VECTOR(y1, n);
  KY_MATX_STACK_VECTOR(z1, nColumns);
  KY_MATX_STACK_VECTOR(y2, n);
  KY_MATX_STACK_VECTOR(z2, nColumns);
  for (int i = 0; i < n; i++) y1[i] = v[index ? index[i] : i];
  z1.Zero();
  z1[r] = 1.0f;
  // Row r of the original matrix sits at position s of the factors, which is where the second
  // update's unit entry belongs.
  int s = r;
  if (index) {
    for (int i = 0; i < n; i++) {
      if (index[i] == r) {
        s = i;
        break;
      }
    }
  }
  y2.Zero();
  y2[s] = 1.0f;
  for (int i = 0; i < nColumns; i++) z2[i] = w[i];

  const int first = r < s ? r : s;
  // Before both r and s, z1 and y2 are still zero, so the pivots don't change and only U's column
  // r and L's row s do. y1 must be reduced with the old multipliers, so self[s][j] changes last.
  for (int j = 0; j < first; j++) {
    float* rowJ = self[j];
    rowJ[r] += y1[j];
    const float h = z2[j] / rowJ[j];
    for (int k = j + 1; k < nColumns; k++) z2[k] -= h * rowJ[k];
    for (int k = j + 1; k < n; k++) y1[k] -= y1[j] * self[k][j];
    self[s][j] += h;
  }
  const int p = n < nColumns ? n : nColumns;
  for (int j = first; j < p; j++) {
    float* rowJ = self[j];
    const float a = y1[j];
    const float b = z1[j];
    // o is the pivot after the first update and d after the second. Either being zero ends the
    // sweep with the factors partly changed, even if o alone is zero.
    const float o = a * b + rowJ[j];
    if (o == 0.0f) return false;
    const float c = y2[j];
    const float e = z2[j];
    const float d = o + c * e;
    if (d == 0.0f) return false;
    rowJ[j] = d;
    const float bo = b / o;
    const float ed = e / d;
    for (int k = j + 1; k < nColumns; k++) {
      float D = a * z1[k] + rowJ[k];
      z1[k] -= bo * D;
      D += c * z2[k];
      z2[k] -= ed * D;
      rowJ[k] = D;
    }
    for (int k = j + 1; k < n; k++) {
      float& l = self[k][j];
      float W = l;
      y1[k] -= a * W;
      W += bo * y1[k];
      y2[k] -= c * W;
      l = W + ed * y2[k];
    }
  }
  return true;
}

// Borders the matrix with a new last row w and column v, v also supplying the corner. From [2]
// with w[0] = 4 and v = (6, 5), the multiplier is 2, U's new entry 6 and the corner 5 - 2 * 6 =
// -7. index needs room for one more entry, and the old U needs a nonzero diagonal.
bool kyMatX::LU_UpdateIncrement(const kyVecX& v, const kyVecX& w, int* index) {
  Resize(rows + 1, columns + 1, true);
  // Taken after Resize, which may move the storage.
  const kyMatXRows self = Rows();
  const int nRows = rows;
  const int N = nRows;
  float* last = self[N - 1];
  for (int i = 0; i < N - 1; i++) {
    float s = w[i];
    for (int j = 0; j < i; j++) s -= last[j] * self[j][i];
    last[i] = s / self[i][i];
  }
  if (index) index[N - 1] = N - 1;
  // The last pass reads the new row of multipliers, so that row has to be complete before this
  // loop.
  for (int i = 0; i < N; i++) {
    const float* rowI = self[i];
    float s = v[index ? index[i] : i];
    for (int j = 0; j < i; j++) s -= rowI[j] * self[j][N - 1];
    self[i][N - 1] = s;
  }
  return true;
}

// Removes row and column r, given column v and row w of the original matrix. With an index, u must
// be original row index[r], as index stands on entry; without one u is unused. A false return can
// leave both factors and index changed.
bool kyMatX::LU_UpdateDecrement(const kyVecX& v, const kyVecX& w, const kyVecX& u, int r, int* index) {
  const int n = rows;
  KY_MATX_STACK_VECTOR(v1, n);
  KY_MATX_STACK_VECTOR(w1, n);
  int j = 0;
  if (index) {
    for (int i = 0; i < n; i++) {
      if (index[i] == r) {
        j = i;
        break;
      }
    }
    for (int i = 0; i < n; i++) {
      v1[i] = -v[i];
      w1[i] = -u[i];
    }
    // Makes index[r] equal r, so that one deletion at r serves factors and index alike. The
    // factors now describe a matrix with two rows exchanged, and v1 is exchanged to match.
    if (j != r) {
      const float t = v1[index[r]];
      v1[index[r]] = v1[index[j]];
      v1[index[j]] = t;
      const int ti = index[r];
      index[r] = index[j];
      index[j] = ti;
    }
  } else {
    for (int i = 0; i < n; i++) {
      v1[i] = -v[i];
      w1[i] = -w[i];
    }
  }
  // Together with the negated vectors this turns column r and row r into those of the identity,
  // with the corner counted once through v1.
  v1[r] += 1.0f;
  w1[r] = 0.0f;
  if (!LU_UpdateRowColumn(v1, w1, r, index)) return false;

  if (index && j != r) {
    // The swap above moved a row; a rank-one correction puts it back.
    KY_MATX_STACK_VECTOR(v2, n);
    KY_MATX_STACK_VECTOR(w2, n);
    v2.Zero();
    // After the swap, original row r stands at row index[j]; adding u - w there restores the row
    // that belongs to it.
    v2[index[j]] = 1.0f;
    kySIMD::activeProcessor->Sub16(w2.ToFloatPtr(), u.ToFloatPtr(), w.ToFloatPtr(), n);
    if (!LU_UpdateRankOne(v2, w2, 1.0f, index)) return false;
  }
  if (index) {
    // Closes the gap and renumbers: {2, 0, 1} with r = 0 was swapped to {0, 2, 1}, shifts to {2,
    // 1} and ends as {1, 0}.
    for (int i = r; i < n - 1; i++) index[i] = index[i + 1];
    for (int i = 0; i < n - 1; i++) {
      if (index[i] > r) index[i]--;
    }
  }
  DeleteRowColumn(r);
  return true;
}
