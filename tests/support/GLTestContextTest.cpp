// The off-screen GL context that every GL test stands on.
#include <EGL/egl.h>
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "tests/support/GLTestContext.h"

// Checks the context by its visible results: the driver's strings, a cleared pixel read back, the
// buffer depths and the state after teardown. The other tests cover a context made on a second
// thread and function look-ups, which need no context at all.
TEST(GLTestContext, CreatesClearsReadsBackAndTearsDown) {
  kyGLTestContext gl;
  ASSERT_TRUE(gl.Create(8, 8)) << gl.Error();
  const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  // Stops the test here, since strstr below must not be given null.
  ASSERT_NE(renderer, nullptr);
  EXPECT_NE(strstr(renderer, "llvmpipe"), nullptr) << renderer;
  EXPECT_NE(strstr(version, "Compatibility Profile"), nullptr) << version;

  glClearColor(1.0f, 0.5f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  unsigned char pixel[4] = {};
  // (7, 7) is the far corner of the 8 x 8 surface, so the read also shows that the requested size
  // was honoured.
  glReadPixels(7, 7, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
  EXPECT_EQ(pixel[0], 255);
  // 0.5 * 255 is 127.5, which may be stored as 127 or 128.
  EXPECT_NEAR(pixel[1], 128, 1);
  EXPECT_EQ(pixel[2], 0);
  EXPECT_EQ(pixel[3], 255);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  GLint bits[3] = {};
  glGetIntegerv(GL_RED_BITS, &bits[0]);
  glGetIntegerv(GL_DEPTH_BITS, &bits[1]);
  glGetIntegerv(GL_STENCIL_BITS, &bits[2]);
  EXPECT_EQ(bits[0], 8);
  EXPECT_EQ(bits[1], 24);
  EXPECT_EQ(bits[2], 8);

  gl.Destroy();
  EXPECT_FALSE(gl.IsCurrent());
  EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);
  gl.Destroy();  // a second teardown is harmless
}

TEST(GLTestContext, RecreatesOnAnotherThread) {
  // Each test makes its own context; the process-wide display must survive the previous teardown.
  bool created = false;
  std::thread worker([&] {
    kyGLTestContext gl;
    created = gl.Create();
    if (created) {
      glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
      glClear(GL_COLOR_BUFFER_BIT);
      unsigned char pixel[4] = {};
      glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
      // The flag now also requires the blue clear to have arrived. `gl` is destroyed on the worker
      // as the lambda ends, before join returns.
      created = pixel[2] == 255 && pixel[0] == 0;
    }
  });
  worker.join();
  EXPECT_TRUE(created);
}

TEST(GLTestContext, LooksUpGLAndGLXNames) {
  // glAccum belongs to the compatibility profile; the glX name takes the separate path through the
  // GL library.
  EXPECT_NE(kyGLTestContext::GetProcAddress("glAccum"), nullptr);
  EXPECT_NE(kyGLTestContext::GetProcAddress("glXGetProcAddressARB"), nullptr);
}
