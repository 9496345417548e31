// The DXT block decoders against libsquish and Mesa's S3TC readback, their palettes, normal z and
// green-only examples, the rank and endpoint plane splitters, small mip levels, and the in-place
// block conversions.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <squish.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "renderer/terraintexture/DXTCodec.h"
#include "tests/support/GLTestContext.h"

namespace {

// DXT colour endpoints are 16-bit 5:6:5 values stored low byte first, whatever the byte order of
// the machine.
void Put16(uint8_t* p, int v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
int Get16(const uint8_t* p) { return p[0] | (p[1] << 8); }

// A colour block of two colours and an index word.
void ColorBlock(uint8_t* p, int c0, int c1, uint32_t word) {
  Put16(p, c0);
  Put16(p + 2, c1);
  // Each pixel takes two bits, starting from the lowest of the word. The byte 0xE4 is 11 10 01 00
  // in binary, so a row of four pixels gets the indices 0, 1, 2, 3.
  for (int i = 0; i < 4; i++) p[4 + i] = static_cast<uint8_t>(word >> (8 * i));
}
// A single-channel block whose 16 indices are given.
void ChannelBlock(uint8_t* p, int e0, int e1, const int indices[16]) {
  p[0] = static_cast<uint8_t>(e0);
  p[1] = static_cast<uint8_t>(e1);
  uint64_t bits = 0;
  // The 16 three-bit indices fill 48 bits and cross byte borders: pixel 2 lies in bits 6 to 8,
  // split over the first two bytes. They are therefore gathered in one 64-bit value before the six
  // bytes are written.
  for (int i = 0; i < 16; i++) bits |= static_cast<uint64_t>(indices[i] & 7) << (3 * i);
  for (int i = 0; i < 6; i++) p[2 + i] = static_cast<uint8_t>(bits >> (8 * i));
}
int ChannelIndex(const uint8_t* p, int pixel) {
  uint64_t bits = 0;
  for (int i = 0; i < 6; i++) bits |= static_cast<uint64_t>(p[2 + i]) << (8 * i);
  return static_cast<int>((bits >> (3 * pixel)) & 7);
}

std::vector<uint8_t> RandomBlocks(int count, int blockBytes, unsigned seed) {
  std::vector<uint8_t> data(static_cast<size_t>(count) * blockBytes);
  srand(seed);
  for (uint8_t& b : data) b = static_cast<uint8_t>(rand());
  // Some equal and some swapped endpoints, both orders of each kind of block.
  for (int i = 0; i < count; i += 5) {
    // The colour part is the last eight bytes of a block: offset 0 in an 8-byte DXT1 block and 8
    // in a 16-byte one, where the alpha or other channel comes first.
    uint8_t* colour = &data[static_cast<size_t>(i) * blockBytes + blockBytes - 8];
    // Equal colours select the three-colour order in DXT1. Random endpoints would hardly ever be
    // equal, so each fifth block is made so on purpose.
    colour[2] = colour[0];
    colour[3] = colour[1];
  }
  return data;
}

}  // namespace

TEST(DXTCodecDecode, PaletteNormalAndGreenExamples) {
  kyDXTCodec codec;
  uint8_t block[64];
  // White, white, every index 3: black in DXT1's three-colour order, white in DXT5.
  uint8_t dxt5[16] = {255, 255};
  ColorBlock(dxt5 + 8, 0xFFFF, 0xFFFF, 0xFFFFFFFF);
  uint8_t image[64];
  codec.DecodeDXT1(dxt5 + 8, image, 4, 4);
  EXPECT_EQ(image[0] + image[1] + image[2], 0);
  codec.DecodeDXT5(dxt5, image, 4, 4);
  EXPECT_EQ(image[0] & image[1] & image[2], 255);

  struct ChannelCase {
    // With e0 above e1, six values are interpolated in sevenths: index 2 is 6 * 255 / 7 = 218 and
    // index 7 is 255 / 7 = 36, both truncated. Otherwise indices 6 and 7 stand for the fixed
    // values 0 and 255.
    int e0, e1, index, value;
  } channelCases[] = {{255, 0, 2, 218}, {255, 0, 7, 36}, {0, 255, 6, 0}, {0, 255, 7, 255}, {255, 0, 0, 255}};
  for (const ChannelCase& c : channelCases) {
    int indices[16];
    for (int& i : indices) i = c.index;
    uint8_t channel[8];
    ChannelBlock(channel, c.e0, c.e1, indices);
    uint8_t stream[16];
    std::memcpy(stream, channel, 8);
    ColorBlock(stream + 8, 0, 0, 0);
    codec.DecodeDXT5(stream, image, 4, 4);
    EXPECT_EQ(image[3], c.value) << c.e0 << " " << c.e1 << " index " << c.index;
  }

  struct NormalCase {
    // Red 0 and red 254 both lie 127 away from the centre 127 and give the same blue. In the last
    // two cases x and y are already longer than a unit vector, and z becomes 0, stored as 128, in
    // place of the root of a negative number.
    int red, green, blue;
  } normalCases[] = {{127, 127, 255}, {0, 127, 143}, {254, 127, 143}, {127, 0, 143}, {0, 0, 128}, {255, 255, 128}};
  for (const NormalCase& c : normalCases) {
    // ReconstructNormalZ works in place on a whole block of 16 four-byte pixels. Only the first
    // one is set and checked; the rest are cleared for each case.
    std::memset(block, 0, sizeof(block));
    block[0] = static_cast<uint8_t>(c.red);
    block[1] = static_cast<uint8_t>(c.green);
    kyDXTCodec::ReconstructNormalZ(block);
    EXPECT_EQ(block[2], c.blue) << c.red << "," << c.green;
  }

  // Green-only palette: colour0 with all six green bits, colour1 = 0; indices 0, 1, 2, 3.
  uint8_t normal[16];
  int xIndices[16] = {};
  ChannelBlock(normal, 200, 200, xIndices);
  ColorBlock(normal + 8, 0x07E0, 0, 0xE4E4E4E4);
  codec.DecodeDXT5Normal(normal, image, 4, 4);
  // The six-bit 63 becomes 63 * 4 = 252, not 255, because the low bits are not filled by
  // repetition. The two values between are 2 * 252 / 3 = 168 and 252 / 3 = 84.
  const int greens[4] = {252, 0, 168, 84};
  for (int i = 0; i < 4; i++) EXPECT_EQ(image[i * 4 + 1], greens[i]) << i;
  // The value of the first channel block comes out in red.
  EXPECT_EQ(image[0], 200);
}

TEST(DXTCodecDecode, MatchesLibsquish) {
  const int count = 512;
  for (const bool dxt5 : {false, true}) {
    const int blockBytes = dxt5 ? 16 : 8;
    const std::vector<uint8_t> blocks = RandomBlocks(count, blockBytes, dxt5 ? 2 : 1);
    kyDXTCodec codec;
    for (int b = 0; b < count; b++) {
      const uint8_t* block = &blocks[static_cast<size_t>(b) * blockBytes];
      uint8_t ours[64], theirs[64];
      if (dxt5) {
        // Each block is decoded as a 4 x 4 image of its own, so a mismatch is reported with the
        // number of its block.
        codec.DecodeDXT5(block, ours, 4, 4);
      } else {
        codec.DecodeDXT1(block, ours, 4, 4);
      }
      squish::Decompress(theirs, block, dxt5 ? squish::kDxt5 : squish::kDxt1);
      const uint8_t* colour = block + blockBytes - 8;
      // The top byte is widened to unsigned first, because shifting a value of 128 or more by 24
      // would not fit in an int.
      const uint32_t word = colour[4] | (colour[5] << 8) | (colour[6] << 16) | (static_cast<uint32_t>(colour[7]) << 24);
      for (int i = 0; i < 16; i++) {
        // Endpoints exactly, interpolated entries within one level.
        const int index = (word >> (2 * i)) & 3;
        const int slack = index < 2 ? 0 : 1;
        for (int k = 0; k < 3; k++) {
          ASSERT_LE(std::abs(ours[i * 4 + k] - theirs[i * 4 + k]), slack) << "block " << b << " pixel " << i;
        }
        // Alpha is compared for DXT5 only. There the first two indices name the stored endpoints,
        // which must match exactly; the others may differ by one.
        if (dxt5) {
          const int aIndex = ChannelIndex(block, i);
          ASSERT_LE(std::abs(ours[i * 4 + 3] - theirs[i * 4 + 3]), aIndex < 2 ? 0 : 1) << "block " << b;
        }
      }
    }
  }
}

TEST(DXTCodecDecode, MatchesTheS3TCReadbackOfTheGLContext) {
  kyGLTestContext gl;
  // A current context has to exist before the first gl call below, the query for extensions
  // included.
  ASSERT_TRUE(gl.Create(16, 16)) << gl.Error();
  const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  if (!extensions || !std::strstr(extensions, "GL_EXT_texture_compression_s3tc")) {
    // S3TC is an optional extension, so a context without it ends in a skipped test and not in a
    // failed one.
    GTEST_SKIP() << "no S3TC on this GL context";
  }
  // The entry point is fetched at run time through the context, so it can be looked up only after
  // Create has succeeded.
  auto compressedTexImage2D = reinterpret_cast<PFNGLCOMPRESSEDTEXIMAGE2DPROC>(kyGLTestContext::GetProcAddress("glCompressedTexImage2D"));
  ASSERT_NE(compressedTexImage2D, nullptr);
  const int side = 32;
  const int count = (side / 4) * (side / 4);
  for (const bool dxt5 : {false, true}) {
    const int blockBytes = dxt5 ? 16 : 8;
    const std::vector<uint8_t> blocks = RandomBlocks(count, blockBytes, dxt5 ? 4 : 3);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    compressedTexImage2D(GL_TEXTURE_2D, 0, dxt5 ? GL_COMPRESSED_RGBA_S3TC_DXT5_EXT : GL_COMPRESSED_RGBA_S3TC_DXT1_EXT,
                         side, side, 0, static_cast<GLsizei>(blocks.size()), blocks.data());
    // An upload that failed would leave nothing meaningful to read back, so the error is checked
    // before glGetTexImage.
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    std::vector<uint8_t> theirs(side * side * 4), ours(side * side * 4);
    // The rows are 32 * 4 = 128 bytes long, a multiple of the default pack alignment of 4, so they
    // arrive without padding and can be compared byte by byte.
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, theirs.data());
    glDeleteTextures(1, &texture);
    kyDXTCodec codec;
    if (dxt5) {
      codec.DecodeDXT5(blocks.data(), ours.data(), side, side);
    } else {
      codec.DecodeDXT1(blocks.data(), ours.data(), side, side);
    }
    int worst = 0;
    for (size_t i = 0; i < ours.size(); i++) {
      if (!dxt5 && i % 4 == 3) continue;  // the readback's alpha of black texels in RGBA DXT1 is 0
      worst = std::max(worst, std::abs(ours[i] - theirs[i]));
    }
    EXPECT_LE(worst, 1) << (dxt5 ? "DXT5" : "DXT1");
  }
  gl.Destroy();
}

