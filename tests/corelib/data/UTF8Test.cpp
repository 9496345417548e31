// UTF-8 decoding and writing, and the wide lexer's tokens, numbers, comments and messages.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "corelib/host/File.h"
#include "corelib/text/UTF8.h"
#include "corelib/text/WLexer.h"
#include "tests/support/TestDoubles.h"

namespace {

// Checks the UTF-8 routines first and then the wide lexer, whose tokens and messages are compared
// with tables of cases. Decode sizes its buffer by DecodedLength plus one for the closing zero,
// then keeps only the characters that DecodeToWide says it wrote; the two numbers can differ when
// the bytes are bad. Lexed holds a text together with a lexer over it, so a test can read tokens
// without managing the buffer. Warnings gather in kyTestEnv::common, so tests that count them in a
// loop clear it first.
std::wstring Decode(const std::string& bytes, int* counted = nullptr) {
  kyUTF8Buffer b(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int>(bytes.size()));
  std::vector<wchar_t> out(static_cast<size_t>(b.DecodedLength()) + 1);
  if (counted) *counted = b.DecodedLength();
  int n = b.DecodeToWide(out.data());
  EXPECT_EQ(out[n], 0);
  return std::wstring(out.data(), n);
}

// The lexer over a copy of text; tokens until the end.
struct Lexed {
  explicit Lexed(const wchar_t* s) : text(s), lexer(text.c_str(), static_cast<int>(text.size()), "test.lang") {}
  // Must stay declared before lexer: members are initialised in this order, and the lexer is given
  // a pointer into text.
  std::wstring text;
  kyWLexer lexer;
};

}  // namespace

TEST(UTF8, DecodesTheBasicPlaneAndStopsAtBadBytes) {
  struct Case {
    std::string bytes;
    std::wstring text;
    // The length counted in advance, which may exceed the decoded text. "a\x80z" counts 3, but
    // decoding stops after "a".
    int counted;
  } cases[] = {
      {"\xC3\xA9", L"\u00E9", 1},
      {"\xE2\x82\xAC", L"\u20AC", 1},
      {"a\x80z", L"a", 3},
      {"\xF0\x9F\x98\x80", L"", 4},
      {"\xEF\xBB\xBFx", L"\uFEFFx", 2},
      {"ab\xC3", L"ab", 3},
  };
  for (const Case& c : cases) {
    int counted;
    EXPECT_EQ(Decode(c.bytes, &counted), c.text);
    EXPECT_EQ(counted, c.counted);
  }
  wchar_t ch;
  const uint8_t cut[] = {0xC3};
  const uint8_t bad[] = {0xC3, 0x41};
  const uint8_t four[] = {0xF0, 0x9F, 0x98, 0x80};
  // -1 means the bytes end too early, which includes a length of 0. -2 means they cannot be
  // decoded, be it a wrong second byte or a four-byte character.
  EXPECT_EQ(UTF8_DecodeChar(cut, 1, ch), -1);
  EXPECT_EQ(UTF8_DecodeChar(bad, 2, ch), -2);
  EXPECT_EQ(UTF8_DecodeChar(four, 4, ch), -2);
  EXPECT_EQ(UTF8_DecodeChar(cut, 0, ch), -1);
  // Starts at the plain 0x41: a success returns the number of bytes used, here 1.
  EXPECT_EQ(UTF8_DecodeChar(bad + 1, 1, ch), 1);
  EXPECT_EQ(ch, L'A');
}

TEST(UTF8, ReplacingDecoderReportsTheFirstBadOffset) {
  const std::string bytes = "ok\x80\xC3\xA9\xFF";
  kyUTF8Buffer b(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int>(bytes.size()));
  std::vector<wchar_t> out(static_cast<size_t>(b.DecodedLength()) + 1);
  int bad;
  int n = b.DecodeToWideReplacing(out.data(), 0, bad);
  EXPECT_EQ(std::wstring(out.data(), n), L"ok\uFFFD\u00E9\uFFFD");
  // Bytes 2 and 5 are both bad and both replaced, but only the first offset is reported.
  EXPECT_EQ(bad, 2);
}

