// LZW coding: the encoder widens its codes before adding entry 2^bits, the decoder one code later,
// which keeps both sides on the same width and resets after the same code.
#include "framework/compressors/Compressor_LZW.h"

#include "framework/compressors/BlockReader.h"


kyCompressor_LZW::kyCompressor_LZW() : index(1024, 0) { index.SetGranularity(1024); }

void kyCompressor_LZW::ResetDictionary() {
  nextCode = LZW_FIRST_CODE;
  codeBits = LZW_START_BITS;
  index.Free();
}

void kyCompressor_LZW::Init(kyFile* f, bool compress_, int wordLength_) {
  kyCompressor_BitStream::Init(f, compress_, wordLength_);
  for (int i = 0; i < LZW_FIRST_CODE; i++) {
    dictionary[i].k = i;
    dictionary[i].w = -1;
  }
  ResetDictionary();
  blockSize = 0;
  blockIndex = 0;
  oldCode = -1;
  previousCode = -1;
  corrupt = false;
}

int kyCompressor_LZW::Lookup(int w, int k) const {
  if (w == -1) {
    return k;
  }
  for (int j = index.First(w ^ k); j >= 0; j = index.Next(j)) {
    if (dictionary[j].k == k && dictionary[j].w == w) {
      return j;
    }
  }
  return -1;
}

int kyCompressor_LZW::AddToDict(int w, int k) {
  dictionary[nextCode].k = k;
  dictionary[nextCode].w = w;
  index.Add(w ^ k, nextCode);
  return nextCode++;
}

bool kyCompressor_LZW::BumpBits() {
  if (nextCode == (1 << codeBits)) {
    codeBits++;
    if (codeBits > LZW_MAX_BITS) {
      ResetDictionary();
      return true;
    }
  }
  return false;
}

int kyCompressor_LZW::Write(const void* data, int length) {
  if (!compress || length <= 0) {
    return 0;
  }
  BeginCompress(data, length);
  for (int i = 0; i < length; i++) {
    const int k = ReadBits(8);
    const int code = Lookup(oldCode, k);
    if (code != -1) {
      oldCode = code;
      continue;
    }
    WriteBits(oldCode, codeBits);
    if (!BumpBits()) {
      AddToDict(oldCode, k);
    }
    oldCode = k;
  }
  return length;
}

void kyCompressor_LZW::FinishCompress() {
  if (!compress) {
    return;
  }
  // A stream with no Write still ends with its pending code: the output side is set up here.
  BeginCompress(nullptr, 0);
  WriteBits(oldCode, codeBits);
  kyCompressor_BitStream::FinishCompress();
}

int kyCompressor_LZW::WriteChain(int code) {
  uint8_t chain[LZW_DICT_SIZE];
  int n = 0;
  // Entries below nextCode link only to lower codes, so a chain ends within the dictionary.
  do {
    if (code < 0 || code >= nextCode || n >= LZW_DICT_SIZE) {
      return -1;
    }
    chain[n++] = static_cast<uint8_t>(dictionary[code].k);
    code = dictionary[code].w;
  } while (code >= 0);
  const int first = chain[n - 1];
  while (n > 0) {
    WriteBits(chain[--n], 8);
  }
  return first;
}

void kyCompressor_LZW::DecompressBlock() {
  if (inLength == 0) {
    RefillInput();
  }
  outLength = LZW_BLOCK_SIZE;
  outByte = 0;
  outBit = 0;
  outData = block;

  while (!corrupt && outByte < LZW_BLOCK_SIZE - LZW_DICT_SIZE && inLength >= 1) {
    const int code = ReadBits(codeBits);
    if (InputEnded()) {
      break;  // a code cut short by the end of the input
    }
    if (previousCode == -1) {
      if (code >= LZW_FIRST_CODE) {
        corrupt = true;
        break;
      }
      WriteBits(code, 8);
      previousCode = code;
      continue;
    }
    int first;
    if (code < nextCode) {
      first = WriteChain(code);
    } else if (code == nextCode) {
      first = WriteChain(previousCode);
      if (first >= 0) {
        WriteBits(first, 8);
      }
    } else {
      first = -1;
    }
    if (first < 0) {
      // A code past the next free one has no string; decoding stops until the next Init.
      corrupt = true;
      break;
    }
    AddToDict(previousCode, first);
    if (BumpBits()) {
      previousCode = -1;
    } else {
      previousCode = code;
    }
  }
  blockSize = outByte < LZW_BLOCK_SIZE ? outByte : LZW_BLOCK_SIZE;
}

int kyCompressor_LZW::Read(void* data, int length) {
  if (compress || length <= 0) {
    return 0;
  }
  return ReadFromBlocks(static_cast<uint8_t*>(data), length, block, blockSize, blockIndex, [this] { DecompressBlock(); });
}
