// The back-end command lists and the back end's run over a finished one.
#include "renderer/backend/BackEnd.h"
#include "renderer/Image.h"

#include <GL/gl.h>

#include <cstdarg>
#include <cstdio>

#include "corelib/host/3DContext.h"
#include "corelib/host/Common.h"
#include "corelib/host/GLTable.h"
#include "corelib/host/Sys.h"
#include "renderer/RenderSystem.h"
#include "renderer/frontend/FrameMemory.h"
#include "renderer/backend/DebugTools.h"
#include "renderer/backend/DrawPasses.h"
#include "renderer/backend/DrawView.h"
#include "renderer/backend/FrameBuffer.h"
#include "renderer/backend/RenderSystemBackend.h"
#include "renderer/gui/GuiModel.h"
#include "renderer/backend/GLState.h"
#include "renderer/system/FrameSettings.h"
#include "renderer/system/RenderCVars.h"

static bool warnedFullHalf = false;
static backEndObserver_t observer = nullptr;
static int lastSwapMsec = 0;
static int last3DViewTime = 0;

renderCommand_t* R_AllocBackEndCommand(int code) {
  if (!frameData) {
    return nullptr;
  }
  int half = frameData->activeCommandList;
  if (frameData->numCommands[half] >= MAX_RENDER_COMMANDS) {
    if (!warnedFullHalf) {
      warnedFullHalf = true;
      common->Warning("R_AllocBackEndCommand: more than %d commands in one frame, command %d dropped",
                      MAX_RENDER_COMMANDS, code);
    }
    return nullptr;
  }
  renderCommand_t* command = &frameData->commands[half][frameData->numCommands[half]++];
  command->commandId = code;
  return command;
}

int R_BackEndHalf() { return frameData ? frameData->activeCommandList ^ 1 : 0; }

void R_ToggleFrameData() {
  warnedFullHalf = false;
  if (!frameData) {
    return;
  }
  frameData->activeCommandList ^= 1;
  frameData->numCommands[frameData->activeCommandList] = 0;
}

void RB_SetCommandObserver(backEndObserver_t o) { observer = o; }

backEndTiming_t rbTiming = {};

int RB_LastRunMsec() { return rbTiming.msec; }
int RB_LastSwapMsec() { return lastSwapMsec; }
int RB_Last3DViewTime() { return last3DViewTime; }

