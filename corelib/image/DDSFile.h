// The header walk of precompressed DDS files: which pixel format a file holds and where each of
// its mip levels lies, checked against the file's length before anything is uploaded.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t DDS_MAGIC = 0x20534444;  // "DDS "
constexpr int DDS_HEADER_SIZE = 128;        // the magic word and the 124-byte header
constexpr int DDS_MAX_LEVELS = 16;          // a 16384-texel side halves 14 times

constexpr uint32_t DDSF_MIPMAPCOUNT = 0x20000;
constexpr uint32_t DDPF_ALPHAPIXELS = 0x1;
constexpr uint32_t DDPF_FOURCC = 0x4;
constexpr uint32_t DDPF_RGB = 0x40;
constexpr uint32_t DDPF_COLORINDEX = 0x10000000;

enum ddsFormat_t {
  DDS_FORMAT_DXT1,
  DDS_FORMAT_DXT1_ALPHA,
  DDS_FORMAT_DXT3,
  DDS_FORMAT_DXT5,
  DDS_FORMAT_RXGB,
  DDS_FORMAT_ATI1,
  DDS_FORMAT_ATI2,
  DDS_FORMAT_BGRA8,         // 32 bits a texel
  DDS_FORMAT_COLOR_INDEX8,  // 24-bit RGB with the colour-index flag
  DDS_FORMAT_BGR8,          // 24 bits a texel
  DDS_FORMAT_ALPHA8,        // 8 bits a texel
  DDS_FORMAT_BAD_COMPRESSED,
  DDS_FORMAT_BAD_UNCOMPRESSED,
};

struct ddsLevel_t {
  size_t offset;  // from the start of the file
  size_t size;
  int width;
  int height;
};

struct ddsFileInfo_t {
  uint32_t flags;
  int width;
  int height;
  uint32_t mipCount;  // as stored
  uint32_t pixelFormatFlags;
  uint32_t fourCC;
  uint32_t bitCount;
  ddsFormat_t format;
  bool compressed;
  int numLevels;  // levels in the file; 0 for a format nothing can be uploaded from
  ddsLevel_t levels[DDS_MAX_LEVELS];
};

// Bytes per 4 x 4 block of a compressed format (8 for DXT1 and ATI1, else 16); 0 for the
// uncompressed ones.
int DDS_BlockBytes(ddsFormat_t format);

// Walks a whole DDS file in memory. False with a reason (a static text) when the file is not a
// DDS file or its header lies: short of the header, a wrong magic, a zero or over-large side, a
// mip count below 1 or beyond the chain, or a level that ends past the data. A format outside
// the known table is not a lie: it is answered with one of the two bad formats and no levels.
bool DDS_ParseFile(const unsigned char* data, size_t size, ddsFileInfo_t* info, const char** reason);
