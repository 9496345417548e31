// The bounding-box DXT encoders, checked through a small block decoder of the published formats.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "renderer/terraintexture/DXTCodec.h"

namespace {

// Runs the bounding-box encoders of kyDXTCodec on small images and either compares their streams
// with expected bytes or decodes them and bounds the error per pixel. Little-endian readers feed
// two block decoders, one for 5-6-5 colour and one for a single 8-bit channel, which use nothing
// of the codec under test. Tests over several formats call the encoders through tables of
// member-function pointers, and each encoder reports its stream length through its last argument.
// The index writers take no destination: they append where the preceding encode on the same codec
// stopped, so that encode has to come first.
int Get16(const uint8_t* p) { return p[0] | (p[1] << 8); }
// The top byte is cast before its shift because a value of 128 or more shifted by 24 does not fit
// a signed int.
uint32_t Get32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint64_t Get48(const uint8_t* p) {
  uint64_t v = 0;
  // Shifts reach 40 bits, so each byte is widened to 64 bits first.
  for (int i = 0; i < 6; i++) v |= static_cast<uint64_t>(p[i]) << (8 * i);
  return v;
}

// Decodes a colour block with the published rules (four colours when c0 > c1, else three and black).
void DecodeColorBlock(const uint8_t* block, uint8_t rgb[16][3]) {
  const int c[2] = {Get16(block), Get16(block + 2)};
  int pal[4][3];
  for (int k = 0; k < 2; k++) {
    // The top bits are repeated in the low ones so that the full range is reached: 31 becomes 248
    // | 7 = 255, and 20 becomes 160 | 5 = 165.
    pal[k][0] = ((c[k] >> 11) << 3) | ((c[k] >> 11) >> 2);
    pal[k][1] = (((c[k] >> 5) & 63) << 2) | (((c[k] >> 5) & 63) >> 4);
    pal[k][2] = ((c[k] & 31) << 3) | ((c[k] & 31) >> 2);
  }
  for (int ch = 0; ch < 3; ch++) {
    // Equal endpoints take the else branch, where index 3 is black; a uniform block is therefore
    // only right if it avoids that index.
    if (c[0] > c[1]) {
      pal[2][ch] = (2 * pal[0][ch] + pal[1][ch]) / 3;
      pal[3][ch] = (pal[0][ch] + 2 * pal[1][ch]) / 3;
    } else {
      pal[2][ch] = (pal[0][ch] + pal[1][ch]) / 2;
      pal[3][ch] = 0;
    }
  }
  // Each pixel has two bits, the first pixel in the lowest ones, rows following each other.
  const uint32_t word = Get32(block + 4);
  for (int i = 0; i < 16; i++) {
    for (int ch = 0; ch < 3; ch++) rgb[i][ch] = static_cast<uint8_t>(pal[(word >> (2 * i)) & 3][ch]);
  }
}

void DecodeChannelBlock(const uint8_t* block, uint8_t values[16]) {
  const int e0 = block[0], e1 = block[1];
  int pal[8] = {e0, e1};
  // The order of the endpoints selects the palette: e0 above e1 gives six steps between them,
  // otherwise there are four steps plus fixed 0 and 255. Entry 0 is e0 and entry 1 is e1 in both
  // cases, so the steps start at entry 2.
  if (e0 > e1) {
    for (int i = 1; i < 7; i++) pal[i + 1] = ((7 - i) * e0 + i * e1) / 7;
  } else {
    for (int i = 1; i < 5; i++) pal[i + 1] = ((5 - i) * e0 + i * e1) / 5;
    pal[6] = 0;
    pal[7] = 255;
  }
  const uint64_t bits = Get48(block + 2);
  for (int i = 0; i < 16; i++) values[i] = static_cast<uint8_t>(pal[(bits >> (3 * i)) & 7]);
}

// Builds RGBA gradients that differ per channel; the seed sets the red phase and the noise of 0 to
// 7 added to alpha, so equal seeds repeat the image within one C library.
std::vector<uint8_t> SmoothImage(int w, int h, unsigned seed) {
  std::vector<uint8_t> img(static_cast<size_t>(w) * h * 4);
  srand(seed);
  const int phase = rand() % 64;
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) {
      uint8_t* p = &img[(static_cast<size_t>(y) * w + x) * 4];
      p[0] = static_cast<uint8_t>((x * 3 + phase) & 255);
      p[1] = static_cast<uint8_t>((y * 5 + x) & 255);
      // The remainder keeps the sign of x - y, so blue stays within 65 to 191 and does not wrap.
      p[2] = static_cast<uint8_t>(128 + ((x - y) % 64));
      p[3] = static_cast<uint8_t>((x * y + rand() % 8) & 255);
    }
  }
  return img;
}

