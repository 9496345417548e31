// Static Huffman coder over a caller's table of 256 byte frequencies; coder and decoder must share
// the table, nothing of it travels with the data.
#pragma once

#include "framework/compressors/Compressor.h"

class kyCompressor_FixedHuffman : public kyCompressor_None {
public:
  static constexpr int BUFFER_SIZE = 1024;

  // The table is borrowed; the code is built at once when it is given.
  explicit kyCompressor_FixedHuffman(int* frequencies);
  ~kyCompressor_FixedHuffman() override;

  void Init(kyFile* f, bool compress, int wordLength) override;
  void FinishCompress() override;
  float GetCompressionRatio() const override;
  int GetBitCount() const override;

  // Returns the growth of the coded size in whole bytes.
  int Write(const void* inData, int inLength) override;
  // Produces exactly outLength bytes and returns the growth of the consumed coded size in whole
  // bytes. When the coded input runs out first it returns -1, with no error or warning: the bytes
  // decoded whole are in outData (GetPlainRead counts them) and every further Read returns -1 until
  // the next Init.
  int Read(void* outData, int outLength) override;
  // The coded input ran out during a Read since the last Init.
  bool InputExhausted() const { return inputExhausted; }
  // Plain bytes produced by Read since the last Init.
  int GetPlainRead() const { return plainRead; }

  // Whole short blocks without the stream buffer, for messages coded one block at a time. The
  // coded form is the one Init, Write and FinishCompress give: the codes' bits from the lowest bit
  // of the first byte on, the last byte padded with zero bits.
  // Bytes the coded block of these plain bytes takes.
  int CodedSize(const uint8_t* data, int length);
  // Codes the bytes into out, which must hold CodedSize bytes.
  void EncodeBlock(const uint8_t* data, int length, uint8_t* out);
  // Decodes exactly outLength bytes from the inLength coded bytes; the number of coded bits the
  // codes took, or -1 when the input ends inside them (out then holds what was decoded whole).
  int DecodeBlock(const uint8_t* in, int inLength, uint8_t* out, int outLength);

  // Adds the bytes to the table; a count reaching 2147483647 raises an error.
  void BuildFrequencies(const uint8_t* data, int length);
  // Every count back to 1; the code is rebuilt at the next Init.
  void ResetFrequencies();
  // The code bits of a byte value (bit k of the code in bit k % 32 of word k / 32) and its length.
  const uint32_t* GetCodeBits(int value) const { return codes[value & 255].bits; }
  int GetCodeLength(int value) const { return codes[value & 255].length; }

private:
  struct node_t {
    int symbol;  // 0-255 for a leaf, -1 inside
    int64_t frequency;
    node_t* next;
    node_t* left;
    node_t* right;
  };
  struct code_t {
    uint32_t bits[8];
    int length;
  };
  // Decoding looks the next PEEK_BITS bits up at once: either a whole code (its symbol and length)
  // or, for a longer code, the node reached after those bits (peekNode).
  static constexpr int PEEK_BITS = 12;
  // Two bytes, so the whole table stays in the cache between the packets it decodes.
  struct peek_t {
    uint8_t symbol;
    uint8_t bits;  // the bits the code takes; bit 7 set: the code is longer than PEEK_BITS
    bool Whole() const { return bits < 0x80; }
    int Length() const { return bits & 0x7F; }
  };

  bool compressing = false;
  int* frequencies = nullptr;
  code_t codes[256];
  // The codes again in one word each with their lengths, for the block coder: a whole table in
  // 1.25 KB. The lengths are always those of codes; the words are whole while maxLength is at
  // most 32.
  uint32_t shortCodes[256];
  uint8_t shortLengths[256];
  int maxLength = 0;
  node_t* root = nullptr;
  bool built = false;
  int plainTotal = 0;
  int plainRead = 0;
  int codedTotal = 0;
  bool inputExhausted = false;
  peek_t peek[1 << PEEK_BITS];
  const node_t* peekNode[1 << PEEK_BITS];
  uint8_t buffer[BUFFER_SIZE];
  int bufferLength = 0;
  int bitPos = 0;

  void BuildTree();
  // Init's checks: a table is set and its code built.
  void PrepareCode();
  void BuildPeekTable();
  // The next PEEK_BITS bits from bit pos of the length bytes; bits past the end read as zero.
  static uint32_t PeekPattern(const uint8_t* data, int length, int64_t pos);
  // The symbol of the code at the read position, or -1 when the input ran out inside it.
  int DecodeSymbol();
  // The next coded bit, or -1 when the input has run out.
  int ReadBit();
  void WriteBits(uint32_t value, int numBits);
  static void FreeTree(node_t* node);
};
