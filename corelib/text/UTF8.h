// UTF-8 text of the Basic Multilingual Plane: decoding one sequence, writing wide text to a file, and
// kyUTF8Buffer, a UTF-8 byte buffer read whole from a file or copied from memory.
#pragma once

#include <cstdint>

#include "corelib/text/WChar.h"

class kyFile;

// Decodes one sequence: the bytes used (1 to 3), -1 when fewer bytes remain than the lead byte needs
// (or none remain), -2 for an invalid sequence (four-byte forms included).
int UTF8_DecodeChar(const uint8_t* bytes, int remaining, kyWChar& out);
// Writes count characters as UTF-8 one byte at a time; no terminator, no byte-order mark. Characters
// above U+FFFF are written as U+FFFD.
void UTF8_WriteToFile(kyFile* file, const kyWChar* text, int count);

class kyUTF8Buffer {
public:
  // Reads the whole file.
  explicit kyUTF8Buffer(kyFile* file);
  kyUTF8Buffer(const uint8_t* bytes, int size);
  ~kyUTF8Buffer() { delete[] data; }
  kyUTF8Buffer(const kyUTF8Buffer&) = delete;
  kyUTF8Buffer& operator=(const kyUTF8Buffer&) = delete;

  const uint8_t* GetData() const { return data; }
  int GetLength() const { return length; }
  // True when the bytes begin with the UTF-8 byte-order mark EF BB BF.
  bool HasByteOrderMark() const;

  // Wide characters the bytes stand for; an invalid or cut-off byte counts as one.
  int DecodedLength() const;
  // Decodes into out (DecodedLength() + 1 characters), stopping at the first invalid or cut-off
  // sequence; always terminated. Returns the characters written.
  int DecodeToWide(kyWChar* out) const;
  // As DecodeToWide from byte offset start, but every invalid byte and a cut-off end becomes U+FFFD
  // and decoding goes on. firstBadOffset receives the offset of the first bad byte, or -1.
  int DecodeToWideReplacing(kyWChar* out, int start, int& firstBadOffset) const;

private:
  uint8_t* data;
  int32_t length;
  int32_t allocated;
};
