// The library's own wide formatter: walks the format, writes text conversions itself and hands
// each number to the narrow C formatter, whose digits are ASCII in every locale the program runs.
#include "corelib/text/WFormat.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

namespace {

// A width or precision past this is taken for a malformed format rather than written out.
constexpr int MAX_FIELD = 1000000;

// Stands in for a byte that cannot be decoded and, where kyWChar has 16 bits, for a character
// above U+FFFF.
constexpr uint32_t REPLACEMENT = 0xFFFD;

// Writes into the caller's buffer while counting what the whole text needs.
class Output {
public:
  // With a null dest or a size of 0 nothing is stored and the object only counts.
  Output(kyWChar* dest, int size) : dest(dest), size(size) {}

  void Put(uint32_t c) {
    if (sizeof(kyWChar) == 2 && c > 0xFFFF) {
      c = REPLACEMENT;
    }
    // The last place is kept for the terminator while count goes on. With size 4, "abcde" stores
    // "abc", Finish puts the zero at index 3 and returns 5.
    if (dest && count < static_cast<long long>(size) - 1) {
      dest[count] = static_cast<kyWChar>(c);
    }
    count++;
  }
  // A negative n writes nothing, so callers can pass width minus length unchecked, even when the
  // width is the -1 of "none given".
  void Pad(long long n) {
    for (; n > 0; n--) {
      Put(' ');
    }
  }
  int Finish() {
    if (dest && size > 0) {
      dest[count < size ? count : size - 1] = 0;
    }
    // Many wide fields can add up to more than an int holds; the result is then held at the
    // largest int.
    return count > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(count);
  }

private:
  kyWChar* dest;
  int size;
  long long count = 0;
};

// One UTF-8 sequence of text at p: its character and length (1 for a byte that starts none).
uint32_t DecodeUTF8(const unsigned char* p, int& used) {
  const unsigned c = p[0];
  // The number of bytes that must follow, from the lead byte's top bits; -1 for a byte that cannot
  // start a sequence.
  const int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
  used = 1;
  if (extra == 0) {
    return c;
  }
  if (extra < 0) {
    return REPLACEMENT;
  }
  uint32_t value = extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
  for (int i = 1; i <= extra; i++) {
    // The text's terminating zero fails this test too, so a sequence cut short is never read past
    // the end. used is still 1, so the next byte is looked at afresh.
    if ((p[i] & 0xC0) != 0x80) {
      return REPLACEMENT;
    }
    // E2 82 AC goes 0x2, 0x82, 0x20AC.
    value = (value << 6) | (p[i] & 0x3F);
  }
  used = extra + 1;
  return value;
}

// One conversion's fields. -1 means not given, which for precision differs from 0: "%.0s" writes
// no text, "%s" all of it.
struct Spec {
  bool left = false;
  std::string flags;  // as written, for the numbers
  int width = -1;
  int precision = -1;
};

// Characters of a text field: narrow UTF-8 or wide, at most precision of them.
template <class C>
long long FieldLength(const C* text, int precision) {
  long long n = 0;
  for (int i = 0; text[i] && (precision < 0 || n < precision);) {
    int used = 1;
    // Precision counts characters, not bytes: "%.2s" of C3 A9 C3 A9 21 takes the first four bytes.
    // Wide text advances one element at a time.
    if (sizeof(C) == 1) {
      DecodeUTF8(reinterpret_cast<const unsigned char*>(text + i), used);
    }
    i += used;
    n++;
  }
  return n;
}

template <class C>
void PutText(Output& out, const Spec& spec, const C* text) {
  static const char nullText[] = "(null)";
  if (!text) {
    // The replacement goes through the same path, so width and precision apply to it: "%.3s" of a
    // null pointer gives "(nu".
    PutText(out, spec, nullText);
    return;
  }
  // The length is needed before the first character is written, because right-aligned text is
  // padded in front. The loop below decodes the text again in the same steps.
  const long long n = FieldLength(text, spec.precision);
  if (!spec.left) {
    out.Pad(spec.width - n);
  }
  int i = 0;
  for (long long k = 0; k < n; k++) {
    int used = 1;
    uint32_t c;
    if (sizeof(C) == 1) {
      c = DecodeUTF8(reinterpret_cast<const unsigned char*>(text + i), used);
    } else {
      // Going through the unsigned type first keeps a signed character type from being
      // sign-extended.
      c = static_cast<uint32_t>(static_cast<std::make_unsigned_t<C>>(text[i]));
    }
    out.Put(c);
    i += used;
  }
  if (spec.left) {
    out.Pad(spec.width - n);
  }
}

void PutChar(Output& out, const Spec& spec, uint32_t c) {
  if (!spec.left) {
    out.Pad(spec.width - 1);
  }
  out.Put(c);
  if (spec.left) {
    out.Pad(spec.width - 1);
  }
}

// The narrow C formatter's text of one number, widened character by character.
template <class T>
void PutNumber(Output& out, const Spec& spec, const char* length, char conversion, T value) {
  // Rebuilds a narrow format from the parsed fields: "%-8.3d" becomes "%-8.3lld", with the length
  // replaced by the one matching value's type.
  std::string format = "%" + spec.flags;
  if (spec.width >= 0) {
    format += std::to_string(spec.width);
  }
  if (spec.precision >= 0) {
    format += "." + std::to_string(spec.precision);
  }
  format += length;
  format += conversion;
  char small[128];
  int n = std::snprintf(small, sizeof(small), format.c_str(), value);
  if (n < 0) {
    return;
  }
  const char* text = small;
  std::vector<char> large;
  // snprintf returns the length the whole text needs without its terminator, so 128 or more means
  // small was cut and the number is formatted again. "%.200f" of 0 needs 202 characters and a
  // buffer of 203.
  if (n >= static_cast<int>(sizeof(small))) {
    large.resize(static_cast<size_t>(n) + 1);
    std::snprintf(large.data(), large.size(), format.c_str(), value);
    text = large.data();
  }
  for (int i = 0; i < n; i++) {
    out.Put(static_cast<unsigned char>(text[i]));
  }
}

// The integer argument of a conversion with that length, read as its own type and widened.
template <bool isSigned>
std::conditional_t<isSigned, long long, unsigned long long> IntegerArgument(va_list* ap, const std::string& len) {
  typedef std::conditional_t<isSigned, int, unsigned> int_t;
  typedef std::conditional_t<isSigned, signed char, unsigned char> char_t;
  typedef std::conditional_t<isSigned, short, unsigned short> short_t;
  typedef std::conditional_t<isSigned, long, unsigned long> long_t;
  typedef std::conditional_t<isSigned, long long, unsigned long long> llong_t;
  typedef std::conditional_t<isSigned, intmax_t, uintmax_t> max_t;
  typedef std::conditional_t<isSigned, std::make_signed_t<size_t>, size_t> size_type;
  typedef std::conditional_t<isSigned, ptrdiff_t, std::make_unsigned_t<ptrdiff_t>> diff_t;
  // Arguments narrower than int arrive promoted to int, so they are read as int and then narrowed:
  // "%hhd" of 300 gives 44.
  if (len == "hh") {
    return static_cast<char_t>(va_arg(*ap, int_t));
  }
  if (len == "h") {
    return static_cast<short_t>(va_arg(*ap, int_t));
  }
  if (len == "l") {
    // Each length must be read as exactly its own type, or the arguments after it would be read
    // from the wrong place.
    return va_arg(*ap, long_t);
  }
  if (len == "ll") {
    return va_arg(*ap, llong_t);
  }
  if (len == "j") {
    return va_arg(*ap, max_t);
  }
  if (len == "z") {
    return va_arg(*ap, size_type);
  }
  if (len == "t") {
    return va_arg(*ap, diff_t);
  }
  return va_arg(*ap, int_t);
}

bool IsDigit(uint32_t c) { return c >= '0' && c <= '9'; }

// Reads a decimal field; false past MAX_FIELD.
bool ReadNumber(const kyWChar*& p, int& value) {
  long long v = 0;
  while (IsDigit(static_cast<uint32_t>(*p))) {
    v = v * 10 + (static_cast<uint32_t>(*p) - '0');
    // Checked after each digit, so v cannot overflow however long the digits run.
    if (v > MAX_FIELD) {
      return false;
    }
    p++;
  }
  // With no digits the value is 0, which is what a lone '.' in "%.f" means.
  value = static_cast<int>(v);
  return true;
}

}  // namespace

