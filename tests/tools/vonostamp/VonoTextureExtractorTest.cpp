// The terrain texture extractor on files the test writer makes: its warnings, its checks of the
// header and tables, which tiles an area reads (by the seeks the files log) and, on the off-screen
// GL context, every uploaded level read back against the tiles decoded, mip-mapped and encoded
// by the codec functions called one by one.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "framework/commands/CVarSystemLocal.h"
#include "renderer/imagefilters/PixelHelpers.h"
#include "renderer/terraintexture/DXTCodec.h"
#include "renderer/terraintexture/VonoTextureFile.h"
#include "tests/renderer/terraintexture/VonoTestEnv.h"
#include "tests/renderer/terraintexture/VonoTestGL.h"
#include "tests/support/GLTestContext.h"
#include "tests/support/TestPng.h"
#include "tests/tools/common/TestToolHost.h"
#include "tools/common/QGL.h"
#include "tools/vonostamp/DCTTileCodec.h"
#include "tools/vonostamp/VonoTextureExtractor.h"

namespace {

int32_t GetInt(const std::string& bytes, size_t at) {
  int32_t v;
  std::memcpy(&v, bytes.data() + at, 4);
  return v;
}
void PutInt(std::string& bytes, size_t at, int32_t v) { std::memcpy(&bytes[at], &v, 4); }

// Where the parts of a file's header lie.
struct fileLayout_t {
  int levels;
  size_t kinds;     // first tile type
  size_t largest;   // first largest tile size
  size_t entries;   // first (offset, size) pair
};
fileLayout_t LayoutOf(const std::string& bytes) {
  const int version = GetInt(bytes, 4);
  const int size = GetInt(bytes, 8);
  fileLayout_t l;
  l.levels = VONO_NumLevels(size);
  l.kinds = 16;
  l.largest = l.kinds + 4 * static_cast<size_t>(l.levels);
  l.entries = l.largest + 4 * static_cast<size_t>(version == 8 ? 1 : l.levels);
  return l;
}

class VonoExtractor : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(VONO_StartTestGL(gl)) << gl.Error();
    env = std::make_unique<kyVonoTestEnv>();
    ASSERT_TRUE(QGL_Init(&host));
    ASSERT_NE(qgl.ext.glCompressedTexSubImage2DARB, nullptr);
    savedProcessor = kyTestEnv::sys.processorId;
    savedCVars = kyLib::cvarSystem;
    kyLib::cvarSystem = &cvarSystemLocal;
  }
  void TearDown() override {
    kyTestEnv::sys.processorId = savedProcessor;
    kyLib::cvarSystem = savedCVars;
    for (GLuint t : textures) glActiveTable.glDeleteTextures(1, &t);
    QGL_Shutdown();
    env.reset();
    VONO_StopTestGL(gl);
  }

  // A base image of our own: side x side texels, `levels` levels of the format allocated.
  std::unique_ptr<kyImage> Base(int format, int side, int levels) {
    GLuint t = 0;
    glActiveTable.glGenTextures(1, &t);
    textures.push_back(t);
    glActiveTable.glBindTexture(GL_TEXTURE_2D, t);
    for (int l = 0; l < levels; l++) {
      const int s = side >> l;
      if (format == GL_RGBA8) {
        glActiveTable.glTexImage2D(GL_TEXTURE_2D, l, GL_RGBA8, s, s, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
      } else {
        const int bytes = ((s + 3) / 4) * ((s + 3) / 4) * (format == GL_COMPRESSED_RGB_S3TC_DXT1_EXT ? 8 : 16);
        std::vector<uint8_t> fill(static_cast<size_t>(bytes), 0x5A);
        qgl.ext.glCompressedTexImage2DARB(GL_TEXTURE_2D, l, static_cast<GLenum>(format), s, s, 0, bytes, fill.data());
      }
    }
    GL_ForgetTextureState();
    auto image = std::make_unique<kyImage>();
    image->type = TT_2D;
    image->texnum = t;
    image->uploadWidth = image->uploadHeight = side;
    image->internalFormat = format;
    return image;
  }

  // Level l of the bound-able image as the driver holds it.
  std::vector<uint8_t> ReadLevel(kyImage* image, int format, int side, int level) {
    glActiveTable.glBindTexture(GL_TEXTURE_2D, image->texnum);
    const int s = side >> level;
    if (format == GL_RGBA8) {
      std::vector<uint8_t> out(static_cast<size_t>(s) * s * 4);
      glActiveTable.glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
      return out;
    }
    std::vector<uint8_t> out(static_cast<size_t>((s + 3) / 4) * ((s + 3) / 4) * (format == GL_COMPRESSED_RGB_S3TC_DXT1_EXT ? 8 : 16));
    qgl.ext.glGetCompressedTexImageARB(GL_TEXTURE_2D, level, out.data());
    return out;
  }

  // The levels of the area an extractor of this file uploads, built with the codec functions one
  // by one: each tile (blank outside the texture) decoded, its mip chain built and each level
  // encoded, then placed at the tile's place in the level.
  std::vector<std::vector<uint8_t>> Expected(const std::string& file, int format, int side, int startX, int startY) {
    kyFile_Memory memory("expected.vono", file.data(), static_cast<int>(file.size()));
    int32_t version = 0;
    vonoFileLayout_t layout;
    EXPECT_TRUE(VONO_ReadIdentifier(&memory, "expected.vono", version));
    EXPECT_TRUE(VONO_ReadTables(&memory, "expected.vono", version, static_cast<int64_t>(file.size()), layout));
    const int n = side / 128;
    const int levels = format == GL_RGBA8 ? 8 : 6;
    const int blockBytes = format == GL_COMPRESSED_RGB_S3TC_DXT1_EXT ? 8 : 16;
    std::vector<std::vector<uint8_t>> out(static_cast<size_t>(levels));
    for (int l = 0; l < levels; l++) {
      const int s = side >> l;
      out[static_cast<size_t>(l)].resize(format == GL_RGBA8 ? static_cast<size_t>(s) * s * 4
                                                            : static_cast<size_t>(s / 4) * (s / 4) * blockBytes);
    }
    kyDCTTileCodec decoder;
    kyDXTCodec encoder;
    std::vector<uint8_t> chain(VONO_RGBA_CHAIN_BYTES), blocks(VONO_DXT5_CHAIN_BYTES);
    for (int i = 0; i < n; i++) {
      for (int j = 0; j < n; j++) {
        const int x = startX + j, y = startY + i;
        std::fill(chain.begin(), chain.end(), 0);
        if (x >= 0 && y >= 0 && x < layout.tilesPerSide && y < layout.tilesPerSide) {
          const size_t k = static_cast<size_t>(y) * layout.tilesPerSide + x;
          decoder.DecodeTileRecord(reinterpret_cast<const uint8_t*>(file.data()) + layout.offsets[k],
                                   layout.sizes[k] + 3, layout.kinds[0], chain.data(), 128, 128);
        }
        EXPECT_EQ(R_GenerateMipChain(chain.data(), 7), 4);
        int offset = 0;
        for (int l = 0; l < levels; l++) {
          const int h = 128 >> l, s = side >> l;
          uint8_t* level = out[static_cast<size_t>(l)].data();
          if (format == GL_RGBA8) {
            if (l >= 6) R_DownsampleBox(chain.data() + offset - (2 * h) * (2 * h) * 4, 2 * h, 2 * h, chain.data() + offset);
            for (int r = 0; r < h; r++)
              std::memcpy(level + ((static_cast<size_t>(i) * h + r) * s + static_cast<size_t>(j) * h) * 4,
                          chain.data() + offset + r * h * 4, static_cast<size_t>(h) * 4);
            offset += h * h * 4;
            continue;
          }
          int bytes = 0;
          EXPECT_TRUE(format == GL_COMPRESSED_RGB_S3TC_DXT1_EXT
                          ? encoder.EncodeDXT1(chain.data() + offset, blocks.data(), h, h, &bytes)
                          : encoder.EncodeDXT5(chain.data() + offset, blocks.data(), h, h, &bytes));
          const int tb = h / 4, br = s / 4;
          for (int bi = 0; bi < tb; bi++)
            std::memcpy(level + ((static_cast<size_t>(i) * tb + bi) * br + static_cast<size_t>(j) * tb) * blockBytes,
                        blocks.data() + static_cast<size_t>(bi) * tb * blockBytes, static_cast<size_t>(tb) * blockBytes);
          offset += h * h * 4;
        }
      }
    }
    return out;
  }

  // Tile indices the seeks since the last call reached, by the offsets of a layout whose level-0
  // records all lie apart.
  std::vector<int> TilesRead(const std::string& file) {
    const fileLayout_t l = LayoutOf(file);
    const int tiles = (GetInt(file, 8) / 128) * (GetInt(file, 8) / 128);
    std::vector<int> out;
    for (long offset : env->files.seeks.Take()) {
      for (int k = 0; k < tiles; k++) {
        if (static_cast<uint32_t>(GetInt(file, l.entries + 8 * static_cast<size_t>(k))) == static_cast<uint64_t>(offset)) {
          out.push_back(k);
          break;
        }
      }
    }
    return out;
  }

  // The tiles an area of 16 x 16 around (s, t) reads from the texture `name` (whose bytes are file).
  std::vector<int> ReadArea(const char* name, const std::string& file, float s, float t) {
    zuVonoTextureExtractor extractor;
    EXPECT_TRUE(extractor.Load(name));
    std::unique_ptr<kyImage> base = Base(GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 2048, 6);
    env->files.seeks.Take();
    const float centre[2] = {s, t};
    extractor.ExtractArea(base.get(), centre);
    return TilesRead(file);
  }

  kyGLTestContext gl;
  kyTestToolHost host;
  std::unique_ptr<kyVonoTestEnv> env;
  std::vector<GLuint> textures;
  int savedProcessor = 0;
  kyCVarSystem* savedCVars = nullptr;
};

