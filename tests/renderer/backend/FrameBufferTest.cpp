// Frame buffers on Mesa: names, shared render buffers, image attachments, reloads and the back
// end's set-frame-buffer command, read back with glReadPixels.
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include "corelib/memory/Heap.h"
#include "renderer/Image.h"
#include "renderer/backend/FrameBuffer.h"
#include "tests/renderer/RenderTestEnv.h"

namespace {

// Exercises the global frameBufferManager against a real GL context. The helpers work on whichever
// frame buffer is bound, so a test binds its buffer before clearing, reading or querying. The
// exact counts in the tests rely on the manager holding no buffers when a test starts.
class FrameBuffers : public RenderTest {
protected:
  void SetUp() override {
    RenderTest::SetUp();
    renderSystemLocal.Init();
    ASSERT_TRUE(glConfig.hasFrameBufferObjects) << "Mesa offers GL_EXT_framebuffer_object";
  }
  // By default colour, depth and stencil all go to render buffers. A colorImages above 0 puts
  // colour in that many textures instead, and depthAsImage does the same for depth.
  static frameBufferParms_t Parms(int width, int height, int colorImages = 0, bool depthAsImage = false,
                                  bool mipmaps = false) {
    return frameBufferParms_t{width, height, FBF_RGBA8, FBF_DEPTH24, FBF_STENCIL8, colorImages, depthAsImage, mipmaps,
                              TR_CLAMP};
  }
  // The viewport does not limit glClear, so the whole bound buffer is filled and not just 16 x 16
  // pixels.
  static void ClearTo(float r, float g, float b) {
    glActiveTable.glViewport(0, 0, 16, 16);
    glActiveTable.glClearColor(r, g, b, 1.0f);
    glActiveTable.glClear(GL_COLOR_BUFFER_BIT);
  }
  static uint32_t ReadPixel(int x, int y) {
    uint8_t p[4] = {};
    glActiveTable.glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    // Red is the low byte and alpha the high one, so opaque red reads 0xff0000ff and opaque blue
    // 0xffff0000. Alpha is cast before its shift because 255 << 24 does not fit a signed int.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
  }
  static GLint Bound() {
    // The window is frame buffer 0, so -1 keeps a query that wrote nothing from passing as the
    // window.
    GLint bound = -1;
    glActiveTable.glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &bound);
    return bound;
  }
  // Asks about the frame buffer bound at the moment, so the buffer in question must be bound
  // first. The name is that of a render buffer or a texture, whichever is attached.
  static GLint AttachedName(GLenum attachment) {
    GLint name = -1;
    glExtTable.glGetFramebufferAttachmentParameterivEXT(GL_FRAMEBUFFER_EXT, attachment,
                                                        GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME_EXT, &name);
    return name;
  }
};

TEST_F(FrameBuffers, ARequestIsFoundAgainByNameAndDrawsOffScreen) {
  zuFrameBuffer* shot = frameBufferManager.RequestFrameBuffer("_screenshotBuffer", Parms(100, 50));
  ASSERT_NE(shot, nullptr);
  EXPECT_TRUE(shot->IsRectangle());
  EXPECT_EQ(frameBufferManager.RequestFrameBuffer("_SCREENSHOTbuffer", Parms(100, 50)), shot) << "any case";
  EXPECT_EQ(frameBufferManager.NumFrameBuffers(), 1);
  // Colour in a render buffer, depth and stencil packed into one shared render buffer.
  ASSERT_TRUE(glConfig.hasPackedDepthStencil);
  ASSERT_EQ(frameBufferManager.NumRenderBuffers(), 2);
  // The buffer has three slots, 0 for colour, 1 for depth and 2 for stencil, but the manager holds
  // only two storages. Slots 1 and 2 point at the same one, which therefore counts two references
  // from this single buffer.
  ASSERT_EQ(shot->NumRenderBuffers(), 3);
  EXPECT_EQ(shot->GetRenderBuffer(1), shot->GetRenderBuffer(2));
  EXPECT_EQ(shot->GetRenderBuffer(1)->format, FBF_DEPTH24_STENCIL8);
  EXPECT_EQ(shot->GetRenderBuffer(1)->refCount, 2);
  EXPECT_EQ(Bound(), 0) << "creation leaves the window bound";

  // Painted while the window is bound, so the last read can tell whether the red clear leaked out
  // of the off-screen buffer.
  ClearTo(0, 0, 1);
  shot->Bind();
  EXPECT_EQ(Bound(), shot->GetGLName());
  ClearTo(1, 0, 0);
  // This is the far corner of the buffer and lies outside the window, so the value can only come
  // from off-screen storage.
  EXPECT_EQ(ReadPixel(99, 49), 0xff0000ffu) << "the buffer is 100 x 50 on a 64 x 64 window";
  frameBufferManager.BindDefault();
  EXPECT_EQ(ReadPixel(5, 5), 0xffff0000u) << "the window kept its own picture";

  frameBufferManager.ReleaseFrameBuffer(shot);
  EXPECT_EQ(frameBufferManager.NumFrameBuffers(), 0);
  EXPECT_EQ(frameBufferManager.NumRenderBuffers(), 0);
  frameBufferManager.ReleaseFrameBuffer(nullptr);
}

