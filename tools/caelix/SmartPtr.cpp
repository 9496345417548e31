// The counters of every zuSmartPtr: one pool, 16 records a block, blocks freed at program exit.
#include "tools/caelix/SmartPtr.h"

#include <memory>

namespace zuSmartPointers {

namespace {

// Hands out counter records from a linked free list and takes them back, adding a block of 16 when
// the list is empty.
struct pool_t {
  std::vector<std::unique_ptr<zuCounterPool::counter_t[]>> blocks;
  zuCounterPool::counter_t* free = nullptr;
  int inUse = 0;
};

pool_t& Pool() {
  // Built on first use, so pointers made during static construction find a working pool.
  static pool_t pool;
  return pool;
}

}  // namespace

zuCounterPool::counter_t* zuCounterPool::Take() {
  pool_t& p = Pool();
  if (!p.free) {
    constexpr int BLOCK = 16;
    p.blocks.emplace_back(new counter_t[BLOCK]);
    counter_t* block = p.blocks.back().get();
    // Links the block in address order; record 15 ends the list with null.
    for (int i = 0; i < BLOCK; i++) block[i].nextFree = i + 1 < BLOCK ? &block[i + 1] : nullptr;
    p.free = block;
  }
  counter_t* c = p.free;
  p.free = c->nextFree;
  c->nextFree = nullptr;
  c->count = 0;
  p.inUse++;
  return c;
}

void zuCounterPool::Give(counter_t* counter) {
  if (!counter) return;
  pool_t& p = Pool();
  // The returned record goes to the front and is the next one handed out.
  counter->nextFree = p.free;
  p.free = counter;
  p.inUse--;
}

int zuCounterPool::InUse() { return Pool().inUse; }

}  // namespace zuSmartPointers
