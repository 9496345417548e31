// The window and GL context layer's entry points that other subsystems call.
#pragma once

// Size of the desktop the window would open on; 0x0 when no display is known.
void GLimp_GetDesktopResolution(int& width, int& height);
