// Shared helpers of the message digests: little-endian words and the 32-bit fold of a digest.
#pragma once

#include <cstdint>

namespace kyDigest {

inline uint32_t LoadLE32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

inline void StoreLE32(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
  p[2] = static_cast<unsigned char>(v >> 16);
  p[3] = static_cast<unsigned char>(v >> 24);
}

inline uint32_t RotL(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// The digest's 16 bytes as four little-endian words, XOR-ed together.
inline uint32_t Fold(const unsigned char digest[16]) {
  return LoadLE32(digest) ^ LoadLE32(digest + 4) ^ LoadLE32(digest + 8) ^ LoadLE32(digest + 12);
}

}  // namespace kyDigest