TEST(UTF8, WritesOneToThreeBytes) {
  kyFile_Memory f("out");
  const wchar_t text[] = {L'A', 0xE9, 0x20AC, 0x1F600};
  UTF8_WriteToFile(&f, text, 4);
  // 1 + 2 + 3 + 3 bytes: 0x1F600 lies beyond what three bytes can hold, so the bytes of U+FFFD are
  // written in its place.
  EXPECT_EQ(std::string(f.GetDataPtr(), f.Length()), "A\xC3\xA9\xE2\x82\xAC\xEF\xBF\xBD");
}

TEST(WLexer, TokenTypesAndNumbers) {
  struct Case {
    const wchar_t* text;
    int type;
    int subtype;
    // The two values are compared only for cases of type 3. The integer is the number without its
    // fraction: 2.5f gives 2 and .25 gives 0. Octal 017 gives 15.
    unsigned intValue;
    double floatValue;
  } cases[] = {
      {L"1.5e3", 3, 0x82 | 0x200, 1500, 1500.0}, {L"0x1F", 3, 0x5, 31, 31.0},   {L"017", 3, 0x9, 15, 15.0},
      {L"0b101", 3, 0x11, 5, 5.0},                {L"10ul", 3, 0x63, 10, 10.0},  {L"2.5f", 3, 0x182, 2, 2.5},
      {L".25", 3, 0x282, 0, 0.25},                {L"name_1", 4, 6, 0, 0},       {L"\"a\\tb\"", 1, 3, 0, 0},
      {L"'xy'", 2, 'x', 0, 0},                    {L">>=", 5, 1, 0, 0},          {L"->", 5, 25, 0, 0},
  };
  for (const Case& c : cases) {
    Lexed l(c.text);
    kyWToken t;
    ASSERT_TRUE(l.lexer.ReadToken(&t)) << c.text;
    EXPECT_EQ(t.type, c.type) << c.text;
    // For the quoted string and the name the subtype is the length, 3 for a, tab, b; for 'xy' it
    // is the first character.
    EXPECT_EQ(t.subtype, c.subtype) << c.text;
    if (c.type == 3) {
      EXPECT_EQ(t.GetUnsignedIntValue(), c.intValue) << c.text;
      EXPECT_DOUBLE_EQ(t.GetDoubleValue(), c.floatValue) << c.text;
    }
  }
  Lexed e(L"1.5e3");
  kyWToken t;
  e.lexer.ReadToken(&t);
  // A number keeps its text as written, whereas the string below has its escape resolved to a real
  // tab.
  EXPECT_STREQ(t.c_str(), L"1.5e3");
  Lexed s(L"\"a\\tb\"");
  s.lexer.ReadToken(&t);
  EXPECT_STREQ(t.c_str(), L"a\tb");
  EXPECT_TRUE(kyTestEnv::common.warnings.empty());
}

