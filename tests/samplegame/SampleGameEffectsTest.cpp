// The sample game module's effect services, with the module loaded as the engine loads it: what it
// registers, what it counts when effects call it from another thread, its view and its traces.
#include <gtest/gtest.h>
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <string>
#include <thread>
#include <vector>

#include "framework/commands/CmdSystemLocal.h"
#include "framework/decls/DeclManager.h"
#include "framework/game/Game.h"
#include "framework/game/Usercmd.h"
#include "tests/support/TestDoubles.h"

namespace {

// Keeps the module's commands so the test can run them, and the folders it registers.
class kyModuleHost : public kyCmdSystemLocal, public kyDeclManager {
public:
  void AddCommand(const char* name, cmdFunction_t function, int, const char*, argCompletion_t) override {
    commands.push_back({name, function});
  }
  void RemoveCommand(const char*) override {}
  void Run(const std::string& name) {
    for (const auto& c : commands) {
      if (name == c.first) c.second(kyCmdArgs(name.c_str(), false));
    }
  }
  void Init() override {}
  void Shutdown() override {}
  void RegisterDeclFolder(const char* folder, const char* extension) override {
    folders.push_back(std::string(folder) + " " + extension);
  }
  const declTypeHandles_t& GetDeclTypeHandles() override { return handles; }
  declTypeHandles_t handles = {};
  std::vector<std::pair<std::string, cmdFunction_t>> commands;
  std::vector<std::string> folders;
};

std::string ModulePath() {
  char exe[PATH_MAX] = {};
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
  std::string path(exe, n > 0 ? static_cast<size_t>(n) : 0);
  return path.substr(0, path.rfind('/')) + "/gamex86.so";
}

}  // namespace

TEST(SampleGameEffects, ServicesCalledFromAnotherThreadAreCountedAndTracesMissWithoutAMap) {
  void* module = dlopen(ModulePath().c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  auto getGameAPI = reinterpret_cast<GetGameAPI_t>(dlsym(module, "GetGameAPI"));
  ASSERT_NE(getGameAPI, nullptr);
  kyModuleHost host;
  kyFakeSys sys;
  gameImport_s import = {};
  import.version = GAME_API_VERSION;
  import.sys = &sys;
  import.common = &kyTestEnv::common;
  import.cmdSystem = &host;
  import.cvarSystem = &kyTestEnv::cvars;
  import.declManager = &host;
  gameExport_s* exported = getGameAPI(&import);
  ASSERT_EQ(exported->version, GAME_API_VERSION);
  kyGame* game = exported->game;
  game->Init();
  EXPECT_EQ(host.folders, std::vector<std::string>{"effects .effect"});

  // The render thread services effects while the game runs its tics.
  std::thread servicing([game] {
    const kyVec3 zero(0.0f, 0.0f, 0.0f);
    const kyMat3 axis(1, 0, 0, 0, 1, 0, 0, 0, 1);
    for (int i = 0; i < 500; ++i) {
      game->ViewEffect(i % 2, 1.0f, 2.0f);
      game->PlayEffect(0, zero, zero, axis, 0, zero, 0.0f);
      game->SpawnDebris("debris_rock", 1000.0f, zero, axis, zero, zero, 0);
    }
  });
  usercmd_t cmd = {};
  for (int i = 0; i < 100; ++i) {
    game->RunTic(cmd, 16);
  }
  servicing.join();
  game->RunTic(cmd, 16);

  kyVec3 origin(9, 9, 9);
  kyMat3 axis;
  float fov = 0.0f;
  game->GetCurrentView(origin, axis, fov);
  EXPECT_EQ(origin, kyVec3(0, 0, 0));
  EXPECT_EQ(fov, 90.0f);
  trace_t trace = {};
  game->TracePoint(trace, kyVec3(0, 0, 0), kyVec3(0, 0, -64), 0x801);
  EXPECT_EQ(trace.fraction, 1.0f);
  EXPECT_EQ(trace.endpos, kyVec3(0, 0, -64));

  kyTestEnv::common.Clear();
  host.Run("sampleGameStats");
  // Without a map no queued effect has a world to join.
  EXPECT_NE(kyTestEnv::common.printed.find("samplegame: effects: 250 shakes, 250 tunnels, 0 placed, 500 debris\n"),
            std::string::npos)
      << kyTestEnv::common.printed;
  game->Shutdown();
  dlclose(module);
}
