// The scalar math self-tests: the timing report's layout and the packed-float check.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "corelib/math/Math.h"
#include "corelib/math/MathTest.h"
#include "corelib/math/Random.h"
#include "tests/support/TestDoubles.h"

namespace {

// Runs the scalar timing report and checks the captured text line by line, then checks one random
// draw and the packed-float widths. Clock counts vary between runs, so only labels and the fixed
// part of each timing are compared.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(MathTimingTest, PrintsSeparatorScalarLinesTestvarAndConversions) {
  kyTestEnv::common.Clear();
  kyMath::TimingTest();
  const std::vector<std::string> lines = Lines(kyTestEnv::common.printed);
  // One separator, 27 scalar lines, the testvar line and 5 conversions make 34. The assertion
  // stops the test before the fixed indices below.
  ASSERT_EQ(lines.size(), 34u);
  EXPECT_EQ(lines[0], "====================================");
  const std::string firstLabel = "            fabs( tst )";
  EXPECT_EQ(lines[1].substr(0, 48), firstLabel + std::string(48 - firstLabel.size(), ' '));
  EXPECT_EQ(lines[27].substr(0, 23), "  kyMath::Log16( tst ) ");
  EXPECT_EQ(lines[28].rfind("testvar = ", 0), 0u);
  EXPECT_EQ(lines[29].substr(0, 25), "       kyQuat::ToMat3()  ");
  EXPECT_EQ(lines[33].substr(0, 25), "     kyAngles::ToMat3()  ");
  for (size_t i = 1; i < lines.size(); i++) {
    if (i == 28) continue;
    EXPECT_NE(lines[i].find("c =    1, clcks = "), std::string::npos) << lines[i];
  }
}

TEST(MathTimingTest, FirstInputIsTheFirstSignedDrawOfSeedZero) {
  kyRandom random(0);
  // The first raw draw is 1 of 32768, so the value is about -0.99994.
  EXPECT_EQ(random.NextSignedFloat(), 2.0f * (1.0f / 32768.0f - 0.5f));
}

TEST(MathPackFloatTest, SmallWidthsPassBothChecks) {
  for (int e = 2; e <= 4; e++) {
    for (int m = 2; m <= 6; m++) EXPECT_TRUE(kyMathTest::PackFloatWidthPasses(e, m)) << "exp " << e << " mant " << m;
  }
}

}  // namespace
