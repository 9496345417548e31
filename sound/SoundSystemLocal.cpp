// The sound system: start-up and shutdown with and without a back end, the decibel table, the
// asynchronous mixing step and voice capture. Without a back end the engine runs silently.
#include "sound/SoundSystemLocal.h"

#include <cmath>

#include "corelib/Lib.h"
#include "corelib/hashing/MD5.h"
#include "corelib/host/Common.h"
#include "corelib/host/Sys.h"
#include "corelib/parse/CmdArgs.h"
#include "corelib/text/Str.h"
#include "network/NetworkSystem.h"
#include "sound/SampleDecoder.h"
#include "sound/SoundCVars.h"
#include "sound/SoundCommands.h"
#include "sound/SoundCache.h"
#include "sound/SoundWorldLocal.h"
#include "sound/hardware/AudioHardware.h"

namespace {

// Keeps the master volume in step with s_volume_dB.
class kyCVarCallback_SoundVolume final : public kyCVarCallback {
public:
  void OnChanged() override { kySoundSystemLocal::masterVolumeScale = soundSystemLocal.DBToScale(s_volume_dB.GetFloat()); }
};

kyCVarCallback_SoundVolume soundVolumeCallback;

}  // namespace

std::atomic<float> kySoundSystemLocal::masterVolumeScale{1.0f};

kySoundSystemLocal soundSystemLocal;
kySoundSystem* soundSystem = &soundSystemLocal;

const kyVec3& kySoundWorld::GetListenerOrigin() const {
  static const kyVec3 origin(0, 0, 0);
  return origin;
}

const kyMat3& kySoundWorld::GetListenerAxis() const { return mat3_identity; }

int kySoundSystem::GetDeviceNameHash(const wchar_t* name) {
  int length = 0;
  while (name && name[length]) {
    length++;
  }
  // Four bytes a character: the hash must not depend on the platform's wide character size.
  kyList<uint32_t> characters;
  characters.SetNum(length);
  for (int i = 0; i < length; i++) {
    characters[i] = static_cast<uint32_t>(name[i]);
  }
  return static_cast<int>(MD5_BlockChecksum(characters.Ptr(), length * 4));
}

int kySoundSystem::GetDeviceNameHash(const char* name) {
  return GetDeviceNameHash(kyWStr::FormatTemp(L"%hs", name ? name : ""));
}

kySoundSystemLocal::~kySoundSystemLocal() {
  // The back end and the cache are gone after Shutdown; a run that never shut down leaves them.
  delete hardware;
  delete soundCache;
}

void kySoundSystemLocal::Init() {
  kyCommon* common = kyLib::common;
  common->Printf("----- Initializing Sound System ------\n");
  hardwareInitialized = false;
  muted = false;
  shuttingDown = false;
  voiceCaptureOn = false;
  playingWorld = nullptr;
  soundCache = nullptr;
  soundWorlds.Clear();

  for (int i = -600; i < 600; i++) {
    const float exponent = static_cast<float>(i) * 0.1f * (1.0f / 6.0f);
    dBTable[i + 600] = static_cast<float>(pow(2.0, static_cast<double>(exponent)));
  }

  if (!s_noSound.GetBool()) {
    kySampleDecoder::Init();
    soundCache = new kySoundCache;
  }

  Sound_AddCommands();

  s_volume_dB.record->RegisterCallback(&soundVolumeCallback);
  masterVolumeScale = DBToScale(s_volume_dB.GetFloat());

  common->Printf("sound system initialized.\n");
  common->Printf("--------------------------------------\n");
}

void kySoundSystemLocal::Shutdown() {
  if (soundWorlds.Num() != 0) {
    kyLib::common->Warning("Leaked %d soundWorlds", soundWorlds.Num());
  }
  delete soundCache;
  soundCache = nullptr;
  s_volume_dB.record->UnregisterCallback(&soundVolumeCallback);
  kySampleDecoder::Shutdown();
  ShutdownHW();
}

void kySoundSystemLocal::ClearBuffer() {
  if (hardware) {
    hardware.load()->ClearBuffers();
  }
}

bool kySoundSystemLocal::InitHW() {
  if (s_noSound.GetBool()) {
    return false;
  }
  DeleteHardware();
  return AttachHardware(CreateAudioHardware());
}

void kySoundSystemLocal::DeleteHardware() {
  kyAudioHardware* old = nullptr;
  {
    zuScopedLock lock(mutex);
    old = hardware.exchange(nullptr);
    hardwareInitialized = false;
  }
  delete old;
}

bool kySoundSystemLocal::AttachHardware(kyAudioHardware* created) {
  if (hardware != created) {
    delete hardware;
  }
  hardware = created;
  if (!hardware) {
    return false;
  }
  // Listing comes first: the software back ends attach their devices while they list them.
  ListHardwareDevices(false);
  ListHardwareDevices(true);
  hardwareInitialized = true;
  shuttingDown = false;
  return true;
}

