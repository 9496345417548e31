// Library start-up and shutdown: the shared services come up in order, a module that adopted its
// host's allocators and dictionary pools creates and frees none of them, and the clock seeds the
// shared random generator.
#include <gtest/gtest.h>

#include "corelib/Lib.h"
#include "corelib/data/Dict.h"
#include "corelib/math/Random.h"
#include "corelib/memory/ListNodePool.h"
#include "corelib/memory/PoolAllocator.h"
#include "corelib/simd/SIMD.h"
#include "corelib/text/Str.h"
#include "corelib/text/StrAllocator.h"
#include "corelib/text/WStr.h"
#include "corelib/text/WStrAllocator.h"
#include "tests/support/TestDoubles.h"

namespace {

// Stops the library as the engine's shutdown does: dictionary pools first.
void StopLibrary() {
  kyDict::Shutdown();
  kyLib::ShutDown();
}

}  // namespace

TEST(LibStartup, StartsEveryServiceAndSeedsFromTheClock) {
  kyStrPool* keys;
  kyStrPool* values;
  kyDict::GetStringPools(keys, values);
  EXPECT_NE(keys, nullptr);
  EXPECT_NE(values, nullptr);
  EXPECT_NE(kyStr::GetStringAllocator(), nullptr);
  EXPECT_NE(kyWStr::GetStringAllocator(), nullptr);
  EXPECT_FALSE(kyWStr::IsStringAllocatorAdopted());
  EXPECT_NE(kySIMD::activeProcessor, nullptr);

  int draws[2];
  for (int& draw : draws) {
    listNodePool.Alloc();
    ASSERT_EQ(listNodePool.GetTotalCount(), 64);
    StopLibrary();
    EXPECT_EQ(listNodePool.GetTotalCount(), 0);
    EXPECT_EQ(listNodePool.GetAllocCount(), 0);
    kyDict::GetStringPools(keys, values);
    EXPECT_EQ(keys, nullptr);
    EXPECT_EQ(kyWStr::GetStringAllocator(), nullptr);
    EXPECT_EQ(zuDynamicBlockManagerBase::GetManagers().Num(), 0);
    kyTestEnv::sys.milliseconds = 4321;
    kyLib::Init();
    EXPECT_EQ(kyRandom::shared.GetSeed(), 4321);
    draw = kyRandom::shared.NextInt();
  }
  EXPECT_EQ(draws[0], draws[1]);
  kyDict d;
  EXPECT_TRUE(d.Set("after", "restart"));
}

TEST(LibStartup, PluginAdoptsTheHostsAllocatorsAndPools) {
  // The host's services, alive before and after the plug-in.
  kyStrAllocator hostText;
  hostText.Init();
  kyWStrAllocator hostWide;
  hostWide.Init();
  kyStrPool* hostKeys = new kyStrPool(false);
  kyStrPool* hostValues = new kyStrPool(true);
  const kyPoolStr* held = hostValues->AllocString("held by the host");

  StopLibrary();
  // The plug-in's entry: adopt first, then start the library.
  kyStr::SetStringAllocator(&hostText);
  kyWStr::SetStringAllocator(&hostWide);
  kyDict::SetStringPools(hostKeys, hostValues);
  kyLib::Init();

  EXPECT_EQ(kyStr::GetStringAllocator(), &hostText);
  EXPECT_EQ(kyWStr::GetStringAllocator(), &hostWide);
  kyStrPool* keys;
  kyStrPool* values;
  kyDict::GetStringPools(keys, values);
  EXPECT_EQ(keys, hostKeys);
  EXPECT_EQ(values, hostValues);
  {
    kyStr text("a text longer than the inline buffer of a string");
    kyWStr wide(L"a wide text longer than the inline buffer");
    EXPECT_EQ(hostText.GetNumUsedBlocks(), 1);
    EXPECT_EQ(hostWide.GetNumUsedBlocks(), 1);
    kyDict d;
    d.Set("k", "held by the host");
    EXPECT_EQ(d.FindKey("k")->GetValueString(), held);
    EXPECT_EQ(held->GetUserCount(), 2);
  }
  StopLibrary();

  // Nothing of the host's was freed: its allocators and pools still work.
  EXPECT_EQ(held->GetUserCount(), 1);
  EXPECT_EQ(hostValues->Num(), 1);
  char* block = hostText.Alloc(64);
  ASSERT_NE(block, nullptr);
  hostText.Free(block);
  wchar_t* wblock = hostWide.Alloc(64);
  ASSERT_NE(wblock, nullptr);
  hostWide.Free(wblock);

  // Back to the program's own services for the remaining tests.
  kyStr::SetStringAllocator(nullptr);
  kyWStr::SetStringAllocator(nullptr);
  kyLib::Init();
  EXPECT_NE(kyStr::GetStringAllocator(), &hostText);
  EXPECT_FALSE(kyWStr::IsStringAllocatorAdopted());
  kyDict::GetStringPools(keys, values);
  EXPECT_NE(keys, hostKeys);

  hostValues->FreeString(held);
  delete hostKeys;
  delete hostValues;
  hostText.Shutdown();
  hostWide.Shutdown();
}

TEST(LibStartup, PoolCreatedBesideAnAdoptedOneIsStillFreed) {
  kyStrPool hostKeys(false);
  StopLibrary();
  kyDict::SetStringPools(&hostKeys, nullptr);
  kyLib::Init();
  kyStrPool* keys;
  kyStrPool* values;
  kyDict::GetStringPools(keys, values);
  EXPECT_EQ(keys, &hostKeys);
  ASSERT_NE(values, nullptr);
  {
    kyDict d;
    d.Set("k", "made here");
  }
  // The value pool is this module's own: shutdown deletes it (the leak checker sees it otherwise)
  // and lets the host's key pool go.
  StopLibrary();
  kyDict::GetStringPools(keys, values);
  EXPECT_EQ(keys, nullptr);
  EXPECT_EQ(values, nullptr);
  EXPECT_EQ(hostKeys.AllocString("still usable")->GetUserCount(), 1);
  hostKeys.Clear();
  kyLib::Init();
  kyDict::GetStringPools(keys, values);
  EXPECT_NE(keys, &hostKeys);
}