int kyWFormatV(kyWChar* dest, int size, const kyWChar* fmt, va_list args) {
  Output out(dest, size);
  if (!fmt) {
    out.Finish();
    return -1;
  }
  va_list ap;
  // Works on a copy, which leaves the caller's list where it was. It also gives a real va_list
  // object to take the address of: where va_list is an array type, a parameter of that type is
  // only a pointer.
  va_copy(ap, args);
  int result = 0;
  const kyWChar* p = fmt;
  while (*p) {
    if (*p != '%') {
      out.Put(static_cast<uint32_t>(*p++));
      continue;
    }
    p++;
    if (*p == '%') {
      out.Put('%');
      p++;
      continue;
    }
    Spec spec;
    for (;; p++) {
      const uint32_t c = static_cast<uint32_t>(*p);
      if (c == '-') {
        spec.left = true;
      } else if (c != '+' && c != ' ' && c != '#' && c != '0' && c != '\'') {
        break;
      }
      // '-' is kept here as well as in spec.left: text and characters use left, numbers get the
      // flags as written.
      spec.flags += static_cast<char>(c);
    }
    bool ok = true;
    if (*p == '*') {
      p++;
      spec.width = va_arg(ap, int);
      // A negative width from an argument means left-aligned, so -12 becomes '-' and 12. Values
      // below -MAX_FIELD are not negated, which would overflow for the smallest int, but set to a
      // width that is refused below.
      if (spec.width < 0) {
        spec.left = true;
        spec.flags += '-';
        spec.width = spec.width < -MAX_FIELD ? MAX_FIELD + 1 : -spec.width;
      }
    } else if (IsDigit(static_cast<uint32_t>(*p))) {
      ok = ReadNumber(p, spec.width);
    }
    if (ok && *p == '.') {
      p++;
      if (*p == '*') {
        p++;
        spec.precision = va_arg(ap, int);
        if (spec.precision < 0) {
          spec.precision = -1;  // as if none were given
        }
      } else {
        spec.precision = 0;
        ok = ReadNumber(p, spec.precision);
      }
    }
    // Widths and precisions taken from arguments did not pass through ReadNumber, so the limit is
    // applied here.
    ok = ok && spec.width <= MAX_FIELD && spec.precision <= MAX_FIELD;
    // Length: hh, h, l, ll, L, j, z, t.
    char length[3] = {0, 0, 0};
    if (ok) {
      const uint32_t c = static_cast<uint32_t>(*p);
      if (c == 'h' || c == 'l') {
        length[0] = static_cast<char>(c);
        p++;
        if (static_cast<uint32_t>(*p) == c) {
          length[1] = static_cast<char>(c);
          p++;
        }
      } else if (c == 'L' || c == 'j' || c == 'z' || c == 't') {
        length[0] = static_cast<char>(c);
        p++;
      }
    }
    const std::string len(length);
    // 0 sends a malformed field to the default case, the same way as a format that ends early.
    const uint32_t conversion = ok ? static_cast<uint32_t>(*p) : 0;
    switch (conversion) {
      case 'd':
      case 'i':
        PutNumber(out, spec, "ll", static_cast<char>(conversion), IntegerArgument<true>(&ap, len));
        break;
      case 'u':
      case 'o':
      case 'x':
      case 'X':
        // Widening happens after the argument was read as its own unsigned type, so "%x" of -1
        // gives eight f digits with a 32-bit int, not sixteen.
        PutNumber(out, spec, "ll", static_cast<char>(conversion), IntegerArgument<false>(&ap, len));
        break;
      case 'f':
      case 'F':
      case 'e':
      case 'E':
      case 'g':
      case 'G':
      case 'a':
      case 'A':
        if (len == "L") {
          PutNumber(out, spec, "L", static_cast<char>(conversion), va_arg(ap, long double));
        } else {
          PutNumber(out, spec, "", static_cast<char>(conversion), va_arg(ap, double));
        }
        break;
      case 'p':
        PutNumber(out, spec, "", 'p', va_arg(ap, void*));
        break;
      case 'c':
        if (len == "l") {
          PutChar(out, spec, static_cast<uint32_t>(static_cast<kyWChar>(va_arg(ap, unsigned))));
        } else {
          // The byte becomes a character of the same value and is not decoded as UTF-8.
          PutChar(out, spec, static_cast<unsigned char>(va_arg(ap, int)));
        }
        break;
      case 's':
        if (len == "l") {
          PutText(out, spec, va_arg(ap, const kyWChar*));
        } else {
          PutText(out, spec, va_arg(ap, const char*));
        }
        break;
      default:
        // "%n", an unknown conversion or a format that ends inside a conversion.
        result = -1;
        break;
    }
    // Leaves before p++, which would step over the terminator when the format ended inside a
    // conversion.
    if (result < 0) {
      break;
    }
    p++;
  }
  va_end(ap);
  // Runs after a failure too, so dest is terminated behind whatever was written before it.
  const int written = out.Finish();
  return result < 0 ? -1 : written;
}

int kyWFormat(kyWChar* dest, int size, const kyWChar* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  const int r = kyWFormatV(dest, size, fmt, args);
  va_end(args);
  return r;
}
