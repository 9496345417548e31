// CRC32 checksum over a table the compiler builds; nothing is set up at run time.
#include "corelib/hashing/CRC32.h"

namespace {

constexpr std::array<uint32_t, 256> MakeCRC32Table() {
  std::array<uint32_t, 256> t{};
  for (uint32_t i = 0; i < 256; i++) {
    uint32_t r = i;
    for (int k = 0; k < 8; k++) {
      r = (r & 1) ? ((r >> 1) ^ 0xEDB88320u) : (r >> 1);
    }
    t[i] = r;
  }
  return t;
}

// Seven further tables for the bulk path, which folds eight bytes a step (still one lookup a byte):
// entry k of table j is the state after feeding entry k of table j - 1 with one zero byte.
constexpr std::array<std::array<uint32_t, 256>, 8> MakeSlicingTables() {
  std::array<std::array<uint32_t, 256>, 8> t{};
  t[0] = MakeCRC32Table();
  for (int j = 1; j < 8; j++) {
    for (int k = 0; k < 256; k++) {
      uint32_t prev = t[j - 1][k];
      t[j][k] = (prev >> 8) ^ t[0][prev & 0xFF];
    }
  }
  return t;
}

const std::array<std::array<uint32_t, 256>, 8> kSlices = MakeSlicingTables();

}  // namespace

const std::array<uint32_t, 256> crc32_table = MakeCRC32Table();

void CRC32_InitChecksum(uint32_t& crcvalue) { crcvalue = 0xFFFFFFFFu; }

void CRC32_UpdateChecksumByte(uint32_t& crcvalue, uint8_t data) {
  crcvalue = (crcvalue >> 8) ^ crc32_table[(crcvalue ^ data) & 0xFF];
}

void CRC32_UpdateChecksum(uint32_t& crcvalue, const void* data, int length) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  uint32_t crc = crcvalue;
  int i = 0;
  for (; i + 8 <= length; i += 8) {
    uint32_t lo = crc ^ (static_cast<uint32_t>(p[i]) | (static_cast<uint32_t>(p[i + 1]) << 8) |
                         (static_cast<uint32_t>(p[i + 2]) << 16) | (static_cast<uint32_t>(p[i + 3]) << 24));
    crc = kSlices[7][lo & 0xFF] ^ kSlices[6][(lo >> 8) & 0xFF] ^ kSlices[5][(lo >> 16) & 0xFF] ^ kSlices[4][lo >> 24] ^
          kSlices[3][p[i + 4]] ^ kSlices[2][p[i + 5]] ^ kSlices[1][p[i + 6]] ^ kSlices[0][p[i + 7]];
  }
  for (; i < length; i++) {
    crc = (crc >> 8) ^ crc32_table[(crc ^ p[i]) & 0xFF];
  }
  crcvalue = crc;
}

void CRC32_FinishChecksum(uint32_t& crcvalue) { crcvalue ^= 0xFFFFFFFFu; }

uint32_t CRC32_BlockChecksum(const void* data, int length) {
  uint32_t crc;
  CRC32_InitChecksum(crc);
  CRC32_UpdateChecksum(crc, data, length);
  CRC32_FinishChecksum(crc);
  return crc;
}
