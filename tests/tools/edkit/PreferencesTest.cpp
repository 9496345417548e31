// The preference manager: dictionaries kept in the tool's "tool.prefs" as "preferences"
// declarations, written atomically at the tool's stop, placements and bar states, and a damaged
// file read as empty preferences with a warning and written back whole.
#include <string>

#include "corelib/host/File.h"
#include "tests/tools/common/SampleEditable.h"
#include "tests/tools/edkit/EdKitFixture.h"
#include "tools/edkit/Frame.h"
#include "tools/edkit/Module.h"
#include "tools/edkit/PreferenceFile.h"
#include "tools/edkit/Preferences.h"

namespace {

// Relative to the scratch folder, and the same path that zuTestWindowedTool::GetPreferencesFile
// returns; the two must change together.
const char* const PREFS = "tools/edkittest/tool.prefs";

// A preferences object as the sheet editor's: its class name, then its property table.
struct kySamplePreferences : kySampleEditable {
  // Save puts the class name and the table's keyword in front, while Load starts at the brace. The
  // caller of Load must therefore have read both already.
  bool Save(kyFile* file) override {
    file->Printf("%s ", GetClassname());
    return WritePropertyTable(file);
  }
  bool Load(kyLexer& lexer) override { return ReadPropertyTable(lexer); }
};

}  // namespace

TEST_F(EdKitTest, TheToolsPreferencesObjectKeepsItsPropertiesInTheFile) {
  kySamplePreferences* made = nullptr;
  // The maker runs again at the next Start and moves made to the new object, so the pointer must
  // not be used between Shutdown and Start.
  tool.makeProperties = [&made] { return made = new kySamplePreferences; };
  Start();
  EXPECT_EQ(tool.GetProperties(), made);
  // The values differ from those of a new object, so finding them after the restart proves that
  // they came from the file.
  made->count.Set(5);
  made->label.Set("two words");
  made->origin.Set(kyVec3(1.0f, 2.5f, -3.0f));
  made->enabled.Set(true);
  tool.Shutdown();
  // Only the start of the declaration is compared: its name and the class name as first key. The
  // sample has no class of its own, so the name is the base's.
  EXPECT_NE(ReadFile(PREFS).find("preferences toolProperties\n{\n\t\"classname\"\t\"zuEditable\"\n"), std::string::npos)
      << ReadFile(PREFS);

  Start();
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->count.Get(), 5);
  EXPECT_STREQ(made->label.Get().c_str(), "two words");
  EXPECT_EQ(made->origin.Get(), kyVec3(1.0f, 2.5f, -3.0f));
  EXPECT_TRUE(made->enabled.Get());
  EXPECT_EQ(kyTestEnv::common.TakeWarnings(), "");
}

TEST_F(EdKitTest, PreferencesComeBackAfterARestartWithTheirBytes) {
  Start();
  zuPreferences::zuPreferenceManager* prefs = tool.GetPreferences();
  ASSERT_NE(prefs, nullptr);
  // FindHandle makes the dictionary when there is none of that name, so the handle can be written
  // through at once.
  const int mru = prefs->FindHandle("vonoStampMRU");
  EXPECT_EQ(prefs->FindHandle("VONOSTAMPMRU"), mru) << "names compare without regard to case";
  prefs->GetWritableDictionary(mru).Set("file0", "vonogen/vonostamps/a b.vonostamp");
  prefs->GetWritableDictionary(tool.GetWindowPlacementHandle()).Set("label", "90\xB0");
  tool.Shutdown();

  // The placement dictionary stands first although it was filled last: it exists from the tool's
  // start, and the file follows the order of creation, not of use.
  EXPECT_EQ(ReadFile(PREFS),
            "// The tool's preferences: one dictionary a declaration.\n"
            "\npreferences testWindowPlacement\n{\n\t\"label\"\t\"90\xB0\"\n}\n"
            "\npreferences vonoStampMRU\n{\n\t\"file0\"\t\"vonogen/vonostamps/a b.vonostamp\"\n}\n");
  EXPECT_EQ(ReadFile(std::string(PREFS) + ".tmp"), "") << "the temporary file is renamed over the old one";

  Start();
  // Manager and handles are asked for again, since those from before the shutdown belong to the
  // previous run.
  prefs = tool.GetPreferences();
  EXPECT_STREQ(prefs->GetDictionary(prefs->FindHandle("vonoStampMRU")).GetString("file0"),
               "vonogen/vonostamps/a b.vonostamp");
  EXPECT_STREQ(prefs->GetDictionary(tool.GetWindowPlacementHandle()).GetString("label"), "90\xB0");
  EXPECT_EQ(kyTestEnv::common.TakeWarnings(), "");
}

