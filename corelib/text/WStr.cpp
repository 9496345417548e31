// kyWStr: storage, assignment, editing, the static wide-text helpers, UTF-8 conversion, formatting
// and the shared wide-string allocator.
#include "corelib/text/WStr.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#ifndef KY_TOOL_BUILD
#include <locale.h>

#include <cwctype>
#endif

#include "corelib/Lib.h"
#include "corelib/text/WFormat.h"
#include "corelib/text/WStrAllocator.h"

namespace {

// Constant-initialized to null, so a string built during static start-up can already test it.
// AllocText creates the allocator on first need. One pointer serves every heap text of this unit,
// with no record per string of where its block came from.
kyWStr::allocator_t* wideAllocator = nullptr;
// True while the allocator came in through SetStringAllocator. Such an allocator is never shut
// down or deleted here.
bool wideAllocatorAdopted = false;

// Frees an own allocator at exit if the library shutdown did not.
struct WideAllocatorCleanup {
  ~WideAllocatorCleanup() { kyWStr::ShutdownStringAllocator(); }
} wideAllocatorCleanup;

// n counts characters, not bytes, and must include the terminator.
kyWChar* AllocText(int n) {
  if (!wideAllocator) {
    kyWStr::InitStringAllocator();
  }
  kyWChar* text = wideAllocator->Alloc(n);
  if (!text) {
    kyLib::Error("kyWStr: no wide string memory for %d characters", n);
  }
  return text;
}

// With no allocator set, the free is skipped. That covers a static string destroyed after
// ShutdownStringAllocator has run.
void FreeText(kyWChar* text) {
  if (wideAllocator) {
    wideAllocator->Free(text);
  }
}

int Sign(long long d) { return d < 0 ? -1 : (d > 0 ? 1 : 0); }

// Folds ASCII letters alone and independently of the locale, so accented letters still compare as
// different in the CompareNoCase family.
kyWChar FoldCase(kyWChar c) { return (c >= 'A' && c <= 'Z') ? static_cast<kyWChar>(c + ('a' - 'A')) : c; }

bool IsSeparator(kyWChar c) { return c == '/' || c == '\\'; }

// The character's own traits: the C library's wide functions know only its 32-bit character.
typedef std::char_traits<kyWChar> traits;
// Scratch text for edits whose source must stay readable until the result is complete. Its memory
// comes from the standard library, not from the shared allocator.
typedef std::basic_string<kyWChar> text_t;

int WLength(const kyWChar* s) { return static_cast<int>(traits::length(s)); }

#ifdef KY_TOOL_BUILD
int FormatInto(kyWChar* dest, int size, const kyWChar* fmt, va_list args) { return kyWFormatV(dest, size, fmt, args); }

// The plug-ins' case-insensitive search folds the ASCII letters only, as the C locale does.
uint32_t UpperForFind(kyWChar c) { return (c >= 'a' && c <= 'z') ? static_cast<uint32_t>(c - ('a' - 'A')) : c; }
#else
// The standard wide formatter reads "%hs" through the locale's multibyte rules. The program sets no
// locale, which would refuse every byte above 127; a UTF-8 character type is selected on the calling
// thread for the call alone.
class Utf8Scope {
public:
  Utf8Scope() {
    // Created once, on the first formatting call, and kept for the life of the process. If the
    // locale can't be created, previous is 0 and the destructor restores nothing.
    static locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    previous = utf8 ? uselocale(utf8) : static_cast<locale_t>(0);
  }
  ~Utf8Scope() {
    if (previous) {
      uselocale(previous);
    }
  }

private:
  // The calling thread's locale before the switch, which may be the handle for the global locale.
  // Zero means no switch took place.
  locale_t previous;
};

// size must be at least 1, because the last element is written unconditionally. That write
// guarantees a terminator even when the standard function reports overflow with a negative result.
int FormatInto(kyWChar* dest, int size, const kyWChar* fmt, va_list args) {
  Utf8Scope utf8;
  int r = std::vswprintf(dest, static_cast<size_t>(size), fmt, args);
  dest[size - 1] = 0;
  return r;
}

// Utf8Scope is not active here, so the folding follows whatever character type the calling thread
// has at the time.
uint32_t UpperForFind(kyWChar c) { return static_cast<uint32_t>(std::towupper(static_cast<wint_t>(c))); }
#endif

// ColorForIndex and ColorForChar mask their index with 31, so the row count must stay 32, or the
// mask must change with it.
const uint8_t kPackedColors[32][4] = {
    {0, 0, 0, 255},       {255, 0, 0, 255},     {0, 255, 0, 255},     {255, 255, 0, 255},   {0, 0, 255, 255},
    {0, 255, 255, 255},   {255, 0, 255, 255},   {255, 255, 255, 255}, {127, 127, 127, 255}, {33, 33, 33, 255},
    {191, 191, 191, 255}, {4, 4, 4, 255},       {0, 127, 0, 255},     {127, 127, 0, 255},   {0, 0, 127, 255},
    {127, 0, 0, 255},     {127, 63, 0, 255},    {255, 153, 25, 255},  {0, 127, 127, 255},   {127, 0, 127, 255},
    {255, 127, 0, 255},   {127, 0, 255, 255},   {51, 153, 204, 255},  {204, 255, 204, 255}, {0, 102, 51, 255},
    {255, 0, 51, 255},    {178, 25, 25, 255},   {153, 51, 0, 255},    {204, 153, 51, 255},  {153, 153, 51, 255},
    {255, 255, 191, 255}, {255, 255, 127, 255},
};

// Shared by all threads. The atomic counter hands out buffers in turn without a lock, but a text
// is overwritten once four further calls, from whichever threads, have been made.
kyWChar tempBuffers[4][kyWStr::TEMP_BUFFER_SIZE];
std::atomic<unsigned> tempIndex{0};

}  // namespace

