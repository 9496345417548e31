// The dynamic model cache: its order of use and its budget.
#include "renderer/model/DynamicModelCache.h"

#include <gtest/gtest.h>

#include "corelib/host/CVar.h"
#include "tests/renderer/frontend/FrontEndTestEnv.h"

namespace {

// Makes a distinct non-null pointer from n, so 3 gives 0x3000. No model lives at that address: the
// tests may compare such pointers but must not dereference them.
kyRenderModel* Model(int n) { return reinterpret_cast<kyRenderModel*>(static_cast<uintptr_t>(0x1000 * n)); }

TEST(DynamicModelCache, EvictsTheLeastRecentlyUsedOnlyPastTheBudget) {
  kyFrontEndTestEnv env({&r_dynamicModelCacheMegs});
  dynamicModelCache_t cache;
  dynamicModelCacheNode_t* a = cache.Insert(Model(1), 1 << 25);
  cache.Insert(Model(2), 1 << 25);
  // Two nodes of 33554432 bytes make exactly 64 MB. The EvictOne below gives null, since a total
  // equal to the budget is not past it.
  EXPECT_EQ(cache.TotalSize(), 67108864);
  EXPECT_EQ(cache.EvictOne(), nullptr);
  // a is used again, so the node of model 2 is now the least recently used
  cache.Touch(a, Model(3), (1 << 25) + 1);
  EXPECT_EQ(cache.Head(), a);
  // The touch raised the total to 67108865, one byte past the budget, so the tail goes and
  // 33554433 bytes stay.
  EXPECT_EQ(cache.EvictOne(), Model(2));
  EXPECT_EQ(cache.TotalSize(), (1 << 25) + 1);
  EXPECT_EQ(cache.EvictOne(), nullptr);
  // With a budget of 0 even the last node has to go, which must leave both head and tail null.
  r_dynamicModelCacheMegs.SetInteger(0);
  EXPECT_EQ(cache.EvictOne(), Model(3));
  EXPECT_EQ(cache.Head(), nullptr);
  EXPECT_EQ(cache.Tail(), nullptr);
  EXPECT_EQ(cache.EvictOne(), nullptr);
}

TEST(DynamicModelCache, TouchAndRemoveKeepTheLinks) {
  kyFrontEndTestEnv env({&r_dynamicModelCacheMegs});
  dynamicModelCache_t cache;
  dynamicModelCacheNode_t* a = cache.Insert(Model(1), 10);
  dynamicModelCacheNode_t* b = cache.Insert(Model(2), 20);
  cache.Touch(b, Model(4), 5);  // the head: only its value and size change
  EXPECT_EQ(cache.Head(), b);
  EXPECT_EQ(cache.Tail(), a);
  EXPECT_EQ(b->value, Model(4));
  EXPECT_EQ(cache.TotalSize(), 15);
  // Touching the tail moves it to the front, so the links are checked in both directions
  // afterwards.
  cache.Touch(a, Model(1), 10);
  EXPECT_EQ(cache.Head(), a);
  EXPECT_EQ(cache.Tail(), b);
  EXPECT_EQ(a->next, b);
  EXPECT_EQ(b->prev, a);
  cache.Remove(b);
  EXPECT_EQ(cache.Tail(), a);
  EXPECT_EQ(a->next, nullptr);
  cache.Remove(a);
  EXPECT_EQ(cache.Head(), nullptr);
  EXPECT_EQ(cache.Tail(), nullptr);
  EXPECT_EQ(cache.TotalSize(), 0);
  cache.Insert(Model(5), 1);
  cache.Clear();
  EXPECT_EQ(cache.Head(), nullptr);
  EXPECT_EQ(cache.TotalSize(), 0);
}

}  // namespace
