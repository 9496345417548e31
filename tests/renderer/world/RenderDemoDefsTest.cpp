// Render demos of a world's definitions: a recording played into a fresh world gives back the same
// entities, lights, effects, portal states, cube maps and views; which definitions are written
// when; and hostile definition records ending the playback with a named error.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "corelib/Lib.h"
#include "corelib/math/JointTransform.h"
#include "effects/DeclEffect.h"
#include "framework/decls/types/DeclAmbientCubeMap.h"
#include "framework/decls/types/DeclSkin.h"
#include "framework/demo/DemoFile.h"
#include "renderer/Image.h"
#include "renderer/ModelManager.h"
#include "renderer/frontend/EntitySurfaces.h"
#include "renderer/frontend/FrameMemory.h"
#include "renderer/frontend/ViewRecords.h"
#include "renderer/model/RenderModel.h"
#include "renderer/model/RenderModelStatic.h"
#include "renderer/system/RenderCVars.h"
#include "renderer/system/RenderSystemLocal.h"
#include "renderer/world/RenderDemo.h"
#include "renderer/world/RenderWorldLocal.h"
#include "tests/renderer/frontend/FrontEndTestEnv.h"
#include "tests/renderer/world/AreaMaps.h"
#include "tests/support/DemoTriangleModel.h"
#include "tests/support/RenderDemoDecls.h"
#include "tests/support/SessionStub.h"
#include "tests/support/TestMaterial.h"

// Records a map world's definitions into demo files and plays those files back through
// ProcessDemoCommand, then compares records field by field or the text printed while r_showDemo is
// on. The fixture puts a stub session and a stub decl manager behind the engine's globals.
// Recording needs the session to name both the world and the open demo file, so tests set
// session.demo before drawing and clear it before closing the file. Added or changed definitions
// are flushed before they are drawn, and playback flushes again before its results are read.
extern kyCVar bse_enabled;

namespace {

// Gives decl pointers a printable name, so that a null one compares as "(none)" instead of being
// dereferenced.
const char* NameOf(const kyDecl* d) { return d ? d->GetName() : "(none)"; }

// Shared state of the tests: the base class supplies the world, the file store and the captured
// console text; this class adds the recording session and the decls that names in a demo resolve
// to.
class RenderDemoDefs : public kyMapWorldTest {
protected:
  void SetUp() override {
    kyMapWorldTest::SetUp();
    R_InitFrameData();
    env.env.Use(r_showDemo);
    // The globals are saved before they are pointed at members of this fixture; TearDown must put
    // them back, as the members die with the fixture.
    savedSession = gameSession;
    gameSession = &session;
    savedDecls = declManager;
    declManager = &decls;
    bse_enabled.SetBool(true);
    kyTestEnv::cvars.SetCVarBool("com_compressDemos", false);
    kyTestEnv::cvars.SetCVarBool("com_preloadDemos", false);
    // Three areas in a row; portal 1 is closed before the recording starts.
    files.Put("maps/d.procb", kySlabMap({PORTAL_VIS, PORTAL_VIS}).bin, 1);
    ASSERT_TRUE(world->InitFromMap("maps/d"));
    // The session compares as recording this world only while the pointer is set; tests clear it
    // to make a world an unrecorded one.
    session.world = world.get();
  }
  void TearDown() override {
    // The base class goes first, while the stub session and decls are still installed, so that
    // anything it releases still sees the objects it was built with.
    kyMapWorldTest::TearDown();
    R_ShutdownFrameData();
    gameSession = savedSession;
    declManager = savedDecls;
  }

  // The render world reads the variable, the stream's own records read it by name.
  void ShowDemo(bool on) {
    r_showDemo.SetInteger(on ? 1 : 0);
    kyTestEnv::cvars.SetCVarBool("r_showDemo", on);
  }
  // The static cast relies on the MATERIAL type number; it would not notice a decl of another
  // class.
  const kyMaterial* Material(const char* name) {
    return static_cast<const kyMaterial*>(decls.FindType(kyRenderDemoDecls::MATERIAL, name, true));
  }
  // The dynamic cast gives null when the decl found under the type number is not a T.
  template <typename T>
  const T* Decl(int type, const char* name) {
    return dynamic_cast<const T*>(decls.FindType(type, name, true));
  }

