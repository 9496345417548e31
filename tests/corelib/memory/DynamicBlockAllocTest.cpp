// The free tree and the variable-size block allocator: best fit, split, merge and growth rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <csignal>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <random>
#include <thread>
#include <utility>
#include <vector>

#include "corelib/memory/BTree.h"
#include "corelib/memory/DynamicBlockAlloc.h"
#include "tests/corelib/memory/AllocTestHelpers.h"

namespace {

// The shared string allocator's parameters.
using StringAlloc = kyDynamicBlockAlloc<char, 1 << 18, 128>;
constexpr int H = StringAlloc::HEADER_SIZE;
constexpr int B = 1 << 18;

struct Elem16 {
  unsigned char bytes[16];
};
// The dominant-triangle allocator's parameters: 16-byte elements, 64 KB base blocks, 1024-byte split minimum.
using Alloc16 = kyDynamicBlockAlloc<Elem16, 65536, 1024>;

struct Elem4 {
  unsigned char bytes[4];
};

struct Item {
  int id;
};

}  // namespace

TEST(BTree, RandomInsertionsAndRemovalsKeepInvariants) {
  kyBTree<Item, int, 4> tree;
  tree.Init();
  std::mt19937 rng(1234);
  std::vector<Item> items(1200);
  std::vector<Item*> unused;
  for (Item& it : items) {
    unused.push_back(&it);
  }
  std::vector<kyBTreeNode<Item, int>*> live;
  std::multiset<int> keys;
  for (int step = 0; step < 3000; step++) {
    if (live.empty() || (!unused.empty() && rng() % 5 < 3)) {
      int key = static_cast<int>(rng() % 200);
      live.push_back(tree.Add(unused.back(), key));
      unused.pop_back();
      keys.insert(key);
    } else {
      size_t i = rng() % live.size();
      keys.erase(keys.find(live[i]->key));
      unused.push_back(live[i]->object);
      tree.Remove(live[i]);
      live[i] = live.back();
      live.pop_back();
    }
    int leaves = 0;
    ASSERT_EQ(CheckBTree(tree.GetRoot(), &leaves) + CheckBTreeEnds(tree), "") << "step " << step;
    ASSERT_EQ(leaves, static_cast<int>(live.size()));
    // Best fit: the smallest key at least the request.
    int probe = static_cast<int>(rng() % 210);
    auto expect = keys.lower_bound(probe);
    auto* found = tree.FindSmallestLargerEqual(probe);
    if (expect == keys.end()) {
      ASSERT_EQ(found, nullptr);
    } else {
      ASSERT_NE(found, nullptr);
      ASSERT_EQ(found->key, *expect);
    }
  }
  while (!live.empty()) {
    tree.Remove(live.back());
    live.pop_back();
  }
  EXPECT_EQ(tree.GetRoot()->numChildren, 0);
  EXPECT_EQ(tree.GetNodeCount(), 1);  // only the root is left
}

TEST(BTree, EqualKeysReturnLastAddedFirst) {
  kyBTree<Item, int, 4> tree;
  tree.Init();
  Item a{1}, b{2}, c{3};
  tree.Add(&a, 10);
  tree.Add(&b, 10);
  tree.Add(&c, 5);
  EXPECT_EQ(tree.FindSmallestLargerEqual(6)->object, &b);
  EXPECT_EQ(tree.FindSmallestLargerEqual(5)->object, &c);
  EXPECT_EQ(tree.FindSmallestLargerEqual(11), nullptr);
}

namespace {

void CollectLeaves(const kyBTreeNode<Item, int>* node, std::vector<std::pair<int, const Item*>>& out) {
  if (node->object) {
    out.emplace_back(node->key, node->object);
    return;
  }
  for (const kyBTreeNode<Item, int>* c = node->firstChild; c; c = c->next) {
    CollectLeaves(c, out);
  }
}

}  // namespace

