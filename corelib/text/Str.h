// kyStr: the engine's length-counted, always zero-terminated 8-bit string. Short text lives inside
// the object; longer text lives in blocks of one shared, locked string allocator.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstring>

#include "corelib/Defines.h"

// The shared string allocator (defined in corelib/text/StrAllocator.h).
class kyStrAllocator;

// A colour of the colour-escape table: red, green, blue, alpha.
struct kyStrColor {
  float r, g, b, a;
};

// Measures for the unit formatters.
enum kyStrMeasure { MEASURE_SIZE = 0, MEASURE_BANDWIDTH = 1 };

// The colour-escape character.
constexpr char C_COLOR_ESCAPE = '^';

class kyStr {
public:
  // Capacity of the buffer inside the object, terminator included.
  static constexpr int INLINE_SIZE = 20;
  // Every heap capacity is a multiple of this.
  static constexpr int ALLOC_GRANULARITY = 32;
  // Size of each rotating temporary buffer.
  static constexpr int TEMP_BUFFER_SIZE = 16384;
  // Size of the working buffer of Format/FormatV.
  static constexpr int FORMAT_BUFFER_SIZE = 32000;

  kyStr() { Init(); }
  kyStr(const kyStr& text) {
    Init();
    InitText(text.data, text.length);
  }
  // Inline so that the length of a literal is known where the string is made.
  kyStr(const char* text) {
    Init();
    if (text) {
      InitText(text, static_cast<int>(std::strlen(text)));
    }
  }
  // The characters of text from start up to, not including, end (both clamped to the text).
  kyStr(const char* text, int start, int end);
  explicit kyStr(char c);
  explicit kyStr(int i);
  explicit kyStr(unsigned int u);
  explicit kyStr(float f);
  explicit kyStr(bool b);
  ~kyStr() {
    if (OwnsBlock()) {
      ReleaseBlock(data);
    }
  }

  // ---- access
  int Length() const { return length; }
  const char* c_str() const { return data; }
  // Writable text; callers keep the length in step (see SetLengthFromText).
  char* Data() { return data; }
  // Capacity in bytes (the absolute value of the allocation field).
  int Capacity() const { return allocated < 0 ? -allocated : allocated; }
  // The signed allocation field: -20 inline, >= 0 an owned allocator block, other negatives an external buffer.
  int AllocatedField() const { return allocated; }
  bool IsInline() const { return data == baseBuffer; }
  bool IsEmpty() const { return length == 0; }
  char operator[](int index) const { return data[index]; }
  char& operator[](int index) { return data[index]; }
  // Bytes of heap text this string owns (0 when inline or external).
  int Allocated() const { return allocated > 0 ? allocated : 0; }
  size_t Size() const { return sizeof(*this) + static_cast<size_t>(Allocated()); }

  // ---- allocator hand-over (static)
  static void InitStringAllocator();
  static kyStrAllocator* GetStringAllocator();
  static void SetStringAllocator(kyStrAllocator* allocator);
  static void ShutdownStringAllocator();
  static void FreeEmptyStringBlocks();
  // The "showStringMemory" console command's body; the framework registers it.
  static void ShowMemoryUsage_f();

  // ---- ownership and capacity
  void FreeData();
  void Clear();
  void Empty() { Clear(); }
  void Reallocate(int size, bool keepText);
  // The same, with the block taken from the general heap (new[]). The string never hands such a
  // block to the string allocator: it is recorded as an external buffer, and the caller releases
  // Data() with delete[] once the string is done with it.
  void ReallocateFromHeap(int size, bool keepText);
  // Makes room for at least size bytes (terminator included), keeping the text when asked.
  void EnsureAlloced(int size, bool keepText = true) {
    if (size > Capacity()) {
      Reallocate(size, keepText);
    }
  }
  // Uses a caller's buffer of size bytes (size >= 1); the string does not own it and writes an
  // empty text into it. A size below 1 is refused with a warning and the string stays inline.
  void UseExternalBuffer(char* buffer, int size);
  // Sets the length from the text after writing through Data().
  void SetLengthFromText();
  // Cuts the text to newLength characters (nothing when it is not shorter).
  void CapLength(int newLength);