using encoder_t = bool (kyDXTCodec::*)(const uint8_t*, uint8_t*, int, int, int&);

}  // namespace

TEST(DXTCodec, StreamSizesFollowTheBlockCountAndChainThroughMipLevels) {
  kyDXTCodec codec;
  std::vector<uint8_t> image = SmoothImage(128, 128, 1);
  // Room for the longest stream written here, the 21840 bytes of a 16-byte format's whole chain.
  std::vector<uint8_t> out(32768);
  struct Case {
    encoder_t encode;
    int blockBytes;
  } cases[] = {{&kyDXTCodec::EncodeDXT1BoundingBox, 8},        {&kyDXTCodec::EncodeDXT5BoundingBox, 16},
               {&kyDXTCodec::EncodeATI1BoundingBox, 8},        {&kyDXTCodec::EncodeATI2BoundingBox, 16},
               {&kyDXTCodec::EncodeDXT5NormalBoundingBox, 16}};
  for (const Case& c : cases) {
    int bytes = -1;
    // One codec serves all the calls, so each encode must start at the destination it is given and
    // not where the last one ended.
    ASSERT_TRUE((codec.*c.encode)(image.data(), out.data(), 128, 128, bytes));
    EXPECT_EQ(bytes, 1024 * c.blockBytes);
    // Six levels of a tile, each call's count added to the destination.
    int total = 0;
    for (int side = 128; side >= 4; side /= 2) {
      ASSERT_TRUE((codec.*c.encode)(image.data(), out.data() + total, side, side, bytes));
      total += bytes;
    }
    // The levels hold 1024 + 256 + 64 + 16 + 4 + 1 = 1365 blocks, at 8 or 16 bytes each.
    EXPECT_EQ(total, c.blockBytes == 8 ? 10920 : 21840);
    ASSERT_TRUE((codec.*c.encode)(image.data(), out.data(), 12, 8, bytes));
    EXPECT_EQ(bytes, 6 * c.blockBytes);  // three blocks a row
  }
}

TEST(DXTCodec, SizesThatAreNotWholeBlocksAreRefusedUntouched) {
  kyDXTCodec codec;
  std::vector<uint8_t> image = SmoothImage(12, 12, 2);
  // In each pair one side is a multiple of four and the other is above four without being one.
  // Sides below four are accepted and have their own test.
  const struct {
    int w, h;
  } bad[] = {{6, 4}, {4, 10}, {5, 8}, {8, 7}};
  for (const auto& size : bad) {
    std::vector<uint8_t> out(256, 0xCD);
    int bytes = 12345;
    EXPECT_FALSE(codec.EncodeDXT1BoundingBox(image.data(), out.data(), size.w, size.h, bytes));
    EXPECT_FALSE(codec.EncodeDXT5BoundingBox(image.data(), out.data(), size.w, size.h, bytes));
    EXPECT_EQ(bytes, 12345);
    EXPECT_EQ(out, std::vector<uint8_t>(256, 0xCD));
  }
}

