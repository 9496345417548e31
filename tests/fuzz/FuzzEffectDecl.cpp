// Fuzz entry for effect declarations: the input is an effects file; every effect in it is parsed
// (segments, particle templates, spawn domains, envelopes) and freed again. Tables, materials,
// sounds and nested effects come from the declaration manager over memory files, models from a
// double holding a small model, an empty one and one too large for a particle.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "effects/BSEManagerLocal.h"
#include "effects/DeclEffect.h"
#include "renderer/ModelManager.h"
#include "renderer/model/ModelPacking.h"
#include "renderer/model/RenderModelStatic.h"
#include "renderer/trisurf/TriSurface.h"
#include "tests/support/DeclMemoryFiles.h"

namespace {

class kyFuzzModels : public kyRenderModelManager {
public:
  kyFuzzModels() {
    Add("_default", 1, 3);
    Add("crate", 12, 36);
    Add("huge", 70000, 3);
    Add("empty", 0, 0);
  }
  void WritePrecacheCommands(kyFile*) override {}
  kyRenderModel* FindModel(const char* name) override {
    auto found = models.find(name);
    return found != models.end() ? found->second.get() : models["empty"].get();
  }

private:
  void Add(const char* name, int numVerts, int numIndexes) {
    auto model = std::make_unique<kyRenderModelStatic>();
    model->InitEmpty(name);
    if (numVerts > 0) {
      triSurface_t* tri = R_AddModelSurface(model.get(), 0, nullptr, numVerts, numIndexes);
      for (int v = 0; v < numVerts; ++v) {
        tri->verts[v] = kyDrawVert{};
        tri->verts[v].position.Set(static_cast<float>(v % 3), static_cast<float>(v % 5), static_cast<float>(v % 7));
        tri->bounds.AddPoint(tri->verts[v].position);
      }
      for (int i = 0; i < numIndexes; ++i) {
        tri->indexes[i] = static_cast<uint16_t>(i % numVerts);
      }
    }
    models[name] = std::move(model);
  }
  std::map<std::string, std::unique_ptr<kyRenderModelStatic>> models;
};

const char* const support =
    "table linear { clamp { 0, 1 } }\ntable halfsintable { { 0, 1, 0 } }\ntable ramp { { 0, 0.5, 1 } }\n"
    "effect nested { spawner s { sprite { } } }\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static kyFuzzModels models;
  kyDeclMemoryFiles& files = kyDeclMemoryFiles::Start();
  kyRenderModelManager* savedModels = renderModelManager;
  renderModelManager = &models;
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
