// Background block reads of open files on the download thread: the queue order, withdrawal, the
// files that are read at once instead, and the shutdown.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "framework/filesystem/File.h"
#include "framework/filesystem/FileInZip.h"
#include "tests/framework/filesystem/FileSystemFixture.h"

namespace {

// Fills the caller's request and returns its address, so the call fits inside BackgroundDownload.
// The request and the buffer stay the caller's and have to outlive the read.
downloadRequest_t* ReadRequest(downloadRequest_t& r, kyFile* file, int offset, int length, char* buffer) {
  r.kind = DOWNLOAD_FILE_READ;
  r.file = file;
  r.offset = offset;
  r.length = length;
  r.buffer = buffer;
  return &r;
}

class BackgroundReadTest : public FileSystemTest {
protected:
  // In loose.bin the digits take offsets 0 to 9 and the letters start at 10. The flag in the pack
  // entries chooses between storing (false) and compressing (true), which decides how each file is
  // read below.
  void SetUp() override {
    FileSystemTest::SetUp();
    dir.Write("b/base/loose.bin", "0123456789abcdefghij");
    ASSERT_TRUE(WriteTestPack(Base("pak000.pk4"),
                              {{"stored.bin", "STORED-0123456789", false}, {"packed.bin", std::string(4000, 'p'), true}}));
    Start();
  }
};

// Offsets count from the start of the file's own content, also inside a pack: offset 7 in
// stored.bin skips "STORED-" and gives "0123". The compressed file ends exactly at 3990 + 10 =
// 4000, so its read reaches the last byte.
TEST_F(BackgroundReadTest, StreamableFilesAreReadOnTheThreadOthersAtOnceWithAWarning) {
  struct Case {
    const char* path;
    int offset;
    int length;
    const char* expected;
    bool atOnce;
  } cases[] = {
      {"loose.bin", 10, 6, "abcdef", false},
      {"stored.bin", 7, 4, "0123", false},
      {"packed.bin", 3990, 10, "pppppppppp", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    kyFile* f = fileSystemLocal.OpenFileReadDefault(c.path);
    ASSERT_NE(f, nullptr);
    // The read adds no closing zero; the zero fill supplies it for the comparison as a string.
    char buffer[32] = {};
    downloadRequest_t r;
    env.Take();
    fileSystemLocal.BackgroundDownload(ReadRequest(r, f, c.offset, c.length, buffer));
    std::string out = env.Take();
    if (c.atOnce) {
      EXPECT_TRUE(r.completed);  // before the call returned
      EXPECT_NE(out.find(std::string("load requested on non streamable file '") + c.path + "'"), std::string::npos)
          << out;
    } else {
      EXPECT_EQ(out, "");
      ASSERT_TRUE(WaitCompleted(r));
    }
    EXPECT_EQ(std::string(buffer), c.expected);
    fileSystemLocal.CloseFile(f);
  }
}

// Two reads share one buffer, so its final content tells which ran last. The newer one writes
// "abcd", then the older one writes "0123" over it; oldest first would leave "abcd".
TEST_F(BackgroundReadTest, TheMostRecentRequestIsServedFirstAndAWithdrawnOneNeverRuns) {
  kyFile* f = fileSystemLocal.OpenFileReadDefault("loose.bin");
  ASSERT_NE(f, nullptr);
  // with the thread held back, the requests wait in the queue
  fileSystemLocal.StopBackgroundDownloadThread();
  char shared[8] = {};
  char own[8] = {};
  downloadRequest_t first, second, withdrawn;
  fileSystemLocal.BackgroundDownload(ReadRequest(first, f, 0, 4, shared));
  fileSystemLocal.BackgroundDownload(ReadRequest(withdrawn, f, 4, 4, own));
  fileSystemLocal.BackgroundDownload(ReadRequest(second, f, 10, 4, shared));
  EXPECT_FALSE(first.completed);
  EXPECT_TRUE(fileSystemLocal.CancelBackgroundDownload(&withdrawn));
  // The first cancel took the request out of the queue, so a second finds nothing to withdraw.
  EXPECT_FALSE(fileSystemLocal.CancelBackgroundDownload(&withdrawn));
  fileSystemLocal.StartBackgroundDownloadThread();
  ASSERT_TRUE(WaitCompleted(first));
  ASSERT_TRUE(WaitCompleted(second));
  // both wrote the same bytes: the one queued first was served last
  EXPECT_STREQ(shared, "0123");
  EXPECT_FALSE(withdrawn.completed);
  EXPECT_STREQ(own, "");
  // a request that ran is no longer withdrawn
  EXPECT_FALSE(fileSystemLocal.CancelBackgroundDownload(&first));
  fileSystemLocal.CloseFile(f);
}

// Queued file reads are carried out during the shutdown and not failed, so a caller that waits for
// its data still gets it.
TEST_F(BackgroundReadTest, ShutdownServesTheReadsStillQueuedAndARestartRunsANewThread) {
  kyFile* f = fileSystemLocal.OpenFileReadDefault("stored.bin");
  ASSERT_NE(f, nullptr);
  fileSystemLocal.StopBackgroundDownloadThread();
  char buffer[8] = {};
  downloadRequest_t r;
  fileSystemLocal.BackgroundDownload(ReadRequest(r, f, 0, 6, buffer));
  fileSystemLocal.Restart();
  EXPECT_TRUE(r.completed);
  EXPECT_STREQ(buffer, "STORED");

  // the restarted file system serves from its own thread
  char again[8] = {};
  downloadRequest_t next;
  // Uses the file opened before the restart, which is still readable: three bytes from offset 7 of
  // "STORED-0123456789" are "012".
  fileSystemLocal.BackgroundDownload(ReadRequest(next, f, 7, 3, again));
  ASSERT_TRUE(WaitCompleted(next));
  EXPECT_STREQ(again, "012");
  fileSystemLocal.CloseFile(f);
}

// The request has to be marked completed even though nothing can be read; otherwise a caller that
// polls the flag would wait forever.
TEST_F(BackgroundReadTest, ARequestWithoutAFileCompletesAtOnceWithAWarning) {
  downloadRequest_t r;
  char buffer[4] = {};
  fileSystemLocal.BackgroundDownload(ReadRequest(r, nullptr, 0, 4, buffer));
  EXPECT_TRUE(r.completed);
  EXPECT_NE(env.Take().find("read request without a file"), std::string::npos);
}

}  // namespace
