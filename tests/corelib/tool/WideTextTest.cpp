// The plug-ins' wide text (corelib_tool): 16-bit characters in the string, its own formatter, the
// rotating and bounded buffers, and blocks of 2 bytes a character from a host's allocator.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "corelib/text/UTF8.h"
#include "corelib/text/WFormat.h"
#include "corelib/text/WStr.h"
#include "corelib/text/WStrAllocator.h"

namespace {

// Comparing as UTF-8 lets the expected texts be ordinary literals. The result is a std::string
// copy because the kyStr it is read from ends with this call.
std::string Narrow(const kyWChar* text) {
  kyStr out;
  kyWStr::ToUTF8(text, out);
  return out.c_str();
}

}  // namespace

TEST(ToolWideText, CharactersAreSixteenBitsWide) {
  static_assert(sizeof(kyWChar) == 2, "the plug-ins' wide character");
  kyWStr s(u"\u00e9t\u00e9");
  EXPECT_EQ(s.Length(), 3);
  EXPECT_EQ(Narrow(s), "\u00e9t\u00e9");
  s.AppendRepeated(16, u'x');
  EXPECT_TRUE(s.IsInline()) << "19 characters and the terminator fit the inline 20";
  // The twentieth character would need 21 places with its terminator, so the text moves out of the
  // inline buffer into a block of 32.
  s.Append(u'y');
  EXPECT_FALSE(s.IsInline());
  EXPECT_EQ(s.Capacity(), 32);
  // The four bytes F0 9F 98 80 are one character and come back as one U+FFFD, not as a surrogate
  // pair.
  kyWStr::FromUTF8("a\xF0\x9F\x98\x80z", s);
  EXPECT_EQ(Narrow(s), "a\xEF\xBF\xBDz") << "a character past 16 bits becomes U+FFFD";

  kyWChar decoded[8];
  // Three bytes for the euro sign and one for "!" make 4 bytes but 2 characters.
  kyUTF8Buffer bytes(reinterpret_cast<const uint8_t*>("\xE2\x82\xAC!"), 4);
  EXPECT_EQ(bytes.DecodeToWide(decoded), 2);
  EXPECT_EQ(decoded[0], u'\u20ac');
}

TEST(ToolWideText, TheOwnFormatterWritesEveryConversion) {
  kyWStr s;
  struct Case {
    int returned;
    const char16_t* format;
    const char* expected;
  };
  // Each case formats into s; the expected text is compared after.
  const std::vector<std::pair<Case, std::string>> cases = [&s] {
    std::vector<std::pair<Case, std::string>> done;
    // The Format call is an argument of add, so it has already filled s when the body runs and
    // Narrow(s) reads the text of this very case.
    auto add = [&](int returned, const char16_t* format, const char* expected) {
      done.push_back({Case{returned, format, expected}, Narrow(s)});
      EXPECT_EQ(returned, s.Length()) << expected;
    };
    // The sign counts towards a zero-padded width, so -12 in %05d is "-0012". 4000000000 is above
    // the largest signed int and checks that %u reads its argument unsigned.
    add(s.Format(u"%d|%5d|%-4d|%05d|%+d|%x|%X|%#o|%u", 42, -7, 3, -12, 5, 255, 255, 8, 4000000000u), u"ints",
        "42|   -7|3   |-0012|+5|ff|FF|010|4000000000");
    // Short lengths keep the low bits only: 300 - 256 = 44 and 70000 - 65536 = 4464.
    add(s.Format(u"%hhd %hd %ld %lld %zu", 300, 70000, -5L, 1LL << 40, static_cast<size_t>(9)), u"lengths",
        "44 4464 -5 1099511627776 9");
    add(s.Format(u"%.2f|%8.3f|%-7.1f|%e|%g|%Lf", 2.5, -1.0, 0.4, 12345.678, 1e-5, 1.5L), u"floats",
        "2.50|  -1.000|0.4    |1.234568e+04|1e-05|1.500000");
    // A star takes its number from the arguments ahead of the value: width 4 for 1, then
    // left-aligned width 3 for 2, then precision 1 for 1.25. That value is exact in binary, so the
    // tie goes to the even digit, 1.2.
    add(s.Format(u"%*d|%-*d|%.*f", 4, 1, 3, 2, 1, 1.25), u"stars", "   1|2  |1.2");
    add(s.Format(u"%hs|%s|%6hs|%-4hs|%.2hs", "\xC3\xA9t\xC3\xA9", "n", "r", "l", "\xC3\xA9t\xC3\xA9"), u"narrow",
        "\u00e9t\u00e9|n|     r|l   |\u00e9t");
    add(s.Format(u"%ls|%4ls|%.1ls|%lc%c|%%|%s", u"\u20ac", u"\u00e9", u"ab", u'\u0416', 'q',
                 static_cast<const char*>(nullptr)),
        u"wide", "\u20ac|   \u00e9|a|\u0416q|%|(null)");
    return done;
  }();
  for (const auto& c : cases) {
    EXPECT_EQ(c.second, c.first.expected);
  }
  EXPECT_EQ(s.Format(u"%d", 7), 1) << "the length of the text";

  kyWChar small[5];
  // kyWFormat answers with the full length even when it cuts the text, so a result of 5 or more
  // here means cut; FormatBounded below answers -1 in that case. Both still leave a terminated
  // beginning in the buffer.
  EXPECT_EQ(kyWFormat(small, 5, u"abcdefgh"), 8) << "the length the whole text needs";
  EXPECT_EQ(Narrow(small), "abcd");
  EXPECT_EQ(kyWStr::FormatBounded(small, 5, u"%ls", u"vwxyz"), -1) << "no room for the terminator";
  EXPECT_EQ(Narrow(small), "vwxy");
  EXPECT_EQ(kyWStr::FormatBounded(small, 5, u"%ls", u"wxyz"), 4);
  EXPECT_EQ(kyWStr::FormatBounded(small, 5, u"%d", 123), 3);
  int count = 0;
  EXPECT_EQ(kyWFormat(small, 5, u"a%n", &count), -1) << "%n is refused";
  EXPECT_EQ(count, 0);
  EXPECT_EQ(kyWFormat(small, 5, u"ab%"), -1) << "a format cut inside a conversion";
  EXPECT_EQ(kyWFormat(small, 5, u"%q"), -1);
  EXPECT_EQ(kyWFormat(small, 5, u"%99999999d", 1), -1) << "a width past a million";
}

