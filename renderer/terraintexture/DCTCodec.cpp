// DCT tile codec state and the encoding side: quality-scaled quantisation tables, canonical
// Huffman tables from the example code counts and values, and the image encoders.
#include "renderer/terraintexture/DCTCodec.h"

#include <cstring>

#include "corelib/memory/Heap.h"
#include "renderer/terraintexture/DCTCodecTables.h"
#include "renderer/terraintexture/DCTTransform.h"

namespace {

// The number of bits in the magnitude: 0 gives 0, 1 gives 1, -5 gives 3 and 255 gives 8. It
// selects the Huffman symbol and tells how many extra bits follow the code.
int BitLength(int v) {
  int n = 0;
  for (unsigned u = static_cast<unsigned>(v < 0 ? -v : v); u != 0; u >>= 1) {
    n++;
  }
  return n;
}

int Clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// Keeps a block inside the categories the example tables code (DC differences up to 11 bits, AC
// values up to 10), so that large refinement differences are coded clamped instead of cut short.
void LimitToCodes(int16_t coefficients[64], int32_t predictor) {
  // The limit applies to the difference, not to the coefficient: with a predictor of 100, a
  // coefficient of 3000 becomes 2147. EncodeBlock then takes the limited value as the next
  // predictor, so it matches what was coded.
  coefficients[0] = static_cast<int16_t>(predictor + Clamp(coefficients[0] - predictor, -2047, 2047));
  for (int i = 1; i < 64; i++) {
    coefficients[i] = static_cast<int16_t>(Clamp(coefficients[i], -1023, 1023));
  }
}

// One quantisation table of 64 entries on a 16-byte boundary, to be released with Mem_FreeAligned
// as the destructor does.
uint16_t* AllocTable() { return static_cast<uint16_t*>(Mem_AllocAligned(64 * sizeof(uint16_t), 16)); }

// Unit of pixels gathered with the edge repeated: rows inside the image copy their pixels and
// repeat the last one, rows below repeat the last row inside.
void GatherUnit(const uint8_t* src, int pixelBytes, int width, int height, int x0, int y0, int size, uint8_t* unit) {
  // With a width of 20, x0 at 16 and a size of 16, four columns are real and the fourth is
  // repeated twelve times. The origin must lie inside the image, so that there is at least one
  // real column and row to repeat.
  const int cols = width - x0 < size ? width - x0 : size;
  const int rows = height - y0 < size ? height - y0 : size;
  const int unitPitch = size * pixelBytes;
  for (int r = 0; r < size; r++) {
    uint8_t* dst = unit + r * unitPitch;
    if (r >= rows) {
      // The row above in the unit is already padded to full width, so copying it fills the corner
      // as well.
      std::memcpy(dst, dst - unitPitch, unitPitch);
      continue;
    }
    const uint8_t* row = src + (static_cast<long>(y0 + r) * width + x0) * pixelBytes;
    std::memcpy(dst, row, cols * pixelBytes);
    for (int c = cols; c < size; c++) {
      std::memcpy(dst + c * pixelBytes, dst + (cols - 1) * pixelBytes, pixelBytes);
    }
  }
}

}  // namespace

kyDCTCodec::kyDCTCodec(int luma, int chroma, int alpha)
    : lumaQuality(luma),
      chromaQuality(chroma),
      alphaQuality(alpha),
      lumaTable(AllocTable()),
      chromaTable(AllocTable()),
      alphaTable(AllocTable()),
      imageWidth(0),
      imageHeight(0),
      predictorY(0),
      predictorCo(0),
      predictorCg(0),
      predictorA(0),
      bitCount(0),
      bitAccumulator(0),
      byteCount(0),
      data(nullptr) {
  // The tables were allocated in the initialiser list and are filled here.
  SetQuality(luma, chroma, alpha);
  BuildHuffmanTable(lumaDC, dctLumaDCBits, dctLumaDCValues);
  BuildHuffmanTable(lumaAC, dctLumaACBits, dctLumaACValues);
  BuildHuffmanTable(chromaDC, dctChromaDCBits, dctChromaDCValues);
  BuildHuffmanTable(chromaAC, dctChromaACBits, dctChromaACValues);
  // Alpha is coded with the luma example codes but keeps tables of its own, as it does for
  // quantisation.
  BuildHuffmanTable(alphaDC, dctLumaDCBits, dctLumaDCValues);
  BuildHuffmanTable(alphaAC, dctLumaACBits, dctLumaACValues);
}

