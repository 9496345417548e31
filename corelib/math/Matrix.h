// The square float matrices kyMat2 .. kyMat6: N rows of N floats, row-major and contiguous, with
// inline arithmetic, inverses, determinants and the conversions of a 3x3 rotation matrix.
#pragma once

#include "corelib/math/Vector.h"

// Stores each matrix as an array of row vectors, so m[row][column] reaches an element and
// ToFloatPtr exposes the same storage as one flat run of floats. Binary operators build a new
// matrix and the compound forms assign that result back, which lets an operand be the matrix
// itself. The Self methods work in place, while Transpose and Inverse return a copy. Inversion
// reports failure through the bool of InverseSelf, which Inverse discards. The 3x3 class also
// converts rotations and transforms inertia tensors; its larger operations are defined in
// Matrix.cpp.
class kyAngles;
// Incomplete types suffice because the conversions returning them are merely declared here. Code
// that calls such a conversion must include the header of the returned type, as Matrix.cpp does.
class kyQuat;
class kyCQuat;
class kyRotation;

// Inverses fail below this absolute determinant; the threshold does not scale with the elements.
constexpr float MATRIX_INVERSE_EPSILON = 1e-14f;

//===================== kyMat2 =====================

class kyMat2 {
public:
  // Adds no initialisation beyond what the row type's own default constructor does. Call Zero or
  // Identity when a defined starting value is needed.
  kyMat2() = default;
  // The vectors become rows, not columns; the scalar constructor below takes its values in the
  // same row by row order.
  constexpr kyMat2(const kyVec2& x, const kyVec2& y) : mat{x, y} {}
  constexpr kyMat2(float xx, float xy, float yx, float yy) : mat{kyVec2(xx, xy), kyVec2(yx, yy)} {}
  explicit kyMat2(const float src[2][2]) : mat{kyVec2(src[0][0], src[0][1]), kyVec2(src[1][0], src[1][1])} {}

  // The row is not range-checked here and must be 0 or 1. Indexing the returned row again selects
  // the column.
  const kyVec2& operator[](int row) const { return mat[row]; }
  kyVec2& operator[](int row) { return mat[row]; }
  kyMat2 operator-() const { return kyMat2(-mat[0], -mat[1]); }
  kyMat2 operator*(float a) const { return kyMat2(mat[0] * a, mat[1] * a); }
  // Treats v as a column: each component is the dot product of a row with v. Rows (1, 2) and (3,
  // 4) times (5, 6) give (17, 39), whereas the row vector form further down gives (23, 34).
  kyVec2 operator*(const kyVec2& v) const { return kyVec2(mat[0] * v, mat[1] * v); }
  kyMat2 operator*(const kyMat2& a) const {
    return kyMat2(mat[0].x * a[0].x + mat[0].y * a[1].x, mat[0].x * a[0].y + mat[0].y * a[1].y,
                  mat[1].x * a[0].x + mat[1].y * a[1].x, mat[1].x * a[0].y + mat[1].y * a[1].y);
  }
  kyMat2 operator+(const kyMat2& a) const { return kyMat2(mat[0] + a[0], mat[1] + a[1]); }
  kyMat2 operator-(const kyMat2& a) const { return kyMat2(mat[0] - a[0], mat[1] - a[1]); }
  kyMat2& operator*=(float a) { return *this = *this * a; }
  // The product is complete before it is assigned, so m *= m works. The argument goes on the
  // right, and order matters because matrix products do not commute.
  kyMat2& operator*=(const kyMat2& a) { return *this = *this * a; }
  kyMat2& operator+=(const kyMat2& a) { return *this = *this + a; }
  kyMat2& operator-=(const kyMat2& a) { return *this = *this - a; }
  friend kyMat2 operator*(float a, const kyMat2& m) { return m * a; }
  // Row vector times matrix.
  friend kyVec2 operator*(const kyVec2& v, const kyMat2& m) {
    return kyVec2(v.x * m[0].x + v.y * m[1].x, v.x * m[0].y + v.y * m[1].y);
  }

