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

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer follows __tls_get_addr to find the thread-local blocks of libraries loaded
// later (the software GL's shader compiler has one, taken on the main thread at its first
// compile). With this C library such a block is an ordinary heap allocation, and when it happens
// to start 16 bytes past a page boundary the sanitizer reads its own chunk header in front of it
// as a block header of an older C library: the leak check at exit then scans a range that starts
// at a small number and the whole program dies with "Tracer caught signal 11". Heap blocks are
// never given a size otherwise, and the leak check reaches them through the loader's allocations
// anyway, so following __tls_get_addr only ever adds that wrong range.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }
#endif

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new LibEnvironment);
  ::testing::UnitTest::GetInstance()->listeners().Append(new ResetListener);
  return RUN_ALL_TESTS();
}