// A texture whose level-0 tiles each have a record of their own.
vonoWriterOptions_t Procedural(int size, int version = 9, int compression = 1, int kind = 1) {
  vonoWriterOptions_t o;
  o.size = size;
  o.version = version;
  o.compression = compression;
  o.kinds.assign(static_cast<size_t>(VONO_NumLevels(size)), kind);
  o.seed = 7;
  return o;
}

}  // namespace

TEST_F(VonoExtractor, OpenWarnsOnAMissingFileAnUnknownIdAndAWrongVersion) {
  env->Write("good", Procedural(2048));
  std::string bytes = env->Read(env->dir + "/vonotextures/good.vono");
  env->WriteBytes("badid", "VONA" + bytes.substr(4));
  PutInt(bytes, 4, 7);
  env->WriteBytes("v7", bytes);
  const struct {
    const char* name;
    const char* warning;
  } cases[] = {
      {"missing", "zuVonoTextureExtractor::OpenFile : failed to open 'vonotextures/missing.vono'"},
      {"badid.tga", "zuVonoTextureExtractor::OpenFile : unknown fileid on 'vonotextures/badid.vono'"},
      {"v7", "zuVonoTextureExtractor::OpenFile : wrong version on 'vonotextures/v7.vono' (7 should be 9)"},
  };
  for (const auto& c : cases) {
    env->ClearWarnings();
    zuVonoTextureExtractor extractor;
    EXPECT_FALSE(extractor.Load(c.name));
    EXPECT_FALSE(extractor.IsOpen());
    EXPECT_EQ(env->Warnings(), std::vector<std::string>{c.warning});
  }
  zuVonoTextureExtractor extractor;
  EXPECT_TRUE(extractor.Load("good.tga")) << "the material's extension gives way to .vono";
}

