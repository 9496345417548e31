// Tests of kyStr's bounded and rotating formatting, float text, units, durations, grouping and hex.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <thread>

#include "corelib/Lib.h"
#include "corelib/host/Common.h"
#include "corelib/text/Str.h"
#include "tests/support/TestDoubles.h"

// The tests call kyStr's formatters with fixed inputs and compare the text, the return value and,
// where the caller owns the buffer, the bytes beyond the size passed in. Most are loops over a
// table of cases, so a new edge case is usually one more row. Formatters that hand back a pointer
// are checked before later calls can reuse their storage, and the rotation test depends on the
// exact number and order of its calls. Failures raised as kyException are caught and matched by
// message.
TEST(StrFormat, BoundedFormattingCutsTerminatesAndNeverWritesPastTheBuffer) {
  struct Case {
    const char* text;
    int size;
    int expectedResult;
    const char* expectedText;
  };
  // Size counts the terminator: nine characters fit a size of 10 and return 9, ten are cut to nine
  // and return -1. A size of 1 has room for the terminator alone.
  const Case cases[] = {
      {"123456789", 10, 9, "123456789"},
      {"0123456789", 10, -1, "012345678"},
      {"abc", 1, -1, ""},
      {"", 4, 0, ""},
  };
  for (const Case& c : cases) {
    char buffer[32];
    // The fill makes both faults visible: a missing terminator leaves '#' at the end of the
    // compared text, and an overrun replaces a '#' at or after c.size.
    std::memset(buffer, '#', sizeof(buffer));
    EXPECT_EQ(kyStr::FormatBounded(buffer, c.size, "%s", c.text), c.expectedResult) << c.text;
    EXPECT_STREQ(buffer, c.expectedText);
    for (size_t i = static_cast<size_t>(c.size); i < sizeof(buffer); i++) {
      ASSERT_EQ(buffer[i], '#') << "wrote past the buffer at " << i;
    }
  }
  // A size of 0 leaves no room even for a terminator, so the byte must stay as it was.
  char unused = '#';
  EXPECT_EQ(kyStr::FormatBounded(&unused, 0, "%d", 5), -1);
  EXPECT_EQ(unused, '#');
}

TEST(StrFormat, FormatIntoAnArrayIsCutToTheArray) {
  struct {
    char buffer[6];
    // Two char arrays have no padding between them, so an overrun of buffer lands here. "abcd-42"
    // needs 8 bytes with its terminator; 6 bytes keep "abcd-".
    char guard[4];
  } target;
  std::memset(&target, '#', sizeof(target));
  EXPECT_EQ(kyStr::FormatInto(target.buffer, "%s-%d", "abcd", 42), target.buffer);
  EXPECT_STREQ(target.buffer, "abcd-");
  EXPECT_EQ(std::string(target.guard, 4), "####");
}

TEST(StrFormat, FormatIntoAStringReportsTextPastItsBuffer) {
  kyStr s;
  EXPECT_EQ(s.Format("%d-%s", 12, "ab"), 5);
  EXPECT_STREQ(s.c_str(), "12-ab");
  std::string longText(kyStr::FORMAT_BUFFER_SIZE + 10, 'x');
  EXPECT_EQ(s.Format("%s", longText.c_str()), -1);
  // The result of -1 reports the cut, yet the string still holds the part that fitted, one
  // character less than the buffer.
  EXPECT_EQ(s.Length(), kyStr::FORMAT_BUFFER_SIZE - 1);
}

TEST(StrFormat, TemporaryBuffersRotateByFourPerThread) {
  const char* first = kyStr::FormatTemp("%d", 1);
  const char* second = kyStr::FormatTemp("%d", 2);
  kyStr::FormatTemp("%d", 3);
  kyStr::FormatTemp("%d", 4);
  EXPECT_STREQ(first, "1");
  EXPECT_STREQ(second, "2");
  // The fifth call comes back to the first buffer, so a result lasts only until the fourth later
  // call on the same thread.
  const char* fifth = kyStr::FormatTemp("%d", 5);
  EXPECT_EQ(fifth, first);
  EXPECT_STREQ(first, "5");

  // Another thread has its own buffers: its calls leave this thread's results alone.
  const char* mine = va("%s", "mine");
  const char* theirs = nullptr;
  std::thread t([&theirs] {
    // Eight calls go round four buffers twice, so shared buffers would surely have overwritten
    // "mine".
    for (int i = 0; i < 8; i++) {
      theirs = kyStr::FormatTemp("%s", "theirs");
    }
  });
  t.join();
  EXPECT_STREQ(mine, "mine");
  EXPECT_NE(theirs, mine);

  // Text past 16 KB is cut inside the buffer.
  std::string longText(kyStr::TEMP_BUFFER_SIZE * 2, 'y');
  const char* cut = kyStr::FormatTemp("%s", longText.c_str());
  EXPECT_EQ(std::strlen(cut), static_cast<size_t>(kyStr::TEMP_BUFFER_SIZE - 1));
}