// In field order: minutes not forced, hours not forced, zero shown. A time of 0 ms therefore reads
// "00".
const timeFormat_t kyWStr::defaultTimeFormat = {false, false, true};

// ---------------------------------------------------------------- storage

void kyWStr::FreeData() {
  if (data && data != inlineBuffer) {
    FreeText(data);
  }
  data = inlineBuffer;
  length = 0;
  allocated = INLINE_SIZE;
  inlineBuffer[0] = 0;
}

// Moves the text to a new heap block, even if the present capacity would do; EnsureAlloced makes
// that check. amount includes the terminator. With keepOld false the text is dropped and length
// becomes 0, so the caller must set both again.
void kyWStr::Reallocate(int amount, bool keepOld) {
  if (amount < 1) {
    amount = 1;
  }
  // Rounds up to the next multiple of 32: 21 gives 32, and 33 gives (33 + 31) / 32 * 32 = 64. The
  // sum is done in 64 bits so that an amount near the int limit can't overflow it.
  int rounded = static_cast<int>((static_cast<long long>(amount) + ALLOC_GRANULARITY - 1) / ALLOC_GRANULARITY *
                                 ALLOC_GRANULARITY);
  // Past a base block's size every growth takes a base block of its own and a copy: growing by half
  // the capacity there keeps the copies of a text built a character at a time few.
  constexpr int LARGE =
      (WSTR_ALLOC_BASE_BLOCK_SIZE - kyWStr::allocator_t::HEADER_SIZE) / static_cast<int>(sizeof(kyWChar));
  if (keepOld && rounded > LARGE) {
    // Half as much again, rounded to 32. With 3200 characters allocated and 3201 wanted, rounded
    // is 3232 but grown is 4800, so the next 1599 single appends need no new block.
    long long grown = (static_cast<long long>(allocated) + allocated / 2 + ALLOC_GRANULARITY - 1) / ALLOC_GRANULARITY *
                      ALLOC_GRANULARITY;
    // The larger size is a bonus, not a need: when it would exceed the allocator's block limit,
    // the plain rounded size is kept.
    if (grown > rounded && grown * static_cast<long long>(sizeof(kyWChar)) <= kyWStr::allocator_t::MAX_BLOCK_BYTES) {
      rounded = static_cast<int>(grown);
    }
  }
  kyWChar* newBuffer = AllocText(rounded);
  if (keepOld) {
    // The old text must be copied before its block is freed below. length excludes the terminator,
    // which is written separately.
    traits::copy(newBuffer, data, static_cast<size_t>(length));
    newBuffer[length] = 0;
  } else {
    newBuffer[0] = 0;
    length = 0;
  }
  if (data != inlineBuffer) {
    FreeText(data);
  }
  data = newBuffer;
  allocated = rounded;
}