TEST_F(VonoExtractor, VersionEightAndNineTablesAndOneLevelOf256Tiles) {
  for (int version : {8, 9}) {
    for (int size : {4096, 16384}) {
      SCOPED_TRACE(std::to_string(version) + " " + std::to_string(size));
      vonoWriterOptions_t o = Procedural(size, version, 2, 2);
      o.flatLevels = ~0u;  // flat tiles of eight colours: records of a few sizes, written at once
      const std::string path = env->Write("t", o);
      const std::string file = env->Read(path);
      zuVonoTextureExtractor extractor;
      ASSERT_TRUE(extractor.Load("t"));
      EXPECT_EQ(extractor.GetVersion(), version);
      EXPECT_EQ(extractor.GetSize(), size);
      EXPECT_EQ(extractor.GetTilesPerSide(), size / 128);
      EXPECT_EQ(extractor.GetTileType(), 2);
      EXPECT_EQ(extractor.GetUploadFormat(), GL_COMPRESSED_RGBA_S3TC_DXT5_EXT);
      // The largest level-0 record, whatever the header announces for the other levels.
      const fileLayout_t l = LayoutOf(file);
      int largest = 0;
      for (int k = 0; k < (size / 128) * (size / 128); k++) largest = std::max(largest, GetInt(file, l.entries + 8 * k + 4));
      EXPECT_EQ(extractor.GetLargestTile(), largest);
      EXPECT_LE(largest, GetInt(file, l.largest));
    }
  }
  // 2048 texels: one level of 16 x 16 tiles, every one read once, row by row, for the centre; a
  // centre near 0 starts at tile -8 on both axes and reads only the 8 x 8 tiles inside.
  const std::string file = env->Read(env->Write("one", Procedural(2048)));
  EXPECT_EQ(LayoutOf(file).levels, 1);
  std::vector<int> all(256), corner;
  for (int k = 0; k < 256; k++) all[static_cast<size_t>(k)] = k;
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 8; x++) corner.push_back(y * 16 + x);
  EXPECT_EQ(ReadArea("one", file, 0.5f, 0.5f), all);
  EXPECT_EQ(ReadArea("one", file, 0.01f, 0.01f), corner);
}