TEST(DXTCodecDecode, PlaneSplittersGiveRanksAndEndpoints) {
  // Four blocks of an 8 x 8 image: each pixel row holds the indices 0, 1, 2, 3.
  struct Case {
    bool dxt5;
    int c0, c1;
    // A rank orders the palette along the line from colour1 to colour0, where the index does not.
    // In four-colour order index 0 has rank 3, index 1 rank 0, and 2 and 3 lie between. In DXT1's
    // three-colour order black takes rank 0, then colour0, the middle and colour1. DXT5 keeps the
    // four-colour ranks even with colour0 below colour1.
    int colorRanks[4];
    int e0, e1;
    // Ranks rise with the value. For 200 and 10, index 0 is the highest, 7, and index 1 the
    // lowest. For 10 and 200 the fixed 0 of index 6 comes first and the fixed 255 of index 7 last,
    // so the endpoints move in to ranks 1 and 6.
    int alphaRanks[8];
  } cases[] = {
      {false, 0xF800, 0x001F, {3, 0, 2, 1}, 0, 0, {}},
      {false, 0x001F, 0xF800, {1, 3, 2, 0}, 0, 0, {}},
      {true, 0x001F, 0xF800, {3, 0, 2, 1}, 200, 10, {7, 0, 6, 5, 4, 3, 2, 1}},
      {true, 0xF800, 0x001F, {3, 0, 2, 1}, 10, 200, {1, 6, 2, 3, 4, 5, 0, 7}},
  };
  for (const Case& c : cases) {
    const int blockBytes = c.dxt5 ? 16 : 8;
    std::vector<uint8_t> stream(4 * blockBytes);
    int alphaIndices[16];
    // The first pixel row of a block holds 0 to 3 and the second 4 to 7; the last two rows repeat
    // them.
    for (int i = 0; i < 16; i++) alphaIndices[i] = i & 7;
    for (int b = 0; b < 4; b++) {
      if (c.dxt5) ChannelBlock(&stream[b * 16], c.e0, c.e1, alphaIndices);
      ColorBlock(&stream[b * blockBytes + blockBytes - 8], c.c0, c.c1, 0xE4E4E4E4);
    }
    // No rank reaches 0xEE, so a pixel that the splitter leaves unwritten fails the comparison.
    std::vector<uint8_t> colorRanks(64, 0xEE), alphaRanks(64, 0xEE);
    std::vector<uint32_t> end0(4), end1(4);
    kyDXTCodec codec;
    if (c.dxt5) {
      codec.DecodeDXT5ToPlanes(stream.data(), alphaRanks.data(), colorRanks.data(), end0.data(), end1.data(), 8, 8);
    } else {
      codec.DecodeDXT1ToPlanes(stream.data(), colorRanks.data(), end0.data(), end1.data(), 8, 8);
    }
    for (int y = 0; y < 8; y++)
      for (int x = 0; x < 8; x++) {
        ASSERT_EQ(colorRanks[y * 8 + x], c.colorRanks[x & 3]) << c.c0 << " at " << x << "," << y;
        if (c.dxt5) {
          ASSERT_EQ(alphaRanks[y * 8 + x], c.alphaRanks[((y & 3) * 4 + (x & 3)) & 7]) << x << "," << y;
        }
      }
    for (int b = 0; b < 4; b++) {
      uint8_t e[8];
      // The endpoints are compared as bytes in memory, in the order red, green, blue, alpha, so
      // the expected values do not depend on how the machine orders a 32-bit word.
      std::memcpy(e, &end0[b], 4);
      std::memcpy(e + 4, &end1[b], 4);
      const uint8_t red = 255, blue = 255;
      EXPECT_EQ(e[0], c.c0 == 0xF800 ? red : 0);
      EXPECT_EQ(e[2], c.c0 == 0x001F ? blue : 0);
      EXPECT_EQ(e[4], c.c1 == 0xF800 ? red : 0);
      // The fourth byte carries the alpha endpoint belonging to the same end, and 0 for DXT1,
      // which has no alpha endpoints.
      EXPECT_EQ(e[3], c.dxt5 ? c.e0 : 0);
      EXPECT_EQ(e[7], c.dxt5 ? c.e1 : 0);
    }
  }
}

