// The GLX calls are looked up in the GL library SDL loaded, so the context, the display and the
// drawable are those of SDL's own window.
#include "platform/linux/window/SDLGLThread.h"

#include <SDL/SDL.h>

namespace {

typedef void* (*getCurrent_t)(void);
typedef unsigned long (*getDrawable_t)(void);
typedef int (*makeCurrent_t)(void* display, unsigned long drawable, void* context);

struct sdlGLThreadState_t {
  void* display = nullptr;
  unsigned long drawable = 0;
  void* context = nullptr;
  makeCurrent_t makeCurrent = nullptr;
};
sdlGLThreadState_t state;

}  // namespace

bool SDLGL_CaptureContext() {
  auto getContext = reinterpret_cast<getCurrent_t>(SDL_GL_GetProcAddress("glXGetCurrentContext"));
  auto getDisplay = reinterpret_cast<getCurrent_t>(SDL_GL_GetProcAddress("glXGetCurrentDisplay"));
  auto getDrawable = reinterpret_cast<getDrawable_t>(SDL_GL_GetProcAddress("glXGetCurrentDrawable"));
  state.makeCurrent = reinterpret_cast<makeCurrent_t>(SDL_GL_GetProcAddress("glXMakeCurrent"));
  if (!getContext || !getDisplay || !getDrawable || !state.makeCurrent) {
    state = sdlGLThreadState_t{};
    return false;
  }
  state.context = getContext();
  state.display = getDisplay();
  state.drawable = getDrawable();
  return state.context != nullptr;
}

void SDLGL_ForgetContext() { state = sdlGLThreadState_t{}; }

int SDL_GL_EnableContext_Thread() {
  if (!state.context) {
    SDL_SetError("no GL context to make current");
    return -1;
  }
  return state.makeCurrent(state.display, state.drawable, state.context) ? 0 : -1;
}

int SDL_GL_DisableContext() {
  if (!state.display) {
    SDL_SetError("no GL context to release");
    return -1;
  }
  // None and no context: the calling thread lets the context go.
  return state.makeCurrent(state.display, 0, nullptr) ? 0 : -1;
}
