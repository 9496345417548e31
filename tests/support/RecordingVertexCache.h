// A vertex cache that keeps a plain copy of every block in memory, so front-end tests can read
// back what was uploaded without GL; it can be told to refuse allocations after a count.
#pragma once

#include <cstdint>
#include <cstring>
#include <deque>
#include <vector>

#include "renderer/backend/VertexCache.h"

class kyRecordingVertexCache : public kyVertexCache {
public:
  // Installs itself as the engine's vertex cache until destroyed.
  kyRecordingVertexCache() : saved(vertexCache) { vertexCache = this; }
  ~kyRecordingVertexCache() override { vertexCache = saved; }

  // Allocations (static and temporary together) granted before every later one is refused; -1
  // grants all.
  int allowed = -1;
  int allocations = 0;

  void Alloc(const void* data, int size, vertCache_t** handle, bool isIndexBuffer, int) override {
    *handle = Make(data, size, isIndexBuffer);
    if (*handle) (*handle)->user = handle;
  }
  void AllocTagged(const void* data, int size, vertCache_t** handle, const char*, int, bool isIndexBuffer,
                   int usage) override {
    Alloc(data, size, handle, isIndexBuffer, usage);
  }
  vertCache_t* AllocFrameTemp(const void* data, int size, bool isIndexBuffer) override {
    return Make(data, size, isIndexBuffer);
  }
  // As the real cache does, a rewrite of another size gives the block that size.
  void Rewrite(const void* data, int size, vertCache_t* block) override {
    if (size != block->size) {
      for (std::vector<uint8_t>& copy : copies) {
        if (copy.data() == block->memory) {
          copy.resize(static_cast<size_t>(size));
          block->memory = copy.data();
          block->size = size;
          break;
        }
      }
    }
    memcpy(block->memory, data, static_cast<size_t>(size));
  }
  void* Position(vertCache_t* block) override { return block->memory; }
  void Touch(vertCache_t* block) override { block->frameUsed++; }
  void Free(vertCache_t*) override {}
  bool IsFast() override { return false; }
  void UnbindIndex() override {}
  void UnbindVertex() override {}

  template <class T>
  const T* Read(const vertCache_t* block) const {
    return static_cast<const T*>(block->memory);
  }

private:
  vertCache_t* Make(const void* data, int size, bool isIndexBuffer) {
    if (allowed >= 0 && allocations >= allowed) return nullptr;
    allocations++;
    copies.emplace_back(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    vertCache_t& block = blocks.emplace_back();
    memset(&block, 0, sizeof(block));
    block.memory = copies.back().data();
    block.size = size;
    block.isIndexBuffer = isIndexBuffer;
    block.tag = VERTCACHE_STATIC;
    return &block;
  }
  kyVertexCache* saved;
  std::deque<std::vector<uint8_t>> copies;
  std::deque<vertCache_t> blocks;
};
