// The network front's frame and shutdown run the networking objects in their order; the rate and
// voice-quality settings reach the server's channels and the voice manager when they change; the
// "serverInfo" command prints a spawned server.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "network/AsyncNetwork.h"
#include "network/client/AsyncClient.h"
#include "network/demo/Demo.h"
#include "network/download/DownloadServer.h"
#include "network/update/UpdateCheck.h"
#include "network/voice/VoIPManager.h"
#include "corelib/host/Sys.h"
#include "framework/commands/CmdSystem.h"
#include "zunet/NetService.h"
#include "tests/network/ServerFixture.h"

namespace {

// The recording objects write to the trace through this pointer, and Note does not check it for
// null. The trace belongs to the fixture of one test, so a test sets the pointer before anything
// can call Note.
kyServerTrace* frameTrace = nullptr;
void Note(const char* what) { frameTrace->Note(what); }

// The overrides note the call and do not pass it on, so a frame does no real update work.
struct RecUpdate : kyUpdateCheck {
  void RunFrame() override { Note("update.RunFrame"); }
  void ClearDownloads() override { Note("update.ClearDownloads"); }
};
struct RecClient : kyAsyncClient {
  void RunFrame() override { Note("client.RunFrame"); }
  void DisconnectFromServer() override { Note("client.DisconnectFromServer"); }
  void ClosePort() override { Note("client.ClosePort"); }
};
// Only the frame is replaced. Spawning, killing and the port are the real server's, which is why
// the shutdown trace shows the calls a real server makes and no server entry of its own.
struct RecServer : kyAsyncServer {
  void RunFrame() override { Note("server.RunFrame"); }
};
struct RecDownload : kyDownloadServer {
  void RunFrame() override { Note("download.RunFrame"); }
  void Close() override { Note("download.Close"); }
};
struct RecDemo : zuDemo {
  void Shutdown() override { Note("demo.Shutdown"); }
};
// Unlike the other recorders it passes the call on to the real manager. The quality is cut to a
// whole number for the trace, so 3.0 is noted as "voice.SetQuality 3".
struct RecVoice : zuVoIPManager {
  void SetQuality(float q) override {
    frameTrace->Note("voice.SetQuality " + std::to_string(static_cast<int>(q)));
    zuVoIPManager::SetQuality(q);
  }
};
// Reports an active main menu at all times, which leaves the other conditions of the LAN scan to
// decide whether it runs.
struct MenuGame : kyRecordingServerGame {
  bool IsMainMenuActive() override {
    Note("game.IsMainMenuActive");
    return true;
  }
  // Answers with one fixed completion whatever was typed, so a test can tell that the result came
  // from the game.
  void CompleteMapArgs(const kyCmdArgs& args, argCompletionCallback_t callback) override {
    frameTrace->Note(std::string("game.CompleteMapArgs ") + args.JoinArgs(0, -1));
    callback("spawnServer test");
  }
};

// Stands the recording objects in for the real ones while it lives.
struct StandIns {
  RecUpdate update;
  RecClient client;
  RecServer server;
  RecDownload download;
  RecDemo demo;
  RecVoice voice;
  // These initializers run before the constructor's body, so they catch the old pointers before
  // the body replaces them.
  kyUpdateCheck* savedUpdate = updateCheck;
  kyAsyncClient* savedClient = asyncClient;
  kyAsyncServer* savedServer = asyncServer;
  kyDownloadServer* savedDownload = downloadServer;
  zuDemo* savedDemo = netDemo;
  zuVoIPManager* savedVoice = voipManager;
  StandIns() {
    updateCheck = &update;
    asyncClient = &client;
    asyncServer = &server;
    downloadServer = &download;
    netDemo = &demo;
    voipManager = &voice;
  }
  ~StandIns() {
    updateCheck = savedUpdate;
    asyncClient = savedClient;
    asyncServer = savedServer;
    downloadServer = savedDownload;
    netDemo = savedDemo;
    voipManager = savedVoice;
  }
};

// Each search starts where the last match ended, so a part listed twice needs two places in the
// text: "b", "b" is found in "abcb" but not in "abc". The assertion leaves this helper only; the
// calling test goes on.
void ExpectInOrderText(const std::string& text, const std::vector<std::string>& parts) {
  size_t at = 0;
  for (const std::string& p : parts) {
    const size_t found = text.find(p, at);
    ASSERT_NE(found, std::string::npos) << "missing in order: " << p << "\n" << text;
    at = found + p.size();
  }
}

}  // namespace

