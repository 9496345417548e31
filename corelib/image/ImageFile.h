// Decoders and encoders of the image file formats the engine reads and writes (TGA, BMP, PCX),
// over bytes already in memory, so the renderer and the file system share one hardened reader.
#pragma once

#include <cstddef>
#include <cstdint>

// The largest width or height a decoder accepts; larger headers are refused as malformed.
constexpr int IMAGE_FILE_MAX_SIDE = 16384;

// Each decoder turns a whole file into RGBA bytes, rows from the top of the picture, in a
// Mem_Alloc buffer the caller releases with Mem_Free. The file is untrusted: every size is
// computed in 64 bits and checked against the data before anything is allocated. A malformed
// file prints a warning naming the file (PCX: a plain line) and gives null. A picture with a
// zero side gives null without a message; width and height are written in every case (0 when
// the header could not be read).
unsigned char* Image_DecodeTGA(const char* name, const unsigned char* data, size_t size, int* width, int* height);
unsigned char* Image_DecodeBMP(const char* name, const unsigned char* data, size_t size, int* width, int* height);
unsigned char* Image_DecodePCX(const char* name, const unsigned char* data, size_t size, int* width, int* height);

// An uncompressed TGA file in a new Mem_Alloc buffer (*out; the caller frees it): bpp 1 writes a
// grey image, 3 or 4 a true-colour one; with swapRedBlue the first and third byte of every pixel
// are exchanged (RGB in, BGR out). Rows are stored in the order given, the header saying top-down
// unless bottomUp is set. Returns the byte size; null pixels or another depth print a warning and
// give 0 with *out null.
int Image_EncodeTGA(unsigned char** out, const unsigned char* pixels, int width, int height, int bpp, bool swapRedBlue,
                    bool bottomUp);
// An 8-bit colour-mapped TGA: the 256 palette entries (R, G, B each) stored as B, G, R, then the
// index bytes unchanged. Returns the byte size (width x height + 786).
int Image_EncodePalettizedTGA(unsigned char** out, const unsigned char* indices, const unsigned char* palette, int width,
                              int height, bool bottomUp);
