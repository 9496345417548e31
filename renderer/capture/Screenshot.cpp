// Screenshots and the "screenshot" command.
#include "renderer/capture/Screenshot.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "corelib/Lib.h"
#include "corelib/host/3DContext.h"
#include "corelib/host/CVar.h"
#include "corelib/host/CVarSystem.h"
#include "corelib/host/Common.h"
#include "corelib/host/FileSystem.h"
#include "corelib/host/GLTable.h"
#include "corelib/parse/CmdArgs.h"
#include "framework/console/Console.h"
#include "framework/filesystem/SafePath.h"
#include "framework/session/Session.h"
#include "renderer/Image.h"
#include "renderer/RenderSystem.h"
#include "renderer/backend/FrameBuffer.h"
#include "renderer/backend/RenderSystemBackend.h"
#include "renderer/gui/GuiModel.h"
#include "renderer/image/process/ImageProcess.h"
#include "renderer/system/RenderCVars.h"
#include "renderer/system/RenderSystemLocal.h"
#include "renderer/world/RenderWorldLocal.h"

namespace {

// Draws pictures of any permitted size, tile by tile, and writes them as TGA files, for the
// "screenshot" command and for other capture code. R_TakeScreenshot checks the request, stops the
// render thread, lets R_CaptureTiles fill the pixels once or once per blend, then adds the header,
// reorders the channels and writes the file. While this runs it changes shared renderer state,
// namely the default frame buffer, tiling, size override, scissoring and jitter, and each of these
// has to be reset before normal frames resume. The whole sequence runs on the calling thread and
// returns when the file has been written or has failed.
constexpr GLenum SS_RGBA = 0x1908;
constexpr GLenum SS_UNSIGNED_BYTE = 0x1401;
constexpr GLenum SS_PACK_ALIGNMENT = 0x0D05;
constexpr GLenum SS_SCISSOR_TEST = 0x0C11;

// Holds the last number handed out, so the next search starts after it instead of at 1.
int screenshotCounter = 0;
bool screenshotInProgress = false;

}  // namespace

// If either dimension is unusable, both are taken again from the video mode, each with its own
// fallback. The results are therefore always positive, which the tile loops need to advance.
void R_GetWindowSize(int& width, int& height) {
  width = renderSystem->GetScreenWidth();
  height = renderSystem->GetScreenHeight();
  if (width <= 0 || height <= 0) {
    const videoModeParms_t* parms = context3D ? context3D->GetVideoModeParms() : nullptr;
    width = parms && parms->width > 0 ? parms->width : 640;
    height = parms && parms->height > 0 ? parms->height : 480;
  }
}

// Fills the 18-byte TGA header for uncompressed true colour (type 2) with 32 bits per pixel. Sizes
// are stored low byte first: 1920 becomes 128 and 7, as 7 * 256 + 128 = 1920. Byte 17 stays 0,
// which puts the first row at the bottom, the order in which glReadPixels delivers rows.
void R_ScreenshotHeader(uint8_t header[18], int width, int height) {
  memset(header, 0, 18);
  header[2] = 2;
  header[12] = static_cast<uint8_t>(width & 255);
  header[13] = static_cast<uint8_t>(width >> 8);
  header[14] = static_cast<uint8_t>(height & 255);
  header[15] = static_cast<uint8_t>(height >> 8);
  header[16] = 32;
}

// The off-screen buffer starts every tile cleared, as the window does at its begin-frame command.
static void ClearFrameBuffer(zuFrameBuffer* frameBuffer) {
  const glTable_t& gl = glActiveTable;
  frameBuffer->Bind();
  if (!gl.glClear) return;
  // glClear respects the scissor rectangle, so one left over from earlier drawing would leave part
  // of the buffer uncleared.
  gl.glDisable(SS_SCISSOR_TEST);
  gl.glViewport(0, 0, frameBuffer->GetParms().width, frameBuffer->GetParms().height);
  gl.glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  gl.glClear(0x4000 | 0x0100 | 0x0400);  // colour, depth, stencil
}

