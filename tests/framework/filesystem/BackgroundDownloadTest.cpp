// HTTP downloads on the download thread against a server of our own on the loopback address:
// results, failures, cancelling, queue order, withdrawal, the size cap and the shutdown.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "framework/filesystem/File.h"
#include "framework/filesystem/Pack.h"
#include "tests/framework/filesystem/FileSystemFixture.h"
#include "tests/support/LocalHttpServer.h"

// Defined with the file system code; declared here so the tests can lower the size cap and the
// stall time.
extern kyCVar fs_downloadMaxSize;
extern kyCVar fs_downloadStallTime;

namespace {

class BackgroundDownloadTest : public FileSystemTest {
protected:
  // The two settings are registered before Start, so they are in place when the file system comes
  // up. A failed port check ends the set-up before any download is tried.
  void SetUp() override {
    FileSystemTest::SetUp();
    env.Use(fs_downloadMaxSize);
    env.Use(fs_downloadStallTime);
    ASSERT_NE(server.Port(), 0);
    Start();
  }
  // The request is passed by address and the download thread writes its state and counters into
  // it, so r has to stay alive until it completes or is withdrawn. A null destination means the
  // body is received and thrown away.
  downloadRequest_t* Download(downloadRequest_t& r, const std::string& path, kyFile* destination) {
    r.kind = DOWNLOAD_URL;
    r.url = server.Url(path).c_str();
    r.file = destination;
    fileSystemLocal.BackgroundDownload(&r);
    return &r;
  }