TEST_F(FrameBuffers, ARequestWithOtherParametersRemakesTheBufferAtThem) {
  zuFrameBuffer* shot = frameBufferManager.RequestFrameBuffer("_screenshotBuffer", Parms(640, 480));
  ASSERT_NE(shot, nullptr);
  // After a mode change the same name is asked for at the new size.
  EXPECT_EQ(frameBufferManager.RequestFrameBuffer("_screenshotBuffer", Parms(320, 240)), shot);
  EXPECT_EQ(shot->GetParms().width, 320);
  EXPECT_EQ(shot->GetParms().height, 240);
  EXPECT_EQ(frameBufferManager.NumFrameBuffers(), 1);
  EXPECT_EQ(frameBufferManager.NumRenderBuffers(), 2) << "the 640 x 480 storage went with the old objects";
  shot->Bind();
  GLint width = 0;
  GLint height = 0;
  // The parameter query reads the render buffer bound to this target, which is a separate binding
  // from the frame buffer's.
  glExtTable.glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, static_cast<GLuint>(shot->GetRenderBuffer(0)->glName));
  glExtTable.glGetRenderbufferParameterivEXT(GL_RENDERBUFFER_EXT, GL_RENDERBUFFER_WIDTH_EXT, &width);
  glExtTable.glGetRenderbufferParameterivEXT(GL_RENDERBUFFER_EXT, GL_RENDERBUFFER_HEIGHT_EXT, &height);
  EXPECT_EQ(width, 320);
  EXPECT_EQ(height, 240);
  frameBufferManager.BindDefault();

  // Other formats or images count as other parameters too; a mipmap wish a rectangle drops does not.
  zuFrameBuffer* glow = frameBufferManager.RequestFrameBuffer("glow", Parms(100, 50, 1));
  ASSERT_NE(glow, nullptr);
  // 100 x 50 is not a power of two, so the mipmap wish is dropped before the parameters are
  // compared and the request matches the existing buffer. Asking for two images instead of one
  // does remake it.
  EXPECT_EQ(frameBufferManager.RequestFrameBuffer("glow", Parms(100, 50, 1, false, true)), glow);
  EXPECT_FALSE(glow->GetParms().colorMipmaps);
  EXPECT_EQ(frameBufferManager.RequestFrameBuffer("glow", Parms(100, 50, 2)), glow);
  EXPECT_EQ(glow->NumColorImages(), 2);
  frameBufferManager.Shutdown();
}

