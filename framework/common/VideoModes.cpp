// Video modes, the window request, "listModes", "vid_restart" and the start-up splash screen.
#include "framework/common/VideoModes.h"

#include <strings.h>

#include <cstring>

#include "corelib/host/CVar.h"
#include "corelib/math/Vector.h"
#include "corelib/sys/SysLock.h"
#include "framework/commands/CmdSystem.h"
#include "framework/common/CommonLocal.h"
#include "framework/input/UsercmdGen.h"
#include "network/NetworkSystem.h"
#include "corelib/host/Sys.h"
#include "corelib/host/Input.h"
#include "corelib/host/3DContext.h"
#include "renderer/DeviceContext.h"
#include "renderer/Material.h"
#include "renderer/RenderSystem.h"

// Turns the r_* settings into a window request for context3D, at start-up through Com_InitVideo
// and later through vid_restart. Both build the request with Com_BuildVideoModeParms from the
// settings and the shared videoModes table. Com_InitVideoModeAvailability fills the table's
// full-screen flags, so it has to run before modeAvailable means anything for a table mode. A
// restart stops the render thread and the controllers before the mode change and brings them back
// afterwards. DrawSplashScreen draws one complete frame of its own.
kyCVar r_multiSamples("r_multiSamples", "0", CVF_INTEGER | CVF_RENDERER | CVF_ARCHIVE, "number of antialiasing samples");
kyCVar r_mode("r_mode", "4", CVF_INTEGER | CVF_RENDERER | CVF_ARCHIVE, "video mode number");
kyCVar r_displayRefresh("r_displayRefresh", "0", CVF_INTEGER | CVF_RENDERER | CVF_READONLY,
                        "display refresh rate configuration not supported in this build");
kyCVar r_fullscreen("r_fullscreen", "1", CVF_BOOL | CVF_RENDERER | CVF_ARCHIVE, "0 = windowed, 1 = full screen");
kyCVar r_customWidth("r_customWidth", "1280", CVF_INTEGER | CVF_RENDERER | CVF_ARCHIVE, "custom screen width");
kyCVar r_customHeight("r_customHeight", "800", CVF_INTEGER | CVF_RENDERER | CVF_ARCHIVE, "custom screen height");
kyCVar r_aspectRatio("r_aspectRatio", "0", CVF_INTEGER | CVF_RENDERER | CVF_ARCHIVE,
                     "aspect ratio. 0 is 4:3, 1 is 16:9, 2 is 16:10, 3 is 5:4. -1 uses r_customAspectRatioH and "
                     "r_customAspectRatioV");
kyCVar r_customAspectRatioH("r_customAspectRatioH", "16", CVF_FLOAT | CVF_RENDERER | CVF_ARCHIVE,
                            "horizontal custom aspect ratio");
kyCVar r_customAspectRatioV("r_customAspectRatioV", "10", CVF_FLOAT | CVF_RENDERER | CVF_ARCHIVE,
                            "vertical custom aspect ratio");

extern kyCVar com_skipRenderer;
// r_mode's default; an r_mode outside the table opens this mode.
static const int DEFAULT_VIDEO_MODE = 4;
extern kyCVar com_useFastVidRestart;

// The position in the table is the number that r_mode selects and archives, so reordering or
// inserting entries would change what a saved setting means. The last column stays false until the
// window has been asked.
static vidMode_t videoModes[NUM_VIDEO_MODES] = {
    {"Mode   0: 320x240", 320, 240, 0, false},      {"Mode   1: 400x300", 400, 300, 0, false},
    {"Mode   2: 512x384", 512, 384, 0, false},      {"Mode   3: 640x480", 640, 480, 0, false},
    {"Mode   4: 800x600", 800, 600, 0, false},      {"Mode   5: 1024x768", 1024, 768, 0, false},
    {"Mode   6: 1152x864", 1152, 864, 0, false},    {"Mode   7: 1280x720", 1280, 720, 1, false},
    {"Mode   8: 1280x800", 1280, 800, 2, false},    {"Mode   9: 1280x1024", 1280, 1024, 3, false},
    {"Mode  10: 1440x900", 1440, 900, 2, false},    {"Mode  11: 1600x900", 1600, 900, 1, false},
    {"Mode  12: 1600x1024", 1600, 1024, 2, false},  {"Mode  13: 1600x1200", 1600, 1200, 0, false},
    {"Mode  14: 1680x1050", 1680, 1050, 2, false},  {"Mode  15: 1920x1080", 1920, 1080, 1, false},
    {"Mode  16: 1920x1200", 1920, 1200, 2, false},  {"Mode  17: 2560x1600", 2560, 1600, 2, false},
    {"Mode  18: 800x500", 800, 500, 2, false},      {"Mode  19: 1024x640", 1024, 640, 2, false},
    {"Mode  20: 800x450", 800, 450, 1, false},      {"Mode  21: 852x480", 852, 480, 1, false},
    {"Mode  22: 1024x576", 1024, 576, 1, false},    {"Mode  23: 1360x768", 1360, 768, 1, false},
    {"Mode  24: 1280x960", 1280, 960, 0, false},    {"Mode  25: 1400x1050", 1400, 1050, 0, false},
};

