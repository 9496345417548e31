// DDS header walk: every level's offset and size is computed in 64 bits and checked against the data.
#include "corelib/image/DDSFile.h"

#include <cstring>

#include "corelib/image/ImageFile.h"

namespace {

// Builds the value byte by byte, so little-endian header fields read the same at any alignment and
// on any host. The casts come before the shifts so that the top byte never reaches the sign bit of
// an int.
inline uint32_t U32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

// Constexpr so that the results can serve as case labels. The first character lands in the lowest
// byte, matching what U32 reads: 'D','X','T','1' gives 0x31545844.
constexpr uint32_t FourCC(char a, char b, char c, char d) {
  return static_cast<uint32_t>(static_cast<unsigned char>(a)) | (static_cast<uint32_t>(static_cast<unsigned char>(b)) << 8) |
         (static_cast<uint32_t>(static_cast<unsigned char>(c)) << 16) |
         (static_cast<uint32_t>(static_cast<unsigned char>(d)) << 24);
}

// The four-character flag decides first: with it set, an unknown code is a bad compressed format
// and the bit count is never consulted.
ddsFormat_t FormatOf(uint32_t pfFlags, uint32_t fourCC, uint32_t bits) {
  if (pfFlags & DDPF_FOURCC) {
    switch (fourCC) {
      case FourCC('D', 'X', 'T', '1'):
        return (pfFlags & DDPF_ALPHAPIXELS) ? DDS_FORMAT_DXT1_ALPHA : DDS_FORMAT_DXT1;
      case FourCC('D', 'X', 'T', '3'):
        return DDS_FORMAT_DXT3;
      case FourCC('D', 'X', 'T', '5'):
        return DDS_FORMAT_DXT5;
      case FourCC('R', 'X', 'G', 'B'):
        return DDS_FORMAT_RXGB;
      case FourCC('A', 'T', 'I', '1'):
        return DDS_FORMAT_ATI1;
      case FourCC('A', 'T', 'I', '2'):
        return DDS_FORMAT_ATI2;
      default:
        return DDS_FORMAT_BAD_COMPRESSED;
    }
  }
  if (bits == 32 && (pfFlags & (DDPF_ALPHAPIXELS | DDPF_RGB))) {
    return DDS_FORMAT_BGRA8;
  }
  // Must come before the plain 24-bit test, which would otherwise claim these files too.
  if (bits == 24 && (pfFlags & DDPF_RGB) && (pfFlags & DDPF_COLORINDEX)) {
    return DDS_FORMAT_COLOR_INDEX8;
  }
  if (bits == 24 && (pfFlags & DDPF_RGB)) {
    return DDS_FORMAT_BGR8;
  }
  if (bits == 8) {
    return DDS_FORMAT_ALPHA8;
  }
  return DDS_FORMAT_BAD_UNCOMPRESSED;
}

}  // namespace

// The 0 for other formats doubles as a signal: DDS_ParseFile then sizes levels by texel instead of
// by block.
int DDS_BlockBytes(ddsFormat_t format) {
  switch (format) {
    case DDS_FORMAT_DXT1:
    case DDS_FORMAT_DXT1_ALPHA:
    case DDS_FORMAT_ATI1:
      return 8;
    case DDS_FORMAT_DXT3:
    case DDS_FORMAT_DXT5:
    case DDS_FORMAT_RXGB:
    case DDS_FORMAT_ATI2:
      return 16;
    default:
      return 0;
  }
}

bool DDS_ParseFile(const unsigned char* data, size_t size, ddsFileInfo_t* info, const char** reason) {
  std::memset(info, 0, sizeof(*info));
  const char* unused;
  // Lets callers pass null for the reason while every failure path below still writes through the
  // pointer.
  if (!reason) {
    reason = &unused;
  }
  if (!data || size < static_cast<size_t>(DDS_HEADER_SIZE)) {
    *reason = "shorter than its header";
    return false;
  }
  if (U32(data) != DDS_MAGIC) {
    *reason = "magic != 'DDS '";
    return false;
  }
  info->flags = U32(data + 8);
  const uint32_t height = U32(data + 12);
  const uint32_t width = U32(data + 16);
  info->mipCount = U32(data + 28);
  info->pixelFormatFlags = U32(data + 80);
  info->fourCC = U32(data + 84);
  info->bitCount = U32(data + 88);
  // Compared while still unsigned, so a stored 0xFFFFFFFF is refused as too large and the casts to
  // int below cannot turn negative.
  if (width < 1 || height < 1 || width > static_cast<uint32_t>(IMAGE_FILE_MAX_SIDE) ||
      height > static_cast<uint32_t>(IMAGE_FILE_MAX_SIDE)) {
    *reason = "bad size";
    return false;
  }
  info->width = static_cast<int>(width);
  info->height = static_cast<int>(height);
  info->format = FormatOf(info->pixelFormatFlags, info->fourCC, info->bitCount);
  info->compressed = (info->pixelFormatFlags & DDPF_FOURCC) != 0;

  // Length of the full chain down to 1 x 1, set by the longer side: 256 x 64 gives 9. The largest
  // accepted side, 16384, gives 15, which keeps the level loop inside the levels array.
  int chain = 1;
  for (uint32_t side = width > height ? width : height; side > 1; side >>= 1) {
    chain++;
  }
  int levels = 1;
  // Without this flag the stored count is ignored and the file is taken to hold one level.
  if (info->flags & DDSF_MIPMAPCOUNT) {
    if (info->mipCount < 1) {
      *reason = "mip count below 1";
      return false;
    }
    if (info->mipCount > static_cast<uint32_t>(chain)) {
      *reason = "mip count beyond the chain";
      return false;
    }
    levels = static_cast<int>(info->mipCount);
  }
  // Returns before any level is sized, leaving numLevels at 0 from the memset.
  if (info->format == DDS_FORMAT_BAD_COMPRESSED || info->format == DDS_FORMAT_BAD_UNCOMPRESSED) {
    return true;
  }
  const uint64_t blockBytes = static_cast<uint64_t>(DDS_BlockBytes(info->format));
  const uint64_t texelBytes = info->bitCount / 8;
  uint64_t offset = DDS_HEADER_SIZE;
  uint64_t w = width;
  uint64_t h = height;
  for (int i = 0; i < levels; i++) {
    // Partial blocks count as whole ones: a 5 x 3 DXT1 level takes 2 x 1 blocks, 16 bytes.
    const uint64_t bytes = blockBytes ? ((w + 3) / 4) * ((h + 3) / 4) * blockBytes : w * h * texelBytes;
    if (offset + bytes > size) {
      *reason = "level past the end of the file";
      info->numLevels = 0;
      return false;
    }
    info->levels[i] = {static_cast<size_t>(offset), static_cast<size_t>(bytes), static_cast<int>(w), static_cast<int>(h)};
    offset += bytes;
    // Each side stops at 1 on its own, so 8 x 2 goes on to 4 x 1, 2 x 1 and 1 x 1.
    w = w > 1 ? w / 2 : 1;
    h = h > 1 ? h / 2 : 1;
  }
  info->numLevels = levels;
  return true;
}