TEST_F(FrameBuffers, RenderBuffersAreSharedBySizeAndFormatUntilTheirLastUserGoes) {
  zuFrameBuffer* a = frameBufferManager.RequestFrameBuffer("a", Parms(64, 64));
  zuFrameBuffer* b = frameBufferManager.RequestFrameBuffer("b", Parms(64, 64));
  zuFrameBuffer* c = frameBufferManager.RequestFrameBuffer("c", Parms(32, 64));
  ASSERT_TRUE(a && b && c);
  // Buffers a and b are both 64 x 64 and share one depth-stencil storage; c is 32 wide and needs
  // its own. That makes 3 + 2 = 5.
  EXPECT_EQ(frameBufferManager.NumRenderBuffers(), 5) << "three colours, depth-stencil at each of two sizes";
  EXPECT_NE(a->GetRenderBuffer(0), b->GetRenderBuffer(0)) << "colour is never shared";
  EXPECT_EQ(a->GetRenderBuffer(1), b->GetRenderBuffer(1));
  EXPECT_NE(a->GetRenderBuffer(1), c->GetRenderBuffer(1));
  const frameBufferStorage_t* depth = b->GetRenderBuffer(1);
  // Copied out because the storage record must not be read once its last user is released, while
  // the GL name is still needed for the final check.
  const int depthName = depth->glName;

  // Two frame buffers of one size keep their own pictures.
  a->Bind();
  ClearTo(1, 0, 0);
  b->Bind();
  ClearTo(0, 1, 0);
  // Both pictures are checked after both clears, since shared colour storage would show b's green
  // here.
  a->Bind();
  EXPECT_EQ(ReadPixel(3, 3), 0xff0000ffu) << "drawing into b left a's colour alone";
  b->Bind();
  EXPECT_EQ(ReadPixel(3, 3), 0xff00ff00u);

  frameBufferManager.ReleaseFrameBuffer(a);
  EXPECT_EQ(frameBufferManager.NumRenderBuffers(), 4);
  // The storage had four references, depth and stencil for each of a and b. Releasing a drops two
  // of them and frees only a's colour, so 5 storages become 4.
  EXPECT_EQ(depth->refCount, 2);
  b->Bind();
  EXPECT_EQ(AttachedName(GL_DEPTH_ATTACHMENT_EXT), depthName);
  EXPECT_TRUE(glExtTable.glIsRenderbufferEXT(depthName));
  frameBufferManager.BindDefault();
  frameBufferManager.ReleaseFrameBuffer(b);
  // Only c's colour and depth-stencil remain. The shared storage went with b, its last user, so GL
  // no longer knows the name.
  EXPECT_EQ(frameBufferManager.NumRenderBuffers(), 2);
  EXPECT_FALSE(glExtTable.glIsRenderbufferEXT(depthName));
  frameBufferManager.Shutdown();
  EXPECT_EQ(frameBufferManager.NumFrameBuffers(), 0);
  EXPECT_EQ(frameBufferManager.NumRenderBuffers(), 0);
}

TEST_F(FrameBuffers, ColourAndDepthImagesAreNamedAfterTheBufferAndSwitchable) {
  zuFrameBuffer* bloom = frameBufferManager.RequestFrameBuffer("bloom", Parms(64, 32, 2, true, true));
  ASSERT_NE(bloom, nullptr);
  EXPECT_FALSE(bloom->IsRectangle());
  ASSERT_EQ(bloom->NumColorImages(), 2);
  EXPECT_STREQ(bloom->GetColorImage(0)->GetName(), "_bloom_0");
  EXPECT_STREQ(bloom->GetColorImage(1)->GetName(), "_bloom_1");
  ASSERT_NE(bloom->GetDepthImage(), nullptr);
  EXPECT_STREQ(bloom->GetDepthImage()->GetName(), "_bloom_d");
  EXPECT_EQ(bloom->GetDepthImage()->internalFormat, GL_DEPTH24_STENCIL8_EXT);
  EXPECT_EQ(bloom->NumRenderBuffers(), 0) << "packed depth-stencil as one image at both points";
  EXPECT_EQ(imageManager->GetImage("_bloom_0"), bloom->GetColorImage(0));

  bloom->Bind();
  EXPECT_EQ(AttachedName(GL_COLOR_ATTACHMENT0_EXT), static_cast<GLint>(bloom->GetColorImage(0)->texnum));
  // The depth image's texture is also found at the stencil point, which is why no render buffer is
  // needed.
  EXPECT_EQ(AttachedName(GL_STENCIL_ATTACHMENT_EXT), static_cast<GLint>(bloom->GetDepthImage()->texnum));
  ClearTo(1, 0, 0);
  // Sends drawing to the second image, so the green clear must leave the red in the first one
  // alone. The downloads below check both.
  bloom->BindColorAttachment(1);
  ClearTo(0, 1, 0);
  frameBufferManager.BindDefault();
  for (int i = 0; i < 2; i++) {
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    bloom->GetColorImage(i)->Download(&pixels, &w, &h);
    ASSERT_EQ(w, 64);
    ASSERT_EQ(h, 32);
    EXPECT_EQ(pixels[0], i == 0 ? 255 : 0) << "image " << i;
    EXPECT_EQ(pixels[1], i == 1 ? 255 : 0) << "image " << i;
    // Download allocates the pixels and the caller must free them, once for each image.
    Mem_Free(pixels);
  }

  // A single colour image has no index suffix; a non-power-of-two size is a rectangle texture
  // without mipmaps.
  zuFrameBuffer* glow = frameBufferManager.RequestFrameBuffer("_glow", Parms(640, 480, 1, false, true));
  ASSERT_NE(glow, nullptr);
  EXPECT_TRUE(glow->IsRectangle());
  EXPECT_FALSE(glow->GetParms().colorMipmaps);
  // The requested name already starts with an underscore and no second one is added, whereas
  // "bloom" became "_bloom_0".
  EXPECT_STREQ(glow->GetColorImage(0)->GetName(), "_glow");
  EXPECT_EQ(glow->GetColorImage(0)->type, TT_RECT);
}

