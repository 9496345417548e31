// Line-mode console input: lines are delivered whole, however the bytes arrive.
#include <gtest/gtest.h>

#include <string>

#include "platform/linux/PlatformLocal.h"

namespace {
std::string Feed(kyLineAssembler& in, const std::string& bytes, bool end = false) {
  const char* line = in.Feed(bytes.data(), static_cast<int>(bytes.size()), end);
  return line ? std::string(line) : std::string("<none>");
}
}  // namespace

TEST(LineAssembler, ALineSplitAcrossReadsWaitsForItsNewline) {
  kyLineAssembler in;
  EXPECT_EQ(Feed(in, "ec"), "<none>");
  EXPECT_EQ(Feed(in, "ho hel"), "<none>");
  EXPECT_EQ(Feed(in, "lo\nse"), "echo hello");
  EXPECT_EQ(Feed(in, "t a 1\n"), "set a 1");
}

TEST(LineAssembler, SeveralLinesInOneReadArriveTogether) {
  kyLineAssembler in;
  EXPECT_EQ(Feed(in, "a\nb\nc"), "a\nb");
  EXPECT_EQ(Feed(in, "", true), "c") << "end of input ends the last line";
  EXPECT_FALSE(in.HasPending());
}

TEST(LineAssembler, ALineLongerThanTheBufferIsDeliveredInPiecesWithoutLoss) {
  kyLineAssembler in;
  std::string all;
  std::string chunk(200, 'x');
  std::string got;
  for (int i = 0; i < 6; i++) {
    int room = in.Room();
    std::string part = chunk.substr(0, static_cast<size_t>(std::min(room, 200)));
    all += part;
    const char* line = in.Feed(part.data(), static_cast<int>(part.size()), false);
    if (line) {
      got += line;
    }
  }
  const char* rest = in.Feed(nullptr, 0, true);
  if (rest) {
    got += rest;
  }
  EXPECT_EQ(got, all);
}
