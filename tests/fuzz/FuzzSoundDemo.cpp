// Fuzz entry for the sound records of render demos: a stream from anyone played on a sound world
// without a back end. Emitter numbers, shader names and parameter fields all come from the
// stream; none may read outside a buffer or fail other than with a recoverable error.
#include <cstddef>
#include <cstdint>
#include <string>

#include "framework/demo/DemoFile.h"
#include "sound/SoundWorldLocal.h"
#include "tests/support/DeclMemoryFiles.h"
#include "tests/support/TestDoubles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static kyDeclMemoryFiles files;
  if (size > (1 << 20)) {
    return 0;
  }
  files.Clear();
  kyDeclMemoryFiles::Restart(files);
  kyTestEnv::cvars.SetCVarBool("com_compressDemos", false);
  kyTestEnv::cvars.SetCVarBool("r_showDemo", true);
  files.AddFile("sounds/tone.sndshd", "sound test/tone { looping }\n");
  files.LoadAndParse("sounds/tone.sndshd");
  files.AddFile("demos/fuzz.demo", std::string(reinterpret_cast<const char*>(data), size));
  files.Guard([] {
    kyDemoFile demo;
    if (!demo.OpenForReading("demos/fuzz.demo")) {
      return;
    }
    kySoundWorldLocal world;
    world.Init(nullptr);
    for (int records = 0; records < 4096; records++) {
      int token = 0;
      if (!demo.ReadInt(token) || token != DEMO_SOUND) {
        break;
      }
      world.ProcessDemoCommand(&demo);
    }
  });
  files.Stop();
  return 0;
}