// Fills rgba, which must hold width * height * 4 bytes, with rows from the bottom up. Each tile
// redraws the whole scene shifted by its offset. A 2000 x 1000 picture with 800 x 600 tiles takes
// three columns and two rows, and the last tile contributes only 400 x 400 pixels.
void R_CaptureTiles(int width, int height, uint8_t* rgba, const renderView_t* view) {
  int windowWidth = 0, windowHeight = 0;
  R_GetWindowSize(windowWidth, windowHeight);
  // These are the raw sizes, without the fallback of R_GetWindowSize, because they are handed back
  // to RestoreFrameSize at the end.
  const int frameWidth = renderSystem->GetScreenWidth(), frameHeight = renderSystem->GetScreenHeight();
  zuFrameBuffer* offscreen = renderSystem->GetDefaultFrameBuffer();
  const int tileWidth = offscreen ? offscreen->GetParms().width : windowWidth;
  const int tileHeight = offscreen ? offscreen->GetParms().height : windowHeight;
  std::vector<uint8_t> tile(static_cast<size_t>(tileWidth * 4 + 12) * tileHeight);
  const int savedScissor = r_useScissor.GetInteger();
  r_useScissor.SetInteger(0);
  // Every frame of the capture is drawn at the tile's size, whatever size the screen update asks.
  renderSystemLocal.SetSizeOverride(tileWidth, tileHeight);
  const glTable_t& gl = glActiveTable;
  for (int x = 0; x < width; x += tileWidth) {
    for (int y = 0; y < height; y += tileHeight) {
      renderSystemBackend.SetTiling(width, height, -x, -y);
      if (offscreen) ClearFrameBuffer(offscreen);
      // A given view is drawn alone in the last scene world. Without one the session draws its
      // normal screen, and without a session an empty frame is drawn, so there is still something
      // to read back.
      if (view) {
        renderSystem->BeginFrame(tileWidth, tileHeight);
        renderSystem->SetFrameBuffer(renderSystem->GetDefaultFrameBuffer());
        if (kyRenderWorld* world = static_cast<kyRenderWorld*>(renderSystemLocal.GetLastSceneWorld())) {
          world->QueueRenderScene(*view);
        }
        renderSystem->EndFrame(false);
      } else if (gameSession) {
        gameSession->UpdateScreen(false);
      } else {
        renderSystem->BeginFrame(tileWidth, tileHeight);
        renderSystem->SetFrameBuffer(renderSystem->GetDefaultFrameBuffer());
        renderSystem->EndFrame(false);
      }
      const int w = std::min(tileWidth, width - x);
      const int h = std::min(tileHeight, height - y);
      if (gl.glReadPixels) {
        // Drawing the frame may have left another buffer bound, and glReadPixels reads from
        // whichever one is bound.
        if (offscreen) offscreen->Bind();
        gl.glPixelStorei(SS_PACK_ALIGNMENT, 1);
        gl.glReadPixels(0, 0, w, h, SS_RGBA, SS_UNSIGNED_BYTE, tile.data());
        gl.glPixelStorei(SS_PACK_ALIGNMENT, 4);
      }
      for (int row = 0; row < h; row++) {
        // The read packed its rows w pixels wide, not tileWidth, so the source step is w * 4 even
        // for a narrow tile at the right edge. The target step is the full picture's width.
        memcpy(rgba + (static_cast<size_t>(y + row) * width + x) * 4, tile.data() + static_cast<size_t>(row) * w * 4,
               static_cast<size_t>(w) * 4);
      }
    }
  }
  renderSystemBackend.SetTiling(0, 0, 0, 0);
  renderSystemLocal.SetSizeOverride(0, 0);
  renderSystemLocal.RestoreFrameSize(frameWidth, frameHeight);
  r_useScissor.SetInteger(savedScissor);
}

