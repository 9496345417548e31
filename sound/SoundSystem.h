// The sound system's interface as the engine framework calls it, reached through one global pointer.
#pragma once

class zuSysMutex;
class kyRenderWorld;

class kySoundWorld {
public:
  virtual ~kySoundWorld() = default;
  virtual void StopAllSounds() = 0;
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
};

extern kySoundSystem* soundSystem;
