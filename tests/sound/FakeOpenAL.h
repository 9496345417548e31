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

// What the scripted library saw of contexts. Sources and buffers belong to the context current on
// the calling thread when they were made; a call naming one in another context is one a real
// library would refuse or apply to the wrong device, and is counted.
struct fakeContexts_t {
  int threadContextCalls;  // alcSetThreadContext, which the 1.0 build neither has nor reports
  int misdirected;
  char firstMisdirected[96];  // the first such call, for the test's message
};
// Called on the calling thread as each call that depends on the current context begins, with the
// call's name and the context current then; the call looks at the current context again after it.
typedef void (*fakeContextHook_t)(const char* call, void* context);