  // A view holding the given defs (in place of the front end's flow), drawn by WriteVisibleDefs.
  void DrawView(const std::vector<kyRenderEntityLocal*>& entities, const std::vector<kyRenderLightLocal*>& lights,
                const std::vector<woRenderEffectLocal*>& effects) {
    std::unique_ptr<viewDef_t> view = R_TestView(world.get(), kyVec3(50, 50, 50));
    // Both vectors get their full size up front, because the view's lists hold the addresses of
    // their elements and a later growth would move them.
    std::vector<viewEntity_t> ents(entities.size());
    std::vector<viewLight_t> lts(lights.size());
    for (size_t i = 0; i < entities.size(); i++) {
      ents[i] = viewEntity_t{};
      ents[i].entityDef = entities[i];
      // Each element is put at the head, so the list runs opposite to the argument: {full, bare}
      // is walked as bare, then full.
      ents[i].next = view->viewEntitys;
      view->viewEntitys = &ents[i];
    }
    for (size_t i = 0; i < lights.size(); i++) {
      lts[i] = viewLight_t{};
      lts[i].lightDef = lights[i];
      lts[i].next = view->viewLights;
      view->viewLights = &lts[i];
    }
    // Effects are handed over without naming a view, so this has to happen while the view made
    // above is still the current one.
    for (woRenderEffectLocal* e : effects) R_ViewEntityForEffect(e);
    world->WriteVisibleDefs(view.get());
    // The view is freed on return, so the current view pointer must not outlive this call.
    R_SetCurrentView(nullptr);
  }

  // Plays the file into the world until its end; the views in place at each frame end.
  std::vector<renderView_t> Play(kyRenderWorldLocal& into, const char* name) {
    kyDemoFile in;
    EXPECT_TRUE(in.OpenForReading(name));
    std::vector<renderView_t> frames;
    // One view is kept across all records: what a view record fills in stays there until the
    // command that ends the frame returns true and the copy is taken.
    renderView_t view = {};
    // Stops when no further word can be read or when the channel word is anything but DEMO_RENDER.
    // An error thrown by a command leaves the loop and skips the flush below.
    for (int token = DEMO_END; in.ReadInt(token) && token == DEMO_RENDER;) {
      if (into.ProcessDemoCommand(&in, &view, nullptr)) frames.push_back(view);
    }
    renderSystemLocal.FlushPendingUpdates();
    return frames;
  }

  // Returns the text of a thrown kyException, or an empty string when fn ends normally. Exceptions
  // of other types pass through and fail the test.
  std::string ErrorOf(const std::function<void()>& fn) {
    try {
      fn();
    } catch (const kyException& e) {
      return e.GetError();
    }
    return "";
  }

  // The error that playing a stream of one render record ends with, written by fn after the
  // channel and command words.
  std::string PlayError(int command, const std::function<void(kyDemoFile&)>& fn) {
    {
      kyDemoFile out;
      EXPECT_TRUE(out.OpenForWriting("demos/bad.demo"));
      out.WriteInt(DEMO_RENDER);
      out.WriteInt(command);
      fn(out);
      out.Close();
    }
    auto fresh = std::make_unique<kyRenderWorldLocal>();
    // The session names no world while the bad stream plays, and the pointer stays null for the
    // rest of the test.
    session.world = nullptr;
    std::string error = ErrorOf([&] { Play(*fresh, "demos/bad.demo"); });
    fresh.reset();
    // Play's own flush is skipped when the record throws, so whatever the partly played world
    // queued is flushed here, after the world is gone.
    renderSystemLocal.FlushPendingUpdates();
    return error;
  }

