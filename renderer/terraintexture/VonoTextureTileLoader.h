// The tile loader thread: reads the records of the current terrain texture's requested tiles in
// file order, coarse levels first, and the streaming statistics the on-screen graph shows.
#pragma once

#include <atomic>
#include <cstdint>

#include "corelib/sys/SysLock.h"
#include "corelib/sys/Thread.h"
#include "renderer/terraintexture/VonoTexture.h"

// Makes `texture` current for a tile thread: with none current it is stored and the thread woken;
// otherwise the pointer changes under the old texture's mutex, and a detach returns only once no
// pass of the thread on the old texture runs. Shared by both threads.
class kyVonoTextureCurrent {
public:
  kyVonoTexture* Get() const { return texture.load(); }
  void Set(kyVonoTexture* newTexture, zuSysSignal& wake);
  // Thread side: the texture for one pass (null: none); EndPass when the pass is over.
  kyVonoTexture* BeginPass();
  void EndPass() { inPass.store(nullptr); }
  // Grows at every change: a thread that sees it move forgets what it kept of the old texture.
  int Generation() const { return generation.load(); }
  // The body of both tile threads: passes on the current texture until a stop is requested,
  // waiting on wake whenever a pass finds nothing to do.
  template <class Pass>
  void RunPasses(const zuThreadProcess& process, zuSysSignal& wake, Pass pass) {
    while (!process.StopRequested()) {
      kyVonoTexture* t = BeginPass();
      const bool worked = t && pass(t);
      EndPass();
      if (!worked && !process.StopRequested()) {
        wake.Wait();
      }
    }
  }

private:
  std::atomic<kyVonoTexture*> texture{nullptr};
  std::atomic<kyVonoTexture*> inPass{nullptr};
  std::atomic<int> generation{0};
};

// One tile record read: the streaming statistics ring holds 8192 of them.
struct vonoReadRecord_t {
  std::atomic<int32_t> time{0};
  std::atomic<int32_t> bytes{0};
  std::atomic<int64_t> seek{0};
  std::atomic<bool> written{false};
};

class kyVonoTextureTileLoader : public zuThreadProcess {
public:
  static constexpr int STATS_RING = 8192;

  void Init();
  void StartThread();
  void Shutdown();
  void Stop() override;
  int Run(void* parms) override;
  void SetTexture(kyVonoTexture* texture) { current.Set(texture, wakeSignal); }
  kyVonoTexture* GetTexture() const { return current.Get(); }
  void Wake() { wakeSignal.Set(); }
  bool IsRunning() const { return thread != nullptr; }
  int TilesLoaded() const { return tilesLoaded.load(); }
  // A time demo counts the tiles of its own run.
  void ResetTilesLoaded() { tilesLoaded.store(0); }
  // Records read since start-up (five for a pass that reads level 0 through level 1), and of
  // them those of tiles a free cache tile still held (each a read that should not have happened).
  int RecordsRead() const { return recordsRead.load(); }
  int CachedReads() const { return cachedReads.load(); }
  // One pass over the current texture: reads one or five records. False when there was nothing
  // to read. The thread body calls it; tests may too while the thread is not running.
  bool RunPass(kyVonoTexture* texture);

  // Statistics over the records read in the last second ("recent"), and over the whole ring.
  static int GetTilesPerSecond();
  static int GetUsefulKBPerSecond();
  static int GetSeeksPerSecond();
  static int GetSeekMBPerSecond();
  static float GetTilesPerSeek();
  // Percent of the level's 256 slots not waiting for upload, for the loader's current texture;
  // 0 without one or for a level it does not have.
  static int GetLevelUpToDatePercent(int level);
  static void WaitForPendingTiles();
  static void RecordRead(int time, int bytes, int64_t seek);
  static void ClearStatistics();

private:
  zuThread* thread = nullptr;
  zuSysSignal wakeSignal;
  zuSysSignal spareSignal;
  kyVonoTextureCurrent current;
  std::atomic<int> tilesLoaded{0};
  std::atomic<int> recordsRead{0};
  std::atomic<int> cachedReads{0};
};

extern kyVonoTextureTileLoader vonoTileLoader;
