// A scripted OpenAL library for the back end's tests: one playback and one capture device, the
// version and extension list that its build sets, sources and buffers numbered in turn, no sound.
// The entry points the back end only calls for their effect do nothing; the 1.1 ones are left out
// of the 1.0 build, so that resolving them would fail. The capture device hands out the samples
// a test queues (fakeOpenAL_QueueCapture), numbered in turn, and keeps what it was opened with
// (fakeOpenAL_Capture). Each context it makes is its own, current for the process or (but for the
// 1.0 build) for one thread; the calls that name sources and buffers are checked against the
// context they were made in (fakeOpenAL_Contexts, fakeOpenAL_Owner), and a test can stop a
// thread inside a call (fakeOpenAL_SetContextHook).
#include <cstdio>
#include <cstring>
#include <mutex>

#include "tests/sound/FakeOpenAL.h"

namespace {

// The library's constants that the fake answers for.
constexpr int ALC_DEVICE_SPECIFIER = 0x1005;
constexpr int ALC_CAPTURE_DEVICE_SPECIFIER = 0x310;
constexpr int ALC_MAJOR_VERSION = 0x1000;
constexpr int ALC_MINOR_VERSION = 0x1001;
constexpr int ALC_CAPTURE_SAMPLES = 0x312;

#ifdef FAKE_OPENAL_VERSION_10
constexpr int MINOR = 0;
#else
constexpr int MINOR = 1;
#endif

constexpr int AL_BUFFER = 0x1009;

int device = 0;
int contexts[8] = {};
int nextContext = 0;
void* current = nullptr;
thread_local void* threadCurrent = nullptr;
unsigned nextName = 0;
constexpr unsigned MAX_NAMES = 8192;
void* owners[MAX_NAMES] = {};  // by name: the context it was made in
fakeContexts_t checks = {};
fakeContextHook_t hook = nullptr;
// The mixing thread and the main thread call in at once.
std::mutex state;
fakeCapture_t capture;
int captureDevice = 0;

void* Current() { return threadCurrent ? threadCurrent : current; }

// Starts a call that depends on the current context; the context it goes to.
void* Enter(const char* call) {
  fakeContextHook_t h;
  void* context;
  {
    std::lock_guard<std::mutex> lock(state);
    h = hook;
    context = Current();
  }
  if (h) h(call, context);
  return Current();
}

// Counts a call naming an object of another context; name 0 names nothing.
void Check(const char* call, void* context, unsigned name) {
  if (name == 0 || name >= MAX_NAMES) return;
  std::lock_guard<std::mutex> lock(state);
  if (owners[name] == context) return;
  if (checks.misdirected++ == 0) {
    std::snprintf(checks.firstMisdirected, sizeof(checks.firstMisdirected), "%s(%u) in context %p, made in %p", call,
                  name, context, owners[name]);
  }
}

void Make(void* context, int n, unsigned* names) {
  std::lock_guard<std::mutex> lock(state);
  for (int i = 0; i < n; i++) {
    names[i] = ++nextName;
    if (names[i] < MAX_NAMES) owners[names[i]] = context;
  }
}

}  // namespace

#define FAKE_NOOP(name) extern "C" __attribute__((visibility("default"))) int name() { return 0; }
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

FAKE_NOOP(alEnable)
FAKE_NOOP(alDisable)
FAKE_NOOP(alIsEnabled)
FAKE_NOOP(alGetBooleanv)
FAKE_NOOP(alGetIntegerv)
FAKE_NOOP(alGetFloatv)
FAKE_NOOP(alGetDoublev)
FAKE_NOOP(alGetBoolean)
FAKE_NOOP(alGetInteger)
FAKE_NOOP(alGetFloat)
FAKE_NOOP(alGetDouble)
FAKE_NOOP(alGetError)
FAKE_NOOP(alIsExtensionPresent)
FAKE_NOOP(alGetProcAddress)
FAKE_NOOP(alGetEnumValue)
FAKE_NOOP(alListeneri)
FAKE_NOOP(alGetListenerf)
FAKE_NOOP(alGetListener3f)
FAKE_NOOP(alGetListenerfv)
FAKE_NOOP(alGetListeneri)
FAKE_NOOP(alIsSource)
FAKE_NOOP(alGetSourcef)
FAKE_NOOP(alGetSource3f)
FAKE_NOOP(alGetSourcefv)
FAKE_NOOP(alSourcePlayv)
FAKE_NOOP(alSourceStopv)
FAKE_NOOP(alSourceRewindv)
FAKE_NOOP(alSourcePausev)
FAKE_NOOP(alSourceRewind)
FAKE_NOOP(alSourcePause)
FAKE_NOOP(alGetBufferf)
FAKE_NOOP(alGetBufferi)
FAKE_NOOP(alDopplerFactor)
FAKE_NOOP(alDopplerVelocity)
FAKE_NOOP(alDistanceModel)
FAKE_NOOP(alcProcessContext)
FAKE_NOOP(alcSuspendContext)
FAKE_NOOP(alcDestroyContext)
FAKE_NOOP(alcGetContextsDevice)
FAKE_NOOP(alcGetError)
FAKE_NOOP(alcGetProcAddress)
FAKE_NOOP(alcGetEnumValue)