TEST(DXTCodec, OneCellBelowFourPixelsBecomesOneSolidBlockOfTheFirstPixel) {
  kyDXTCodec codec;
  // First pixel (200, 100, 60, 30); the rest would change any box-derived block.
  std::vector<uint8_t> image(4 * 4 * 4, 255);
  const uint8_t first[4] = {200, 100, 60, 30};
  std::copy(first, first + 4, image.begin());
  // 25, 25 and 7 pack to 0xCB27, stored low byte first as 0x27, 0xCB. With the second endpoint and
  // the indices all zero, each pixel selects this first endpoint.
  const uint16_t rgb = ((200 >> 3) << 11) | ((100 >> 2) << 5) | (60 >> 3);
  struct Case {
    encoder_t encode;
    std::vector<uint8_t> expect;
  } cases[] = {
      {&kyDXTCodec::EncodeDXT1BoundingBox, {uint8_t(rgb), uint8_t(rgb >> 8), 0, 0, 0, 0, 0, 0}},
      {&kyDXTCodec::EncodeDXT5BoundingBox, {30, 0, 0, 0, 0, 0, 0, 0, uint8_t(rgb), uint8_t(rgb >> 8), 0, 0, 0, 0, 0, 0}},
      {&kyDXTCodec::EncodeATI1BoundingBox, {200, 0, 0, 0, 0, 0, 0, 0}},
      {&kyDXTCodec::EncodeATI2BoundingBox, {200, 0, 0, 0, 0, 0, 0, 0, 100, 0, 0, 0, 0, 0, 0, 0}},
      {&kyDXTCodec::EncodeDXT5NormalBoundingBox,
       {200, 0, 0, 0, 0, 0, 0, 0, uint8_t((25 << 5) & 255), uint8_t((25 << 5) >> 8), 0, 0, 0, 0, 0, 0}},
  };
  const struct {
    int w, h;
  } sizes[] = {{1, 1}, {2, 2}, {4, 2}, {3, 4}};  // one cell; thin images of several cells get a block each
  for (const Case& c : cases) {
    for (const auto& size : sizes) {
      std::vector<uint8_t> out(64, 0xCD);
      int bytes = 0;
      ASSERT_TRUE((codec.*c.encode)(image.data(), out.data(), size.w, size.h, bytes));
      // The length of the expected block doubles as the expected byte count, 8 or 16 by format.
      ASSERT_EQ(bytes, static_cast<int>(c.expect.size()));
      EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + bytes), c.expect) << size.w << "x" << size.h;
      // The byte behind the block must keep its fill, which shows that just one block was written.
      EXPECT_EQ(out[bytes], 0xCD);
    }
  }
}

TEST(DXTCodec, PixelsOnThePaletteLineGetTheirOwnIndex) {
  // Endpoints that 5-6-5 holds exactly and ranges under 16, so the inset is 0 and the palette is
  // exactly known: every pixel must get the index of the palette entry it equals.
  const int p0[3] = {165, 162, 82};
  const int p1[3] = {156, 150, 74};
  int pal[4][3];
  for (int c = 0; c < 3; c++) {
    pal[0][c] = p0[c];
    pal[1][c] = p1[c];
    // Entries 2 and 3 come to (162, 158, 79) and (159, 154, 76), so the four colours differ and no
    // pixel has two equally good indices.
    pal[2][c] = (2 * p0[c] + p1[c]) / 3;
    pal[3][c] = (p0[c] + 2 * p1[c]) / 3;
  }
  // Entries 0 and 1 both occur, which makes the block's box span exactly p0 and p1.
  const int pattern[16] = {0, 1, 2, 3, 3, 2, 1, 0, 2, 2, 3, 3, 1, 0, 0, 1};
  uint8_t image[64];
  uint32_t expectWord = 0;
  for (int i = 0; i < 16; i++) {
    for (int c = 0; c < 3; c++) image[i * 4 + c] = static_cast<uint8_t>(pal[pattern[i]][c]);
    image[i * 4 + 3] = 255;
    expectWord |= static_cast<uint32_t>(pattern[i]) << (2 * i);
  }
  kyDXTCodec codec;
  uint8_t out[8];
  int bytes = 0;
  ASSERT_TRUE(codec.EncodeDXT1BoundingBox(image, out, 4, 4, bytes));
  EXPECT_EQ(Get16(out), (20 << 11) | (40 << 5) | 10);
  EXPECT_EQ(Get16(out + 2), (19 << 11) | (37 << 5) | 9);
  EXPECT_EQ(Get32(out + 4), expectWord);
}

