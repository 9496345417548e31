// A 32-bit checksum over the low seven bits of each byte; bit 7 of every byte takes no part.
// Table-driven; a caller-held state interface and a one-call block form.
#pragma once

#include <array>
#include <cstdint>

void CRC7_InitChecksum(uint32_t& crcvalue);
void CRC7_UpdateChecksumByte(uint32_t& crcvalue, uint8_t data);
void CRC7_UpdateChecksum(uint32_t& crcvalue, const void* data, int length);
void CRC7_FinishChecksum(uint32_t& crcvalue);
uint32_t CRC7_BlockChecksum(const void* data, int length);

// The lookup table, built by the compiler.
extern const std::array<uint32_t, 128> crc7_table;
