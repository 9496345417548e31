// The alternative 8x8 DCT kernels: reference sums, AAN, LLM and 16-bit fixed-point AP-922 forms.
// Right shifts are arithmetic (toward minus infinity); outputs keep their low 16 bits.
#include "renderer/terraintexture/DCTKernels.h"

#include <cmath>
#include <mutex>

#include "renderer/terraintexture/DCTTransform.h"

// First index is the sample position, second the frequency. The matrix is orthonormal, so its
// transpose is its inverse and both reference kernels share it: the forward one sums over x, the
// inverse one over u.
double dctReferenceMatrix[8][8];
// The AAN passes leave these factors in their results, so the caller's table has to carry them.
// With q = 16 at u = 1, v = 0 the entry is 16 * 8 * 1.387 * 1, about 178.
const double aanScaleFactors[8] = {1.0, 1.387039845, 1.306562965, 1.175875602,
                                   1.0, 0.785694958, 0.541196100, 0.275899379};
// Each of the four tables has 16 entries for the even half of a row followed by 16 for the odd
// half; dctRowClass picks the table for a row.
int16_t fdctRowTablesFixed[4][32];
int16_t idctRowTablesFixed[4][32];
// Added to the row sums before the shift by 11. Row 0 therefore gains 65536 >> 11 = 32, which also
// serves as the rounding half of the later column shift by 6.
const int32_t idctRowRounders[8] = {65536, 2901, 2260, 1704, 1024, 455, 512, 374};

namespace {

const double pi = 3.14159265358979323846;

// Wraps and never clamps: 40000 becomes -25536.
int16_t Low16(int64_t v) { return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint64_t>(v))); }

// Nearest integer with halves away from zero, truncated to 32 bits, low 16 bits kept.
int16_t RoundAway(double v) {
  // The offset takes the sign of v, so 2.5 gives 3 and -2.5 gives -3 once the cast drops the
  // fraction.
  const double r = v >= 0 ? v + 0.5 : v - 0.5;
  // Converting a double outside the int32_t range is undefined, so the limit must come before the
  // cast. It does not saturate the 16-bit result: 2147483647 ends up as -1.
  const double limited = r > 2147483647.0 ? 2147483647.0 : r < -2147483648.0 ? -2147483648.0 : r;
  return Low16(static_cast<int32_t>(limited));
}

// z / t with halves away from zero, in integers.
int16_t Quantise(int32_t z, int t) {
  // t must not be zero. Negative input is mirrored so both signs round alike: with t = 4, z = 6
  // gives 8 / 4 = 2 and z = -6 gives -2; with t = 5, z = 7 gives 9 / 5 = 1.
  const int h = t / 2;
  return Low16(z >= 0 ? (z + h) / t : -((h - z) / t));
}

// The AP-922 fixed-point constants: x * 65536 + 0.5, truncated.
struct fixedConstants_t {
  // t3 (43790) and c4 (46341) do not fit a signed 16-bit value, hence the wider fields. A 16-bit
  // value times a factor below 65536 still fits 32 signed bits, which MulHigh depends on.
  int32_t t1, t2, t3, c4;
};
fixedConstants_t FixedConstants() {
  return {static_cast<int32_t>(std::tan(pi / 16) * 65536 + 0.5), static_cast<int32_t>(std::tan(pi / 8) * 65536 + 0.5),
          static_cast<int32_t>(std::tan(3 * pi / 16) * 65536 + 0.5),
          static_cast<int32_t>(std::cos(pi / 4) * 65536 + 0.5)};
}
// Zero until a set-up function fills it; the fixed-point kernels read it without checking.
fixedConstants_t fixedConstants;

// Upper half of a 16-bit value times an unsigned 16-bit constant, as 16 bits.
int16_t MulHigh(int32_t x, int32_t k) { return Low16((static_cast<int32_t>(static_cast<int16_t>(x)) * k) >> 16); }
// Marks each place where an intermediate is cut to 16 bits. Dropping one changes the results of
// blocks whose sums wrap there.
int16_t S16(int32_t v) { return Low16(v); }

void FillFixedTable(bool inverse, int16_t out[4][32]) {
  for (int c = 0; c < 4; c++) {
    for (int e = 0; e < 32; e++) {
      const double v = R_DCTRowTableValue(inverse, c, e) * 131072.0;
      out[c][e] = static_cast<int16_t>(v >= 0 ? static_cast<int32_t>(v + 0.5) : -static_cast<int32_t>(-v + 0.5));
    }
  }
}