// ---------------------------------------------------------------- assignment and appending

void kyWStr::Assign(const kyWChar* text) {
  // The capacity is kept, so a string that is emptied and refilled doesn't allocate again.
  if (!text) {
    data[0] = 0;
    length = 0;
    return;
  }
  if (text == data) {
    return;
  }
  // The upper bound includes the terminator's position: assigning data + length is still an
  // assignment from within and gives an empty string. Reallocating in this case would free the
  // source.
  if (text < data || text > data + length) {
    int n = WLength(text) + 1;
    if (n > allocated) {
      Reallocate(n, false);
    }
    traits::copy(data, text, static_cast<size_t>(n));
    length = n - 1;
    return;
  }
  // Inside the own text: copy forward in place.
  int i = 0;
  // Each source character lies ahead of its target, so nothing is overwritten before it is read.
  // For "abcdef" with text at data + 2, the result is "cdef" and length becomes 6 - 2 = 4.
  while ((data[i] = text[i]) != 0) {
    i++;
  }
  length -= static_cast<int>(text - data);
}

kyWStr& kyWStr::operator=(const kyWStr& text) {
  if (this == &text) {
    return *this;
  }
  // The old content isn't needed, so it isn't copied when the block grows. The one extra character
  // is the terminator, which the copy below brings along.
  EnsureAlloced(text.length + 1, false);
  traits::copy(data, text.data, static_cast<size_t>(text.length) + 1);
  length = text.length;
  return *this;
}

void kyWStr::Append(const kyWChar* text) {
  if (!text) {
    return;
  }
  if (text >= data && text < data + allocated) {
    // Growing would free the text being appended.
    text_t copy(text);
    Append(copy.c_str());
    return;
  }
  int n = WLength(text);
  EnsureAlloced(length + n + 1, true);
  traits::copy(data + length, text, static_cast<size_t>(n) + 1);
  length += n;
}

void kyWStr::Append(kyWChar c) {
  // One place for the character and one for the terminator.
  EnsureAlloced(length + 2, true);
  data[length++] = c;
  data[length] = 0;
}

void kyWStr::AppendRepeated(int count, kyWChar c) {
  if (count <= 0) {
    return;
  }
  EnsureAlloced(length + count + 1, true);
  traits::assign(data + length, static_cast<size_t>(count), c);
  length += count;
  data[length] = 0;
}

int kyWStr::Format(const kyWChar* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  int r = FormatV(fmt, args);
  va_end(args);
  return r;
}

// Formats into a per-thread buffer first and assigns afterwards, so arguments may point into this
// string's own text. Formatting straight into data would overwrite them while they are being read.
int kyWStr::FormatV(const kyWChar* fmt, va_list args) {
  static thread_local kyWChar buffer[FORMAT_BUFFER_SIZE];
  // Gives Assign a terminated text even if the formatter fails before writing anything.
  buffer[0] = 0;
  int r = FormatInto(buffer, FORMAT_BUFFER_SIZE, fmt, args);
  Assign(buffer);
  // Covers both ways a formatter may report text that is too long: a negative result, or the
  // length it would have needed. The string keeps what was written in either case.
  if (r < 0 || r > FORMAT_BUFFER_SIZE - 1) {
    return -1;
  }
  return length;
}

// ---------------------------------------------------------------- editing

