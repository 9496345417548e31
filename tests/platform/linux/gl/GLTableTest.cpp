// The GL entry-point tables: every entry resolves on Mesa and calls reach the driver; a missing
// entry stops the load with one developer line and leaves the active table alone.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "corelib/host/Common.h"
#include "corelib/host/GLTable.h"
#include "tests/support/GLTestContext.h"
#include "tests/support/TestDoubles.h"

namespace {

const GLenum kColorBufferBit = 0x4000;
const GLenum kRGBA = 0x1908;
const GLenum kUnsignedByte = 0x1401;

// Each test works on the process-wide glDriverTable and glActiveTable. Both are emptied before and
// after, so counts of filled slots start from zero and no pointer outlives the GL context, which
// is a local of the test body.
class GLTable : public ::testing::Test {
protected:
  void SetUp() override {
    saved = common;
    common = &kyTestEnv::common;
    glDriverTable = glTable_t{};
    glActiveTable = glTable_t{};
  }
  void TearDown() override {
    common = saved;
    glDriverTable = glTable_t{};
    glActiveTable = glTable_t{};
  }
  kyCommon* saved = nullptr;
};

// These are globals because the loader is given LookupAllBut as a plain function, which cannot
// carry state. Set missingName before a load and zero lookups before counting.
std::string missingName;
int lookups = 0;
void* LookupAllBut(const char* name) {
  // The count goes up before the name is compared, so the failing lookup is included: a load that
  // stops at glViewport shows 336 lookups but only 335 stored entries.
  lookups++;
  return missingName == name ? nullptr : kyGLTestContext::GetProcAddress(name);
}
const char* InjectedError() { return "injected"; }

// Views the table as a plain array of pointers, which holds only while glTable_t consists of
// exactly GL_TABLE_ENTRIES pointer-sized members.
int CountNonNull(const glTable_t& table) {
  void* slots[GL_TABLE_ENTRIES];
  memcpy(slots, &table, sizeof(slots));
  int count = 0;
  for (void* slot : slots) {
    count += slot != nullptr;
  }
  return count;
}

}  // namespace

TEST_F(GLTable, EveryEntryResolvesOnMesaAndCallsReachTheDriver) {
  kyGLTestContext gl;
  ASSERT_TRUE(gl.Create(4, 4)) << gl.Error();
  // The name survives from test to test, so a load that should succeed has to clear it first.
  missingName.clear();
  ASSERT_TRUE(GLimp_LoadEntryPointsWith(LookupAllBut, InjectedError));
  EXPECT_EQ(CountNonNull(glDriverTable), GL_TABLE_ENTRIES);
  EXPECT_EQ(memcmp(&glDriverTable, &glActiveTable, sizeof(glTable_t)), 0);
  EXPECT_EQ(kyTestEnv::common.printed, "");

  // Clearing to green and reading one pixel back shows that the pointers lead to a working driver,
  // not merely that they are non-null.
  glActiveTable.glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
  glActiveTable.glClear(kColorBufferBit);
  unsigned char pixel[4] = {};
  glActiveTable.glReadPixels(1, 1, 1, 1, kRGBA, kUnsignedByte, pixel);
  EXPECT_EQ(pixel[0], 0);
  EXPECT_EQ(pixel[1], 255);
  EXPECT_EQ(glActiveTable.glGetError(), 0u);

  // Names run in table order: OpenGL 1.1 sorted, then the GLX six.
  EXPECT_STREQ(GLimp_EntryName(0), "glAccum");
  EXPECT_STREQ(GLimp_EntryName(335), "glViewport");
  EXPECT_STREQ(GLimp_EntryName(336), "glXChooseVisual");
  EXPECT_STREQ(GLimp_EntryName(341), "glXGetProcAddressARB");
  std::set<std::string> names;
  for (int i = 0; i < 336; i++) {
    names.insert(GLimp_EntryName(i));
    if (i > 0) {
      // Strictly ascending order rules out duplicates as well as misplacement; the first six GLX
      // names start at index 336 and are left out of this check.
      EXPECT_LT(strcmp(GLimp_EntryName(i - 1), GLimp_EntryName(i)), 0) << GLimp_EntryName(i);
    }
  }
  EXPECT_EQ(names.size(), 336u);
  EXPECT_TRUE(names.count("glBindTexture") && names.count("glPolygonOffset") && names.count("glTexSubImage2D"));
}

TEST_F(GLTable, AMissingEntryStopsTheLoadAndLeavesTheActiveTable) {
  struct Case {
    const char* missing;
    int expectedLookups;
    int storedBefore;  // driver entries filled ahead of the missing one
  };
  // The position in the table gives both numbers. glViewport has index 335, so 335 entries are
  // stored before it and it is the 336th lookup; glAccum has index 0, so nothing is stored.
  const Case cases[] = {
      {"glXGetProcAddressARB", GL_TABLE_ENTRIES, GL_TABLE_ENTRIES - 1},
      {"glAccum", 1, 0},
      {"glViewport", 336, 335},
  };
  kyGLTestContext gl;
  ASSERT_TRUE(gl.Create()) << gl.Error();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.missing);
    kyTestEnv::Reset();
    // A failed load leaves the entries it had already stored in the driver table, so without this
    // the next case would count them too.
    glDriverTable = glTable_t{};
    glActiveTable = glTable_t{};
    missingName = c.missing;
    lookups = 0;
    EXPECT_FALSE(GLimp_LoadEntryPointsWith(LookupAllBut, InjectedError));
    EXPECT_EQ(lookups, c.expectedLookups);
    EXPECT_EQ(CountNonNull(glDriverTable), c.storedBefore);
    EXPECT_EQ(CountNonNull(glActiveTable), 0);
    EXPECT_EQ(kyTestEnv::common.printed, "SDL_GL_GetProcAddress(" + std::string(c.missing) + ") failed: injected\n");
  }

  // After a good load a failing reload keeps the working active table.
  missingName.clear();
  ASSERT_TRUE(GLimp_LoadEntryPointsWith(LookupAllBut, InjectedError));
  glTable_t before = glActiveTable;
  missingName = "glXSwapBuffers";
  EXPECT_FALSE(GLimp_LoadEntryPointsWith(LookupAllBut, InjectedError));
  EXPECT_EQ(memcmp(&before, &glActiveTable, sizeof(glTable_t)), 0);
}

TEST_F(GLTable, ClearEmptiesOnlyTheActiveTableAndRestoreCopiesItBack) {
  kyGLTestContext gl;
  ASSERT_TRUE(gl.Create()) << gl.Error();
  missingName.clear();
  ASSERT_TRUE(GLimp_LoadEntryPointsWith(LookupAllBut, InjectedError));
  GLimp_ClearEntryPoints();
  EXPECT_EQ(CountNonNull(glActiveTable), 0);
  EXPECT_EQ(CountNonNull(glDriverTable), GL_TABLE_ENTRIES);
  // The driver table is the source of the copy, which is why clearing must leave it full.
  GLimp_RestoreEntryPoints();
  EXPECT_EQ(memcmp(&glDriverTable, &glActiveTable, sizeof(glTable_t)), 0);
}
