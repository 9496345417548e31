// Render copies on Mesa: the current crop copied into an image's colour, depth or cube face, with
// the 2D drawn before the copy included.
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <vector>

#include "corelib/memory/Heap.h"
#include "renderer/Image.h"
#include "tests/renderer/capture/CaptureTestEnv.h"

namespace {

class RenderCopy : public CaptureTest {
protected:
  // A rectangle of one colour in virtual units of the current crop.
  void Fill(float x, float y, float w, float h, float r, float g, float b) {
    deviceContext->BeginEmitFullScreen();
    deviceContext->SetColorRGBA(r, g, b, 1);
    deviceContext->DrawMaterial(x, y, w, h, 0, 0, 1, 1, session.white, 0);
    deviceContext->End();
  }
  // RGBA of texel (x, y) of a cube face, rows from the bottom.
  static uint32_t FaceTexel(const kyImage* image, int face, int x, int y) {
    const int side = image->uploadWidth;
    std::vector<uint8_t> texels(static_cast<size_t>(side) * side * 4);
    glActiveTable.glBindTexture(GL_TEXTURE_CUBE_MAP, image->texnum);
    glActiveTable.glGetTexImage(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    const uint8_t* p = texels.data() + (static_cast<size_t>(y) * side + x) * 4;
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
  }
};

TEST_F(RenderCopy, CubeFacesTakeTheCropAsItWasWhenTheCopyWasAsked) {
  renderSystem->BeginFrame(64, 64);
  Fill(0, 0, 640, 480, 1, 0, 0);
  renderSystem->CaptureRenderToImage("_envFaces", 2, false);
  Fill(0, 0, 640, 480, 0, 1, 0);
  renderSystem->CaptureRenderToImage("_envFaces", 3, false);
  Fill(0, 0, 320, 480, 0, 0, 1);  // drawn after the last copy: in no face
  renderSystem->EndFrame(false);
  kyImage* cube = imageManager->GetImage("_envFaces");
  ASSERT_NE(cube, nullptr);
  ASSERT_EQ(cube->type, TT_CUBIC);
  ASSERT_NE(cube->texnum, 0u);
  EXPECT_EQ(cube->uploadWidth, 64);
  EXPECT_EQ(FaceTexel(cube, 2, 5, 5), 0xff0000ffu);
  EXPECT_EQ(FaceTexel(cube, 3, 5, 5), 0xff00ff00u);
  EXPECT_EQ(FaceTexel(cube, 3, 60, 60), 0xff00ff00u);
  EXPECT_EQ(FaceTexel(cube, 0, 5, 5), 0xff0000ffu) << "the first copy defined every face";

  // A face outside the six warns and copies nothing.
  kyTestEnv::common.warnings.clear();
  renderSystem->BeginFrame(64, 64);
  renderSystem->CaptureRenderToImage("_envFaces", 6, false);
  renderSystem->EndFrame(false);
  ASSERT_FALSE(kyTestEnv::common.warnings.empty());
  EXPECT_NE(kyTestEnv::common.warnings.back().find("bad face 6"), std::string::npos);
  EXPECT_EQ(FaceTexel(cube, 3, 5, 5), 0xff00ff00u);
}

TEST_F(RenderCopy, ColourAndDepthCopiesTakeTheCurrentCrop) {
  glActiveTable.glClearDepth(1.0);
  glActiveTable.glClear(GL_DEPTH_BUFFER_BIT);
  renderSystem->BeginFrame(64, 64);
  renderSystem->CropRenderSize(320, 240, false);  // the lower-left 32 x 32 pixels
  Fill(320, 0, 320, 240, 1, 0, 0);                 // the crop's upper right quarter
  renderSystem->CaptureRenderToImage("_cropCopy", -1, false);
  renderSystem->CaptureRenderToImage("_cropDepth", -1, true);
  renderSystem->UnCrop();
  renderSystem->EndFrame(false);

  kyImage* colour = imageManager->GetImage("_cropCopy");
  ASSERT_NE(colour, nullptr);
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  colour->Download(&pixels, &w, &h);
  ASSERT_EQ(w, 32);
  ASSERT_EQ(h, 32);
  auto texel = [&](int x, int y) {
    const unsigned char* p = pixels + (y * w + x) * 4;
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
  };
  EXPECT_EQ(texel(24, 24), 0xff0000ffu);
  EXPECT_EQ(texel(8, 24), 0xff000000u);
  EXPECT_EQ(texel(24, 8), 0xff000000u);
  Mem_Free(pixels);

  kyImage* depth = imageManager->GetImage("_cropDepth");
  ASSERT_NE(depth, nullptr);
  ASSERT_NE(depth->texnum, 0u);
  EXPECT_EQ(depth->internalFormat, GL_DEPTH_COMPONENT24);
  EXPECT_EQ(depth->uploadWidth, 32);
  std::vector<float> depths(32 * 32, 0.0f);
  glActiveTable.glBindTexture(GL_TEXTURE_2D, depth->texnum);
  glActiveTable.glGetTexImage(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, GL_FLOAT, depths.data());
  EXPECT_FLOAT_EQ(depths[0], 1.0f) << "the cleared depth buffer";
  EXPECT_FLOAT_EQ(depths[32 * 32 - 1], 1.0f);

  // With r_skipCopyTexture the 2D is still drawn but nothing is copied.
  r_skipCopyTexture.SetBool(true);
  renderSystem->BeginFrame(64, 64);
  renderSystem->CaptureRenderToImage("_skipped", -1, false);
  renderSystem->EndFrame(false);
  r_skipCopyTexture.SetBool(false);
  kyImage* skipped = imageManager->GetImage("_skipped");
  ASSERT_NE(skipped, nullptr);
  EXPECT_EQ(skipped->texnum, 0u);
}

}  // namespace
