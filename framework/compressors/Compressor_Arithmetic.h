// Adaptive order-0 arithmetic coder with 16-bit registers, coding blocks of 16384 bytes each with a
// fresh model behind a resynchronisation marker.
#pragma once

#include "framework/compressors/Compressor.h"

class kyCompressor_Arithmetic : public kyCompressor_BitStream {
public:
  static constexpr int BLOCK_SIZE = 16384;
  // The model's counts are halved whenever their total would pass this.
  static constexpr int MAX_TOTAL = 16384;

  kyCompressor_Arithmetic() = default;

  void Init(kyFile* f, bool compress, int wordLength) override;
  void FinishCompress() override;
  int Write(const void* inData, int inLength) override;
  int Read(void* outData, int outLength) override;

private:
  struct acProbability_t {
    int low;
    int high;
  };

  acProbability_t probabilities[256];
  int symbolBuffer = 0;
  int symbolBit = 0;
  uint16_t low = 0;
  uint16_t high = 0xFFFF;
  uint16_t code = 0;
  int underflowBits = 0;
  int scale = 256;

  void InitProbabilities();
  void UpdateProbabilities(int symbol);
  void HalveProbabilities();
  void Narrow(int symbol);
  void EncodeSymbol(int symbol);
  void PutBitsEnd();
  int DecodeSymbol();
  int GetBit() { return ReadBits(1); }
};