vidMode_t* Com_GetVideoMode(int index) { return &videoModes[index]; }

int kyCommonLocal::GetNumVideoModes() const { return NUM_VIDEO_MODES; }
const vidMode_t* kyCommonLocal::GetVideoMode(int index) const { return &videoModes[index]; }

void Com_InitVideoModeAvailability() {
  for (vidMode_t& mode : videoModes) {
    mode.fullscreenAvailable = context3D->IsVideoModeAvailable(mode.width, mode.height);
  }
}

void Com_BuildVideoModeParms(videoModeParms_t& parms, bool windowed) {
  // Starting from a fresh value keeps leftovers in the caller's variable out of the request, which
  // VidRestart_f compares with the current one.
  parms = videoModeParms_t{};
  int mode = r_mode.GetInteger();
  if (mode == -1) {
    parms.width = r_customWidth.GetInteger();
    parms.height = r_customHeight.GetInteger();
    parms.modeAvailable = true;
  } else {
    if (mode < 0 || mode >= NUM_VIDEO_MODES) {
      const int fallback = DEFAULT_VIDEO_MODE;
      common->Warning("r_mode %d is not a video mode, using mode %d", mode, fallback);
      mode = fallback;
    }
    parms.width = videoModes[mode].width;
    parms.height = videoModes[mode].height;
    parms.modeAvailable = videoModes[mode].fullscreenAvailable;
  }
  // The argument overrides r_fullscreen for this request alone; the setting isn't written, so a
  // later vid_restart without it follows r_fullscreen again.
  parms.fullScreen = !windowed && r_fullscreen.GetBool();
  parms.refreshRate = r_displayRefresh.GetInteger();
  // One setting carries two counts, a byte each: 516 is 0x204, which gives multiSamples 4 and
  // multiSamplesExtra 2.
  parms.multiSamples = r_multiSamples.GetInteger() & 0xff;
  parms.multiSamplesExtra = (r_multiSamples.GetInteger() >> 8) & 0xff;
  parms.scale = 1.0f;
}

void Com_InitVideo() {
  if (com_skipRenderer.GetBool() || networkSystem->IsDedicated()) {
    return;
  }
  videoModeParms_t parms;
  Com_BuildVideoModeParms(parms, false);
  if (!parms.fullScreen) {
    context3D->AdjustWindowedMode(&parms, &parms);
  }
  context3D->Init(&parms);
  Sys_ShowWindow();
}

// Until the availability has been probed, this marks the whole table as not available for
// fullscreen.
static void ListModes_f(const kyCmdArgs&) {
  common->Printf("\n");
  for (const vidMode_t& mode : videoModes) {
    common->Printf("%s%s\n", mode.description, mode.fullscreenAvailable ? "" : " - Not available for fullscreen");
  }
  common->Printf("\n");
}

static bool ApplyVideoMode(const videoModeParms_t& parms, const videoModeParms_t& current) {
  bool samplesChanged =
      parms.multiSamples != current.multiSamples || parms.multiSamplesExtra != current.multiSamplesExtra;
  // The fast path needs both the setting and a different sample count; a request that differs just
  // in size or full-screen state takes the other one.
  if (com_useFastVidRestart.GetBool() && samplesChanged) {
    return context3D->SetVideoModeFast(&parms);
  }
  return context3D->SetVideoMode(&parms);
}

