// The test image display.
#include "renderer/backend/DebugTools.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include "corelib/host/GLTable.h"
#include "renderer/Image.h"
#include "renderer/backend/GLState.h"
#include "renderer/backend/RenderSystemBackend.h"

std::atomic<kyImage*> rendererTestImage{nullptr};

void RB_TestImage() {
  kyImage* image = rendererTestImage;
  const glTable_t& gl = glActiveTable;
  if (!image || !gl.glBegin || (image->type != TT_2D && image->type != TT_RECT)) {
    return;
  }
  const int w = image->uploadWidth, h = image->uploadHeight;
  const renderCrop_t& frame = renderSystemBackend.GetBaseCrop();
  if (w < 1 || h < 1 || frame.width < 1 || frame.height < 1) {
    return;
  }
  const float side = static_cast<float>(w > h ? w : h);
  const float halfWidth = (static_cast<float>(frame.height) / frame.width) * (w * 0.25f / side);
  const float top = h * 0.25f / side * 2.0f;
  // Rectangle textures are addressed in texels.
  const float s = image->type == TT_RECT ? static_cast<float>(w) : 1.0f;
  const float t = image->type == TT_RECT ? static_cast<float>(h) : 1.0f;
  const GLenum target = image->type == TT_RECT ? GL_TEXTURE_RECTANGLE_ARB : GL_TEXTURE_2D;

  gl.glViewport(frame.x, frame.y, frame.width, frame.height);
  gl.glMatrixMode(GL_PROJECTION);
  gl.glPushMatrix();
  gl.glLoadIdentity();
  gl.glOrtho(0, 1, 0, 1, -1, 1);
  gl.glMatrixMode(GL_MODELVIEW);
  gl.glLoadIdentity();
  gl.glEnable(GL_BLEND);
  gl.glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  gl.glEnable(GL_DEPTH_TEST);
  gl.glDepthFunc(GL_ALWAYS);
  // Left off afterwards, as the view drawing leaves it.
  gl.glDisable(GL_SCISSOR_TEST);
  gl.glColor4f(1, 1, 1, 1);
  GL_SelectTexture(0);
  gl.glEnable(target);
  gl.glBindTexture(target, image->texnum);
  gl.glBegin(GL_QUADS);
  gl.glTexCoord2f(0, t);
  gl.glVertex2f(0.5f - halfWidth, 0);
  gl.glTexCoord2f(0, 0);
  gl.glVertex2f(0.5f - halfWidth, top);
  gl.glTexCoord2f(s, 0);
  gl.glVertex2f(0.5f + halfWidth, top);
  gl.glTexCoord2f(s, t);
  gl.glVertex2f(0.5f + halfWidth, 0);
  gl.glEnd();
  gl.glDisable(target);
  gl.glDepthFunc(GL_LEQUAL);
  gl.glDisable(GL_DEPTH_TEST);
  gl.glDisable(GL_BLEND);
  gl.glMatrixMode(GL_PROJECTION);
  gl.glPopMatrix();
  gl.glMatrixMode(GL_MODELVIEW);
  // The binds above went around the texture-unit cache.
  GL_ForgetTextureState();
}