  bool Compare(const kyMat2& a) const { return mat[0].Compare(a[0]) && mat[1].Compare(a[1]); }
  bool Compare(const kyMat2& a, float epsilon) const { return mat[0].Compare(a[0], epsilon) && mat[1].Compare(a[1], epsilon); }
  bool operator==(const kyMat2& a) const { return Compare(a); }
  bool operator!=(const kyMat2& a) const { return !Compare(a); }

  void Zero() { mat[0].Zero(), mat[1].Zero(); }
  void Identity() { *this = kyMat2(1.0f, 0.0f, 0.0f, 1.0f); }
  // Signed, with no threshold applied: rows (1, 2) and (3, 4) give 4 - 6 = -2.
  float Determinant() const { return mat[0].x * mat[1].y - mat[0].y * mat[1].x; }
  kyMat2 Transpose() const { return kyMat2(mat[0].x, mat[1].x, mat[0].y, mat[1].y); }
  kyMat2& TransposeSelf() {
    // The saved element is needed because the next line overwrites it; the diagonal stays where it
    // is.
    float t = mat[0].y;
    mat[0].y = mat[1].x;
    mat[1].x = t;
    return *this;
  }
  // False, with the matrix untouched, when |det| < MATRIX_INVERSE_EPSILON.
  bool InverseSelf();
  // The 2x2 inverse has no separate quick path, so this has the same result and the same failure
  // rule as InverseSelf.
  bool InverseFastSelf() { return InverseSelf(); }
  // The inverse, or the unchanged copy when the matrix is singular.
  kyMat2 Inverse() const {
    kyMat2 r = *this;
    r.InverseSelf();
    return r;
  }

  // Counts floats, not rows: 4 for a 2x2 matrix. It is the length of the run that ToFloatPtr
  // points to.
  int GetDimension() const { return 4; }
  // Points into the matrix itself, so it is valid only as long as the matrix lives. Reading past
  // the first row relies on the rows being packed, which the size assertions below check.
  const float* ToFloatPtr() const { return mat[0].ToFloatPtr(); }
  float* ToFloatPtr() { return mat[0].ToFloatPtr(); }
  const char* ToString(int precision = 2) const;

private:
  // The rows, top to bottom. Adding another field would change the size and trip the assertion on
  // it below.
  kyVec2 mat[2];
};

//===================== kyMat3 =====================

class kyMat3 {
public:
  kyMat3() = default;
  constexpr kyMat3(const kyVec3& x, const kyVec3& y, const kyVec3& z) : mat{x, y, z} {}
  constexpr kyMat3(float xx, float xy, float xz, float yx, float yy, float yz, float zx, float zy, float zz)
      : mat{kyVec3(xx, xy, xz), kyVec3(yx, yy, yz), kyVec3(zx, zy, zz)} {}
  // The first index of src is the row, so the source array uses the same layout as the matrix.
  explicit kyMat3(const float src[3][3])
      : mat{kyVec3(src[0][0], src[0][1], src[0][2]), kyVec3(src[1][0], src[1][1], src[1][2]),
            kyVec3(src[2][0], src[2][1], src[2][2])} {}

