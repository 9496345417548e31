// The tile payload decoder against libjpeg-turbo: payloads wrapped as baseline JPEG (the same
// block order, predictors, Huffman and quantisation tables, with markers and byte stuffing added)
// decode through libjpeg's raw-data path to planes within one level of ours.
#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

#include "renderer/terraintexture/DCTCodec.h"
#include "renderer/terraintexture/DCTCodecTables.h"

namespace {

// Turns the codec's bare entropy-coded payloads into complete JPEG files in memory and compares,
// pixel by pixel, what libjpeg and kyDCTDecoder make of them. For each case a synthetic tile is
// encoded, decoded by our decoder, wrapped with the encoder's own quantisation tables and read
// back as raw planes. A list of component_t ties the two sides together: it must describe the
// planes in the order the encoder wrote them, since the frame header and the scan header are both
// built from it.
struct component_t {
  int id, sampling, quantTable, huffTable;
};

// The length field counts its own two bytes but not the marker's: a body of 195 bytes is written
// as 197, high byte first.
void Marker(std::vector<uint8_t>& out, int code, const std::vector<uint8_t>& body) {
  out.push_back(0xFF);
  out.push_back(static_cast<uint8_t>(code));
  const int length = static_cast<int>(body.size()) + 2;
  out.push_back(static_cast<uint8_t>(length >> 8));
  out.push_back(static_cast<uint8_t>(length));
  out.insert(out.end(), body.begin(), body.end());
}

// bits[l] is the number of codes of length l, and bits[0] is not used. Their sum tells how many
// entries of values are real, and only those go into the segment.
void HuffmanTable(std::vector<uint8_t>& body, int classAndId, const uint8_t bits[17], const uint8_t values[256]) {
  body.push_back(static_cast<uint8_t>(classAndId));
  int total = 0;
  for (int l = 1; l <= 16; l++) {
    body.push_back(bits[l]);
    total += bits[l];
  }
  body.insert(body.end(), values, values + total);
}

// SOI, DQT, SOF0, the four example DHT, SOS, the stuffed data and EOI.
std::vector<uint8_t> WrapAsJpeg(const uint8_t* coded, int bytes, int w, int h, const std::vector<component_t>& comps,
                                const uint16_t* tables[3]) {
  std::vector<uint8_t> out = {0xFF, 0xD8};
  std::vector<uint8_t> dqt;
  for (int t = 0; t < 3; t++) {
    dqt.push_back(static_cast<uint8_t>(t));
    // A DQT segment lists its entries in zigzag order, so the table is read through dctZigZag. The
    // high half of the id byte before them is 0, which declares 8-bit entries, so each value has
    // to fit a byte.
    for (int k = 0; k < 64; k++) dqt.push_back(static_cast<uint8_t>(tables[t][dctZigZag[k]]));
  }
  Marker(out, 0xDB, dqt);
  std::vector<uint8_t> sof = {8, static_cast<uint8_t>(h >> 8), static_cast<uint8_t>(h), static_cast<uint8_t>(w >> 8),
                              static_cast<uint8_t>(w), static_cast<uint8_t>(comps.size())};
  for (const component_t& c : comps) {
    sof.push_back(static_cast<uint8_t>(c.id));
    // Horizontal and vertical factor share a byte: 2 becomes 0x22, 1 becomes 0x11.
    sof.push_back(static_cast<uint8_t>(c.sampling * 16 + c.sampling));
    sof.push_back(static_cast<uint8_t>(c.quantTable));
  }
  Marker(out, 0xC0, sof);
  std::vector<uint8_t> dht;
  HuffmanTable(dht, 0x00, dctLumaDCBits, dctLumaDCValues);
  HuffmanTable(dht, 0x01, dctChromaDCBits, dctChromaDCValues);
  HuffmanTable(dht, 0x10, dctLumaACBits, dctLumaACValues);
  HuffmanTable(dht, 0x11, dctChromaACBits, dctChromaACValues);
  Marker(out, 0xC4, dht);
  std::vector<uint8_t> sos = {static_cast<uint8_t>(comps.size())};
  for (const component_t& c : comps) {
    sos.push_back(static_cast<uint8_t>(c.id));
    sos.push_back(static_cast<uint8_t>(c.huffTable * 16 + c.huffTable));
  }
  sos.insert(sos.end(), {0, 63, 0});
  Marker(out, 0xDA, sos);
  for (int i = 0; i < bytes; i++) {
    out.push_back(coded[i]);
    // Inside scan data a 0xFF would read as the start of a marker; the zero after it tells the
    // decoder it is data.
    if (coded[i] == 0xFF) out.push_back(0);
  }
  out.push_back(0xFF);
  out.push_back(0xD9);
  return out;
}

struct plane_t {
  int width = 0;
  std::vector<uint8_t> pixels;
  int At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

std::vector<plane_t> ReadRawPlanes(const std::vector<uint8_t>& jpeg) {
  jpeg_decompress_struct d;
  jpeg_error_mgr err;
  // The standard handler ends the process on a fatal error, so a payload libjpeg rejects outright
  // stops the run rather than failing one expectation.
  d.err = jpeg_std_error(&err);
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, jpeg.data(), jpeg.size());
  jpeg_read_header(&d, TRUE);
  // Raw output skips upsampling and colour conversion, so the planes hold the samples straight
  // from the inverse transform. It has to be set after the header is read and before decompression
  // starts.
  d.raw_data_out = TRUE;
  jpeg_start_decompress(&d);
  const int n = d.num_components;
  std::vector<plane_t> planes(n);
  for (int c = 0; c < n; c++) {
    planes[c].width = static_cast<int>(d.comp_info[c].width_in_blocks) * DCTSIZE;
    // Room for one more group of rows than the blocks need: at 24 rows with luma sampled 2 x 2,
    // two calls address 32 luma rows while the plane's blocks hold only 24.
    planes[c].pixels.resize(static_cast<size_t>(planes[c].width) * d.comp_info[c].height_in_blocks * DCTSIZE +
                            static_cast<size_t>(planes[c].width) * DCTSIZE * d.max_v_samp_factor);
  }
  const int rowsPerCall = d.max_v_samp_factor * DCTSIZE;
  std::vector<std::vector<JSAMPROW>> rows(n);
  std::vector<JSAMPARRAY> image(n);
  for (int done = 0; d.output_scanline < d.output_height; done++) {
    for (int c = 0; c < n; c++) {
      // Each call yields 16 rows of a component sampled 2 and 8 rows of one sampled 1, so every
      // plane advances at its own pace.
      const int compRows = d.comp_info[c].v_samp_factor * DCTSIZE;
      rows[c].resize(compRows);
      for (int r = 0; r < compRows; r++) {
        rows[c][r] = &planes[c].pixels[static_cast<size_t>(done * compRows + r) * planes[c].width];
      }
      image[c] = rows[c].data();
    }
    jpeg_read_raw_data(&d, image.data(), rowsPerCall);
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  return planes;
}

std::vector<uint8_t> Tile(int w, int h, unsigned seed) {
  std::vector<uint8_t> img(static_cast<size_t>(w) * h * 4);
  srand(seed);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      uint8_t* p = &img[(static_cast<size_t>(y) * w + x) * 4];
      p[0] = static_cast<uint8_t>(128 + 100 * std::sin(x * 0.17 + y * 0.04) + rand() % 9 - 4);
      p[1] = static_cast<uint8_t>(120 + 80 * std::cos(y * 0.13) + rand() % 9 - 4);
      p[2] = static_cast<uint8_t>(40 + (x * 3 + y) % 180);
      p[3] = static_cast<uint8_t>(x < w / 2 ? 250 : 30 + (y * 5) % 200);
    }
  return img;
}

int worstDifference = 0;
void ExpectNear(int ours, int theirs, const char* what, int x, int y) {
  worstDifference = std::max(worstDifference, std::abs(ours - theirs));
  EXPECT_LE(std::abs(ours - theirs), 1) << what << " at " << x << "," << y;
}

}  // namespace