void kyWStr::Erase(int start, int count) {
  if (length == 0 || count == 0) {
    return;
  }
  if (start < 0) {
    start = 0;
  }
  if (start >= length) {
    return;
  }
  // -1 stands for everything from start on. Other negative counts change nothing.
  if (count == -1) {
    count = length - start;
  }
  if (count == length) {
    data[0] = 0;
    length = 0;
    return;
  }
  if (count < 0) {
    return;
  }
  if (count >= length - start) {
    // The exact rest, or a count reaching past the end: cut at start.
    data[start] = 0;
    length = start;
    return;
  }
  // The ranges overlap, so this must be a move and not a copy. The extra character carries the
  // terminator down.
  traits::move(data + start, data + start + count, static_cast<size_t>(length - start - count) + 1);
  length -= count;
}

void kyWStr::ReplaceChar(kyWChar oldChar, kyWChar newChar) {
  for (int i = 0; i < length; i++) {
    if (data[i] == oldChar) {
      data[i] = newChar;
    }
  }
}

int kyWStr::RemoveChar(kyWChar c, int start) {
  if (start < 0) {
    start = 0;
  }
  // Gather the removed characters at the end, keeping the order of the others.
  int out = start;
  for (int i = start; i < length; i++) {
    if (data[i] != c) {
      data[out++] = data[i];
    }
  }
  for (int i = out; i < length; i++) {
    data[i] = c;
  }
  int last = length - 1;
  while (last >= 1 && data[last] == c) {
    data[last] = 0;
    last--;
  }
  if (length > 0) {
    length = last + 1;
  }
  return length;
}

// Scans left to right without looking at inserted text again, and matches don't overlap: replacing
// "aa" by "b" in "aaa" gives "ba". The result is built apart, so both arguments may point into
// this string.
void kyWStr::Replace(const kyWChar* oldText, const kyWChar* newText) {
  if (!oldText || !oldText[0] || length == 0) {
    return;
  }
  if (!newText) {
    newText = KY_WTEXT("");
  }
  int oldLen = WLength(oldText);
  int newLen = WLength(newText);
  text_t result;
  int count = 0;
  for (int i = 0; i < length;) {
    if (i + oldLen <= length && traits::compare(data + i, oldText, static_cast<size_t>(oldLen)) == 0) {
      result.append(newText, static_cast<size_t>(newLen));
      i += oldLen;
      count++;
    } else {
      result += data[i++];
    }
  }
  // Without a match the string, its block and pointers into it stay as they were.
  if (count == 0) {
    return;
  }
  // result already holds the whole text, so the old content can be dropped. Both arguments are
  // finished with by now, which matters if they pointed into the old block.
  EnsureAlloced(static_cast<int>(result.size()) + 2, false);
  traits::copy(data, result.c_str(), result.size() + 1);
  length = WLength(data);
}

void kyWStr::ReplaceFirst(const kyWChar* oldText, const kyWChar* newText) {
  if (!oldText || !oldText[0] || length == 0) {
    return;
  }
  if (!newText) {
    newText = KY_WTEXT("");
  }
  int at = FindText(data, oldText, true, 0, -1);
  if (at < 0) {
    return;
  }
  int oldLen = WLength(oldText);
  text_t result(data, static_cast<size_t>(at));
  result += newText;
  // Appends the rest after the match, up to the terminator.
  result.append(data + at + oldLen);
  EnsureAlloced(static_cast<int>(result.size()) + 2, false);
  traits::copy(data, result.c_str(), result.size() + 1);
  length = WLength(data);
}

// Searches from the end and stops at a separator, so a dot in a directory name is left alone:
// "a.b/file" stays, while "file.tar.gz" becomes "file.tar".
void kyWStr::StripFileExtension() {
  for (int i = length - 1; i >= 0; i--) {
    if (data[i] == '.') {
      data[i] = 0;
      length = i;
      return;
    }
    if (IsSeparator(data[i])) {
      return;
    }
  }
}

