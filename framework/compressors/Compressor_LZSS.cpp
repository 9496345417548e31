// LZSS block coders: hash chains over the low ten bits of each word find the longest earlier copy
// inside the block.
#include "framework/compressors/Compressor_LZSS.h"

#include "framework/compressors/BlockReader.h"

#include <cstring>

void kyCompressor_LZSS::Init(kyFile* f, bool compress_, int wordLength_) {
  kyCompressor_BitStream::Init(f, compress_, wordLength_);
  offsetBits = 11;
  lengthBits = 5;
  minMatchWords = (wordLength + 16) / wordLength;
  blockSize = 0;
  blockIndex = 0;
  corrupt = false;
}

void kyCompressor_LZSS_WordAligned::Init(kyFile* f, bool compress_, int wordLength_) {
  kyCompressor_BitStream::Init(f, compress_, wordLength_);
  offsetBits = 2 * wordLength;
  lengthBits = wordLength;
  minMatchWords = 4;
  blockSize = 0;
  blockIndex = 0;
  corrupt = false;
}

void kyCompressor_LZSS::AddToHash(int index, int hash) {
  hashNext[index] = hashTable[hash];
  hashTable[hash] = index;
}

void kyCompressor_LZSS::ClearHash() {
  // Chain links are written before they are followed, so only the heads need clearing.
  for (int i = 0; i < HASH_SIZE; i++) {
    hashTable[i] = -1;
  }
}

int kyCompressor_LZSS::BitsFromBlock(int64_t bitOffset, int numBits) const {
  const int64_t end = static_cast<int64_t>(BLOCK_SIZE) * 8;
  if (bitOffset < 0 || bitOffset >= end) {
    return 0;
  }
  // At most 16 bits span at most three bytes; bits past the block read as 0.
  const int byte = static_cast<int>(bitOffset >> 3);
  uint32_t window = block[byte];
  if (byte + 1 < BLOCK_SIZE) {
    window |= static_cast<uint32_t>(block[byte + 1]) << 8;
  }
  if (byte + 2 < BLOCK_SIZE) {
    window |= static_cast<uint32_t>(block[byte + 2]) << 16;
  }
  if (bitOffset + numBits > end) {
    numBits = static_cast<int>(end - bitOffset);
  }
  return static_cast<int>((window >> (bitOffset & 7)) & ((1u << numBits) - 1));
}

int kyCompressor_LZSS::GetWordFromBlock(int64_t wordOffset) const {
  return wordOffset < 0 ? 0 : BitsFromBlock(wordOffset * wordLength, wordLength);
}

bool kyCompressor_LZSS::FindMatch(int startWord, int startValue, int& wordOffset, int& numWords) {
  const int maxMatch = (1 << lengthBits) + minMatchWords - 2;
  int best = minMatchWords - 1;
  int bestPos = startWord;
  // 64-bit: the word-aligned kind with 16-bit words has a 32-bit offset field.
  const int64_t lowest = static_cast<int64_t>(startWord) - (static_cast<int64_t>(1) << offsetBits) + 1;
  const int bottom = lowest > 0 ? static_cast<int>(lowest) : 0;
  const int maxBits = blockSize * 8 - startWord * wordLength;
  for (int i = hashTable[startValue & HASH_MASK]; i >= bottom; i = hashNext[i]) {
    int limit = (startWord - i) * wordLength;
    if (maxBits < limit) {
      limit = maxBits;
    }
    if (limit <= best * wordLength) {
      continue;  // cannot match more than best whole words
    }
    // With byte words a longer match needs bytes 0 .. best - 1 equal and bit 0 of byte best: a
    // difference in the last of those bytes or in that bit rules the candidate out cheaply.
    if (wordLength == 8 && (block[i + best - 1] != block[startWord + best - 1] ||
                            ((block[i + best] ^ block[startWord + best]) & 1) != 0)) {
      continue;
    }
    const int n = CompareBits(block, i * wordLength, block, startWord * wordLength, limit);
    if (n > best * wordLength) {
      best = n / wordLength;
      bestPos = i;
      if (best > maxMatch) {
        best = maxMatch;
        break;
      }
    }
  }
  wordOffset = bestPos;
  numWords = best;
  return best >= minMatchWords;
}

// Points the bit reader at the gathered block and the writer at the output buffer.
void kyCompressor_LZSS::BeginCompressBlock() {
  inLength = blockSize;
  inByte = 0;
  inBit = 0;
  inData = block;
  if (outLength == 0) {
    outLength = BUFFER_SIZE;
    outByte = 0;
    outBit = 0;
    outData = buffer;
  }
  ClearHash();
}

void kyCompressor_LZSS::CompressBlock() {
  BeginCompressBlock();
  int startWord = 0;
  while (InputBitsLeft() > 0) {
    const int value = ReadBits(wordLength);
    int matchWord, matchWords;
    if (FindMatch(startWord, value, matchWord, matchWords)) {
      WriteBits(1, 1);
      WriteBits(startWord - matchWord, offsetBits);
      WriteBits(matchWords - minMatchWords, lengthBits);
      UngetBits(wordLength);
      for (int j = 0; j < matchWords; j++) {
        AddToHash(startWord, ReadBits(wordLength) & HASH_MASK);
        startWord++;
      }
    } else {
      WriteBits(0, 1);
      WriteBits(value, wordLength);
      AddToHash(startWord, value & HASH_MASK);
      startWord++;
    }
  }
  blockSize = 0;
}