TEST(DXTCodec, UniformBlocksAndTheFullAlphaRange) {
  kyDXTCodec codec;
  uint8_t image[64];
  for (int i = 0; i < 16; i++) {
    image[i * 4 + 0] = 90, image[i * 4 + 1] = 91, image[i * 4 + 2] = 92, image[i * 4 + 3] = 77;
  }
  uint8_t out[16];
  int bytes = 0;
  ASSERT_TRUE(codec.EncodeDXT5BoundingBox(image, out, 4, 4, bytes));
  EXPECT_EQ(out[0], 77);
  EXPECT_EQ(out[1], 77);
  // Equal endpoints select the six-entry palette, in which entry 1 is still 77, so the block
  // decodes exactly.
  EXPECT_EQ(Get48(out + 2), 0x249249249249ull);  // every alpha index 1
  EXPECT_EQ(Get16(out + 8), Get16(out + 10));
  EXPECT_EQ(Get32(out + 12), 0u);

  // Alpha 0 and 255 only: inset 15, endpoints 240 and 15; 0 takes index 1 and 255 index 0.
  for (int i = 0; i < 16; i++) image[i * 4 + 3] = (i & 1) ? 255 : 0;
  ASSERT_TRUE(codec.EncodeDXT5BoundingBox(image, out, 4, 4, bytes));
  EXPECT_EQ(out[0], 240);
  EXPECT_EQ(out[1], 15);
  const uint64_t bits = Get48(out + 2);
  for (int i = 0; i < 16; i++) EXPECT_EQ((bits >> (3 * i)) & 7, (i & 1) ? 0u : 1u) << i;
}

TEST(DXTCodec, ChannelThresholdsSendTiesToTheirSideOfTheStep) {
  // WriteAlphaIndices with (0, 70): palette steps of 10, thresholds 5, 15, ... 65; a value equal
  // to a threshold takes the lower entry. WriteGreenIndices with (40, 200): thresholds 66, 119 and
  // 172; a value equal to a threshold takes the upper entry.
  struct Case {
    int value, alphaIndex, greenIndex;
  } cases[] = {{0, 1, 1}, {5, 1, 1}, {6, 7, 1}, {15, 7, 1}, {16, 6, 1}, {65, 2, 1}, {66, 0, 3},
               {118, 0, 3}, {119, 0, 2}, {171, 0, 2}, {172, 0, 0}, {255, 0, 0}};
  // The index writers append at the cursor an encoder leaves: a 1x1 encode places it behind its
  // solid block.
  for (const Case& c : cases) {
    uint8_t pixels[64] = {};
    // Only channel 1 carries the value; a writer that read another channel would see 0.
    for (int i = 0; i < 16; i++) pixels[i * 4 + 1] = static_cast<uint8_t>(c.value);
    uint8_t out[32] = {};
    kyDXTCodec codec;
    int bytes = 0;
    ASSERT_TRUE(codec.EncodeATI1BoundingBox(pixels, out, 1, 1, bytes));  // cursor = out + 8
    codec.WriteAlphaIndices(pixels, 1, 0, 70);
    // Must follow the alpha indices: those fill the six bytes from out + 8, so these four land at
    // out + 14, where they are read below.
    codec.WriteGreenIndices(pixels, 1, 40, 200);
    EXPECT_EQ(Get48(out + 8) & 7, static_cast<uint64_t>(c.alphaIndex)) << c.value;
    EXPECT_EQ(Get32(out + 14) & 3, static_cast<uint32_t>(c.greenIndex)) << c.value;
  }
}

