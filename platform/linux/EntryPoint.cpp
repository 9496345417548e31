// The program's entry point on Linux.
#include <X11/Xlib.h>

#include "corelib/host/Common.h"
#include "corelib/host/Sys.h"

int main(int argc, char** argv) {
  // The GL context moves between the main and the render thread, so Xlib must be thread-safe
  // before anything opens a display.
  XInitThreads();
  Sys_EarlyInit();
  if (argc > 1) {
    common->Init(argc - 1, argv + 1, nullptr);
  } else {
    common->Init(0, nullptr, nullptr);
  }
  Sys_LateInit();
  Sys_MainLoop();
}
