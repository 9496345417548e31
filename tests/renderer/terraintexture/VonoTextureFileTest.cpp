// The ".vono" file as the texture reads it: level layout, both versions, the open's warnings and
// silences, the refusal of damaged and hostile files, the sampled checksum.
#include <gtest/gtest.h>

#include <cstring>

#include "corelib/math/Random.h"
#include "tests/renderer/terraintexture/VonoTestEnv.h"

namespace {

struct layoutCase_t {
  int size;
  int levels;
  std::vector<int> tilesPerSide;
  std::vector<int> firstTiles;
  int numTiles;
};

// The file of each layout case: small ones with real tiles, the large ones one record a level.
vonoWriterOptions_t LayoutFile(int size) {
  vonoWriterOptions_t o;
  o.size = size;
  o.uniformLevels = size > 4096;
  o.flatLevels = size <= 4096 ? ~0u : 0u;
  // The largest file keeps its records behind a hole past 2 GiB.
  o.recordBase = size == 65536 ? (int64_t{1} << 31) + 4096 : 0;
  return o;
}

}  // namespace

TEST(VonoTextureFile, LevelsTilesAndFirstIndicesFollowTheSize) {
  const layoutCase_t cases[] = {
      {2048, 1, {16}, {0}, 256},
      {16384, 4, {128, 64, 32, 16}, {0, 16384, 20480, 21504}, 21760},
      {32768, 5, {256, 128, 64, 32, 16}, {0, 65536, 81920, 86016, 87040}, 87296},
      {65536, 6, {512, 256, 128, 64, 32, 16}, {0, 262144, 327680, 344064, 348160, 349184}, 349440},
  };
  for (const layoutCase_t& c : cases) {
    SCOPED_TRACE(c.size);
    kyVonoTestEnv t;
    kyVonoWatchdog watchdog;
    t.Write("layout", LayoutFile(c.size));
    kyVonoTexture texture;
    texture.name = "layout";
    texture.Load();
    ASSERT_FALSE(texture.unloaded) << (t.Warnings().empty() ? "" : t.Warnings()[0]);
    EXPECT_EQ(texture.numLevels, c.levels);
    EXPECT_EQ(VONO_NumTiles(c.size), c.numTiles);
    EXPECT_EQ(texture.tables.numTiles, c.numTiles);
    for (int k = 0; k < c.levels; k++) {
      EXPECT_EQ(texture.levels[k].tilesPerSide, c.tilesPerSide[static_cast<size_t>(k)]);
      EXPECT_EQ(texture.levels[k].firstTile, c.firstTiles[static_cast<size_t>(k)]);
      // Levels 2 and coarser are resident; 0 and 1 stream, level 0 through level 1 above four levels.
      EXPECT_EQ(texture.levels[k].resident, k >= 2);
      EXPECT_EQ(texture.levels[k].readThroughParent, k == 0 && c.levels > 4);
    }
    EXPECT_EQ(texture.levels[0].Slot(0, 0).data == nullptr, c.levels > 4);
    if (c.size == 65536) {
      EXPECT_GT(texture.tables.offsets.back(), 0x80000000u);
    }
    // The coarsest level is complete when Load returns.
    EXPECT_EQ(texture.levels[c.levels - 1].PendingUploads(), 0);
    EXPECT_TRUE(texture.levels[c.levels - 1].hasContent);
    EXPECT_TRUE(t.Warnings().empty());
    texture.Unload();
  }
}

TEST(VonoTextureFile, VersionEightGivesEveryLevelTheOneLargestPayload) {
  kyVonoTestEnv t;
  kyVonoWatchdog watchdog;
  vonoWriterOptions_t o;
  o.size = 4096;
  o.version = 8;
  o.flatLevels = 1;
  t.Write("eight", o);
  kyVonoTexture texture;
  texture.name = "eight";
  texture.Load();
  ASSERT_FALSE(texture.unloaded);
  const int largest = texture.tables.maxPayload[0];
  EXPECT_GT(largest, 0);
  EXPECT_EQ(texture.tables.maxPayload[1], largest);
  // Every record of level 0 fits its slot buffer with the two marker bytes behind it.
  for (int i = 0; i < 1024; i++) {
    EXPECT_LE(texture.tables.sizes[static_cast<size_t>(i)], largest);
  }
}

