// The tile loader and decompressor: read order and pass sizes, refinement tiles against the landed
// pipeline, the rate limit, the debug switches, compression changes, texture switches, unloads
// under way and the statistics; first pass by pass on the test's thread, then on the real threads.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>

#include "renderer/imagefilters/PixelHelpers.h"
#include "renderer/imagefilters/Resample2x.h"
#include "renderer/terraintexture/DCTCodec.h"
#include "renderer/terraintexture/DXTCodec.h"
#include "renderer/world/MapGeometry.h"
#include "tests/renderer/terraintexture/VonoTestEnv.h"

namespace {

void Settle(kyVonoTexture& t) {
  bool loaded = true;
  bool decoded = true;
  while (loaded || decoded) {
    loaded = vonoTileLoader.RunPass(&t);
    decoded = vonoTileDecompressor.RunPass(&t);
  }
}

void Centre(kyVonoTexture& t, float s, float u, bool force = false) {
  zuScopedLock hold(t.mutex);
  for (int k = t.numLevels - 1; k >= 0; k--) {
    t.levels[k].UpdateWindow(s, u, force && k != t.numLevels - 1);
  }
}

// The chain the decompressor should have built from a decoded 128 x 128 tile.
std::vector<uint8_t> ChainOf(const std::vector<uint8_t>& decoded, int format) {
  std::vector<uint8_t> source(VONO_RGBA_CHAIN_BYTES, 0);
  std::memcpy(source.data(), decoded.data(), VONO_TILE_PIXEL_BYTES);
  std::vector<uint8_t> out(VONO_RGBA_CHAIN_BYTES, 0);
  kyVonoTextureTileDecompressor::EncodeTile(format, source.data(), out.data());
  if (format == GL_RGBA8) {
    return source;
  }
  out.resize(format == GL_COMPRESSED_RGB_S3TC_DXT1_EXT ? VONO_DXT1_CHAIN_BYTES : VONO_DXT5_CHAIN_BYTES);
  return out;
}

const uint8_t* RecordOf(kyVonoTexture& t, const std::string& file, int index, std::string& bytes) {
  FILE* f = std::fopen(file.c_str(), "rb");
  const uint32_t offset = t.tables.offsets[static_cast<size_t>(index)];
  const int size = t.tables.sizes[static_cast<size_t>(index)] + VONO_RECORD_SLACK;
  bytes.assign(static_cast<size_t>(size), '\0');
  fseeko(f, offset, SEEK_SET);
  const size_t got = std::fread(&bytes[0], 1, static_cast<size_t>(size - 2), f);
  (void)got;
  std::fclose(f);
  return reinterpret_cast<const uint8_t*>(bytes.data());
}

// Kind 3 on level 1 over a resident level 2; flat levels take a few seconds to write instead of half
// a minute, and flat parents of two seeds still differ.
vonoWriterOptions_t RefinementFile(uint32_t seed, uint32_t flatLevels = 1) {
  vonoWriterOptions_t o;
  o.size = 8192;
  o.kinds = {1, 3, 1};
  o.flatLevels = flatLevels;
  o.seed = seed;
  return o;
}

}  // namespace

TEST(VonoRateLimit, DecisionsOnAnInjectedClock) {
  struct step_t {
    int now;
    int expected;  // -1 through, 0 again at once, > 0 wait first
  };
  struct limitCase_t {
    int tilesPerSecond;
    std::vector<step_t> steps;
  } cases[] = {
      // 9999 a second: up to 10 tiles in one millisecond.
      {9999, {{0, -1}, {0, -1}, {0, -1}, {0, -1}, {0, -1}, {0, -1}, {0, -1}, {0, -1}, {0, -1}, {0, -1}, {0, 0}, {1, -1}}},
      // 1500: one millisecond a tile, two a millisecond.
      {1500, {{5, -1}, {5, -1}, {5, 0}, {6, -1}, {6, -1}, {6, 0}}},
      // 100: one tile every 10 ms; the wait is what is left of them.
      {100, {{20, -1}, {24, 6}, {29, 1}, {30, -1}, {30, 0}, {45, -1}}},
      // A clock behind the last tile waits nothing and tries again.
      {100, {{50, -1}, {40, 0}}},
  };
  for (const limitCase_t& c : cases) {
    SCOPED_TRACE(c.tilesPerSecond);
    vonoRateLimit_t limit;
    for (const step_t& s : c.steps) {
      EXPECT_EQ(limit.Decide(s.now, c.tilesPerSecond), s.expected) << "at " << s.now;
    }
  }
}