kyDCTCodec::~kyDCTCodec() {
  Mem_FreeAligned(lumaTable);
  Mem_FreeAligned(chromaTable);
  Mem_FreeAligned(alphaTable);
}

// Maps quality to a percentage for the base tables: 25 gives 200, 50 gives 100, 75 gives 50 and
// 100 gives 0. Zero and below give 5000, and values above 100 give 0.
int kyDCTCodec::QualityScale(int q) {
  if (q <= 0) return 5000;
  if (q > 100) return 0;
  if (q < 50) return 5000 / q;
  return 200 - 2 * q;
}

// The base entries carry eight fractional bits: at a scale of 100, m is 256 and a base of 4096
// yields a step of 16; at 200 it yields 32. Steps are held between 1 and 255, so a scale of 0
// gives a table of ones.
void kyDCTCodec::BuildQuantTable(uint16_t out[64], const uint16_t base[64], int scale) {
  const int m = (scale * 256) / 100;
  for (int i = 0; i < 64; i++) {
    const int e = (m * base[i]) / 65536;
    out[i] = static_cast<uint16_t>(e <= 0 ? 1 : e > 255 ? 255 : e);
  }
}

// Rewrites the three tables in place. Alpha scales the luma base by its own quality.
void kyDCTCodec::SetQuality(int luma, int chroma, int alpha) {
  BuildQuantTable(lumaTable, dctLumaQuantBase, QualityScale(luma));
  BuildQuantTable(chromaTable, dctChromaQuantBase, QualityScale(chroma));
  BuildQuantTable(alphaTable, dctLumaQuantBase, QualityScale(alpha));
}

// Builds canonical codes: they count up within a length and shift left by one for each further
// bit. With one code of 2 bits and five of 3 bits, the first is 00 and the others run from 010 to
// 110.
void kyDCTCodec::BuildHuffmanTable(dctHuffTable_t& t, const uint8_t counts[17], const uint8_t values[256]) {
  // Clearing matters beyond tidiness: a code length of 0 is how EncodeBlock recognises a symbol
  // that has no code.
  std::memset(&t, 0, sizeof(t));
  std::memcpy(t.bits, counts, 17);
  int total = 0;
  for (int l = 1; l <= 16; l++) {
    total += counts[l];
  }
  total = total > 256 ? 256 : total;
  std::memcpy(t.values, values, static_cast<size_t>(total));
  int code = 0;
  int index = 0;
  for (int l = 1; l <= 16; l++) {
    t.firstSymbol[l] = index;
    const int n = counts[l];
    // A length without codes, or whose codes would run past the values available, is marked with
    // -1 and assigns nothing.
    if (n == 0 || index + n > total) {
      t.firstCode[l] = -1;
      t.lastCode[l] = -1;
    } else {
      t.firstCode[l] = code;
      for (int i = 0; i < n; i++, index++, code++) {
        const uint8_t symbol = values[index];
        t.code[symbol] = static_cast<uint32_t>(code);
        t.codeLength[symbol] = static_cast<uint8_t>(l);
        if (l <= 8) {
          // A short code fills every 8-bit prefix that begins with it. The 3-bit code 010 covers
          // the 32 entries 64 to 95, while prefixes of longer codes keep a length of 0.
          const int first = code << (8 - l);
          for (int k = 0; k < (1 << (8 - l)); k++) {
            t.lookAheadLength[first + k] = static_cast<uint8_t>(l);
            t.lookAheadSymbol[first + k] = symbol;
          }
        }
      }
      t.lastCode[l] = code - 1;
    }
    code <<= 1;
  }
  t.firstCode[17] = -1;
  // Larger than any 17-bit value, so a search that adds bits until the code is no greater than
  // lastCode ends here at the latest.
  t.lastCode[17] = 0xFFFFF;
  for (int l = 1; l < 16; l++) {
    int m = l;
    while (m > 0 && t.firstCode[m] < 0) {
      m--;
    }
    // The first 16-bit window value above all codes of up to l bits. In the example of 2-bit and
    // 3-bit codes, limit[2] is 1 << 14 = 16384 and limit[3] is 7 << 13 = 57344. A length without
    // codes takes the limit of the nearest shorter one, or 0 if there is none.
    t.limit[l] = m == 0 ? 0 : static_cast<uint16_t>((t.lastCode[m] + 1) << (16 - m));
  }
}

