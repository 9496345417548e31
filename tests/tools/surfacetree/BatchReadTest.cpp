// Batched reads of many pieces of one file: the same bytes through the submission ring and through
// positioned reads, across batch boundaries, and the same failures.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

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
    if (fd >= 0) close(fd);
  }
  // 600 pieces (past two batches of the ring) of one window's shape: spans of rows 1536 bytes
  // apart, each landing in its own slot of out, with a piece of no bytes among them.
  std::vector<zuReadPiece> Window(std::vector<char>& out, int64_t start = 40) {
    const int count = 600;
    const size_t span = 48;
    out.assign(count * span, '\0');
    std::vector<zuReadPiece> pieces;
    for (int i = 0; i < count; i++) {
      pieces.push_back({out.data() + i * span, i == 17 ? 0 : span, start + i * 1536});
    }
    return pieces;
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
    for (size_t i = 0; i < pieces.size(); i++) {
      const std::string got(static_cast<const char*>(pieces[i].buffer), pieces[i].size);
      ASSERT_EQ(got, bytes.substr(static_cast<size_t>(pieces[i].offset), pieces[i].size))
          << "piece " << i << (positioned ? " by positioned reads" : " through the ring");
    }
  }
}

TEST_F(BatchRead, APiecePastTheEndOrABadFileFailsOnBothPaths) {
  for (bool positioned : {false, true}) {
    zuBatchRead::ForcePositionedReads(positioned);
    std::vector<char> out;
    // The last pieces run past the file's end.
    const std::vector<zuReadPiece> pieces = Window(out, static_cast<int64_t>(bytes.size()) - 590 * 1536);
    EXPECT_FALSE(zuBatchRead::ReadPieces(fd, pieces.data(), static_cast<int>(pieces.size()))) << positioned;
    // What lay inside the file was still read.
    EXPECT_EQ(std::string(out.data(), 48), bytes.substr(static_cast<size_t>(pieces[0].offset), 48));
    EXPECT_FALSE(zuBatchRead::ReadPieces(-1, pieces.data(), 2));
    EXPECT_TRUE(zuBatchRead::ReadPieces(fd, pieces.data(), 0));
  }
}