// A key change in place must leave the leaves in the order a removal and an insertion give, equal
// keys included (the newest of equals first), and the tree valid.
TEST(BTree, ReplaceInPlaceKeepsTheOrderOfRemoveAndAdd) {
  kyBTree<Item, int, 4> moved, replaced;
  moved.Init();
  replaced.Init();
  std::mt19937 rng(77);
  std::vector<Item> items(300);
  std::vector<kyBTreeNode<Item, int>*> movedLeaves(items.size()), replacedLeaves(items.size());
  int inPlace = 0;
  for (size_t i = 0; i < items.size(); i += 3) {  // a third of the objects are left without a leaf
    int key = static_cast<int>(rng() % 40);
    movedLeaves[i] = moved.Add(&items[i], key);
    replacedLeaves[i] = replaced.Add(&items[i], key);
  }
  for (int step = 0; step < 4000; step++) {
    size_t i = rng() % items.size();
    size_t j = rng() % 2 ? i : rng() % items.size();  // or the leaf is handed on, as blocks hand on leaves
    if (!movedLeaves[i] || (movedLeaves[j] && i != j)) {
      continue;
    }
    // Mostly small changes, as a cut or a merge makes, and often to a key other leaves hold.
    int key = std::max(0, movedLeaves[i]->key + static_cast<int>(rng() % 5) - 2);
    moved.Remove(movedLeaves[i]);
    movedLeaves[i] = nullptr;
    movedLeaves[j] = moved.Add(&items[j], key);
    if (replaced.ReplaceInPlace(replacedLeaves[i], &items[j], key)) {
      replacedLeaves[j] = replacedLeaves[i];
      inPlace++;
    } else {
      replaced.Remove(replacedLeaves[i]);
      replacedLeaves[j] = replaced.Add(&items[j], key);
    }
    if (i != j) {
      replacedLeaves[i] = nullptr;
    }
    std::vector<std::pair<int, const Item*>> a, b;
    CollectLeaves(moved.GetRoot(), a);
    CollectLeaves(replaced.GetRoot(), b);
    ASSERT_EQ(a, b) << "step " << step;
    ASSERT_EQ(CheckBTree(replaced.GetRoot()) + CheckBTreeEnds(replaced) + CheckBTreeEnds(moved), "") << "step " << step;
  }
  EXPECT_GT(inPlace, 100) << "the in-place path was hardly taken";
}

TEST(DynamicBlockAlloc, ZeroCountGivesNullAndCountsTheCall) {
  StringAlloc a;
  a.Init();
  EXPECT_EQ(a.Alloc(0), nullptr);
  EXPECT_EQ(a.GetNumAllocs(), 1);
  EXPECT_EQ(a.GetNumBaseBlocks(), 0);
  a.Free(nullptr);
  EXPECT_EQ(a.GetNumFrees(), 1);
}

TEST(DynamicBlockAlloc, FirstSmallAllocationSplitsANewBaseBlock) {
  StringAlloc a;
  a.Init();
  char* p = a.Alloc(1);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
  EXPECT_EQ(a.GetNumBaseBlocks(), 1);
  EXPECT_EQ(a.GetBaseBlockMemory(), B);
  EXPECT_EQ(a.GetNumUsedBlocks(), 1);
  EXPECT_EQ(a.GetUsedBlockMemory(), 16);
  EXPECT_EQ(a.GetNumFreeBlocks(), 1);
  // The base block less two headers and the 16-byte block.
  EXPECT_EQ(a.GetFreeBlockMemory(), B - 2 * H - 16);
  EXPECT_EQ(CheckDynamicAlloc(a), "");
  a.Free(p);
  EXPECT_EQ(a.GetNumFreeBlocks(), 1);
  EXPECT_EQ(a.GetFreeBlockMemory(), B - H);
  EXPECT_EQ(a.CountEmptyBaseBlocks(), 1);
}

TEST(DynamicBlockAlloc, LargeRequestGetsABaseBlockOfItsOwn) {
  StringAlloc a;
  a.Init();
  struct Case {
    int n;
    int expectBase;  // bytes of the base block taken
  };
  const Case cases[] = {
      {B - H - 1, B},          // still fits a normal base block
      {B - H, B - H + H},      // rounded size + header reaches the base block size
      {B + 5, B + 16 + H},     // rounded up to 16
  };
  for (const Case& c : cases) {
    StringAlloc s;
    s.Init();
    char* p = s.Alloc(c.n);
    ASSERT_NE(p, nullptr);
    p[c.n - 1] = 'x';
    EXPECT_EQ(s.GetBaseBlockMemory(), c.expectBase) << c.n;
    EXPECT_EQ(CheckDynamicAlloc(s), "");
    s.Free(p);
    EXPECT_EQ(s.CountEmptyBaseBlocks(), 1);
    s.ReleaseEmptyBaseBlocks();
    EXPECT_EQ(s.GetNumBaseBlocks(), 0);
    EXPECT_EQ(s.GetBaseBlockMemory(), 0);
    EXPECT_EQ(s.GetNumFreeBlocks(), 0);
    EXPECT_EQ(s.GetFirstBlock(), nullptr);
  }
}