// In a run of adjacent colour codes the last one alone has a visible effect, so the earlier ones
// are erased. "^1^2a" has codes at 0 and 2; erasing 2 characters at 0 leaves "^2a".
kyWStr& kyWStr::StripRedundantColors() {
  for (int i = 0; i < length;) {
    if (IsColor(data + i)) {
      int last = i;
      while (last + 2 < length && IsColor(data + last + 2)) {
        last += 2;
      }
      if (last > i) {
        Erase(i, last - i);
      }
      // Steps over the code that was kept, which now starts at i.
      i += 2;
    } else {
      i++;
    }
  }
  return *this;
}

// result must be a different string, because it is emptied before this one is read. Start and
// count are clamped to the text: from "abcdef", start 4 and n 10 give "ef".
const kyWChar* kyWStr::Mid(int start, int n, kyWStr& result) const {
  result.Empty();
  if (start < 0) {
    start = 0;
  }
  if (length == 0 || n <= 0 || start >= length) {
    return nullptr;
  }
  if (n > length - start) {
    n = length - start;
  }
  result.EnsureAlloced(n + 1, false);
  traits::copy(result.data, data + start, static_cast<size_t>(n));
  result.data[n] = 0;
  result.length = n;
  return result.c_str();
}

kyWStr kyWStr::Mid(int start, int n) const {
  kyWStr result;
  Mid(start, n, result);
  return result;
}

// ---------------------------------------------------------------- static helpers

int kyWStr::Compare(const kyWChar* a, const kyWChar* b) {
  for (;; a++, b++) {
    // Subtracting in 64 bits keeps the sign right for the whole range of a 32-bit character.
    long long d = static_cast<long long>(*a) - static_cast<long long>(*b);
    if (d) {
      return Sign(d);
    }
    if (!*a) {
      return 0;
    }
  }
}

// Texts that agree in their first n characters are equal; an n of zero or less gives 0 without
// reading either.
int kyWStr::CompareN(const kyWChar* a, const kyWChar* b, int n) {
  for (; n > 0; n--, a++, b++) {
    long long d = static_cast<long long>(*a) - static_cast<long long>(*b);
    if (d) {
      return Sign(d);
    }
    if (!*a) {
      return 0;
    }
  }
  return 0;
}

int kyWStr::CompareNoCase(const kyWChar* a, const kyWChar* b) {
  for (;; a++, b++) {
    long long d = static_cast<long long>(FoldCase(*a)) - static_cast<long long>(FoldCase(*b));
    if (d) {
      return Sign(d);
    }
    if (!*a) {
      return 0;
    }
  }
}

int kyWStr::CompareNoCaseN(const kyWChar* a, const kyWChar* b, int n) {
  for (; n > 0; n--, a++, b++) {
    long long d = static_cast<long long>(FoldCase(*a)) - static_cast<long long>(FoldCase(*b));
    if (d) {
      return Sign(d);
    }
    if (!*a) {
      return 0;
    }
  }
  return 0;
}

int kyWStr::CompareNoCaseNoColor(const kyWChar* a, const kyWChar* b) {
  for (;;) {
    // Codes are skipped before every comparison, including several in a row and those at the very
    // end, so "^1Ab" equals "a^2B^3".
    while (IsColor(a)) {
      a += 2;
    }
    while (IsColor(b)) {
      b += 2;
    }
    long long d = static_cast<long long>(FoldCase(*a)) - static_cast<long long>(FoldCase(*b));
    if (d) {
      return Sign(d);
    }
    if (!*a) {
      return 0;
    }
    a++;
    b++;
  }
}

// end is the last index examined, unlike in FindText, where it is one past the last usable
// character.
int kyWStr::FindChar(const kyWChar* s, kyWChar c, int start, int end) {
  int len = WLength(s);
  if (end == -1 || end > len - 1) {
    end = len - 1;
  }
  if (start < 0) {
    start = 0;
  }
  for (int i = start; i <= end; i++) {
    if (s[i] == c) {
      return i;
    }
  }
  return -1;
}

