// Pixel operations on RGBA byte images: resampling, mip-map halving, flips, transposition, alpha
// and colour blends and border fills. Buffers from these functions come from Mem_Alloc; the
// source always stays with the caller.
#pragma once

// A new buffer of newWidth x newHeight (each side limited to 4096), every texel the mean of four
// source samples at the quarter points of its footprint.
unsigned char* R_ResampleTexture(const unsigned char* in, int inWidth, int inHeight, int outWidth, int outHeight);

// A new buffer of outWidth x outHeight, each texel the source texel its centre falls on; the same
// size copies.
unsigned char* R_PointSampleImage(const unsigned char* in, int inWidth, int inHeight, int outWidth, int outHeight);

// A new buffer of (width / 2) x (height / 2), a side of 1 staying 1, each texel the mean of its
// 2 x 2 block (or pair) rounded down. With preserveBorder the outermost texels of the result take
// the colour of the source's first texel. A zero side or a 1 x 1 source is a fatal error.
unsigned char* R_MipMap(const unsigned char* in, int width, int height, bool preserveBorder);
// The same for a 3D image: each side halves (1 stays 1), the mean of up to eight texels.
unsigned char* R_MipMap3D(const unsigned char* in, int width, int height, int depth, bool preserveBorder);

// In place: every row reversed; the row order reversed; a square image transposed.
void R_HorizontalFlip(unsigned char* data, int width, int height);
void R_VerticalFlip(unsigned char* data, int width, int height);
void R_TransposeImage(unsigned char* data, int side);

void R_SetAlphaChannel(unsigned char* data, int texels, unsigned char value);
// Every channel, alpha too: (colour x alpha + channel x (255 - alpha)) / 255.
void R_BlendColourOver(unsigned char* data, int texels, const unsigned char colour[4], unsigned char alpha);
// Every channel c: (colour[c] x factors[c] + channel x (255 - factors[c])) / 255.
void R_BlendColourPerChannel(unsigned char* data, int texels, const unsigned char colour[4],
                             const unsigned char factors[4]);
// Sets every texel of the first and last row and column.
void R_FillBorderTexels(unsigned char* data, int width, int height, const unsigned char colour[4]);
