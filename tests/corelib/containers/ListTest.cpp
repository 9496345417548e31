// Tests of kyList's growth rules, resizing, removal and copying, and of the string list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corelib/containers/List.h"
#include "corelib/containers/StrList.h"
#include "corelib/text/Str.h"

namespace {

// The sizes the array takes while appending n elements.
template <class T>
std::vector<int> SizesWhileAppending(kyList<T>& list, int n) {
  // Records a size only when it differs from the last one, so the result lists the growth steps
  // and not one entry per append.
  std::vector<int> sizes;
  for (int i = 0; i < n; i++) {
    list.Append(T());
    if (sizes.empty() || sizes.back() != list.NumAllocated()) {
      sizes.push_back(list.NumAllocated());
    }
  }
  return sizes;
}

}  // namespace

TEST(List, GrowsByItsGranularity) {
  kyList<int> byDefault;
  EXPECT_EQ(byDefault.GetGranularity(), 16);
  EXPECT_EQ(byDefault.Ptr(), nullptr);
  EXPECT_EQ(SizesWhileAppending(byDefault, 33), (std::vector<int>{16, 32, 48}));

  kyList<int> one(1);
  EXPECT_EQ(SizesWhileAppending(one, 4), (std::vector<int>{1, 2, 3, 4}));

  // A granularity of 0 could never make room, so the first append falls back to 16. A negative one
  // ends at the same size below.
  kyList<int> zero(0);
  EXPECT_EQ(zero.Append(5), 0);
  EXPECT_EQ(zero.NumAllocated(), 16);
  EXPECT_EQ(zero.GetGranularity(), 16);

  kyList<int> negative(-4);
  SizesWhileAppending(negative, 3);
  EXPECT_EQ(negative.NumAllocated(), 16);
  EXPECT_EQ(negative.Num(), 3);
}

TEST(List, AppendReturnsPositionsAndKeepsElements) {
  kyList<int> list;
  for (int i = 0; i < 40; i++) {
    EXPECT_EQ(list.Append(i * 3), i);
  }
  for (int i = 0; i < 40; i++) {
    ASSERT_EQ(list[i], i * 3);
  }
  // 40 elements at steps of 16 occupy 48 places, and the memory reported covers the reserved
  // places, not just the used ones.
  EXPECT_EQ(list.Allocated(), 48 * sizeof(int));
}

// Long runs of appends (table values, listed names, records) copy each element a bounded number of
// times: a full array doubles, from the granularity up, strings included.
TEST(List, AppendDoublingDoublesAFullArrayAndKeepsElements) {
  kyList<int> list;
  std::vector<int> sizes;
  for (int i = 0; i < 1000; i++) {
    ASSERT_EQ(list.AppendDoubling(i * 3), i);
    if (sizes.empty() || sizes.back() != list.NumAllocated()) {
      sizes.push_back(list.NumAllocated());
    }
  }
  EXPECT_EQ(sizes, (std::vector<int>{16, 32, 64, 128, 256, 512, 1024}));
  for (int i = 0; i < 1000; i++) {
    ASSERT_EQ(list[i], i * 3);
  }
  // Doubling changes the size of the array but not the step by which plain appends grow it.
  EXPECT_EQ(list.GetGranularity(), 16);

  kyStrList names;
  for (int i = 0; i < 300; i++) {
    names.AppendDoubling(kyStr(std::to_string(i).c_str()));
  }
  // A string list has granularity 1, so doubling runs 1, 2, 4 and so on; 300 names no longer fit
  // in 256 and take 512.
  EXPECT_EQ(names.NumAllocated(), 512);
  for (int i = 0; i < 300; i++) {
    ASSERT_STREQ(names[i].c_str(), std::to_string(i).c_str());
  }
  // Plain appends after doubling go on by the granularity.
  names.SetNum(512);
  names.Append(kyStr("next"));
  EXPECT_EQ(names.NumAllocated(), 513);
}

TEST(List, ResizeAndSetNum) {
  kyList<int> list;
  for (int i = 0; i < 10; i++) {
    list.Append(i);
  }
  const int* array = list.Ptr();
  list.Resize(16);
  EXPECT_EQ(list.Ptr(), array);  // the current size: nothing moves
  // Shrinking below the count cuts the list: elements 0 to 3 stay, the others are lost.
  list.Resize(4);
  EXPECT_EQ(list.Num(), 4);
  EXPECT_EQ(list.NumAllocated(), 4);
  EXPECT_EQ(list[3], 3);
  list.Resize(0);
  EXPECT_EQ(list.Num(), 0);
  EXPECT_EQ(list.NumAllocated(), 0);
  EXPECT_EQ(list.Ptr(), nullptr);

  list.SetNum(5);
  EXPECT_EQ(list.Num(), 5);
  // SetNum allocates exactly what is asked for and does not round up to the granularity of 16.
  EXPECT_EQ(list.NumAllocated(), 5);
  // A negative count acts as 0 and gives the array back as well.
  list.SetNum(-1);
  EXPECT_EQ(list.Num(), 0);
  EXPECT_EQ(list.Ptr(), nullptr);
}

