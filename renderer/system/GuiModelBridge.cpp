// The render system's calls into the GUI model, before the GUI model exists.
#include "renderer/system/GuiModelBridge.h"

zuGuiModel* R_CreateGuiModel() { return nullptr; }
void R_DestroyGuiModel(zuGuiModel*) {}
void R_GuiModelClear(zuGuiModel*) {}
void R_GuiModelSwapBuffers(zuGuiModel*) {}
int R_GuiModelByteCount(const zuGuiModel*) { return 0; }