  // Tests write its demo and world members directly to switch recording on and off.
  kyRecordingSessionStub session;
  kySession* savedSession = nullptr;
  kyRenderDemoDecls decls;
  kyDeclManager* savedDecls = nullptr;
};

TEST_F(RenderDemoDefs, ARecordingPlaysIntoAFreshWorldWithTheSameDefinitionsPortalsCubeMapAndViews) {
  world->SetPortalState(1, PS_BLOCK_VIEW);
  world->SetAreaAmbientCubeMap(2, Decl<zuDeclAmbientCubeMap>(kyRenderDemoDecls::CUBEMAP, "env/sky"));
  // Counted before the game adds anything; the first game handle is expected to equal this number.
  const int areaEntities = world->EntityDefs().Num();

  kyJointMat joints[4];
  // Every one of the 48 values is different, from 0 to 23.5 in steps of a half, so a swapped or
  // shifted matrix element shows up. Halves are exact in a float.
  for (int j = 0; j < 4; j++)
    for (int k = 0; k < 12; k++) joints[j].mat[k] = static_cast<float>(j * 12 + k) * 0.5f;
  // Nearly every field gets a value of its own that is not zero, so a field left out of the
  // record, or read in the wrong order, cannot match by accident. Fields left at zero, such as
  // auxMaterial and callback, are checked to come back null.
  renderEntity_t full = {};
  full.model = renderModelManager->CheckModel("_area1");
  ASSERT_NE(full.model, nullptr);
  full.entityNumber = 77;
  full.bounds[0][0] = -8, full.bounds[1][0] = 8, full.bounds[1][2] = 30;
  for (int i = 0; i < 5; i++) full.viewFilters[i] = static_cast<uint16_t>(i + 2);
  full.origin[0] = 150, full.origin[1] = 40, full.origin[2] = 12;
  // A quarter turn about z, with rows (0,1,0), (-1,0,0) and (0,0,1). Unlike the identity it
  // differs from its transpose, so swapped rows and columns are noticed.
  full.axis[0][1] = 1, full.axis[1][0] = -1, full.axis[2][2] = 1;
  full.replacementMaterial = Material("textures/replace");
  full.skin = Decl<kyDeclSkin>(kyRenderDemoDecls::SKIN, "skins/red");
  for (int i = 0; i < 12; i++) full.shaderParms[i] = 0.25f * i;
  full.reserved1 = 5;
  // Must match the length of the joints array above, since the pointer alone does not tell how
  // many matrices follow.
  full.numJoints = 4;
  full.joints = joints;
  full.reserved2 = 2.5f;
  full.flags = 0x45;
  full.maxVisibleDistance = 4000;
  full.surfaceMask[0] = 0xdeadbeef, full.surfaceMask[1] = 0x12;
  // The counterpart with no material, skin or joints: its null pointers have to survive the round
  // trip. The axis is set by hand because zero initialisation leaves a zero matrix, not the
  // identity.
  renderEntity_t bare = {};
  bare.model = renderModelManager->CheckModel("_area0");
  bare.axis[0][0] = bare.axis[1][1] = bare.axis[2][2] = 1;

  renderLight_t light = {};
  light.axis[0][0] = light.axis[1][1] = light.axis[2][2] = 1;
  light.origin[0] = 60, light.origin[1] = 50, light.origin[2] = 50;
  light.hideInViewId = 9, light.onlyInViewId = 3;
  light.flags = LIGHTFLAG_POINT | LIGHTFLAG_NO_SHADOWS;
  light.radius[0] = light.radius[1] = light.radius[2] = 40;
  light.lightNumber = 12;
  light.reserved2 = -4;
  light.material = Material("lights/round");
  for (int i = 0; i < 12; i++) light.shaderParms[i] = 1.0f - 0.05f * i;

  renderEffectParms_t effect = {};
  effect.effect = Decl<woDeclEffect>(kyRenderDemoDecls::EFFECT, "effects/spark");
  effect.viewFilters[0] = 4, effect.viewFilters[1] = 6;
  effect.reserved1 = 3;
  effect.origin[0] = 20, effect.origin[1] = 30, effect.origin[2] = 40;
  effect.axis[0][0] = effect.axis[1][1] = effect.axis[2][2] = 1;
  for (int i = 0; i < 13; i++) effect.values[i] = 1.5f * i;
  // Only the second option is set, so exchanging it with the first would be caught by the two
  // checks at the end.
  effect.options[1] = true;
  effect.effectKey = 321;
  effect.floatKey = 0.75f;
  effect.shaderParms[4] = 2.0f;

  const int fullHandle = world->AddEntityDef(&full);
  const int bareHandle = world->AddEntityDef(&bare);
  const int lightHandle = world->AddLightDef(&light);
  const int effectHandle = world->AddEffectDef(&effect, 100);
  // The handle is used as an index below, so a refused effect has to stop the test here.
  ASSERT_GE(effectHandle, 0);
  // The additions have to be carried out before the definitions are looked up and drawn.
  renderSystemLocal.FlushPendingUpdates();

  ShowDemo(true);
  env.recorded.printed.clear();
  kyDemoFile out;
  ASSERT_TRUE(out.OpenForWriting("demos/defs.demo"));
  session.demo = &out;
  // Portal 1 and the cube map were set before this point, so playback can know them only from what
  // the start of a recording writes.
  world->StartWritingDemo(&out);
  kyRenderEntityLocal* fullDef = world->EntityDef(fullHandle);
  kyRenderEntityLocal* bareDef = world->EntityDef(bareHandle);
  kyRenderLightLocal* lightDef = world->LightDef(lightHandle);
  woRenderEffectLocal* effectDef = world->EffectDef(effectHandle);
  std::vector<renderView_t> views(3);
  // The views differ per frame: ids 1, 2, 3, times 1000, 1016, 1032 and x origins 0, 10, 20. Each
  // also sets a different global shader parm, and only the last has an override material.
  for (int frame = 0; frame < 3; frame++) {
    views[frame] = renderView_t{};
    views[frame].viewId = static_cast<uint16_t>(frame + 1);
    views[frame].width = 640, views[frame].height = 480;
    views[frame].fovX = views[frame].fovY = 90.0f;
    views[frame].origin[0] = 10.0f * frame;
    views[frame].axis[0][0] = views[frame].axis[1][1] = views[frame].axis[2][2] = 1;
    views[frame].time = 1000 + 16 * frame;
    views[frame].flags = static_cast<uint8_t>(frame);
    views[frame].globalShaderParms[frame] = 0.5f;
    if (frame == 2) views[frame].overrideMaterial = Material("textures/override");
    // Definitions go first, then the view, then the frame end, which is the record that makes Play
    // keep a view.
    DrawView({fullDef, bareDef}, {lightDef}, {effectDef});
    world->WriteRenderView(views[frame]);
    RD_WriteEndFrame(&out);
  }
  // Cleared before the file closes, so that nothing done later is written to a closed demo.
  session.demo = nullptr;
  out.Close();
  const std::string written = env.recorded.printed;
  EXPECT_NE(written.find("write DC_UPDATE_ENTITYDEF: " + std::to_string(fullHandle) + " = _area1\n"), std::string::npos)
      << written;

  // The recording world goes before the playback loads the same map.
  world.reset();
  renderSystemLocal.FlushPendingUpdates();
  world = std::make_unique<kyRenderWorldLocal>();
  // The search below is for text that a "write DC_UPDATE_ENTITYDEF" line contains as well; without
  // clearing, the lines of the recording would satisfy it.
  env.recorded.printed.clear();
  const std::vector<renderView_t> played = Play(*world, "demos/defs.demo");
  const std::string playback = env.recorded.printed;
  EXPECT_NE(playback.find("DC_UPDATE_ENTITYDEF: " + std::to_string(fullHandle) + " = _area1\n"), std::string::npos)
      << playback;
  // Playing a demo must not record it again.
  EXPECT_EQ(playback.find("write "), std::string::npos);

  // The new world was never given a map by this test, so the name can only come from the demo's
  // map record.
  EXPECT_STREQ(world->GetMapName(), "maps/d");
  EXPECT_EQ(world->GetPortalState(1), PS_BLOCK_VIEW);
  // An open portal has no record of its own, and area 0 was given no cube map; both must be at
  // their defaults after playback.
  EXPECT_EQ(world->GetPortalState(2), 0);
  EXPECT_STREQ(NameOf(world->GetAreaAmbientCubeMap(2)), "env/sky");
  EXPECT_EQ(world->GetAreaAmbientCubeMap(0), nullptr);

  ASSERT_EQ(played.size(), 3u);
  for (int frame = 0; frame < 3; frame++) {
    const renderView_t& p = played[frame];
    const renderView_t& v = views[frame];
    EXPECT_EQ(p.viewId, v.viewId);
    EXPECT_EQ(p.time, v.time);
    EXPECT_EQ(p.origin[0], v.origin[0]);
    EXPECT_EQ(p.flags, v.flags);
    EXPECT_EQ(p.globalShaderParms[frame], 0.5f);
    EXPECT_STREQ(NameOf(p.overrideMaterial), frame == 2 ? "textures/override" : "(none)");
  }

  // Handles are kept by the recording, so the list must reach past the last one used before it is
  // indexed.
  ASSERT_GT(world->EntityDefs().Num(), bareHandle);
  EXPECT_EQ(fullHandle, areaEntities) << "the game's first entity follows the area entities";
  const renderEntity_t* e = world->GetRenderEntity(fullHandle);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->model, renderModelManager->CheckModel("_area1")) << "found again by name";
  EXPECT_EQ(e->entityNumber, 77);
  EXPECT_EQ(std::memcmp(e->bounds, full.bounds, sizeof(full.bounds)), 0);
  EXPECT_EQ(std::memcmp(e->viewFilters, full.viewFilters, sizeof(full.viewFilters)), 0);
  EXPECT_EQ(std::memcmp(e->origin, full.origin, sizeof(full.origin)), 0);
  EXPECT_EQ(std::memcmp(e->axis, full.axis, sizeof(full.axis)), 0);
  EXPECT_STREQ(NameOf(e->replacementMaterial), "textures/replace");
  EXPECT_EQ(e->auxMaterial, nullptr);
  EXPECT_STREQ(NameOf(e->skin), "skins/red");
  EXPECT_EQ(e->soundEmitter, nullptr);
  EXPECT_EQ(e->callback, nullptr);
  EXPECT_EQ(std::memcmp(e->shaderParms, full.shaderParms, sizeof(full.shaderParms)), 0);
  EXPECT_EQ(e->reserved1, 5);
  EXPECT_EQ(e->reserved2, 2.5f);
  EXPECT_EQ(e->flags, 0x45);
  EXPECT_EQ(e->maxVisibleDistance, 4000);
  // Has its top bit set, so the comparison is made unsigned.
  EXPECT_EQ(e->surfaceMask[0], 0xdeadbeefu);
  EXPECT_EQ(e->surfaceMask[1], 0x12u);
  ASSERT_EQ(e->numJoints, 4);
  ASSERT_NE(e->joints, nullptr);
  // Aligned SIMD loads need a 16 byte boundary, so the matrices read from the stream may not start
  // at just any address.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(e->joints) % 16, 0u);
  EXPECT_EQ(std::memcmp(e->joints, joints, sizeof(joints)), 0);
  const renderEntity_t* b = world->GetRenderEntity(bareHandle);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->model, renderModelManager->CheckModel("_area0"));
  EXPECT_EQ(b->replacementMaterial, nullptr);
  EXPECT_EQ(b->skin, nullptr);
  EXPECT_EQ(b->joints, nullptr);

  const renderLight_t* l = world->GetRenderLight(lightHandle);
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(std::memcmp(l->axis, light.axis, sizeof(light.axis)), 0);
  EXPECT_EQ(std::memcmp(l->origin, light.origin, sizeof(light.origin)), 0);
  EXPECT_EQ(l->hideInViewId, 9);
  EXPECT_EQ(l->onlyInViewId, 3);
  // Masked because the world may hold bits of its own in the same word; only the game's bits have
  // to match.
  EXPECT_EQ(l->flags & LIGHTFLAG_GAME_BITS, light.flags);
  EXPECT_EQ(std::memcmp(l->radius, light.radius, sizeof(light.radius)), 0);
  EXPECT_EQ(l->lightNumber, 12);
  EXPECT_EQ(l->reserved2, -4);
  EXPECT_STREQ(NameOf(l->material), "lights/round");
  EXPECT_EQ(std::memcmp(l->shaderParms, light.shaderParms, sizeof(light.shaderParms)), 0);
  EXPECT_EQ(l->areaShadowModel, nullptr);

  const woRenderEffectLocal* f = world->EffectDef(effectHandle);
  ASSERT_NE(f, nullptr);
  EXPECT_STREQ(NameOf(f->record.effect), "effects/spark");
  EXPECT_EQ(f->record.viewFilters[1], 6);
  EXPECT_EQ(f->record.reserved1, 3);
  EXPECT_EQ(std::memcmp(f->record.origin, effect.origin, sizeof(effect.origin)), 0);
  EXPECT_EQ(std::memcmp(f->record.values, effect.values, sizeof(effect.values)), 0);
  // Checks the unset option as well as the set one, so filling both would fail.
  EXPECT_FALSE(f->record.options[0]);
  EXPECT_TRUE(f->record.options[1]);
  EXPECT_EQ(f->record.effectKey, 321);
  EXPECT_EQ(f->record.floatKey, 0.75f);
  EXPECT_EQ(f->record.shaderParms[4], 2.0f);
  ShowDemo(false);
}