TEST(VonoTextureFile, OpenWarnsForAnotherIdentifierOrVersionAndIsSilentForAMissingFile) {
  kyVonoTestEnv t;
  auto header = [](const char* id, int version) {
    std::string bytes(id, 4);
    for (int i = 0; i < 4; i++) bytes += static_cast<char>((static_cast<uint32_t>(version) >> (8 * i)) & 0xFF);
    return bytes + std::string(64, '\0');
  };
  const std::string path = t.dir + "/vonotextures/bad.vono";
  struct warningCase_t {
    std::string bytes;
    std::string warning;
  } cases[] = {
      {header("ONOV", 9), "kyVonoTexture::OpenFile : unknown fileid on '" + path + "'"},
      {header("VONO", 7), "kyVonoTexture::OpenFile : wrong version on '" + path + "' (7 should be 9)"},
      {header("VONO", 10), "kyVonoTexture::OpenFile : wrong version on '" + path + "' (10 should be 9)"},
  };
  for (const warningCase_t& c : cases) {
    t.WriteBytes("bad", c.bytes);
    t.ClearWarnings();
    kyVonoTexture texture;
    EXPECT_FALSE(texture.CheckFile("bad"));
    ASSERT_EQ(t.Warnings().size(), 1u);
    EXPECT_EQ(t.Warnings()[0], c.warning);
  }
  t.ClearWarnings();
  kyVonoTexture missing;
  EXPECT_FALSE(missing.CheckFile("nothere"));
  missing.Load();
  EXPECT_TRUE(missing.unloaded);
  EXPECT_TRUE(t.Warnings().empty());
  EXPECT_EQ(t.manager.FindVonoTexture("nothere"), nullptr);
  EXPECT_EQ(t.manager.vonoTextures.Num(), 0);
}

TEST(VonoTextureFile, DedicatedServerReportsEveryFilePresentWithoutTouchingTheDisk) {
  kyVonoTestEnv t;
  t.network.dedicated = true;
  const int before = t.files.opens.load();
  kyVonoTexture texture;
  EXPECT_TRUE(texture.CheckFile("anything"));
  texture.Load();
  EXPECT_TRUE(texture.unloaded);
  EXPECT_EQ(t.files.opens.load(), before);
}

TEST(VonoTextureFile, UnsafeNamesAreRefusedOnBothOpenRoutes) {
  kyVonoTestEnv t;
  vonoWriterOptions_t o;
  o.flatLevels = 1;
  t.Write("fine", o);
  t.Write("fine", o, true);
  for (const char* route : {"0", "1"}) {
    t.Set("r_vonoStreamFromDVD", route);
    SCOPED_TRACE(route);
    kyVonoTexture good;
    EXPECT_TRUE(good.CheckFile("fine"));
    for (const char* name : {"../vonotextures/fine", "/etc/passwd", "a/../../fine"}) {
      const int before = t.files.opens.load();
      kyVonoTexture bad;
      EXPECT_FALSE(bad.CheckFile(name)) << name;
      EXPECT_EQ(t.files.opens.load(), before) << name;
    }
  }
}

