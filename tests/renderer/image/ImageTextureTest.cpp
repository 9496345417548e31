// The texture image object on Mesa: the internal formats chosen, picmip, the built-in images read
// back, the listing line and the copies.
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corelib/memory/Heap.h"
#include "renderer/Image.h"
#include "renderer/image/texture/ImageFormats.h"
#include "tests/renderer/image/ImageFixtures.h"
#include "tests/renderer/image/ImageGLEnv.h"

using kyImageFixtures::Pattern;
using kyImageFixtures::Picture;

namespace {

// Pictures of one kind each: opaque colour, colour with alpha, grey, grey with alpha, all-zero alpha.
Picture Kind(const char* kind) {
  // Only the five names tested below change the pattern; any other name, such as "alpha", returns
  // Pattern's texels as they are.
  Picture p = Pattern(16, 16);
  for (size_t i = 0; i < p.rgba.size(); i += 4) {
    unsigned char* t = &p.rgba[i];
    const std::string k = kind;
    if (k == "grey" || k == "greyAlpha" || k == "intensity") {
      t[1] = t[2] = t[0];
    }
    // Intensity needs all four channels equal, so alpha takes the grey value too. With "greyAlpha"
    // the pattern's own alpha stays, and that difference alone separates the two kinds.
    if (k == "intensity") {
      t[3] = t[0];
    } else if (k == "opaque" || k == "grey") {
      t[3] = 255;
    } else if (k == "clear") {
      t[3] = 0;
    }
  }
  return p;
}

}  // namespace

// Each case uploads one kind of picture at one depth and checks the format twice: in the image's
// own field and in what GL reports for level 0. A field that drifted from the real texture would
// pass the first check and fail the second.
TEST_F(ImageGLTest, InternalFormatsFollowDepthAlphaAndColour) {
  ASSERT_TRUE(glConfig.hasTextureCompression) << "Mesa offers S3TC";
  // LATC is optional, unlike S3TC, so the grey and bump rows name an S3TC format for drivers
  // without it.
  const bool latc = glConfig.hasLatcCompression;
  struct Case {
    const char* kind;
    int depth;
    int expected;
  };
  // An opaque picture at TD_BUMP still expects a format with alpha, because the bump upload stores
  // a normal component there. The grey rows use TD_SPECULAR; the coloured picture at the same
  // depth falls back to DXT1.
  const Case cases[] = {
      {"opaque", TD_DIFFUSE, GL_COMPRESSED_RGB_S3TC_DXT1_EXT},
      {"alpha", TD_DIFFUSE, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT},
      {"grey", TD_SPECULAR, latc ? GL_COMPRESSED_LUMINANCE_LATC1_EXT : GL_COMPRESSED_RGB_S3TC_DXT1_EXT},
      {"greyAlpha", TD_SPECULAR, latc ? GL_COMPRESSED_LUMINANCE_ALPHA_LATC2_EXT : GL_COMPRESSED_RGBA_S3TC_DXT5_EXT},
      {"opaque", TD_SPECULAR, GL_COMPRESSED_RGB_S3TC_DXT1_EXT},
      {"opaque", TD_BUMP, latc ? GL_COMPRESSED_LUMINANCE_ALPHA_LATC2_EXT : GL_COMPRESSED_RGBA_S3TC_DXT5_EXT},
      {"opaque", TD_HIGH_QUALITY, GL_RGB8},
      {"alpha", TD_HIGH_QUALITY, GL_RGBA8},
      {"intensity", TD_HIGH_QUALITY, GL_INTENSITY8},
      {"clear", TD_DEFAULT, GL_COMPRESSED_RGB_S3TC_DXT1_EXT},  // all-zero alpha counts as opaque
      {"clear", TD_HIGH_QUALITY, GL_RGB8},
      {"alpha", TD_DEFAULT, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " depth " + std::to_string(c.depth));
    const Picture p = Kind(c.kind);
    // The counter gives each case its own image name: "case0", "case1" and so on.
    kyImage* image = Upload(("case" + std::to_string(n++)).c_str(), p.rgba.data(), 16, 16, c.depth);
    EXPECT_EQ(image->internalFormat, c.expected);
    EXPECT_EQ(Level0(image, GL_TEXTURE_INTERNAL_FORMAT), c.expected);
    EXPECT_EQ(image->uploadWidth, 16);
  }
  EXPECT_TRUE(env.Warnings().empty());

  // Without compression everything counts as high quality.
  env.Set("image_useCompression", "0");
  // The setting changed above stays in force for both uploads, so diffuse and bump alike end as
  // plain RGBA8, where the table had compressed formats for them.
  const Picture alpha = Kind("alpha");
  EXPECT_EQ(Upload("plain", alpha.rgba.data(), 16, 16, TD_DIFFUSE)->internalFormat, GL_RGBA8);
  EXPECT_EQ(Upload("plainbump", alpha.rgba.data(), 16, 16, TD_BUMP)->internalFormat, GL_RGBA8);
}