TEST(DCTCodecJpeg, PayloadsDecodeLikeLibjpeg) {
  struct Case {
    int w, h, quality, layout;  // layout 0: single channel, 1: colour, 2: colour and alpha
  } cases[] = {{128, 128, 75, 0}, {40, 24, 90, 0}, {128, 128, 75, 1}, {40, 24, 50, 1}, {128, 128, 60, 2},
               {48, 32, 95, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " q" << c.quality << " layout " << c.layout);
    const std::vector<uint8_t> img = Tile(c.w, c.h, static_cast<unsigned>(c.w + c.layout));
    kyDCTCodec encoder(c.quality, c.quality - 10, c.quality + 5);
    kyDCTDecoder decoder;
    decoder.SetQuality(c.quality, c.quality - 10, c.quality + 5);
    std::vector<uint8_t> coded(DCT_MaxCodedBytes(c.w, c.h)), grey(static_cast<size_t>(c.w) * c.h);
    std::vector<uint8_t> ours(static_cast<size_t>(c.w) * c.h * 4);
    int bytes = 0;
    std::vector<component_t> comps;
    if (c.layout == 0) {
      for (size_t i = 0; i < grey.size(); i++) grey[i] = img[i * 4];
      encoder.EncodeGrey(grey.data(), coded.data(), c.w, c.h, &bytes);
      // The decode overwrites the source, so grey holds our result when the planes are compared.
      decoder.DecodeGrey(coded.data(), grey.data(), c.w, c.h, bytes);
      comps = {{1, 1, 0, 0}};
    } else if (c.layout == 1) {
      encoder.EncodeYCoCg(img.data(), coded.data(), c.w, c.h, &bytes);
      decoder.DecodeToYCoCg(coded.data(), ours.data(), c.w, c.h, bytes);
      comps = {{1, 2, 0, 0}, {2, 1, 1, 1}, {3, 1, 1, 1}};
    } else {
      encoder.EncodeYCoCgA(img.data(), coded.data(), c.w, c.h, &bytes);
      decoder.DecodeYCoCgA(coded.data(), ours.data(), c.w, c.h, bytes);
      // Alpha has full resolution and its own quantisation table, 2, but shares the luma Huffman
      // tables.
      comps = {{1, 2, 0, 0}, {2, 1, 1, 1}, {3, 1, 1, 1}, {4, 2, 2, 0}};
    }
    const uint16_t* tables[3] = {encoder.LumaTable(), encoder.ChromaTable(), encoder.AlphaTable()};
    const std::vector<plane_t> planes = ReadRawPlanes(WrapAsJpeg(coded.data(), bytes, c.w, c.h, comps, tables));
    ASSERT_EQ(planes.size(), comps.size());
    for (int y = 0; y < c.h; y++) {
      for (int x = 0; x < c.w; x++) {
        const size_t at = static_cast<size_t>(y) * c.w + x;
        // Ends the whole test after the first failing pixel instead of reporting thousands.
        if (HasFailure()) return;
        if (c.layout == 0) {
          ExpectNear(grey[at], planes[0].At(x, y), "grey", x, y);
          continue;
        }
        // Chroma is stored at half size each way: pixels (4, 2) to (5, 3) all read chroma sample
        // (2, 1).
        const int Y = planes[0].At(x, y), Co = planes[1].At(x / 2, y / 2), Cg = planes[2].At(x / 2, y / 2);
        if (c.layout == 1) {
          ExpectNear(ours[at * 4], Y, "Y", x, y);
          ExpectNear(ours[at * 4 + 1], Co, "Co", x, y);
          ExpectNear(ours[at * 4 + 2], Cg, "Cg", x, y);
          continue;
        }
        ExpectNear(ours[at * 4 + 3], planes[3].At(x, y), "A", x, y);
        // Colour through the payload's conversion from libjpeg's planes: three planes' rounding.
        const int rgb[3] = {Y + Co - Cg, Y + Cg - 128, Y - Co - Cg + 256};
        for (int k = 0; k < 3; k++) {
          // Clamped after the conversion: with Y 200, Co 190 and Cg 100, red is 290 and becomes
          // 255, green is 172 and blue 166.
          const int expect = std::min(255, std::max(0, rgb[k]));
          ASSERT_LE(std::abs(ours[at * 4 + k] - expect), 3) << "channel " << k << " at " << x << "," << y;
        }
      }
    }
  }
  std::printf("largest difference to libjpeg-turbo: %d\n", worstDifference);
}
