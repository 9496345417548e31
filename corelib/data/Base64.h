// Base64 text (standard alphabet, "=" fill, no line breaks) held in a buffer, encoded from bytes and
// decoded into a buffer, a string or a file.
#pragma once

#include <cstdint>

#include "corelib/text/Str.h"

class kyFile;

class kyBase64 {
public:
  kyBase64() = default;
  kyBase64(const kyBase64& other) = delete;
  kyBase64& operator=(const kyBase64& other) = delete;
  ~kyBase64() { delete[] data; }

  // Replaces the held text by the encoding of size bytes; returns the text length plus one. A
  // negative size is refused with a warning and gives the empty text.
  int Encode(const unsigned char* from, int size);
  void Encode(const kyStr& src);
  // Decodes into the caller's buffer, which must hold at least 3/4 of the text's characters
  // (rounded up); returns the bytes written.
  int Decode(unsigned char* to) const;
  // The string ends at the first zero byte of the decoded data.
  void Decode(kyStr& to) const;
  // Writes the decoded bytes with one write.
  void Decode(kyFile* to) const;

  // Holds Base64 text received from elsewhere, for decoding.
  void SetEncoded(const char* text);

  const char* c_str() const { return data ? data : ""; }
  int Length() const { return length; }
  int Allocated() const { return allocated; }

private:
  void EnsureAlloced(int size);

  char* data = nullptr;
  int length = 0;
  int allocated = 0;
};
