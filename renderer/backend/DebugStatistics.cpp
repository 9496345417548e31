// The debug displays that measure the view: light and shadow depth complexity counted in the
// stencil buffer, texture memory by category, the game and render frame timings, the gamma test
// patterns, the test image and the raw depth buffer.
#include <GL/gl.h>

#include <cstdint>
#include <vector>

#include "corelib/containers/List.h"
#include "corelib/host/Common.h"
#include "corelib/host/GLTable.h"
#include "renderer/Image.h"
#include "renderer/backend/DebugDisplays.h"
#include "renderer/backend/DrawPrimitives.h"
#include "renderer/backend/DrawStages.h"
#include "renderer/backend/DrawView.h"
#include "renderer/backend/GLState.h"
#include "renderer/backend/RenderSystemBackend.h"
#include "renderer/backend/VertexCache.h"
#include "renderer/system/RenderCVars.h"
#include "renderer/system/RenderSystemLocal.h"
#include "renderer/trisurf/TriSurface.h"

namespace {

// Indexed by the stencil count, from 0 black to 5 magenta. Counts of 6 and above have no entry and
// keep the white that RB_ShowStencilCounts clears the window to.
const float stencilColors[6][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 1, 1}, {1, 0, 1}};

// The window, where the stencil statistics read.
void WindowSize(int& w, int& h) {
  const renderCrop_t& frame = renderSystemBackend.GetBaseCrop();
  w = frame.width;
  h = frame.height;
}

// A polygon over the whole view in eye space, drawn through the view's projection with nothing
// else on.
void FullScreenPolygon() {
  const glTable_t& gl = glActiveTable;
  // The attribute and matrix stacks give the caller back everything switched off here. The stencil
  // test is deliberately left alone, since the caller's glStencilFunc decides which pixels the
  // polygon colours.
  gl.glPushAttrib(GL_ALL_ATTRIB_BITS);
  gl.glPushMatrix();
  gl.glLoadIdentity();
  gl.glDisable(GL_TEXTURE_2D);
  gl.glDisable(GL_DEPTH_TEST);
  gl.glDisable(GL_CULL_FACE);
  gl.glDisable(GL_SCISSOR_TEST);
  gl.glBegin(GL_POLYGON);
  // At a distance of 10 a half width of 20 reaches a slope of 2 to each side, which fills a
  // symmetric perspective view of up to about 126 degrees.
  gl.glVertex3f(-20, -20, -10);
  gl.glVertex3f(20, -20, -10);
  gl.glVertex3f(20, 20, -10);
  gl.glVertex3f(-20, 20, -10);
  gl.glEnd();
  gl.glPopMatrix();
  gl.glPopAttrib();
}

void BindDefaultImage() {
  if (imageManager && imageManager->defaultImage) imageManager->defaultImage->Bind();
}

// The two counting displays walk the light chains themselves, so the matrix and scissor are set
// again for each surface, whatever was drawn before it.
void SurfaceSpaceAndScissor(const drawSurf_t* s) {
  const glTable_t& gl = glActiveTable;
  const viewDef_t* view = rbState.drawnView;
  if (s->space) {
    gl.glLoadMatrixf(s->space->modelViewMatrix);
    rbState.currentSpace = s->space;
  }
  if (view && r_useScissor.GetBool()) {
    const kyScreenRect& vp = view->viewport;
    const kyScreenRect& r = s->scissor;
    // The surface rectangle is relative to the viewport and includes its last pixel, hence the +
    // 1: x1 = 10 and x2 = 19 give a width of 10.
    gl.glScissor(vp.x1 + r.x1, vp.y1 + r.y1, r.x2 + 1 - r.x1, r.y2 + 1 - r.y1);
    rbState.activeScissor = r;
  }
}

void CountingStencil(bool countDepthFail) {
  const glTable_t& gl = glActiveTable;
  // glClear obeys the stencil mask, so all eight bits must be writable before the buffer is
  // cleared to zero.
  gl.glStencilMask(255);
  gl.glClearStencil(0);
  gl.glClear(GL_STENCIL_BUFFER_BIT);
  gl.glEnable(GL_STENCIL_TEST);
  // A fragment that passes the depth test always adds one, and one that fails it adds one only
  // when countDepthFail is set. GL_INCR stops at the largest value instead of wrapping to zero.
  gl.glStencilOp(GL_KEEP, countDepthFail ? GL_INCR : GL_KEEP, GL_INCR);
  gl.glStencilFunc(GL_ALWAYS, 1, 255);
}