// The fixed-point kernels never run their own set-up, so they depend on this object having been
// constructed. R_DCTRowTableValue must in turn be usable during static initialisation.
struct kernelInit_t {
  kernelInit_t() {
    R_InitDCTReferenceMatrix();
    R_InitFDCTFixedTables();
    R_InitIDCTFixedTables();
    R_InitIDCTFixedRowRoundedTables();
  }
} kernelInit;

// One eight-point AAN forward pass; Mul is x * K for the four constants by index.
template <typename T, typename Mul>
void AANForwardPass(const T d[8], T X[8], Mul mul) {
  // Folding the samples about the middle splits the work: the sums feed the even outputs, the
  // differences the odd ones.
  const T a07 = d[0] + d[7], a16 = d[1] + d[6], a25 = d[2] + d[5], a34 = d[3] + d[4];
  const T e07 = d[0] - d[7], e16 = d[1] - d[6], e25 = d[2] - d[5], e34 = d[3] - d[4];
  const T p0 = a07 + a34, p3 = a07 - a34, p1 = a16 + a25, p2 = a16 - a25;
  // Outputs are unnormalised. A block of 10s gives 80 per row and 640 after both passes, where the
  // true DC term is 80; the remaining 8 is part of the table entry.
  X[0] = p0 + p1;
  X[4] = p0 - p1;
  const T z1 = mul(p2 + p3, 0);
  X[2] = p3 + z1;
  X[6] = p3 - z1;
  const T g0 = e34 + e25, g1 = e25 + e16, g2 = e16 + e07;
  // z5 is shared by z2 and z4, which turns a rotation of four multiplications into three.
  const T z5 = mul(g0 - g2, 1);
  const T z2 = mul(g0, 2) + z5;
  const T z4 = mul(g2, 3) + z5;
  const T z3 = mul(g1, 0);
  const T z11 = e07 + z3, z13 = e07 - z3;
  X[5] = z13 + z2;
  X[3] = z13 - z2;
  X[1] = z11 + z4;
  X[7] = z11 - z4;
}

// One eight-point AAN inverse pass; Mul(x, k) for L1, L2, L4 by index 0..2, b12 from Mul3.
template <typename T, typename Mul, typename Mul3>
void AANInversePass(const T G[8], T y[8], Mul mul, Mul3 b12Term) {
  const T h10 = G[0] + G[4], h11 = G[0] - G[4], h13 = G[2] + G[6];
  // h13 is subtracted after the multiplication because the sum G[2] + G[6] is already contained in
  // the scaled difference.
  const T h12 = mul(G[2] - G[6], 0) - h13;
  const T a0 = h10 + h13, a3 = h10 - h13, a1 = h11 + h12, a2 = h11 - h12;
  const T z13 = G[5] + G[3], z10 = G[5] - G[3], z11 = G[1] + G[7], z12 = G[1] - G[7];
  const T b7 = z11 + z13;
  const T b11 = mul(z11 - z13, 0);
  const T z5 = mul(z10 + z12, 1);
  const T b10 = mul(z12, 2) - z5;
  const T b12 = b12Term(z5, z10);
  // Each term needs the one before it, so the order b6, b5, b4 is fixed.
  const T b6 = b12 - b7, b5 = b11 - b6, b4 = b10 + b5;
  y[0] = a0 + b7;
  y[7] = a0 - b7;
  y[1] = a1 + b6;
  y[6] = a1 - b6;
  y[2] = a2 + b5;
  y[5] = a2 - b5;
  // The signs are swapped compared with the other pairs: b4 is added for sample 4 and subtracted
  // for sample 3.
  y[4] = a3 + b4;
  y[3] = a3 - b4;
}

