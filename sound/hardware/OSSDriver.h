// The system calls through which the OSS back end reaches its device file. Tests put a scripted
// driver in their place; failures answer -1 with errno set, as the system calls do.
#pragma once

#include <sys/types.h>

struct zuOSSDriver {
  int (*open)(const char* path, int flags);
  int (*fcntl)(int fd, int command, int argument);
  int (*ioctl)(int fd, unsigned long request, void* argument);
  ssize_t (*read)(int fd, void* buffer, size_t bytes);
  ssize_t (*write)(int fd, const void* buffer, size_t bytes);
  int (*close)(int fd);
};

// The calls the back end makes; the system's own unless a test replaced them.
extern zuOSSDriver ossDriver;
// The system's own calls.
extern const zuOSSDriver ossSystemDriver;