  // ---- assignment and building
  void Assign(const char* text);
  kyStr& operator=(const kyStr& text);
  kyStr& operator=(const char* text) {
    Assign(text);
    return *this;
  }
  kyStr& operator=(kyStr&& text) noexcept;
  kyStr(kyStr&& text) noexcept;

  void Append(char c) {
    if (length + 2 > Capacity()) {
      Reallocate(length + 2, true);
    }
    data[length++] = c;
    data[length] = '\0';
  }
  void Append(const char* text) {
    if (text) {
      AppendText(text, static_cast<int>(std::strlen(text)));
    }
  }
  void Append(const kyStr& text) { AppendText(text.data, text.length); }
  void Append(const char* text, int n);
  void AppendRepeated(int count, char c);
  void Insert(char c, int index);
  void Insert(const char* text, int index);

  kyStr& operator+=(const kyStr& a) {
    Append(a);
    return *this;
  }
  kyStr& operator+=(const char* a) {
    Append(a);
    return *this;
  }
  kyStr& operator+=(char c) {
    Append(c);
    return *this;
  }
  kyStr& operator+=(int i);
  kyStr& operator+=(float f);
  friend kyStr operator+(const kyStr& a, const kyStr& b);
  friend kyStr operator+(const kyStr& a, const char* b);
  friend kyStr operator+(const char* a, const kyStr& b);
  friend kyStr operator+(const kyStr& a, char b);

  // Characters from start, at most count of them; empty for an empty string, count <= 0 or start >= length.
  kyStr Mid(int start, int count) const;
  // Writes into result (emptied first) and returns its text, or null in the empty cases.
  const char* Mid(int start, int count, kyStr& result) const;
  kyStr Left(int count) const { return Mid(0, count); }
  kyStr Right(int count) const;
  // Removes count characters from start (start < 0 counts as 0; -1 means to the end). Counts are
  // clamped to the text.
  void Remove(int start, int count);

  // ---- trimming
  void StripLeadingChar(char c);
  void StripTrailingChar(char c);
  void StripLeadingText(const char* text);
  void StripTrailingText(const char* text);
  bool StripLeadingOnce(const char* text);
  bool StripTrailingOnce(const char* text);
  void StripLeadingWhitespace();
  void StripTrailingWhitespace();
  void StripQuotes();
  int RemoveChar(char c, int start = 0);
  void ReplaceChar(char oldChar, char newChar);
  void ToLower();
  void ToUpper();

  // ---- searching (positions from 0; -1 when not found)
  static int FindChar(const char* text, char c, int start = 0, int end = -1);
  int FindChar(char c, int start = 0, int end = -1) const { return FindChar(data, c, start, end); }
  int FindLastChar(char c, int end = -1) const;
  static int FindText(const char* text, const char* find, bool caseSensitive = true, int start = 0, int end = -1);
  int FindText(const char* find, bool caseSensitive = true, int start = 0, int end = -1) const {
    return FindText(data, find, caseSensitive, start, end);
  }
  int FindLastText(const char* find, bool caseSensitive = true, int end = -1) const;
  static int CountChar(const char* text, char c);
  int CountChar(char c) const { return CountChar(data, c); }
  static bool HasLower(const char* text);
  static bool HasUpper(const char* text);
  bool HasLower() const { return HasLower(data); }
  bool HasUpper() const { return HasUpper(data); }