void kySoundSystemLocal::ListHardwareDevices(bool capture) {
  soundDeviceList_t devices;
  hardware.load()->ListDevices(capture, devices);
  for (int i = 0; i < devices.Num(); i++) {
    const char* narrow = kyStr::FormatTemp("%ls", devices[i].c_str());
    if (narrow[0] != '\0') {
      kyLib::common->PrintfNoRefresh("...%s\n", narrow);
    } else {
      kyLib::common->PrintfNoRefresh(capture ? "...sound capture device: %d\n" : "...sound device: %d\n",
                                     GetDeviceNameHash(devices[i].c_str()));
    }
  }
}

bool kySoundSystemLocal::ShutdownHW() {
  if (!hardwareInitialized) {
    return false;
  }
  // The mixing thread checks the flag before it touches the back end; the pause lets a step that
  // already passed the check finish, and the mutex waits for one that is slower than the pause.
  voiceCaptureOn = false;
  shuttingDown = true;
  Sys_Sleep(100);
  kyLib::common->Printf("Shutting down sound hardware\n");
  DeleteHardware();
  return true;
}

void kySoundSystemLocal::Restart() {
  SetMute(true);
  const bool hadHardware = hardware != nullptr;
  // Voices and playable buffers belong to the back end: they go before it and come back after.
  // The mute only stops steps that begin after it, so the channels and samples change under the
  // mixing mutex, which a step already mixing holds; ShutdownHW and InitHW take it themselves.
  if (hadHardware) {
    zuScopedLock lock(mutex);
    for (kySoundWorld* world : soundWorlds) {
      static_cast<kySoundWorldLocal*>(world)->ReallocHardwareChannels(true);
    }
    if (soundCache) soundCache->PurgeAll();
  }
  ShutdownHW();
  InitHW();
  if (hadHardware || hardware) {
    zuScopedLock lock(mutex);
    if (soundCache) soundCache->ReloadSounds(true);
    for (kySoundWorld* world : soundWorlds) {
      static_cast<kySoundWorldLocal*>(world)->ReallocHardwareChannels(false);
    }
  }
  SetMute(false);
}

int kySoundSystemLocal::AsyncUpdate(int timeMs) {
  kyAudioHardware* running = hardware.load();
  if (!hardwareInitialized || shuttingDown || !running) {
    return 0;
  }
  return running->Update(*this, timeMs);
}

soundLevelMeterImage_t kySoundSystemLocal::GetLevelMeterImage(int index, bool waveform) {
  if (!hardwareInitialized || !hardware) {
    return soundLevelMeterImage_t{};
  }
  return hardware.load()->GetLevelMeterImage(index, waveform);
}

int kySoundSystemLocal::GetSoundDecoderInfo(int index, soundDecoderInfo_t& info) {
  const kySoundWorldLocal* world = dynamic_cast<const kySoundWorldLocal*>(playingWorld);
  if (!world) {
    return -1;
  }
  // The mixer changes the channels and their decoders under the mutex.
  zuScopedLock lock(mutex);
  // The index names the last channel answered: emitter * 32 + channel.
  int emitterIndex = 0, channelIndex = 0;
  if (index >= 0) {
    emitterIndex = index >> 5;
    channelIndex = (index & 31) + 1;
  }
  for (; emitterIndex < world->NumEmitters(); emitterIndex++, channelIndex = 0) {
    const kySoundEmitterLocal* emitter = world->EmitterAt(emitterIndex);
    if (!emitter) continue;
    for (; channelIndex < kySoundEmitterLocal::SOUND_MAX_CHANNELS; channelIndex++) {
      const kySoundChannel& channel = emitter->channels[channelIndex];
      const kySoundSample* sample = channel.decoder ? channel.decoder->GetSample() : nullptr;
      if (!sample) continue;
      const int tag = sample->objectInfo.formatTag;
      info.name = sample->name.c_str();
      info.format = tag == SOUND_FORMAT_OGG      ? "OGG"
                    : tag == SOUND_FORMAT_THEORA ? "THEORA"
                    : tag == SOUND_FORMAT_ADPCM  ? "ADPCM"
                                                 : "WAV";
      info.numChannels = sample->objectInfo.channels;
      info.numSamplesPerSecond = static_cast<int>(sample->objectInfo.samplesPerSec);
      info.num44kHzSamples = sample->LengthIn44kHzSamples();
      info.numBytes = sample->objectMemSize;
      info.looping = (channel.parms.soundShaderFlags & SSF_LOOPING) != 0;
      info.lastVolume = channel.lastVolume;
      info.samplePosition = channel.playPosition;
      info.start44kHzTime = channel.start44kHzTime;
      info.current44kHzTime = GetCurrent44kHzTime();
      return emitterIndex * kySoundEmitterLocal::SOUND_MAX_CHANNELS + channelIndex;
    }
  }
  return -1;
}