// The AAN inverse: columns (skipped when rows 1..7 are zero), then rows, then the output step.
template <typename T, typename Mul, typename Mul3, typename Out>
void AANInverse(const int16_t in[64], const uint16_t table[64], int16_t out[64], Mul mul, Mul3 b12, Out store) {
  // Holds the whole block between the passes; out is first written after the last read of in, so
  // both may be the same array.
  T w[64];
  for (int x = 0; x < 8; x++) {
    T G[8], y[8];
    bool acZero = true;
    for (int k = 0; k < 8; k++) {
      // The product is formed in 32 bits, where even -32768 * 65535 fits.
      G[k] = static_cast<T>(static_cast<int32_t>(in[8 * k + x]) * table[8 * k + x]);
      acZero &= k == 0 || in[8 * k + x] == 0;
    }
    // With only G[0] set, the full pass would return G[0] in all eight places, so the shortcut
    // changes no result.
    if (acZero) {
      for (int k = 0; k < 8; k++) w[8 * k + x] = G[0];
      continue;
    }
    AANInversePass<T>(G, y, mul, b12);
    for (int k = 0; k < 8; k++) w[8 * k + x] = y[k];
  }
  for (int v = 0; v < 8; v++) {
    T y[8];
    AANInversePass<T>(w + 8 * v, y, mul, b12);
    for (int k = 0; k < 8; k++) out[8 * v + k] = store(y[k]);
  }
}

// One eight-point LLM forward pass with 13-bit constants, before descaling.
void LLMForwardPass(const int32_t d[8], int32_t X[8]) {
  const int32_t a07 = d[0] + d[7], a16 = d[1] + d[6], a25 = d[2] + d[5], a34 = d[3] + d[4];
  const int32_t e07 = d[0] - d[7], e16 = d[1] - d[6], e25 = d[2] - d[5], e34 = d[3] - d[4];
  const int32_t p0 = a07 + a34, p3 = a07 - a34, p1 = a16 + a25, p2 = a16 - a25;
  // X[0] and X[4] are plain sums, while the other six outputs carry a factor of 8192 from the
  // constants. Callers must descale the two groups differently.
  X[0] = p0 + p1;
  X[4] = p0 - p1;
  const int32_t z1 = (p2 + p3) * 4433;
  X[2] = z1 + p3 * 6270;
  X[6] = z1 - p2 * 15137;
  const int32_t o1 = e34 + e07, o2 = e25 + e16, o3 = e34 + e16, o4 = e25 + e07;
  // z5 is common to q3 and q4, and q1 to q4 are each used twice, so a change to one of them moves
  // two outputs.
  const int32_t z5 = (o3 + o4) * 9633;
  const int32_t q1 = -7373 * o1, q2 = -20995 * o2, q3 = z5 - 16069 * o3, q4 = z5 - 3196 * o4;
  X[7] = 2446 * e34 + q1 + q3;
  X[5] = 16819 * e25 + q2 + q4;
  X[3] = 25172 * e16 + q2 + q3;
  X[1] = 12299 * e07 + q1 + q4;
}

// One eight-point LLM inverse pass, before descaling.
void LLMInversePass(const int32_t G[8], int32_t y[8]) {
  const int32_t z1 = (G[2] + G[6]) * 4433;
  const int32_t t2 = z1 - G[6] * 15137, t3 = z1 + G[2] * 6270;
  // The factor 8192 brings the unmultiplied terms to the scale of the constants, so all eight
  // outputs share one scale, unlike the forward pass.
  const int32_t t0 = (G[0] + G[4]) * 8192, t1 = (G[0] - G[4]) * 8192;
  const int32_t e10 = t0 + t3, e13 = t0 - t3, e11 = t1 + t2, e12 = t1 - t2;
  // The odd inputs are taken in descending order, 7, 5, 3, 1, and the constants below follow that
  // order.
  const int32_t o0 = G[7], o1 = G[5], o2 = G[3], o3 = G[1];
  const int32_t s1 = o0 + o3, s2 = o1 + o2, s3 = o0 + o2, s4 = o1 + o3;
  const int32_t z5 = (s3 + s4) * 9633;
  const int32_t r1 = -7373 * s1, r2 = -20995 * s2, r3 = z5 - 16069 * s3, r4 = z5 - 3196 * s4;
  const int32_t q0 = 2446 * o0 + r1 + r3, q1 = 16819 * o1 + r2 + r4;
  const int32_t q2 = 25172 * o2 + r2 + r3, q3 = 12299 * o3 + r1 + r4;
  y[0] = e10 + q3;
  y[7] = e10 - q3;
  y[1] = e11 + q2;
  y[6] = e11 - q2;
  y[2] = e12 + q1;
  y[5] = e12 - q1;
  y[3] = e13 + q0;
  y[4] = e13 - q0;
}

