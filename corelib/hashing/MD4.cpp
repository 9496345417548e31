// MD4 compression, block filling and end-of-message padding.
#include "corelib/hashing/MD4.h"

#include <cstring>

#include "corelib/hashing/DigestFold.h"

using kyDigest::LoadLE32;
using kyDigest::RotL;
using kyDigest::StoreLE32;

namespace {

// Digests a message in 64-byte blocks. Initialising sets the state, updating buffers input and
// hands full blocks to Transform, and finishing pads through the update path before writing the
// state out. The bit count in the context also tells how full the buffer is, so the two must stay
// in step. The one-call form runs these steps in order and folds the digest to 32 bits.
inline uint32_t F(uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (~x & z); }
inline uint32_t G(uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (x & z) | (y & z); }
inline uint32_t H(uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; }

void Transform(uint32_t state[4], const unsigned char block[64]) {
  uint32_t x[16];
  for (int i = 0; i < 16; i++) {
    x[i] = LoadLE32(block + i * 4);
  }
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];

  static const int r1[4] = {3, 7, 11, 19};
  for (int i = 0; i < 16; i++) {
    uint32_t t = RotL(a + F(b, c, d) + x[i], r1[i & 3]);
    // The new value enters at b while the others move one place. After 16 steps, a multiple of
    // four, the variables are back in their starting roles, as the additions to state need.
    a = d; d = c; c = b; b = t;
  }
  static const int r2[4] = {3, 5, 9, 13};
  static const int o2[16] = {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15};
  for (int i = 0; i < 16; i++) {
    uint32_t t = RotL(a + G(b, c, d) + x[o2[i]] + 0x5A827999u, r2[i & 3]);
    a = d; d = c; c = b; b = t;
  }
  static const int r3[4] = {3, 9, 11, 15};
  static const int o3[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
  for (int i = 0; i < 16; i++) {
    uint32_t t = RotL(a + H(b, c, d) + x[o3[i]] + 0x6ED9EBA1u, r3[i & 3]);
    a = d; d = c; c = b; b = t;
  }
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

}  // namespace

void MD4_InitContext(MD4_CTX& context) {
  context.count[0] = context.count[1] = 0;
  context.state[0] = 0x67452301u;
  context.state[1] = 0xEFCDAB89u;
  context.state[2] = 0x98BADCFEu;
  context.state[3] = 0x10325476u;
}

void MD4_UpdateContext(MD4_CTX& context, const void* data, unsigned int length) {
  const unsigned char* input = static_cast<const unsigned char*>(data);
  unsigned int index = (context.count[0] >> 3) & 0x3F;
  uint32_t added = length << 3;
  context.count[0] += added;
  // A sum smaller than what was added has wrapped: 0xFFFFFFF8 plus 8 gives 0, so one carries into
  // the high word.
  if (context.count[0] < added) {
    context.count[1]++;
  }
  context.count[1] += length >> 29;

  unsigned int partLen = 64 - index;
  unsigned int i = 0;
  if (length >= partLen) {
    std::memcpy(&context.buffer[index], input, partLen);
    Transform(context.state, context.buffer);
    for (i = partLen; i + 63 < length; i += 64) {
      Transform(context.state, &input[i]);
    }
    index = 0;
  }
  if (length > i) {
    std::memcpy(&context.buffer[index], &input[i], length - i);
  }
}

void MD4_FinalContext(MD4_CTX& context, unsigned char digest[16]) {
  unsigned char bits[8];
  // Save the length before padding, because the padding goes through the update path and is
  // counted too.
  StoreLE32(bits, context.count[0]);
  StoreLE32(bits + 4, context.count[1]);

  static const unsigned char padding[64] = {0x80};
  unsigned int index = (context.count[0] >> 3) & 0x3F;
  // Padding leaves eight bytes free in the last block: index 3 takes 53 bytes, while index 60
  // takes 60 and runs into another block.
  unsigned int padLen = (index < 56) ? (56 - index) : (120 - index);
  MD4_UpdateContext(context, padding, padLen);
  MD4_UpdateContext(context, bits, 8);

  for (int i = 0; i < 4; i++) {
    StoreLE32(digest + i * 4, context.state[i]);
  }
  std::memset(&context, 0, sizeof(context));
}

uint32_t MD4_BlockChecksum(const void* data, int length) {
  MD4_CTX ctx;
  unsigned char digest[16];
  MD4_InitContext(ctx);
  MD4_UpdateContext(ctx, data, static_cast<unsigned int>(length));
  MD4_FinalContext(ctx, digest);
  return kyDigest::Fold(digest);
}
