// Separable 8x8 DCT: a tangent-form butterfly down the columns whose per-row scale is folded into
// four 32-entry row tables, together with the normalisation and the basis values. Quantisation
// rides on the last forward step and dequantisation on the first inverse step.
#include "renderer/terraintexture/DCTTransform.h"

#include <cmath>

float fdctRowTables[4][32];
float idctRowTables[4][32];
// Rows 0 and 4, 1 and 7, 2 and 6, 3 and 5.
const int dctRowClass[8] = {0, 1, 2, 3, 0, 3, 2, 1};
const float dctButterfly[4] = {
    static_cast<float>(std::tan(3.14159265358979323846 / 16)),
    static_cast<float>(std::tan(3.14159265358979323846 / 8)),
    static_cast<float>(std::tan(3 * 3.14159265358979323846 / 16)),
    static_cast<float>(std::cos(3.14159265358979323846 / 4)),
};

namespace {

const double pi = 3.14159265358979323846;

// The butterfly constants, shared by both directions and by the vector inverse.
struct constants_t {
  float t1, t2, t3, c4;
};
const constants_t butterfly = {dctButterfly[0], dctButterfly[1], dctButterfly[2], dctButterfly[3]};

double ClassScale(int c) {
  static const double angles[4] = {pi / 4, pi / 16, pi / 8, 3 * pi / 16};
  return std::cos(angles[c]);
}

double Basis(int x, int u) { return u == 0 ? std::cos(pi / 4) : std::cos((2 * x + 1) * u * pi / 16); }

// Nearest integer, halves away from zero (v + 0.5 or v - 0.5 truncated; at zero both give 0),
// kept to its low 16 bits. Branch-free so the eight-column loops vectorise. The limits only
// matter for tables far above the codec's 255, where the sum could leave 32 bits.
inline int16_t Round16(float v) {
  const float r = v + std::copysign(0.5f, v);
  const float limited = r > 2147483520.0f ? 2147483520.0f : r < -2147483520.0f ? -2147483520.0f : r;
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(static_cast<int32_t>(limited))));
}

struct tableInit_t {
  tableInit_t() {
    R_InitFDCTFloatTables();
    R_InitIDCTFloatTables();
  }
} tableInit;

}  // namespace

double R_DCTRowTableValue(bool inverse, int c, int entry) {
  static const int position[4] = {0, 2, 1, 3};
  const int k = (entry & 15) >> 2;
  const int j = entry & 3;
  const int odd = entry >> 4;
  const double s = 0.25 * ClassScale(c);
  // Forward: entry 4k + j multiplies positions p(k) and 7 - p(k) towards coefficient 2j (+ 1);
  // inverse: coefficient 2k (+ 1) towards output position j.
  return inverse ? s * Basis(j, 2 * k + odd) : s * Basis(position[k], 2 * j + odd);
}

void R_InitFDCTFloatTables() {
  for (int c = 0; c < 4; c++) {
    for (int e = 0; e < 32; e++) fdctRowTables[c][e] = static_cast<float>(R_DCTRowTableValue(false, c, e));
  }
}

void R_InitIDCTFloatTables() {
  for (int c = 0; c < 4; c++) {
    for (int e = 0; e < 32; e++) idctRowTables[c][e] = static_cast<float>(R_DCTRowTableValue(true, c, e));
  }
}

