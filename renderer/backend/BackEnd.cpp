// The back-end run over a finished half of the frame data, and the frame memory.
#include "renderer/backend/BackEnd.h"
#include "renderer/Image.h"

#include <cstring>

#include "corelib/host/3DContext.h"
#include "corelib/host/Common.h"
#include "corelib/host/GLTable.h"
#include "corelib/host/Sys.h"
#include "corelib/memory/Heap.h"
#include "renderer/RenderSystem.h"

frameData_t frameData;

static bool warnedFullHalf = false;
static backEndHandler_t handlers[RC_NUM_CODES];

enum { EXECUTED_KEPT = 256 };
static int executed[EXECUTED_KEPT];
static int numExecuted = 0;
static int lastRunMsec = 0;
static int lastSwapMsec = 0;

renderCommand_t* R_AllocBackEndCommand(int code) {
  int half = frameData.current;
  if (frameData.numCommands[half] >= MAX_RENDER_COMMANDS) {
    if (!warnedFullHalf) {
      warnedFullHalf = true;
      common->Warning("R_AllocBackEndCommand: more than %d commands in one frame, command %d dropped",
                      MAX_RENDER_COMMANDS, code);
    }
    return nullptr;
  }
  renderCommand_t* command = &frameData.commands[half][frameData.numCommands[half]++];
  command->commandId = code;
  return command;
}

void R_ToggleFrameData() {
  frameData.current ^= 1;
  frameData.numCommands[frameData.current] = 0;
  warnedFullHalf = false;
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

static void ClearFrame(const renderCommand_t& command) {
  if (!glActiveTable.glClear) {
    return;
  }
  glActiveTable.glViewport(0, 0, command.beginFrame.width, command.beginFrame.height);
  glActiveTable.glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glActiveTable.glClear(0x4000 | 0x0100 | 0x0400);  // colour, depth, stencil
}

static void SwapFrame() {
  int start = Sys_Milliseconds();
  if (context3D) {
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
  int half = R_BackEndHalf();
  int count = frameData.numCommands[half];
  frameData.numCommands[half] = 0;
  for (int i = 0; i < count; i++) {
    const renderCommand_t& command = frameData.commands[half][i];
    int code = command.commandId;
    if (code < 0 || code >= RC_NUM_CODES) {
      common->Error("RB_ExecuteBackEndCommands: bad commandId");
    }
    if (numExecuted < EXECUTED_KEPT) {
      executed[numExecuted++] = code;
    }
    if (code == RC_BEGIN_FRAME) {
      ClearFrame(command);
    } else if (code == RC_SWAP_BUFFERS) {
      SwapFrame();
    }
    if (handlers[code]) {
      handlers[code](command);
    }
  }
  lastRunMsec = Sys_Milliseconds() - start;
}

// Frame memory: one block, rewound at every frame's end. Requests are rounded up to 16 bytes.
static const int FRAME_MEMORY_SIZE = 4 << 20;
static uint8_t* frameMemory = nullptr;
static int frameMemoryUsed = 0;
static int frameMemoryPeak = 0;

void R_InitFrameData() {
  R_ShutdownFrameData();
  frameMemory = static_cast<uint8_t*>(Mem_AllocAligned(FRAME_MEMORY_SIZE, 16));
  if (!frameMemory) {
    common->FatalError("R_InitFrameData: Mem_Alloc() failed");
  }
  frameMemoryUsed = 0;
  memset(&frameData, 0, sizeof(frameData));
}

void R_ShutdownFrameData() {
  Mem_FreeAligned(frameMemory);
  frameMemory = nullptr;
  frameMemoryUsed = 0;
}

void* R_FrameAlloc(int bytes, const char* file, int line) {
  int rounded = (bytes + 15) & ~15;
  if (!frameMemory || bytes < 0 || rounded > FRAME_MEMORY_SIZE - frameMemoryUsed) {
    common->FatalError("R_FrameAlloc ran out of memory: %d bytes (%s:%d)", bytes, file ? file : "", line);
  }
  void* block = frameMemory + frameMemoryUsed;
  frameMemoryUsed += rounded;
  return block;
}

void* R_ClearedFrameAlloc(int bytes) {
  void* block = R_FrameAlloc(bytes, __FILE__, __LINE__);
  memset(block, 0, bytes);
  return block;
}

int R_FrameDataInUse() { return frameMemoryUsed; }
int R_FrameDataPeak() { return frameMemoryPeak; }

void R_ResetFrameData() {
  if (frameMemoryUsed > frameMemoryPeak) {
    frameMemoryPeak = frameMemoryUsed;
  }
  frameMemoryUsed = 0;
}
