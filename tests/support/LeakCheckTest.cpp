// The leak check at the end of a test program with the thread-local block of a library loaded
// after the start (as the software GL's shader compiler is) just past a page boundary.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

namespace {

// Kept for the whole run so that the leak check finds them reachable.
void* kept[4096];

}  // namespace

TEST(LeakCheck, AThreadLocalBlockStartingSixteenBytesIntoAPageLeavesTheCheckAtExitWhole) {
  void* library = dlopen(ZEKT_THREAD_BLOCK_LIBRARY, RTLD_NOW);
  ASSERT_NE(library, nullptr) << dlerror();
  auto threadBlock = reinterpret_cast<long* (*)()>(dlsym(library, "ThreadBlock"));
  ASSERT_NE(threadBlock, nullptr);
  // The block is taken from the heap at its first use on this thread, in the size class of its 16
  // bytes: take blocks of that size, one after another, until the next one starts 16 bytes past a
  // page boundary.
  const auto at = [](int i) { return reinterpret_cast<uintptr_t>(kept[i]); };
  int n = 0;
  for (; n < 4096; n++) {
    kept[n] = malloc(16);
    if (n >= 1 && (2 * at(n) - at(n - 1)) % 4096 == 16) {
      break;
    }
  }
  ASSERT_LT(n, 4096) << "no 16-byte block came 16 bytes past a page boundary";
  const long* block = threadBlock();
  ASSERT_EQ(reinterpret_cast<uintptr_t>(block) % 4096, 16u) << "the block did not come where the ones before led";
  EXPECT_EQ(block[0], 0);
  // The program must now end without the leak check dying on the block.
}
