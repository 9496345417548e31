// The sound system: until mixing exists it holds the tic lock and mixes nothing.
#include "corelib/sys/SysLock.h"
#include "sound/SoundSystem.h"

class kySoundSystemLocal : public kySoundSystem {
public:
  void Init() override {}
  void InitHW() override {}
  void Shutdown() override {}
  void ClearBuffer() override {}
  zuSysMutex& GetMutex() override { return mutex; }
  void AsyncUpdate(int) override {}
  kySoundWorld* GetPlayingSoundWorld() override { return nullptr; }

private:
  zuSysMutex mutex;
};

static kySoundSystemLocal soundSystemLocal;
kySoundSystem* soundSystem = &soundSystemLocal;
