// Contents bits to and from their comma-separated names, and the material cache of binary
// collision files.
#include <gtest/gtest.h>

#include <string>

#include "collision/CollisionModelManagerLocal.h"
#include "tests/collision/CollisionTestSupport.h"

namespace {

struct NamedBits {
  const char* name;
  int bits;
};
// The tests below compare results with this order, so it has to match the order in which
// ContentsToString and ContentsNames list the names. A new entry also changes the 18 and the null
// at names[19] in the checks further down.
const NamedBits everyName[] = {
    {"solid", 0x1},          {"opaque", 0x2},        {"water", 0x4},        {"playerclip", 0x8},
    {"moveableclip", 0x20},  {"ikclip", 0x40},       {"slidemover", 0x80},  {"body", 0x100},
    {"corpse", 0x400},       {"trigger", 0x1000},    {"vehicleclip", 0x2000}, {"rendermodel", 0x800},
    {"projectile", 0x200},   {"explosion", 0x4000},  {"monster", 0x8000},   {"forcefield", 0x10000},
    {"crosshair", 0x40000},  {"flyerhive", 0x80000},
};

std::string Upper(const char* text) {
  std::string out(text);
  // Only ASCII a to z change, by 32 ('s' 115 becomes 'S' 83), whatever the locale.
  for (char& c : out) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  return out;
}

TEST(CollisionContentsNames, EveryNameRoundTripsAloneAndTogether) {
  kyCollisionTestEnv env;
  std::string all;
  int allBits = 0;
  for (const NamedBits& n : everyName) {
    SCOPED_TRACE(n.name);
    EXPECT_STREQ(kyCollisionModelManagerLocal::ContentsToString(n.bits), n.name);
    EXPECT_EQ(kyCollisionModelManagerLocal::ContentsFromString(n.name), n.bits);
    EXPECT_EQ(kyCollisionModelManagerLocal::ContentsFromString(Upper(n.name).c_str()), n.bits);
    // The comma goes before each name but the first, with no space, because the joined text is
    // compared with ContentsToString character for character.
    if (!all.empty()) all += ",";
    all += n.name;
    allBits |= n.bits;
  }
  // Names come out in table order, not bit order (rendermodel 0x800 before projectile 0x200).
  EXPECT_EQ(kyCollisionModelManagerLocal::ContentsToString(allBits), all);
  // With all bits set the result is still just the named ones: a bit without a name, such as 0x10,
  // adds neither text nor a stray comma.
  EXPECT_EQ(kyCollisionModelManagerLocal::ContentsToString(-1), all);
  EXPECT_EQ(kyCollisionModelManagerLocal::ContentsFromString(all.c_str()), allBits);
  EXPECT_EQ(kyTestEnv::common.TakeWarnings(), "");
}

TEST(CollisionContentsNames, TextIsReadTokenByToken) {
  kyCollisionTestEnv env;
  // "solid" 0x1 and "playerclip" 0x8 make 9, whether commas, spaces or tabs part them. An unknown
  // token adds nothing ("solid,lava,water" is 1 + 4 = 5), a repeated one counts once, and "none"
  // gives -1 even with a name after it. Whole tokens are compared, so "solids" is not "solid".
  struct Case {
    const char* text;
    int bits;
  } cases[] = {
      {"solid, playerclip", 9},
      {"solid,playerclip", 9},
      {"solid playerclip", 9},
      {"  Solid ,\tPLAYERCLIP ", 9},
      {"solid,solid", 1},
      {"SOLID", 1},
      {"none", -1},
      {"None,solid", -1},
      {"lava", 0},
      {"solid,lava,water", 5},
      {"solids", 0},
      {"", 0},
      {",,,", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(kyCollisionModelManagerLocal::ContentsFromString(c.text), c.bits);
  }
  struct Back {
    int bits;
    const char* text;
  } back[] = {
      {9, "solid,playerclip"},
      {0, ""},
      // Bits without a name are dropped.
      {0x10, ""},
      {0x100000 | 0x4, "water"},
  };
  for (const Back& b : back) {
    SCOPED_TRACE(b.bits);
    EXPECT_STREQ(kyCollisionModelManagerLocal::ContentsToString(b.bits), b.text);
  }
  // The drawing mask lists every name, "none" first.
  const char** names = kyCollisionModelManagerLocal::ContentsNames();
  EXPECT_STREQ(names[0], "none");
  // "none" at index 0 shifts the table by one: the names fill 1 to 18 and the null at 19 ends the
  // list.
  for (int i = 0; i < 18; i++) EXPECT_STREQ(names[i + 1], everyName[i].name);
  EXPECT_EQ(names[19], nullptr);
}

TEST(CollisionMaterialCache, IndexesOutsideTheCacheWarnAndGiveNoMaterial) {
  kyCollisionTestEnv env;
  kyCollisionModelManagerLocal manager;
  kyCollisionTestMaterial stone("stone", 1, 0), glass("glass", 1, 0), missing("missing", 1, 0);
  manager.GetMaterialCache().Append(&stone);
  manager.GetMaterialCache().Append(&glass);
  // Stone now sits at indexes 0 and 2, so the lookup below must return the first match. Three
  // entries make 3 the first index out of range.
  manager.GetMaterialCache().Append(&stone);
  EXPECT_EQ(manager.GetMaterialFromCache(0), &stone);
  EXPECT_EQ(manager.GetMaterialFromCache(1), &glass);
  EXPECT_EQ(manager.FindMaterialInCache(&stone), 0);
  EXPECT_EQ(manager.FindMaterialInCache(&glass), 1);
  EXPECT_EQ(manager.FindMaterialInCache(&missing), -1);
  EXPECT_EQ(manager.FindMaterialInCache(nullptr), -1);
  // A failed FindMaterialInCache answers -1 without a warning.
  EXPECT_EQ(kyTestEnv::common.TakeWarnings(), "");
  for (int index : {-1, 3, 1000}) {
    SCOPED_TRACE(index);
    EXPECT_EQ(manager.GetMaterialFromCache(index), nullptr);
    // The exact text demands one warning per bad index, with nothing left over from the round
    // before.
    EXPECT_EQ(kyTestEnv::common.TakeWarnings(), "kyCollisionModelManagerLocal::GetMaterialFromCache Index Out of Bounds\n");
  }
}

}  // namespace