TEST(VonoLoader, ReadsCoarseLevelsFirstInFileOrderAndFiveRecordsAPassAboveFourLevels) {
  struct orderCase_t {
    int size;
    int recordsPerLevel1Pass;
  } cases[] = {{16384, 1}, {32768, 5}};
  for (const orderCase_t& c : cases) {
    SCOPED_TRACE(c.size);
    kyVonoTestEnv t;
    kyVonoWatchdog watchdog;
    t.Set("r_vonoTilesPerSecond", "0");
    vonoWriterOptions_t o;
    o.size = c.size;
    o.uniformLevels = true;
    t.Write("order", o);
    kyVonoTexture texture;
    texture.name = "order";
    texture.Load();
    ASSERT_FALSE(texture.unloaded);
    Centre(texture, 0.5f, 0.5f);
    kyVonoTextureLevel& level1 = texture.levels[1];
    kyVonoTextureLevel& level0 = texture.levels[0];
    const size_t level1Requests = level1.Requests().size();
    ASSERT_EQ(level1Requests, 256u);
    kyVonoTextureTileLoader::ClearStatistics();
    for (size_t pass = 0; pass < level1Requests; pass++) {
      ASSERT_TRUE(vonoTileLoader.RunPass(&texture));
    }
    // Every level-1 record is in; no level-0 record was read on its own.
    for (kyVonoTextureTile* slot : level1.Requests()) {
      EXPECT_TRUE(slot->loaded);
    }
    int level0Loaded = 0;
    for (int i = 0; i < 16; i++) {
      for (int j = 0; j < 16; j++) level0Loaded += level0.Slot(i, j).loaded ? 1 : 0;
    }
    EXPECT_EQ(level0Loaded, 0);
    EXPECT_EQ(kyVonoTextureTileLoader::GetTilesPerSecond(), static_cast<int>(level1Requests) * c.recordsPerLevel1Pass);
    // Above four levels level 0 has no passes of its own: its data came with its parents.
    if (c.recordsPerLevel1Pass == 5) {
      EXPECT_FALSE(vonoTileLoader.RunPass(&texture));
      for (kyVonoTextureTile* slot : level0.Requests()) EXPECT_TRUE(slot->IsDataAvailable());
    } else {
      EXPECT_TRUE(vonoTileLoader.RunPass(&texture));
    }
  }
}

