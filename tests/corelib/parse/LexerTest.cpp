// Tokens of the lexer: punctuation, numbers, strings, names, whitespace, flags and error reports.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "corelib/parse/Lexer.h"
#include "tests/corelib/parse/ParseTestEnv.h"

namespace {

// One expected or actual token. The text is a copy, so a list of these outlives the lexer and the
// token it was read from.
struct Tok {
  std::string text;
  int type;
  int subtype;
};

// Reads the whole text; errors go to warnings (soft) so that a failed read ends the list.
std::vector<Tok> Lex(const std::string& text, int flags = 0) {
  kyLexer lex(text.c_str(), static_cast<int>(text.size()), "test.txt", flags | LEXER_SOFT_ERRORS);
  std::vector<Tok> out;
  kyToken token;
  while (lex.ReadToken(&token)) {
    out.push_back({token.c_str(), token.type, token.subtype});
  }
  return out;
}

// Uses EXPECT_TRUE because the ASSERT macros return without a value and cannot stand in a function
// that returns a token. A failed read is therefore recorded and the token is returned anyway.
kyToken FirstToken(const std::string& text, int flags = 0) {
  kyLexer lex(text.c_str(), static_cast<int>(text.size()), "test.txt", flags | LEXER_SOFT_ERRORS);
  kyToken token;
  EXPECT_TRUE(lex.ReadToken(&token)) << text;
  return token;
}

class Lexer : public ParseTest {};

TEST_F(Lexer, PunctuationTakesTheLongestMatchWithItsIdentifier) {
  // For names the expected subtype is the length of the text, hence 1 for "a"; for punctuation it
  // is the identifier from the table. ">>=" has to win over ">>" and ">", while the blank in ">>
  // >" ends the first match.
  struct Case {
    const char* text;
    std::vector<Tok> tokens;
  } cases[] = {
      {"a>>=b", {{"a", TOKEN_NAME, 1}, {">>=", TOKEN_PUNCTUATION, P_RSHIFT_ASSIGN}, {"b", TOKEN_NAME, 1}}},
      {"a->*b", {{"a", TOKEN_NAME, 1}, {"->*", TOKEN_PUNCTUATION, 27}, {"b", TOKEN_NAME, 1}}},
      {"...", {{"...", TOKEN_PUNCTUATION, 3}}},
      {">> >", {{">>", TOKEN_PUNCTUATION, 21}, {">", TOKEN_PUNCTUATION, 39}}},
      {"a::b", {{"a", TOKEN_NAME, 1}, {"::", TOKEN_PUNCTUATION, 23}, {"b", TOKEN_NAME, 1}}},
      {"x.*y", {{"x", TOKEN_NAME, 1}, {".*", TOKEN_PUNCTUATION, 26}, {"y", TOKEN_NAME, 1}}},
      {"\\#$", {{"\\", TOKEN_PUNCTUATION, 51}, {"#", TOKEN_PUNCTUATION, 52}, {"$", TOKEN_PUNCTUATION, 53}}},
      {"<<=<", {{"<<=", TOKEN_PUNCTUATION, 2}, {"<", TOKEN_PUNCTUATION, 40}}},
  };
  for (const Case& c : cases) {
    std::vector<Tok> got = Lex(c.text);
    // Has to be an ASSERT, since the loop below would index past the shorter list if the counts
    // differed.
    ASSERT_EQ(got.size(), c.tokens.size()) << c.text;
    for (size_t i = 0; i < got.size(); i++) {
      EXPECT_EQ(got[i].text, c.tokens[i].text) << c.text;
      EXPECT_EQ(got[i].type, c.tokens[i].type) << c.text;
      EXPECT_EQ(got[i].subtype, c.tokens[i].subtype) << c.text;
    }
  }
}

// The lookups by text and by identifier work on a lexer with no script loaded. Unknown text gives
// 0 and an unknown identifier gives a fixed string, not a null pointer.
TEST_F(Lexer, PunctuationLookupsFollowTheActiveTable) {
  kyLexer lex;
  EXPECT_EQ(lex.GetPunctuationId("->*"), 27);
  EXPECT_EQ(lex.GetPunctuationId("@"), 0);
  EXPECT_STREQ(lex.GetPunctuationFromId(47), "{");
  EXPECT_STREQ(lex.GetPunctuationFromId(99), "unkown punctuation");

  // The entry with the null pointer ends the table. "=" is listed ahead of the longer marks and
  // "==" after "==>", so the result shows that the longest match wins whatever the order of the
  // entries.
  static const punctuation_t own[] = {{"=", 1}, {"==>", 2}, {"==", 3}, {nullptr, 0}};
  const char text[] = "a==>b==c=d";
  // sizeof counts the terminating zero, so one is taken off to keep it out of the script.
  kyLexer custom(text, sizeof(text) - 1, "own", LEXER_SOFT_ERRORS);
  custom.SetPunctuations(own);
  std::vector<std::string> got;
  kyToken t;
  while (custom.ReadToken(&t)) {
    got.push_back(std::string(t.c_str()) + "/" + std::to_string(t.subtype));
  }
  EXPECT_EQ(got, (std::vector<std::string>{"a/1", "==>/2", "b/1", "==/3", "c/1", "=/1", "d/1"}));
}

TEST_F(Lexer, CharactersWithoutPunctuationAreErrors) {
  for (const char* text : {"a @ b", "`"}) {
    // Warnings pile up across iterations, so they are cleared here to let the count of one hold
    // for each text.
    kyTestEnv::common.Clear();
    std::string s = text;
    kyLexer lex(s.c_str(), static_cast<int>(s.size()), "scripts/t.txt", LEXER_SOFT_ERRORS);
    kyToken t;
    while (lex.ReadToken(&t)) {
    }
    ASSERT_EQ(Warnings().size(), 1u);
    EXPECT_EQ(Warnings()[0], std::string("file scripts/t.txt, line 1: unknown punctuation ") + (s.find('@') != std::string::npos ? '@' : '`'));
    EXPECT_TRUE(lex.HadError());
  }
  // by default the report is the common error, which leaves the read
  const char text[] = "\n\n @";
  kyLexer lex(text, sizeof(text) - 1, "a/b.txt");
  kyToken t;
  EXPECT_THROW(lex.ReadToken(&t), kyException);
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_EQ(Errors()[0], "file a/b.txt, line 3: unknown punctuation @");
}

TEST_F(Lexer, ReportFormsFollowTheFlags) {
  const char text[] = "x\n@";
  {
    // With this flag, reports are printed as path(line) with backslashes in the path. The error
    // does not throw even though soft errors are off, so the second read simply returns false.
    kyLexer lex(text, sizeof(text) - 1, "maps/a.txt", LEXER_COMPILER_MESSAGES);
    kyToken t;
    lex.ReadToken(&t);
    EXPECT_FALSE(lex.ReadToken(&t));
    lex.Warning("careful %d", 5);
    EXPECT_EQ(Printed(), "maps\\a.txt(2) : error : unknown punctuation @\nmaps\\a.txt(2) : warning : careful 5\n");
    EXPECT_TRUE(Errors().empty());
  }
  kyTestEnv::common.Clear();
  {
    kyLexer lex(text, sizeof(text) - 1, "q.txt", LEXER_QUIET_ERRORS | LEXER_QUIET_WARNINGS);
    kyToken t;
    lex.ReadToken(&t);
    EXPECT_FALSE(lex.ReadToken(&t));
    lex.Warning("quiet");
    // Silenced reports still set these marks, which leaves a caller a way to learn that something
    // went wrong.
    EXPECT_TRUE(lex.HadError());
    EXPECT_TRUE(lex.HadWarning());
    EXPECT_EQ(Printed(), "");
    EXPECT_TRUE(Errors().empty());
    EXPECT_TRUE(Warnings().empty());
  }
  kyTestEnv::common.Clear();
  {
    kyLexer lex(text, sizeof(text) - 1, "w.txt");
    lex.Warning("note");
    EXPECT_EQ(Warnings(), std::vector<std::string>{"file w.txt, line 1: note"});
  }
}

TEST_F(Lexer, NumbersHaveTheirSubtypesAndValues) {
  struct Case {
    const char* text;
    const char* tokenText;
    int subtype;
    unsigned int intValue;
    // The fraction is built with the single precision 0.1f, so exact decimals would not match: 1.5
    // becomes 1 + 5 * 0.1f = 1.5000000074505806. An exponent scales that excess too, as in
    // 2500.0000074505806 for 2.5e3.
    double floatValue;
  } cases[] = {
      {"0x1F", "0x1F", 0x5, 31, 31},
      {"0XfF", "0XfF", 0x5, 255, 255},
      {"017", "017", 0x9, 15, 15},
      {"0b101", "0b101", 0x11, 5, 5},
      {"0", "0", 0x9, 0, 0},
      {"42", "42", 0x3, 42, 42},
      {"10ul", "10", 0x63, 10, 10},
      {"7L", "7", 0x23, 7, 7},
      {"1.5", "1.5", 0x282, 1, 1.5000000074505806},
      {"1.5f", "1.5", 0x182, 1, 1.5000000074505806},
      {"2.25L", "2.25", 0x482, 2, 2.0 + 2 * static_cast<double>(0.1f) + 5 * (static_cast<double>(0.1f) * 0.1)},
      {".5", ".5", 0x282, 0, 0.5000000074505806},
      {"1.", "1.", 0x282, 1, 1},
      {"2.5e3", "2.5e3", 0x282, 2500, 2500.0000074505806},
      {"1e-2", "1e-2", 0x282, 0, 0.01},
      {"7.9", "7.9", 0x282, 7, 7 + 9 * static_cast<double>(0.1f)},
      {"4294967297", "4294967297", 0x3, 1, 4294967297.0},
  };
  for (const Case& c : cases) {
    kyToken t = FirstToken(c.text);
    EXPECT_EQ(t.type, TOKEN_NUMBER) << c.text;
    // Suffixes are read but left out of the text: "10ul" gives "10" and "1.5f" gives "1.5". They
    // show only in the subtype.
    EXPECT_STREQ(t.c_str(), c.tokenText) << c.text;
    // Must come before any value is asked for. The getters compute the value on demand and then
    // add NUMBER_VALUES_VALID to the subtype, which the last check of the loop confirms.
    EXPECT_EQ(t.subtype, c.subtype) << c.text;
    // The integer value wraps at 32 bits: 4294967297 is 2^32 + 1 and gives 1, while the double
    // keeps the full number.
    EXPECT_EQ(t.GetUnsignedIntValue(), c.intValue) << c.text;
    EXPECT_DOUBLE_EQ(t.GetDoubleValue(), c.floatValue) << c.text;
    EXPECT_EQ(t.subtype, c.subtype | NUMBER_VALUES_VALID) << c.text;
  }
}

TEST_F(Lexer, NumbersSplitWhereTheirFormEnds) {
  // A leading 0 starts an octal number, so "08" stops before the 8 and "00.5" before the dot. Only
  // a lower case e begins an exponent, a sign is punctuation, and "0x" is accepted without digits.
  struct Case {
    const char* text;
    std::vector<std::string> texts;
  } cases[] = {
      {"08", {"0", "8"}},
      {"00.5", {"00", ".5"}},
      {"1E5", {"1", "E5"}},
      {"3dmodel", {"3", "dmodel"}},
      {"-5", {"-", "5"}},
      {"0x", {"0x"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> got;
    for (const Tok& t : Lex(c.text)) {
      got.push_back(t.text);
    }
    EXPECT_EQ(got, c.texts) << c.text;
  }
  kyToken name = FirstToken("3dmodel", LEXER_NUMBER_NAMES);
  EXPECT_EQ(name.type, TOKEN_NAME);
  EXPECT_STREQ(name.c_str(), "3dmodel");
  // As a name, the token's subtype is its length again, 7 for "3dmodel".
  EXPECT_EQ(name.subtype, 7);
}

TEST_F(Lexer, DotsAndIpAddresses) {
  // The failed read yields no token at all, so the list is empty and not cut off at "1.2".
  EXPECT_TRUE(Lex("1.2.3").empty());
  EXPECT_EQ(Warnings(), std::vector<std::string>{"file test.txt, line 1: more than one dot in number"});
  kyTestEnv::common.Clear();

  kyToken ip = FirstToken("1.2.3.4", LEXER_IP_ADDRESSES);
  EXPECT_EQ(ip.subtype, 0x4000);
  // every group fills three decimal places, the last one too, modulo 2^32
  EXPECT_EQ(ip.GetUnsignedIntValue(), static_cast<unsigned int>(100200300400ull));
  kyToken port = FirstToken("127.0.0.1:28000", LEXER_IP_ADDRESSES);
  EXPECT_EQ(port.subtype, 0xC000);
  EXPECT_STREQ(port.c_str(), "127.0.0.1:28000");
  // 127, 0, 0 and 1 fill their places as 127 000 000 100. The port changes the subtype and stays
  // in the text but adds nothing to the value.
  EXPECT_EQ(port.GetUnsignedIntValue(), static_cast<unsigned int>(127000000100ull));

  EXPECT_TRUE(Lex("1.2.3", LEXER_IP_ADDRESSES).empty());
  EXPECT_EQ(Warnings(), std::vector<std::string>{"file test.txt, line 1: ip address should have three dots"});
}

TEST_F(Lexer, FloatSpecials) {
  std::vector<Tok> got = Lex("1.#INF");
  // Without the flag the special value is reported, yet the token is still delivered. With
  // LEXER_FLOAT_SPECIALS the same text passes without a warning.
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(Warnings(), std::vector<std::string>{"file test.txt, line 1: parsed 1.#INF"});
  kyTestEnv::common.Clear();

  struct Case {
    const char* text;
    int subtype;
  } cases[] = {{"1.#INF", 0x282 | NUMBER_INFINITE}, {"1.#IND", 0x282 | NUMBER_INDEFINITE}, {"1.#QNAN0", 0x282 | NUMBER_NAN}};
  for (const Case& c : cases) {
    kyToken t = FirstToken(c.text, LEXER_FLOAT_SPECIALS);
    EXPECT_STREQ(t.c_str(), c.text);
    EXPECT_EQ(t.subtype, c.subtype) << c.text;
    // Infinity and the not-a-number forms have no integer counterpart, so the integer value is 0.
    EXPECT_EQ(t.GetUnsignedIntValue(), 0u);
  }
  EXPECT_TRUE(std::isinf(FirstToken("1.#INF", LEXER_FLOAT_SPECIALS).GetDoubleValue()));
  EXPECT_TRUE(std::isnan(FirstToken("1.#IND", LEXER_FLOAT_SPECIALS).GetDoubleValue()));
  EXPECT_TRUE(Warnings().empty());
}

TEST_F(Lexer, StringsJoinUnlessSeparated) {
  // Joining has to reach across a comment and a line break: the three strings become "abcdef",
  // with the joined length 6 as subtype, and x is the second token.
  const char* text = "\"ab\" /* c */ \"cd\"\n\"ef\" x";
  std::vector<Tok> joined = Lex(text);
  ASSERT_EQ(joined.size(), 2u);
  EXPECT_EQ(joined[0].text, "abcdef");
  EXPECT_EQ(joined[0].type, TOKEN_STRING);
  EXPECT_EQ(joined[0].subtype, 6);

  std::vector<Tok> separate = Lex(text, LEXER_SEPARATE_STRINGS);
  ASSERT_EQ(separate.size(), 4u);
  EXPECT_EQ(separate[1].text, "cd");

  // A backslash joins only the pair it stands between, so "a" and "b" merge while "c" remains
  // separate.
  std::vector<Tok> backslash = Lex("\"a\" \\ \"b\" \"c\"", LEXER_SEPARATE_STRINGS | LEXER_BACKSLASH_JOIN);
  ASSERT_EQ(backslash.size(), 2u);
  EXPECT_EQ(backslash[0].text, "ab");
  EXPECT_EQ(backslash[1].text, "c");

  // Once the backslash is seen another string is required. Finding x fails the whole read, so not
  // even "a" comes back.
  EXPECT_EQ(Lex("\"a\" \\ x", LEXER_SEPARATE_STRINGS | LEXER_BACKSLASH_JOIN).size(), 0u);
  EXPECT_EQ(Warnings(), std::vector<std::string>{"file test.txt, line 1: expecting string after '\\' terminated line"});
}

TEST_F(Lexer, JoiningLeavesTheFollowingWhitespaceToTheNextRead) {
  const char text[] = "\"a\"\n\nb";
  kyLexer lex(text, sizeof(text) - 1, "t");
  kyToken t;
  ASSERT_TRUE(lex.ReadToken(&t));
  // To learn whether another string follows, the lexer must look past the line breaks. Finding b,
  // it has to restore both position and line number, or b would lose its two crossed lines.
  EXPECT_EQ(lex.GetLineNum(), 1);
  ASSERT_TRUE(lex.ReadToken(&t));
  EXPECT_STREQ(t.c_str(), "b");
  EXPECT_EQ(t.line, 3);
  EXPECT_EQ(t.linesCrossed, 2);
}

TEST_F(Lexer, EscapesAndStringErrors) {
  struct Case {
    const char* text;
    int flags;
    // Null means that no string token may come out of the text; a null warning below means that
    // nothing may be reported.
    const char* value;
    const char* warning;
  } cases[] = {
      {"\"\\x41\"", 0, "A", nullptr},
      {"\"\\65\"", 0, "A", nullptr},
      {"\"a\\tb\\n\\\\\"", 0, "a\tb\n\\", nullptr},
      {"\"\\400\"", 0, "\xff", "too large value in escape character"},
      {"\"\\q\"", 0, "q", "unknown escape char"},
      {"\"a\\'b\"", LEXER_KEEP_ESCAPES, "a\\'b", nullptr},
      {"\"a\\\"b\"", LEXER_KEEP_ESCAPES, "a\\\"b", nullptr},
      {"\"c:\\dir\"", LEXER_RAW_BACKSLASHES, "c:\\dir", nullptr},
      {"\"open", 0, nullptr, "missing trailing quote"},
      {"\"line\nbreak\"", 0, nullptr, "newline inside string"},
  };
  // The digits after a backslash are decimal unless an x precedes them, so \65 is 'A'. \400 is
  // limited to 255 with a warning, and \q keeps the q. With LEXER_KEEP_ESCAPES the backslash stays
  // in the text, but an escaped quote still does not end the string.
  for (const Case& c : cases) {
    kyTestEnv::common.Clear();
    std::vector<Tok> got = Lex(c.text, c.flags);
    if (c.value) {
      ASSERT_FALSE(got.empty()) << c.text;
      EXPECT_EQ(got[0].text, c.value) << c.text;
    } else {
      EXPECT_TRUE(got.empty() || got[0].type != TOKEN_STRING) << c.text;
    }
    if (c.warning) {
      ASSERT_FALSE(Warnings().empty()) << c.text;
      EXPECT_EQ(Warnings()[0], std::string("file test.txt, line 1: ") + c.warning) << c.text;
    } else {
      EXPECT_TRUE(Warnings().empty()) << c.text;
    }
  }
}

TEST_F(Lexer, Literals) {
  kyToken one = FirstToken("'x'");
  EXPECT_EQ(one.type, TOKEN_LITERAL);
  EXPECT_EQ(one.subtype, 'x');
  EXPECT_TRUE(Warnings().empty());

  kyToken two = FirstToken("'ab'");
  EXPECT_STREQ(two.c_str(), "ab");
  // An overlong literal is kept whole, and the subtype is the code of its first character, 97 for
  // 'a'.
  EXPECT_EQ(two.subtype, 97);
  EXPECT_EQ(Warnings(), std::vector<std::string>{"file test.txt, line 1: literal is not one character long"});
  kyTestEnv::common.Clear();
  FirstToken("'ab'", LEXER_ANY_LENGTH_LITERALS);
  EXPECT_TRUE(Warnings().empty());
  // The byte is taken as a signed char: 0xE9 is 233, and 233 - 256 = -23.
  EXPECT_EQ(FirstToken("'\xe9'").subtype, -23);
}

TEST_F(Lexer, NameFlags) {
  // With LEXER_WORDS_ONLY a closing brace ends a word but an opening one does not, so "{x-y}"
  // splits before the last character. Quoted text is still read as one string.
  struct Case {
    const char* text;
    int flags;
    std::vector<std::string> texts;
  } cases[] = {
      {"{x-y}", LEXER_WORDS_ONLY, {"{x-y", "}"}},
      {"+attack \"a b\" $name", LEXER_WORDS_ONLY, {"+attack", "a b", "$name"}},
      {"models/a.lwo \\data\\x", LEXER_PATH_NAMES, {"models/a.lwo", "\\data\\x"}},
      {"models/a.lwo", 0, {"models", "/", "a", ".", "lwo"}},
      {"x_1 _y", 0, {"x_1", "_y"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> got;
    for (const Tok& t : Lex(c.text, c.flags)) {
      got.push_back(t.text);
    }
    EXPECT_EQ(got, c.texts) << c.text;
  }
}

TEST_F(Lexer, BlockStrings) {
  const char text[] = "a <% one\ntwo %> b";
  kyLexer lex(text, sizeof(text) - 1, "t", LEXER_BLOCK_STRINGS);
  kyToken t;
  ASSERT_TRUE(lex.ReadToken(&t));
  ASSERT_TRUE(lex.ReadToken(&t));
  EXPECT_EQ(t.type, TOKEN_STRING);
  // The text between the marks is kept as it stands, with its outer blanks and the line break, and
  // that break moves the line count to 2.
  EXPECT_STREQ(t.c_str(), " one\ntwo ");
  EXPECT_EQ(lex.GetLineNum(), 2);
  ASSERT_TRUE(lex.ReadToken(&t));
  EXPECT_STREQ(t.c_str(), "b");

  std::vector<std::string> plain;
  for (const Tok& tok : Lex("<%")) {
    plain.push_back(tok.text);
  }
  // Without LEXER_BLOCK_STRINGS the opening mark is just two punctuations.
  EXPECT_EQ(plain, (std::vector<std::string>{"<", "%"}));
  EXPECT_TRUE(Lex("<% open", LEXER_BLOCK_STRINGS).empty());
  EXPECT_EQ(Warnings(), std::vector<std::string>{"file test.txt, line 1: missing trailing identifier"});
}

TEST_F(Lexer, WhitespaceCommentsAndLines) {
  const char text[] = "a // one\n /* two\n */ b\xc8 c\n\n\n  d /* /* x */ e /*/ f // end";
  kyLexer lex(text, sizeof(text) - 1, "t", LEXER_SOFT_ERRORS);
  std::vector<std::string> got;
  std::vector<int> lines;
  std::vector<int> crossed;
  kyToken t;
  while (lex.ReadToken(&t)) {
    got.push_back(t.c_str());
    lines.push_back(t.line);
    crossed.push_back(t.linesCrossed);
    if (std::string(t.c_str()) == "d") {
      kyStr ws;
      EXPECT_EQ(lex.GetLastWhiteSpace(ws), 5);
      EXPECT_STREQ(ws.c_str(), "\n\n\n  ");
    }
  }
  EXPECT_EQ(got, (std::vector<std::string>{"a", "b", "c", "d", "e", "f"}));
  EXPECT_EQ(lines, (std::vector<int>{1, 3, 3, 6, 6, 6}));
  // Line breaks inside comments count as well: b is two lines on, one break ending the first
  // comment and one inside the second.
  EXPECT_EQ(crossed, (std::vector<int>{0, 2, 0, 3, 0, 0}));
  EXPECT_EQ(Warnings(), std::vector<std::string>{"file t, line 6: nested comment"});
  EXPECT_TRUE(lex.EndOfFile());
}

TEST_F(Lexer, UnreadTokensComeBackLastFirst) {
  const char text[] = "x";
  kyLexer lex(text, sizeof(text) - 1, "t");
  kyToken a, b, t;
  a = "A";
  b = "B";
  // Tokens put back form a stack that is emptied before the script text is touched, so B, A and
  // then the script's own x come out.
  lex.UnreadToken(&a);
  lex.UnreadToken(&b);
  ASSERT_TRUE(lex.ReadToken(&t));
  EXPECT_STREQ(t.c_str(), "B");
  ASSERT_TRUE(lex.ReadToken(&t));
  EXPECT_STREQ(t.c_str(), "A");
  ASSERT_TRUE(lex.ReadToken(&t));
  EXPECT_STREQ(t.c_str(), "x");
  EXPECT_FALSE(lex.ReadToken(&t));
}

TEST_F(Lexer, LoadingRules) {
  kyLexer empty;
  kyToken t;
  EXPECT_THROW(empty.ReadToken(&t), kyException);
  EXPECT_EQ(Errors().back(), "kyLexer::ReadToken: no file loaded");

  const char text[] = "a b";
  kyLexer lex(text, sizeof(text) - 1, "x/../y/z.txt");
  // The folder name in front of ".." is folded away when the name is stored.
  EXPECT_STREQ(lex.GetFileName(), "y/z.txt");
  // A lexer holds one script at a time, so a second load is an error and does not replace the
  // first. The reads below show the first script is still usable and that Reset goes back to its
  // start.
  EXPECT_THROW(lex.LoadMemory(text, 3, "again"), kyException);
  EXPECT_EQ(Errors().back(), "kyLexer::LoadMemory: another script already loaded");
  lex.ReadToken(&t);
  lex.Reset();
  ASSERT_TRUE(lex.ReadToken(&t));
  EXPECT_STREQ(t.c_str(), "a");

  ParseFiles().AddFile("scripts/a.txt", "alpha\nbeta");
  kyLexer::SetBaseFolder("scripts");
  kyLexer file("a.txt");
  // The base folder is shared by all lexers, so it is cleared again at once to keep later file
  // names from being placed under "scripts".
  kyLexer::SetBaseFolder("");
  ASSERT_TRUE(file.IsLoaded());
  EXPECT_STREQ(file.GetFileName(), "scripts/a.txt");
  ASSERT_TRUE(file.ReadToken(&t));
  ASSERT_TRUE(file.ReadToken(&t));
  EXPECT_STREQ(t.c_str(), "beta");
  EXPECT_EQ(t.line, 2);
  EXPECT_THROW(file.LoadFile("a.txt"), kyException);
  EXPECT_EQ(Errors().back(), "kyLexer::LoadFile: another script already loaded");

  kyLexer missing;
  // A file that cannot be found is an ordinary false result, unlike a second load, which throws.
  EXPECT_FALSE(missing.LoadFile("none.txt"));
  EXPECT_FALSE(missing.IsLoaded());
}

}  // namespace
