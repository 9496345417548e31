// Desktop size for the window layer; a process without a display connection answers 0x0.
#include "corelib/host/GLimp.h"

void GLimp_GetDesktopResolution(int& width, int& height) {
  width = 0;
  height = 0;
}
