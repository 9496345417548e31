// The preferences file as the declaration manager reads it: each dictionary a "preferences"
// declaration whose body the dictionary's own braced syntax reads back pair for pair.
#include <string>

#include "corelib/parse/Lexer.h"
#include "corelib/parse/Token.h"
#include "framework/decls/DeclType.h"
#include "tests/framework/decls/types/DeclTypesTestEnv.h"
#include "tools/edkit/PreferenceFile.h"

namespace {

// A string-map declaration: a braced dictionary body.
class kyPreferencesDecl : public kyDecl {
public:
  // Only a body, without type and name. Parse accepts it too, because it looks for the first brace
  // wherever that stands.
  const char* DefaultDefinition() const override { return "{\n}\n"; }
  bool Parse(const char* text, int length) override {
    kyLexer lexer;
    // Set before the text is loaded, so that the body is read under the declaration manager's own
    // rules; the check on "file1" depends on backslashes staying as they are.
    lexer.SetFlags(DECL_LEXER_FLAGS);
    // File name and line are passed on so that messages point into the preferences file and not
    // into this piece of text.
    lexer.LoadMemory(text, length, GetFileName(), GetLineNum());
    // The text starts with the type and the name.
    kyToken brace;
    // The brace is found and then put back, because the dictionary's own parser expects to read
    // it. A text without one is refused.
    if (!lexer.SkipUntilString("{", &brace)) return false;
    lexer.UnreadToken(&brace);
    return dict.Parse(lexer);
  }
  void FreeData() override { dict.Clear(); }
  size_t Size() const override { return sizeof(*this); }
  kyDict dict;
};

// The name is the keyword that opens each declaration in the file, so it must match what
// WritePreferenceText writes.
zuDeclInfo preferencesInfo("preferences", 0);
kyDeclTypeTemplate<kyPreferencesDecl, &preferencesInfo> preferencesType;

class PreferenceDeclsTest : public DeclTypesTest {};

}  // namespace

TEST_F(PreferenceDeclsTest, EveryDictionaryIsADeclarationTheManagerReads) {
  // In each pair, first is the declaration's name and second its body.
  zuPreferences::dictionaries_t dictionaries(2);
  dictionaries[0].first = "vonoStampMRU";
  dictionaries[0].second.Set("file0", "vonogen/vonostamps/a b.vonostamp");
  dictionaries[0].second.Set("file1", "C:\\stamps\\x.vonostamp");
  dictionaries[0].second.Set("file2", "ends in \\");
  dictionaries[1].first = "zuVonoStampWindowPlacement";
  dictionaries[1].second.Set("MainWindow", "5 5 300 400 1");
  // A byte outside ASCII, which must come back as the same single byte and not be converted on the
  // way.
  dictionaries[1].second.Set("label", "90\xB0");
  std::vector<std::string> dropped;
  // The text is written while the arguments are built, so dropped is already filled when the next
  // line checks it. Each entry names the dictionary and the key.
  Start({{"tools/editstamps/tool.prefs", zuPreferences::WritePreferenceText(dictionaries, &dropped)}});
  EXPECT_EQ(dropped, (std::vector<std::string>{"vonoStampMRU/file2"}));
  // The type is registered ahead of the folder, so that the declarations found in the folder's
  // files have a type to belong to.
  declManager->RegisterDeclType(&preferencesType);
  declManager->RegisterDeclFolder("tools/editstamps", ".prefs");
  const int type = preferencesType.GetTypeHandle();

  auto* mru = Find<kyPreferencesDecl>(type, "vonoStampMRU");
  auto* placement = Find<kyPreferencesDecl>(type, "zuVonoStampWindowPlacement");
  ASSERT_NE(mru, nullptr);
  ASSERT_NE(placement, nullptr);
  EXPECT_EQ(mru->GetState(), DS_PARSED);
  EXPECT_STREQ(mru->dict.GetString("file0"), "vonogen/vonostamps/a b.vonostamp");
  EXPECT_STREQ(mru->dict.GetString("file1"), "C:\\stamps\\x.vonostamp") << "backslashes are read raw";
  EXPECT_EQ(mru->dict.GetNumKeyVals(), 2) << "a value ending in a backslash is not written";
  EXPECT_STREQ(placement->dict.GetString("MainWindow"), "5 5 300 400 1");
  EXPECT_STREQ(placement->dict.GetString("label"), "90\xB0");
  // The loading message is the whole output, so neither the manager nor the dictionary's parser
  // complained about the written form.
  EXPECT_EQ(Take(), "...loading 'tools/editstamps/tool.prefs'\n") << "no warning";
}