TEST(DXTCodecDecode, SmallMipLevelsStayInsideTheirBuffers) {
  // One block of distinct colours; each level gets the top-left part of its decoding.
  uint8_t dxt1[8], dxt5[16];
  // The byte 0x1B gives a row the indices 3, 2, 1, 0. Red as colour0 is the larger number, so the
  // four-colour order holds and the four columns all differ.
  ColorBlock(dxt1, 0xF800, 0x07E0, 0x1B1B1B1B);
  int indices[16];
  for (int i = 0; i < 16; i++) indices[i] = i & 7;
  ChannelBlock(dxt5, 250, 5, indices);
  ColorBlock(dxt5 + 8, 0xF800, 0x07E0, 0x1B1B1B1B);
  kyDXTCodec codec;
  uint8_t full1[64], full5[64];
  codec.DecodeDXT1(dxt1, full1, 4, 4);
  codec.DecodeDXT5(dxt5, full5, 4, 4);
  const int sizes[][2] = {{1, 1}, {2, 2}, {4, 2}, {2, 4}, {3, 1}};
  for (const auto& s : sizes) {
    const int w = s[0], h = s[1];
    for (const bool five : {false, true}) {
      // The buffer has exactly the size of the level, 4 bytes for 1 x 1. A decoder that wrote its
      // whole 4 x 4 block would run past the end of the allocation, where a memory checker can see
      // it.
      std::unique_ptr<uint8_t[]> image(new uint8_t[static_cast<size_t>(w) * h * 4]);
      if (five) {
        codec.DecodeDXT5(dxt5, image.get(), w, h);
      } else {
        codec.DecodeDXT1(dxt1, image.get(), w, h);
      }
      for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
          ASSERT_EQ(0, std::memcmp(&image[(y * w + x) * 4], &(five ? full5 : full1)[(y * 4 + x) * 4], 4))
              << w << "x" << h << " at " << x << "," << y;
    }
  }
}

