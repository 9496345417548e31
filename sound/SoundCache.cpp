// The registry of sound samples: 1024 empty entries to start, growing by 256.
#include "sound/SoundCache.h"

kySoundCache::kySoundCache() {
  listCache.SetNum(1024);
  for (int i = 0; i < listCache.Num(); i++) {
    listCache[i] = nullptr;
  }
  listCache.SetGranularity(256);
}

kySoundCache::~kySoundCache() {
  for (int i = 0; i < listCache.Num(); i++) {
    delete listCache[i];
  }
}
