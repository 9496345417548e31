// The liquid grid: its parameter file and refusals, drops, ticks against the view's time, and one
// simulation shared by every entity and thread.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include "corelib/Lib.h"
#include "renderer/Material.h"
#include "renderer/RenderSystem.h"
#include "renderer/backend/DrawView.h"
#include "renderer/model/RenderModelLiquid.h"
#include "renderer/world/RenderWorldLocal.h"
#include "tests/renderer/model/ModelFileTestEnv.h"

namespace {

// The tests share one liquid that Load fills from text and Heights samples. Heights builds the
// instance of an entity for a view time, which steps the simulation, and then reads the grid's z
// values back from that instance. Two entities, a and b, hold their own cached instances so that a
// test can tell shared simulation state from per-entity geometry.
class Liquid : public kyModelFileTest {
protected:
  void SetUp() override {
    StartWith({&r_useDeferredTangents}, "materials/liquid.mtr", "material _default {\n}\nmaterial water {\n}\n");
    savedFiles = kyLib::fileSystem;
    kyLib::fileSystem = fileSystem;
  }
  void TearDown() override {
    // The tests own the cached instances, so they are deleted by hand. The loop covers all cache
    // slots because the thread test leaves b's instance in slot 1, not slot 0.
    for (kyRenderEntityLocal* d : {&a, &b}) {
      for (auto& cache : d->dynamicModelCache) {
        delete cache.model;
        cache.model = nullptr;
      }
    }
    liquid.PurgeModel();
    kyLib::fileSystem = savedFiles;
    kyModelFileTest::TearDown();
  }
  void Load(const std::string& text) {
    files->Write("models/pool.liquid", text);
    liquid.InitFromFile("models/pool.liquid");
  }
  // The heights the entity's instance shows at a view time.
  std::vector<float> Heights(kyRenderEntityLocal& def, int time) {
    viewDef_t view;
    view.renderView.time = time;
    liquid.InstantiateDynamicModel(&def, &view, 0);
    std::vector<float> z;
    const kyRenderModel* instance = def.dynamicModelCache[0].model;
    // A liquid that fell back to the default model makes no instance, and the empty vector lets
    // callers test for that.
    if (!instance) return z;
    const triSurface_t* tri = instance->Surface(0)->geometry;
    for (int i = 0; i < liquid.VertsX() * liquid.VertsY(); i++) z.push_back(tri->verts[i].position.z);
    return z;
  }
  kyRenderModelLiquid liquid;
  kyRenderEntityLocal a, b;
  kyFileSystem* savedFiles = nullptr;
};

TEST_F(Liquid, AnEmptyFileGivesTheDefaultGrid) {
  Load("");
  EXPECT_EQ(Warnings(), "");
  EXPECT_TRUE(liquid.HasGrid());
  EXPECT_EQ(liquid.VertsX(), 32);
  EXPECT_EQ(liquid.VertsY(), 32);
  // 32 vertexes leave 31 gaps across the width of 8192, so the divisor is one less than the vertex
  // count.
  EXPECT_FLOAT_EQ(liquid.ScaleX(), 8192.0f / 31.0f);
  EXPECT_EQ(liquid.UpdateTics(), 33);
  EXPECT_EQ(liquid.Bounds(), kyBounds(kyVec3(0, 0, -40), kyVec3(8192, 8192, 40)));
  EXPECT_EQ(liquid.IsDynamicModel(), 2);
  const std::vector<float> z = Heights(a, 0);
  ASSERT_EQ(z.size(), 1024u);
  const triSurface_t* tri = a.dynamicModelCache[0].model->Surface(0)->geometry;
  // 31 x 31 cells with two triangles each make 5766 indexes.
  EXPECT_EQ(tri->numIndexes, 31 * 31 * 6);
  // Vertex 33 is column 1 of row 1, as a row holds 32. One grid step is 1/31 of the texture,
  // stored in units of 1/4096 and cut to a whole number: 4096 / 31 = 132. The t coordinate runs
  // the other way, hence -132.
  EXPECT_EQ(tri->verts[33].texCoord[0], 4096 / 31);
  EXPECT_EQ(tri->verts[33].texCoord[1], -4096 / 31);
}

TEST_F(Liquid, EachRefusedValueGivesItsMessageAndTheDefaultModel) {
  // The 300 x 300 case fails on the product: 90 000 vertexes are more than 16-bit indexes can
  // name. 1e12 does not fit a 32-bit integer, and 0 and 4 lie just outside the liquid types 1 to
  // 3.
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"verts_x 1", "Invalid # of verts.  Using default model."},
      {"verts_y -3", "Invalid # of verts.  Using default model."},
      {"verts_x 300 verts_y 300", "Invalid # of verts.  Using default model."},
      {"verts_x 1e12", "Invalid # of verts.  Using default model."},
      {"liquid_type 0", "Invalid liquid_type.  Using default model."},
      {"liquid_type 4", "Invalid liquid_type.  Using default model."},
      {"update_rate 0", "Invalid update_rate.  Must be between 0 and 60.  Using default model."},
      {"update_rate 61", "Invalid update_rate.  Must be between 0 and 60.  Using default model."},
      {"seed 3\nripples 2", "Unknown parameter 'ripples'.  Using default model."},
  };
  for (const Case& c : cases) {
    Load(c.text);
    // Warnings() hands over the collected text and forgets it, so it is kept in a string for both
    // searches.
    const std::string warned = Warnings();
    EXPECT_NE(warned.find(c.message), std::string::npos) << c.text << ": " << warned;
    EXPECT_NE(warned.find("models/pool.liquid"), std::string::npos) << warned;
    EXPECT_TRUE(liquid.IsDefaultModel()) << c.text;
    EXPECT_FALSE(liquid.HasGrid());
    EXPECT_TRUE(Heights(a, 100).empty()) << "a default liquid draws nothing";
    EXPECT_EQ(a.dynamicModelCache[0].model, nullptr);
  }
  // The largest grid that 16-bit indexes can name loads (too large for shadows, which the
  // silhouette builder reports).
  Load("verts_x 256 verts_y 256");
  // 256 x 256 is 65 536 vertexes, numbered 0 to 65 535. Only the refusal text is searched for,
  // since another warning is expected here.
  EXPECT_EQ(Warnings().find("Using default model"), std::string::npos);
  EXPECT_TRUE(liquid.HasGrid());
  EXPECT_FALSE(liquid.IsDefaultModel());
}