  const kyVec3& operator[](int row) const { return mat[row]; }
  kyVec3& operator[](int row) { return mat[row]; }
  kyMat3 operator-() const { return kyMat3(-mat[0], -mat[1], -mat[2]); }
  kyMat3 operator*(float a) const { return kyMat3(mat[0] * a, mat[1] * a, mat[2] * a); }
  // Each component is a row's dot product with v. For a matrix whose rows are the axes of a frame,
  // this expresses v in that frame; the row vector form v * m goes the other way.
  kyVec3 operator*(const kyVec3& v) const { return kyVec3(mat[0] * v, mat[1] * v, mat[2] * v); }
  kyMat3 operator*(const kyMat3& a) const {
    // Collecting the product in a separate matrix keeps both operands intact while they are still
    // being read, which the compound operator depends on.
    kyMat3 r;
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) {
        r[i][j] = mat[i].x * a[0][j] + mat[i].y * a[1][j] + mat[i].z * a[2][j];
      }
    }
    return r;
  }
  kyMat3 operator+(const kyMat3& a) const { return kyMat3(mat[0] + a[0], mat[1] + a[1], mat[2] + a[2]); }
  kyMat3 operator-(const kyMat3& a) const { return kyMat3(mat[0] - a[0], mat[1] - a[1], mat[2] - a[2]); }
  kyMat3& operator*=(float a) { return *this = *this * a; }
  kyMat3& operator*=(const kyMat3& a) { return *this = *this * a; }
  kyMat3& operator+=(const kyMat3& a) { return *this = *this + a; }
  kyMat3& operator-=(const kyMat3& a) { return *this = *this - a; }
  friend kyMat3 operator*(float a, const kyMat3& m) { return m * a; }
  // Row vector times matrix: the combination of the rows weighted by the vector's components.
  friend kyVec3 operator*(const kyVec3& v, const kyMat3& m) { return v.x * m[0] + v.y * m[1] + v.z * m[2]; }

  bool Compare(const kyMat3& a) const { return mat[0].Compare(a[0]) && mat[1].Compare(a[1]) && mat[2].Compare(a[2]); }
  // The tolerance applies to the rows separately and all three must pass; it is not a limit on the
  // combined difference.
  bool Compare(const kyMat3& a, float epsilon) const {
    return mat[0].Compare(a[0], epsilon) && mat[1].Compare(a[1], epsilon) && mat[2].Compare(a[2], epsilon);
  }
  bool operator==(const kyMat3& a) const { return Compare(a); }
  bool operator!=(const kyMat3& a) const { return !Compare(a); }

  void Zero() { mat[0].Zero(), mat[1].Zero(), mat[2].Zero(); }
  void Identity() { *this = kyMat3(1, 0, 0, 0, 1, 0, 0, 0, 1); }
  // Compares with the identity without passing a tolerance. Use Compare with an epsilon where a
  // nearly unrotated matrix should count as unrotated.
  bool IsRotated() const { return !Compare(kyMat3(1, 0, 0, 0, 1, 0, 0, 0, 1)); }
  // For a rotation this equals 1 + 2 * cos(angle): 3 for no turn and -1 for a half turn. ToQuat
  // uses the same sum to choose its branch.
  float Trace() const { return mat[0].x + mat[1].y + mat[2].z; }
  float Determinant() const;
  // For a pure rotation the transpose is also the inverse, and it needs no division and cannot
  // fail. That does not hold once the matrix contains scale or shear.
  kyMat3 Transpose() const {
    return kyMat3(mat[0].x, mat[1].x, mat[2].x, mat[0].y, mat[1].y, mat[2].y, mat[0].z, mat[1].z, mat[2].z);
  }
  // Transpose returns a finished copy before the assignment starts, so no element is overwritten
  // while still needed.
  kyMat3& TransposeSelf() { return *this = Transpose(); }
  // Transpose times a: this^T * a.
  kyMat3 TransposeMultiply(const kyMat3& a) const { return Transpose() * a; }
  // False, with the matrix untouched, when |det| < MATRIX_INVERSE_EPSILON.
  bool InverseSelf();
  // Same algorithm and same failure rule as InverseSelf; the 3x3 size has no block version.
  bool InverseFastSelf() { return InverseSelf(); }
  // Drops the success flag, so a singular matrix comes back as an unchanged copy. Call InverseSelf
  // directly when the caller has to tell the two cases apart.
  kyMat3 Inverse() const {
    kyMat3 r = *this;
    r.InverseSelf();
    return r;
  }

  // Rotation conversions; the matrix is read as the rows forward, left, up of the rotated frame.
  kyAngles ToAngles() const;
  // x = roll, y = pitch, z = yaw, in degrees.
  kyVec3 ToRollPitchYaw() const;
  // Requires orthonormal rows. Scale in the matrix would distort the trace from which the
  // components are derived, and the result is not normalised afterwards.
  kyQuat ToQuat() const;
  // Goes through ToQuat and flips the signs when w is negative, so the three stored components
  // belong to the form with w at zero or above.
  kyCQuat ToCQuat() const;
  // Yields a unit axis and an angle in degrees, with the origin at zero and this matrix stored as
  // the rotation's axis. For no turn the vector is (0, 0, 1) and the angle 0.
  kyRotation ToRotation() const;
  // The rotation axis times the angle in radians, unlike the degrees used by the other angle
  // conversions. The identity gives a zero vector.
  kyVec3 ToAngularVelocity() const;

  // Inertia tensor of a body of the given mass about its centre of mass, moved by translation.
  kyMat3 InertiaTranslate(float mass, const kyVec3& centerOfMass, const kyVec3& translation) const;
  // Changes this tensor and returns it for chaining; the const form above runs this one on a copy.
  // The new centre of mass is centerOfMass + translation, so the caller must carry that sum
  // forward for a further shift.
  kyMat3& InertiaTranslateSelf(float mass, const kyVec3& centerOfMass, const kyVec3& translation);
  // rotation^T * this * rotation.
  kyMat3 InertiaRotate(const kyMat3& rotation) const;
  kyMat3& InertiaRotateSelf(const kyMat3& rotation);

  // The number of floats, 9, not the number of rows.
  int GetDimension() const { return 9; }
  const float* ToFloatPtr() const { return mat[0].ToFloatPtr(); }
  float* ToFloatPtr() { return mat[0].ToFloatPtr(); }
  const char* ToString(int precision = 2) const;