// Starts a stream with zero predictors and an empty accumulator. No header is written, so the
// decoder has to learn the size and layout elsewhere. The caller provides the room;
// DCT_MaxCodedBytes gives a size for it.
void kyDCTCodec::BeginEncode(uint8_t* out, int width, int height) {
  imageWidth = width;
  imageHeight = height;
  data = out;
  byteCount = 0;
  predictorY = predictorCo = predictorCg = predictorA = 0;
  bitCount = 0;
  bitAccumulator = 0;
}

// Packs bits from the top of a 24-bit accumulator, highest first. Writing 5 in 3 bits and then 3
// in 5 bits gives 101 00011, stored as the byte 0xA3. At most 7 bits remain between calls, so a
// code of 16 bits still fits.
void kyDCTCodec::WriteBits(uint32_t code, int length) {
  bitCount += length;
  // The mask is needed because EncodeBlock passes negative values, whose upper one bits would
  // otherwise spill over bits already waiting.
  bitAccumulator |= (code & ((1u << length) - 1)) << (24 - bitCount);
  while (bitCount > 7) {
    data[byteCount++] = static_cast<uint8_t>(bitAccumulator >> 16);
    bitAccumulator = (bitAccumulator << 8) & 0xFFFFFF;
    bitCount -= 8;
  }
}

// Pads the last partial byte with zero bits. On a byte boundary it writes nothing, so calling it
// again adds nothing.
void kyDCTCodec::FlushBits() {
  if (bitCount > 0) {
    data[byteCount++] = static_cast<uint8_t>(bitAccumulator >> 16);
    bitAccumulator = 0;
    bitCount = 0;
  }
}

// Codes the DC value as a difference from the previous block of the channel, then the AC values as
// pairs of zero run and size. The return is false as soon as a symbol has no code.
bool kyDCTCodec::EncodeBlock(const int16_t c[64], const dctHuffTable_t& dc, const dctHuffTable_t& ac,
                             int32_t& predictor) {
  const int diff = c[0] - predictor;
  predictor = c[0];
  const int n = BitLength(diff);
  if (dc.codeLength[n] == 0) {
    return false;
  }
  WriteBits(dc.code[n], dc.codeLength[n]);
  if (n > 0) {
    // A negative value is sent as the low bits of the value minus one, so its first bit is 0: 5
    // goes out as 101 and -5 as 010. A zero difference has no extra bits.
    WriteBits(static_cast<uint32_t>(diff < 0 ? diff - 1 : diff), n);
  }
  int run = 0;
  for (int k = 1; k < 64; k++) {
    const int v = c[dctZigZag[k]];
    if (v == 0) {
      run++;
      continue;
    }
    // A symbol holds a run of at most 15, so longer runs send 0xF0 for 16 zeros first. After 20
    // zeros, a value of 5 becomes 0xF0 and then symbol 0x43.
    while (run > 15) {
      if (ac.codeLength[0xF0] == 0) {
        return false;
      }
      WriteBits(ac.code[0xF0], ac.codeLength[0xF0]);
      run -= 16;
    }
    const int size = BitLength(v);
    const int symbol = (run << 4) + size;
    if (size > 15 || ac.codeLength[symbol] == 0) {
      return false;
    }
    WriteBits(ac.code[symbol], ac.codeLength[symbol]);
    WriteBits(static_cast<uint32_t>(v < 0 ? v - 1 : v), size);
    run = 0;
  }
  // Symbol 0 ends the block when zeros remain at the end. If the last coefficient in zigzag order
  // is nonzero, the block is already complete and nothing follows.
  if (run > 0) {
    if (ac.codeLength[0] == 0) {
      return false;
    }
    WriteBits(ac.code[0], ac.codeLength[0]);
  }
  return true;
}

// Transforms and quantises the block in place, so the samples are lost. The limiting must see the
// same predictor as the coding that follows, which then updates it.
void kyDCTCodec::EncodeSamples(int16_t block[64], const uint16_t* table, const dctHuffTable_t& dc,
                               const dctHuffTable_t& ac, int32_t& predictor) {
  R_FDCTFloat(block, table, block);
  LimitToCodes(block, predictor);
  EncodeBlock(block, dc, ac, predictor);
}