// A source texel (x, y, z, a) must read back with y in bytes 0 and 2 and x in byte 3. Compression
// is switched off first because a lossy format would not return the exact bytes compared here.
TEST_F(ImageGLTest, BumpMapsMoveXIntoAlpha) {
  env.Set("image_useCompression", "0");
  const Picture p = Pattern(4, 4, true);
  kyImage* image = Upload("bump", p.rgba.data(), 4, 4, TD_BUMP);
  unsigned char* back = nullptr;
  int w = 0, h = 0;
  image->Download(&back, &w, &h);
  ASSERT_NE(back, nullptr);
  for (int i = 0; i < 16; i++) {
    EXPECT_EQ(back[i * 4 + 0], p.rgba[i * 4 + 1]);
    EXPECT_EQ(back[i * 4 + 2], p.rgba[i * 4 + 1]);
    EXPECT_EQ(back[i * 4 + 3], p.rgba[i * 4 + 0]);
  }
  // Download hands over a buffer that the caller has to release with Mem_Free.
  Mem_Free(back);
}

// A negative image_picMip halves the size once per step, and picmipMin limits how far it may go.
// With -2 and a minimum of -10, 64 becomes 16; with a minimum of -1 only one step is left, giving
// 32. Zero and positive values leave 64, and so does a call that does not allow picmip.
TEST_F(ImageGLTest, PicmipHalvesWithinTheImageMinimum) {
  const Picture p = Pattern(64, 64, true);
  struct Case {
    const char* picMip;
    int picmipMin;
    bool allow;
    int expected;
  };
  const Case cases[] = {
      {"1", -10, true, 64}, {"0", -10, true, 64}, {"-1", -10, true, 32},
      {"-2", -10, true, 16}, {"-2", -1, true, 32}, {"-2", -10, false, 64},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(n);
    env.Set("image_picMip", c.picMip);
    kyImage* image = manager.AllocImage(("pic" + std::to_string(n++)).c_str());
    // The limit has to be set between AllocImage and GenerateImage, since the upload size is
    // settled during the latter.
    image->picmipMin = c.picmipMin;
    image->GenerateImage(p.rgba.data(), 64, 64, TF_DEFAULT, c.allow, TR_REPEAT, TD_HIGH_QUALITY, mipColour_t{});
    EXPECT_EQ(image->uploadWidth, c.expected);
    EXPECT_EQ(Level0(image, GL_TEXTURE_WIDTH), c.expected);
  }
  // A 1 x 1 source uploads exactly one level.
  const unsigned char texel[4] = {1, 2, 3, 255};
  kyImage* one = Upload("one", texel, 1, 1, TD_HIGH_QUALITY);
  // glGetTexLevelParameteriv asks about the texture that is currently bound, so the image must be
  // bound first.
  one->BindDirect();
  GLint width1 = -1;
  glActiveTable.glGetTexLevelParameteriv(GL_TEXTURE_2D, 1, GL_TEXTURE_WIDTH, &width1);
  // GL reports width 0 for a level that was never specified. The variable starts at -1, so the
  // zero must have come from the query.
  EXPECT_EQ(width1, 0);
}

// Only the width, 6, breaks the rule; the height of 4 is a power of two. The error must both throw
// and be recorded once.
TEST_F(ImageGLTest, NonPowerOfTwoSourceIsAnError) {
  const Picture p = Pattern(6, 4);
  kyImage* image = manager.AllocImage("odd");
  EXPECT_THROW(image->GenerateImage(p.rgba.data(), 6, 4, TF_DEFAULT, true, TR_REPEAT, TD_DEFAULT, mipColour_t{}),
               kyException);
  ASSERT_EQ(kyTestEnv::common.errors.size(), 1u);
  EXPECT_EQ(kyTestEnv::common.errors[0], "kyImage::GenerateImage : not a power of 2 image");
}

