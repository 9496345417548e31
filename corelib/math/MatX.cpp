// Storage, products and comparisons of the variable-size vector and matrix classes.
#include "corelib/math/MatX.h"

#include <cstdint>

namespace {

// 1028 floats, aligned so the 1024 usable ones start at the array itself; the pointers below are
// constant-initialised, so temporaries work even in other units' static initialisers.
alignas(16) float vecScratchArea[kyScratchArea::FLOATS + 4];
alignas(16) float matScratchArea[kyScratchArea::FLOATS + 4];

}  // namespace

float* kyVecX::scratch = vecScratchArea;
int kyVecX::scratchIndex = 0;
kyScratchArea kyVecX::area;

float* kyMatX::scratch = matScratchArea;
int kyMatX::scratchIndex = 0;
kyScratchArea kyMatX::area;

// ---------------------------------------------------------------------------------------------
// Sizing

bool kyMatX::ExternalTooSmall(int need) const {
  // Both sides are already rounded up to groups of four, so a 3 x 3 request (12 floats) fits
  // caller memory adopted as 3 x 4. Owned storage always passes here because the callers can
  // replace it with a larger block.
  if (capacity != -1 || need <= externalFloats) return false;
  // Refuse rather than write past the caller's memory.
  [[maybe_unused]] const bool externalStorageLargeEnough = false;
  KY_ASSERT(externalStorageLargeEnough);
  // Where the assertion lets execution continue, the callers return early on this result, leaving
  // the matrix with its old dimensions and elements.
  return true;
}

// Storage only grows: going from 4 x 4 to 3 x 3 keeps the 16-float block, and the old floats stay
// at their old positions rather than following their [i][j].
void kyMatX::SetDimensions(int r, int c) {
  const int need = RoundUp(r * c);
  if (ExternalTooSmall(need)) return;
  if (need > capacity && capacity != -1) {
    // This resets rows, columns and capacity to zero, so all three are set again afterwards.
    ReleaseStorage();
    data = static_cast<float*>(Mem_AllocAligned(need * static_cast<int>(sizeof(float)), 16));
    capacity = need;
  }
  rows = r;
  columns = c;
  // ZeroTail computes its range from rows and columns, so it has to follow their assignment; for 3
  // x 3 it clears floats 9 to 11.
  ZeroTail();
}

void kyMatX::SetScratchDimensions(int r, int c) {
  const int need = RoundUp(r * c);
  ReleaseStorage();
  float* slice = area.Take(scratch, scratchIndex, need);
  // A null slice means the area could not serve the request, and the heap takes over; capacity is
  // need in both cases.
  data = slice ? slice : static_cast<float*>(Mem_AllocAligned(need * static_cast<int>(sizeof(float)), 16));
  capacity = need;
  rows = r;
  columns = c;
  ZeroTail();
}

void kyMatX::UseExternalStorage(int r, int c, float* externalData) {
  // The old block must go first: ReleaseBlock reads capacity == -1 as "caller's memory", so
  // setting the new capacity earlier would misreport an owned block.
  ReleaseStorage();
  data = externalData;
  capacity = -1;
  externalFloats = RoundUp(r * c);
  rows = r;
  columns = c;
  // This writes to the caller's memory, clearing up to three floats after the last element.
  ZeroTail();
}

void kyMatX::Resize(int r, int c, bool makeZero) {
  const int need = RoundUp(r * c);
  if (ExternalTooSmall(need)) return;
  const int keepRows = r < rows ? r : rows;
  const int keepColumns = c < columns ? c : columns;
  if (need > capacity && capacity != -1) {
    float* fresh = static_cast<float*>(Mem_AllocAligned(need * static_cast<int>(sizeof(float)), 16));
    if (makeZero) {
      for (int i = 0; i < need; i++) fresh[i] = 0.0f;
    }
    for (int i = 0; i < keepRows; i++) {
      for (int j = 0; j < keepColumns; j++) fresh[i * c + j] = data[i * columns + j];
    }
    // Released only after the kept elements have been copied out, and while capacity still
    // describes the old block.
    ReleaseBlock(data);
    data = fresh;
    capacity = need;
  } else {
    // Narrower rows move towards the front, so ascending order reads each float before it is
    // overwritten.
    if (c < columns) {
      for (int i = 0; i < keepRows; i++) {
        for (int j = 0; j < c; j++) data[i * c + j] = data[i * columns + j];
      }
    } else if (c > columns) {
      // Wider rows move towards the back, so the last row goes first and each row runs right to
      // left. Growing 2 x 3 to 2 x 4 within 8 floats clears float 7, moves floats 5, 4, 3 to 6, 5,
      // 4, and only then clears float 3 for row 0.
      for (int i = keepRows - 1; i >= 0; i--) {
        if (makeZero) {
          for (int j = c - 1; j >= columns; j--) data[i * c + j] = 0.0f;
        }
        for (int j = columns - 1; j >= 0; j--) data[i * c + j] = data[i * columns + j];
      }
    }
    if (makeZero && r > rows) {
      // Added rows start at rows * c, counted in the new stride, and may hold leftovers of the
      // previous layout.
      for (int i = rows * c; i < r * c; i++) data[i] = 0.0f;
    }
  }
  rows = r;
  columns = c;
  ZeroTail();
}

void kyMatX::CopyFrom(const kyMatX& other) {
  SetDimensions(other.rows, other.columns);
  // The dimensions differ here when SetDimensions refused because external storage was too small;
  // nothing is copied then. The pointer test skips self-assignment.
  if (rows == other.rows && columns == other.columns && data != other.data) {
    kySIMD::activeProcessor->Copy16(data, other.data, rows * columns);
  }
}

