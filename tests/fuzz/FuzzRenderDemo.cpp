// Fuzz entry for render-demo playback: the session's token loop over a demo stream from anyone,
// render records played on a world and a render system that draw nothing. No stream may read
// outside a buffer or fail other than with a recoverable error. Byte 0 set preloads the file.
#include <cstddef>
#include <cstdint>
#include <string>

#include "corelib/Lib.h"
#include "corelib/host/Common.h"
#include "framework/demo/DemoFile.h"
#include "framework/session/Session.h"
#include "renderer/Image.h"
#include "renderer/RenderSystem.h"
#include "renderer/RenderWorld.h"
#include "renderer/world/RenderDemo.h"
#include "tests/support/MemoryFileSystem.h"
#include "tests/support/TestRenderSystem.h"
#include "tests/support/TestDoubles.h"

namespace {

kyTestRenderSystem render;

kyMemoryFileSystem files;

}  // namespace

// This program links no render system or session of its own.
kyRenderSystem* renderSystem = &render;
kySession* gameSession = nullptr;
const glDriverConfig_t* kyRenderSystem::GetConfig() const { return nullptr; }
kyImage* kyRenderSystem::ImageFromFile(const char*, imageParms_t) { return nullptr; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kyTestEnv::BindLibraryOnce(&files);
  kyTestEnv::Reset();
  if (size < 1 || size > (1 << 20)) {
    return 0;
  }
  kyTestEnv::cvars.SetCVarBool("com_compressDemos", false);
  kyTestEnv::cvars.SetCVarBool("com_preloadDemos", data[0] != 0);
  files.Clear();
  files.AddFile("demos/fuzz.demo", std::string(reinterpret_cast<const char*>(data + 1), size - 1));
  kyDemoFile demo;
  if (!demo.OpenForReading("demos/fuzz.demo")) {
    __builtin_trap();
  }
  kyTestRenderWorld world;
  renderView_t view = {};
  try {
    for (int records = 0; records < 65536; records++) {
      int token = DEMO_END;
      if (!demo.ReadInt(token) || token == DEMO_END) break;
      if (token != DEMO_RENDER) break;  // the session raises "Bad render demo token" here
      RD_ProcessDemoCommand(&demo, world, &view);
    }
  } catch (const kyException&) {
    // A bad demo ends its playback here.
  }
  demo.Close();
  return 0;
}