TEST(NetworkFrame, FrameAndShutdownRunTheirStepsInOrder) {
  kyServerFixture f;
  MenuGame game;
  game.trace = &f.trace;
  commonLocal.SetGame(&game);
  frameTrace = &f.trace;
  StandIns s;
  s.server.SetPort(&f.pipe);
  asyncNetwork->Init();
  s.server.Spawn("test");
  ASSERT_TRUE(s.server.IsActive());
  // Drops what start-up and spawning noted, because the comparison below is for the exact list of
  // one frame.
  f.trace.calls.clear();

  asyncNetwork->RunFrame();
  // The menu is asked about between the server's and the download server's turns, even while a
  // server is running.
  EXPECT_EQ(f.trace.calls, (std::vector<std::string>{"update.RunFrame", "client.RunFrame", "server.RunFrame",
                                                     "game.IsMainMenuActive", "download.RunFrame"}));
  f.trace.calls.clear();
  asyncNetwork->Shutdown();
  // The client leaves its server before its port closes, and the running server is shut down
  // before the demo and the download server.
  EXPECT_EQ(f.trace.calls,
            (std::vector<std::string>{"update.ClearDownloads", "client.DisconnectFromServer", "client.ClosePort",
                                      "ServerShutdown", "session.Stop", "demo.Shutdown", "download.Close"}));
  EXPECT_FALSE(s.server.IsActive());
  EXPECT_FALSE(s.server.IsPortOpen());
  EXPECT_EQ(kyAsyncNetwork::GetMessageCompressor(), nullptr);
}

std::vector<std::string> mapCompletions;
// The callback receives nothing but the text, so results gather in a global that has to be cleared
// before each completion.
void CollectMap(const char* text) { mapCompletions.push_back(text); }

TEST(NetworkFrame, MapNamesCompleteThroughTheGameModule) {
  kyServerFixture f;
  MenuGame game;
  game.trace = &f.trace;
  commonLocal.SetGame(&game);
  frameTrace = &f.trace;
  asyncNetwork->Init();
  for (const char* line : {"spawnServer te", "timeServer te"}) {
    f.trace.calls.clear();
    mapCompletions.clear();
    cmdSystem->ArgCompletion(line, CollectMap);
    // The game gets the line as typed, command name included.
    EXPECT_EQ(f.trace.calls, std::vector<std::string>{std::string("game.CompleteMapArgs ") + line});
    // The game's answer comes back unchanged, even for the timeServer line.
    EXPECT_EQ(mapCompletions, std::vector<std::string>{"spawnServer test"});
  }
  asyncNetwork->Shutdown();
}

