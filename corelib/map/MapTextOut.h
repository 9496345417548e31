// Where the map writers put their text: a file, whose bare floats lose their trailing zeros, or a
// string, whose floats keep six decimals. Names and values go out whole, whatever their length.
#pragma once

#include <cstdarg>
#include <cstring>

#include "corelib/Lib.h"
#include "corelib/host/File.h"
#include "corelib/text/Str.h"

class kyMapTextOut {
public:
  explicit kyMapTextOut(kyFile* f) : file(f) {}
  explicit kyMapTextOut(kyStr& s) : str(&s) {}

  // A line of numbers and fixed text; short enough for either formatter's buffer.
  void Format(const char* fmt, ...) KY_PRINTF_FMT(2, 3) {
    va_list args;
    va_start(args, fmt);
    if (file) {
      const char* text = kyStr::WriteFloatStringV(fmt, args);
      file->Write(text, static_cast<int>(std::strlen(text)));
    } else {
      char text[2048];
      kyStr::FormatBoundedV(text, sizeof(text), fmt, args);
      str->Append(text);
    }
    va_end(args);
  }
  // Text as it stands: no escapes, no conversions.
  void Text(const char* text) {
    if (file) {
      file->Write(text, static_cast<int>(std::strlen(text)));
    } else {
      str->Append(text);
    }
  }
  // "<indent>"key" "value"\n". A key or value that could not be read back whole between quotes
  // (it holds a quote or a line break, and would inject pairs, entities or brushes) is left out with
  // a warning naming writer; returns false then.
  bool Pair(const char* writer, const char* indent, const char* key, const char* value) {
    if (!Quotable(key) || !Quotable(value)) {
      kyLib::Warning("%s: the pair '%s' holds a quote or a line break and is not written", writer, key);
      return false;
    }
    Text(indent);
    Text("\"");
    Text(key);
    Text("\" \"");
    Text(value);
    Text("\"\n");
    return true;
  }
  // "<indent>"material"": a material that could not be read back whole is written as "" with a
  // warning; returns false then.
  bool Material(const char* writer, const char* material) {
    const bool ok = Quotable(material);
    if (!ok) {
      kyLib::Warning("%s: the material '%s' holds a quote or a line break and is not written", writer, material);
    }
    Text("\"");
    Text(ok ? material : "");
    Text("\"");
    return ok;
  }
  // Map text keeps backslashes raw, so only quotes and line breaks end a quoted text early.
  static bool Quotable(const char* text) { return std::strpbrk(text, "\"\r\n") == nullptr; }

private:
  kyFile* file = nullptr;
  kyStr* str = nullptr;
};