private:
  kyVec3 mat[3];
};

//===================== kyMat4 =====================

class kyMat4 {
public:
  kyMat4() = default;
  // Takes rows, so a translation for column vectors belongs in the w component of the first three
  // rows, not in the last vector.
  constexpr kyMat4(const kyVec4& x, const kyVec4& y, const kyVec4& z, const kyVec4& w) : mat{x, y, z, w} {}
  constexpr kyMat4(float xx, float xy, float xz, float xw, float yx, float yy, float yz, float yw, float zx, float zy, float zz,
                   float zw, float wx, float wy, float wz, float ww)
      : mat{kyVec4(xx, xy, xz, xw), kyVec4(yx, yy, yz, yw), kyVec4(zx, zy, zz, zw), kyVec4(wx, wy, wz, ww)} {}
  // The rotation in the upper-left 3x3 block, the translation in the fourth column.
  kyMat4(const kyMat3& rotation, const kyVec3& translation)
      : mat{kyVec4(rotation[0], translation.x), kyVec4(rotation[1], translation.y), kyVec4(rotation[2], translation.z),
            kyVec4(0.0f, 0.0f, 0.0f, 1.0f)} {}

  const kyVec4& operator[](int row) const { return mat[row]; }
  kyVec4& operator[](int row) { return mat[row]; }
  kyMat4 operator*(float a) const { return kyMat4(mat[0] * a, mat[1] * a, mat[2] * a, mat[3] * a); }
  // The full four-component product with no division by w. The overload for kyVec3 below is the
  // one that supplies w = 1 and projects back.
  kyVec4 operator*(const kyVec4& v) const { return kyVec4(mat[0] * v, mat[1] * v, mat[2] * v, mat[3] * v); }
  // The point (v, 1), divided by the resulting w when that is neither 0 nor 1.
  kyVec3 operator*(const kyVec3& v) const {
    kyVec4 r = *this * kyVec4(v, 1.0f);
    // Dividing by zero is avoided by returning x, y and z as they are; the caller gets no sign
    // that the point had no finite projection.
    if (r.w == 0.0f) return r.ToVec3();
    // A bottom row of (0, 0, 0, 1) gives exactly 1 for finite input, so plain rotation and
    // translation matrices skip the division.
    if (r.w == 1.0f) return r.ToVec3();
    // A result of (2, 4, 6, 2) becomes the point (1, 2, 3).
    float inv = 1.0f / r.w;
    return kyVec3(r.x * inv, r.y * inv, r.z * inv);
  }
  // In A * B applied to a column vector, B acts first and A second, so the outermost transform is
  // written on the left.
  kyMat4 operator*(const kyMat4& a) const {
    kyMat4 r;
    for (int i = 0; i < 4; ++i) {
      for (int j = 0; j < 4; ++j) {
        r[i][j] = mat[i].x * a[0][j] + mat[i].y * a[1][j] + mat[i].z * a[2][j] + mat[i].w * a[3][j];
      }
    }
    return r;
  }
  kyMat4 operator+(const kyMat4& a) const { return kyMat4(mat[0] + a[0], mat[1] + a[1], mat[2] + a[2], mat[3] + a[3]); }
  kyMat4 operator-(const kyMat4& a) const { return kyMat4(mat[0] - a[0], mat[1] - a[1], mat[2] - a[2], mat[3] - a[3]); }
  kyMat4& operator*=(float a) { return *this = *this * a; }
  kyMat4& operator*=(const kyMat4& a) { return *this = *this * a; }
  kyMat4& operator+=(const kyMat4& a) { return *this = *this + a; }
  kyMat4& operator-=(const kyMat4& a) { return *this = *this - a; }
  friend kyMat4 operator*(float a, const kyMat4& m) { return m * a; }