TEST(StrFormat, FloatArraysAndColours) {
  const float values[] = {1.5f, 2.0f, 0.25f};
  EXPECT_STREQ(kyStr::FloatArrayToString(values, 3, 3), "1.5 2 0.25");
  const float whole[] = {1.0f, 2.0f};
  EXPECT_STREQ(kyStr::FloatArrayToString(whole, 2, 0), "1 2");
  // Dropping trailing zeros must stop at the decimal point: 100.00 becomes 100, not 1.
  const float tens[] = {100.0f, -0.5f};
  EXPECT_STREQ(kyStr::FloatArrayToString(tens, 2, 2), "100 -0.5");
  const float rgb[3] = {1.0f, 0.5f, 0.0f};
  const float rgba[4] = {0.25f, 0.3f, 1.0f, 0.5f};
  EXPECT_STREQ(ColorToString(rgb, 2), "1 0.5 0");
  EXPECT_STREQ(ColorToString(rgba, 2), "0.25 0.3 1 0.5");
}

TEST(StrFormat, WriteFloatStringShortensBareFloatConversions) {
  // Only a bare %f loses its trailing zeros. %5.2f keeps its width and precision, which gives "
  // 0.10" and so two spaces in the result.
  EXPECT_STREQ(kyStr::WriteFloatString("%f %5.2f %d", 0.1, 0.1, 7), "0.1  0.10 7");
  EXPECT_STREQ(kyStr::WriteFloatString("%f|%f|%g", 2.5, 3.0, 0.125), "2.5|3|0.125");
  EXPECT_STREQ(kyStr::WriteFloatString("%s=%c%%%x", "k", 'v', 255), "k=v%ff");
  // The doubled backslashes reach the function as a backslash and a letter, and it turns them into
  // the real control characters itself.
  EXPECT_STREQ(kyStr::WriteFloatString("a\\tb\\\\c\\n"), "a\tb\\c\n");
  EXPECT_STREQ(kyStr::WriteFloatString("%-4s|%04d", "ab", 42), "ab  |0042");
}

TEST(StrFormat, WriteFloatStringRaisesOnBadEscapesAndConversions) {
  struct Case {
    const char* format;
    const char* error;
  };
  const Case cases[] = {
      {"a\\qb", "FS_WriteFloatString: unknown escape character 'q'"},
      {"%ld", "FS_WriteFloatString: invalid format %l"},
      {"%5p", "FS_WriteFloatString: invalid format %5p"},
  };
  for (const Case& c : cases) {
    try {
      kyStr::WriteFloatString(c.format, 1);
      ADD_FAILURE() << "no error for " << c.format;
    } catch (const kyException& e) {
      EXPECT_STREQ(e.GetError(), c.error);
    }
  }
}

TEST(StrFormat, UnitsPickTheLargestFittingUnit) {
  struct Case {
    float value;
    kyStrMeasure measure;
    const char* expected;
    int unit;
  };
  // A value moves up a unit only when it exceeds 1024 of the current one: 1024 stays in B, 1536
  // becomes 1.5 KB, and 1048576 stays at 1024.0 KB.
  const Case cases[] = {
      {1024.0f, MEASURE_SIZE, "1024.0 B", 0},
      {1536.0f, MEASURE_SIZE, "1.5 KB", 1},
      {1048576.0f, MEASURE_SIZE, "1024.0 KB", 1},
      {3145728.0f, MEASURE_SIZE, "3.0 MB", 2},
      {3e9f, MEASURE_BANDWIDTH, "2.8 GB/s", 3},
      {10.0f, MEASURE_BANDWIDTH, "10.0 B/s", 0},
  };
  for (const Case& c : cases) {
    kyStr s("old text");
    EXPECT_EQ(s.FormatBestUnit("%.1f", c.value, c.measure), c.unit) << c.expected;
    EXPECT_STREQ(s.c_str(), c.expected);
  }
  kyStr s;
  s.FormatInUnit("%.2f", 512.0f, 1, MEASURE_BANDWIDTH);
  EXPECT_STREQ(s.c_str(), "0.50 KB/s");
}