  // ---- comparing (every result is -1, 0 or 1)
  static int Compare(const char* a, const char* b);
  static int CompareN(const char* a, const char* b, int n);
  static int CompareNoCase(const char* a, const char* b);
  static int CompareNoCaseN(const char* a, const char* b, int n);
  static int ComparePath(const char* a, const char* b);
  static int ComparePathN(const char* a, const char* b, int n);
  // 0 when two paths are equal without regard to ASCII case, "\" matching "/".
  static int IcmpPath(const char* a, const char* b) { return ComparePath(a, b); }
  int Compare(const char* text) const { return Compare(data, text); }
  int CompareN(const char* text, int n) const { return CompareN(data, text, n); }
  int CompareNoCase(const char* text) const { return CompareNoCase(data, text); }
  int CompareNoCaseN(const char* text, int n) const { return CompareNoCaseN(data, text, n); }
  int ComparePath(const char* text) const { return ComparePath(data, text); }
  int ComparePathN(const char* text, int n) const { return ComparePathN(data, text, n); }
  // Equality does not depend on the sign of the bytes, so the library's comparison serves; a null
  // text equals nothing.
  friend bool operator==(const kyStr& a, const kyStr& b) { return a.length == b.length && std::strcmp(a.data, b.data) == 0; }
  friend bool operator==(const kyStr& a, const char* b) { return b && std::strcmp(a.data, b) == 0; }
  friend bool operator==(const char* a, const kyStr& b) { return a && std::strcmp(a, b.data) == 0; }
  friend bool operator!=(const kyStr& a, const kyStr& b) { return !(a == b); }
  friend bool operator!=(const kyStr& a, const char* b) { return !(a == b); }
  friend bool operator!=(const char* a, const kyStr& b) { return !(a == b); }
  friend bool operator<(const kyStr& a, const kyStr& b) { return Compare(a.data, b.data) < 0; }
  // True when the first length characters of a and b are equal; both must hold that many. Lookups
  // that know the lengths (the dictionary and its pools) compare eight characters at a time.
  static bool EqualN(const char* a, const char* b, int length);
  // The same with 'A'-'Z' and 'a'-'z' taken as equal, as CompareNoCase takes them.
  static bool EqualNoCaseN(const char* a, const char* b, int length);

  // ---- fixed-size buffers
  // Copies at most destSize - 1 characters, zero-filling the rest; warns on a null source or destSize < 1.
  static void Copynz(char* dest, const char* src, int destSize);
  // Appends src to the text already in dest; raises an error when dest already fills destSize.
  static void Append(char* dest, int destSize, const char* src);

  // ---- hashing
  // The sum over the characters of (119 + position) * character, characters signed, in 32-bit
  // wrap-around; the NoCase forms fold 'A'-'Z' to lower case first. Null text hashes to 0. The forms
  // with a length hash exactly that many characters.
  static int Hash(const char* text) { return text ? Hash(text, static_cast<int>(std::strlen(text))) : 0; }
  static int HashNoCase(const char* text) { return text ? HashNoCase(text, static_cast<int>(std::strlen(text))) : 0; }
  static int Hash(const char* text, int length);
  static int HashNoCase(const char* text, int length);
  int Hash() const { return Hash(data, length); }
  int HashNoCase() const { return HashNoCase(data, length); }

  // ---- paths (in place)
  void ToForwardSlashes();
  void ToBackSlashes();
  void ResolveParentFolders();
  void NormalizeFileName();
  // Empties out, then appends text up to its first '.' (slashes forward, letters lower); returns the
  // character it stopped at.
  static char FileNameKey(const char* text, kyStr& out);
  void StripFileExtension();
  void StripAllExtensions();
  void DefaultFileExtension(const char* extension);
  void SetFileExtension(const char* extension);
  static bool CheckExtension(const char* name, const char* extension);
  void ExtractFileExtension(kyStr& dest) const;
  void StripFilename();
  void StripPath();
  void ExtractFilePath(kyStr& dest) const;
  void ExtractFileName(kyStr& dest) const;
  void ExtractFileBase(kyStr& dest) const;
  static const char* GetFileNamePart(const char* text);
  static void StripFilenameText(char* text);
  void AppendPath(const char* text);
  void DefaultPath(const char* basePath);
  static bool IsBadFilenameChar(char c);
  static void CleanFilename(char* text);
  static int FileNameHash(const char* text, int size);

