// The render system's calls into the GUI model, and the back end's handlers of the 2D and crop
// commands.
#include "renderer/system/GuiModelBridge.h"

#include "renderer/backend/BackEnd.h"
#include "renderer/backend/DebugTools.h"
#include "renderer/backend/RenderSystemBackend.h"
#include "renderer/gui/GuiModel.h"

namespace {

// The frame size travels in the command: the main thread may already be in the next frame.
void BeginFrameCrops(const renderCommand_t& command) {
  renderSystemBackend.ResetRenderCrop(command.beginFrame.width, command.beginFrame.height);
}
void Crop(const renderCommand_t& c) { renderSystemBackend.CropRenderSize(c.crop.width, c.crop.height, c.crop.powerOfTwo); }
void UnCrop(const renderCommand_t&) { renderSystemBackend.UnCrop(); }
void CopyRender(const renderCommand_t& c) {
  renderSystemBackend.CopyRender(c.copyRender.image, c.copyRender.cubeFace, c.copyRender.copyKind,
                                 c.copyRender.guiByteCount);
}
// Every full-screen sequence still unread, over the breaks of scenes that were not rendered: a
// frame without 3D scenes has nothing else that would consume the later ones.
void DrawGuiModel(const renderCommand_t& c) {
  zuGuiModel* model = c.drawGuiModel.guiModel;
  while (model && model->GetReadPosition() < model->GetReadSize()) {
    const int before = model->GetReadPosition();
    model->EmitFullScreenToBreak();
    if (model->GetReadPosition() == before) {
      break;
    }
  }
  // The frame's last 2D: the test image goes over everything.
  RB_TestImage();
}

}  // namespace

zuGuiModel* R_CreateGuiModel() {
  renderSystemBackend.Init();
  RB_SetCommandHandler(RC_COPY_RENDER, CopyRender);
  RB_SetCommandHandler(RC_BEGIN_FRAME, BeginFrameCrops);
  RB_SetCommandHandler(RC_DRAW_GUI_MODEL, DrawGuiModel);
  RB_SetCommandHandler(RC_CROP_RENDER, Crop);
  RB_SetCommandHandler(RC_UNCROP, UnCrop);
  return R_GetGuiModel();
}

void R_DestroyGuiModel(zuGuiModel*) {
  for (int code : {RC_COPY_RENDER, RC_BEGIN_FRAME, RC_DRAW_GUI_MODEL, RC_CROP_RENDER, RC_UNCROP}) {
    RB_SetCommandHandler(code, nullptr);
  }
}

void R_GuiModelClear(zuGuiModel* model) {
  if (model) model->Clear();
}

void R_GuiModelSwapBuffers(zuGuiModel* model) {
  if (model) model->SwapBuffers();
}

int R_GuiModelByteCount(const zuGuiModel* model) { return model ? model->GetCommandBufferSize() : 0; }
