// Frame-rate measurement of the primary view and the graphics information report.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "corelib/Lib.h"
#include "corelib/host/3DContext.h"
#include "corelib/host/CVarSystem.h"
#include "corelib/host/Common.h"
#include "corelib/host/GLTable.h"
#include "corelib/host/Sys.h"
#include "corelib/parse/CmdArgs.h"
#include "renderer/RenderSystem.h"
#include "renderer/system/RenderSystemLocal.h"
#include "renderer/world/RenderWorldLocal.h"
#include "renderer/RenderWorld.h"
#include "renderer/capture/Benchmarks.h"
#include "renderer/capture/Screenshot.h"
#include "renderer/system/RenderCVars.h"
#include "renderer/backend/VertexCache.h"

namespace {

// Redraws the last primary view repeatedly to time it, and prints a report on the graphics driver,
// display and renderer settings. Both benchmark commands fetch that view, then time it as it is,
// with r_singleTriangle set and with r_skipRenderContext set, so the results can be compared. Each
// timed frame passes through RenderFrame, which waits for the GPU before the millisecond clock is
// read. The console variables are shared with the whole renderer, so a pass has to switch its own
// off before the next one starts.
void SetCVar(const char* name, int value) {
  if (kyLib::cvarSystem) kyLib::cvarSystem->SetCVarInteger(name, value);
}
int CVarInt(const char* name) { return kyLib::cvarSystem ? kyLib::cvarSystem->GetCVarInteger(name) : 0; }

// glFinish returns only when the GPU has completed all earlier commands. The timers call this
// before reading their start time too, so work queued earlier is not charged to the first measured
// frame.
void Finish() {
  if (glActiveTable.glFinish) glActiveTable.glFinish();
}

int Now() { return Sys_Milliseconds(); }

// Draws one complete frame of the view. Without a last scene world the frame is still begun and
// ended, but holds no scene. The closing Finish makes the caller's clock cover GPU work as well as
// command submission.
void RenderFrame(const renderView_t& view) {
  int w = 0, h = 0;
  R_GetWindowSize(w, h);
  renderSystem->BeginFrame(w, h);
  if (kyRenderWorld* world = static_cast<kyRenderWorld*>(renderSystemLocal.GetLastSceneWorld())) {
    world->QueueRenderScene(view);
  }
  renderSystem->EndFrame(false);
  Finish();
}

}  // namespace

// Runs for a span of time rather than a number of frames. The body runs at least once and the loop
// ends only when elapsed exceeds 1000, so the divisor is never zero. For example, 61 frames that
// end at 1016 ms give 61 * 1000 / 1016, about 60.0 fps.
float R_MeasureFPS(const renderView_t& view) {
  Finish();
  const int start = Now();
  int frames = 0, elapsed = 0;
  do {
    RenderFrame(view);
    frames++;
    elapsed = Now() - start;
  } while (elapsed <= 1000);
  return frames * 1000.0f / static_cast<float>(elapsed);
}

float R_TimeFrames(const renderView_t& view, int frames, float& variance) {
  if (frames < 1) {
    variance = std::nanf("");
    return 0.0f;
  }
  Finish();
  const int start = Now();
  double sum = 0.0, sumSquares = 0.0;
  for (int i = 0; i < frames; i++) {
    const int before = Now();
    RenderFrame(view);
    const double d = Now() - before;
    sum += d;
    sumSquares += d * d;
  }
  const int total = Now() - start;
  // The variance is the mean of the squares minus the square of the mean, in square milliseconds.
  // Frames of 10 and 20 ms give 500 / 2 - 15 * 15 = 25, so the caller's square root prints a
  // deviation of 5 ms.
  variance = static_cast<float>(sumSquares / frames - (sum / frames) * (sum / frames));
  // A run too short for the millisecond clock has a total of 0 and reports 0 fps instead of
  // dividing by it.
  return total > 0 ? frames * 1000.0f / static_cast<float>(total) : 0.0f;
}

void R_Benchmark_f(const kyCmdArgs&) {
  renderView_t view = {};
  if (!renderSystemLocal.GetLastSceneView(view)) {
    kyLib::common->Printf("No primaryView for benchmarking\n");
    return;
  }
  int w = 0, h = 0;
  R_GetWindowSize(w, h);
  // Ten passes from 100 down to 10 percent show how frame time follows the number of pixels drawn.
  // The loop leaves r_screenFraction at 10, so the single triangle pass below also runs at that
  // size.
  for (int f = 100; f >= 10; f -= 10) {
    SetCVar("r_screenFraction", f);
    const float fps = R_MeasureFPS(view);
    // The fraction applies to width and height alike, so the pixel count falls with its square. At
    // 50 percent of 1920 x 1080 this is 0.5 * 0.5 * 2073600 / 1000, cut to 518.
    const int kpix = static_cast<int>((f * 0.01) * (f * 0.01 * h * w) * 0.001);
    kyLib::common->Printf("kpix: %4i  msec:%5.1f fps:%5.1f\n", kpix, 1000.0f / fps, fps);
  }
  SetCVar("r_singleTriangle", 1);
  float fps = R_MeasureFPS(view);
  kyLib::common->Printf("single tri  msec:%5.1f fps:%5.1f\n", 1000.0f / fps, fps);
  SetCVar("r_singleTriangle", 0);
  SetCVar("r_screenFraction", 100);
  SetCVar("r_skipRenderContext", 1);
  fps = R_MeasureFPS(view);
  kyLib::common->Printf("no context  msec:%5.1f fps:%5.1f\n", 1000.0f / fps, fps);
  SetCVar("r_skipRenderContext", 0);
}

