// The back end's stack of render crops: window rectangles in pixels (origin lower left) that the
// back end draws into, and the mapping of virtual 640 x 480 rectangles into the current one. Used
// only by the thread that runs the back end.
#pragma once

#include "renderer/backend/DrawView.h"

class kyImage;

struct renderCrop_t {
  int x, y, width, height;
};

class zuRenderSystemBackend {
public:
  static constexpr int MAX_RENDER_CROPS = 8;

  void Init();
  // The window alone, then the r_screenFraction crop when that is not 100.
  void ResetRenderCrop(int windowWidth, int windowHeight);
  // The same at the render system's frame size (back-end command 3).
  void ResetRenderCrops();
  // While width and height are set, the window's crop is that size moved by the offset (a tile of
  // a screenshot larger than the window); 0, 0 ends it.
  void SetTiling(int width, int height, int offsetX, int offsetY);
  // Pushes a crop of width x height virtual units (a ninth crop is refused with a warning).
  void CropRenderSize(int width, int height, bool powerOfTwo);
  // Pops the top crop; the window's own crop stays (a pop of it is refused with a warning).
  void UnCrop();
  void ViewportForRenderView(const renderView_t& view, kyScreenRect& out) const;
  // Draws the 2D recorded up to guiByteCount, then copies the current crop into the image:
  // cubeFace >= 0 into that face, else copyKind 0 colour, 1 depth.
  void CopyRender(kyImage* image, int cubeFace, int copyKind, int guiByteCount);

  const renderCrop_t& GetCurrentCrop() const { return renderCrops[currentRenderCrop]; }
  // The whole frame: the window, or the picture a tiled screenshot moves under it.
  const renderCrop_t& GetBaseCrop() const { return renderCrops[0]; }
  int GetCurrentCropIndex() const { return currentRenderCrop; }

private:
  renderCrop_t renderCrops[MAX_RENDER_CROPS] = {};
  int currentRenderCrop = 0;
  int tiledWidth = 0, tiledHeight = 0;
  int tileOffsetX = 0, tileOffsetY = 0;
};

extern zuRenderSystemBackend renderSystemBackend;
