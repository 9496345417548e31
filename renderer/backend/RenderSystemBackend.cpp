// The back end's crop stack and render copies.
#include "renderer/backend/RenderSystemBackend.h"

#include <cmath>

#include "corelib/Lib.h"
#include "corelib/host/CVar.h"
#include "corelib/host/Common.h"
#include "renderer/Image.h"
#include "renderer/RenderSystem.h"
#include "renderer/gui/GuiModel.h"
#include "renderer/system/RenderCVars.h"


// Maintains a stack of render crops, maps views given in 640 by 480 units to pixels of the current
// crop, and copies that crop into images. Slot 0 holds the window or the tiled picture and has to
// be set by a reset before anything is cropped. CropRenderSize measures against the current crop
// and pushes the result, UnCrop pops it, and CopyRender reads the top.
zuRenderSystemBackend renderSystemBackend;

void zuRenderSystemBackend::Init() {
  for (renderCrop_t& c : renderCrops) {
    c = renderCrop_t{0, 0, 0, 0};
  }
  currentRenderCrop = 0;
}

void zuRenderSystemBackend::ResetRenderCrops() {
  ResetRenderCrop(renderSystem ? renderSystem->GetScreenWidth() : 0, renderSystem ? renderSystem->GetScreenHeight() : 0);
}

void zuRenderSystemBackend::SetTiling(int width, int height, int offsetX, int offsetY) {
  tiledWidth = width;
  tiledHeight = height;
  tileOffsetX = offsetX;
  tileOffsetY = offsetY;
}

void zuRenderSystemBackend::ResetRenderCrop(int windowWidth, int windowHeight) {
  // A screenshot larger than the window draws the whole picture shifted under the window, tile by tile.
  if (tiledWidth > 0 && tiledHeight > 0) {
    renderCrops[0] = renderCrop_t{tileOffsetX, tileOffsetY, tiledWidth, tiledHeight};
  } else {
    renderCrops[0] = renderCrop_t{0, 0, windowWidth, windowHeight};
  }
  currentRenderCrop = 0;
  const int fraction = r_screenFraction.GetInteger();
  if (fraction != 100) {
    // Slot 0 keeps the full size and the reduced one goes on top: 50 percent asks for 320 by 240
    // units, which in a 1280 by 720 window is a crop of 640 by 360.
    CropRenderSize(fraction * 640 / 100, fraction * 480 / 100, false);
  }
}

void zuRenderSystemBackend::ViewportForRenderView(const renderView_t& view, kyScreenRect& out) const {
  const renderCrop_t& r = renderCrops[currentRenderCrop];
  const float sx = r.width / 640.0f;
  const float sy = r.height / 480.0f;
  out.x1 = static_cast<int16_t>(static_cast<int>(r.x + view.x * sx));
  out.x2 = static_cast<int16_t>(r.x + static_cast<int>(std::floor((view.x + view.width) * sx + 0.5f)) - 1);
  // View y runs down from the top and the rectangle's y up from the bottom, with both edges
  // inclusive. In a 1280 by 960 crop at the origin, the upper half view (height 240) gives y1 =
  // 960 - 480 = 480 and y2 = 959.
  out.y1 = static_cast<int16_t>((r.y + r.height) - static_cast<int>(std::floor((view.y + view.height) * sy + 0.5f)));
  out.y2 = static_cast<int16_t>((r.y + r.height) - static_cast<int>(std::floor(view.y * sy + 0.5f)) - 1);
}

static int LargestPowerOfTwoAtMost(int v) {
  if (v < 1) {
    return 0;
  }
  int p = 1;
  // Comparing with half of v keeps p from overflowing; 640 gives 512.
  while (p <= v / 2) {
    p <<= 1;
  }
  return p;
}

void zuRenderSystemBackend::CropRenderSize(int width, int height, bool powerOfTwo) {
  renderView_t view = {};
  view.x = 0;
  view.y = 0;
  view.width = width;
  view.height = height;
  kyScreenRect rect{};
  ViewportForRenderView(view, rect);
  int w = rect.x2 - rect.x1 + 1;
  int h = rect.y2 - rect.y1 + 1;
  if (powerOfTwo) {
    w = LargestPowerOfTwoAtMost(w);
    h = LargestPowerOfTwoAtMost(h);
  }
  // The frame is the window's crop; a zero-sized frame would never stop halving.
  const int frameWidth = renderCrops[0].width, frameHeight = renderCrops[0].height;
  // Oversized crops are halved, not clamped, and each side on its own: 1000 in a frame of 800
  // becomes 500.
  while (w > frameWidth && w > 0) {
    w >>= 1;
  }
  while (h > frameHeight && h > 0) {
    h >>= 1;
  }
  // The render thread must not stop the program over a game's unbalanced crops: warn and skip.
  if (currentRenderCrop >= MAX_RENDER_CROPS - 1) {
    kyLib::common->Warning("zuRenderSystemBackend::CropRenderSize: currentRenderCrop == MAX_RENDER_CROPS");
    return;
  }
  currentRenderCrop++;
  // The new crop starts at 0, 0 whatever the origin of the one below it.
  renderCrops[currentRenderCrop] = renderCrop_t{0, 0, w, h};
}

void zuRenderSystemBackend::UnCrop() {
  if (currentRenderCrop < 1) {
    kyLib::common->Warning("zuRenderSystemBackend::UnCrop: currentRenderCrop < 1");
    return;
  }
  currentRenderCrop--;
}

void zuRenderSystemBackend::CopyRender(kyImage* image, int cubeFace, int copyKind, int guiByteCount) {
  // The GUI model is flushed before the skip test, so it is emitted even when copying is turned
  // off.
  if (zuGuiModel* model = R_GetGuiModel()) {
    model->EmitFullScreen(guiByteCount);
  }
  if (r_skipCopyTexture.GetBool()) {
    return;
  }
  if (!image) {
    kyLib::common->Warning("CopyRender with null image");
    return;
  }
  const renderCrop_t& r = renderCrops[currentRenderCrop];
  // A cube face takes precedence over copyKind; without one, kinds other than 0 and 1 copy
  // nothing.
  if (cubeFace >= 0) {
    image->CopyFramebufferCubeFace(r.x, r.y, r.width, r.height, cubeFace);
  } else if (copyKind == 0) {
    image->CopyFramebuffer(r.x, r.y, r.width, r.height, false);
  } else if (copyKind == 1) {
    image->CopyDepthBuffer(r.x, r.y, r.width, r.height);
  }
}
