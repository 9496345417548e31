// The DemonWare back end against the stand-in service on 127.0.0.1: sign-ins good and bad, the
// ticket a signed-in player would present, profile storage, a client's wait for the connect task
// with its time-out, and no secret in anything printed or written.
#include <gtest/gtest.h>

#include <ftw.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "corelib/data/BitMsg.h"
#include "tests/framework/cvar/CvarTestFiles.h"
#include "tests/network/ServerFixture.h"
#include "tests/zunet/KitService.h"
#include "zunet/DemonWare/NetServiceDemonWare.h"

namespace {

const char* const PASSWORD = "correct horse battery";

struct TestDemonWare : zuNetService_DemonWare {
  int Milliseconds() override { return clock; }
  int64_t WallSeconds() override { return 1800000000; }
  int clock = 0;
};

struct DemonWareFixture {
  DemonWareFixture() : files(env), savedService(netService) {
    env.Use(net_onlineServiceAddress);
    net_onlineServiceAddress.SetString(kit.Endpoint().c_str());
    kit.AddAccount("ann", PASSWORD, "Ann Lee", 41);
    netService = &service;
  }
  ~DemonWareFixture() {
    service.Shutdown();
    netService = savedService;
  }
  bool Finish(zuNetTask* task) { return FinishNetTask(service, task); }
  bool WaitUntilReady() {
    for (int i = 0; i < 300 && !service.IsReadyForConnect(); i++) {
      usleep(10000);
    }
    return service.IsReadyForConnect();
  }
  kyFrameworkTestEnv env;
  kyScratchFiles files;
  kyKitService kit;
  TestDemonWare service;
  zuNetService* savedService;
};

// Every file below the folder, read whole.
std::string AllFiles(const std::string& root) {
  static std::string* collected;
  std::string text;
  collected = &text;
  nftw(root.c_str(), [](const char* path, const struct stat*, int type, struct FTW*) {
    if (type == FTW_F) {
      std::ifstream in(path, std::ios::binary);
      std::stringstream s;
      s << in.rdbuf();
      *collected += s.str();
    }
    return 0;
  }, 16, FTW_PHYS);
  return text;
}

}  // namespace

TEST(DemonWare, SignInGivesTheAccountsUserAndATicketTheServerVerifies) {
  DemonWareFixture f;
  f.service.Init();
  ASSERT_TRUE(f.WaitUntilReady());
  EXPECT_EQ(f.kit.Registered().size(), 1u);  // the connect task's registration

  f.env.Take();
  ASSERT_TRUE(f.Finish(f.service.SignIn("ann", "wrong")));
  EXPECT_EQ(f.service.GetActiveUser(), nullptr);
  EXPECT_NE(f.env.Take().find("the service refused the sign-in of 'ann'"), std::string::npos);
  ASSERT_TRUE(f.Finish(f.service.SignIn("nobody", PASSWORD)));
  EXPECT_EQ(f.service.GetActiveUser(), nullptr);

  ASSERT_TRUE(f.Finish(f.service.SignIn("ann", PASSWORD)));
  auto* user = static_cast<zuNetUser_DemonWare*>(f.service.GetActiveUser());
  ASSERT_NE(user, nullptr);
  EXPECT_STREQ(user->GetRawName(), "ann");
  EXPECT_STREQ(user->GetUsername(), "Ann Lee");
  EXPECT_EQ(user->GetAccountId(), 41u);

  // The ticket as a connect request carries it, read by the server's side of the same service.
  const uint8_t* ticket = nullptr;
  const int size = user->GetAuthTicket(ticket);
  ASSERT_GT(size, 0);
  uint8_t data[1024];
  kyBitMsg msg;
  msg.Init(data, sizeof(data));
  zuNetService::WriteAuthTicket(msg, user);
  msg.BeginReading();
  uint64_t machine = 0, account = 0;
  kyStr name;
  EXPECT_TRUE(zuNetService::ReadAuthTicket(&f.service, msg, machine, account, name));
  EXPECT_EQ(account, 41u);
  EXPECT_GE(machine, 1000u);
  EXPECT_STREQ(name.c_str(), "Ann Lee");

  // The service keeps a salted hash: nothing of the password is in its record.
  const std::vector<uint8_t> record = f.kit.StoredRecord("ann");
  EXPECT_EQ(std::string(record.begin(), record.end()).find("horse"), std::string::npos);
}

