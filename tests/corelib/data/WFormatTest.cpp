// The library's own wide formatter, which the plug-ins' 16-bit wide text uses, against the C
// library's wide formatter on the engine's 32-bit characters.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cwchar>
#include <string>

#include "corelib/text/WFormat.h"

namespace {

// Runs both formatters on the same arguments and equal 256-character buffers, and compares the
// returned count as well as the text. Expected texts have to stay under 256 characters: on a text
// that doesn't fit, swprintf returns a negative value.
template <class... A>
void ExpectAsTheCLibrary(const wchar_t* format, A... args) {
  wchar_t ours[256], theirs[256];
  const int a = kyWFormat(ours, 256, format, args...);
  const int b = std::swprintf(theirs, 256, format, args...);
  EXPECT_EQ(a, b) << format;
  EXPECT_EQ(std::wstring(ours), std::wstring(theirs)) << format;
}

}  // namespace

TEST(WFormat, WritesWhatTheCLibraryWrites) {
  ExpectAsTheCLibrary(L"%d %i %5d %-5d| %05d %+d % d", 42, -7, 3, 4, -12, 5, 6);
  ExpectAsTheCLibrary(L"%u %x %X %#x %o %#o %08.3x", 4000000000u, 255u, 255u, 255u, 8u, 8u, 10u);
  // The h and hh values reach the formatter as plain int, so it has to narrow them itself: 300
  // prints as 300 - 256 = 44, and 70000 as 70000 - 65536 = 4464.
  ExpectAsTheCLibrary(L"%hhd %hhu %hd %hu %ld %lld %llu", 300, 300, 70000, 70000, -5L, 1LL << 40, ~0ULL);
  ExpectAsTheCLibrary(L"%zu %zd %jd %td", static_cast<size_t>(9), static_cast<ptrdiff_t>(-9), static_cast<intmax_t>(-3),
                      static_cast<ptrdiff_t>(11));
  ExpectAsTheCLibrary(L"%f %.2f %10.3f %-10.1f| %e %E %g %G %a %.0f %#.0f", 3.14159, 2.5, -1.0, 0.25, 12345.678,
                      0.000123, 1e-5, 1e20, 1.0, 2.5, 3.0);
  ExpectAsTheCLibrary(L"%Lf %Lg %5.1Le", 1.5L, 2e30L, 7.25L);
  // A negative width taken from an argument means left-justify, so -5 with 3 gives "3" and four
  // spaces. A negative precision counts as left out, so -1 with 0.5 gives 0.500000.
  ExpectAsTheCLibrary(L"%*d|%-*d|%*d|%.*f|%.*f", 6, 1, 4, 2, -5, 3, 2, 1.23456, -1, 0.5);
  ExpectAsTheCLibrary(L"%s|%hs|%10s|%-6s|%.3s|%s", "abc", "def", "right", "left", "truncate",
                      static_cast<const char*>(nullptr));
  ExpectAsTheCLibrary(L"%ls|%8ls|%-6ls|%.2ls", L"wide", L"w", L"l", L"cut");
  ExpectAsTheCLibrary(L"%c%c %lc %5c|%-3c|%5lc", 'a', 'b', L'z', 'r', 'l', L'w');
  ExpectAsTheCLibrary(L"100%% sure %d%% %p %p", 5, reinterpret_cast<void*>(0x1234), static_cast<void*>(nullptr));
  ExpectAsTheCLibrary(L"%'d %+.3e % .2f", 1234567, -0.0, 0.0);
  ExpectAsTheCLibrary(L"%f %e %g", 1.0 / 0.0, -1.0 / 0.0, 0.0 / 0.0);
}

// Where the two differ on purpose: narrow text is read as UTF-8 whatever the locale, and a cut
// text answers the length it needs.
TEST(WFormat, ReadsNarrowTextAsUTF8AndCountsACutText) {
  wchar_t out[16];
  EXPECT_EQ(kyWFormat(out, 16, L"%hs|%s|%.1s", "\xC3\xA9\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xC3\xA9z"), 6);
  EXPECT_EQ(std::wstring(out), L"\u00e9\u20ac|\U0001F600|\u00e9");
  EXPECT_EQ(kyWFormat(out, 16, L"%s", "a\xFF" "b\xC3"), 4);
  EXPECT_EQ(std::wstring(out), L"a\uFFFDb\uFFFD") << "a byte that starts no sequence";
  // A size of 4 leaves room for three characters and the terminator.
  EXPECT_EQ(kyWFormat(out, 4, L"%ls", L"abcdefgh"), 8);
  EXPECT_EQ(std::wstring(out), L"abc");
  EXPECT_EQ(kyWFormat(nullptr, 0, L"%d", 12345), 5) << "a measure alone";
}
