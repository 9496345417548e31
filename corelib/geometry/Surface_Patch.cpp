// Sizing of a patch surface's control grid.
#include "corelib/geometry/Surface_Patch.h"

#include <cstdint>

#include "corelib/Lib.h"
#include "framework/Common.h"

kySurface_Patch::kySurface_Patch() = default;

kySurface_Patch::kySurface_Patch(int maxPatchWidth, int maxPatchHeight) : maxWidth(maxPatchWidth), maxHeight(maxPatchHeight) {
  int64_t count = static_cast<int64_t>(maxPatchWidth) * maxPatchHeight;
  if (maxPatchWidth > 0 && maxPatchHeight > 0 && count <= 0x7FFFFFFF) {
    verts.SetNum(static_cast<int>(count));
  }
}

kySurface_Patch::~kySurface_Patch() {}

void kySurface_Patch::SetSize(int patchWidth, int patchHeight) {
  if (patchWidth < 1 || patchWidth > maxWidth) {
    kyLib::common->FatalError("kySurface_Patch::SetSize: invalid patchWidth");
  }
  if (patchHeight < 1 || patchHeight > maxHeight) {
    kyLib::common->FatalError("kySurface_Patch::SetSize: invalid patchHeight");
  }
  width = patchWidth;
  height = patchHeight;
  if (verts.Num() < width * height) {
    verts.SetNum(width * height);
  }
}
