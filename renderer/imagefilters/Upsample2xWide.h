// The exact two-times enlargement's inner loops on 256-bit registers, for processors that have
// them; R_Upsample2x hands its widened window to them and keeps its own loops otherwise.
#pragma once

#include <cstdint>

// True when the processor runs the 256-bit loops (AVX2 with fused multiply-add).
bool R_Upsample2xWideAvailable();
// padded: the window widened by two repeated texels each side, (w + 4) x (h + 4) texels of four
// doubles; weights[row phase][column phase]: the 4 x 4 tap weights, row major, of which only the
// even columns' are read (the odd columns' are their mirror image). Writes 2w x 2h packed pixels,
// each channel the single-precision rounding of its sum truncated into 0..255.
void R_Upsample2xWide(const double* padded, int w, int h, const double weights[2][2][16], uint8_t* dst);
// R_Upsample2x on its 128-bit loops whatever the processor, for comparing the two.
void R_Upsample2xSSE2(const uint8_t* src, int w, int h, int stride, uint8_t* dst, int kernel);
