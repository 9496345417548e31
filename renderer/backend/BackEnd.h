// The back-end commands the front end queues into the two command lists of the frame data
// (renderer/frontend/FrameMemory.h), and the back end's run over the list the front end is not
// filling. Until the GL back end exists the run clears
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

// The next record of the list being filled with its code set; main thread only. Null, with a
// warning once a frame, when the list already holds MAX_RENDER_COMMANDS records, and null without
// frame data.
renderCommand_t* R_AllocBackEndCommand(int code);
// The list the back end runs next.
int R_BackEndHalf();
// Starts the next frame's list: the list just filled becomes the back end's.
void R_ToggleFrameData();

// Runs the back end's list in order and empties it; a code outside 0..9 is the error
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
// The time (milliseconds) of the last 3D view the back end rendered, 0 before the first; the 2D
// drawn over it runs its material expressions at that time. Back-end thread.
int RB_Last3DViewTime();

