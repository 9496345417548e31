// The OpenAL back end: the library loaded by name with its entry points, device enumeration,
// two devices each with its own context, sources handed to channels (taken from the least
// audible playing channel when none is free), buffered and streamed samples, voice through the
// reserved source, capture, and a shutdown that first lets go of every queued channel.
#include "sound/hardware/AudioHardwareOpenAL.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "corelib/Lib.h"
#include "corelib/host/Common.h"
#include "corelib/host/Sys.h"
#include "corelib/memory/Heap.h"
#include "corelib/simd/SIMD.h"
#include "network/NetworkSystem.h"
#include "sound/SampleDecoder.h"
#include "sound/SoundCVars.h"
#include "sound/SoundCache.h"
#include "sound/SoundSystemLocal.h"
#include "sound/SoundWorldLocal.h"
#include "sound/StreamingAudioSample.h"
#include "sound/hardware/AudioHardwareSoftware.h"

// Read in UpdateChannel, where it scales the pitch of each playing channel, so slowed or hurried
// game time is heard as lower or higher sound.
extern kyCVar timescale;

// Holds a device name hash as text once zuAlDevice::Open has opened a device that it matched. When
// nothing matches, the library's default device is opened and the text stays as it was.
kyCVar s_primaryDevice("s_primaryDevice", "", CVF_STATIC | CVF_SOUND | CVF_ARCHIVE, "sound device for game audio");
kyCVar s_voiceDevice("s_voiceDevice", "", CVF_STATIC | CVF_SOUND | CVF_ARCHIVE, "sound device for voice audio");
kyCVar s_micDevice("s_micDevice", "", CVF_STATIC | CVF_SOUND | CVF_ARCHIVE, "sound device for voice audio input");
// Read in Initialize when the library is loaded, so a new value has no effect on a library that is
// already loaded.
kyCVar s_libOpenAL("s_libOpenAL", "libopenal.so.0", CVF_STATIC | CVF_SOUND | CVF_ARCHIVE, "OpenAL DLL name/path");
kyCVar s_ignoreALErrors("s_ignoreALErrors", "1", CVF_STATIC | CVF_SOUND | CVF_BOOL, "ignore OpenAL errors");
// AllocSample multiplies this by the sample rate and compares the product with the object size. A
// value of 0 makes each Vorbis sample stream.
kyCVar s_decompressionLimit("s_decompressionLimit", "6", CVF_STATIC | CVF_SOUND | CVF_INTEGER | CVF_ARCHIVE,
                            "specifies maximum uncompressed sample length in seconds");
kyCVar s_useDeferredSettings("s_useDeferredSettings", "1", CVF_STATIC | CVF_SOUND | CVF_BOOL,
                             "use OpenAL deferred settings");
kyCVar s_showForcedStopSound("s_showForcedStopSound", "0", CVF_STATIC | CVF_SOUND | CVF_BOOL,
                             "warn when a sound channel gets forcefully stopped");