TEST_F(Liquid, ParametersSetTheFilterTicksAndDropDelay) {
  // Keys match in upper case too, and several parameters may share a line.
  Load("LIQUID_TYPE 3\nupdate_rate 60\ndrop_delay 0.25\nshader water\nsize_x 80 verts_x 9");
  EXPECT_EQ(Warnings(), "");
  // The file counts liquid types from 1, the model from 0, so 3 becomes 2.
  EXPECT_EQ(liquid.LiquidType(), 2);
  // A tick is 1000 / 60 milliseconds cut to a whole number: 16.67 becomes 16.
  EXPECT_EQ(liquid.UpdateTics(), 16);
  // The file gives the delay in seconds and the model keeps milliseconds.
  EXPECT_EQ(liquid.DropDelay(), 250);
  // Nine vertexes across 80 units leave eight gaps of 10.
  EXPECT_FLOAT_EQ(liquid.ScaleX(), 10.0f);
  Heights(a, 0);
  EXPECT_STREQ(a.dynamicModelCache[0].model->Surface(0)->material->GetName(), "water");
}

TEST_F(Liquid, ADropNeverTouchesTheOuterRing) {
  Load("verts_x 9 verts_y 9 drop_radius 4");
  liquid.AddDrop(5, 5);
  EXPECT_FLOAT_EQ(liquid.Height(5, 5), 4.0f);
  for (int y = 0; y < 9; y++) {
    for (int x = 0; x < 9; x++) {
      const bool inside = x >= 1 && x <= 7 && y >= 1 && y <= 7;
      const int dx = x - 5, dy = y - 5;
      // The edge of the drop is exclusive. Cell (1, 5) is inside the ring but exactly 4 cells from
      // the centre, and 16 >= 16 keeps it flat. Cell (8, 5) is only 3 cells away and stays flat
      // because it belongs to the ring.
      if (!inside || dx * dx + dy * dy >= 16) {
        EXPECT_EQ(liquid.Height(x, y), 0.0f) << x << " " << y;
      } else {
        EXPECT_GT(liquid.Height(x, y), 0.0f) << x << " " << y;
      }
    }
  }
  // The clipped side reaches cell 7; row and column 8 are the ring.
  EXPECT_GT(liquid.Height(7, 5), 0.0f);
  EXPECT_GT(liquid.Height(5, 7), 0.0f);
}

