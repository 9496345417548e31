// The renderer's helpers for other modules.
#include <gtest/gtest.h>

#include <cstdint>

#include "renderer/RenderSystem.h"
#include "renderer/backend/BackEnd.h"
#include "renderer/frontend/FrameMemory.h"
#include "renderer/system/RenderSystemUtilities.h"
#include "renderer/world/RenderEffectLocal.h"

namespace {

struct Counted : woOwnedObject {
  explicit Counted(int& deaths) : deaths(deaths) {}
  ~Counted() override { deaths++; }
  int& deaths;
};

}  // namespace

TEST(RenderUtilities, ClearedAlignedBlocksFrameMemoryAndDeletion) {
  for (int bytes : {1, 17, 4096}) {
    uint8_t* block = static_cast<uint8_t*>(renderSystemUtilities->AllocClearedAligned(bytes));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
    for (int i = 0; i < bytes; i++) {
      ASSERT_EQ(block[i], 0) << i;
    }
    renderSystemUtilities->FreeAligned(block);
  }
  R_InitFrameData();
  void* a = renderSystemUtilities->FrameAlloc(3);
  void* b = renderSystemUtilities->FrameAlloc(3);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 16, 0u);
  EXPECT_EQ(static_cast<uint8_t*>(b) - static_cast<uint8_t*>(a), 16);
  renderSystemUtilities->ResetFrameData();
  EXPECT_EQ(renderSystemUtilities->FrameAlloc(3), a);
  R_ShutdownFrameData();

  int deaths = 0;
  renderSystemUtilities->DeleteObject(new Counted(deaths));
  EXPECT_EQ(deaths, 1);
  renderSystemUtilities->DeleteObject(nullptr);
  // An effect def destroys the object it owns.
  woRenderEffectLocal* def = new woRenderEffectLocal;
  def->ownedObject = new Counted(deaths);
  delete def;
  EXPECT_EQ(deaths, 2);
}
