// The tile loader thread, the current-texture hand-over both tile threads share, and the
// streaming statistics ring.
#include "renderer/terraintexture/VonoTextureTileLoader.h"

#include <chrono>
#include <cstdlib>
#include <thread>

#include "corelib/host/Common.h"
#include "corelib/host/File.h"
#include "corelib/host/Sys.h"
#include "renderer/terraintexture/VonoTextureTileDecompressor.h"

// Streams tile records from the texture's file into slot buffers and tells the decompressor when
// one is complete. A pass chooses a slot under the texture's mutex, reads with the mutex released,
// and marks the slot loaded only if it still stands for the same tile. The hand-over class lets
// another thread replace the texture without pulling it away from a running pass. Every read also
// leaves a record in a ring of atomics, from which the statistics are computed on demand without a
// lock.
kyVonoTextureTileLoader vonoTileLoader;

namespace {

vonoReadRecord_t statsRing[kyVonoTextureTileLoader::STATS_RING];
// Counts on without being reset at the ring's end: record 8192 lands in entry 0 again. As 8192
// divides the 32-bit range, a wrap of the counter keeps the order too.
std::atomic<uint32_t> statsCounter{0};

// One record of a loader pass: where it goes and which tile it is.
struct readEntry_t {
  int32_t x, y;
  kyVonoTextureLevel* level;
  int32_t index;
  uint8_t* destination;
};

// Visits entries at most 1000 ms old. Entries overwritten within that second are gone, so the
// counts built on this cannot pass 8192.
template <class Visit>
void ForRecent(Visit visit) {
  const int now = Sys_Milliseconds();
  for (vonoReadRecord_t& r : statsRing) {
    if (r.written.load(std::memory_order_relaxed) && r.time.load(std::memory_order_relaxed) >= now - 1000) {
      visit(r);
    }
  }
}

}  // namespace

