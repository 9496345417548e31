// Tables and skins loaded from a pack: lookups, parse failures, material remapping, precaching.
#include <cmath>
#include <vector>

#include "corelib/data/Dict.h"
#include "framework/decls/types/DeclSkin.h"
#include "framework/decls/types/DeclTable.h"
#include "tests/framework/decls/types/DeclTypesTestEnv.h"

namespace {

const char* const tableFile =
    "table one { { 7 } }\n"
    "table ramp { clamp { 0, 1 } }\n"
    "table clamped { clamp { 0, 10, 20 } }\n"
    "table wrap { { 0, 10, 20, 30 } }\n"
    "table snapped { snap { 0, 10, 20, 30 } }\n"
    "table thirds { { 0, 3, 6 } }\n"
    "table steps { discontinuous { 1, 2, 3 } }\n"
    "table clampsteps { clamp discontinuous { 0, 10, 20 } }\n"
    "table spread { { 3, -2, 7 } }\n"
    "table nocomma { { 1 2 } }\n"
    "table unknown { wobble { 1 } }\n";

class DeclTableSkin : public DeclTypesTest {
protected:
  void SetUp() override {
    Start({{"def/tables.def", tableFile},
           {"materials/test.mtr",
            "material textures/a { { blend add } }\nmaterial textures/b { { blend add } }\n"
            "material textures/red { { blend add } }\nmaterial textures/other { { blend add } }\n"
            "material textures/clip { }\nmaterial textures/screen { guisurf entity2 }\n"},
           {"skins/test.skin",
            "skin wildFirst { \"*\" \"textures/red\" textures/a textures/b }\n"
            "skin wildLast { textures/a textures/b * textures/red }\n"
            "skin twice { textures/a textures/b textures/a textures/red }\n"
            "skin empty { }\n"
            "skin deprecated { model models/x.lwo }\n"}});
  }
  kyDeclTable* Table(const char* name) { return Find<kyDeclTable>(Handles().table, name); }
  const kyDecl* Material(const char* name) { return declManager->FindType(Handles().material, name, true); }
  kyDeclSkin* Skin(const char* name) { return Find<kyDeclSkin>(Handles().skin, name); }
};

}  // namespace

TEST_F(DeclTableSkin, LookupsWrapClampSnapAndSkipTheStepBackToTheStart) {
  struct Case {
    const char* table;
    float index;
    float expected;
  };
  const Case cases[] = {
      {"one", 0.3f, 1.0f},          {"one", -5.0f, 1.0f},          // one entry: 1 everywhere
      {"ramp", -0.5f, 0.0f},        {"ramp", 0.25f, 0.25f},        {"ramp", 2.0f, 1.0f},
      {"clamped", 0.5f, 10.0f},     {"clamped", 0.75f, 15.0f},     {"clamped", 1.0f, 20.0f},
      {"clamped", 3.0f, 20.0f},     {"clamped", 0.0f, 0.0f},       {"clamped", -1.0f, 0.0f},
      {"wrap", 0.25f, 10.0f},       {"wrap", 0.875f, 15.0f},       {"wrap", -0.25f, 30.0f},
      {"wrap", 1.25f, 10.0f},       {"wrap", 1.0f, 0.0f},
      {"snapped", 0.25f, 10.0f},    {"snapped", 0.4f, 10.0f},      {"snapped", 0.49f, 10.0f},
      {"snapped", 0.5f, 20.0f},
      {"thirds", 5.0f / 6.0f, 3.0f},  // halfway from the last entry back to the first
      {"steps", 0.0f, 1.0f},        {"steps", 0.5f, 2.0f},         {"steps", 0.999f, 2.998f},
      {"steps", 1.0f, 1.0f},
      {"clampsteps", 0.5f, 5.0f},   {"clampsteps", 1.0f, 10.0f},   {"clampsteps", 9.0f, 10.0f},
  };
  for (const Case& c : cases) {
    kyDeclTable* table = Table(c.table);
    ASSERT_NE(table, nullptr) << c.table;
    EXPECT_NEAR(table->TableLookup(c.index), c.expected, 1e-3f) << c.table << " at " << c.index;
  }
  EXPECT_TRUE(Table("ramp")->IsLinear());
  EXPECT_FALSE(Table("clamped")->IsLinear());
  // Hostile indexes give an entry, never a read outside the table.
  for (float index : {NAN, INFINITY, -INFINITY, 3e38f, -3e38f}) {
    float v = Table("wrap")->TableLookup(index);
    EXPECT_TRUE(v == 0.0f || v == 10.0f || v == 20.0f || v == 30.0f || std::isnan(v)) << index;
    Table("clamped")->TableLookup(index);
  }
}

