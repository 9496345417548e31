// The record of live temporaries in the fixed scratch areas of the variable-size vector and matrix classes.
#pragma once

#include "corelib/Lib.h"
#include "corelib/memory/Heap.h"

// Each class owns one area of FLOATS floats and one of these records. A temporary takes the next
// slice; a request that would land on a temporary that is still alive gets no slice, and the caller
// takes heap storage instead. Process-wide and unlocked: one thread at a time makes temporaries.
class kyScratchArea {
public:
  static constexpr int FLOATS = 1024;
  static constexpr int MAX_LIVE = 64;

  // A slice of need floats at index (or at 0 when it would pass the end), advancing index; null when
  // the slice is larger than the area, when it would overlap a live temporary, or when too many are
  // alive. Overlapping a live temporary because the area wrapped around is a caller's fault and asserts.
  float* Take(float* base, int& index, int need) {
    if (need > FLOATS || need < 0) return nullptr;
    int start = index;
    bool wrapped = false;
    if (start + need > FLOATS) {
      start = 0;
      wrapped = true;
    }
    if (need > 0) {
      if (Overlaps(start, start + need)) {
        [[maybe_unused]] const bool wrapsOverLiveTemporary = wrapped;
        KY_ASSERT(!wrapsOverLiveTemporary);
        return nullptr;
      }
      if (liveCount == MAX_LIVE) return nullptr;
      live[liveCount].start = start;
      live[liveCount].end = start + need;
      liveCount++;
    }
    index = start + need;
    return base + start;
  }

  // Forgets the temporary that starts at p; nothing happens for a pointer that starts none.
  void Release(const float* base, const float* p) {
    const int start = static_cast<int>(p - base);
    for (int i = 0; i < liveCount; i++) {
      if (live[i].start == start) {
        live[i] = live[--liveCount];
        return;
      }
    }
  }

  // Gives back storage that held a vector or matrix: a slice of this area only drops its record, heap
  // storage is freed, and storage that belongs to the caller (external) is left alone.
  void GiveBack(float* base, float* block, bool external) {
    if (block == nullptr) return;
    if (Contains(base, block)) {
      Release(base, block);
    } else if (!external) {
      Mem_FreeAligned(block);
    }
  }

  // Inside means not below base and not above base + FLOATS.
  static bool Contains(const float* base, const float* p) { return p != nullptr && p >= base && p <= base + FLOATS; }

  int LiveCount() const { return liveCount; }

private:
  bool Overlaps(int start, int end) const {
    for (int i = 0; i < liveCount; i++) {
      if (start < live[i].end && live[i].start < end) return true;
    }
    return false;
  }

  struct slice_t {
    int start;
    int end;
  };
  slice_t live[MAX_LIVE] = {};
  int liveCount = 0;
};
