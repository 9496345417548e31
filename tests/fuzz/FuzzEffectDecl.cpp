// Fuzz entry for effect declarations: the input is an effects file; every effect in it is parsed
// (segments, particle templates, spawn domains, envelopes), run as an effect for a few services
// and drawn into its model from a view, then freed again. Tables, materials,
// sounds and nested effects come from the declaration manager over memory files, models from
// static models built here.
#include <cstddef>
#include <cstdint>
#include <string>

#include "effects/BSE.h"
#include "effects/BSEManagerLocal.h"
#include "effects/DeclEffect.h"
#include "renderer/RenderEffect.h"
#include "renderer/model/RenderModel.h"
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

// Plays the effect (looping or not, with an end origin), services it over a second of game time
// and draws it twice, then frees it.
void RunEffect(const woDeclEffect* effect, bool loop) {
  woRenderEffectLocal def;
  def.index = 0;
  def.record.effect = effect;
  for (int i = 0; i < 3; i++) {
    def.record.axis[i][i] = 1.0f;
    def.record.values[REFV_END_ORIGIN + i] = 100.0f * static_cast<float>(i + 1);
    def.record.values[REFV_GRAVITY + i] = i == 2 ? -400.0f : 0.0f;
    def.record.values[REFV_WIND + i] = 10.0f;
  }
  def.record.values[REFV_ATTENUATION_SCALE] = 1.0f;
  def.record.options[REFO_LOOP] = loop;
  def.record.options[REFO_HAS_END_ORIGIN] = true;
  for (int i = 0; i < 5; i++) def.record.shaderParms[i] = 1.0f;
  if (!bseManagerLocal.PlayEffect(&def, 0.0f)) return;
  renderView_t view = {};
  view.origin[0] = 200.0f;
  view.axis[0][0] = -1.0f;
  view.axis[1][1] = 1.0f;
  view.axis[2][2] = 1.0f;
  for (int frame = 1; frame <= 8; frame++) {
    const float t = static_cast<float>(frame) * 0.125f;
    def.time = frame * 125;
    bool update = false;
    const bool finished = bseManagerLocal.ServiceEffect(&def, t, update);
    if (frame % 4 == 0) {
      kyRenderModel* model = def.instance->Render(def.effectModel, def.record, view, t);
      if (model != def.effectModel) {
        delete def.effectModel;
        def.effectModel = model;
      }
    }
    if (finished) break;
  }
  bseManagerLocal.FreeEffect(&def);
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
      RunEffect(effect, false);
      RunEffect(effect, true);
    });
  }
  files.Stop();
  bseManagerLocal.Shutdown();
  renderModelManager = savedModels;
  return 0;
}