namespace {

// Pairs the exported name with the place of its pointer in alEntryPoints_t, which lets one loop in
// Resolve fill pointers of many different types.
struct entryPointName_t {
  const char* name;
  size_t offset;
};

// The library's entry points: the 1.0 set, then the 1.1 set, each looked up in this order.
struct alEntryPoints_t {
  LPALENABLE alEnable;
  LPALDISABLE alDisable;
  LPALISENABLED alIsEnabled;
  LPALGETSTRING alGetString;
  LPALGETBOOLEANV alGetBooleanv;
  LPALGETINTEGERV alGetIntegerv;
  LPALGETFLOATV alGetFloatv;
  LPALGETDOUBLEV alGetDoublev;
  LPALGETBOOLEAN alGetBoolean;
  LPALGETINTEGER alGetInteger;
  LPALGETFLOAT alGetFloat;
  LPALGETDOUBLE alGetDouble;
  LPALGETERROR alGetError;
  LPALISEXTENSIONPRESENT alIsExtensionPresent;
  LPALGETPROCADDRESS alGetProcAddress;
  LPALGETENUMVALUE alGetEnumValue;
  LPALLISTENERF alListenerf;
  LPALLISTENER3F alListener3f;
  LPALLISTENERFV alListenerfv;
  LPALLISTENERI alListeneri;
  LPALGETLISTENERF alGetListenerf;
  LPALGETLISTENER3F alGetListener3f;
  LPALGETLISTENERFV alGetListenerfv;
  LPALGETLISTENERI alGetListeneri;
  LPALGENSOURCES alGenSources;
  LPALDELETESOURCES alDeleteSources;
  LPALISSOURCE alIsSource;
  LPALSOURCEF alSourcef;
  LPALSOURCE3F alSource3f;
  LPALSOURCEFV alSourcefv;
  LPALSOURCEI alSourcei;
  LPALGETSOURCEF alGetSourcef;
  LPALGETSOURCE3F alGetSource3f;
  LPALGETSOURCEFV alGetSourcefv;
  LPALGETSOURCEI alGetSourcei;
  LPALSOURCEPLAYV alSourcePlayv;
  LPALSOURCESTOPV alSourceStopv;
  LPALSOURCEREWINDV alSourceRewindv;
  LPALSOURCEPAUSEV alSourcePausev;
  LPALSOURCEPLAY alSourcePlay;
  LPALSOURCESTOP alSourceStop;
  LPALSOURCEREWIND alSourceRewind;
  LPALSOURCEPAUSE alSourcePause;
  LPALSOURCEQUEUEBUFFERS alSourceQueueBuffers;
  LPALSOURCEUNQUEUEBUFFERS alSourceUnqueueBuffers;
  LPALGENBUFFERS alGenBuffers;
  LPALDELETEBUFFERS alDeleteBuffers;
  LPALISBUFFER alIsBuffer;
  LPALBUFFERDATA alBufferData;
  LPALGETBUFFERF alGetBufferf;
  LPALGETBUFFERI alGetBufferi;
  LPALDOPPLERFACTOR alDopplerFactor;
  LPALDOPPLERVELOCITY alDopplerVelocity;
  LPALDISTANCEMODEL alDistanceModel;
  LPALCCREATECONTEXT alcCreateContext;
  LPALCMAKECONTEXTCURRENT alcMakeContextCurrent;
  LPALCPROCESSCONTEXT alcProcessContext;
  LPALCSUSPENDCONTEXT alcSuspendContext;
  LPALCDESTROYCONTEXT alcDestroyContext;
  LPALCGETCURRENTCONTEXT alcGetCurrentContext;
  LPALCGETCONTEXTSDEVICE alcGetContextsDevice;
  LPALCOPENDEVICE alcOpenDevice;
  LPALCCLOSEDEVICE alcCloseDevice;
  LPALCGETERROR alcGetError;
  LPALCISEXTENSIONPRESENT alcIsExtensionPresent;
  LPALCGETPROCADDRESS alcGetProcAddress;
  LPALCGETENUMVALUE alcGetEnumValue;
  LPALCGETSTRING alcGetString;
  LPALCGETINTEGERV alcGetIntegerv;
  // From here on the members belong to the 1.1 set. They are resolved only when a device reports
  // version 1.1 or later and stay null otherwise, so callers have to depend on version11 or on an
  // object made under it, as the capture buffer is.
  LPALLISTENER3I alListener3i;
  LPALLISTENERIV alListeneriv;
  LPALGETLISTENER3I alGetListener3i;
  LPALGETLISTENERIV alGetListeneriv;
  LPALSOURCE3I alSource3i;
  LPALSOURCEIV alSourceiv;
  LPALGETSOURCE3I alGetSource3i;
  LPALGETSOURCEIV alGetSourceiv;
  LPALBUFFERF alBufferf;
  LPALBUFFER3F alBuffer3f;
  LPALBUFFERFV alBufferfv;
  LPALBUFFERI alBufferi;
  LPALBUFFER3I alBuffer3i;
  LPALBUFFERIV alBufferiv;
  LPALGETBUFFER3F alGetBuffer3f;
  LPALGETBUFFERFV alGetBufferfv;
  LPALGETBUFFER3I alGetBuffer3i;
  LPALGETBUFFERIV alGetBufferiv;
  LPALSPEEDOFSOUND alSpeedOfSound;
  LPALCCAPTUREOPENDEVICE alcCaptureOpenDevice;
  LPALCCAPTURECLOSEDEVICE alcCaptureCloseDevice;
  LPALCCAPTURESTART alcCaptureStart;
  LPALCCAPTURESTOP alcCaptureStop;
  LPALCCAPTURESAMPLES alcCaptureSamples;
};

// The name string and the offset come from the same token, so a table entry cannot look up one
// function and store it in the slot of another.
#define AL_ENTRY(name) {#name, offsetof(alEntryPoints_t, name)}
// All of these must be found or Initialize fails. They are resolved before any device is opened,
// because enumeration already calls through them.
const entryPointName_t entryPoints10[] = {
    AL_ENTRY(alEnable),
    AL_ENTRY(alDisable),
    AL_ENTRY(alIsEnabled),
    AL_ENTRY(alGetString),
    AL_ENTRY(alGetBooleanv),
    AL_ENTRY(alGetIntegerv),
    AL_ENTRY(alGetFloatv),
    AL_ENTRY(alGetDoublev),
    AL_ENTRY(alGetBoolean),
    AL_ENTRY(alGetInteger),
    AL_ENTRY(alGetFloat),
    AL_ENTRY(alGetDouble),
    AL_ENTRY(alGetError),
    AL_ENTRY(alIsExtensionPresent),
    AL_ENTRY(alGetProcAddress),
    AL_ENTRY(alGetEnumValue),
    AL_ENTRY(alListenerf),
    AL_ENTRY(alListener3f),
    AL_ENTRY(alListenerfv),
    AL_ENTRY(alListeneri),
    AL_ENTRY(alGetListenerf),
    AL_ENTRY(alGetListener3f),
    AL_ENTRY(alGetListenerfv),
    AL_ENTRY(alGetListeneri),
    AL_ENTRY(alGenSources),
    AL_ENTRY(alDeleteSources),
    AL_ENTRY(alIsSource),
    AL_ENTRY(alSourcef),
    AL_ENTRY(alSource3f),
    AL_ENTRY(alSourcefv),
    AL_ENTRY(alSourcei),
    AL_ENTRY(alGetSourcef),
    AL_ENTRY(alGetSource3f),
    AL_ENTRY(alGetSourcefv),
    AL_ENTRY(alGetSourcei),
    AL_ENTRY(alSourcePlayv),
    AL_ENTRY(alSourceStopv),
    AL_ENTRY(alSourceRewindv),
    AL_ENTRY(alSourcePausev),
    AL_ENTRY(alSourcePlay),
    AL_ENTRY(alSourceStop),
    AL_ENTRY(alSourceRewind),
    AL_ENTRY(alSourcePause),
    AL_ENTRY(alSourceQueueBuffers),
    AL_ENTRY(alSourceUnqueueBuffers),
    AL_ENTRY(alGenBuffers),
    AL_ENTRY(alDeleteBuffers),
    AL_ENTRY(alIsBuffer),
    AL_ENTRY(alBufferData),
    AL_ENTRY(alGetBufferf),
    AL_ENTRY(alGetBufferi),
    AL_ENTRY(alDopplerFactor),
    AL_ENTRY(alDopplerVelocity),
    AL_ENTRY(alDistanceModel),
    AL_ENTRY(alcCreateContext),
    AL_ENTRY(alcMakeContextCurrent),
    AL_ENTRY(alcProcessContext),
    AL_ENTRY(alcSuspendContext),
    AL_ENTRY(alcDestroyContext),
    AL_ENTRY(alcGetCurrentContext),
    AL_ENTRY(alcGetContextsDevice),
    AL_ENTRY(alcOpenDevice),
    AL_ENTRY(alcCloseDevice),
    AL_ENTRY(alcGetError),
    AL_ENTRY(alcIsExtensionPresent),
    AL_ENTRY(alcGetProcAddress),
    AL_ENTRY(alcGetEnumValue),
    AL_ENTRY(alcGetString),
    AL_ENTRY(alcGetIntegerv),
};
// Resolved after EnumeratePlayback has found the highest version. With a 1.0 library this table is
// skipped and the back end runs without capture; with 1.1 a missing name makes Initialize fail.
const entryPointName_t entryPoints11[] = {
    AL_ENTRY(alListener3i),
    AL_ENTRY(alListeneriv),
    AL_ENTRY(alGetListener3i),
    AL_ENTRY(alGetListeneriv),
    AL_ENTRY(alSource3i),
    AL_ENTRY(alSourceiv),
    AL_ENTRY(alGetSource3i),
    AL_ENTRY(alGetSourceiv),
    AL_ENTRY(alBufferf),
    AL_ENTRY(alBuffer3f),
    AL_ENTRY(alBufferfv),
    AL_ENTRY(alBufferi),
    AL_ENTRY(alBuffer3i),
    AL_ENTRY(alBufferiv),
    AL_ENTRY(alGetBuffer3f),
    AL_ENTRY(alGetBufferfv),
    AL_ENTRY(alGetBuffer3i),
    AL_ENTRY(alGetBufferiv),
    AL_ENTRY(alSpeedOfSound),
    AL_ENTRY(alcCaptureOpenDevice),
    AL_ENTRY(alcCaptureCloseDevice),
    AL_ENTRY(alcCaptureStart),
    AL_ENTRY(alcCaptureStop),
    AL_ENTRY(alcCaptureSamples),
};
#undef AL_ENTRY

// Zero both before Resolve and after Shutdown. CheckErrors, Upload and Purge test the pointers
// they depend on, so samples that outlive the library do nothing instead of calling through null.
alEntryPoints_t al = {};
// Buffers belong to a device: samples are always loaded into the game device's.
ALCcontext* gameContext = nullptr;

// The library's thread-local contexts, used when the game device reports them: a context made
// current this way serves the calling thread only, so the mixing thread and the main thread
// each keep their own. Null without the extension.
struct threadContextCalls_t {
  // Set and get are filled together or not at all, so testing set is enough to know that both can
  // be called.
  ALCboolean (*set)(ALCcontext* context);
  ALCcontext* (*get)();
};
// Chooses the way zuAlContextScope switches. It must not change while a scope is alive: the
// destructor tests it again, and would otherwise leave deviceLock held or unlock it without having
// locked it.
threadContextCalls_t threadContext = {};

// Without thread-local contexts the current context is the process's: the mixing step switches
// between the devices' contexts while the main thread loads and frees samples and stops channels.
// Each switch and the calls after it are made under this lock, which is not the mixing mutex
// (the main thread already holds that one in StartSound and StopSound). Recursive: a channel
// stopped inside a device's mixing step makes its calls to the context that step made current.
std::recursive_mutex deviceLock;

// Makes a context current for the calls made on this thread until the end of the scope, then
// puts back the one that was current before.
class zuAlContextScope {
public:
  // The previous context is remembered before switching, so scopes nest: Stop can be called inside
  // a device's mixing step and the step's own context is back afterwards. When the wanted context
  // is already current no switch is made and the scope counts as made.
  explicit zuAlContextScope(ALCcontext* context_) : context(context_) {
    if (threadContext.set) {
      previous = threadContext.get();
      made = previous == context || threadContext.set(context);
    } else {
      // Taken before the current context is read. Otherwise another thread could switch between
      // the read and the change, and the destructor would put back the wrong context.
      deviceLock.lock();
      previous = al.alcGetCurrentContext();
      made = previous == context || al.alcMakeContextCurrent(context);
    }
  }
  ~zuAlContextScope() {
    if (threadContext.set) {
      if (previous != context) threadContext.set(previous);
    } else {
      // The context is restored before the lock is released, so the next thread to enter finds the
      // state this scope found.
      if (previous != context) al.alcMakeContextCurrent(previous);
      deviceLock.unlock();
    }
  }
  zuAlContextScope(const zuAlContextScope&) = delete;
  zuAlContextScope& operator=(const zuAlContextScope&) = delete;
  // False when the library refused the context.
  bool Made() const { return made; }

private:
  ALCcontext* context;
  ALCcontext* previous = nullptr;
  bool made = false;
};

// Uses the thread-local contexts when the device reports them and the library has both calls.
void ChooseContextSwitch(ALCdevice* device, void* library) {
  // Cleared first, so that calls found in an earlier load of the library do not remain when this
  // device lacks the extension or one of the two lookups fails. The scope then falls back to the
  // lock and the process's context.
  threadContext = {};
  if (!device || !al.alcIsExtensionPresent(device, "ALC_EXT_thread_local_context")) return;
  void* set = Sys_DLL_GetProcAddress(reinterpret_cast<sysDLLHandle_t>(library), "alcSetThreadContext");
  void* get = Sys_DLL_GetProcAddress(reinterpret_cast<sysDLLHandle_t>(library), "alcGetThreadContext");
  if (!set || !get) return;
  // The lookup returns an object pointer. Copying its bytes avoids a direct cast from object
  // pointer to function pointer, which C++ supports only conditionally.
  std::memcpy(&threadContext.get, &get, sizeof(get));
  std::memcpy(&threadContext.set, &set, sizeof(set));
}

// Fills slots of the global table in the order of the names and stops at the first one missing.
// Slots filled up to that point keep their addresses, so a false result does not mean the table is
// empty.
bool Resolve(void* library, const entryPointName_t* names, int count) {
  for (int i = 0; i < count; i++) {
    void* address = Sys_DLL_GetProcAddress(reinterpret_cast<sysDLLHandle_t>(library), names[i].name);
    if (!address) {
      kyLib::common->DPrintf("Couldn't find proc address for: %s\n", names[i].name);
      return false;
    }
    // The offset is in bytes, hence the char pointer. The pointer is copied bytewise because the
    // slot has a function type that differs from entry to entry.
    std::memcpy(reinterpret_cast<char*>(&al) + names[i].offset, &address, sizeof(address));
  }
  return true;
}

// Repeats the check until the queue is empty.
void ClearErrors() {
  while (OpenAL::CheckErrors(false) != 0) {
  }
}

// A zero-separated list of names ended by an empty one.
void AppendNames(const char* list, kyList<kyStr>& names) {
  // Each step skips a name and its terminating zero. For "A\0BC\0\0" the names A and BC are
  // appended and the empty name ends the loop. A null list appends nothing, and names already in
  // the list are kept, so callers clear it first.
  for (const char* name = list; name && *name; name += std::strlen(name) + 1) {
    names.Append(kyStr(name));
  }
}

// The variable names the device by its hash from now on; as text, since a hash needs all 32 bits.
void SetDeviceHash(kyCVar& variable, const char* name) {
  // Large enough for the longest 32-bit decimal, "-2147483648", which takes 12 bytes with its
  // terminator.
  char text[16];
  std::snprintf(text, sizeof(text), "%d", soundSystemLocal.GetDeviceNameHash(name));
  variable.SetString(text);
}

// The limit is one step of a 16-bit sample at full scale. A channel at volume 0.00002 is below it
// (about 0.00003) and counts as inaudible when AllocSource looks for a source to take.
bool IsAudible(const kySoundChannel* channel) { return channel->lastVolume >= 1.0f / 32768.0f; }
bool IsLooping(const kySoundChannel* channel) { return (channel->parms.soundShaderFlags & SSF_LOOPING) != 0; }

// The sound system's frame (x forward, y left, z up) in OpenAL's (x right, y up, z back).
void ToOpenAL(const kyVec3& v, float out[3]) {
  // The forward vector (1, 0, 0) becomes (0, 0, -1), left (0, 1, 0) becomes (-1, 0, 0) and up (0,
  // 0, 1) becomes (0, 1, 0). No scaling happens here, so the same function serves both directions
  // and positions.
  out[0] = -v.y;
  out[1] = v.z;
  out[2] = -v.x;
}

// The sample a channel plays now: the loop entry while it loops.
kySoundSample* PlayedSample(const kySoundChannel* channel) {
  const kySoundShader* shader = channel->soundShader;
  if (IsLooping(channel) && shader && shader->GetNumEntries() > 0) {
    // An index outside the shader's entries falls back to entry 0, which exists because the count
    // was just tested. A looping shader without entries plays the lead-in sample instead.
    const int entry = channel->entryIndex >= 0 && channel->entryIndex < shader->GetNumEntries() ? channel->entryIndex : 0;
    return shader->GetEntry(entry);
  }
  return channel->leadinSample;
}

}  // namespace