// 256 tiles a side: the centre reads tiles 120 .. 135 both ways, rows outer. The texture is made
// of one flat tile a level, and its level-0 table then points the tiles of the area at records of
// their own appended to the file, so each seek names its tile.
TEST_F(VonoExtractor, ACentreOfAHalfReadsTiles120To135BothWays) {
  vonoWriterOptions_t o;
  o.size = 32768;
  o.uniformLevels = true;
  std::string file = env->Read(env->Write("big", o));
  const fileLayout_t l = LayoutOf(file);
  const uint32_t shared = static_cast<uint32_t>(GetInt(file, l.entries));
  const int bytes = GetInt(file, l.entries + 4) + 3;
  const std::string record = file.substr(shared, static_cast<size_t>(bytes));
  std::vector<int> want;
  for (int y = 120; y < 136; y++) {
    for (int x = 120; x < 136; x++) {
      const int k = y * 256 + x;
      PutInt(file, l.entries + 8 * static_cast<size_t>(k), static_cast<int32_t>(file.size()));
      file += record;
      want.push_back(k);
    }
  }
  env->WriteBytes("big", file);
  EXPECT_EQ(ReadArea("big", file, 0.5f, 0.5f), want);
}

// Each format the extractor uploads, on each processor path, read back level by level.
TEST_F(VonoExtractor, UploadedLevelsEqualTheTilesDecodedMipmappedAndEncoded) {
  const struct {
    int compression, kind;
    bool compress;
    int format;
  } cases[] = {{1, 1, true, GL_COMPRESSED_RGB_S3TC_DXT1_EXT},
               {2, 2, true, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT},
               {1, 1, false, GL_RGBA8},
               {2, 2, false, GL_RGBA8}};
  const int processors[] = {0, 0x10 | 0x40, 0x10 | 0x40 | 0x80};
  const std::string file = env->Read(env->Write("t", Procedural(4096, 9, 1, 1)));
  const std::string alpha = env->Read(env->Write("ta", Procedural(4096, 9, 2, 2)));
  for (const auto& c : cases) {
    for (int processor : processors) {
      SCOPED_TRACE(std::to_string(c.format) + " flags " + std::to_string(processor));
      kyTestEnv::sys.processorId = processor;
      env->Set("r_useVonoTextureImageCompression", c.compress ? "1" : "0");
      zuVonoTextureExtractor extractor;
      ASSERT_TRUE(extractor.Load(c.kind == 2 ? "ta" : "t"));
      ASSERT_EQ(extractor.GetUploadFormat(), c.format);
      const int levels = extractor.GetUploadLevels();
      EXPECT_EQ(levels, c.compress ? 6 : 8);
      // 512 texels: 4 x 4 tiles; the centre near the corner leaves one row and column blank.
      std::unique_ptr<kyImage> base = Base(c.format, 512, levels);
      const float centre[2] = {0.5f / 32.0f, 0.6f / 32.0f};  // start tile -1 on both axes
      extractor.ExtractArea(base.get(), centre);
      const auto want = Expected(c.kind == 2 ? alpha : file, c.format, 512, -1, -1);
      for (int l = 0; l < levels; l++) {
        EXPECT_TRUE(ReadLevel(base.get(), c.format, 512, l) == want[static_cast<size_t>(l)]) << "level " << l;
      }
      if (processor == processors[2]) {
        // A look at the area as the driver decodes it: the first row and column of tiles blank.
        std::vector<uint8_t> rgba = ReadLevel(base.get(), GL_RGBA8, 512, 0);
        std::vector<unsigned char> bottomUp(rgba.size());
        for (int y = 0; y < 512; y++)
          std::memcpy(&bottomUp[static_cast<size_t>(511 - y) * 2048], &rgba[static_cast<size_t>(y) * 2048], 2048);
        const std::string name = "vonostamp-extract-" + std::to_string(c.format) + (c.kind == 2 ? "-alpha" : "") + ".png";
        kyWriteTestPng(name.c_str(), bottomUp, 512, 512);
      }
    }
  }
}