  // ---- colour escapes
  static bool IsColor(const char* s) { return s[0] == C_COLOR_ESCAPE && s[1] != '\0' && s[1] != ' '; }
  static const kyStrColor& ColorForIndex(int index);
  static const kyStrColor& ColorForChar(int c);
  static const char* ColorEscapeForIndex(int index);
  static char* RemoveColors(char* text);
  kyStr& RemoveColors();
  static int LengthWithoutColors(const char* text);
  int LengthWithoutColors() const { return LengthWithoutColors(data); }
  void StripRedundantColors();
  static int CompareNoCaseNoColor(const char* a, const char* b);

  // ---- printf-style formatting
  // Formats into a caller's array, its size taken from its type so the text is always cut to fit;
  // returns the array. A bare pointer has no size and does not compile here: use FormatBounded.
  template <size_t N>
  static char* FormatInto(char (&buffer)[N], const char* fmt, ...) KY_PRINTF_FMT(2, 3);
  // The next of this thread's four rotating 16 KB buffers; longer text is cut.
  static char* FormatTemp(const char* fmt, ...) KY_PRINTF_FMT(1, 2);
  // Writes at most size - 1 characters and always terminates; returns the length, or -1 when
  // formatting failed or the text did not fit (the buffer then holds the cut text).
  static int FormatBounded(char* buffer, int size, const char* fmt, ...) KY_PRINTF_FMT(3, 4);
  static int FormatBoundedV(char* buffer, int size, const char* fmt, va_list args);
  // Replaces the text; returns the length, or -1 when formatting failed or the text passed 31,999
  // characters (the string then holds the cut text).
  int Format(const char* fmt, ...) KY_PRINTF_FMT(2, 3);
  int FormatV(const char* fmt, va_list args);

  // ---- numbers and units
  static const char* FloatArrayToString(const float* values, int count, int precision);
  static const char* WriteFloatString(const char* fmt, ...);
  static const char* WriteFloatStringV(const char* fmt, va_list args);
  int FormatBestUnit(const char* fmt, float value, kyStrMeasure measure);
  void FormatInUnit(const char* fmt, float value, int unit, kyStrMeasure measure);
  static const char* FormatDuration(double milliseconds, bool alwaysMinutes, bool alwaysHours, bool showZero);
  // Held in one static string per thread that the next call overwrites.
  static const char* FormatNumberGrouped(int number);
  const char* AppendColumn(int indent, int width, const char* fmt, ...) KY_PRINTF_FMT(4, 5);
  void BytesToHex(const unsigned char* bytes, int length);
  static bool HexToBytes(const char* text, unsigned char* out, int size);

  // ---- tests
  static bool IsNumeric(const char* text);
  bool IsNumeric() const { return IsNumeric(data); }
  static bool IsValidEmailAddress(const char* text);
  static bool MatchesFilter(const char* filter, const char* name, bool caseSensitive);

  // ---- transforms
  void Replace(const char* oldText, const char* newText);
  void ReplaceFirst(const char* oldText, const char* newText);
  void StripLineTabs();
  void ReindentBraces();
  static const char* QuoteAndEscape(const char* text);
  static const char* UnquoteAndUnescape(const char* text);
  static int CountBareNewlines(const char* text);
  static bool NewlinesToCRLF(const char* text, char* out, int outSize);

  // Prints "kyStr::Test" and two bounded formatting results.
  static void Test();

  // ASCII-only case helpers.
  static char ToLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }
  static char ToUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - ('a' - 'A')) : c; }

