// Fuzz entry for effect declarations: the input is an effects file; every effect in it is parsed
// (segments, particle templates, spawn domains, envelopes) and freed again. Tables, materials,
// sounds and nested effects come from the declaration manager over memory files, models from
// static models built here.
#include <cstddef>
#include <cstdint>
#include <string>

#include "effects/BSEManagerLocal.h"
#include "effects/DeclEffect.h"
#include "tests/support/DeclMemoryFiles.h"
#include "tests/support/TestModels.h"

namespace {

// A small model, one too large for a particle, one without surfaces and the default model.
kyTestModels& Models() {
  static kyTestModels models = [] {
    kyTestModels m;
    m.Add("_default", {1});
    m.Add("crate", {4, 8});
    m.Add("empty", {});
    kyTestModels::AddSurface(m.Add("huge", {}), 0, 70000, 3);
    return m;
  }();
  return models;
}

const char* const support =
    "table linear { clamp { 0, 1 } }\ntable halfsintable { { 0, 1, 0 } }\ntable ramp { { 0, 0.5, 1 } }\n"
    "effect nested { spawner s { sprite { } } }\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kyDeclMemoryFiles& files = kyDeclMemoryFiles::Start();
  kyRenderModelManager* savedModels = renderModelManager;
  renderModelManager = &Models();
  bseManagerLocal.Init();
  files.AddFile("effects/support.effect", support);
  files.AddFile("effects/fuzz.effect", std::string(reinterpret_cast<const char*>(data), size));
  files.LoadAndParse("effects/support.effect");
  files.LoadAndParse("effects/fuzz.effect");
  const int type = declManager->GetDeclTypeHandles().effect;
  for (int i = 0; i < declManager->GetNumDecls(type); i++) {
    files.Guard([&] {
      auto* effect = static_cast<woDeclEffect*>(declManager->DeclByIndex(type, i, true));
      effect->EstimateCost(10, -1);
      for (int s = 0; s < effect->NumSegments(); s++) {
        effect->GetSegment(s).GetExtent();
      }
    });
  }
  files.Stop();
  bseManagerLocal.Shutdown();
  renderModelManager = savedModels;
  return 0;
}