TEST_F(EdKitTest, ADamagedFileIsReadAsDefaultsWithAWarningAndWrittenBackWhole) {
  struct Case {
    const char* text;
    const char* reason;
  };
  const Case cases[] = {
      {"preferences a\n{\n\t\"k\" \"v\"\n", "line 4: 'a' is not closed"},
      {"preferences a {\n \"k\" \"v\n\" }", "line 2: a quoted text runs past its line"},
      {"preferences a { \"k\" }", "line 1: key 'k' has no value"},
      {"table a { }", "line 1: expected \"preferences\", found 'table'"},
      {"preferences a { } /* open", "line 1: a comment is not closed"},
      {"preferences { }", "line 1: a preferences declaration has no name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Replaces the file that the previous case's Shutdown wrote, and has to come before Start,
    // which reads it.
    WriteFile(PREFS, c.text);
    Start();
    zuPreferences::zuPreferenceManager* prefs = tool.GetPreferences();
    EXPECT_EQ(kyTestEnv::common.TakeWarnings(),
              std::string("zuPreferenceManager::Load: '") + PREFS + "' is damaged (" + c.reason +
                  "); its preferences start empty\n");
    // The first case had a complete pair "k" "v" before the damage, yet "a" is empty: nothing read
    // from a damaged file is kept. Asking for the handle also creates "a", which is why it appears
    // in the written file.
    EXPECT_EQ(prefs->GetDictionary(prefs->FindHandle("a")).GetNumKeyVals(), 0);
    prefs->GetWritableDictionary(prefs->FindHandle("b")).Set("x", "1");
    tool.Shutdown();
    // The file is whole again after the stop. Dictionaries without pairs are written too, with
    // empty braces.
    EXPECT_EQ(ReadFile(PREFS),
              "// The tool's preferences: one dictionary a declaration.\n"
              "\npreferences testWindowPlacement\n{\n}\n"
              "\npreferences a\n{\n}\n"
              "\npreferences b\n{\n\t\"x\"\t\"1\"\n}\n");
  }
}

TEST_F(EdKitTest, TheTextFormReadsCommentsBareTokensAndKeepsLaterValues) {
  zuPreferences::dictionaries_t d;
  std::string error;
  // One text for many rules: both comment forms, bare and quoted tokens, a key given twice, the
  // keyword in capitals, a quoted name and an empty body.
  const std::string text =
      "// head\npreferences one { key value /* note */ \"k 2\" \"v 2\" key again }\n"
      "PREFERENCES \"two\"\n{\n}\n";
  ASSERT_TRUE(zuPreferences::ParsePreferenceText(text.data(), static_cast<int>(text.size()), d, error)) << error;
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d[0].first, "one");
  EXPECT_STREQ(d[0].second.GetString("key"), "again");
  EXPECT_STREQ(d[0].second.GetString("k 2"), "v 2");
  EXPECT_EQ(d[1].first, "two");

  // What the form cannot carry is named, not written half.
  d[0].second.Set("bad", "a \"quote\"");
  // Refused for the backslash at the very end, right before the closing quote; the next value has
  // backslashes only inside and is kept.
  d[0].second.Set("worse", "C:\\dir\\");
  d[0].second.Set("raw", "C:\\dir\\x");
  std::vector<std::string> dropped;
  const std::string written = zuPreferences::WritePreferenceText(d, &dropped);
  EXPECT_EQ(dropped, (std::vector<std::string>{"one/bad", "one/worse"}));
  zuPreferences::dictionaries_t again;
  ASSERT_TRUE(zuPreferences::ParsePreferenceText(written.data(), static_cast<int>(written.size()), again, error));
  // Two keys were parsed, "key" and "k 2", and three were set afterwards. With "bad" and "worse"
  // dropped, 3 remain.
  EXPECT_EQ(again[0].second.GetNumKeyVals(), 3);
  EXPECT_STREQ(again[0].second.GetString("raw"), "C:\\dir\\x") << "backslashes are raw, as declarations read them";
}