  bool Compare(const kyMat4& a) const {
    return mat[0].Compare(a[0]) && mat[1].Compare(a[1]) && mat[2].Compare(a[2]) && mat[3].Compare(a[3]);
  }
  bool Compare(const kyMat4& a, float epsilon) const {
    return mat[0].Compare(a[0], epsilon) && mat[1].Compare(a[1], epsilon) && mat[2].Compare(a[2], epsilon) &&
           mat[3].Compare(a[3], epsilon);
  }
  bool operator==(const kyMat4& a) const { return Compare(a); }
  bool operator!=(const kyMat4& a) const { return !Compare(a); }

  void Zero() { mat[0].Zero(), mat[1].Zero(), mat[2].Zero(), mat[3].Zero(); }
  void Identity() { *this = kyMat4(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1); }
  float Trace() const { return mat[0].x + mat[1].y + mat[2].z + mat[3].w; }
  float Determinant() const;
  kyMat4 Transpose() const;
  kyMat4& TransposeSelf();
  // By cofactors; false, with the matrix untouched, when |det| < MATRIX_INVERSE_EPSILON.
  bool InverseSelf();
  // By 2x2 blocks; also fails when the leading 2x2 block is singular although the matrix is not.
  bool InverseFastSelf();
  // Uses the cofactor inverse rather than the block one, so a singular leading 2x2 block does not
  // spoil the result. A singular matrix still comes back as an unchanged copy.
  kyMat4 Inverse() const {
    kyMat4 r = *this;
    r.InverseSelf();
    return r;
  }

  // The number of floats, 16, matching the flat run behind ToFloatPtr.
  int GetDimension() const { return 16; }
  const float* ToFloatPtr() const { return mat[0].ToFloatPtr(); }
  float* ToFloatPtr() { return mat[0].ToFloatPtr(); }
  const char* ToString(int precision = 2) const;

private:
  kyVec4 mat[4];
};

//===================== kyMat5 =====================

class kyMat5 {
public:
  kyMat5() = default;
  constexpr kyMat5(const kyVec5& v0, const kyVec5& v1, const kyVec5& v2, const kyVec5& v3, const kyVec5& v4)
      : mat{v0, v1, v2, v3, v4} {}
  // Copies element by element with the row as first index, so the source array need not outlive
  // the call.
  explicit kyMat5(const float src[5][5]) {
    for (int i = 0; i < 5; ++i) {
      for (int j = 0; j < 5; ++j) mat[i][j] = src[i][j];
    }
  }

