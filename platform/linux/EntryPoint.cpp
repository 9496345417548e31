// The program's entry point on Linux.
#include "corelib/host/Common.h"
#include "corelib/host/Sys.h"

int main(int argc, char** argv) {
  Sys_EarlyInit();
  if (argc > 1) {
    common->Init(argc - 1, argv + 1, nullptr);
  } else {
    common->Init(0, nullptr, nullptr);
  }
  Sys_LateInit();
  Sys_MainLoop();
}