// The AP-922 fixed-point inverse; `rounded` selects the per-row rounder form.
void IDCTFixedCommon(const int16_t in[64], const uint16_t table[64], int16_t out[64], bool rounded) {
  const fixedConstants_t& k = fixedConstants;
  int16_t w[64];
  for (int v = 0; v < 8; v++) {
    // The column pass multiplies by tangents and leaves out a cosine factor that depends on the
    // row, so the row's table has to contain it.
    const int16_t* t = idctRowTablesFixed[dctRowClass[v]];
    int32_t G[8];
    // The dequantised value wraps at 16 bits: 300 * 120 = 36000 would become -29536.
    for (int u = 0; u < 8; u++) G[u] = S16(static_cast<int32_t>(in[8 * v + u]) * table[8 * v + u]);
    for (int j = 0; j < 4; j++) {
      // Even terms are equal at j and 7 - j while odd terms change sign, so four steps give eight
      // samples. 2048 is half of the 4096 removed by the shift of 12.
      const int32_t E = t[j] * G[0] + t[4 + j] * G[2] + t[8 + j] * G[4] + t[12 + j] * G[6] +
                        (rounded ? idctRowRounders[v] : 2048);
      const int32_t O = t[16 + j] * G[1] + t[20 + j] * G[3] + t[24 + j] * G[5] + t[28 + j] * G[7];
      const int shift = rounded ? 11 : 12;
      w[8 * v + j] = S16((E + O) >> shift);
      w[8 * v + 7 - j] = S16((E - O) >> shift);
    }
  }
  // The rounded form has done its rounding in the row pass: the 32 added to row 0 reaches every
  // output through h0 and h1 and is half of the final divisor 64. The other form rounds here
  // instead.
  const int bias = rounded ? 0 : 1;
  for (int x = 0; x < 8; x++) {
    const int16_t* V = w + x;
    const int16_t tp17 = S16(MulHigh(V[56], k.t1) + V[8]), tm17 = S16(MulHigh(V[8], k.t1) - V[56]);
    const int16_t tp35 = S16(MulHigh(V[40], k.t3) + V[24]), tm35 = S16(V[40] - MulHigh(V[24], k.t3));
    const int16_t r = S16(tp17 - tp35), s = S16(tm17 - tm35 + bias);
    const int16_t h0 = S16(V[0] + V[32]), h1 = S16(V[0] - V[32]);
    const int16_t tp26 = S16(MulHigh(V[48], k.t2) + V[16]), tm26 = S16(MulHigh(V[16], k.t2) - V[48]);
    // With bias 1, 16 is about half of the 32 removed by the final shift of 5; with bias 0 the
    // offsets vanish.
    const int16_t A0 = S16(h0 + tp26 + 16 * bias), B0 = S16(tp17 + tp35 + bias);
    const int16_t A1 = S16(h1 + tm26 + 16 * bias), A2 = S16(h1 - tm26 + 15 * bias);
    const int16_t A3 = S16(h0 - tp26 + 15 * bias), B3 = S16(tm17 + tm35);
    // Or-ing in the low bit offsets the downward truncation of MulHigh; a bias of 0 leaves the
    // product as it is.
    const int16_t B1 = S16(MulHigh(r + s, k.c4) | bias), B2 = S16(MulHigh(r - s, k.c4) | bias);
    // The table scale is 2^17. A row shift of 11 leaves 2^6 for this pass to remove, a row shift
    // of 12 leaves 2^5.
    const int shift = rounded ? 6 : 5;
    const int32_t y[8] = {A0 + B0, A1 + B1, A2 + B2, A3 + B3, A3 - B3, A2 - B2, A1 - B1, A0 - B0};
    // The sum wraps to 16 bits before the shift, and the order matters: 40000 gives -25536 >> 5 =
    // -798, not 1250.
    for (int i = 0; i < 8; i++) out[8 * i + x] = S16(static_cast<int16_t>(S16(y[i])) >> shift);
  }
}

}  // namespace

void R_InitDCTReferenceMatrix() {
  static std::once_flag built;
  // Concurrent callers wait here until the matrix is complete; later calls return at once.
  std::call_once(built, [] {
    for (int x = 0; x < 8; x++) {
      for (int u = 0; u < 8; u++) {
        // Gives the constant column unit length: eight entries of 0.35355, whose squares of 0.125
        // add up to 1.
        const double alpha = u == 0 ? 1.0 / std::sqrt(2.0) : 1.0;
        dctReferenceMatrix[x][u] = 0.5 * alpha * std::cos((2 * x + 1) * u * pi / 16);
      }
    }
  });
}