TEST_F(VonoExtractor, HostileTablesAreRefusedAtLoadNamingTheFile) {
  const std::string good = env->Read(env->Write("good", Procedural(4096, 9, 1, 1)));
  const fileLayout_t l = LayoutOf(good);
  const struct {
    const char* what;
    std::string (*patch)(std::string, const fileLayout_t&);
  } cases[] = {
      {"size not a power of two", [](std::string b, const fileLayout_t&) { PutInt(b, 8, 3000); return b; }},
      {"size below 2048", [](std::string b, const fileLayout_t&) { PutInt(b, 8, 1024); return b; }},
      {"size above 65536", [](std::string b, const fileLayout_t&) { PutInt(b, 8, 131072); return b; }},
      {"tile type 0", [](std::string b, const fileLayout_t& l) { PutInt(b, l.kinds, 0); return b; }},
      {"tile type 4", [](std::string b, const fileLayout_t& l) { PutInt(b, l.kinds + 4, 4); return b; }},
      {"tile past its level's largest",
       [](std::string b, const fileLayout_t& l) { PutInt(b, l.entries + 4, GetInt(b, l.largest) + 1); return b; }},
      {"negative tile size", [](std::string b, const fileLayout_t& l) { PutInt(b, l.entries + 12, -5); return b; }},
      {"record past the end",
       [](std::string b, const fileLayout_t& l) { PutInt(b, l.entries + 16, static_cast<int32_t>(b.size()) - 4); return b; }},
      {"offset past 2 GiB in a small file",
       [](std::string b, const fileLayout_t& l) { PutInt(b, l.entries, static_cast<int32_t>(0x90000000u)); return b; }},
      {"tables cut short", [](std::string b, const fileLayout_t& l) { return b.substr(0, l.entries + 100); }},
      {"header cut short", [](std::string b, const fileLayout_t&) { return b.substr(0, 12); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    env->WriteBytes("hostile", c.patch(good, l));
    env->ClearWarnings();
    zuVonoTextureExtractor extractor;
    EXPECT_FALSE(extractor.Load("hostile"));
    EXPECT_FALSE(extractor.IsOpen());
    ASSERT_EQ(env->Warnings().size(), 1u);
    const std::string warning = env->Warnings()[0];
    EXPECT_EQ(warning.rfind("zuVonoTextureExtractor::Load : ", 0), 0u) << warning;
    EXPECT_NE(warning.find("'vonotextures/hostile.vono'"), std::string::npos) << warning;
  }
}

// A level 0 of refinement tiles loads, and an area of it shows the blank tile with one warning.
TEST_F(VonoExtractor, TilesOfAnotherTypeUploadTheBlankTileWithOneWarning) {
  std::string file = env->Read(env->Write("t", Procedural(2048)));
  PutInt(file, LayoutOf(file).kinds, 3);
  env->WriteBytes("t", file);
  zuVonoTextureExtractor extractor;
  ASSERT_TRUE(extractor.Load("t"));
  std::unique_ptr<kyImage> base = Base(GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 512, 6);
  env->ClearWarnings();
  env->files.seeks.Take();
  const float centre[2] = {0.5f, 0.5f};
  extractor.ExtractArea(base.get(), centre);
  EXPECT_EQ(env->Warnings(), std::vector<std::string>{"zuVonoTextureExtractor::ExtractArea : tiles of type 3 in "
                                                      "'vonotextures/t.vono' are not decoded; blank tiles shown in "
                                                      "their place"});
  EXPECT_TRUE(env->files.seeks.Take().empty());
  for (int l = 0; l < 6; l++) {
    const std::vector<uint8_t> level = ReadLevel(base.get(), GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 512, l);
    EXPECT_EQ(level, std::vector<uint8_t>(level.size(), 0)) << "level " << l;
  }
}

// Records past 2 GiB of a sparse file: offsets read unsigned and seeks of 64 bits reach them.
TEST_F(VonoExtractor, ASparseTextureWhoseTilesLiePast2GiB) {
  vonoWriterOptions_t o = Procedural(2048);
  o.recordBase = 0x88000000LL;
  const std::string path = env->Write("far", o);
  zuVonoTextureExtractor extractor;
  ASSERT_TRUE(extractor.Load("far"));
  std::unique_ptr<kyImage> base = Base(GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 256, 6);
  env->files.seeks.Take();
  const float centre[2] = {0.5f, 0.5f};
  extractor.ExtractArea(base.get(), centre);
  const std::vector<long> seeks = env->files.seeks.Take();
  ASSERT_EQ(seeks.size(), 4u);
  for (long s : seeks) EXPECT_GE(s, 0x88000000L);
  // The records themselves, read back from where the seeks went, give the uploaded tiles.
  FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::string head(1 << 16, '\0');
  head.resize(std::fread(&head[0], 1, head.size(), f));
  const fileLayout_t l = LayoutOf(head);
  std::vector<uint8_t> level0 = ReadLevel(base.get(), GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 256, 0);
  kyDCTTileCodec decoder;
  kyDXTCodec encoder;
  for (int t = 0; t < 4; t++) {
    const int x = 7 + (t & 1), y = 7 + (t >> 1);
    const size_t k = static_cast<size_t>(y) * 16 + x;
    const uint32_t offset = static_cast<uint32_t>(GetInt(head, l.entries + 8 * k));
    const int size = GetInt(head, l.entries + 8 * k + 4);
    std::vector<uint8_t> record(static_cast<size_t>(size) + 3), chain(VONO_RGBA_CHAIN_BYTES), blocks(8192);
    ASSERT_EQ(fseeko(f, static_cast<off_t>(offset), SEEK_SET), 0);
    ASSERT_EQ(std::fread(record.data(), 1, record.size(), f), record.size());
    decoder.DecodeTileRecord(record.data(), static_cast<int>(record.size()), 1, chain.data(), 128, 128);
    int bytes = 0;
    ASSERT_TRUE(encoder.EncodeDXT1(chain.data(), blocks.data(), 128, 128, &bytes));
    for (int r = 0; r < 32; r++)
      ASSERT_EQ(std::memcmp(level0.data() + ((static_cast<size_t>(t >> 1) * 32 + r) * 64 + (t & 1) * 32) * 8,
                            blocks.data() + r * 32 * 8, 32 * 8), 0) << "tile " << t << " block row " << r;
  }
  std::fclose(f);
}