int kyWStr::FindText(const kyWChar* s, const kyWChar* text, bool caseSensitive, int start, int end) {
  int len = WLength(s);
  if (end == -1 || end > len) {
    end = len;
  }
  if (start < 0) {
    start = 0;
  }
  int l = WLength(text);
  // The whole match must end at or before end: with end 3 and a text of 3 characters, 0 is the one
  // possible index. This also keeps s[i + j] inside the string.
  for (int i = start; i <= end - l; i++) {
    int j = 0;
    if (caseSensitive) {
      while (j < l && s[i + j] == text[j]) {
        j++;
      }
    } else {
      while (j < l && UpperForFind(s[i + j]) == UpperForFind(text[j])) {
        j++;
      }
    }
    if (j == l) {
      return i;
    }
  }
  return -1;
}

// On a null source or a size below 1 it warns and leaves dest untouched. Otherwise dest is always
// terminated: with destSize 4, "abcdef" is cut to "abc".
void kyWStr::Copynz(kyWChar* dest, const kyWChar* src, int destSize) {
  if (!src) {
    kyLib::Warning("kyWStr::Copynz: NULL src");
    return;
  }
  if (destSize < 1) {
    kyLib::Warning("kyWStr::Copynz: destsize < 1");
    return;
  }
  // As the standard bounded copy: the rest of the destSize - 1 characters is filled with zeros.
  int i = 0;
  for (; i < destSize - 1 && src[i]; i++) {
    dest[i] = src[i];
  }
  for (; i < destSize; i++) {
    dest[i] = 0;
  }
}

void kyWStr::Append(kyWChar* dest, int size, const kyWChar* src) {
  // Measured within size: an overflowed buffer may have no terminator.
  int l = 0;
  while (l < size && dest[l]) {
    l++;
  }
  if (l >= size) {
    kyLib::Error("kyWStr::Append: already overflowed");
  }
  // What doesn't fit is cut. With size 8 and "abc" in dest, 5 places are left, enough for 4
  // characters and the terminator.
  Copynz(dest + l, src, size - l);
}

int kyWStr::FormatBounded(kyWChar* dest, int size, const kyWChar* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  int r = FormatBoundedV(dest, size, fmt, args);
  va_end(args);
  return r;
}

int kyWStr::FormatBoundedV(kyWChar* dest, int size, const kyWChar* fmt, va_list args) {
  if (size < 1) {
    return -1;
  }
  int r = FormatInto(dest, size, fmt, args);
  // A result equal to size is already too long, since the terminator needs a place as well.
  if (r < 0 || r >= size) {
    return -1;
  }
  return r;
}

// Gives no sign of failure or cutting. Copy the text if it must outlast the next few calls.
kyWChar* kyWStr::FormatTemp(const kyWChar* fmt, ...) {
  kyWChar* buffer = tempBuffers[tempIndex.fetch_add(1) & 3];
  va_list args;
  va_start(args, fmt);
  FormatInto(buffer, TEMP_BUFFER_SIZE, fmt, args);
  va_end(args);
  return buffer;
}

kyWChar* kyWStr::StripFilename(kyWChar* path) {
  int len = WLength(path);
  if (len == 0) {
    return path;
  }
  if (len == 1) {
    path[0] = 0;
    return path;
  }
  if (IsSeparator(path[len - 1])) {
    path[len - 1] = 0;
    return path;
  }
  int i = len - 1;
  // Stops at index 0 whether or not a separator is there, so "/c" and "c" both end up empty, while
  // "a/b/c.txt" is cut at 3 to "a/b".
  while (i >= 1 && !IsSeparator(path[i])) {
    i--;
  }
  path[i >= 1 ? i : 0] = 0;
  return path;
}

// Works in place: out never gets ahead of in, so no character is lost before it is read. A code
// needs a non-zero second character, so skipping two can't jump over the terminator.
kyWChar* kyWStr::RemoveColors(kyWChar* s) {
  kyWChar* out = s;
  for (const kyWChar* in = s; *in;) {
    if (IsColor(in)) {
      in += 2;
    } else {
      *out++ = *in++;
    }
  }
  *out = 0;
  return s;
}