TEST(StrFormat, Durations) {
  struct Case {
    double ms;
    bool minutes, hours, zero;
    const char* expected;
  };
  // 3723 seconds are 1 hour, 2 minutes and 3 seconds. Leading zero fields are left out unless
  // their flag asks for them, 999 ms counts as no whole second, and negative time counts as zero.
  // The last row is 596523 * 3600 + 12 * 60 = 2147483520 seconds.
  const Case cases[] = {
      {3723000.0, false, false, false, "01:02:03"},
      {65000.0, false, false, false, "01:05"},
      {5000.0, false, false, false, "05"},
      {0.0, false, false, false, ""},
      {0.0, false, false, true, "00"},
      {5000.0, true, false, false, "00:05"},
      {5000.0, false, true, false, "00:00:05"},
      {-7000.0, false, false, true, "00"},
      {999.0, false, false, false, ""},
      {1e300, false, false, false, "596523:12:00"},  // held at the largest whole-second count
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(kyStr::FormatDuration(c.ms, c.minutes, c.hours, c.zero), c.expected) << c.ms;
  }
}

TEST(StrFormat, GroupedNumbersGroupOnlyTheDigits) {
  struct Case {
    int n;
    const char* expected;
  };
  // The sign must not count as a digit, or -123 would come out as "-,123". INT_MIN is here because
  // its magnitude does not fit an int.
  const Case cases[] = {{0, "0"},           {999, "999"},           {1000, "1,000"},
                        {-123, "-123"},     {-1234, "-1,234"},      {123456, "123,456"},
                        {-123456, "-123,456"}, {INT_MAX, "2,147,483,647"}, {INT_MIN, "-2,147,483,648"}};
  for (const Case& c : cases) {
    EXPECT_STREQ(kyStr::FormatNumberGrouped(c.n), c.expected) << c.n;
  }
}

TEST(StrFormat, AppendColumnPadsToTheWidthOrAddsOneSpace) {
  kyStr s("[");
  // The width includes the indent: 2 spaces, 2 letters and 4 spaces of padding make 8. Text that
  // already reaches the width gets one space, so columns never run together.
  EXPECT_STREQ(s.AppendColumn(2, 8, "%s", "ab"), "[  ab    ");
  kyStr t;
  t.AppendColumn(1, 4, "%s", "toolong");
  EXPECT_STREQ(t.c_str(), " toolong ");
  kyStr u;
  u.AppendColumn(-3, -1, "%d", 7);
  EXPECT_STREQ(u.c_str(), "7 ");
  kyStr v;
  std::string wide(3000, 'w');
  // The indent must give at least 128 leading spaces, and the whole column is cut to 1023
  // characters.
  v.AppendColumn(500, 0, "%s", wide.c_str());
  EXPECT_EQ(v.Length(), 1023);
  EXPECT_EQ(std::string(v.c_str(), 128), std::string(128, ' '));
}

TEST(StrFormat, HexText) {
  const unsigned char bytes[] = {0x00, 0x0A, 0x1F, 0xFF};
  kyStr s("x");
  s.BytesToHex(bytes, 4);
  EXPECT_STREQ(s.c_str(), "x000A1FFF");

  // The third byte is a guard: decoding two bytes must leave it at 0xEE.
  unsigned char out[3] = {0xEE, 0xEE, 0xEE};
  EXPECT_TRUE(kyStr::HexToBytes("0A1F", out, 2));
  EXPECT_EQ(out[0], 10);
  EXPECT_EQ(out[1], 31);
  EXPECT_EQ(out[2], 0xEE);
  EXPECT_FALSE(kyStr::HexToBytes("0A1F", out, 3));
  EXPECT_TRUE(kyStr::HexToBytes("ff", out, 1));
  EXPECT_EQ(out[0], 0xFF);
  unsigned char keep[2] = {1, 2};
  // The first pair of digits is valid and the second is not, yet keep[0] must stay 1: a failed
  // call leaves the output untouched.
  EXPECT_FALSE(kyStr::HexToBytes("0AZZ", keep, 2));
  EXPECT_EQ(keep[0], 1);
  EXPECT_EQ(keep[1], 2);
}
