// TGA, BMP and PCX decoding and TGA encoding over bytes in memory. Every count and offset read
// from a file is checked against the data before it is used.
#include "corelib/image/ImageFile.h"

#include <climits>
#include <cstring>

#include "corelib/Lib.h"
#include "corelib/memory/Heap.h"

namespace {

// The result lies in 0 to 65535; a caller that needs a signed field casts it to int16_t itself.
inline unsigned U16(const unsigned char* p) { return p[0] | (p[1] << 8); }
inline uint32_t U32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

// Either pointer may be null, so a caller can ask for one side or none.
inline void SetSize(int* width, int* height, int w, int h) {
  if (width) {
    *width = w;
  }
  if (height) {
    *height = h;
  }
}

// One row of stored pixels to RGBA: bytes per pixel 1 (grey), 3 (B, G, R) or 4 (B, G, R, A).
void ConvertRow(unsigned char* out, const unsigned char* in, int count, int bpp) {
  switch (bpp) {
    case 1:
      for (int i = 0; i < count; i++, out += 4) {
        out[0] = out[1] = out[2] = in[i];
        out[3] = 255;
      }
      break;
    case 3:
      for (int i = 0; i < count; i++, in += 3, out += 4) {
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
        out[3] = 255;
      }
      break;
    // Stands for 4 bytes per pixel, the one remaining depth the decoders pass; it is the only case
    // that keeps the stored alpha instead of writing 255.
    default:
      for (int i = 0; i < count; i++, in += 4, out += 4) {
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
        out[3] = in[3];
      }
      break;
  }
}

}  // namespace