TEST_F(EdKitTest, PlacementsAndBarStatesAreStoredAndRestored) {
  Start();
  AFX_MANAGE_STATE(module);
  zuPreferences::zuPreferenceManager* prefs = tool.GetPreferences();
  const int placement = tool.GetWindowPlacementHandle();
  CFrameWnd frame;
  ASSERT_TRUE(frame.Create(nullptr, "f", WS_POPUP | WS_VISIBLE, CRect(5, 5, 300, 400), nullptr, 0));
  CToolBar bar;
  ASSERT_TRUE(bar.Create(&frame, WS_CHILD, 2006));
  prefs->RestoreWindowPlacement(&frame, placement, "MainWindow");
  RECT r;
  frame.GetWindowRect(&r);
  EXPECT_EQ(CRect(r), CRect(5, 5, 300, 400)) << "nothing stored: the window keeps its rectangle";

  // MoveWindow takes a position and a size, while the stored text holds edges: 10 + 100 and 20 +
  // 200 give "10 20 110 220".
  frame.MoveWindow(10, 20, 100, 200);
  prefs->StoreWindowPlacement(&frame, placement, "MainWindow");
  prefs->StoreBarState(&frame, placement, "Toolbars");
  EXPECT_STREQ(prefs->GetDictionary(placement).GetString("MainWindow"), "10 20 110 220 1");
  // The bar's key is the given name, a dot and the bar's id. The bar was created without
  // WS_VISIBLE, so its state is "0".
  EXPECT_STREQ(prefs->GetDictionary(placement).GetString("Toolbars.2006"), "0");

  // Both window and bar are moved away from the stored state, so that a restore that did nothing
  // would fail the checks.
  frame.MoveWindow(0, 0, 1, 1);
  bar.ShowWindow(SW_SHOW);
  prefs->RestoreWindowPlacement(&frame, placement, "MainWindow");
  prefs->RestoreBarState(&frame, placement, "Toolbars");
  frame.GetWindowRect(&r);
  EXPECT_EQ(CRect(r), CRect(10, 20, 110, 220));
  EXPECT_FALSE(bar.IsShown());
  // A dictionary held while others are made stays the handle's.
  kyDict& held = prefs->GetWritableDictionary(placement);
  // Forty new dictionaries make the manager's storage grow while held is in use; the reference has
  // to survive that, so dictionaries must not move once handed out.
  for (int i = 0; i < 40; i++) prefs->FindHandle(("more" + std::to_string(i)).c_str());
  held.Set("kept", "1");
  EXPECT_STREQ(prefs->GetDictionary(placement).GetString("kept"), "1");
  // Names stand unquoted in the written file, where a space would split one in two. Such a name
  // gets -1 and a warning instead of a dictionary.
  EXPECT_EQ(prefs->FindHandle("has space"), -1);
  EXPECT_EQ(kyTestEnv::common.TakeWarnings(), "zuPreferenceManager::FindHandle: 'has space' is not a preferences name\n");
}
