// The surface-tree document: a written ".sft" reads back with the same layers, properties, image
// slots and road points; the terrain comes from the model the root names; the lookups of detail
// textures and surface types; malformed documents.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "corelib/data/TextUtilities.h"
#include "corelib/host/File.h"
#include "corelib/parse/Lexer.h"
#include "renderer/ModelManager.h"
#include "renderer/model/RenderModelStatic.h"
#include "renderer/trisurf/TriSurface.h"
#include "tests/support/TestMaterial.h"
#include "tests/tools/surfacetree/SurfaceTreeEnv.h"
#include "tests/tools/surfacetree/TGAFiles.h"
#include "tools/surfacetree/Nodes.h"
#include "tools/surfacetree/TextureTGA.h"

using namespace zuSurfaceTree;

namespace {

// A terrain of two triangles over (0, 0) .. (100, 50) with heights and texture coordinates.
struct kyTerrainModel : kyRenderModelStatic {
  // Builds the one surface by hand. The counts are set after the arrays are filled, and the
  // surface is added before FinishSurfaces, which then works on complete data. The corners are
  // deliberately uneven in height (5, 7, 20, -3), so the bounds test can tell which vertices give
  // the lowest and highest z.
  kyTerrainModel(const char* name, const kyMaterial* material) {
    InitEmpty(name);
    triSurface_t* tri = R_AllocStaticTriSurf();
    R_AllocStaticTriSurfVerts(tri, 4);
    R_AllocStaticTriSurfIndexes(tri, 6);
    // Each row is x, y, z, s, t. The texture coordinates run 0 to 1 in s but only 0 to 0.5 in t,
    // so a mix-up of the two axes shows in the flattened copy.
    const float points[4][5] = {{0, 0, 5, 0, 0}, {100, 0, 7, 1, 0}, {100, 50, 20, 1, 0.5f}, {0, 50, -3, 0, 0.5f}};
    for (int v = 0; v < 4; v++) {
      tri->verts[v] = kyDrawVert{};
      tri->verts[v].position = kyVec3(points[v][0], points[v][1], points[v][2]);
      // Texture coordinates are stored as 16-bit fixed point with 4096 as one: 1 becomes 4096 and
      // 0.5 becomes 2048. Values of 8 or more would not fit in an int16_t.
      tri->verts[v].texCoord[0] = static_cast<int16_t>(points[v][3] * 4096.0f);
      tri->verts[v].texCoord[1] = static_cast<int16_t>(points[v][4] * 4096.0f);
    }
    // Two triangles that share the diagonal from vertex 0 to vertex 2.
    const uint16_t indexes[6] = {0, 1, 2, 0, 2, 3};
    for (int i = 0; i < 6; i++) tri->indexes[i] = indexes[i];
    tri->numVerts = 4;
    tri->numIndexes = 6;
    AddSurface(modelSurface_t{0, material, tri});
    FinishSurfaces(false, true, false);
  }
};

// Makes a layer through the class registry by its name. The cast is not checked at run time, so
// the template argument and the name must mean the same class.
template <class T>
T* Layer(const char* name) {
  return static_cast<T*>(zuUtility::CreateClassByName(name));
}

// Each test gets a library with a small set of files in it and a model manager that knows the test
// terrain. The malformed documents each break at a different point: cut off in the property table,
// a wrong version number, an unknown class, an image slot out of range, and a known class that may
// not stand among the children.
class DocumentTest : public SurfaceTreeTest {
protected:
  void SetUp() override {
    StartLibrary({{"pics/a.tga", kyTGAFiles::Picture(4, 4, 24, true)},
                  {"maps/truncated.sft", "surfaceTree version 1 {\n\tzuRootNode {\n\t\tpropertyTable {\n"},
                  {"maps/version2.sft", "surfaceTree version 2 { }"},
                  {"maps/foreign.sft",
                   "surfaceTree version 1 { zuRootNode { propertyTable { } children { zuNoSuchLayer { } } } }"},
                  {"maps/badSlot.sft",
                   "surfaceTree version 1 { zuRootNode { propertyTable { } children { zuImageRenderer { slot 9 } } } }"},
                  {"maps/notALayer.sft",
                   "surfaceTree version 1 { zuRootNode { propertyTable { } children { zuImage { } } } }"}});
    // The tool library's import table outlives a single test, so the manager found there is kept
    // and put back in TearDown.
    savedModels = zuToolLib::import.renderModelManager;
    zuToolLib::import.renderModelManager = renderModelManager;
    model = new kyTerrainModel("models/terrain/test.lwo", &material);
    renderModelManager->AddModel(model);
  }
  void TearDown() override {
    // The order matters: the model leaves the manager before it is deleted, so the manager holds
    // no dangling pointer, and the old manager is back in the import table before the base class
    // tears down the rest.
    renderModelManager->RemoveModel(model);
    delete model;
    zuToolLib::import.renderModelManager = savedModels;
    SurfaceTreeTest::TearDown();
  }
  // The model keeps only a pointer to this material. As a member of the fixture it lives until
  // after TearDown has deleted the model.
  kyTestMaterial material{"textures/terrain/ground"};
  kyTerrainModel* model = nullptr;
  kyRenderModelManager* savedModels = nullptr;
};

}  // namespace

