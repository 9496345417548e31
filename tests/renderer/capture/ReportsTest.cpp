// The renderer's image and surface commands on Mesa: the test image drawn over the frame, images
// written back to disk, duplicated image contents, materials by surface area and the reload of
// the surface in front of the view.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "corelib/image/ImageFile.h"
#include "corelib/memory/Heap.h"
#include "framework/commands/CmdSystem.h"
#include "framework/decls/DeclManager.h"
#include "renderer/Image.h"
#include "renderer/backend/DebugTools.h"
#include "renderer/image/files/ImageFiles.h"
#include "renderer/world/RenderWorldLocal.h"
#include "tests/renderer/capture/CaptureTestEnv.h"
#include "tests/support/QuadModel.h"
#include "tests/support/TestMaterial.h"

namespace {

// RGBA pixels of a w x h picture, top row first.
using Picture = std::vector<uint8_t>;

// Alpha is 255 throughout, so pictures made here differ only in the colour passed in.
Picture Solid(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
  Picture p(static_cast<size_t>(w) * h * 4);
  for (size_t i = 0; i < p.size(); i += 4) p[i] = r, p[i + 1] = g, p[i + 2] = b, p[i + 3] = 255;
  return p;
}

// Materials listed by a declaration manager of their own.
class kyMaterialDecls : public kyDeclManager {
public:
  void Init() override {}
  void Shutdown() override {}
  const declTypeHandles_t& GetDeclTypeHandles() override { return handles; }
  // Type 1 is the only one with entries, matching the second value in handles. Other types count
  // as empty.
  int GetNumDecls(int type) override { return type == 1 ? static_cast<int>(materials.size()) : 0; }
  // The pointer stays owned by materials, and index must be below GetNumDecls, as it is not
  // checked.
  kyDecl* DeclByIndex(int type, int index, bool) override { return type == 1 ? materials[index].get() : nullptr; }
  // Held by pointer, so a material handed out keeps its address when the list grows.
  std::vector<std::unique_ptr<kyTestMaterial>> materials;
  declTypeHandles_t handles = {0, 1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
};

// A material whose one stage holds one image.
struct kyStageMaterial : kyTestMaterial {
  // The image is only pointed to; it must outlive the material.
  explicit kyStageMaterial(const char* name, kyImage* stageImage) : kyTestMaterial(name), image(stageImage) {}
  int GetNumStages() const override { return 1; }
  int GetNumStageImages(int) const override { return 1; }
  // Both arguments are ignored, which is enough with one stage and one image.
  kyImage* GetStageImage(int, int) const override { return image; }
  kyImage* image;
};

class RendererReports : public CaptureTest {
protected:
  void TearDown() override {
    // The selection is a global that outlasts the test, so it is cleared before the base class
    // tears the renderer down.
    rendererTestImage = nullptr;
    CaptureTest::TearDown();
  }
  // Encodes the picture, saves it through the scratch disk and frees the encoder's buffer. Names
  // here carry ".tga", while Load is given them without it.
  void WritePicture(const std::string& name, int w, int h, const Picture& rgba) {
    unsigned char* file = nullptr;
    const int bytes = Image_EncodeTGA(&file, rgba.data(), w, h, 4, true, false);
    disk.WriteFile(name.c_str(), file, bytes, "fs_savepath");
    Mem_Free(file);
  }
  kyImage* Load(const char* name) { return imageManager->ImageFromFile(name, imageParms_t{}); }
};

// An argument may be an index or a name; no argument, two arguments or an index out of range clear
// the selection.
TEST_F(RendererReports, TestImageSelectsByIndexOrName) {
  WritePicture("textures/red.tga", 8, 8, Solid(8, 8, 255, 0, 0));
  struct Case {
    const char* command;
    bool set;
  } cases[] = {{"testImage", false}, {"testImage 0", true}, {"testImage -1", false}, {"testImage 1.5", true},
               {"testImage a b", false}};
  for (const Case& c : cases) {
    // Starting from a selected image makes a command that does nothing differ from one that clears
    // it.
    rendererTestImage = imageManager->whiteImage;
    env.Run(c.command);
    EXPECT_EQ(rendererTestImage != nullptr, c.set) << c.command;
  }
  // Indexes run from 0 to the count less one, so the count itself is the first one out of range.
  env.Run(("testImage " + std::to_string(imageManager->images.Num())).c_str());
  EXPECT_EQ(rendererTestImage.load(), nullptr) << "an index equal to the count";
  env.Run("testImage 0");
  EXPECT_EQ(rendererTestImage.load(), imageManager->images[0]);

  env.Run("testImage textures/red");
  kyImage* red = rendererTestImage;
  ASSERT_NE(red, nullptr);
  EXPECT_STREQ(red->GetName(), "textures/red");
  // An image loaded by this command must not be open to picmip reduction.
  EXPECT_FALSE(red->allowPicmip);
  env.Run("testImage");
  EXPECT_EQ(rendererTestImage.load(), nullptr);
}

// The completion callback receives only the text, so the results are gathered outside the test.
std::vector<std::string> completions;
void Complete(const char* text) { completions.emplace_back(text); }

// The typed "tex" does not narrow the list: every image is offered, in the manager's order, as a
// full command line. Choosing the matches is left to the caller.
TEST_F(RendererReports, TestImageAndWriteImageCompleteEveryImageName) {
  Load("textures/first");
  Load("textures/second");
  for (const char* command : {"testImage", "writeImage"}) {
    completions.clear();
    cmdSystem->ArgCompletion((std::string(command) + " tex").c_str(), Complete);
    ASSERT_EQ(completions.size(), static_cast<size_t>(imageManager->images.Num())) << command;
    for (int i = 0; i < imageManager->images.Num(); i++) {
      EXPECT_EQ(completions[i], std::string(command) + " " + imageManager->images[i]->GetName());
    }
    // The image loaded last is last in the list.
    EXPECT_EQ(completions.back(), std::string(command) + " textures/second");
  }
}

TEST_F(RendererReports, WriteImageDumpsLevelZeroAsTheImageWasLoaded) {
  Picture pattern(4 * 4 * 4);
  // Neighbouring channels differ by 16, so the first pixel is 3, 19, 35, 51 and a swap of channels
  // would show in the comparison.
  for (size_t i = 0; i < pattern.size(); i++) pattern[i] = static_cast<uint8_t>(i * 16 + 3);
  WritePicture("textures/pattern.tga", 4, 4, pattern);
  ASSERT_NE(Load("textures/pattern"), nullptr);
  Printed();
  env.Run("writeImage textures/pattern");
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  // The dump is read back through the renderer's own loader, so the bytes compared are decoded
  // pixels, not the file's layout.
  R_LoadImage("imagedump/textures/pattern.tga", &pixels, &w, &h, nullptr, false);
  ASSERT_NE(pixels, nullptr) << Printed();
  ASSERT_EQ(w, 4);
  ASSERT_EQ(h, 4);
  EXPECT_EQ(memcmp(pixels, pattern.data(), pattern.size()), 0) << "rows top first, channels in order";
  Mem_Free(pixels);
  // A defaulted image is not written.
  kyImage* missing = Load("textures/missing");
  // A file that cannot be found still gives an image object, marked as defaulted, and that mark is
  // what the command must refuse.
  ASSERT_TRUE(missing->defaulted);
  env.Run("writeImage textures/missing");
  EXPECT_NE(Printed().find("Non-existant or defaulted image.\n"), std::string::npos);
  EXPECT_TRUE(disk.Read("imagedump/textures/missing.tga").empty());
}

// The pictures a, b and d are identical, and c differs from them by one in blue, so it must not be
// matched.
TEST_F(RendererReports, DuplicatedContentsAreReportedOnceLaterNameFirst) {
  WritePicture("textures/a.tga", 8, 8, Solid(8, 8, 10, 20, 30));
  WritePicture("textures/b.tga", 8, 8, Solid(8, 8, 10, 20, 30));
  WritePicture("textures/c.tga", 8, 8, Solid(8, 8, 10, 20, 31));
  WritePicture("textures/d.tga", 8, 8, Solid(8, 8, 10, 20, 30));
  for (const char* name : {"textures/a", "textures/b", "textures/c", "textures/d"}) ASSERT_NE(Load(name), nullptr);
  Printed();
  env.Run("reportImageDuplication");
  const std::string out = Printed();
  EXPECT_EQ(out.find("Images with duplicated contents:\n"), 0u) << out;
  EXPECT_NE(out.find("textures/b == textures/a\n"), std::string::npos) << out;
  EXPECT_NE(out.find("textures/d == textures/a\n"), std::string::npos) << "the search stops at the first";
  EXPECT_EQ(out.find("textures/d == textures/b"), std::string::npos) << out;
  EXPECT_EQ(out.find("textures/c =="), std::string::npos) << out;
  // Three equal images make three pairs but only two collisions, since b and d are each matched
  // once, with a. The built-in images must add none.
  const std::string total = "2 / " + std::to_string(imageManager->images.Num()) + " collisions\n";
  EXPECT_NE(out.find(total), std::string::npos) << out;
}

// The printed figure is the area divided by 4096 and cut to a whole number: 40960 gives 10 and 100
// gives 0. Sorting uses the full area, so Alpha, at 4096 * 3 + 1, follows floor though both print
// 3. A material with no area is left out.
TEST_F(RendererReports, SurfaceAreasListUsedMaterialsSmallestFirstTiesByName) {
  kyMaterialDecls decls;
  const struct {
    const char* name;
    float area;
  } materials[] = {{"walls", 40960}, {"floor", 4096 * 3}, {"unused", 0}, {"Alpha", 4096 * 3 + 1}, {"tiny", 100},
                   {"alpha2", 4096 * 3}};
  for (const auto& m : materials) {
    decls.materials.push_back(std::make_unique<kyTestMaterial>(m.name));
    decls.materials.back()->AddSurfaceArea(m.area);
  }
  kyDeclManager* saved = declManager;
  declManager = &decls;
  Printed();
  env.Run("reportSurfaceAreas");
  // Put back before anything is checked, as decls lives only as long as this test.
  declManager = saved;
  EXPECT_EQ(Printed(), "      0 tiny\n      3 alpha2\n      3 floor\n      3 Alpha\n     10 walls\n");
}

// Counts runs of the generator, so a test can tell whether an image was really made again.
int generated = 0;
void CountingGenerator(kyImage* image) {
  generated++;
  const Picture texels = Solid(4, 4, 255, 255, 255);
  const mipColour_t none = {};
  image->GenerateImage(texels.data(), 4, 4, TF_DEFAULT, false, TR_REPEAT, TD_DEFAULT, none);
}

// The command is tried with no scene, with a wall ahead, with nothing ahead and with the walls out
// of reach. Only the second may reload anything.
TEST_F(RendererReports, ReloadSurfaceReloadsTheMaterialInFrontOfTheView) {
  Printed();
  env.Run("reloadSurface");
  ASSERT_FALSE(kyTestEnv::common.warnings.empty());
  EXPECT_EQ(kyTestEnv::common.warnings.back(), "ReloadSurface: no active renderView or renderWorld");

  // An image made by a function needs no file, and making it again runs the function again, which
  // raises the count.
  kyImageGeneratorFunctorGlobal generator(CountingGenerator);
  kyImage* image = imageManager->ImageFromFunction("_wallTexture", &generator);
  kyStageMaterial wall("textures/wall", image);
  // Both materials share the image, so the count cannot tell which wall was hit; the printed name
  // does.
  kyStageMaterial behind("textures/behind", image);
  kyRenderWorldLocal* world = static_cast<kyRenderWorldLocal*>(renderSystem->AllocRenderWorld());
  world->SetupDefaultWorld();
  // A wall across +x at 500 units facing the view and one behind it, each the surface of an entity.
  kyQuadModel wallModel("wall", &wall, {{kyVec3(500, 100, -100), kyVec3(500, 100, 200), kyVec3(500, -100, 200),
                                        kyVec3(500, -100, -100)}});
  kyQuadModel behindModel("behind", &behind, {{kyVec3(-500, -100, -100), kyVec3(-500, 100, -100),
                                              kyVec3(-500, 100, 200), kyVec3(-500, -100, 200)}});
  for (kyRenderModel* model : {static_cast<kyRenderModel*>(&wallModel), static_cast<kyRenderModel*>(&behindModel)}) {
    renderEntity_t entity = {};
    entity.model = model;
    // The structure starts as zeros, and a zero axis would flatten the model to a point, so the
    // identity is set by hand.
    entity.axis[0][0] = entity.axis[1][1] = entity.axis[2][2] = 1.0f;
    const kyBounds b = model->Bounds();
    for (int i = 0; i < 3; i++) entity.bounds[0][i] = b[0][i], entity.bounds[1][i] = b[1][i];
    world->AddEntityDef(&entity);
  }
  renderSystemLocal.FlushPendingUpdates();
  renderView_t view = {};
  view.axis[0][0] = view.axis[1][1] = view.axis[2][2] = 1.0f;
  renderSystemLocal.SetLastScene(world, view);
  // Setting up the image may already have run the generator, so counting starts here.
  generated = 0;
  Printed();
  env.Run("reloadSurface");
  EXPECT_EQ(Printed().rfind("Reloading textures/wall\n", 0), 0u);
  EXPECT_EQ(generated, 1) << "the stage image made again";

  // Looking along +y nothing is there; a wall more than 1016 units ahead is out of reach.
  view.axis[0][0] = 0, view.axis[0][1] = 1;
  renderSystemLocal.SetLastScene(world, view);
  env.Run("reloadSurface");
  view.axis[0][0] = 1, view.axis[0][1] = 0;
  // From x = -1600 the walls at -500 and 500 are 1100 and 2100 units ahead, both beyond the reach
  // of 1016.
  view.origin[0] = -1600;
  renderSystemLocal.SetLastScene(world, view);
  env.Run("reloadSurface");
  // Covers both runs since the last read: neither may print or reload.
  EXPECT_EQ(Printed(), "");
  EXPECT_EQ(generated, 1);
  // The world's entities point to models on this function's stack, so it is freed before those go.
  renderSystem->FreeRenderWorld(world);
}


}  // namespace
