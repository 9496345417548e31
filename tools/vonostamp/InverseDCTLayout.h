// The fixed-point row weights in the order the 64-bit registers take them, filled by
// InitInverseDCTTables for the 64-bit transform, which is built apart (without SSE2, so that its
// four-lane arithmetic runs in MMX registers).
#pragma once

#include <cstdint>

// Row pairs (x2k, x2k+1) meet a pair (even weight, odd weight) per output column: for columns
// 0..3 (n = column) e_n + o_n, for columns 4..7 (n = 7 - column) e_n - o_n, so the odd weight
// carries the sign. [row table][column pair][k][lane].
extern int16_t inverseDCTMMXWeights[4][4][4][4];