// Each damaged file: a warning naming it, no sanitizer report, the texture left unloaded.
TEST(VonoTextureFile, DamagedAndTruncatedFilesAreRefusedWithAWarning) {
  kyVonoTestEnv t;
  kyVonoWatchdog watchdog;
  vonoWriterOptions_t o;
  o.size = 8192;
  o.flatLevels = ~0u;
  const std::string good = t.Read(t.Write("good", o));
  // Header fields: size at 8, compression at 12, kinds at 16 (three levels), largest payloads at 28.
  auto withInt = [&](size_t at, int32_t value) {
    std::string bytes = good;
    for (int i = 0; i < 4; i++) bytes[at + static_cast<size_t>(i)] = static_cast<char>((static_cast<uint32_t>(value) >> (8 * i)) & 0xFF);
    return bytes;
  };
  const size_t table = 16 + 3 * 4 + 3 * 4;
  auto tableInt = [&](int tile, int field, int32_t value) { return withInt(table + static_cast<size_t>(tile) * 8 + static_cast<size_t>(field) * 4, value); };
  int32_t firstSize = 0;
  std::memcpy(&firstSize, good.data() + table + 4, 4);
  int32_t level0Max = 0;
  std::memcpy(&level0Max, good.data() + 28, 4);
  // The first record of level 0 lies in the file's middle, the resident ones at its start.
  uint32_t level0Offset = 0;
  std::memcpy(&level0Offset, good.data() + table, 4);
  uint32_t residentOffset = 0;
  std::memcpy(&residentOffset, good.data() + table + 5120 * 8, 4);
  const size_t tableEnd = table + 5376 * 8;
  struct hostileCase_t {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"size not a power of two", withInt(8, 6144)},
      {"size below 2048", withInt(8, 1024)},
      {"size above 65536", withInt(8, 131072)},
      {"negative size", withInt(8, -8192)},
      {"kind 0", withInt(16, 0)},
      {"kind 4", withInt(20, 4)},
      {"kind 3 on level 0", withInt(16, 3)},
      {"kind 3 on the coarsest level", withInt(24, 3)},
      {"negative largest payload", withInt(28, -1)},
      {"tile larger than its level's largest payload", tableInt(0, 1, level0Max + 1)},
      {"negative tile size", tableInt(0, 1, -4)},
      {"record past the end", tableInt(0, 0, static_cast<int32_t>(good.size()) - firstSize - 2)},
      {"offset near 4 GiB", tableInt(0, 0, -16)},
      {"cut inside the header", good.substr(0, 14)},
      {"cut inside the kinds", good.substr(0, 22)},
      {"cut inside the table", good.substr(0, tableEnd - 6)},
      {"cut inside a resident record", good.substr(0, residentOffset + 2)},
      {"cut inside a streamed record", good.substr(0, level0Offset + 5)},
      {"empty file", std::string()},
  };
  for (const hostileCase_t& c : cases) {
    SCOPED_TRACE(c.what);
    t.WriteBytes("hostile", c.bytes);
    t.ClearWarnings();
    kyVonoTexture texture;
    texture.name = "hostile";
    texture.Load();
    EXPECT_TRUE(texture.unloaded);
    EXPECT_EQ(texture.file, nullptr);
    ASSERT_EQ(t.Warnings().size(), 1u);
    EXPECT_NE(t.Warnings()[0].find(t.dir + "/vonotextures/hostile.vono"), std::string::npos) << t.Warnings()[0];
  }
}

TEST(VonoTextureFile, ChecksumSamplesSixteenWordsFromTheSeed) {
  kyVonoTestEnv t;
  // Byte i of the file is i * 7 + 3, so every sampled position can be checked.
  std::string bytes(40000, '\0');
  for (size_t i = 0; i < bytes.size(); i++) bytes[i] = static_cast<char>((i * 7 + 3) & 0xFF);
  t.WriteBytes("sum", bytes);
  kyVonoTexture texture;
  texture.name = "sum";
  for (int32_t seed : {0, 1, 12345, -7}) {
    kyRandom random(seed);
    uint32_t expected = 0;
    for (int g = 0; g < 16; g++) {
      uint32_t word = 0;
      for (int b = 0; b < 4; b++) {
        const int position = random.NextInt() % static_cast<int>(bytes.size() - 1);
        EXPECT_LT(position, 32768);
        word |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[static_cast<size_t>(position)])) << (8 * b);
      }
      expected ^= word;
    }
    EXPECT_EQ(static_cast<uint32_t>(texture.GetFileChecksum(seed)), expected) << seed;
  }
  // A file of one byte reads it 64 times and draws nothing: sixteen equal words cancel out.
  t.WriteBytes("sum", std::string(1, '\x5A'));
  EXPECT_EQ(texture.GetFileChecksum(99), 0);
  kyVonoTexture missing;
  missing.name = "absent";
  EXPECT_EQ(missing.GetFileChecksum(99), 0);
}

TEST(VonoTextureFile, SearchedTilesTakeTheQualitiesTheirThresholdsAllow) {
  kyVonoTestEnv t;
  kyVonoWatchdog watchdog;
  // Thresholds every quality meets give the lowest qualities, thresholds none meets the highest,
  // and the fixed quality 75 lies between.
  auto totalPayload = [&](const char* name, bool search, int threshold) {
    vonoWriterOptions_t o;
    o.size = 2048;
    o.flatLevels = 1;  // level 0 flat and shared: the coarser levels' 85 tiles are searched
    o.search = search;
    for (int& v : o.searchThresholds) v = threshold;
    t.Write(name, o);
    kyVonoTexture texture;
    texture.name = name;
    texture.Load();
    EXPECT_FALSE(texture.unloaded) << name;
    long total = 0;
    for (int size : texture.tables.sizes) total += size;
    return total;
  };
  const long loose = totalPayload("loose", true, 255);
  const long fixed = totalPayload("fixed", false, 0);
  const long tight = totalPayload("tight", true, -1);
  EXPECT_LT(loose, fixed);
  EXPECT_LT(fixed, tight);
}
