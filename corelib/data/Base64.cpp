// Base64 encoding and decoding of the text a kyBase64 holds.
#include "corelib/data/Base64.h"

#include <cstring>

#include "corelib/Lib.h"
#include "corelib/host/File.h"

namespace {

const char sixtet_to_base64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Reverse table: alphabet characters to their positions, every other byte to 0. Built at static
// initialisation, so it is complete before any decode.
struct kyBase64Reverse {
  unsigned char table[256];
  kyBase64Reverse() {
    std::memset(table, 0, sizeof(table));
    for (int i = 0; i < 64; i++) {
      table[static_cast<unsigned char>(sixtet_to_base64[i])] = static_cast<unsigned char>(i);
    }
  }
};
const kyBase64Reverse base64Reverse;

}  // namespace

void kyBase64::EnsureAlloced(int size) {
  if (size > allocated) {
    delete[] data;
    data = new char[size];
    allocated = size;
  }
}

int kyBase64::Encode(const unsigned char* from, int size) {
  if (size < 0) {
    kyLib::Warning("kyBase64::Encode: negative size %d", size);
    size = 0;
  }
  // 64-bit arithmetic so that a size near the 32-bit limit cannot wrap the buffer size.
  int64_t needed = (static_cast<int64_t>(size) * 4 + 12) / 3 + 2;
  if (needed > 0x7FFFFFFF) {
    kyLib::Error("kyBase64::Encode: %d bytes is too much to encode", size);
  }
  EnsureAlloced(static_cast<int>(needed));
  char* to = data;
  while (size > 0) {
    unsigned char group[4] = {0, 0, 0, 0};
    int n = size >= 3 ? 3 : size;
    std::memcpy(group, from, static_cast<size_t>(n));
    int32_t w;
    std::memcpy(&w, group, 4);
    unsigned char sextets[4];
    IntToSextets(sextets, w);
    for (int i = 0; i <= n; i++) {
      *to++ = sixtet_to_base64[sextets[i]];
    }
    for (int i = n; i < 3; i++) {
      *to++ = '=';
    }
    from += n;
    size -= n;
  }
  *to = '\0';
  length = static_cast<int>(to - data) + 1;
  return length;
}

void kyBase64::SetEncoded(const char* text) {
  size_t n = text ? std::strlen(text) : 0;
  if (n >= 0x7FFFFFFF) {
    kyLib::Error("kyBase64::SetEncoded: text too long");
  }
  EnsureAlloced(static_cast<int>(n) + 1);
  if (n) {
    std::memcpy(data, text, n);
  }
  data[n] = '\0';
  length = static_cast<int>(n) + 1;
}

void kyBase64::Encode(const kyStr& src) { Encode(reinterpret_cast<const unsigned char*>(src.c_str()), src.Length()); }

int kyBase64::Decode(unsigned char* to) const {
  const unsigned char* from = reinterpret_cast<const unsigned char*>(c_str());
  unsigned char* start = to;
  unsigned char sextets[4];
  int n = 0;
  bool blankAfterValue = false;
  for (;;) {
    unsigned char c = *from;
    if (c == '\0' || c == '=') {
      break;
    }
    from++;
    if (c == ' ' || c == '\n') {
      blankAfterValue = true;
      continue;
    }
    blankAfterValue = false;
    sextets[n++] = base64Reverse.table[c];
    if (n == 4) {
      int32_t w = SextetsToInt(sextets);
      unsigned char bytes[4];
      std::memcpy(bytes, &w, 4);
      std::memcpy(to, bytes, 3);
      to += 3;
      n = 0;
    }
  }
  // A last group cut short by a blank before the end yields nothing.
  if (n > 1 && !blankAfterValue) {
    for (int i = n; i < 4; i++) {
      sextets[i] = 0;
    }
    int32_t w = SextetsToInt(sextets);
    unsigned char bytes[4];
    std::memcpy(bytes, &w, 4);
    std::memcpy(to, bytes, static_cast<size_t>(n - 1));
    to += n - 1;
  }
  return static_cast<int>(to - start);
}

void kyBase64::Decode(kyStr& to) const {
  int size = length * 3 / 4 + 1;
  unsigned char* buffer = new unsigned char[size + 3];
  int n = Decode(buffer);
  buffer[n] = '\0';
  to = reinterpret_cast<const char*>(buffer);
  delete[] buffer;
}

void kyBase64::Decode(kyFile* to) const {
  int size = length * 3 / 4 + 1;
  unsigned char* buffer = new unsigned char[size + 3];
  int n = Decode(buffer);
  to->Write(buffer, n);
  delete[] buffer;
}
