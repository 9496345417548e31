// Batched reads of many pieces of one file: the same bytes through the submission ring and through
// positioned reads, across batch boundaries, and the same failures.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/ScratchDir.h"
#include "tools/surfacetree/BatchRead.h"

using zuSurfaceTree::zuBatchRead;
using zuSurfaceTree::zuReadPiece;

namespace {

class BatchRead : public ::testing::Test {
protected:
  void SetUp() override {
    bytes.resize(1 << 20);
    for (size_t i = 0; i < bytes.size(); i++) bytes[i] = static_cast<char>((i * 131 + i / 977) & 0xff);
    dir.Write("data.bin", bytes);
    fd = open(dir.Path("data.bin").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
  }
  void TearDown() override {
    zuBatchRead::ForcePositionedReads(false);
    zuBatchRead::DelayHelpers(0);
    zuBatchRead::FailRingCalls(0);
    if (fd >= 0) close(fd);
  }
  // 1200 pieces (past two batches of the ring) of one window's shape: spans of rows 768 bytes
  // apart, each landing in its own slot of out, with a piece of no bytes among them.
  static constexpr int COUNT = 1200;
  static constexpr int64_t STRIDE = 768;
  std::vector<zuReadPiece> Window(std::vector<char>& out, int64_t start = 40) {
    const size_t span = 48;
    out.assign(COUNT * span, '\0');
    std::vector<zuReadPiece> pieces;
    for (int i = 0; i < COUNT; i++) {
      pieces.push_back({out.data() + i * span, i == 17 ? 0 : span, start + i * STRIDE});
    }
    return pieces;
  }
  void ExpectRead(const std::vector<zuReadPiece>& pieces, const std::string& from, const char* what) {
    for (size_t i = 0; i < pieces.size(); i++) {
      const std::string got(static_cast<const char*>(pieces[i].buffer), pieces[i].size);
      ASSERT_EQ(got, from.substr(static_cast<size_t>(pieces[i].offset), pieces[i].size))
          << "piece " << i << " " << what;
    }
  }

  kyScratchDir dir{"zektbatchread"};
  std::string bytes;
  int fd = -1;
};

}  // namespace

TEST_F(BatchRead, BothPathsReadEveryPieceWhole) {
  for (bool positioned : {false, true}) {
    zuBatchRead::ForcePositionedReads(positioned);
    std::vector<char> out;
    const std::vector<zuReadPiece> pieces = Window(out);
    ASSERT_TRUE(zuBatchRead::ReadPieces(fd, pieces.data(), static_cast<int>(pieces.size()))) << positioned;
    ExpectRead(pieces, bytes, positioned ? "by positioned reads" : "through the ring");
  }
}

TEST_F(BatchRead, BatchesOfDifferentFilesInTurnEachReadTheirOwn) {
  // The ring names the file of a batch once for all its reads: each batch must find its own file,
  // never the one of the batch before (whose descriptor may be closed by then).
  std::string other(bytes.rbegin(), bytes.rend());
  dir.Write("other.bin", other);
  std::vector<char> out;
  const std::vector<zuReadPiece> pieces = Window(out);
  for (int round = 0; round < 3; round++) {
    const bool odd = (round & 1) != 0;
    const int file = odd ? open(dir.Path("other.bin").c_str(), O_RDONLY) : fd;
    ASSERT_GE(file, 0);
    ASSERT_TRUE(zuBatchRead::ReadPieces(file, pieces.data(), static_cast<int>(pieces.size()))) << round;
    ExpectRead(pieces, odd ? other : bytes, odd ? "of the other file" : "of the first file");
    if (odd) close(file);
  }
}

TEST_F(BatchRead, NoReadLandsInABufferAfterTheCallReturned) {
  if (zuBatchRead::Helpers() == 0) {
    GTEST_SKIP() << "no helper threads on this machine";
  }
  // Helpers read shares of a large batch; held up inside a share they claimed, they are still
  // reading when the caller has read all the rest, and the call must wait for them. Each round's
  // buffer is overwritten as soon as its call returns, and must keep that to the end.
  zuBatchRead::DelayHelpers(20000);
  std::vector<std::vector<char>> outs(6);
  for (size_t round = 0; round < outs.size(); round++) {
    const std::vector<zuReadPiece> pieces = Window(outs[round], static_cast<int64_t>(round) * 3);
    ASSERT_TRUE(zuBatchRead::ReadPieces(fd, pieces.data(), static_cast<int>(pieces.size()))) << round;
    ExpectRead(pieces, bytes, "when the call returned");
    std::fill(outs[round].begin(), outs[round].end(), '\x5a');
  }
  zuBatchRead::DelayHelpers(0);
  usleep(50000);
  for (size_t round = 0; round < outs.size(); round++) {
    EXPECT_EQ(std::count(outs[round].begin(), outs[round].end(), '\x5a'), static_cast<long>(outs[round].size()))
        << "round " << round;
  }
}

TEST_F(BatchRead, APiecePastTheEndOrABadFileFailsOnBothPaths) {
  for (bool positioned : {false, true}) {
    zuBatchRead::ForcePositionedReads(positioned);
    std::vector<char> out;
    // The last pieces run past the file's end.
    const std::vector<zuReadPiece> pieces = Window(out, static_cast<int64_t>(bytes.size()) - (COUNT - 10) * STRIDE);
    EXPECT_FALSE(zuBatchRead::ReadPieces(fd, pieces.data(), static_cast<int>(pieces.size()))) << positioned;
    // What lay inside the file was still read.
    EXPECT_EQ(std::string(out.data(), 48), bytes.substr(static_cast<size_t>(pieces[0].offset), 48));
    EXPECT_FALSE(zuBatchRead::ReadPieces(-1, pieces.data(), 2));
    EXPECT_TRUE(zuBatchRead::ReadPieces(fd, pieces.data(), 0));
  }
}

TEST_F(BatchRead, ARingWhoseCallsKeepFailingIsClosedAndEveryPieceStillRead) {
  if (!zuBatchRead::UsesRing()) {
    GTEST_SKIP() << "no submission ring on this kernel";
  }
  // Every call into the ring fails, after submitting: the batch it had is read again by positioned
  // reads, and so is every later one.
  zuBatchRead::FailRingCalls(INT_MAX);
  for (int round = 0; round < 2; round++) {
    std::vector<char> out;
    const std::vector<zuReadPiece> pieces = Window(out, 40 + round);
    ASSERT_TRUE(zuBatchRead::ReadPieces(fd, pieces.data(), static_cast<int>(pieces.size()))) << round;
    ExpectRead(pieces, bytes, "after the ring failed");
    EXPECT_FALSE(zuBatchRead::UsesRing()) << round;
  }
}

TEST_F(BatchRead, ReadsInFlightWhenTheRingFailsCompleteBeforeTheCallReturns) {
  if (!zuBatchRead::UsesRing()) {
    GTEST_SKIP() << "no submission ring on this kernel";
  }
  // Reads of an empty pipe stay in flight until it is written; the ring's call fails meanwhile.
  // The call must not return (and close the ring) while those reads can still write into its
  // buffers: it waits for them, then fails, as a pipe has no positioned reads.
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  constexpr int PIECES = 8;
  char out[PIECES];
  std::fill(out, out + PIECES, '.');
  std::vector<zuReadPiece> pieces;
  for (int i = 0; i < PIECES; i++) pieces.push_back({out + i, 1, 0});
  zuBatchRead::FailRingCalls(INT_MAX);
  std::atomic<bool> written{false};
  std::thread writer([&] {
    usleep(100000);
    written.store(true);
    EXPECT_EQ(write(ends[1], "abcdefgh", PIECES), PIECES);
  });
  EXPECT_FALSE(zuBatchRead::ReadPieces(ends[0], pieces.data(), PIECES));
  EXPECT_TRUE(written.load()) << "returned with reads in flight";
  writer.join();
  std::string got(out, PIECES);
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, "abcdefgh");
  EXPECT_FALSE(zuBatchRead::UsesRing());
  // Nothing was left to land later: the ring's reads took every byte.
  std::fill(out, out + PIECES, '.');
  fcntl(ends[0], F_SETFL, O_NONBLOCK);
  char rest;
  EXPECT_EQ(read(ends[0], &rest, 1), -1);
  usleep(20000);
  EXPECT_EQ(std::string(out, PIECES), std::string(PIECES, '.'));
  close(ends[0]);
  close(ends[1]);
}
