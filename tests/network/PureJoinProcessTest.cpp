// A pure dedicated server and a client as processes on 127.0.0.1: the client lacks one of the packs
// the server's map reads, fetches it from the server's built-in HTTP server, checks it, restarts
// in pure mode with the game code of the installed game-code pack, and joins; after a map change
// with a full engine reload on the server it comes back into the game.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/network/NetDemoRig.h"
#include "tests/support/NetRig.h"
#include "tests/support/PackWriter.h"

namespace {

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The server's base folder: the sample base pack, a game-code pack holding the sample game
// module, and the map "pure" split over two packs, its source and areas in zpureA and its
// collision files in zpureB, so that loading it references both. The client's base folder holds
// the same packs but zpureB.
struct kyPureBases {
  kyPureBases() : server(SamplePackBase()), client(MakeTempDir()) {
    const std::string source = MakeTempDir();
    mkdir((source + "/maps").c_str(), 0755);
    const std::string maps = std::string(ZEKT_SOURCE_DIR) + "/samplegame/data/maps/";
    const std::string world = FileBytes(maps + "cm_room.world");
    const std::string areas = FileBytes(maps + "cm_room.proc");
    std::ofstream(source + "/maps/pure.world", std::ios::binary) << world;
    const std::string mkcm = std::string(ZEKT_BIN_DIR) + "/mkcm " + source + " maps/pure > /dev/null";
    ok = !world.empty() && !areas.empty() && std::system(mkcm.c_str()) == 0;
    const std::string module = FileBytes(std::string(ZEKT_BIN_DIR) + "/gamex86.so");
    ok = ok && !module.empty();
    ok = ok && WriteTestPack(server + "/base/zgame.pk4", {{"binary.conf", "2\n"}, {"gamex86.so", module}});
    ok = ok && WriteTestPack(server + "/base/zpureA.pk4", {{"maps/pure.world", world}, {"maps/pure.proc", areas}});
    ok = ok && WriteTestPack(server + "/base/zpureB.pk4", {{"maps/pure.cm", FileBytes(source + "/maps/pure.cm")},
                                                           {"maps/pure.cmb", FileBytes(source + "/maps/pure.cmb")}});
    mkdir((client + "/base").c_str(), 0755);
    for (const char* pack : {"pak000.pk4", "zgame.pk4", "zpureA.pk4"}) {
      std::ofstream(client + "/base/" + pack, std::ios::binary) << FileBytes(server + "/base/" + pack);
    }
  }
  std::string server;
  std::string client;
  bool ok = false;
};

// A pure server on the map "pure" serving its packs over HTTP on a port of its own. Its game module
// is the program's own copy, the same bytes as the game-code pack's.
std::unique_ptr<ZektProcess> StartPureServer(const std::string& base, int port, int httpPort) {
  std::vector<std::string> args = {"+set", "si_pure", "1", "+set", "sg_httpDownloads", "1", "+set",
                                   "net_serverAllowServerMod", "1", "+set", "net_httpServerPort",
                                   std::to_string(httpPort), "+set", "net_verbose", "1"};
  args.insert(args.end(), {"+spawnServer", "pure"});
  return StartDedicatedServer(base, port, args);
}

class PureJoinProcess : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(bases.ok);
    server = StartPureServer(bases.server, port, httpPort);
    ASSERT_TRUE(server->WaitFor("samplegame: map loaded\n", 60000)) << server->output;
  }
  void TearDown() override {
    if (client) StopProcess(*client);
    if (server) StopProcess(*server);
  }
  std::string Target() const { return "127.0.0.1:" + std::to_string(port); }
  std::string SavedPack() const { return clientHome + "/.zektcl/base/zpureB.pk4"; }

  kyPureBases bases;
  int port = FreeUdpPort();
  int httpPort = FreeTcpPort();
  std::string clientHome = MakeTempDir();
  std::unique_ptr<ZektProcess> server;
  std::unique_ptr<ZektProcess> client;
};

}  // namespace

TEST_F(PureJoinProcess, AClientFetchesTheMissingPackFromTheServerChecksItAndJoinsInPureMode) {
  client = StartPlayer(bases.client, clientHome, {"+set", "net_verbose", "1", "+connect", Target()});
  // The offer names the built-in server at the address the client reached it by.
  const std::string offer = "download base/zpureB.pk4 from http://";
  ASSERT_TRUE(client->WaitFor("full pak list download request pending, use acceptDownload or denyDownload to continue",
                              60000))
      << client->output;
  const size_t at = client->output.find(offer);
  ASSERT_NE(at, std::string::npos) << client->output;
  const std::string url = client->output.substr(at + offer.size(), client->output.find(' ', at + offer.size()) -
                                                                       at - offer.size());
  EXPECT_TRUE(url == "127.0.0.1:" + std::to_string(httpPort) + "/base/zpureB.pk4" ||
              url == "localhost:" + std::to_string(httpPort) + "/base/zpureB.pk4")
      << url;
  EXPECT_FALSE(Exists(SavedPack())) << "nothing is fetched before the answer";

  const size_t accepted = client->output.size();
  client->Send("acceptDownload\n");
  ASSERT_TRUE(client->WaitFor("received first snapshot, gameInitId = ", 90000, accepted)) << client->output;
  ExpectInOrder(client->output.substr(accepted),
                {"file downloaded", "Appended pk4 " + SavedPack() + " with checksum ", "saved as base/zpureB.pk4",
                 "restarting in pure mode with ", "found DLL in game pak file: " + bases.client + "/base/zgame.pk4",
                 "samplegame: map loaded\n", "received first snapshot"});
  EXPECT_EQ(FileBytes(SavedPack()), FileBytes(bases.server + "/base/zpureB.pk4"));
  EXPECT_FALSE(Exists(SavedPack() + ".tmp"));
  EXPECT_GE(PlayerPosition(*server, 0), 0) << server->output;
}

TEST_F(PureJoinProcess, WithDownloadsAllowedTheClientJoinsUnaskedAndComesBackAfterAFullReload) {
  client = StartPlayer(bases.client, clientHome,
                       {"+set", "net_verbose", "1", "+set", "net_clientDownload", "2", "+connect", Target()});
  ASSERT_TRUE(client->WaitFor("received first snapshot, gameInitId = ", 90000)) << client->output;
  EXPECT_EQ(client->output.find("full pak list download request pending"), std::string::npos);
  EXPECT_EQ(FileBytes(SavedPack()), FileBytes(bases.server + "/base/zpureB.pk4"));

  // A map change on the server with net_serverReloadEngine: the client is told, the server
  // reloads and spawns again, and the client reconnects into the new game.
  const size_t serverFrom = server->output.size();
  const size_t clientFrom = client->output.size();
  server->Send("net_serverReloadEngine 1\nspawnServer pure\n");
  ASSERT_TRUE(client->WaitFor("server is doing a full reload - client reloading as well", 60000, clientFrom))
      << client->output.substr(clientFrom);
  ASSERT_TRUE(server->WaitFor("samplegame: map loaded\n", 90000, serverFrom)) << server->output.substr(serverFrom);
  ExpectInOrder(server->output.substr(serverFrom), {"net_serverReloadEngine enabled - doing a full reload",
                                                    "ReloadEngine start", "ReloadEngine end", "Server spawned on port ",
                                                    "samplegame: map loaded\n"});
  ASSERT_TRUE(client->WaitFor("received first snapshot, gameInitId = ", 90000,
                              client->output.find("server is doing a full reload", clientFrom)))
      << client->output.substr(clientFrom);
  EXPECT_GE(PlayerPosition(*server, 0), 0) << server->output.substr(serverFrom);
}
