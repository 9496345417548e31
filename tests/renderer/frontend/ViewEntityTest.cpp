// The view entity of an entity def: its placement, its distances from the view, the words of its
// surface mask and every field the def does not give, whatever frame memory held before.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "corelib/math/Matrix.h"
#include "corelib/math/Random.h"
#include "renderer/backend/DrawView.h"
#include "renderer/frontend/EntitySurfaces.h"
#include "renderer/frontend/FrameMemory.h"
#include "renderer/frontend/RenderMatrix.h"
#include "renderer/frontend/ViewRecords.h"
#include "renderer/model/RenderModelStatic.h"
#include "renderer/system/RenderCVars.h"
#include "renderer/system/RenderSystemLocal.h"
#include "renderer/world/RenderWorldLocal.h"
#include "tests/renderer/frontend/FrontEndTestEnv.h"

namespace {

// A model of n surfaces without geometry: only their count is read.
std::unique_ptr<kyRenderModelStatic> CountedModel(int n) {
  auto model = std::make_unique<kyRenderModelStatic>();
  model->InitEmpty("counted");
  for (int s = 0; s < n; s++) model->AddSurface(modelSurface_t{s, nullptr, nullptr});
  return model;
}

kyMat3 RandomAxis(kyRandom& random) {
  kyVec3 f(random.NextSignedFloat(), random.NextSignedFloat(), random.NextSignedFloat());
  if (f.Normalize() < 0.1f) f = kyVec3(1, 0, 0);
  kyVec3 l = f.Cross(std::fabs(f.z) < 0.9f ? kyVec3(0, 0, 1) : kyVec3(1, 0, 0));
  l.Normalize();
  return kyMat3(f, l, f.Cross(l));
}

kyVec3 RandomPoint(kyRandom& random, float size) {
  return kyVec3(random.NextSignedFloat(), random.NextSignedFloat(), random.NextSignedFloat()) * size;
}

bool SameBits(const void* a, const void* b, size_t n) { return std::memcmp(a, b, n) == 0; }

class ViewEntity : public ::testing::Test {
protected:
  kyFrontEndTestEnv env{&r_useMaxVisDist};
  void SetUp() override { R_InitFrameData(); }
  void TearDown() override {
    R_SetCurrentView(nullptr);
    R_ShutdownFrameData();
  }
};

// Turned and moved entities seen from turned views, with models whose masks need one to eight
// words, in frame memory filled with ones before each view: the record's matrices and distances
// are the placement helpers' own results, and every byte nothing sets is zero.
TEST_F(ViewEntity, TheRecordHoldsItsDefsPlacementAndDistancesAndNothingElse) {
  const std::unique_ptr<kyRenderModelStatic> models[] = {CountedModel(0), CountedModel(95), CountedModel(96),
                                                         CountedModel(200)};
  const struct {
    const kyRenderModel* model;
    int maskBits;
  } cases[] = {{nullptr, 128}, {models[0].get(), 128}, {models[1].get(), 128}, {models[2].get(), 129},
               {models[3].get(), 233}};
  kyRandom random(12);
  for (int round = 0; round < 200; round++) {
    // Whatever the last view left in frame memory is not zero.
    void* used = R_FrameAlloc(64 * 1024, __FILE__, __LINE__);
    std::memset(used, 0xff, 64 * 1024);
    R_ResetFrameData();

    viewDef_t view;
    view.viewOrigin = RandomPoint(random, 2000);
    R_BuildViewMatrix(RandomAxis(random), view.viewOrigin, view.worldEntity.modelViewMatrix);
    renderSystemLocal.viewCount++;
    R_SetCurrentView(&view);

    std::vector<std::unique_ptr<kyRenderEntityLocal>> defs;
    for (const auto& c : cases) {
      auto def = std::make_unique<kyRenderEntityLocal>();
      renderEntity_t& r = def->record;
      r.model = const_cast<kyRenderModel*>(c.model);
      const kyMat3 axis = RandomAxis(random);
      for (int i = 0; i < 3; i++) {
        for (int k = 0; k < 3; k++) r.axis[i][k] = axis[i][k];
      }
      const kyVec3 origin = RandomPoint(random, 1000);
      for (int k = 0; k < 3; k++) r.origin[k] = origin[k];
      // Half the time the view stands inside the box.
      const kyVec3 lo = RandomPoint(random, 100) - kyVec3(60, 60, 60);
      const float size = round % 2 ? 50.0f : 4000.0f;
      const kyVec3 extent(random.NextFloat() * size, random.NextFloat() * size, random.NextFloat() * size);
      def->areaBounds = kyBounds(lo, lo + kyVec3(1, 1, 1) + extent);
      r.flags = round % 3 == 0 ? 0x10 : 0;
      r.soundEmitter = reinterpret_cast<kySoundEmitter*>(def.get());
      const viewEntity_t* v = R_ViewEntityForDef(def.get());
      SCOPED_TRACE(testing::Message() << "round " << round << ", mask of " << c.maskBits);

      viewEntity_t expected;
      std::memset(&expected, 0, sizeof(expected));
      expected.next = defs.empty() ? nullptr : defs.back()->viewEntity;
      expected.entityDef = def.get();
      expected.scissorRect.Clear();
      expected.visible = 1;
      expected.sortFirst = round % 3 == 0 ? 1 : 0;
      expected.fade = 1.0f;
      R_AxisToModelMatrix(axis, origin, expected.modelMatrix);
      R_MatrixMultiply(expected.modelMatrix, view.worldEntity.modelViewMatrix, expected.modelViewMatrix);
      expected.distanceSquared = (def->areaBounds.GetCenter() + origin - view.viewOrigin).LengthSqr();
      kyVec3 local;
      R_GlobalPointToLocal(expected.modelMatrix, view.viewOrigin, local);
      kyVec3 nearest;
      for (int k = 0; k < 3; k++) {
        nearest[k] = std::min(std::max(local[k], def->areaBounds[0][k]), def->areaBounds[1][k]);
      }
      expected.distance = (local - nearest).Length();
      expected.soundEmitter = r.soundEmitter;
      expected.maxSurfID = c.maskBits;
      expected.surfaceMask = const_cast<uint32_t*>(reinterpret_cast<const uint32_t*>(v + 1));
      ASSERT_TRUE(SameBits(v, &expected, sizeof(expected)));
      const std::vector<uint32_t> noWords(static_cast<size_t>(c.maskBits / 32 + 1), 0u);
      ASSERT_TRUE(SameBits(v->surfaceMask, noWords.data(), noWords.size() * sizeof(uint32_t)));

      // Made once a view, at the head of its list.
      EXPECT_EQ(view.viewEntitys, v);
      EXPECT_EQ(def->viewEntity, v);
      EXPECT_EQ(def->viewCount, renderSystemLocal.viewCount);
      EXPECT_EQ(R_ViewEntityForDef(def.get()), v);
      defs.push_back(std::move(def));
    }
    R_ResetFrameData();
  }
}

// Made with no view current (frame memory again filled with ones): no view matrix, distance or
// list link is left in the record.
TEST_F(ViewEntity, WithoutAViewTheRecordHoldsNoViewPlacement) {
  void* used = R_FrameAlloc(64 * 1024, __FILE__, __LINE__);
  std::memset(used, 0xff, 64 * 1024);
  R_ResetFrameData();
  R_SetCurrentView(nullptr);
  renderSystemLocal.viewCount++;
  kyRenderEntityLocal def;
  def.record.origin[0] = 5.0f;
  const viewEntity_t* v = R_ViewEntityForDef(&def);
  const float zeros[16] = {};
  EXPECT_TRUE(SameBits(v->modelViewMatrix, zeros, sizeof(zeros)));
  EXPECT_EQ(v->next, nullptr);
  EXPECT_EQ(v->distanceSquared, 0.0f);
  EXPECT_EQ(v->distance, 0.0f);
  EXPECT_EQ(v->modelMatrix[12], 5.0f);
  EXPECT_EQ(v->fade, 1.0f);
}

}  // namespace