// Rows 64 * block to 64 * block + 63 of a 512-wide picture in four grey bands of 128 columns:
// clamp(bias + 64 x 1.5^band).
void GreyBands(std::vector<uint8_t>& image, int channels, int bias, int block) {
  for (int b = 0; b < 4; b++) {
    // With a bias of 0 the bands are 64, 96, 144 and 216; with -40 they are 24, 56, 104 and 176.
    // The clamp keeps the later byte cast from wrapping.
    int level = static_cast<int>(bias + 64.0 * (b == 0 ? 1.0 : b == 1 ? 1.5 : b == 2 ? 2.25 : 3.375));
    level = level < 0 ? 0 : (level > 255 ? 255 : level);
    for (int row = 64 * block; row < 64 * block + 64; row++) {
      for (int col = 128 * b; col < 128 * b + 128; col++) {
        uint8_t* p = &image[(static_cast<size_t>(row) * 512 + col) * channels];
        p[0] = p[1] = p[2] = static_cast<uint8_t>(level);
      }
    }
  }
}

}  // namespace

// Must be paired with RB_EndOverlay, because it leaves one matrix pushed on the projection stack
// and one on the modelview stack. It ends in modelview mode.
void RB_BeginOverlay(double left, double right, double bottom, double top, double zNear, double zFar) {
  const glTable_t& gl = glActiveTable;
  GL_State(GLSTATE_SRCBLEND_SRC_ALPHA | GLSTATE_DSTBLEND_ONE_MINUS_SRC_ALPHA | GLSTATE_DEPTHFUNC_ALWAYS);
  if (imageManager) imageManager->UnbindCurrentUnit();
  gl.glDisable(GL_DEPTH_TEST);
  gl.glMatrixMode(GL_PROJECTION);
  gl.glPushMatrix();
  gl.glLoadIdentity();
  gl.glOrtho(left, right, bottom, top, zNear, zFar);
  gl.glMatrixMode(GL_MODELVIEW);
  gl.glPushMatrix();
  gl.glLoadIdentity();
}

void RB_EndOverlay() {
  const glTable_t& gl = glActiveTable;
  // The modelview matrix is popped first because that mode is still current from RB_BeginOverlay.
  // The function ends in modelview mode again, which the later matrix loads rely on.
  gl.glPopMatrix();
  gl.glMatrixMode(GL_PROJECTION);
  gl.glPopMatrix();
  gl.glMatrixMode(GL_MODELVIEW);
  gl.glEnable(GL_DEPTH_TEST);
  // The overlay replaced the modelview matrix without recording a space, so no space may be taken
  // as the loaded one.
  rbState.currentSpace = nullptr;
}

void RB_ShowStencilCounts() {
  const glTable_t& gl = glActiveTable;
  // Flat colours: no program, no blend.
  GL_State(GLSTATE_DEPTHFUNC_ALWAYS);
  gl.glClearColor(1, 1, 1, 1);
  gl.glDisable(GL_SCISSOR_TEST);
  gl.glClear(GL_COLOR_BUFFER_BIT);
  // Keeping the stencil in all three cases means the colouring passes don't alter the counts, so
  // RB_PrintOverdraw can still read them afterwards.
  gl.glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
  for (int v = 0; v < 6; v++) {
    gl.glColor3fv(stencilColors[v]);
    gl.glStencilFunc(GL_EQUAL, v, 255);
    FullScreenPolygon();
  }
  gl.glStencilFunc(GL_ALWAYS, 0, 255);
}

void RB_PrintOverdraw() {
  int w, h;
  WindowSize(w, h);
  if (w < 1 || h < 1) return;
  std::vector<uint8_t> stencil(static_cast<size_t>(w) * static_cast<size_t>(h));
  // One byte per pixel makes rows of any length. With the default alignment of 4, a width of 1023
  // would be padded to 1024 bytes a row and the read would run past the vector.
  glActiveTable.glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glActiveTable.glReadPixels(0, 0, w, h, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, stencil.data());
  double sum = 0.0;
  for (uint8_t v : stencil) sum += v;
  // The average is taken over the whole window, so pixels that nothing touched pull it down. Half
  // the window at 2 and half at 0 prints 1.0.
  common->Printf("overdraw: %5.1f\n", sum / (static_cast<double>(w) * h));
}

