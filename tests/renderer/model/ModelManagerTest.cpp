// The model manager's static models: made by file extension and read at once, found again by
// name, freed before the triangle pools go and read again when looked up after that.
#include <string>

#include "corelib/Lib.h"

#include "renderer/ModelManager.h"
#include "renderer/model/ModelBinary.h"
#include "renderer/model/RenderModelBeam.h"
#include "renderer/model/RenderModelLiquid.h"
#include "renderer/model/RenderModelStatic.h"
#include "tests/renderer/model/MD3Samples.h"
#include "tests/renderer/model/ModelFileTestEnv.h"

namespace {

class ModelManagerTest : public kyModelFileTest {
protected:
  void SetUp() override { StartWith({&r_loadModelBs}, "materials/manager.mtr", "material _default {\n}\nmaterial rock {\n}\n"); }
  void TearDown() override {
    R_PurgeAllModels();
    kyModelFileTest::TearDown();
  }
};

const char* const triangle = "usemtl rock\nv 0 0 0\nv 4 0 0\nv 0 4 0\nf 1 2 3\n";

TEST_F(ModelManagerTest, StaticModelFilesAreReadByExtensionAndFreedAtShutdown) {
  files->Write("models/tri.OBJ", triangle);
  kyRenderModel* model = renderModelManager->FindModel("models/tri.OBJ");
  ASSERT_NE(dynamic_cast<kyRenderModelStatic*>(model), nullptr);
  EXPECT_FALSE(model->IsDefaultModel());
  ASSERT_EQ(model->NumSurfaces(), 1);
  EXPECT_EQ(model->Surface(0)->geometry->numIndexes, 3);
  EXPECT_EQ(renderModelManager->FindModel("models/tri.OBJ"), model);
  EXPECT_EQ(Warnings(), "");

  // a file that fails stays registered as its default box; a missing one is the default model
  files->Write("models/quad.obj", "v 0 0 0\nv 4 0 0\nv 0 4 0\nv 4 4 0\nf 1 2 3 4\n");
  kyRenderModel* quad = renderModelManager->FindModel("models/quad.obj");
  EXPECT_TRUE(quad->IsDefaultModel());
  EXPECT_EQ(quad->NumSurfaces(), 1);
  EXPECT_NE(Warnings().find("Only triangles supported"), std::string::npos);
  EXPECT_EQ(renderModelManager->CheckModel("models/quad.obj"), quad);
  kyRenderModel* missing = renderModelManager->FindModel("models/none.obj");
  EXPECT_TRUE(missing->IsDefaultModel());
  EXPECT_EQ(renderModelManager->CheckModel("models/none.obj"), nullptr);

  // the shutdown frees them; a look-up after it reads the file again
  R_PurgeAllModels();
  EXPECT_EQ(renderModelManager->CheckModel("models/tri.OBJ"), nullptr);
  kyRenderModel* again = renderModelManager->FindModel("models/tri.OBJ");
  EXPECT_EQ(again->NumSurfaces(), 1);
  EXPECT_FALSE(again->IsDefaultModel());
}

TEST_F(ModelManagerTest, ACacheWithoutItsSourceIsFound) {
  files->Write("models/tri.obj", triangle);
  kyRenderModelStatic source;
  source.InitFromFile("models/tri.obj");
  ASSERT_TRUE(renderModelManager->WriteBinaryModel("generated/modelb/models/shipped.modelb", &source));
  source.PurgeModel();
  kyRenderModel* model = renderModelManager->FindModel("models/shipped.obj");
  EXPECT_FALSE(model->IsDefaultModel()) << Warnings();
  EXPECT_EQ(model->NumSurfaces(), 1);
}

}  // namespace

namespace {

TEST_F(ModelManagerTest, AnimatedAndProceduralKindsAreMadeByExtensionAndName) {
  md3Sample sample;
  sample.surfaces[0].shaders = {"rock"};
  files->Write("models/thing.md3", sample.Write());
  files->Write("models/pool.liquid", "verts_x 4\nverts_y 3\n");
  // The parameter file is read by the core library's parser, through the library's file system.
  kyFileSystem* savedFiles = kyLib::fileSystem;
  kyLib::fileSystem = fileSystem;
  kyRenderModel* md3 = renderModelManager->FindModel("models/thing.md3");
  ASSERT_NE(dynamic_cast<kyRenderModelMD3*>(md3), nullptr);
  EXPECT_TRUE(static_cast<kyRenderModelMD3*>(md3)->HasData());
  auto* liquid = dynamic_cast<kyRenderModelLiquid*>(renderModelManager->FindModel("models/pool.liquid"));
  ASSERT_NE(liquid, nullptr);
  EXPECT_TRUE(liquid->HasGrid());
  EXPECT_EQ(liquid->VertsX() * liquid->VertsY(), 12);
  kyLib::fileSystem = savedFiles;
  kyRenderModel* beam = renderModelManager->FindModel("_beam");
  ASSERT_NE(dynamic_cast<kyRenderModelBeam*>(beam), nullptr);
  EXPECT_STREQ(beam->Name(), "_beam");
  EXPECT_EQ(renderModelManager->CheckModel("_beam"), beam);
  kyRenderModel* sprite = renderModelManager->FindModel("_sprite");
  ASSERT_NE(dynamic_cast<kyRenderModelSprite*>(sprite), nullptr);
  EXPECT_STREQ(sprite->Name(), "_sprite");
  EXPECT_EQ(Warnings(), "");
}

}  // namespace
