// The sound system's interface as the engine framework and the game module call it, reached
// through one global pointer.
#pragma once

#include <cstdint>

#include "corelib/containers/List.h"
#include "corelib/text/WStr.h"

class zuSysMutex;
class kyRenderWorld;
class kyVec3;
class kyMat3;
class kyDemoFile;
class kySoundShader;

class kySoundEmitter;
class kyFile;

// The game module calls a sound world through this table, in this order; the operations do
// nothing in a sound world that lacks them.
class kySoundWorld {
public:
  virtual ~kySoundWorld() = default;
  // Stops and frees every emitter.
  virtual void ClearAllSoundEmitters() {}
  virtual void StopAllSounds() = 0;
  // Null when the world makes no emitters.
  virtual kySoundEmitter* AllocSoundEmitter() { return nullptr; }
  // Null for 0 and below; an index beyond the world's table is an error.
  virtual kySoundEmitter* EmitterForIndex(int index) {
    (void)index;
    return nullptr;
  }
  // Called by the mixer once a block, under the sound system's mutex, with the block's position
  // in 44.1 kHz frames; the emitters queue their audible channels.
  virtual void UpdateChannels(int current44kHz) { (void)current44kHz; }
  // How strongly the shaking sounds are felt at a position (game units); the integer is unused.
  virtual float CurrentShakeAmplitude(int unused, const kyVec3& position) {
    (void)unused, (void)position;
    return 0.0f;
  }
  virtual void PlaceListener(const kyVec3& origin, const kyMat3& axis, int listenerId, int gameTime) {
    (void)origin, (void)axis, (void)listenerId, (void)gameTime;
  }
  // In metres.
  virtual const kyVec3& GetListenerOrigin() const;
  virtual const kyMat3& GetListenerAxis() const;
  // Fades every sound of a class (0 to 3) to a level over some seconds.
  virtual void FadeSoundClasses(int soundClass, float toDB, float overSeconds) {
    (void)soundClass, (void)toDB, (void)overSeconds;
  }
  // Plays a shader on the world's own emitter; lengthMs (may be null) receives its length.
  virtual void PlayShaderDirectly(const kySoundShader* shader, int channel, int* lengthMs) {
    (void)shader, (void)channel, (void)lengthMs;
  }
  // Render demos carry the sound world's records beside the render ones.
  virtual void StartWritingDemo(kyDemoFile* demo) { (void)demo; }
  virtual void StopWritingDemo() {}
  virtual void ProcessDemoCommand(kyDemoFile* demo) { (void)demo; }
  virtual void Pause() {}
  virtual void UnPause() {}
  virtual bool IsPaused() const { return false; }
  // True while the listener stands in no area: the mixer then writes silence.
  virtual bool IsListenerOutsideWorld() const { return false; }
  virtual void WorldHook20() {}
  // Called before the emitters are cleared and at the world's shutdown.
  virtual void AboutToClear() {}
  // Called when a demo starts with the demo's file, and when its state record plays back.
  virtual void WriteState(kyFile* file) { (void)file; }
  virtual void ReadState(kyFile* file) { (void)file; }
  // Forgets where the listener was, before a new map places it.
  virtual void ResetListener() {}
  virtual void WorldHook25() {}
  virtual void WorldHook26() {}
  virtual void WorldHook27() {}
  virtual void WorldHook28() {}
  // Frame capture writes the mixed sound into a folder beside the images.
  virtual void StartSoundCapture(const char* folder, const char* name) { (void)folder, (void)name; }
  virtual void StopSoundCapture() {}
};

// One active decoder of the playing sound world, as the sound-decoder overlay shows it.
struct soundDecoderInfo_t {
  const char* name;    // the sample
  const char* format;  // "OGG", "THEORA", "ADPCM" or "WAV"
  int numChannels;
  int numSamplesPerSecond;
  int num44kHzSamples;  // all channels together
  int numBytes;
  bool looping;
  float lastVolume;     // linear
  int samplePosition;   // the channel's play position in 44.1 kHz frames
  int start44kHzTime;   // when the channel started, in sound time
  int current44kHzTime; // the sound time of the call
};