TEST_F(FrameBuffers, ReloadingImagesAttachesTheNewTextures) {
  zuFrameBuffer* bloom = frameBufferManager.RequestFrameBuffer("bloom", Parms(32, 32, 1));
  ASSERT_NE(bloom, nullptr);
  const unsigned before = bloom->GetColorImage(0)->texnum;
  env.Run("reloadImages all");
  // Looked up again by name after the reload, to check that the image manager and the frame buffer
  // still agree on the same image.
  kyImage* image = imageManager->GetImage("_bloom");
  ASSERT_NE(image, nullptr);
  bloom->Bind();
  EXPECT_EQ(bloom->GetColorImage(0), image);
  EXPECT_EQ(AttachedName(GL_COLOR_ATTACHMENT0_EXT), static_cast<GLint>(image->texnum))
      << "the texture made again (was " << before << ")";
  EXPECT_EQ(glExtTable.glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE_EXT));
  frameBufferManager.BindDefault();
}

TEST_F(FrameBuffers, RefusedRequests) {
  // An unknown format is an error before anything is made.
  frameBufferParms_t bad = Parms(16, 16);
  // 11 is not accepted as a depth format. The request throws, and the zero counts after it show
  // that no half-made buffer or storage stays behind.
  bad.depthFormat = 11;
  EXPECT_THROW(frameBufferManager.RequestFrameBuffer("bad", bad), kyException);
  EXPECT_EQ(frameBufferManager.NumFrameBuffers(), 0);
  EXPECT_EQ(frameBufferManager.NumRenderBuffers(), 0);
  EXPECT_THROW(frameBufferManager.RequestFrameBuffer("", Parms(16, 16)), kyTestFatalError);
  // An incomplete buffer warns, is released and gives none.
  kyTestEnv::common.warnings.clear();
  EXPECT_EQ(frameBufferManager.RequestFrameBuffer("empty", Parms(0, 16)), nullptr);
  ASSERT_FALSE(kyTestEnv::common.warnings.empty());
  // rfind with start position 0 can match only at the beginning, so this tests the prefix and
  // leaves the rest of the message open.
  EXPECT_EQ(kyTestEnv::common.warnings.back().rfind("zuFrameBuffer::CheckStatus : ", 0), 0u)
      << kyTestEnv::common.warnings.back();
  EXPECT_EQ(frameBufferManager.NumFrameBuffers(), 0);
  EXPECT_EQ(frameBufferManager.NumRenderBuffers(), 0);
  // Without frame buffer objects nothing is made and the window stays bound.
  glConfig.hasFrameBufferObjects = false;
  EXPECT_EQ(frameBufferManager.RequestFrameBuffer("none", Parms(16, 16)), nullptr);
  frameBufferManager.BindDefault();
}

TEST_F(FrameBuffers, TheBackEndBindsWhatTheFrameAsksFor) {
  zuFrameBuffer* target = frameBufferManager.RequestFrameBuffer("target", Parms(64, 64));
  ASSERT_NE(target, nullptr);
  renderSystem->BeginFrame(64, 64);
  renderSystem->SetFrameBuffer(target);
  renderSystem->EndFrame(false);
  // The binding is checked after EndFrame, when the frame's commands have been carried out, and
  // the target is still bound then.
  EXPECT_EQ(Bound(), target->GetGLName());
  renderSystem->BeginFrame(64, 64);  // every frame starts on the window
  // This frame asks for no buffer, so a result of 0 shows that the target of the previous frame is
  // not carried over.
  renderSystem->EndFrame(false);
  EXPECT_EQ(Bound(), 0);
}

}  // namespace