void R_InitFDCTFixedTables() {
  // Both set-up functions fill the constants, so neither depends on the other having run.
  fixedConstants = FixedConstants();
  FillFixedTable(false, fdctRowTablesFixed);
}

void R_InitIDCTFixedTables() {
  fixedConstants = FixedConstants();
  FillFixedTable(true, idctRowTablesFixed);
}

// The row-rounded kernel reads the same table and constants; its rounders are compile-time values.
void R_InitIDCTFixedRowRoundedTables() { R_InitIDCTFixedTables(); }

void R_FDCTReference(const int16_t in[64], const uint16_t table[64], int16_t out[64]) {
  R_InitDCTReferenceMatrix();
  const double(&M)[8][8] = dctReferenceMatrix;
  double result[64];  // the call's own: two threads never share it
  // A block of 100s gives inner = 282.84 per row at u = 0 and a sum of 800; a table entry of 16
  // turns that into 50.
  for (int v = 0; v < 8; v++) {
    for (int u = 0; u < 8; u++) {
      double sum = 0;
      for (int y = 0; y < 8; y++) {
        double inner = 0;
        for (int x = 0; x < 8; x++) inner += M[x][u] * in[8 * y + x];
        sum += M[y][v] * inner;
      }
      result[8 * v + u] = sum;
    }
  }
  for (int i = 0; i < 64; i++) out[i] = RoundAway(result[i] / table[i]);
}

void R_IDCTReference(const int16_t in[64], const uint16_t table[64], int16_t out[64]) {
  R_InitDCTReferenceMatrix();
  const double(&M)[8][8] = dctReferenceMatrix;
  double result[64];
  for (int y = 0; y < 8; y++) {
    for (int x = 0; x < 8; x++) {
      double sum = 0;
      for (int v = 0; v < 8; v++) {
        double inner = 0;
        // The product stays in 32 bits here, so large coefficients do not wrap as they do in the
        // 16-bit kernels.
        for (int u = 0; u < 8; u++) inner += M[x][u] * (static_cast<int32_t>(in[8 * v + u]) * table[8 * v + u]);
        sum += M[y][v] * inner;
      }
      result[8 * y + x] = sum;
    }
  }
  for (int i = 0; i < 64; i++) out[i] = RoundAway(result[i]);
}

void R_FDCTAANFloat(const int16_t in[64], const uint16_t table[64], int16_t out[64]) {
  // The order must match the indices used in AANForwardPass; R_FDCTAANFixed keeps the same order.
  static const double K[4] = {0.707106781, 0.382683433, 0.541196100, 1.306562965};
  auto mul = [](double x, int k) { return x * K[k]; };
  double w[64];
  for (int v = 0; v < 8; v++) {
    double d[8];
    for (int k = 0; k < 8; k++) d[k] = in[8 * v + k];
    AANForwardPass<double>(d, w + 8 * v, mul);
  }
  for (int u = 0; u < 8; u++) {
    double d[8], X[8];
    for (int k = 0; k < 8; k++) d[k] = w[8 * k + u];
    AANForwardPass<double>(d, X, mul);
    for (int k = 0; k < 8; k++) w[8 * k + u] = X[k];
  }
  // The divisor removes both the quantiser and the AAN scale, so rounding happens once.
  for (int i = 0; i < 64; i++) out[i] = RoundAway(w[i] / table[i]);
}

void R_FDCTAANFixed(const int16_t in[64], const uint16_t table[64], int16_t out[64]) {
  // The factors of R_FDCTAANFloat times 256, for example 181 / 256 = 0.7070.
  static const int32_t K[4] = {181, 98, 139, 334};
  // The shift rounds down, so 1 * 181 gives 0 but -1 * 181 gives -1.
  auto mul = [](int32_t x, int k) { return (x * K[k]) >> 8; };
  int16_t rows[64];
  for (int v = 0; v < 8; v++) {
    int32_t d[8], X[8];
    for (int k = 0; k < 8; k++) d[k] = in[8 * v + k];
    AANForwardPass<int32_t>(d, X, mul);
    // Row results are cut to 16 bits, whereas column results keep 32 bits until they are
    // quantised.
    for (int k = 0; k < 8; k++) rows[8 * v + k] = S16(X[k]);
  }
  for (int u = 0; u < 8; u++) {
    int32_t d[8], X[8];
    for (int k = 0; k < 8; k++) d[k] = rows[8 * k + u];
    AANForwardPass<int32_t>(d, X, mul);
    for (int k = 0; k < 8; k++) out[8 * k + u] = Quantise(X[k], table[8 * k + u]);
  }
}