// The level meter's picture: all zero when there is none.
struct soundLevelMeterImage_t {
  int32_t width;
  int32_t height;
  const uint8_t* pixels;
  int32_t reserved[2];
};

// The names of playback or capture devices; made by the sound system, freed through FreeDeviceList.
typedef kyList<kyWStr> soundDeviceList_t;

// The engine and the game module call the sound system through this table, in this order.
class kySoundSystem {
public:
  virtual ~kySoundSystem() = default;

  // Start-up without the back end.
  virtual void Init() = 0;
  virtual void Shutdown() = 0;
  // Silences the output buffer.
  virtual void ClearBuffer() = 0;
  // Opens the audio back end; not on a dedicated server. False when there is none.
  virtual bool InitHW() = 0;
  // Stops the back end; false when none was running.
  virtual bool ShutdownHW() { return false; }
  // Held by every asynchronous tic.
  virtual zuSysMutex& GetMutex() = 0;
  // One mixing step of the tic that started at that time (Sys_Milliseconds); the milliseconds
  // the step took, 0 when nothing was mixed.
  virtual int AsyncUpdate(int timeMs) = 0;
  // While muted the mixer writes no world sound.
  virtual void SetMute(bool mute) { (void)mute; }
  virtual bool IsMuted() const { return false; }
  virtual soundLevelMeterImage_t GetLevelMeterImage(int index, bool waveform) {
    (void)index, (void)waveform;
    return soundLevelMeterImage_t{};
  }
  // Walks the active decoders: start with -1; the next index with its information, or -1 when
  // there is none (a sound system that decodes nothing answers -1 at once).
  virtual int GetSoundDecoderInfo(int index, soundDecoderInfo_t& info) {
    (void)index, (void)info;
    return -1;
  }
  // A new world (bound to the render world, or to none for the menus), owned by the sound system
  // until FreeSoundWorld; null when none can be made.
  virtual kySoundWorld* AllocSoundWorld(kyRenderWorld* renderWorld) {
    (void)renderWorld;
    return nullptr;
  }
  virtual void FreeSoundWorld(kySoundWorld* world) { (void)world; }
  virtual void SetPlayingSoundWorld(kySoundWorld* world) { (void)world; }
  virtual kySoundWorld* GetPlayingSoundWorld() = 0;
  virtual void BeginLevelLoad() {}
  virtual void EndLevelLoad() {}
  // Captured microphone samples go to voice chat while capture is on; the device keeps running
  // after StopVoiceCapture and what it captures is dropped.
  virtual void StartVoiceCapture() {}
  virtual void StopVoiceCapture() {}
  // Hz of the captured 16-bit mono samples.
  virtual int GetVoiceCaptureRate() const { return 22050; }
  virtual bool SupportsSpeakerCount(int numSpeakers) {
    (void)numSpeakers;
    return false;
  }
  virtual void RefreshDevices() {}
  // Null without a back end.
  virtual soundDeviceList_t* GetPlaybackDeviceList() { return nullptr; }
  virtual soundDeviceList_t* GetCaptureDeviceList() { return nullptr; }
  virtual void FreeDeviceList(soundDeviceList_t* list) { delete list; }
  // The number a device console variable may hold in place of the device's name.
  virtual int GetDeviceNameHash(const wchar_t* name);
  virtual int GetDeviceNameHash(const char* name);
  // Set (1) while the declaration manager reloads changed declaration files, cleared (0) after.
  virtual void SetDeclsReloading(int reloading) { (void)reloading; }
};

extern kySoundSystem* soundSystem;

// Decibels to a linear factor: 6 dB a doubling, 0 dB exactly 1, -60 dB and below 0.
float Sound_DBToScale(float dB);
