// In-view stamp editing through the headless host's scripted game view over a test map: a
// terrain of the test's own, its surface-tree document and a terrain texture written by the tests'
// texture writer; the overlay's surfaces, the edit area's texture and stamps read back by their
// pixels, the commands and their messages.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "corelib/host/CVar.h"
#include "corelib/memory/Heap.h"
#include "corelib/parse/CmdArgs.h"
#include "framework/commands/CmdSystem.h"
#include "renderer/backend/DebugTools.h"
#include "renderer/model/RenderModel.h"
#include "renderer/terraintexture/VonoTexture.h"
#include "renderer/trisurf/TriSurface.h"
#include "renderer/world/RenderWorldLocal.h"
#include "tests/renderer/EGLWindow.h"
#include "tests/support/TestPng.h"
#include "tests/tools/VonoWriter.h"
#include "tests/tools/surfacetree/TGAFiles.h"
#include "tests/tools/surfacetree/TerrainDocumentGL.h"
#include "tools/surfacetree/StampMaterial.h"
#include "tools/vonostamp/StampEdit.h"

using namespace zuSurfaceTree;

extern kyCVar vs_stampScale;
extern kyCVar vs_stampAngle;
extern kyCVar r_useVonoTextureImageCompression;

// Mesa's shader compiler keeps a few strings of its own until the process ends.
extern "C" const char* __lsan_default_suppressions() { return "leak:swrast_dri.so\n"; }

