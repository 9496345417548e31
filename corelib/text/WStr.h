// kyWStr: the engine's wide-character string for text shown to players, the wide twin of kyStr.
// Short text lives inside the object; longer text lives in blocks of one shared, locked allocator.
// The unit also holds the static helpers for zero-terminated wide text.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cwchar>

#include "corelib/text/Str.h"

class kyWStrAllocator;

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
  kyWStr(const wchar_t* text) : kyWStr() { Assign(text); }
  kyWStr(const kyWStr& text) : kyWStr() { *this = text; }
  ~kyWStr() { FreeData(); }

  // ---- access
  int Length() const { return length; }
  const wchar_t* c_str() const { return data; }
  operator const wchar_t*() const { return data; }
  int Capacity() const { return allocated; }
  bool IsInline() const { return data == inlineBuffer; }
  bool IsEmpty() const { return length == 0; }
  wchar_t operator[](int index) const { return data[index]; }
  wchar_t& operator[](int index) { return data[index]; }
  // Heap characters owned (0 while inline).
  int Allocated() const { return IsInline() ? 0 : allocated; }

  // ---- storage
  void FreeData();
  void Empty() { Assign(L""); }
  // Capacity rounded up to a multiple of 32 characters, from the wide-string allocator.
  void Reallocate(int amount, bool keepOld);
  void EnsureAlloced(int amount, bool keepOld = true) {
    if (amount > allocated) {
      Reallocate(amount, keepOld);
    }
  }

  // ---- assignment and appending
  // A pointer into the string's own text shifts it down in place; null empties it.
  void Assign(const wchar_t* text);
  kyWStr& operator=(const wchar_t* text) {
    Assign(text);
    return *this;
  }
  kyWStr& operator=(const kyWStr& text);
  void Append(const wchar_t* text);
  void Append(wchar_t c);
  void Append(const kyWStr& text) { Append(text.c_str()); }
  kyWStr& operator+=(const wchar_t* text) {
    Append(text);
    return *this;
  }
  kyWStr& operator+=(wchar_t c) {
    Append(c);
    return *this;
  }
  void AppendRepeated(int count, wchar_t c);
  // The formatted length, or -1 when formatting failed or passed 31999 characters (then cut there).
  // "%hs" arguments are read as UTF-8.
  int Format(const wchar_t* fmt, ...);
  int FormatV(const wchar_t* fmt, va_list args);

  bool operator==(const wchar_t* text) const { return Compare(data, text) == 0; }
  bool operator!=(const wchar_t* text) const { return Compare(data, text) != 0; }

  // ---- editing
  void Erase(int start, int count);
  void ReplaceChar(wchar_t oldChar, wchar_t newChar);
  // Returns the new length.
  int RemoveChar(wchar_t c, int start = 0);
  void Replace(const wchar_t* oldText, const wchar_t* newText);
  void ReplaceFirst(const wchar_t* oldText, const wchar_t* newText);
  void StripFileExtension();
  kyWStr& StripRedundantColors();
  // Null when nothing is taken.
  const wchar_t* Mid(int start, int n, kyWStr& result) const;
  kyWStr Mid(int start, int n) const;

  // ---- zero-terminated wide text (-1, 0 or 1)
  static int Compare(const wchar_t* a, const wchar_t* b);
  static int CompareN(const wchar_t* a, const wchar_t* b, int n);
  static int CompareNoCase(const wchar_t* a, const wchar_t* b);
  static int CompareNoCaseN(const wchar_t* a, const wchar_t* b, int n);
  static int CompareNoCaseNoColor(const wchar_t* a, const wchar_t* b);
  // Index or -1; end -1 means the whole string.
  static int FindChar(const wchar_t* s, wchar_t c, int start = 0, int end = -1);
  static int FindText(const wchar_t* s, const wchar_t* text, bool caseSensitive = true, int start = 0, int end = -1);
  static void Copynz(wchar_t* dest, const wchar_t* src, int destSize);
  static void Append(wchar_t* dest, int size, const wchar_t* src);
  // The formatted length, or -1; dest[size - 1] is always a terminator.
  static int FormatBounded(wchar_t* dest, int size, const wchar_t* fmt, ...);
  static int FormatBoundedV(wchar_t* dest, int size, const wchar_t* fmt, va_list args);
  // One of four rotating buffers, reused by the fourth call after.
  static wchar_t* FormatTemp(const wchar_t* fmt, ...);
  static wchar_t* StripFilename(wchar_t* path);
  static wchar_t* RemoveColors(wchar_t* s);
  static int LengthWithoutColors(const wchar_t* s);
  static bool IsColor(const wchar_t* s) { return s[0] == L'^' && s[1] != 0 && s[1] != L' '; }
  static const wchar_t* MillisecondsToText(double ms, const timeFormat_t& fmt);
  static const timeFormat_t defaultTimeFormat;

  // Packed colours: four bytes red, green, blue, alpha.
  static const uint8_t* ColorForIndex(int i);
  static const uint8_t* ColorForChar(int c);
  static const kyStrColor& ColorVectorForIndex(int i) { return kyStr::ColorForIndex(i); }
  static const kyStrColor& ColorVectorForChar(int c) { return kyStr::ColorForChar(c); }
  static const char* ColorEscapeForIndex(int i) { return kyStr::ColorEscapeForIndex(i); }

  // ---- conversions: narrow text is UTF-8 in both directions, whatever the process locale
  static void FromUTF8(const char* text, kyWStr& out);
  static void ToUTF8(const wchar_t* text, kyStr& out);

  // ---- the shared allocator
  static void InitStringAllocator();
  static kyWStrAllocator* GetStringAllocator();
  static void SetStringAllocator(kyWStrAllocator* allocator);
  static void ShutdownStringAllocator();
  static bool IsStringAllocatorAdopted();
  static void PurgeMemory();
  static void ShowMemoryUsage();
  static void Test();

private:
  int32_t length;
  wchar_t* data;
  int32_t allocated;
  wchar_t inlineBuffer[INLINE_SIZE];
};