bool R_TakeScreenshot(int width, int height, const char* fileName, int blends, const renderView_t* view,
                      bool useOffscreen, bool mirror) {
  // Header fields are 16 bits and the buffer is sized in int: refuse what either cannot hold.
  if (width < 1 || height < 1 || width > SCREENSHOT_MAX_SIDE || height > SCREENSHOT_MAX_SIDE) {
    kyLib::common->Warning("screenshot size %d x %d is outside 1..%d", width, height, SCREENSHOT_MAX_SIDE);
    return false;
  }
  if (!fileName || !IsSafeRelativePath(fileName)) {
    kyLib::common->Warning("screenshot: bad file name '%s'", fileName ? fileName : "");
    return false;
  }
  // Both refusals come before this point, so they have nothing to undo. From here on the function
  // must run to its end, where UpdateRenderThreadState is called.
  renderSystem->StopRenderThread();
  screenshotInProgress = true;
  // A picture larger than the window is drawn in one piece off screen when the driver can; a
  // refused buffer leaves the tiles in the window.
  zuFrameBuffer* offscreen = nullptr;
  int windowWidth = 0, windowHeight = 0;
  R_GetWindowSize(windowWidth, windowHeight);
  if (useOffscreen && (windowWidth < width || windowHeight < height)) {
    const frameBufferParms_t parms = {width, height, FBF_RGBA8, FBF_DEPTH24, FBF_STENCIL8, 0, false, false, TR_CLAMP};
    offscreen = frameBufferManager.RequestFrameBuffer("_screenshotBuffer", parms);
  }
  renderSystem->SetDefaultFrameBuffer(offscreen);
  const size_t pixels = static_cast<size_t>(width) * height;
  // Header and pixels share one block so that a single write produces the whole file.
  std::vector<uint8_t> buffer(18 + pixels * 4, 0);
  uint8_t* rgba = buffer.data() + 18;
  if (blends < 2) {
    R_CaptureTiles(width, height, rgba, view);
  } else {
    std::vector<uint16_t> sum(pixels * 4, 0);
    // Jitter is on only while the blends are captured, so that the passes differ and their average
    // smooths edges.
    r_jitter.SetInteger(1);
    for (int b = 0; b < blends; b++) {
      R_CaptureTiles(width, height, rgba, view);
      for (size_t i = 0; i < pixels * 4; i++) sum[i] = static_cast<uint16_t>(sum[i] + rgba[i]);
    }
    // The division drops the remainder: values of 10 and 11 over two blends give 21 / 2 = 10.
    for (size_t i = 0; i < pixels * 4; i++) rgba[i] = static_cast<uint8_t>(sum[i] / blends);
    r_jitter.SetInteger(0);
  }
  R_ScreenshotHeader(buffer.data(), width, height);
  for (size_t i = 0; i < pixels; i++) {
    // TGA stores blue first while the capture delivers red first. Alpha stays in place.
    std::swap(rgba[i * 4], rgba[i * 4 + 2]);
  }
  if (mirror) {
    R_HorizontalFlip(rgba, width, height);
  }
  const int size = static_cast<int>(buffer.size());
  // Without a file system the result is -1, which can never equal size, so the function reports
  // failure just as it does for a short write.
  const int written = kyLib::fileSystem ? kyLib::fileSystem->WriteFile(fileName, buffer.data(), size, "fs_userpath") : -1;
  // Assigning an empty vector frees the pixels now instead of at the end of the function. The size
  // had to be taken before this, since the return value still needs it.
  buffer = std::vector<uint8_t>();
  screenshotInProgress = false;
  if (offscreen) {
    // The window's buffer is bound first, so the off-screen one is no longer in use when it is
    // released.
    frameBufferManager.BindDefault();
    frameBufferManager.ReleaseFrameBuffer(offscreen);
    // The copies the frames made were sized for the off-screen buffer.
    for (const char* name : {"_scratch", "_scratch2", "_currentRender", "_currentDepth"}) {
      if (kyImage* image = imageManager ? imageManager->GetImage(name) : nullptr) {
        image->Reload(false, true);
      }
    }
  }
  renderSystem->SetDefaultFrameBuffer(nullptr);
  renderSystem->UpdateRenderThreadState();
  return written == size;
}

