// The decoder memory: 16 base blocks of 2 MB reserved at the sound system's start-up, then closed,
// so the decoders never take more than 32 MB.
//
// Debian's Ogg, Vorbis and Theora libraries take their memory from the system heap (they offer no
// allocation hooks), so their own allocations do not come from here. Instead every open Ogg Vorbis
// or Theora stream holds one reservation of what such a stream was measured to use at its peak
// (OGG_STREAM_RESERVATION, THEORA_STREAM_RESERVATION below). The rule that a stream opens only while
// 786432 bytes are free, and the figures "listSoundDecoders" prints, thus keep counting streams.
#pragma once

#include <cstddef>
#include <cstdint>

class kyDecoderMemory {
public:
  static constexpr int BASE_BLOCK_BYTES = 2 << 20;
  static constexpr int NUM_BASE_BLOCKS = 16;
  static constexpr int HEADER_BYTES = 16;
  static constexpr int MIN_REMAINDER = 128;

  kyDecoderMemory() = default;
  ~kyDecoderMemory() { Shutdown(); }
  kyDecoderMemory(const kyDecoderMemory&) = delete;
  kyDecoderMemory& operator=(const kyDecoderMemory&) = delete;

  // Reserves the base blocks; nothing is added afterwards.
  void Init();
  // Releases every base block, blocks in use included, and zeroes the statistics.
  void Shutdown();
  // A block of at least bytes (rounded up to 16), the smallest free one that fits; null for 0 bytes
  // or when none fits. No lock: callers hold the decoder lock.
  void* Alloc(size_t bytes);
  // In place when the block or its free neighbour allows, else moved; null on failure (the old block
  // stays). A null block allocates; 0 bytes frees and gives null.
  void* Resize(void* block, size_t bytes);
  void Free(void* block);

  int GetNumUsedBlocks() const { return numUsedBlocks; }
  int GetUsedBlockMemory() const { return usedBlockMemory; }
  int GetFreeBlockMemory() const { return freeBlockMemory; }

private:
  struct block_t {
    int32_t size;  // bytes after the header
    int32_t free;
    block_t* prev;  // the block before in its base block, null for the first
  };
  static_assert(sizeof(block_t) == HEADER_BYTES, "block headers keep the memory 16-byte aligned");
  block_t* Next(block_t* block) const;
  // Cuts what passes bytes off block as a free block when the rest is worth keeping.
  void Split(block_t* block, int bytes);
  // Joins block with a free block after it.
  void MergeNext(block_t* block);

  uint8_t* baseBlocks[NUM_BASE_BLOCKS] = {};
  int numUsedBlocks = 0;
  int usedBlockMemory = 0;
  int freeBlockMemory = 0;
};

// The decoder memory of the sound system.
kyDecoderMemory& Sound_DecoderMemory();

// What an open stream holds in the decoder memory: the peak heap use measured while opening,
// decoding and seeking a stream, rounded up: about 170 KB for a Vorbis stream (mono 22.05 kHz to
// stereo 44.1 kHz), about 1.45 MB for a 320 x 240 movie with its sound and frame planes.
constexpr int OGG_STREAM_RESERVATION = 256 << 10;
constexpr int THEORA_STREAM_RESERVATION = 1536 << 10;

void* _decoder_malloc(size_t size);
void* _decoder_calloc(size_t count, size_t size);
void* _decoder_realloc(void* block, size_t size);
void _decoder_free(void* block);