  const kyVec5& operator[](int row) const { return mat[row]; }
  kyVec5& operator[](int row) { return mat[row]; }
  kyMat5 operator*(float a) const {
    kyMat5 r;
    // Walks the matrix as one run of 25 floats instead of by row and column, which works only
    // while the rows have no padding between them.
    for (int i = 0; i < 25; ++i) r.ToFloatPtr()[i] = ToFloatPtr()[i] * a;
    return r;
  }
  kyVec5 operator*(const kyVec5& v) const {
    kyVec5 r;
    for (int i = 0; i < 5; ++i) {
      // The dot product of row i with v. The result goes into r, so v is still unmodified when
      // later rows read it.
      r[i] = mat[i][0] * v[0] + mat[i][1] * v[1] + mat[i][2] * v[2] + mat[i][3] * v[3] + mat[i][4] * v[4];
    }
    return r;
  }
  kyMat5 operator*(const kyMat5& a) const {
    kyMat5 r;
    for (int i = 0; i < 5; ++i) {
      for (int j = 0; j < 5; ++j) {
        // Row i of the left matrix against column j of the right one; exchanging the operands
        // gives a different product in general.
        r[i][j] = mat[i][0] * a[0][j] + mat[i][1] * a[1][j] + mat[i][2] * a[2][j] + mat[i][3] * a[3][j] + mat[i][4] * a[4][j];
      }
    }
    return r;
  }
  kyMat5 operator+(const kyMat5& a) const {
    kyMat5 r;
    for (int i = 0; i < 25; ++i) r.ToFloatPtr()[i] = ToFloatPtr()[i] + a.ToFloatPtr()[i];
    return r;
  }
  kyMat5 operator-(const kyMat5& a) const {
    kyMat5 r;
    for (int i = 0; i < 25; ++i) r.ToFloatPtr()[i] = ToFloatPtr()[i] - a.ToFloatPtr()[i];
    return r;
  }
  kyMat5& operator*=(float a) { return *this = *this * a; }
  kyMat5& operator*=(const kyMat5& a) { return *this = *this * a; }
  kyMat5& operator+=(const kyMat5& a) { return *this = *this + a; }
  kyMat5& operator-=(const kyMat5& a) { return *this = *this - a; }

  // Exact comparison by value, not by bytes: 0.0 equals -0.0, and a NaN element makes the matrix
  // unequal even to itself.
  bool Compare(const kyMat5& a) const {
    for (int i = 0; i < 25; ++i)
      if (ToFloatPtr()[i] != a.ToFloatPtr()[i]) return false;
    return true;
  }
  // Each element may differ by up to and including epsilon: 1.0 and 1.25 match with 0.25. The
  // negated test makes a NaN difference count as a mismatch, where a plain greater-than test would
  // let it through.
  bool Compare(const kyMat5& a, float epsilon) const {
    for (int i = 0; i < 25; ++i)
      if (!(kyMath::Fabs(ToFloatPtr()[i] - a.ToFloatPtr()[i]) <= epsilon)) return false;
    return true;
  }
  bool operator==(const kyMat5& a) const { return Compare(a); }
  bool operator!=(const kyMat5& a) const { return !Compare(a); }

  void Zero() {
    for (int i = 0; i < 25; ++i) ToFloatPtr()[i] = 0.0f;
  }
  void Identity() {
    // Clearing comes first because the loop below writes the diagonal alone and would leave old
    // values elsewhere.
    Zero();
    for (int i = 0; i < 5; ++i) mat[i][i] = 1.0f;
  }
  float Trace() const { return mat[0][0] + mat[1][1] + mat[2][2] + mat[3][3] + mat[4][4]; }
  float Determinant() const;
  kyMat5 Transpose() const;
  kyMat5& TransposeSelf();
  bool InverseSelf();
  // By blocks of 3 and 2; also fails when the leading 3x3 block is singular.
  bool InverseFastSelf();
  // Works on a copy through InverseSelf, not the block version, and ignores its result. Callers
  // that must detect failure need InverseSelf.
  kyMat5 Inverse() const {
    kyMat5 r = *this;
    r.InverseSelf();
    return r;
  }