void R_IDCTAANFloat(const int16_t in[64], const uint16_t table[64], int16_t out[64]) {
  static const double L[3] = {1.414213562, 1.847759065, 1.082392200};
  AANInverse<double>(
      in, table, out, [](double x, int k) { return x * L[k]; },
      [](double z5, double z10) { return z5 - 2.613125930 * z10; },
      [](double y) {
        const double t = y > 2147483647.0 ? 2147483647.0 : y < -2147483648.0 ? -2147483648.0 : y;
        // Adding 32 rounds the division by 64: 1000 gives 1032 >> 6 = 16. The sum is 64-bit
        // because the limit 2147483647 plus 32 would overflow 32 bits.
        return Low16((static_cast<int64_t>(static_cast<int32_t>(t)) + 32) >> 6);
      });
}

void R_IDCTAANFixed(const int16_t in[64], const uint16_t table[64], int16_t out[64]) {
  // Factors times 256, in the index order of L in R_IDCTAANFloat. The last step is a plain shift,
  // so 1000 gives 15.
  static const int32_t K[3] = {362, 473, 277};
  AANInverse<int32_t>(
      in, table, out, [](int32_t x, int k) { return (x * K[k]) >> 8; },
      [](int32_t z5, int32_t z10) { return z5 + ((z10 * -669) >> 8); }, [](int32_t y) { return Low16(y >> 6); });
}

void R_FDCTLLMFixed(const int16_t in[64], const uint16_t table[64], int16_t out[64]) {
  int32_t w[64];
  for (int v = 0; v < 8; v++) {
    int32_t d[8], X[8];
    for (int k = 0; k < 8; k++) d[k] = in[8 * v + k];
    LLMForwardPass(d, X);
    // Both branches leave two fraction bits: the plain sums gain a factor of 4, the others drop 11
    // of their 13 bits.
    for (int k = 0; k < 8; k++) w[8 * v + k] = (k == 0 || k == 4) ? X[k] * 4 : (X[k] + 1024) >> 11;
  }
  for (int u = 0; u < 8; u++) {
    int32_t d[8], X[8];
    for (int k = 0; k < 8; k++) d[k] = w[8 * k + u];
    LLMForwardPass(d, X);
    for (int k = 0; k < 8; k++) {
      // Removes the two fraction bits and a gain of 8, plus 13 constant bits outside k = 0 and 4.
      // A block of 100s gives 800, then 3200, then 25600, and (25600 + 16) >> 5 = 800.
      const int32_t F = (k == 0 || k == 4) ? (X[k] + 16) >> 5 : (X[k] + 131072) >> 18;
      out[8 * k + u] = Quantise(F, table[8 * k + u]);
    }
  }
}

void R_IDCTLLMFixed(const int16_t in[64], const uint16_t table[64], int16_t out[64]) {
  int16_t w[64];
  for (int v = 0; v < 8; v++) {
    int32_t G[8], y[8];
    bool acZero = true;
    for (int u = 0; u < 8; u++) {
      G[u] = static_cast<int32_t>(in[8 * v + u]) * table[8 * v + u];
      acZero &= u == 0 || G[u] == 0;
    }
    if (acZero) {
      // Equals the full pass, since (G[0] * 8192 + 1024) >> 11 is exactly G[0] * 4. The store is
      // 16-bit, so a G[0] of 8192 would wrap to -32768.
      for (int u = 0; u < 8; u++) w[8 * v + u] = S16(G[0] * 4);
      continue;
    }
    LLMInversePass(G, y);
    for (int u = 0; u < 8; u++) w[8 * v + u] = S16((y[u] + 1024) >> 11);
  }
  for (int x = 0; x < 8; x++) {
    int32_t V[8], y[8];
    bool acZero = true;
    for (int k = 0; k < 8; k++) {
      V[k] = w[8 * k + x];
      acZero &= k == 0 || V[k] == 0;
    }
    if (acZero) {
      // Same result as the full pass with its 8192 cancelled: a dequantised DC of 800 is stored as
      // 3200 and gives 3216 >> 5 = 100.
      for (int k = 0; k < 8; k++) out[8 * k + x] = S16((V[0] + 16) >> 5);
      continue;
    }
    LLMInversePass(V, y);
    for (int k = 0; k < 8; k++) out[8 * k + x] = S16((y[k] + 131072) >> 18);
  }
}

