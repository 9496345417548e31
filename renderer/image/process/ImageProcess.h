// Pixel operations on RGBA byte images: resampling, mip-map halving, flips, transposition, alpha
// and colour blends and border fills. Buffers from these functions come from Mem_Alloc; the
// source always stays with the caller.
#pragma once

// A new buffer of newWidth x newHeight (each side limited to 4096), every texel the mean of four
// source samples at the quarter points of its footprint.
unsigned char* R_ResampleImage(const unsigned char* in, int inWidth, int inHeight, int outWidth, int outHeight);

// A new buffer of outWidth x outHeight, each texel a whole source texel (rows sampled a quarter
// texel in); the same size copies.
unsigned char* R_PointSampleImage(const unsigned char* in, int inWidth, int inHeight, int outWidth, int outHeight);

// A new buffer of (width / 2) x (height / 2), a side of 1 staying 1, each texel the mean of its
// 2 x 2 block (or pair) rounded down. With preserveBorder the outermost texels of the result take
// the colour of the source's first texel. A zero side or a 1 x 1 source is a fatal error.
unsigned char* R_MipMap(const unsigned char* in, int width, int height, bool preserveBorder);
// The same for a 3D image: each side halves, every texel (alpha too) the mean of its 2 x 2 x 2
// block rounded down; with preserveBorder the outer shell takes the first texel's colour. Depth 1
// is R_MipMap; any other side below 2 is a fatal error.
unsigned char* R_MipMap3D(const unsigned char* in, int width, int height, int depth, bool preserveBorder);
// A new buffer of max(width / 2, 1) x max(height / 2, 1) for a normal map in the colour channels:
// each texel the renormalised mean of the 3 x 3 normals around the even source texel (wrapping;
// sides are powers of two) and the least alpha among them. The sizes R_MipMap refuses are a fatal
// error.
unsigned char* R_MipMapWithAlphaMin(const unsigned char* in, int width, int height);

// In place: every row reversed; the row order reversed; a square image transposed.
void R_HorizontalFlip(unsigned char* data, int width, int height);
void R_VerticalFlip(unsigned char* data, int width, int height);
void R_TransposeImage(unsigned char* data, int side);

void R_SetImageAlpha(unsigned char* data, int texels, unsigned char value);
// Every channel, alpha too: (colour x alpha + channel x (255 - alpha)) / 255.
void R_BlendImageWithColor(unsigned char* data, int texels, const unsigned char colour[4], unsigned char alpha);
// Every channel c: (colour[c] x factors[c] + channel x (255 - factors[c])) / 255.
void R_BlendImagePerChannel(unsigned char* data, int texels, const unsigned char colour[4],
                            const unsigned char factors[4]);
// Sets every texel of the first and last row and column.
void R_FillBorderTexels(unsigned char* data, int width, int height, const unsigned char colour[4]);
// The same on every inner slice, and every texel of the first and last slice.
void R_FillBorderTexels3D(unsigned char* data, int width, int height, int depth, const unsigned char colour[4]);

// In place, alpha only, for a normal map with power-of-two sides: how far the eight neighbours
// (wrapping) turn from each texel's normal, as 255 x the least cosine (0 past a right angle).
void R_NormalDivergenceToAlpha(unsigned char* data, int width, int height);

// Cuts the image and its mip chain (made with R_MipMap, preserving the border with clampEdges)
// into square tiles of tileSize + 2 x border texels, written under the save path after a header
// of five little-endian int32 values: levels, width, height, border, tileSize. Border texels past
// the image wrap to the opposite edge, or repeat the edge with clampEdges. Sizes that are not
// multiples of tileSize are errors raised before any file is opened; a file that cannot be
// created is a warning.
void R_MakeVirtualTexture(const char* fileName, int tileSize, int border, const unsigned char* image, int width,
                          int height, bool clampEdges);
