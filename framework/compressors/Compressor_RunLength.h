// Run-length coders over the bit stream: runs of equal words behind an escape word, or runs of zero
// words only.
#pragma once

#include "framework/compressors/Compressor.h"

// Runs of four or more equal words become escape, word, count.
class kyCompressor_RunLength : public kyCompressor_BitStream {
public:
  kyCompressor_RunLength() = default;

  void Init(kyFile* f, bool compress, int wordLength) override;
  int Write(const void* inData, int inLength) override;
  int Read(void* outData, int outLength) override;

private:
  int runLengthCode = 0;  // the escape word: every bit of a word set
  int pendingWord = 0;    // a run cut by the end of the last Read continues in the next
  int pendingRun = 0;
};

// Runs of zero words become 0, count.
class kyCompressor_RunLength_ZeroBased : public kyCompressor_BitStream {
public:
  kyCompressor_RunLength_ZeroBased() = default;

  void Init(kyFile* f, bool compress, int wordLength) override;
  int Write(const void* inData, int inLength) override;
  int Read(void* outData, int outLength) override;

private:
  int pendingRun = 0;  // zero words of a run cut by the end of the last Read
};
