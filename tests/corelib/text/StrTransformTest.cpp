// Tests of kyStr's wildcard filters, text transforms and validity tests.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "corelib/text/Str.h"
#include "tests/support/TestDoubles.h"

// A text needs no digit to pass: the empty string and a lone "-" both count as numeric. What fails
// is a second dot, a second minus, a letter, or a space in front, so a caller that needs a real
// number has to test for digits itself.
TEST(StrTransform, IsNumeric) {
  struct Case {
    const char* text;
    bool expected;
  };
  const Case cases[] = {{"-12.5", true}, {"1.2.3", false}, {"", true}, {"-", true},
                        {"12a", false},  {"--1", false},   {".5", true}, {" 1", false}};
  for (const Case& c : cases) {
    EXPECT_EQ(kyStr::IsNumeric(c.text), c.expected) << c.text;
  }
}

// The quoted rows show that a quoted part has to be closed and has to fill its whole dot-separated
// piece: a."q(x)"@ passes, "q"x@ does not. The domain needs a dot between two non-empty labels,
// which is why "localhost", a dot at either end and ".." are refused.
TEST(StrTransform, IsValidEmailAddress) {
  struct Case {
    const char* text;
    bool expected;
  };
  const Case cases[] = {
      {"user@example.com", true},
      {"first.last@mail.example.org", true},
      {"\"quoted part\"@example.com", false},  // a bare space needs its backslash
      {"\"quoted\\ part\"@example.com", true},
      {"a.\"q(x)\"@example.com", true},
      {"\"q\"x@example.com", false},
      {"\"unterminated@example.com", false},
      {"", false},
      {"@example.com", false},
      {"user.@example.com", false},
      {"user@", false},
      {"user@localhost", false},
      {"user@.example.com", false},
      {"user@example.com.", false},
      {"user@example..com", false},
      {"us(er@example.com", false},
      {"user@exa@mple.com", false},
      {"us er@example.com", false},
      {"user", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kyStr::IsValidEmailAddress(c.text), c.expected) << c.text;
  }
}

// A filter that runs out before the name still matches, so "abc" accepts "abcdef", while a name
// that runs out first fails. Doubled brackets stand for themselves: "[[" is a plain '[' and "]]"
// inside a set makes ']' a member, so "[]]a]" accepts "]". Ranges fold case too when case is
// ignored, as "[a-c]x" against "Bx" shows.
TEST(StrTransform, MatchesFilter) {
  struct Case {
    const char* filter;
    const char* name;
    bool caseSensitive;
    bool expected;
  };
  const Case cases[] = {
      {"r_*", "R_mode", false, true},
      {"r_*", "R_mode", true, false},
      {"*.tga", "a.tga", false, true},
      {"*.tga", "a.jpg", false, false},
      {"a?c", "abc", false, true},
      {"a?c", "ab", false, false},  // '?' never skips past the end of the name
      {"[a-c]x", "bx", false, true},
      {"[a-c]x", "dx", false, false},
      {"[a-c]x", "Bx", false, true},
      {"[xyz]", "y", true, true},
      {"[]]a]", "]", true, true},
      {"[[x", "[x", true, true},
      {"*[[1]", "a[1]", true, true},
      {"abc", "abcdef", false, true},
      {"r_", "r_mode", false, true},
      {"abc", "ab", false, false},
      {"*", "", false, true},
      {"**?", "a", false, true},
      {"a*b*c", "axxbyyc", true, true},
      {"a*b*c", "axxcyyb", true, false},
      {"[a-c]", "", true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kyStr::MatchesFilter(c.filter, c.name, c.caseSensitive), c.expected)
        << c.filter << " vs " << c.name << (c.caseSensitive ? " (case)" : "");
  }
}

// Matches don't overlap: in "aaa" the first two letters become "b", the scan goes on behind them,
// and the single "a" left is too short to match, giving "ba".
TEST(StrTransform, Replace) {
  kyStr s("aaa");
  s.Replace("aa", "b");
  EXPECT_STREQ(s.c_str(), "ba");
  kyStr t("a.b.c");
  t.Replace(".", "::");
  EXPECT_STREQ(t.c_str(), "a::b::c");
  // An empty search text leaves the string as it was.
  t.Replace("", "x");
  EXPECT_STREQ(t.c_str(), "a::b::c");
  kyStr u("one two one");
  u.ReplaceFirst("one", "1");
  EXPECT_STREQ(u.c_str(), "1 two one");
  u.ReplaceFirst("none", "x");
  EXPECT_STREQ(u.c_str(), "1 two one");
}

TEST(StrTransform, StripCommentsFromString) {
  struct Case {
    const char* input;
    const char* expected;
    std::vector<std::string> warnings;
  };
  const Case cases[] = {
      {"a // b", "a // b", {}},
      {"a // b\nc", "a \nc", {}},
      {"a /* b */ c", "a  c", {}},
      {"a */ b", "a */ b", {"StripCommentsFromString: mismatched /* */ comment"}},
      {"a /* b", "a /* b", {"StripCommentsFromString: mismatched /* */ comment"}},
      {"x/**/y/* z", "xy/* z", {}},
      // The line comment goes first and takes the block's first "*/" with it.
      {"/* a // b */\nc */ d", " d", {}},
      {"\"// quoted\"\n", "\"\n", {}},
  };
  for (const Case& c : cases) {
    // Rows that expect no warnings follow rows that cause one, so each case has to start from an
    // empty list.
    kyTestEnv::Reset();
    kyStr s(c.input);
    StripCommentsFromString(s);
    EXPECT_STREQ(s.c_str(), c.expected) << c.input;
    EXPECT_EQ(kyTestEnv::common.warnings, c.warnings) << c.input;
  }
}