// Codes units of 16 by 16 pixels: four luma blocks, one Co and one Cg block at half resolution,
// then four alpha blocks if the layout has them. The decoder must read them in this order, as the
// predictors run on from unit to unit.
void kyDCTCodec::EncodeMacroblocks(const uint8_t* src, encodeLayout_t layout) {
  const bool alpha = layout == ENCODE_COLOR_ALPHA;
  const bool fromYCoCg = layout == ENCODE_FROM_YCOCG;
  uint8_t unit[16 * 16 * 4];
  for (int my = 0; my < imageHeight; my += 16) {
    for (int mx = 0; mx < imageWidth; mx += 16) {
      GatherUnit(src, 4, imageWidth, imageHeight, mx, my, 16, unit);
      int16_t y[4][64];
      int16_t a[4][64];
      int16_t co[64];
      int16_t cg[64];
      for (int py = 0; py < 16; py++) {
        for (int px = 0; px < 16; px++) {
          const uint8_t* p = unit + (py * 16 + px) * 4;
          // Blocks are numbered left to right, then down: the pixel at px 3, py 9 falls in block 2
          // at position 11.
          const int block = (py >> 3) * 2 + (px >> 3);
          const int at = (py & 7) * 8 + (px & 7);
          y[block][at] = static_cast<int16_t>((fromYCoCg ? p[0] : (p[0] + 2 * p[1] + p[2] + 2) >> 2) - 128);
          a[block][at] = static_cast<int16_t>(p[3] - 128);
        }
      }
      for (int cy = 0; cy < 8; cy++) {
        for (int cx = 0; cx < 8; cx++) {
          const uint8_t* p0 = unit + ((2 * cy) * 16 + 2 * cx) * 4;
          const uint8_t* p1 = p0 + 16 * 4;
          if (fromYCoCg) {
            // The decoder returns T[128 + sample] = sample + 128: the group's rounded mean byte.
            co[cy * 8 + cx] = static_cast<int16_t>(((p0[1] + p0[5] + p1[1] + p1[5] + 2) >> 2) - 128);
            cg[cy * 8 + cx] = static_cast<int16_t>(((p0[2] + p0[6] + p1[2] + p1[6] + 2) >> 2) - 128);
            continue;
          }
          const int r = p0[0] + p0[4] + p1[0] + p1[4];
          const int g = p0[1] + p0[5] + p1[1] + p1[5];
          const int b = p0[2] + p0[6] + p1[2] + p1[6];
          // The sums cover four pixels. The bias of 2048 keeps the value positive before the
          // shifts, as the difference term reaches -2040 at the lowest. Grey pixels give 512, then
          // 128, and end at 0.
          co[cy * 8 + cx] = static_cast<int16_t>((((((r - b) * 2 + 2048) >> 2) + 2) >> 2) - 128);
          cg[cy * 8 + cx] = static_cast<int16_t>(((((2 * g - r - b + 2048) >> 2) + 2) >> 2) - 128);
        }
      }
      for (int i = 0; i < 4; i++) {
        EncodeSamples(y[i], lumaTable, lumaDC, lumaAC, predictorY);
      }
      EncodeSamples(co, chromaTable, chromaDC, chromaAC, predictorCo);
      EncodeSamples(cg, chromaTable, chromaDC, chromaAC, predictorCg);
      if (alpha) {
        for (int i = 0; i < 4; i++) {
          EncodeSamples(a[i], alphaTable, alphaDC, alphaAC, predictorA);
        }
      }
    }
  }
}

// Grey images share the luma tables and the luma predictor.
void kyDCTCodec::EncodeGreyBlock(const uint8_t* grey, int pitch) {
  int16_t block[64];
  for (int r = 0; r < 8; r++) {
    for (int c = 0; c < 8; c++) {
      block[r * 8 + c] = static_cast<int16_t>(grey[r * pitch + c] - 128);
    }
  }
  EncodeSamples(block, lumaTable, lumaDC, lumaAC, predictorY);
}

// Codes the difference of the first channel alone, shifted by 128 like ordinary samples: 140
// against a reference of 130 is stored as -118.
void kyDCTCodec::EncodeLumaRefinementBlock(const uint8_t* rgba, const uint8_t* reference, int pitch) {
  int16_t block[64];
  for (int r = 0; r < 8; r++) {
    for (int c = 0; c < 8; c++) {
      block[r * 8 + c] = static_cast<int16_t>(rgba[r * pitch + c * 4] - reference[r * pitch + c * 4] - 128);
    }
  }
  EncodeSamples(block, lumaTable, lumaDC, lumaAC, predictorY);
}