TEST(DemonWare, ProfileStorageRoundTripsForTheSignedInAccount) {
  DemonWareFixture f;
  f.service.Init();
  ASSERT_TRUE(f.WaitUntilReady());
  kyStr fetched = "stale";
  ASSERT_TRUE(f.Finish(f.service.FetchProfile("user.dat", fetched)));
  EXPECT_STREQ(fetched.c_str(), "");  // not signed in: refused
  ASSERT_TRUE(f.Finish(f.service.SignIn("ann", PASSWORD)));
  const kyStr blob = "userInfo {\n\tusername \"Ann Lee\"\n}\n";
  ASSERT_TRUE(f.Finish(f.service.StoreProfile("user.dat", blob)));
  ASSERT_TRUE(f.Finish(f.service.FetchProfile("user.dat", fetched)));
  EXPECT_STREQ(fetched.c_str(), blob.c_str());
  ASSERT_TRUE(f.Finish(f.service.FetchProfile("other", fetched)));
  EXPECT_STREQ(fetched.c_str(), "");
}

TEST(DemonWare, AClientWaitsForTheConnectTaskAtMostTenSeconds) {
  DemonWareFixture f;
  f.kit.answering = false;
  f.service.Init();
  usleep(100000);
  EXPECT_FALSE(f.service.IsReadyForConnect());
  f.service.clock = 9999;
  EXPECT_FALSE(f.service.IsReadyForConnect());
  f.env.Take();
  f.service.clock = 10000;
  EXPECT_TRUE(f.service.IsReadyForConnect());
  EXPECT_NE(f.env.Take().find("no answer from the online service in 10 s"), std::string::npos);
  EXPECT_TRUE(f.service.IsReadyForConnect());
  EXPECT_EQ(f.env.Take(), "");  // warned once
  // Until the connect task brought the service's key, no ticket verifies.
  uint8_t data[8];
  kyBitMsg msg;
  msg.Init(data, sizeof(data));
  msg.WriteBits(0, 1);
  zuNetAuthTicket ticket;
  EXPECT_FALSE(f.service.VerifyAuthTicket(data, 0, ticket));
}

TEST(DemonWare, NoSecretIsPrintedOrWritten) {
  DemonWareFixture f;
  f.service.Init();
  ASSERT_TRUE(f.WaitUntilReady());
  ASSERT_TRUE(f.Finish(f.service.SignIn("ann", PASSWORD)));
  auto* user = static_cast<zuNetUser_DemonWare*>(f.service.GetActiveUser());
  ASSERT_NE(user, nullptr);
  const uint8_t* ticket = nullptr;
  const int size = user->GetAuthTicket(ticket);
  ASSERT_GT(size, 64);
  const std::string signature(reinterpret_cast<const char*>(ticket) + size - 64, 64);
  f.env.Run("net_verbose 3\n");
  f.service.Shutdown();  // deactivates ann: every part of the user is saved
  const std::string printed = f.env.Take();
  const std::string written = AllFiles(f.files.root);
  EXPECT_NE(written.find("Ann Lee"), std::string::npos);  // user.dat was written
  for (const std::string& where : {printed, written}) {
    EXPECT_EQ(where.find("horse"), std::string::npos);
    EXPECT_EQ(where.find(signature), std::string::npos);
  }
}