TEST(ToolWideText, FormatLimitsAndRotatingBuffers) {
  kyWStr s;
  std::string longText(40000, 'w');
  // The text is cut to the buffer and kept in s although the call reports -1.
  EXPECT_EQ(s.Format(u"%hs", longText.c_str()), -1);
  EXPECT_EQ(s.Length(), kyWStr::FORMAT_BUFFER_SIZE - 1);

  kyWChar* first = kyWStr::FormatTemp(u"%hs", longText.c_str());
  EXPECT_EQ(std::char_traits<kyWChar>::length(first), static_cast<size_t>(kyWStr::TEMP_BUFFER_SIZE - 1));
  kyWChar* second = kyWStr::FormatTemp(u"%d", 2);
  kyWStr::FormatTemp(u"%d", 3);
  kyWStr::FormatTemp(u"%d", 4);
  EXPECT_NE(first, second);
  // Four buffers take turns, so a pointer stays good for three more calls: the fifth call
  // overwrites the first text, while the second can still be read.
  EXPECT_EQ(kyWStr::FormatTemp(u"%d", 5), first) << "the fourth call after reuses a buffer";
  EXPECT_EQ(Narrow(second), "2");

  // Searching folds the ASCII letters only; copies fill the rest with zeros.
  EXPECT_EQ(kyWStr::FindText(u"ABC\u00c9", u"bc\u00e9", false), -1);
  EXPECT_EQ(kyWStr::FindText(u"ABC\u00c9", u"bc\u00c9", false), 1);
  kyWChar copy[6] = {u'z', u'z', u'z', u'z', u'z', u'z'};
  kyWStr::Copynz(copy, u"ab", 6);
  // The explicit length makes the comparison include the zeros behind "ab".
  EXPECT_EQ(std::u16string(copy, 6), std::u16string(u"ab\0\0\0\0", 6));
  kyWStr replaced(u"a\u00e9a\u00e9");
  replaced.Replace(u"\u00e9", u"\u20ac\u20ac");
  EXPECT_EQ(Narrow(replaced), "a\u20ac\u20aca\u20ac\u20ac");
}

TEST(ToolWideText, TheStringsTakeTwoBytesACharacterFromTheHostsAllocator) {
  kyToolWStrAllocator host;
  host.Init();
  ASSERT_TRUE(kyWStr::AdoptToolStringAllocator(&host));
  EXPECT_EQ(kyWStr::GetStringAllocator(), &host);
  EXPECT_TRUE(kyWStr::IsStringAllocatorAdopted());
  // Usage is compared with this starting figure, so memory the host holds already doesn't matter.
  const int before = host.GetUsedBlockMemory();
  {
    // The string lives in its own scope so that its block is back with the host before the usage
    // is compared again.
    kyWStr text;
    text.AppendRepeated(100, u'h');
    EXPECT_EQ(text.Capacity(), 128);
    const int used = host.GetUsedBlockMemory() - before;
    // 100 characters and a terminator round up to 128 places, 256 bytes at 2 bytes each; at 4
    // bytes each they would take 512.
    EXPECT_GE(used, 128 * 2);
    EXPECT_LT(used, 128 * 4) << "2 bytes a character, not the platform's 4";
  }
  EXPECT_EQ(host.GetUsedBlockMemory(), before);
  kyWStr::ShutdownStringAllocator();
  EXPECT_EQ(kyWStr::GetStringAllocator(), &host) << "an adopted allocator is the host's to free";
  // Hand the library back an allocator of its own before the host's goes.
  kyWStr::SetStringAllocator(nullptr);
  kyWStr::InitStringAllocator();
  host.Shutdown();
}
