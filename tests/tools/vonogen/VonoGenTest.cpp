// The compiler's stamp pass on the off-screen GL context: a document with one stamp layer over a
// terrain whose material names a terrain texture written by the test writer; its output tiles
// read back against the extractor's picture of each area and the rasterizer's results.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "corelib/memory/Heap.h"
#include "renderer/terraintexture/VonoTexture.h"
#include "tests/renderer/EGLWindow.h"
#include "tests/tools/VonoWriter.h"
#include "tests/tools/surfacetree/TGAFiles.h"
#include "tests/tools/surfacetree/TerrainDocumentGL.h"
#include "tools/surfacetree/StampMaterial.h"
#include "tools/surfacetree/StampRasterizer.h"
#include "tools/vonogen/VonoGen.h"
#include "tools/vonostamp/VonoTextureExtractor.h"

using namespace zuSurfaceTree;

namespace {

constexpr int TEXTURE = 4096;
constexpr int AREA = zuVonoGen::AREA_SIZE;

uint8_t Round(int x, int y, int c) {
  const float dx = x - 7.5f, dy = y - 7.5f;
  return c == 3 ? 255 : static_cast<uint8_t>(dx * dx + dy * dy < 49.0f ? 255 : 0);
}
uint8_t Orange(int, int, int c) { return static_cast<uint8_t>(c == 0 ? 250 : c == 1 ? 140 : c == 2 ? 20 : 255); }
uint8_t Tilted(int, int, int c) { return static_cast<uint8_t>(c == 0 ? 200 : c == 1 ? 128 : c == 2 ? 220 : 255); }

// Origins in texture coordinates: one in area (0, 0) and one on the seam of areas (0, 1) and (1, 1).
const char* const stampFile =
    "vonoStampFile version 1 {\n"
    " zuVonoStamp {\n  origin ( 0.2 0.3 )\n  angle 30\n  scale 8\n  material \"round\"\n  flags 0\n }\n"
    " zuVonoStamp {\n  origin ( 0.75 0.5 )\n  angle 0\n  scale 6\n  material \"round\"\n  flags 0\n }\n"
    "}\n";

class VonoGenTest : public TerrainDocumentGLTest {
protected:
  void SetUp() override {
    savedContext = context3D;
    context3D = &window;
    window.gl = &gl;
    vonoWriterOptions_t options;
    options.size = TEXTURE;
    options.compression = 2;
    options.uniformLevels = false;
    dir.MakeDir("base/base/vonotextures");
    std::string error;
    ASSERT_TRUE(VONO_WriteFile(dir.Path("base/base/vonotextures/ground.vono"), options, &error)) << error;
    StartTerrainGL({{"renderprogs/stamps.rprog", kySampleGameFile("renderprogs/stamps.rprog")},
                    {"vonogen/stamps/test.stamp",
                     "stampMaterial round {\n cover image zuTextureTGA_Properties { name \"pics/round.tga\" }\n"
                     " diffuse image zuTextureTGA_Properties { name \"pics/orange.tga\" }\n"
                     " local image zuTextureTGA_Properties { name \"pics/tilted.tga\" }\n}\n"},
                    {"pics/round.tga", kyTGAFiles::Picture(16, 16, 24, true, Round)},
                    {"pics/orange.tga", kyTGAFiles::Picture(16, 16, 24, true, Orange)},
                    {"pics/tilted.tga", kyTGAFiles::Picture(16, 16, 24, true, Tilted)},
                    {"stamps/compiled.vonostamp", stampFile}});
    glConfig.maxTextureUnits = glConfig.maxTextureCoords = glConfig.maxTextureImageUnits = 8;
    glConfig.hasFrameBufferObjects = true;
    host->Import().imageManager = &manager;
    zuToolLib::import.imageManager = &manager;
    manager.flatNormalMap = manager.ImageFromFunction("_flat", &flatGenerator);
    // The terrain's material names the texture in its one stage, as a map's terrain material does.
    texture.name = "ground";
    material.numStages = 1;
    material.stages = static_cast<materialStage*>(Mem_ClearedAlloc(static_cast<int>(sizeof(materialStage))));
    material.stages[0].vonoTexture = &texture;
    UseTerrain(3, 0.0f, 0.0f, 1000.0f, 1000.0f, [](float, float) { return 0.0f; });
    zuRootNode root;
    root.RunPostCreate();
    root.modelName.Set("models/terrain/grid.obj");
    zuStampNode* layer = static_cast<zuStampNode*>(zuUtility::CreateClassByName("zuStampNode"));
    layer->stampFileName.Set("stamps/compiled");
    root.children.Append(layer);
    ASSERT_TRUE(root.SaveTree("maps/compiled.sft"));
    recording->Clear();
  }
  void TearDown() override {
    TerrainDocumentGLTest::TearDown();
    context3D = savedContext;
  }
  // A TGA the compiler wrote, as RGBA rows from its top; empty when missing.
  std::vector<uint8_t> ReadTile(const std::string& name) {
    const std::string file = SavedFile("out/" + name);
    if (file.size() != 18 + static_cast<size_t>(AREA) * AREA * 4 || file[16] != 32 || (file[17] & 0x20) == 0) {
      return {};
    }
    std::vector<uint8_t> rgba(static_cast<size_t>(AREA) * AREA * 4);
    for (size_t i = 0; i < rgba.size(); i += 4) {
      rgba[i] = static_cast<uint8_t>(file[18 + i + 2]);
      rgba[i + 1] = static_cast<uint8_t>(file[18 + i + 1]);
      rgba[i + 2] = static_cast<uint8_t>(file[18 + i]);
      rgba[i + 3] = static_cast<uint8_t>(file[18 + i + 3]);
    }
    return rgba;
  }
  std::vector<uint8_t> Read(kyImage* image) {
    std::vector<uint8_t> pixels(static_cast<size_t>(AREA) * AREA * 4);
    image->Bind();
    qgl.gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    qgl.gl.glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
  }