TEST(DXTCodecConvert, Examples) {
  kyDXTCodec codec;
  // Four-colour order forced: 0 / 65535 with indices 0,1,2,3 becomes 65535 / 0 with 1,0,3,2.
  uint8_t dxt5[16] = {};
  // Colour0 below colour1 is what the check for three-colour order looks for.
  ColorBlock(dxt5 + 8, 0, 0xFFFF, 0xE4E4E4E4);
  EXPECT_TRUE(codec.HasThreeColorOrderBlocks(dxt5, 4, 4));
  kyDXTCodec::ForceFourColorBlocks(dxt5, 4, 4);
  EXPECT_EQ(Get16(dxt5 + 8), 0xFFFF);
  EXPECT_EQ(Get16(dxt5 + 10), 0);
  EXPECT_EQ(dxt5[12], 0xB1);  // 1, 0, 3, 2 from the low bits up
  EXPECT_FALSE(codec.HasThreeColorOrderBlocks(dxt5, 4, 4));
  // Equal colours get index word 0; colour0 > colour1 stays as it was.
  uint8_t equal[16] = {};
  ColorBlock(equal + 8, 0x1234, 0x1234, 0x89ABCDEF);
  // Swapping cannot make equal colours strictly ordered. Index 0 still gives the same colour in
  // either order, so clearing the indices keeps the picture.
  kyDXTCodec::ForceFourColorBlocks(equal, 4, 4);
  EXPECT_EQ(equal[12] | equal[13] | equal[14] | equal[15], 0);
  uint8_t ordered[16] = {};
  ColorBlock(ordered + 8, 0x8000, 0x1234, 0x89ABCDEF);
  uint8_t before[16];
  std::memcpy(before, ordered, 16);
  kyDXTCodec::ForceFourColorBlocks(ordered, 4, 4);
  EXPECT_EQ(0, std::memcmp(before, ordered, 16));

  // ATI1 to DXT1: grey endpoints from the block's, indices by the green thresholds.
  struct Case {
    int e0, e1;
    int indices[2];  // of pixels 0 and 1
    // The larger endpoint has to be written first to get DXT1's four-colour order, so 60 and 180
    // come out exchanged.
    int greyHigh, greyLow;
    // DXT1 index 0 is the high grey, 1 the low one, 2 the value nearer the high and 3 the value
    // nearer the low. So 131, between 119 and 172, becomes 2, and 108, between 66 and 119, becomes
    // 3.
    int expect[2];
  } cases[] = {
      {200, 40, {0, 1}, 200, 40, {0, 1}},
      {200, 40, {4, 5}, 200, 40, {2, 3}},  // 131 and 108 against thresholds 66, 119, 172
      {60, 180, {6, 7}, 180, 60, {1, 0}},  // the six-value order's 0 and 255 go to the nearer endpoint
  };
  for (const Case& c : cases) {
    int indices[16] = {c.indices[0], c.indices[1]};
    uint8_t block[8];
    ChannelBlock(block, c.e0, c.e1, indices);
    ASSERT_TRUE(codec.ConvertATI1ToDXT1(block, 4, 4));
    // Packs one grey level into 5:6:5, so 200 becomes 25, 50 and 25.
    auto grey = [](int v) { return ((v >> 3) << 11) | ((v >> 2) << 5) | (v >> 3); };
    EXPECT_EQ(Get16(block), grey(c.greyHigh));
    EXPECT_EQ(Get16(block + 2), grey(c.greyLow));
    EXPECT_EQ(block[4] & 3, c.expect[0]) << c.e0 << " " << c.e1;
    EXPECT_EQ((block[4] >> 2) & 3, c.expect[1]) << c.e0 << " " << c.e1;
  }
  EXPECT_EQ(((200 >> 3) << 11 | (200 >> 2) << 5 | (200 >> 3)), (25 << 11) | (50 << 5) | 25);
}

