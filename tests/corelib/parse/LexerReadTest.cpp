// The lexer's reading helpers: expect, check, skip, typed numbers, matrices and text runs.
#include <gtest/gtest.h>

#include <string>

#include "corelib/parse/Lexer.h"
#include "tests/corelib/parse/ParseTestEnv.h"

namespace {

// A lexer over its own copy of the text, with soft errors so that reports come back as warnings.
class Script {
public:
  // The lexer is handed a pointer into the member copy, so a temporary argument may die after
  // construction. This relies on text being declared above lex, because members are built in
  // declaration order. Passing flags replaces the default, so a caller that still wants soft
  // errors must include that flag itself.
  explicit Script(const std::string& t, int flags = LEXER_SOFT_ERRORS) : text(t), lex(text.c_str(), static_cast<int>(text.size()), "t", flags) {}
  kyLexer* operator->() { return &lex; }
  // Yields "<end>" both at the end of the text and after a failed read, so a test that must tell
  // them apart also has to look at the warnings.
  std::string Next() {
    kyToken t;
    return lex.ReadToken(&t) ? t.c_str() : "<end>";
  }

private:
  std::string text;

public:
  kyLexer lex;
};

// The emptiness check comes first because back() on an empty vector is undefined.
std::string LastWarning() { return Warnings().empty() ? "" : Warnings().back(); }

class LexerRead : public ParseTest {};

// A mismatch still eats the token, so each call below meets the next one: '(' then 12 then '{'
// then 1.5 all fail, and x is the first to match. After x the input is used up, which brings out
// the two "couldn't" messages.
TEST_F(LexerRead, ExpectReportsWhatItMissesAndConsumesIt) {
  Script s("( 12 { 1.5 x");
  kyToken t;
  EXPECT_FALSE(s->ExpectTokenString("{"));
  EXPECT_EQ(LastWarning(), "file t, line 1: expected '{' but found '('");
  EXPECT_FALSE(s->ExpectTokenType(TOKEN_NUMBER, NUMBER_HEX | NUMBER_INTEGER, &t));
  EXPECT_EQ(LastWarning(), "file t, line 1: expected hex integer but found '12'");
  EXPECT_FALSE(s->ExpectTokenType(TOKEN_PUNCTUATION, P_PARENTHESESOPEN, &t));
  EXPECT_EQ(LastWarning(), "file t, line 1: expected '(' but found '{'");
  EXPECT_FALSE(s->ExpectTokenType(TOKEN_NAME, 0, &t));
  EXPECT_EQ(LastWarning(), "file t, line 1: expected a name but found '1.5'");
  EXPECT_TRUE(s->ExpectTokenType(TOKEN_NAME, 0, &t));
  EXPECT_FALSE(s->ExpectAnyToken(&t));
  EXPECT_EQ(LastWarning(), "file t, line 1: couldn't read expected token");
  EXPECT_FALSE(s->ExpectTokenString("}"));
  EXPECT_EQ(LastWarning(), "file t, line 1: couldn't find expected '}'");

  Script bug("x");
  // The type is compared before the subtype. For 'x' the type already differs, so the negative
  // subtype goes unmentioned, while '(' further down is a punctuation and gets as far as the
  // complaint about -2.
  EXPECT_FALSE(bug->ExpectTokenType(TOKEN_PUNCTUATION, -1, &t));
  EXPECT_EQ(LastWarning(), "file t, line 1: expected a punctuation but found 'x'");
  Script words("1.5 (");
  EXPECT_FALSE(words->ExpectTokenType(TOKEN_NUMBER, NUMBER_DECIMAL | NUMBER_UNSIGNED | NUMBER_LONG | NUMBER_INTEGER, &t));
  EXPECT_EQ(LastWarning(), "file t, line 1: expected decimal unsigned long integer but found '1.5'");
  EXPECT_FALSE(words->ExpectTokenType(TOKEN_PUNCTUATION, -2, &t));
  EXPECT_EQ(LastWarning(), "file t, line 1: BUG: wrong punctuation subtype");
}

// A failed check must leave the script where it was. "a" survives the test for "b", and 5 survives
// the float test, then a successful peek, before the integer check finally takes it.
TEST_F(LexerRead, CheckAndPeekPushBackWhatDoesNotMatch) {
  Script s("a 5 b\nc");
  kyToken t;
  EXPECT_FALSE(s->CheckTokenString("b"));
  EXPECT_TRUE(s->NextTokenIs("a"));
  EXPECT_TRUE(s->CheckTokenString("a"));
  EXPECT_FALSE(s->CheckTokenType(TOKEN_NUMBER, NUMBER_FLOAT, &t));
  EXPECT_TRUE(s->PeekTokenType(TOKEN_NUMBER, NUMBER_INTEGER, &t));
  EXPECT_TRUE(s->CheckTokenType(TOKEN_NUMBER, NUMBER_INTEGER, &t));
  EXPECT_EQ(t.GetIntValue(), 5);
  EXPECT_TRUE(s->ReadTokenOnLine(&t));
  EXPECT_STREQ(t.c_str(), "b");
  // "c" lies beyond the line break, so the call fails, empties t and leaves "c" for Next() to
  // find.
  EXPECT_FALSE(s->ReadTokenOnLine(&t));
  EXPECT_STREQ(t.c_str(), "");
  EXPECT_EQ(s.Next(), "c");
  EXPECT_TRUE(Warnings().empty());
}

// A token read on the line hands its text over whole, a long one kept on the heap too, with its
// type and value; the token of the next line stays for the next read.
TEST_F(LexerRead, ReadingOnTheLineKeepsLongTokensWhole) {
  const std::string path = "textures/a_long_folder_name/and_a_longer_file_name.tga";
  // Without LEXER_PATH_NAMES the slashes and the dot would split the path into several tokens.
  Script s("x " + path + " 12\n" + path + "_next", LEXER_SOFT_ERRORS | LEXER_PATH_NAMES);
  kyToken t;
  EXPECT_TRUE(s->ReadToken(&t));
  EXPECT_TRUE(s->ReadTokenOnLine(&t));
  EXPECT_EQ(t.c_str(), path);
  EXPECT_EQ(t.Length(), static_cast<int>(path.size()));
  EXPECT_EQ(t.type, TOKEN_NAME);
  EXPECT_TRUE(s->ReadTokenOnLine(&t));
  EXPECT_EQ(t.type, TOKEN_NUMBER);
  EXPECT_EQ(t.GetIntValue(), 12);
  EXPECT_FALSE(s->ReadTokenOnLine(&t));
  EXPECT_STREQ(t.c_str(), "");
  EXPECT_EQ(s.Next(), path + "_next");
  EXPECT_TRUE(Warnings().empty());
}

TEST_F(LexerRead, Skipping) {
  Script braces("{ a { b } c } d");
  EXPECT_TRUE(braces->SkipBracedSection());
  EXPECT_EQ(braces.Next(), "d");
  // With no opening brace the depth never rises above zero, so exactly one token is skipped and
  // "y" is next.
  Script single("x y");
  EXPECT_TRUE(single->SkipBracedSection());
  EXPECT_EQ(single.Next(), "y");
  Script open("{ a");
  EXPECT_FALSE(open->SkipBracedSection());

  Script line("a b c\nd e");
  EXPECT_TRUE(line->SkipRestOfLine());
  EXPECT_EQ(line.Next(), "d");
  Script until("a b c d");
  kyToken t;
  // The matching token is consumed as well, which is why "d" follows and not "c". A search that
  // finds nothing returns false.
  EXPECT_TRUE(until->SkipUntilString("c", &t));
  EXPECT_EQ(until.Next(), "d");
  EXPECT_FALSE(until->SkipUntilString("z"));

  // characters are counted, not tokens: a brace inside quotes closes the section
  Script exact("{ \"} after");
  EXPECT_TRUE(exact->SkipBracedSectionExact());
  EXPECT_EQ(exact.Next(), "after");
  Script exact2("{ a { x }\n} after");
  EXPECT_TRUE(exact2->SkipBracedSectionExact());
  EXPECT_EQ(exact2.Next(), "after");
  // Line breaks inside the skipped section still count, otherwise later reports would name the
  // wrong line.
  EXPECT_EQ(exact2->GetLineNum(), 2);
}

// The minus sign is a token of its own and negates the number after it. 7.9 is cut to 7, x gives
// 0, and after a minus 1.5 is reported as no integer but still gives -1. For booleans, 0 is false
// and 2 is true.
TEST_F(LexerRead, TypedNumbers) {
  Script s("- 5 7.9 x - 1.5 0 2 y");
  EXPECT_EQ(s->ParseInt(), -5);
  EXPECT_EQ(s->ParseInt(), 7);
  EXPECT_EQ(s->ParseInt(), 0);
  EXPECT_EQ(LastWarning(), "file t, line 1: expected integer value, found 'x'");
  EXPECT_EQ(s->ParseInt(), -1);
  EXPECT_EQ(LastWarning(), "file t, line 1: expected integer but found '1.5'");
  EXPECT_FALSE(s->ParseBool());
  EXPECT_TRUE(s->ParseBool());
  kyTestEnv::common.Clear();
  EXPECT_FALSE(s->ParseBool());
  EXPECT_EQ(Warnings(), (std::vector<std::string>{"file t, line 1: expected a number but found 'y'",
                                                  "file t, line 1: couldn't read expected boolean"}));
  EXPECT_EQ(s->ParseInt(), 0);
  EXPECT_EQ(LastWarning(), "file t, line 1: couldn't read expected integer");

  Script f("- 2 3.25 x", 0);
  // Starts as true so that the successful parse has to clear it.
  bool error = true;
  EXPECT_FLOAT_EQ(f->ParseFloat(&error), -2.0f);
  EXPECT_FALSE(error);
  EXPECT_FLOAT_EQ(f->ParseFloat(), 3.25f);
  EXPECT_EQ(f->ParseFloat(&error), 0.0f);
  EXPECT_TRUE(error);
  EXPECT_EQ(Warnings().back(), "file t, line 1: expected float value, found 'x'");
  EXPECT_EQ(f->ParseFloat(&error), 0.0f);
  EXPECT_EQ(Warnings().back(), "file t, line 1: couldn't read expected floating point number");
  // The same failure as just before, but with no error pointer to receive it. It becomes a lexer
  // error, which throws because this script was created without soft errors.
  EXPECT_THROW(f->ParseFloat(), kyException);
  EXPECT_EQ(Errors().back(), "file t, line 1: couldn't read expected floating point number");
}

TEST_F(LexerRead, Matrices) {
  float m[6] = {};
  Script commas("( 1, 2, 3 )");
  EXPECT_TRUE(commas->Parse1DMatrix(3, m, true));
  EXPECT_EQ(m[2], 3.0f);
  Script noCommas("( 1 2 3 )");
  EXPECT_TRUE(noCommas->Parse1DMatrix(3, m));
  Script wrong("( 1, 2, 3 )");
  EXPECT_FALSE(wrong->Parse1DMatrix(3, m));
  // The comma after 1 is read where the second number should stand. The first warning is checked
  // because later elements can add their own.
  EXPECT_EQ(Warnings().front(), "file t, line 1: expected float value, found ','");

  Script two("( ( 1 2 3 ) ( 4 5 6 ) )");
  ASSERT_TRUE(two->Parse2DMatrix(2, 3, m));
  EXPECT_EQ(std::vector<float>(m, m + 6), (std::vector<float>{1, 2, 3, 4, 5, 6}));
  float cube[8];
  Script three("( ( ( 1 2 ) ( 3 4 ) ) ( ( 5 6 ) ( 7 8 ) ) )");
  ASSERT_TRUE(three->Parse3DMatrix(2, 2, 2, cube));
  // Elements are stored with the last dimension running fastest: plane 1, row 0, column 1 is 1*4 +
  // 0*2 + 1 = 5, which holds 6.
  EXPECT_EQ(cube[5], 6.0f);
  Script missing("( ( 1 2 ) 3 4 )");
  EXPECT_FALSE(missing->Parse2DMatrix(2, 2, m));
}

TEST_F(LexerRead, TextRuns) {
  Script s("   value with spaces   \nnext line\nrest");
  kyStr out;
  EXPECT_STREQ(s->ReadRestOfLine(out), "value with spaces");
  // Three skipped leading blanks plus 17 characters of text make 20. The trailing blanks are
  // trimmed from the result but not consumed, so the following ReadLine returns them with the line
  // break.
  EXPECT_EQ(s->GetFileOffset(), 20);
  EXPECT_STREQ(s->ReadLine(out), "   \n");
  EXPECT_STREQ(s->ReadLine(out), "next line\n");
  EXPECT_EQ(s->GetLineNum(), 3);
  EXPECT_STREQ(s->ReadLine(out), "rest");
  Script empty("\nx");
  EXPECT_STREQ(empty->ReadRestOfLine(out), "");
}

TEST_F(LexerRead, BracedSections) {
  Script exact("{\n    a\n      { b }\n  }\n");
  kyStr out;
  ASSERT_TRUE(exact->ParseBracedSectionExact(out, 1));
  // The source indentation is dropped and rebuilt with one tab per open brace, and a closing brace
  // sits one level further out. With -1, as in the next case, the text is copied unchanged.
  EXPECT_STREQ(out.c_str(), "{\n\ta\n\t{ b }\n}");
  Script raw("{ a\n  b }");
  ASSERT_TRUE(raw->ParseBracedSectionExact(out, -1));
  EXPECT_STREQ(out.c_str(), "{ a\n  b }");
  EXPECT_EQ(raw->GetLineNum(), 2);

  Script tokens("{ name \"quoted text\" }");
  EXPECT_STREQ(tokens->ParseBracedSection(out, -1), "{ name \"quoted text\" }");
  Script lines("{ a\n{ b }\n}");
  // This variant works from tokens: a space goes before each one after the first, quotes are put
  // back around strings, and a crossed line becomes "\r\n" plus the tabs. That is why the nested
  // brace follows a tab and then a space.
  EXPECT_STREQ(lines->ParseBracedSection(out, 1), "{ a\r\n\t { b }\r\n }");
  Script open("{ a");
  // A missing closing brace still returns what was collected, so only the warning tells the caller
  // that the section is incomplete.
  EXPECT_STREQ(open->ParseBracedSection(out), "{ a");
  EXPECT_EQ(LastWarning(), "file t, line 1: missing closing brace");
}

}  // namespace