TEST_F(ImageGLTest, BuiltInImagesReadBack) {
  manager.Init();
  struct Probe {
    kyImage* image;
    int width;
    int height;
  };
  // ASSERT_NE returns from the lambda alone, not from the test, which is why the width is asserted
  // again before the larger offsets into the table and the fog are used. The pixels are copied out
  // so that the buffer can be freed here.
  auto read = [](kyImage* image, std::vector<unsigned char>& out, int& w, int& h) {
    unsigned char* pixels = nullptr;
    image->Download(&pixels, &w, &h);
    ASSERT_NE(pixels, nullptr);
    out.assign(pixels, pixels + static_cast<size_t>(w) * h * 4);
    Mem_Free(pixels);
  };
  std::vector<unsigned char> table;
  int w = 0, h = 0;
  read(manager.specularTableImage, table, w, h);
  ASSERT_EQ(w, 256);
  ASSERT_EQ(h, 1);
  for (int i : {0, 191, 192, 224, 255}) {
    // The table is zero up to three quarters of the range and then rises as a square. Index 191
    // lies just below the start (0.75 * 255 = 191.25), 192 just above it but still truncates to 0,
    // 224 gives 0.5137 squared * 255 = 67, and 255 gives 255.
    float f = (i / 255.0f - 0.75f) * 4.0f;
    f = f < 0 ? 0 : f;
    const int v = static_cast<int>(f * f * 255.0f);
    EXPECT_EQ(table[i * 4], v) << i;  // an intensity texture reads back as (I, 0, 0, 255)
  }
  std::vector<unsigned char> flat;
  read(manager.flatNormalMap, flat, w, h);
  EXPECT_EQ(w, 2);
  // The normal's x, 128, sits in alpha here, as the bump upload leaves it.
  EXPECT_EQ(std::vector<unsigned char>(flat.begin(), flat.begin() + 4), (std::vector<unsigned char>{255, 128, 255, 128}));
  std::vector<unsigned char> fog;
  read(manager.fogImage, fog, w, h);
  ASSERT_EQ(w, 128);
  EXPECT_EQ(fog[3], 255);                    // the border is opaque
  EXPECT_EQ(fog[(64 * 128 + 64) * 4 + 3], 0);  // the centre clear
  EXPECT_EQ(fog[(64 * 128 + 64) * 4 + 0], 255);
  std::vector<unsigned char> white;
  read(manager.whiteImage, white, w, h);
  EXPECT_EQ(white, std::vector<unsigned char>(16 * 16 * 4, 255));
  EXPECT_FALSE(manager.defaultImage->defaulted);
  EXPECT_EQ(manager.normalCubeMapImage->type, TT_CUBIC);
  EXPECT_EQ(manager.noiseImage->uploadDepth, 32);
  EXPECT_EQ(manager.currentRenderImage->type, TT_RECT);

  // The cube map cannot be read back, and lists as one.
  unsigned char* none = reinterpret_cast<unsigned char*>(1);
  manager.normalCubeMapImage->Download(&none, &w, &h);
  // The pointer went in as a non-null value and w still held the white image's width, so null and
  // zero show that Download wrote both.
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(w, 0);
  ASSERT_FALSE(env.Warnings().empty());
  EXPECT_EQ(env.Warnings().back(), "kyImage::Download : Only 2D images can be downloaded");
  env.ClearPrinted();
  env.Run("listImages");
  const std::string listing = env.Printed();
  // The size column agrees with six 32 x 32 faces at four bytes a texel plus a third for the mip
  // levels: 24,576 * 4 / 3 = 32,768 bytes, or 32 k.
  EXPECT_NE(listing.find(":FC  32   32 linr RGB8  clmp hiq     0  32 k  _normalCubeMap\n"), std::string::npos) << listing;
  EXPECT_NE(listing.find(" images ("), std::string::npos);
}

TEST_F(ImageGLTest, FlatImageFollowsNormalCompression) {
  // The setting must come before Init, which builds the flat map. With it on, bytes 0 and 3 hold
  // 128 and 255, the reverse of what the test above reads.
  env.Set("image_useNormalCompression", "1");
  manager.Init();
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  manager.flatNormalMap->Download(&pixels, &w, &h);
  ASSERT_NE(pixels, nullptr);
  EXPECT_EQ(pixels[0], 128);
  EXPECT_EQ(pixels[3], 255);
  Mem_Free(pixels);
}

TEST_F(ImageGLTest, PrintOfAFormatOutsideTheTableWarns) {
  const unsigned char texels[16] = {};
  kyImage* image = manager.AllocImage("scratchy");
  // The image gets its texels through UploadScratch without GenerateImage, and its format is still
  // 0 when Print looks it up.
  image->UploadScratch(texels, 2, 2);
  env.ClearPrinted();
  image->Print(false);
  // The memory column asks for the format's bits, which warns in the middle of the line.
  EXPECT_EQ(env.Printed(), "     2    2 dflt       rept def     0^3WARNING: ^1R_BitsForInternalFormat: BAD FORMAT:0\n   0 k  scratchy\n");
  // The same warning is kept twice: inside the printed text with its prefix and colour codes, and
  // in the warning list as the bare message.
  ASSERT_EQ(env.Warnings().size(), 1u);
  EXPECT_EQ(env.Warnings()[0], "R_BitsForInternalFormat: BAD FORMAT:0");
}
