// Vertex-animated models: loading and its refusals, frame blending and the bounds of all frames.
#include <gtest/gtest.h>

#include <functional>

#include "corelib/Lib.h"
#include "renderer/Material.h"
#include "renderer/model/RenderModelMD3.h"
#include "renderer/world/RenderWorldLocal.h"
#include "tests/renderer/model/MD3Samples.h"
#include "tests/renderer/model/ModelFileTestEnv.h"

namespace {

// Each test writes a sample file, loads it into one model and looks at the model or at the
// instance built for one entity. Load lets errors pass through as exceptions, while LoadError
// turns them into text. The entity's cache owns the instance, and the pointer that Instantiate
// returns is only borrowed from it.
class MD3 : public kyModelFileTest {
protected:
  void SetUp() override {
    StartWith({&r_useCachedDynamicModels}, "materials/md3.mtr",
              "material _default {\n}\nmaterial skin {\n}\nmaterial other {\n}\n");
    savedFiles = kyLib::fileSystem;
    kyLib::fileSystem = fileSystem;
  }
  void TearDown() override {
    // The instance is deleted here because nothing else in the fixture frees it, and the slot is
    // cleared so that no stale pointer remains.
    delete def.dynamicModelCache[0].model;
    def.dynamicModelCache[0].model = nullptr;
    md3.PurgeModel();
    kyLib::fileSystem = savedFiles;
    kyModelFileTest::TearDown();
  }
  void Load(const std::string& file, const char* fileName = "models/thing.md3") {
    files->Write(fileName, file);
    md3.InitFromFile(fileName);
  }
  // Returns the text of a thrown error, or an empty string when loading ends normally. A file
  // refused with a mere warning therefore also gives an empty string, so callers check HasData()
  // as well.
  std::string LoadError(const std::string& file) {
    try {
      Load(file);
    } catch (const kyException& e) {
      return e.GetError();
    }
    return "";
  }
  // The animation state travels in the entity's shader parameters: 8 is the current frame, 9 the
  // old frame and 10 the weight of the old one. The view may be null because this model takes
  // nothing from it here.
  kyRenderModelStatic* Instantiate(float frame, float oldFrame, float backLerp) {
    def.record.shaderParms[8] = frame;
    def.record.shaderParms[9] = oldFrame;
    def.record.shaderParms[10] = backLerp;
    md3.InstantiateDynamicModel(&def, nullptr, 0);
    return static_cast<kyRenderModelStatic*>(def.dynamicModelCache[0].model);
  }
  kyRenderModelMD3 md3;
  kyRenderEntityLocal def;
  kyFileSystem* savedFiles = nullptr;
};

// The box reported when there is no data to take bounds from, or no entity to ask for.
const kyBounds CUBE10(kyVec3(-10, -10, -10), kyVec3(10, 10, 10));

TEST_F(MD3, AWrongVersionWarnsAndLeavesTheModelWithoutData) {
  md3Sample sample;
  sample.version = 16;
  Load(sample.Write());
  EXPECT_EQ(Warnings(), "InitFromFile: models/thing.md3 has wrong version (16 should be 15)\n");
  EXPECT_FALSE(md3.HasData());
  EXPECT_EQ(md3.Bounds(&def.record), CUBE10);
  EXPECT_EQ(md3.IsDynamicModel(), 1);
  // Without data the instance is an empty model.
  kyRenderModelStatic* instance = Instantiate(0, 0, 0);
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(instance->NumSurfaces(), 0);
}

TEST_F(MD3, SurfaceNamesAreLowerCasedAndLoseASkinSuffix) {
  md3Sample sample;
  sample.surfaces.resize(4);
  // A suffix is cut only when the underscore is the last character but one. "Head_1" loses two
  // characters, while "ab_" stays whole because nothing follows its underscore.
  const char* names[][2] = {{"Head_1", "head"}, {"ab_", "ab_"}, {"x_y", "x"}, {"LEGS", "legs"}};
  for (int i = 0; i < 4; i++) sample.surfaces[i].name = names[i][0];
  Load(sample.Write());
  EXPECT_EQ(Warnings(), "");
  ASSERT_EQ(md3.NumMD3Surfaces(), 4);
  for (int i = 0; i < 4; i++) EXPECT_STREQ(md3.MD3SurfaceName(i), names[i][1]) << names[i][0];
}

// A surface of n vertexes and t triangles (all naming the first three vertexes).
md3Sample Sized(int verts, int triangles) {
  md3Sample sample;
  md3SampleSurface& s = sample.surfaces[0];
  // A vertex takes two texture coordinates and, per frame, three position numbers, so both arrays
  // must grow together with the vertex count.
  s.st.assign(static_cast<size_t>(verts) * 2, 0.0f);
  s.frames[0].assign(static_cast<size_t>(verts) * 3, 0);
  s.indexes.clear();
  for (int i = 0; i < triangles; i++) s.indexes.insert(s.indexes.end(), {0, 1, 2});
  return sample;
}

TEST_F(MD3, TheVertexAndTriangleLimitsOfASurface) {
  // Both limits are inclusive: 1000 vertexes and 2000 triangles load, and one more of either is an
  // error, not a warning.
  EXPECT_EQ(LoadError(Sized(1000, 2000).Write()), "");
  EXPECT_TRUE(md3.HasData());
  EXPECT_EQ(static_cast<kyRenderModelStatic*>(Instantiate(0, 0, 0))->Surface(0)->geometry->numIndexes, 6000);
  EXPECT_EQ(LoadError(Sized(1001, 10).Write()),
            "InitFromFile: models/thing.md3 has more than 1000 verts on a surface (1001)");
  EXPECT_EQ(LoadError(Sized(10, 2001).Write()),
            "InitFromFile: models/thing.md3 has more than 2000 triangles on a surface (2001)");
  // The model held data after the first load, so this also shows that a failed load does not leave
  // the earlier data in place.
  EXPECT_FALSE(md3.HasData());
}

// Three frames in which vertex 1 sits at x = 64, 128 and 256 units of 1/64.
md3Sample ThreeFrames() {
  md3Sample sample;
  // These boxes do not follow the vertex positions below: the largest x is 1, 1 and 4, against 1,
  // 2 and 4 for vertex 1. A test can thus tell which of the two a bound was taken from.
  sample.frameBounds = {{-1, -1, -1, 1, 1, 1}, {-5, 0, 0, 1, 9, 3}, {0, -2, -8, 4, 0, 0}};
  sample.surfaces[0].frames = {{0, 0, 0, 64, 0, 0, 0, 64, 0}, {0, 0, 0, 128, 0, 0, 0, 64, 0},
                               {0, 0, 0, 256, 0, 0, 0, 64, 0}};
  return sample;
}

TEST_F(MD3, ShaderParametersPickAndBlendTwoFramesHeldToTheSurfacesFrames) {
  Load(ThreeFrames().Write());
  // Frame numbers lose their fraction before use: 2.9 and 1.2 read frames 2 and 1, and 4 x 0.75 +
  // 2 x 0.25 gives 3.5. In the third case 50 and -3 become frames 2 and 0, which gives 2.5. In the
  // last one backLerp 1 leaves the old frame alone, so x is 4.
  struct Case {
    float frame, oldFrame, backLerp, x;
  } cases[] = {
      {2.9f, 1.2f, 0.25f, 4.0f * 0.75f + 2.0f * 0.25f},  // frames 2 and 1
      {1.0f, 1e9f, 0.0f, 2.0f},                           // backLerp 0 reads one frame only
      {50.0f, -3.0f, 0.5f, 4.0f * 0.5f + 1.0f * 0.5f},    // held to 0..2
      {-0.7f, 2.0f, 1.0f, 4.0f},
  };
  for (const Case& c : cases) {
    const kyRenderModelStatic* instance = Instantiate(c.frame, c.oldFrame, c.backLerp);
    ASSERT_EQ(instance->NumSurfaces(), 1);
    const triSurface_t* tri = instance->Surface(0)->geometry;
    ASSERT_EQ(tri->numVerts, 3);
    EXPECT_FLOAT_EQ(tri->verts[1].position.x, c.x) << c.frame << " " << c.oldFrame;
    // Vertex 2 stands still in all three frames, so it must stay at 1 whatever the weights are,
    // which holds only if they add up to one.
    EXPECT_FLOAT_EQ(tri->verts[2].position.y, 1.0f);
    // The instance's bounds follow the blended vertexes: the first case ends at 3.5, a value found
    // in none of the file's frame boxes.
    EXPECT_FLOAT_EQ(instance->Bounds()[1].x, c.x);
    EXPECT_STREQ(instance->Surface(0)->material->GetName(), "skin");
  }
}

TEST_F(MD3, BoundsCoverEveryFrame) {
  Load(ThreeFrames().Write());
  // Each side comes from whichever frame reaches furthest: -5, 9 and 3 from the second, -2, -8 and
  // 4 from the third.
  EXPECT_EQ(md3.Bounds(&def.record), kyBounds(kyVec3(-5, -2, -8), kyVec3(4, 9, 3)));
  // Without an entity the fallback box is returned even though the model has data.
  EXPECT_EQ(md3.Bounds(nullptr), CUBE10);
}

TEST_F(MD3, TextureCoordinatesAndIndexesReachTheInstance) {
  md3Sample sample;
  sample.surfaces[0].st = {0.5f, -0.25f, 1.0f, 0.0f, 100.0f, -100.0f};
  sample.surfaces[0].indexes = {2, 1, 0};
  Load(sample.Write());
  const triSurface_t* tri = Instantiate(0, 0, 0)->Surface(0)->geometry;
  // Texture coordinates are stored in units of 1/4096, so 0.5 becomes 2048 and 1.0 becomes 4096.
  // The value 100 would need 409 600, far beyond 16 bits, and is held at the end of the range
  // instead of wrapping round.
  EXPECT_EQ(tri->verts[0].texCoord[0], 2048);
  EXPECT_EQ(tri->verts[0].texCoord[1], -1024);
  EXPECT_EQ(tri->verts[1].texCoord[0], 4096);
  EXPECT_EQ(tri->verts[2].texCoord[0], 32767) << "past the fixed-point range: saturated";
  EXPECT_EQ(tri->verts[2].texCoord[1], -32768);
  EXPECT_EQ(tri->indexes[0], 2);
  EXPECT_EQ(tri->indexes[2], 0);
}

TEST_F(MD3, DamagedOffsetsAndCountsLeaveNoData) {
  // The byte offset of the first surface in the default sample, which has one frame record between
  // the header and the surface. The patches below count from here, so they depend on that layout.
  const size_t surface = sizeof(md3Header) + sizeof(md3Frame);
  // Each damage function spoils one thing in an otherwise good file, so a failure points to a
  // single check. The functions that patch inside the surface capture its offset by copy.
  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
  } cases[] = {
      {"end past the file", [](std::string& f) { md3Sample::Patch(f, 104, static_cast<int32_t>(f.size()) + 1000); }},
      {"shorter than a header", [](std::string& f) { f.resize(60); }},
      {"frames past the end", [](std::string& f) { md3Sample::Patch(f, 92, 0x7ffffff0); }},
      {"many frames", [](std::string& f) { md3Sample::Patch(f, 76, 0x7fffffff); }},
      {"negative tags", [](std::string& f) { md3Sample::Patch(f, 80, -1); }},
      {"huge tags", [](std::string& f) { md3Sample::Patch(f, 80, 0x40000000); }},
      {"too many surfaces", [](std::string& f) { md3Sample::Patch(f, 84, 5); }},
      {"negative vertexes", [=](std::string& f) { md3Sample::Patch(f, surface + 80, -7); }},
      {"negative triangles", [=](std::string& f) { md3Sample::Patch(f, surface + 84, -1); }},
      {"triangles past the end", [=](std::string& f) { md3Sample::Patch(f, surface + 88, 0x7fffff00); }},
      {"shaders before the file", [=](std::string& f) { md3Sample::Patch(f, surface + 92, -0x7fffff00); }},
      {"vertex frames past the end", [=](std::string& f) { md3Sample::Patch(f, surface + 72, 400); }},
      {"surface end past the file", [=](std::string& f) { md3Sample::Patch(f, surface + 104, 0x10000); }},
      {"a zero surface end", [=](std::string& f) { md3Sample::Patch(f, surface + 104, 0); }},
      {"an index past the vertexes", [=](std::string& f) {
         // The indexes follow the surface header and one shader record, and 4 bytes further lies
         // the second index. The sample has vertexes 0 to 2, so 3 is the first number that is out
         // of range.
         md3Sample::Patch(f, surface + sizeof(md3Surface) + sizeof(md3Shader) + 4, 3);
       }},
      {"a negative index", [=](std::string& f) {
         md3Sample::Patch(f, surface + sizeof(md3Surface) + sizeof(md3Shader), -1);
       }},
  };
  for (const Case& c : cases) {
    // A new file is written for each case so that the damage does not add up.
    std::string file = md3Sample().Write();
    c.damage(file);
    Load(file);
    // rfind with position 0 matches only at the start of the text. The detail after the colon
    // differs from case to case and is left open.
    EXPECT_EQ(Warnings().rfind("InitFromFile: models/thing.md3 is damaged: ", 0), 0u) << c.what;
    EXPECT_FALSE(md3.HasData()) << c.what;
    EXPECT_EQ(Instantiate(1, 1, 0.5f)->NumSurfaces(), 0) << c.what;
  }
  // The file that all of them started from loads.
  Load(md3Sample().Write());
  EXPECT_EQ(Warnings(), "");
  EXPECT_EQ(Instantiate(0, 0, 0)->NumSurfaces(), 1);
}

TEST_F(MD3, AFileWithoutFramesWarns) {
  md3Sample sample;
  // Having no frames is reported with a message of its own, apart from the damage reports.
  sample.frameBounds.clear();
  Load(sample.Write());
  EXPECT_EQ(Warnings(), "InitFromFile: models/thing.md3 has no frames\n");
  EXPECT_FALSE(md3.HasData());
  // A missing file is silent.
  md3.InitFromFile("models/missing.md3");
  EXPECT_EQ(Warnings(), "");
}

}  // namespace
