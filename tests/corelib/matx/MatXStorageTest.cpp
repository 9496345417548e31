// Storage of the variable-size vectors and matrices: capacity rounding and zero tails, resizing,
// external storage, the scratch temporaries and their protection, random fills and text.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "corelib/Lib.h"
#include "tests/corelib/matx/MatXTestUtil.h"

using namespace matxtest;

namespace {

class MatXStorage : public ::testing::Test {
protected:
  void SetUp() override {
    EnsureProcessor();
    kyMatX::scratchIndex = 0;
    kyVecX::scratchIndex = 0;
  }
};

bool InScratch(const kyMatX& m) { return kyScratchArea::Contains(kyMatX::scratch, m.ToFloatPtr()); }

TEST_F(MatXStorage, SizingRoundsToFourFloatsAndZeroesTheTail) {
  struct Case {
    int rows, columns, capacity;
  };
  const Case cases[] = {{6, 6, 36}, {7, 7, 52}, {1, 1, 4}, {3, 3, 12}, {2, 5, 12}};
  for (const Case& c : cases) {
    kyMatX m;
    m.SetDimensions(c.rows, c.columns);
    EXPECT_EQ(m.GetCapacity(), c.capacity) << c.rows << "x" << c.columns;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(m.ToFloatPtr()) % 16, 0u);
    for (int i = c.rows * c.columns; i < c.capacity; i++) EXPECT_EQ(m.ToFloatPtr()[i], 0.0f);
  }

  kyVecX v;
  v.SetLength(6);
  EXPECT_EQ(v.GetCapacity(), 8);
  EXPECT_EQ(v[6], 0.0f);
  EXPECT_EQ(v[7], 0.0f);
}

TEST_F(MatXStorage, ShrinkingKeepsStorageAndZeroesOnlyTheNewTail) {
  kyVecX v;
  v.SetLength(8);
  for (int i = 0; i < 8; i++) v[i] = static_cast<float>(i + 1);
  const float* before = v.ToFloatPtr();
  v.SetLength(5);
  EXPECT_EQ(v.ToFloatPtr(), before);
  EXPECT_EQ(v.GetCapacity(), 8);
  EXPECT_EQ(v[4], 5.0f);
  EXPECT_EQ(v[5], 0.0f);
  EXPECT_EQ(v[6], 0.0f);
  EXPECT_EQ(v[7], 0.0f);
}

TEST_F(MatXStorage, ChangeLengthKeepsTheLeadingElements) {
  kyVecX v = MakeVec({1, 2, 3});
  v.ChangeLength(9);
  EXPECT_EQ(v.GetCapacity(), 12);
  EXPECT_EQ(v[2], 3.0f);
  for (int i = 3; i < 12; i++) EXPECT_EQ(v.ToFloatPtr()[i], 0.0f);
  v.ChangeLength(2);
  EXPECT_EQ(v[1], 2.0f);
  EXPECT_EQ(v[2], 0.0f);
  EXPECT_EQ(v[3], 0.0f);
}

TEST_F(MatXStorage, ResizeKeepsTheOverlappingBlock) {
  kyMatX m;
  m.Randomize(6, 6, 3, -1.0f, 1.0f);
  const kyMatX old(m);

  kyMatX grown(m);
  grown.Resize(7, 7, true);
  ASSERT_EQ(grown.GetRows(), 7);
  for (int i = 0; i < 7; i++) {
    for (int j = 0; j < 7; j++) EXPECT_EQ(grown[i][j], i < 6 && j < 6 ? old[i][j] : 0.0f) << i << "," << j;
  }

  // In place: 5 x 7 fits into the 36 floats already held.
  kyMatX wide(m);
  const float* storage = wide.ToFloatPtr();
  wide.Resize(5, 7, true);
  EXPECT_EQ(wide.ToFloatPtr(), storage);
  for (int i = 0; i < 5; i++) {
    for (int j = 0; j < 7; j++) EXPECT_EQ(wide[i][j], j < 6 ? old[i][j] : 0.0f) << i << "," << j;
  }

  kyMatX narrow(m);
  narrow.Resize(6, 3, true);
  for (int i = 0; i < 6; i++) {
    for (int j = 0; j < 3; j++) EXPECT_EQ(narrow[i][j], old[i][j]);
  }
  EXPECT_EQ(narrow.ToFloatPtr()[18], 0.0f);
  EXPECT_EQ(narrow.ToFloatPtr()[19], 0.0f);
}

