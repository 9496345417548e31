// Localized strings loaded from a pack: texts from the language table, argument counts, remarks,
// and formatting in one pass.
#include <cstring>

#include "corelib/text/LangDict.h"
#include "framework/decls/types/DeclLocStr.h"
#include "tests/framework/decls/types/DeclTypesTestEnv.h"

namespace {

// Checks how localized strings are cleaned of remarks, counted for placeholders and formatted.
// Parsing takes the text behind a #str_ key from the language table, so SetUp installs its own
// common object and fills the table before Start. A parse that fails, or a Format call with the
// wrong number of arguments, yields the name between ### marks, and the tests compare that
// fallback as well as the warning.
class DeclLocStr : public DeclTypesTest {
protected:
  // The recording common with a language table.
  struct LanguageCommon : kyRecordingCommon {
    kyLangDict* GetLanguageDict() override { return &dict; }
    kyLangDict dict;
  } language;

  void SetUp() override {
    UseCommon(&language);
    kyLangDict* dict = &language.dict;
    dict->AddKeyVal("#str_90001", L"Hello %1 and %2, %1!");
    dict->AddKeyVal("#str_90002", L"Pick [remark: a verb]&lbrup&rbr[second remark]");
    dict->AddKeyVal("#str_90003", L"%1%2%3%4%5%6%7%8%9%10");
    dict->AddKeyVal("#str_90004", L"%2 only");
    dict->AddKeyVal("#str_90005", L"a]b[c]d[e");
    Start({{"localization/english/test.locstr",
            "locString greet { text \"#str_90001\" arguments 2 }\n"
            "locString mismatch { text \"#str_90001\" arguments 1 }\n"
            "locString remarks { text \"#str_90002\" }\n"
            "locString ten { text \"#str_90003\" arguments 10 }\n"
            "locString gap { text \"#str_90004\" }\n"
            "locString brackets { text \"#str_90005\" }\n"
            "locString plain { }\n"
            "locString stray { text \"#str_90004\" colour }\n"
            "locString wordcount { text \"#str_90001\" arguments two }\n"}});
  }
  zuDeclLocStr* Loc(const char* name) { return Find<zuDeclLocStr>(Handles().locString, name); }
  static kyList<kyWStr> Args(std::initializer_list<const wchar_t*> texts) {
    kyList<kyWStr> args;
    for (const wchar_t* t : texts) {
      args.Append(kyWStr(t));
    }
    return args;
  }
  static std::wstring Format(const zuDeclLocStr* loc, const kyList<kyWStr>& args, bool expected = true) {
    kyWStr out;
    EXPECT_EQ(loc->Format(out, args), expected) << loc->GetName();
    return out.c_str();
  }
};

}  // namespace

TEST_F(DeclLocStr, TextsLoseTheirRemarksAndCountTheirPlaceholders) {
  // Remarks in brackets go first, and &lbr and &rbr become brackets after that; the other way
  // round, [up] would be removed too.
  EXPECT_EQ(std::wstring(Loc("remarks")->GetText().c_str()), L"Pick [up]");
  // Only [c] is a closed pair; the stray ] before it and the open [ at the end stay.
  EXPECT_EQ(std::wstring(Loc("brackets")->GetText().c_str()), L"a]bd[e");
  EXPECT_EQ(Loc("greet")->GetNumArguments(), 2);
  EXPECT_EQ(Loc("ten")->GetNumArguments(), 10);
  // Placeholder 2 without 1 counts none.
  EXPECT_EQ(Loc("gap")->base->GetState(), 2);
  EXPECT_EQ(std::wstring(Loc("plain")->GetText().c_str()), L"###plain###");
  EXPECT_EQ(Take().find("WARNING"), std::string::npos);

  struct Case {
    const char* name;
    const char* warning;
  };
  for (const Case& c : {Case{"mismatch", "zuDeclLocStr::Parse: Argument mismatch (expected 1 but found 2)"},
                        Case{"stray", "zuDeclLocStr::Parse: Unexpected token 'colour'"},
                        Case{"wordcount", "zuDeclLocStr::Parse: Argument mismatch (expected 0 but found 2)"}}) {
    zuDeclLocStr* loc = Loc(c.name);
    std::string out = Take();
    EXPECT_NE(out.find(c.warning), std::string::npos) << c.name << ": " << out;
    EXPECT_NE(out.find("localization/english/test.locstr"), std::string::npos) << out;
    EXPECT_EQ(loc->base->GetState(), 1);
    EXPECT_EQ(Format(loc, Args({L"x"}), false), L"###" + std::wstring(c.name, c.name + strlen(c.name)) + L"###");
  }

  for (const wchar_t* text : {L"", L"%", L"%0", L"%01", L"%1", L"%1 %3", L"%2%1%3", L"100%"}) {
    (void)zuDeclLocStr::CountPlaceholders(text);
  }
  // Counting needs an unbroken run from 1: %01 is not %1, so %2 stands alone and gives 0. In the
  // same way %12 is twelve, not %1 followed by a 2.
  EXPECT_EQ(zuDeclLocStr::CountPlaceholders(L"%01 %2"), 0);
  EXPECT_EQ(zuDeclLocStr::CountPlaceholders(L"%2%1%3"), 3);
  EXPECT_EQ(zuDeclLocStr::CountPlaceholders(L"%12"), 0);
  // The oversized number is passed over and leaves the count at 1.
  EXPECT_EQ(zuDeclLocStr::CountPlaceholders(L"%1 %99999999999999"), 1);
}

// Replacing one argument after another would go wrong here: with the arguments %2 and %1, the
// first step would give "Hello %2 and %2, %2!" and the second would turn every %2 into %1.
TEST_F(DeclLocStr, FormattingReplacesEveryPlaceholderInOnePass) {
  zuDeclLocStr* greet = Loc("greet");
  EXPECT_EQ(Format(greet, Args({L"Ann", L"Bo"})), L"Hello Ann and Bo, Ann!");
  // Text an argument brings in is not searched again.
  EXPECT_EQ(Format(greet, Args({L"%2", L"%1"})), L"Hello %2 and %1, %2!");
  // %10 has to be read as ten; as %1 and a 0 the end would be a0, not j.
  EXPECT_EQ(Format(Loc("ten"), Args({L"a", L"b", L"c", L"d", L"e", L"f", L"g", L"h", L"i", L"j"})), L"abcdefghij");
  EXPECT_EQ(Format(Loc("remarks"), Args({})), L"Pick [up]");

  Take();
  EXPECT_EQ(Format(greet, Args({L"Ann"}), false), L"###greet###");
  EXPECT_NE(Take().find("zuDeclLocStr::Format: 'greet': invalid number of format strings (expected 2 but found 1)"),
            std::string::npos);
}

TEST_F(DeclLocStr, PrintCommandShowsTheTextAndItsArgumentCount) {
  Loc("greet");
  // The messages of the lookup are dropped, so the text found below comes from the command.
  Take();
  env.Run("printLocStr greet");
  std::string out = Take();
  EXPECT_NE(out.find("Hello %1 and %2, %1! with 2 arguments"), std::string::npos) << out;
}
