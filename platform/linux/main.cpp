// The program's entry point on Linux.
#include "framework/Common.h"
#include "platform/linux/Sys.h"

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
