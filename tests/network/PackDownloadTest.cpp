// A pack fetched end to end on 127.0.0.1: the client follows a download answer naming the built-in
// HTTP server, the file system's download thread fetches the pack from it, and the copy in the
// save path is checked against the checksum asked for before the client reconnects.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "framework/commands/CmdSystemLocal.h"
#include "network/download/DownloadServer.h"
#include "tests/framework/filesystem/FileSystemFixture.h"
#include "tests/network/ClientFixture.h"
#include "tests/support/FreePort.h"

extern kyCVar net_ip;
extern kyCVar fs_downloadMaxSize;
extern kyCVar fs_downloadStallTime;

namespace {

struct kyServingDownloadServer : kyDownloadServer {
  bool GameServerRuns() const override { return true; }
};

class PackDownload : public FileSystemTest {
protected:
  void SetUp() override {
    FileSystemTest::SetUp();
    for (kyCVar* c : {&net_ip, &net_httpServerPort, &net_httpServerGlobalBW, &net_httpServerPlayerBW,
                      &net_httpServerBaseURL, &net_clientDownload, &net_verbose, &fs_downloadMaxSize,
                      &fs_downloadStallTime}) {
      env.Use(*c);
    }
    cvarSystem->SetCVarString("net_ip", "127.0.0.1");
    net_httpServerPort.SetInteger(FreeTcpPort());
  }
  void TearDown() override {
    client.reset();
    server.Close();
    FileSystemTest::TearDown();
  }
  // The server's answer to a request (identifier 77) for the pack with that checksum.
  std::vector<uint8_t> Answer(const std::string& url, int size) {
    kyRequest r("downloadInfo");
    r.msg.WriteLong(77);
    r.msg.WriteByte(2);
    r.msg.WriteByte(0);
    r.msg.WriteString("");
    r.msg.WriteByte(1);
    r.msg.WriteString("base/zmaps.pk4");
    r.msg.WriteString(url.c_str());
    r.msg.WriteLong(size);
    r.msg.WriteByte(2);
    return r.Bytes();
  }
  void Receive(std::vector<uint8_t> bytes) {
    bytes.resize(bytes.size() + 1);
    kyBitMsg msg;
    msg.Init(bytes.data(), static_cast<int>(bytes.size()));
    msg.SetSize(static_cast<int>(bytes.size() - 1));
    msg.BeginReading();
    client->ProcessPacket(kyLoopback(27999), msg);
  }

  kyServingDownloadServer server;
  std::unique_ptr<kyAsyncClient> client = std::make_unique<kyAsyncClient>();
};

}  // namespace

TEST_F(PackDownload, AnOfferedPackComesFromTheBuiltInServerIntoTheSavePathAndTheClientReconnects) {
  // The server's copy lies in a folder of its own that the search list holds.
  dir.MakeDir("b/srv");
  ASSERT_TRUE(WriteTestPack(dir.Path("b/srv/zmaps.pk4"), {{"maps/new.world", "new"}}));
  const std::string bytes = FileText(dir.Path("b/srv/zmaps.pk4"));
  const unsigned int checksum = PackChecksumOf(dir.Path("b/srv/zmaps.pk4"));
  ASSERT_NE(checksum, 0u);
  Start();

  // The built-in server serves any pack whose path ends with the request: a file system of its
  // own stands in for the server's search list.
  struct ServerFiles : kyFileSystem {
    std::string path;
    int size = 0;
    int FindDownloadablePak(const char* request, char osPathOut[1024], bool& binary) override {
      binary = false;
      std::snprintf(osPathOut, 1024, "%s", path.c_str());
      return std::string(request) == "/base/zmaps.pk4" ? size : 0;
    }
    kyFile* OpenExplicitFileRead(const char* osPath) override { return fileSystemLocal.OpenExplicitFileRead(osPath); }
    void CloseFile(kyFile* f) override { fileSystemLocal.CloseFile(f); }
  } serverFiles;
  serverFiles.path = dir.Path("b/srv/zmaps.pk4");
  serverFiles.size = static_cast<int>(bytes.size());

  server.Start();
  ASSERT_TRUE(server.IsActive());
  netadr_t self = kyLoopback(0);
  self.type = NA_LOOPBACK;
  server.AllowClient(self);
  const std::string url = std::string(net_httpServerBaseURL.GetString()) + "base/zmaps.pk4";
  ASSERT_EQ(url.rfind("http://", 0), 0u) << url;

  net_clientDownload.SetInteger(2);
  kyAsyncClientTestPeer::SetState(*client, CS_CONNECTING, kyLoopback(27999));
  kyAsyncClientTestPeer::AwaitDownloadInfo(*client, 77, {static_cast<int>(checksum)});
  Receive(Answer(url, static_cast<int>(bytes.size())));
  ASSERT_EQ(client->NumDownloadsListed(), 1) << env.Take();

  // The client's steps use the engine's file system, the server's steps its own.
  for (int i = 0; i < 5000 && client->NumDownloadsListed() > 0; i++) {
    kyAsyncClientTestPeer::HandleDownloads(*client);
    fileSystem = &serverFiles;
    server.RunFrame();
    fileSystem = &fileSystemLocal;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const std::string printed = env.Take();
  EXPECT_EQ(client->NumDownloadsListed(), 0) << printed;
  EXPECT_NE(printed.find("file downloaded\n"), std::string::npos) << printed;
  EXPECT_EQ(FileText(Save("zmaps.pk4")), bytes);
  EXPECT_FALSE(Exists(Save("zmaps.pk4.download")));
  EXPECT_EQ(Read("maps/new.world"), "new") << "the pack is in the search list";
  cmdSystemLocal.ExecuteCommandBuffer(false);
  EXPECT_NE(env.Take().find("reconnect"), std::string::npos);
}
