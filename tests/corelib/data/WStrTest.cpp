// Wide strings: inline buffer and growth, in-place assignment, editing, searching, formatting,
// colours, time text, UTF-8 conversion and the allocator report.
#include <gtest/gtest.h>

#include <string>

#include "corelib/text/WStr.h"
#include "corelib/text/WStrAllocator.h"
#include "tests/support/TestDoubles.h"

TEST(WStr, InlineBufferThenHeapInStepsOf32) {
  kyWStr s;
  EXPECT_EQ(s.Capacity(), 20);
  EXPECT_TRUE(s.IsInline());
  EXPECT_STREQ(s.c_str(), L"");
  // 19 characters and the terminator fill the 20 inline places exactly, so one more character
  // forces the move to the heap.
  s.AppendRepeated(19, L'a');
  EXPECT_TRUE(s.IsInline());
  s.Append(L'b');
  EXPECT_FALSE(s.IsInline());
  EXPECT_EQ(s.Capacity(), 32);
  EXPECT_EQ(s.Length(), 20);
  // 33 characters need 34 places with the terminator, which passes 32 and takes the next step, 64.
  s.AppendRepeated(13, L'c');
  EXPECT_EQ(s.Capacity(), 64);
  EXPECT_EQ(std::wstring(s.c_str()), std::wstring(19, L'a') + L"b" + std::wstring(13, L'c'));
  kyWStr copy(s);
  EXPECT_NE(copy.c_str(), s.c_str());
  EXPECT_EQ(copy.Length(), 33);
}

TEST(WStr, AssignFromOwnTextShiftsDown) {
  kyWStr s(L"abcdef");
  // The source points into the string's own buffer, so the assignment has to move overlapping text
  // down. Emptying or freeing the buffer first would destroy what it is about to read.
  s = s.c_str() + 2;
  EXPECT_STREQ(s.c_str(), L"cdef");
  EXPECT_EQ(s.Length(), 4);
  s = static_cast<const wchar_t*>(nullptr);
  EXPECT_STREQ(s.c_str(), L"");
  EXPECT_EQ(s.Length(), 0);
  kyWStr t(L"0123456789012345678901234");
  // The first appended character lands on the terminator that also ends the source. The five
  // characters to copy must therefore be counted before writing starts, or the copy would find no
  // end.
  t.Append(t.c_str() + 20);  // appending its own text while growing
  EXPECT_STREQ(t.c_str(), L"012345678901234567890123401234");
}

TEST(WStr, FormatLimitsAndRotatingTemps) {
  kyWStr s;
  EXPECT_EQ(s.Format(L"%d-%ls", 42, L"x"), 4);
  EXPECT_STREQ(s.c_str(), L"42-x");
  std::wstring big(40000, L'z');
  // The text is cut to 31999 characters and kept, and -1 tells the caller of the cut. A caller
  // that needs the length after a cut has to ask Length().
  EXPECT_EQ(s.Format(L"%ls", big.c_str()), -1);
  EXPECT_EQ(s.Length(), 31999);

  // Four temporary texts exist at a time. The first is still readable after three more calls, and
  // the fifth call hands out the same pointer again, so a caller must copy a result it wants to
  // keep longer.
  wchar_t* first = kyWStr::FormatTemp(L"%d", 1);
  kyWStr::FormatTemp(L"%d", 2);
  kyWStr::FormatTemp(L"%d", 3);
  kyWStr::FormatTemp(L"%d", 4);
  EXPECT_STREQ(first, L"1");
  EXPECT_EQ(kyWStr::FormatTemp(L"%d", 5), first);
  EXPECT_STREQ(first, L"5");

  wchar_t buf[10];
  // Nine characters and the terminator fill the ten places exactly. Ten characters don't fit: the
  // answer is -1, and the last place still holds the terminator.
  EXPECT_EQ(kyWStr::FormatBounded(buf, 10, L"%ls", L"876543210"), 9);
  EXPECT_EQ(kyWStr::FormatBounded(buf, 10, L"%ls", L"0123456789"), -1);
  EXPECT_EQ(buf[9], 0);
  EXPECT_EQ(kyWStr::FormatBounded(buf, 10, L"%hs", "towide"), 6);
}

