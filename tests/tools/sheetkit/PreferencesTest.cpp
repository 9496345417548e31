// The sheet editor's preferences: the "preferences" string-map declarations the declaration
// manager reads from the editor's folder (and reads again), and the preferences object with its one
// setting, its text form and its defaults.
#include <string>
#include <vector>

#include "corelib/host/File.h"
#include "corelib/parse/Lexer.h"
#include "tests/framework/decls/types/DeclTypesTestEnv.h"
#include "tools/sheetkit/AtlasPreferences.h"
#include "tools/sheetkit/DeclStringMap.h"

using zuUtility::zuAtlasPreferences;

namespace {

// Each test calls StartWith first, which brings up the declaration manager with the given files
// and fills in the type handle that Map and the direct FindType calls look declarations up by.
class StringMapDeclTest : public DeclTypesTest {
protected:
  void StartWith(const std::vector<kyTestPackEntry>& files) {
    Start(files);
    declManager->RegisterDeclType(&atlasPreferencesDeclType);
    // The declaration type is registered before the folder whose .prefs files hold it, and the
    // handle is read only after that; until then type stays -1.
    declManager->RegisterDeclFolder("tools/editsheets", ".prefs");
    type = atlasPreferencesDeclType.GetTypeHandle();
  }
  void TearDown() override {
    // The type object is a global that outlives the test, so it is taken out of the manager before
    // the base class tears down.
    if (started) declManager->UnregisterDeclType(&atlasPreferencesDeclType);
    DeclTypesTest::TearDown();
  }
  zuDeclStringMap* Map(const char* name) { return Find<zuDeclStringMap>(type, name); }
  int type = -1;
};

// A global because the reload callback is a plain function that can't reach the fixture. It keeps
// its contents between tests, so a test clears it before use.
std::vector<std::string> reloaded;
void Reloaded(const kyDecl* decl) { reloaded.push_back(decl->GetName()); }

}  // namespace

TEST_F(StringMapDeclTest, ANewDeclarationIsAnEmptyBraceAndParsesToNoPairs) {
  StartWith({{"def/none.def", ""}});
  kyDecl* made = declManager->CreateNewDecl(type, "fresh", "tools/editsheets/fresh.prefs");
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(TextOf(made), "preferences fresh {\n}\n");
  zuDeclStringMap* map = Map("fresh");
  ASSERT_EQ(map, made);
  EXPECT_EQ(map->GetDict().GetNumKeyVals(), 0);
  EXPECT_EQ(Take(), "");
}

TEST_F(StringMapDeclTest, PairsParseFreeDataEmptiesAndTheFolderIsReadAgain) {
  // The second declaration has a key with the closing brace where its value belongs. It sits in
  // the same file as a good one, which still parses.
  StartWith({{"tools/editsheets/tool.prefs",
              "preferences atlasMRU\n{\n\t\"file0\"\t\"atlas/a b.atlas\"\n}\n"
              "preferences broken { \"key\" }\n"}});
  zuDeclStringMap* mru = Map("atlasMRU");
  ASSERT_NE(mru, nullptr);
  EXPECT_EQ(mru->GetState(), DS_PARSED);
  ASSERT_EQ(mru->GetDict().GetNumKeyVals(), 1);
  EXPECT_STREQ(mru->GetDict().GetString("file0"), "atlas/a b.atlas");
  // Only the pairs go: the declaration object stays, so the same pointer is used to count them
  // afterwards.
  mru->FreeData();
  EXPECT_EQ(mru->GetDict().GetNumKeyVals(), 0);

  // A file written after the folder was registered is read by the folder's second reading.
  EXPECT_EQ(declManager->FindType(type, "later", false), nullptr);
  dir.Write("save/base/tools/editsheets/sub/later.prefs", "preferences later { \"a\" \"1\" }\n");
  // The folder named here is the parent of the registered one, and the new file lies in a
  // subfolder of that, so finding it shows that the reading descends.
  declManager->LoadDeclFile("tools", ".prefs");
  zuDeclStringMap* later = Map("later");
  ASSERT_NE(later, nullptr);
  EXPECT_STREQ(later->GetDict().GetString("a"), "1");

  // A body cut short is a lexer error naming the declaration's file and name, read no further.
  EXPECT_NE(ErrorOf(type, "broken").find("tools/editsheets/tool.prefs: broken"), std::string::npos);
}

