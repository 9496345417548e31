// The texture filter selection, the normal-map palette, the DXT block conversions and the file
// system's TGA operations over the shared decoder.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "corelib/memory/Heap.h"
#include "framework/filesystem/FileSystemLocal.h"
#include "renderer/Image.h"
#include "renderer/terraintexture/DXTCodec.h"
#include "tests/renderer/image/ImageFixtures.h"
#include "tests/renderer/image/ImageGLEnv.h"

using namespace kyImageFixtures;

TEST_F(ImageGLTest, TextureFilterNamesSelectFiltersInAnyCase) {
  env.Set("image_filter", "gl_nearest");
  manager.ChangeTextureFilter();
  EXPECT_EQ(manager.textureMinFilter, static_cast<unsigned>(GL_NEAREST));
  EXPECT_EQ(manager.textureMaxFilter, static_cast<unsigned>(GL_NEAREST));
  EXPECT_TRUE(env.Warnings().empty());

  // Loaded images with the default filter follow the change.
  const Picture p = Pattern(4, 4, true);
  kyImage* image = Upload("filtered", p.rgba.data(), 4, 4, TD_HIGH_QUALITY);
  env.Set("image_filter", "GL_LINEAR");
  manager.CheckFilterCvars();
  image->BindDirect();
  GLint minFilter = 0;
  glActiveTable.glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
  EXPECT_EQ(minFilter, GL_LINEAR);
}

TEST_F(ImageGLTest, FilterChangeSetsEachImageOnItsOwnTarget) {
  if (!glConfig.hasAnisotropicFilter || !glConfig.hasRectangleTextures || glConfig.maxTextureAnisotropy < 4.0f) {
    GTEST_SKIP() << "needs anisotropic filtering and rectangle textures";
  }
  // A 2D image with its own anisotropy, then a rectangle image: setting the rectangle's parameters
  // must not land on the 2D texture still bound on the same unit.
  const Picture p = Pattern(4, 4, true);
  kyImage* flat = Upload("ownAnisotropy", p.rgba.data(), 4, 4, TD_HIGH_QUALITY);
  flat->anisotropy = 1.0f;
  kyImage* rect = manager.ImageFromParameters("_rectangle", 16, 8, GL_RGBA8, TT_RECT, TF_LINEAR, TR_CLAMP);
  ASSERT_NE(rect, nullptr);
  env.Set("image_anisotropy", "4");
  manager.ChangeTextureFilter();
  flat->BindDirect();
  GLfloat value = 0.0f;
  glActiveTable.glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, &value);
  EXPECT_EQ(value, 1.0f);
  rect->BindDirect();
  glActiveTable.glGetTexParameterfv(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MAX_ANISOTROPY_EXT, &value);
  EXPECT_EQ(value, 4.0f);
}

TEST(NormalPalette, LevelsQuantisationAndPalette) {
  kyImageTestEnv env;
  kyImageManagerLocal manager;
  manager.SetNormalPalette();
  const int levels[16] = {43, 72, 90, 103, 112, 119, 123, 126, 129, 132, 136, 143, 152, 165, 183, 212};
  for (int k = 0; k < 16; k++) {
    EXPECT_EQ(manager.originalToCompressed[levels[k]], k) << k;
  }
  EXPECT_EQ(manager.originalToCompressed[0], 0);
  EXPECT_EQ(manager.originalToCompressed[255], 15);
  EXPECT_EQ(manager.originalToCompressed[127], 7);   // 126 is nearer than 129
  EXPECT_EQ(manager.originalToCompressed[128], 8);   // a tie goes to the upper level
  const unsigned char* last = manager.compressedPalette + 255 * 3;
  EXPECT_EQ(last[0], 128);
  EXPECT_EQ(last[2], 128);
  // Entry 16 r + c points along (L[r], L[c]) with a positive z.
  const unsigned char* centre = manager.compressedPalette + (16 * 7 + 8) * 3;
  EXPECT_NEAR(centre[0], 127, 2);
  EXPECT_GT(centre[2], 250);
}