TEST_F(DocumentTest, AWrittenDocumentReadsBackWithTheSameLayersAndTerrain) {
  {
    // This root lives in a block of its own and is destroyed before anything is read back, so the
    // checks below rest on the written text alone.
    zuRootNode root;
    root.RunPostCreate();
    root.modelName.Set("models/terrain/test.lwo");
    root.stModelName.Set("models/terrain/grid.lwo");
    root.detailTexture[0].Set("textures/detail/grass");
    // Slot 1 is left unset, so the later lookup of the rock texture must give 2, its slot number,
    // and not 1, its place among the textures that are set.
    root.detailTexture[2].Set("textures/detail/rock");
    zuImageRenderer* renderer = Layer<zuImageRenderer>("zuImageRenderer");
    renderer->surfaceType.Set("grass");
    renderer->uvType.Set("parallelTopDown");
    // Slot 1 is filled and slot 0 left null, so a reader that packs the images to the front would
    // be noticed.
    renderer->images[1] = new zuImage;
    renderer->images[1]->RunPostCreate();
    // Setting the source type makes the properties object of that type, so it must come before
    // GetProperties and the cast to that type.
    renderer->images[1]->imageSourceType.Set("zuTextureTGA_Properties");
    static_cast<zuTextureTGA_Properties*>(renderer->images[1]->GetProperties())->fileName.Set("pics/a.tga");
    zuRoad* road = Layer<zuRoad>("zuRoad");
    road->roadTemplateName.Set("dirt");
    // Both values have an exact float form, and they differ, so the second point read back proves
    // that order and coordinates are kept.
    for (float x : {1.0f, 4.5f}) {
      zuControlPoint* point = Layer<zuControlPoint>("zuControlPoint");
      point->position = kyVec3(x, 2.0f, 3.0f);
      road->points.Append(point);
    }
    zuWindingProjector* projector = Layer<zuWindingProjector>("zuWindingProjector");
    projector->surfaceType.Set("Rock");
    projector->numSides.Set(6);
    zuImageRenderer* second = Layer<zuImageRenderer>("zuImageRenderer");
    second->surfaceType.Set("GRASS");  // the same type in another case
    // The root gets raw pointers and the test deletes none of them. The order of these calls is
    // the order of the children checked after loading, and also decides the numbering of the
    // surface types.
    root.children.Append(renderer);
    root.children.Append(road);
    root.children.Append(projector);
    root.children.Append(second);
    ASSERT_TRUE(root.SaveTree("maps/test.sft"));
  }
  const std::string written = SavedFile("maps/test.sft");
  // With a start position of 0, rfind can match only at the very beginning, so this compares the
  // prefix: the header, the root's class name, and one more tab at each level.
  EXPECT_EQ(written.rfind("surfaceTree version 1 {\n\tzuRootNode {\n\t\tpropertyTable {\n", 0), 0u) << written;

  zuRootNode root;
  root.RunPostCreate();
  ASSERT_TRUE(root.LoadTree("maps/test.sft", 0)) << recording->TakeWarnings();
  // The count is asserted, not just expected, because the lines below index the children without a
  // further check.
  ASSERT_EQ(root.children.Num(), 4);
  EXPECT_STREQ(root.children[0]->GetClassname(), "zuImageRenderer");
  EXPECT_STREQ(root.children[1]->GetClassname(), "zuRoad");
  EXPECT_STREQ(root.children[2]->GetClassname(), "zuWindingProjector");
  EXPECT_EQ(root.modelName.Get(), "models/terrain/test.lwo");
  EXPECT_EQ(root.stModelName.Get(), "models/terrain/grid.lwo");
  // The class names compared above are what make this cast and those further down valid.
  const zuImageRenderer* renderer = static_cast<const zuImageRenderer*>(root.children[0]);
  EXPECT_EQ(renderer->uvType.Get(), "parallelTopDown");
  ASSERT_NE(renderer->images[1], nullptr);
  EXPECT_EQ(renderer->images[0], nullptr);
  EXPECT_STREQ(renderer->images[1]->GetProperties()->GetClassname(), "zuTextureTGA_Properties");
  // The width is in no property that was set; 4 is the width of the picture pics/a.tga from SetUp,
  // so the file named in the loaded properties was really opened.
  EXPECT_EQ(renderer->images[1]->GetWidth(), 4);
  const zuRoad* road = static_cast<const zuRoad*>(root.children[1]);
  EXPECT_EQ(road->roadTemplateName.Get(), "dirt");
  ASSERT_EQ(road->points.Num(), 2);
  EXPECT_EQ(road->points[1]->position, kyVec3(4.5f, 2.0f, 3.0f));
  EXPECT_EQ(static_cast<const zuWindingProjector*>(root.children[2])->numSides.Get(), 6);
  // A loaded child points back to the root that read it, not to the destroyed root that wrote it.
  EXPECT_EQ(root.children[0]->owner, &root);

  // Written again, the document is the same text.
  ASSERT_TRUE(root.SaveTree("maps/again.sft"));
  // Comparing the entire text also covers properties that are not checked one by one above.
  EXPECT_EQ(SavedFile("maps/again.sft"), written);

  // The terrain of the model: its vertices and 32-bit indexes, the flattened copy, bounds, material.
  const zuTerrainMesh& mesh = root.GetTerrainMesh();
  ASSERT_EQ(mesh.verts.Num(), 4);
  ASSERT_EQ(mesh.indexes.Num(), 6);
  // The model's 16-bit indexes are 0, 1, 2, 0, 2, 3, so the last one is 3 after widening.
  EXPECT_EQ(mesh.indexes[5], 3u);
  EXPECT_EQ(mesh.derived[0].Num(), 0);
  const zuTerrainMesh& flat = root.GetFlatTerrainMesh();
  ASSERT_EQ(flat.verts.Num(), 4);
  // Vertex 2 stands at (100, 50, 20) with texture coordinates (1, 0.5). In the flattened copy
  // those coordinates become x and y, and the height becomes 0.
  EXPECT_EQ(flat.verts[2].position, kyVec3(1.0f, 0.5f, 0.0f));
  EXPECT_EQ(flat.indexes.Num(), 6);
  // The lowest height, -3, comes from the fourth vertex and the highest, 20, from the third, so
  // the bounds have to take in every corner.
  EXPECT_EQ(root.GetBounds()[0], kyVec3(0.0f, 0.0f, -3.0f));
  EXPECT_EQ(root.GetBounds()[1], kyVec3(100.0f, 50.0f, 20.0f));
  EXPECT_EQ(root.GetTerrainMaterial(), &material);

  // Both lookups ignore case and give -1 for a name they do not hold. Surface types are numbered
  // as the layers bring them in: "grass" is 0, "Rock" from the projector is 1, and "GRASS" on the
  // last layer adds no third entry. Each name is tried in both lookups, which shows that the two
  // lists are separate.
  const struct {
    const char* name;
    int surfaceType;
    int detailTexture;
  } lookups[] = {
      {"grass", 0, -1}, {"ROCK", 1, -1}, {"sand", -1, -1}, {"Textures/Detail/Rock", -1, 2},
      {"textures/detail/grass", -1, 0}, {"", -1, -1},
  };
  for (const auto& l : lookups) {
    EXPECT_EQ(root.FindSurfaceTypeIndex(l.name), l.surfaceType) << l.name;
    EXPECT_EQ(root.FindDetailTextureIndex(l.name), l.detailTexture) << l.name;
  }
}