static void VidRestart_f(const kyCmdArgs& args) {
  bool windowed = false;
  for (int i = 1; i < args.Argc(); i++) {
    if (strcasecmp(args.Argv(i), "windowed") == 0) {
      windowed = true;
    }
  }
  // Copied before anything changes: both ApplyVideoMode calls below judge the sample counts
  // against the state before the restart.
  const videoModeParms_t current = *context3D->GetVideoModeParms();
  videoModeParms_t parms;
  Com_BuildVideoModeParms(parms, windowed);
  if (VideoModeParmsEqual(parms, current)) {
    return;
  }
  // Held until the function returns, so it spans the gap between shutting the controllers down and
  // starting input again.
  zuScopedLock devices(kyUsercmdGen::DeviceLock());
  renderSystem->StopRenderThread();
  renderSystem->FreeOcclusionQueries();
  // Read before input is torn down, so that the state can be put back at the end.
  bool imeEnabled = sys->GetIME()->IsEnabled();
  Sys_ShutdownControllers();
  ApplyVideoMode(parms, current);
  // A window's size can come back different from the request. If 1600x1200 were adjusted to
  // 1600x1000, the mode is applied a second time with the new size; with width and height
  // unchanged, once is enough.
  if (!parms.fullScreen) {
    videoModeParms_t adjusted = parms;
    context3D->AdjustWindowedMode(&parms, &adjusted);
    if (adjusted.width != parms.width || adjusted.height != parms.height) {
      ApplyVideoMode(adjusted, current);
    }
  }
  // Counterpart of StopRenderThread; it comes after the last mode change, so the thread stays
  // stopped while the window is altered.
  renderSystem->UpdateRenderThreadState();
  Sys_InitInput();
  if (imeEnabled) {
    sys->GetIME()->Enable(true);
  }
}

void Com_RegisterVideoCommands() {
  cmdSystem->AddCommand("vid_restart", VidRestart_f, CMDF_SYSTEM, "resizes/fullscreens the game window");
  cmdSystem->AddCommand("listModes", ListModes_f, CMDF_RENDERER, "lists all video modes");
}

static const kyMaterial* FindMaterial(const char* name) {
  const int type = declManager->GetDeclTypeHandles().material;
  return dynamic_cast<const kyMaterial*>(declManager->FindType(type, name, true));
}

// Without text nothing is drawn, not even the image, and the window isn't shown.
void kyCommonLocal::DrawSplashScreen(const char* text) {
  if (!text || !text[0]) {
    return;
  }
  Sys_ShowWindow();
  context3D->MakeContextCurrent(context3D->GetGLContext());
  const videoModeParms_t* parms = context3D->GetVideoModeParms();
  renderSystem->BeginFrame(parms->width, parms->height);
  // A virtual screen 480 high; wider screens see more of the 16:9 splash image, narrower ones less.
  deviceContext->BeginEmitFullScreen();
  // A scale of 1 gives 640 units, a 4:3 screen; 0.75 gives 853.33, which is 16:9 at 480 high and
  // just fits the image.
  const float width = 640.0f / deviceContext->GetAspectRatioScale();
  const float splashWidth = 853.3333f;
  deviceContext->SetColorRGBA(0.0f, 0.0f, 0.0f, 1.0f);
  // The black fill comes first and spans the full width, so a screen wider than the image gets
  // black bars beside it.
  deviceContext->DrawMaterial(0.0f, 0.0f, width, 480.0f, 0.0f, 0.0f, 1.0f, 1.0f, FindMaterial("_black"), 0.0f);
  deviceContext->SetColorRGBA(1.0f, 1.0f, 1.0f, 1.0f);
  // Centring makes the offset negative on narrower screens: at width 640 it's -106.67, and the
  // same amount is cut off on the right.
  deviceContext->DrawMaterial((width - splashWidth) * 0.5f, 0.0f, splashWidth, 480.0f, 0.0f, 0.0f, 1.0f, 1.0f,
                              FindMaterial("splashScreen"), 0.0f);
  const kyMaterial* font = FindMaterial("textures/bigchars");
  // Characters are taken as 8 units wide: 20 of them on a 640 screen start at (640 - 160) / 2 =
  // 240.
  float x = (width - 8.0f * static_cast<float>(strlen(text))) * 0.5f;
  // The black copy, one unit off in x and y, must be drawn first to lie beneath the orange text as
  // its shadow.
  renderSystem->DrawSmallStringExt(static_cast<int>(x + 1.0f), 385, text, kyVec4(0.0f, 0.0f, 0.0f, 1.0f), true, font);
  renderSystem->DrawSmallStringExt(static_cast<int>(x), 384, text, kyVec4(1.0f, 0.5f, 0.0f, 0.85f), true, font);
  deviceContext->End();
  renderSystem->EndFrame(true);
}
