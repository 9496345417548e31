// The reference libraries' calls, kept in their own unit: their digest context names clash with ours.
#include <openssl/evp.h>
#include <zlib.h>

#include <cstdint>

uint32_t RefCRC32(const void* data, int length) {
  return static_cast<uint32_t>(crc32(0L, static_cast<const Bytef*>(data), static_cast<uInt>(length)));
}

void RefMD5(const void* data, int length, unsigned char digest[16]) {
  static EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  unsigned int n = 16;
  EVP_DigestInit_ex(ctx, EVP_md5(), nullptr);
  EVP_DigestUpdate(ctx, data, static_cast<size_t>(length));
  EVP_DigestFinal_ex(ctx, digest, &n);
}