// An index from 0 to 3 matches the bit value 4 shifted left by that index: index 2 gives 4 << 2 =
// 16. Two equal numbers match as well, as (2, 2) and (-1, -1) show. Every other pair here gives 0,
// for example index 1 with 4, which belongs to index 0.
TEST(DetailChannelMatch, ChannelBitsNameTheirIndex) {
  const struct {
    int index, bits;
    float match;
  } cases[] = {{0, 4, 1.0f}, {1, 8, 1.0f}, {2, 16, 1.0f}, {3, 32, 1.0f}, {0, 8, 0.0f},
               {3, 16, 0.0f}, {2, 2, 1.0f}, {5, 5, 1.0f}, {1, 4, 0.0f}, {-1, -1, 1.0f}};
  for (const auto& c : cases) {
    EXPECT_EQ(DetailChannelMatch(c.index, c.bits), c.match) << c.index << " " << c.bits;
  }
}

TEST_F(DocumentTest, MalformedDocumentsFailWithWarnings) {
  // The class names fail for two different reasons: zuNoSuchLayer cannot be created at all, while
  // zuImage is a real class that is refused as a child. The file maps/missing.sft is not among
  // those set up, so it fails on opening.
  const struct {
    const char* name;
    const char* warning;
  } cases[] = {
      {"maps/truncated.sft", ""},
      {"maps/version2.sft", "is the wrong version ( expected 1 but found 2 )"},
      {"maps/foreign.sft", "Could not create class of type 'zuNoSuchLayer'"},
      {"maps/badSlot.sft", "bad image slot 9"},
      {"maps/notALayer.sft", "'zuImage' is no layer"},
      {"maps/missing.sft", "could not open 'maps/missing.sft' for reading"},
  };
  for (const auto& c : cases) {
    recording->Clear();
    // A new root for each document, so that nothing from the previous failure can affect the next
    // one.
    zuRootNode root;
    root.RunPostCreate();
    EXPECT_FALSE(root.LoadTree(c.name, 0)) << c.name;
    const std::string warnings = recording->TakeWarnings();
    EXPECT_NE(warnings.find(c.warning), std::string::npos) << c.name << ": " << warnings;
    // A failed load leaves no children behind, even where the error lies inside a child, as with
    // slot 9 in the image renderer.
    EXPECT_EQ(root.children.Num(), 0) << c.name;
  }
}