TEST_F(MatXStorage, ExternalStorageIsUsedAndNeverFreed) {
  alignas(16) float memory[16];
  std::memset(memory, 0xFF, sizeof(memory));
  {
    kyMatX m(3, 3, memory);
    EXPECT_EQ(m.GetCapacity(), -1);
    EXPECT_EQ(m.ToFloatPtr(), memory);
    EXPECT_EQ(memory[9], 0.0f);  // the tail up to 12 floats is zeroed
    EXPECT_EQ(memory[11], 0.0f);
    m.Identity();
    m.SetDimensions(2, 2);  // fits: still the caller's memory
    EXPECT_EQ(m.ToFloatPtr(), memory);
  }
  // The destructor left the caller's memory alone (a free of it would fail under the sanitizer).
  EXPECT_EQ(memory[0], 1.0f);
}

// The assertion traps (its text goes to the system double), so only the death is observed.
TEST_F(MatXStorage, GrowingExternalStoragePastItsSizeIsRefused) {
  alignas(16) float memory[12];
  kyMatX m(3, 3, memory);
#if KY_ASSERTS_ENABLED
  EXPECT_DEATH(m.Resize(7, 7, true), "");
  EXPECT_DEATH(m.SetDimensions(4, 4), "");
#else
  // Without assertions the refusal alone guards the caller's memory.
  m.Resize(7, 7, true);
  m.SetDimensions(4, 4);
  EXPECT_EQ(m.GetRows(), 3);
  EXPECT_EQ(m.GetColumns(), 3);
  EXPECT_EQ(m.ToFloatPtr(), memory);
#endif
}

TEST_F(MatXStorage, TemporariesComeFromTheScratchAreaInOrder) {
  kyMatX a = Make(6, 6, {});
  kyMatX::scratchIndex = 988;
  {
    kyMatX t = a.Transpose();
    EXPECT_EQ(t.ToFloatPtr(), kyMatX::scratch + 988);
    EXPECT_EQ(kyMatX::scratchIndex, 1024);
  }
  kyMatX::scratchIndex = 1000;
  {
    kyMatX t = a.Transpose();
    EXPECT_EQ(t.ToFloatPtr(), kyMatX::scratch);  // would pass the end: starts again at 0
    EXPECT_EQ(kyMatX::scratchIndex, 36);
  }
  EXPECT_EQ(kyMatX::area.LiveCount(), 0);
}

TEST_F(MatXStorage, AssignmentRecyclesTheScratchArea) {
  kyMatX a = Make(2, 2, {1, 2, 3, 4});
  kyMatX b;
  b = a * a;
  EXPECT_FALSE(InScratch(b));  // the receiver of an assignment owns its storage
  EXPECT_EQ(b[1][1], 22.0f);
  kyMatX t = a.Transpose();
  EXPECT_EQ(t.ToFloatPtr(), kyMatX::scratch);
  EXPECT_EQ(t[0][1], 3.0f);

  kyVecX v = MakeVec({1, 2, 3});
  kyVecX w;
  w = v - v * 2.0f;
  EXPECT_EQ(w[2], -3.0f);
  kyVecX n = -v;
  EXPECT_EQ(n.ToFloatPtr(), kyVecX::scratch);
}

TEST_F(MatXStorage, WrappingOverALiveTemporaryAssertsInsteadOfOverwriting) {
  kyMatX a = Make(16, 16, {});
#if KY_ASSERTS_ENABLED
  EXPECT_DEATH(
      {
        kyMatX t1 = a.Transpose();  // 256 floats each: the fifth cannot fit
        kyMatX t2 = a.Transpose();
        kyMatX t3 = a.Transpose();
        kyMatX t4 = a.Transpose();
        kyMatX t5 = a.Transpose();
      },
      "");
#else
  // Without assertions the fifth temporary is refused its wrapped slice and goes to the heap.
  kyMatX t1 = a.Transpose();
  kyMatX t2 = a.Transpose();
  kyMatX t3 = a.Transpose();
  kyMatX t4 = a.Transpose();
  kyMatX t5 = a.Transpose();
  EXPECT_TRUE(InScratch(t1));
  EXPECT_FALSE(InScratch(t5));
#endif
}

