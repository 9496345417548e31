// The precompiler: includes, directives, defines, conditions, expressions and reading operations.
#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "corelib/host/File.h"
#include "corelib/parse/Parser.h"
#include "tests/corelib/parse/ParseTestEnv.h"

namespace {

// Feeds short scripts to kyParser and checks the token texts that come back along with the reports
// recorded on kyTestEnv::common. Source ties a text to its parser, and All drains it into one
// string. With LEXER_SOFT_ERRORS, script errors land in Warnings() and the read just stops, so
// tests look there afterwards; without the flag they throw and are found in Errors(). The record
// is shared by all sources of a test, so a loop that looks at the first report of each case calls
// Clear first. Included files have to be in ParseFiles() before the directive is read.
std::string Fixture(const char* name) {
  // Binary mode keeps the line ends as they are on disk. A file that can't be opened gives an
  // empty string, which shows up later as a token mismatch and not here.
  std::ifstream in(std::string(ZEKT_PARSE_DATA) + "/" + name, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A parser over its own copy of the text; errors are soft so that they come back as warnings.
class Source {
public:
  explicit Source(const std::string& t, int flags = LEXER_SOFT_ERRORS, const char* name = "src.txt") : text(t) {
    parser.SetFlags(flags);
    // Loads from the member, not from the argument, so the characters last as long as the parser
    // does. A failed load is only noted, and the test body still runs.
    EXPECT_TRUE(parser.LoadMemory(text.c_str(), static_cast<int>(text.size()), name));
  }
  kyParser* operator->() { return &parser; }
  // Every preprocessed token up to the end or the first failure, separated by spaces.
  std::string All() {
    std::string out;
    kyToken t;
    // False means either the end or a failure, so the string alone can't tell them apart. The
    // parser keeps its place: a ReadToken after All goes on behind the point of failure.
    while (parser.ReadToken(&t)) {
      if (!out.empty()) {
        out += ' ';
      }
      out += t.c_str();
    }
    return out;
  }

  // Declared ahead of the parser so that it is built first and destroyed last.
  std::string text;
  kyParser parser;
};

std::string Joined(const std::vector<std::string>& v) {
  std::string out;
  for (const std::string& s : v) {
    // A bar closes each entry, so two warnings print as "first|second|" in the message of a failed
    // expectation.
    out += s + "|";
  }
  return out;
}

class Parser : public ParseTest {
protected:
  void TearDown() override {
    // Shared defines belong to the class and not to one parser; one left behind here would expand
    // in the sources of later tests.
    kyParser::RemoveAllSharedDefines();
    ParseTest::TearDown();
  }
};

TEST_F(Parser, ReadsADeclarationFileWithIncludesDefinesAndConditions) {
  ParseFiles().AddFile("materials/common.inc", Fixture("common.inc"));
  std::string text = Fixture("materials.txt");
  kyParser parser(LEXER_SOFT_ERRORS);
  ASSERT_TRUE(parser.LoadMemory(text.c_str(), static_cast<int>(text.size()), "materials/walls.mtr"));
  // Starts a dependency level before the first token is read, so the include met during the read
  // is listed on it. The matching PopDependencies below takes it away again.
  parser.PushDependencies();
  std::string out;
  kyToken t;
  while (parser.ReadToken(&t)) {
    out += std::string(t.c_str()) + " ";
  }
  EXPECT_EQ(out,
            "material textures / walls / brick { diffuse textures/walls/brick_d.tga scale ( 16 * 2 ) label brickwall "
            "specular textures/flat.tga big size - 52 } ");
  EXPECT_TRUE(Warnings().empty()) << Joined(Warnings());
  int index = parser.PeekDependencies();
  // GetNextDependency moves the index on through its reference. It stands at 1 after the single
  // entry and stays there when nullptr marks the end.
  EXPECT_STREQ(parser.GetNextDependency(index), "materials/common.inc");
  EXPECT_EQ(parser.GetNextDependency(index), nullptr);
  EXPECT_EQ(index, 1);
  parser.PopDependencies();
  // This second pop has no push to match. It throws and reports to Errors() although the parser
  // was made with LEXER_SOFT_ERRORS, so the flag doesn't soften this misuse.
  EXPECT_THROW(parser.PopDependencies(), kyException);
  EXPECT_EQ(Errors().back(), "kyParser::PopDependencies: stack underflow");
}

TEST_F(Parser, StringsAndDollarTokens) {
  // Neighbouring strings are joined, even over a line break, unless LEXER_SEPARATE_STRINGS is set.
  // A '$' before a name that is no directive stays a token of its own, so "$name" comes out as "$
  // name"; LEXER_NO_DOLLAR_DIRECTIVES gives "$if" the same treatment.
  EXPECT_EQ(Source("\"a\" \"b\"\n\"c\" x").All(), "abc x");
  EXPECT_EQ(Source("\"a\" \"b\" x", LEXER_SEPARATE_STRINGS).All(), "a b x");
  EXPECT_EQ(Source("a $ b $name c").All(), "a $ b $ name c");
  EXPECT_EQ(Source("a $if(0) $ name $endif c").All(), "a c");
  EXPECT_EQ(Source("a $if(1) b $endif", LEXER_SOFT_ERRORS | LEXER_NO_DOLLAR_DIRECTIVES).All(), "a $ if ( 1 ) b $ endif");
}

TEST_F(Parser, IncludesAndTheirFailures) {
  ParseFiles().AddFile("scripts/sub/a.txt", "A #include \"b.txt\" A2");
  ParseFiles().AddFile("scripts/sub/b.txt", "B #include \"a.txt\" B2");
  ParseFiles().AddFile("inc/c.txt", "C");
  // Quoted names are looked up beside the including script: "sub/a.txt" from scripts/main.txt,
  // then "b.txt" from scripts/sub. The angle form finds c.txt through the include folder. b.txt
  // includes a.txt again while a.txt is still open; that inner include is dropped without a
  // warning, hence "A B B2 A2".
  Source s("#include \"sub/a.txt\" #include <c.txt> end", LEXER_SOFT_ERRORS, "scripts/main.txt");
  s->SetIncludeFolder("inc");
  EXPECT_EQ(s.All(), "A B B2 A2 C end");
  EXPECT_TRUE(Warnings().empty()) << Joined(Warnings());

  struct Case {
    const char* text;
    int flags;
    const char* report;
    const char* result;
  } cases[] = {
      {"#include \"none.txt\" x", 0, "file src.txt, line 1: file 'none.txt' not found", ""},
      {"#include\nx", 0, "file src.txt, line 2: #include without file name", ""},
      {"#include 5", 0, "file src.txt, line 1: #include without file name", ""},
      {"#include < >", 0, "file src.txt, line 1: #include without file name between < >", ""},
      {"#include <x.txt\ny", 0, "file src.txt, line 2: #include missing trailing >", ""},
      {"#include <a.txt> y", LEXER_NO_ANGLE_INCLUDES, nullptr, "y"},
  };
  for (const Case& c : cases) {
    kyTestEnv::common.Clear();
    Source bad(c.text, LEXER_SOFT_ERRORS | c.flags);
    std::string got = bad.All();
    if (c.report) {
      ASSERT_FALSE(Warnings().empty()) << c.text;
      EXPECT_EQ(Warnings()[0], c.report) << c.text;
    } else {
      EXPECT_TRUE(Warnings().empty()) << c.text;
    }
    // An empty result in a row with a report means that the tokens aren't compared. Only the last
    // row, which has no report, gets its text checked: the angle include is skipped and "y" is
    // left.
    if (std::string(c.result) != "" || !c.report) {
      EXPECT_EQ(got, c.result) << c.text;
    }
  }
}

TEST_F(Parser, AddedIncludesAreReadFirstInReverseOrder) {
  ParseFiles().AddFile("one.txt", "1");
  ParseFiles().AddFile("two.txt", "2");
  Source s("main");
  kyStrList list;
  list.Append("one.txt");
  list.Append("two.txt");
  EXPECT_TRUE(s->AddIncludes(list));
  // each include lands on top of the one before: the list is read back to front
  EXPECT_EQ(s.All(), "2 1 main");
  // An empty list is answered with false, not with a success that adds nothing.
  EXPECT_FALSE(s->AddIncludes(kyStrList()));
}

TEST_F(Parser, OSPathIncludesStayInTheFolderOfTheLoadedScript) {
  // From /game/base/scripts, "../../../secret.txt" leads to /secret.txt. That file exists below,
  // as does /game/secret.txt, so "not found" can only come from the path being refused. The
  // refusal ends the read, which is why "after" is missing from the result.
  ParseFiles().AddFile("/game/base/scripts/main.txt", "#include \"sub/ok.txt\" main #include \"../../../secret.txt\" after");
  ParseFiles().AddFile("/game/base/scripts/sub/ok.txt", "ok");
  ParseFiles().AddFile("/game/secret.txt", "password");
  ParseFiles().AddFile("/secret.txt", "password");
  kyParser parser(LEXER_SOFT_ERRORS);
  ASSERT_TRUE(parser.loadFile("/game/base/scripts/main.txt", true));
  std::string out;
  kyToken t;
  while (parser.ReadToken(&t)) {
    out += std::string(t.c_str()) + " ";
  }
  EXPECT_EQ(out, "ok main ");
  ASSERT_EQ(Warnings().size(), 1u);
  EXPECT_EQ(Warnings()[0], "file /game/base/scripts/main.txt, line 1: file '../../../secret.txt' not found");
  int index = 0;
  // The dependency is listed as scripts/sub/ok.txt, without the leading /game/base/ of the path
  // the file was added under.
  EXPECT_STREQ(parser.GetNextDependency(index), "scripts/sub/ok.txt");

  // the same parser reading text from memory opens includes by relative path only
  parser.FreeSource();
  kyTestEnv::common.Clear();
  std::string text = "#include \"/game/secret.txt\" x";
  // Works only because the source was freed above; loading over a loaded source is a fatal error.
  // The absolute path names a file that exists, yet it must not open.
  ASSERT_TRUE(parser.LoadMemory(text.c_str(), static_cast<int>(text.size()), "pack/data.txt"));
  EXPECT_FALSE(parser.ReadToken(&t));
  ASSERT_FALSE(Warnings().empty());
  EXPECT_EQ(Warnings().back(), "file pack/data.txt, line 1: file '/game/secret.txt' not found");
}

TEST_F(Parser, DirectiveReports) {
  struct Case {
    const char* text;
    const char* report;
    const char* result;
  } cases[] = {
      {"a #", "found '#' without name", "a"},
      {"a #\nb", "found '#' at end of line", "a"},
      {"a # 5", "unknown precompiler directive '5'", "a"},
      {"a #bogus", "unknown precompiler directive 'bogus'", "a"},
      {"a #line 5 \"x\"\nb", "#line directive not supported", "a b"},
      {"a #error \"stop\" b", "#error: stop", "a b"},
      {"a #error\nb", "#error without string", "a"},
      {"a #warning \"careful\" b", "#warning: careful", "a b"},
      {"a #warning 5 b", "#warning without string", "a"},
      {"a #pragma once now\nb", "#pragma directive 'once now' not supported", "a b"},
      {"a $\nb", "found '$' at end of line", "a $ b"},
      {"a #if 1\nb", "missing #endif", "a b"},
      {"a #endif b", "misplaced #endif", "a"},
      {"a $endif b", "misplaced $endif", "a $ b"},
      {"#if 1\n#else\n#else\n#endif", "#else after #else", ""},
      {"#else", "misplaced #else", ""},
      {"#if 0\n#else\n#elif 1\n#endif", "misplaced #elif", ""},
      {"#ifdef\n", "#ifdef without name", ""},
      {"#ifndef 5", "expected name after #ifdef, found '5'", ""},
      {"$ifdef 5", "expected name after $ifdef, found '5'", "$ 5"},
  };
  // The result column tells whether the read goes on after the report. "#error" with a string or
  // an unsupported "#line" lets 'b' through, while an unknown directive stops behind 'a'. A
  // failing '$' directive still hands out its '$', so "a $endif b" gives "a $ b".
  for (const Case& c : cases) {
    kyTestEnv::common.Clear();
    Source s(c.text);
    EXPECT_EQ(s.All(), c.result) << c.text;
    ASSERT_FALSE(Warnings().empty()) << c.text;
    std::string w = Warnings()[0];
    EXPECT_EQ(w.substr(w.find(": ") + 2), c.report) << c.text;
  }
  // by default an error report ends the read through the common error
  Source strict("a #bogus", 0);
  kyToken t;
  // Takes the 'a'; the directive is only met by the next read, which has to throw.
  strict->ReadToken(&t);
  EXPECT_THROW(strict->ReadToken(&t), kyException);
  EXPECT_EQ(Errors().back(), "file src.txt, line 1: unknown precompiler directive 'bogus'");
}

TEST_F(Parser, PragmaCallbackGetsTheJoinedLine) {
  Source s("#pragma  pack ( 4 )\nx");
  std::string seen;
  s->SetPragmaCallback(&seen, [](void* data, const char* text) { *static_cast<std::string*>(data) = text; });
  EXPECT_EQ(s.All(), "x");
  EXPECT_EQ(seen, "pack ( 4 )");
}

TEST_F(Parser, DefinesExpandWithArguments) {
  struct Case {
    const char* text;
    const char* result;
  } cases[] = {
      {"#define A 1\n#define S(x) #x\nS(A)", "1"},
      {"#define S(x) #x\nS(a b)", "ab"},
      {"#define F (x) x\nF", "( x ) x"},
      {"#define CAT(a,b) a##b\nCAT(x,y) CAT(1,2) CAT(x,3)", "xy 12 x3"},
      {"#define J(a,b,c) a##b##c\nJ(p,q,r)", "pqr"},
      {"#define ADD(a, b) ((a) + (b))\nADD(1, (2, 3))", "( ( 1 ) + ( ( 2 , 3 ) ) )"},
      {"#define E\na E b", "a b"},
      {"#define M \\\n one \\\n two\nM", "one two"},
      {"#define X 1\n#undef X\nX", "X"},
      {"#undef NOTHING\nok", "ok"},
      {"#define X 1\n#define X 2\nX", "2"},
      {"#define R R + 1\nR", "R + 1"},
      {"$template T(a) one a\n two $endtemplate T(z)", "one z two"},
      {"$template U begin\n middle $ x $endtemplate U", "begin middle $ x"},
  };
  // Some rows fix fine points. S(A) gives "1" because the argument is expanded before it is turned
  // into a string, and S(a b) loses its blank. "F (x) x" has a space before the parenthesis and so
  // takes no parameters. In ADD(1, (2, 3)) the inner parentheses keep the second comma from
  // splitting the argument.
  for (const Case& c : cases) {
    EXPECT_EQ(Source(c.text).All(), c.result) << c.text;
  }
  // The warnings aren't cleared between the rows, so this one list covers the whole table in its
  // order: just the second define of X and the define of R that names itself may report.
  EXPECT_EQ(Warnings(), (std::vector<std::string>{"file src.txt, line 2: redefinition of 'X'",
                                                  "file src.txt, line 1: recursive define of 'R' (removed recursion)"}));
}

TEST_F(Parser, DefineReports) {
  struct Case {
    const char* text;
    const char* report;
  } cases[] = {
      {"#define\n", "#define without name"},
      {"#define 5", "expected name after #define, found '5'"},
      {"#define F(a,a) a", "two the same define parameters"},
      {"#define F(5) a", "invalid define parameter"},
      {"#define F(a b) a", "define not terminated"},
      {"#define F(a,\n", "expected define parameter"},
      {"#define F(\n#define F(x) x\n", "expected define parameter"},  // never runs the next line's directive
      {"#define F(a\n", "define parameters not terminated"},
      {"#define F ## a", "define with misplaced ##"},
      {"#undef\n", "undef without name"},
      {"#undef 5", "expected name but found '5'"},
      {"#define F(a) a\nF", "define 'F' missing parameters"},
      {"#define F(a) a\nF x", "define 'F' missing parameters"},
      {"#define F(a) a\nF(1", "define 'F' incomplete"},
      {"#define F(a,b) a\nF(1)", "define 'F' has too few define parameters"},
      {"#define F(a) a\nF(1,2,3)", "define 'F' has too many define parameters"},
      {"#define F(a,b) a\nF(,2)", "define 'F' has too many commas"},
      {"#define C(a,b) a##b\nC(x,1.5)", "can't merge 'x' with '1.5'"},
      {"#define C(a,b) a##b\nC(0x1,2)", "can't merge '0x1' with '2'"},
      {"#define S #y\nS", "stringizing operator without define parameter"},
  };
  // Only the first report of each row is compared, as later ones may follow from it. The merge
  // rows set the limits of ##: a name takes a whole number behind it (CAT(x,3) gives x3 above),
  // but not 1.5, and 0x1 takes no digit.
  for (const Case& c : cases) {
    kyTestEnv::common.Clear();
    Source(c.text).All();
    ASSERT_FALSE(Warnings().empty()) << c.text;
    std::string w = Warnings()[0];
    EXPECT_EQ(w.substr(w.find(": ") + 2), c.report) << c.text;
  }
}

TEST_F(Parser, DefinesExpandingIntoEachOtherEndWithAnError) {
  // None of these defines names itself, so removing recursion at the define, as for R, doesn't
  // help; the depth limit has to stop them. The loop is entered from plain text, with two copies
  // per round, with parameters, from an #if condition and from within an argument.
  for (const char* text : {"#define A B\n#define B A\nA", "#define A B B\n#define B A\nA", "#define F(x) G(x)\n#define G(x) F(x)\nF(1)",
                           "#define A B\n#define B A\n#if A\n#endif", "#define A B\n#define B A\n#define F(x) x\nF(A)"}) {
    kyTestEnv::common.Clear();
    Source s(text);
    s.All();
    ASSERT_FALSE(Warnings().empty()) << text;
    EXPECT_NE(Warnings().back().find("expands more than 256 levels deep"), std::string::npos) << Warnings().back();
  }
}

TEST_F(Parser, ExpansionsWhoseArgumentsDoubleEndWithAnError) {
  // Each level doubles the argument: F(1), G(1 1), F(1 1 1 1). After 16 levels it holds 2^16 =
  // 65536 tokens, so the token limit is hit long before the 256 levels of the depth limit.
  Source s("#define F(x) G(x x)\n#define G(x) F(x x)\nF(1) after");
  EXPECT_EQ(s.All(), "");
  ASSERT_FALSE(Warnings().empty());
  EXPECT_NE(Warnings().back().find("expands to more than 65536 tokens"), std::string::npos) << Warnings().back();
  // the runaway is dropped; the script goes on behind it
  kyToken t;
  ASSERT_TRUE(s->ReadToken(&t));
  EXPECT_STREQ(t.c_str(), "after");

  // stringizing doubles the text, not the number of tokens
  kyTestEnv::common.Clear();
  // Here #x packs the whole argument into one string, so there are two strings in each round while
  // their length doubles. Starting from one letter, 2^24 = 16777216 bytes are reached after about
  // 24 rounds of two levels each, still below the depth limit.
  Source text("#define F(x) G(#x #x)\n#define G(x) F(x)\nF(a) after", LEXER_SOFT_ERRORS | LEXER_SEPARATE_STRINGS);
  EXPECT_EQ(text.All(), "");
  ASSERT_FALSE(Warnings().empty());
  EXPECT_NE(Warnings().back().find("expands to more than 16777216 bytes"), std::string::npos) << Warnings().back();
  ASSERT_TRUE(text->ReadToken(&t));
  EXPECT_STREQ(t.c_str(), "after");
}

TEST_F(Parser, BuiltinAndSharedDefines) {
  Source s("a\n  __LINE__ __FILE__ x");
  // Has to come before the read: __LINE__ and __FILE__ are plain names to a parser without the
  // builtins.
  s->RegisterBuiltins();
  kyToken t;
  s->ReadToken(&t);
  ASSERT_TRUE(s->ReadToken(&t));
  EXPECT_STREQ(t.c_str(), "2");
  EXPECT_EQ(t.type, TOKEN_NUMBER);
  EXPECT_EQ(t.subtype, NUMBER_DECIMAL | NUMBER_INTEGER | NUMBER_VALUES_VALID);
  EXPECT_EQ(t.GetIntValue(), 2);
  ASSERT_TRUE(s->ReadToken(&t));
  EXPECT_STREQ(t.c_str(), "src.txt");
  // The file name comes as a name and not as a string, so a caller that asks for TOKEN_STRING
  // won't accept it.
  EXPECT_EQ(t.type, TOKEN_NAME);

  Source fixed("#define __LINE__ 5\n#undef __FILE__\n__FILE__");
  fixed->RegisterBuiltins();
  // Redefining a builtin ends the read, so the rest of the text is never reached. An #undef of
  // one, as in the next source, only warns, and __FILE__ goes on expanding.
  EXPECT_EQ(fixed.All(), "");
  EXPECT_EQ(Warnings().back(), "file src.txt, line 1: can't redefine '__LINE__'");
  kyTestEnv::common.Clear();
  Source undef("#undef __FILE__\n__FILE__");
  undef->RegisterBuiltins();
  EXPECT_EQ(undef.All(), "src.txt");
  EXPECT_EQ(Warnings(), std::vector<std::string>{"file src.txt, line 1: can't undef '__FILE__'"});

  // The text is what would follow "#define". Sources made after the call see the define without
  // any set-up of their own; once it is removed, the same text comes through as plain tokens.
  EXPECT_TRUE(kyParser::AddSharedDefine("SHARED(x) x x"));
  EXPECT_FALSE(kyParser::AddSharedDefine(""));
  EXPECT_EQ(Source("SHARED(7)").All(), "7 7");
  EXPECT_TRUE(kyParser::RemoveSharedDefine("SHARED"));
  EXPECT_FALSE(kyParser::RemoveSharedDefine("SHARED"));
  EXPECT_EQ(Source("SHARED(7)").All(), "SHARED ( 7 )");

  Source own("V");
  // Added after loading but before the first token, which is early enough for the 'V' in the text.
  EXPECT_TRUE(own->AddDefineString("V 3"));
  EXPECT_EQ(own.All(), "3");
}

TEST_F(Parser, ConditionalBlocks) {
  struct Case {
    const char* text;
    const char* result;
  } cases[] = {
      {"#if 1\na\n#elif 1\nb\n#else\nc\n#endif", "a"},
      {"#if 0\na\n#elif 1\nb\n#else\nc\n#endif", "b"},
      {"#if 0\na\n#elif 0\nb\n#else\nc\n#endif", "c"},
      {"#if 0\n#if (((\n#else\nx\n#endif\n#endif y", "y"},
      {"#define D\n#ifdef D\na\n#endif\n#ifndef D\nb\n#endif", "a"},
      {"#if defined(D) || defined D\na\n#else\nb\n#endif", "b"},
      {"#if 1\na\n$else\nb\n#endif", "a"},
      {"$if (0) a $else b #endif c", "b c"},
      {"$ifndef X a $endif", "a"},
      {"#if 0\n#include \"none\"\n#bogus words\n#define Q 1\n#endif Q", "Q"},
  };
  // A skipped block is scanned for nested conditions but not run: "#if (((" isn't evaluated,
  // though the #else and #endif behind it are counted as its own. Likewise the missing include and
  // the bogus directive stay silent, and Q is not defined. The '#' and '$' forms may close each
  // other.
  for (const Case& c : cases) {
    EXPECT_EQ(Source(c.text).All(), c.result) << c.text;
  }
  EXPECT_TRUE(Warnings().empty()) << Joined(Warnings());

  // the elif of a taken chain is still evaluated
  Source chain("#if 1\na\n#elif 1/0\nb\n#endif");
  EXPECT_EQ(chain.All(), "a");
  EXPECT_EQ(Warnings().back(), "file src.txt, line 4: divide by zero in #if/#elif");
}

TEST_F(Parser, BlocksBelongToTheirScript) {
  ParseFiles().AddFile("open.txt", "#if 1\nin");
  ParseFiles().AddFile("close.txt", "#endif");
  Source s("#include \"open.txt\"\nafter\n#endif");
  std::string out = s.All();
  EXPECT_EQ(Warnings().front(), "file open.txt, line 2: missing #endif");
  EXPECT_EQ(Warnings().back(), "file src.txt, line 3: misplaced #endif");
  EXPECT_EQ(out, "in after");
  kyTestEnv::common.Clear();
  // The other direction: an #endif in an include can't close the block of its includer. It fails
  // at once, before 'x' is read.
  Source s2("#if 1\n#include \"close.txt\"\nx\n#endif");
  EXPECT_EQ(s2.All(), "");
  EXPECT_EQ(Warnings().front(), "file close.txt, line 1: misplaced #endif");
}

// The text of what "$evalint(...)" or "$evalfloat(...)" becomes, or the first report.
std::string Eval(const std::string& expression, bool integer = true) {
  kyTestEnv::common.Clear();
  Source s(std::string(integer ? "$evalint" : "$evalfloat") + "(" + expression + ")");
  std::string out = s.All();
  // A report takes the place of the tokens, so one column of a table can hold values and messages
  // alike. The messages speak of #if/#elif for $evalint and $evalfloat too.
  if (!Warnings().empty()) {
    std::string w = Warnings()[0];
    return w.substr(w.find(": ") + 2);
  }
  return out;
}

TEST_F(Parser, Expressions) {
  // Negative results come as two tokens, hence "- 7", and $evalfloat writes two decimals. Whole
  // numbers divide towards zero: -7 / 2 gives -3 and leaves -1 for -7 % 3. Unary operators work in
  // the order they are written: in "! ~ 5", !5 is 0 and then ~0 is -1.
  struct Case {
    const char* expression;
    bool integer;
    const char* result;
  } cases[] = {
      {"1 + 2 * 3", true, "7"},
      {"(1 + 2) * 3", true, "9"},
      {"10 - 4 - 3", true, "3"},
      {"-7", true, "- 7"},
      {"2.5", false, "2.50"},
      {"1 / 0.5", false, "2.00"},
      {"7 / 2", true, "3"},
      {"-7 / 2", true, "- 3"},
      {"-7 % 3", true, "- 1"},
      {"1 << 4 | 1", true, "17"},
      {"-16 >> 2", true, "- 4"},
      {"! ~ 5", true, "- 1"},
      {"!0 + !5", true, "1"},
      {"1 ? 2 : 3", true, "2"},
      {"0 ? 2 : 3", true, "3"},
      {"1 ? 2", true, "2"},
      {"3 > 2 && 2 >= 2 && 1 < 2 && 2 <= 1", true, "0"},
      {"\"abc\" == \"ABC\"", true, "1"},
      {"\"abc\" != \"abd\"", true, "1"},
      {"2147483647 + 1", true, "- 2147483648"},
      {"(0 - 2147483647 - 1) / -1", true, "- 2147483648"},
      {"(0 - 2147483647 - 1) % -1", true, "0"},
      {"0.5 * 3", false, "1.50"},
      {"1 / 0", true, "divide by zero in #if/#elif"},
      {"1 % 0", true, "divide by zero in #if/#elif"},
      {"1.0 / 0.0", false, "divide by zero in #if/#elif"},
      {"1 +", true, "trailing operator in #if/#elif"},
      {"", true, "trailing operator in #if/#elif"},
      {"1 2", true, "syntax error in #if/#elif"},
      {"1 = 2", true, "invalid operator '=' in #if/#elif"},
      {"1 , 2", true, "invalid operator ',' in #if/#elif"},
      {"a++", true, "can't Evaluate 'a', not defined"},
      {"1 ++ 2", true, "++ or -- used in #if/#elif"},
      {"1 * * 2", true, "operator '*' after operator in #if/#elif"},
      {"1 ! 2", true, "! or ~ after value in #if/#elif"},
      {"- * 2", true, "misplaced minus sign in #if/#elif"},
      {"1 ? 2 ? 3 : 4", true, "? after ? in #if/#elif"},
      {"1 : 2", true, ": without ? in #if/#elif"},
      {"1.5 & 1", false, "illegal operator '&' on floating point operands"},
      {"\"a\" + 1", true, "illegal operator '+' on string operands"},
      {"1 + \"a\"", true, "only == and != are allowed on strings"},
      {"defined", true, "defined() without name in #if/#elif"},
      {"defined ( X 1", true, "defined missing ) in #if/#elif"},
  };
  // The rows with 2147483647 hold the edges of int. One more wraps to -2147483648, and that value,
  // built as 0 - 2147483647 - 1, divided by -1 stays as it is with remainder 0. String comparison
  // ignores case, and "1 ? 2" may do without its ':'.
  for (const Case& c : cases) {
    EXPECT_EQ(Eval(c.expression, c.integer), c.result) << c.expression;
  }
  kyTestEnv::common.Clear();
  EXPECT_EQ(Source("#if \"s\"\n#endif").All(), "");
  EXPECT_EQ(Warnings().back(), "file src.txt, line 1: can't Evaluate 's'");
  kyTestEnv::common.Clear();
  EXPECT_EQ(Source("#if (1\n#endif").All(), "");
  EXPECT_EQ(Warnings().back(), "file src.txt, line 2: too many ( in #if/#elif");
  kyTestEnv::common.Clear();
  // The '$' is still handed out as a token, while the 5 is used up in the search for the
  // parenthesis.
  EXPECT_EQ(Source("$evalint 5").All(), "$");
  EXPECT_EQ(Warnings().back(), "file src.txt, line 1: no leading ( after $evalint/$evalfloat");
  kyTestEnv::common.Clear();
  EXPECT_EQ(Source("#if\n#endif").All(), "");
  EXPECT_EQ(Warnings().back(), "file src.txt, line 2: no value after #if/#elif");
}

TEST_F(Parser, EvaluationKeepsTheLimitsOfItsTables) {
  // This makes 65 values but only 64 operators, so the table of values runs out first. Below, each
  // round adds a '+' and a '!' for one value, 128 operators against 65 values, and the operators
  // run out first.
  std::string many = "1";
  for (int i = 0; i < 64; i++) {
    many += " + 1";
  }
  EXPECT_EQ(Eval(many), "out of value space");
  std::string ops = "1";
  for (int i = 0; i < 64; i++) {
    ops += " + !0";
  }
  EXPECT_EQ(Eval(ops), "out of operator space");
}

TEST_F(Parser, EvalNumbersAreTokensOfTheirOwn) {
  Source s("$evalint(0 - 7) $evalfloat(2.5)");
  kyToken t;
  // The sign is a punctuation token of its own; the number behind it holds 7. Code that takes a
  // single token as the result would lose the minus.
  ASSERT_TRUE(s->ReadToken(&t));
  EXPECT_EQ(t.type, TOKEN_PUNCTUATION);
  EXPECT_EQ(t.subtype, P_SUB);
  ASSERT_TRUE(s->ReadToken(&t));
  EXPECT_EQ(t.subtype, NUMBER_INTEGER | NUMBER_DECIMAL | NUMBER_LONG | NUMBER_VALUES_VALID);
  EXPECT_EQ(t.GetIntValue(), 7);
  ASSERT_TRUE(s->ReadToken(&t));
  EXPECT_EQ(t.subtype, 0x100A2);
  EXPECT_DOUBLE_EQ(t.GetDoubleValue(), 2.5);
  // The integer value of a float token is cut off, not rounded up.
  EXPECT_EQ(t.GetIntValue(), 2);
}

TEST_F(Parser, ReadingOperations) {
  Source s("a b 1.5 - 2 ( ( 1 2 ) ( 3 4 ) ) x y\nz");
  kyToken t;
  // A failed expectation uses up its token: 'a' is gone after this line, so the same call matches
  // 'b' next. The number check below uses up 1.5 in the same way and leaves "- 2" for ParseFloat.
  EXPECT_FALSE(s->ExpectTokenString("b"));
  EXPECT_EQ(Warnings().back(), "file src.txt, line 1: expected 'b' but found 'a'");
  EXPECT_TRUE(s->ExpectTokenString("b"));
  EXPECT_FALSE(s->ExpectTokenType(TOKEN_NUMBER, NUMBER_DECIMAL | NUMBER_INTEGER, &t));
  EXPECT_EQ(Warnings().back(), "file src.txt, line 1: expected decimal integer but found '1.5'");
  EXPECT_FLOAT_EQ(s->ParseFloat(), -2.0f);
  float m[4];
  // Reads rows in nested parentheses and stores them one after the other, so m[3] is the second
  // value of the second row.
  ASSERT_TRUE(s->Parse2DMatrix(2, 2, m));
  EXPECT_EQ(m[3], 4.0f);
  bool error = false;
  // Given a flag, ParseFloat sets it and returns 0 for a token that is no number. The 'x' is used
  // up, so the rest of the line is just "y"; 'z' on the next line is left alone.
  EXPECT_EQ(s->ParseFloat(&error), 0.0f);
  EXPECT_TRUE(error);
  kyStr line;
  EXPECT_STREQ(s->ParseRestOfLine(line), "y");
  EXPECT_TRUE(s->CheckTokenString("z"));
  EXPECT_STREQ(s->PunctuationText(999), "unkown punctuation");
  EXPECT_EQ(s->PunctuationId("->"), 25);

  Source braced("{ a\n  \"b\" { c }\n}");
  kyStr out;
  // Line breaks come out as \r\n, with a tab for the open brace before "b" and none before the
  // closing one. The quotes that the lexer took off are put back.
  EXPECT_STREQ(braced->ParseBracedSection(out, 1), "{a \r\n\t\"b\" { c } \r\n} ");
  Source ints("- 5 0x10 x");
  EXPECT_EQ(ints->ParseInt(), -5);
  EXPECT_EQ(ints->ParseInt(), 16);
  // Zero stands for the failure here, so only the report tells it from a real 0.
  EXPECT_EQ(ints->ParseInt(), 0);
  EXPECT_EQ(Warnings().back(), "file src.txt, line 1: expected integer value, found 'x'");
}

TEST_F(Parser, BinaryFormReadsBackTheSameTokens) {
  Source s("#define TWO 2\nlist { TWO \"s\" 3.5 }\n$evalint(TWO * 4)");
  kyFile_Memory out("bin");
  // Runs through the whole script and writes the tokens after preprocessing. The parser can still
  // hand them out afterwards, and again after RewindBinary.
  ASSERT_TRUE(s->WriteBinary(&out));
  EXPECT_EQ(s.All(), "list { 2 s 3.5 } 8");
  s->RewindBinary();
  EXPECT_EQ(s.All(), "list { 2 s 3.5 } 8");

  kyParser back;
  // This parser is given no define, and still reads 2 for TWO and 8 for the $evalint: both were
  // worked out before writing.
  ASSERT_TRUE(back.LoadMemoryBinary(reinterpret_cast<const uint8_t*>(out.GetDataPtr()), out.Length(), "bin"));
  std::string got;
  kyToken t;
  while (back.ReadToken(&t)) {
    got += std::string(t.c_str()) + " ";
  }
  EXPECT_EQ(got, "list { 2 s 3.5 } 8 ");

  // a shared cache keeps the texts; the stream keeps indexes only
  kyTokenCache cache;
  Source shared("one two");
  kyFile_Memory out2("bin2");
  ASSERT_TRUE(shared->WriteBinary(&out2, &cache));
  EXPECT_EQ(cache.Num(), 2);
  EXPECT_EQ(shared.All(), "one two");
}

TEST_F(Parser, LoadingRules) {
  kyParser p;
  kyToken t;
  // Reading without a source is a fatal error, not a false return, and so is loading a second
  // source without freeing the first. A missing file, in contrast, just gives false.
  EXPECT_THROW(p.ReadSourceToken(&t), kyTestFatalError);
  EXPECT_EQ(kyTestEnv::common.fatalErrors.back(), "kyParser::ReadSourceToken: not loaded");
  const char text[] = "x";
  ASSERT_TRUE(p.LoadMemory(text, 1, "m"));
  EXPECT_THROW(p.LoadMemory(text, 1, "m"), kyTestFatalError);
  EXPECT_EQ(kyTestEnv::common.fatalErrors.back(), "kyParser::LoadMemory: another source already loaded");
  EXPECT_THROW(p.loadFile("f"), kyTestFatalError);
  EXPECT_EQ(kyTestEnv::common.fatalErrors.back(), "kyParser::loadFile: another source already loaded");
  EXPECT_FALSE(kyParser().loadFile("missing.txt"));

  // defines survive a reload that keeps them
  std::string def = "#define K 9\n";
  kyParser keep(LEXER_SOFT_ERRORS);
  ASSERT_TRUE(keep.LoadMemory(def.c_str(), static_cast<int>(def.size()), "d"));
  // The text has to be read to its end, because the #define only takes effect when the parser
  // comes across it.
  while (keep.ReadToken(&t)) {
  }
  // The argument true keeps the defines while the source goes, so K still expands in the next
  // text.
  keep.FreeSource(true);
  std::string use = "K";
  ASSERT_TRUE(keep.LoadMemory(use.c_str(), 1, "u"));
  ASSERT_TRUE(keep.ReadToken(&t));
  EXPECT_STREQ(t.c_str(), "9");
}

}  // namespace

// A token put back comes out as it went in, whatever was put back and read before it: a long
// name after a short one and the other way round, two at once, and tokens of other types and lines.
TEST_F(Parser, TokensPutBackComeBackWhole) {
  const std::string longName(90, 'w');
  Source s("x " + longName + "\n42 \"quoted text\" y");
  kyToken a, b;
  ASSERT_TRUE(s->ReadToken(&a));
  s->UnreadToken(&a);
  ASSERT_TRUE(s->ReadToken(&a));
  EXPECT_STREQ(a.c_str(), "x");
  ASSERT_TRUE(s->ReadToken(&a));
  s->UnreadToken(&a);
  // Reads into a fresh token, so the 90 letters must come from what the parser kept and can't be
  // left over in a. The token put back before was one letter long.
  ASSERT_TRUE(s->ReadToken(&b));
  EXPECT_EQ(std::string(b.c_str()), longName);
  EXPECT_EQ(b.Length(), 90);
  ASSERT_TRUE(s->ReadToken(&a));  // 42, on the next line
  ASSERT_TRUE(s->ReadToken(&b));
  // The token put back last comes out first, so b has to go back before a for 42 to lead again.
  // Line, type and value must return with the text.
  s->UnreadToken(&b);
  s->UnreadToken(&a);
  kyToken c;
  ASSERT_TRUE(s->ReadToken(&c));
  EXPECT_STREQ(c.c_str(), "42");
  EXPECT_EQ(c.type, TOKEN_NUMBER);
  EXPECT_EQ(c.line, 2);
  EXPECT_EQ(c.GetIntValue(), 42);
  ASSERT_TRUE(s->ReadToken(&c));
  EXPECT_STREQ(c.c_str(), "quoted text");
  EXPECT_EQ(c.type, TOKEN_STRING);
  s->UnreadToken(&c);
  EXPECT_EQ(s.All(), "quoted text y");
}

// A reader that looked at a token may keep it when putting it back and reading it again would give
// it back unchanged; with a define table, a directive sign or a string run the parser says no.
TEST_F(Parser, TokensReadAgainComeBackAsTheyAreWhenTheParserSaysSo) {
  struct Case {
    const char* text;
    int flags;
    bool rereads;
  };
  const Case cases[] = {
      {"word next", LEXER_SOFT_ERRORS, true},
      {"42 next", LEXER_SOFT_ERRORS, true},
      {", next", LEXER_SOFT_ERRORS, true},
      {"\"text\" next", LEXER_SOFT_ERRORS | LEXER_SEPARATE_STRINGS, true},
      {"\"text\" next", LEXER_SOFT_ERRORS, false},  // a run of strings would be joined again
      {"#define d e\nword next", LEXER_SOFT_ERRORS, false},
      {"$ next", LEXER_SOFT_ERRORS, false},
  };
  for (const Case& c : cases) {
    // Two equal sources run side by side: one keeps its first token, the other puts it back and
    // reads it again. The texts agree even in the rows marked false, so a false from
    // RereadsAsItself means only that the parser gives no promise.
    Source kept(c.text, c.flags);
    Source reread(c.text, c.flags);
    kyToken a, b;
    ASSERT_TRUE(kept->ReadToken(&a)) << c.text;
    ASSERT_TRUE(reread->ReadToken(&b)) << c.text;
    EXPECT_EQ(kept->RereadsAsItself(a), c.rereads) << c.text;
    reread->UnreadToken(&b);
    ASSERT_TRUE(reread->ReadToken(&b)) << c.text;
    EXPECT_STREQ(a.c_str(), b.c_str()) << c.text;
    EXPECT_EQ(a.type, b.type) << c.text;
    // The rest of both scripts must match too, so putting the token back may not disturb what
    // follows it.
    EXPECT_EQ(kept.All(), reread.All()) << c.text;
  }
}
