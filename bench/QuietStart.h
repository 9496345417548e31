// Runs a benchmark's start-up with standard output sent to /dev/null: engine start-ups print there,
// where only the JSON of the figures may go.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

template <typename StartUp>
void RunWithoutStdout(StartUp startUp) {
  fflush(stdout);
  const int savedOut = dup(1);
  const int null = open("/dev/null", O_WRONLY);
  dup2(null, 1);
  startUp();
  fflush(stdout);
  dup2(savedOut, 1);
  close(null);
  close(savedOut);
}