void RB_ShowLightCount() {
  const int m = r_showLightCount.GetInteger();
  const viewDef_t* view = rbState.drawnView;
  if (m == 0 || !view) return;
  const glTable_t& gl = glActiveTable;
  // With an equal depth test only the fragments at the depth already stored pass, so mode 1 counts
  // interactions on visible surfaces. Modes 2 and up also count the hidden ones through the depth
  // fail operation, and modes above 2 print the average.
  GL_State(GLSTATE_DEPTHFUNC_EQUAL);
  gl.glLoadMatrixf(view->worldEntity.modelViewMatrix);
  CountingStencil(m >= 2);
  BindDefaultImage();
  for (const viewLight_t* vl = view->viewLights; vl; vl = vl->next) {
    for (const drawSurf_t* chain : {vl->interactions, vl->directInteractions}) {
      for (const drawSurf_t* s = chain; s; s = s->nextOnLight) {
        const triSurface_t* tri = s->geo;
        if (!tri || !tri->ambientCache || !vertexCache) continue;
        SurfaceSpaceAndScissor(s);
        gl.glVertexPointer(3, GL_FLOAT, sizeof(kyDrawVert), vertexCache->Position(tri->ambientCache));
        // The vertex pointer was set here directly, so the record of the bound vertex cache no
        // longer applies.
        rbState.currentVertexCache = nullptr;
        RB_DrawIndexedCounted(tri);
      }
    }
  }
  RB_ShowStencilCounts();
  if (m > 2) RB_PrintOverdraw();
  gl.glDisable(GL_STENCIL_TEST);
  GL_State(GLSTATE_DEPTHFUNC_ALWAYS);
}

void RB_ShowShadowCount() {
  const int m = r_showShadowCount.GetInteger();
  const viewDef_t* view = rbState.drawnView;
  if (m == 0 || !view) return;
  const glTable_t& gl = glActiveTable;
  GL_State(GLSTATE_DEPTHFUNC_ALWAYS);
  // Each shadow volume fragment counts, whether it passes or fails the depth test, and both faces
  // are drawn. The result is the full fill cost and not the visible part.
  CountingStencil(true);
  BindDefaultImage();
  GL_Cull(CT_TWO_SIDED);
  for (const viewLight_t* vl = view->viewLights; vl; vl = vl->next) {
    for (const drawSurf_t* chain : {vl->shadows, vl->directShadows}) {
      for (const drawSurf_t* s = chain; s; s = s->nextOnLight) {
        const triSurface_t* tri = s->geo;
        if (!tri || !tri->shadowCache || !vertexCache) continue;
        // A volume whose index count without caps equals its whole index count is taken as turbo.
        // Mode 3 keeps only those, mode 4 only the others, and modes 1 and 2 keep both.
        const bool turbo = tri->numShadowIndexesNoCaps == tri->numIndexes;
        if ((m == 3 && !turbo) || (m == 4 && turbo)) continue;
        SurfaceSpaceAndScissor(s);
        // Shadow vertexes are four packed floats, so the stride is 16 bytes and w goes to GL along
        // with the position.
        gl.glVertexPointer(4, GL_FLOAT, 16, vertexCache->Position(tri->shadowCache));
        rbState.currentVertexCache = nullptr;
        RB_DrawIndexedCounted(tri);
      }
    }
  }
  RB_ShowStencilCounts();
  if (m == 2) common->Printf("all shadows ");
  if (m == 3) common->Printf("turboShadows ");
  if (m == 4) common->Printf("static shadows ");
  if (m > 1) RB_PrintOverdraw();
  gl.glDisable(GL_STENCIL_TEST);
  GL_Cull(CT_FRONT_SIDED);
}

void RB_ShowTextureMemory() {
  const int m = r_showTextureMemory.GetInteger();
  if (m == 0 || !imageManager) return;
  const glTable_t& gl = glActiveTable;
  // Left is 1 and right is 0, so x grows towards the left edge and y grows downwards. The bars
  // from x = 0 to 0.2 therefore stand at the right edge, and the total at 0.99 starts at the left.
  RB_BeginOverlay(1, 0, 1, 0, -1, 1);
  kyList<imageCategory_t> categories;
  const float total = imageManager->ComputeImageUsageByCategory(categories);
  const kyMat3 axis(0, 0, 1, 1, 0, 0, 0, -1, 0);
  float y = 0.0f;
  for (int i = 0; i < categories.Num(); i++) {
    const imageCategory_t& c = categories[i];
    // Slivers too thin to see are skipped without advancing y, so the bars stay stacked without
    // gaps. The total still includes them.
    if (c.value < 0.002f) continue;
    gl.glColor4f(c.colour[0], c.colour[1], c.colour[2], 0.5f);
    gl.glBegin(GL_QUADS);
    gl.glVertex2f(0, y);
    gl.glVertex2f(0, y + c.value);
    gl.glVertex2f(0.2f, y + c.value);
    gl.glVertex2f(0.2f, y);
    gl.glEnd();
    RB_DrawVectorText(c.name.c_str(), kyVec3(0.2f, y + c.value - 0.001f, 0), 0.0007f, kyVec4(0, 0, 0, 1), axis, 0);
    y += c.value;
  }
  char text[64];
  snprintf(text, sizeof(text), "Total Usage: %f", total / 1048576.0f);
  RB_DrawVectorText(text, kyVec3(0.99f, 0.1f, 0), 0.0008f, kyVec4(1, 1, 1, 1), axis, 0);
  RB_EndOverlay();
}