// Far along a wrapping table each index lands on the entry its whole part's remainder names. The
// indexes are quarters, so that index x domain and its fraction are exact.
TEST_F(DeclTableSkin, FarIndexesWrapOntoTheEntryOfTheirRemainder) {
  struct Case {
    const char* table;
    int domain;
    std::vector<float> entries;  // with the entry interpolated towards after the last one
  };
  const Case cases[] = {
      {"wrap", 4, {0, 10, 20, 30, 0}},
      {"thirds", 3, {0, 3, 6, 0}},
      {"steps", 2, {1, 2, 3}},  // discontinuous: the last entry is not stepped back from
  };
  for (const Case& c : cases) {
    kyDeclTable* table = Table(c.table);
    ASSERT_NE(table, nullptr) << c.table;
    for (int64_t m = 0; m < (1 << 21); m = m * 5 / 4 + 3) {
      const int64_t quarters = m * c.domain;
      const size_t i = static_cast<size_t>(quarters / 4 % c.domain);
      const float f = static_cast<float>(quarters % 4) * 0.25f;
      const float expected = (1.0f - f) * c.entries[i] + f * c.entries[i + 1];
      ASSERT_EQ(table->TableLookup(static_cast<float>(m) * 0.25f), expected) << c.table << " at " << m << " / 4";
    }
  }
}

TEST_F(DeclTableSkin, EntriesKeepTheirRangeAndMalformedTablesBecomeTheDefault) {
  kyDeclTable* spread = Table("spread");
  EXPECT_EQ(spread->GetNumValues(), 3);
  EXPECT_EQ(spread->GetValue(0), 3.0f);
  EXPECT_EQ(spread->GetMinValue(), -2.0f);
  EXPECT_EQ(spread->GetMaxValue(), 7.0f);

  struct Case {
    const char* table;
    const char* warning;
  };
  for (const Case& c : {Case{"nocomma", "expected comma or brace"}, Case{"unknown", "unknown token 'wobble'"}}) {
    kyDeclTable* table = Table(c.table);
    std::string out = Take();
    EXPECT_NE(out.find(c.warning), std::string::npos) << out;
    EXPECT_NE(out.find("def/tables.def"), std::string::npos) << out;
    EXPECT_EQ(table->base->GetState(), 1) << c.table;
    ASSERT_EQ(table->GetNumValues(), 1);
    EXPECT_EQ(table->GetValue(0), 0.0f);
    EXPECT_EQ(table->TableLookup(0.5f), 1.0f);
  }
}

TEST_F(DeclTableSkin, SkinsRemapDrawnMaterialsByTheFirstMatchingPair) {
  const kyDecl* a = Material("textures/a");
  const kyDecl* b = Material("textures/b");
  const kyDecl* red = Material("textures/red");
  const kyDecl* other = Material("textures/other");
  EXPECT_EQ(Skin("wildFirst")->RemapMaterial(a), red);
  EXPECT_EQ(Skin("wildLast")->RemapMaterial(a), b);
  EXPECT_EQ(Skin("wildLast")->RemapMaterial(other), red);
  EXPECT_EQ(Skin("twice")->RemapMaterial(a), b);
  EXPECT_EQ(Skin("twice")->RemapMaterial(other), other);
  EXPECT_EQ(Skin("empty")->RemapMaterial(a), a);
  EXPECT_EQ(Skin("empty")->base->GetState(), 2);
  EXPECT_EQ(Skin("wildFirst")->RemapMaterial(nullptr), nullptr);

  // A material without stages is not drawn and keeps itself even under a wildcard, unless it
  // shows an entity GUI.
  const kyDecl* clip = Material("textures/clip");
  const kyDecl* screen = Material("textures/screen");
  EXPECT_EQ(Skin("wildFirst")->RemapMaterial(clip), clip);
  EXPECT_EQ(Skin("wildLast")->RemapMaterial(clip), clip);
  EXPECT_EQ(Skin("wildFirst")->RemapMaterial(screen), red);

  // The deprecated form fails; the default skin draws everything as "_default".
  kyDeclSkin* deprecated = Skin("deprecated");
  EXPECT_NE(Take().find("kyDeclSkin::Parse 'model' Is Deprecated"), std::string::npos);
  EXPECT_EQ(deprecated->base->GetState(), 1);
  EXPECT_STREQ(deprecated->RemapMaterial(a)->GetName(), "_default");
}

