// Registered pools: pool blocks, reuse, reports, compaction and shutdown of the registry.
#include <gtest/gtest.h>

#include <string>

#include "corelib/memory/PoolAllocator.h"
#include "corelib/parse/CmdArgs.h"
#include "corelib/parse/Token.h"
#include "tests/corelib/parse/ParseTestEnv.h"

namespace {

// Exercises pools that hand out fixed-size records from blocks of 128, using two small record
// types with a name each. The manager and the pool allocator built from the same type, name and
// block size work on one pool, so tests allocate through one and read totals, use counts and
// reports through the other. Managers sit in a process-wide registry that the summary report adds
// up. The last test empties that registry, so it has to run after the tests that expect registered
// pools.
struct Dependency {
  char name[40];
};
struct Parms {
  double values[4];
};

// The address of each pointer is a template argument and so part of the pool's type, while the
// text it points to heads the report.
const char* const dependencyName = "declFileDependency_t";
const char* const parmsName = "woEnvParms";

typedef zuDynamicBlockManager<Dependency, &dependencyName, 128u> DependencyManager;
typedef zuDynamicBlockManager<Parms, &parmsName, 128u> ParmsManager;
typedef zuPoolAllocator<Dependency, &dependencyName, 128u> DependencyPool;

// Gives the manager's index in the registry, or -1 when it is not listed.
int Registered(const zuDynamicBlockManagerBase* m) { return zuDynamicBlockManagerBase::GetManagers().FindIndex(const_cast<zuDynamicBlockManagerBase*>(m)); }

class PoolAllocator : public ParseTest {
protected:
  // Some tests end with records still allocated, so both pools are emptied here and the next test
  // starts from a known block count.
  void TearDown() override {
    DependencyManager::Instance().Clear();
    ParmsManager::Instance().Clear();
    ParseTest::TearDown();
  }
};

TEST_F(PoolAllocator, FirstAllocationRegistersAndTakesOneBlock) {
  DependencyManager& m = DependencyManager::Instance();
  EXPECT_GE(Registered(&m), 0);
  EXPECT_STREQ(m.GetName(), "declFileDependency_t");
  m.Clear();
  void* a = DependencyPool::Alloc();
  void* b = DependencyPool::Alloc();
  ASSERT_NE(m.GetPool(), nullptr);
  EXPECT_EQ(m.GetPool()->total, 128);
  EXPECT_EQ(m.GetPool()->inUse, 2);
  // A slot is a link pointer followed by the record, so the first record handed out lies 127 *
  // slot + sizeof(void*) bytes into the block.
  const int slot = DependencyManager::RECORD_SIZE + static_cast<int>(sizeof(void*));
  // slots come from the end of the block towards its start, the record behind the link
  EXPECT_EQ(static_cast<char*>(a) - static_cast<char*>(b), slot);
  EXPECT_EQ(m.GetPool()->blocks + 127 * slot + sizeof(void*), static_cast<char*>(a));

  DependencyPool::Free(b);
  // The slot freed last is handed out first, so the same address comes back.
  EXPECT_EQ(DependencyPool::Alloc(), b);
  DependencyPool::Free(nullptr);
  EXPECT_EQ(m.GetPool()->inUse, 2);
}

TEST_F(PoolAllocator, ReportsGiveTheFreeAndTotalBytes) {
  DependencyManager& d = DependencyManager::Instance();
  ParmsManager& p = ParmsManager::Instance();
  void* one = DependencyPool::Alloc();
  p.Free(p.Alloc());
  const int ds = DependencyManager::RECORD_SIZE;
  const int ps = ParmsManager::RECORD_SIZE;
  kyTestEnv::common.Clear();
  d.PrintInfo();
  EXPECT_EQ(Printed(), "\ndeclFileDependency_t\n===================\nBase Block Memory " + std::to_string(127 * ds) + " bytes free, " +
                           std::to_string(128 * ds) + " bytes total\n");

  // The expected summary is added up from the registry itself, because other pools in the process
  // may be listed too.
  size_t total = 0;
  size_t freeBytes = 0;
  for (zuDynamicBlockManagerBase* m : zuDynamicBlockManagerBase::GetManagers()) {
    m->AccumulateMemory(total, freeBytes);
  }
  int count = zuDynamicBlockManagerBase::GetManagers().Num();
  std::string summary = "\n" + std::to_string(count) + " allocators with a total of " + std::to_string(total) + " bytes (" +
                        std::to_string(freeBytes) + " bytes free)\n";
  kyTestEnv::common.Clear();
  zuDynamicBlockManagerBase::PrintUsage(kyCmdArgs("poolUsage", false));
  EXPECT_EQ(Printed(), summary);
  kyTestEnv::common.Clear();
  zuDynamicBlockManagerBase::PrintUsage(kyCmdArgs("poolUsage ALL", false));
  EXPECT_NE(Printed().find("\nwoEnvParms\n===================\nBase Block Memory " + std::to_string(128 * ps) + " bytes free"),
            std::string::npos);
  EXPECT_EQ(Printed().substr(Printed().size() - summary.size()), summary);
  DependencyPool::Free(one);
}

TEST_F(PoolAllocator, CompactGivesBackWhollyFreeBlocks) {
  DependencyManager& m = DependencyManager::Instance();
  void* records[129];
  for (void*& r : records) {
    r = DependencyPool::Alloc();
  }
  // The 129th record no longer fits the first block of 128, so a second block is taken.
  EXPECT_EQ(m.GetPool()->total, 256);
  // the older block becomes wholly free, the newest keeps one live record
  for (int i = 0; i < 128; i++) {
    DependencyPool::Free(records[i]);
  }
  EXPECT_EQ(m.Compact(), static_cast<size_t>(128 * DependencyManager::RECORD_SIZE));
  EXPECT_EQ(m.GetPool()->total, 128);
  EXPECT_EQ(m.GetPool()->inUse, 1);
  EXPECT_EQ(m.Compact(), 0u);
  // the remaining block still serves allocations
  for (int i = 0; i < 127; i++) {
    DependencyPool::Alloc();
  }
  // One live record and 127 new ones fill the block exactly; a free list still holding slots of
  // the released block would break this.
  EXPECT_EQ(m.GetPool()->total, 128);
  zuDynamicBlockManagerBase::CompactAll();
}

TEST_F(PoolAllocator, ShutdownAllEmptiesTheRegistryAndPoolsComeBackOutsideIt) {
  DependencyManager& d = DependencyManager::Instance();
  ParmsManager& p = ParmsManager::Instance();
  void* token = kyToken::Alloc();
  kyToken::Free(token);
  EXPECT_GE(zuDynamicBlockManagerBase::GetManagers().Num(), 3);
  zuDynamicBlockManagerBase::ShutdownAll();
  EXPECT_EQ(zuDynamicBlockManagerBase::GetManagers().Num(), 0);
  EXPECT_FALSE(d.IsInitialized());
  EXPECT_FALSE(p.IsInitialized());
  EXPECT_EQ(d.Compact(), 0u);

  void* again = DependencyPool::Alloc();
  EXPECT_TRUE(d.IsInitialized());
  // Allocating sets the pool up again but does not list it, so a walk over GetManagers no longer
  // meets it.
  EXPECT_EQ(Registered(&d), -1);
  DependencyPool::Free(again);
  // tokens keep working after their pool was shut down
  kyToken* t = new (kyToken::Alloc()) kyToken();
  *t = "still pooled";
  t->~kyToken();
  kyToken::Free(t);
}

}  // namespace