TEST(WStr, NarrowToWideKeepsNonAsciiText) {
  // "%hs" reads UTF-8 although the program sets no locale.
  EXPECT_STREQ(kyWStr::FormatTemp(L"%hs", "caf\xC3\xA9 \xE2\x82\xAC"), L"caf\u00E9 \u20AC");
  kyWStr w;
  kyWStr::FromUTF8("\xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80!\xFF", w);
  EXPECT_EQ(std::wstring(w.c_str()), std::wstring(L"\u00E9t\u00E9 ") + wchar_t(0x1F600) + L"!\uFFFD");
  kyStr n;
  kyWStr::ToUTF8(w.c_str(), n);
  // The round trip doesn't give back the broken byte: \xFF was read as U+FFFD, which is written as
  // the three bytes EF BF BD.
  EXPECT_STREQ(n.c_str(), "\xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80!\xEF\xBF\xBD");
}

TEST(WStr, CopynzAndAppendReportMisuse) {
  wchar_t dest[4] = L"abc";
  // Both misuses must leave the destination as it was, and each adds one warning, in call order.
  kyWStr::Copynz(dest, L"zz", 0);
  kyWStr::Copynz(dest, nullptr, 4);
  EXPECT_STREQ(dest, L"abc");
  // ASSERT stops the test here when a warning is absent, because the next lines index the list.
  ASSERT_EQ(kyTestEnv::common.warnings.size(), 2u);
  EXPECT_EQ(kyTestEnv::common.warnings[0], "kyWStr::Copynz: destsize < 1");
  EXPECT_EQ(kyTestEnv::common.warnings[1], "kyWStr::Copynz: NULL src");
  kyWStr::Copynz(dest, L"wxyz", 4);
  EXPECT_STREQ(dest, L"wxy");
  // No terminator lies within the three places, so Append finds no end to write at and throws
  // instead of reading on.
  wchar_t full[3] = {L'a', L'b', L'c'};
  try {
    kyWStr::Append(full, 3, L"d");
    ADD_FAILURE();
  } catch (const kyException& e) {
    EXPECT_STREQ(e.GetError(), "kyWStr::Append: already overflowed");
  }
}

TEST(WStr, EraseRemoveAndReplace) {
  // A negative start counts as 0, so -5 with 2 removes "ab". A start at the length changes
  // nothing, a count of -1 removes everything from the start on, and a count beyond the end is
  // clipped to it.
  struct EraseCase {
    int start, count;
    const wchar_t* result;
  } erases[] = {{-5, 2, L"cdef"}, {6, 1, L"abcdef"}, {0, -1, L""}, {2, 2, L"abef"}, {3, 3, L"abc"}, {4, 99, L"abcd"}};
  for (const EraseCase& c : erases) {
    kyWStr s(L"abcdef");
    s.Erase(c.start, c.count);
    EXPECT_STREQ(s.c_str(), c.result) << c.start << " " << c.count;
    EXPECT_EQ(s.Length(), static_cast<int>(std::wcslen(c.result)));
  }
  kyWStr r(L"aXbXc");
  EXPECT_EQ(r.RemoveChar(L'X', 0), 3);
  EXPECT_STREQ(r.c_str(), L"abc");
  kyWStr x(L"XXX");
  EXPECT_EQ(x.RemoveChar(L'X', 0), 1);
  EXPECT_STREQ(x.c_str(), L"X");

  kyWStr rep(L"a-b-c");
  // The inserted text contains the searched "-", so the search has to go on behind each insertion.
  // The text grows from 5 to 9 characters.
  rep.Replace(L"-", L"<->");
  EXPECT_STREQ(rep.c_str(), L"a<->b<->c");
  rep.ReplaceFirst(L"<->", L"");
  EXPECT_STREQ(rep.c_str(), L"ab<->c");
  // Searching for empty text must leave the string alone, as must a text that doesn't occur.
  rep.Replace(L"", L"q");
  rep.Replace(L"nope", L"q");
  EXPECT_STREQ(rep.c_str(), L"ab<->c");
  rep.ReplaceChar(L'b', L'B');
  EXPECT_STREQ(rep.c_str(), L"aB<->c");
}