TEST(DXTCodec, EncodedImagesDecodeCloseToTheSourceWithColour0NeverBelowColour1) {
  kyDXTCodec codec;
  const int w = 64, h = 32;
  std::vector<uint8_t> image = SmoothImage(w, h, 3);
  // Noise blocks too: every code path of the index selection.
  for (int i = 0; i < 8 * 16 * 4; i++) image[i] = static_cast<uint8_t>(rand());
  std::vector<uint8_t> dxt1(w * h / 2), dxt5(w * h), normal(w * h), ati2(w * h);
  int bytes = 0;
  ASSERT_TRUE(codec.EncodeDXT1BoundingBox(image.data(), dxt1.data(), w, h, bytes));
  ASSERT_TRUE(codec.EncodeDXT5BoundingBox(image.data(), dxt5.data(), w, h, bytes));
  ASSERT_TRUE(codec.EncodeDXT5NormalBoundingBox(image.data(), normal.data(), w, h, bytes));
  ASSERT_TRUE(codec.EncodeATI2BoundingBox(image.data(), ati2.data(), w, h, bytes));
  for (int b = 0; b < (w / 4) * (h / 4); b++) {
    const int bx = (b % (w / 4)) * 4, by = (b / (w / 4)) * 4;
    // The block's own minimum and maximum per channel, from which the error limits below are
    // taken.
    int lo[4] = {255, 255, 255, 255}, hi[4] = {0, 0, 0, 0};
    for (int i = 0; i < 16; i++) {
      const uint8_t* p = &image[((by + i / 4) * w + bx + i % 4) * 4];
      for (int c = 0; c < 4; c++) lo[c] = std::min<int>(lo[c], p[c]), hi[c] = std::max<int>(hi[c], p[c]);
    }
    const uint8_t* d1 = &dxt1[b * 8];
    const uint8_t* d5 = &dxt5[b * 16];
    // A first colour below the second would switch the decoder to three colours and black,
    // changing what indices 2 and 3 mean.
    EXPECT_GE(Get16(d1), Get16(d1 + 2));
    // The second half of a DXT5 block must be the DXT1 block of the same pixels, byte for byte.
    EXPECT_EQ(std::vector<uint8_t>(d1, d1 + 8), std::vector<uint8_t>(d5 + 8, d5 + 16));
    // The normal-map colour block carries green only.
    EXPECT_EQ(Get16(normal.data() + b * 16 + 8) & 0xF81F, 0);
    EXPECT_EQ(Get16(normal.data() + b * 16 + 10) & 0xF81F, 0);
    uint8_t rgb[16][3];
    DecodeColorBlock(d1, rgb);
    uint8_t alpha[16], red[16], green[16], nx[16];
    DecodeChannelBlock(d5, alpha);
    DecodeChannelBlock(&ati2[b * 16], red);
    DecodeChannelBlock(&ati2[b * 16 + 8], green);
    // The normal-map format keeps red in its alpha half, so it is compared with channel 0.
    DecodeChannelBlock(&normal[b * 16], nx);
    for (int i = 0; i < 16; i++) {
      const uint8_t* p = &image[((by + i / 4) * w + bx + i % 4) * 4];
      // A channel block is off by at most the inset plus half a palette step.
      auto bound = [&](int c) { return ((hi[c] - lo[c]) >> 4) + (hi[c] - lo[c]) / 14 + 2; };
      // A channel spanning 160 within the block may be off by 10 + 11 + 2 = 23, a flat one by 2.
      EXPECT_LE(std::abs(alpha[i] - p[3]), bound(3));
      EXPECT_LE(std::abs(red[i] - p[0]), bound(0));
      EXPECT_LE(std::abs(nx[i] - p[0]), bound(0));
      EXPECT_LE(std::abs(green[i] - p[1]), bound(1));
      // Colour: within the block's box widened by the 5-6-5 steps.
      for (int c = 0; c < 3; c++) {
        // Eight is one step of a 5-bit channel; the comparison is in int, so a limit below 0 or
        // above 255 does not wrap.
        EXPECT_GE(rgb[i][c], lo[c] - 8);
        EXPECT_LE(rgb[i][c], hi[c] + 8);
      }
    }
  }
}