TEST_F(DocumentTest, ImageSlotsMakeTheirPropertiesByNameAndGeneratorsKeepTheirKeys) {
  const std::string text =
      "image zuImage_Generator_Rocky_Properties {\n clampToEdge \"2\"\n resolution 64\n seed 9\n"
      " frequency 2.5\n octaves 3\n}\n";
  kyLexer src(text.c_str(), static_cast<int>(text.size()), "slot", LEXER_SOFT_ERRORS);
  zuImage slot;
  slot.RunPostCreate();
  ASSERT_TRUE(slot.Load(src));
  // The text names the properties class, and the source made from it is the generator of the same
  // name without the ending. Its edge mode and width come from clampToEdge and resolution.
  ASSERT_NE(slot.GetSource(), nullptr);
  EXPECT_STREQ(slot.GetSource()->GetClassname(), "zuImage_Generator_Rocky");
  EXPECT_EQ(slot.GetSource()->GetEdgeMode(), 2);
  EXPECT_EQ(slot.GetWidth(), 64);
  // No pixels are made for a generator: it says so once a run, not at every page-in.
  EXPECT_FALSE(slot.GetSource()->PageInRect(0, 0, 64, 64, 0, 0));
  // None or one is accepted, because the single warning may already have been given earlier in the
  // same run. What counts is that the second call adds nothing to this number.
  const size_t warned = recording->warnings.size();
  EXPECT_LE(warned, 1u);
  EXPECT_FALSE(slot.GetSource()->PageInRect(0, 0, 64, 64, 0, 0));
  EXPECT_EQ(recording->warnings.size(), warned);
  recording->Clear();

  kyFile_Memory out("slot");
  ASSERT_TRUE(slot.Save(&out));
  // The text writer is a shared instance while this file object is local to the test, so the
  // writer is told to forget it once saving is done.
  zuTextUtilities::GetInstance()->ForgetFile(&out);
  const std::string saved(out.GetDataPtr(), static_cast<size_t>(out.Length()));
  // Each line is searched for on its own, so their order is not checked here. The number 2.5 is
  // written with six decimals, and the clampToEdge value keeps its quotes.
  for (const char* line : {"image zuImage_Generator_Rocky_Properties {\n", "\tclampToEdge \"2\"\n", "\tresolution 64\n",
                           "\tseed 9\n", "\tfrequency 2.500000\n", "\toctaves 3\n"}) {
    EXPECT_NE(saved.find(line), std::string::npos) << line << " in\n" << saved;
  }
  // Read back, the same properties share the generator.
  kyLexer again(saved.c_str(), static_cast<int>(saved.size()), "slot", LEXER_SOFT_ERRORS);
  zuImage copy;
  copy.RunPostCreate();
  ASSERT_TRUE(copy.Load(again));
  EXPECT_EQ(copy.GetSource(), slot.GetSource());
  EXPECT_EQ(slot.GetSource()->GetRefCount(), 2);

  // Another source type makes other properties; an unknown one leaves none.
  copy.imageSourceType.Set("zuImage_Generator_Marble_Properties");
  // The new properties exist at once, but they have no source yet. The old source was given up
  // with the old properties, so the count of the shared generator falls from 2 to 1.
  ASSERT_NE(copy.GetProperties(), nullptr);
  EXPECT_STREQ(copy.GetProperties()->GetClassname(), "zuImage_Generator_Marble_Properties");
  EXPECT_EQ(copy.GetSource(), nullptr);
  EXPECT_EQ(slot.GetSource()->GetRefCount(), 1);
  copy.imageSourceType.Set("zuNoSuchProperties");
  EXPECT_EQ(copy.GetProperties(), nullptr);
  EXPECT_NE(recording->TakeWarnings().find("Could not create class of type 'zuNoSuchProperties'"), std::string::npos);
}

