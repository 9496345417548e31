// kyWStr: storage, assignment, editing, the static wide-text helpers, UTF-8 conversion, formatting
// and the shared wide-string allocator.
#include "corelib/text/WStr.h"

#include <locale.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <cwctype>
#include <string>

#include "corelib/Lib.h"
#include "corelib/text/WStrAllocator.h"

namespace {

kyWStrAllocator* wideAllocator = nullptr;
bool wideAllocatorAdopted = false;

// Frees an own allocator at exit if the library shutdown did not.
struct WideAllocatorCleanup {
  ~WideAllocatorCleanup() { kyWStr::ShutdownStringAllocator(); }
} wideAllocatorCleanup;

wchar_t* AllocText(int n) {
  if (!wideAllocator) {
    kyWStr::InitStringAllocator();
  }
  wchar_t* text = wideAllocator->Alloc(n);
  if (!text) {
    kyLib::Error("kyWStr: no wide string memory for %d characters", n);
  }
  return text;
}

void FreeText(wchar_t* text) {
  if (wideAllocator) {
    wideAllocator->Free(text);
  }
}

int Sign(long long d) { return d < 0 ? -1 : (d > 0 ? 1 : 0); }

wchar_t FoldCase(wchar_t c) { return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c + (L'a' - L'A')) : c; }

bool IsSeparator(wchar_t c) { return c == L'/' || c == L'\\'; }

int WLength(const wchar_t* s) { return static_cast<int>(std::wcslen(s)); }

// The standard wide formatter reads "%hs" through the locale's multibyte rules. The program sets no
// locale, which would refuse every byte above 127; a UTF-8 character type is selected on the calling
// thread for the call alone.
class Utf8Scope {
public:
  Utf8Scope() {
    static locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    previous = utf8 ? uselocale(utf8) : static_cast<locale_t>(0);
  }
  ~Utf8Scope() {
    if (previous) {
      uselocale(previous);
    }
  }

private:
  locale_t previous;
};

int FormatInto(wchar_t* dest, int size, const wchar_t* fmt, va_list args) {
  Utf8Scope utf8;
  int r = std::vswprintf(dest, static_cast<size_t>(size), fmt, args);
  dest[size - 1] = 0;
  return r;
}

const uint8_t kPackedColors[32][4] = {
    {0, 0, 0, 255},       {255, 0, 0, 255},     {0, 255, 0, 255},     {255, 255, 0, 255},   {0, 0, 255, 255},
    {0, 255, 255, 255},   {255, 0, 255, 255},   {255, 255, 255, 255}, {127, 127, 127, 255}, {33, 33, 33, 255},
    {191, 191, 191, 255}, {4, 4, 4, 255},       {0, 127, 0, 255},     {127, 127, 0, 255},   {0, 0, 127, 255},
    {127, 0, 0, 255},     {127, 63, 0, 255},    {255, 153, 25, 255},  {0, 127, 127, 255},   {127, 0, 127, 255},
    {255, 127, 0, 255},   {127, 0, 255, 255},   {51, 153, 204, 255},  {204, 255, 204, 255}, {0, 102, 51, 255},
    {255, 0, 51, 255},    {178, 25, 25, 255},   {153, 51, 0, 255},    {204, 153, 51, 255},  {153, 153, 51, 255},
    {255, 255, 191, 255}, {255, 255, 127, 255},
};

wchar_t tempBuffers[4][kyWStr::TEMP_BUFFER_SIZE];
std::atomic<unsigned> tempIndex{0};

}  // namespace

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

