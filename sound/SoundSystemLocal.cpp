// The sound system until mixing exists: it holds the tic lock, keeps its worlds and which one
// plays, and mixes nothing.
#include "corelib/Lib.h"
#include "corelib/host/Common.h"
#include "corelib/containers/List.h"
#include "corelib/sys/SysLock.h"
#include "framework/demo/DemoFile.h"
#include "sound/SoundSystem.h"

namespace {

class kySoundWorldLocal final : public kySoundWorld {
public:
  void StopAllSounds() override {}
  void Pause() override { paused = true; }
  void UnPause() override { paused = false; }
  bool IsPaused() const override { return paused; }
  // Without emitters the only sound record is the world's state at the start of a recording.
  void StartWritingDemo(kyDemoFile* demo) override {
    if (!demo) return;
    demo->WriteInt(DEMO_SOUND);
    demo->WriteInt(SCMD_STATE);
  }
  void ProcessDemoCommand(kyDemoFile* demo) override {
    int command = -1;
    if (!demo || !demo->ReadInt(command)) return;
    if (command != SCMD_STATE) {
      kyLib::common->Error("sound demo command %d cannot be played back", command);
    }
    UnPause();
  }

private:
  static constexpr int SCMD_STATE = 0;
  bool paused = false;
};

class kySoundSystemLocal final : public kySoundSystem {
public:
  void Init() override {}
  void InitHW() override {}
  void Shutdown() override {
    for (int i = 0; i < worlds.Num(); i++) {
      delete worlds[i];
    }
    worlds.Clear();
    playing = nullptr;
  }
  void ClearBuffer() override {}
  zuSysMutex& GetMutex() override { return mutex; }
  void AsyncUpdate(int) override {}
  kySoundWorld* GetPlayingSoundWorld() override { return playing; }

  kySoundWorld* AllocSoundWorld(kyRenderWorld*) override {
    kySoundWorld* world = new kySoundWorldLocal;
    worlds.Append(world);
    return world;
  }
  void FreeSoundWorld(kySoundWorld* world) override {
    if (playing == world) {
      playing = nullptr;
    }
    worlds.Remove(world);
    delete world;
  }
  void SetPlayingSoundWorld(kySoundWorld* world) override { playing = world; }

private:
  zuSysMutex mutex;
  kyList<kySoundWorld*> worlds;
  kySoundWorld* playing = nullptr;
};

kySoundSystemLocal soundSystemLocal;

}  // namespace

kySoundSystem* soundSystem = &soundSystemLocal;
