// CRC7 checksum over a table the compiler builds; nothing is set up at run time.
#include "corelib/hashing/CRC7.h"

namespace {

// Runs a 32-bit state over the input seven bits at a time: an update looks up the low seven bits
// and shifts the rest down. Initialise first, since updates read the old state; data may be split
// across calls.
constexpr std::array<uint32_t, 128> MakeCRC7Table() {
  std::array<uint32_t, 128> t{};
  for (int i = 0; i < 128; i++) {
    uint32_t r = 0;
    for (int k = 0; k < 7; k++) {
      if (i & (1 << k)) {
        // Each set bit k contributes the constant shifted right by k, so entry 3 is 0x48000000 ^
        // 0x24000000 = 0x6C000000.
        r ^= 0x48000000u >> k;
      }
    }
    t[i] = r;
  }
  return t;
}

}  // namespace

const std::array<uint32_t, 128> crc7_table = MakeCRC7Table();

void CRC7_InitChecksum(uint32_t& crcvalue) { crcvalue = 0; }

void CRC7_UpdateChecksumByte(uint32_t& crcvalue, uint8_t data) {
  crcvalue = (crcvalue >> 7) ^ crc7_table[(crcvalue ^ data) & 0x7F];
}

void CRC7_UpdateChecksum(uint32_t& crcvalue, const void* data, int length) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  uint32_t crc = crcvalue;
  for (int i = 0; i < length; i++) {
    crc = (crc >> 7) ^ crc7_table[(crc ^ p[i]) & 0x7F];
  }
  crcvalue = crc;
}

void CRC7_FinishChecksum(uint32_t&) {}

uint32_t CRC7_BlockChecksum(const void* data, int length) {
  uint32_t crc;
  CRC7_InitChecksum(crc);
  CRC7_UpdateChecksum(crc, data, length);
  CRC7_FinishChecksum(crc);
  return crc;
}