FAKE_EXPORT const char* alGetString(int) { return "fake"; }
FAKE_EXPORT void alGenSources(int n, unsigned* names) { Make(Enter("alGenSources"), n, names); }
FAKE_EXPORT void alGenBuffers(int n, unsigned* names) { Make(Enter("alGenBuffers"), n, names); }
FAKE_EXPORT char alIsBuffer(unsigned name) {
  void* context = Enter("alIsBuffer");
  std::lock_guard<std::mutex> lock(state);
  return name != 0 && name <= nextName && name < MAX_NAMES && owners[name] == context;
}
FAKE_EXPORT void alDeleteBuffers(int n, const unsigned* names) {
  void* context = Enter("alDeleteBuffers");
  for (int i = 0; i < n; i++) Check("alDeleteBuffers", context, names[i]);
}
FAKE_EXPORT void alDeleteSources(int n, const unsigned* names) {
  void* context = Enter("alDeleteSources");
  for (int i = 0; i < n; i++) Check("alDeleteSources", context, names[i]);
}
FAKE_EXPORT void alBufferData(unsigned buffer, int, const void*, int, int) {
  Check("alBufferData", Enter("alBufferData"), buffer);
}
FAKE_EXPORT void alGetSourcei(unsigned source, int, int* value) {
  Check("alGetSourcei", Enter("alGetSourcei"), source);
  *value = 0;
}
FAKE_EXPORT void alSourcei(unsigned source, int param, int value) {
  void* context = Enter("alSourcei");
  Check("alSourcei", context, source);
  if (param == AL_BUFFER) Check("alSourcei(AL_BUFFER)", context, static_cast<unsigned>(value));
}
FAKE_EXPORT void alSourcef(unsigned source, int, float) { Check("alSourcef", Enter("alSourcef"), source); }
FAKE_EXPORT void alSource3f(unsigned source, int, float, float, float) {
  Check("alSource3f", Enter("alSource3f"), source);
}
FAKE_EXPORT void alSourcefv(unsigned source, int, const float*) { Check("alSourcefv", Enter("alSourcefv"), source); }
FAKE_EXPORT void alSourcePlay(unsigned source) { Check("alSourcePlay", Enter("alSourcePlay"), source); }
FAKE_EXPORT void alSourceStop(unsigned source) { Check("alSourceStop", Enter("alSourceStop"), source); }
FAKE_EXPORT void alSourceQueueBuffers(unsigned source, int n, const unsigned* buffers) {
  void* context = Enter("alSourceQueueBuffers");
  Check("alSourceQueueBuffers", context, source);
  for (int i = 0; i < n; i++) Check("alSourceQueueBuffers", context, buffers[i]);
}
FAKE_EXPORT void alSourceUnqueueBuffers(unsigned source, int, unsigned*) {
  Check("alSourceUnqueueBuffers", Enter("alSourceUnqueueBuffers"), source);
}
FAKE_EXPORT void alListenerf(int, float) { Enter("alListenerf"); }
FAKE_EXPORT void alListener3f(int, float, float, float) { Enter("alListener3f"); }
FAKE_EXPORT void alListenerfv(int, const float*) { Enter("alListenerfv"); }
FAKE_EXPORT void* alcCreateContext(void*, const int*) {
  std::lock_guard<std::mutex> lock(state);
  return &contexts[nextContext++ % 8];
}
FAKE_EXPORT char alcMakeContextCurrent(void* c) {
  std::lock_guard<std::mutex> lock(state);
  current = c;
  return 1;
}
FAKE_EXPORT void* alcGetCurrentContext() {
  std::lock_guard<std::mutex> lock(state);
  return current;
}
FAKE_EXPORT fakeContexts_t* fakeOpenAL_Contexts() { return &checks; }
FAKE_EXPORT void* fakeOpenAL_Owner(unsigned name) {
  std::lock_guard<std::mutex> lock(state);
  return name < MAX_NAMES ? owners[name] : nullptr;
}
FAKE_EXPORT void fakeOpenAL_SetContextHook(fakeContextHook_t h) {
  std::lock_guard<std::mutex> lock(state);
  hook = h;
}
FAKE_EXPORT void* alcOpenDevice(const char*) { return &device; }
FAKE_EXPORT char alcCloseDevice(void*) { return 1; }
FAKE_EXPORT char alcIsExtensionPresent(void*, const char* name) {
#ifdef FAKE_OPENAL_NO_ENUMERATION
  if (std::strcmp(name, "ALC_ENUMERATION_EXT") == 0) return 0;
#endif
#ifdef FAKE_OPENAL_VERSION_10
  if (std::strcmp(name, "ALC_EXT_thread_local_context") == 0) return 0;
#endif
  (void)name;
  return 1;
}
FAKE_EXPORT const char* alcGetString(void*, int param) {
  if (param == ALC_DEVICE_SPECIFIER) return "Fake Output\0";
  if (param == ALC_CAPTURE_DEVICE_SPECIFIER) return "Fake Input\0";
  return "";
}
FAKE_EXPORT void alcGetIntegerv(void* d, int param, int, int* value) {
  if (d == &captureDevice && param == ALC_CAPTURE_SAMPLES) {
    *value = capture.pending;
    return;
  }
  *value = param == ALC_MAJOR_VERSION ? 1 : param == ALC_MINOR_VERSION ? MINOR : 0;
}
FAKE_EXPORT fakeCapture_t* fakeOpenAL_Capture() { return &capture; }
FAKE_EXPORT void fakeOpenAL_QueueCapture(int samples) { capture.pending += samples; }

