// Reads the fields of a 2D command from the stream: copied out (the stream keeps no alignment) and
// never past its end; a read past it gives zeros and marks the reader bad.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

class kyGuiCommandReader {
public:
  kyGuiCommandReader(const uint8_t* at, const uint8_t* end_) : p(at), end(end_) {}
  template <class T>
  T Get() {
    T v{};
    if (static_cast<size_t>(end - p) >= sizeof(T)) {
      memcpy(&v, p, sizeof(T));
      p += sizeof(T);
    } else {
      bad = true;
      p = end;
    }
    return v;
  }
  // Steps over bytes the caller copied out itself; past the end it marks the reader bad.
  void Skip(size_t bytes) {
    if (static_cast<size_t>(end - p) >= bytes) {
      p += bytes;
    } else {
      bad = true;
      p = end;
    }
  }
  bool Has(size_t bytes) const { return static_cast<size_t>(end - p) >= bytes; }
  bool Bad() const { return bad; }
  const uint8_t* Position() const { return p; }

private:
  const uint8_t* p;
  const uint8_t* end;
  bool bad = false;
};