  static void FlatGenerator(kyImage* image) {
    std::vector<uint8_t> flat(16 * 16 * 4);
    for (size_t i = 0; i < flat.size(); i += 4) {
      flat[i] = flat[i + 1] = 128;
      flat[i + 2] = flat[i + 3] = 255;
    }
    image->GenerateImage(flat.data(), 16, 16, TF_LINEAR, false, TR_REPEAT, TD_HIGH_QUALITY, mipColour_t{});
  }

  kyEGL3DContext window;
  ky3DContext* savedContext = nullptr;
  kyVonoTexture texture;
  kyImageGeneratorFunctorGlobal flatGenerator{FlatGenerator};
};

}  // namespace

TEST_F(VonoGenTest, EveryAreaIsWrittenAsTheRasterizersResultsOverTheExtractedTexture) {
  zuVonoGen compiler;
  ASSERT_TRUE(compiler.Compile("maps/compiled.sft", "out/compiled")) << recording->TakeWarnings();
  EXPECT_EQ(compiler.NumTilesWritten(), 4);
  EXPECT_FALSE(library.GetStampRasterizer().IsInitialized()) << "the rasterizer is shut down after the pass";

  // The same areas drawn here: the extractor's picture and the rasterizer's results over it.
  zuVonoTextureExtractor extractor;
  ASSERT_TRUE(extractor.Load("ground"));
  std::vector<uint8_t> zeros(static_cast<size_t>(AREA) * AREA * 4);
  kyImage* area = manager.ImageFromParameters("_test_area", AREA, AREA, GL_RGBA8, TT_2D, TF_LINEAR, TR_CLAMP);
  area->R_CreateImage(zeros.data(), AREA, AREA, TF_LINEAR, false, TR_CLAMP, TD_HIGH_QUALITY,
                      extractor.GetUploadFormat(), extractor.GetUploadLevels());
  zuVonoStampFile stamps("stamps/compiled.vonostamp");
  ASSERT_EQ(stamps.stamps.Num(), 2);
  zuStampRasterizer rasterizer;
  ASSERT_TRUE(rasterizer.Init(AREA, true));
  int stamped = 0;
  for (int row = 0; row < 2; row++) {
    for (int column = 0; column < 2; column++) {
      const std::string base = "compiled_" + std::to_string(row) + "_" + std::to_string(column);
      const std::vector<uint8_t> diffuse = ReadTile(base + "_d.tga"), local = ReadTile(base + "_local.tga");
      ASSERT_FALSE(diffuse.empty()) << base;
      ASSERT_FALSE(local.empty()) << base;
      const float centre[2] = {(column + 0.5f) / 2, (row + 0.5f) / 2};
      extractor.ExtractArea(area, centre);
      const std::vector<uint8_t> extracted = Read(area);
      zuStampRenderJob job;
      job.baseDiffuse = area;
      job.baseLocal = manager.flatNormalMap;
      job.area = {column / 2.0f, row / 2.0f, (column + 1) / 2.0f, (row + 1) / 2.0f};
      ASSERT_TRUE(rasterizer.RenderStamps(job, stamps.stamps));
      EXPECT_TRUE(Read(rasterizer.GetDiffuseResult()) == diffuse) << base;
      EXPECT_TRUE(Read(rasterizer.GetLocalResult()) == local) << base;
      // Outside every stamp's bounds the tile is the extracted texture.
      int outside = 0, inside = 0, differingOutside = 0;
      std::vector<bool> covered(static_cast<size_t>(AREA) * AREA, false);
      for (int s = 0; s < stamps.stamps.Num(); s++) {
        int b[4];
        stamps.stamps[s]->GetBounds(job.area, AREA, b);
        for (int y = std::max(0, b[1] - 2); y < std::min(AREA, b[3] + 2); y++)
          for (int x = std::max(0, b[0] - 2); x < std::min(AREA, b[2] + 2); x++) covered[y * AREA + x] = true;
      }
      for (size_t p = 0; p < covered.size(); p++) {
        const bool same = std::equal(&diffuse[p * 4], &diffuse[p * 4] + 4, &extracted[p * 4]);
        if (covered[p]) {
          inside++;
          stamped += !same;
        } else {
          outside++;
          differingOutside += !same;
        }
      }
      EXPECT_EQ(differingOutside, 0) << base;
      EXPECT_GT(outside, 0) << base;
      (void)inside;
    }
  }
  EXPECT_GT(stamped, 1000) << "the stamps show in the tiles";
  rasterizer.Shutdown();
}

TEST_F(VonoGenTest, ADocumentOrTextureThatCannotBeHadWritesNothing) {
  zuVonoGen compiler;
  EXPECT_FALSE(compiler.Compile("maps/missing.sft", "out/missing"));
  EXPECT_NE(recording->TakeWarnings().find("vonoGen: could not load the document 'maps/missing.sft'"),
            std::string::npos);
  texture.name = "absent";
  EXPECT_FALSE(compiler.Compile("maps/compiled.sft", "out/absent"));
  EXPECT_NE(recording->TakeWarnings().find("failed to open"), std::string::npos);
  EXPECT_EQ(compiler.NumTilesWritten(), 0);
  EXPECT_EQ(SavedFile("out/absent_0_0_d.tga"), "");
}
