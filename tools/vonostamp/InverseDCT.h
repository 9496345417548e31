// The stamp editor's inverse 8x8 DCT with dequantisation: a generic single-precision form and a
// fixed-point form on 64-bit (MMX with the SSE integer instructions) and 128-bit (SSE2) registers.
// All arrays are in natural (row-major) order; samples may be the coefficient array itself.
// Samples are neither level-shifted nor clamped.
#pragma once

#include <cstdint>

// Rounds half away from zero; a sample may differ by one from the fixed-point forms.
void InverseDCT8x8(const int16_t coefficients[64], const uint16_t factors[64], int16_t samples[64]);
// Fixed point; coefficient x factor keeps its low 16 bits. The two give bit-identical samples.
void InverseDCT8x8_MMX(const int16_t coefficients[64], const uint16_t factors[64], int16_t samples[64]);
// Needs all three arrays on 16-byte boundaries.
void InverseDCT8x8_SSE2(const int16_t coefficients[64], const uint16_t factors[64], int16_t samples[64]);

// Fills the generic tables; runs during static initialisation and may be called again.
void InitInverseDCTTables();

// The generic tables, exposed for the tests of their values: four row tables of 32 entries (even
// part 4j + n, odd part 16 + 4j + n) and the column constants.
struct inverseDCTFloatTables_t {
  float row[4][32];
  float tan1;  // tan(pi / 16)
  float tan2;  // tan(pi / 8)
  float tan3;  // tan(3 pi / 16)
  float cos4;  // cos(pi / 4)
};
extern inverseDCTFloatTables_t inverseDCTFloatTables;
// Row r of a block -> its row table.
extern const int inverseDCTRowTable[8];

// The fixed-point weights, 2^17 x the generic weight rounded, [table][entry] in the generic
// layout; and the constants of the fixed-point column pass.
extern int16_t inverseDCTFixedWeights[4][32];
extern const int32_t inverseDCTRowRounders[8];
constexpr int16_t INVERSE_DCT_T1 = 13036;   // 2^16 tan(pi / 16)
constexpr int16_t INVERSE_DCT_T2 = 27146;   // 2^16 tan(pi / 8)
constexpr int16_t INVERSE_DCT_T3 = -21746;  // 2^16 (tan(3 pi / 16) - 1)
constexpr int16_t INVERSE_DCT_C4 = -19195;  // 2^16 (cos(pi / 4) - 1)