TEST_F(RenderDemoDefs, ADefinitionIsWrittenOnceInTheFirstFrameThatDrawsItAndAgainAfterItChanges) {
  renderEntity_t e = {};
  e.model = renderModelManager->CheckModel("_area0");
  e.axis[0][0] = e.axis[1][1] = e.axis[2][2] = 1;
  const int handle = world->AddEntityDef(&e);
  renderSystemLocal.FlushPendingUpdates();
  ShowDemo(true);
  kyDemoFile out;
  ASSERT_TRUE(out.OpenForWriting("demos/once.demo"));
  session.demo = &out;
  world->StartWritingDemo(&out);
  // Counts the write lines for this handle and empties the captured text, so each call reports
  // only what was printed since the one before.
  auto updates = [&] {
    const std::string text = env.recorded.printed;
    env.recorded.printed.clear();
    const std::string line = "write DC_UPDATE_ENTITYDEF: " + std::to_string(handle) + " = _area0\n";
    int n = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) n++;
    return n;
  };
  env.recorded.printed.clear();
  kyRenderEntityLocal* def = world->EntityDef(handle);
  EXPECT_EQ(updates(), 0) << "not drawn yet";
  DrawView({def}, {}, {});
  EXPECT_EQ(updates(), 1);
  // Two draws follow before the next count, one with nothing touched and one after an update with
  // an equal record; the expected 0 covers both.
  DrawView({def}, {}, {});
  // The game passing the same record again is no change.
  world->UpdateEntityDef(handle, &e);
  renderSystemLocal.FlushPendingUpdates();
  DrawView({def}, {}, {});
  EXPECT_EQ(updates(), 0);
  // Moving the origin makes the record differ from the one already written, so the next draw has
  // to write it once more.
  e.origin[0] = 40;
  world->UpdateEntityDef(handle, &e);
  renderSystemLocal.FlushPendingUpdates();
  DrawView({def}, {}, {});
  EXPECT_EQ(updates(), 1);
  // A world the session does not record writes nothing.
  session.world = nullptr;
  // The cleared mark makes the definition due for writing, so the 0 below can only come from the
  // world not being the recorded one.
  def->inDemo = false;
  DrawView({def}, {}, {});
  EXPECT_EQ(updates(), 0);
  session.demo = nullptr;
  out.Close();
  ShowDemo(false);
}