namespace {

// A tile is 4096 / 32 = 128 texels, and by WORLD also 128 world units. The tests' numbers rest on
// this: world 2048 is the corner of tile 16, s = 0.5.
constexpr int TEXTURE = 4096;  // 32 x 32 tiles; the edit area is a quarter of it a side
constexpr float WORLD = 4096.0f;  // one world unit a texel, s = x / 4096, t = y / 4096

// The two materials differ only in their cover picture. The fixture picks disc, with a soft edge;
// the undo test picks square, which is opaque right up to its border.
const char* const stampMaterials =
    "stampMaterial disc {\n"
    "\tcover image zuTextureTGA_Properties { name \"pics/cover.tga\" }\n"
    "\tdiffuse image zuTextureTGA_Properties { name \"pics/diffuse.tga\" }\n"
    "\tlocal image zuTextureTGA_Properties { name \"pics/local.tga\" }\n}\n"
    "stampMaterial square {\n"
    "\tcover image zuTextureTGA_Properties { name \"pics/full.tga\" }\n"
    "\tdiffuse image zuTextureTGA_Properties { name \"pics/diffuse.tga\" }\n"
    "\tlocal image zuTextureTGA_Properties { name \"pics/local.tga\" }\n}\n";

// A soft disc, bright yellow, normals straight up.
uint8_t Cover(int x, int y, int) {
  // The centre 7.5 lies between the middle pixels of the 16 x 16 picture. Pixel (7, 7) gives r * r
  // = 0.0078 and a cover of 253, pixel (0, 7) still gives 29, and the corner (0, 0) has r = 1.33
  // and gives 0.
  const float dx = (x - 7.5f) / 8.0f, dy = (y - 7.5f) / 8.0f;
  const float r = std::sqrt(dx * dx + dy * dy);
  return static_cast<uint8_t>(r >= 1.0f ? 0 : 255.0f * (1.0f - r * r));
}
uint8_t Diffuse(int, int, int c) { return static_cast<uint8_t>(c == 0 || c == 1 ? 250 : (c == 2 ? 30 : 255)); }
uint8_t Local(int, int, int c) { return static_cast<uint8_t>(c == 2 || c == 3 ? 255 : 128); }

// The terrain's material: one stage naming the streamed terrain texture.
struct kyVonoMaterial : kyTestMaterial {
  explicit kyVonoMaterial(kyVonoTexture* texture) : kyTestMaterial("textures/terrain/stamped") {
    numStages = 1;
    // Cleared memory leaves every field of the stage zero except the texture set next.
    stages = static_cast<materialStage*>(Mem_ClearedAlloc(static_cast<int>(sizeof(materialStage))));
    stages[0].vonoTexture = texture;
  }
};

// Builds a whole editing session for each test: GL context, sample files, a terrain texture on
// disk, a flat grid with its document, and an active game view above the middle. The editor is a
// singleton, so what SetUp and the tests change in it has to be undone in TearDown. Tests then
// move the view, run a console command and look at the editor's state or pixels.
class StampEditTest : public TerrainDocumentGLTest {
protected:
  void SetUp() override {
    // Saved before anything else and restored last, so GL start-up and clean-up both run with the
    // test's own window as the context.
    savedContext = context3D;
    context3D = &window;
    window.gl = &gl;
    for (kyCVar* c : {&vs_stampScale, &vs_stampAngle, &r_useVonoTextureImageCompression}) env.Use(*c);
    StartTerrainGL({{"renderprogs/stamps.rprog", kySampleGameFile("renderprogs/stamps.rprog")},
                    {"materials/vonostamp.mtr", kySampleGameFile("materials/vonostamp.mtr")},
                    {"vonogen/stamps/test.stamp", stampMaterials},
                    {"pics/cover.tga", kyTGAFiles::Picture(16, 16, 24, true, Cover)},
                    {"pics/full.tga", kyTGAFiles::Picture(16, 16, 24, true, [](int, int, int) { return 255; })},
                    {"pics/diffuse.tga", kyTGAFiles::Picture(16, 16, 24, true, Diffuse)},
                    {"pics/local.tga", kyTGAFiles::Picture(16, 16, 24, true, Local)}});
    glConfig.hasFrameBufferObjects = true;
    glConfig.maxTextureUnits = glConfig.maxTextureCoords = glConfig.maxTextureImageUnits = 8;
    // The editor reaches the engine through these imported pointers, so they are set before Init.
    host->Import().imageManager = &manager;
    zuToolLib::import.cmdSystem = cmdSystem;
    zuToolLib::import.cvarSystem = cvarSystem;
    // The extractor reads the compression setting through the core library's binding.
    savedLibCVars = kyLib::cvarSystem;
    kyLib::cvarSystem = cvarSystem;

    vonoOptions.size = TEXTURE;
    vonoOptions.compression = 2;
    // All bits set. The respot test relies on the result: each tile it samples at level 0 holds
    // one palette colour.
    vonoOptions.flatLevels = ~0u;
    std::string error;
    dir.MakeDir("base/base/vonotextures");
    ASSERT_TRUE(VONO_WriteFile(dir.Path("base/base/vonotextures/stamp_terrain.vono"), vonoOptions, &error)) << error;
    // The same stem as the file written above.
    vono.name = "stamp_terrain";
    terrainMaterial = std::make_unique<kyVonoMaterial>(&vono);

    // 33 vertexes make 32 cells of 128 units, one cell a tile. UseGrid puts terrainMaterial on the
    // surfaces, so the material has to exist by now.
    UseGrid(33);
    host->gameView.renderWorld = &world;
    host->gameView.active = true;
    host->gameView.mapName = "maps/stamp.map";
    LookAt(2048, 2048);
    // Cleared before the first frame, since red lines are counted over everything drawn since the
    // last clear.
    R_ClearDebugLines(0);
    edit.Init(kyCmdArgs());
    // Tests start with the document loaded but without an edit area, which only respotEditArea
    // makes.
    edit.Frame();  // the map's document
    material = Find<zuDeclStampMaterial>(library.GetStampMaterialType(), "disc");
  }
  void TearDown() override {
    // The handlers may hold references to a test's local variables, while the editor lives on
    // after the test. They are dropped before Shutdown so that nothing can call them.
    edit.saveHandler = nullptr;
    edit.titleHandler = nullptr;
    edit.Shutdown();
    R_ClearDebugLines(0);
    kyLib::cvarSystem = savedLibCVars;
    TerrainDocumentGLTest::TearDown();
    context3D = savedContext;
  }
  // A flat terrain over the whole texture with n x n vertexes, and the document naming it.
  void UseGrid(int n) {
    UseTerrain(n, 0, 0, WORLD, WORLD, [](float, float) { return 0.0f; });
    for (int s = 0; s < terrain->NumSurfaces(); s++) {
      // Surface() hands out const surfaces, hence the cast. The material is how the terrain leads
      // to the streamed texture whose tiles the base image shows.
      const_cast<modelSurface_t*>(terrain->Surface(s))->material = terrainMaterial.get();
    }
    zuRootNode root;
    root.RunPostCreate();
    root.modelName.Set("models/terrain/grid.obj");
    // The document's path is the map's with another extension: maps/stamp.map goes with
    // maps/stamp.sft.
    ASSERT_TRUE(root.SaveTree("maps/stamp.sft"));
    library.currentDocument = nullptr;
  }
  // The view straight down onto (x, y).
  void LookAt(float x, float y) {
    // From 1000 units up with a pitch of 90 degrees the view ray meets the flat terrain at exactly
    // (x, y). This only moves the view; an edit.Frame() has to follow before a command can act on
    // the new hit.
    host->gameView.origin = kyVec3(x, y, 1000.0f);
    host->gameView.angles = kyAngles(90.0f, 0.0f, 0.0f);
  }
  void Respot(float x, float y) {
    LookAt(x, y);
    // The frame traces the new view before the command uses its result.
    edit.Frame();
    env.Run("respotEditArea");
  }
  void Apply(float x, float y, const char* command = "stampApply") {
    LookAt(x, y);
    edit.Frame();
    env.Run(command);
  }
  // The surface numbers of the overlay model, in order.
  std::vector<int> OverlaySurfaces() {
    // Rebuilds the overlay first, so the numbers reflect the latest stamps. Number 0 is the
    // terrain, 1 and 2 the edit area. A terrain cut into pieces repeats its 0, and without a model
    // the list is empty.
    EXPECT_TRUE(edit.UpdateOverlay());
    std::vector<int> ids;
    kyRenderModel* model = edit.GetOverlayModel();
    for (int i = 0; model && i < model->NumSurfaces(); i++) ids.push_back(model->Surface(i)->surfaceId);
    return ids;
  }
  // Red debug lines drawn since the last clear.
  int RedLines() const {
    int count = 0;
    for (int i = 0; i < rb_numDebugLines; i++) count += debugLines[i].color == kyVec4(1, 0, 0, 1) ? 1 : 0;
    return count;
  }
  std::vector<uint8_t> DiffuseResult() {
    // The pixels of the edit area's first colour target, EDIT_SIZE on each side.
    return host->ReadRenderTarget(edit.GetRasterizer().GetTarget(), 0);
  }