// Checks the header first, then allocates the picture once and fills it either row by row (types 2
// and 3) or packet by packet (type 10). After the allocation only the packet path can still fail,
// and it frees the buffer and sets the size back to 0 before returning.
unsigned char* Image_DecodeTGA(const char* name, const unsigned char* data, size_t size, int* width, int* height) {
  SetSize(width, height, 0, 0);
  // 18 bytes is the fixed header, so the field reads below need no checks of their own.
  if (!data || size < 18) {
    kyLib::Warning("LoadTGA( %s ): incomplete file", name);
    return nullptr;
  }
  const unsigned idLength = data[0];
  const unsigned colorMapType = data[1];
  const unsigned imageType = data[2];
  const int w = static_cast<int>(U16(data + 12));
  const int h = static_cast<int>(U16(data + 14));
  const int pixelSize = data[16];
  const bool topDown = (data[17] & 0x20) != 0;

  if (imageType != 2 && imageType != 10 && imageType != 3) {
    kyLib::Warning("LoadTGA( %s ): Only type 2 (RGB), 3 (gray), and 10 (RGB) TGA images supported", name);
    return nullptr;
  }
  if (colorMapType != 0) {
    kyLib::Warning("LoadTGA( %s ): colormaps not supported", name);
    return nullptr;
  }
  if (pixelSize != 32 && pixelSize != 24 && imageType != 3) {
    kyLib::Warning("LoadTGA( %s ): Only 32 or 24 bit images supported (no colormaps)", name);
    return nullptr;
  }
  // Must precede the subtraction below, which is unsigned and would wrap to a huge count if the id
  // field ran past the data.
  if (18 + static_cast<size_t>(idLength) > size) {
    kyLib::Warning("LoadTGA( %s ): incomplete file", name);
    return nullptr;
  }
  const size_t available = size - 18 - idLength;
  const int64_t texels = static_cast<int64_t>(w) * h;
  // Runs before the depth is fully checked: a grey image claiming 4 bits gives 0 bytes per texel
  // and passes here, to be refused by the depth test below.
  if (imageType != 10 && static_cast<uint64_t>(pixelSize / 8) * static_cast<uint64_t>(texels) > available) {
    kyLib::Warning("LoadTGA( %s ): incomplete file", name);
    return nullptr;
  }
  // A run-length packet of at least two bytes covers at most 128 texels.
  if (imageType == 10 && static_cast<uint64_t>(texels) > static_cast<uint64_t>(available) * 64) {
    kyLib::Warning("LoadTGA( %s ): incomplete file", name);
    return nullptr;
  }
  // Only type 3 can fail here, since the other types were already held to 24 or 32 bits.
  if (pixelSize != 8 && pixelSize != 24 && pixelSize != 32) {
    kyLib::Warning("LoadTGA( %s ): illegal pixel_size '%d'", name, pixelSize);
    return nullptr;
  }
  if (imageType == 10 && pixelSize == 8) {
    kyLib::Warning("LoadTGA( %s ): illegal pixel_size '%d'", name, pixelSize);
    return nullptr;
  }
  if (w > IMAGE_FILE_MAX_SIDE || h > IMAGE_FILE_MAX_SIDE) {
    kyLib::Warning("LoadTGA( %s ): image too large (%i x %i)", name, w, h);
    return nullptr;
  }
  // Set ahead of the zero test, so a 0 x 5 picture returns null but still reports 0 x 5.
  SetSize(width, height, w, h);
  if (texels == 0) {
    return nullptr;
  }

  const int bpp = pixelSize / 8;
  const unsigned char* in = data + 18 + idLength;
  const unsigned char* end = data + size;
  // The side limit keeps this within an int: 16384 x 16384 x 4 is 2^30.
  unsigned char* pixels = static_cast<unsigned char*>(Mem_Alloc(static_cast<int>(texels * 4)));
  const int rowBytes = w * 4;
  // Stored rows run bottom to top unless the header says otherwise; each goes straight to its place.
  auto rowOf = [&](int storedRow) { return pixels + static_cast<size_t>(topDown ? storedRow : h - 1 - storedRow) * rowBytes; };

  // The length check above already covered all rows, so this loop reads without further tests.
  if (imageType != 10) {
    for (int r = 0; r < h; r++, in += static_cast<size_t>(w) * bpp) {
      ConvertRow(rowOf(r), in, w, bpp);
    }
    return pixels;
  }

  // Packets may run across row ends; decoding stops at the last texel even inside a packet.
  int row = 0;
  // The write position is row, column and out together; out points at the start of the current row
  // and has to be renewed whenever row changes.
  int column = 0;
  unsigned char* out = rowOf(0);
  while (row < h) {
    if (in >= end) {
      Mem_Free(pixels);
      SetSize(width, height, 0, 0);
      kyLib::Warning("LoadTGA( %s ): incomplete file", name);
      return nullptr;
    }
    const unsigned header = *in++;
    // The low seven bits hold the count less one: 0x82 is a run of 3 texels, 0x02 is 3 raw texels.
    int count = static_cast<int>(header & 0x7F) + 1;
    const bool run = (header & 0x80) != 0;
    // A raw packet may stop at the last texel; only the bytes it still needs must be there.
    const int64_t left = static_cast<int64_t>(h - row) * w - column;
    // A run stores one texel whatever its count. For a raw packet of 5 with 2 texels left at 3
    // bytes each, 6 bytes are enough.
    const int64_t needed = run ? bpp : static_cast<int64_t>(bpp) * (left < count ? left : count);
    if (end - in < needed) {
      Mem_Free(pixels);
      SetSize(width, height, 0, 0);
      kyLib::Warning("LoadTGA( %s ): incomplete file", name);
      return nullptr;
    }
    unsigned char texel[4];
    // The repeated texel is converted once here and then copied as finished RGBA.
    if (run) {
      ConvertRow(texel, in, 1, bpp);
      in += bpp;
    }
    while (count > 0) {
      // Splits the packet at the row end. With w = 4 and column = 3, a packet of 3 puts one texel
      // in this row and two in the next, which may lie above or below it in the buffer.
      int n = w - column;
      if (n > count) {
        n = count;
      }
      if (run) {
        for (int i = 0; i < n; i++) {
          std::memcpy(out + (column + i) * 4, texel, 4);
        }
      } else {
        ConvertRow(out + column * 4, in, n, bpp);
        in += static_cast<size_t>(n) * bpp;
      }
      column += n;
      count -= n;
      if (column == w) {
        column = 0;
        // Leaves before rowOf(h) is formed, which would point outside the picture. Any count still
        // left in the packet is dropped, and the outer loop ends because row equals h.
        if (++row == h) {
          break;
        }
        out = rowOf(row);
      }
    }
  }
  return pixels;
}

