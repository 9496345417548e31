// CRC-32 as zlib computes it: reflected polynomial 0xEDB88320, initial and final XOR 0xFFFFFFFF.
// Table-driven; a caller-held state interface and a one-call block form.
#pragma once

#include <array>
#include <cstdint>

void CRC32_InitChecksum(uint32_t& crcvalue);
void CRC32_UpdateChecksumByte(uint32_t& crcvalue, uint8_t data);
void CRC32_UpdateChecksum(uint32_t& crcvalue, const void* data, int length);
void CRC32_FinishChecksum(uint32_t& crcvalue);
uint32_t CRC32_BlockChecksum(const void* data, int length);

// The lookup table, built by the compiler.
extern const std::array<uint32_t, 256> crc32_table;