void RB_ShowFrameTimings() {
  const glTable_t& gl = glActiveTable;
  RB_BeginOverlay(0, 640, 480, 0, 0, 1);
  const auto& game = renderSystemLocal.gameTimings;
  const auto& render = renderSystemLocal.renderTimings;
  int g[6], r[6];
  // The stamps are a ring of 1024 entries. Clearing the low bit of the counter and adding 1001
  // modulo 1024 starts 23 entries back: a counter of 2000 gives 953. The render ring starts 24
  // back, at 952.
  const int gStart = ((game.counter.load() & ~1) + 1001) & 1023;
  const int rStart = ((render.counter.load() & ~1) + 1000) & 1023;
  for (int i = 0; i < 6; i++) {
    g[i] = game.stamps[(gStart + i) & 1023];
    r[i] = render.stamps[(rStart + i) & 1023];
  }
  // Both rows share this origin so they can be compared. The second render pair starts at x = 16 *
  // 5 = 80, and one unit of time is five units of the 640 wide overlay.
  const int base = r[2] - 16;
  auto x = [base](int t) { return static_cast<float>((t - base) * 5); };
  auto bars = [&](const int* t, float lineTop, float barTop) {
    // The stamps are taken in pairs: a tick marks the first of each pair and the bar runs from the
    // first to the second.
    for (int i = 0; i < 6; i += 2) {
      gl.glBegin(GL_LINES);
      gl.glVertex2f(x(t[i]), lineTop);
      gl.glVertex2f(x(t[i]), lineTop + 20);
      gl.glEnd();
      gl.glBegin(GL_QUADS);
      gl.glVertex2f(x(t[i]), barTop);
      gl.glVertex2f(x(t[i + 1]), barTop);
      gl.glVertex2f(x(t[i + 1]), barTop + 10);
      gl.glVertex2f(x(t[i]), barTop + 10);
      gl.glEnd();
    }
  };
  gl.glColor4f(1, 0, 0, 1);
  bars(g, 95, 100);
  gl.glColor4f(0, 1, 0, 1);
  bars(r, 195, 200);
  RB_EndOverlay();
}

void RB_TestGamma() {
  std::vector<uint8_t> image(512 * 512 * 4, 0);
  for (int c = 0; c < 8; c++) {
    for (int b = 0; b < 4; b++) {
      for (int row = 64 * c; row < 64 * c + 64; row++) {
        for (int col = 128 * b; col < 128 * b + 128; col++) {
          int v = 32 + 64 * b;
          // The first 32 rows of a block are a flat 32 + 64b, the other 32 a checkerboard of 64b
          // and 64b + 63. For b = 1 that is 96 beside a mix of 64 and 127, whose mean is 95.5.
          if (row - 64 * c >= 32) v = ((row + col) & 1) ? 64 * b : 64 * b + 63;
          uint8_t* p = &image[(static_cast<size_t>(row) * 512 + col) * 4];
          for (int k = 0; k < 3; k++) {
            // The bits of c choose the channels, so c = 5 fills red and blue. Block 0 has no bits
            // set and would stay black, and GreyBands replaces it below.
            if (c & (1 << k)) p[k] = static_cast<uint8_t>(v);
          }
        }
      }
    }
  }
  GreyBands(image, 4, 0, 0);
  RB_DrawPixelsAtViewCorner(512, 512, GL_RGBA, image.data(), 0.01f);
}

void RB_TestGammaBias() {
  std::vector<uint8_t> image(512 * 512 * 3, 0);
  // The bias runs from -40 in the first block to 30 in the last, in steps of 10.
  for (int k = 0; k < 8; k++) GreyBands(image, 3, -40 + 10 * k, k);
  glActiveTable.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  RB_DrawPixelsAtViewCorner(512, 512, GL_RGB, image.data(), 0.01f);
}

void RB_ShowDepthBuffer() {
  if (!r_showDepth.GetBool()) return;
  int w, h;
  WindowSize(w, h);
  if (w < 1 || h < 1) return;
  // One four-byte float per pixel takes exactly the room of one RGBA pixel, so the vector can be
  // drawn without conversion.
  std::vector<float> depth(static_cast<size_t>(w) * static_cast<size_t>(h));
  glActiveTable.glReadPixels(0, 0, w, h, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
  // The float bits shown as colour bytes, as the raw buffer holds them.
  RB_DrawPixelsAtViewCorner(w, h, GL_RGBA, depth.data(), 0.0f);
}
