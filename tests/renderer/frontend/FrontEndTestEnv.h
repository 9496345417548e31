// What the front-end tests stand on: the real cvar and command systems, and the recording common
// so errors and fatal errors throw instead of ending the program.
#pragma once

#include <initializer_list>
#include <memory>

#include "corelib/host/Common.h"
#include "renderer/backend/DrawView.h"
#include "renderer/frontend/MainView.h"
#include "renderer/system/RenderSystemLocal.h"
#include "tests/framework/FrameworkTestEnv.h"
#include "tests/support/TestDoubles.h"

class kyFrontEndTestEnv {
public:
  explicit kyFrontEndTestEnv(std::initializer_list<kyCVar*> cvars = {}) : savedCommon(common) {
    for (kyCVar* cvar : cvars) {
      env.Use(*cvar);
    }
    common = &kyTestEnv::common;
    kyTestEnv::common.Clear();
  }
  ~kyFrontEndTestEnv() { common = savedCommon; }
  kyFrontEndTestEnv(const kyFrontEndTestEnv&) = delete;
  kyFrontEndTestEnv& operator=(const kyFrontEndTestEnv&) = delete;

  kyFrameworkTestEnv env;
  kyRecordingCommon& recorded = kyTestEnv::common;

private:
  kyCommon* savedCommon;
};

// A 90 x 90 degree view of 480 x 480 pixels of the world from the point looking down +x, with a new
// view count, made the current view.
inline std::unique_ptr<viewDef_t> R_TestView(kyRenderWorldLocal* world, const kyVec3& origin, int number = 1) {
  auto view = std::make_unique<viewDef_t>();
  renderView_t& r = view->renderView;
  r.viewId = static_cast<uint16_t>(number);
  r.width = r.height = 480;
  r.fovX = r.fovY = 90.0f;
  r.axis[0][0] = r.axis[1][1] = r.axis[2][2] = 1.0f;
  for (int k = 0; k < 3; k++) r.origin[k] = origin[k];
  view->viewport = kyScreenRect{0, 0, 479, 479, 0.0f, 1.0f};
  view->scissor = view->viewport;
  view->renderWorld = world;
  view->viewOrigin = view->initialViewAreaOrigin = origin;
  R_BuildViewMatrices(view.get(), false);
  R_SetupViewFrustum(view.get());
  renderSystemLocal.viewCount++;
  R_SetCurrentView(view.get());
  return view;
}
