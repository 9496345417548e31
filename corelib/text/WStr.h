// kyWStr: the engine's wide-character string for text shown to players, the wide twin of kyStr.
// Short text lives inside the object; longer text lives in blocks of one shared, locked allocator.
// The unit also holds the static helpers for zero-terminated wide text. Its character is kyWChar:
// 32 bits in the engine, 16 in the editor plug-ins.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cwchar>

#include "corelib/text/Str.h"
#include "corelib/text/WChar.h"

class kyWStrAllocator;
class kyToolWStrAllocator;
#ifdef KY_TOOL_BUILD
// The host's wide string, of 32-bit characters: never complete in a plug-in, so that the host
// operations that take or return one cannot be called from it.
class kyHostWideString;
#endif

// Flags of MillisecondsToText.
struct timeFormat_t {
  bool forceMinutes;
  bool forceHours;
  bool showZero;
};

class kyWStr {
public:
  static constexpr int INLINE_SIZE = 20;
  static constexpr int ALLOC_GRANULARITY = 32;
  static constexpr int TEMP_BUFFER_SIZE = 16384;
  static constexpr int FORMAT_BUFFER_SIZE = 32000;

  kyWStr() : length(0), data(inlineBuffer), allocated(INLINE_SIZE) { inlineBuffer[0] = 0; }
  kyWStr(const kyWChar* text) : kyWStr() { Assign(text); }
  kyWStr(const kyWStr& text) : kyWStr() { *this = text; }
  ~kyWStr() { FreeData(); }

  // ---- access
  int Length() const { return length; }
  const kyWChar* c_str() const { return data; }
  operator const kyWChar*() const { return data; }
  int Capacity() const { return allocated; }
  bool IsInline() const { return data == inlineBuffer; }
  bool IsEmpty() const { return length == 0; }
  kyWChar operator[](int index) const { return data[index]; }
  kyWChar& operator[](int index) { return data[index]; }
  // Heap characters owned (0 while inline).
  int Allocated() const { return IsInline() ? 0 : allocated; }

  // ---- storage
  void FreeData();
  void Empty() { Assign(KY_WTEXT("")); }
  // Capacity rounded up to a multiple of 32 characters, from the wide-string allocator.
  void Reallocate(int amount, bool keepOld);
  void EnsureAlloced(int amount, bool keepOld = true) {
    if (amount > allocated) {
      Reallocate(amount, keepOld);
    }
  }

  // ---- assignment and appending
  // A pointer into the string's own text shifts it down in place; null empties it.
  void Assign(const kyWChar* text);
  kyWStr& operator=(const kyWChar* text) {
    Assign(text);
    return *this;
  }
  kyWStr& operator=(const kyWStr& text);
  void Append(const kyWChar* text);
  void Append(kyWChar c);
  void Append(const kyWStr& text) { Append(text.c_str()); }
  kyWStr& operator+=(const kyWChar* text) {
    Append(text);
    return *this;
  }
  kyWStr& operator+=(kyWChar c) {
    Append(c);
    return *this;
  }
  void AppendRepeated(int count, kyWChar c);
  // The formatted length, or -1 when formatting failed or passed 31999 characters (then cut there).
  // "%hs" arguments are read as UTF-8.
  int Format(const kyWChar* fmt, ...);
  int FormatV(const kyWChar* fmt, va_list args);

  bool operator==(const kyWChar* text) const { return Compare(data, text) == 0; }
  bool operator!=(const kyWChar* text) const { return Compare(data, text) != 0; }

  // ---- editing
  void Erase(int start, int count);
  void ReplaceChar(kyWChar oldChar, kyWChar newChar);
  // Returns the new length.
  int RemoveChar(kyWChar c, int start = 0);
  void Replace(const kyWChar* oldText, const kyWChar* newText);
  void ReplaceFirst(const kyWChar* oldText, const kyWChar* newText);
  void StripFileExtension();
  kyWStr& StripRedundantColors();
  // Null when nothing is taken.
  const kyWChar* Mid(int start, int n, kyWStr& result) const;
  kyWStr Mid(int start, int n) const;

  // ---- zero-terminated wide text (-1, 0 or 1)
  static int Compare(const kyWChar* a, const kyWChar* b);
  static int CompareN(const kyWChar* a, const kyWChar* b, int n);
  static int CompareNoCase(const kyWChar* a, const kyWChar* b);
  static int CompareNoCaseN(const kyWChar* a, const kyWChar* b, int n);
  static int CompareNoCaseNoColor(const kyWChar* a, const kyWChar* b);
  // Index or -1; end -1 means the whole string.
  static int FindChar(const kyWChar* s, kyWChar c, int start = 0, int end = -1);
  static int FindText(const kyWChar* s, const kyWChar* text, bool caseSensitive = true, int start = 0, int end = -1);
  static void Copynz(kyWChar* dest, const kyWChar* src, int destSize);
  static void Append(kyWChar* dest, int size, const kyWChar* src);
  // The formatted length, or -1; dest[size - 1] is always a terminator.
  static int FormatBounded(kyWChar* dest, int size, const kyWChar* fmt, ...);
  static int FormatBoundedV(kyWChar* dest, int size, const kyWChar* fmt, va_list args);
  // One of four rotating buffers, reused by the fourth call after.
  static kyWChar* FormatTemp(const kyWChar* fmt, ...);
  static kyWChar* StripFilename(kyWChar* path);
  static kyWChar* RemoveColors(kyWChar* s);
  static int LengthWithoutColors(const kyWChar* s);
  static bool IsColor(const kyWChar* s) { return s[0] == '^' && s[1] != 0 && s[1] != ' '; }
  static const kyWChar* MillisecondsToText(double ms, const timeFormat_t& fmt);
  static const timeFormat_t defaultTimeFormat;

  // Packed colours: four bytes red, green, blue, alpha.
  static const uint8_t* ColorForIndex(int i);
  static const uint8_t* ColorForChar(int c);
  static const kyStrColor& ColorVectorForIndex(int i) { return kyStr::ColorForIndex(i); }
  static const kyStrColor& ColorVectorForChar(int c) { return kyStr::ColorForChar(c); }
  static const char* ColorEscapeForIndex(int i) { return kyStr::ColorEscapeForIndex(i); }

  // ---- conversions: narrow text is UTF-8 in both directions, whatever the process locale
  static void FromUTF8(const char* text, kyWStr& out);
  static void ToUTF8(const kyWChar* text, kyStr& out);

  // ---- the shared allocator, of this build's wide characters
#ifdef KY_TOOL_BUILD
  typedef kyToolWStrAllocator allocator_t;
#else
  typedef kyWStrAllocator allocator_t;
#endif
  static void InitStringAllocator();
  static allocator_t* GetStringAllocator();
  static void SetStringAllocator(allocator_t* allocator);
  // A plug-in's entry adopts its host's allocator of 16-bit characters with this; the engine's
  // build, whose characters are 32 bits, keeps its own and returns false.
  static bool AdoptToolStringAllocator(kyToolWStrAllocator* allocator);
  static void ShutdownStringAllocator();
  static bool IsStringAllocatorAdopted();
  static void PurgeMemory();
  static void ShowMemoryUsage();
  static void Test();

private:
  int32_t length;
  kyWChar* data;
  int32_t allocated;
  kyWChar inlineBuffer[INLINE_SIZE];
};