TEST(WStr, SearchAndCompare) {
  EXPECT_EQ(kyWStr::FindChar(L"", L'a'), -1);
  EXPECT_EQ(kyWStr::FindChar(L"abca", L'a', 1), 3);
  // Empty text is found at the very place where the search starts, here 2.
  EXPECT_EQ(kyWStr::FindText(L"abc", L"", true, 2), 2);
  EXPECT_EQ(kyWStr::FindText(L"xxABC", L"abc", false), 2);
  EXPECT_EQ(kyWStr::FindText(L"xxABC", L"abc", true), -1);
  EXPECT_EQ(kyWStr::FindText(L"ab", L"abc", true), -1);
  EXPECT_EQ(kyWStr::CompareNoCase(L"ABC", L"abd"), -1);
  EXPECT_EQ(kyWStr::Compare(L"b", L"a"), 1);
  EXPECT_EQ(kyWStr::CompareN(L"abX", L"abY", 2), 0);
  EXPECT_EQ(kyWStr::CompareNoCaseN(L"ABx", L"aby", 2), 0);
  EXPECT_EQ(kyWStr::CompareNoCaseNoColor(L"^1Abc", L"aBC"), 0);
  // The codes C9 and E9 lie 32 apart, yet the expected answer is -1: the comparison reports a
  // sign, not a difference.
  EXPECT_EQ(kyWStr::CompareNoCase(L"\u00C9", L"\u00E9"), -1);  // only ASCII letters fold
}

TEST(WStr, PathsColoursAndMid) {
  struct Case {
    const wchar_t* in;
    const wchar_t* out;
  } paths[] = {{L"a/b/c.txt", L"a/b"}, {L"name", L""}, {L"/x", L""}, {L"", L""}, {L"q", L""}, {L"a/b/", L"a/b"}};
  for (const Case& c : paths) {
    // StripFilename edits its argument in place, so the literal is first copied to writable
    // memory. Text without a slash, or with its last slash in front, comes out empty.
    wchar_t buf[32];
    std::wcscpy(buf, c.in);
    EXPECT_STREQ(kyWStr::StripFilename(buf), c.out);
  }
  kyWStr f(L"dir.v/file.tga");
  f.StripFileExtension();
  EXPECT_STREQ(f.c_str(), L"dir.v/file");
  // The remaining dot belongs to the directory, so the search for an extension has to stop at the
  // last slash.
  f.StripFileExtension();
  EXPECT_STREQ(f.c_str(), L"dir.v/file");

  kyWStr c(L"^1^2^3red^4x");
  // In a run of colour codes the last one wins, so ^3 stays. ^4 stays too, because text stands
  // between it and ^3.
  c.StripRedundantColors();
  EXPECT_STREQ(c.c_str(), L"^3red^4x");
  wchar_t rc[] = L"^1a^2b";
  EXPECT_STREQ(kyWStr::RemoveColors(rc), L"ab");
  // A caret at the end starts no colour code and counts as text: a, b and ^ make 3.
  EXPECT_EQ(kyWStr::LengthWithoutColors(L"^1ab^"), 3);
  EXPECT_EQ(kyWStr::LengthWithoutColors(nullptr), 0);

  const uint8_t* red = kyWStr::ColorForChar('1');
  EXPECT_EQ(std::vector<int>(red, red + 4), (std::vector<int>{255, 0, 0, 255}));
  // 'A' lies 17 places after '0' in ASCII, which is its index here, and the lower-case letter has
  // to land on the same entry.
  EXPECT_EQ(kyWStr::ColorForChar('a'), kyWStr::ColorForIndex(17));
  EXPECT_EQ(kyWStr::ColorForChar('A'), kyWStr::ColorForIndex(17));

  kyWStr m(L"abcdef");
  kyWStr out;
  EXPECT_STREQ(m.Mid(2, 10, out), L"cdef");
  // A start at the length answers null, not empty text, so callers of this form have to test the
  // pointer.
  EXPECT_EQ(m.Mid(6, 1, out), nullptr);
  EXPECT_STREQ(m.Mid(1, 2).c_str(), L"bc");
}