kySoundWorld* kySoundSystemLocal::AllocSoundWorld(kyRenderWorld* renderWorld) {
  kySoundWorldLocal* world = new kySoundWorldLocal;
  world->Init(renderWorld);
  soundWorlds.Append(world);
  return world;
}

void kySoundSystemLocal::FreeSoundWorld(kySoundWorld* world) {
  if (!world) {
    return;
  }
  if (playingWorld == world) {
    SetPlayingSoundWorld(nullptr);
  }
  soundWorlds.Remove(world);
  delete world;
}

void kySoundSystemLocal::SetPlayingSoundWorld(kySoundWorld* world) {
  zuScopedLock lock(mutex);
  playingWorld = world;
}

// Both purge samples a channel of the world still heard may be playing, so the mixer must not be
// inside a step.
void kySoundSystemLocal::BeginLevelLoad() {
  if (hardwareInitialized && soundCache) {
    zuScopedLock lock(mutex);
    soundCache->BeginLevelLoad();
  }
}

void kySoundSystemLocal::EndLevelLoad() {
  if (hardwareInitialized && soundCache) {
    zuScopedLock lock(mutex);
    soundCache->EndLevelLoad();
  }
}

void kySoundSystemLocal::StartVoiceCapture() {
  if (!hardware) {
    return;
  }
  voiceCaptureOn = true;
  if (kyAudioCaptureBuffer* capture = hardware.load()->GetCaptureBuffer()) {
    capture->Start();
  }
}

void kySoundSystemLocal::StopVoiceCapture() {
  if (hardware) {
    voiceCaptureOn = false;
  }
}

bool kySoundSystemLocal::SupportsSpeakerCount(int numSpeakers) {
  return hardware ? hardware.load()->SupportsSpeakerCount(numSpeakers) : false;
}

void kySoundSystemLocal::RefreshDevices() {
  if (hardware) {
    hardware.load()->RefreshDevices();
  }
}

namespace {

// A new list the caller frees, or null without a back end.
soundDeviceList_t* NewDeviceList(kyAudioHardware* hardware, bool capture) {
  if (!hardware) {
    return nullptr;
  }
  soundDeviceList_t* list = new soundDeviceList_t;
  hardware->ListDevices(capture, *list);
  return list;
}

}  // namespace

soundDeviceList_t* kySoundSystemLocal::GetPlaybackDeviceList() { return NewDeviceList(hardware.load(), false); }

soundDeviceList_t* kySoundSystemLocal::GetCaptureDeviceList() { return NewDeviceList(hardware.load(), true); }

float kySoundSystemLocal::DBToScale(float dB) const {
  if (dB == 0.0f) {
    return 1.0f;
  }
  // Also NaN: a level that is no number is silence.
  if (!(dB > -60.0f)) {
    return 0.0f;
  }
  if (dB >= 60.0f) {
    return powf(2.0f, dB / 6.0f);
  }
  // Just below 60 dB the sum rounds up to 120 and the index would pass the table's end.
  int index = static_cast<int>((dB + 60.0f) * 10.0f);
  if (index > DB_TABLE_SIZE - 1) {
    index = DB_TABLE_SIZE - 1;
  }
  return dBTable[index];
}

float Sound_DBToScale(float dB) { return soundSystemLocal.DBToScale(dB); }

int kySoundSystemLocal::GetCurrent44kHzTime() const {
  if (hardware) {
    return hardware.load()->GetMixTime();
  }
  // 32-bit arithmetic as the mixer's own clock wraps.
  const uint32_t ms = static_cast<uint32_t>(Sys_Milliseconds());
  return static_cast<int>(((ms * 441u) / 10u) * 4u);
}

void kySoundSystemLocal::UpdateVoiceCapture() {
  if (!hardware) {
    return;
  }
  kyAudioCaptureBuffer* capture = hardware.load()->GetCaptureBuffer();
  if (!capture || !capture->Poll()) {
    return;
  }
  const int16_t* samples = nullptr;
  const int bytes = capture->GetData(&samples);
  if (bytes <= 0 || !samples) {
    return;
  }
  if (voiceCaptureOn && networkSystem) {
    networkSystem->AddVoiceCaptureSamples(samples, bytes / 2);
  }
}

namespace {

void CompleteDevices(bool capture, const kyCmdArgs& args, argCompletionCallback_t callback) {
  kyAudioHardware* hardware = soundSystemLocal.GetHardware();
  if (!hardware) {
    return;
  }
  soundDeviceList_t devices;
  hardware->ListDevices(capture, devices);
  for (int i = 0; i < devices.Num(); i++) {
    callback(kyStr::FormatTemp("%s \"%ls\"", args.Argv(0), devices[i].c_str()));
  }
}

}  // namespace

void ArgCompletion_PlaybackDevice(const kyCmdArgs& args, argCompletionCallback_t callback) {
  CompleteDevices(false, args, callback);
}

void ArgCompletion_CaptureDevice(const kyCmdArgs& args, argCompletionCallback_t callback) {
  CompleteDevices(true, args, callback);
}