// Reads errors until the library has none left and returns the last one read, or 0 for none. The
// result does not depend on the printing: force prints errors even when s_ignoreALErrors is set,
// and callers that pass false can still act on the result. Without a loaded library it returns 0.
int OpenAL::CheckErrors(bool force) {
  int last = 0;
  int count = 0;
  for (ALenum err = al.alGetError ? al.alGetError() : AL_NO_ERROR; err != AL_NO_ERROR; err = al.alGetError()) {
    last = err;
    char name[64];
    switch (err) {
      case AL_INVALID_NAME: std::snprintf(name, sizeof(name), "AL_INVALID_NAME"); break;
      case AL_INVALID_ENUM: std::snprintf(name, sizeof(name), "AL_INVALID_ENUM"); break;
      case AL_INVALID_VALUE: std::snprintf(name, sizeof(name), "AL_INVALID_VALUE"); break;
      case AL_INVALID_OPERATION: std::snprintf(name, sizeof(name), "AL_INVALID_OPERATION"); break;
      case AL_OUT_OF_MEMORY: std::snprintf(name, sizeof(name), "AL_OUT_OF_MEMORY"); break;
      default: std::snprintf(name, sizeof(name), "0x%x", static_cast<unsigned>(err)); break;
    }
    if (force || !s_ignoreALErrors.GetBool()) {
      kyLib::common->Printf("OpenAL::CheckErrors: %s\n", name);
    }
    // Ends the loop after ten errors, so a library that goes on reporting an error cannot hold the
    // caller here.
    if (++count == 10) break;
  }
  return last;
}

