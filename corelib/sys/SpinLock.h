// A light lock for very short critical sections (the block allocators' internal lock): test and
// test-and-set with exponential back-off, alone on its cache line.
#pragma once

#include <atomic>
#include <cstdint>

#include "corelib/Lib.h"

// Waiters spin on a plain read of the flag and only try the atomic exchange once it reads free, so
// the line is not pulled from core to core while the holder works. With assertions, a relock by
// the holder fails an assertion and then returns with the lock held once, and an unlock by another
// thread changes nothing, as with the error-checking system lock.
class alignas(64) zuSpinLock {
public:
  constexpr zuSpinLock() = default;
  zuSpinLock(const zuSpinLock&) = delete;
  zuSpinLock& operator=(const zuSpinLock&) = delete;

  void Lock() {
#if KY_ASSERTS_ENABLED
    if (owner.load(std::memory_order_relaxed) == Self()) {
      KY_ASSERT(!"lock taken again by its holder");
      return;
    }
#endif
    if (state.exchange(1, std::memory_order_acquire) != 0) {
      LockContended();
    }
#if KY_ASSERTS_ENABLED
    owner.store(Self(), std::memory_order_relaxed);
#endif
  }

  // One try; false when the lock is busy, also when the caller holds it.
  bool TryLock() {
    if (state.load(std::memory_order_relaxed) != 0 || state.exchange(1, std::memory_order_acquire) != 0) {
      return false;
    }
#if KY_ASSERTS_ENABLED
    owner.store(Self(), std::memory_order_relaxed);
#endif
    return true;
  }

  void Unlock() {
#if KY_ASSERTS_ENABLED
    if (owner.load(std::memory_order_relaxed) != Self()) {
      return;
    }
    owner.store(0, std::memory_order_relaxed);
#endif
    state.store(0, std::memory_order_release);
  }

private:
  // Spins with growing pauses, then yields the processor between looks so that a descheduled
  // holder can run on a loaded machine.
  void LockContended();
#if KY_ASSERTS_ENABLED
  static uintptr_t Self();
  std::atomic<uintptr_t> owner{0};
#endif
  std::atomic<int> state{0};
};
static_assert(sizeof(zuSpinLock) == 64, "the lock fills one cache line");

// Holds a zuSpinLock for the lifetime of the object.
class zuScopedSpinLock {
public:
  explicit zuScopedSpinLock(zuSpinLock& l) : lock(l) { lock.Lock(); }
  ~zuScopedSpinLock() { lock.Unlock(); }
  zuScopedSpinLock(const zuScopedSpinLock&) = delete;
  zuScopedSpinLock& operator=(const zuScopedSpinLock&) = delete;

private:
  zuSpinLock& lock;
};
