// What the scripted OpenAL library's capture device was opened with and what it did: the library
// keeps one, and a test reaches it through the library's fakeOpenAL_Capture.
#pragma once

struct fakeCapture_t {
  char name[64];  // empty for the default device
  unsigned rate;
  int format;
  int bufferSize;
  int opened;
  int started;
  int pending;  // samples queued and not yet taken
  int taken;    // samples taken so far; sample i has the value (i * 7) & 0x7FFF
};
