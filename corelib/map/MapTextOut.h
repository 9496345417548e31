// Where the map writers put their text: a file, whose bare floats lose their trailing zeros, or a
// string, whose floats keep six decimals. Names and values go out whole, whatever their length.
#pragma once

#include <cstdarg>
#include <cstring>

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
  // "<indent>"key" "value"\n".
  void Pair(const char* indent, const char* key, const char* value) {
    Text(indent);
    Text("\"");
    Text(key);
    Text("\" \"");
    Text(value);
    Text("\"\n");
  }

private:
  kyFile* file = nullptr;
  kyStr* str = nullptr;
};
