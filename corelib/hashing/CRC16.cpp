// CRC16 checksum over a table the compiler builds; nothing is set up at run time.
#include "corelib/hashing/CRC16.h"

namespace {

// Folds input bytes one at a time into a 16-bit state held by the caller. Call the initialiser
// first, then either update in byte order, then the finish step, which leaves the state unchanged.
// Splitting the data over several updates gives the same result as one.
constexpr std::array<uint16_t, 256> MakeCRC16Table() {
  std::array<uint16_t, 256> t{};
  for (int i = 0; i < 256; i++) {
    uint16_t r = static_cast<uint16_t>(i << 8);
    for (int k = 0; k < 8; k++) {
      r = static_cast<uint16_t>((r & 0x8000) ? ((r << 1) ^ 0x1021) : (r << 1));
    }
    t[i] = r;
  }
  return t;
}

}  // namespace

const std::array<uint16_t, 256> crc16_table = MakeCRC16Table();

void CRC16_InitChecksum(uint16_t& crcvalue) { crcvalue = 0xFFFF; }

void CRC16_UpdateChecksumByte(uint16_t& crcvalue, uint8_t data) {
  // The index stays within 0-255 because the state's high byte and data are both eight bits wide.
  crcvalue = static_cast<uint16_t>((crcvalue << 8) ^ crc16_table[(crcvalue >> 8) ^ data]);
}

void CRC16_UpdateChecksum(uint16_t& crcvalue, const void* data, int length) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  uint16_t crc = crcvalue;
  for (int i = 0; i < length; i++) {
    crc = static_cast<uint16_t>((crc << 8) ^ crc16_table[(crc >> 8) ^ p[i]]);
  }
  crcvalue = crc;
}

void CRC16_FinishChecksum(uint16_t&) {}

uint16_t CRC16_BlockChecksum(const void* data, int length) {
  uint16_t crc;
  CRC16_InitChecksum(crc);
  CRC16_UpdateChecksum(crc, data, length);
  CRC16_FinishChecksum(crc);
  return crc;
}