TEST(DXTCodec, FourColourBlocksSwapEndpointsAndRemapIndices) {
  // One DXT5 block: an alpha half, then colour 0 < colour 1 with indices 0, 1, 2, 3 repeated.
  unsigned char block[16] = {};
  block[8] = 0x10, block[9] = 0x00;   // colour 0 = 0x0010
  block[10] = 0x00, block[11] = 0xF8;  // colour 1 = 0xF800
  for (int i = 12; i < 16; i++) {
    block[i] = 0xE4;  // 3 2 1 0 from the low bits up
  }
  kyDXTCodec::ForceFourColorBlocks(block, 4, 4);
  EXPECT_EQ(block[8] | (block[9] << 8), 0xF800);
  EXPECT_EQ(block[10] | (block[11] << 8), 0x0010);
  EXPECT_EQ(block[12], 0xB1);  // 0<->1 and 2<->3
  unsigned char equal[16] = {};
  equal[8] = equal[10] = 0x34;
  equal[12] = 0xFF;
  kyDXTCodec::ForceFourColorBlocks(equal, 4, 4);
  EXPECT_EQ(equal[12], 0);
}

TEST(DXTCodec, OneChannelBlocksBecomeGreyColourBlocks) {
  // An ATI1 block: endpoints 255 and 0, every texel index 0 (255) but texel 0 index 1 (0).
  unsigned char blocks[16] = {255, 0, 1, 0, 0, 0, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0};
  unsigned char ati2[16];
  std::memcpy(ati2, blocks, 16);
  kyDXTCodec codec;
  EXPECT_TRUE(codec.ConvertATI1ToDXT1(blocks, 8, 4));
  const int c0 = blocks[0] | (blocks[1] << 8);
  const int c1 = blocks[2] | (blocks[3] << 8);
  EXPECT_EQ(c0, 0xFFFF);
  EXPECT_EQ(c1, 0x0000);
  EXPECT_EQ(blocks[4] & 3, 1);           // texel 0 takes colour 1 (black)
  EXPECT_EQ((blocks[4] >> 2) & 3, 0);    // the others colour 0 (white)
  EXPECT_EQ(blocks[8 + 0], 0xFF);        // the second block: white everywhere
  EXPECT_TRUE(codec.ConvertATI2ToDXT5(ati2, 4, 4));
  EXPECT_EQ(ati2[0], 255);  // the second channel is now the alpha block
  EXPECT_EQ(ati2[1], 0);
  EXPECT_EQ(ati2[8] | (ati2[9] << 8), 0xFFFF);
}

TEST(FileSystemTGA, ReadsThroughTheSharedDecoderAndRefusesHostileFiles) {
  kyImageTestEnv env;
  // The file system's reads come from the test table; its TGA operations are its own.
  struct Files : kyFileSystemLocal {
    kyImageTestFiles* table = nullptr;
    int ReadFile(const char* path, void** buffer, unsigned int* timestamp, bool reference) override {
      return table->ReadFile(path, buffer, timestamp, reference);
    }
    void FreeFile(void* buffer) override { table->FreeFile(buffer); }
    int WriteFile(const char* path, const void* buffer, int size, const char* base) override {
      return table->WriteFile(path, buffer, size, base);
    }
  } fs;
  fs.table = &env.files;
  const Picture p = Pattern(3, 2);
  fs.WriteTGA("shots/out.tga", p.rgba.data(), 3, 2);
  ASSERT_TRUE(env.files.Has("shots/out.tga"));
  EXPECT_EQ(env.files.writes.back(), "fs_savepath:shots/out.tga");
  unsigned char* pic = nullptr;
  int w = 0, h = 0;
  fs.ReadTGA("shots/out.tga", &pic, &w, &h);
  ASSERT_NE(pic, nullptr);
  EXPECT_EQ(w, 3);
  EXPECT_EQ(std::vector<unsigned char>(pic, pic + 24), p.rgba);
  fs.FreeImageData(pic);

  std::string huge = TGA(Pattern(1, 1));
  Put16(huge, 12, 65535);
  Put16(huge, 14, 65535);
  huge.resize(100, '\0');
  env.files.Add("huge.tga", huge);
  fs.ReadTGA("huge.tga", &pic, &w, &h);
  EXPECT_EQ(pic, nullptr);
  EXPECT_EQ(env.Warnings().back(), "LoadTGA( huge.tga ): incomplete file");
}