TEST_F(DeclTableSkin, PrecachingFindsNamedSkinsWithoutMakingDefaults) {
  kyDict dict;
  dict.Set("skin", "");
  dict.Set("skinAlt", "nosuchskin");
  dict.Set("SKIN_team", "wildlast");
  dict.Set("model", "twice");
  int before = declManager->GetNumDecls(Handles().skin);
  kyDeclSkin::CacheFromDict(dict);
  EXPECT_EQ(declManager->GetNumDecls(Handles().skin), before);
  EXPECT_EQ(declManager->FindType(Handles().skin, "nosuchskin", false), nullptr);
  // The named skin was parsed, the one under an unrelated key was not.
  auto state = [&](const char* name) {
    for (int i = 0; i < declManager->GetNumDecls(Handles().skin); i++) {
      kyDecl* d = declManager->DeclByIndex(Handles().skin, i, false);
      if (std::string(d->GetName()) == name) {
        return static_cast<int>(d->base->GetState());
      }
    }
    return -1;
  };
  EXPECT_EQ(state("wildlast"), 2);
  EXPECT_EQ(state("twice"), 0);
}

namespace {

// A table far past the list's growth step: every value stays in place, in order.
class DeclTableLong : public DeclTypesTest {
protected:
  static constexpr int COUNT = 20000;
  void SetUp() override {
    std::string text = "table long { clamp { ";
    for (int i = 0; i < COUNT; i++) {
      text += std::to_string(i % 7 == 3 ? -i : i) + (i + 1 < COUNT ? ", " : " } }\n");
    }
    Start({{"def/long.def", text}});
  }
};

}  // namespace

TEST_F(DeclTableLong, EveryValueOfALongTableKeepsItsPlace) {
  kyDeclTable* table = Find<kyDeclTable>(Handles().table, "long");
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(table->GetNumValues(), COUNT);
  for (int i = 0; i < COUNT; i++) {
    ASSERT_EQ(table->GetValue(i), static_cast<float>(i % 7 == 3 ? -i : i)) << i;
  }
  EXPECT_EQ(table->GetMinValue(), -static_cast<float>(COUNT - 1 - (COUNT - 1 - 3) % 7));
  EXPECT_EQ(table->GetMaxValue(), static_cast<float>(COUNT - 1));
  // Clamped: index 1 gives the last entry, and the extra entry past it is the first.
  EXPECT_EQ(table->TableLookup(1.0f), static_cast<float>(COUNT - 1));
  EXPECT_EQ(table->TableLookup(0.0f), 0.0f);
}

// A table whose values fill its list exactly still wraps to its first value past the last one (the
// wrap entry is appended while the list grows).
class DeclTableFull : public DeclTypesTest {
protected:
  void SetUp() override {
    std::string text = "table full { { ";
    for (int i = 0; i < 256; i++) text += std::to_string(i + 1) + (i < 255 ? ", " : " } }\n");
    Start({{"def/full.def", text}});
  }
};

TEST_F(DeclTableFull, TheWrapEntryIsTheFirstValue) {
  kyDeclTable* table = Find<kyDeclTable>(Handles().table, "full");
  ASSERT_NE(table, nullptr);
  EXPECT_FLOAT_EQ(table->TableLookup(255.5f / 256.0f), 128.5f);
}