TEST(DXTCodecConvert, RoundTripAndRefusedSizes) {
  // ATI2 -> DXT5 -> ATI2 gives back the second channel block byte for byte, 2 x 2 included.
  for (const int side : {2, 8}) {
    // Partial blocks count as whole ones: side 2 gives one block and side 8 gives four.
    const int cells = ((side + 3) / 4) * ((side + 3) / 4);
    std::vector<uint8_t> ati2 = RandomBlocks(cells, 16, static_cast<unsigned>(side));
    // The conversions overwrite their input, so a copy is kept to compare with.
    const std::vector<uint8_t> original = ati2;
    kyDXTCodec codec;
    ASSERT_TRUE(codec.ConvertATI2ToDXT5(ati2.data(), side, side));
    for (int b = 0; b < cells; b++) {
      EXPECT_EQ(0, std::memcmp(&ati2[b * 16], &original[b * 16 + 8], 8)) << "the second channel is the alpha block";
    }
    ASSERT_TRUE(codec.ConvertDXT5ToATI2(ati2.data(), side, side));
    // Only the second channel is compared, since it is moved as a whole block. The first one
    // passes through a colour block with fewer bits and fewer palette entries, so its bytes need
    // not come back.
    for (int b = 0; b < cells; b++) EXPECT_EQ(0, std::memcmp(&ati2[b * 16 + 8], &original[b * 16 + 8], 8)) << b;
  }
  // Sizes that are not whole blocks are refused, the data left as it was.
  std::vector<uint8_t> data = RandomBlocks(8, 16, 9);
  const std::vector<uint8_t> untouched = data;
  kyDXTCodec codec;
  // A width of 6 is neither a multiple of 4 nor a small mip level like the 2 x 2 accepted above.
  EXPECT_FALSE(codec.ConvertATI2ToDXT5(data.data(), 6, 4));
  EXPECT_FALSE(codec.ConvertATI1ToDXT1(data.data(), 4, 10));
  EXPECT_FALSE(codec.ConvertDXT5ToATI2(data.data(), 12, 6));
  EXPECT_EQ(data, untouched);
  // An empty image counts as a success and touches nothing.
  EXPECT_TRUE(codec.ConvertATI1ToDXT1(data.data(), 4, 0));
  EXPECT_EQ(data, untouched);
}

