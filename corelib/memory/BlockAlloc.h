// Fixed-size record pools: records come from pool blocks of N slots and return to a free list.
#pragma once

#include "corelib/sys/SysLock.h"

// T records in pool blocks of N slots taken with the general allocation operator. With useLock the
// pool locks in Alloc, Free and Shutdown (pools shared between threads); otherwise the owner makes sure
// one thread uses it at a time.
template <class T, int N, bool useLock = false>
class kyBlockAlloc {
public:
  kyBlockAlloc() = default;
  ~kyBlockAlloc() { Shutdown(); }
  kyBlockAlloc(const kyBlockAlloc&) = delete;
  kyBlockAlloc& operator=(const kyBlockAlloc&) = delete;

  // An uninitialised record; the caller initialises it.
  T* Alloc();
  void Free(T* record);
  // Deletes every pool block, records in use included, and zeroes the counts.
  void Shutdown();

  int GetTotalCount() const { return total; }
  int GetAllocCount() const { return active; }

  // Slot layout: the record followed by its free-list link.
  struct element_t {
    alignas(T) unsigned char data[sizeof(T)];
    element_t* next;
  };
  // Pool block layout: N slots followed by the link to the next (older) pool block.
  struct block_t {
    element_t elements[N];
    block_t* next;
  };

private:
  void Lock() {
    if (useLock) lock.Lock();
  }
  void Unlock() {
    if (useLock) lock.Unlock();
  }

  block_t* blocks = nullptr;
  element_t* free = nullptr;
  int total = 0;
  int active = 0;
  zuSysMutex lock;
};

template <class T, int N, bool useLock>
T* kyBlockAlloc<T, N, useLock>::Alloc() {
  static_assert(N > 0, "a pool block holds at least one record");
  Lock();
  if (!free) {
    block_t* block = new block_t;
    block->next = blocks;
    blocks = block;
    // Pushed in slot order, so the last slot ends up at the head.
    for (int i = 0; i < N; i++) {
      block->elements[i].next = free;
      free = &block->elements[i];
    }
    total += N;
  }
  element_t* element = free;
  free = element->next;
  element->next = nullptr;
  active++;
  Unlock();
  return reinterpret_cast<T*>(element->data);
}

template <class T, int N, bool useLock>
void kyBlockAlloc<T, N, useLock>::Free(T* record) {
  if (!record) {
    return;
  }
  Lock();
  // The record is the slot's first member, so their addresses coincide.
  element_t* element = reinterpret_cast<element_t*>(reinterpret_cast<unsigned char*>(record));
  element->next = free;
  free = element;
  active--;
  Unlock();
}

template <class T, int N, bool useLock>
void kyBlockAlloc<T, N, useLock>::Shutdown() {
  Lock();
  while (blocks) {
    block_t* block = blocks;
    blocks = blocks->next;
    delete block;
  }
  blocks = nullptr;
  free = nullptr;
  total = 0;
  active = 0;
  Unlock();
}
