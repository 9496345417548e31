// Lempel-Ziv-Welch coder of bytes with codes of 9 to 12 bits and a dictionary reset when full.
#pragma once

#include "corelib/containers/HashIndex.h"
#include "framework/compressors/Compressor.h"

class kyCompressor_LZW : public kyCompressor_BitStream {
public:
  static constexpr int LZW_BLOCK_SIZE = 32767;
  static constexpr int LZW_START_BITS = 9;
  static constexpr int LZW_MAX_BITS = 12;
  static constexpr int LZW_DICT_SIZE = 1 << LZW_MAX_BITS;
  static constexpr int LZW_FIRST_CODE = 256;

  kyCompressor_LZW();

  void Init(kyFile* f, bool compress, int wordLength) override;
  void FinishCompress() override;
  int Write(const void* inData, int inLength) override;
  int Read(void* outData, int outLength) override;

private:
  struct lzwEntry_t {
    int k;
    int w;
  };

  lzwEntry_t dictionary[LZW_DICT_SIZE];
  kyHashIndex index;
  int nextCode = LZW_FIRST_CODE;
  int codeBits = LZW_START_BITS;

  uint8_t block[LZW_BLOCK_SIZE];
  int blockSize = 0;
  int blockIndex = 0;

  int oldCode = -1;       // the encoder's pending string
  int previousCode = -1;  // the decoder's previous code
  bool corrupt = false;   // the decoder met a code outside the dictionary

  int Lookup(int w, int k) const;
  int AddToDict(int w, int k);
  // True when the width passed 12 bits and the dictionary was reset.
  bool BumpBits();
  void ResetDictionary();
  // Writes the string of code to the output; returns its first byte, or -1 for a corrupt chain.
  int WriteChain(int code);
  void DecompressBlock();
};
