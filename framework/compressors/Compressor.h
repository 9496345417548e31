// Stream compressors: files that wrap another file and code what passes through them, with the
// pass-through kind and the least-significant-bit-first bit stream the coders share.
#pragma once

#include <cstdint>

#include "corelib/host/File.h"

class kyCmdArgs;

// A compressor is written (compressing) or read (decompressing), never both; it never owns or closes
// the file it wraps. Coded streams carry no length: the reader asks for exactly what was written.
class kyCompressor : public kyFile {
public:
  // Each factory returns a new object owned by the caller, not yet initialised.
  static kyCompressor* AllocNone();
  static kyCompressor* AllocBitStream();
  static kyCompressor* AllocRunLength();
  static kyCompressor* AllocRunLength_ZeroBased();
  static kyCompressor* AllocHuffman();
  static kyCompressor* AllocArithmetic();
  static kyCompressor* AllocLZSS();
  static kyCompressor* AllocLZSS_WordAligned();
  static kyCompressor* AllocLZW();
  // The table of 256 byte frequencies is borrowed and must outlive the compressor.
  static kyCompressor* AllocFixedHuffman(int* frequencies);

  // Console command handler: counts a file's bytes into a fixed Huffman table, tests it by
  // compressing and decompressing the file, and prints the table as source text.
  static void BuildFrequencies(const kyCmdArgs& args);

  // Attaches the wrapped file and direction and resets all state.
  virtual void Init(kyFile* f, bool compress, int wordLength) = 0;
  // Compressing only: flushes everything buffered, padding the last byte with zero bits.
  virtual void FinishCompress() = 0;
  // Percentage of the plain size saved.
  virtual float GetCompressionRatio() const = 0;
  virtual int GetWrappedLength() = 0;
  // Coded bits consumed or produced; only the Huffman kinds count them.
  virtual int GetBitCount() const = 0;
};

// Passes bytes straight to and from the wrapped file.
class kyCompressor_None : public kyCompressor {
public:
  kyCompressor_None() = default;

  const char* GetName() override;
  const char* GetFullPath() override;
  int Read(void* outData, int outLength) override;
  int Write(const void* inData, int inLength) override;
  unsigned int Timestamp() override;
  int Tell() override;
  void ForceFlush() override;
  void Flush() override;
  // Compressed streams cannot seek: raises "cannot seek on kyCompressor".
  int Seek(long offset, fsOrigin_t origin) override;

  void Init(kyFile* f, bool compress, int wordLength) override;
  void FinishCompress() override {}
  float GetCompressionRatio() const override { return 0.0f; }
  int GetWrappedLength() override;
  int GetBitCount() const override { return 0; }

protected:
  kyFile* file = nullptr;
  bool compress = true;
};

// Copies bytes through a 64 KiB buffer as 8-bit words; its bit reader and writer serve the coders
// built on it. Bits are packed least significant first.
class kyCompressor_BitStream : public kyCompressor_None {
public:
  static constexpr int BUFFER_SIZE = 65536;

  kyCompressor_BitStream() = default;

  void Init(kyFile* f, bool compress, int wordLength) override;
  void FinishCompress() override;
  float GetCompressionRatio() const override;

  int Write(const void* inData, int inLength) override;
  int Read(void* outData, int outLength) override;

  // Number of equal leading bits of two bit strings, at most maxBits.
  static int CompareBits(const uint8_t* src1, int bitPtr1, const uint8_t* src2, int bitPtr2, int maxBits);

protected:
  uint8_t buffer[BUFFER_SIZE];
  int wordLength = 0;

  int inTotalBytes = 0;
  int inLength = 0;
  int inByte = 0;
  int inBit = 0;
  const uint8_t* inData = nullptr;

  int outTotalBytes = 0;
  int outLength = 0;
  int outByte = 0;
  int outBit = 0;
  uint8_t* outData = nullptr;

  // Decompressing: the last refill from the wrapped file brought nothing (its end or an error).
  bool inputEnded = false;

  void BeginCompress(const void* inData, int inLength);
  void BeginDecompress(void* outData, int outLength);
  // Reads up to a buffer of coded input from the wrapped file.
  void RefillInput();
  void WriteBits(int value, int numBits);
  int ReadBits(int numBits);
  void UngetBits(int numBits);
  // Writes up to run copies of word while the destination has room for a whole word; returns the
  // copies left over, which the run-length decoders deliver first on the next Read.
  int EmitRun(int word, int run);
  // Input bits not yet read; a last word shorter than wordLength still counts as a word.
  int InputBitsLeft() const { return inLength * 8 - (inByte * 8 - (inBit != 0 ? 8 - inBit : 0)); }
  // Destination bits not yet written.
  int OutputBitsLeft() const { return outLength * 8 - (outByte * 8 - (outBit != 0 ? 8 - outBit : 0)); }
  // Input from the buffer (refilled from the wrapped file) rather than caller data or a block.
  bool InputFromBuffer() const { return inData == buffer; }
  // The wrapped file has reported an error on the last refill.
  bool InputFailed() const { return inLength < 0; }
  // The coded input has run out (end of the wrapped file or an error): bits read since read as zero.
  bool InputEnded() const { return inputEnded; }
};
