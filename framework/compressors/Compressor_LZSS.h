// Sliding-window coders over 65535-byte blocks: flagged tokens with 11-bit offsets, and a
// word-aligned variant whose fields are whole words.
#pragma once

#include "framework/compressors/Compressor.h"

class kyCompressor_LZSS : public kyCompressor_BitStream {
public:
  static constexpr int BLOCK_SIZE = 65535;
  static constexpr int HASH_SIZE = 1024;
  static constexpr int HASH_MASK = HASH_SIZE - 1;

  kyCompressor_LZSS() = default;

  void Init(kyFile* f, bool compress, int wordLength) override;
  void FinishCompress() override;
  int Write(const void* inData, int inLength) override;
  int Read(void* outData, int outLength) override;

protected:
  int offsetBits = 0;
  int lengthBits = 0;
  int minMatchWords = 0;

  uint8_t block[BLOCK_SIZE + 1];
  int blockSize = 0;
  int blockIndex = 0;
  // Decompressing: the stream held an impossible match; nothing more is decoded until Init.
  bool corrupt = false;

  int hashTable[HASH_SIZE];
  int hashNext[BLOCK_SIZE * 8];

  bool FindMatch(int startWord, int startValue, int& wordOffset, int& numWords);
  void AddToHash(int index, int hash);
  // A word of the block; bits past the block read as 0.
  int GetWordFromBlock(int64_t wordOffset) const;
  // numBits (at most 16) bits of the block from bitOffset; bits past the block read as 0.
  int BitsFromBlock(int64_t bitOffset, int numBits) const;
  void ClearHash();
  void BeginCompressBlock();
  void BeginDecompressBlock();
  void EndDecompressBlock();
  // Writes numWords words copied from offset words back; false (and corrupt) when the copy would
  // start before the block or at the word being decoded.
  bool CopyMatch(int startWord, int64_t offset, int numWords);
  virtual void CompressBlock();
  virtual void DecompressBlock();
};

class kyCompressor_LZSS_WordAligned : public kyCompressor_LZSS {
public:
  kyCompressor_LZSS_WordAligned() = default;

  void Init(kyFile* f, bool compress, int wordLength) override;

private:
  void CompressBlock() override;
  void DecompressBlock() override;
};
