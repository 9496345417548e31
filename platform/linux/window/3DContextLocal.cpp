// The window, its GL context and the video mode through SDL 1.2 on X11.
#include <SDL/SDL.h>

#include <cstdarg>
#include <cstdlib>
#include <cstdio>

#include "corelib/host/CVar.h"
#include "corelib/host/CVarSystem.h"
#include "corelib/host/Common.h"
#include "corelib/host/GLimp.h"
#include "corelib/host/GLTable.h"
#include "corelib/host/GLExtTable.h"
#include "platform/linux/PlatformLocal.h"
#include "platform/linux/input/ControllerManagerLocal.h"
#include "platform/linux/input/InputLocal.h"
#include "corelib/host/3DContext.h"
#include "platform/linux/window/SDLGLThread.h"
#include "platform/linux/window/WindowLocal.h"
#include "renderer/RenderSystem.h"

// Opens the SDL window with its GL context, changes its mode and closes it again, all on the one
// static contextLocal that context3D and the GLimp functions expose. Init starts SDL unless a
// desktop size query already did, sets the GL attributes, opens the mode, loads the GL entry
// points and only then sets modeSet, which lets the input pump and the gamma ramp through.
// SetVideoMode reopens the window with the attributes Init left in SDL. Shutdown drops whatever
// refers to the context or to SDL's memory before it quits SDL.
kyCVar r_useSDLModes("r_useSDLModes", "0", CVF_BOOL | CVF_SYSTEM | CVF_NOCHEAT | CVF_ARCHIVE,
                     "use SDL_ListModes to filter resolutions available");

// Compares field by field, so a field added to videoModeParms_t counts only once it is listed
// here.
bool VideoModeParmsEqual(const videoModeParms_t& a, const videoModeParms_t& b) {
  return a.width == b.width && a.height == b.height && a.fullScreen == b.fullScreen &&
         a.refreshRate == b.refreshRate && a.multiSamples == b.multiSamples &&
         a.multiSamplesExtra == b.multiSamplesExtra && a.scale == b.scale && a.modeAvailable == b.modeAvailable;
}

namespace {

const uint16_t GL_FRONT_BUFFER = 0x0404;
const uint16_t GL_BACK_BUFFER = 0x0405;

class kyRenderContextLocal : public kyRenderContext {
public:
  void RenderContextHookA() override {}
  void RenderContextHookB() override {}
  bool RenderContextQueryA() override { return true; }
  bool RenderContextQueryB() override { return true; }
  void SetDrawBuffers() override {
    // The back buffer is chosen only when r_frontBuffer is off and the context is double buffered.
    // Reading is set to the same buffer, so copies see what was just drawn.
    GLenum buffer = !cvarSystem->GetCVarBool("r_frontBuffer") && doubleBuffered ? GL_BACK_BUFFER : GL_FRONT_BUFFER;
    glActiveTable.glDrawBuffer(buffer);
    glActiveTable.glReadBuffer(buffer);
  }
  void RenderContextHookC() override {}

  // Fixed at construction: what the window always asks SDL for.
  int32_t width = 0;
  int32_t height = 0;
  int32_t redBits = 8, greenBits = 8, blueBits = 8, alphaBits = 8;
  int32_t depthBits = 24;
  int32_t stencilBits = 8;
  int32_t countA = 1;
  int32_t countB = 0;
  bool flagA = true;
  bool flagB = false;
  bool doubleBuffered = true;
  bool flagD = false, flagE = false, flagF = false;
  int32_t value = 0;
  bool flagG = true;
};

class ky3DContextLocal : public ky3DContext {
public:
  void Init(const videoModeParms_t* parms) override;
  void Shutdown() override;
  bool SetVideoModeFast(const videoModeParms_t* parms) override { return SetVideoMode(parms); }
  // No handle is given out: the context is kept in SDLGLThread, and for the same reason
  // MakeContextCurrent and ReleaseContext ignore their argument.
  void* GetGLContext() override { return nullptr; }
  kyRenderContext* GetRenderContext() override { return &renderContext; }
  bool SetVideoMode(const videoModeParms_t* parms) override;
  kyRenderContext* GetCurrentRenderContext() override { return &renderContext; }
  videoModeParms_t* GetVideoModeParms() override { return &parms; }
  void* GetProcAddress(const char* name) override { return SDL_GL_GetProcAddress(name); }
  bool IsFullscreen() override { return parms.fullScreen; }
  bool MakeContextCurrent(void*) override {
    SDL_GL_EnableContext_Thread();
    return true;
  }
  bool ReleaseContext(void*) override {
    SDL_GL_DisableContext();
    return true;
  }
  int DisableContext() override { return SDL_GL_DisableContext(); }
  void SwapBuffers() override { SDL_GL_SwapBuffers(); }
  void SetGammaRamp(const uint16_t* red, const uint16_t* green, const uint16_t* blue) override {
    // Without an open window the ramp is dropped, not kept for later. The casts are there because
    // SDL 1.2 takes non-const pointers, though it only reads the tables.
    if (sdlStarted && modeSet) {
      SDL_SetGammaRamp(const_cast<Uint16*>(red), const_cast<Uint16*>(green), const_cast<Uint16*>(blue));
    }
  }

