// MD5 compression, block filling and end-of-message padding.
#include "corelib/hashing/MD5.h"

#include <cstring>

#include "corelib/hashing/DigestFold.h"

using kyDigest::LoadLE32;
using kyDigest::StoreLE32;

namespace {

// The round functions; the 64 steps are written out so the compiler keeps every operand in registers.
#define KY_MD5_F1(x, y, z) (z ^ (x & (y ^ z)))
// Reuses F1 with its arguments turned: bits come from x where z is 1 and from y where z is 0.
#define KY_MD5_F2(x, y, z) KY_MD5_F1(z, x, y)
#define KY_MD5_F3(x, y, z) (x ^ y ^ z)
#define KY_MD5_F4(x, y, z) (y ^ (x | ~z))
// One step: add the mixed value and data to w, rotate left by s, then add x. The order matters, as
// x must not be rotated. Arguments are pasted without parentheses and w is used repeatedly, so
// pass plain variables and simple sums.
#define KY_MD5_STEP(f, w, x, y, z, data, s) (w += KY_MD5_##f(x, y, z) + data, w = (w << s | w >> (32 - s)), w += x)

// Mixes one 64-byte block into state. Instead of moving values between registers, successive steps
// name them in turned order (a, d, c, b), so each step reads what the previous one wrote and the
// calls cannot be reordered.
void Transform(uint32_t state[4], const unsigned char block[64]) {
  uint32_t in[16];
  for (int i = 0; i < 16; i++) {
    in[i] = LoadLE32(block + i * 4);
  }
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  KY_MD5_STEP(F1, a, b, c, d, in[0] + 0xd76aa478u, 7);
  KY_MD5_STEP(F1, d, a, b, c, in[1] + 0xe8c7b756u, 12);
  KY_MD5_STEP(F1, c, d, a, b, in[2] + 0x242070dbu, 17);
  KY_MD5_STEP(F1, b, c, d, a, in[3] + 0xc1bdceeeu, 22);
  KY_MD5_STEP(F1, a, b, c, d, in[4] + 0xf57c0fafu, 7);
  KY_MD5_STEP(F1, d, a, b, c, in[5] + 0x4787c62au, 12);
  KY_MD5_STEP(F1, c, d, a, b, in[6] + 0xa8304613u, 17);
  KY_MD5_STEP(F1, b, c, d, a, in[7] + 0xfd469501u, 22);
  KY_MD5_STEP(F1, a, b, c, d, in[8] + 0x698098d8u, 7);
  KY_MD5_STEP(F1, d, a, b, c, in[9] + 0x8b44f7afu, 12);
  KY_MD5_STEP(F1, c, d, a, b, in[10] + 0xffff5bb1u, 17);
  KY_MD5_STEP(F1, b, c, d, a, in[11] + 0x895cd7beu, 22);
  KY_MD5_STEP(F1, a, b, c, d, in[12] + 0x6b901122u, 7);
  KY_MD5_STEP(F1, d, a, b, c, in[13] + 0xfd987193u, 12);
  KY_MD5_STEP(F1, c, d, a, b, in[14] + 0xa679438eu, 17);
  KY_MD5_STEP(F1, b, c, d, a, in[15] + 0x49b40821u, 22);
  // The second group walks the words in strides of five from word 1, modulo 16: 1, 6, 11, then 16
  // wraps to 0.
  KY_MD5_STEP(F2, a, b, c, d, in[1] + 0xf61e2562u, 5);
  KY_MD5_STEP(F2, d, a, b, c, in[6] + 0xc040b340u, 9);
  KY_MD5_STEP(F2, c, d, a, b, in[11] + 0x265e5a51u, 14);
  KY_MD5_STEP(F2, b, c, d, a, in[0] + 0xe9b6c7aau, 20);
  KY_MD5_STEP(F2, a, b, c, d, in[5] + 0xd62f105du, 5);
  KY_MD5_STEP(F2, d, a, b, c, in[10] + 0x02441453u, 9);
  KY_MD5_STEP(F2, c, d, a, b, in[15] + 0xd8a1e681u, 14);
  KY_MD5_STEP(F2, b, c, d, a, in[4] + 0xe7d3fbc8u, 20);
  KY_MD5_STEP(F2, a, b, c, d, in[9] + 0x21e1cde6u, 5);
  KY_MD5_STEP(F2, d, a, b, c, in[14] + 0xc33707d6u, 9);
  KY_MD5_STEP(F2, c, d, a, b, in[3] + 0xf4d50d87u, 14);
  KY_MD5_STEP(F2, b, c, d, a, in[8] + 0x455a14edu, 20);
  KY_MD5_STEP(F2, a, b, c, d, in[13] + 0xa9e3e905u, 5);
  KY_MD5_STEP(F2, d, a, b, c, in[2] + 0xfcefa3f8u, 9);
  KY_MD5_STEP(F2, c, d, a, b, in[7] + 0x676f02d9u, 14);
  KY_MD5_STEP(F2, b, c, d, a, in[12] + 0x8d2a4c8au, 20);
  // Here the stride is three from word 5: 5, 8, 11, 14, then 17 wraps to 1.
  KY_MD5_STEP(F3, a, b, c, d, in[5] + 0xfffa3942u, 4);
  KY_MD5_STEP(F3, d, a, b, c, in[8] + 0x8771f681u, 11);
  KY_MD5_STEP(F3, c, d, a, b, in[11] + 0x6d9d6122u, 16);
  KY_MD5_STEP(F3, b, c, d, a, in[14] + 0xfde5380cu, 23);
  KY_MD5_STEP(F3, a, b, c, d, in[1] + 0xa4beea44u, 4);
  KY_MD5_STEP(F3, d, a, b, c, in[4] + 0x4bdecfa9u, 11);
  KY_MD5_STEP(F3, c, d, a, b, in[7] + 0xf6bb4b60u, 16);
  KY_MD5_STEP(F3, b, c, d, a, in[10] + 0xbebfbc70u, 23);
  KY_MD5_STEP(F3, a, b, c, d, in[13] + 0x289b7ec6u, 4);
  KY_MD5_STEP(F3, d, a, b, c, in[0] + 0xeaa127fau, 11);
  KY_MD5_STEP(F3, c, d, a, b, in[3] + 0xd4ef3085u, 16);
  KY_MD5_STEP(F3, b, c, d, a, in[6] + 0x04881d05u, 23);
  KY_MD5_STEP(F3, a, b, c, d, in[9] + 0xd9d4d039u, 4);
  KY_MD5_STEP(F3, d, a, b, c, in[12] + 0xe6db99e5u, 11);
  KY_MD5_STEP(F3, c, d, a, b, in[15] + 0x1fa27cf8u, 16);
  KY_MD5_STEP(F3, b, c, d, a, in[2] + 0xc4ac5665u, 23);
  // The last group strides by seven from word 0: 0, 7, 14, then 21 wraps to 5.
  KY_MD5_STEP(F4, a, b, c, d, in[0] + 0xf4292244u, 6);
  KY_MD5_STEP(F4, d, a, b, c, in[7] + 0x432aff97u, 10);
  KY_MD5_STEP(F4, c, d, a, b, in[14] + 0xab9423a7u, 15);
  KY_MD5_STEP(F4, b, c, d, a, in[5] + 0xfc93a039u, 21);
  KY_MD5_STEP(F4, a, b, c, d, in[12] + 0x655b59c3u, 6);
  KY_MD5_STEP(F4, d, a, b, c, in[3] + 0x8f0ccc92u, 10);
  KY_MD5_STEP(F4, c, d, a, b, in[10] + 0xffeff47du, 15);
  KY_MD5_STEP(F4, b, c, d, a, in[1] + 0x85845dd1u, 21);
  KY_MD5_STEP(F4, a, b, c, d, in[8] + 0x6fa87e4fu, 6);
  KY_MD5_STEP(F4, d, a, b, c, in[15] + 0xfe2ce6e0u, 10);
  KY_MD5_STEP(F4, c, d, a, b, in[6] + 0xa3014314u, 15);
  KY_MD5_STEP(F4, b, c, d, a, in[13] + 0x4e0811a1u, 21);
  KY_MD5_STEP(F4, a, b, c, d, in[4] + 0xf7537e82u, 6);
  KY_MD5_STEP(F4, d, a, b, c, in[11] + 0xbd3af235u, 10);
  KY_MD5_STEP(F4, c, d, a, b, in[2] + 0x2ad7d2bbu, 15);
  KY_MD5_STEP(F4, b, c, d, a, in[9] + 0xeb86d391u, 21);
  // Adding to the old state, rather than replacing it, chains this block to the ones before it.
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

#undef KY_MD5_STEP
#undef KY_MD5_F1
#undef KY_MD5_F2
#undef KY_MD5_F3
#undef KY_MD5_F4

}  // namespace

void MD5_InitContext(MD5_CTX& context) {
  context.state[0] = 0x67452301u;
  context.state[1] = 0xEFCDAB89u;
  context.state[2] = 0x98BADCFEu;
  context.state[3] = 0x10325476u;
  context.bits[0] = context.bits[1] = 0;
}

void MD5_UpdateContext(MD5_CTX& context, const void* data, unsigned int length) {
  const unsigned char* input = static_cast<const unsigned char*>(data);
  // Bytes already waiting in the buffer, taken from the bit count; it must be read before the
  // count is advanced below.
  unsigned int index = (context.bits[0] >> 3) & 0x3F;
  uint32_t added = length << 3;
  context.bits[0] += added;
  if (context.bits[0] < added) {
    context.bits[1]++;
  }
  // The shift by 3 above loses the top three bits of length; they belong in the high word. For
  // 0x20000000 bytes, added is 0 and the high word gains 1.
  context.bits[1] += length >> 29;

  unsigned int partLen = 64 - index;
  unsigned int i = 0;
  // Top up the buffer only when the input can fill it. With index 60 and length 100, 4 bytes
  // complete the buffer, one block is then read straight from the input, and the last 32 bytes
  // wait in the buffer.
  if (length >= partLen) {
    std::memcpy(&context.input[index], input, partLen);
    Transform(context.state, context.input);
    for (i = partLen; i + 63 < length; i += 64) {
      Transform(context.state, &input[i]);
    }
    // The buffer has been consumed, so the tail must start at its beginning and not at the old
    // offset.
    index = 0;
  }
  // Skipped when nothing is left over, and also for a zero length, which leaves the context
  // unchanged.
  if (length > i) {
    std::memcpy(&context.input[index], &input[i], length - i);
  }
}

void MD5_FinalContext(MD5_CTX& context, unsigned char digest[16]) {
  unsigned char bits[8];
  StoreLE32(bits, context.bits[0]);
  StoreLE32(bits + 4, context.bits[1]);

  static const unsigned char padding[64] = {0x80};
  unsigned int index = (context.bits[0] >> 3) & 0x3F;
  // The padding is 1 to 64 bytes, so the 0x80 marker is always written: index 55 needs 1 byte,
  // index 56 needs 64.
  unsigned int padLen = (index < 56) ? (56 - index) : (120 - index);
  MD5_UpdateContext(context, padding, padLen);
  // These eight bytes complete the block and so trigger the last Transform; the state is not final
  // until this call returns.
  MD5_UpdateContext(context, bits, 8);

  for (int i = 0; i < 4; i++) {
    StoreLE32(digest + i * 4, context.state[i]);
  }
}

uint32_t MD5_FinalChecksum(MD5_CTX& context, unsigned char digest[16]) {
  // The digest must be written first, since the fold reads it back.
  MD5_FinalContext(context, digest);
  return kyDigest::Fold(digest);
}

uint32_t MD5_FinalChecksum(MD5_CTX& context) {
  // Local storage for callers that want only the folded value; the full digest is dropped on
  // return.
  unsigned char digest[16];
  return MD5_FinalChecksum(context, digest);
}

uint32_t MD5_BlockChecksum(const void* data, int length) {
  MD5_CTX ctx;
  MD5_InitContext(ctx);
  MD5_UpdateContext(ctx, data, static_cast<unsigned int>(length));
  return MD5_FinalChecksum(ctx);
}
