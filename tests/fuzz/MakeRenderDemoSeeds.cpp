// Writes render demos for the seed corpus of fuzz_renderdemo with the render world's own writers: a
// model the demo defines, an entity showing it with a replacement material, a skin and four joints,
// a bare entity of the same model, a light with a material, an effect and an area's cube map. Each demo is played back
// into a fresh world first, and nothing is written unless every definition comes back.
// MakeRenderDemoSeeds DIR.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "corelib/host/Common.h"
#include "corelib/math/JointTransform.h"
#include "framework/demo/DemoFile.h"
#include "renderer/Image.h"
#include "renderer/ModelManager.h"
#include "renderer/model/RenderModelStatic.h"
#include "renderer/system/RenderSystemLocal.h"
#include "renderer/world/RenderDemo.h"
#include "renderer/world/RenderWorldLocal.h"
#include "tests/renderer/frontend/FrontEndTestEnv.h"
#include "tests/support/DemoTriangleModel.h"
#include "tests/support/MemoryFileSystem.h"
#include "tests/support/RenderDemoDecls.h"
#include "tests/support/SessionStub.h"
#include "tests/support/TestDoubles.h"

extern kyCVar bse_enabled;

namespace {

kyMemoryFileSystem files;
kyRenderDemoDecls decls;
kyRecordingSessionStub session;

const kyMaterial* Material(const char* name) {
  return decls.Find<kyMaterial>(kyRenderDemoDecls::MATERIAL, name);
}

// Records the demo's one frame into "demos/defs.demo" through the world's writers.
void Record(kyRenderWorldLocal& world) {
  kyRenderModelStatic model;
  kyDemoTriangleModel::Make(model, "models/demo/tri", Material("textures/tri"));
  kyJointMat joints[4];
  for (int j = 0; j < 4; j++)
    for (int k = 0; k < 12; k++) joints[j].mat[k] = static_cast<float>(j * 12 + k) * 0.5f;
  renderEntity_t full = {};
  full.model = &model;
  full.entityNumber = 77;
  full.bounds[1][0] = full.bounds[1][1] = 16, full.bounds[1][2] = 8;
  full.origin[0] = 10, full.origin[1] = 20, full.origin[2] = 30;
  full.axis[0][0] = full.axis[1][1] = full.axis[2][2] = 1;
  full.replacementMaterial = Material("textures/replace");
  full.skin = decls.Find<kyDeclSkin>(kyRenderDemoDecls::SKIN, "skins/red");
  for (int i = 0; i < 12; i++) full.shaderParms[i] = 0.25f * static_cast<float>(i);
  full.numJoints = 4;
  full.joints = joints;
  full.flags = 0x45;
  renderEntity_t bare = {};
  bare.model = &model;
  bare.axis[0][0] = bare.axis[1][1] = bare.axis[2][2] = 1;

  renderLight_t light = {};
  light.axis[0][0] = light.axis[1][1] = light.axis[2][2] = 1;
  light.origin[0] = 60, light.origin[1] = 50, light.origin[2] = 50;
  light.flags = LIGHTFLAG_POINT;
  light.radius[0] = light.radius[1] = light.radius[2] = 40;
  light.material = Material("lights/round");

  renderEffectParms_t effect = {};
  effect.effect = decls.Find<woDeclEffect>(kyRenderDemoDecls::EFFECT, "effects/spark");
  effect.origin[0] = 20, effect.origin[1] = 30, effect.origin[2] = 40;
  effect.axis[0][0] = effect.axis[1][1] = effect.axis[2][2] = 1;
  effect.options[1] = true;
  effect.effectKey = 321;

  kyDemoFile out;
  if (!out.OpenForWriting("demos/defs.demo")) return;
  session.demo = &out;
  session.world = &world;
  RD_WriteLoadMap(&out, "maps/test");
  model.WriteToDemoFile(&out);
  world.WriteUpdateEntityDef(40, full);
  world.WriteUpdateEntityDef(41, bare);
  world.WriteUpdateLightDef(0, light);
  world.WriteUpdateEffectDef(0, effect);
  RD_WriteAreaAmbientCubeMap(&out, 0, "env/sky");
  RD_WriteEndFrame(&out);
  session.demo = nullptr;
  session.world = nullptr;
  out.Close();
  model.PurgeModel();
}

// What playing the demo into a fresh world misses; "" when every definition came back.
std::string Missing() {
  kyRenderWorldLocal world;
  kyDemoFile in;
  if (!in.OpenForReading("demos/defs.demo")) return "the demo";
  renderView_t view = {};
  try {
    for (int token = DEMO_END; in.ReadInt(token) && token == DEMO_RENDER;) world.ProcessDemoCommand(&in, &view, nullptr);
  } catch (const kyException& e) {
    return e.GetError();
  }
  renderSystemLocal.FlushPendingUpdates();
  const kyRenderEntityLocal* full = world.EntityDef(40);
  if (!full || !full->record.model || strcmp(full->record.model->Name(), "models/demo/tri") != 0) return "entity 40";
  if (full->record.numJoints != 4 || !full->record.skin || !full->record.replacementMaterial) return "entity 40's parts";
  if (!world.EntityDef(41)) return "entity 41";
  const kyRenderLightLocal* light = world.LightDef(0);
  if (!light || !light->record.material) return "light 0";
  const woRenderEffectLocal* effect = world.EffectDef(0);
  if (!effect || !effect->record.effect) return "effect 0";
  return "";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: MakeRenderDemoSeeds DIR\n");
    return 2;
  }
  kyTestEnv::BindLibraryOnce(&files);
  kyTestEnv::Reset();
  // Effects play only while the effect system is on.
  kyFrontEndTestEnv env{{&bse_enabled}};
  bse_enabled.SetBool(true);
  common = &kyTestEnv::common;
  fileSystem = &files;
  declManager = &decls;
  imageManager = nullptr;
  gameSession = &session;
  kyTestEnv::cvars.SetCVarBool("com_compressDemos", false);
  kyTestEnv::cvars.SetCVarBool("com_preloadDemos", false);
  {
    kyRenderWorldLocal world;
    world.SetupDefaultWorld();
    Record(world);
  }
  renderSystemLocal.FlushPendingUpdates();
  const std::string missing = Missing();
  renderSystemLocal.FlushPendingUpdates();
  const std::string* bytes = files.Find("demos/defs.demo");
  if (!bytes || !missing.empty()) {
    std::fprintf(stderr, "MakeRenderDemoSeeds: the recording does not play back: %s\n", missing.c_str());
    return 1;
  }
  std::error_code failed;
  std::filesystem::create_directories(argv[1], failed);
  // Byte 0 of a seed preloads the file or not.
  std::ofstream(std::string(argv[1]) + "/defs_written", std::ios::binary) << '\0' << *bytes;
  std::ofstream(std::string(argv[1]) + "/defs_written_preloaded", std::ios::binary) << '\1' << *bytes;
  return 0;
}
