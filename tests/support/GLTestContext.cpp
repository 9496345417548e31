// EGL surfaceless-platform context for GL unit tests.
#include "tests/support/GLTestContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Builds the context in stages: a display shared by the whole process, then a config, a context
// and a pbuffer surface for each object. Create stores its handles only once everything has
// succeeded, so a null `context` means there is nothing to tear down or make current. Teardown
// leaves this display initialised for the next Create.
static EGLDisplay testDisplay = EGL_NO_DISPLAY;

// eglGetError reports the latest EGL call on this thread and resets it, so this has to run right
// after the failing call, before any clean-up.
static std::string EglErrorText(const char* what) {
  char text[128];
  snprintf(text, sizeof(text), "%s failed (EGL error 0x%x)", what, static_cast<unsigned>(eglGetError()));
  return text;
}

// One display for the whole process, initialised on first use.
static EGLDisplay TestDisplay(std::string& error) {
  if (testDisplay != EGL_NO_DISPLAY) {
    return testDisplay;
  }
  // The software rasteriser gives the same pixels on every machine, with or without a GPU.
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
  // An extension function, so it is looked up at run time rather than linked.
  auto getPlatformDisplay =
      reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (!getPlatformDisplay) {
    error = "eglGetPlatformDisplayEXT is not offered";
    return EGL_NO_DISPLAY;
  }
  EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  EGLint major = 0;
  EGLint minor = 0;
  if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor)) {
    error = EglErrorText("eglInitialize on the surfaceless platform");
    return EGL_NO_DISPLAY;
  }
  // Stored only after eglInitialize succeeds, so a failed attempt is tried again on the next call.
  testDisplay = display;
  return testDisplay;
}

bool kyGLTestContext::Create(int width, int height) {
  // Drops a context from an earlier Create, so one object can be reused with another size.
  Destroy();
  error.clear();
  EGLDisplay display = TestDisplay(error);
  if (display == EGL_NO_DISPLAY) {
    return false;
  }
  // The bound API is per-thread state that starts as OpenGL ES and is reset by eglReleaseThread in
  // Destroy. It is therefore bound on every Create, before the context is made.
  if (!eglBindAPI(EGL_OPENGL_API)) {
    error = EglErrorText("eglBindAPI(EGL_OPENGL_API)");
    return false;
  }
  const EGLint configAttribs[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                  EGL_RED_SIZE,     8,               EGL_GREEN_SIZE,      8,
                                  EGL_BLUE_SIZE,    8,               EGL_ALPHA_SIZE,      8,
                                  EGL_DEPTH_SIZE,   24,              EGL_STENCIL_SIZE,    8,
                                  EGL_NONE};
  EGLConfig config = nullptr;
  EGLint count = 0;
  // EGL can succeed with no matching config, hence the check on count. The sizes requested are
  // minimums.
  if (!eglChooseConfig(display, configAttribs, &config, 1, &count) || count < 1) {
    error = EglErrorText("eglChooseConfig (RGBA8, depth 24, stencil 8)");
    return false;
  }
  const EGLint contextAttribs[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT,
                                   EGL_NONE};
  EGLContext newContext = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttribs);
  if (newContext == EGL_NO_CONTEXT) {
    error = EglErrorText("eglCreateContext (compatibility profile)");
    return false;
  }
  const EGLint surfaceAttribs[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
  EGLSurface newSurface = eglCreatePbufferSurface(display, config, surfaceAttribs);
  if (newSurface == EGL_NO_SURFACE) {
    error = EglErrorText("eglCreatePbufferSurface");
    eglDestroyContext(display, newContext);
    return false;
  }
  // The surface serves for both drawing and reading, so glReadPixels sees what was drawn.
  if (!eglMakeCurrent(display, newSurface, newSurface, newContext)) {
    error = EglErrorText("eglMakeCurrent");
    eglDestroySurface(display, newSurface);
    eglDestroyContext(display, newContext);
    return false;
  }
  context = newContext;
  surface = newSurface;
  return true;
}

void kyGLTestContext::Destroy() {
  if (!context) {
    return;
  }
  // EGL puts off destroying a context or surface while it is current, so both are unbound first.
  eglMakeCurrent(testDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  eglDestroySurface(testDisplay, static_cast<EGLSurface>(surface));
  eglDestroyContext(testDisplay, static_cast<EGLContext>(context));
  eglReleaseThread();
  context = nullptr;
  surface = nullptr;
}

bool kyGLTestContext::MakeCurrent() {
  return context && eglMakeCurrent(testDisplay, static_cast<EGLSurface>(surface), static_cast<EGLSurface>(surface),
                                   static_cast<EGLContext>(context));
}

bool kyGLTestContext::Release() {
  return context && eglMakeCurrent(testDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

void* kyGLTestContext::GetProcAddress(const char* name) {
  if (strncmp(name, "glX", 3) == 0) {
    // Opened on the first GLX look-up and kept for the process, so the returned pointers stay
    // valid. If the library cannot be opened, each later GLX look-up answers null without another
    // try.
    static void* glLibrary = dlopen("libGL.so.1", RTLD_NOW | RTLD_LOCAL);
    return glLibrary ? dlsym(glLibrary, name) : nullptr;
  }
  return reinterpret_cast<void*>(eglGetProcAddress(name));
}