  bool StartSDL();
  // Warns and remembers the text as the reason the window could not open.
  void Fail(const char* fmt, ...) KY_PRINTF_FMT(2, 3);
  bool OpenMode(const videoModeParms_t& request);
  void ReportPixelFormat();
  void ListModes();

  // The last request, stored before SDL is asked to open it; GLimp_IsFullscreen answers from here.
  videoModeParms_t parms = {};
  bool grab = false;
  // True from a successful StartSDL until Shutdown. modeSet follows later, at the end of Init, so
  // SDL can be running with no window open.
  bool sdlStarted = false;
  bool modeSet = false;
  SDL_Surface* icon = nullptr;
  SDL_Rect** modes = nullptr;
  kyRenderContextLocal renderContext;
  // The size read at the first successful start. It survives Shutdown.
  int32_t desktopWidth = 0;
  int32_t desktopHeight = 0;
  char failure[512] = "";
};

ky3DContextLocal contextLocal;

void ky3DContextLocal::Fail(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  // Longer text is cut to fit the buffer. The warning goes through "%s" so that a percent sign in
  // SDL's message is not taken as a format.
  vsnprintf(failure, sizeof(failure), fmt, args);
  va_end(args);
  common->Warning("%s", failure);
}

bool ky3DContextLocal::StartSDL() {
  common->Printf("Initializing SDL subsystem\n");
  // Only the X11 driver can give a GL context; without a display SDL would fall back to a
  // text-mode driver that takes over the terminal and then cannot load GL anyway.
  setenv("SDL_VIDEODRIVER", "x11", 0);
  // SDL picks its video driver from the environment during this call, so the variable has to be
  // set before it.
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK) != 0) {
    Fail("SDL_Init failed: %s\n", SDL_GetError());
    return false;
  }
  SDL_WM_SetCaption("ZEKT", nullptr);
  // SDL 1.2 wants the icon set before the first SDL_SetVideoMode. A missing or unreadable file
  // just leaves the window without one.
  SDL_RWops* iconFile = SDL_RWFromFile("./zekt.bmp", "rb");
  if (iconFile) {
    // The 1 makes SDL close iconFile itself, also when loading fails, so it must not be closed
    // here.
    icon = SDL_LoadBMP_RW(iconFile, 1);
    if (icon) {
      SDL_SetColorKey(icon, SDL_SRCCOLORKEY, SDL_MapRGB(icon->format, 255, 0, 255));
      SDL_WM_SetIcon(icon, nullptr);
    }
  }
  const char* driver = cvarSystem->GetCVarString("r_glDriver");
  if (!driver[0]) {
    driver = "libGL.so.1";
  }
  common->Printf("Loading GL driver '%s' through SDL\n", driver);
  // The library has to be loaded before the window opens, and SDL_GL_GetProcAddress looks names up
  // in it afterwards.
  if (SDL_GL_LoadLibrary(driver) != 0) {
    Fail("SDL_GL_LoadLibrary %s failed: %s\n", driver, SDL_GetError());
    return false;
  }
  const SDL_VideoInfo* info = SDL_GetVideoInfo();
  if (!info) {
    Fail("SDL_GetVideoInfo failed: %s", SDL_GetError());
    return false;
  }
  // Before the first SDL_SetVideoMode, current_w and current_h describe the desktop; later they
  // describe the window. Keeping the first reading stops a restart from recording a window size as
  // the desktop's.
  if (desktopHeight == 0) {
    desktopWidth = info->current_w;
    desktopHeight = info->current_h;
    common->Printf("Desktop resolution: %dx%d\n", desktopWidth, desktopHeight);
  }
  // Set last, so a failure above leaves it false and a later call tries again.
  sdlStarted = true;
  return true;
}