TEST(VonoDecompressor, RefinementTilesAreTheParentQuadrantEnlargedRefinedAndConverted) {
  kyVonoTestEnv t;
  kyVonoWatchdog watchdog(300);
  t.Set("r_vonoTilesPerSecond", "0");
  t.Set("r_useVonoTextureImageCompression", "0");  // RGBA8: the chain starts with the decoded tile
  const std::string file = t.Write("refine", RefinementFile(7));
  kyVonoTexture texture;
  texture.name = "refine";
  texture.Load();
  ASSERT_FALSE(texture.unloaded);
  const int parentsBefore = vonoTileDecompressor.ParentsDecoded();
  Centre(texture, 0.5f, 0.5f);
  Settle(texture);
  kyVonoTextureLevel& level1 = texture.levels[1];
  // Each parent is decoded once for its four children, which the file order puts in a row.
  int shown = 0;
  kyDCTDecoder decoder;
  std::vector<uint8_t> parent(VONO_TILE_PIXEL_BYTES), expected(VONO_TILE_PIXEL_BYTES);
  for (int i = 0; i < 16; i += 5) {
    for (int j = 0; j < 16; j += 3) {
      kyVonoTextureTile& slot = level1.Slot(i, j);
      ASSERT_NE(slot.cacheTile, nullptr);
      const int px = slot.x >> 1, py = slot.y >> 1;
      std::string parentBytes, childBytes;
      const uint8_t* parentRecord = RecordOf(texture, file, texture.levels[2].firstTile + py * 16 + px, parentBytes);
      const uint8_t* childRecord = RecordOf(texture, file, level1.firstTile + slot.y * 32 + slot.x, childBytes);
      decoder.SetQuality(parentRecord[0], parentRecord[1], parentRecord[2]);
      decoder.DecodeToYCoCg(parentRecord + 3, parent.data(), 128, 128, static_cast<int>(parentBytes.size()) - 5);
      R_Upsample2x(parent.data() + (((slot.y & 1) * 64) * 128 + (slot.x & 1) * 64) * 4, 64, 64, 128, expected.data(), 1);
      decoder.SetQuality(childRecord[0], childRecord[1], childRecord[2]);
      decoder.DecodeLumaRefinement(childRecord + 3, expected.data(), 128, 128, static_cast<int>(childBytes.size()) - 5);
      R_ConvertYCoCgToRGB(expected.data(), 128, 128);
      EXPECT_EQ(std::memcmp(slot.cacheTile->buffer, expected.data(), VONO_TILE_PIXEL_BYTES), 0) << i << "," << j;
      shown++;
    }
  }
  EXPECT_GT(shown, 0);
  // 256 level-1 tiles around the centre have 64 parents, each decoded once: the writer stores the
  // four children of a parent one behind the other and requests are taken in file order.
  EXPECT_EQ(vonoTileDecompressor.ParentsDecoded() - parentsBefore, 64);
}

TEST(VonoDecompressor, TwoTexturesMadeCurrentInTurnNeverShareAParent) {
  kyVonoTestEnv t;
  kyVonoWatchdog watchdog(300);
  t.Set("r_vonoTilesPerSecond", "0");
  t.Set("r_useVonoTextureImageCompression", "0");
  t.Write("first", RefinementFile(3, ~0u));
  t.Write("second", RefinementFile(11, ~0u));
  kyVonoTexture a, b;
  a.name = "first";
  b.name = "second";
  a.Load();
  b.Load();
  ASSERT_FALSE(a.unloaded);
  ASSERT_FALSE(b.unloaded);
  kyRenderWorldMap world;
  // Around the centre the last refinement tile decoded is (23, 23), on parent (11, 11); around
  // 0.93 the first one is (22, 22), on the same parent coordinates of the other texture.
  auto tile2222 = [&](kyVonoTexture& texture, float centre) {
    texture.SetRenderWorld(&world);
    Centre(texture, centre, centre);
    Settle(texture);
    const uint8_t* buffer = texture.levels[1].Slot(6, 6).cacheTile->buffer;
    EXPECT_EQ(texture.levels[1].Slot(6, 6).x, 22);
    return std::vector<uint8_t>(buffer, buffer + VONO_TILE_PIXEL_BYTES);
  };
  const std::vector<uint8_t> fromA = tile2222(a, 0.5f);
  const std::vector<uint8_t> fromB = tile2222(b, 0.93f);
  a.Unload();
  b.Unload();
  // The same tile of the second texture alone, decoded from its own parent.
  kyVonoTexture alone;
  alone.name = "second";
  alone.Load();
  EXPECT_EQ(tile2222(alone, 0.93f), fromB);
  EXPECT_NE(fromA, fromB);
}

