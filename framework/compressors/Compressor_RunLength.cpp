// Run-length coders: the escape-word kind and the zero-run kind.
#include "framework/compressors/Compressor_RunLength.h"

void kyCompressor_RunLength::Init(kyFile* f, bool compress_, int wordLength_) {
  kyCompressor_BitStream::Init(f, compress_, wordLength_);
  // The escape word is the all-ones word, 255 for 8-bit words.
  runLengthCode = static_cast<int>((1u << wordLength) - 1);
  pendingWord = 0;
  pendingRun = 0;
}

void kyCompressor_RunLength_ZeroBased::Init(kyFile* f, bool compress_, int wordLength_) {
  kyCompressor_BitStream::Init(f, compress_, wordLength_);
  pendingRun = 0;
}


int kyCompressor_RunLength::Write(const void* data, int length) {
  if (!compress || length <= 0) {
    return 0;
  }
  BeginCompress(data, length);
  // The count field holds 0 to maxRun - 1. Escape runs start at 1 and other runs at 4, so with
  // 8-bit words the longest are 256 and 259.
  const int maxRun = 1 << wordLength;
  while (InputBitsLeft() > 0) {
    const int symbol = ReadBits(wordLength);
    const int limit = symbol == runLengthCode ? maxRun : maxRun + 3;
    int run = 1;
    while (run < limit) {
      if (InputBitsLeft() <= 0) {
        break;
      }
      const int next = ReadBits(wordLength);
      if (next != symbol) {
        // The differing word goes back to the input so the outer loop starts the next run with it.
        UngetBits(wordLength);
        break;
      }
      run++;
    }
    // A token takes three words, so shorter runs go out as plain words. The escape word needs a
    // token even for a run of one, or the decoder would take it for the start of a token.
    if (run < 4 && symbol != runLengthCode) {
      for (int i = 0; i < run; i++) {
        WriteBits(symbol, wordLength);
      }
    } else {
      WriteBits(runLengthCode, wordLength);
      WriteBits(symbol, wordLength);
      // With 8-bit words, five 7s become 255, 7, 1 and a lone 255 becomes 255, 255, 0.
      WriteBits(symbol == runLengthCode ? run - 1 : run - 4, wordLength);
    }
  }
  return length;
}

int kyCompressor_RunLength::Read(void* data, int length) {
  if (compress || length <= 0) {
    return 0;
  }
  BeginDecompress(data, length);
  // A run that overfilled the previous caller's buffer is continued before any new token is read.
  pendingRun = EmitRun(pendingWord, pendingRun);
  // A token cut short by the end of the coded input is not decoded.
  while (OutputBitsLeft() > 0 && !InputFailed() && !InputEnded()) {
    const int symbol = ReadBits(wordLength);
    if (InputEnded()) {
      break;
    }
    if (symbol != runLengthCode) {
      WriteBits(symbol, wordLength);
      continue;
    }
    const int word = ReadBits(wordLength);
    int run = ReadBits(wordLength) + 1;
    if (InputEnded()) {
      break;
    }
    // Undoes the encoder's bias: count 1 gives 2, then 5 for an ordinary word.
    if (word != runLengthCode) {
      run += 3;
    }
    pendingWord = word;
    pendingRun = EmitRun(word, run);
  }
  return outByte < length ? outByte : length;
}

int kyCompressor_RunLength_ZeroBased::Write(const void* data, int length) {
  if (!compress || length <= 0) {
    return 0;
  }
  BeginCompress(data, length);
  const int maxRun = 1 << wordLength;
  int zeros = 0;
  while (InputBitsLeft() > 0) {
    const int word = ReadBits(wordLength);
    if (word == 0) {
      // A full run is written at once because its count, maxRun - 1, is the largest the field
      // holds.
      if (++zeros == maxRun) {
        WriteBits(0, wordLength);
        WriteBits(maxRun - 1, wordLength);
        zeros = 0;
      }
      continue;
    }
    // Waiting zeros must precede this word to keep the order. Even a single zero takes two words,
    // 0 and 0.
    if (zeros > 0) {
      WriteBits(0, wordLength);
      WriteBits(zeros - 1, wordLength);
      zeros = 0;
    }
    WriteBits(word, wordLength);
  }
  // The zero count is local to this call, so trailing zeros are written before returning.
  if (zeros > 0) {
    WriteBits(0, wordLength);
    WriteBits(zeros - 1, wordLength);
  }
  return length;
}

int kyCompressor_RunLength_ZeroBased::Read(void* data, int length) {
  if (compress || length <= 0) {
    return 0;
  }
  BeginDecompress(data, length);
  // Only zeros form runs here, so the leftover count is enough to resume.
  pendingRun = EmitRun(0, pendingRun);
  while (OutputBitsLeft() > 0 && !InputFailed() && !InputEnded()) {
    const int symbol = ReadBits(wordLength);
    if (InputEnded()) {
      break;
    }
    if (symbol != 0) {
      WriteBits(symbol, wordLength);
      continue;
    }
    const int run = ReadBits(wordLength) + 1;
    if (InputEnded()) {
      break;
    }
    pendingRun = EmitRun(0, run);
  }
  return outByte < length ? outByte : length;
}