// Reads the file back by hand and compares the exact sequence of commands: the map record alone,
// or the map record followed by one portal record.
TEST_F(RenderDemoDefs, StartingARecordingWritesOnlyTheClosedPortalsAndClearsTheMarks) {
  struct Case {
    const char* what;
    // 0 stands for no closed portal, so SetPortalState is then skipped.
    int closedPortal;
    int portalRecords;
  };
  for (const Case& c : {Case{"every portal open", 0, 0}, Case{"portal 2 closed", 2, 1}}) {
    // Undoes the portal closed by the case before, as all cases share one world.
    world->ResetPortalConnectivity();
    if (c.closedPortal) world->SetPortalState(c.closedPortal, PS_BLOCK_ALL);
    // Every mark is set first; otherwise the check after the start would pass even if nothing were
    // cleared.
    for (kyRenderEntityLocal* def : world->EntityDefs()) def->inDemo = true;
    kyDemoFile out;
    ASSERT_TRUE(out.OpenForWriting("demos/start.demo"));
    world->StartWritingDemo(&out);
    out.Close();
    for (kyRenderEntityLocal* def : world->EntityDefs()) EXPECT_FALSE(def->inDemo) << c.what;
    kyDemoFile in;
    ASSERT_TRUE(in.OpenForReading("demos/start.demo"));
    std::vector<int> commands;
    for (int token = 0; in.ReadInt(token) && token == DEMO_RENDER;) {
      int command = 0;
      in.ReadInt(command);
      commands.push_back(command);
      // Each record's payload has to be consumed to the byte, or the next word read as a channel
      // would come from the middle of a record. The map record holds a version and a name field of
      // fixed size, the portal record two ints.
      if (command == DC_LOADMAP) {
        int version = 0;
        in.ReadInt(version);
        for (int i = 0; i < RENDER_DEMO_MAP_NAME_BYTES; i++) {
          char ch;
          in.ReadChar(ch);
        }
      } else if (command == DC_SET_PORTAL_STATE) {
        int portal = 0, state = 0;
        in.ReadInt(portal);
        in.ReadInt(state);
        EXPECT_EQ(portal, c.closedPortal);
        EXPECT_EQ(state, PS_BLOCK_ALL);
      }
    }
    std::vector<int> expected = {DC_LOADMAP};
    for (int i = 0; i < c.portalRecords; i++) expected.push_back(DC_SET_PORTAL_STATE);
    EXPECT_EQ(commands, expected) << c.what;
  }
}

