// Tests of kyHashIndex: lazy allocation, chain growth, lookups and the renumbering removal.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

#include "corelib/containers/HashIndex.h"

namespace {

// Every position filed under key, in chain order.
std::vector<int> Positions(const kyHashIndex& index, int key) {
  // A chain belongs to a bucket, not to one key, so positions of other keys that share the bucket
  // appear here too.
  std::vector<int> out;
  for (int i = index.First(key); i != -1; i = index.Next(i)) {
    out.push_back(i);
    if (out.size() > 100000) {
      break;  // a broken chain must not hang the test
    }
  }
  return out;
}

}  // namespace

TEST(HashIndex, NothingIsFoundOrAllocatedBeforeTheFirstAdd) {
  kyHashIndex index;
  EXPECT_EQ(index.GetHashSize(), 1024);
  EXPECT_EQ(index.GetIndexSize(), 0);
  EXPECT_EQ(index.GetGranularity(), 1024);
  EXPECT_EQ(index.GetHashMask(), 1023);
  for (int key : {0, 1, -1, 12345}) {
    EXPECT_EQ(index.First(key), -1);
    // Next takes a position and not a key, so the negative key is replaced by 0.
    EXPECT_EQ(index.Next(key < 0 ? 0 : key), -1);
  }
  EXPECT_EQ(index.Allocated(), 0u);
  // Removing from an index that has no arrays is allowed and must not create them.
  index.Remove(3, 3);
  index.RemoveIndex(3, 3);
  EXPECT_FALSE(index.IsAllocated());
}

TEST(HashIndex, FirstAddAllocatesChainRoundedToTheGranularity) {
  kyHashIndex index(16, 16);
  index.SetGranularity(16);
  index.Add(7, 20);
  // Position 20 needs 21 entries, which rounds up to two steps of 16.
  EXPECT_EQ(index.GetIndexSize(), 32);
  EXPECT_EQ(index.Allocated(), (16u + 32u) * sizeof(int));

  // The dictionary's sizes: the mask reads the default until the first Add recomputes it.
  kyHashIndex dict;
  dict.Clear(128, 16);
  dict.SetGranularity(16);
  EXPECT_EQ(dict.GetHashMask(), 1023);
  dict.Add(5, 0);
  EXPECT_EQ(dict.GetHashSize(), 128);
  EXPECT_EQ(dict.GetIndexSize(), 16);
  EXPECT_EQ(dict.GetHashMask(), 127);

  // Growing past the chain keeps what was filed.
  dict.Add(5, 40);
  // Position 40 needs 41 entries, so the chain grows to three steps of 16. New entries go to the
  // front of their chain, hence 40 before 0.
  EXPECT_EQ(dict.GetIndexSize(), 48);
  EXPECT_EQ(Positions(dict, 5), (std::vector<int>{40, 0}));
}

// With 128 buckets the mask is 127, and -1, 127 and 255 all have their low seven bits set, so they
// land in bucket 127.
TEST(HashIndex, NegativeKeysShareBucketsThroughTheMask) {
  kyHashIndex index(128, 16);
  index.Add(-1, 0);
  index.Add(127, 1);
  index.Add(255, 2);
  EXPECT_EQ(Positions(index, -1), (std::vector<int>{2, 1, 0}));
  EXPECT_EQ(index.First(127), index.First(-1));
}

TEST(HashIndex, RemoveIndexRenumbersHigherPositions) {
  kyHashIndex index(128, 16);
  const int keys[] = {10, 11, 10, 12, 11, 10};
  for (int i = 0; i < 6; i++) {
    index.Add(keys[i], i);
  }
  // Mirrors the removal of element 3 from the user's array: besides unlinking the position, it
  // lowers the higher ones by one, so that the index still matches the array after its elements
  // have moved down.
  index.RemoveIndex(keys[3], 3);
  EXPECT_EQ(Positions(index, 10), (std::vector<int>{4, 2, 0}));  // 5 became 4
  EXPECT_EQ(Positions(index, 11), (std::vector<int>{3, 1}));     // 4 became 3
  EXPECT_EQ(Positions(index, 12), (std::vector<int>{}));
  EXPECT_EQ(index.Next(5), -1);

  // Remove only unlinks. Position 4 stays 4 here, where RemoveIndex would have made it 3.
  index.Remove(10, 2);
  EXPECT_EQ(Positions(index, 10), (std::vector<int>{4, 0}));
}

TEST(HashIndex, MatchesAReferenceMapThroughRandomAddsAndRemovals) {
  // The user's array of keys, mirrored by the index. A key's chain holds every position whose key
  // shares its bucket, each exactly once, and nothing past the array.
  std::mt19937 rng(1234);
  std::vector<int> keys;
  kyHashIndex index(64, 0);
  index.SetGranularity(8);
  for (int step = 0; step < 3000; step++) {
    // Adds happen about twice as often as removals, so the array grows over the run while removals
    // keep renumbering it.
    if (keys.empty() || rng() % 3 != 0) {
      int key = static_cast<int>(rng() % 200) - 100;
      index.Add(key, static_cast<int>(keys.size()));
      keys.push_back(key);
    } else {
      int p = static_cast<int>(rng() % keys.size());
      // The index has to be told first, because the key at p is gone once the array has been
      // erased.
      index.RemoveIndex(keys[p], p);
      keys.erase(keys.begin() + p);
    }
    if (step % 100 == 0) {
      for (int key = -100; key < 100; key++) {
        std::vector<int> found = Positions(index, key);
        std::set<int> expected;
        for (size_t i = 0; i < keys.size(); i++) {
          // The same bucket rule as the index with its 64 buckets; it works for negative keys as
          // well.
          if ((keys[i] & 63) == (key & 63)) {
            expected.insert(static_cast<int>(i));
          }
        }
        ASSERT_EQ(std::set<int>(found.begin(), found.end()), expected) << "step " << step << " key " << key;
        // The set comparison hides repeats, so the lengths are compared too: a position filed
        // twice would pass the line above but not this one.
        ASSERT_EQ(found.size(), expected.size());
      }
    }
  }
  EXPECT_EQ(index.GetIndexSize() % 8, 0);
}

TEST(HashIndex, CopyFreeAndClear) {
  kyHashIndex index(32, 8);
  index.Add(3, 1);
  kyHashIndex copy;
  copy = index;
  EXPECT_EQ(copy.GetHashSize(), 32);
  EXPECT_EQ(copy.GetHashMask(), 31);
  EXPECT_EQ(Positions(copy, 3), (std::vector<int>{1}));
  // The copy has arrays of its own, so a later add to the source does not show up in it.
  index.Add(3, 2);
  EXPECT_EQ(Positions(copy, 3), (std::vector<int>{1}));

  kyHashIndex unallocated(16, 4);
  // Copying an index without arrays also drops those the target had.
  copy = unallocated;
  EXPECT_FALSE(copy.IsAllocated());
  EXPECT_EQ(copy.First(3), -1);

  index.Free();
  EXPECT_EQ(index.First(3), -1);
  // Free gives up the arrays but keeps the sizes, so the next Add can allocate again.
  EXPECT_EQ(index.GetHashSize(), 32);
  index.Add(3, 0);
  EXPECT_EQ(Positions(index, 3), (std::vector<int>{0}));
  index.Clear(64, 4);
  EXPECT_FALSE(index.IsAllocated());
  EXPECT_EQ(index.GetHashSize(), 64);
  index.Add(65, 1);
  EXPECT_EQ(index.GetHashMask(), 63);
  // 65 & 63 is 1, so key 1 finds the entry filed under 65.
  EXPECT_EQ(index.First(1), 1);
}