  // One instance for the whole process, which is why Init and Shutdown frame each test.
  zuVonoStampEdit& edit = zuVonoStampEdit::Get();
  kyEGL3DContext window;
  ky3DContext* savedContext = nullptr;
  kyCVarSystem* savedLibCVars = nullptr;
  kyRenderWorldLocal world;
  vonoWriterOptions_t vonoOptions;
  kyVonoTexture vono;
  // Declared after vono and so destroyed before it; its stage points to that texture.
  std::unique_ptr<kyVonoMaterial> terrainMaterial;
  const zuDeclStampMaterial* material = nullptr;
};

TEST_F(StampEditTest, RespotCentresTheAreaOnTheNearestTileCornerAndCollectsItsTriangles) {
  ASSERT_NE(edit.GetDocument(), nullptr);
  EXPECT_EQ(edit.GetEditMesh(), nullptr);
  // 1000 texels in: tile 7.8, snapped to the corner of tile 8 (0.25); 16 tiles make 0.5 a side.
  Respot(1000, 3000);
  EXPECT_FLOAT_EQ(edit.GetAreaCentre()[0], 0.25f);
  // 3000 / 128 = 23.4, so this axis snaps down to 23 while the other snaps up from 7.8 to 8.
  EXPECT_FLOAT_EQ(edit.GetAreaCentre()[1], 23.0f / 32.0f);
  EXPECT_FLOAT_EQ(edit.GetEditArea().minX, 0.0f);
  EXPECT_FLOAT_EQ(edit.GetEditArea().maxX, 0.5f);
  // 23 / 32 less half the area's side is 15 / 32, the top of tile row 15.
  EXPECT_FLOAT_EQ(edit.GetEditArea().minY, 23.0f / 32.0f - 0.25f);
  ASSERT_NE(edit.GetEditMesh(), nullptr);
  ASSERT_NE(edit.GetBaseImage(), nullptr);
  EXPECT_STREQ(edit.GetBaseImage()->GetName(), "_vonostamp_base");
  // The grid's 128-unit cells: the area's 16 x 16 and the ring of cells that touch its edges.
  EXPECT_GE(edit.GetEditMesh()->indexes.Num(), 16 * 16 * 6);
  // The base image holds tiles 0 .. 15 across and 15 .. 30 down, each its flat colour.
  edit.GetBaseImage()->Bind();
  // 16 tiles of 128 texels on each side, four bytes a texel.
  std::vector<uint8_t> texels(2048 * 2048 * 4);
  qgl.gl.glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  // The steps of 5 and 3 sample 24 of the 256 tiles and include the first and last row and column,
  // where an offset by one tile would show.
  for (int i = 0; i < 16; i += 5) {
    for (int j = 0; j < 16; j += 3) {
      uint8_t expected[4];
      VONO_FlatPaletteColor(VONO_FlatTileIndex(vonoOptions.seed, 0, j, 15 + i), expected);
      // The texel in the tile's middle, (64, 64) for the first tile, well away from its
      // neighbours.
      const uint8_t* got = &texels[(static_cast<size_t>(128 * i + 64) * 2048 + 128 * j + 64) * 4];
      // The tolerance of 12 leaves room for lossy compression. Alpha is not compared.
      for (int c = 0; c < 3; c++) EXPECT_NEAR(got[c], expected[c], 12) << "tile " << j << ", " << 15 + i;
    }
  }
}

TEST_F(StampEditTest, TheBorderCountsAsInsideForTheCursorAndTheStamp) {
  edit.SetStampMaterial(material);
  Respot(2048, 2048);  // the area 0.25 .. 0.75: world 1024 .. 3072
  // Hits half a texel past a grid line: the hit's coordinates, truncated to the vertex's fixed
  // point, fall on the area's lower and upper borders exactly.
  Apply(1024.5f, 1024.5f);
  ASSERT_NE(edit.GetCursorStamp(), nullptr) << "the cursor on the border";
  ASSERT_EQ(edit.GetStampFile()->stamps.Num(), 1) << "a stamp on the border";
  EXPECT_EQ(edit.GetStampFile()->stamps[0]->origin.x, 0.25f);
  EXPECT_EQ(edit.GetStampFile()->stamps[0]->origin.y, 0.25f);
  Apply(3072.5f, 3072.5f);
  ASSERT_NE(edit.GetCursorStamp(), nullptr);
  ASSERT_EQ(edit.GetStampFile()->stamps.Num(), 2);
  EXPECT_EQ(edit.GetStampFile()->stamps[1]->origin.x, 0.75f);
  // Just outside: no cursor, no stamp, and the red sphere at the hit.
  R_ClearDebugLines(0);
  // 1023.5 truncates to 1023 steps, 0.24976, one step below the border.
  Apply(1023.5f, 1023.5f);
  EXPECT_EQ(edit.GetCursorStamp(), nullptr);
  EXPECT_EQ(edit.GetStampFile()->stamps.Num(), 2);
  EXPECT_GT(RedLines(), 0);
}

TEST_F(StampEditTest, StampApplyTakesItsFlagsFromExactlyOneArgument) {
  edit.SetStampMaterial(material);
  Respot(2048, 2048);
  struct Case {
    const char* command;
    // Two arguments count like none: "stampApply 3 4" gives 0, not 3.
    int flags;
  } cases[] = {{"stampApply 3", 3}, {"stampApply", 0}, {"stampApply 3 4", 0}, {"stampApply 1", 1}};
  for (const Case& c : cases) {
    Apply(2000, 2100, c.command);
    ASSERT_GT(edit.GetStampFile()->stamps.Num(), 0) << c.command;
    // Every case applies at the same spot, so the stamps pile up and the newest is the last in the
    // list.
    EXPECT_EQ(edit.GetStampFile()->stamps[edit.GetStampFile()->stamps.Num() - 1]->flags, c.flags) << c.command;
  }
  EXPECT_EQ(edit.GetStampFile()->stamps.Num(), 4);
  EXPECT_TRUE(edit.GetStampFile()->modified);
  // A larger one to look at: the soft disc over the edit area's tiles.
  vs_stampScale.SetFloat(10.0f);
  Apply(1900, 2170);
  // Written for a person to look at; no check depends on it.
  kyWriteTestPng("stamp-edit-area.png", DiffuseResult(), zuVonoStampEdit::EDIT_SIZE, zuVonoStampEdit::EDIT_SIZE);
}

TEST_F(StampEditTest, UndoAndRedoSayWhenThereIsNothingAndApplyDropsWhatWasUndone) {
  edit.SetStampMaterial(material);
  Respot(2048, 2048);
  // Emptied before each command, so the comparison sees that command's output alone.
  recording->printed.clear();
  env.Run("stampUndo");
  EXPECT_EQ(recording->printed, "No stamps to undo.\n");
  // An undo with nothing to take back must not put an entry on the redo list.
  EXPECT_EQ(edit.GetRedoList().Num(), 0);
  recording->printed.clear();
  env.Run("stampRedo");
  EXPECT_EQ(recording->printed, "Nothing to redo.\n");

  Apply(1500, 1500);
  Apply(2500, 2500);
  env.Run("stampUndo");
  EXPECT_EQ(edit.GetStampFile()->stamps.Num(), 1);
  ASSERT_EQ(edit.GetRedoList().Num(), 1);
  env.Run("stampRedo");
  EXPECT_EQ(edit.GetStampFile()->stamps.Num(), 2);
  EXPECT_EQ(edit.GetRedoList().Num(), 0);
  // Leaves one stamp in the file and one on the redo list. The next Apply makes it two and none,
  // so the final redo finds nothing and the count stays at 2.
  env.Run("stampUndo");
  Apply(2000, 2000);
  EXPECT_EQ(edit.GetRedoList().Num(), 0) << "apply after undo forgets the undone stamp";
  recording->printed.clear();
  env.Run("stampRedo");
  EXPECT_EQ(recording->printed, "Nothing to redo.\n");
  EXPECT_EQ(edit.GetStampFile()->stamps.Num(), 2);
}

TEST_F(StampEditTest, ANewStampFileEmptiesTheRedoList) {
  edit.SetStampMaterial(material);
  Respot(2048, 2048);
  Apply(2000, 2000);
  env.Run("stampUndo");
  // Without an entry here the emptiness checked after the change of file would prove nothing.
  ASSERT_EQ(edit.GetRedoList().Num(), 1);
  edit.SetStampFile(new zuVonoStampFile("unnamed.vonostamp"));
  EXPECT_EQ(edit.GetRedoList().Num(), 0);
  recording->printed.clear();
  env.Run("stampRedo");
  EXPECT_EQ(recording->printed, "Nothing to redo.\n");
  EXPECT_EQ(edit.GetStampFile()->stamps.Num(), 0) << "the old file's stamp stays out of the new one";
}

TEST_F(StampEditTest, TheOverlayShowsTheEditAreaOnlyOnceAStampIsThere) {
  EXPECT_EQ(OverlaySurfaces(), std::vector<int>({0})) << "before a respot: the terrain alone";
  // Fetched after the first update and used again after later ones: the overlay is rebuilt inside
  // the same model.
  kyRenderModel* model = edit.GetOverlayModel();
  // Without an edit area the coordinates are put at -1, outside the 0 .. 1 that an area spans.
  EXPECT_FLOAT_EQ(model->Surface(0)->geometry->verts[0].GetTexCoordS(), -1.0f);
  EXPECT_FLOAT_EQ(model->Surface(0)->geometry->verts[0].position.z, 1.0f) << "one unit along the normal";
  Respot(2048, 2048);
  EXPECT_EQ(OverlaySurfaces(), std::vector<int>({0})) << "no stamps: no edit-area surface";
  edit.SetStampMaterial(material);
  Apply(2048, 2048);
  EXPECT_EQ(OverlaySurfaces(), std::vector<int>({0, 1, 2}));
  // The surfaces lie 1, 2 and 3 units above the terrain, so no two of them share a depth.
  EXPECT_FLOAT_EQ(model->Surface(1)->geometry->verts[0].position.z, 2.0f);
  EXPECT_FLOAT_EQ(model->Surface(2)->geometry->verts[0].position.z, 3.0f);
  // The entity was placed in the world with the terrain's bounds.
  EXPECT_NE(edit.GetOverlayHandle(), -1);
  EXPECT_FLOAT_EQ(edit.GetOverlayEntity().bounds[1][0], WORLD);
  EXPECT_EQ(edit.GetOverlayEntity().flags & 0x20, 0x20);
}

TEST_F(StampEditTest, AnEmptyMapNameKeepsTheDocument) {
  const zuRootNode* document = edit.GetDocument();
  ASSERT_NE(document, nullptr);
  host->gameView.mapName = "";
  edit.Frame();
  EXPECT_EQ(edit.GetDocument(), document);
}

TEST_F(StampEditTest, WithoutAnEditMeshTheHitGetsTheRedSphere) {
  // No respot has been run, so there is no edit mesh. The view does hit the terrain, yet the hit
  // is marked red and no cursor stamp is made.
  edit.Frame();
  EXPECT_GT(RedLines(), 0);
  EXPECT_EQ(edit.GetCursorStamp(), nullptr);
}

TEST_F(StampEditTest, UndoLeavesNoTraceOfTheStamp) {
  // Covered to its very edges and turned, at 1.3 pixels a picture texel: its outermost pixels are
  // partly covered (and the filtering's half texel past its edges stays within one pixel).
  edit.SetStampMaterial(Find<zuDeclStampMaterial>(library.GetStampMaterialType(), "square"));
  Respot(2048, 2048);
  // Taken after the respot, which sets up the area, so that the stamp is the only difference to
  // the next reading.
  const std::vector<uint8_t> before = DiffuseResult();
  vs_stampAngle.SetFloat(33.0f);
  vs_stampScale.SetFloat(1.3f);
  // Fractions of a texel put the stamp's centre off the pixel grid, which together with the angle
  // gives partly covered pixels along all its sides.
  Apply(1900.3f, 2170.6f);
  const std::vector<uint8_t> stamped = DiffuseResult();
  int changed = 0;
  for (size_t i = 0; i < before.size(); i++) changed += before[i] != stamped[i] ? 1 : 0;
  // Makes sure the stamp reached the target at all; otherwise an unchanged image would pass the
  // comparison below.
  EXPECT_GT(changed, 0);
  env.Run("stampUndo");
  const std::vector<uint8_t> after = DiffuseResult();
  int seams = 0;
  // Compared byte for byte without a tolerance, so even a faint rim left at the stamp's edge
  // fails.
  for (size_t i = 0; i < before.size(); i++) seams += before[i] != after[i] ? 1 : 0;
  EXPECT_EQ(seams, 0) << "every pixel the stamp touched is redrawn";
}

TEST_F(StampEditTest, TheUndoRectangleCoversTheStampsPixelsWhole) {
  zuVonoStamp stamp;
  stamp.origin = kyVec2(0.3f, 0.6f);
  stamp.angle = 21.0f;
  stamp.scale = 1.7f;
  // The area is 0.25 wide over 2048 pixels, so the origin lands at pixel (409.6, 819.2), away from
  // whole pixels.
  const stampArea_t area = {0.25f, 0.5f, 0.5f, 0.75f};
  float exact[4];
  stamp.GetPixelBounds(area, 2048, exact);
  int truncated[4], rect[4];
  stamp.GetBounds(area, 2048, truncated);
  zuVonoStampEdit::UndoRectangle(stamp, area, 2048, rect);
  EXPECT_LT(rect[0], exact[0]);
  EXPECT_LT(rect[1], exact[1]);
  EXPECT_GT(rect[2], exact[2]);
  EXPECT_GT(rect[3], exact[3]);
  // Rounded up and then one pixel more: an exact edge at 420.3 gives 422, where truncation gives
  // 420 and would leave part of column 420 out.
  EXPECT_EQ(rect[2], static_cast<int>(std::ceil(exact[2])) + 1);
  EXPECT_LT(truncated[2], exact[2]) << "the truncated bounds stop short of the last column";
}

TEST_F(StampEditTest, TheBaseImageIsRedInTheUploadFormatWithItsLevels) {
  struct Case {
    bool compressed;
    // At the last level a 128-texel tile has shrunk to 128 >> 5 = 4 texels compressed, the side of
    // one DXT block, or to 128 >> 7 = 1 texel uncompressed.
    int format, levels;
  } cases[] = {{true, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 6}, {false, GL_RGBA8, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.compressed);
    r_useVonoTextureImageCompression.SetBool(c.compressed);
    kyImage* image = manager.ImageFromFunction(c.compressed ? "_test_base_dxt5" : "_test_base_rgba8",
                                               new kyImageGeneratorFunctor<zuVonoStampEdit>(
                                                   &edit, &zuVonoStampEdit::EmptyBaseImage));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->internalFormat, c.format);
    image->Bind();
    GLint width = 0;
    qgl.gl.glGetTexLevelParameteriv(GL_TEXTURE_2D, c.levels - 1, GL_TEXTURE_WIDTH, &width);
    EXPECT_EQ(width, 2048 >> (c.levels - 1));
    GLint max = -1;
    qgl.gl.glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, &max);
    // The highest level is a 0-based number, one less than the count. GL must not sample past it,
    // as no smaller levels are supplied.
    EXPECT_EQ(max, c.levels - 1);
  }
  // A driver without compressed textures gives another format than the one asked for.
  r_useVonoTextureImageCompression.SetBool(true);
  // The setting still asks for compression, so the expected format stays DXT5 (0x83f3) while the
  // image comes out as GL_RGB8 (0x8051).
  glConfig.hasTextureCompression = false;
  try {
    manager.ImageFromFunction("_test_base_refused", new kyImageGeneratorFunctor<zuVonoStampEdit>(
                                                        &edit, &zuVonoStampEdit::EmptyBaseImage));
    // Reached only if nothing was thrown; the test's failure is recorded here and not in the
    // handler.
    FAIL() << "no error";
  } catch (const kyException& e) {
    EXPECT_STREQ(e.GetError(),
                 "zuVonoStampEdit::EmptyBaseImage : generated image has an incorrect internal format (0x8051 "
                 "expected 0x83f3)");
  }
}