TEST_F(RenderDemoDefs, AGameEntityPlaysBackIntoAWorldHoldingOnlyItsAreaEntities) {
  renderEntity_t e = {};
  e.model = renderModelManager->CheckModel("_area0");
  e.axis[0][0] = e.axis[1][1] = e.axis[2][2] = 1;
  e.entityNumber = 40;
  kyDemoFile out;
  ASSERT_TRUE(out.OpenForWriting("demos/forty.demo"));
  session.demo = &out;
  // Written straight to the demo under handle 40, without adding an entity to the world, so only
  // playback can create it.
  world->WriteUpdateEntityDef(40, e);
  session.demo = nullptr;
  out.Close();
  // Makes sure the handle lies beyond the list, so playback has to extend it rather than fill an
  // existing slot.
  ASSERT_LT(world->EntityDefs().Num(), 40);
  Play(*world, "demos/forty.demo");
  const renderEntity_t* played = world->GetRenderEntity(40);
  ASSERT_NE(played, nullptr);
  EXPECT_EQ(played->entityNumber, 40);
  EXPECT_EQ(played->model, e.model);
}

TEST_F(RenderDemoDefs, HostileDefinitionRecordsEndThePlaybackWithANamedError) {
  // Everything of an entity record up to its joint count; the rest follows in each case.
  auto entityUpTo = [](kyDemoFile& d, int handle, int numJoints) {
    d.WriteInt(handle);
    d.WriteInt(0);  // no model
    d.WriteInt(0);
    for (int i = 0; i < 2; i++) d.WriteVec3(kyVec3(0, 0, 0));
    d.WriteInt(0), d.WriteInt(0);
    for (int i = 0; i < 5; i++) d.WriteUnsignedShort(0);
    d.WriteVec3(kyVec3(0, 0, 0));
    d.WriteMat3(kyMat3(kyVec3(1, 0, 0), kyVec3(0, 1, 0), kyVec3(0, 0, 1)));
    for (int i = 0; i < 4; i++) d.WriteInt(0);
    for (int i = 0; i < 12; i++) d.WriteFloat(0);
    d.WriteInt(0);
    d.WriteInt(numJoints);
    // 1 for any count but zero, including -1, so a bad count is not passed over as an entity
    // without joints.
    d.WriteInt(numJoints != 0);
    d.WriteFloat(0);
    for (int i = 0; i < 7; i++) d.WriteBool(false);
    d.WriteInt(0), d.WriteInt(0), d.WriteInt(0);
  };
  struct Case {
    const char* what;
    int command;
    std::function<void(kyDemoFile&)> write;
    const char* error;
  };
  // Each error is the start of the expected message, not all of it.
  const Case cases[] = {
      {"an unused command number", 17, [](kyDemoFile&) {}, "Bad token in demo stream"},
      {"a negative entity handle", DC_UPDATE_ENTITYDEF, [&](kyDemoFile& d) { entityUpTo(d, -1, 0); },
       "ReadRenderEntity: index < 0"},
      {"a negative light handle", DC_UPDATE_LIGHTDEF, [](kyDemoFile& d) { d.WriteInt(-3); }, "ReadRenderLight: index < 0 "},
      {"a negative effect handle", DC_UPDATE_EFFECTDEF, [](kyDemoFile& d) { d.WriteInt(-3); },
       "ReadRenderEffect: index < 0"},
      {"a negative joint count", DC_UPDATE_ENTITYDEF, [&](kyDemoFile& d) { entityUpTo(d, 50, -1); },
       "ReadRenderEntity: numJoints -1 out of range"},
      {"a joint count the stream does not hold", DC_UPDATE_ENTITYDEF,
       [&](kyDemoFile& d) {
         // 2^30 matrices of 48 bytes are 3 * 2^34 bytes, which is 0 when cut to 32 bits, so a size
         // computed in an int would look harmless. The stream then holds just 24 floats, enough
         // for two matrices.
         entityUpTo(d, 50, 1 << 30);
         for (int i = 0; i < 24; i++) d.WriteFloat(1.0f);
       },
       "ReadRenderEntity: numJoints 1073741824 out of range"},
      {"an entity record cut short", DC_UPDATE_ENTITYDEF, [](kyDemoFile& d) { d.WriteInt(2); }, "kyFile::ReadInt"},
  };
  for (const Case& c : cases) {
    const std::string error = PlayError(c.command, c.write);
    // The message must begin with the expected text. When nothing was thrown the error is empty,
    // find gives npos and the case fails.
    EXPECT_EQ(error.find(c.error), 0u) << c.what << ": " << error;
  }
}

