// CRC-16/CCITT-FALSE: polynomial 0x1021, initial 0xFFFF, not reflected.
// Table-driven; a caller-held state interface and a one-call block form.
#pragma once

#include <array>
#include <cstdint>

void CRC16_InitChecksum(uint16_t& crcvalue);
void CRC16_UpdateChecksumByte(uint16_t& crcvalue, uint8_t data);
void CRC16_UpdateChecksum(uint16_t& crcvalue, const void* data, int length);
void CRC16_FinishChecksum(uint16_t& crcvalue);
uint16_t CRC16_BlockChecksum(const void* data, int length);

// The lookup table, built by the compiler.
extern const std::array<uint16_t, 256> crc16_table;
