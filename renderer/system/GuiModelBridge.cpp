// The render system's calls into the GUI model.
#include "renderer/system/GuiModelBridge.h"

#include "renderer/backend/RenderSystemBackend.h"
#include "renderer/gui/GuiModel.h"

// Forwards the frame's calls to the GUI model, initialising the back end before the model is
// fetched; a null model is skipped and counts as zero bytes.
zuGuiModel* R_CreateGuiModel() {
  renderSystemBackend.Init();
  return R_GetGuiModel();
}

void R_GuiModelClear(zuGuiModel* model) {
  if (model) model->Clear();
}

void R_GuiModelSwapBuffers(zuGuiModel* model) {
  if (model) model->SwapBuffers();
}

int R_GuiModelByteCount(const zuGuiModel* model) { return model ? model->GetCommandBufferSize() : 0; }
