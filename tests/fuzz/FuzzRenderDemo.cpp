// Fuzz entry for render-demo playback: the session's token loop over a demo stream from anyone,
// played into a render world as a playback plays it (the definitions, the models a demo defines,
// portal states and cube maps), with a render system that draws nothing. No stream may read
// outside a buffer, leak or fail other than with a recoverable error. Byte 0 set preloads the file.
#include <cstddef>
#include <cstdint>
#include <string>

#include "corelib/host/Common.h"
#include "framework/demo/DemoFile.h"
#include "framework/session/Session.h"
#include "renderer/Image.h"
#include "renderer/RenderWorld.h"
#include "renderer/system/RenderSystemLocal.h"
#include "renderer/world/RenderWorldLocal.h"
#include "tests/renderer/frontend/FrontEndTestEnv.h"
#include "tests/support/ModelReaderFuzzHost.h"
#include "tests/support/RenderDemoDecls.h"
#include "tests/support/TestDoubles.h"

extern kyCVar bse_enabled;

namespace {

kyModelReaderFuzzHost host;
kyRenderDemoDecls decls;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || !host.Begin(size)) return 0;
  // Effects play only while the effect system is on; skins, effects and cube maps are found by name.
  static kyFrontEndTestEnv env{{&bse_enabled}};
  bse_enabled.SetBool(true);
  common = &kyTestEnv::common;
  declManager = &decls;
  // Playback reads no session: the sound emitters a record names are found nowhere.
  gameSession = nullptr;
  imageManager = nullptr;
  kyTestEnv::cvars.SetCVarBool("com_compressDemos", false);
  kyTestEnv::cvars.SetCVarBool("com_preloadDemos", data[0] != 0);
  host.files.Clear();
  host.files.AddFile("demos/fuzz.demo", std::string(reinterpret_cast<const char*>(data + 1), size - 1));
  kyDemoFile demo;
  if (!demo.OpenForReading("demos/fuzz.demo")) {
    __builtin_trap();
  }
  {
    kyRenderWorldLocal world;
    renderView_t view = {};
    try {
      for (int records = 0; records < 65536; records++) {
        int token = DEMO_END;
        if (!demo.ReadInt(token) || token == DEMO_END) break;
        if (token != DEMO_RENDER) break;  // the session raises "Bad render demo token" here
        world.ProcessDemoCommand(&demo, &view, nullptr);
      }
    } catch (const kyException&) {
      // A bad demo ends its playback here.
    }
    // What the playback updated is taken into the world, as at a frame's end.
    renderSystemLocal.FlushPendingUpdates();
  }
  renderSystemLocal.FlushPendingUpdates();
  demo.Close();
  return 0;
}