TEST(WLexer, MessagesOfBadText) {
  struct Case {
    const wchar_t* text;
    // Some texts only cause a warning and still give a token. In the nested comment the first
    // closing mark ends the whole comment, so x is read.
    bool readResult;
    const char* warning;
  } cases[] = {
      {L"1.#INF", true, "file test.lang, line 1: parsed 1.#INF"},
      {L"1.2.3", true, "file test.lang, line 1: more than one dot in number"},
      {L"\u00E9", false, "file test.lang, line 1: unknown punctuation \xC3\xA9"},
      {L"\"ab", false, "file test.lang, line 1: missing trailing quote"},
      {L"\"a\nb\"", false, "file test.lang, line 1: newline inside string"},
      {L"\"\\q\"", false, "file test.lang, line 1: unsupported escape character"},
      {L"/* a /* b */ x", true, "file test.lang, line 1: nested comment"},
  };
  for (const Case& c : cases) {
    // Each case must see only its own warning.
    kyTestEnv::common.Clear();
    Lexed l(c.text);
    kyWToken t;
    EXPECT_EQ(l.lexer.ReadToken(&t), c.readResult) << c.warning;
    ASSERT_EQ(kyTestEnv::common.warnings.size(), 1u) << c.warning;
    EXPECT_EQ(kyTestEnv::common.warnings[0], c.warning);
  }
  Lexed inf(L"1.#INF 1.2.3");
  kyWToken t;
  inf.lexer.ReadToken(&t);
  EXPECT_TRUE(t.subtype & 0x800);
  EXPECT_TRUE(std::isinf(t.GetDoubleValue()));
  inf.lexer.ReadToken(&t);
  // Apart from the masked bit, no number flags are set for "1.2.3", but its text is kept whole.
  EXPECT_EQ(t.subtype & ~0x10000, 0);
  EXPECT_STREQ(t.c_str(), L"1.2.3");
  // The same letter that is refused as punctuation outside quotes is accepted inside them.
  Lexed q(L"\"caf\u00E9\"");
  ASSERT_TRUE(q.lexer.ReadToken(&t));
  EXPECT_STREQ(t.c_str(), L"caf\u00E9");
}

TEST(WLexer, LinesCommentsAndSkipping) {
  Lexed l(L"a // c\n/* x\n y */ b\n{ \"}\" { } } c\n[");
  kyWToken t;
  ASSERT_TRUE(l.lexer.ReadToken(&t));
  EXPECT_EQ(t.line, 1);
  ASSERT_TRUE(l.lexer.ReadToken(&t));
  EXPECT_STREQ(t.c_str(), L"b");
  EXPECT_EQ(t.line, 3);
  // The line comment and the block comment each hide one line break between a and b.
  EXPECT_EQ(t.linesCrossed, 2);
  // Reads the opening brace itself. The quoted brace does not count, so the depth goes 1, 2, 1, 0
  // and c comes next.
  EXPECT_TRUE(l.lexer.SkipBracedSection(true));
  ASSERT_TRUE(l.lexer.ReadToken(&t));
  EXPECT_STREQ(t.c_str(), L"c");
  kyTestEnv::common.Clear();
  EXPECT_FALSE(l.lexer.ExpectTokenString(L"{"));
  ASSERT_EQ(kyTestEnv::common.warnings.size(), 1u);
  EXPECT_EQ(kyTestEnv::common.warnings[0], "file test.lang, line 5: expected '{' but found '['");
  // The failed expectation has already consumed the "[", so nothing is left.
  EXPECT_FALSE(l.lexer.ReadToken(&t));

  Lexed r(L"a b c\nd");
  r.lexer.ReadToken(&t);
  EXPECT_TRUE(r.lexer.SkipRestOfLine());
  r.lexer.ReadToken(&t);
  EXPECT_STREQ(t.c_str(), L"d");

  // Raw braces only: U+017B is not a brace, a brace inside quotes is.
  Lexed x(L"{ \u017B \"{\" } } tail");
  // The low byte of U+017B is 0x7B, the code of an opening brace, so characters must be compared
  // at full width. The quoted brace does count here: depth 1, 2, 1, 0, then tail.
  EXPECT_TRUE(x.lexer.SkipBracedSectionExact(true));
  x.lexer.ReadToken(&t);
  EXPECT_STREQ(t.c_str(), L"tail");
}

TEST(WLexer, MisuseRaisesErrors) {
  kyWLexer empty;
  kyWToken t;
  try {
    empty.ReadToken(&t);
    // Reached only if the call did not throw.
    ADD_FAILURE();
  } catch (const kyException& e) {
    EXPECT_STREQ(e.GetError(), "kyWLexer::ReadToken: no file loaded");
  }
  Lexed l(L"x");
  try {
    // A lexer takes one text; loading a second over it raises an error and does not replace the
    // first silently.
    l.lexer.LoadMemory(L"y", 1, "other");
    ADD_FAILURE();
  } catch (const kyException& e) {
    EXPECT_STREQ(e.GetError(), "kyWLexer::LoadMemory: another script already loaded");
  }
}
