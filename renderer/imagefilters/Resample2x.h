// Two-times enlargement and halving of four-channel 8-bit images with separable four-tap kernels:
// the reference form, plain single-precision loops, that every faster form must match.
#pragma once

#include <cstdint>

// Doubles a w x h window (row stride in pixels) into 2w x 2h packed pixels. Kernel 1 selects the
// sharper kernel, every other value the cubic convolution kernel (a = -0.75). Edge pixels repeat
// outwards; nothing outside the window is read. Writes nothing for a width or height below 1.
void R_Upsample2x(const uint8_t* src, int w, int h, int stride, uint8_t* dst, int kernel);
// The same enlargement in 16-bit fixed point (within one level of R_Upsample2x) and in an
// unrolled floating-point form (equal to it under kernel 0). Selector 0 or 1 picks the kernel;
// any other value keeps the one chosen last (kernel 0 at first). Below 3 x 3 they hand the call to
// R_Upsample2x. Calls with different kernels may run on several threads at once.
void R_Upsample2xFixed(const uint8_t* src, int w, int h, int stride, uint8_t* dst, int kernel);
void R_Upsample2xFloat(const uint8_t* src, int w, int h, int stride, uint8_t* dst, int kernel);
// Halves a w x h window (w even) into (w/2) x (h/2) pixels, rows of w/2 pixels. Kernel 1 selects
// the asymmetric kernel, every other value the symmetric cubic one. Writes nothing below 2 x 2.
void R_Downsample2x(const uint8_t* src, int w, int h, int stride, uint8_t* dst, int kernel);
// The same two with the cubic kernel evaluated from its formula at each sample; stride w.
void R_Upsample2xBicubic(const uint8_t* src, int w, int h, uint8_t* dst);
void R_Downsample2xCubic(const uint8_t* src, int w, int h, uint8_t* dst);
