// The 8x8 DCT pair of the tile codec: forward with quantisation, inverse with dequantisation, in
// single precision with the orthonormal scaling (a block of 64 samples s has F(0,0) = 8s).
// Samples are row-major (element 8y + x), coefficients and table entries in natural order
// (element 8v + u). Either kernel may run in place; both are reentrant.
#pragma once

#include <cstdint>

// Quantised coefficients: F(u,v) / table[8v+u] rounded, halves away from zero; low 16 bits kept.
void R_FDCTFloat(const int16_t samples[64], const uint16_t table[64], int16_t out[64]);
// Samples (still level-shifted, not clamped) of the coefficients times their table entries.
void R_IDCTFloat(const int16_t coefficients[64], const uint16_t table[64], int16_t out[64]);
// The same on 128-bit registers alone (R_IDCTFloat takes 256-bit columns where the processor has
// them), and in plain scalar loops; all three give the same samples bit for bit.
void R_IDCTFloatSSE2(const int16_t coefficients[64], const uint16_t table[64], int16_t out[64]);
void R_IDCTFloatReference(const int16_t coefficients[64], const uint16_t table[64], int16_t out[64]);
// Fill the row tables; both run during static initialisation and may be called again.
void R_InitFDCTFloatTables();
void R_InitIDCTFloatTables();

// The row tables, four (one per row class) of 32 entries, exposed for the tests of their values.
extern float fdctRowTables[4][32];
extern float idctRowTables[4][32];

// Row table entry `entry` (0..31) of row class c in double precision, before it is stored in
// single precision: the forward layout, or the inverse one.
double R_DCTRowTableValue(bool inverse, int c, int entry);
// Row of a block -> its row class.
extern const int dctRowClass[8];
// The butterfly constants in single precision: tan(pi/16), tan(pi/8), tan(3pi/16), cos(pi/4).
extern const float dctButterfly[4];