// The link is cleared before the source is returned, so a second Stop finds nothing to do and
// cannot free a source that has since gone to another channel. Sources of channels come from the
// game device, which is why they go back to it.
void kyAudioChannelOpenAL::Stop() {
  if (!source) return;
  openALSource_t* s = source;
  source = nullptr;
  hardware->GameDevice().FreeSource(s);
}

// Asks the library, because the record's own state stays PLAYING after a one-shot has run out. A
// voice without a source, or one whose source has not been started yet, is not reported as
// stopped.
bool kyAudioChannelOpenAL::IsStopped(int) {
  if (!source) return false;
  zuAlContextScope current(hardware->GameDevice().Context());
  ALint state = 0;
  al.alGetSourcei(source->source, AL_SOURCE_STATE, &state);
  return state == AL_STOPPED;
}

// Creates one buffer in the game device's context and copies the 16-bit data into it. The length
// is in bytes, not samples. A failure in either step is a fatal error, so once this returns with a
// game context the buffer is usable.
void kyOpenALAudioSample::Upload(const kySoundSample* sample, const int16_t* data, int bytes) {
  if (!al.alGenBuffers || !gameContext) return;  // no game device: the sample stays silent
  zuAlContextScope current(gameContext);
  // Errors left by earlier calls are dropped first, otherwise the check after alGenBuffers would
  // blame this buffer for them and end the program.
  ClearErrors();
  al.alGenBuffers(1, &buffer);
  if (OpenAL::CheckErrors(true) != 0) {
    kyLib::common->FatalError("Error generating OpenAL hardware buffer");
  }
  al.alBufferData(buffer, sample->objectInfo.channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, data, bytes,
                  static_cast<ALsizei>(sample->objectInfo.samplesPerSec));
  if (OpenAL::CheckErrors(true) != 0) {
    kyLib::common->FatalError("Error loading data into OpenAL hardware buffer");
  }
}

void kyOpenALAudioSample::Load(kySoundSample* sample, const int16_t* data, int bytes) {
  // With no data no buffer is made, and UpdateChannel later finds the buffer name still at ~0u and
  // starts nothing.
  if (!data) return;
  if (sample->objectInfo.formatTag == SOUND_FORMAT_WAV) {
    Upload(sample, data, bytes);
    BuildAmplitudeData(sample, data);
  } else if (sample->objectInfo.formatTag == SOUND_FORMAT_OGG) {
    // Short Vorbis samples are decoded once, whole, into the buffer.
    const int length = sample->LengthIn44kHzSamples();
    float* decoded = static_cast<float*>(Mem_Alloc(static_cast<int>(sizeof(float)) * (length + 1 + 8)));
    // A temporary stream holds the compressed data just for the decoder. Decoder and stream are
    // both released before the conversion, which needs only the decoded floats.
    kyStreamingAudioSample stored;
    stored.Load(sample, data, bytes);
    kySampleDecoder* decoder = kySampleDecoder::Alloc();
    decoder->Decode(sample, sample->objectInfo, &stored, 0, length, decoded);
    kySampleDecoder::Free(decoder);
    stored.Purge();
    const int step = sample->objectInfo.samplesPerSec == 11025 ? 4 : sample->objectInfo.samplesPerSec == 22050 ? 2 : 1;
    // The 16-bit output is written over the floats it is made from. Output i ends at byte 2i + 2
    // and input is read at byte 4 * i * step, so no float is overwritten before it has been read.
    // The loop must therefore run upwards.
    int16_t* pcm = reinterpret_cast<int16_t*>(decoded);
    for (int i = 0; i < sample->objectSize && i * step < length; i++) {
      const float v = decoded[i * step];
      // Clamped before the cast, since a decoded peak such as 40000 does not fit 16 bits and would
      // wrap to a negative value. It becomes 32767 instead.
      pcm[i] = static_cast<int16_t>(v < -32768.0f ? -32768 : v > 32767.0f ? 32767 : static_cast<int>(v));
    }
    Upload(sample, pcm, sample->objectSize * 2);
    BuildAmplitudeData(sample, pcm);
    Mem_Free(decoded);
  }
}

void kyOpenALAudioSample::MakeDefault(kySoundSample* sample) {
  const int bytes = sample->objectMemSize > 16384 ? sample->objectMemSize : 16384;
  int16_t* data = static_cast<int16_t*>(Mem_Alloc(bytes));
  for (int i = 0; i < 8192; i++) data[i] = 16384;
  Upload(sample, data, bytes);
  BuildAmplitudeData(sample, data);
  Mem_Free(data);
}

void kyOpenALAudioSample::Purge() {
  // ~0u marks a sample without a buffer. The game context is tested as well because samples may be
  // purged after the device has closed; then there is no context to delete the buffer in, and only
  // the fields are reset.
  if (buffer != ~0u && al.alIsBuffer && gameContext) {
    zuAlContextScope current(gameContext);
    if (al.alIsBuffer(buffer)) al.alDeleteBuffers(1, &buffer);
  }
  buffer = ~0u;
  amplitude.Clear();
}

// Stores a lowest and a highest value for each stretch of the sample, in that order, so entry 2n
// is the minimum and 2n + 1 the maximum of stretch n. The list is rebuilt from nothing on each
// call.
void kyOpenALAudioSample::BuildAmplitudeData(const kySoundSample* sample, const int16_t* data) {
  const int rate = static_cast<int>(sample->objectInfo.samplesPerSec);
  // Scales a stretch of 512 values at 44100 Hz to the sample's own rate: 256 at 22050 Hz and 128
  // at 11025 Hz.
  const int step = rate * 512 / 44100;
  amplitude.Clear();
  // Rates below 87 Hz, zero included, give a step of 0, with which the loop below would not
  // advance. The list then stays empty.
  if (step <= 0) return;
  for (int start = 0; start < sample->objectSize; start += step) {
    int16_t lo = 32767, hi = -32768;
    // The second test shortens the last stretch. With 1000 values and a step of 512 the first pair
    // covers 0 to 511 and the second 512 to 999.
    for (int i = start; i < start + step && i < sample->objectSize; i++) {
      lo = data[i] < lo ? data[i] : lo;
      hi = data[i] > hi ? data[i] : hi;
    }
    amplitude.Append(lo);
    amplitude.Append(hi);
  }
}

// Goes through the entry point table, so the buffer has to be deleted while the library is still
// loaded. Shutdown keeps to that order.
kyAudioCaptureBufferOpenAL::~kyAudioCaptureBufferOpenAL() {
  if (device) al.alcCaptureCloseDevice(device);
}

bool kyAudioCaptureBufferOpenAL::Open(const char* deviceName) {
  // Asks for 22050 Hz mono with room for 44100 samples, which is two seconds of recording before
  // the device's buffer is full. A null name opens the default capture device.
  device = al.alcCaptureOpenDevice(deviceName, 22050, AL_FORMAT_MONO16, 44100);
  return device != nullptr;
}

