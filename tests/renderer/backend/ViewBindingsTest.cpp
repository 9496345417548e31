// The per-view binding values written from a view's projection, placement and the cvars.
#include "renderer/backend/ViewBindings.h"

#include <cstring>
#include <string>
#include <vector>

#include "corelib/host/CVar.h"
#include "renderer/backend/DrawView.h"
#include "renderer/backend/GLState.h"
#include "tests/framework/FrameworkTestEnv.h"
#include "tests/renderer/programs/ProgramsTestEnv.h"

extern kyCVar r_renderProgramLodDistance;
extern kyCVar r_renderProgramLodFade;
extern kyCVar r_AtmospherePostprocess;
extern kyCVar r_stuffFadeStart;
extern kyCVar r_stuffFadeEnd;

namespace {

// Tests declare the bindings they look at, let RB_SetViewRenderBindings fill them from a view and
// read them back by name.
class ViewBindings : public ProgramsTest {
protected:
  void SetUp() override {
    ProgramsTest::SetUp();
    std::string text;
    for (const char* name : {"transposedProjectionMatrix_x", "transposedProjectionMatrix_w", "proj2View", "pos2View",
                             "detailFade", "viewRightWorld", "viewUpWorld"}) {
      // Every binding starts with 7, a value the tests don't expect, so one that was never written
      // stands out.
      text += std::string("renderBinding ") + name + " { vector { 7 } }\n";
    }
    Load(text, "view.rprog");
  }
  // Returns a copy, so a value kept in a test doesn't change when the bindings are written again.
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
  // Element i holds i + 1, so each expected number names its place. The matrix is stored by
  // columns, which makes the first row elements 0, 4, 8 and 12, or 1, 5, 9 and 13.
  for (int i = 0; i < 16; i++) view.projectionMatrix[i] = static_cast<float>(i + 1);
  // The viewport's ends are inclusive: 63 and 31 mean 64 by 32 pixels.
  view.viewport.x2 = 63;
  view.viewport.y2 = 31;
  view.renderView.axis[1][1] = 1.0f;  // looking along x, left is +y
  view.renderView.axis[2][2] = 1.0f;
  RB_SetViewRenderBindings(&view);

