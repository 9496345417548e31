// The window layer's free functions that the machine-spec code, the late start-up report and
// the renderer call.
#pragma once

class ky3DContext;

// SDL's start-up (video and joysticks, caption, icon, GL library, desktop size); false with a
// warning when any step fails, so the next call tries again.
bool GLimp_InitSDL(ky3DContext* context);
// Size of the desktop, read once per run before any window exists; starts SDL first when needed.
// 0x0 when SDL cannot start (no display).
void GLimp_GetDesktopResolution(int& width, int& height);
// Answers 0; the renderer calls it before its fatal error for an unsupported card.
int GLimp_PrepareFatalError();
// The video memory in megabytes: sys_videoRam when set, else the NVIDIA driver's answer, else
// the DRI memory report, else 128 (64 without an X display). Cached once known.
int Sys_GetVideoRam();
// The DRI memory report's video memory, rounded to the nearest 16 MB; 0 when no line matches.
int Sys_VideoRamFromUmmReport(const char* text, int length);