void kyMatX::Zero() { kySIMD::activeProcessor->Zero16(data, rows * columns); }

void kyMatX::Zero(int r, int c) {
  SetDimensions(r, c);
  kySIMD::activeProcessor->Zero16(data, rows * columns);
}

void kyMatX::Identity() {
  Zero();
  // A matrix that is not square gets ones only on its leading diagonal, so 2 x 3 sets [0][0] and
  // [1][1].
  const int n = rows < columns ? rows : columns;
  for (int i = 0; i < n; i++) data[i * columns + i] = 1.0f;
}

void kyMatX::Identity(int r, int c) {
  SetDimensions(r, c);
  Identity();
}

void kyMatX::Randomize(int seed, float lower, float upper) {
  kyRandom rnd(seed);
  const float c = upper - lower;
  const int n = rows * columns;
  for (int i = 0; i < n; i++) data[i] = lower + c * rnd.NextFloat();
}

void kyMatX::Randomize(int r, int c, int seed, float lower, float upper) {
  SetDimensions(r, c);
  Randomize(seed, lower, upper);
}

// ---------------------------------------------------------------------------------------------
// Products and element-wise arithmetic

kyMatX kyMatX::operator*(float a) const {
  kyMatX m;
  // The result leaves by move or elision, so it keeps its scratch slice; a copy would allocate its
  // own heap block.
  m.SetScratchDimensions(rows, columns);
  kySIMD::activeProcessor->Mul16(m.data, data, a, rows * columns);
  return m;
}

kyVecX kyMatX::operator*(const kyVecX& vec) const {
  kyVecX dst;
  dst.SetScratchLength(rows);
  kySIMD::activeProcessor->MatX_MultiplyVecX(dst, *this, vec);
  return dst;
}

kyMatX kyMatX::operator*(const kyMatX& a) const {
  kyMatX dst;
  dst.SetScratchDimensions(rows, a.columns);
  kySIMD::activeProcessor->MatX_MultiplyMatX(dst, *this, a);
  return dst;
}

kyMatX kyMatX::operator+(const kyMatX& a) const {
  kyMatX m;
  m.SetScratchDimensions(rows, columns);
  // Elements pair up by storage position, so both operands need the same dimensions.
  kySIMD::activeProcessor->Add16(m.data, data, a.data, rows * columns);
  return m;
}

kyMatX kyMatX::operator-(const kyMatX& a) const {
  kyMatX m;
  m.SetScratchDimensions(rows, columns);
  kySIMD::activeProcessor->Sub16(m.data, data, a.data, rows * columns);
  return m;
}

kyMatX& kyMatX::operator*=(float a) {
  kySIMD::activeProcessor->MulAssign16(data, a, rows * columns);
  return *this;
}

kyMatX& kyMatX::operator+=(const kyMatX& a) {
  kySIMD::activeProcessor->AddAssign16(data, a.data, rows * columns);
  return *this;
}

kyMatX& kyMatX::operator-=(const kyMatX& a) {
  kySIMD::activeProcessor->SubAssign16(data, a.data, rows * columns);
  return *this;
}

kyMatX kyMatX::Transpose() const {
  kyMatX t;
  t.SetScratchDimensions(columns, rows);
  for (int i = 0; i < rows; i++) {
    // The stride of t is rows, so for a 2 x 3 source element [0][2] goes from data[2] to
    // t.data[4].
    for (int j = 0; j < columns; j++) t.data[j * rows + i] = data[i * columns + j];
  }
  return t;
}

void kyMatX::TransposeMultiply(kyMatX& dst, const kyMatX& other) const {
  kySIMD::activeProcessor->MatX_TransMultiplyMatX(dst, *this, other);
}

void kyMatX::Multiply(kyVecX& dst, const kyVecX& vec) const { kySIMD::activeProcessor->MatX_MultiplyVecX(dst, *this, vec); }

void kyMatX::TransposeMultiply(kyVecX& dst, const kyVecX& vec) const {
  kySIMD::activeProcessor->MatX_TransposeMulVecX(dst, *this, vec);
}

// ---------------------------------------------------------------------------------------------
// Comparisons

bool kyMatX::IsIdentity(float epsilon) const {
  for (int i = 0; i < rows; i++) {
    for (int j = 0; j < columns; j++) {
      const float target = i == j ? 1.0f : 0.0f;
      // Written as a negated <= so that a NaN element fails the test; a plain > would let it
      // through.
      if (!(std::fabs(data[i * columns + j] - target) <= epsilon)) return false;
    }
  }
  return true;
}

bool kyMatX::IsSymmetric(float epsilon) const {
  if (rows != columns) return false;
  for (int i = 0; i < rows; i++) {
    for (int j = 0; j < rows; j++) {
      // On the diagonal an element is subtracted from itself, which gives 0 for finite values but
      // NaN for NaN or infinity, so those make the matrix count as not symmetric.
      if (!(std::fabs(data[i * columns + j] - data[j * columns + i]) <= epsilon)) return false;
    }
  }
  return true;
}

bool kyMatX::Compare(const kyMatX& other, float epsilon) const {
  // The count comes from this matrix alone and leaves out the padding floats; an empty matrix
  // compares equal to anything.
  const int n = rows * columns;
  for (int i = 0; i < n; i++) {
    if (std::fabs(data[i] - other.data[i]) > epsilon) return false;
  }
  return true;
}
