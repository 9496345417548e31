// kyStr's printf-style formatting, the rotating temporary buffers, float text, units, durations,
// grouped numbers, columns and hexadecimal text.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "corelib/Lib.h"
#include "corelib/text/Str.h"
#include "corelib/text/StrTempBuffers.h"

namespace {

// Formatting here meets in one bounded routine, FormatBoundedV, which cuts text at the buffer's
// end and reports the cut as -1. Member functions such as Format and AppendColumn change the
// string itself. FormatTemp, va, the float writers and FormatDuration instead return pointers into
// rotating buffers, which later calls overwrite, so a result kept for longer has to be copied.
// FormatTemp, va and FormatDuration draw on one set, while float arrays and WriteFloatString have
// a set each. The sets belong to a thread, except in a tool build, where one static set serves the
// whole process.
KY_PER_THREAD kyStrTempBuffers formatTempBuffers;
KY_PER_THREAD kyStrTempBuffers floatArrayBuffers;
KY_PER_THREAD kyStrTempBuffers writeFloatBuffers;

// Appends into a fixed buffer, never past its end; remembers whether anything was cut.
struct BoundedWriter {
  // The storage belongs to the caller and must hold at least one byte, because the constructor
  // writes a terminator at once.
  char* out;
  int size;
  int pos = 0;
  bool cut = false;
  BoundedWriter(char* o, int s) : out(o), size(s) { out[0] = '\0'; }
  void Put(char c) {
    // One byte is kept back for the terminator, so a buffer of 8 takes 7 characters. Once full,
    // pos no longer moves and later characters are dropped too.
    if (pos < size - 1) {
      out[pos++] = c;
      out[pos] = '\0';
    } else {
      cut = true;
    }
  }
  void Put(const char* s) {
    for (; *s; s++) {
      Put(*s);
    }
  }
};

const char* const unitNames[2][4] = {{"B", "KB", "MB", "GB"}, {"B/s", "KB/s", "MB/s", "GB/s"}};

}  // namespace

char* kyStr::FormatTemp(const char* fmt, ...) {
  char* buffer = formatTempBuffers.Next();
  va_list args;
  va_start(args, fmt);
  FormatBoundedV(buffer, TEMP_BUFFER_SIZE, fmt, args);
  va_end(args);
  return buffer;
}

// Shares its rotation with FormatTemp and FormatDuration: the fourth later call to any of them
// reuses this buffer. A cut is not reported, since the -1 is dropped here.
char* va(const char* fmt, ...) {
  char* buffer = formatTempBuffers.Next();
  va_list args;
  va_start(args, fmt);
  kyStr::FormatBoundedV(buffer, kyStr::TEMP_BUFFER_SIZE, fmt, args);
  va_end(args);
  return buffer;
}

int kyStr::FormatBounded(char* buffer, int size, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  int l = FormatBoundedV(buffer, size, fmt, args);
  va_end(args);
  return l;
}

// Returns the length written, or -1 for a missing buffer, a failed conversion or cut text. With
// size 4, "abc" returns 3, while "abcd" leaves "abc" in the buffer and returns -1.
int kyStr::FormatBoundedV(char* buffer, int size, const char* fmt, va_list args) {
  if (!buffer || size < 1) {
    return -1;
  }
  int l = std::vsnprintf(buffer, static_cast<size_t>(size), fmt, args);
  buffer[size - 1] = '\0';
  if (l < 0) {
    buffer[0] = '\0';
    return -1;
  }
  // vsnprintf returns the length the whole text would have had, so a value equal to size already
  // means that the last character was lost to the terminator.
  return l >= size ? -1 : l;
}

int kyStr::Format(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  int l = FormatV(fmt, args);
  va_end(args);
  return l;
}

int kyStr::FormatV(const char* fmt, va_list args) {
  char buffer[FORMAT_BUFFER_SIZE];
  int l = FormatBoundedV(buffer, sizeof(buffer), fmt, args);
  // The text is built in a local buffer first, so arguments may point into this string. Cut text
  // is still assigned; only the -1 tells the caller.
  Assign(buffer);
  return l;
}

