// The back-end commands the front end queues into the two command lists of the frame data
// (renderer/frontend/FrameMemory.h), and the back end's run over the list the front end is not
// filling.
#pragma once

#include <cstdint>

#include "corelib/Defines.h"
#include "renderer/RenderWorld.h"

class kyImage;
class kyRenderWorld;
class zuFrameBuffer;
class zuGuiModel;
struct viewDef_t;

enum renderCommandCode_t {
  BECMD_NOP = 0,
  BECMD_DRAW_VIEW = 1,
  BECMD_COPY_RENDER = 2,
  BECMD_SET_BUFFER = 3,
  BECMD_SWAP_BUFFERS = 4,
  BECMD_SET_FRAME_BUFFER = 5,
  BECMD_RENDER_SCENE = 6,
  BECMD_DRAW_GUI_MODEL = 7,
  BECMD_CROP_RENDER = 8,
  BECMD_UNCROP = 9,
  BECMD_NUM_CODES = 10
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
    } setBuffer;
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

// Runs the back end's list (the one the front end is not filling) in order and empties it: views,
// copies, the frame's set-up and optional clear (r_clear), swaps, frame buffers, scenes, the GUI
// model's full-screen 2D and the render crops. An empty list returns at once and records no time;
// a code outside 0..9 is the error "RB_ExecuteBackEndCommands: bad commandId". Back-end thread.
void RB_ExecuteBackEndCommands();
// Called with every command the back end ran, right after it (null: none); lets tools and tests
// see the order of a frame's commands and what each left behind.
typedef void (*backEndObserver_t)(const renderCommand_t& command);
void RB_SetCommandObserver(backEndObserver_t observer);

// Shows the frame: the image grid first under r_showImages, glFinish under r_finish, then the
// window's buffers swapped unless drawing goes to the front buffer or a frame buffer is bound;
// the milliseconds spent in the swap.
int RB_PresentFrame();
// Exponential fog in the fixed-function pipeline.
void GL_FogModeExp();
// "// " and the formatted text into the GL call log while it is open.
void RB_WriteLogRemark(const char* fmt, ...) KY_PRINTF_FMT(1, 2);
// A copy command's four values handed to the crop stack's copy.
void RB_CopyRenderPayload(const renderCommand_t& command);

// When the last back-end run that had commands started and ended (Sys_Milliseconds) and how long
// it took; an empty list leaves them as they were.
struct backEndTiming_t {
  int32_t startMsec;
  int32_t endMsec;
  int32_t msec;
};
extern backEndTiming_t rbTiming;

// Milliseconds of the last back-end run that had commands, and of the last buffer swap.
int RB_LastRunMsec();
int RB_LastSwapMsec();
// The time (milliseconds) of the last 3D view the back end rendered, 0 before the first; the 2D
// drawn over it runs its material expressions at that time. Back-end thread.
int RB_Last3DViewTime();
