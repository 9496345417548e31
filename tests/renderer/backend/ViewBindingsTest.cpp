// The per-view binding values written from a view's projection, placement and the cvars.
#include "renderer/backend/ViewBindings.h"

#include <string>
#include <vector>

#include "corelib/host/CVar.h"
#include "renderer/backend/DrawView.h"
#include "tests/framework/FrameworkTestEnv.h"
#include "tests/renderer/programs/ProgramsTestEnv.h"

extern kyCVar r_renderProgramLodDistance;
extern kyCVar r_renderProgramLodFade;

namespace {

class ViewBindings : public ProgramsTest {
protected:
  void SetUp() override {
    ProgramsTest::SetUp();
    std::string text;
    for (const char* name : {"transposedProjectionMatrix_x", "transposedProjectionMatrix_w", "proj2View", "pos2View",
                             "detailFade", "viewRightWorld", "viewUpWorld"}) {
      text += std::string("renderBinding ") + name + " { vector { 7 } }\n";
    }
    Load(text, "view.rprog");
  }
  std::vector<float> Value(const char* name) {
    const float* v = Binding(name)->currentValue.vector;
    return {v[0], v[1], v[2], v[3]};
  }
};

TEST_F(ViewBindings, ProjectionPlacementAndDetailFade) {
  kyFrameworkTestEnv cvars;
  cvars.Use(r_renderProgramLodDistance);
  cvars.Use(r_renderProgramLodFade);
  r_renderProgramLodDistance.SetFloat(300.0f);
  r_renderProgramLodFade.SetFloat(60.0f);
  viewDef_t view;
  for (int i = 0; i < 16; i++) view.projectionMatrix[i] = static_cast<float>(i + 1);
  view.viewport.x2 = 63;
  view.viewport.y2 = 31;
  view.renderView.axis[1][1] = 1.0f;  // looking along x, left is +y
  view.renderView.axis[2][2] = 1.0f;
  RB_SetViewRenderBindings(&view);

  EXPECT_EQ(Value("transposedProjectionMatrix_x"), (std::vector<float>{1, 5, 9, 13})) << "the matrix's first row";
  EXPECT_EQ(Value("transposedProjectionMatrix_w"), (std::vector<float>{4, 8, 12, 16}));
  EXPECT_EQ(Value("proj2View"), (std::vector<float>{11, 15, 0, 0}));
  const std::vector<float> pos = Value("pos2View");
  EXPECT_FLOAT_EQ(pos[0], -1.0f);
  EXPECT_FLOAT_EQ(pos[1], -1.0f / 6);
  EXPECT_FLOAT_EQ(pos[2], 2.0f / 64);
  EXPECT_FLOAT_EQ(pos[3], 2.0f / (32 * 6));
  const std::vector<float> detail = Value("detailFade");
  EXPECT_FLOAT_EQ(detail[0], 240.0f);
  EXPECT_FLOAT_EQ(detail[1], -1.0f / 60);
  EXPECT_EQ(Value("viewRightWorld"), (std::vector<float>{0, -1, 0, 0}));
  EXPECT_EQ(Value("viewUpWorld"), (std::vector<float>{0, 0, 1, 0}));
}

}  // namespace