void ky3DContextLocal::ListModes() {
  modes = nullptr;
  SDL_Rect** list = SDL_ListModes(nullptr, SDL_FULLSCREEN | SDL_HWSURFACE);
  if (!list) {
    common->Warning("SDL_ListModes: no modes\n");
    return;
  }
  // SDL returns -1 in place of a list when any size will do, so this must be ruled out before the
  // list is walked.
  if (list == reinterpret_cast<SDL_Rect**>(-1)) {
    common->Warning("SDL_ListModes: all resolutions available\n");
    return;
  }
  common->Printf("SDL_ListModes:\n");
  bool lineEnded = false;
  for (int i = 0; list[i]; i++) {
    common->Printf("%dx%d ", list[i]->w, list[i]->h);
    // Breaks the line after index 10, 20 and so on: the first line holds 11 modes, the following
    // ones 10. The flag keeps the code after the loop from adding an empty line when the last mode
    // has just ended one.
    lineEnded = i > 0 && i % 10 == 0;
    if (lineEnded) {
      common->Printf("\n");
    }
  }
  if (!lineEnded) {
    common->Printf("\n");
  }
  if (!r_useSDLModes.GetBool()) {
    common->Printf(
        "SDL_ListModes are currently ignored for resolution filtering. Set r_useSDLModes to 1 if you want it\n");
    return;
  }
  // The list belongs to SDL: it is not freed here, and Shutdown only drops the pointer.
  modes = list;
}

bool ky3DContextLocal::OpenMode(const videoModeParms_t& request) {
  Uint32 flags = SDL_OPENGL | (request.fullScreen ? SDL_FULLSCREEN : 0);
  if (!SDL_SetVideoMode(request.width, request.height, 24, flags)) {
    Fail("SDL_SetVideoMode failed: %s", SDL_GetError());
    return false;
  }
  // Setting a mode can leave a new GLX context current on this thread, so the remembered one must
  // be refreshed each time, and on this same thread.
  SDLGL_CaptureContext();
  ReportPixelFormat();
  return true;
}

// Asks for what the driver granted, which can differ from the attributes requested, so it has to
// run once the mode is open.
void ky3DContextLocal::ReportPixelFormat() {
  int red = 0, green = 0, blue = 0, alpha = 0, depth = 0, stencil = 0, samples = 0, swap = 0;
  SDL_GL_GetAttribute(SDL_GL_RED_SIZE, &red);
  SDL_GL_GetAttribute(SDL_GL_GREEN_SIZE, &green);
  SDL_GL_GetAttribute(SDL_GL_BLUE_SIZE, &blue);
  SDL_GL_GetAttribute(SDL_GL_ALPHA_SIZE, &alpha);
  SDL_GL_GetAttribute(SDL_GL_DEPTH_SIZE, &depth);
  SDL_GL_GetAttribute(SDL_GL_STENCIL_SIZE, &stencil);
  SDL_GL_GetAttribute(SDL_GL_MULTISAMPLESAMPLES, &samples);
  SDL_GL_GetAttribute(SDL_GL_SWAP_CONTROL, &swap);
  glConfig.colorBits = red;
  glConfig.depthBits = depth;
  glConfig.stencilBits = stencil;
  glConfig.multisampleSamples = samples;
  common->Printf("%d/%d/%d/%d RGBA bits, %d depth bits, %d stencil bits\n", red, green, blue, alpha, depth, stencil);
  if (samples < 1) {
    common->Printf("no multisampling\n");
  } else {
    common->Printf("%d pixels multisampling\n", samples);
  }
  if (swap == 0) {
    common->Printf("vsync: off\n");
  } else if (swap == 1) {
    common->Printf("vsync: on\n");
  } else {
    common->Printf("vsync: SDL reports %d - broken?\n", swap);
  }
}

