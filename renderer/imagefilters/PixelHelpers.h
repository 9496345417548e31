// Whole-image RGBA8 helpers of the tile pipeline: mip chains behind square images, box halving
// and bilinear doubling, and in-place colour-space conversions (YCoCg, CoCgAY, YCbCr, packed
// YCoCg 4:2:0). Integer arithmetic, no allocation; each call works only on the buffers given.
#pragma once

#include <cstdint>

// Writes the levels of side 2^(n-1) down to 4 right behind a 2^n x 2^n image, each texel the
// truncated mean of its 2x2 parent block; returns the side of the last level (4, or 2^n when
// n <= 2 and nothing is written).
int R_GenerateMipChain(uint8_t* pixels, int n);
// The same chain through rounding averages taken back where they rounded up.
int R_GenerateMipChainFast(uint8_t* pixels, int n);
// True when every level behind the image equals the box average of the level before.
bool R_VerifyMipChain(const uint8_t* pixels, int n);

// Half-size box average, rows of width / 2 pixels; false (nothing written) for an empty or 1x1
// image. A line halves along its length; widths 2 and 3 take the first two columns.
bool R_DownsampleBox(const uint8_t* src, int width, int height, uint8_t* dst);
// 2x2 truncating average of an even-sized window with a row stride in pixels.
void R_DownsampleBoxStrided(const uint8_t* src, int width, int height, int stride, uint8_t* dst);
// Double-size bilinear image, rows of 2 * width pixels. Reads one column and one row beyond the
// window, which the source must hold.
void R_UpsampleBilinear2x(const uint8_t* src, int width, int height, int stride, uint8_t* dst);

// In place over width * height pixels. YCoCg bytes: Y, Co + 128, Cg + 128, alpha untouched.
void R_ConvertYCoCgToRGB(uint8_t* pixels, int width, int height);
void R_ConvertRGBToYCoCg(uint8_t* pixels, int width, int height);
// CoCgAY bytes: Co + 128, Cg + 128, alpha, Y.
void R_ConvertCoCgAYToRGBA(uint8_t* pixels, int width, int height);
void R_ConvertRGBAToCoCgAY(uint8_t* pixels, int width, int height);
// JFIF YCbCr in 16.16 fixed point; alpha untouched.
void R_ConvertYCbCrToRGB(uint8_t* pixels, int width, int height);
void R_ConvertRGBToYCbCr(uint8_t* pixels, int width, int height);
// Each 2x2 block becomes 6 bytes (four Y, mean Co, mean Cg); block row k starts at byte
// 4 * width * k. Unpacking writes red, green and blue back but leaves alpha as it finds it.
void R_PackYCoCg420(uint8_t* pixels, int width, int height);
void R_UnpackYCoCg420(uint8_t* pixels, int width, int height);
