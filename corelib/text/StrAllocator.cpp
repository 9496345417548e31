// The shared string allocator, over the system allocator until the block allocator carries it.
#include "corelib/text/StrAllocator.h"

#include <cstdlib>

struct kyStrAllocator::Impl {
  int usedBlocks = 0;
  long long usedBytes = 0;
};

namespace {

// Each block remembers its size just before the text so Free can count it.
constexpr size_t HEADER = alignof(std::max_align_t);

}  // namespace

kyStrAllocator::kyStrAllocator() : impl(new Impl) {}

kyStrAllocator::~kyStrAllocator() { delete impl; }

void kyStrAllocator::Init() {}

void kyStrAllocator::Shutdown() {}

char* kyStrAllocator::Alloc(int bytes) {
  if (bytes <= 0) {
    return nullptr;
  }
  zuScopedLock hold(lock);
  char* raw = static_cast<char*>(std::malloc(HEADER + static_cast<size_t>(bytes)));
  if (!raw) {
    return nullptr;
  }
  *reinterpret_cast<int*>(raw) = bytes;
  impl->usedBlocks++;
  impl->usedBytes += bytes;
  return raw + HEADER;
}

void kyStrAllocator::Free(char* block) {
  if (!block) {
    return;
  }
  zuScopedLock hold(lock);
  char* raw = block - HEADER;
  impl->usedBlocks--;
  impl->usedBytes -= *reinterpret_cast<int*>(raw);
  std::free(raw);
}

void kyStrAllocator::FreeEmptyBaseBlocks() {}

int kyStrAllocator::GetBaseBlockMemory() const { return static_cast<int>(impl->usedBytes); }
int kyStrAllocator::GetFreeMemory() const { return 0; }
int kyStrAllocator::GetNumFreeBlocks() const { return 0; }
int kyStrAllocator::GetNumEmptyBaseBlocks() const { return 0; }
int kyStrAllocator::GetNumUsedBlocks() const { return impl->usedBlocks; }