bool kyRenderSystemLocal::TakeScreenshot(int width, int height, const char* fileName, int blends, renderView_t* view,
                                         bool useOffscreen, bool mirror) {
  return R_TakeScreenshot(width, height, fileName, blends, view, useOffscreen, mirror);
}

// Counts up before testing, so a counter of 0 first tries 00001, and a counter of 41 tries
// base00042.tga. On success the counter keeps the number found; after 99998 the function returns
// false. It only looks for a free name and does not create the file.
bool R_NextScreenshotName(int& counter, const char* base, kyStr& name) {
  for (counter++; counter <= 99998; counter++) {
    int digits[5];
    int rest = counter;
    for (int i = 4; i >= 0; i--) {
      digits[i] = rest % 10;
      rest /= 10;
    }
    name.Format("%s%i%i%i%i%i.tga", base, digits[0], digits[1], digits[2], digits[3], digits[4]);
    // Called without a buffer, ReadFile serves as a test of length: a file with content is taken,
    // while a missing or empty one leaves the name free. Without a file system the first name is
    // accepted.
    if (!kyLib::fileSystem || kyLib::fileSystem->ReadFile(name.c_str(), nullptr) <= 0) {
      return true;
    }
  }
  return false;
}

// The number of arguments selects the form: none or one keeps the window's size, two or three set
// it. Only a name given by the user skips the numbering.
void R_Screenshot_f(const kyCmdArgs& args) {
  int width = 0, height = 0, blends = 1;
  R_GetWindowSize(width, height);
  kyStr name;
  bool numbered = true;
  switch (args.Argc()) {
    case 1:
      break;
    case 2:
      name = args.Argv(1);
      numbered = false;
      break;
    case 3:
      width = atoi(args.Argv(1));
      height = atoi(args.Argv(2));
      break;
    case 4:
      width = atoi(args.Argv(1));
      height = atoi(args.Argv(2));
      blends = atoi(args.Argv(3));
      // At 256 blends the largest channel sum is 256 * 255 = 65280, which still fits the 16-bit
      // sums in R_TakeScreenshot. Zero, negative or unreadable counts become 1.
      blends = blends > 0 ? (blends > 256 ? 256 : blends) : 1;
      break;
    default:
      kyLib::common->Printf(
          "usage: screenshot\n       screenshot <filename>\n       screenshot <width> <height>\n       screenshot "
          "<width> <height> <blends>\n");
      return;
  }
  if (numbered && !R_NextScreenshotName(screenshotCounter, "screenshots/shot", name)) {
    kyLib::common->Printf("screenshot: no free screenshot name is left\n");
    return;
  }
  if (!IsSafeRelativePath(name.c_str())) {
    kyLib::common->Printf("screenshot: '%s' is not a file name inside the user path\n", name.c_str());
    return;
  }
  // An open console would otherwise be drawn into the picture when the session updates the screen.
  if (console && console->Active()) {
    console->Close();
  }
  const bool offscreen = r_useOffscreenScreenshotBuffer.GetBool();
  renderView_t view = {};
  // With the off-screen setting on, or with no last view, a null view is passed and the session's
  // whole screen is captured. Otherwise only the 3D view is redrawn.
  const bool primary = !offscreen && renderSystemLocal.GetLastSceneView(view);
  if (R_TakeScreenshot(width, height, name.c_str(), blends, primary ? &view : nullptr, offscreen, false)) {
    kyLib::common->Printf("Wrote %s\n", name.c_str());
  } else {
    kyLib::common->Printf("Failed to write %s\n", name.c_str());
  }
}

bool R_ScreenshotInProgress() { return screenshotInProgress; }