TEST(DynamicBlockAlloc, AFreedOversizeBaseBlockGoesBackToTheHeap) {
  StringAlloc a;
  a.Init();
  char* small = a.Alloc(100);  // the arena's first base block, which stays
  struct Case {
    const char* what;
    bool resize;  // grown by a move instead of released
  };
  const Case cases[] = {{"freed", false}, {"moved out of by a resize", true}};
  for (const Case& c : cases) {
    char* big = a.Alloc(2 * B);
    ASSERT_NE(big, nullptr);
    big[2 * B - 1] = 'x';
    EXPECT_EQ(a.GetNumBaseBlocks(), 2) << c.what;
    if (c.resize) {
      big = a.Resize(big, 3 * B);
      ASSERT_NE(big, nullptr);
      EXPECT_EQ(big[2 * B - 1], 'x');
      EXPECT_EQ(a.GetNumBaseBlocks(), 2) << c.what;
      EXPECT_EQ(a.GetBaseBlockMemory(), B + 3 * B + H) << c.what;
    }
    EXPECT_EQ(CheckDynamicAlloc(a), "") << c.what;
    a.Free(big);
    EXPECT_EQ(a.GetNumBaseBlocks(), 1) << c.what;
    EXPECT_EQ(a.GetBaseBlockMemory(), B) << c.what;
    EXPECT_EQ(a.GetNumFreeBlocks(), 1) << c.what;
    EXPECT_EQ(CheckDynamicAlloc(a), "") << c.what;
  }
  // An oversize block cut down and shared comes back only once all of it is free.
  char* big = a.Alloc(2 * B);
  big = a.Resize(big, B);
  char* rest = a.Alloc(B - 64);  // only the free rest of the same base block fits it
  EXPECT_EQ(a.GetNumBaseBlocks(), 2);
  a.Free(big);
  EXPECT_EQ(a.GetNumBaseBlocks(), 2);
  a.Free(rest);
  EXPECT_EQ(a.GetNumBaseBlocks(), 1);
  EXPECT_EQ(CheckDynamicAlloc(a), "");
  a.Free(small);
}

TEST(DynamicBlockAlloc, ReleasingThreeNeighboursInAnyOrderLeavesOneBlock) {
  const int orders[][3] = {{0, 2, 1}, {2, 1, 0}, {1, 0, 2}, {1, 2, 0}};
  for (const auto& order : orders) {
    StringAlloc a;
    a.Init();
    char* guardFront = a.Alloc(200);
    char* p[3] = {a.Alloc(100), a.Alloc(200), a.Alloc(300)};
    char* guardBack = a.Alloc(64);
    int freeBefore = a.GetNumFreeBlocks();
    for (int i : order) {
      a.Free(p[i]);
      EXPECT_EQ(CheckDynamicAlloc(a), "");
    }
    EXPECT_EQ(a.GetNumFreeBlocks(), freeBefore + 1);
    // One block spanning all three, two inner headers included: 112 + 208 + 304 rounded sizes.
    const auto* merged = reinterpret_cast<const StringAlloc::block_t*>(p[0] - H);
    EXPECT_TRUE(merged->IsFree());
    EXPECT_EQ(merged->GetSize(), 112 + 208 + 304 + 2 * H);
    a.Free(guardFront);
    a.Free(guardBack);
    EXPECT_EQ(a.CountEmptyBaseBlocks(), 1);
  }
}

TEST(DynamicBlockAlloc, BestFitHandsOutTheBlockFiledLast) {
  StringAlloc a;
  a.Init();
  char* x = a.Alloc(500);
  char* g1 = a.Alloc(16);
  char* y = a.Alloc(500);
  char* g2 = a.Alloc(16);
  char* big = a.Alloc(2000);
  char* g3 = a.Alloc(16);
  a.Free(x);
  a.Free(big);
  a.Free(y);
  EXPECT_EQ(a.Alloc(400), y);  // 512-byte blocks fit better than the 2000-byte one
  EXPECT_EQ(a.Alloc(400), x);
  EXPECT_EQ(CheckDynamicAlloc(a), "");
  (void)g1;
  (void)g2;
  (void)g3;
}

