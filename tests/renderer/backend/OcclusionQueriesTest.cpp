// Occlusion queries on the test context: boxes of entities drawn after the depth pass inside
// samples-passed queries, read back after the view without waiting, and the records the render
// world asks about.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <cstring>
#include <thread>
#include <vector>

#include "corelib/host/GLExtTable.h"
#include "renderer/backend/OcclusionQueries.h"
#include "renderer/frontend/RenderMatrix.h"
#include "renderer/system/RenderSystemLocal.h"
#include "tests/renderer/backend/ViewDrawTestEnv.h"
#include "tests/support/TestPng.h"

extern kyCVar r_useOcclusionQueries, r_useOcclusionQueriesCulling, r_occlusionBBDebug, r_occlusionsMaxFrames,
    sm_occlusionQueries;

namespace {

constexpr GLenum AVAILABLE = 0x8867;

// Stands between the back end and the driver's query-object read: availability is asked of the
// driver only after everything issued has finished, so each read pass sees every query done,
// unless the test says the driver is not ready yet.
decltype(glExtTable.glGetQueryObjectivARB) driverGetQueryObjectiv = nullptr;
bool reportUnavailable = false;
std::vector<int> availabilityAnswers;  // answered first, in order, before asking the driver
int availabilityAsked = 0;
void FinishedQueryObjectiv(GLuint id, GLenum pname, GLint* params) {
  if (pname == AVAILABLE) {
    availabilityAsked++;
    const bool scripted = !availabilityAnswers.empty();
    const bool ready = scripted && availabilityAnswers.front() != 0;
    if (scripted) availabilityAnswers.erase(availabilityAnswers.begin());
    if (reportUnavailable || (scripted && !ready)) {
      *params = 0;
      return;
    }
    glActiveTable.glFinish();
  }
  driverGetQueryObjectiv(id, pname, params);
}

int boxVertexes = 0;
void CountVertex(GLfloat, GLfloat, GLfloat) { boxVertexes++; }

// A square facing the view at distance x, half-width h, centred on (y, z).
Square* Facing(float x, float y, float z, float h, const kyMaterial* m, const viewEntity_t* space) {
  return new Square({kyVec3(x, y + h, z - h), kyVec3(x, y + h, z + h), kyVec3(x, y - h, z + h), kyVec3(x, y - h, z - h)},
                    m, space);
}

class OcclusionQueries : public ViewDrawTest {
protected:
  void SetUp() override {
    ViewDrawTest::SetUp();
    for (kyCVar* c : {&r_useOcclusionQueries, &r_useOcclusionQueriesCulling, &r_occlusionBBDebug,
                      &r_occlusionsMaxFrames, &sm_occlusionQueries}) {
      env.Use(*c);
    }
    LoadMaterials("material wall { twoSided { map _white color 1, 0, 0, 1 } }\n", "occlusion.mtr");
    ASSERT_TRUE(glConfig.hasOcclusionQueries);
    driverGetQueryObjectiv = glExtTable.glGetQueryObjectivARB;
    glExtTable.glGetQueryObjectivARB = FinishedQueryObjectiv;
    reportUnavailable = false;
    availabilityAnswers.clear();
    availabilityAsked = 0;
    // Looking down +x from the origin, 90 degrees each way.
    R_BuildViewMatrix(kyMat3(1, 0, 0, 0, 1, 0, 0, 0, 1), kyVec3(0, 0, 0), view.worldEntity.modelViewMatrix);
    R_MakePerspectiveMatrix(-1, 1, -1, 1, 1, 100000, view.projectionMatrix);
    std::memset(view.worldEntity.modelMatrix, 0, sizeof(view.worldEntity.modelMatrix));
    for (int i = 0; i < 16; i += 5) view.worldEntity.modelMatrix[i] = 1.0f;
    view.renderView.viewId = 7;
  }
  void TearDown() override {
    glExtTable.glGetQueryObjectivARB = driverGetQueryObjectiv;
    for (Square* q : quads) delete q;
    ViewDrawTest::TearDown();
  }
  // An entity of the given index whose 20-unit box stands at (x, y, z), asking for a query; its
  // view record is made anew for each view, as the front end does.
  struct Entity {
    kyRenderEntityLocal def;
    viewEntity_t space;
    kyVec3 origin;
  };
  Entity* AddEntity(int index, const kyVec3& origin) {
    entities.emplace_back(std::make_unique<Entity>());
    Entity* e = entities.back().get();
    e->def.index = index;
    e->def.areaBounds = kyBounds(kyVec3(-10, -10, -10), kyVec3(10, 10, 10));
    e->origin = origin;
    return e;
  }
  void NewSpace(Entity* e) {
    std::memset(&e->space, 0, sizeof(e->space));
    e->space.entityDef = &e->def;
    e->space.occlusionQueryRequested = 1;
    e->space.scissorRect = kyScreenRect{0, 0, 63, 63, 0.0f, 1.0f};
    R_AxisToModelMatrix(kyMat3(1, 0, 0, 0, 1, 0, 0, 0, 1), e->origin, e->space.modelMatrix);
    R_MatrixMultiply(e->space.modelMatrix, view.worldEntity.modelViewMatrix, e->space.modelViewMatrix);
  }
  // Draws one view of the wall (when asked for) and a small square of each entity.
  void DrawView(bool wall, std::vector<Entity*> ents) {
    for (Square* q : quads) delete q;
    quads.clear();
    if (wall) quads.push_back(Facing(100, 0, 0, 400, Material("wall"), &view.worldEntity));
    for (Entity* e : ents) {
      NewSpace(e);
      quads.push_back(Facing(0, 0, 0, 2, Material("wall"), &e->space));
    }
    glActiveTable.glDisable(GL_SCISSOR_TEST);
    glActiveTable.glClearColor(0.5f, 0.5f, 0.5f, 1);
    glActiveTable.glClear(GL_COLOR_BUFFER_BIT);
    list.clear();
    for (Square* q : quads) list.push_back(&q->surf);
    view.surfList = list.data();
    view.surfCount = static_cast<int>(list.size());
    RB_DrawView(&view);
  }
  static occlusionRecord_t Record(int key, int viewKey) {
    occlusionRecord_t r = {-99, 0, 0, 0, 0};
    EXPECT_TRUE(R_FindOcclusionRecord(key, viewKey, r)) << key << " in view " << viewKey;
    return r;
  }