void R_FDCTFixed(const int16_t in[64], const uint16_t table[64], int16_t out[64]) {
  const fixedConstants_t& k = fixedConstants;
  int16_t w[64];
  for (int x = 0; x < 8; x++) {
    const int16_t* s = in + x;
    // The factor 8 keeps three fraction bits and sets the sample limit. At 255, w[0 + x] reaches
    // 64 * 255 = 16320 and the row sum r[0] + r[7] reaches 32640; at 256 that sum would be 32768
    // and wrap.
    const int16_t E0 = S16(8 * (s[0] + s[56] + s[24] + s[32])), E1 = S16(8 * (s[0] + s[56] - s[24] - s[32]));
    const int16_t E2 = S16(8 * (s[8] + s[48] + s[16] + s[40])), E3 = S16(8 * (s[8] + s[48] - s[16] - s[40]));
    const int16_t D07 = S16(8 * (s[0] - s[56])), D16 = S16(8 * (s[8] - s[48]));
    const int16_t D25 = S16(8 * (s[16] - s[40])), D34 = S16(8 * (s[24] - s[32]));
    w[0 + x] = S16(E0 + E2);
    w[32 + x] = S16(E0 - E2);
    // Setting the low bit adds half a step on average, against the downward truncation in MulHigh.
    w[16 + x] = S16((MulHigh(E3, k.t2) + E1) | 1);
    w[48 + x] = S16((MulHigh(E1, k.t2) - E3) | 1);
    const int16_t p = S16(MulHigh(D16 + D25, k.c4) | 1), m = MulHigh(D16 - D25, k.c4);
    const int16_t o1 = S16(D07 + p), o2 = S16(D07 - p), o3 = S16(D34 + m), o4 = S16(D34 - m);
    w[8 + x] = S16((MulHigh(o3, k.t1) + o1) | 1);
    w[56 + x] = S16(MulHigh(o1, k.t1) - o3);
    w[40 + x] = S16(MulHigh(o2, k.t3) + o4);
    w[24 + x] = S16(o2 - MulHigh(o4, k.t3));
  }
  for (int v = 0; v < 8; v++) {
    const int16_t* r = w + 8 * v;
    const int16_t* t = fdctRowTablesFixed[dctRowClass[v]];
    // The pairs run 0/7, 2/5, 1/6, 3/4, matching the groups of four in the table; the order of P
    // and D cannot change without the table.
    const int32_t P[4] = {S16(r[0] + r[7]), S16(r[2] + r[5]), S16(r[1] + r[6]), S16(r[3] + r[4])};
    const int32_t D[4] = {S16(r[0] - r[7]), S16(r[2] - r[5]), S16(r[1] - r[6]), S16(r[3] - r[4])};
    for (int j = 0; j < 4; j++) {
      // The shift of 20 removes the table's 2^17 and the column pass's factor of 8. Column j
      // yields coefficient 2j from the sums and 2j + 1 from the differences.
      const int32_t even = (t[j] * P[0] + t[4 + j] * P[1] + t[8 + j] * P[2] + t[12 + j] * P[3]) >> 20;
      const int32_t odd = (t[16 + j] * D[0] + t[20 + j] * D[1] + t[24 + j] * D[2] + t[28 + j] * D[3]) >> 20;
      out[8 * v + 2 * j] = Quantise(even, table[8 * v + 2 * j]);
      out[8 * v + 2 * j + 1] = Quantise(odd, table[8 * v + 2 * j + 1]);
    }
  }
}

void R_IDCTFixed(const int16_t in[64], const uint16_t table[64], int16_t out[64]) {
  IDCTFixedCommon(in, table, out, false);
}

void R_IDCTFixedRowRounded(const int16_t in[64], const uint16_t table[64], int16_t out[64]) {
  IDCTFixedCommon(in, table, out, true);
}