// ---------------------------------------------------------------------------------------------
// Numbers

const char* kyStr::FloatArrayToString(const float* values, int count, int precision) {
  char* buffer = floatArrayBuffers.Next();
  if (precision < 0) {
    precision = 0;
  }
  // The limit keeps the longest float, 39 digits before the point and 60 after it, well inside
  // number.
  if (precision > 60) {
    precision = 60;
  }
  BoundedWriter w(buffer, TEMP_BUFFER_SIZE);
  for (int i = 0; i < count && !w.cut; i++) {
    char number[512];
    std::snprintf(number, sizeof(number), "%.*f", precision, static_cast<double>(values[i]));
    // Zeros are trimmed only when there is a decimal point to stop at; with precision 0, "100"
    // would otherwise shrink to "1". At precision 2, 1.5 goes from "1.50" to "1.5" and 2 from
    // "2.00" to "2".
    if (precision > 0) {
      int l = static_cast<int>(std::strlen(number));
      while (l > 0 && number[l - 1] == '0') {
        number[--l] = '\0';
      }
      if (l > 0 && number[l - 1] == '.') {
        number[--l] = '\0';
      }
    }
    if (i > 0) {
      w.Put(' ');
    }
    w.Put(number);
  }
  return buffer;
}

const char* ColorToString(const float (&color)[3], int precision) {
  return kyStr::FloatArrayToString(color, 3, precision);
}

const char* ColorToString(const float (&color)[4], int precision) {
  return kyStr::FloatArrayToString(color, 4, precision);
}

const char* kyStr::WriteFloatString(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  const char* result = WriteFloatStringV(fmt, args);
  va_end(args);
  return result;
}

const char* kyStr::WriteFloatStringV(const char* fmt, va_list argsIn) {
  char* buffer = writeFloatBuffers.Next();
  BoundedWriter w(buffer, TEMP_BUFFER_SIZE);
  va_list args;
  // Arguments are read from a copy, so the caller's list stays where it was and the caller still
  // ends it.
  va_copy(args, argsIn);
  while (*fmt) {
    char c = *fmt;
    if (c == '\\') {
      char e = fmt[1];
      switch (e) {
        case '\\': w.Put('\\'); break;
        case 'n': w.Put('\n'); break;
        case 't': w.Put('\t'); break;
        case 'v': w.Put('\v'); break;
        default:
          va_end(args);
          kyLib::Error("FS_WriteFloatString: unknown escape character '%c'", e);
      }
      fmt += 2;
      continue;
    }
    if (c != '%') {
      w.Put(c);
      fmt++;
      continue;
    }
    // The conversion text: '%', flags, width and precision, and the deciding character.
    char conversion[64];
    int n = 0;
    conversion[n++] = *fmt++;
    // The test for the terminator must come first, because strchr also finds the '\0' that ends
    // its own list. The bound on n leaves two places for the deciding character and the
    // terminator. '*' and length letters such as 'l' are not in the list, so they become the
    // deciding character and end in the error case.
    while (*fmt && (std::strchr("0123456789.-+#", *fmt) != nullptr) && n < static_cast<int>(sizeof(conversion)) - 2) {
      conversion[n++] = *fmt++;
    }
    char kind = *fmt;
    conversion[n++] = kind;
    conversion[n] = '\0';
    if (kind) {
      fmt++;
    }
    char text[1024];
    switch (kind) {
      case '%':
        w.Put('%');
        break;
      case 'e':
      case 'E':
      case 'f':
      case 'g':
      case 'G': {
        double value = va_arg(args, double);
        // n is 2 when nothing stood between '%' and the letter. A float with flags, width or
        // precision goes to snprintf as written; a bare one takes the trimmed form below,
        // whichever of the five letters was used.
        if (n > 2) {
          std::snprintf(text, sizeof(text), conversion, value);
        } else {
          std::snprintf(text, sizeof(text), "%1.10f", value);
          int l = static_cast<int>(std::strlen(text));
          // Ten decimals are printed and then trimmed: 0.5 becomes "0.5000000000" and then "0.5".
          // For 100 the zeros stop at the point, which goes next, leaving "100".
          while (l > 0 && text[l - 1] == '0') {
            text[--l] = '\0';
          }
          while (l > 0 && text[l - 1] == '.') {
            text[--l] = '\0';
          }
        }
        w.Put(text);
        break;
      }
      case 'd':
      case 'i':
      case 'o':
      case 'u':
      case 'x':
      case 'X':
        std::snprintf(text, sizeof(text), conversion, va_arg(args, int));
        w.Put(text);
        break;
      case 's': {
        const char* s = va_arg(args, const char*);
        // Text with a width or precision passes through the local array and is held to 1023
        // characters; a bare %s goes straight to the writer and is limited only by the result
        // buffer.
        if (n > 2) {
          std::snprintf(text, sizeof(text), conversion, s ? s : "(null)");
          w.Put(text);
        } else {
          w.Put(s ? s : "(null)");
        }
        break;
      }
      case 'c':
        w.Put(static_cast<char>(va_arg(args, int)));
        break;
      default:
        va_end(args);
        kyLib::Error("FS_WriteFloatString: invalid format %s", conversion);
    }
  }
  va_end(args);
  return buffer;
}

