// Batched reads of many pieces of one file: the same bytes through the submission ring and through
// positioned reads, across batch boundaries, and the same failures.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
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
