// CRC8 checksum over a table the compiler builds; nothing is set up at run time.
#include "corelib/hashing/CRC8.h"

namespace {

// Replaces an 8-bit state with the table entry for state XOR byte. Initialise it once, then update
// in byte order; the state carries over between calls, so data may arrive in pieces.
constexpr std::array<uint8_t, 256> MakeCRC8Table() {
  std::array<uint8_t, 256> t{};
  for (int i = 0; i < 256; i++) {
    uint8_t r = static_cast<uint8_t>(i);
    for (int k = 0; k < 8; k++) {
      // Entry 1 reaches 0x80 after seven shifts; the eighth pushes that bit out and XORs in 0x07,
      // so the entry is 0x07.
      r = static_cast<uint8_t>((r & 0x80) ? ((r << 1) ^ 0x07) : (r << 1));
    }
    t[i] = r;
  }
  return t;
}

}  // namespace

const std::array<uint8_t, 256> crc8_table = MakeCRC8Table();

void CRC8_InitChecksum(uint8_t& crcvalue) { crcvalue = 0; }

uint8_t CRC8_UpdateChecksumByte(uint8_t& crcvalue, uint8_t data) {
  crcvalue = crc8_table[crcvalue ^ data];
  return crcvalue;
}

uint8_t CRC8_UpdateChecksum(uint8_t& crcvalue, const void* data, int length) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  uint8_t crc = crcvalue;
  for (int i = 0; i < length; i++) {
    crc = crc8_table[crc ^ p[i]];
  }
  crcvalue = crc;
  return crc;
}

void CRC8_FinishChecksum(uint8_t&) {}

uint8_t CRC8_BlockChecksum(const void* data, int length) {
  uint8_t crc;
  CRC8_InitChecksum(crc);
  CRC8_UpdateChecksum(crc, data, length);
  CRC8_FinishChecksum(crc);
  return crc;
}