TEST(DynamicBlockAlloc, TrimKeepsSliversAndSplitsLargeRemainders) {
  Alloc16 a;
  a.Init();
  Elem16* p = a.Alloc(1024 / 16);
  Elem16* guard = a.Alloc(1);
  ASSERT_EQ(a.GetUsedBlockMemory(), 1024 + 16);
  int freeBlocks = a.GetNumFreeBlocks();
  // 1008 bytes: the remainder 1024 - 1008 - header is below the split minimum, so the block stays whole.
  EXPECT_EQ(a.Resize(p, 1008 / 16), p);
  EXPECT_EQ(a.GetNumFreeBlocks(), freeBlocks);
  EXPECT_EQ(reinterpret_cast<Alloc16::block_t*>(reinterpret_cast<char*>(p) - Alloc16::HEADER_SIZE)->GetSize(), 1024);
  a.Free(p);
  a.Free(guard);

  Alloc16 b;
  b.Init();
  Elem16* q = b.Alloc(4096 / 16);
  Elem16* g = b.Alloc(1024 / 16);
  EXPECT_EQ(b.Resize(q, 1024 / 16), q);
  const auto* cut = reinterpret_cast<const Alloc16::block_t*>(reinterpret_cast<char*>(q) + 1024);
  EXPECT_TRUE(cut->IsFree());
  EXPECT_EQ(cut->GetSize(), 4096 - 1024 - Alloc16::HEADER_SIZE);
  EXPECT_EQ(CheckDynamicAlloc(b), "");
  b.Free(g);
  b.Free(q);
}

TEST(DynamicBlockAlloc, GrowsInPlaceIntoFreeNeighbourElseMoves) {
  StringAlloc a;
  a.Init();
  char* p = a.Alloc(100);
  std::memset(p, 'a', 100);
  char* after = a.Alloc(1000);
  char* guard = a.Alloc(16);
  a.Free(after);
  char* grown = a.Resize(p, 900);
  EXPECT_EQ(grown, p);
  EXPECT_EQ(a.GetUsedBlockMemory(), 912 + 16);
  EXPECT_EQ(CheckDynamicAlloc(a), "");
  a.Free(guard);

  // The last block of a full base block has no free neighbour: it moves and keeps its bytes.
  StringAlloc s;
  s.Init();
  char* whole = s.Alloc(B - H);  // a base block of its own, nothing after it
  std::memset(whole, 'z', 64);
  char* moved = s.Resize(whole, B);
  ASSERT_NE(moved, nullptr);
  EXPECT_NE(moved, whole);
  EXPECT_EQ(std::memcmp(moved, std::string(64, 'z').data(), 64), 0);
  EXPECT_EQ(s.GetNumUsedBlocks(), 1);
  EXPECT_EQ(CheckDynamicAlloc(s), "");
  s.Free(moved);
}

TEST(DynamicBlockAlloc, ResizeOfNullAllocatesAndToZeroReleases) {
  StringAlloc a;
  a.Init();
  char* p = a.Resize(nullptr, 40);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(a.GetNumResizes(), 1);
  EXPECT_EQ(a.GetNumAllocs(), 1);
  EXPECT_EQ(a.GetNumUsedBlocks(), 1);
  EXPECT_EQ(a.GetUsedBlockMemory(), 48);
  EXPECT_EQ(a.Resize(p, 0), nullptr);
  EXPECT_EQ(a.GetNumFrees(), 1);
  EXPECT_EQ(a.GetNumUsedBlocks(), 0);
  EXPECT_EQ(a.GetUsedBlockMemory(), 0);
  EXPECT_EQ(a.CountEmptyBaseBlocks(), 1);
}

TEST(DynamicBlockAlloc, OversizeRequestsFailWithoutWrapping) {
  kyDynamicBlockAlloc<Elem4, 262144, 128> a;
  a.Init();
  Elem4* keep = a.Alloc(10);
  std::memset(keep, 1, 40);
  struct Case {
    int n;
  };
  // 0x40000001 four-byte elements wrap to 4 bytes in 32 bits; the others pass the largest block.
  const Case cases[] = {{0x40000001}, {INT_MAX}, {(INT_MAX - 32) / 4 + 1}, {-1}, {INT_MIN}};
  for (const Case& c : cases) {
    EXPECT_EQ(a.Alloc(c.n), nullptr) << c.n;
    EXPECT_EQ(a.Resize(keep, c.n), nullptr) << c.n;
  }
  EXPECT_EQ(a.GetNumBaseBlocks(), 1);
  EXPECT_EQ(a.GetNumUsedBlocks(), 1);
  EXPECT_EQ(a.GetUsedBlockMemory(), 48);
  EXPECT_EQ(keep[9].bytes[3], 1);
  EXPECT_EQ(CheckDynamicAlloc(a), "");
  a.Free(keep);
}

TEST(DynamicBlockAlloc, TrimToNothingKeepsTheBaseBlockMark) {
  StringAlloc a;
  a.Init();
  // The first block of a fresh base block, trimmed to no bytes through the Internal operations: it
  // stays whole, as an empty first block would lose the mark of its base block.
  auto* first = a.AllocInternal(1);
  ASSERT_TRUE(first->IsBaseBlock());
  EXPECT_EQ(a.ResizeInternal(first, 0), first);
  EXPECT_TRUE(first->IsBaseBlock());
  EXPECT_EQ(first->GetSize(), B - H);
  char* second = a.Alloc(B - H);  // a base block of its own, right after the first one
  a.FreeInternal(first);
  a.Free(second);
  EXPECT_EQ(CheckDynamicAlloc(a), "");
  EXPECT_EQ(a.CountEmptyBaseBlocks(), 2);
}