TEST(List, SetGranularityResizesOnlyAnExistingArray) {
  kyList<int> list;
  for (int i = 0; i < 25; i++) {
    list.Append(i);
  }
  ASSERT_EQ(list.NumAllocated(), 32);
  list.SetGranularity(10);
  // The 25 elements are fitted again in steps of 10, so the array shrinks from 32 to 30 places and
  // still holds them.
  EXPECT_EQ(list.NumAllocated(), 30);
  EXPECT_EQ(list[24], 24);

  kyList<int> empty;
  // Without an array the new step is just noted and takes effect at the first append.
  empty.SetGranularity(10);
  EXPECT_EQ(empty.GetGranularity(), 10);
  EXPECT_EQ(empty.Ptr(), nullptr);
  EXPECT_EQ(SizesWhileAppending(empty, 11), (std::vector<int>{10, 20}));
}

TEST(List, RemoveIndexKeepsOrderAndIgnoresBadPositions) {
  kyList<int> list;
  for (int i = 0; i < 5; i++) {
    list.Append(i);
  }
  EXPECT_FALSE(list.RemoveIndex(-1));
  EXPECT_FALSE(list.RemoveIndex(5));
  EXPECT_EQ(list.Num(), 5);
  EXPECT_TRUE(list.RemoveIndex(1));
  EXPECT_EQ(std::vector<int>(list.begin(), list.end()), (std::vector<int>{0, 2, 3, 4}));
  EXPECT_TRUE(list.Remove(3));
  // The first call removed the value 3, so a second finds nothing and reports false.
  EXPECT_FALSE(list.Remove(3));
  EXPECT_EQ(std::vector<int>(list.begin(), list.end()), (std::vector<int>{0, 2, 4}));
  EXPECT_EQ(list.FindIndex(4), 2);
  EXPECT_EQ(list.FindIndex(7), -1);

  kyList<int> single;
  single.Append(9);
  single.RemoveIndex(0);
  EXPECT_EQ(single.Num(), 0);
  // Removing the last element keeps the array for reuse, unlike Resize(0) and SetNum(-1), which
  // free it.
  EXPECT_NE(single.Ptr(), nullptr);

  kyList<int> other;
  for (int i = 0; i < 4; i++) {
    other.Append(i);
  }
  other.Insert(-1, 0);
  // A position past the end is taken as the end, so 99 is appended. The next insert puts 50 at
  // position 3 and moves 2, 3 and 99 up by one.
  other.Insert(99, 100);
  other.Insert(50, 3);
  EXPECT_EQ(std::vector<int>(other.begin(), other.end()), (std::vector<int>{-1, 0, 1, 50, 2, 3, 99}));
  EXPECT_EQ(other.AddUnique(50), 3);
  // 50 is already there, so its position 3 comes back above. 7 is missing, so it is appended
  // behind the seven elements, at position 7.
  EXPECT_EQ(other.AddUnique(7), 7);
}

TEST(List, CopyingAListOfStringsCopiesEachString) {
  kyList<kyStr> list(4);
  list.Append("short");
  list.Append(kyStr(std::string(50, 'L').c_str()));
  kyList<kyStr> copy;
  copy = list;
  EXPECT_EQ(copy.Num(), 2);
  EXPECT_EQ(copy.NumAllocated(), 4);
  EXPECT_EQ(copy.GetGranularity(), 4);
  // Different buffers show that the characters were copied. A shared buffer would let a change in
  // one list reach the other.
  EXPECT_NE(copy[1].c_str(), list[1].c_str());
  list[1] = "changed";
  EXPECT_EQ(copy[1], std::string(50, 'L').c_str());
  // Growing moves strings by assignment: inline ones keep pointing into their own object.
  for (int i = 0; i < 20; i++) {
    copy.Append(kyStr(i));
  }
  // Short text lives inside the string object itself. Had growing moved the raw bytes, the pointer
  // would still aim into the old array.
  EXPECT_TRUE(copy[0].IsInline());
  EXPECT_STREQ(copy[0].c_str(), "short");
  // The copy began with 2 strings, so the number 19, appended last, is at 2 + 19 = 21.
  EXPECT_STREQ(copy[21].c_str(), "19");
}

TEST(StrList, GrowsOneAtATimeAndSorts) {
  kyStrList names;
  EXPECT_EQ(names.GetGranularity(), 1);
  names.Append("b/file");
  names.Append("B/a/deeper");
  names.Append("a");
  EXPECT_EQ(names.NumAllocated(), 3);
  // Path order: entries in deeper folders come before plain names that differ at the same place.
  names.SortPaths();
  // Case is ignored: "B/" and "b/" count as the same folder, and inside it the deeper entry goes
  // before the plain file. The plain "a" comes last although its letter sorts before b.
  EXPECT_STREQ(names[0].c_str(), "B/a/deeper");
  EXPECT_STREQ(names[1].c_str(), "b/file");
  EXPECT_STREQ(names[2].c_str(), "a");
  EXPECT_EQ(names.FindNoCase("B/FILE"), 1);
  names.SortNoCase();
  EXPECT_STREQ(names[0].c_str(), "a");
  // The negated comparison sorts downwards and heeds case: by character code b is above a, and a
  // is above B, so "B/a/deeper" ends up last.
  names.Sort([](const kyStr* a, const kyStr* b) { return -kyStr::Compare(a->c_str(), b->c_str()); });
  EXPECT_STREQ(names[0].c_str(), "b/file");
  EXPECT_STREQ(names[2].c_str(), "B/a/deeper");
}