// ---------------------------------------------------------------------------------------------
// Units, durations, grouping, columns

int kyStr::FormatBestUnit(const char* fmt, float value, kyStrMeasure measure) {
  int unit = 0;
  // The comparisons are strict, so exactly 1024 is still shown in unit 0, while 1536 gives unit 1
  // and the number 1.5. Negative values also stay in unit 0. The returned unit can be passed to
  // FormatInUnit to show a related value on the same scale.
  if (value > 1073741824.0f) {
    unit = 3;
  } else if (value > 1048576.0f) {
    unit = 2;
  } else if (value > 1024.0f) {
    unit = 1;
  }
  FormatInUnit(fmt, value, unit, measure);
  return unit;
}

void kyStr::FormatInUnit(const char* fmt, float value, int unit, kyStrMeasure measure) {
  if (unit < 0) {
    unit = 0;
  } else if (unit > 3) {
    unit = 3;
  }
  int m = measure == MEASURE_BANDWIDTH ? 1 : 0;
  float divisor = 1.0f;
  for (int i = 0; i < unit; i++) {
    divisor *= 1024.0f;
  }
  // fmt must take exactly one floating-point argument. Format replaces the old content, so the
  // unit name has to be appended after it.
  Format(fmt, static_cast<double>(value / divisor));
  Append(' ');
  Append(unitNames[m][unit]);
}

const char* kyStr::FormatDuration(double milliseconds, bool alwaysMinutes, bool alwaysHours, bool showZero) {
  // Written as a negated comparison so that NaN becomes zero along with the negative values.
  if (!(milliseconds > 0.0)) {
    milliseconds = 0.0;
  }
  // Fractions of a second are dropped: 3725000 ms gives 3725 seconds, which splits into 1, 2 and 5
  // and prints as "01:02:05".
  float secondsF = static_cast<float>(milliseconds * 0.001);
  // Keep the conversion inside int's range.
  int total = secondsF >= 2147483520.0f ? 2147483520 : static_cast<int>(secondsF);
  int hours = total / 3600;
  int minutes = (total / 60) % 60;
  int seconds = total % 60;
  // This comes before the always flags, so anything under one second gives an empty text unless
  // showZero is set, even with alwaysHours.
  if (total == 0 && !showZero) {
    char* buffer = FormatTemp("%s", "");
    return buffer;
  }
  if (hours != 0 || alwaysHours) {
    return FormatTemp("%02i:%02i:%02i", hours, minutes, seconds);
  }
  if (minutes != 0 || alwaysMinutes) {
    return FormatTemp("%02i:%02i", minutes, seconds);
  }
  return FormatTemp("%02i", seconds);
}