TEST(DXTCodecConvert, DXT5NormalToATI2KeepsTheGreenValuesNearest) {
  // The green palette's values land on their nearest entry of the new eight-value block.
  uint8_t block[16] = {};
  int indices[16] = {};
  ChannelBlock(block, 90, 30, indices);
  // The green endpoints are the six-bit values 40 and 10, which decode to 160 and 40, with 120 and
  // 80 between them.
  ColorBlock(block + 8, 40 << 5, 10 << 5, 0xE4E4E4E4);
  uint8_t green[64];
  kyDXTCodec codec;
  uint8_t decoded[64];
  codec.DecodeDXT5Normal(block, decoded, 4, 4);
  // The decoded green is the yardstick for the converted block, and it must be taken now because
  // the conversion overwrites the block in place.
  for (int i = 0; i < 16; i++) green[i * 4 + 1] = decoded[i * 4 + 1];
  ASSERT_TRUE(codec.ConvertDXT5ToATI2(block, 4, 4));
  EXPECT_EQ(block[0], 160);
  EXPECT_EQ(block[1], 40);
  // The alpha block with 90 has moved from the front to the second half, behind the block made
  // from the green values.
  EXPECT_EQ(block[8], 90);
  uint8_t back[64];
  codec.DecodeATI2Normal(block, back, 4, 4);
  for (int i = 0; i < 16; i++) {
    // The new entries between 160 and 40 lie about 17 apart, so the nearest is at most 8.6 away.
    // For example 120 lands on 125 and 80 on 74.
    EXPECT_LE(std::abs(back[i * 4] - green[i * 4 + 1]), 9) << i;  // within half a step of 120 / 7
    // The two channels change places between the decoders: what DecodeDXT5Normal put in red is
    // read here from green, and it must be unchanged.
    EXPECT_EQ(back[i * 4 + 1], decoded[i * 4]) << i;
  }
}
