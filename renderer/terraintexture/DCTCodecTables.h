// Fixed tables of the DCT tile codec: the example Huffman code counts and values, the example
// quantisation tables (times 256, natural order) and the zig-zag order.
#pragma once

#include <cstdint>

extern const uint8_t dctLumaDCBits[17];
extern const uint8_t dctLumaDCValues[256];
extern const uint8_t dctChromaDCBits[17];
extern const uint8_t dctChromaDCValues[256];
extern const uint8_t dctLumaACBits[17];
extern const uint8_t dctLumaACValues[256];
extern const uint8_t dctChromaACBits[17];
extern const uint8_t dctChromaACValues[256];
extern const uint16_t dctLumaQuantBase[64];
extern const uint16_t dctChromaQuantBase[64];
// Zig-zag index -> natural index; 16 entries past the 64 map to 63 so that a damaged run that
// reaches past the last coefficient stays inside the block.
extern const uint8_t dctZigZag[80];