void R_FDCTFloat(const int16_t samples[64], const uint16_t table[64], int16_t out[64]) {
  const constants_t& k = butterfly;
  float w[64];
  for (int x = 0; x < 8; x++) {
    const int16_t* s = samples + x;
    const float a07 = static_cast<float>(s[0] + s[56]), a16 = static_cast<float>(s[8] + s[48]);
    const float a25 = static_cast<float>(s[16] + s[40]), a34 = static_cast<float>(s[24] + s[32]);
    const float d07 = static_cast<float>(s[0] - s[56]), d16 = static_cast<float>(s[8] - s[48]);
    const float d25 = static_cast<float>(s[16] - s[40]), d34 = static_cast<float>(s[24] - s[32]);
    const float e0 = a07 + a34, e1 = a07 - a34, e2 = a16 + a25, e3 = a16 - a25;
    w[0 + x] = e0 + e2;
    w[32 + x] = e0 - e2;
    w[16 + x] = e1 + k.t2 * e3;
    w[48 + x] = k.t2 * e1 - e3;
    const float p = (d16 + d25) * k.c4, m = (d16 - d25) * k.c4;
    const float o1 = d07 + p, o2 = d07 - p, o3 = d34 + m, o4 = d34 - m;
    w[8 + x] = o1 + k.t1 * o3;
    w[56 + x] = k.t1 * o1 - o3;
    w[40 + x] = o4 + k.t3 * o2;
    w[24 + x] = o2 - k.t3 * o4;
  }
  for (int v = 0; v < 8; v++) {
    const float* r = w + 8 * v;
    const float* t = fdctRowTables[dctRowClass[v]];
    const float P[4] = {r[0] + r[7], r[2] + r[5], r[1] + r[6], r[3] + r[4]};
    const float D[4] = {r[0] - r[7], r[2] - r[5], r[1] - r[6], r[3] - r[4]};
    for (int j = 0; j < 4; j++) {
      const float even = t[j] * P[0] + t[4 + j] * P[1] + t[8 + j] * P[2] + t[12 + j] * P[3];
      const float odd = t[16 + j] * D[0] + t[20 + j] * D[1] + t[24 + j] * D[2] + t[28 + j] * D[3];
      out[8 * v + 2 * j] = Round16(even / static_cast<float>(table[8 * v + 2 * j]));
      out[8 * v + 2 * j + 1] = Round16(odd / static_cast<float>(table[8 * v + 2 * j + 1]));
    }
  }
}

void R_IDCTFloatReference(const int16_t coefficients[64], const uint16_t table[64], int16_t out[64]) {
  const constants_t& k = butterfly;
  float w[64];
  for (int v = 0; v < 8; v++) {
    const float* t = idctRowTables[dctRowClass[v]];
    float g[8];
    for (int u = 0; u < 8; u++) {
      g[u] = static_cast<float>(static_cast<int32_t>(coefficients[8 * v + u]) * static_cast<int32_t>(table[8 * v + u]));
    }
    for (int j = 0; j < 4; j++) {
      const float e = t[j] * g[0] + t[4 + j] * g[2] + t[8 + j] * g[4] + t[12 + j] * g[6];
      const float o = t[16 + j] * g[1] + t[20 + j] * g[3] + t[24 + j] * g[5] + t[28 + j] * g[7];
      w[8 * v + j] = e + o;
      w[8 * v + 7 - j] = e - o;
    }
  }
  for (int x = 0; x < 8; x++) {
    const float* V = w + x;
    const float v0 = V[0], v1 = V[8], v2 = V[16], v3 = V[24], v4 = V[32], v5 = V[40], v6 = V[48], v7 = V[56];
    const float tp17 = v1 + k.t1 * v7, tm17 = k.t1 * v1 - v7;
    const float tp35 = v3 + k.t3 * v5, tm35 = v5 - k.t3 * v3;
    const float b0 = tp17 + tp35, b3 = tm17 + tm35;
    const float r = tp17 - tp35, s = tm17 - tm35;
    const float b1 = (r + s) * k.c4, b2 = (r - s) * k.c4;
    const float h0 = v0 + v4, h1 = v0 - v4;
    const float tp26 = v2 + k.t2 * v6, tm26 = k.t2 * v2 - v6;
    const float a0 = h0 + tp26, a3 = h0 - tp26, a1 = h1 + tm26, a2 = h1 - tm26;
    const float y[8] = {a0 + b0, a1 + b1, a2 + b2, a3 + b3, a3 - b3, a2 - b2, a1 - b1, a0 - b0};
    for (int i = 0; i < 8; i++) {
      out[8 * i + x] = Round16(y[i]);
    }
  }
}