TEST(DynamicBlockAlloc, FreeBlocksNeverMergeAcrossBaseBlocks) {
  StringAlloc a;
  a.Init();
  char* first = a.Alloc(B - H - 16 - H);  // leaves one 16-byte free block at the end of the base block
  char* second = a.Alloc(1000);           // needs a second base block
  ASSERT_EQ(a.GetNumBaseBlocks(), 2);
  a.Free(second);
  a.Free(first);
  EXPECT_EQ(a.GetNumFreeBlocks(), 2);
  EXPECT_EQ(a.CountEmptyBaseBlocks(), 2);
  EXPECT_EQ(CheckDynamicAlloc(a), "");
  a.ReleaseEmptyBaseBlocks();
  EXPECT_EQ(a.GetNumBaseBlocks(), 0);
}

TEST(DynamicBlockAlloc, LongRandomSequenceKeepsBlocksAndTreeConsistent) {
  kyDynamicBlockAlloc<char, 16384, 64> a;  // small base blocks so that many are taken
  a.Init();
  std::mt19937 rng(99);
  struct Live {
    char* p;
    int n;
    char fill;
  };
  std::vector<Live> live;
  for (int step = 0; step < 4000; step++) {
    int op = static_cast<int>(rng() % 10);
    if (op < 5 || live.empty()) {
      int n = 1 + static_cast<int>(rng() % (rng() % 8 == 0 ? 40000 : 600));
      char* p = a.Alloc(n);
      ASSERT_NE(p, nullptr);
      char fill = static_cast<char>('a' + step % 26);
      std::memset(p, fill, n);
      live.push_back({p, n, fill});
    } else if (op < 8) {
      size_t i = rng() % live.size();
      ASSERT_EQ(live[i].p[0], live[i].fill);
      ASSERT_EQ(live[i].p[live[i].n - 1], live[i].fill);
      a.Free(live[i].p);
      live[i] = live.back();
      live.pop_back();
    } else {
      size_t i = rng() % live.size();
      int n = 1 + static_cast<int>(rng() % 3000);
      char* p = a.Resize(live[i].p, n);
      ASSERT_NE(p, nullptr);
      int kept = std::min(n, live[i].n);
      for (int k = 0; k < kept; k += 97) {
        ASSERT_EQ(p[k], live[i].fill);
      }
      std::memset(p, live[i].fill, n);
      live[i].p = p;
      live[i].n = n;
    }
    if (step % 500 == 0) {
      a.ReleaseEmptyBaseBlocks();
    }
    ASSERT_EQ(CheckDynamicAlloc(a), "") << "step " << step;
  }
  for (const Live& l : live) {
    a.Free(l.p);
  }
  EXPECT_EQ(a.GetNumUsedBlocks(), 0);
  EXPECT_EQ(a.CountEmptyBaseBlocks(), a.GetNumBaseBlocks());
}

namespace {

// Where a block lies: the ordinal of its base block in the block list and its offset in it. Two
// allocators that hand out the same blocks give the same places.
template <class Alloc>
class BlockPlaces {
public:
  explicit BlockPlaces(const Alloc& a) : alloc(a) {}