TEST(VonoDecompressor, DebugFillsAndOddLevelsDroppedOnTheLowestSpec) {
  kyVonoTestEnv t;
  kyVonoWatchdog watchdog;
  t.Set("r_vonoTilesPerSecond", "0");
  vonoWriterOptions_t o;
  o.size = 16384;
  o.uniformLevels = true;
  t.Write("debug", o);
  kyVonoTexture texture;
  texture.name = "debug";
  texture.Load();
  ASSERT_FALSE(texture.unloaded);
  const int chain = texture.ChainBytes();
  // The grid: every decoded tile is the texture's grid chain.
  t.Set("r_vonoShowGrid", "1");
  Centre(texture, 0.2f, 0.2f);
  Settle(texture);
  EXPECT_EQ(std::memcmp(texture.levels[0].Slot(3, 3).cacheTile->buffer, texture.gridTile, static_cast<size_t>(chain)), 0);
  t.Set("r_vonoShowGrid", "0");
  // Tile sizes: the uniform records are small, so blue.
  t.Set("r_vonoShowTileSize", "1");
  Centre(texture, 0.7f, 0.7f);
  Settle(texture);
  std::vector<uint8_t> blue(VONO_TILE_PIXEL_BYTES);
  for (size_t i = 0; i < blue.size(); i += 4) {
    blue[i] = 0, blue[i + 1] = 0, blue[i + 2] = 255, blue[i + 3] = 255;
  }
  EXPECT_EQ(std::memcmp(texture.levels[0].Slot(3, 3).cacheTile->buffer, ChainOf(blue, texture.format).data(),
                        static_cast<size_t>(chain)), 0);
  t.Set("r_vonoShowTileSize", "0");
  texture.WaitForPendingTiles();
  texture.Unload();
  // com_gpuSpec 0 with r_shaderQuality 2: levels 1 and 3 are never decoded and show the blank tile.
  t.Set("com_gpuSpec", "0");
  t.Set("r_shaderQuality", "2");
  kyVonoTexture lowSpec;
  lowSpec.name = "debug";
  lowSpec.Load();
  ASSERT_FALSE(lowSpec.unloaded);
  Centre(lowSpec, 0.3f, 0.3f);
  Settle(lowSpec);
  lowSpec.WaitForPendingTiles();
  for (int k = 0; k < 4; k++) {
    EXPECT_EQ(lowSpec.levels[k].PendingUploads(), 0) << k;
    EXPECT_TRUE(lowSpec.levels[k].hasContent) << k;
    int attached = 0;
    for (int i = 0; i < 16; i++) {
      for (int j = 0; j < 16; j++) attached += lowSpec.levels[k].Slot(i, j).cacheTile ? 1 : 0;
    }
    EXPECT_EQ(attached, k & 1 ? 0 : 256) << k;
  }
}

// The chain is encoded on the path the processor flags pick; every path must give the generic bytes,
// for the alpha format too, and the flags alone choose among them.
TEST(VonoDecompressor, EveryEncoderPathBuildsTheGenericChain) {
  kyVonoTestEnv t;
  std::vector<uint8_t> tile(VONO_RGBA_CHAIN_BYTES, 0);
  for (int y = 0; y < VONO_TILE_SIZE; y++) {
    for (int x = 0; x < VONO_TILE_SIZE; x++) {
      uint8_t* p = &tile[static_cast<size_t>((y * VONO_TILE_SIZE + x) * 4)];
      VONO_ProceduralTexel(5, 512, x, y, p);
      p[3] = static_cast<uint8_t>((x * 5) ^ (y * 3));
    }
  }
  const int flagsOfPath[] = {0, 0x10 | 0x40, 0x80 | 0x10 | 0x40};
  for (const int format : {GL_COMPRESSED_RGB_S3TC_DXT1_EXT, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT}) {
    const size_t bytes = format == GL_COMPRESSED_RGB_S3TC_DXT1_EXT ? VONO_DXT1_CHAIN_BYTES : VONO_DXT5_CHAIN_BYTES;
    std::vector<uint8_t> source = tile, generic(VONO_RGBA_CHAIN_BYTES, 0);
    kyVonoTextureTileDecompressor::EncodeTile(format, source.data(), generic.data(), DXT_PATH_GENERIC);
    for (int path = DXT_PATH_GENERIC; path <= DXT_PATH_SSE2; path++) {
      std::vector<uint8_t> direct(VONO_RGBA_CHAIN_BYTES, 0), picked(VONO_RGBA_CHAIN_BYTES, 0);
      source = tile;
      kyVonoTextureTileDecompressor::EncodeTile(format, source.data(), direct.data(), path);
      kyTestEnv::sys.processorId = flagsOfPath[path];
      source = tile;
      kyVonoTextureTileDecompressor::EncodeTile(format, source.data(), picked.data());
      EXPECT_EQ(std::memcmp(direct.data(), generic.data(), bytes), 0) << format << " path " << path;
      EXPECT_EQ(std::memcmp(picked.data(), generic.data(), bytes), 0) << format << " flags of path " << path;
    }
  }
  kyTestEnv::sys.processorId = 0;
}

