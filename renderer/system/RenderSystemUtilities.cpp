// The renderer's helpers for other modules.
#include "renderer/system/RenderSystemUtilities.h"

#include <cstring>

#include "corelib/memory/Heap.h"
#include "renderer/RenderSystem.h"
#include "renderer/backend/BackEnd.h"
#include "renderer/frontend/FrameMemory.h"
#include "renderer/world/RenderEffectLocal.h"

void* zuRenderSystemUtilities::FrameAlloc(int bytes) { return R_FrameAlloc(bytes, "renderer/RenderUtilities", 76); }

void zuRenderSystemUtilities::ResetFrameData() { R_ResetFrameData(); }

void zuRenderSystemUtilities::DeleteObject(woOwnedObject* object) { delete object; }

void* zuRenderSystemUtilities::AllocClearedAligned(int bytes) {
  void* block = Mem_AllocAligned(bytes, 16);
  if (block) {
    memset(block, 0, bytes);
  }
  return block;
}

void zuRenderSystemUtilities::FreeAligned(void* pointer) { Mem_FreeAligned(pointer); }

namespace {
class zuRenderSystemUtilitiesLocal final : public zuRenderSystemUtilities {};
zuRenderSystemUtilitiesLocal utilitiesLocal;
}  // namespace

zuRenderSystemUtilities* renderSystemUtilities = &utilitiesLocal;
