// Little-endian reading and writing of the binary model caches: a cursor that fails, and stays
// failed, on any read past its block, and a growing byte writer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// Little-endian values from a byte block; a read past its end fails and stays failed.
class kyByteCursor {
public:
  kyByteCursor(const uint8_t* data, size_t size) : data(data), size(size) {}
  size_t Remaining() const { return size - pos; }
  bool Int(int32_t& v) {
    uint32_t u = 0;
    if (!Bytes(&u, 4)) return false;
    v = static_cast<int32_t>(FromLittle(u));
    return true;
  }
  bool Float(float& v) {
    uint32_t u = 0;
    if (!Bytes(&u, 4)) return false;
    u = FromLittle(u);
    std::memcpy(&v, &u, 4);
    return true;
  }
  bool Floats(float* v, int count) {
    for (int i = 0; i < count; i++) {
      if (!Float(v[i])) return false;
    }
    return true;
  }
  bool UShort(uint16_t& v) {
    uint8_t b[2];
    if (!Bytes(b, 2)) return false;
    v = static_cast<uint16_t>(b[0] | (b[1] << 8));
    return true;
  }
  bool Bytes(void* out, size_t count) {
    if (count > Remaining()) {
      pos = size;
      return false;
    }
    std::memcpy(out, data + pos, count);
    pos += count;
    return true;
  }
  // A length-prefixed text; false when the length is negative or runs past the block.
  bool String(std::string& out) {
    int32_t length = 0;
    if (!Int(length) || length < 0 || static_cast<size_t>(length) > Remaining()) return false;
    out.assign(reinterpret_cast<const char*>(data + pos), static_cast<size_t>(length));
    pos += static_cast<size_t>(length);
    return true;
  }

private:
  static uint32_t FromLittle(uint32_t u) {
    const uint8_t* b = reinterpret_cast<const uint8_t*>(&u);
    return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) | (static_cast<uint32_t>(b[2]) << 16) |
           (static_cast<uint32_t>(b[3]) << 24);
  }
  const uint8_t* data;
  size_t size;
  size_t pos = 0;
};

class kyByteWriter {
public:
  void Int(int32_t v) { Raw(static_cast<uint32_t>(v)); }
  void Float(float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    Raw(u);
  }
  void UShort(uint16_t v) {
    bytes.push_back(static_cast<uint8_t>(v));
    bytes.push_back(static_cast<uint8_t>(v >> 8));
  }
  void String(const char* text) {
    const size_t length = std::strlen(text);
    Int(static_cast<int32_t>(length));
    bytes.insert(bytes.end(), text, text + length);
  }
  std::vector<uint8_t> bytes;

private:
  void Raw(uint32_t u) {
    for (int i = 0; i < 4; i++) bytes.push_back(static_cast<uint8_t>(u >> (8 * i)));
  }
};