// Validates the whole layout before allocating, so the row loop below has no failure path. 8-bit
// pixels go through the palette, 16-bit ones are unpacked here, and 24- and 32-bit rows share
// ConvertRow with the TGA decoder.
unsigned char* Image_DecodeBMP(const char* name, const unsigned char* data, size_t size, int* width, int* height) {
  SetSize(width, height, 0, 0);
  if (!data || size < 54) {
    kyLib::Warning("LoadBMP: incomplete file (%s)", name);
    return nullptr;
  }
  if (data[0] != 'B' || data[1] != 'M') {
    kyLib::Warning("LoadBMP: only Windows-style BMP files supported (%s)", name);
    return nullptr;
  }
  const uint32_t fileSize = U32(data + 2);
  // The match must be exact: a file with extra bytes after the picture is refused just like a
  // truncated one.
  if (fileSize != size) {
    kyLib::Warning("LoadBMP: header size does not match file size (%d vs. %d) (%s)", static_cast<int>(fileSize),
                   static_cast<int>(size), name);
    return nullptr;
  }
  const int32_t w = static_cast<int32_t>(U32(data + 18));
  const int32_t storedHeight = static_cast<int32_t>(U32(data + 22));
  const int bitsPerPixel = static_cast<int>(U16(data + 28));
  const uint32_t compression = U32(data + 30);
  if (compression != 0) {
    kyLib::Warning("LoadBMP: only uncompressed BMP files supported (%s)", name);
    return nullptr;
  }
  if (bitsPerPixel < 8) {
    kyLib::Warning("LoadBMP: monochrome and 4-bit BMP files not supported (%s)", name);
    return nullptr;
  }
  if (bitsPerPixel != 8 && bitsPerPixel != 16 && bitsPerPixel != 24 && bitsPerPixel != 32) {
    kyLib::Warning("LoadBMP: illegal pixel_size '%d' in file '%s'", bitsPerPixel, name);
    return nullptr;
  }
  // Widened before the negation, because the lowest 32-bit value has no positive counterpart in 32
  // bits.
  const int64_t rows = storedHeight < 0 ? -static_cast<int64_t>(storedHeight) : storedHeight;
  if (w < 0 || w > IMAGE_FILE_MAX_SIDE || rows > IMAGE_FILE_MAX_SIDE) {
    kyLib::Warning("LoadBMP: bad image size %d x %d (%s)", static_cast<int>(w), static_cast<int>(storedHeight), name);
    return nullptr;
  }
  const int h = static_cast<int>(rows);
  const int bytesPerPixel = bitsPerPixel / 8;
  // Rows are padded to whole 32-bit words, as every BMP writer stores them.
  const uint64_t stride = (static_cast<uint64_t>(w) * bytesPerPixel + 3) & ~static_cast<uint64_t>(3);
  // Pixels follow the 54 header bytes directly, or for 8-bit files the 256 palette entries of 4
  // bytes: 54 + 1024 = 1078.
  const uint64_t offset = bitsPerPixel == 8 ? 1078 : 54;
  // The padding of the last row may be absent. Two rows of three 24-bit pixels have a stride of 12
  // and need 54 + 12 + 9 = 75 bytes. The test for empty sides keeps h - 1 from going negative.
  if (w > 0 && h > 0 && offset + stride * (h - 1) + static_cast<uint64_t>(w) * bytesPerPixel > size) {
    kyLib::Warning("LoadBMP: incomplete file (%s)", name);
    return nullptr;
  }
  SetSize(width, height, w, h);
  if (w == 0 || h == 0) {
    return nullptr;
  }
  const unsigned char* palette = data + 54;
  unsigned char* pixels = static_cast<unsigned char*>(Mem_Alloc(w * h * 4));
  const unsigned char* in = data + offset;
  // Rows are stored from the last row of the picture up to the first.
  for (int r = h - 1; r >= 0; r--, in += stride) {
    unsigned char* out = pixels + static_cast<size_t>(r) * w * 4;
    switch (bitsPerPixel) {
      case 8:
        for (int x = 0; x < w; x++, out += 4) {
          // An index reaches at most entry 255, which lies before the pixel offset and so inside
          // the data already checked. Entries are stored B, G, R and a fourth byte that is not
          // used.
          const unsigned char* entry = palette + in[x] * 4;
          out[0] = entry[2];
          out[1] = entry[1];
          out[2] = entry[0];
          out[3] = 255;
        }
        break;
      case 16:
        for (int x = 0; x < w; x++, out += 4) {
          const unsigned v = U16(in + x * 2);
          // Five bits per channel with red on top. The shift by 3 leaves the low bits zero, so a
          // full channel of 31 becomes 248, not 255.
          out[0] = static_cast<unsigned char>(((v >> 10) & 31) << 3);
          out[1] = static_cast<unsigned char>(((v >> 5) & 31) << 3);
          out[2] = static_cast<unsigned char>((v & 31) << 3);
          out[3] = 255;
        }
        break;
      default:
        ConvertRow(out, in, w, bytesPerPixel);
        break;
    }
  }
  return pixels;
}