void kyCompressor_LZSS_WordAligned::CompressBlock() {
  BeginCompressBlock();
  int startWord = 0;
  while (InputBitsLeft() > 0) {
    const int value = ReadBits(wordLength);
    int matchWord, matchWords;
    if (FindMatch(startWord, value, matchWord, matchWords)) {
      WriteBits(matchWords - minMatchWords + 1, lengthBits);
      WriteBits(startWord - matchWord, offsetBits);
      UngetBits(wordLength);
      for (int j = 0; j < matchWords; j++) {
        AddToHash(startWord, ReadBits(wordLength) & HASH_MASK);
        startWord++;
      }
    } else {
      WriteBits(0, lengthBits);
      WriteBits(value, wordLength);
      AddToHash(startWord, value & HASH_MASK);
      startWord++;
    }
  }
  blockSize = 0;
}

void kyCompressor_LZSS::BeginDecompressBlock() {
  if (inLength == 0) {
    RefillInput();
  }
  outLength = BLOCK_SIZE;
  outByte = 0;
  outBit = 0;
  outData = block;
}

bool kyCompressor_LZSS::CopyMatch(int startWord, int64_t offset, int numWords) {
  // A copy from the word itself or from before the block's start can only come from a corrupt
  // stream: decoding ends there.
  if (offset < 1 || offset > startWord) {
    corrupt = true;
    return false;
  }
  // A copy that reaches the end of the block stops there.
  const int64_t from = startWord - offset;
  if ((wordLength & 7) == 0 && outBit == 0) {
    // Whole-byte words on a byte boundary: a plain forward byte copy (it may overlap its source).
    const int wordBytes = wordLength >> 3;
    const int64_t first = from * wordBytes;
    int64_t bytes = static_cast<int64_t>(numWords) * wordBytes;
    if (bytes > outLength - outByte) {
      bytes = outLength - outByte;
    }
    for (int64_t k = 0; k < bytes; k++) {
      outData[outByte + k] = block[first + k];
    }
    outByte += static_cast<int>(bytes);
    outTotalBytes += static_cast<int>(bytes);
    return true;
  }
  // Other widths move up to 16 bits at a time, never more than the copy's distance, so each
  // piece comes from bits already written.
  int64_t source = from * wordLength;
  int64_t left = static_cast<int64_t>(numWords) * wordLength;
  const int64_t distance = offset * wordLength;
  while (left > 0 && OutputBitsLeft() > 0) {
    int64_t piece = left < 16 ? left : 16;
    if (piece > distance) {
      piece = distance;
    }
    WriteBits(BitsFromBlock(source, static_cast<int>(piece)), static_cast<int>(piece));
    source += piece;
    left -= piece;
  }
  return true;
}

void kyCompressor_LZSS::EndDecompressBlock() {
  blockSize = outByte < BLOCK_SIZE ? outByte : BLOCK_SIZE;
}

void kyCompressor_LZSS::DecompressBlock() {
  BeginDecompressBlock();
  int startWord = 0;
  // A token cut short by the end of the coded input is not decoded.
  while (!corrupt && OutputBitsLeft() > 0 && !InputFailed() && !InputEnded()) {
    if (ReadBits(1)) {
      const int64_t offset = static_cast<uint32_t>(ReadBits(offsetBits));
      const int numWords = ReadBits(lengthBits) + minMatchWords;
      if (InputEnded() || !CopyMatch(startWord, offset, numWords)) {
        break;
      }
      startWord += numWords;
    } else {
      const int word = ReadBits(wordLength);
      if (InputEnded()) {
        break;
      }
      WriteBits(word, wordLength);
      startWord++;
    }
  }
  EndDecompressBlock();
}

void kyCompressor_LZSS_WordAligned::DecompressBlock() {
  BeginDecompressBlock();
  int startWord = 0;
  while (!corrupt && OutputBitsLeft() > 0 && !InputFailed() && !InputEnded()) {
    const int n = ReadBits(lengthBits);
    if (n > 0) {
      const int numWords = n + minMatchWords - 1;
      const int64_t offset = static_cast<uint32_t>(ReadBits(offsetBits));
      if (InputEnded() || !CopyMatch(startWord, offset, numWords)) {
        break;
      }
      startWord += numWords;
    } else {
      const int word = ReadBits(wordLength);
      if (InputEnded()) {
        break;
      }
      WriteBits(word, wordLength);
      startWord++;
    }
  }
  EndDecompressBlock();
}

int kyCompressor_LZSS::Write(const void* data, int length) {
  if (!compress || length <= 0) {
    return 0;
  }
  const uint8_t* in = static_cast<const uint8_t*>(data);
  int left = length;
  while (left > 0) {
    int n = BLOCK_SIZE - blockSize;
    if (n > left) {
      n = left;
    }
    std::memcpy(block + blockSize, in, n);
    blockSize += n;
    in += n;
    left -= n;
    if (blockSize == BLOCK_SIZE) {
      CompressBlock();
      blockSize = 0;
    }
  }
  return length;
}

void kyCompressor_LZSS::FinishCompress() {
  if (!compress) {
    return;
  }
  if (blockSize > 0) {
    CompressBlock();
  }
  kyCompressor_BitStream::FinishCompress();
}

int kyCompressor_LZSS::Read(void* data, int length) {
  if (compress || length <= 0) {
    return 0;
  }
  return ReadFromBlocks(static_cast<uint8_t*>(data), length, block, blockSize, blockIndex, [this] { DecompressBlock(); });
}