int kyWStr::LengthWithoutColors(const kyWChar* s) {
  if (!s) {
    return 0;
  }
  int n = 0;
  while (*s) {
    if (IsColor(s)) {
      s += 2;
    } else {
      s++;
      n++;
    }
  }
  return n;
}

const kyWChar* kyWStr::MillisecondsToText(double ms, const timeFormat_t& fmt) {
  float secondsF = static_cast<float>(ms) * 0.001f;
  // Fractions are dropped, not rounded, so 1999 ms counts as 1 second. Negative times count as 0.
  int seconds = secondsF < 0.0f ? 0 : static_cast<int>(secondsF);
  if (seconds == 0 && !fmt.showZero) {
    return FormatTemp(KY_WTEXT(""));
  }
  // Hours and minutes must be taken before seconds is reduced to its remainder. 3725000 ms is 3725
  // seconds: 1 hour, 2 minutes and 5 seconds, shown as "01:02:05". The pointer returned is one of
  // FormatTemp's buffers.
  int hours = seconds / 3600;
  int minutes = (seconds / 60) % 60;
  seconds %= 60;
  if (hours || fmt.forceHours) {
    return FormatTemp(KY_WTEXT("%02i:%02i:%02i"), hours, minutes, seconds);
  }
  if (minutes || fmt.forceMinutes) {
    return FormatTemp(KY_WTEXT("%02i:%02i"), minutes, seconds);
  }
  return FormatTemp(KY_WTEXT("%02i"), seconds);
}

const uint8_t* kyWStr::ColorForIndex(int i) { return kPackedColors[i & 31]; }

// The mask wraps characters outside the 32 from '0' on: '1' gives row 1, 'P' gives 32 & 31 = 0,
// and '/' gives -1 & 31 = 31.
const uint8_t* kyWStr::ColorForChar(int c) { return kPackedColors[(c - '0') & 31]; }

// ---------------------------------------------------------------- UTF-8

void kyWStr::FromUTF8(const char* text, kyWStr& out) {
  out.Empty();
  if (!text) {
    return;
  }
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  while (*p) {
    unsigned c = *p;
    // The leading bits of the first byte tell how many bytes follow; -1 marks a byte that can't
    // begin a sequence.
    int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    unsigned value = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
    int i = 1;
    for (; extra > 0 && i <= extra; i++) {
      // The terminating zero isn't a continuation byte either, so a sequence cut off by the end of
      // the text stops here and nothing past it is read.
      if ((p[i] & 0xC0) != 0x80) {
        break;
      }
      // Each following byte adds 6 bits. For C3 A9, value starts as 3 and becomes (3 << 6) | 0x29
      // = 0xE9.
      value = (value << 6) | (p[i] & 0x3F);
    }
    // i still at or below extra means the loop broke off early. One byte alone is consumed, so a
    // valid character right after a broken sequence is still decoded.
    if (extra < 0 || i <= extra) {
      out.Append(static_cast<kyWChar>(0xFFFD));  // a byte that starts no complete sequence
      p++;
      continue;
    }
    // A 16-bit character can't hold the value, so the replacement character takes its place
    // instead of a pair of units.
    if (sizeof(kyWChar) == 2 && value > 0xFFFF) {
      value = 0xFFFD;
    }
    out.Append(static_cast<kyWChar>(value));
    p += extra + 1;
  }
}

