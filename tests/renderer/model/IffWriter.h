// Writes big-endian IFF bytes as the LightWave object formats lay them out: fields, padded strings
// and nested chunks whose sizes are patched when they close.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

class kyIffWriter {
public:
  kyIffWriter& U1(int v) {
    bytes.push_back(static_cast<char>(v & 0xFF));
    return *this;
  }
  kyIffWriter& U2(int v) { return U1(v >> 8).U1(v); }
  kyIffWriter& U4(uint32_t v) { return U2(static_cast<int>(v >> 16)).U2(static_cast<int>(v & 0xFFFF)); }
  kyIffWriter& F4(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return U4(bits);
  }
  kyIffWriter& F4s(std::initializer_list<float> values) {
    for (float f : values) F4(f);
    return *this;
  }
  kyIffWriter& VX(int v) { return v < 0xFF00 ? U2(v) : U1(0xFF).U1(v >> 16).U2(v & 0xFFFF); }
  kyIffWriter& ID(const char* id) {
    bytes.append(id, 4);
    return *this;
  }
  kyIffWriter& S0(const char* s) {
    bytes.append(s, std::strlen(s) + 1);
    if (std::strlen(s) % 2 == 0) bytes.push_back('\0');
    return *this;
  }
  kyIffWriter& Raw(const std::string& raw) {
    bytes += raw;
    return *this;
  }
  // A chunk (4-byte size) or sub-chunk (2-byte size); End writes the size without the pad byte
  // and pads to even.
  kyIffWriter& Chunk(const char* id) { return Open(id, 4); }
  kyIffWriter& Sub(const char* id) { return Open(id, 2); }
  kyIffWriter& End() {
    const Open_t o = open.back();
    open.pop_back();
    const size_t size = bytes.size() - o.at - o.width;
    for (int k = 0; k < o.width; k++) bytes[o.at + k] = static_cast<char>(size >> (8 * (o.width - 1 - k)));
    if (size % 2) bytes.push_back('\0');
    return *this;
  }
  // A FORM of the type holding everything written between Form and End.
  kyIffWriter& Form(const char* type) { return Chunk("FORM").ID(type); }
  const std::string& Bytes() const { return bytes; }

private:
  struct Open_t {
    size_t at;
    int width;
  };
  kyIffWriter& Open(const char* id, int width) {
    ID(id);
    open.push_back(Open_t{bytes.size(), width});
    bytes.append(static_cast<size_t>(width), '\0');
    return *this;
  }
  std::string bytes;
  std::vector<Open_t> open;
};