protected:
  int length;
  char* data;
  int allocated;
  char baseBuffer[INLINE_SIZE];

  void Init() {
    length = 0;
    allocated = -INLINE_SIZE;
    data = baseBuffer;
    baseBuffer[0] = '\0';
  }
  bool OwnsBlock() const { return allocated >= 0 && data != baseBuffer; }
  // Returns a block of the string allocator (the current one or a retired generation).
  static void ReleaseBlock(char* block);
  // l characters of text, which holds no zero byte among them.
  void AssignText(const char* text, int l);
  // The same for a string that was just made: inline or in one fresh block, copied once.
  void InitText(const char* text, int l) {
    if (l < INLINE_SIZE) {
      // Short text never touches the allocator.
      std::memcpy(baseBuffer, text, static_cast<size_t>(l));
      baseBuffer[l] = '\0';
      length = l;
    } else {
      InitHeapText(text, l);
    }
  }
  void InitHeapText(const char* text, int l);
  void AppendText(const char* text, int l) {
    if (l <= 0) {
      return;
    }
    if (length + l < Capacity()) {
      // No reallocation, so text stays valid even when it lies inside this string.
      std::memmove(data + length, text, static_cast<size_t>(l));
      length += l;
      data[length] = '\0';
      return;
    }
    AppendTextGrowing(text, l);
  }
  void AppendTextGrowing(const char* text, int l);
};

namespace kyStrDetail {
inline unsigned long long Load8(const char* p) {
  unsigned long long v;
  std::memcpy(&v, p, sizeof(v));
  return v;
}
// Eight characters with 'A'-'Z' turned into 'a'-'z' and every other byte kept.
inline unsigned long long FoldCase8(unsigned long long w) {
  constexpr unsigned long long ones = 0x0101010101010101ull;
  const unsigned long long low7 = w & (0x7F * ones);
  const unsigned long long aboveZ = low7 + (0x7F - 'Z') * ones;  // top bit: byte > 'Z'
  const unsigned long long fromA = low7 + (0x80 - 'A') * ones;   // top bit: byte >= 'A'
  const unsigned long long upper = ~w & (fromA ^ aboveZ) & (0x80 * ones);
  return w | (upper >> 2);
}
}  // namespace kyStrDetail

inline bool kyStr::EqualN(const char* a, const char* b, int length) {
  if (length >= 8) {
    int i = 0;
    for (; i + 8 <= length; i += 8) {
      if (kyStrDetail::Load8(a + i) != kyStrDetail::Load8(b + i)) {
        return false;
      }
    }
    return i == length || kyStrDetail::Load8(a + length - 8) == kyStrDetail::Load8(b + length - 8);
  }
  return std::memcmp(a, b, static_cast<size_t>(length > 0 ? length : 0)) == 0;
}

inline bool kyStr::EqualNoCaseN(const char* a, const char* b, int length) {
  using kyStrDetail::FoldCase8;
  using kyStrDetail::Load8;
  if (length >= 8) {
    int i = 0;
    for (; i + 8 <= length; i += 8) {
      const unsigned long long x = Load8(a + i), y = Load8(b + i);
      if (x != y && FoldCase8(x) != FoldCase8(y)) {
        return false;
      }
    }
    if (i == length) {
      return true;
    }
    const unsigned long long x = Load8(a + length - 8), y = Load8(b + length - 8);
    return x == y || FoldCase8(x) == FoldCase8(y);
  }
  for (int i = 0; i < length; i++) {
    if (a[i] != b[i] && ToLower(a[i]) != ToLower(b[i])) {
      return false;
    }
  }
  return true;
}

template <size_t N>
char* kyStr::FormatInto(char (&buffer)[N], const char* fmt, ...) {
  static_assert(N > 0 && N <= 0x7FFFFFFF, "a buffer of at least one byte");
  va_list args;
  va_start(args, fmt);
  FormatBoundedV(buffer, static_cast<int>(N), fmt, args);
  va_end(args);
  return buffer;
}

// Strings pass by reference to modules built apart from this one (plug-ins, the tool-support
// library): the fields keep their order and widths.
static_assert(sizeof(kyStr) == 40, "kyStr: length, data pointer, allocation field, 20-byte inline buffer");

// Removes line and block comments from the text; warns on a mismatched block comment.
void StripCommentsFromString(kyStr& text);

// The components as text through kyStr::FloatArrayToString.
const char* ColorToString(const float (&color)[3], int precision = 2);
const char* ColorToString(const float (&color)[4], int precision = 2);

// Formats into the next of this thread's rotating temporary buffers, like kyStr::FormatTemp.
char* va(const char* fmt, ...) KY_PRINTF_FMT(1, 2);
