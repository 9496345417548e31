// The ALSA back end: loading the library by name with versioned entry points, opening and
// configuring the playback and microphone PCMs, non-blocking block writes with stream recovery,
// and the microphone read.
#include "sound/hardware/AudioHardwareALSA.h"

#include <alsa/asoundlib.h>
#include <dlfcn.h>

#include <alloca.h>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "corelib/Lib.h"
#include "corelib/host/Common.h"
#include "corelib/host/Sys.h"
#include "sound/SoundCVars.h"
#include "sound/hardware/AudioHardwareOSS.h"
#include "sound/hardware/ForwardingAudioDevice.h"

kyCVar s_alsa_pcm("s_alsa_pcm", "default", CVF_ARCHIVE | CVF_SYSTEM,
                  "which alsa pcm device to use. default, hwplug, hw.. see alsa docs");
kyCVar s_alsa_mic("s_alsa_mic", "", CVF_ARCHIVE | CVF_SYSTEM,
                  "which alsa mic device to use. will use s_alsa_pcm if empty");
kyCVar s_alsa_lib("s_alsa_lib", "libasound.so.2", CVF_ARCHIVE | CVF_SYSTEM, "alsa client sound library");

namespace {

constexpr double ALSA_BLOCK_LENGTH_MS = 92.87982177734375;  // 4096 frames at 44.1 kHz, as a float
constexpr int PLAYBACK_BUFFER_MIN_FRAMES = 5461;
constexpr int CAPTURE_BUFFER_MIN_FRAMES = 2910;
constexpr int CAPTURE_FRAMES = 4096;

}  // namespace

// The library's entry points, looked up in this order.
struct kyAudioHardwareALSA::entryPoints_t {
  const char* (*snd_strerror)(int);
  int (*snd_pcm_close)(snd_pcm_t*);
  int (*snd_pcm_hw_params)(snd_pcm_t*, snd_pcm_hw_params_t*);
  int (*snd_pcm_hw_params_any)(snd_pcm_t*, snd_pcm_hw_params_t*);
  int (*snd_pcm_hw_params_get_buffer_size)(const snd_pcm_hw_params_t*, snd_pcm_uframes_t*);
  int (*snd_pcm_hw_params_set_access)(snd_pcm_t*, snd_pcm_hw_params_t*, snd_pcm_access_t);
  int (*snd_pcm_hw_params_set_buffer_size_min)(snd_pcm_t*, snd_pcm_hw_params_t*, snd_pcm_uframes_t*);
  int (*snd_pcm_hw_params_set_channels)(snd_pcm_t*, snd_pcm_hw_params_t*, unsigned int);
  int (*snd_pcm_hw_params_set_format)(snd_pcm_t*, snd_pcm_hw_params_t*, snd_pcm_format_t);
  int (*snd_pcm_hw_params_set_rate)(snd_pcm_t*, snd_pcm_hw_params_t*, unsigned int, int);
  size_t (*snd_pcm_hw_params_sizeof)();
  int (*snd_pcm_open)(snd_pcm_t**, const char*, snd_pcm_stream_t, int);
  int (*snd_pcm_prepare)(snd_pcm_t*);
  snd_pcm_state_t (*snd_pcm_state)(snd_pcm_t*);
  snd_pcm_sframes_t (*snd_pcm_writei)(snd_pcm_t*, const void*, snd_pcm_uframes_t);
  snd_pcm_sframes_t (*snd_pcm_readi)(snd_pcm_t*, void*, snd_pcm_uframes_t);
  snd_pcm_sframes_t (*snd_pcm_avail_update)(snd_pcm_t*);
  int (*snd_pcm_delay)(snd_pcm_t*, snd_pcm_sframes_t*);
};