// Works in two passes: the run-length data is first expanded into a temporary buffer of palette
// indices, then each index is looked up to give RGBA. The size is reported only once both have
// succeeded.
unsigned char* Image_DecodePCX(const char* name, const unsigned char* data, size_t size, int* width, int* height) {
  SetSize(width, height, 0, 0);
  // Room for the 128-byte header and the 768-byte palette, so both can be addressed without
  // further checks.
  if (!data || size < 128 + 768) {
    kyLib::Printf("PCX file %s was malformed", name);
    return nullptr;
  }
  // Read as signed, so a stored 0xFFFF becomes -1 and fails the range test below. These are the
  // last column and row, hence the + 1 for the size.
  const int xmax = static_cast<int16_t>(U16(data + 8));
  const int ymax = static_cast<int16_t>(U16(data + 10));
  if (data[0] != 10 || data[1] != 5 || data[2] != 1 || data[3] != 8 || xmax < 0 || ymax < 0 || xmax > 1023 ||
      ymax > 1023) {
    kyLib::Printf("Bad pcx file %s (%i x %i) (%i x %i)\n", name, xmax + 1, ymax + 1, xmax, ymax);
    return nullptr;
  }
  const int w = xmax + 1;
  const int h = ymax + 1;
  const size_t total = static_cast<size_t>(w) * h;
  unsigned char* indices = static_cast<unsigned char*>(Mem_Alloc(static_cast<int>(total)));
  // The palette is located from the end of the data, as the length of the packed pixels is not
  // known in advance.
  const unsigned char* palette = data + size - 768;
  size_t pos = 128;
  size_t out = 0;
  bool malformed = false;
  // A run that passes the end of a row carries on into the next; nothing is written past the picture.
  for (int y = 0; y < h && !malformed; y++) {
    // x counts the pixels of this row while out runs through the whole picture. Each row moves out
    // on by at least w, so every index has been written once all rows are done.
    for (int x = 0; x <= xmax;) {
      if (pos >= size) {
        malformed = true;
        break;
      }
      int run = 1;
      unsigned char value = data[pos++];
      // The two top bits mark a run: 0xC5 repeats the next byte 5 times. A pixel value of 192 or
      // more therefore has to be stored as a run, even for one pixel. 0xC0 gives a run of 0, which
      // writes nothing but still uses up two bytes, so the loop moves on.
      if (value >= 192) {
        run = value & 0x3F;
        if (pos >= size) {
          malformed = true;
          break;
        }
        value = data[pos++];
      }
      for (; run > 0; run--, x++, out++) {
        // Needed because long runs push out ahead of the row count. With w = 4 and h = 2, a run of
        // 6 in the first row and four single pixels in the second bring out to 10, and the last
        // two are dropped.
        if (out < total) {
          indices[out] = value;
        }
      }
    }
  }
  // The inner break leaves only the row loop; this flag ends the outer one and brings both failure
  // cases here to release the buffer.
  if (malformed) {
    Mem_Free(indices);
    kyLib::Printf("PCX file %s was malformed", name);
    return nullptr;
  }
  unsigned char* pixels = static_cast<unsigned char*>(Mem_Alloc(static_cast<int>(total * 4)));
  for (size_t i = 0; i < total; i++) {
    // The largest index, 255, reads bytes 765 to 767, the end of the palette.
    const unsigned char* entry = palette + indices[i] * 3;
    pixels[i * 4 + 0] = entry[0];
    pixels[i * 4 + 1] = entry[1];
    pixels[i * 4 + 2] = entry[2];
    pixels[i * 4 + 3] = 255;
  }
  Mem_Free(indices);
  SetSize(width, height, w, h);
  return pixels;
}

namespace {

// Fills only bytes 12 to 17, so the caller must have zeroed the header and set the type fields
// itself. Sides are stored low byte first: 640 becomes 0x80, 0x02.
void WriteHeader(unsigned char* header, int width, int height, int pixelBits, bool bottomUp) {
  header[12] = static_cast<unsigned char>(width & 255);
  header[13] = static_cast<unsigned char>((width >> 8) & 255);
  header[14] = static_cast<unsigned char>(height & 255);
  header[15] = static_cast<unsigned char>((height >> 8) & 255);
  header[16] = static_cast<unsigned char>(pixelBits);
  header[17] = bottomUp ? 0 : 0x20;
}

// Both encoders rely on this before their int arithmetic: once it holds, width x height x bpp plus
// the extra header bytes cannot overflow. The 65535 limit comes from the 16-bit size fields.
bool SizeFits(int width, int height, int bpp, int extra) {
  if (width < 0 || height < 0 || width > 65535 || height > 65535) {
    return false;
  }
  // Widening the first factor makes the whole product 64-bit; 65535 x 65535 alone would overflow
  // an int.
  return static_cast<int64_t>(width) * height * bpp + extra <= INT_MAX;
}

}  // namespace