#ifndef FAKE_OPENAL_VERSION_10
FAKE_EXPORT char alcSetThreadContext(void* c) {
  std::lock_guard<std::mutex> lock(state);
  checks.threadContextCalls++;
  threadCurrent = c;
  return 1;
}
FAKE_EXPORT void* alcGetThreadContext() { return threadCurrent; }
FAKE_NOOP(alListener3i)
FAKE_NOOP(alListeneriv)
FAKE_NOOP(alGetListener3i)
FAKE_NOOP(alGetListeneriv)
FAKE_NOOP(alSource3i)
FAKE_NOOP(alSourceiv)
FAKE_NOOP(alGetSource3i)
FAKE_NOOP(alGetSourceiv)
FAKE_NOOP(alBufferf)
FAKE_NOOP(alBuffer3f)
FAKE_NOOP(alBufferfv)
FAKE_NOOP(alBufferi)
FAKE_NOOP(alBuffer3i)
FAKE_NOOP(alBufferiv)
FAKE_NOOP(alGetBuffer3f)
FAKE_NOOP(alGetBufferfv)
FAKE_NOOP(alGetBuffer3i)
FAKE_NOOP(alGetBufferiv)
FAKE_NOOP(alSpeedOfSound)
FAKE_EXPORT char alcCaptureCloseDevice(void*) {
  capture.opened = 0;
  return 1;
}
FAKE_EXPORT void alcCaptureStart(void*) { capture.started = 1; }
FAKE_EXPORT void alcCaptureStop(void*) { capture.started = 0; }
// More than is queued is an error of the caller: the fake then writes nothing.
FAKE_EXPORT void alcCaptureSamples(void*, void* buffer, int samples) {
  if (samples > capture.pending) return;
  short* out = static_cast<short*>(buffer);
  for (int i = 0; i < samples; i++) out[i] = static_cast<short>((capture.taken++ * 7) & 0x7FFF);
  capture.pending -= samples;
}
FAKE_EXPORT void* alcCaptureOpenDevice(const char* name, unsigned rate, int format, int bufferSize) {
  std::strncpy(capture.name, name ? name : "", sizeof(capture.name) - 1);
  capture.rate = rate;
  capture.format = format;
  capture.bufferSize = bufferSize;
  capture.opened = 1;
  return &captureDevice;
}
#endif
