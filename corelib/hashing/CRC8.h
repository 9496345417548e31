// CRC-8/SMBUS: polynomial 0x07, initial 0, not reflected.
// Table-driven; a caller-held state interface and a one-call block form.
#pragma once

#include <array>
#include <cstdint>

// The two update operations also return the new state.
void CRC8_InitChecksum(uint8_t& crcvalue);
uint8_t CRC8_UpdateChecksumByte(uint8_t& crcvalue, uint8_t data);
uint8_t CRC8_UpdateChecksum(uint8_t& crcvalue, const void* data, int length);
void CRC8_FinishChecksum(uint8_t& crcvalue);
uint8_t CRC8_BlockChecksum(const void* data, int length);

// The lookup table, built by the compiler.
extern const std::array<uint8_t, 256> crc8_table;
