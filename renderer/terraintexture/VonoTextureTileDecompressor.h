// The tile decompressor thread: decodes the loaded tiles of the current terrain texture (colour,
// colour and alpha, or a luma refinement of the parent tile), builds their mip chains, encodes
// them to DXT or keeps RGBA8 and attaches them to their slots; also the encoder of the texture's
// blank and grid tiles.
#pragma once

#include <atomic>
#include <cstdint>

#include "corelib/sys/SysLock.h"
#include "corelib/sys/Thread.h"
#include "renderer/terraintexture/VonoTextureTileLoader.h"

class kyDCTDecoder;

// The tiles-per-second limit, apart from the clock so its decisions can be checked at any time.
struct vonoRateLimit_t {
  int32_t lastTileTime = 0;
  int32_t tilesThisMillisecond = 0;
  // -1: let the tile through (state updated); 0: try again at once; > 0: wait that many ms first.
  int Decide(int now, int tilesPerSecond);
};

class kyVonoTextureTileDecompressor : public zuThreadProcess {
public:
  void Init();
  void StartThread();
  void Shutdown();
  void Stop() override;
  int Run(void* parms) override;
  void SetTexture(kyVonoTexture* texture) { current.Set(texture, wakeSignal); }
  kyVonoTexture* GetTexture() const { return current.Get(); }
  void Wake() { wakeSignal.Set(); }
  bool IsRunning() const { return thread != nullptr; }
  int TilesDecoded() const { return tilesDecoded.load(); }
  int ParentsDecoded() const { return parentsDecoded.load(); }
  // One pass: decodes one tile. False when no tile was ready (or the rate limit held it back).
  bool RunPass(kyVonoTexture* texture);
  void WaitForPendingTiles();

  // The mip chain behind the 128 x 128 RGBA8 image in source, then for DXT formats the six levels
  // encoded into out one behind the other, on the encoder path the processor's flags pick (every
  // path gives the same bytes). Any thread may call it.
  static void EncodeTile(int format, uint8_t* source, uint8_t* out);
  // The same on a given encoder path (DXT_PATH_GENERIC, DXT_PATH_MMX or DXT_PATH_SSE2).
  static void EncodeTile(int format, uint8_t* source, uint8_t* out, int dxtPath);

private:
  void DecodeTile(int kind, uint8_t* out);

  zuThread* thread = nullptr;
  zuSysSignal wakeSignal;
  zuSysSignal rateSignal;
  kyVonoTextureCurrent current;
  kyDCTDecoder* decoder = nullptr;
  int passGeneration = -1;
  // The tile being decoded and its parent.
  int32_t tileX = 0, tileY = 0;
  const uint8_t* record = nullptr;
  int32_t recordSize = 0;
  int32_t parentLevel = -1, parentX = 0, parentY = 0;
  const uint8_t* parentRecord = nullptr;
  int32_t parentSize = 0;
  int32_t decodedParent[3] = {-1, -1, -1};
  uint8_t* parentPixels = nullptr;
  vonoRateLimit_t rate;
  std::atomic<int> tilesDecoded{0};
  std::atomic<int> parentsDecoded{0};
};

extern kyVonoTextureTileDecompressor vonoTileDecompressor;
