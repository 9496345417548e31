// The main of every test program: binds the library frame to the test doubles and starts the library.
#include <gtest/gtest.h>

#include "corelib/Lib.h"
#include "tests/support/TestDoubles.h"

namespace {

class LibEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    kyTestEnv::BindLibrary();
  }
  void TearDown() override { kyLib::ShutDown(); }
};

// Each test starts with empty recordings.
class ResetListener : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { kyTestEnv::Reset(); }
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new LibEnvironment);
  ::testing::UnitTest::GetInstance()->listeners().Append(new ResetListener);
  return RUN_ALL_TESTS();
}