  std::pair<int, long> Of(const void* p) {
    if (alloc.GetNumBaseBlocks() != known || alloc.GetBaseBlockMemory() != knownBytes) {
      bases.clear();
      int ordinal = 0;
      for (const auto* b = alloc.GetFirstBlock(); b; b = b->next) {
        if (b->IsBaseBlock()) {
          bases[reinterpret_cast<uintptr_t>(b)] = ordinal++;
        }
      }
      known = alloc.GetNumBaseBlocks();
      knownBytes = alloc.GetBaseBlockMemory();
    }
    auto it = bases.upper_bound(reinterpret_cast<uintptr_t>(p));
    if (it == bases.begin()) {
      return {-1, 0};
    }
    --it;
    return {it->second, static_cast<long>(reinterpret_cast<uintptr_t>(p) - it->first)};
  }

private:
  const Alloc& alloc;
  std::map<uintptr_t, int> bases;
  int known = -1;
  int knownBytes = -1;
};

// The nine counters and, with withBlocks, the empty base blocks and the layout of every block (size,
// free or in use) in list order.
template <class Alloc>
std::vector<long> Snapshot(const Alloc& a, bool withBlocks) {
  std::vector<long> s = {a.GetNumBaseBlocks(), a.GetBaseBlockMemory(), a.GetNumUsedBlocks(),
                         a.GetUsedBlockMemory(), a.GetNumFreeBlocks(), a.GetFreeBlockMemory(),
                         a.GetNumAllocs(),      a.GetNumResizes(),      a.GetNumFrees()};
  if (withBlocks) {
    s.push_back(a.CountEmptyBaseBlocks());
    for (const auto* b = a.GetFirstBlock(); b; b = b->next) {
      s.push_back(b->IsFree() ? -b->size : b->size);
    }
  }
  return s;
}

// Drives an allocator with the size front and one with the free tree alone through the same long
// random sequence of allocations, resizes, releases and purges; both must hand out the same blocks.
template <class T, int BASE, int SPLIT>
void RunFrontAgainstTree(uint32_t seed, int steps, int smallRange, int largeRange) {
  using Front = kyDynamicBlockAlloc<T, BASE, SPLIT, true>;
  using Tree = kyDynamicBlockAlloc<T, BASE, SPLIT, false>;
  static_assert(Front::FRONT_MAX_BYTES > 0 && Tree::FRONT_MAX_BYTES < 0, "one of each");
  Front front;
  Tree tree;
  front.Init();
  tree.Init();
  BlockPlaces<Front> frontPlaces(front);
  BlockPlaces<Tree> treePlaces(tree);
  std::mt19937 rng(seed);
  std::vector<std::pair<T*, T*>> live;
  auto count = [&] {
    int r = static_cast<int>(rng() % 16);
    // Mostly short arrays, some past the front, a few past a base block, now and then none.
    int range = r < 12 ? smallRange : r < 15 ? largeRange : BASE / static_cast<int>(sizeof(T)) * 2;
    return r == 0 && rng() % 8 == 0 ? 0 : 1 + static_cast<int>(rng() % static_cast<uint32_t>(range));
  };
  for (int step = 0; step < steps; step++) {
    int op = static_cast<int>(rng() % 100);
    T* f = nullptr;
    T* t = nullptr;
    if (op < 45 || live.empty()) {
      int n = count();
      f = front.Alloc(n);
      t = tree.Alloc(n);
      ASSERT_EQ(f == nullptr, t == nullptr) << "step " << step;
      if (f) {
        live.push_back({f, t});
      }
    } else if (op < 80) {
      size_t i = rng() % live.size();
      front.Free(live[i].first);
      tree.Free(live[i].second);
      live[i] = live.back();
      live.pop_back();
    } else if (op < 97) {
      size_t i = rng() % live.size();
      int n = count();
      f = front.Resize(live[i].first, n);
      t = tree.Resize(live[i].second, n);
      ASSERT_EQ(f == nullptr, t == nullptr) << "step " << step;
      if (f) {
        live[i] = {f, t};
      } else {
        live[i] = live.back();
        live.pop_back();
      }
    } else if (op < 99) {
      // The Internal operations can leave empty blocks: take one (an empty request prefers an empty
      // block), trim it to nothing, allocate after it, and release it.
      int n = rng() % 2 ? 0 : count();
      auto* fb = front.AllocInternal(n);
      auto* tb = tree.AllocInternal(n);
      ASSERT_EQ(frontPlaces.Of(fb), treePlaces.Of(tb)) << "step " << step;
      fb = front.ResizeInternal(fb, 0);
      tb = tree.ResizeInternal(tb, 0);
      int after = 1 + static_cast<int>(rng() % 64);
      f = front.Alloc(after);
      t = tree.Alloc(after);
      live.push_back({f, t});
      front.FreeInternal(fb);
      tree.FreeInternal(tb);
    } else {
      front.ReleaseEmptyBaseBlocks();
      tree.ReleaseEmptyBaseBlocks();
    }
    if (f) {
      ASSERT_EQ(frontPlaces.Of(f), treePlaces.Of(t)) << "step " << step;
    }
    bool full = step % 64 == 0;
    ASSERT_EQ(Snapshot(front, full), Snapshot(tree, full)) << "step " << step;
    if (full) {
      ASSERT_EQ(CheckDynamicAlloc(front), "") << "step " << step;
    }
  }
  for (auto& l : live) {
    front.Free(l.first);
    tree.Free(l.second);
  }
  EXPECT_EQ(Snapshot(front, true), Snapshot(tree, true));
  EXPECT_EQ(CheckDynamicAlloc(front), "");
  EXPECT_EQ(CheckDynamicAlloc(tree), "");
}

}  // namespace