void kyAudioCaptureBufferOpenAL::Start() {
  if (device) al.alcCaptureStart(device);
}

void kyAudioCaptureBufferOpenAL::Stop() {
  if (device) al.alcCaptureStop(device);
}

bool kyAudioCaptureBufferOpenAL::Poll() {
  if (!device) return false;
  ALCint available = 0;
  al.alcGetIntegerv(device, ALC_CAPTURE_SAMPLES, 1, &available);
  return available != 0;
}

// Takes up to 22050 samples, one second at the capture rate, and returns bytes: 300 samples
// waiting give 600. What exceeds the limit stays in the device for the next call. The pointer
// handed out refers to this object's own buffer, which the next call overwrites. Without a device
// the result is 0.
int kyAudioCaptureBufferOpenAL::GetData(const int16_t** data) {
  ALCint available = 0;
  if (device) al.alcGetIntegerv(device, ALC_CAPTURE_SAMPLES, 1, &available);
  const int count = available < 0 ? 0 : available > 22050 ? 22050 : available;
  if (count > 0) al.alcCaptureSamples(device, samples, count);
  *data = samples;
  return count * 2;
}

// Opens the device named by the variable, falling back to the default one, and gives it a context.
// On failure whatever was already opened stays in the members until Close, which copes with a
// device that has no context.
bool kyAudioHardwareOpenAL::zuAlDevice::Open(kyCVar& deviceVariable) {
  Close();
  const int index = owner->FindDevice(false, deviceVariable.GetString());
  const char* name = index >= 0 ? owner->playbackNames[index].c_str() : nullptr;
  device = al.alcOpenDevice(name);
  if (!device) {
    if (!name) {
      kyLib::common->Printf("Failed to open OpenAL device\n");
      return false;
    }
    // The named device exists in the list but did not open, so the default is tried. The variable
    // is left alone here, and the user's choice is tried again next time.
    device = al.alcOpenDevice(nullptr);
    if (!device) {
      kyLib::common->Printf("Failed to open OpenAL device\n");
      return false;
    }
  } else if (name) {
    SetDeviceHash(deviceVariable, name);
  }
  context = al.alcCreateContext(device, nullptr);
  if (!context) {
    kyLib::common->Printf("Failed to create OpenAL context\n");
    return false;
  }
  // The strings read below belong to the current context, so they cannot be read before this
  // switch. The scope ends with the function, and whatever context the caller had is current
  // again.
  zuAlContextScope current(context);
  if (!current.Made()) {
    kyLib::common->Printf("Failed to make OpenAL context current\n");
    return false;
  }
  al.alcGetIntegerv(device, ALC_MAJOR_VERSION, 1, &alcMajor);
  al.alcGetIntegerv(device, ALC_MINOR_VERSION, 1, &alcMinor);
  vendor = al.alGetString(AL_VENDOR);
  version = al.alGetString(AL_VERSION);
  renderer = al.alGetString(AL_RENDERER);
  extensions = al.alGetString(AL_EXTENSIONS);
  return true;
}

// Returns a source to the state in which UpdateChannel can start either kind of sample on it. The
// caller must have made this device's context current.
void kyAudioHardwareOpenAL::zuAlDevice::ResetSource(openALSource_t* s) {
  s->state = openALSource_t::IDLE;
  // Stopping comes first because OpenAL refuses to change the buffer of a playing source. Setting
  // buffer 0 then releases the whole queue, without which the stream buffers would still be in use
  // and could not be deleted.
  al.alSourceStop(s->source);
  al.alSourcei(s->source, AL_BUFFER, 0);
  if (s->streamBuffers[0] != ~0u && al.alIsBuffer(s->streamBuffers[0])) {
    al.alDeleteBuffers(2, s->streamBuffers);
    s->streamBuffers[0] = s->streamBuffers[1] = ~0u;
    // The next stream on this source starts from its beginning. Left as it was, the position would
    // make a new channel begin in the middle of its sample.
    s->streamPosition = 0;
  }
  s->channel = nullptr;
}

// Takes the device down from the inside out: channel links, sources, records, context, device.
// Each step is skipped when its object does not exist, so it can be called on a device that was
// never opened or only partly opened.
void kyAudioHardwareOpenAL::zuAlDevice::Close() {
  for (openALSource_t* s : sources) {
    // A channel still holding the source lets go of it: the record is about to go.
    if (s->channel) {
      if (kyAudioChannelOpenAL* voice = dynamic_cast<kyAudioChannelOpenAL*>(s->channel->audioChannel)) {
        if (voice->source == s) voice->source = nullptr;
      }
    }
  }
  if (context) {
    // Each device's calls go to its own context.
    zuAlContextScope current(context);
    for (openALSource_t* s : sources) {
      ResetSource(s);
      al.alDeleteSources(1, &s->source);
    }
  }
  for (openALSource_t* s : sources) delete s;
  sources.Clear();
  inUse.Clear();
  freeSources.Clear();
  reserved = nullptr;
  if (context) {
    // The context goes: this thread no longer has it current, in either way of switching.
    if (threadContext.set && threadContext.get() == context) threadContext.set(nullptr);
    {
      std::lock_guard<std::recursive_mutex> lock(deviceLock);
      if (al.alcGetCurrentContext() == context) al.alcMakeContextCurrent(nullptr);
    }
    al.alcDestroyContext(context);
    // Samples test this pointer, so from here on uploads and purges do nothing rather than use a
    // context that has been destroyed.
    if (gameContext == context) gameContext = nullptr;
    context = nullptr;
  }
  if (device) {
    al.alcCloseDevice(device);
    device = nullptr;
  }
  vendor = renderer = version = extensions = nullptr;
  alcMajor = alcMinor = 0;
}

// Brings the number of sources to count, removing from the end or adding until the library
// refuses. Getting fewer than asked for is not an error: with 128 asked for and 64 granted, the
// device works with 64. With reserve set, the first source made is kept out of the free list for
// voice.
void kyAudioHardwareOpenAL::zuAlDevice::AllocSources(int count, bool reserve) {
  if (!context) return;
  zuAlContextScope current(context);
  // A removed record is taken out of each list that may name it before it is deleted, because
  // those lists hold plain pointers.
  while (sources.Num() > count) {
    openALSource_t* s = sources[sources.Num() - 1];
    ResetSource(s);
    al.alDeleteSources(1, &s->source);
    inUse.Remove(s);
    freeSources.Remove(s);
    if (reserved == s) reserved = nullptr;
    delete s;
    sources.RemoveIndex(sources.Num() - 1);
  }
  while (sources.Num() < count) {
    // The error check after alGenSources decides whether to go on, so an old error left in the
    // library would end the loop too early.
    ClearErrors();
    ALuint name = 0;
    al.alGenSources(1, &name);
    if (OpenAL::CheckErrors(false) != 0) break;
    openALSource_t* s = new openALSource_t;
    s->source = name;
    // A rolloff factor of 0 turns off the library's own distance attenuation. The volume set in
    // UpdateChannel is the whole of it, and distance is not applied twice.
    al.alSourcef(name, AL_ROLLOFF_FACTOR, 0.0f);
    if (reserve && !reserved) {
      reserved = s;
    } else {
      freeSources.Append(s);
    }
    sources.Append(s);
  }
}

