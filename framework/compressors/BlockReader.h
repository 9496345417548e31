// Serving reads from a compressor's decoded blocks, shared by the block-based decoders.
#pragma once

#include <cstdint>
#include <cstring>

// Copies up to length bytes out of the decoded block, decoding further blocks through refill()
// (which sets blockSize, 0 at the end of the stream). Returns the number of bytes copied.
template <typename Refill>
int ReadFromBlocks(uint8_t* out, int length, const uint8_t* block, int& blockSize, int& blockIndex, Refill refill) {
  if (blockSize == 0) {
    refill();
    if (blockSize == 0) {
      return 0;
    }
  }
  int done = 0;
  for (;;) {
    const int left = blockSize - blockIndex;
    if (length - done < left) {
      std::memcpy(out + done, block + blockIndex, length - done);
      blockIndex += length - done;
      return length;
    }
    std::memcpy(out + done, block + blockIndex, left);
    done += left;
    refill();
    blockIndex = 0;
    if (done == length) {
      return length;
    }
    if (blockSize == 0) {
      return done;
    }
  }
}
