// The tile decompressor thread: picks the first loaded slot, coarse levels first, decodes it by
// its level's kind, builds the upload chain and attaches it to the slot if the slot still wants it.
#include "renderer/terraintexture/VonoTextureTileDecompressor.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <cstring>

#include "corelib/Lib.h"
#include "corelib/host/CVar.h"
#include "corelib/host/Common.h"
#include "corelib/host/Sys.h"
#include "renderer/imagefilters/PixelHelpers.h"
#include "renderer/system/RenderCVars.h"
#include "renderer/terraintexture/DCTCodec.h"
#include "renderer/terraintexture/DXTCodec.h"
#include "renderer/terraintexture/VonoTextureCVars.h"

// Turns loaded tile records into uploadable mip chains on a thread of its own. A pass copies what
// it needs from the chosen slot under the texture's mutex, decodes and encodes with the mutex
// released, then locks again to hand over the result. Since the slot may be given another tile in
// between, the copied coordinates decide whether the result still fits. The loader wakes this
// thread when a record is in, and is woken in turn if it had to pass over buffers in use here.
extern kyCVar com_gpuSpec;

kyVonoTextureTileDecompressor vonoTileDecompressor;

// tilesPerSecond must be above zero because it is a divisor. At 60 the step is 17 ms, so 5 ms
// after the last tile the answer is 12. At 3000 the step is 1 ms and three tiles may share a
// millisecond; the fourth gets 0 until the clock moves on.
int vonoRateLimit_t::Decide(int now, int tilesPerSecond) {
  const int msPerTile = static_cast<int>(std::ceil(1000.0 / tilesPerSecond));
  const int tilesPerMs = static_cast<int>(std::ceil(tilesPerSecond / 1000.0));
  if (now != lastTileTime) {
    tilesThisMillisecond = 0;
    const int elapsed = now - lastTileTime;
    if (elapsed < msPerTile) {
      // A clock that reads earlier than lastTileTime gives 0 here, not a wait longer than one
      // step.
      return elapsed > 0 ? msPerTile - elapsed : 0;
    }
    tilesThisMillisecond = 1;
  } else {
    if (tilesThisMillisecond >= tilesPerMs) {
      return 0;
    }
    tilesThisMillisecond++;
  }
  lastTileTime = now;
  return -1;
}

void kyVonoTextureTileDecompressor::Init() {
  decoder = new kyDCTDecoder();
  decodedParent[0] = decodedParent[1] = decodedParent[2] = -1;
  parentPixels = VONO_AllocBuffer(VONO_TILE_PIXEL_BYTES);
  StartThread();
}

void kyVonoTextureTileDecompressor::StartThread() {
  thread = new zuThread(this, 0);
  thread->SetName("VonoTextureTileDecompressor");
  if (!thread->Start()) {
    common->Error("kyVonoTextureTileDecompressor::StartThread : failed to start thread");
  }
}

void kyVonoTextureTileDecompressor::Shutdown() {
  if (thread) {
    thread->Stop();
    thread->Join();
    zuThread::Delete(thread);
    thread = nullptr;
  }
  // Freed only after the join, because a running pass uses both the decoder and the parent pixels.
  delete decoder;
  decoder = nullptr;
  VONO_FreeBuffer(parentPixels);
  parentPixels = nullptr;
}

void kyVonoTextureTileDecompressor::Stop() {
  // The request must be set before the signals: a thread woken first would see no request and go
  // back to waiting. rateSignal ends a wait inside the rate limit.
  zuThreadProcess::Stop();
  wakeSignal.Set();
  rateSignal.Set();
}

int kyVonoTextureTileDecompressor::Run(void*) {
  current.RunPasses(*this, wakeSignal, [this](kyVonoTexture* t) { return RunPass(t); });
  return 0;
}

void kyVonoTextureTileDecompressor::WaitForPendingTiles() {
  if (kyVonoTexture* t = current.Get()) {
    t->WaitForPendingTiles();
  }
}