// Walks the image in 8 by 8 blocks. Without a reference, pixelBytes has to be 1, because the
// gathered unit is then read with a pitch of 8; with one, both images have four bytes per pixel.
void kyDCTCodec::EncodeChannelBlocks(const uint8_t* src, int pixelBytes, const uint8_t* reference) {
  uint8_t unit[8 * 8 * 4];
  uint8_t refUnit[8 * 8 * 4];
  for (int by = 0; by < imageHeight; by += 8) {
    for (int bx = 0; bx < imageWidth; bx += 8) {
      GatherUnit(src, pixelBytes, imageWidth, imageHeight, bx, by, 8, unit);
      if (reference) {
        GatherUnit(reference, pixelBytes, imageWidth, imageHeight, bx, by, 8, refUnit);
        EncodeLumaRefinementBlock(unit, refUnit, 8 * 4);
      } else {
        EncodeGreyBlock(unit, 8);
      }
    }
  }
}

// The flush comes first so that a last partial byte is included in the count.
int kyDCTCodec::FinishEncode() {
  FlushBits();
  return byteCount;
}

// The common path of the public encoders. An empty size produces no blocks and reports 0 bytes,
// still returning true. The reference is read for the refinement layout alone.
bool kyDCTCodec::EncodeImage(encodeLayout_t layout, const uint8_t* src, const uint8_t* reference, uint8_t* out,
                             int width, int height, int* bytesWritten) {
  BeginEncode(out, width, height);
  if (width > 0 && height > 0) {
    switch (layout) {
      case ENCODE_COLOR:
      case ENCODE_COLOR_ALPHA:
      case ENCODE_FROM_YCOCG: EncodeMacroblocks(src, layout); break;
      case ENCODE_GREY: EncodeChannelBlocks(src, 1, nullptr); break;
      case ENCODE_REFINEMENT: EncodeChannelBlocks(src, 4, reference); break;
    }
  }
  *bytesWritten = FinishEncode();
  return true;
}

bool kyDCTCodec::EncodeYCoCgA(const uint8_t* rgba, uint8_t* out, int width, int height, int* bytesWritten) {
  return EncodeImage(ENCODE_COLOR_ALPHA, rgba, nullptr, out, width, height, bytesWritten);
}

bool kyDCTCodec::EncodeYCoCg(const uint8_t* rgba, uint8_t* out, int width, int height, int* bytesWritten) {
  return EncodeImage(ENCODE_COLOR, rgba, nullptr, out, width, height, bytesWritten);
}

// The first three bytes of each pixel are taken as Y, Co and Cg without conversion; the fourth is
// not coded.
bool kyDCTCodec::EncodeFromYCoCg(const uint8_t* ycocg, uint8_t* out, int width, int height, int* bytesWritten) {
  return EncodeImage(ENCODE_FROM_YCOCG, ycocg, nullptr, out, width, height, bytesWritten);
}

bool kyDCTCodec::EncodeGrey(const uint8_t* grey, uint8_t* out, int width, int height, int* bytesWritten) {
  return EncodeImage(ENCODE_GREY, grey, nullptr, out, width, height, bytesWritten);
}

bool kyDCTCodec::EncodeLumaRefinement(const uint8_t* rgba, const uint8_t* reference, uint8_t* out, int width,
                                      int height, int* bytesWritten) {
  return EncodeImage(ENCODE_REFINEMENT, rgba, reference, out, width, height, bytesWritten);
}

int DCT_MaxCodedBytes(int width, int height) {
  if (width <= 0 || height <= 0) {
    return 0;
  }
  // Per block: an 11-bit DC code with 11 extra bits, then 63 AC codes of 16 bits with 10 extra.
  const int blockBytes = (11 + 11 + 63 * (16 + 10) + 7) / 8;
  const long units = static_cast<long>((width + 15) / 16) * ((height + 15) / 16);
  // Ten blocks per unit cover the largest layout, four luma, two chroma and four alpha, at 208
  // bytes each. An image of 20 by 10 takes two units and gives 4161.
  return static_cast<int>(units * 10 * blockBytes + 1);
}
