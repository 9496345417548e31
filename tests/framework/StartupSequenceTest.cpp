// The fixed order in which the common object starts and stops the subsystems, seen through
// recording stand-ins of the subsystem interfaces.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "collision/CollisionModelManagerLocal.h"
#include "corelib/memory/Heap.h"
#include "framework/common/CommonLocal.h"
#include "framework/console/Console.h"
#include "framework/console/GraphManager.h"
#include "framework/decls/DeclManager.h"
#include "framework/input/KeyInputManagerLocal.h"
#include "framework/input/UsercmdGen.h"
#include "framework/session/Session.h"
#include "network/AsyncNetwork.h"
#include "renderer/RenderSystem.h"
#include "sound/SoundSystem.h"
#include "tests/framework/Recording3DContext.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/SessionStub.h"
#include "zunet/NetService.h"

namespace {

std::vector<std::string> trace;
// The text is copied into a string, so the pointer only has to stay valid during the call.
void Note(const char* what) { trace.push_back(what); }

struct RecDecls : kyDeclManager {
  void Init() override { Note("decls.Init"); }
  void Shutdown() override { Note("decls.Shutdown"); }
};
// Reports no running OpenGL and no render thread, yet StopRenderThread is still expected once at
// shutdown, before the game stops.
struct RecRender : kyRenderSystem {
  void Init() override { Note("render.Init"); }
  void Shutdown() override { Note("render.Shutdown"); }
  void StopRenderThread() override { Note("render.StopRenderThread"); }
  bool IsOpenGLRunning() const override { return false; }
  void FlushPendingUpdates() override {}
  int GetThreadedMode() const override { return 0; }
  int GetRenderThreadMarker() const override { return 0; }
};
struct RecSound : kySoundSystem {
  void Init() override { Note("sound.Init"); }
  // Returning false must not end startup: on a client the expected list goes straight on from this
  // call to net.Init.
  bool InitHW() override {
    Note("sound.InitHW");
    return false;
  }
  void Shutdown() override { Note("sound.Shutdown"); }
  void ClearBuffer() override { Note("sound.ClearBuffer"); }
  zuSysMutex& GetMutex() override { return mutex; }
  int AsyncUpdate(int) override { return 0; }
  kySoundWorld* GetPlayingSoundWorld() override { return nullptr; }
  zuSysMutex mutex;
};
// Both activity queries answer false, but shutdown is still expected to call KillServer and
// ShutdownClient, so those calls do not hang on an active server or client.
struct RecNet : kyAsyncNetwork {
  void Init() override { Note("net.Init"); }
  void RunFrame() override {}
  void Shutdown() override { Note("net.Shutdown"); }
  void InitServerPort() override { Note("net.InitServerPort"); }
  void KillServer() override { Note("net.KillServer"); }
  bool IsServerActive() const override { return false; }
  void ShutdownClient() override { Note("net.ShutdownClient"); }
  bool IsClientActive() const override { return false; }
};
// Derives from the local manager class, so methods not overridden here run inherited code. The
// overrides do not call the base versions, so whatever setup those do does not happen.
struct RecCollision : kyCollisionModelManagerLocal {
  void Init() override { Note("collision.Init"); }
  void Shutdown() override { Note("collision.Shutdown"); }
};
struct RecService : zuNetService {
  void Init() override { Note("service.Init"); }
  void Shutdown() override { Note("service.Shutdown"); }
  void RunFrame() override {}
};
struct RecSession : kySessionStub {
  void Init() override { Note("session.Init"); }
  void Shutdown() override { Note("session.Shutdown"); }
  void ShowMainMenu() override { Note("session.ShowMainMenu"); }
};
// Print records nothing, because message texts reach the trace through NotePrint instead. A note
// here would add entries that Expected does not have.
struct RecConsole : kyConsole {
  void Init() override { Note("console.Init"); }
  void Shutdown() override { Note("console.Shutdown"); }
  void LoadGraphics() override { Note("console.LoadGraphics"); }
  void Print(const char*) override {}
  void ClearNotifyLines() override { Note("console.ClearNotifyLines"); }
  bool ProcessEvent(const sysEvent_t*, bool) override { return false; }
  bool Active() override { return false; }
  void Close() override {}
  void Draw(bool) override {}
};
struct RecKeys : zuKeyInputManagerLocal {
  void Init() override { Note("keys.Init"); }
  void Shutdown() override { Note("keys.Shutdown"); }
  void ReclassifyBindings() override { Note("keys.ReclassifyBindings"); }
};
struct RecUsercmd : kyUsercmdGen {
  void Init() override { Note("usercmd.Init"); }
  void Shutdown() override { Note("usercmd.Shutdown"); }
  void InitForNewMap() override {}
  void Clear() override {}
  void ClearAngles() override {}
  usercmd_t TicCmd(int) override { return usercmd_t{}; }
  void BuildCurrentUsercmd() override {}
  usercmd_t MakeUsercmd(bool) override { return usercmd_t{}; }
  void ButtonEvent(zuBoundCommand*, bool) override {}
  bool ProcessEvent(const sysEvent_t&) override { return false; }
};
struct RecGraphs : zuGraphManager {
  void Init() override { Note("graphs.Init"); }
  void Shutdown() override { Note("graphs.Shutdown"); }
  zuGraph* CreateGraph(const char*) override { return nullptr; }
  zuGraph* FindGraph(const char*) override { return nullptr; }
  void FreeGraph(const char*) override {}
  void Draw() override {}
};

// Prints are noted by the marker texts the sequence depends on.
void NotePrint(int, const char* text) {
  // Matching is case-sensitive, so "file system initialized." does not also count as "Initialized
  // in".
  static const char* const markers[] = {"ZEKT 1.4", "file system initialized.", "samplegame: Init", "samplegame: Shutdown",
                                        "Initialized in", "--- Common Initialization Complete ---"};
  std::string all = text;
  for (const char* m : markers) {
    // Every occurrence is recorded, not just the first, so a message printed twice adds two
    // entries and fails the exact comparison. Within one text, entries follow the order of the
    // marker table, not their position in the text.
    for (size_t at = all.find(m); at != std::string::npos; at = all.find(m, at + 1)) {
      trace.push_back(std::string("print:") + m);
    }
  }
}

// Starts and stops the engine in this process; exits 0 when the trace matches.
void RunSequence(bool dedicated, const std::vector<std::string>& expected) {
  RecDecls decls;
  RecRender render;
  RecSound sound;
  RecNet net;
  RecCollision collision;
  RecService service;
  RecSession session_;
  RecConsole console_;
  RecKeys keys;
  RecUsercmd usercmd;
  RecGraphs graphs;
  kyRecording3DContext window;
  // The recorded name is used as it arrives, with no prefix added, so the context itself has to
  // supply "window.Init" and "window.Shutdown".
  window.note = [](const std::string& call) { Note(call.c_str()); };
  // All the global pointers have to be set before commonLocal.Init, which already calls through
  // them.
  context3D = &window;
  declManager = &decls;
  renderSystem = &render;
  soundSystem = &sound;
  asyncNetwork = &net;
  collisionModelManager = &collision;
  netService = &service;
  gameSession = &session_;
  console = &console_;
  keyInputManager = &keys;
  usercmdGen = &usercmd;
  graphManager = &graphs;

  // This runs in a child that leaves with _exit: the folder is removed by hand.
  const std::string home = kyMakeScratchDir("zektseq");
  std::string save = home + "/save";
  std::string base = ZEKT_BIN_DIR;
  // the file system starts only where it finds its marker: here in the save path
  std::system(("mkdir -p " + save + "/base && touch " + save + "/base/fs.chk").c_str());
  // A port the system chooses: the default numbers belong to the tests that lock them.
  std::vector<std::string> args = {"+set", "fs_basepath", base, "+set", "fs_savepath", save, "+set",
                                   "net_serverDedicated", dedicated ? "1" : "0", "+set", "net_port", "-1"};
  // Holds pointers into the strings of args, so args must not change or go away while these are in
  // use. There are twelve entries, starting with "+set" and with no program name in front.
  std::vector<const char*> argv;
  for (const std::string& a : args) {
    argv.push_back(a.c_str());
  }
  // A redirect buffer too small for any message hands each print to the flush at once, so the
  // markers land in the trace in order with the calls.
  static char buffer[2];
  commonLocal.BeginRedirect(buffer, sizeof(buffer), 0, NotePrint);
  commonLocal.Init(static_cast<int>(argv.size()), argv.data(), nullptr);
  commonLocal.EndRedirect();
  // Idle frames allocate nothing from the engine heap.
  memoryStats_t before, after;
  Mem_GetStats(before);
  for (int i = 0; i < 10; i++) {
    commonLocal.Frame();
  }
  Mem_GetStats(after);
  // A difference in either direction adds an entry that Expected never contains, which turns the
  // memory check into a trace mismatch.
  if (after.num != before.num || after.totalSize != before.totalSize) {
    trace.push_back("frames allocated");
  }
  // Separates the two phases, so a call that moves from startup to shutdown or back is caught even
  // if its neighbours stay the same.
  trace.push_back("-- shutdown --");
  commonLocal.BeginRedirect(buffer, sizeof(buffer), 0, NotePrint);
  commonLocal.Shutdown();
  commonLocal.EndRedirect();
  // Has to come before the comparison, since both outcomes leave at once through _exit.
  kyRemoveTree(home);
  if (trace == expected) {
    _exit(0);
  }
  // On a mismatch the whole actual trace goes to stderr, which is unbuffered, so the lines get out
  // even though _exit flushes no stdio buffers.
  for (const std::string& t : trace) {
    fprintf(stderr, "%s\n", t.c_str());
  }
  _exit(1);
}

// Builds the full list, which must match in length, order and repeats. A dedicated server gives 40
// entries and a client 41: both share 39, the server adds net.InitServerPort, and the client adds
// window.Init and sound.InitHW.
std::vector<std::string> Expected(bool dedicated) {
  std::vector<std::string> e = {"print:ZEKT 1.4", "keys.Init", "console.Init", "print:file system initialized.", "decls.Init",
                                "service.Init"};
  if (!dedicated) {
    e.push_back("window.Init");
  }
  for (const char* s : {"render.Init", "collision.Init", "console.LoadGraphics", "usercmd.Init", "sound.Init"}) {
    e.push_back(s);
  }
  if (!dedicated) {
    e.push_back("sound.InitHW");
  }
  e.push_back("net.Init");
  if (dedicated) {
    e.push_back("net.InitServerPort");
  }
  // From here both modes are the same. The main menu call and window.Shutdown are expected even on
  // a dedicated server, which never had window.Init. net.ShutdownClient appears twice on purpose:
  // once before the render thread stops and again just before net.Shutdown.
  for (const char* s : {"session.Init", "graphs.Init", "print:samplegame: Init", "keys.ReclassifyBindings",
                        "print:Initialized in", "session.ShowMainMenu", "print:--- Common Initialization Complete ---",
                        "console.ClearNotifyLines", "-- shutdown --", "net.KillServer", "net.ShutdownClient",
                        "render.StopRenderThread", "print:samplegame: Shutdown", "sound.ClearBuffer",
                        "net.ShutdownClient", "net.Shutdown", "graphs.Shutdown", "session.Shutdown", "sound.Shutdown", "usercmd.Shutdown",
                        "collision.Shutdown", "window.Shutdown", "render.Shutdown", "decls.Shutdown", "service.Shutdown",
                        "console.Shutdown", "keys.Shutdown"}) {
    e.push_back(s);
  }
  return e;
}

}  // namespace

// RunSequence and Expected are both evaluated in the child. Exit code 0 is the whole verdict, as
// the empty pattern accepts whatever is on stderr.
TEST(CommonStartupSequenceDeathTest, DedicatedServerStartsAndStopsInTheFixedOrder) {
  EXPECT_EXIT(RunSequence(true, Expected(true)), ::testing::ExitedWithCode(0), "");
}

// Starts with an empty trace of its own, because the other test filled its list in a separate
// child process.
TEST(CommonStartupSequenceDeathTest, ClientStartsSoundHardwareAndOpensNoServerPort) {
  EXPECT_EXIT(RunSequence(false, Expected(false)), ::testing::ExitedWithCode(0), "");
}