TEST(VonoTexture, CompressionOffAndOnRebuildsTheChainsWithoutReopeningTheFile) {
  kyVonoTestEnv t;
  kyVonoWatchdog watchdog;
  t.Set("r_vonoTilesPerSecond", "0");
  for (int compressionType : {1, 5}) {
    SCOPED_TRACE(compressionType);
    vonoWriterOptions_t o;
    o.compression = compressionType;
    o.flatLevels = 1;
    const std::string name = "chains" + std::to_string(compressionType);
    t.Write(name.c_str(), o);
    // Through the manager: its change callback rebuilds the textures it lists.
    kyVonoTexture* found = t.manager.FindVonoTexture(name.c_str());
    ASSERT_NE(found, nullptr);
    kyVonoTexture& texture = *found;
    ASSERT_FALSE(texture.unloaded);
    const int opens = t.files.opens.load();
    const int compressed = compressionType == 1 ? GL_COMPRESSED_RGB_S3TC_DXT1_EXT : GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
    struct stepCase_t {
      const char* setting;
      int format;
      int chain;
    } steps[] = {{"0", GL_RGBA8, 87380}, {"1", compressed, compressionType == 1 ? 10920 : 21840}};
    for (const stepCase_t& s : steps) {
      t.Set("r_useVonoTextureImageCompression", s.setting);
      EXPECT_EQ(texture.format, s.format);
      EXPECT_EQ(texture.ChainBytes(), s.chain);
      EXPECT_EQ(texture.compression, s.format != GL_RGBA8);
      // The coarsest level came back, in the new format: the tile is the chain of its decoded pixels.
      kyVonoTextureTile& slot = texture.levels[0].Slot(5, 9);
      ASSERT_NE(slot.cacheTile, nullptr);
      std::string bytes;
      FILE* f = std::fopen((t.dir + "/vonotextures/" + name + ".vono").c_str(), "rb");
      const int index = slot.y * 16 + slot.x;
      bytes.assign(static_cast<size_t>(texture.tables.sizes[static_cast<size_t>(index)] + VONO_RECORD_SLACK), '\0');
      fseeko(f, texture.tables.offsets[static_cast<size_t>(index)], SEEK_SET);
      EXPECT_GT(std::fread(&bytes[0], 1, bytes.size() - 2, f), 0u);
      std::fclose(f);
      kyDCTDecoder decoder;
      std::vector<uint8_t> decoded(VONO_TILE_PIXEL_BYTES);
      VONO_DecodeColorTile(decoder, 1, reinterpret_cast<const uint8_t*>(bytes.data()),
                           texture.tables.sizes[static_cast<size_t>(index)], decoded.data());
      EXPECT_EQ(std::memcmp(slot.cacheTile->buffer, ChainOf(decoded, s.format).data(), static_cast<size_t>(s.chain)), 0);
    }
    EXPECT_EQ(t.files.opens.load(), opens);
    texture.Unload();
  }
}