void kyWStr::Reallocate(int amount, bool keepOld) {
  if (amount < 1) {
    amount = 1;
  }
  int rounded = static_cast<int>((static_cast<long long>(amount) + ALLOC_GRANULARITY - 1) / ALLOC_GRANULARITY *
                                 ALLOC_GRANULARITY);
  // Past a base block's size every growth takes a base block of its own and a copy: growing by half
  // the capacity there keeps the copies of a text built a character at a time few.
  constexpr int LARGE = (WSTR_ALLOC_BASE_BLOCK_SIZE - kyWStrAllocator::HEADER_SIZE) / static_cast<int>(sizeof(wchar_t));
  if (keepOld && rounded > LARGE) {
    long long grown = (static_cast<long long>(allocated) + allocated / 2 + ALLOC_GRANULARITY - 1) / ALLOC_GRANULARITY *
                      ALLOC_GRANULARITY;
    if (grown > rounded && grown * static_cast<long long>(sizeof(wchar_t)) <= kyWStrAllocator::MAX_BLOCK_BYTES) {
      rounded = static_cast<int>(grown);
    }
  }
  wchar_t* newBuffer = AllocText(rounded);
  if (keepOld) {
    std::wmemcpy(newBuffer, data, static_cast<size_t>(length));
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

void kyWStr::Assign(const wchar_t* text) {
  if (!text) {
    data[0] = 0;
    length = 0;
    return;
  }
  if (text == data) {
    return;
  }
  if (text < data || text > data + length) {
    int n = WLength(text) + 1;
    if (n > allocated) {
      Reallocate(n, false);
    }
    std::wmemcpy(data, text, static_cast<size_t>(n));
    length = n - 1;
    return;
  }
  // Inside the own text: copy forward in place.
  int i = 0;
  while ((data[i] = text[i]) != 0) {
    i++;
  }
  length -= static_cast<int>(text - data);
}

kyWStr& kyWStr::operator=(const kyWStr& text) {
  if (this == &text) {
    return *this;
  }
  EnsureAlloced(text.length + 1, false);
  std::wmemcpy(data, text.data, static_cast<size_t>(text.length) + 1);
  length = text.length;
  return *this;
}

void kyWStr::Append(const wchar_t* text) {
  if (!text) {
    return;
  }
  if (text >= data && text < data + allocated) {
    // Growing would free the text being appended.
    std::wstring copy(text);
    Append(copy.c_str());
    return;
  }
  int n = WLength(text);
  EnsureAlloced(length + n + 1, true);
  std::wmemcpy(data + length, text, static_cast<size_t>(n) + 1);
  length += n;
}

void kyWStr::Append(wchar_t c) {
  EnsureAlloced(length + 2, true);
  data[length++] = c;
  data[length] = 0;
}

void kyWStr::AppendRepeated(int count, wchar_t c) {
  if (count <= 0) {
    return;
  }
  EnsureAlloced(length + count + 1, true);
  std::wmemset(data + length, c, static_cast<size_t>(count));
  length += count;
  data[length] = 0;
}

int kyWStr::Format(const wchar_t* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  int r = FormatV(fmt, args);
  va_end(args);
  return r;
}

int kyWStr::FormatV(const wchar_t* fmt, va_list args) {
  static thread_local wchar_t buffer[FORMAT_BUFFER_SIZE];
  buffer[0] = 0;
  int r = FormatInto(buffer, FORMAT_BUFFER_SIZE, fmt, args);
  Assign(buffer);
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
  std::wmemmove(data + start, data + start + count, static_cast<size_t>(length - start - count) + 1);
  length -= count;
}

void kyWStr::ReplaceChar(wchar_t oldChar, wchar_t newChar) {
  for (int i = 0; i < length; i++) {
    if (data[i] == oldChar) {
      data[i] = newChar;
    }
  }
}

int kyWStr::RemoveChar(wchar_t c, int start) {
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

void kyWStr::Replace(const wchar_t* oldText, const wchar_t* newText) {
  if (!oldText || !oldText[0] || length == 0) {
    return;
  }
  if (!newText) {
    newText = L"";
  }
  int oldLen = WLength(oldText);
  int newLen = WLength(newText);
  std::wstring result;
  int count = 0;
  for (int i = 0; i < length;) {
    if (i + oldLen <= length && std::wmemcmp(data + i, oldText, static_cast<size_t>(oldLen)) == 0) {
      result.append(newText, static_cast<size_t>(newLen));
      i += oldLen;
      count++;
    } else {
      result += data[i++];
    }
  }
  if (count == 0) {
    return;
  }
  EnsureAlloced(static_cast<int>(result.size()) + 2, false);
  std::wmemcpy(data, result.c_str(), result.size() + 1);
  length = WLength(data);
}

void kyWStr::ReplaceFirst(const wchar_t* oldText, const wchar_t* newText) {
  if (!oldText || !oldText[0] || length == 0) {
    return;
  }
  if (!newText) {
    newText = L"";
  }
  int at = FindText(data, oldText, true, 0, -1);
  if (at < 0) {
    return;
  }
  int oldLen = WLength(oldText);
  std::wstring result(data, static_cast<size_t>(at));
  result += newText;
  result.append(data + at + oldLen);
  EnsureAlloced(static_cast<int>(result.size()) + 2, false);
  std::wmemcpy(data, result.c_str(), result.size() + 1);
  length = WLength(data);
}

void kyWStr::StripFileExtension() {
  for (int i = length - 1; i >= 0; i--) {
    if (data[i] == L'.') {
      data[i] = 0;
      length = i;
      return;
    }
    if (IsSeparator(data[i])) {
      return;
    }
  }
}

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
      i += 2;
    } else {
      i++;
    }
  }
  return *this;
}