TEST_F(Liquid, TheViewsTimeRunsAtMostFiveTicksACall) {
  Load("");
  Heights(a, 1000);
  // 1000 / 33 gives 30 whole ticks. The clock still moves past all of them, to 990, so a long
  // pause does not leave a backlog for later calls.
  EXPECT_EQ(liquid.SimTime(), 25 * 33 + 5 * 33) << "25 ticks skipped, 5 run";
  Heights(a, 1010);
  EXPECT_EQ(liquid.SimTime(), 990) << "not a whole tick later";
  Heights(a, 1023);
  // 1023 is 990 + 33, exactly one more tick.
  EXPECT_EQ(liquid.SimTime(), 1023);
}

TEST_F(Liquid, EntitiesShareTheSimulationAndResetRepeatsIt) {
  Load("seed 7 verts_x 16 verts_y 16 drop_delay 0.05");
  std::vector<std::vector<float>> first;
  for (int t = 0; t <= 400; t += 50) first.push_back(Heights(a, t));
  // Entity b asks for the time a has just shown, so no tick is due and both read the same state.
  EXPECT_TRUE(Heights(b, 400) == first.back()) << "a second entity sees the same heights";
  float largest = 0.0f;
  for (float z : first.back()) largest = std::max(largest, std::fabs(z));
  EXPECT_GT(largest, 0.0f) << "drops have fallen";
  liquid.Reset();
  EXPECT_EQ(liquid.SimTime(), 0);
  // The same view times are replayed because the ticks run by a call depend on the time since the
  // last one. The comparison is exact, so the drops must repeat as well.
  for (int i = 0, t = 0; t <= 400; t += 50, i++) {
    EXPECT_TRUE(Heights(a, t) == first[i]) << "the same drops after a reset, at " << t;
  }
}

TEST_F(Liquid, TwoThreadsInstantiatingAtOnceStepOneSimulation) {
  Load("verts_x 64 verts_y 64 drop_delay 0.01 update_rate 60");
  // The second thread stands for the render thread's front end: its own frame-data set.
  std::thread renderSide([this] {
    // The marker makes this thread use cache slot 1, as the checks after the join show, while the
    // main thread fills slot 0.
    renderSideMarker = 1;
    viewDef_t view;
    for (int t = 0; t < 2000; t += 16) {
      view.renderView.time = t;
      liquid.InstantiateDynamicModel(&b, &view, 0);
    }
    renderSideMarker = 0;
  });
  viewDef_t view;
  for (int t = 0; t < 2000; t += 16) {
    view.renderView.time = t;
    liquid.InstantiateDynamicModel(&a, &view, 0);
  }
  // The join comes before the checks because the other thread works on the fixture's liquid and on
  // b until it ends.
  renderSide.join();
  EXPECT_NE(a.dynamicModelCache[0].model, nullptr);
  EXPECT_NE(b.dynamicModelCache[1].model, nullptr);
  EXPECT_EQ(b.dynamicModelCache[0].model, nullptr);
  // The last time asked for is 1984, and a tick lasts 16 milliseconds, so the simulation may trail
  // that time by at most one tick.
  EXPECT_GE(liquid.SimTime(), 1984 - 16);
}

}  // namespace
