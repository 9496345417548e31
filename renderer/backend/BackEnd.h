// The back-end commands the front end queues into the two halves of the frame data, and the back
// end's run over the half the front end is not filling. Until the GL back end exists the run clears
// and swaps for real, hands the other codes to whatever handler a subsystem installed for them and
// notes every code it ran, so tests and tools can read the order back.
#pragma once

#include <cstdint>

#include "renderer/RenderWorld.h"

class kyImage;
class kyRenderWorld;
class zuFrameBuffer;
class zuGuiModel;
struct viewDef_t;

enum renderCommandCode_t {
  RC_NOP = 0,
  RC_DRAW_VIEW = 1,
  RC_COPY_RENDER = 2,
  RC_BEGIN_FRAME = 3,
  RC_SWAP_BUFFERS = 4,
  RC_SET_FRAME_BUFFER = 5,
  RC_RENDER_SCENE = 6,
  RC_DRAW_GUI_MODEL = 7,
  RC_CROP_RENDER = 8,
  RC_UNCROP = 9,
  RC_NUM_CODES = 10
};

// One back-end command: its code and the payload of that code.
struct renderCommand_t {
  int32_t commandId;
  union {
    struct {
      viewDef_t* viewDef;
    } drawView;
    struct {
      kyImage* image;
      int32_t cubeFace;  // -1: not a face
      int32_t copyKind;  // 0 colour, 1 depth
      int32_t guiByteCount;
    } copyRender;
    struct {
      int32_t frameCount;
      // The frame's size: the back end reads it here, since the main thread may already have
      // begun the next frame while a render thread draws this one.
      int32_t width, height;
    } beginFrame;
    struct {
      zuFrameBuffer* frameBuffer;  // null: the window's
    } setFrameBuffer;
    struct {
      kyRenderWorld* world;
      renderView_t* view;  // points at the copy below
      renderView_t viewCopy;
    } renderScene;
    struct {
      zuGuiModel* guiModel;
    } drawGuiModel;
    struct {
      int32_t width, height;  // 640 x 480 units
      bool powerOfTwo;
    } crop;
  };
};

enum { MAX_RENDER_COMMANDS = 128 };

// The double-buffered command lists: the main thread fills `current`, the back end runs the other.
struct frameData_t {
  renderCommand_t commands[2][MAX_RENDER_COMMANDS];
  int32_t numCommands[2];
  int32_t current;
};
extern frameData_t frameData;

// The next record of the current half with its code set; main thread only. Null, with a warning
// once a frame, when the half already holds MAX_RENDER_COMMANDS records.
renderCommand_t* R_AllocBackEndCommand(int code);
// The half the back end runs next.
inline int R_BackEndHalf() { return frameData.current ^ 1; }
// Starts the next frame's half: the half just filled becomes the back end's.
void R_ToggleFrameData();

// Runs the back end's half in order and empties it; a code outside 0..9 is the error
// "RB_ExecuteBackEndCommands: bad commandId".
void RB_ExecuteBackEndCommands();
// A subsystem's own behaviour for one code (the crop stack, the GUI model, scene rendering);
// null restores the stand-in's. Clear (3) and swap (4) run their GL before the handler.
typedef void (*backEndHandler_t)(const renderCommand_t& command);
void RB_SetCommandHandler(int code, backEndHandler_t handler);

// The codes the back end ran since the last RB_ClearExecutedCommands (at most 256 kept).
int RB_NumExecutedCommands();
int RB_ExecutedCommand(int index);
void RB_ClearExecutedCommands();
// Milliseconds of the last back-end run and of the last buffer swap.
int RB_LastRunMsec();
int RB_LastSwapMsec();

// Frame memory: 16-byte-aligned blocks valid until the end of the frame. A request past the frame's
// capacity is a fatal error.
void R_InitFrameData();
void R_ShutdownFrameData();
void* R_FrameAlloc(int bytes, const char* file = "", int line = 0);
void* R_ClearedFrameAlloc(int bytes);
// Bytes in use this frame and the peak of any frame.
int R_FrameDataInUse();
int R_FrameDataPeak();