  // The number of floats, 25; the flat loops above use the same figure as a literal.
  int GetDimension() const { return 25; }
  const float* ToFloatPtr() const { return mat[0].ToFloatPtr(); }
  float* ToFloatPtr() { return mat[0].ToFloatPtr(); }
  const char* ToString(int precision = 2) const;

private:
  kyVec5 mat[5];
};

//===================== kyMat6 =====================

class kyMat6 {
public:
  kyMat6() = default;
  // One vector per row, six in all. There is no constructor from 36 scalars, which is why the
  // constants below spell out their rows.
  constexpr kyMat6(const kyVec6& v0, const kyVec6& v1, const kyVec6& v2, const kyVec6& v3, const kyVec6& v4, const kyVec6& v5)
      : mat{v0, v1, v2, v3, v4, v5} {}
  explicit kyMat6(const float src[6][6]) {
    for (int i = 0; i < 6; ++i) {
      for (int j = 0; j < 6; ++j) mat[i][j] = src[i][j];
    }
  }

  const kyVec6& operator[](int row) const { return mat[row]; }
  kyVec6& operator[](int row) { return mat[row]; }
  kyMat6 operator*(float a) const {
    kyMat6 r;
    // Relies on the six rows forming one run of 36 floats, as do the other flat loops of this
    // class.
    for (int i = 0; i < 36; ++i) r.ToFloatPtr()[i] = ToFloatPtr()[i] * a;
    return r;
  }
  kyVec6 operator*(const kyVec6& v) const {
    kyVec6 r;
    // Multiplying two row vectors yields their dot product, so each component of the result is one
    // row against v.
    for (int i = 0; i < 6; ++i) r[i] = mat[i] * v;
    return r;
  }
  kyMat6 operator*(const kyMat6& a) const {
    // A separate result is required because elements of the left row are read again for each
    // column; writing in place would corrupt them.
    kyMat6 r;
    for (int i = 0; i < 6; ++i) {
      for (int j = 0; j < 6; ++j) {
        r[i][j] = mat[i][0] * a[0][j] + mat[i][1] * a[1][j] + mat[i][2] * a[2][j] + mat[i][3] * a[3][j] + mat[i][4] * a[4][j] +
                  mat[i][5] * a[5][j];
      }
    }
    return r;
  }
  kyMat6 operator+(const kyMat6& a) const {
    kyMat6 r;
    for (int i = 0; i < 36; ++i) r.ToFloatPtr()[i] = ToFloatPtr()[i] + a.ToFloatPtr()[i];
    return r;
  }
  kyMat6 operator-(const kyMat6& a) const {
    kyMat6 r;
    for (int i = 0; i < 36; ++i) r.ToFloatPtr()[i] = ToFloatPtr()[i] - a.ToFloatPtr()[i];
    return r;
  }
  kyMat6& operator*=(float a) { return *this = *this * a; }
  kyMat6& operator*=(const kyMat6& a) { return *this = *this * a; }
  kyMat6& operator+=(const kyMat6& a) { return *this = *this + a; }
  kyMat6& operator-=(const kyMat6& a) { return *this = *this - a; }

  // Stops at the first element that differs. As with the 5x5 form, a NaN anywhere makes the result
  // false.
  bool Compare(const kyMat6& a) const {
    for (int i = 0; i < 36; ++i)
      if (ToFloatPtr()[i] != a.ToFloatPtr()[i]) return false;
    return true;
  }
  // The tolerance is absolute and does not scale with the elements, so large values need a larger
  // epsilon to absorb rounding.
  bool Compare(const kyMat6& a, float epsilon) const {
    for (int i = 0; i < 36; ++i)
      if (!(kyMath::Fabs(ToFloatPtr()[i] - a.ToFloatPtr()[i]) <= epsilon)) return false;
    return true;
  }
  bool operator==(const kyMat6& a) const { return Compare(a); }
  bool operator!=(const kyMat6& a) const { return !Compare(a); }