  EXPECT_EQ(Value("transposedProjectionMatrix_x"), (std::vector<float>{1, 5, 9, 13})) << "the matrix's first row";
  EXPECT_EQ(Value("transposedProjectionMatrix_w"), (std::vector<float>{4, 8, 12, 16}));
  // These are elements 10 and 14, the two that turn a depth value back into a view distance.
  EXPECT_EQ(Value("proj2View"), (std::vector<float>{11, 15, 0, 0}));
  const std::vector<float> pos = Value("pos2View");
  // The scales are the matrix's elements 0 and 5, here 1 and 6. The first pair is -1 over each
  // scale, the second 2 over the pixel size times the scale, so pixel 0 maps to one edge of the
  // view and pixel 64 to the other.
  EXPECT_FLOAT_EQ(pos[0], -1.0f);
  EXPECT_FLOAT_EQ(pos[1], -1.0f / 6);
  EXPECT_FLOAT_EQ(pos[2], 2.0f / 64);
  EXPECT_FLOAT_EQ(pos[3], 2.0f / (32 * 6));
  const std::vector<float> detail = Value("detailFade");
  // The fade begins 60 before the distance of 300, at 240, and its slope is -1 / 60.
  EXPECT_FLOAT_EQ(detail[0], 240.0f);
  EXPECT_FLOAT_EQ(detail[1], -1.0f / 60);
  // The view holds its left axis, so right is that axis negated.
  EXPECT_EQ(Value("viewRightWorld"), (std::vector<float>{0, -1, 0, 0}));
  EXPECT_EQ(Value("viewUpWorld"), (std::vector<float>{0, 0, 1, 0}));
}


TEST_F(ViewBindings, AtmosphereFogAndTheFogRotationRefresh) {
  kyFrameworkTestEnv cvars;
  cvars.Use(r_AtmospherePostprocess);
  cvars.Use(r_stuffFadeStart);
  cvars.Use(r_stuffFadeEnd);
  std::string text;
  for (const char* name : {"fogEyePrecalc", "fogDepths", "fogParams", "fogRotation_x", "fogRotation_z", "viewMovement",
                           "stuffParameters", "ambientScale"}) {
    text += std::string("renderBinding ") + name + " { vector { 7 } }\n";
  }
  Load(text, "fog.rprog");
  viewAtmosphere_t atmosphere;
  atmosphere.fogB = 100.0f;
  atmosphere.fogHeightOffset = 50.0f;
  atmosphere.fogNear = 10.0f;
  atmosphere.fogFar = 110.0f;
  atmosphere.fogRotation = 90.0f;
  atmosphere.ambientScale[0] = 2.0f;
  atmosphere.ambientScale[1] = 3.0f;
  viewDef_t view;
  // Both scales are divided by for pos2View, so they can't stay zero.
  view.projectionMatrix[0] = view.projectionMatrix[5] = 1.0f;
  view.atmosphere = &atmosphere;
  struct Case {
    float originZ, eyePrecalc;
  } cases[] = {{-150.0f, 1.0f}, {150.0f, 0.25f}};  // 100 below the offset: inside the fog; 200 above: two halvings
  for (const Case& c : cases) {
    view.renderView.origin[2] = c.originZ;
    RB_SetViewRenderBindings(&view);
    // The eye's height plus the offset counts: -150 + 50 = -100 is within the fog and gives 1,
    // while 150 + 50 = 200 is two steps of fogB above and gives 0.25.
    EXPECT_FLOAT_EQ(Value("fogEyePrecalc")[0], c.eyePrecalc) << c.originZ;
  }
  // Near and far are followed by 1 / (110 - 10) = 0.01 and -10 * 0.01 = -0.1, so that a depth
  // times the third plus the fourth runs from 0 to 1.
  EXPECT_EQ(Value("fogDepths"), (std::vector<float>{10, 110, 0.01f, -0.1f}));
  EXPECT_EQ(Value("ambientScale")[1], 2.0f);
  r_AtmospherePostprocess.SetBool(true);
  RB_SetViewRenderBindings(&view);
  EXPECT_EQ(Value("fogDepths"), (std::vector<float>{0, 0, 0, 0})) << "the post process fogs the whole view";

  // A rotation of 90 degrees turns the fog's x axis onto the world's; a space turned a quarter
  // about z sees it as its -y.
  zuDeclRenderBinding* rotationX = Binding("fogRotation_x");
  viewEntity_t space{};
  // Stored by columns: the space's x axis points along the world's y and its y axis along the
  // world's -x.
  const float turned[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  memcpy(space.modelMatrix, turned, sizeof(turned));
  rbState.drawnView = &view;
  rbState.currentSpace = &space;
  // Refresh works the value out again from rbState, so the view and the space have to be set
  // before it.
  rotationX->Refresh();
  const std::vector<float> x = Value("fogRotation_x");
  EXPECT_NEAR(x[0], 0.0f, 1e-6f);
  EXPECT_NEAR(x[1], -1.0f, 1e-6f);
  EXPECT_NEAR(x[2], 0.0f, 1e-6f);
  rbState.currentSpace = nullptr;
  rotationX->Refresh();
  EXPECT_NEAR(Value("fogRotation_x")[0], 1.0f, 1e-6f) << "in world space the world's x axis";
  // The view is a local variable, so the global pointer to it must not outlive the test.
  rbState.drawnView = nullptr;

  // Movement only in views of a world; the stuff fade from its two distances.
  view.atmosphere = nullptr;
  view.movement = kyVec3(0, 3, 4);
  view.renderView.axis[1][1] = 1.0f;  // left is +y, so right is -y
  view.renderView.axis[2][2] = 1.0f;
  // A marker is put in by hand, to show that the call leaves the binding alone rather than writing
  // zeros.
  Binding("viewMovement")->currentValue.vector[0] = 7.0f;
  RB_SetViewRenderBindings(&view);
  EXPECT_EQ(Value("viewMovement")[0], 7.0f) << "no world, no movement";
  view.renderWorld = reinterpret_cast<kyRenderWorldLocal*>(&space);  // only tested against null
  RB_SetViewRenderBindings(&view);
  // The movement (0, 3, 4) is measured along the view's axes: right is (0, -1, 0), giving -3, and
  // up is (0, 0, 1), giving 4.
  EXPECT_EQ(Value("viewMovement"), (std::vector<float>{-3, 4, 0, 0}));
  // The two fade cvars keep the values they have at the start. The third component is the first
  // times the second: 1500 / 1000 = 1.5.
  const std::vector<float> stuff = Value("stuffParameters");
  EXPECT_FLOAT_EQ(stuff[0], 1500.0f);
  EXPECT_FLOAT_EQ(stuff[1], 1.0f / 1000.0f);
  EXPECT_FLOAT_EQ(stuff[2], 1.5f);
  EXPECT_FLOAT_EQ(stuff[3], 1.0f);
}

}  // namespace