TEST(NetworkFrame, RateAndVoiceQualityChangesReachTheirOwnersAtOnce) {
  kyServerFixture f;
  frameTrace = &f.trace;
  StandIns s;
  asyncNetwork->Init();
  s.server.GetClient(0).requestedRate = 5000;  // asked for less: keeps it
  s.server.GetClient(1).requestedRate = 50000;  // asked for more: gets the maximum
  s.server.GetClient(2).requestedRate = 0;      // asked for nothing: the maximum
  // No frame is run after the change, so the rates checked below must have been set within this
  // call.
  cvarSystem->SetCVarInteger("net_serverMaxClientRate", 9000);
  EXPECT_EQ(s.server.GetClient(0).gameChannel.GetMaxOutgoingRate(), 5000);
  EXPECT_EQ(s.server.GetClient(1).gameChannel.GetMaxOutgoingRate(), 9000);
  EXPECT_EQ(s.server.GetClient(2).gameChannel.GetMaxOutgoingRate(), 9000);
  // No request is set for this client, so it falls under the same rule as client 2.
  EXPECT_EQ(s.server.GetClient(32).gameChannel.GetMaxOutgoingRate(), 9000);

  f.trace.calls.clear();
  cvarSystem->SetCVarInteger("net_serverSpeexQuality", 3);
  EXPECT_EQ(f.trace.calls, std::vector<std::string>{"voice.SetQuality 3"});

  asyncNetwork->Shutdown();
  // The rate callbacks leave with the front; the voice one stays.
  cvarSystem->SetCVarInteger("net_serverMaxClientRate", 7000);
  // The maximum is now 7000, but with the callback gone the channel keeps its 9000.
  EXPECT_EQ(s.server.GetClient(2).gameChannel.GetMaxOutgoingRate(), 9000);
  f.trace.calls.clear();
  cvarSystem->SetCVarInteger("net_serverSpeexQuality", 4);
  EXPECT_EQ(f.trace.calls, std::vector<std::string>{"voice.SetQuality 4"});
}

TEST(NetworkFrame, ServerInfoPrintsTheSpawnedServer) {
  kyServerFixture f;
  kyAsyncServer* saved = asyncServer;
  // Puts the fixture's own server behind the command. It is not spawned yet, so the first run
  // finds no server.
  asyncServer = f.server.get();
  asyncNetwork->Init();
  f.env.Run("serverInfo");
  EXPECT_NE(f.env.Take().find("no server found\n"), std::string::npos);

  f.session.serverInfo.Set("si_name", "Loop Arena");
  f.server->Spawn("test");
  // Nobody connects in this test; the fields the command prints are filled in by hand.
  kyServerClient& client = f.server->GetClient(4);
  client.state = SCS_INGAME;
  client.ping = 42;
  client.gameChannel.SetMaxOutgoingRate(16000);
  f.session.userInfo[4].Set("ui_realname", "Scout");
  // Throws away what spawning printed, so the text checked below comes from the second run alone.
  f.env.Take();
  f.env.Run("serverInfo");
  const std::string printed = f.env.Take();
  // Checks the fixed pieces in order and skips what depends on the machine, such as the address
  // and the OS mask.
  ExpectInOrderText(printed, {"unranked server 'Loop Arena' IP = ", ":" + std::to_string(f.server->GetPortNumber()),
                              "\nprotocol 12.19 OS mask 0x",
                              "client  4: Scout, ping = 42, rate = 16000\n"});
  asyncNetwork->Shutdown();
  asyncServer = saved;
}

namespace {

struct ScriptedTask : zuNetTask {
  int state = RUNNING;
  bool cancelled = false;
  int GetState() const override { return state; }
  // Cancelling makes the task ready at once. A shutdown that waits for the task after cancelling
  // it would otherwise not come to an end.
  void Cancel(bool) override {
    cancelled = true;
    state = READY_TO_FREE;
  }
};

struct ScriptedSession : zuNetSession {
  std::string host, address;
  const char* GetHostText() const override { return host.c_str(); }
  const char* GetAddressText() const override { return address.c_str(); }
};

// An online service whose LAN search finds the sessions it is given and finishes when told.
struct ScriptedService : zuNetService, zuNetSessionManager {
  std::vector<std::pair<std::string, std::string>> found;  // host text, address
  ScriptedTask* task = nullptr;
  int searches = 0;
  int freed = 0;
  bool cancelledBeforeFree = false;
  void Init() override {}
  void Shutdown() override {}
  void RunFrame() override {}
  // One object plays both the service and its session manager.
  zuNetSessionManager* GetSessionManager() override { return this; }
  zuNetTask* FindSessions(kyList<zuNetSession*>& result, int kind) override {
    EXPECT_EQ(kind, SEARCH_LAN);
    searches++;
    for (const auto& f : found) {
      auto* s = new ScriptedSession;
      s->host = f.first;
      s->address = f.second;
      result.Append(s);
    }
    // The pointer is kept so that a test can finish the search by changing the task's state;
    // FreeTask clears it again.
    task = new ScriptedTask;
    return task;
  }
  void FreeTask(zuNetTask* t) override {
    freed++;
    // Has to be read before the delete, since the flag goes with the task.
    cancelledBeforeFree = static_cast<ScriptedTask*>(t)->cancelled;
    delete t;
    task = nullptr;
  }
};

std::vector<std::string> completions;
void Collect(const char* text) { completions.push_back(text); }

}  // namespace

