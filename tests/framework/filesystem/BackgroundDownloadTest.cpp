// HTTP downloads on the download thread against a server of our own on the loopback address:
// results, failures, cancelling, queue order, withdrawal, the size cap and the shutdown.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "framework/filesystem/File.h"
#include "tests/framework/filesystem/FileSystemFixture.h"
#include "tests/support/LocalHttpServer.h"

extern kyCVar fs_downloadMaxSize;
extern kyCVar fs_downloadStallTime;

namespace {

// Generous bounds: only a hung transfer runs into them.
template <typename Condition>
bool WaitFor(Condition condition) {
  for (int i = 0; i < 60000 && !condition(); i++) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return condition();
}

bool WaitCompleted(const downloadRequest_t& request) {
  return WaitFor([&] { return request.completed.load(); });
}

class BackgroundDownloadTest : public FileSystemTest {
protected:
  void SetUp() override {
    FileSystemTest::SetUp();
    env.Use(fs_downloadMaxSize);
    env.Use(fs_downloadStallTime);
    ASSERT_NE(server.Port(), 0);
    Start();
  }
  downloadRequest_t* Download(downloadRequest_t& r, const std::string& path, kyFile* destination) {
    r.kind = DOWNLOAD_URL;
    r.url = server.Url(path).c_str();
    r.file = destination;
    fileSystemLocal.BackgroundDownload(&r);
    return &r;
  }

  kyLocalHttpServer server;
};

TEST_F(BackgroundDownloadTest, ABodyLandsInTheFileOrIsDroppedWithoutOne) {
  std::string body;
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

TEST_F(BackgroundDownloadTest, FailuresEndInTheFailedStateWithTheTransferText) {
  struct Case {
    const char* what;
    std::string url;
    int resultCode;
    const char* text;
  } cases[] = {
      {"an HTTP error status", server.Url("/missing.pk4"), 22, "404"},
      {"a scheme other than HTTP", "file:///etc/hostname", 1, "file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    downloadRequest_t r;
    r.url = c.url.c_str();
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
  EXPECT_EQ(server.Requests(), std::vector<std::string>{"/missing.pk4"});
}

TEST_F(BackgroundDownloadTest, ACancelMidBodyReturnsOnceTheTransferHasStopped) {
  downloadRequest_t r;
  testing::internal::CaptureStdout();
  Download(r, "/slow", nullptr);
  // progress is reported while the body arrives
  bool receiving = WaitFor([&] { return r.bytesReceived > 0; });
  EXPECT_EQ(r.state, DOWNLOAD_TRANSFERRING);
  EXPECT_EQ(r.bytesTotal, kyLocalHttpServer::SLOW_LENGTH);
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
  EXPECT_FALSE(b.completed);
  EXPECT_EQ(server.Requests(), (std::vector<std::string>{"/c", "/a"}));
  EXPECT_FALSE(fileSystemLocal.CancelBackgroundDownload(&a));  // completed
}

TEST_F(BackgroundDownloadTest, AnEndlessBodyStopsAtTheSizeCap) {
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
  EXPECT_LE(FileText(Save("downloads/endless.tmp")).size(), 1024u * 1024u);
}

TEST_F(BackgroundDownloadTest, ShutdownAbortsTheRunningTransferAndFailsTheQueue) {
  downloadRequest_t running, queued;
  testing::internal::CaptureStdout();
  Download(running, "/slow", nullptr);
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

}  // namespace
