// A surface given by a grid of control points of at most maxWidth by maxHeight.
#pragma once

#include "corelib/geometry/Surface.h"

class kySurface_Patch : public kySurface {
public:
  kySurface_Patch();
  kySurface_Patch(int maxPatchWidth, int maxPatchHeight);
  ~kySurface_Patch() override;

  // A width or height below 1 or above the maximum is a fatal error; existing vertices stay.
  void SetSize(int patchWidth, int patchHeight);
  int GetWidth() const { return width; }
  int GetHeight() const { return height; }
  int GetMaxWidth() const { return maxWidth; }
  int GetMaxHeight() const { return maxHeight; }
  bool IsExpanded() const { return expanded; }

protected:
  int width = 0;
  int height = 0;
  int maxWidth = 0;
  int maxHeight = 0;
  bool expanded = false;
};