// Hands out the source that has been free longest, after taking one from a playing channel if
// there is no free one. Null means that nothing could be freed, and the caller then leaves its
// channel without a source for this step.
openALSource_t* kyAudioHardwareOpenAL::zuAlDevice::AllocSource() {
  if (freeSources.Num() == 0 && inUse.Num() > 0) {
    // Stop the least missed playing channel: an inaudible one-shot, then an inaudible loop, then
    // the oldest audible one that does not loop.
    static const char* const kinds[] = {"non-looping, non-audible", "looping, non-audible", "non-looping, audible"};
    int kind = -1;
    openALSource_t* victim = nullptr;
    for (int pass = 0; pass < 3 && !victim; pass++) {
      // New sources are appended to inUse, so walking from the front meets the one handed out
      // longest ago first. Within a pass that is the one taken.
      for (openALSource_t* s : inUse) {
        const kySoundChannel* c = s->channel;
        if (!c) continue;
        const bool take = pass == 0 ? !IsAudible(c) && !IsLooping(c)
                                    : pass == 1 ? !IsAudible(c) && IsLooping(c) : IsAudible(c);
        if (take) {
          victim = s;
          kind = pass;
          break;
        }
      }
    }
    if (victim) {
      kySoundChannel* channel = victim->channel;
      if (s_showForcedStopSound.GetBool()) {
        kyLib::common->Printf("AllocAudioSource : forcefully stopping %s sound '%s'\n", kinds[kind],
                              channel->soundShader ? channel->soundShader->GetName() : "(NULL)");
      }
      // Stopping the channel through its voice leads to FreeSource, which clears victim->channel
      // and puts the source in the free list. The test that follows reads that link to see whether
      // it happened.
      channel->Deactivate();
      if (victim->channel) FreeSource(victim);  // a channel without this back end's voice
    }
  }
  if (freeSources.Num() == 0) return nullptr;
  openALSource_t* s = freeSources[0];
  freeSources.RemoveIndex(0);
  // Removing before appending keeps the source in the list once and moves it to the end, where the
  // most recent ones are.
  inUse.Remove(s);
  inUse.Append(s);
  return s;
}

// Needs a switch of its own, since Stop reaches it from outside a mixing step. Removing the source
// from the free list before appending it means that freeing it twice does not list it twice, which
// would hand it to two channels.
void kyAudioHardwareOpenAL::zuAlDevice::FreeSource(openALSource_t* s) {
  {
    zuAlContextScope current(context);
    ResetSource(s);
  }
  inUse.Remove(s);
  freeSources.Remove(s);
  freeSources.Append(s);
}

// Writes into names the stream buffers that can be filled now and returns how many there are, from
// 0 to 2. The context must be current. A source that is PLAYING gives back what it has finished;
// any other gives both buffers, since none is queued.
int kyAudioHardwareOpenAL::zuAlDevice::GetStreamBuffers(openALSource_t* s, uint32_t names[2]) {
  int count = 0;
  if (s->state == openALSource_t::PLAYING) {
    ALint processed = 0;
    al.alGetSourcei(s->source, AL_BUFFERS_PROCESSED, &processed);
    count = processed < 0 ? 0 : processed > 2 ? 2 : processed;
    if (count > 0) al.alSourceUnqueueBuffers(s->source, count, names);
    // Both buffers are finished, so the source has run dry and stopped by itself. READY makes the
    // caller start it again after queueing. With one finished, the other is still sounding and the
    // state stays PLAYING.
    if (count == 2) s->state = openALSource_t::READY;
    return count;
  }
  // First use as a stream: the two buffers are made here and live until ResetSource deletes them.
  // A READY source already has them and passes straight on to the names below.
  if (s->state == openALSource_t::IDLE) {
    al.alSourcei(s->source, AL_BUFFER, 0);
    ClearErrors();
    al.alGenBuffers(2, s->streamBuffers);
    if (OpenAL::CheckErrors(false) != 0) {
      kyLib::common->FatalError("Error generating OpenAL hardware buffers");
    }
    s->state = openALSource_t::READY;
  }
  names[0] = s->streamBuffers[0];
  names[1] = s->streamBuffers[1];
  return 2;
}

// Brings one channel's source up to date with its volume, position and pitch, feeds its stream,
// and starts it if it is not yet playing. Runs inside Update, with the game device's context
// current.
void kyAudioHardwareOpenAL::zuAlDevice::UpdateChannel(kySoundEmitterLocal* emitter, kySoundChannel* channel) {
  if (emitter->removeStatus > REMOVE_STATUS_WAITSAMPLEFINISHED) return;
  kyAudioChannelOpenAL* voice = dynamic_cast<kyAudioChannelOpenAL*>(channel->audioChannel);
  if (!voice) return;
  if (!voice->source) {
    openALSource_t* s = AllocSource();
    if (!s) return;
    // The two links are set together: the record's link lets AllocSource and Close find the
    // channel, the voice's link lets Stop find the record.
    s->channel = channel;
    voice->source = s;
  }
  openALSource_t* s = voice->source;
  const ALuint name = s->source;
  const int flags = channel->parms.soundShaderFlags;
  const kySoundWorldLocal* world = emitter->soundWorld;
  // Sounds without a place, and those of the listener's own emitter, are put at the origin
  // relative to the listener, so they stay centred however the listener moves or turns.
  if ((flags & (SSF_GLOBAL | SSF_OMNIDIRECTIONAL)) || (world && emitter->listenerId == world->listenerPrivateId)) {
    al.alSourcei(name, AL_SOURCE_RELATIVE, AL_TRUE);
    al.alSource3f(name, AL_POSITION, 0.0f, 0.0f, 0.0f);
  } else {
    const bool direct = (flags & SSF_NO_OCCLUSION) || !s_useOcclusion.GetBool();
    float position[3];
    ToOpenAL((direct ? emitter->origin : emitter->spatializedOrigin) * 0.0254f, position);
    al.alSourcei(name, AL_SOURCE_RELATIVE, AL_FALSE);
    al.alSource3f(name, AL_POSITION, position[0], position[1], position[2]);
  }
  al.alSourcef(name, AL_GAIN, channel->lastVolume < 1.0f ? channel->lastVolume : 1.0f);
  kySoundSample* sample = PlayedSample(channel);
  const bool streaming = sample && sample->hardwareSample && sample->hardwareSample->IsStreaming();
  // A streamed source must not loop in OpenAL: a looping queue does not report finished buffers,
  // and GetStreamBuffers would get none back to refill.
  al.alSourcei(name, AL_LOOPING, IsLooping(channel) && !streaming ? AL_TRUE : AL_FALSE);
  al.alSourcef(name, AL_REFERENCE_DISTANCE, channel->parms.minDistance);
  al.alSourcef(name, AL_MAX_DISTANCE, channel->parms.maxDistance);
  float pitch = channel->parms.pitchScale * timescale.GetFloat();
  // Keeps the value above 0, which OpenAL requires of a pitch. With a pitch scale of 1 and a
  // timescale of 0.05 the source plays at 0.1, and a timescale of 20 gives 8.
  pitch = pitch < 0.1f ? 0.1f : pitch > 8.0f ? 8.0f : pitch;
  al.alSourcef(name, AL_PITCH, pitch);
  if (!sample) return;
  if (streaming) {
    uint32_t buffers[2];
    const int count = GetStreamBuffers(s, buffers);
    const int channels = sample->objectInfo.channels == 2 ? 2 : 1;
    alignas(16) float gathered[SOUND_BLOCK_FRAMES * 2 + 8];
    int16_t pcm[SOUND_BLOCK_FRAMES * 2];
    for (int i = 0; i < count; i++) {
      // The position counts frames while GatherSamples is given single values, hence the factor.
      // For a stereo stream the second block starts at value 2 * SOUND_BLOCK_FRAMES and has as
      // many values again.
      channel->GatherSamples(channels * s->streamPosition, channels * SOUND_BLOCK_FRAMES, gathered);
      kySIMD::activeProcessor->MixedSoundToSamples(pcm, gathered, channels * SOUND_BLOCK_FRAMES);
      al.alBufferData(buffers[i], channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, pcm,
                      channels * SOUND_BLOCK_FRAMES * 2, 44100);
      // Advanced for each buffer, so two buffers filled in the same step hold consecutive blocks.
      // They are then queued in the order they were filled.
      s->streamPosition += SOUND_BLOCK_FRAMES;
    }
    if (count > 0) al.alSourceQueueBuffers(name, count, buffers);
  } else if (s->state == openALSource_t::IDLE) {
    const kyOpenALAudioSample* stored = dynamic_cast<const kyOpenALAudioSample*>(sample->hardwareSample);
    // The source stays IDLE when there is no buffer to play, so a later update tries again.
    if (!stored || stored->buffer == ~0u) return;
    al.alSourcei(name, AL_BUFFER, static_cast<ALint>(stored->buffer));
  }
  // Reached by a fresh source and by a stream that ran dry. A source that is still PLAYING is left
  // alone, because alSourcePlay would restart it from the beginning.
  if (s->state != openALSource_t::PLAYING) {
    al.alSourcePlay(name);
    s->state = openALSource_t::PLAYING;
  }
}