void ky3DContextLocal::Init(const videoModeParms_t* request) {
  parms = *request;
  failure[0] = '\0';
  // SDL may already be running, since GLimp_GetDesktopResolution starts it on demand.
  if (!sdlStarted && !StartSDL()) {
    common->FatalError("Could not open the game window: %s", failure);
  }
  ListModes();
  // SDL applies these attributes when it creates the context, so all of them must be set before
  // OpenMode.
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_ACCUM_RED_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_ACCUM_GREEN_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_ACCUM_BLUE_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_ACCUM_ALPHA_SIZE, 0);
  int swapInterval = cvarSystem->GetCVarInteger("r_swapInterval");
  // A refused swap interval or multisample setting is only logged; the window still opens without
  // it.
  if (SDL_GL_SetAttribute(SDL_GL_SWAP_CONTROL, swapInterval) == -1) {
    common->Printf("SDL_GL_SetAttribute SDL_GL_SWAP_CONTROL %d failed.\n", swapInterval);
  }
  int samples = cvarSystem->GetCVarInteger("r_multiSamples");
  // With r_multiSamples at 4 this asks for one multisample buffer with 4 samples; at 0 neither
  // attribute is touched.
  if (samples > 0) {
    if (SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 1) == -1) {
      common->Printf("SDL_GL_SetAttribute( SDL_GL_MULTISAMPLEBUFFERS, 1 ) failed.\n");
    } else if (SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, samples) == -1) {
      common->Printf("SDL_GL_SetAttribute( SDL_GL_MULTISAMPLESAMPLES, %d ) failed.\n", samples);
    }
  }
  if (!OpenMode(parms)) {
    common->FatalError("Could not open the game window: %s", failure);
  }
  // The window is useless without its entry points, and a null table would crash the first call.
  if (!GLimp_LoadEntryPoints()) {
    common->FatalError("Could not open the game window: the GL library lacks %s (%s)", GLimp_MissingEntryPoint(),
                       SDL_GetError());
  }
  // Half the window in whole pixels: 1280 x 720 gives 640, 360. The mouse code warps to this
  // point, so SetVideoMode has to update it too.
  IN_SetRecenterPoint(parms.width / 2, parms.height / 2);
  // KeyEvent takes its characters from keysym.unicode, which SDL 1.2 fills only with this on. Key
  // repeat starts after 500 ms and then comes every 30 ms, as further SDL_KEYDOWN events.
  SDL_EnableUNICODE(1);
  SDL_EnableKeyRepeat(500, 30);
  modeSet = true;
}

// A failure is returned to the caller, where Init would end the program, and the recentre point
// then stays as it was.
bool ky3DContextLocal::SetVideoMode(const videoModeParms_t* request) {
  parms = *request;
  if (!OpenMode(parms)) {
    return false;
  }
  IN_SetRecenterPoint(parms.width / 2, parms.height / 2);
  return true;
}

void ky3DContextLocal::Shutdown() {
  if (Sys_IsDedicatedServer()) {
    return;  // a dedicated server never starts SDL
  }
  common->Printf("Shutting down SDL subsystem\n");
  GLimp_ClearEntryPoints();
  // The context goes away with SDL: no deletion may be sent to it afterwards.
  glExtTable = glExtTable_t{};
  // From here on a request to make the context current fails with -1 and does not touch a context
  // that is gone.
  SDLGL_ForgetContext();
  if (icon) {
    SDL_FreeSurface(icon);
    icon = nullptr;
  }
  modes = nullptr;
  // SDL_Quit ends the joystick subsystem as well, so the manager must let go of its handles first.
  controllerManagerLocal.ForgetJoystickHandles();
  SDL_Quit();
  // With both flags down the input pump stops polling, and the next Init starts SDL afresh.
  sdlStarted = false;
  modeSet = false;
}

}  // namespace

ky3DContext* context3D = &contextLocal;

// Runs StartSDL without looking at sdlStarted, unlike Init and GLimp_GetDesktopResolution; the
// argument is not used.
bool GLimp_InitSDL(ky3DContext*) { return contextLocal.StartSDL(); }

void GLimp_GetDesktopResolution(int& width, int& height) {
  // A dedicated server has no desktop to ask about: it answers as a failed start does, 0 x 0.
  if (!contextLocal.sdlStarted && !Sys_IsDedicatedServer()) {
    contextLocal.StartSDL();
  }
  width = contextLocal.desktopWidth;
  height = contextLocal.desktopHeight;
}

int GLimp_PrepareFatalError() { return 0; }

bool GLimp_IsWindowOpen() { return contextLocal.modeSet; }
bool GLimp_IsFullscreen() { return contextLocal.parms.fullScreen; }
void GLimp_SetGrab(bool grab) { contextLocal.grab = grab; }
bool GLimp_GetGrab() { return contextLocal.grab; }