// Clears *out first and sets it only when the file is complete, so each failure leaves null there.
// A zero side is accepted and yields just the 18 header bytes.
int Image_EncodeTGA(unsigned char** out, const unsigned char* pixels, int width, int height, int bpp, bool swapRedBlue,
                    bool bottomUp) {
  *out = nullptr;
  if (!pixels) {
    kyLib::Warning("WriteTGABuffer: NULL data");
    return 0;
  }
  if (bpp != 1 && bpp != 3 && bpp != 4) {
    kyLib::Warning("WriteTGABuffer: unsupported image depth %i", bpp);
    return 0;
  }
  if (!SizeFits(width, height, bpp, 18)) {
    kyLib::Warning("WriteTGABuffer: bad image size %i x %i", width, height);
    return 0;
  }
  const int bytes = width * height * bpp;
  unsigned char* buffer = static_cast<unsigned char*>(Mem_Alloc(bytes + 18));
  std::memset(buffer, 0, 18);
  // Type 3 is uncompressed grey and type 2 uncompressed true colour, both of which Image_DecodeTGA
  // reads back.
  buffer[2] = bpp == 1 ? 3 : 2;
  WriteHeader(buffer, width, height, bpp * 8, bottomUp);
  unsigned char* dst = buffer + 18;
  // Grey pixels have no channels to exchange, so swapRedBlue has no effect on them.
  if (bpp == 1 || !swapRedBlue) {
    std::memcpy(dst, pixels, bytes);
  } else if (bpp == 4) {
    const int count = width * height;
    // Swaps a whole pixel in one word: bytes 10 20 30 40 (hex) load as 0x40302010, become
    // 0x40102030 and are stored as 30 20 10 40. Copying through memcpy spares both buffers any
    // alignment demand.
    for (int i = 0; i < count; i++, dst += 4, pixels += 4) {
      uint32_t v;
      std::memcpy(&v, pixels, 4);
      // Little-endian bytes R G B A become B G R A: exchange the low and the third byte.
      v = (v & 0xFF00FF00u) | ((v & 0xFFu) << 16) | ((v >> 16) & 0xFFu);
      std::memcpy(dst, &v, 4);
    }
  } else {
    const int count = width * height;
    for (int i = 0; i < count; i++, dst += 3, pixels += 3) {
      dst[0] = pixels[2];
      dst[1] = pixels[1];
      dst[2] = pixels[0];
    }
  }
  *out = buffer;
  return bytes + 18;
}

// Lays out three parts: the 18-byte header, 768 bytes of palette from offset 18, and the indices
// from offset 786. The palette must supply all 256 entries, even if the picture uses fewer.
int Image_EncodePalettizedTGA(unsigned char** out, const unsigned char* indices, const unsigned char* palette, int width,
                              int height, bool bottomUp) {
  *out = nullptr;
  if (!indices || !palette) {
    kyLib::Warning("WriteTGABuffer: NULL data");
    return 0;
  }
  if (!SizeFits(width, height, 1, 786)) {
    kyLib::Warning("WriteTGABuffer: bad image size %i x %i", width, height);
    return 0;
  }
  const int bytes = width * height;
  unsigned char* buffer = static_cast<unsigned char*>(Mem_Alloc(bytes + 786));
  std::memset(buffer, 0, 18);
  // Byte 1 announces a colour map and byte 2 the uncompressed colour-mapped type. Image_DecodeTGA
  // refuses both, so these files cannot be read back through it.
  buffer[1] = 1;
  buffer[2] = 1;
  buffer[5] = 0;  // colour-map length 256, little-endian
  buffer[6] = 1;
  // Bits per palette entry, matching the three bytes written for each below; the 8 passed to
  // WriteHeader is the size of an index.
  buffer[7] = 24;
  WriteHeader(buffer, width, height, 8, bottomUp);
  unsigned char* entry = buffer + 18;
  for (int i = 0; i < 256; i++, entry += 3) {
    entry[0] = palette[i * 3 + 2];
    entry[1] = palette[i * 3 + 1];
    entry[2] = palette[i * 3 + 0];
  }
  std::memcpy(buffer + 786, indices, bytes);
  *out = buffer;
  return bytes + 786;
}