TEST(NetworkFrame, TheLANScanRunsOnlyAtTheMenuOfAClientAndFeedsTheConnectCompletion) {
  kyServerFixture f;
  MenuGame game;
  game.trace = &f.trace;
  commonLocal.SetGame(&game);
  frameTrace = &f.trace;
  StandIns s;
  f.env.Use(net_autoLANScan);
  ScriptedService service;
  service.found = {{"", "192.168.7.20:27733"}, {"arena.lan", "192.168.7.21:27733"}};
  zuNetService* savedService = netService;
  netService = &service;
  asyncNetwork->Init();

  // The first scan waits one interval from the clock's start.
  while (Sys_Milliseconds() < 1100) {
    Sys_Sleep(10);
  }
  // The clock and the menu already allow a scan, so each count of zero below comes from the one
  // condition still in the way: the setting, then the dedicated server, then the running server.
  asyncNetwork->RunFrame();
  EXPECT_EQ(service.searches, 0) << "net_autoLANScan 0 never scans";
  net_autoLANScan.SetInteger(1);
  net_serverDedicated.SetInteger(1);
  asyncNetwork->RunFrame();
  EXPECT_EQ(service.searches, 0) << "a dedicated server does not scan";
  net_serverDedicated.SetInteger(0);
  s.server.SetPort(&f.pipe);
  s.server.Spawn("test");
  ASSERT_TRUE(s.server.IsActive());
  asyncNetwork->RunFrame();
  EXPECT_EQ(service.searches, 0) << "a running server does not scan";
  s.server.Kill();
  asyncNetwork->RunFrame();
  ASSERT_EQ(service.searches, 1);
  asyncNetwork->RunFrame();
  EXPECT_EQ(service.searches, 1) << "one search at a time";

  completions.clear();
  cmdSystem->ArgCompletion("connect ", Collect);
  // The two left are the local host and the LAN address prefix, which do not depend on a search.
  EXPECT_EQ(completions.size(), 2u) << "no found sessions while the list refills";

  service.task->state = zuNetTask::READY_TO_FREE;
  // A finished search is freed by the next frame, which also makes its sessions available for
  // completion.
  asyncNetwork->RunFrame();
  EXPECT_EQ(service.freed, 1);
  asyncNetwork->RunFrame();
  EXPECT_EQ(service.searches, 1) << "the next scan waits its interval from the end of this one";

  completions.clear();
  cmdSystem->ArgCompletion("connect ", Collect);
  // A session is offered by its host text, and by its address if that text is empty.
  EXPECT_EQ(completions, (std::vector<std::string>{"connect localhost",
                                                   std::string("connect ") + net_lanAddressPrefix.GetString(),
                                                   "connect 192.168.7.20:27733", "connect arena.lan"}));

  // A scan still running at shutdown is cancelled, waited for and freed.
  net_autoLANScan.SetInteger(0);
  asyncNetwork->Shutdown();
  asyncNetwork->Init();
  net_autoLANScan.SetInteger(1);
  // After the restart the scan comes with the first frame, without the wait seen above.
  asyncNetwork->RunFrame();
  ASSERT_EQ(service.searches, 2);
  // The task is still running here, and nothing but the cancel makes it ready to free.
  asyncNetwork->Shutdown();
  EXPECT_EQ(service.freed, 2);
  EXPECT_TRUE(service.cancelledBeforeFree);
  // Put back after the shutdown, which still needs the scripted service to free its task.
  netService = savedService;
}