// Feeds voice to the reserved source, with up to two blocks in a step. It is called whether or not
// the world is silent; the listener gain set before it decides what is heard.
void kyAudioHardwareOpenAL::zuAlDevice::UpdateVoice() {
  uint32_t buffers[2];
  int count = GetStreamBuffers(reserved, buffers);
  ALint state = 0;
  al.alGetSourcei(reserved->source, AL_SOURCE_STATE, &state);
  // The source stopped although not both buffers came back as finished. This happens when only one
  // block had been queued: one buffer is returned, the other was idle all along. Taking both names
  // from the record makes the idle one usable again.
  if (reserved->state == openALSource_t::PLAYING && state != AL_PLAYING) {
    reserved->state = openALSource_t::READY;
    buffers[0] = reserved->streamBuffers[0];
    buffers[1] = reserved->streamBuffers[1];
    count = 2;
  }
  // A buffer that was taken off the queue but not filled is not noted anywhere. It comes back
  // through the branch above once the source has run dry.
  if (count < 1 || !networkSystem) return;
  alignas(16) float voice[SOUND_BLOCK_FRAMES * 2];
  int16_t pcm[SOUND_BLOCK_FRAMES * 2];
  int filled = 0;
  for (; filled < count; filled++) {
    std::memset(voice, 0, sizeof(voice));
    // Stops at the first block for which there is no voice. The buffer is cleared on each round
    // beforehand, so no block carries over the sound of the one before it.
    if (!networkSystem->MixVoice(voice, 2, SOUND_BLOCK_FRAMES)) break;
    kySIMD::activeProcessor->MixedSoundToSamples(pcm, voice, SOUND_BLOCK_FRAMES * 2);
    al.alBufferData(buffers[filled], AL_FORMAT_STEREO16, pcm, static_cast<ALsizei>(sizeof(pcm)), 44100);
  }
  if (filled > 0) {
    al.alSourceQueueBuffers(reserved->source, filled, buffers);
    // Covers both the first block and a restart after a pause in the talk. While the source is
    // playing, queueing alone continues it without a gap.
    if (reserved->state != openALSource_t::PLAYING) {
      al.alSourcePlay(reserved->source);
      reserved->state = openALSource_t::PLAYING;
    }
  }
}

void kyAudioHardwareOpenAL::zuAlDevice::Update(kySoundSystemLocal& soundSystem, int timeMs, int flags) {
  if (!context) return;
  zuAlContextScope current(context);
  kySoundWorld* world = soundSystem.GetPlayingSoundWorld();
  const bool silent = soundSystem.IsMuted() || !world || world->IsListenerOutsideWorld();
  if (!silent && (flags & SOUND_MIX_WORLD)) {
    // Milliseconds to frames at 44100 Hz: 1000 ms become 44100. The channels are updated before
    // the loop below takes the mix requests.
    world->UpdateChannels(static_cast<int>(timeMs * 44.1));
  }
  // Between suspend and process the library may hold back changes and apply them together, so that
  // the listener and the sources move at the same moment. Libraries that ignore the pair apply
  // each change at once.
  if (s_useDeferredSettings.GetBool()) al.alcSuspendContext(context);
  if (silent) {
    al.alListenerf(AL_GAIN, 0.0f);
  } else {
    al.alListenerf(AL_GAIN, 1.0f);
    float position[3], orientation[6];
    ToOpenAL(world->GetListenerOrigin(), position);
    // OpenAL takes six floats, forward then up. Axis 0 is the forward vector and axis 2 the up
    // vector of the listener.
    ToOpenAL(world->GetListenerAxis()[0], orientation);
    ToOpenAL(world->GetListenerAxis()[2], orientation + 3);
    al.alListener3f(AL_POSITION, position[0], position[1], position[2]);
    al.alListenerfv(AL_ORIENTATION, orientation);
    if (flags & SOUND_MIX_WORLD) {
      // Asks for the first request each time, so the loop ends only because each one is removed in
      // its body. The emitter and channel are read before the removal and the channel's link is
      // cleared with it, after which the request is no longer touched.
      while (audioMixRequest_t* request = owner->NextMixRequest(nullptr)) {
        kySoundEmitterLocal* emitter = request->emitter;
        kySoundChannel* channel = request->emitterChannel;
        if (channel) channel->mixRequest = nullptr;
        owner->RemoveFromMix(request);
        if (channel && emitter) UpdateChannel(emitter, channel);
      }
    }
  }
  if (reserved) UpdateVoice();
  if (s_useDeferredSettings.GetBool()) al.alcProcessContext(context);
  if (!s_ignoreALErrors.GetBool()) OpenAL::CheckErrors(false);
}

kyAudioHardwareOpenAL::~kyAudioHardwareOpenAL() { Shutdown(); }

