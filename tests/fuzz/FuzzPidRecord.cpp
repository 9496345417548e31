// Fuzz entry for the pid lock file's record: any file content is either a length-matched record of
// decimal digits, returned whole and terminated, or refused.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/linux/PlatformLocal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int fd = memfd_create("zekt.pid", 0);
  if (fd < 0) {
    abort();
  }
  if (size > 0 && write(fd, data, size) != static_cast<ssize_t>(size)) {
    abort();
  }
  char path[64];
  snprintf(path, sizeof(path), "/proc/self/fd/%d", fd);
  char pid[16];
  memset(pid, 'z', sizeof(pid));
  if (Sys_ReadPidRecord(path, pid, static_cast<int>(sizeof(pid)))) {
    const size_t n = strnlen(pid, sizeof(pid));
    if (n == 0 || n == sizeof(pid) || size != n + 4) {
      abort();
    }
    for (size_t i = 0; i < n; i++) {
      if (pid[i] < '0' || pid[i] > '9') {
        abort();
      }
    }
  }
  close(fd);
  return 0;
}
