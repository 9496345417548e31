// Further 8x8 DCT kernels beside the tile codec's single-precision pair, with the same arguments
// and block conventions: double-precision reference sums, the AAN factorisation in double and in
// integers, the LLM factorisation with 13-bit constants, and 16-bit fixed-point forms of the
// codec's own factorisation. The codec calls none of them. Each coefficient (u, v) uses table
// entry 8v + u alone; every kernel may run in place and on any number of threads.
#pragma once

#include <cstdint>

// Direct sums with dctReferenceMatrix; plain quantisation tables.
void R_FDCTReference(const int16_t in[64], const uint16_t table[64], int16_t out[64]);
void R_IDCTReference(const int16_t in[64], const uint16_t table[64], int16_t out[64]);
// AAN: tables of scaled divisors or multipliers, q(u, v) * 8 * a(u) * a(v) (aanScaleFactors).
void R_FDCTAANFloat(const int16_t in[64], const uint16_t table[64], int16_t out[64]);
void R_FDCTAANFixed(const int16_t in[64], const uint16_t table[64], int16_t out[64]);
void R_IDCTAANFloat(const int16_t in[64], const uint16_t table[64], int16_t out[64]);
void R_IDCTAANFixed(const int16_t in[64], const uint16_t table[64], int16_t out[64]);
// LLM with 13-bit constants; plain quantisation tables.
void R_FDCTLLMFixed(const int16_t in[64], const uint16_t table[64], int16_t out[64]);
void R_IDCTLLMFixed(const int16_t in[64], const uint16_t table[64], int16_t out[64]);
// 16-bit fixed point; plain tables. The forward kernel needs samples within -255..255, the
// inverse ones |c * t| <= 32767.
void R_FDCTFixed(const int16_t in[64], const uint16_t table[64], int16_t out[64]);
void R_IDCTFixed(const int16_t in[64], const uint16_t table[64], int16_t out[64]);
void R_IDCTFixedRowRounded(const int16_t in[64], const uint16_t table[64], int16_t out[64]);

// Table set-up; all run during static initialisation, and again harmlessly.
void R_InitFDCTFixedTables();
void R_InitIDCTFixedTables();
void R_InitIDCTFixedRowRoundedTables();
// Builds the reference matrix once, whichever thread asks first.
void R_InitDCTReferenceMatrix();

// M[x][u] = 0.5 * alpha(u) * cos((2x + 1) u pi / 16).
extern double dctReferenceMatrix[8][8];
// a(0) = 1, a(k) = sqrt(2) cos(k pi / 16).
extern const double aanScaleFactors[8];
// The codec's row tables times 2^17, nearest with halves away from zero.
extern int16_t fdctRowTablesFixed[4][32];
extern int16_t idctRowTablesFixed[4][32];
extern const int32_t idctRowRounders[8];