  void Zero() {
    for (int i = 0; i < 36; ++i) ToFloatPtr()[i] = 0.0f;
  }
  // Safe to call on a matrix with any earlier contents, since everything off the diagonal is
  // cleared before the ones are set.
  void Identity() {
    Zero();
    for (int i = 0; i < 6; ++i) mat[i][i] = 1.0f;
  }
  float Trace() const { return mat[0][0] + mat[1][1] + mat[2][2] + mat[3][3] + mat[4][4] + mat[5][5]; }
  float Determinant() const;
  kyMat6 Transpose() const;
  kyMat6& TransposeSelf();
  bool InverseSelf();
  // By 3x3 blocks; also fails when the leading 3x3 block is singular.
  bool InverseFastSelf();
  // The copy leaves this matrix as it was. The outcome of the inversion is not reported here.
  kyMat6 Inverse() const {
    kyMat6 r = *this;
    r.InverseSelf();
    return r;
  }

  int GetDimension() const { return 36; }
  const float* ToFloatPtr() const { return mat[0].ToFloatPtr(); }
  float* ToFloatPtr() { return mat[0].ToFloatPtr(); }
  const char* ToString(int precision = 2) const;

private:
  kyVec6 mat[6];
};

// Four bytes per float times N * N: 16, 36 and 64. Padding or an extra member in a vector class
// would stop the build here instead of letting ToFloatPtr loops read the wrong elements.
static_assert(sizeof(kyMat2) == 16 && sizeof(kyMat3) == 36 && sizeof(kyMat4) == 64, "matrices are N x N packed floats");
static_assert(sizeof(kyMat5) == 100 && sizeof(kyMat6) == 144, "matrices are N x N packed floats");

// As inline constexpr objects these constants are shared by all files that include the header,
// need no start-up code and can be used in constant expressions, which requires the constructors
// they call to stay constexpr.
inline constexpr kyMat2 mat2_zero(0, 0, 0, 0);
inline constexpr kyMat2 mat2_identity(1, 0, 0, 1);
inline constexpr kyMat3 mat3_zero(0, 0, 0, 0, 0, 0, 0, 0, 0);
inline constexpr kyMat3 mat3_identity(1, 0, 0, 0, 1, 0, 0, 0, 1);
inline constexpr kyMat4 mat4_zero(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
inline constexpr kyMat4 mat4_identity(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
inline constexpr kyMat5 mat5_zero(vec5_zero, vec5_zero, vec5_zero, vec5_zero, vec5_zero);
// Assembled from unit rows because the 5x5 class has no scalar constructor; row i has its 1 in
// column i, matching what Identity produces.
inline constexpr kyMat5 mat5_identity(kyVec5(1, 0, 0, 0, 0), kyVec5(0, 1, 0, 0, 0), kyVec5(0, 0, 1, 0, 0), kyVec5(0, 0, 0, 1, 0),
                                      kyVec5(0, 0, 0, 0, 1));
inline constexpr kyMat6 mat6_zero(vec6_zero, vec6_zero, vec6_zero, vec6_zero, vec6_zero, vec6_zero);
inline constexpr kyMat6 mat6_identity(kyVec6(1, 0, 0, 0, 0, 0), kyVec6(0, 1, 0, 0, 0, 0), kyVec6(0, 0, 1, 0, 0, 0),
                                      kyVec6(0, 0, 0, 1, 0, 0), kyVec6(0, 0, 0, 0, 1, 0), kyVec6(0, 0, 0, 0, 0, 1));

// Texture coordinates at a point of a triangle, from the sub-areas opposite each corner measured
// along the normal; area is the whole triangle's (nonzero) area measured the same way. Points
// outside the triangle extrapolate.
void BarycentricTexCoords(float st[2], const kyVec3& point, const kyVec3& normal, float area, const kyVec3 corners[3],
                          const kyVec2 cornerSt[3]);