TEST(DynamicBlockAlloc, SizeFrontHandsOutTheBlocksOfTheFreeTree) {
  // The string allocator's parameters, with arrays up to twice the front's largest class.
  RunFrontAgainstTree<char, 1 << 18, 128>(20261219, 30000, 700, 40000);
  // Triangle-surface parameters: 16-byte elements and a large split minimum.
  RunFrontAgainstTree<Elem16, 65536, 1024>(7, 20000, 80, 2000);
  // Base blocks small enough that a wholly free one is filed in the front, and purged from there.
  RunFrontAgainstTree<char, 16384, 64>(31337, 20000, 300, 9000);
}

TEST(DynamicBlockAllocDeathTest, SecondReleaseFailsAssertion) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        StringAlloc a;
        a.Init();
        char* p = a.Alloc(10);
        a.Alloc(10);  // keeps p's block from merging away
        a.Free(p);
        a.Free(p);
      },
      ::testing::KilledBySignal(SIGTRAP), "");
}

TEST(DynamicBlockAlloc, SharedBetweenThreads) {
  StringAlloc a;
  a.Init();
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; t++) {
    threads.emplace_back([&a, t] {
      std::mt19937 rng(t);
      std::vector<std::pair<char*, int>> mine;
      for (int i = 0; i < 3000; i++) {
        if (mine.size() < 50 && rng() % 3) {
          int n = 1 + static_cast<int>(rng() % 400);
          char* p = a.Alloc(n);
          std::memset(p, 'A' + t, n);
          mine.push_back({p, n});
        } else if (!mine.empty()) {
          auto [p, n] = mine.back();
          mine.pop_back();
          EXPECT_EQ(p[n - 1], 'A' + t);
          a.Free(p);
        }
      }
      for (auto& m : mine) {
        a.Free(m.first);
      }
    });
  }
  for (auto& th : threads) {
    th.join();
  }
  EXPECT_EQ(a.GetNumUsedBlocks(), 0);
  EXPECT_EQ(CheckDynamicAlloc(a), "");
}

namespace {

// Where a block lies within its arena: the ordinal of its base block in the arena's stretch of the
// block list and its offset in it.
template <class Alloc>
std::pair<int, long> ArenaPlace(const Alloc& a, const void* p) {
  using block_t = typename Alloc::block_t;
  const char* at = static_cast<const char*>(p);
  const auto& arena = a.ArenaOf(reinterpret_cast<const block_t*>(at - Alloc::HEADER_SIZE));
  int ordinal = -1;
  const char* base = nullptr;
  const char* end = nullptr;
  for (const block_t* b = arena.GetFirstBlock(); b; b = b == arena.GetLastBlock() ? nullptr : b->next) {
    if (b->IsBaseBlock()) {
      if (base && at >= base && at < end) {
        break;
      }
      ordinal++;
      base = end = reinterpret_cast<const char*>(b);
    }
    end += Alloc::HEADER_SIZE + b->GetSize();
  }
  if (!base || at < base || at >= end) {
    return {-1, 0};
  }
  return {ordinal, static_cast<long>(at - base)};
}

// One thread's fixed sequence of allocations, resizes and releases; the place of every fifth block
// handed out is recorded when it is handed out (the thread walks only its own arena's stretch), and
// every block keeps its fill bytes until it is released.
void RunArenaSequence(StringAlloc& a, uint32_t seed, int steps, std::vector<std::pair<int, long>>& places,
                      std::vector<char*>& kept) {
  int handedOut = 0;
  auto record = [&](char* p) {
    if (handedOut++ % 5 == 0) {
      places.push_back(ArenaPlace(a, p));
    }
  };
  std::mt19937 rng(seed);
  std::vector<std::pair<char*, int>> live;
  const char fill = static_cast<char>('a' + seed % 26);
  for (int step = 0; step < steps; step++) {
    int op = static_cast<int>(rng() % 10);
    int r = static_cast<int>(rng() % 32);
    int n = 1 + static_cast<int>(rng() % static_cast<uint32_t>(r < 28 ? 600 : r < 31 ? 30000 : 300000));
    if (op < 5 || live.empty()) {
      char* p = a.Alloc(n);
      std::memset(p, fill, static_cast<size_t>(n));
      live.push_back({p, n});
      record(p);
    } else if (op < 8) {
      size_t i = rng() % live.size();
      ASSERT_EQ(live[i].first[live[i].second - 1], fill);
      a.Free(live[i].first);
      live[i] = live.back();
      live.pop_back();
    } else {
      size_t i = rng() % live.size();
      char* p = a.Resize(live[i].first, n);
      ASSERT_EQ(p[std::min(n, live[i].second) - 1], fill);
      std::memset(p, fill, static_cast<size_t>(n));
      live[i] = {p, n};
      record(p);
    }
  }
  for (auto& l : live) {
    kept.push_back(l.first);
  }
}

}  // namespace

