// What the render system's frame asks of the 2D command buffer (the GUI model). Until the GUI model
// exists these do nothing and no model is made; the 2D drawing issue fills them in.
#pragma once

class zuGuiModel;

zuGuiModel* R_CreateGuiModel();
// Empties the write buffer at the start of a frame.
void R_GuiModelClear(zuGuiModel* model);
// Hands the frame's 2D drawing to the back end.
void R_GuiModelSwapBuffers(zuGuiModel* model);
// Bytes recorded so far this frame (a capture copies the 2D drawn up to this point).
int R_GuiModelByteCount(const zuGuiModel* model);