TEST_F(MatXStorage, TemporariesLargerThanTheScratchAreaUseTheHeap) {
  kyMatX a;
  a.Randomize(40, 30, 5, 0.0f, 1.0f);
  kyMatX t = a.Transpose();
  EXPECT_FALSE(InScratch(t));
  EXPECT_EQ(t.GetRows(), 30);
  EXPECT_EQ(t[29][39], a[39][29]);
  EXPECT_EQ(kyMatX::scratchIndex, 0);
}

TEST_F(MatXStorage, CopiesAndMovedTemporariesKeepTheirValues) {
  kyMatX a = Make(2, 3, {1, 2, 3, 4, 5, 6});
  kyMatX copy(a.Transpose());  // moved: refers to the temporary's slice
  kyMatX deep(copy);           // copied: own heap storage
  EXPECT_FALSE(InScratch(deep));
  EXPECT_EQ(deep[2][1], 6.0f);
  EXPECT_EQ(kyMatX::area.LiveCount(), 1);
}

TEST_F(MatXStorage, RandomizeDrawsFromItsOwnSeed) {
  kyMatX m;
  m.Randomize(2, 2, 0, 0.0f, 1.0f);
  EXPECT_EQ(m[0][0], 1.0f / 32768.0f);  // seed 0 -> 1
  kyRandom r(0);
  r.NextInt();
  EXPECT_EQ(m[0][1], r.NextFloat());

  kyVecX v;
  v.Randomize(3, 0, 2.0f, 4.0f);
  EXPECT_EQ(v[0], 2.0f + 2.0f / 32768.0f);
}

TEST_F(MatXStorage, ToStringPrintsElementsInStorageOrder) {
  kyMatX m = Make(2, 2, {1, 2.5f, -3, 4});
  EXPECT_STREQ(m.ToString(2), "1 2.5 -3 4");
  kyVecX v = MakeVec({0.5f, 1});
  EXPECT_STREQ(v.ToString(1), "0.5 1");
}

TEST_F(MatXStorage, ProductsAndComparisons) {
  kyMatX a = Make(2, 3, {1, 2, 3, 4, 5, 6});
  kyMatX b = Make(3, 2, {7, 8, 9, 10, 11, 12});
  kyMatX p;
  p = a * b;
  EXPECT_TRUE(Near(p, Make(2, 2, {58, 64, 139, 154}), 0.0f));

  kyMatX tp(2, 2);
  a.Transpose().TransposeMultiply(tp, b);
  EXPECT_TRUE(Near(tp, p, 0.0f));

  kyVecX x = MakeVec({1, 0, -1});
  kyVecX y(2);
  a.Multiply(y, x);
  EXPECT_EQ(y[0], -2.0f);
  EXPECT_EQ(y[1], -2.0f);
  kyVecX z(3);
  a.TransposeMultiply(z, y);
  EXPECT_EQ(z[0], -10.0f);

  kyMatX nan = Make(1, 2, {1, std::nanf("")});
  EXPECT_TRUE(nan.Compare(Make(1, 2, {1, 5}), 0.1f));  // a NaN difference is not a difference
  EXPECT_FALSE(Make(1, 2, {1, 2}).Compare(Make(1, 2, {1, 2.2f}), 0.1f));
  EXPECT_TRUE(IdentityOf(3).IsIdentity(0.0f));
  EXPECT_FALSE(Make(2, 2, {1, 0.01f, 0, 1}).IsIdentity(0.001f));
  EXPECT_TRUE(Make(2, 2, {1, 2, 2, 1}).IsSymmetric(0.0f));
  EXPECT_FALSE(a.IsSymmetric(1e9f));
}

}  // namespace