TEST_F(DocumentTest, TheImageSourceManagerNamesWhatItCannotFind) {
  zuImageSourceManager& sources = zuImageSourceManager::GetInstance();
  RegisterImageSourceTypes();
  EXPECT_EQ(sources.FindType("zuNoSuch_Properties"), nullptr);
  EXPECT_EQ(sources.CreateType("zuNoSuch_Properties", nullptr), nullptr);
  // Types are found by the lower-cased name.
  EXPECT_NE(sources.FindType("ZUDYNAMICTEXTURE_PROPERTIES"), nullptr);
  // This object is on the stack and was never made by the manager. DestroyType must therefore only
  // warn; deleting it would be an error in itself.
  zuDynamicTexture stray;
  stray.typeName = "zudynamictexture_properties";
  sources.DestroyType(&stray);
  stray.typeName = "zunosuch_properties";
  sources.DestroyType(&stray);
  // The entire output is compared, so each failed call adds exactly one line and the successful
  // lookup adds none. The messages show the lower-cased name whatever the caller wrote.
  EXPECT_EQ(recording->TakeWarnings(),
            "zuImageSourceManager::FindType : Unknown type zunosuch_properties\n"
            "zuImageSourceManager::CreateType : Unknown type zunosuch_properties\n"
            "zuImageSourceManager::DestroyType : Item of type zudynamictexture_properties not found in cache\n"
            "zuImageSourceManager::DestroyType : Unknown type zunosuch_properties\n");
}
