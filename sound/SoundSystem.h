// The sound system's interface as the engine framework calls it, reached through one global pointer.
#pragma once

class zuSysMutex;
class kyRenderWorld;
class kyVec3;
class kyMat3;
class kyDemoFile;

class kySoundWorld {
public:
  virtual ~kySoundWorld() = default;
  virtual void StopAllSounds() = 0;
  // The operations below do nothing in a sound world that lacks them.
  virtual void Pause() {}
  virtual void UnPause() {}
  virtual bool IsPaused() const { return false; }
  // Forgets where the listener was, before a new map places it.
  virtual void ResetListener() {}
  virtual void PlaceListener(const kyVec3& origin, const kyMat3& axis, int listenerId, int gameTime) {
    (void)origin, (void)axis, (void)listenerId, (void)gameTime;
  }
  // Render demos carry the sound world's records beside the render ones; frame capture writes the
  // mixed sound into a folder beside the images.
  virtual void StartWritingDemo(kyDemoFile* demo) { (void)demo; }
  virtual void StopWritingDemo() {}
  virtual void ProcessDemoCommand(kyDemoFile* demo) { (void)demo; }
  virtual void StartSoundCapture(const char* folder, const char* name) { (void)folder, (void)name; }
  virtual void StopSoundCapture() {}
};

// One active decoder of the playing sound world, as the sound-decoder overlay shows it.
struct soundDecoderInfo_t {
  const char* name;    // the sample
  const char* format;  // "OGG", "THEORA", "ADPCM" or "WAV"
  int numChannels;
  int numSamples;  // all channels together
  int numBytes;
  bool looping;
  float lastVolume;
  int position;  // the decoder's sample position
};

class kySoundSystem {
public:
  virtual ~kySoundSystem() = default;

  virtual void Init() = 0;
  // Opens the audio device; not on a dedicated server.
  virtual void InitHW() = 0;
  virtual void Shutdown() = 0;
  // Silences the output buffer.
  virtual void ClearBuffer() = 0;
  // Held by every asynchronous tic.
  virtual zuSysMutex& GetMutex() = 0;
  // One mixing step of the tic that started at that time.
  virtual void AsyncUpdate(int msec) = 0;
  virtual kySoundWorld* GetPlayingSoundWorld() = 0;
  // Walks the active decoders: start with -1; the next index with its information, or -1 when
  // there is none (a sound system that decodes nothing answers -1 at once).
  virtual int GetSoundDecoderInfo(int index, soundDecoderInfo_t& info) {
    (void)index, (void)info;
    return -1;
  }

  // The operations below do nothing in a sound system that lacks them.
  // A new world (bound to the render world, or to none for the menus), owned by the sound system
  // until FreeSoundWorld; null when none can be made.
  virtual kySoundWorld* AllocSoundWorld(kyRenderWorld* renderWorld) {
    (void)renderWorld;
    return nullptr;
  }
  virtual void FreeSoundWorld(kySoundWorld* world) { (void)world; }
  virtual void SetPlayingSoundWorld(kySoundWorld* world) { (void)world; }
  virtual void SetMute(bool mute) { (void)mute; }
  virtual void BeginLevelLoad() {}
  virtual void EndLevelLoad() {}
  // Set (1) while the declaration manager reloads changed declaration files, cleared (0) after.
  virtual void SetDeclsReloading(int reloading) { (void)reloading; }
};

extern kySoundSystem* soundSystem;