// The caller must not hold the old texture's mutex or be inside a pass on it: the wait at the end
// needs that pass to finish, and the pass takes the mutex itself.
void kyVonoTextureCurrent::Set(kyVonoTexture* newTexture, zuSysSignal& wake) {
  kyVonoTexture* old = texture.load();
  if (old == newTexture) {
    return;
  }
  if (!old) {
    // Raised before the pointer is stored, so a pass that gets the new texture also sees the new
    // generation and drops its kept parent pixels.
    generation.fetch_add(1);
    texture.store(newTexture);
    wake.Set();
    return;
  }
  old->mutex.Lock();
  generation.fetch_add(1);
  texture.store(newTexture);
  old->mutex.Unlock();
  // The thread's reads and decodes run outside the mutex: wait until its pass on the old texture ends.
  while (inPass.load() == old) {
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

kyVonoTexture* kyVonoTextureCurrent::BeginPass() {
  kyVonoTexture* t = texture.load();
  // Set stores the pointer and then reads inPass; this side stores inPass and then reads the
  // pointer. With the default sequentially consistent order at least one notices the other.
  // Relaxed orders could let Set return during a pass on the old texture.
  inPass.store(t);
  // A detach that changed the pointer before the store above cannot have seen it: look again.
  if (texture.load() != t) {
    inPass.store(nullptr);
    return nullptr;
  }
  return t;
}

void kyVonoTextureTileLoader::Init() { StartThread(); }

void kyVonoTextureTileLoader::StartThread() {
  thread = new zuThread(this, 0, 16384);
  thread->SetName("VonoTextureTileLoader");
  if (!thread->Start()) {
    common->Error("kyVonoTextureTileLoader::StartThread : failed to start thread");
  }
}

void kyVonoTextureTileLoader::Shutdown() {
  if (!thread) {
    return;
  }
  thread->Stop();
  thread->Join();
  zuThread::Delete(thread);
  thread = nullptr;
}

void kyVonoTextureTileLoader::Stop() {
  zuThreadProcess::Stop();
  wakeSignal.Set();
  spareSignal.Set();
}

int kyVonoTextureTileLoader::Run(void*) {
  current.RunPasses(*this, wakeSignal, [this](kyVonoTexture* t) { return RunPass(t); });
  return 0;
}

bool kyVonoTextureTileLoader::RunPass(kyVonoTexture* t) {
  // One record for the chosen tile and up to four for its children.
  readEntry_t reads[5];
  int count = 0;
  kyVonoTextureTile* chosen = nullptr;
  int chosenX = 0;
  int chosenY = 0;
  {
    zuScopedLock hold(t->mutex);
    for (int k = t->numLevels - 1; k >= 0 && !chosen; k--) {
      kyVonoTextureLevel& level = t->levels[k];
      if (level.readThroughParent || level.resident) {
        continue;
      }
      chosen = level.FirstRequest([](const kyVonoTextureTile* slot) { return !slot->IsDataAvailable() && !slot->decoding; });
    }
    if (!chosen) {
      return false;
    }
    kyVonoTextureLevel* level = chosen->level;
    chosenX = chosen->x;
    chosenY = chosen->y;
    reads[count++] = {chosenX, chosenY, level, level->firstTile + chosenY * level->tilesPerSide + chosenX, chosen->GetData()};
    // Level 0 then has no reads of its own and comes with its parent: tile (3, 5) brings (6, 10),
    // (7, 10), (6, 11) and (7, 11).
    if (level->levelIndex == 1 && t->levels[0].readThroughParent) {
      kyVonoTextureLevel* finer = &t->levels[0];
      for (int c = 0; c < 4; c++) {
        const int cx = 2 * chosenX + (c & 1);
        const int cy = 2 * chosenY + (c >> 1);
        reads[count++] = {cx, cy, finer, finer->firstTile + cy * finer->tilesPerSide + cx, chosen->childData[c]};
      }
    }
    for (int i = 0; i < count; i++) {
      const int bytes = t->tables.sizes[static_cast<size_t>(reads[i].index)];
      // These writes need a destination of at least the record size plus 5 bytes. Only the low
      // eight bits are kept, so x = 0 stores 255.
      reads[i].destination[bytes + 3] = static_cast<uint8_t>(reads[i].x - 1);
      reads[i].destination[bytes + 4] = static_cast<uint8_t>(reads[i].y - 1);
    }
    // A slot asks for its tile only once the cache has no copy of it: a read of a tile the free
    // list still holds is wasted, and is counted so that it shows. (The finer records read with a
    // level-1 tile come with it whatever their own level holds.)
    if (level->FindFreeTile(chosenX, chosenY, level->firstTile)) {
      cachedReads.fetch_add(1);
    }
  }
  // File access runs without the mutex so that a slow read does not block the decompressor or
  // other users of the texture.
  for (int i = 0; i < count; i++) {
    const uint32_t offset = t->tables.offsets[static_cast<size_t>(reads[i].index)];
    const int bytes = t->tables.sizes[static_cast<size_t>(reads[i].index)] + VONO_QUALITY_BYTES;
    // Measured between the starts of successive records, in either direction: from 90000 to 60000
    // is 30000. The 64-bit cast keeps the unsigned offsets from wrapping.
    const int64_t seek = std::llabs(static_cast<int64_t>(offset) - t->lastSeekOffset);
    t->file->Seek(static_cast<long>(offset), FS_SEEK_SET);
    t->lastSeekOffset = offset;
    t->file->Read(reads[i].destination, bytes);
    RecordRead(Sys_Milliseconds(), bytes, seek);
  }
  recordsRead.fetch_add(count);
  {
    zuScopedLock hold(t->mutex);
    // If the slot took another tile during the read, the buffer holds the wrong record: it stays
    // unmarked and a later pass can read again.
    if (chosen->x == chosenX && chosen->y == chosenY) {
      chosen->loaded = true;
      vonoTileDecompressor.Wake();
    }
  }
  // Counts passes that read, so five records add one here and five to recordsRead.
  tilesLoaded.fetch_add(1);
  return true;
}

void kyVonoTextureTileLoader::RecordRead(int time, int bytes, int64_t seek) {
  vonoReadRecord_t& r = statsRing[statsCounter.fetch_add(1) % STATS_RING];
  r.time.store(time, std::memory_order_relaxed);
  r.bytes.store(bytes, std::memory_order_relaxed);
  r.seek.store(seek, std::memory_order_relaxed);
  // Set last, as readers ignore entries without it.
  r.written.store(true, std::memory_order_relaxed);
}

void kyVonoTextureTileLoader::ClearStatistics() {
  for (vonoReadRecord_t& r : statsRing) {
    r.written.store(false, std::memory_order_relaxed);
    r.time.store(0, std::memory_order_relaxed);
    r.bytes.store(0, std::memory_order_relaxed);
    r.seek.store(0, std::memory_order_relaxed);
  }
  statsCounter.store(0);
}

int kyVonoTextureTileLoader::GetTilesPerSecond() {
  int n = 0;
  ForRecent([&](vonoReadRecord_t&) { n++; });
  return n;
}

int kyVonoTextureTileLoader::GetUsefulKBPerSecond() {
  int64_t bytes = 0;
  ForRecent([&](vonoReadRecord_t& r) { bytes += r.bytes.load(std::memory_order_relaxed); });
  return static_cast<int>(bytes / 1024);
}

int kyVonoTextureTileLoader::GetSeeksPerSecond() {
  int n = 0;
  ForRecent([&](vonoReadRecord_t& r) { n += r.seek.load(std::memory_order_relaxed) > 0 ? 1 : 0; });
  return n;
}

int kyVonoTextureTileLoader::GetSeekMBPerSecond() {
  int64_t kb = 0;
  // Each distance is cut to whole KB before summing: two of 1500000 bytes give 2928 KB, reported
  // as 2 MB.
  ForRecent([&](vonoReadRecord_t& r) { kb += r.seek.load(std::memory_order_relaxed) / 1024; });
  return static_cast<int>(kb / 1024);
}

float kyVonoTextureTileLoader::GetTilesPerSeek() {
  int reads = 0;
  int seeks = 0;
  for (vonoReadRecord_t& r : statsRing) {
    if (r.written.load(std::memory_order_relaxed)) {
      reads++;
      seeks += r.seek.load(std::memory_order_relaxed) > 0 ? 1 : 0;
    }
  }
  // Covers the whole ring whatever its age; no seeks gives 0 instead of a division by zero.
  return seeks == 0 ? 0.0f : static_cast<float>(reads) / static_cast<float>(seeks);
}

int kyVonoTextureTileLoader::GetLevelUpToDatePercent(int level) {
  kyVonoTexture* t = vonoTileLoader.GetTexture();
  if (!t || level < 0 || level >= t->numLevels) {
    return 0;
  }
  const int slots = kyVonoTextureLevel::WINDOW * kyVonoTextureLevel::WINDOW;
  // Rounds down: 64 pending of 256 gives 75, and a single one gives 99, so 100 means none is
  // pending.
  return (slots - t->levels[level].PendingUploads()) * 100 / slots;
}

void kyVonoTextureTileLoader::WaitForPendingTiles() {
  if (kyVonoTexture* t = vonoTileLoader.GetTexture()) {
    t->WaitForPendingTiles();
  }
}