void kyWStr::ToUTF8(const kyWChar* text, kyStr& out) {
  out = "";
  if (!text) {
    return;
  }
  for (; *text; text++) {
    // The unsigned conversion turns a negative character into a huge value, which the range test
    // below also catches.
    uint32_t c = static_cast<uint32_t>(*text);
    if (c > 0x10FFFF) {
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out.Append(static_cast<char>(c));
    } else if (c < 0x800) {
      out.Append(static_cast<char>(0xC0 | (c >> 6)));
      out.Append(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      // Three bytes carry 4, 6 and 6 bits: 0x20AC becomes E2 82 AC.
      out.Append(static_cast<char>(0xE0 | (c >> 12)));
      out.Append(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.Append(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.Append(static_cast<char>(0xF0 | (c >> 18)));
      out.Append(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.Append(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.Append(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
}

// ---------------------------------------------------------------- the shared allocator

void kyWStr::InitStringAllocator() {
  if (wideAllocator) {
    return;
  }
  wideAllocator = new allocator_t;
  wideAllocator->Init();
  // The flag may still be set if a null allocator was adopted earlier. Left set, it would keep
  // this new allocator from ever being shut down.
  wideAllocatorAdopted = false;
}

// Null until the first heap text or an explicit InitStringAllocator, and again after shutdown.
kyWStr::allocator_t* kyWStr::GetStringAllocator() { return wideAllocator; }

bool kyWStr::AdoptToolStringAllocator(kyToolWStrAllocator* allocator) {
#ifdef KY_TOOL_BUILD
  SetStringAllocator(allocator);
  return true;
#else
  (void)allocator;
  return false;
#endif
}

// Call this before strings hold heap text: FreeText passes each block to whichever allocator is
// current, so blocks from the previous one would go to the wrong owner. The caller keeps ownership
// of the allocator passed in and must keep it alive while strings use it.
void kyWStr::SetStringAllocator(allocator_t* allocator) {
  if (wideAllocator && !wideAllocatorAdopted) {
    wideAllocator->Shutdown();
    delete wideAllocator;
  }
  wideAllocator = allocator;
  wideAllocatorAdopted = true;
}

bool kyWStr::IsStringAllocatorAdopted() { return wideAllocatorAdopted; }

void kyWStr::ShutdownStringAllocator() {
  // A second call, such as the one at exit after the library has shut down, finds null and does
  // nothing. An adopted allocator stays in place for its owner.
  if (!wideAllocator || wideAllocatorAdopted) {
    return;
  }
  allocator_t* a = wideAllocator;
  // Cleared before the allocator goes, so FreeText never sees a pointer to a deleted one.
  wideAllocator = nullptr;
  a->Shutdown();
  delete a;
}

void kyWStr::PurgeMemory() {
  if (wideAllocator) {
    wideAllocator->ReleaseEmptyBaseBlocks();
  }
}

void kyWStr::ShowMemoryUsage() {
  int base = 0, freeBytes = 0, freeBlocks = 0, empty = 0;
  if (wideAllocator) {
    base = wideAllocator->GetBaseBlockMemory();
    freeBytes = wideAllocator->GetFreeBlockMemory();
    freeBlocks = wideAllocator->GetNumFreeBlocks();
    empty = wideAllocator->CountEmptyBaseBlocks();
  }
  // The counters are in bytes; shifting by 10 gives whole kilobytes, rounded down. All are zero
  // while there is no allocator.
  kyLib::Printf("%6d KB wide string memory (%d KB free in %d blocks, %d empty base blocks)\n", base >> 10,
                freeBytes >> 10, freeBlocks, empty);
}

void kyWStr::Test() {
  kyLib::Printf("kyWStr::Test\n");
  kyWChar buffer[10];
  kyStr narrow;
  // Nine characters and the terminator just fill the buffer, so this prints 9. The ten characters
  // of the next call don't fit, and its result is -1.
  int r = FormatBounded(buffer, 10, KY_WTEXT("%ls"), KY_WTEXT("876543210"));
  ToUTF8(buffer, narrow);
  std::printf("%d %s\n", r, narrow.c_str());
  r = FormatBounded(buffer, 10, KY_WTEXT("%ls"), KY_WTEXT("0123456789"));
  ToUTF8(buffer, narrow);
  std::printf("%d %s\n", r, narrow.c_str());
  // Passes narrow text to the wide formatter, exercising the UTF-8 reading of "%hs".
  r = FormatBounded(buffer, 10, KY_WTEXT("%hs"), "towide");
  ToUTF8(buffer, narrow);
  std::printf("%d %s\n", r, narrow.c_str());
}