namespace {

struct entryPointName_t {
  const char* name;
  size_t offset;
};

#define ALSA_ENTRY(name) {#name, offsetof(kyAudioHardwareALSA::entryPoints_t, name)}
const entryPointName_t entryPointNames[] = {
    ALSA_ENTRY(snd_strerror),
    ALSA_ENTRY(snd_pcm_close),
    ALSA_ENTRY(snd_pcm_hw_params),
    ALSA_ENTRY(snd_pcm_hw_params_any),
    ALSA_ENTRY(snd_pcm_hw_params_get_buffer_size),
    ALSA_ENTRY(snd_pcm_hw_params_set_access),
    ALSA_ENTRY(snd_pcm_hw_params_set_buffer_size_min),
    ALSA_ENTRY(snd_pcm_hw_params_set_channels),
    ALSA_ENTRY(snd_pcm_hw_params_set_format),
    ALSA_ENTRY(snd_pcm_hw_params_set_rate),
    ALSA_ENTRY(snd_pcm_hw_params_sizeof),
    ALSA_ENTRY(snd_pcm_open),
    ALSA_ENTRY(snd_pcm_prepare),
    ALSA_ENTRY(snd_pcm_state),
    ALSA_ENTRY(snd_pcm_writei),
    ALSA_ENTRY(snd_pcm_readi),
    ALSA_ENTRY(snd_pcm_avail_update),
    ALSA_ENTRY(snd_pcm_delay),
};
#undef ALSA_ENTRY
static_assert(sizeof(entryPointNames) / sizeof(entryPointNames[0]) * sizeof(void*) ==
                  sizeof(kyAudioHardwareALSA::entryPoints_t),
              "every entry point is looked up");

const char* LoaderError() {
  const char* error = dlerror();
  return error ? error : "unknown error";
}

}  // namespace

kyAudioHardwareALSA::~kyAudioHardwareALSA() {
  if (pcm || library) {
    Shutdown();
  }
}

bool kyAudioHardwareALSA::LoadLibrary() {
  if (library) {
    return true;
  }
  const char* name = s_alsa_lib.GetString();
  kyLib::common->Printf("dlopen(%s)\n", name);
  library = dlopen(name, RTLD_NOW | RTLD_GLOBAL);
  if (!library) {
    kyLib::common->Printf("dlopen(%s) failed: %s\n", name, LoaderError());
    return false;
  }
  dlerror();
  typedef const char* (*versionFunc_t)();
  versionFunc_t version = reinterpret_cast<versionFunc_t>(dlsym(library, "snd_asoundlib_version"));
  if (version) {
    kyLib::common->Printf("asoundlib version: %s\n", version());
  } else {
    kyLib::common->Printf("dlsym(\"snd_asoundlib_version\") failed: %s\n", LoaderError());
    kyLib::common->Warning("please consider upgrading alsa to a more recent version.");
  }
  alsa = new entryPoints_t;
  for (const entryPointName_t& entry : entryPointNames) {
    dlerror();
    void* symbol = dlvsym(library, entry.name, "ALSA_0.9");
    if (!symbol) {
      kyLib::common->Printf("dlsym %s failed: %s\n", entry.name, LoaderError());
      CloseAll();
      return false;
    }
    memcpy(reinterpret_cast<char*>(alsa) + entry.offset, &symbol, sizeof(symbol));
  }
  return true;
}

// A zeroed, 16-byte aligned parameter block in the caller's frame.
#define ALSA_STACK_PARAMS(alsa)                                                        \
  static_cast<snd_pcm_hw_params_t*>(memset(                                            \
      reinterpret_cast<void*>((reinterpret_cast<uintptr_t>(alloca((alsa)->snd_pcm_hw_params_sizeof() + 16)) + 15) & \
                              ~static_cast<uintptr_t>(15)),                            \
      0, (alsa)->snd_pcm_hw_params_sizeof()))

