// The core library as the editor plug-ins build it (corelib_tool): locks the holder may take again
// with a non-blocking try of one attempt, and record pools that stay shut once shut down.
#include <gtest/gtest.h>

#include <thread>

#include "corelib/memory/PoolAllocator.h"
#include "corelib/sys/SysLock.h"

namespace {

struct kyPooledRecord {
  int value[4];
};
const char* const pooledRecordName = "kyPooledRecord";
typedef zuDynamicBlockManager<kyPooledRecord, &pooledRecordName, 8> kyPooledRecordManager;

}  // namespace

TEST(ToolBuildLock, TheHolderTakesItAgainAndAnotherThreadTriesOnce) {
  zuSysMutex mutex;
  ASSERT_TRUE(mutex.Lock());
  EXPECT_TRUE(mutex.Lock()) << "re-entered by its holder";
  EXPECT_TRUE(mutex.Lock(false));
  bool otherGotIt = true;
  std::thread other([&] { otherGotIt = mutex.Lock(false); });
  other.join();
  EXPECT_FALSE(otherGotIt);
  mutex.Unlock();
  mutex.Unlock();
  mutex.Unlock();
  std::thread after([&] {
    otherGotIt = mutex.Lock(false);
    if (otherGotIt) mutex.Unlock();
  });
  after.join();
  EXPECT_TRUE(otherGotIt) << "free once every lock of the holder is undone";
}

TEST(ToolBuildPools, AllocationAfterTheManagersShutdownReturnsNull) {
  kyPooledRecordManager& manager = kyPooledRecordManager::Instance();
  void* record = manager.Alloc();
  ASSERT_NE(record, nullptr);
  manager.Free(record);
  zuDynamicBlockManagerBase::ShutdownAll();
  EXPECT_EQ(manager.Alloc(), nullptr);
  int notPooled = 0;
  manager.Free(&notPooled);  // does nothing
  EXPECT_FALSE(manager.IsInitialized());
}