TEST_F(StringMapDeclTest, AReloadCallbackAddedTwiceIsKeptOnceAndCalledForEachAdding) {
  StartWith({{"tools/editsheets/tool.prefs", "preferences one { }\npreferences two { }\n"}});
  // Looking up "one" parses it, while "two" is never asked for, so the callback must not report
  // it.
  Map("one");
  reloaded.clear();
  atlasPreferencesDeclType.AddReloadCallback(&Reloaded);
  // The list still holds one entry, but this call reports the parsed declarations again: one
  // declaration times two calls gives "one", "one".
  atlasPreferencesDeclType.AddReloadCallback(&Reloaded);
  EXPECT_EQ(declAtlasPreferencesInfo.reloadCallbacks.Num(), 1);
  EXPECT_EQ(reloaded, (std::vector<std::string>{"one", "one"})) << "only the parsed declaration, twice";
  // One removal is enough after two additions, because the pointer was stored once.
  atlasPreferencesDeclType.RemoveReloadCallback(&Reloaded);
  EXPECT_EQ(declAtlasPreferencesInfo.reloadCallbacks.Num(), 0);
}

namespace {

class AtlasPreferencesTest : public ::testing::Test {
protected:
  void SetUp() override {
    kyTestEnv::Reset();
    prefs.RunPostCreate();
    prefs.Reset();
    // The listener is added last, so nothing the two calls above do to the setting is recorded.
    // Each entry is the old value, then the new one.
    prefs.CloseEngineOnExitValue().AddChangeCallback(zuFunctions::zuCallableCaller2<void, const bool&, const bool&>(
        [this](const bool& from, const bool& to) { changes.push_back({from, to}); }));
  }
  std::string Saved() {
    kyFile_Memory file("prefs");
    EXPECT_TRUE(prefs.Save(&file));
    return std::string(file.GetDataPtr(), file.Length());
  }
  // The text starts at the opening brace, without the class name and "propertyTable" that Saved()
  // returns in front of it.
  bool Load(const std::string& text) {
    kyLexer lexer;
    lexer.LoadMemory(text.c_str(), static_cast<int>(text.size()), "tool.prefs");
    return prefs.Load(lexer);
  }
  zuAtlasPreferences prefs;
  std::vector<std::pair<bool, bool>> changes;
};

}  // namespace

TEST_F(AtlasPreferencesTest, WritesItsClassNameAndItsOneSettingAndReadsItBack) {
  EXPECT_EQ(Saved(), "zuAtlasPreferences propertyTable {\n\t\"closeengineonexit\"\t\t0\n}\n");
  // The key is saved in lower case but read here in mixed case, so its case must not matter.
  EXPECT_TRUE(Load("{\n\t\"closeEngineOnExit\"\t1\n}\n"));
  EXPECT_TRUE(prefs.CloseEngineOnExit());
  EXPECT_EQ(changes, (std::vector<std::pair<bool, bool>>{{false, true}}));
  EXPECT_EQ(Saved(), "zuAtlasPreferences propertyTable {\n\t\"closeengineonexit\"\t\t1\n}\n");

  const zuUtility::zuPropertyInfo& info = zuAtlasPreferences::closeEngineOnExitInfo;
  EXPECT_STREQ(info.GetWidget(), "check");
  EXPECT_EQ(info.GetValueType(), 2);
  EXPECT_STREQ(info.GetPath(), "User Interface/Close engine on exit");
  // This key differs from the name in the saved text, "closeengineonexit"; the lookup below goes
  // by the setting's name.
  EXPECT_STREQ(info.GetKey(), "closeengine");
  EXPECT_EQ(prefs.FindPropertyInfo("closeEngineOnExit"), &info);
}

TEST_F(AtlasPreferencesTest, DefaultsTellTheListenersOnlyOfAChange) {
  prefs.SetDefaults();
  // SetUp has already reset the object once, so this is the second reset, and the property list
  // must still have one entry.
  prefs.Reset();
  EXPECT_TRUE(changes.empty()) << "the setting was false already";
  EXPECT_EQ(prefs.GetPropertyInfos().Num(), 1) << "a second reset publishes nothing again";
  prefs.CloseEngineOnExitValue().Set(true);
  // Drops the false-to-true entry made by the line above, leaving only what SetDefaults reports.
  changes.clear();
  prefs.SetDefaults();
  EXPECT_EQ(changes, (std::vector<std::pair<bool, bool>>{{true, false}}));
}