TEST_F(RenderDemoDefs, AMapRecordOfAnotherVersionOrAnUnendedNameIsCaught) {
  EXPECT_EQ(PlayError(DC_LOADMAP,
                      [](kyDemoFile& d) {
                        // A version other than RENDER_DEMO_VERSION, followed by a name field of
                        // full size, so that the version is the only reason to stop.
                        d.WriteInt(4);
                        for (int i = 0; i < RENDER_DEMO_MAP_NAME_BYTES; i++) d.WriteChar('m');
                      }),
            "Render demo version mismatch.");
  // 256 name bytes without a zero: the name the world is asked for ends at 255 characters.
  env.recorded.printed.clear();
  ShowDemo(true);
  // The error returned is ignored, since no such map exists here; what counts is the name printed
  // on the way.
  PlayError(DC_LOADMAP, [](kyDemoFile& d) {
    d.WriteInt(RENDER_DEMO_VERSION);
    for (int i = 0; i < RENDER_DEMO_MAP_NAME_BYTES; i++) d.WriteChar('m');
  });
  ShowDemo(false);
  // The newline right after the 255 letters proves the cut: a name of 256 would have another m in
  // its place.
  EXPECT_NE(env.recorded.printed.find("DC_LOADMAP: " + std::string(255, 'm') + "\n"), std::string::npos);
}