TEST(VonoStatistics, StartAtZeroAndCountReadsAndPendingSlots) {
  kyVonoTestEnv t;
  kyVonoWatchdog watchdog;
  t.Set("r_vonoTilesPerSecond", "0");
  kyVonoTextureTileLoader::ClearStatistics();
  EXPECT_EQ(kyVonoTextureTileLoader::GetTilesPerSecond(), 0);
  EXPECT_EQ(kyVonoTextureTileLoader::GetTilesPerSeek(), 0.0f);
  EXPECT_EQ(kyVonoTextureTileLoader::GetLevelUpToDatePercent(0), 0);
  vonoWriterOptions_t o;
  o.size = 4096;
  o.flatLevels = ~0u;
  t.Write("stats", o);
  kyVonoTexture texture;
  texture.name = "stats";
  texture.Load();
  ASSERT_FALSE(texture.unloaded);
  EXPECT_EQ(kyVonoTextureTileLoader::GetLevelUpToDatePercent(1), 100);
  EXPECT_EQ(kyVonoTextureTileLoader::GetLevelUpToDatePercent(2), 0);
  // The 256 reads of a level-0 window, all within the last second.
  kyVonoTextureTileLoader::ClearStatistics();
  {
    zuScopedLock hold(texture.mutex);
    texture.levels[0].UpdateWindow(0.5f, 0.5f, false);
  }
  while (vonoTileLoader.RunPass(&texture)) {
  }
  EXPECT_EQ(kyVonoTextureTileLoader::GetTilesPerSecond(), 256);
  EXPECT_GT(kyVonoTextureTileLoader::GetUsefulKBPerSecond(), 0);
  EXPECT_GT(kyVonoTextureTileLoader::GetSeeksPerSecond(), 0);
  EXPECT_GE(kyVonoTextureTileLoader::GetTilesPerSeek(), 1.0f);
  // 64 slots of level 0 waiting: 75 %.
  Settle(texture);
  texture.WaitForPendingTiles();
  {
    zuScopedLock hold(texture.mutex);
    texture.levels[0].UpdateWindow(0.5f + 4.0f / 32, 0.5f, false);
  }
  EXPECT_EQ(kyVonoTextureTileLoader::GetLevelUpToDatePercent(0), 75);
  Settle(texture);
}

TEST(VonoCommands, MemoryUsageListsEveryLevelAndTheCommandsAreRegisteredOnce) {
  kyVonoTestEnv t;
  kyVonoWatchdog watchdog;
  vonoWriterOptions_t o;
  o.size = 8192;
  o.flatLevels = ~0u;
  t.Write("one", o);
  t.Write("two", o);
  kyVonoTexture first, second;
  first.name = "one";
  second.name = "two";
  first.Load();
  t.ClearWarnings();
  second.Load();
  EXPECT_TRUE(t.Warnings().empty());
  t.env.ClearPrinted();
  t.env.Run("vonoShowMemoryUsage");
  const std::string printed = t.env.Printed();
  size_t at = 0;
  for (const char* line : {"level 2: ", "level 1: ", "level 0: ", "total  : "}) {
    const size_t found = printed.find(line, at);
    ASSERT_NE(found, std::string::npos) << line << " in " << printed;
    at = found;
  }
  EXPECT_NE(printed.find(" MB\n", at), std::string::npos);
  second.Unload();
  t.env.ClearPrinted();
  t.env.Run("vonoShowMemoryUsage");
  EXPECT_EQ(t.env.Printed(), "");
}

