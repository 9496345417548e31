// Handing the window's GL context between threads. SDL 1.2 keeps its GLX context current on the
// thread that opened the window and offers no call to move it; this small layer over GLX does.
#pragma once

// Remembers the display, drawable and context that SDL just made current on this thread; called
// after every successful SDL_SetVideoMode. False when no GLX context is current.
bool SDLGL_CaptureContext();
// Forgets them (SDL is shutting the window down).
void SDLGL_ForgetContext();
// Makes the window's context current on the calling thread; 0 on success, -1 on failure.
int SDL_GL_EnableContext_Thread();
// Detaches the context from the calling thread so another one can take it; 0 on success, -1 on
// failure.
int SDL_GL_DisableContext();