TEST_F(StampEditTest, ABigTerrainIsTracedAndOverlaidRight) {
  UseGrid(300);  // 90,000 vertexes
  // The new map name makes the next frame load another document, so one is saved under the
  // matching stamp2 name below.
  host->gameView.mapName = "maps/stamp2.map";
  {
    zuRootNode root;
    root.RunPostCreate();
    root.modelName.Set("models/terrain/grid.obj");
    ASSERT_TRUE(root.SaveTree("maps/stamp2.sft"));
  }
  // A cell is 4096 / 299 = 13.7 units here, so y = 3900 lies in row 284, whose vertexes start at
  // 284 * 300 = 85,200. Indexes cut to 16 bits would point to quite different vertexes.
  Respot(3500, 3900);  // far rows: vertex numbers past 65536
  ASSERT_NE(edit.GetEditMesh(), nullptr);
  edit.SetStampMaterial(material);  // the new map's document came with no material chosen
  EXPECT_FLOAT_EQ(edit.GetAreaCentre()[1], 30.0f / 32.0f);
  Apply(3500, 3900);
  ASSERT_EQ(edit.GetStampFile()->stamps.Num(), 1);
  // One step of the fixed-point coordinates is the tolerance, since the hit is truncated to it.
  EXPECT_NEAR(edit.GetStampFile()->stamps[0]->origin.x, 3500.0f / WORLD, 1.0f / 4096.0f);
  EXPECT_NEAR(edit.GetStampFile()->stamps[0]->origin.y, 3900.0f / WORLD, 1.0f / 4096.0f);
  ASSERT_TRUE(edit.UpdateOverlay());
  kyRenderModel* model = edit.GetOverlayModel();
  int terrainTriangles = 0;
  for (int i = 0; i < model->NumSurfaces(); i++) {
    const triSurface_t* tri = model->Surface(i)->geometry;
    EXPECT_LE(tri->numVerts, 65535);
    // The stamp added edit-area surfaces too, so only number 0 is summed. Its pieces together must
    // hold all 178,802 triangles, none lost or doubled at a cut.
    if (model->Surface(i)->surfaceId == 0) terrainTriangles += tri->numIndexes / 3;
  }
  EXPECT_EQ(terrainTriangles, 299 * 299 * 2);
}

}  // namespace