  kyLocalHttpServer server;
};

// The two downloads run one after the other, each waited for, which fixes the order of the
// server's header list: entry 0 belongs to the request with the referer.
TEST_F(BackgroundDownloadTest, ABodyLandsInTheFileOrIsDroppedWithoutOne) {
  std::string body;
  // The repeating alphabet makes a swapped or lost piece visible in the comparison, which a body
  // of one repeated letter would not.
  for (int i = 0; i < 20000; i++) {
    body += static_cast<char>('a' + i % 26);
  }
  server.Serve("/pack.pk4", body);
  kyFile* f = fileSystemLocal.OpenFileWrite("downloads/pack.tmp");
  ASSERT_NE(f, nullptr);
  downloadRequest_t into, dropped;
  into.referer = "zekt-test";
  Download(into, "/pack.pk4", f);
  ASSERT_TRUE(WaitCompleted(into));
  Download(dropped, "/pack.pk4", nullptr);
  ASSERT_TRUE(WaitCompleted(dropped));
  // Closed once both requests are complete and before the file is read back from disk, so that
  // nothing written is still held in a buffer.
  fileSystemLocal.CloseFile(f);

  EXPECT_EQ(into.state, DOWNLOAD_FINISHED) << into.errorText;
  EXPECT_EQ(into.bytesReceived, static_cast<int>(body.size()));
  EXPECT_EQ(into.bytesTotal, static_cast<int>(body.size()));
  EXPECT_STREQ(into.errorText, "");
  EXPECT_EQ(FileText(Save("downloads/pack.tmp")), body);
  EXPECT_EQ(dropped.state, DOWNLOAD_FINISHED) << dropped.errorText;
  ASSERT_EQ(server.Headers().size(), 2u);
  EXPECT_NE(server.Headers()[0].find("Referer: zekt-test\r\n"), std::string::npos);
}

// A failed transfer reports itself three ways, all checked: the state, the numeric result and a
// text that is also printed. A redirect counts as a failure with the same result as an HTTP error.
TEST_F(BackgroundDownloadTest, FailuresEndInTheFailedStateWithTheTransferText) {
  struct Case {
    const char* what;
    std::string url;
    int resultCode;
    std::string text;
  } cases[] = {
      {"an HTTP error status", server.Url("/missing.pk4"), 22, "404"},
      {"a redirect", server.Url("/moved"), 22,
       "HTTP status 302: a redirect to http://127.0.0.1:" + std::to_string(server.Port()) + "/elsewhere, which is not followed"},
      {"a scheme other than HTTP", "file:///etc/hostname", 1, "file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    downloadRequest_t r;
    r.url = c.url.c_str();
    // Capture starts before the request is queued, because the thread can print its message at
    // once. It ends before the ASSERT on done, since a failed ASSERT leaves the function and would
    // leave the capture running.
    testing::internal::CaptureStdout();
    fileSystemLocal.BackgroundDownload(&r);
    bool done = WaitCompleted(r);
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(done);
    EXPECT_EQ(r.state, DOWNLOAD_FAILED);
    EXPECT_EQ(r.resultCode, c.resultCode);
    EXPECT_NE(std::string(r.errorText).find(c.text), std::string::npos) << r.errorText;
    EXPECT_NE(out.find(std::string("curl_easy_perform failed: ") + r.errorText + "\n"), std::string::npos) << out;
  }
  // Only two requests arrive: the redirect's target was not asked for, and the file URL failed
  // without reaching the server.
  EXPECT_EQ(server.Requests(), (std::vector<std::string>{"/missing.pk4", "/moved"}));
}

// Cancelling a running transfer is a stop, not a withdrawal: the call waits until the thread has
// let go of the request, so the caller may then drop it.
TEST_F(BackgroundDownloadTest, ACancelMidBodyReturnsOnceTheTransferHasStopped) {
  downloadRequest_t r;
  testing::internal::CaptureStdout();
  Download(r, "/slow", nullptr);
  // progress is reported while the body arrives
  bool receiving = WaitFor([&] { return r.bytesReceived > 0; });
  EXPECT_EQ(r.state, DOWNLOAD_TRANSFERRING);
  EXPECT_EQ(r.bytesTotal, kyLocalHttpServer::SLOW_LENGTH);
  // False means the request was not taken out of the queue. It gives the same answer for a
  // transfer it stopped and, further down, for one that had already ended; true is for requests
  // still waiting.
  EXPECT_FALSE(fileSystemLocal.CancelBackgroundDownload(&r));
  testing::internal::GetCapturedStdout();
  ASSERT_TRUE(receiving);
  EXPECT_TRUE(r.completed);  // before the cancel returned
  EXPECT_EQ(r.state, DOWNLOAD_FAILED);
  EXPECT_EQ(r.resultCode, 42);  // aborted by the progress call
  EXPECT_LT(r.bytesReceived, kyLocalHttpServer::SLOW_LENGTH);
  EXPECT_FALSE(fileSystemLocal.CancelBackgroundDownload(&r));

  // the thread goes on serving
  server.Serve("/after", "after");
  downloadRequest_t next;
  Download(next, "/after", nullptr);
  ASSERT_TRUE(WaitCompleted(next));
  EXPECT_EQ(next.state, DOWNLOAD_FINISHED);
}

// With the thread stopped, all three requests are queued before one is served, so the order does
// not depend on timing. They go in as a, b, c; b is withdrawn, and serving the newest first gives
// c, then a.
TEST_F(BackgroundDownloadTest, QueuedDownloadsRunMostRecentFirstAndAWithdrawnOneIsNeverFetched) {
  server.Serve("/a", "a");
  server.Serve("/b", "b");
  server.Serve("/c", "c");
  fileSystemLocal.StopBackgroundDownloadThread();
  downloadRequest_t a, b, c;
  Download(a, "/a", nullptr);
  Download(b, "/b", nullptr);
  Download(c, "/c", nullptr);
  EXPECT_TRUE(fileSystemLocal.CancelBackgroundDownload(&b));
  fileSystemLocal.StartBackgroundDownloadThread();
  ASSERT_TRUE(WaitCompleted(a));
  ASSERT_TRUE(WaitCompleted(c));
  // A withdrawn request does not become completed, so waiting for it would be waiting for nothing.
  EXPECT_FALSE(b.completed);
  EXPECT_EQ(server.Requests(), (std::vector<std::string>{"/c", "/a"}));
  EXPECT_FALSE(fileSystemLocal.CancelBackgroundDownload(&a));  // completed
}

TEST_F(BackgroundDownloadTest, AnEndlessBodyStopsAtTheSizeCap) {
  // The setting counts megabytes, so the limit is 1 * 1024 * 1024 = 1048576 bytes. The body has no
  // end of its own, so only the cap can stop it.
  fs_downloadMaxSize.SetInteger(1);
  kyFile* f = fileSystemLocal.OpenFileWrite("downloads/endless.tmp");
  ASSERT_NE(f, nullptr);
  downloadRequest_t r;
  testing::internal::CaptureStdout();
  Download(r, "/endless", f);
  bool done = WaitCompleted(r);
  testing::internal::GetCapturedStdout();
  fileSystemLocal.CloseFile(f);
  ASSERT_TRUE(done);
  EXPECT_EQ(r.state, DOWNLOAD_FAILED);
  EXPECT_EQ(r.resultCode, 63);  // the maximum file size was exceeded
  EXPECT_NE(std::string(r.errorText).find("size limit of 1 MB"), std::string::npos) << r.errorText;
  // What was written before the stop stays in the file, but it may not go past the cap.
  EXPECT_LE(FileText(Save("downloads/endless.tmp")).size(), 1024u * 1024u);
}

// The transfer must end by itself, without a cancel, when the server goes quiet; the request then
// fails with no body bytes counted.
TEST_F(BackgroundDownloadTest, APeerThatStopsSendingTimesOut) {
  fs_downloadStallTime.SetInteger(1);
  downloadRequest_t r;
  testing::internal::CaptureStdout();
  Download(r, "/stall", nullptr);
  bool done = WaitCompleted(r);
  testing::internal::GetCapturedStdout();
  ASSERT_TRUE(done);
  EXPECT_EQ(r.state, DOWNLOAD_FAILED);
  EXPECT_EQ(r.resultCode, 28);  // timed out
  EXPECT_EQ(r.bytesReceived, 0);
}

// Shutdown has to settle both requests before it returns: they are locals of this test, and the
// thread must not touch them afterwards. The queued one is marked completed as well, so code
// waiting for it does not hang.
TEST_F(BackgroundDownloadTest, ShutdownAbortsTheRunningTransferAndFailsTheQueue) {
  downloadRequest_t running, queued;
  testing::internal::CaptureStdout();
  Download(running, "/slow", nullptr);
  // Waits for the first bytes before the second request is queued. Since the newest request is
  // served first, "/never" could otherwise overtake "/slow" and be fetched.
  ASSERT_TRUE(WaitFor([&] { return running.bytesReceived > 0; }));
  Download(queued, "/never", nullptr);
  fileSystemLocal.Shutdown(false);
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(running.completed);
  EXPECT_EQ(running.state, DOWNLOAD_FAILED);
  EXPECT_TRUE(queued.completed);
  EXPECT_EQ(queued.state, DOWNLOAD_FAILED);
  EXPECT_STREQ(queued.errorText, "download not started: the file system shut down");
  EXPECT_EQ(server.Requests(), std::vector<std::string>{"/slow"});
}

// The transfer succeeds both times; what differs is the checksum handed to FinishPackDownload.
// That call decides whether the pack is kept, removes the temporary file either way, and makes a
// kept pack readable without a restart.
TEST_F(BackgroundDownloadTest, ADownloadedPackIsKeptOnlyWithTheChecksumAskedFor) {
  // Written outside the game and save folders, so maps/new.world can be found only once the
  // download has been kept.
  ASSERT_TRUE(WriteTestPack(dir.Path("served.pk4"), {{"maps/new.world", "new"}}));
  std::string bytes = FileText(dir.Path("served.pk4"));
  unsigned int checksum = PackChecksumOf(dir.Path("served.pk4"));
  // Zero is the answer for a pack that was not kept, so a pack with that checksum could not tell
  // success from refusal.
  ASSERT_NE(checksum, 0u);
  server.Serve("/base/maps.pk4", bytes);

  for (unsigned int asked : {checksum ^ 1u, checksum}) {
    kyFile* f = fileSystemLocal.OpenPackDownload("base/maps.pk4");
    ASSERT_NE(f, nullptr);
    downloadRequest_t r;
    Download(r, "/base/maps.pk4", f);
    ASSERT_TRUE(WaitCompleted(r));
    ASSERT_EQ(r.state, DOWNLOAD_FINISHED) << r.errorText;
    env.Take();
    // The file is handed over here and must not be closed again by the caller.
    int kept = fileSystemLocal.FinishPackDownload(f, "base/maps.pk4", asked);
    std::string out = env.Take();
    EXPECT_FALSE(Exists(Save("maps.pk4.download")));
    if (asked != checksum) {
      EXPECT_EQ(kept, 0);
      EXPECT_NE(out.find("downloaded pak 'maps.pk4' has checksum"), std::string::npos) << out;
      EXPECT_FALSE(Exists(Save("maps.pk4")));
      EXPECT_EQ(Read("maps/new.world"), "<none>");
    } else {
      EXPECT_EQ(static_cast<unsigned int>(kept), checksum);
      EXPECT_EQ(FileText(Save("maps.pk4")), bytes);
      EXPECT_EQ(Read("maps/new.world"), "new");
    }
  }
}

// The refused names each break a rule: leaving the folder, a further subfolder, an absolute path,
// another extension, a "pak001" style name in either case, no name before the extension, a drive
// letter, or nothing at all. The refusal comes on opening, before a file is created for the
// download.
TEST_F(BackgroundDownloadTest, OnlyOnePlainPackNameInTheSaveFolderIsADownloadTarget) {
  for (const char* name : {"../maps.pk4", "base/../../maps.pk4", "base/sub/maps.pk4", "/tmp/maps.pk4", "maps.zip",
                           "pak001.pk4", "base/PAK001.pk4", ".pk4", "c:maps.pk4", ""}) {
    SCOPED_TRACE(name);
    env.Take();
    EXPECT_EQ(fileSystemLocal.OpenPackDownload(name), nullptr);
    EXPECT_NE(env.Take().find("refusing to download the pak"), std::string::npos);
  }
  // The folder may be left out and the extension may be in capitals. The name keeps its case on
  // disk, with ".download" added until the pack has been accepted.
  kyFile* f = fileSystemLocal.OpenPackDownload("Maps2.PK4");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(std::string(f->GetFullPath()), Save("Maps2.PK4.download"));
  EXPECT_EQ(fileSystemLocal.FinishPackDownload(f, "Maps2.PK4", 1), 0);  // empty: not a pack
  EXPECT_FALSE(Exists(Save("Maps2.PK4.download")));
  // An abandoned download goes without a word.
  f = fileSystemLocal.OpenPackDownload("Maps2.PK4");
  ASSERT_NE(f, nullptr);
  // Drops the text printed so far, so the last check sees only the output of the call below. There
  // a checksum of 0 stands for giving up, which is why no warning is expected.
  env.Take();
  EXPECT_EQ(fileSystemLocal.FinishPackDownload(f, "Maps2.PK4", 0), 0);
  EXPECT_FALSE(Exists(Save("Maps2.PK4.download")));
  EXPECT_EQ(env.Take(), "");
}

// Covers two lookups: ValidateDownloadPak finds a pack by checksum, FindDownloadablePak by the end
// of its path. Both return 0 for a refusal and otherwise a positive number, which for the checksum
// lookup is shown to be the size of the pack file.
TEST_F(FileSystemTest, PacksAreOfferedForDownloadByChecksumAndPath) {
  ASSERT_TRUE(WriteTestPack(Base("pak000.pk4"), {{"a.txt", "a"}}));
  ASSERT_TRUE(WriteTestPack(Base("zmaps.pk4"), {{"m.txt", "m"}}));
  ASSERT_TRUE(WriteTestPack(Base("zcode.pk4"), {{"binary.conf", "2"}, {"gamex86.so", "M"}}));
  ASSERT_TRUE(WriteTestPack(Save("zsaved.pk4"), {{"s.txt", "s"}}));
  Start();
  fileSystemLocal.UpdateGamePakChecksums();
  // Gives the checksum of the pack with exactly this OS path, or 0 when the search list has none.
  // The cast matches the signed type ValidateDownloadPak takes.
  auto checksum = [&](const char* file) {
    for (const searchListNode_t* node = fileSystemLocal.GetSearchList(); node; node = node->next) {
      if (node->pack && node->pack->osPath == file) {
        return static_cast<int>(node->pack->checksum);
      }
    }
    return 0;
  };
  char path[1024];
  EXPECT_EQ(fileSystemLocal.ValidateDownloadPak(checksum(Base("zmaps.pk4").c_str()), path, false),
            static_cast<int>(FileText(Base("zmaps.pk4")).size()));
  // The path answered starts at the game folder and not at the OS root; a pack from the save
  // folder below gets the same form.
  EXPECT_STREQ(path, "base/zmaps.pk4");
  EXPECT_GT(fileSystemLocal.ValidateDownloadPak(checksum(Save("zsaved.pk4").c_str()), path, false), 0);
  EXPECT_STREQ(path, "base/zsaved.pk4");
  env.Take();
  EXPECT_EQ(fileSystemLocal.ValidateDownloadPak(checksum(Base("pak000.pk4").c_str()), path, false), 0);
  // With the last argument true only a code pack qualifies, so an ordinary pack is refused
  // although its checksum is known. The code pack on the next line is refused for another reason,
  // its place in the base game path, and that is reported.
  EXPECT_EQ(fileSystemLocal.ValidateDownloadPak(checksum(Base("zmaps.pk4").c_str()), path, true), 0);
  EXPECT_EQ(fileSystemLocal.ValidateDownloadPak(checksum(Base("zcode.pk4").c_str()), path, true), 0);
  EXPECT_NE(env.Take().find("Disallowed download of code from base game path for " + Base("zcode.pk4")),
            std::string::npos);
  EXPECT_EQ(fileSystemLocal.ValidateDownloadPak(0x1234, path, false), 0);

  // Starts as true, so the check for false proves that the lookup wrote it.
  bool binary = true;
  EXPECT_GT(fileSystemLocal.FindDownloadablePak("/base/zmaps.pk4", path, binary), 0);
  // Unlike the lookup by checksum, this one answers with the full OS path.
  EXPECT_EQ(std::string(path), Base("zmaps.pk4"));
  EXPECT_FALSE(binary);
  EXPECT_GT(fileSystemLocal.FindDownloadablePak("/zcode.pk4", path, binary), 0);
  EXPECT_TRUE(binary);
  EXPECT_EQ(fileSystemLocal.FindDownloadablePak("base/zmaps.pk4", path, binary), 0);  // no leading "/"
  EXPECT_EQ(fileSystemLocal.FindDownloadablePak("/pak000.pk4", path, binary), 0);
  EXPECT_EQ(fileSystemLocal.FindDownloadablePak("/PAK000.pk4", path, binary), 0);  // ends with it: no match
}

// A pack whose OS path does not fit the caller's buffer is not offered under a cut path.
TEST_F(FileSystemTest, APackPathLongerThanTheAnswerBufferIsRefusedWhole) {
  std::string deep = "b";
  // Five folders of 220 characters and a slash each give 5 * 221 = 1105 characters, which passes
  // 1023 wherever the temporary folder lies, while each single folder name stays short enough for
  // the usual limit of 255.
  for (int i = 0; i < 5; i++) {
    deep += "/" + std::string(220, 'p');
  }
  base = dir.Path(deep);
  dir.MakeDir(deep + "/base");
  dir.Write(deep + "/base/fs.chk", "");
  fs_basepath.SetString(base.c_str());
  ASSERT_TRUE(WriteTestPack(Base("zlong.pk4"), {{"l.txt", "l"}}));
  Start();
  // Confirms the premise: a 1024-byte buffer holds 1023 characters and the closing zero, so this
  // path cannot fit.
  ASSERT_GT(Base("zlong.pk4").size(), 1023u);
  // The starting text makes it visible that the lookup empties the buffer, so a caller that
  // ignores the 0 finds no stale path in it.
  char path[1024] = "unchanged";
  bool binary = true;
  env.Take();
  EXPECT_EQ(fileSystemLocal.FindDownloadablePak("/zlong.pk4", path, binary), 0);
  EXPECT_STREQ(path, "");
  EXPECT_NE(env.Take().find("kyFileSystem::FindDownloadablePak: the path " + Base("zlong.pk4") +
                            " is longer than 1023 characters"),
            std::string::npos);
}

}  // namespace