bool kyAudioHardwareOpenAL::EnumeratePlayback(int& major, int& minor) {
  major = minor = -1;
  if (!al.alcIsExtensionPresent(nullptr, "ALC_ENUMERATION_EXT")) {
    kyLib::common->Printf("X..%s not found\n", "ALC_ENUMERATION_EXT");
    // Without enumeration the name list stays empty and only the default device is asked for its
    // version. FindDevice then has no names to match, and Open uses the default device too.
    if (ALCdevice* device = al.alcOpenDevice(nullptr)) {
      al.alcGetIntegerv(device, ALC_MAJOR_VERSION, 1, &major);
      al.alcGetIntegerv(device, ALC_MINOR_VERSION, 1, &minor);
      al.alcCloseDevice(device);
    }
    return major >= 0;
  }
  kyLib::common->Printf("...using %s\n", "ALC_ENUMERATION_EXT");
  AppendNames(al.alcGetString(nullptr, ALC_DEVICE_SPECIFIER), playbackNames);
  for (const kyStr& name : playbackNames) {
    ALCdevice* device = al.alcOpenDevice(name.c_str());
    if (!device) continue;
    ALCint a = -1, b = -1;
    al.alcGetIntegerv(device, ALC_MAJOR_VERSION, 1, &a);
    al.alcGetIntegerv(device, ALC_MINOR_VERSION, 1, &b);
    al.alcCloseDevice(device);
    // Compares the major number first, so 2.0 counts as higher than 1.9.
    if (a > major || (a == major && b > minor)) major = a, minor = b;
  }
  return major >= 0;
}

void kyAudioHardwareOpenAL::EnumerateCapture() {
  if (!al.alcIsExtensionPresent(nullptr, "ALC_ENUMERATION_EXT")) {
    kyLib::common->Printf("X..%s not found\n", "ALC_ENUMERATION_EXT");
    return;
  }
  kyLib::common->Printf("...using %s\n", "ALC_ENUMERATION_EXT");
  AppendNames(al.alcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER), captureNames);
}

// Each step needs the one before it: entry points, version, game device, context switching, voice
// device, capture, sources. A false return leaves what was already loaded in place, and Shutdown,
// which the destructor also calls, releases it.
bool kyAudioHardwareOpenAL::Initialize() {
  kyCommon* common = kyLib::common;
  common->Printf("initializing OpenAL\n");
  kyAudioHardware::Initialize();
  common->Printf("...calling DLL_Load( '%s' ): ", s_libOpenAL.GetString());
  library = reinterpret_cast<void*>(Sys_DLL_Load(s_libOpenAL.GetString()));
  if (!library) {
    common->Printf("failed\n");
    return false;
  }
  common->Printf("succeeded\n");
  common->Printf("...initializing OpenAL\n");
  if (!Resolve(library, entryPoints10, static_cast<int>(sizeof(entryPoints10) / sizeof(entryPoints10[0])))) {
    return false;
  }
  playbackNames.Clear();
  captureNames.Clear();
  int major = -1, minor = -1;
  if (!EnumeratePlayback(major, minor)) {
    common->Printf("Failed to open OpenAL device\n");
    return false;
  }
  common->Printf("...OpenAL %d.%d\n", major, minor);
  version11 = major > 1 || (major == 1 && minor > 0);
  if (version11) {
    if (!Resolve(library, entryPoints11, static_cast<int>(sizeof(entryPoints11) / sizeof(entryPoints11[0])))) {
      return false;
    }
    EnumerateCapture();
  }
  if (!gameDevice.Open(s_primaryDevice)) {
    return false;
  }
  // Set as soon as the game device is open, because samples cannot be uploaded until this is
  // known.
  gameContext = gameDevice.Context();
  // Needs an open device to ask for the extension, so the game device's own Open still used the
  // process-wide way. The voice device opened next already uses the way chosen here.
  ChooseContextSwitch(gameDevice.Device(), library);
  // The result is not needed: without a context AllocSources and Update return at once for this
  // device, and the game goes on without voice output.
  voiceDevice.Open(s_voiceDevice);
  if (version11) {
    const int index = FindDevice(true, s_micDevice.GetString());
    const char* name = index >= 0 ? captureNames[index].c_str() : nullptr;
    capture = new kyAudioCaptureBufferOpenAL;
    if (capture->Open(name)) {
      if (name) SetDeviceHash(s_micDevice, name);
    } else {
      // A null capture pointer means there is no microphone. Initialize still succeeds.
      delete capture;
      capture = nullptr;
    }
  }
  // The voice device's single source becomes the reserved one, which leaves its free list empty.
  voiceDevice.AllocSources(1, true);
  gameDevice.AllocSources(MAX_SOURCES, false);
  common->Printf("...OpenAL: found %d hardware sources\n", gameDevice.NumSources());
  mixTime.store(0, std::memory_order_relaxed);
  return true;
}

// Can be called repeatedly, and again from the destructor, since each pointer is cleared once
// released. The capture device and both output devices are closed before the library is unloaded,
// as closing them calls into it.
void kyAudioHardwareOpenAL::Shutdown() {
  ReleaseMixRequests();
  delete capture;
  capture = nullptr;
  if (library) {
    gameDevice.Close();
    voiceDevice.Close();
  }
  playbackNames.Clear();
  captureNames.Clear();
  if (library) {
    kyLib::common->Printf("...unloading OpenAL DLL\n");
    Sys_DLL_Unload(reinterpret_cast<sysDLLHandle_t>(library));
    library = nullptr;
    // Nothing calls into the unloaded library: samples purged later find no entry points.
    al = {};
    threadContext = {};
  }
}

// Chooses how a sample is kept: whole in an OpenAL buffer, or streamed. With the default limit of
// 6 a Vorbis sample at 44100 Hz is decoded whole below an object size of 264600, and at 22050 Hz
// below 132300. Larger ones and other formats are streamed.
kyAudioSample* kyAudioHardwareOpenAL::AllocSample(const waveformatex_t& format, int objectSize) {
  if (format.formatTag == SOUND_FORMAT_WAV) return new kyOpenALAudioSample;
  if (format.formatTag == SOUND_FORMAT_OGG &&
      objectSize < static_cast<int>(format.samplesPerSec) * s_decompressionLimit.GetInteger()) {
    return new kyOpenALAudioSample;
  }
  return new kyStreamingAudioSample;
}

// One mixing step. The game device handles the world's channels and the voice device only the
// reserved source, each in its own context. The result is the time in milliseconds since timeMs,
// which has to come from the same clock as Sys_Milliseconds.
int kyAudioHardwareOpenAL::Update(kySoundSystemLocal& soundSystem, int timeMs) {
  soundSystem.UpdateVoiceCapture();
  gameDevice.Update(soundSystem, timeMs, SOUND_MIX_WORLD);
  voiceDevice.Update(soundSystem, timeMs, SOUND_MIX_VOICE);
  mixTime.store(static_cast<int>(timeMs * 44.1), std::memory_order_relaxed);
  return Sys_Milliseconds() - timeMs;
}

// Rebuilds the name lists and leaves the open devices as they are. The calls go through the entry
// point table, so the library must be loaded. Indices found in the lists before are no longer
// valid afterwards.
void kyAudioHardwareOpenAL::RefreshDevices() {
  playbackNames.Clear();
  captureNames.Clear();
  int major = -1, minor = -1;
  EnumeratePlayback(major, minor);
  if (major > 1 || (major == 1 && minor > 0)) EnumerateCapture();
}

// Appends in the order of the stored names, so positions in an initially empty list match those in
// playbackNames or captureNames.
void kyAudioHardwareOpenAL::ListDevices(bool captureList, soundDeviceList_t& list) {
  for (const kyStr& name : captureList ? captureNames : playbackNames) {
    list.Append(kyWStr(kyWStr::FormatTemp(L"%hs", name.c_str())));
  }
}