namespace {

TEST_F(StampEditTest, SaveGoesToTheMainFrameAndTheAngleIsDrawnAtRandom) {
  int saves = 0, titles = 0;
  // Both handlers refer to local counters; TearDown clears them even if an assertion ends the test
  // early.
  edit.saveHandler = [&] { saves++; };
  edit.titleHandler = [&] { titles++; };
  env.Run("stampSave");
  EXPECT_EQ(saves, 1);
  edit.SetStampMaterial(material);
  Respot(2048, 2048);
  Apply(2000, 2000);
  env.Run("stampUndo");
  // Saving, choosing a material and the respot do not call the title handler, so the two calls
  // belong to Apply and undo.
  EXPECT_EQ(titles, 2) << "apply and undo change the file's title";
  std::set<float> angles;
  for (int i = 0; i < 8; i++) {
    env.Run("stampRandomAngle");
    const float a = vs_stampAngle.GetFloat();
    EXPECT_GE(a, 0.0f);
    EXPECT_LT(a, 360.0f);
    angles.insert(a);
  }
  // Eight draws may repeat a value, so more than four different ones are enough to show that the
  // angle varies.
  EXPECT_GT(angles.size(), 4u);
  // Without a main frame the file saves itself.
  edit.saveHandler = nullptr;
  env.Run("stampSave");
  // The file keeps its default name, as none was set.
  EXPECT_FALSE(SavedFile("unnamed.vonostamp").empty());
}

}  // namespace