// A server running with the DemonWare back end shows its name, map and players in its lobby entry
// and shows them again when they change; a lobby search lists the entries whose address is a plain
// number and port, with the server's name as the host text.
TEST(DemonWare, AServerShowsItselfInTheLobbyAndASearchListsTheEntries) {
  kyServerFixture server;
  kyScratchFiles files(server.env);
  server.env.Use(net_onlineServiceAddress);
  kyKitService kit;
  net_onlineServiceAddress.SetString(kit.Endpoint().c_str());
  kyAsyncServer* savedServer = asyncServer;
  asyncServer = server.server.get();
  zuNetService* savedService = netService;
  TestDemonWare host;
  netService = &host;
  host.Init();
  server.session.serverInfo.Set("si_name", "Lobby Arena");
  server.session.serverInfo.Set("si_map", "maps/test");
  server.server->Spawn("test");
  ASSERT_TRUE(server.server->IsActive());

  auto shows = [&](const char* name) {
    for (int i = 0; i < 300; i++) {
      host.RunFrame();
      const auto lobby = kit.Lobby();
      if (lobby.size() == 1 && lobby[0].name == name) {
        return true;
      }
      usleep(10000);
    }
    return false;
  };
  ASSERT_TRUE(shows("Lobby Arena"));
  EXPECT_EQ(kit.Lobby()[0].map, "maps/test");
  EXPECT_EQ(kit.Lobby()[0].players, 0);
  server.session.serverInfo.Set("si_name", "Renamed Arena");
  EXPECT_TRUE(shows("Renamed Arena"));

  kit.AddLobbyEntry({"10.0.0.9:27733", "Far Away", "maps/x", 3, 8});
  kit.AddLobbyEntry({"10.0.0.8:27733; quit", "Trap", "maps/x", 0, 8});
  kit.AddLobbyEntry({"10.0.0.300:27733", "Out Of Range", "maps/x", 0, 8});
  kit.AddLobbyEntry({"10.0.0.10:27734", "Bad\nName", "maps/x", 0, 8});
  kyList<zuNetSession*> sessions;
  zuNetTask* task = host.GetSessionManager()->FindSessions(sessions, zuNetSessionManager::SEARCH_ONLINE);
  ASSERT_NE(task, nullptr);
  for (int i = 0; i < 300 && task->GetState() != zuNetTask::READY_TO_FREE; i++) {
    host.RunFrame();
    usleep(10000);
  }
  EXPECT_EQ(task->GetState(), zuNetTask::READY_TO_FREE);
  host.FreeTask(task);
  ASSERT_EQ(sessions.Num(), 3);
  EXPECT_STREQ(sessions[0]->GetHostText(), "Renamed Arena");
  EXPECT_STREQ(sessions[0]->GetAddressText(), kit.Lobby()[0].address.c_str());
  EXPECT_STREQ(sessions[1]->GetHostText(), "Far Away");
  EXPECT_STREQ(sessions[1]->GetAddressText(), "10.0.0.9:27733");
  EXPECT_STREQ(sessions[2]->GetHostText(), "");
  EXPECT_STREQ(sessions[2]->GetAddressText(), "10.0.0.10:27734");
  sessions.DeleteContents(true);

  host.Shutdown();
  netService = savedService;
  asyncServer = savedServer;
}

// The console's sign-in takes the password from the environment, removes it from there and never
// shows it; the run's own back end signs the account in.
TEST(DemonWare, TheConsoleSignsInWithThePasswordFromTheEnvironment) {
  DemonWareFixture f;
  zuNetService_DemonWare& run = *NetService_DemonWare();
  netService = &run;
  run.Init();
  for (int i = 0; i < 300 && !run.IsReadyForConnect(); i++) {
    usleep(10000);
  }
  ASSERT_TRUE(run.IsReadyForConnect());
  f.env.Take();
  unsetenv("ZEKT_ONLINE_PASSWORD");
  f.env.Run("signIn ann\n");
  EXPECT_NE(f.env.Take().find("signIn: the environment variable ZEKT_ONLINE_PASSWORD holds no password\n"),
            std::string::npos);

  setenv("ZEKT_ONLINE_PASSWORD", PASSWORD, 1);
  f.env.Run("signIn ann\n");
  EXPECT_EQ(getenv("ZEKT_ONLINE_PASSWORD"), nullptr);
  for (int i = 0; i < 300 && !run.GetActiveUser(); i++) {
    run.RunFrame();
    usleep(10000);
  }
  ASSERT_NE(run.GetActiveUser(), nullptr);
  EXPECT_STREQ(run.GetActiveUser()->GetUsername(), "Ann Lee");
  const std::string out = f.env.Take();
  EXPECT_NE(out.find("signed in as 'Ann Lee'\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("horse"), std::string::npos) << out;
  run.Shutdown();
}
