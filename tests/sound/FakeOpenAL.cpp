// A scripted OpenAL library for the back end's tests: one playback and one capture device, the
// version and extension list that its build sets, sources and buffers numbered in turn, no sound.
// The entry points the back end only calls for their effect do nothing; the 1.1 ones are left out
// of the 1.0 build, so that resolving them would fail. The capture device hands out the samples
// a test queues (fakeOpenAL_QueueCapture), numbered in turn, and keeps what it was opened with
// (fakeOpenAL_Capture).
#include <cstring>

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

int device = 0;
int context = 0;
void* current = nullptr;
unsigned nextName = 0;
fakeCapture_t capture;
int captureDevice = 0;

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
FAKE_NOOP(alListenerf)
FAKE_NOOP(alListener3f)
FAKE_NOOP(alListenerfv)
FAKE_NOOP(alListeneri)
FAKE_NOOP(alGetListenerf)
FAKE_NOOP(alGetListener3f)
FAKE_NOOP(alGetListenerfv)
FAKE_NOOP(alGetListeneri)
FAKE_NOOP(alDeleteSources)
FAKE_NOOP(alIsSource)
FAKE_NOOP(alSourcef)
FAKE_NOOP(alSource3f)
FAKE_NOOP(alSourcefv)
FAKE_NOOP(alSourcei)
FAKE_NOOP(alGetSourcef)
FAKE_NOOP(alGetSource3f)
FAKE_NOOP(alGetSourcefv)
FAKE_NOOP(alSourcePlayv)
FAKE_NOOP(alSourceStopv)
FAKE_NOOP(alSourceRewindv)
FAKE_NOOP(alSourcePausev)
FAKE_NOOP(alSourcePlay)
FAKE_NOOP(alSourceStop)
FAKE_NOOP(alSourceRewind)
FAKE_NOOP(alSourcePause)
FAKE_NOOP(alSourceQueueBuffers)
FAKE_NOOP(alSourceUnqueueBuffers)
FAKE_NOOP(alDeleteBuffers)
FAKE_NOOP(alBufferData)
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
FAKE_EXPORT void alGenSources(int n, unsigned* names) {
  for (int i = 0; i < n; i++) names[i] = ++nextName;
}
FAKE_EXPORT void alGenBuffers(int n, unsigned* names) {
  for (int i = 0; i < n; i++) names[i] = ++nextName;
}
FAKE_EXPORT char alIsBuffer(unsigned name) { return name != 0 && name <= nextName; }
FAKE_EXPORT void alGetSourcei(unsigned, int, int* value) { *value = 0; }
FAKE_EXPORT void* alcCreateContext(void*, const int*) { return &context; }
FAKE_EXPORT char alcMakeContextCurrent(void* c) {
  current = c;
  return 1;
}
FAKE_EXPORT void* alcGetCurrentContext() { return current; }
FAKE_EXPORT void* alcOpenDevice(const char*) { return &device; }
FAKE_EXPORT char alcCloseDevice(void*) { return 1; }
FAKE_EXPORT char alcIsExtensionPresent(void*, const char* name) {
#ifdef FAKE_OPENAL_NO_ENUMERATION
  if (std::strcmp(name, "ALC_ENUMERATION_EXT") == 0) return 0;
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