// The same order with both threads running: above four levels each loader pass reads a level-1
// record and its four level-0 children behind it, and the passes take level 1's requests in
// ascending file order.
TEST(VonoThreads, ReadInFileOrderFiveRecordsAPass) {
  kyVonoTestEnv t;
  kyVonoWatchdog watchdog(300);
  t.Set("r_vonoTilesPerSecond", "0");
  vonoWriterOptions_t o;
  o.size = 32768;
  o.flatLevels = ~0u;
  t.Write("threads", o);
  t.StartThreads();
  kyVonoTexture texture;
  texture.name = "threads";
  texture.Load();
  ASSERT_FALSE(texture.unloaded);
  ASSERT_EQ(texture.numLevels, 5);
  kyRenderWorldMap world;
  texture.SetRenderWorld(&world);
  t.files.seeks.Take();
  const int loadedBefore = vonoTileLoader.TilesLoaded();
  // The window moves and its requests are copied under one hold of the lock, before either
  // thread can take one.
  std::vector<uint32_t> level1;
  {
    zuScopedLock hold(texture.mutex);
    for (int k = texture.numLevels - 1; k >= 0; k--) texture.levels[k].UpdateWindow(0.3f, 0.6f, false);
    for (kyVonoTextureTile* slot : texture.levels[1].Requests()) {
      level1.push_back(texture.tables.offsets[static_cast<size_t>(texture.levels[1].firstTile +
                                                                  slot->y * texture.levels[1].tilesPerSide + slot->x)]);
    }
  }
  vonoTileLoader.Wake();
  vonoTileDecompressor.Wake();
  texture.WaitForPendingTiles();
  for (int k = 0; k < texture.numLevels; k++) EXPECT_EQ(texture.levels[k].PendingUploads(), 0) << k;
  const std::vector<long> seeks = t.files.seeks.Take();
  EXPECT_EQ(vonoTileLoader.TilesLoaded() - loadedBefore, 256);
  ASSERT_EQ(level1.size(), 256u);
  ASSERT_EQ(seeks.size(), 5u * 256u);
  for (size_t pass = 0; pass < 256; pass++) {
    SCOPED_TRACE(pass);
    EXPECT_EQ(seeks[5 * pass], static_cast<long>(level1[pass]));
    if (pass > 0) {
      EXPECT_GE(seeks[5 * pass], seeks[5 * (pass - 1)]);
    }
  }
  texture.Unload();
  vonoTileLoader.Shutdown();
  vonoTileDecompressor.Shutdown();
}

// The real threads: loads, view moves, switches, unloads while passes run, compression toggles,
// and a shutdown that joins both.
TEST(VonoThreads, StreamSwitchUnloadAndStopCleanly) {
  kyVonoTestEnv t;
  kyVonoWatchdog watchdog(300);
  vonoWriterOptions_t o;
  o.size = 16384;
  o.uniformLevels = true;
  t.Write("ta", o);
  o.seed = 5;
  t.Write("tb", o);
  t.StartThreads();
  ASSERT_TRUE(vonoTileLoader.IsRunning());
  ASSERT_TRUE(vonoTileDecompressor.IsRunning());
  kyVonoTexture a, b;
  a.name = "ta";
  b.name = "tb";
  a.Load();
  b.Load();
  ASSERT_FALSE(a.unloaded);
  ASSERT_FALSE(b.unloaded);
  kyRenderWorldMap world;
  for (int round = 0; round < 6; round++) {
    kyVonoTexture& t1 = round & 1 ? b : a;
    t1.SetRenderWorld(&world);
    Centre(t1, 0.1f + 0.13f * round, 0.8f - 0.11f * round);
    vonoTileLoader.Wake();
    vonoTileDecompressor.Wake();
    if (round == 2) {
      t.Set("r_useVonoTextureImageCompression", "0");
      a.ApplyCompressionSetting();
      b.ApplyCompressionSetting();
    }
    if (round == 4) {
      t.Set("r_useVonoTextureImageCompression", "1");
      a.ApplyCompressionSetting();
      b.ApplyCompressionSetting();
    }
  }
  b.WaitForPendingTiles();
  for (int k = 0; k < b.numLevels; k++) EXPECT_EQ(b.levels[k].PendingUploads(), 0) << k;
  // An unload while both threads are busy with the texture.
  a.SetRenderWorld(&world);
  Centre(a, 0.9f, 0.1f);
  vonoTileLoader.Wake();
  vonoTileDecompressor.Wake();
  a.Unload();
  EXPECT_EQ(vonoTileLoader.GetTexture(), nullptr);
  EXPECT_EQ(vonoTileDecompressor.GetTexture(), nullptr);
  a.Load();
  ASSERT_FALSE(a.unloaded);
  EXPECT_EQ(a.levels[a.numLevels - 1].PendingUploads(), 0);
  vonoTileLoader.Shutdown();
  vonoTileDecompressor.Shutdown();
  EXPECT_FALSE(vonoTileLoader.IsRunning());
  EXPECT_FALSE(vonoTileDecompressor.IsRunning());
}