const char* kyStr::FormatNumberGrouped(int number) {
  // There is a single buffer per thread and no rotation, so the next call on the thread overwrites
  // the previous result.
  thread_local char grouped[32];
  char digits[16];
  // Widened before the sign is changed, because the smallest int has no positive counterpart in
  // int.
  long long value = number;
  bool negative = value < 0;
  std::snprintf(digits, sizeof(digits), "%lld", negative ? -value : value);
  int l = static_cast<int>(std::strlen(digits));
  int out = 0;
  if (negative) {
    grouped[out++] = '-';
  }
  // Only the digits are grouped: the sign never gets a comma after it.
  for (int i = 0; i < l; i++) {
    // A comma goes in wherever the digits still to come are a multiple of three: for 1234567 that
    // is before i = 1 (six left) and i = 4 (three left), giving "1,234,567".
    if (i > 0 && (l - i) % 3 == 0) {
      grouped[out++] = ',';
    }
    grouped[out++] = digits[i];
  }
  grouped[out] = '\0';
  return grouped;
}

const char* kyStr::AppendColumn(int indent, int width, const char* fmt, ...) {
  constexpr int COLUMN_BUFFER = 1024;
  char buffer[COLUMN_BUFFER];
  if (indent < 0) {
    indent = 0;
  } else if (indent > 128) {
    indent = 128;
  }
  if (width < 0) {
    width = 0;
  } else if (width > COLUMN_BUFFER - 1) {
    width = COLUMN_BUFFER - 1;
  }
  // The indent is part of the column, so width counts from the start of the indent and not from
  // the text.
  std::memset(buffer, ' ', static_cast<size_t>(indent));
  va_list args;
  va_start(args, fmt);
  FormatBoundedV(buffer + indent, COLUMN_BUFFER - indent, fmt, args);
  va_end(args);
  int l = static_cast<int>(std::strlen(buffer));
  // Text that fits is padded to exactly width, and a text of just that length gets no space after
  // it. Longer text is not cut to the width but gets one space to part it from the next column:
  // with width 4, "ab" takes 4 characters and "abcdef" takes 7.
  if (width > 0 && l <= width) {
    std::memset(buffer + l, ' ', static_cast<size_t>(width - l));
    l = width;
  } else if (l < COLUMN_BUFFER - 1) {
    buffer[l++] = ' ';
  }
  buffer[l] = '\0';
  Append(buffer, l);
  return data;
}

void kyStr::BytesToHex(const unsigned char* bytes, int count) {
  static const char hexDigits[] = "0123456789ABCDEF";
  if (!bytes || count <= 0) {
    return;
  }
  // The digits are added after the present text, two for each byte and high half first, so 0x2F
  // adds "2F". The extra 1 is for the terminator.
  EnsureAlloced(length + 2 * count + 1);
  for (int i = 0; i < count; i++) {
    data[length++] = hexDigits[bytes[i] >> 4];
    data[length++] = hexDigits[bytes[i] & 15];
  }
  data[length] = '\0';
}

namespace {

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  return -1;
}

}  // namespace

bool kyStr::HexToBytes(const char* text, unsigned char* out, int size) {
  // The text must have exactly two digits for each byte. The product is taken in long long so a
  // large size cannot overflow, and an empty text with size 0 succeeds.
  if (!text || !out || size < 0 || static_cast<long long>(std::strlen(text)) != 2LL * size) {
    return false;
  }
  // Check every digit first so a bad one writes nothing.
  for (int i = 0; i < 2 * size; i++) {
    if (HexDigitValue(text[i]) < 0) {
      return false;
    }
  }
  for (int i = 0; i < size; i++) {
    out[i] = static_cast<unsigned char>(HexDigitValue(text[2 * i]) << 4 | HexDigitValue(text[2 * i + 1]));
  }
  return true;
}