// Times an exact number of frames per pass, which also gives a deviation. The first two passes run
// at whatever r_screenFraction is current; it is set to 100 only before the last one.
void R_BenchView_f(const kyCmdArgs& args) {
  if (args.Argc() < 2) {
    kyLib::common->Printf("benchview [numframes]\n");
    return;
  }
  renderView_t view = {};
  if (!renderSystemLocal.GetLastSceneView(view)) {
    kyLib::common->Printf("No primaryView for benchmarking\n");
    return;
  }
  const int frames = atoi(args.Argv(1));
  float variance = 0.0f;
  float fps = R_TimeFrames(view, frames, variance);
  kyLib::common->Printf("msec:%5.2f stddev:%5.2f fps:%5.2f\n", 1000.0f / fps, std::sqrt(variance), fps);
  SetCVar("r_singleTriangle", 1);
  fps = R_TimeFrames(view, frames, variance);
  kyLib::common->Printf("single tri  msec:%5.2f stddev:%5.2f fps:%5.2f\n", 1000.0f / fps, std::sqrt(variance), fps);
  SetCVar("r_singleTriangle", 0);
  SetCVar("r_screenFraction", 100);
  SetCVar("r_skipRenderContext", 1);
  fps = R_TimeFrames(view, frames, variance);
  kyLib::common->Printf("no context  msec:%5.2f stddev:%5.2f fps:%5.2f\n", 1000.0f / fps, std::sqrt(variance), fps);
  SetCVar("r_skipRenderContext", 0);
}

// Passing a null pointer to %s is undefined, so driver strings that were not filled in print as
// empty text.
static const char* Text(const char* s) { return s ? s : ""; }

void R_GfxInfo_f(const kyCmdArgs&) {
  const glDriverConfig_t& c = glConfig;
  kyLib::common->Printf("\nGL_VENDOR: %s\n", Text(c.vendorName));
  kyLib::common->Printf("GL_RENDERER: %s\n", Text(c.rendererName));
  kyLib::common->Printf("GL_VERSION: %s\n", Text(c.versionText));
  kyLib::common->Printf("GL_EXTENSIONS: %s\n", Text(c.extensionList));
  if (c.platformExtensionList && c.platformExtensionList[0]) {
    kyLib::common->Printf("WGL_EXTENSIONS: %s\n", c.platformExtensionList);
  }
  kyLib::common->Printf("GL_MAX_TEXTURE_SIZE: %d\n", c.maxTextureSize);
  kyLib::common->Printf("GL_MAX_TEXTURE_UNITS_ARB: %d\n", c.maxTextureUnits);
  kyLib::common->Printf("GL_MAX_TEXTURE_COORDS_ARB: %d\n", c.maxTextureCoords);
  kyLib::common->Printf("GL_MAX_TEXTURE_IMAGE_UNITS_ARB: %d\n", c.maxTextureImageUnits);
  kyLib::common->Printf("\nPIXELFORMAT: color(%d-bits) Z(%d-bit) stencil(%d-bits)\n", c.colorBits, c.depthBits,
                        c.stencilBits);
  int w = 0, h = 0;
  R_GetWindowSize(w, h);
  kyLib::common->Printf("MODE: %d, %d x %d %s hz:", CVarInt("r_mode"), w, h,
                        CVarInt("r_fullscreen") ? "fullscreen" : "windowed");
  const videoModeParms_t* parms = context3D ? context3D->GetVideoModeParms() : nullptr;
  // A refresh rate of 0 counts as unknown and prints N/A, as does a missing context or mode.
  if (parms && parms->refreshRate != 0) {
    kyLib::common->Printf("%d\n", parms->refreshRate);
  } else {
    kyLib::common->Printf("N/A\n");
  }
  char vendor[256] = "", device[256] = "";
  Sys_GetVideoDeviceIds(vendor, device);
  kyLib::common->Printf("Vendor:%s Device:%s\n", vendor, device);
  kyLib::common->Printf("CPU: %s\n", kyLib::sys ? kyLib::sys->GetProcessorString() : "");
  kyLib::common->Printf("-------\n");
  kyLib::common->Printf(r_finish.GetBool() ? "Forcing glFinish\n" : "glFinish not forced\n");
  // Either form of support is enough. The setting and the support are reported separately, so a
  // user can tell a disabled feature from one the driver lacks.
  const bool twoSided = c.hasTwoSidedStencil || c.hasSeparateStencilATI;
  if (r_useTwoSidedStencil.GetBool()) {
    kyLib::common->Printf(twoSided ? "Using two sided stencil\n" : "Two sided stencil not available\n");
  } else {
    kyLib::common->Printf(twoSided ? "Two sided stencil available but disabled\n" : "Two sided stencil not available\n");
  }
  kyLib::common->Printf(vertexCache->IsFast() ? "Vertex cache is fast\n" : "Vertex cache is SLOW\n");
  if (c.multisampleSamples) {
    kyLib::common->Printf("%i samples per pixel\n", c.multisampleSamples);
  }
}