// A model only the demo defines plays back under its name with its surfaces, an entity of the same
// recording shows it, and the world that played it takes it away with itself.
TEST_F(RenderDemoDefs, AModelTheDemoDefinesIsFoundByNameWithItsSurfacesUntilThePlayingWorldGoes) {
  // Never handed to the model manager. The entity naming it is only written to the demo and not
  // added to the world, so no definition keeps a pointer to this local.
  kyRenderModelStatic model;
  kyDemoTriangleModel::Make(model, "models/demo/tri", Material("textures/tri"));
  const triSurface_t* tri = model.Surface(0)->geometry;
  renderEntity_t e = {};
  e.model = &model;
  e.entityNumber = 9;
  e.axis[0][0] = e.axis[1][1] = e.axis[2][2] = 1;
  e.origin[0] = 150, e.origin[1] = 50, e.origin[2] = 50;
  e.bounds[1][0] = e.bounds[1][1] = 16, e.bounds[1][2] = 8;
  {
    kyDemoFile out;
    ASSERT_TRUE(out.OpenForWriting("demos/model.demo"));
    session.demo = &out;
    world->StartWritingDemo(&out);
    // The model goes before the entity, because an entity record refers to its model by name and
    // playback has to find it by then.
    model.WriteToDemoFile(&out);
    world->WriteUpdateEntityDef(5, e);
    RD_WriteEndFrame(&out);
    session.demo = nullptr;
    out.Close();
  }
  // Without this, the lookup after playback could find a model that was there all along.
  ASSERT_EQ(renderModelManager->CheckModel("models/demo/tri"), nullptr) << "only the demo knows it";

  auto fresh = std::make_unique<kyRenderWorldLocal>();
  session.world = nullptr;
  // One frame end was written and no view, so one frame comes back, holding the zeroed view.
  ASSERT_EQ(Play(*fresh, "demos/model.demo").size(), 1u);
  EXPECT_EQ(env.recorded.TakeWarnings(), "");
  kyRenderModel* played = renderModelManager->CheckModel("models/demo/tri");
  ASSERT_NE(played, nullptr);
  ASSERT_EQ(played->NumSurfaces(), 1);
  EXPECT_STREQ(NameOf(played->Surface(0)->material), "textures/tri");
  const triSurface_t* read = played->Surface(0)->geometry;
  ASSERT_EQ(read->numIndexes, 3);
  ASSERT_EQ(read->numVerts, 3);
  for (int i = 0; i < 3; i++) {
    // The indexes are expected as 2, 1, 0, so a reader that just numbered them upwards would fail.
    EXPECT_EQ(read->indexes[i], 2 - i);
    EXPECT_EQ(read->verts[i].position, tri->verts[i].position) << i;
    EXPECT_FLOAT_EQ(read->verts[i].GetTexCoordS(), kyDemoTriangleModel::texCoords[i][0]) << i;
    EXPECT_FLOAT_EQ(read->verts[i].GetTexCoordT(), kyDemoTriangleModel::texCoords[i][1]) << i;
    for (int c = 0; c < 4; c++) EXPECT_EQ(read->verts[i].color[c], kyDemoTriangleModel::Color(i, c)) << i;
  }
  const kyRenderEntityLocal* def = fresh->EntityDef(5);
  ASSERT_NE(def, nullptr);
  // The entity must point at the very model the manager returns for the name, not at a second
  // copy.
  EXPECT_EQ(def->record.model, played);
  EXPECT_EQ(def->record.entityNumber, 9);

  // From here on played, read and def must not be used, as the world takes the model and its
  // entities with it. The flush comes before the lookup so that queued removals are done.
  fresh.reset();
  renderSystemLocal.FlushPendingUpdates();
  EXPECT_EQ(renderModelManager->CheckModel("models/demo/tri"), nullptr);
  // The manager does not know this model, so the test releases its surfaces itself; tri is invalid
  // afterwards.
  model.PurgeModel();
}

}  // namespace