// Threads working at once each get the blocks and counts that their sequence gets alone, and the
// arenas' stretches form one consistent block list; blocks then go back from another thread.
TEST(DynamicBlockAlloc, ThreadsWorkingAtOnceGetTheBlocksTheyGetAlone) {
  constexpr int THREADS = 4;
  constexpr int STEPS = 6000;
  auto shared = std::make_unique<StringAlloc>();
  shared->Init();
  std::vector<std::pair<int, long>> places[THREADS];
  std::vector<char*> kept[THREADS];
  int arenaOf[THREADS];
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < THREADS; t++) {
    threads.emplace_back([&, t] {
      // Every thread holds its slot before any may end and give one back.
      Mem_ThreadSlot();
      ready++;
      while (ready.load() < THREADS) {
        std::this_thread::yield();
      }
      RunArenaSequence(*shared, 100 + t, STEPS, places[t], kept[t]);
      arenaOf[t] = reinterpret_cast<StringAlloc::block_t*>(kept[t].at(0) - H)->arena;
    });
  }
  for (auto& th : threads) {
    th.join();
  }
  ASSERT_EQ(CheckDynamicAlloc(*shared), "");
  std::set<int> arenasUsed;
  std::vector<long> sums(9, 0);
  for (int t = 0; t < THREADS; t++) {
    auto alone = std::make_unique<StringAlloc>();
    alone->Init();
    std::vector<std::pair<int, long>> alonePlaces;
    std::vector<char*> aloneKept;
    RunArenaSequence(*alone, 100 + t, STEPS, alonePlaces, aloneKept);
    EXPECT_EQ(places[t], alonePlaces) << "thread " << t;
    arenasUsed.insert(arenaOf[t]);
    std::vector<long> counts = {alone->GetNumBaseBlocks(), alone->GetBaseBlockMemory(), alone->GetNumUsedBlocks(),
                                alone->GetUsedBlockMemory(), alone->GetNumFreeBlocks(), alone->GetFreeBlockMemory(),
                                alone->GetNumAllocs(), alone->GetNumResizes(), alone->GetNumFrees()};
    for (int c = 0; c < 9; c++) {
      sums[c] += counts[c];
    }
  }
  std::vector<long> sharedCounts = {shared->GetNumBaseBlocks(), shared->GetBaseBlockMemory(), shared->GetNumUsedBlocks(),
                                    shared->GetUsedBlockMemory(), shared->GetNumFreeBlocks(), shared->GetFreeBlockMemory(),
                                    shared->GetNumAllocs(), shared->GetNumResizes(), shared->GetNumFrees()};
  EXPECT_EQ(sharedCounts, sums) << "the counters are the sums of the arenas'";
  EXPECT_EQ(arenasUsed.size(), static_cast<size_t>(THREADS)) << "each thread worked in an arena of its own";
  // The blocks still held go back from this thread, each to the arena that holds it; the purge then
  // leaves nothing, and a new request links a base block in again.
  for (auto& k : kept) {
    for (char* p : k) {
      shared->Free(p);
    }
  }
  EXPECT_EQ(shared->GetNumUsedBlocks(), 0);
  EXPECT_EQ(CheckDynamicAlloc(*shared), "");
  EXPECT_EQ(shared->CountEmptyBaseBlocks(), shared->GetNumBaseBlocks());
  shared->ReleaseEmptyBaseBlocks();
  EXPECT_EQ(shared->GetNumBaseBlocks(), 0);
  EXPECT_EQ(shared->GetFirstBlock(), nullptr);
  EXPECT_NE(shared->Alloc(10), nullptr);
  EXPECT_EQ(CheckDynamicAlloc(*shared), "");
}

TEST(DynamicBlockAlloc, ShutdownReleasesBlocksInUseAndZeroesCounters) {
  StringAlloc a;
  a.Init();
  for (int i = 0; i < 50; i++) {
    a.Alloc(1000 * (i + 1));
  }
  a.Shutdown();  // the sanitizer's leak check sees anything left behind
  EXPECT_EQ(a.GetNumBaseBlocks(), 0);
  EXPECT_EQ(a.GetBaseBlockMemory(), 0);
  EXPECT_EQ(a.GetNumUsedBlocks(), 0);
  EXPECT_EQ(a.GetNumAllocs(), 0);
  EXPECT_EQ(a.GetFirstBlock(), nullptr);
  a.Init();
  char* p = a.Alloc(10);
  EXPECT_NE(p, nullptr);
  a.Free(p);
}
