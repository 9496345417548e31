// The matrix self-test: clean on correct operations, and exactly one message for a broken one.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/corelib/matx/MatXTestUtil.h"
#include "tests/support/TestDoubles.h"

using namespace matxtest;

namespace {

// Swaps the active processor for one test and puts the old one back.
class ProcessorSwap {
public:
  explicit ProcessorSwap(kySIMDProcessor* p) : old(kySIMD::activeProcessor) { kySIMD::activeProcessor = p; }
  ~ProcessorSwap() { kySIMD::activeProcessor = old; }

private:
  kySIMDProcessor* old;
};

// Corrupts the product B * v only for the vector of the self-test's rank-one inverse check
// (random values of seed 2), so every other use of the kernel stays correct.
class BrokenRankOneProcessor : public kySIMD_Generic {
public:
  explicit BrokenRankOneProcessor(float corrupt) : corruptValue(corrupt) {
    kyVecX v;
    v.Randomize(6, 2, 0.0f, 1.0f);
    marker = v[0];
  }
  void MatX_MultiplyVecX(kyVecX& dst, const kyMatX& mat, const kyVecX& vec) override {
    kySIMD_Generic::MatX_MultiplyVecX(dst, mat, vec);
    if (vec[0] == marker) dst[0] = corruptValue;
  }
  float marker;
  float corruptValue;
};

TEST(MatXSelfTest, RunsCleanOnCorrectOperations) {
  EnsureProcessor();
  kyMatX::Test();
  EXPECT_EQ(kyTestEnv::common.warnings, std::vector<std::string>{});
}

TEST(MatXSelfTest, ABrokenUpdateReportsExactlyItsOwnCheck) {
  EnsureProcessor();
  const struct {
    float corrupt;
  } cases[] = {{1000.0f}, {std::nanf("")}};  // a NaN result fails like any other difference
  for (const auto& c : cases) {
    kyTestEnv::Reset();
    BrokenRankOneProcessor broken(c.corrupt);
    ProcessorSwap swap(&broken);
    kyMatX::Test();
    EXPECT_EQ(kyTestEnv::common.warnings, std::vector<std::string>{"kyMatX::Inverse_UpdateRankOne failed"}) << c.corrupt;
  }
}

}  // namespace