namespace {

TEST_F(StampEditTest, ABaseImageTakesTheFormatTheTerrainsTilesGoUpIn) {
  struct Case {
    int compression;
    bool compressionOn;
    int format;
  } cases[] = {{1, true, GL_COMPRESSED_RGB_S3TC_DXT1_EXT}, {2, false, GL_RGBA8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.compression);
    vonoOptions.compression = c.compression;
    std::string error;
    // Replaces the file SetUp wrote. The editor has to be restarted below to read the new format.
    ASSERT_TRUE(VONO_WriteFile(dir.Path("base/base/vonotextures/stamp_terrain.vono"), vonoOptions, &error)) << error;
    r_useVonoTextureImageCompression.SetBool(c.compressionOn);
    // The tool started again: a new extractor, and the base image made again in its format.
    edit.Shutdown();
    if (kyImage* left = manager.GetImage("_vonostamp_base")) {
      // The generator functor holds a pointer to the editor, so an image that outlives Shutdown
      // must not keep one it could still call.
      EXPECT_EQ(left->generator, nullptr) << "the engine keeps no generator of a stopped tool";
    }
    // Drops the image left over, so the respot has to make it again in the new format.
    manager.PurgeAllImages();
    edit.Init(kyCmdArgs());
    // Init alone loads no document; the frame inside Respot does that before the command runs.
    Respot(2048, 2048);
    ASSERT_NE(edit.GetBaseImage(), nullptr);
    // With the setting on, the format follows the file's compression: 1 gives DXT1. With it off
    // the result is RGBA8 although the file says 2.
    EXPECT_EQ(edit.GetBaseImage()->internalFormat, c.format);
  }
}

}  // namespace