  std::vector<std::unique_ptr<Entity>> entities;
  std::vector<Square*> quads;
};

TEST_F(OcclusionQueries, ABoxBehindAWallPassesNoSampleAndItsEntityIsOccludedInTheNextView) {
  Entity* hidden = AddEntity(101, kyVec3(300, 0, 0));
  Entity* seen = AddEntity(102, kyVec3(50, 0, 0));
  DrawView(true, {hidden, seen});
  EXPECT_EQ(Record(101, 7).result, 0) << "behind the wall";
  EXPECT_GT(Record(102, 7).result, 0) << "in front of it";
  EXPECT_EQ(R_NumPendingOcclusionQueries(), 0);
  DrawView(true, {hidden, seen});
  EXPECT_EQ(hidden->space.occluded, 1);
  EXPECT_EQ(seen->space.occluded, 0);
  // Without the wall the same box is seen again.
  DrawView(false, {hidden});
  EXPECT_GT(Record(101, 7).result, 0);
}

TEST_F(OcclusionQueries, ACameraInsideTheGrownBoxReadsAMillionWithoutAQuery) {
  Entity* around = AddEntity(201, kyVec3(25, 0, 0));  // the box reaches to x 15; grown by 20 past the eye
  const int issuedBefore = R_NumAllocatedOcclusionQueries();
  availabilityAsked = 0;
  DrawView(false, {around});
  EXPECT_EQ(Record(201, 7).result, 1000000);
  EXPECT_EQ(availabilityAsked, 0) << "nothing was issued to be read";
  EXPECT_EQ(R_NumAllocatedOcclusionQueries(), issuedBefore);
}

TEST_F(OcclusionQueries, TwoViewIdsKeepTwoRecordsForOneEntity) {
  Entity* e = AddEntity(301, kyVec3(300, 0, 0));
  DrawView(true, {e});
  view.renderView.viewId = 8;
  DrawView(false, {e});
  EXPECT_EQ(Record(301, 7).result, 0);
  EXPECT_GT(Record(301, 8).result, 0);
  EXPECT_NE(Record(301, 7).index, Record(301, 8).index);
}

TEST_F(OcclusionQueries, AQueryNotReadyStaysPendingAndTheNextViewReadsItFirst) {
  Entity* e = AddEntity(401, kyVec3(300, 0, 0));
  reportUnavailable = true;
  DrawView(true, {e});
  EXPECT_EQ(R_NumPendingOcclusionQueries(), 1);
  EXPECT_EQ(Record(401, 7).result, 1) << "unknown until read";
  EXPECT_EQ(e->space.occluded, 0);
  reportUnavailable = false;
  // The next view, without the wall: the first view's query is ready, its own not yet.
  availabilityAnswers = {1, 0};
  DrawView(false, {e});
  EXPECT_EQ(Record(401, 7).result, 0) << "the first view's answer, read first";
  EXPECT_EQ(e->space.occluded, 1);
  EXPECT_EQ(R_NumPendingOcclusionQueries(), 1);
  DrawView(false, {e});
  EXPECT_GT(Record(401, 7).result, 0) << "then the second view's own";
  EXPECT_EQ(R_NumPendingOcclusionQueries(), 0);
}

TEST_F(OcclusionQueries, AQueryOlderThanTheFrameLimitIsDroppedAndTheRecordKeepsItsResult) {
  Entity* e = AddEntity(501, kyVec3(300, 0, 0));
  DrawView(false, {e});
  const int seen = Record(501, 7).result;
  ASSERT_GT(seen, 0);
  const int allocated = R_NumAllocatedOcclusionQueries();
  reportUnavailable = true;
  DrawView(true, {e});
  ASSERT_EQ(R_NumPendingOcclusionQueries(), 1);
  for (int i = 0; i < 11; i++) {
    renderSystem->BeginFrame(64, 64);
    renderSystem->EndFrame(false);
  }
  reportUnavailable = false;
  DrawView(true, {});  // a view with no candidate: it only reads
  EXPECT_EQ(R_NumPendingOcclusionQueries(), 0);
  EXPECT_EQ(Record(501, 7).result, seen) << "the wall's answer was never read";
  EXPECT_EQ(R_NumAllocatedOcclusionQueries(), allocated - 1) << "its query object went with it";
}

TEST_F(OcclusionQueries, DebugBoxesAreDrawnVisiblyAndAFlatBoxDrawsNothing) {
  r_occlusionBBDebug.SetInteger(1);
  Entity* e = AddEntity(601, kyVec3(300, 0, 0));
  DrawView(false, {e});
  std::vector<unsigned char> pixels(64 * 64 * 4);
  glActiveTable.glReadPixels(0, 0, 64, 64, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  kyWriteTestPng("occlusion-debug-box.png", pixels, 64, 64);
  // The 28-unit box at 300 covers the middle 6 or so pixels in black; the rest stays grey.
  EXPECT_EQ(Pixel(32, 32), (std::array<int, 3>{0, 0, 0}));
  EXPECT_EQ(Pixel(2, 2), (std::array<int, 3>{128, 128, 128}));

  boxVertexes = 0;
  auto real = glActiveTable.glVertex3f;
  glActiveTable.glVertex3f = CountVertex;
  RB_DrawOcclusionBox(kyVec3(0, 0, 0), kyVec3(5, 5, 0));  // flat in z: area 50
  const int flat = boxVertexes;
  RB_DrawOcclusionBox(kyVec3(0, 0, 0), kyVec3(5, 0, 0));  // a line: no area
  RB_DrawOcclusionBox(kyVec3(1, 0, 0), kyVec3(0, 5, 5));  // inverted
  glActiveTable.glVertex3f = real;
  EXPECT_EQ(flat, 24);
  EXPECT_EQ(boxVertexes, 24);
}

TEST(OcclusionRecords, AnUnknownEntityIsMadeAndVisibleAnUnknownTestReadsOneAndIsNotMade) {
  const int before = R_NumOcclusionRecords();
  EXPECT_TRUE(R_OcclusionEntityVisible(31, 9001));
  occlusionRecord_t r;
  ASSERT_TRUE(R_FindOcclusionRecord(9001, 31, r));
  EXPECT_EQ(r.result, 1);
  EXPECT_EQ(r.lastQueryView, -1);
  EXPECT_EQ(R_NumOcclusionRecords(), before + 1 + (before == 0 ? 1 : 0)) << "and the sentinel first";
  EXPECT_EQ(R_OcclusionTestVisible(31, 77), 1);
  EXPECT_FALSE(R_FindOcclusionRecord(77 | 0x40000000, 31, r));
  EXPECT_EQ(R_NumOcclusionRecords(), before + 1 + (before == 0 ? 1 : 0));
}

// The main thread asks about new pairs while another thread (standing in for the render thread)
// draws views that register, issue and read: the table grows under both.
TEST_F(OcclusionQueries, LookUpsOfNewPairsRunWhileViewsIssueAndRead) {
  std::atomic<bool> done{false};
  std::thread asker([&] {
    int key = 100000;
    while (!done.load()) {
      R_OcclusionEntityVisible(40 + key % 3, key);
      R_OcclusionTestVisible(40, key);
      key++;
    }
  });
  Entity* e = AddEntity(701, kyVec3(300, 0, 0));
  for (int i = 0; i < 30; i++) {
    e->def.index = 701 + i;
    DrawView(i % 2 == 0, {e});
  }
  done = true;
  asker.join();
  EXPECT_EQ(Record(701, 7).result, 0);
}

}  // namespace