// Tabs go where they touch a newline, on either side of it, also with a '\r' between. Tabs that
// open the first line or close a last line without a newline stay, and so do tabs inside a line.
TEST(StrTransform, StripLineTabs) {
  struct Case {
    const char* input;
    const char* expected;
  };
  const Case cases[] = {
      {"\tfirst\n\t\tsecond", "\tfirst\nsecond"},
      {"a\t\t\nb", "a\nb"},
      {"a\t\r\nb", "a\r\nb"},
      {"a\tb\t", "a\tb\t"},
      {"a\n\t\t", "a\n"},
  };
  for (const Case& c : cases) {
    kyStr s(c.input);
    s.StripLineTabs();
    EXPECT_STREQ(s.c_str(), c.expected);
  }
}

// Existing indentation is dropped and replaced by one tab for each open brace, with a closing
// brace at the outer depth: in the nested row "b {" gets one tab, "c" two and its "}" one. CRLF
// comes out as LF. After a block comment that is never closed the rest is left alone, so "y" gets
// no tab.
TEST(StrTransform, ReindentBraces) {
  struct Case {
    const char* input;
    const char* expected;
  };
  const Case cases[] = {
      {"a {\nb\n}\n", "a {\n\tb\n}\n"},
      {"a {\r\n\t\t\tb {\r\nc\n}\n}\n", "a {\n\tb {\n\t\tc\n\t}\n}\n"},
      {"x { // { not counted\ny\n}\n", "x { // { not counted\n\ty\n}\n"},
      {"x { /* { */\ny\n}\n", "x { /* { */\n\ty\n}\n"},
      {"x { /* never closed {\ny", "x { /* never closed {\ny"},
  };
  for (const Case& c : cases) {
    kyStr s(c.input);
    s.ReindentBraces();
    EXPECT_STREQ(s.c_str(), c.expected);
  }
}

TEST(StrTransform, QuoteAndUnquoteRoundTrip) {
  const char* original = "a\tb \"q\" 'x'? \\ \a\b\n\v\f\r";
  const char* quoted = kyStr::QuoteAndEscape(original);
  EXPECT_STREQ(quoted, "\"a\\tb \\\"q\\\" \\'x\\'\\? \\\\ \\a\\b\\n\\v\\f\\r\"");
  EXPECT_STREQ(kyStr::UnquoteAndUnescape(quoted), original);
  EXPECT_STREQ(kyStr::UnquoteAndUnescape("\"a\\tb\""), "a\tb");
  EXPECT_STREQ(kyStr::UnquoteAndUnescape("\""), "");
  // The last quote is taken off as the closing one before the backslash is looked at, so the
  // backslash has nothing to escape and stays.
  EXPECT_STREQ(kyStr::UnquoteAndUnescape("\"a\\\""), "a\\");
  // An unknown escape loses its backslash and keeps its letter.
  EXPECT_STREQ(kyStr::UnquoteAndUnescape("\"\\z\""), "z");
}

TEST(StrTransform, QuotingLongTextIsCutInsideItsBuffer) {
  // Each tab turns into two characters, so the quoted text would need about twice the buffer.
  std::string tabs(kyStr::TEMP_BUFFER_SIZE, '\t');
  const char* quoted = kyStr::QuoteAndEscape(tabs.c_str());
  size_t l = std::strlen(quoted);
  EXPECT_LE(l, static_cast<size_t>(kyStr::TEMP_BUFFER_SIZE - 1));
  EXPECT_EQ(quoted[l - 1], '"');
  EXPECT_EQ(quoted[l - 2], 't');  // an escape is never split
  std::string plain(kyStr::TEMP_BUFFER_SIZE * 2, 'p');
  plain = "\"" + plain + "\"";
  EXPECT_EQ(std::strlen(kyStr::UnquoteAndUnescape(plain.c_str())), static_cast<size_t>(kyStr::TEMP_BUFFER_SIZE - 2));
}

TEST(StrTransform, Newlines) {
  // The first newline and the one after "b" count; the one after '\r' does not.
  EXPECT_EQ(kyStr::CountBareNewlines("\na\r\nb\nc"), 2);
  EXPECT_EQ(kyStr::CountBareNewlines(""), 0);
  char out[16];
  EXPECT_TRUE(kyStr::NewlinesToCRLF("\na\r\nb", out, sizeof(out)));
  EXPECT_STREQ(out, "\r\na\r\nb");
  char small[4];
  // Without a zero in the filling, the comparison below holds only if the call wrote the
  // terminator itself.
  std::memset(small, '#', sizeof(small));
  // "ab", CR, LF and the terminator need 5 places of 4. The pair is dropped whole instead of
  // leaving a lone CR.
  EXPECT_FALSE(kyStr::NewlinesToCRLF("ab\ncd", small, sizeof(small)));
  EXPECT_STREQ(small, "ab");
  EXPECT_FALSE(kyStr::NewlinesToCRLF("abcdef", small, sizeof(small)));
  EXPECT_STREQ(small, "abc");
}
