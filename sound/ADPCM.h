// IMA ADPCM blocks: mono 16-bit samples stored at four bits a sample, 128 samples in a 68-byte
// block that carries its own start state, so decoding may start at any block.
#pragma once

#include <cstdint>

struct adpcmState_t {
  int16_t valPrev;  // the predicted sample
  int8_t index;     // the step index, 0 ... 88
};

constexpr int ADPCM_BLOCK_SAMPLES = 128;
constexpr int ADPCM_BLOCK_HEADER = 4;
constexpr int ADPCM_BLOCK_BYTES = ADPCM_BLOCK_HEADER + ADPCM_BLOCK_SAMPLES / 2;

// Writes one block of 1 ... 128 samples from the state and leaves the state after the last sample.
void ADPCM_EncodeBlock(const int16_t* source, uint8_t* block, int numSamples, adpcmState_t& state);
// Decodes the first numSamples (at most 128) samples of one block; the start state is the block's own.
void ADPCM_DecodeBlock(const uint8_t* block, int16_t* output, int numSamples);

// The bytes of n samples stored as consecutive blocks: 4 per block and half a byte a sample, rounded up.
int64_t ADPCM_CompressedSize(int64_t numSamples);
// Encodes n samples into consecutive blocks (ADPCM_CompressedSize bytes), the state carried from
// block to block and starting at the first sample with step index 0.
void ADPCM_Compress(const int16_t* source, int numSamples, uint8_t* output);