TEST(WStr, MillisecondsToText) {
  timeFormat_t noZero = {false, false, false};
  timeFormat_t forced = {true, true, true};
  struct Case {
    double ms;
    // The cases refer to the formats instead of copying them, so noZero and forced are declared
    // before the table and outlive it.
    const timeFormat_t& fmt;
    const wchar_t* text;
  } cases[] = {
      {0, kyWStr::defaultTimeFormat, L"00"},  {0, noZero, L""},
      {5000, kyWStr::defaultTimeFormat, L"05"}, {61000, kyWStr::defaultTimeFormat, L"01:01"},
      {3661000, kyWStr::defaultTimeFormat, L"01:01:01"}, {-20, kyWStr::defaultTimeFormat, L"00"},
      {5000, forced, L"00:00:05"},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(kyWStr::MillisecondsToText(c.ms, c.fmt), c.text) << c.ms;
  }
}

TEST(WStr, SelfTestAndMemoryReport) {
  // The self test writes its results to standard output but its title through the engine's console
  // double, so the two are collected separately.
  testing::internal::CaptureStdout();
  kyWStr::Test();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "9 876543210\n-1 012345678\n6 towide\n");
  EXPECT_EQ(kyTestEnv::common.printed, "kyWStr::Test\n");

  kyTestEnv::common.Clear();
  kyWStr big;
  big.AppendRepeated(100, L'x');
  kyWStr::ShowMemoryUsage();
  kyWStrAllocator* a = kyWStr::GetStringAllocator();
  ASSERT_NE(a, nullptr);
  char expected[160];
  // The expected line is built from the allocator's own counters after the report was printed. A
  // wide string allocated or freed between the two could change the counters and break the match.
  std::snprintf(expected, sizeof(expected), "%6d KB wide string memory (%d KB free in %d blocks, %d empty base blocks)\n",
                a->GetBaseBlockMemory() >> 10, a->GetFreeBlockMemory() >> 10, a->GetNumFreeBlocks(),
                a->CountEmptyBaseBlocks());
  EXPECT_EQ(kyTestEnv::common.printed, expected);
  EXPECT_GE(a->GetBaseBlockMemory(), 256 * 1024);
}

TEST(WStr, LongTextsGrowByHalfTheirCapacityAndGiveTheirMemoryBackWhenFreed) {
  kyWStrAllocator* a = kyWStr::GetStringAllocator();
  ASSERT_NE(a, nullptr);
  const int length = 1 << 20;  // 4 MiB of text
  // The allocator is shared with the other wide-string tests, so memory is measured as a
  // difference from this value.
  const int before = a->GetBaseBlockMemory();
  {
    // The inner block ends the string's life before the last check, which needs its memory to be
    // freed.
    kyWStr s;
    int capacity = s.Capacity();
    int growths = 0;
    for (int i = 0; i < length; i++) {
      s.Append(L'w');
      if (s.Capacity() != capacity) {
        capacity = s.Capacity();
        // Steps of 32 up to 65536 characters make about 2048 growths, and growing by half from
        // there to 1048576 takes about 7 more. Steps of 32 throughout would make 32768.
        growths++;
        // The limit is 12 MiB. Growing by half needs the old block and one 1.5 times as large,
        // together at most 2.5 times 4 MiB, which fits below it.
        ASSERT_LE(static_cast<int64_t>(a->GetBaseBlockMemory()) - before, 3LL * length * 4) << i;
      }
    }
    EXPECT_EQ(s.Length(), length);
    // 32-character steps up to a base block's size, then a few dozen.
    EXPECT_LT(growths, (1 << 18) / 4 / 32 + 32);
  }
  // Blocks of a base block's size may stay for reuse; the text's own large blocks are gone.
  EXPECT_LE(a->GetBaseBlockMemory() - before, 2 << 18);
}