bool kyAudioHardwareALSA::Initialize() {
  kyAudioHardware::Initialize();
  kyLib::common->Printf("------ Alsa Sound Initialization -----\n");
  if (!LoadLibrary()) {
    return GiveUp();
  }
  const entryPoints_t& a = *alsa;
  const char* name = s_alsa_pcm.GetString();
  snd_pcm_t* handle = nullptr;
  int err = a.snd_pcm_open(&handle, name, SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
  if (err < 0) {
    kyLib::common->Printf("snd_pcm_open SND_PCM_STREAM_PLAYBACK '%s' failed: %s\n", name, a.snd_strerror(err));
    return GiveUp();
  }
  pcm = handle;
  kyLib::common->Printf("opened Alsa PCM device %s for playback\n", name);

  snd_pcm_hw_params_t* params = ALSA_STACK_PARAMS(alsa);
  if ((err = a.snd_pcm_hw_params_any(handle, params)) < 0) {
    kyLib::common->Printf("cannot configure the PCM device: %s\n", a.snd_strerror(err));
    return GiveUp();
  }
  if ((err = a.snd_pcm_hw_params_set_access(handle, params, SND_PCM_ACCESS_RW_INTERLEAVED)) < 0) {
    kyLib::common->Printf("SND_PCM_ACCESS_RW_INTERLEAVED failed: %s\n", a.snd_strerror(err));
    return GiveUp();
  }
  if ((err = a.snd_pcm_hw_params_set_format(handle, params, SND_PCM_FORMAT_S16_LE)) < 0) {
    kyLib::common->Printf("SND_PCM_FORMAT_S16_LE failed: %s\n", a.snd_strerror(err));
    return GiveUp();
  }

  if (s_numberOfSpeakers.GetInteger() != 2 && s_numberOfSpeakers.GetInteger() != 6) {
    kyLib::common->Warning("invalid value for s_numberOfSpeakers. Use either 2 or 6");
    s_numberOfSpeakers.SetInteger(2);
  }
  channels = s_numberOfSpeakers.GetInteger();
  if ((err = a.snd_pcm_hw_params_set_channels(handle, params, static_cast<unsigned>(channels))) < 0) {
    kyLib::common->Printf("error setting %d channels: %s\n", channels, a.snd_strerror(err));
    if (s_numberOfSpeakers.GetInteger() == 2) {
      return GiveUp();
    }
    channels = 2;
    if ((err = a.snd_pcm_hw_params_set_channels(handle, params, 2)) < 0) {
      kyLib::common->Printf("fallback to stereo failed: %s\n", a.snd_strerror(err));
      return GiveUp();
    }
    kyLib::common->Printf("fallback to stereo\n");
    s_numberOfSpeakers.SetInteger(2);
  }

  if ((err = a.snd_pcm_hw_params_set_rate(handle, params, SOUND_MIX_RATE, 0)) < 0) {
    kyLib::common->Printf("failed to set 44.1KHz rate: %s - try ( +set s_alsa_pcm plughw:0 ? )\n",
                          a.snd_strerror(err));
    return GiveUp();
  }
  snd_pcm_uframes_t bufferFrames = PLAYBACK_BUFFER_MIN_FRAMES;
  if ((err = a.snd_pcm_hw_params_set_buffer_size_min(handle, params, &bufferFrames)) < 0) {
    kyLib::common->Printf("buffer size select failed: %s\n", a.snd_strerror(err));
    return GiveUp();
  }
  if ((err = a.snd_pcm_hw_params(handle, params)) < 0) {
    kyLib::common->Printf("snd_pcm_hw_params failed: %s\n", a.snd_strerror(err));
    return GiveUp();
  }
  if ((err = a.snd_pcm_hw_params_get_buffer_size(params, &bufferFrames)) < 0) {
    kyLib::common->Printf("snd_pcm_hw_params_get_buffer_size failed: %s\n", a.snd_strerror(err));
  } else {
    kyLib::common->Printf("device buffer size: %lu frames (%lu bytes)\n", static_cast<unsigned long>(bufferFrames),
                          static_cast<unsigned long>(bufferFrames) * static_cast<unsigned long>(channels) * 2ul);
  }

  mixBufferSize = channels * SOUND_BLOCK_FRAMES * 2;
  mixBuffer = static_cast<int16_t*>(calloc(1, static_cast<size_t>(mixBufferSize)));
  kyLib::common->Printf("allocated a mix buffer of %d bytes\n", mixBufferSize);
  blockLengthMs = ALSA_BLOCK_LENGTH_MS;
  pendingFrames = 0;
  kyLib::common->Printf("--------------------------------------\n");
  InitMicrophone();
  return true;
}

bool kyAudioHardwareALSA::GiveUp() {
  CloseAll();
  s_noSound.SetBool(true);
  kyLib::common->Warning("sound subsystem disabled\n");
  kyLib::common->Printf("--------------------------------------\n");
  return false;
}

void kyAudioHardwareALSA::CloseAll() {
  if (capturePcm) {
    kyLib::common->Printf("close mic pcm\n");
    alsa->snd_pcm_close(static_cast<snd_pcm_t*>(capturePcm));
    capturePcm = nullptr;
  }
  if (pcm) {
    kyLib::common->Printf("close pcm\n");
    alsa->snd_pcm_close(static_cast<snd_pcm_t*>(pcm));
    pcm = nullptr;
  }
  free(mixBuffer);
  mixBuffer = nullptr;
  pendingFrames = 0;
  if (library) {
    kyLib::common->Printf("dlclose\n");
    dlclose(library);
    library = nullptr;
  }
  delete alsa;
  alsa = nullptr;
}

void kyAudioHardwareALSA::Shutdown() {
  kyLib::common->Printf("----------- Alsa Shutdown ------------\n");
  CloseAll();
  kyLib::common->Printf("--------------------------------------\n");
}

void kyAudioHardwareALSA::InitMicrophone() {
  kyLib::common->Printf("-------- ALSA Microphone Init --------\n");
  if (s_noMic.GetBool()) {
    kyLib::common->Printf("disabled (s_noMic 1)\n");
    kyLib::common->Printf("--------------------------------------\n");
    return;
  }
  const entryPoints_t& a = *alsa;
  const char* name = s_alsa_mic.GetString()[0] ? s_alsa_mic.GetString() : s_alsa_pcm.GetString();
  snd_pcm_t* handle = nullptr;
  int err = a.snd_pcm_open(&handle, name, SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK);
  if (err < 0) {
    kyLib::common->Printf("snd_pcm_open SND_PCM_STREAM_CAPTURE '%s' failed: %s\n", name, a.snd_strerror(err));
    DisableMicrophone();
    return;
  }
  capturePcm = handle;

  snd_pcm_hw_params_t* params = ALSA_STACK_PARAMS(alsa);
  snd_pcm_uframes_t bufferFrames = CAPTURE_BUFFER_MIN_FRAMES;
  const char* failure = nullptr;
  if ((err = a.snd_pcm_hw_params_any(handle, params)) < 0) {
    failure = "cannot configure the PCM device: %s\n";
  } else if ((err = a.snd_pcm_hw_params_set_access(handle, params, SND_PCM_ACCESS_RW_INTERLEAVED)) < 0) {
    failure = "SND_PCM_ACCESS_RW_INTERLEAVED failed: %s\n";
  } else if ((err = a.snd_pcm_hw_params_set_format(handle, params, SND_PCM_FORMAT_S16_LE)) < 0) {
    failure = "SND_PCM_FORMAT_S16_LE failed: %s\n";
  } else if ((err = a.snd_pcm_hw_params_set_channels(handle, params, 1)) < 0) {
    failure = "error setting 1 channel / mono: %s\n";
  } else if ((err = a.snd_pcm_hw_params_set_rate(handle, params, 22050, 0)) < 0) {
    failure = "failed to set 22KHz input rate: %s\n";
  } else if ((err = a.snd_pcm_hw_params_set_buffer_size_min(handle, params, &bufferFrames)) < 0) {
    failure = "buffer size select failed: %s\n";
  } else if ((err = a.snd_pcm_hw_params(handle, params)) < 0) {
    failure = "snd_pcm_hw_params failed: %s\n";
  }
  if (failure) {
    kyLib::common->Printf(failure, a.snd_strerror(err));
    DisableMicrophone();
    return;
  }
  if ((err = a.snd_pcm_hw_params_get_buffer_size(params, &bufferFrames)) < 0) {
    kyLib::common->Printf("snd_pcm_hw_params_get_buffer_size failed: %s\n", a.snd_strerror(err));
  } else {
    kyLib::common->Printf("device buffer size: %lu frames (%lu bytes)\n", static_cast<unsigned long>(bufferFrames),
                          static_cast<unsigned long>(bufferFrames) * 2ul);
  }
  kyLib::common->Printf("microphone initialized\n");
  kyLib::common->Printf("--------------------------------------\n");
}

void kyAudioHardwareALSA::DisableMicrophone() {
  if (capturePcm) {
    kyLib::common->Printf("close mic pcm\n");
    alsa->snd_pcm_close(static_cast<snd_pcm_t*>(capturePcm));
    capturePcm = nullptr;
  }
  kyLib::common->Warning("microphone is diabled");
  kyLib::common->Printf("--------------------------------------\n");
}

int kyAudioHardwareALSA::Write(bool flush) {
  if (!pcm || !mixBuffer) {
    return 0;
  }
  int frames = 0;
  int firstFrame = 0;
  if (flush) {
    frames = pendingFrames;
    if (frames == 0) {
      return 0;
    }
    firstFrame = SOUND_BLOCK_FRAMES - frames;
  } else {
    if (pendingFrames != 0) {
      Sys_Printf("kyAudioHardwareALSA::Write: %d frames overflowed and dropped\n", pendingFrames);
    }
    pendingFrames = SOUND_BLOCK_FRAMES;
    frames = SOUND_BLOCK_FRAMES;
  }
  const snd_pcm_sframes_t written = alsa->snd_pcm_writei(
      static_cast<snd_pcm_t*>(pcm), mixBuffer + firstFrame * channels, static_cast<snd_pcm_uframes_t>(frames));
  if (written >= 0) {
    // A library that claims more than it was given must not push the count below zero.
    pendingFrames -= written > frames ? frames : static_cast<int>(written);
  } else if (written != -EAGAIN) {
    Sys_Printf("snd_pcm_writei %d frames failed: %s\n", pendingFrames, alsa->snd_strerror(static_cast<int>(written)));
  }
  return static_cast<int>(written);
}

void kyAudioHardwareALSA::ServiceOutput() {
  if (!pcm) {
    return;
  }
  const snd_pcm_state_t state = alsa->snd_pcm_state(static_cast<snd_pcm_t*>(pcm));
  if (state != SND_PCM_STATE_PREPARED && state != SND_PCM_STATE_RUNNING) {
    const int err = alsa->snd_pcm_prepare(static_cast<snd_pcm_t*>(pcm));
    if (err < 0) {
      Sys_Printf("failed to recover from SND_PCM_STATE_XRUN: %s\n", alsa->snd_strerror(err));
      s_noSound.SetBool(true);
      return;
    }
    Sys_Printf("preparing audio device for output\n");
  }
  Write(true);
}

bool kyAudioHardwareALSA::ReadCapture() {
  if (!capturePcm) {
    return false;
  }
  snd_pcm_t* handle = static_cast<snd_pcm_t*>(capturePcm);
  const snd_pcm_sframes_t avail = alsa->snd_pcm_avail_update(handle);
  if (avail < 0) {
    Sys_Printf("snd_pcm_avail_update failed: %s\n", alsa->snd_strerror(static_cast<int>(avail)));
    return false;
  }
  const snd_pcm_uframes_t frames =
      avail == 0 || avail > CAPTURE_FRAMES ? CAPTURE_FRAMES : static_cast<snd_pcm_uframes_t>(avail);
  const snd_pcm_sframes_t got = alsa->snd_pcm_readi(handle, captureBuffer, frames);
  capturedBytes = 0;
  if (got == -EAGAIN) {
    // Nothing has arrived yet on the non-blocking stream.
    return false;
  }
  if (got < 0) {
    Sys_Printf("snd_pcm_readi failed: %s\n", alsa->snd_strerror(static_cast<int>(got)));
    if (got == -EBADFD) {
      const int err = alsa->snd_pcm_prepare(handle);
      if (err < 0) {
        Sys_Printf("snd_pcm_prepare rearm failed: %s\n", alsa->snd_strerror(err));
      } else {
        Sys_Printf("rearmed\n");
      }
    }
    return false;
  }
  if (got == 0) {
    return false;
  }
  capturedBytes = 2 * static_cast<int>(got > CAPTURE_FRAMES ? CAPTURE_FRAMES : got);
  return true;
}
