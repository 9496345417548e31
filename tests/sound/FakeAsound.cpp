// A stand-in of the sound library for the paths a real device cannot be made to take; built as
// a shared library whose entry points carry the library's symbol version.
#include "tests/sound/FakeAsound.h"

#include <alsa/asoundlib.h>

#include <cstring>

namespace {

// Shared by the entry points below, which read their answers from it and write their counts back.
// Static storage starts it zeroed, so until a test sets something opens and parameter calls
// succeed and reads and writes take the full count. Nothing here resets it, so counts carry over
// until the test clears them.
fakeAsoundScript_t script;
// Only the addresses of these two matter: they serve as distinct non-null handles, and the values
// are never used.
int playbackHandle;
int captureHandle;

bool IsPlayback(snd_pcm_t* pcm) { return pcm == reinterpret_cast<snd_pcm_t*>(&playbackHandle); }

}  // namespace

extern "C" {

__attribute__((visibility("default"))) fakeAsoundScript_t* fakeAsoundScript() { return &script; }

#ifndef FAKE_ASOUND_WITHOUT_VERSION
// The build that defines the macro lacks this symbol, so looking it up there fails.
__attribute__((visibility("default"))) const char* snd_asoundlib_version() { return "fake 0.0"; }
#endif

// The text lives in one static buffer, so the next call overwrites it; error -5 gives "fake error
// -5".
__attribute__((visibility("default"))) const char* snd_strerror(int error) {
  static char text[64];
  snprintf(text, sizeof(text), "fake error %d", error);
  return text;
}

// Playback and capture closes share one count.
__attribute__((visibility("default"))) int snd_pcm_close(snd_pcm_t*) {
  script.closeCalls++;
  return 0;
}

__attribute__((visibility("default"))) int snd_pcm_hw_params(snd_pcm_t*, snd_pcm_hw_params_t*) { return 0; }
__attribute__((visibility("default"))) int snd_pcm_hw_params_any(snd_pcm_t*, snd_pcm_hw_params_t*) { return 0; }
__attribute__((visibility("default"))) int snd_pcm_hw_params_get_buffer_size(const snd_pcm_hw_params_t*,
                                                                              snd_pcm_uframes_t* frames) {
  *frames = 8192;
  return 0;
}
__attribute__((visibility("default"))) int snd_pcm_hw_params_set_access(snd_pcm_t*, snd_pcm_hw_params_t*,
                                                                         snd_pcm_access_t) {
  return 0;
}
__attribute__((visibility("default"))) int snd_pcm_hw_params_set_buffer_size_min(snd_pcm_t*, snd_pcm_hw_params_t*,
                                                                                  snd_pcm_uframes_t*) {
  return 0;
}
__attribute__((visibility("default"))) int snd_pcm_hw_params_set_channels(snd_pcm_t* pcm, snd_pcm_hw_params_t*,
                                                                           unsigned int channels) {
  // The table covers counts 0 to 8; a larger one is refused without indexing past its end.
  const int error = channels < 9 ? script.channelErrors[channels] : -22;
  // A refused count leaves the last accepted playback count in place, and capture never changes
  // it.
  if (error == 0 && IsPlayback(pcm)) {
    script.playbackChannels = channels;
  }
  return error;
}
__attribute__((visibility("default"))) int snd_pcm_hw_params_set_format(snd_pcm_t*, snd_pcm_hw_params_t*,
                                                                         snd_pcm_format_t) {
  return 0;
}
__attribute__((visibility("default"))) int snd_pcm_hw_params_set_rate(snd_pcm_t* pcm, snd_pcm_hw_params_t*,
                                                                       unsigned int, int) {
  return IsPlayback(pcm) ? script.rateError : 0;
}
// The parameter calls here never touch the caller's block, so only its allocation depends on this
// size.
__attribute__((visibility("default"))) size_t snd_pcm_hw_params_sizeof() { return 600; }

__attribute__((visibility("default"))) int snd_pcm_open(snd_pcm_t** pcm, const char*, snd_pcm_stream_t stream,
                                                        int) {
  const bool playback = stream == SND_PCM_STREAM_PLAYBACK;
  const int error = playback ? script.openPlaybackError : script.openCaptureError;
  // On failure the caller's handle is left unwritten.
  if (error) {
    return error;
  }
  *pcm = reinterpret_cast<snd_pcm_t*>(playback ? &playbackHandle : &captureHandle);
  return 0;
}

__attribute__((visibility("default"))) int snd_pcm_prepare(snd_pcm_t*) {
  script.prepareCalls++;
  // A failed prepare keeps the old state, so the caller goes on seeing it.
  if (script.prepareError == 0) {
    script.state = SND_PCM_STATE_PREPARED;
  }
  return script.prepareError;
}

__attribute__((visibility("default"))) snd_pcm_state_t snd_pcm_state(snd_pcm_t*) {
  return static_cast<snd_pcm_state_t>(script.state);
}

__attribute__((visibility("default"))) snd_pcm_sframes_t snd_pcm_writei(snd_pcm_t*, const void*,
                                                                       snd_pcm_uframes_t frames) {
  // Recorded before the answer is chosen, so refused writes show their size too.
  script.lastWriteFrames = frames;
  // The count before this call is the index: with numWriteResults 2, calls 0 and 1 get scripted
  // answers and the third takes all its frames. numWriteResults must not exceed the array's 8.
  const int call = script.writeCalls++;
  if (call < script.numWriteResults) {
    return script.writeResults[call];
  }
  return static_cast<snd_pcm_sframes_t>(frames);
}

__attribute__((visibility("default"))) snd_pcm_sframes_t snd_pcm_readi(snd_pcm_t*, void* buffer,
                                                                      snd_pcm_uframes_t frames) {
  script.readCalls++;
  script.lastReadFrames = frames;
  // Any nonzero answer, even a positive one, returns with the buffer untouched.
  if (script.readResult != 0) {
    return script.readResult;
  }
  // Two bytes a frame, so 100 frames clear 200 bytes of silence.
  memset(buffer, 0, frames * 2);
  return static_cast<snd_pcm_sframes_t>(frames);
}

__attribute__((visibility("default"))) snd_pcm_sframes_t snd_pcm_avail_update(snd_pcm_t*) {
  // Reads do not lower this; it stays until the test changes it.
  return script.availCapture;
}

#ifndef FAKE_ASOUND_WITHOUT_DELAY
__attribute__((visibility("default"))) int snd_pcm_delay(snd_pcm_t*, snd_pcm_sframes_t* delay) {
  *delay = 0;
  return 0;
}
#endif

}  // extern "C"