bool kyVonoTextureTileDecompressor::RunPass(kyVonoTexture* t) {
  // Lets a pass run without Init having been called, for instance with no thread started.
  if (!decoder) {
    decoder = new kyDCTDecoder();
    parentPixels = VONO_AllocBuffer(VONO_TILE_PIXEL_BYTES);
  }
  // Another texture (or the same one loaded again): its parents are not the pixels kept here.
  const int generation = current.Generation();
  if (generation != passGeneration) {
    passGeneration = generation;
    decodedParent[0] = decodedParent[1] = decodedParent[2] = -1;
  }
  kyVonoTextureTile* slot = nullptr;
  kyVonoTextureTile* owner = nullptr;
  kyVonoTextureCacheTile* cacheTile = nullptr;
  kyVonoTextureLevel* level = nullptr;
  {
    zuScopedLock hold(t->mutex);
    const bool dropOdd = com_gpuSpec.GetInteger() == 0 && r_shaderQuality.GetInteger() == 2;
    for (int k = t->numLevels - 1; k >= 0 && !slot; k--) {
      kyVonoTextureTile* candidate =
          t->levels[k].FirstRequest([](const kyVonoTextureTile* s) { return s->IsDataAvailable(); });
      // A request dropped this way is never decoded; the search goes on with the next finer level.
      if (candidate && dropOdd && (k & 1)) {
        t->levels[k].RemoveRequest(candidate);
      } else {
        slot = candidate;
      }
    }
    if (!slot) {
      return false;
    }
    const int limit = r_vonoTilesPerSecond.GetInteger();
    // A flush ignores the limit but still notes the time, so the limiter later counts from the
    // last tile let through.
    if (!t->flushing.load() && limit > 0) {
      const int wait = rate.Decide(Sys_Milliseconds(), limit);
      if (wait >= 0) {
        // The wait must not hold the mutex, or the loader would stall with it. It is locked again
        // because the scoped lock releases it on return.
        t->mutex.Unlock();
        if (wait > 0) {
          rateSignal.Wait(wait);
        }
        t->mutex.Lock();
        // True although nothing was decoded: RunPasses then tries again at once instead of
        // sleeping on wakeSignal, and the slot is chosen afresh.
        return true;
      }
    } else {
      rate.lastTileTime = Sys_Milliseconds();
    }
    level = slot->level;
    cacheTile = t->GetFreeTile(level);
    tileX = slot->x;
    tileY = slot->y;
    record = slot->GetData();
    recordSize = t->tables.sizes[static_cast<size_t>(level->firstTile + tileY * level->tilesPerSide + tileX)];
    parentLevel = -1;
    // A refinement needs the tile above it, one level coarser at half the coordinates: tile (5, 6)
    // has parent (2, 3).
    if (level->kind == VONO_KIND_REFINEMENT) {
      kyVonoTextureLevel& parent = t->levels[level->levelIndex + 1];
      parentLevel = level->levelIndex + 1;
      parentX = tileX >> 1;
      parentY = tileY >> 1;
      parentRecord = parent.GetResidentData(parentX, parentY);
      parentSize = t->tables.sizes[static_cast<size_t>(parent.firstTile + parentY * parent.tilesPerSide + parentX)];
    }
    owner = slot->DataOwner();
    // The loader passes over slots marked as decoding, so the record stays unchanged while it is
    // read without the mutex.
    owner->decoding = true;
  }
  const int format = t->format;
  // Without compression the image is decoded straight into the cache tile, and EncodeTile only
  // adds the mips behind it.
  uint8_t* source = t->compression ? t->staging : cacheTile->buffer;
  if (r_vonoShowGrid.GetBool()) {
    std::memcpy(cacheTile->buffer, t->gridTile, static_cast<size_t>(t->ChainBytes()));
  } else if (r_vonoShowTileSize.GetBool()) {
    // On a little-endian machine the bytes read as blue, green, yellow and red with growing record
    // size; a record of 6000 bytes shows green.
    const uint32_t colour = recordSize < 5120 ? 0xFFFF0000u : recordSize < 7168 ? 0xFF00FF00u
                            : recordSize < 12288 ? 0xFF00FFFFu : 0xFF0000FFu;
    for (int i = 0; i < VONO_TILE_SIZE * VONO_TILE_SIZE; i++) {
      std::memcpy(source + i * 4, &colour, 4);
    }
    EncodeTile(format, source, cacheTile->buffer);
  } else {
    DecodeTile(level->kind, source);
    EncodeTile(format, source, cacheTile->buffer);
  }
  {
    zuScopedLock hold(t->mutex);
    owner->decoding = false;
    // The slot may have moved, received a tile or lost its request during the decode. The cache
    // tile then goes back to its level, as no slot would refer to it.
    if (slot->x == tileX && slot->y == tileY && !slot->cacheTile && slot->requestNode.InList()) {
      cacheTile->x = tileX;
      cacheTile->y = tileY;
      cacheTile->levelId = level->firstTile;
      slot->cacheTile = cacheTile;
      level->RemoveRequest(slot);
    } else {
      level->ReleaseCacheTile(cacheTile);
    }
    // The loader skipped the buffers while they were decoded from.
    if (!owner->IsDataAvailable() && owner->requestNode.InList()) {
      vonoTileLoader.Wake();
    }
  }
  tilesDecoded.fetch_add(1);
  return true;
}

void kyVonoTextureTileDecompressor::DecodeTile(int kind, uint8_t* out) {
  if (kind != VONO_KIND_REFINEMENT) {
    VONO_DecodeColorTile(*decoder, kind, record, recordSize, out);
    return;
  }
  // Up to four siblings share one parent decode: (4, 6), (5, 6), (4, 7) and (5, 7) all use (2, 3).
  // The key is compared with the pixels kept from the last refinement, which RunPass invalidates
  // when the texture changes.
  if (decodedParent[0] != parentLevel || decodedParent[1] != parentX || decodedParent[2] != parentY) {
    VONO_DecodeParent(*decoder, parentRecord, parentSize, parentPixels);
    decodedParent[0] = parentLevel;
    decodedParent[1] = parentX;
    decodedParent[2] = parentY;
    parentsDecoded.fetch_add(1);
  }
  VONO_DecodeRefinementTile(*decoder, parentPixels, tileX & 1, tileY & 1, record, recordSize, out);
}

void kyVonoTextureTileDecompressor::EncodeTile(int format, uint8_t* source, uint8_t* out) {
  EncodeTile(format, source, out, R_DXTPathForProcessor(kyLib::sys ? kyLib::sys->GetProcessorId() : 0));
}

void kyVonoTextureTileDecompressor::EncodeTile(int format, uint8_t* source, uint8_t* out, int dxtPath) {
  // The smaller levels are written behind the image, so source needs room for the chain, not just
  // for 128 x 128 pixels.
  R_GenerateMipChain(source, 7);
  if (format == GL_RGBA8) {
    return;
  }
  const bool alpha = format != GL_COMPRESSED_RGB_S3TC_DXT1_EXT;
  kyDXTCodec codec;
  int written = 0;
  uint8_t* cursor = out;
  // Sizes run from 128 down to 4, the edge of one DXT block. Each level starts where the last
  // ended: in DXT1 the first takes 8192 bytes, so the 64 x 64 level begins at offset 8192.
  for (int m = 0; m < 6; m++) {
    const int w = VONO_TILE_SIZE >> m;
    codec.EncodeDXT(dxtPath, alpha, source + VONO_RGBAMipOffset(m), cursor, w, w, &written);
    cursor += written;
  }
}