namespace {

// The optional clear of command 3, as the frame's settings decided it.
void ClearFrame(const renderCommand_t& command) {
  const renderFrameSettings_t& settings = R_FrameSettings();
  if (!settings.clear || !glActiveTable.glClear) {
    return;
  }
  const float* rgb = settings.clearColor;
  glActiveTable.glClearColor(rgb[0], rgb[1], rgb[2], 1.0f);
  // The last view's scissor would otherwise cut the clear.
  glActiveTable.glScissor(0, 0, command.setBuffer.width, command.setBuffer.height);
  glActiveTable.glClear(GL_COLOR_BUFFER_BIT);
}

// Every full-screen sequence still unread, over the breaks of scenes that were not rendered: a
// frame without 3D scenes has nothing else that would consume the later ones. World sequences no
// scene took are passed over, never drawn as 2D.
void DrawGuiModel(zuGuiModel* model) {
  while (model && model->GetReadPosition() < model->GetReadSize()) {
    const int before = model->GetReadPosition();
    model->EmitFullScreenToBreak();
    if (model->GetReadPosition() == before) {
      break;
    }
  }
}

void ExecuteCommand(const renderCommand_t& command) {
  switch (command.commandId) {
    case BECMD_NOP:
      break;
    case BECMD_DRAW_VIEW:
      if (const viewDef_t* view = command.drawView.viewDef) {
        if (!view->is2DGui) {
          last3DViewTime = view->renderView.time;
        }
        RB_DrawView(view);
      }
      break;
    case BECMD_COPY_RENDER:
      RB_CopyRenderPayload(command);
      break;
    case BECMD_SET_BUFFER:
      // Images bound from here on are stamped with this frame; the size is the one this frame
      // began with, whatever frame the main thread has gone on to.
      rbState.frameCount = command.setBuffer.frameCount;
      rbState.frameWidth = command.setBuffer.width;
      rbState.frameHeight = command.setBuffer.height;
      renderSystemBackend.ResetRenderCrop(command.setBuffer.width, command.setBuffer.height);
      ClearFrame(command);
      break;
    case BECMD_SWAP_BUFFERS:
      lastSwapMsec = RB_PresentFrame();
      break;
    case BECMD_SET_FRAME_BUFFER:
      rbState.currentFrameBuffer = command.setFrameBuffer.frameBuffer;
      if (rbState.currentFrameBuffer) {
        rbState.currentFrameBuffer->Bind();
      } else {
        frameBufferManager.BindDefault();
      }
      break;
    case BECMD_RENDER_SCENE:
      if (command.renderScene.view) {
        last3DViewTime = command.renderScene.view->time;
        if (command.renderScene.world) {
          command.renderScene.world->RenderScene(*command.renderScene.view);
        }
      }
      break;
    case BECMD_DRAW_GUI_MODEL:
      DrawGuiModel(command.drawGuiModel.guiModel);
      break;
    case BECMD_CROP_RENDER:
      renderSystemBackend.CropRenderSize(command.crop.width, command.crop.height, command.crop.powerOfTwo);
      break;
    case BECMD_UNCROP:
      renderSystemBackend.UnCrop();
      break;
    default:
      common->Error("RB_ExecuteBackEndCommands: bad commandId");
  }
}

}  // namespace

void RB_CopyRenderPayload(const renderCommand_t& command) {
  renderSystemBackend.CopyRender(command.copyRender.image, command.copyRender.cubeFace, command.copyRender.copyKind,
                                 command.copyRender.guiByteCount);
}

int RB_PresentFrame() {
  if (r_showImages.GetInteger() != 0) {
    RB_ShowImages();
  }
  if (r_finish.GetBool() && glActiveTable.glFinish) {
    glActiveTable.glFinish();
  }
  const int start = Sys_Milliseconds();
  if (context3D && !r_frontBuffer.GetBool() && !rbState.currentFrameBuffer) {
    context3D->SwapBuffers();
  }
  return Sys_Milliseconds() - start;
}

void GL_FogModeExp() {
  if (glActiveTable.glFogi) {
    glActiveTable.glFogi(GL_FOG_MODE, GL_EXP);
  }
}

void RB_WriteLogRemark(const char* fmt, ...) {
  FILE* log = renderSystem ? renderSystem->GetGLLogFile() : nullptr;
  if (!log) {
    return;
  }
  fputs("// ", log);
  va_list args;
  va_start(args, fmt);
  vfprintf(log, fmt, args);
  va_end(args);
}

void RB_ExecuteBackEndCommands() {
  if (!frameData) {
    return;
  }
  const int half = R_BackEndHalf();
  const int count = frameData->numCommands[half];
  if (count == 0) {
    return;
  }
  rbTiming.startMsec = Sys_Milliseconds();
  // Background image reads that finished since the last run are uploaded first.
  if (imageManager) {
    imageManager->CompleteBackgroundImageLoads();
  }
  for (int i = 0; i < count; i++) {
    const renderCommand_t& command = frameData->commands[half][i];
    ExecuteCommand(command);
    if (observer) {
      observer(command);
    }
  }
  frameData->numCommands[half] = 0;
  if (imageManager) {
    imageManager->UnbindCurrentUnit();
  }
  // The stage times of the frame's views, printed once a frame.
  if (r_showBackendSpeeds.GetBool()) {
    RB_PrintBackEndSpeeds();
  }
  rbTiming.endMsec = Sys_Milliseconds();
  rbTiming.msec = rbTiming.endMsec - rbTiming.startMsec;
}
