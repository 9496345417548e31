// The back-end command lists and the back end's run over a finished one.
#include "renderer/backend/BackEnd.h"
#include "renderer/Image.h"


#include "corelib/host/3DContext.h"
#include "corelib/host/Common.h"
#include "corelib/host/GLTable.h"
#include "corelib/host/Sys.h"
#include "renderer/RenderSystem.h"
#include "renderer/frontend/FrameMemory.h"
#include "renderer/backend/DrawView.h"
#include "renderer/backend/GLState.h"
#include "renderer/system/RenderCVars.h"

static bool warnedFullHalf = false;
static backEndHandler_t handlers[RC_NUM_CODES];

enum { EXECUTED_KEPT = 256 };
static int executed[EXECUTED_KEPT];
static int numExecuted = 0;
static int lastRunMsec = 0;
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

void RB_SetCommandHandler(int code, backEndHandler_t handler) {
  if (code >= 0 && code < RC_NUM_CODES) {
    handlers[code] = handler;
  }
}

int RB_NumExecutedCommands() { return numExecuted; }
int RB_ExecutedCommand(int index) { return index >= 0 && index < numExecuted ? executed[index] : -1; }
void RB_ClearExecutedCommands() { numExecuted = 0; }
int RB_LastRunMsec() { return lastRunMsec; }
int RB_LastSwapMsec() { return lastSwapMsec; }
int RB_Last3DViewTime() { return last3DViewTime; }

static void ClearFrame(const renderCommand_t& command) {
  if (!glActiveTable.glClear) {
    return;
  }
  glActiveTable.glViewport(0, 0, command.beginFrame.width, command.beginFrame.height);
  glActiveTable.glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glActiveTable.glClear(0x4000 | 0x0100 | 0x0400);  // colour, depth, stencil
}

// The frame is shown: every image drawn over it first under r_showImages, the driver finished
// under r_finish; nothing is swapped while drawing goes to the front buffer or a frame buffer.
static void SwapFrame() {
  if (r_showImages.GetInteger() != 0) {
    RB_ShowImages();
  }
  if (r_finish.GetBool() && glActiveTable.glFinish) {
    glActiveTable.glFinish();
  }
  int start = Sys_Milliseconds();
  if (context3D && !r_frontBuffer.GetBool() && !glState.currentFrameBuffer) {
    context3D->SwapBuffers();
  }
  lastSwapMsec = Sys_Milliseconds() - start;
}

void RB_ExecuteBackEndCommands() {
  int start = Sys_Milliseconds();
  // Background image reads that finished since the last run are uploaded first.
  if (imageManager) {
    imageManager->CompleteBackgroundImageLoads();
  }
  if (!frameData) {
    lastRunMsec = Sys_Milliseconds() - start;
    return;
  }
  int half = R_BackEndHalf();
  int count = frameData->numCommands[half];
  frameData->numCommands[half] = 0;
  for (int i = 0; i < count; i++) {
    const renderCommand_t& command = frameData->commands[half][i];
    int code = command.commandId;
    if (code < 0 || code >= RC_NUM_CODES) {
      common->Error("RB_ExecuteBackEndCommands: bad commandId");
    }
    if (numExecuted < EXECUTED_KEPT) {
      executed[numExecuted++] = code;
    }
    if (code == RC_BEGIN_FRAME) {
      // Images bound from here on are stamped with this frame; the size is the one this frame began
      // with, whatever frame the main thread has gone on to.
      glState.frameCount = command.beginFrame.frameCount;
      glState.frameWidth = command.beginFrame.width;
      glState.frameHeight = command.beginFrame.height;
      ClearFrame(command);
    } else if (code == RC_SWAP_BUFFERS) {
      SwapFrame();
    } else if (code == RC_SET_FRAME_BUFFER) {
      glState.currentFrameBuffer = command.setFrameBuffer.frameBuffer;
    } else if (code == RC_RENDER_SCENE && command.renderScene.view) {
      last3DViewTime = command.renderScene.view->time;
    } else if (code == RC_DRAW_VIEW && command.drawView.viewDef && !command.drawView.viewDef->is2DGui) {
      last3DViewTime = command.drawView.viewDef->renderView.time;
    }
    if (handlers[code]) {
      handlers[code](command);
    }
  }
  lastRunMsec = Sys_Milliseconds() - start;
}