const wchar_t* kyWStr::Mid(int start, int n, kyWStr& result) const {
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
  std::wmemcpy(result.data, data + start, static_cast<size_t>(n));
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

int kyWStr::Compare(const wchar_t* a, const wchar_t* b) {
  for (;; a++, b++) {
    long long d = static_cast<long long>(*a) - static_cast<long long>(*b);
    if (d) {
      return Sign(d);
    }
    if (!*a) {
      return 0;
    }
  }
}

int kyWStr::CompareN(const wchar_t* a, const wchar_t* b, int n) {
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

int kyWStr::CompareNoCase(const wchar_t* a, const wchar_t* b) {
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

int kyWStr::CompareNoCaseN(const wchar_t* a, const wchar_t* b, int n) {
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

int kyWStr::CompareNoCaseNoColor(const wchar_t* a, const wchar_t* b) {
  for (;;) {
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

int kyWStr::FindChar(const wchar_t* s, wchar_t c, int start, int end) {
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

int kyWStr::FindText(const wchar_t* s, const wchar_t* text, bool caseSensitive, int start, int end) {
  int len = WLength(s);
  if (end == -1 || end > len) {
    end = len;
  }
  if (start < 0) {
    start = 0;
  }
  int l = WLength(text);
  for (int i = start; i <= end - l; i++) {
    int j = 0;
    if (caseSensitive) {
      while (j < l && s[i + j] == text[j]) {
        j++;
      }
    } else {
      while (j < l && std::towupper(static_cast<wint_t>(s[i + j])) == std::towupper(static_cast<wint_t>(text[j]))) {
        j++;
      }
    }
    if (j == l) {
      return i;
    }
  }
  return -1;
}

void kyWStr::Copynz(wchar_t* dest, const wchar_t* src, int destSize) {
  if (!src) {
    kyLib::Warning("kyWStr::Copynz: NULL src");
    return;
  }
  if (destSize < 1) {
    kyLib::Warning("kyWStr::Copynz: destsize < 1");
    return;
  }
  std::wcsncpy(dest, src, static_cast<size_t>(destSize - 1));
  dest[destSize - 1] = 0;
}

void kyWStr::Append(wchar_t* dest, int size, const wchar_t* src) {
  // Measured within size: an overflowed buffer may have no terminator.
  int l = size > 0 ? static_cast<int>(wcsnlen(dest, static_cast<size_t>(size))) : 0;
  if (l >= size) {
    kyLib::Error("kyWStr::Append: already overflowed");
  }
  Copynz(dest + l, src, size - l);
}

int kyWStr::FormatBounded(wchar_t* dest, int size, const wchar_t* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  int r = FormatBoundedV(dest, size, fmt, args);
  va_end(args);
  return r;
}

int kyWStr::FormatBoundedV(wchar_t* dest, int size, const wchar_t* fmt, va_list args) {
  if (size < 1) {
    return -1;
  }
  int r = FormatInto(dest, size, fmt, args);
  if (r < 0 || r >= size) {
    return -1;
  }
  return r;
}

wchar_t* kyWStr::FormatTemp(const wchar_t* fmt, ...) {
  wchar_t* buffer = tempBuffers[tempIndex.fetch_add(1) & 3];
  va_list args;
  va_start(args, fmt);
  FormatInto(buffer, TEMP_BUFFER_SIZE, fmt, args);
  va_end(args);
  return buffer;
}

wchar_t* kyWStr::StripFilename(wchar_t* path) {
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
  while (i >= 1 && !IsSeparator(path[i])) {
    i--;
  }
  path[i >= 1 ? i : 0] = 0;
  return path;
}

wchar_t* kyWStr::RemoveColors(wchar_t* s) {
  wchar_t* out = s;
  for (const wchar_t* in = s; *in;) {
    if (IsColor(in)) {
      in += 2;
    } else {
      *out++ = *in++;
    }
  }
  *out = 0;
  return s;
}

int kyWStr::LengthWithoutColors(const wchar_t* s) {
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

const wchar_t* kyWStr::MillisecondsToText(double ms, const timeFormat_t& fmt) {
  float secondsF = static_cast<float>(ms) * 0.001f;
  int seconds = secondsF < 0.0f ? 0 : static_cast<int>(secondsF);
  if (seconds == 0 && !fmt.showZero) {
    return FormatTemp(L"");
  }
  int hours = seconds / 3600;
  int minutes = (seconds / 60) % 60;
  seconds %= 60;
  if (hours || fmt.forceHours) {
    return FormatTemp(L"%02i:%02i:%02i", hours, minutes, seconds);
  }
  if (minutes || fmt.forceMinutes) {
    return FormatTemp(L"%02i:%02i", minutes, seconds);
  }
  return FormatTemp(L"%02i", seconds);
}

const uint8_t* kyWStr::ColorForIndex(int i) { return kPackedColors[i & 31]; }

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
    int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    unsigned value = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
    int i = 1;
    for (; extra > 0 && i <= extra; i++) {
      if ((p[i] & 0xC0) != 0x80) {
        break;
      }
      value = (value << 6) | (p[i] & 0x3F);
    }
    if (extra < 0 || i <= extra) {
      out.Append(static_cast<wchar_t>(0xFFFD));  // a byte that starts no complete sequence
      p++;
      continue;
    }
    if (sizeof(wchar_t) == 2 && value > 0xFFFF) {
      value = 0xFFFD;
    }
    out.Append(static_cast<wchar_t>(value));
    p += extra + 1;
  }
}

void kyWStr::ToUTF8(const wchar_t* text, kyStr& out) {
  out = "";
  if (!text) {
    return;
  }
  for (; *text; text++) {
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
  wideAllocator = new kyWStrAllocator;
  wideAllocator->Init();
  wideAllocatorAdopted = false;
}

kyWStrAllocator* kyWStr::GetStringAllocator() { return wideAllocator; }

void kyWStr::SetStringAllocator(kyWStrAllocator* allocator) {
  if (wideAllocator && !wideAllocatorAdopted) {
    wideAllocator->Shutdown();
    delete wideAllocator;
  }
  wideAllocator = allocator;
  wideAllocatorAdopted = true;
}

bool kyWStr::IsStringAllocatorAdopted() { return wideAllocatorAdopted; }

void kyWStr::ShutdownStringAllocator() {
  if (!wideAllocator || wideAllocatorAdopted) {
    return;
  }
  kyWStrAllocator* a = wideAllocator;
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
  kyLib::Printf("%6d KB wide string memory (%d KB free in %d blocks, %d empty base blocks)\n", base >> 10,
                freeBytes >> 10, freeBlocks, empty);
}

void kyWStr::Test() {
  kyLib::Printf("kyWStr::Test\n");
  wchar_t buffer[10];
  int r = FormatBounded(buffer, 10, L"%ls", L"876543210");
  std::printf("%d %ls\n", r, buffer);
  r = FormatBounded(buffer, 10, L"%ls", L"0123456789");
  std::printf("%d %ls\n", r, buffer);
  r = FormatBounded(buffer, 10, L"%hs", "towide");
  std::printf("%d %ls\n", r, buffer);
}
