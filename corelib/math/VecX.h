// Float vectors whose length is chosen at run time, with temporaries in a fixed scratch area.
#pragma once

#include <cmath>

#include "corelib/Lib.h"
#include "corelib/math/Random.h"
#include "corelib/math/ScratchArea.h"
#include "corelib/memory/Heap.h"
#include "corelib/simd/SIMD.h"

// Storage is 16-byte aligned, sized in whole groups of four floats, and the floats past the last element
// are kept at zero. It is owned heap storage, a slice of the class's scratch area (temporaries returned
// by the operators) or storage of the caller's (capacity -1, never freed or replaced).
// A temporary lives until the next assignment to any kyVecX; use it in the expression that makes it.
class kyVecX {
public:
  kyVecX() : size(0), capacity(0), data(nullptr) {}
  explicit kyVecX(int length) : size(0), capacity(0), data(nullptr) { SetLength(length); }
  // Adopts the caller's 16-byte aligned memory of length rounded up to four floats.
  kyVecX(int length, float* externalData) : size(0), capacity(0), data(nullptr) { UseExternalStorage(length, externalData); }
  // A copy has its own heap storage.
  kyVecX(const kyVecX& other) : size(0), capacity(0), data(nullptr) { CopyFrom(other); }
  // Takes over the other vector's storage (a temporary's scratch slice included).
  kyVecX(kyVecX&& other) noexcept : size(other.size), capacity(other.capacity), data(other.data), externalFloats(other.externalFloats) {
    other.size = 0;
    other.capacity = 0;
    other.data = nullptr;
  }
  ~kyVecX() { ReleaseStorage(); }

  // Copies size and elements, then recycles the scratch area.
  kyVecX& operator=(const kyVecX& other) {
    CopyFrom(other);
    scratchIndex = 0;
    return *this;
  }

  float operator[](int index) const { return data[index]; }
  float& operator[](int index) { return data[index]; }

  kyVecX operator-() const {
    kyVecX m;
    m.SetScratchLength(size);
    for (int i = 0; i < size; i++) m.data[i] = -data[i];
    return m;
  }
  kyVecX operator*(float a) const {
    kyVecX m;
    m.SetScratchLength(size);
    kySIMD::activeProcessor->Mul16(m.data, data, a, size);
    return m;
  }
  kyVecX operator+(const kyVecX& a) const {
    kyVecX m;
    m.SetScratchLength(size);
    kySIMD::activeProcessor->Add16(m.data, data, a.data, size);
    return m;
  }
  kyVecX operator-(const kyVecX& a) const {
    kyVecX m;
    m.SetScratchLength(size);
    kySIMD::activeProcessor->Sub16(m.data, data, a.data, size);
    return m;
  }
  // Dot product over this vector's elements.
  float operator*(const kyVecX& a) const {
    float sum = 0.0f;
    for (int i = 0; i < size; i++) sum += data[i] * a.data[i];
    return sum;
  }
  kyVecX& operator*=(float a) {
    kySIMD::activeProcessor->MulAssign16(data, a, size);
    return *this;
  }
  kyVecX& operator+=(const kyVecX& a) {
    kySIMD::activeProcessor->AddAssign16(data, a.data, size);
    return *this;
  }
  kyVecX& operator-=(const kyVecX& a) {
    kySIMD::activeProcessor->SubAssign16(data, a.data, size);
    return *this;
  }

  // True when no element differs from other's by more than epsilon (a NaN difference fails).
  bool Compare(const kyVecX& other, float epsilon) const {
    for (int i = 0; i < size; i++) {
      if (!(std::fabs(data[i] - other.data[i]) <= epsilon)) return false;
    }
    return true;
  }

  int GetSize() const { return size; }
  int GetCapacity() const { return capacity; }
  const float* ToFloatPtr() const { return data; }
  float* ToFloatPtr() { return data; }

  // Room for n elements; the contents are not kept when the storage has to grow.
  void SetLength(int n) {
    const int need = RoundUp(n);
    if (need > capacity && capacity != -1) {
      ReleaseStorage();
      data = static_cast<float*>(Mem_AllocAligned(need * static_cast<int>(sizeof(float)), 16));
      capacity = need;
    } else if (capacity == -1 && need > externalFloats) {
      // The caller's memory is too small: refuse rather than write past it.
      [[maybe_unused]] const bool externalStorageLargeEnough = false;
      KY_ASSERT(externalStorageLargeEnough);
      return;
    }
    size = n;
    ZeroTail();
  }
  // Places the vector in the scratch area (heap storage when no free slice is left).
  void SetScratchLength(int n) {
    const int need = RoundUp(n);
    ReleaseStorage();
    float* slice = area.Take(scratch, scratchIndex, need);
    if (slice) {
      data = slice;
    } else {
      data = static_cast<float*>(Mem_AllocAligned(need * static_cast<int>(sizeof(float)), 16));
    }
    capacity = need;
    size = n;
    ZeroTail();
  }
  // Adopts the caller's 16-byte aligned memory without owning it.
  void UseExternalStorage(int n, float* externalData) {
    ReleaseStorage();
    data = externalData;
    capacity = -1;
    externalFloats = RoundUp(n);
    size = n;
    ZeroTail();
  }
  // Changes the length keeping the first elements; new ones are zeroed when asked.
  void ChangeLength(int n, bool makeZero = true) {
    const int need = RoundUp(n);
    if (need > capacity && capacity != -1) {
      float* old = data;
      float* fresh = static_cast<float*>(Mem_AllocAligned(need * static_cast<int>(sizeof(float)), 16));
      for (int i = 0; i < size && i < n; i++) fresh[i] = old[i];
      data = nullptr;
      ReleaseBlock(old);
      data = fresh;
      capacity = need;
    } else if (capacity == -1 && need > externalFloats) {
      [[maybe_unused]] const bool externalStorageLargeEnough = false;
      KY_ASSERT(externalStorageLargeEnough);
      return;
    }
    if (makeZero) {
      for (int i = size; i < n; i++) data[i] = 0.0f;
    }
    size = n;
    ZeroTail();
  }

  void Zero() { kySIMD::activeProcessor->Zero16(data, size); }
  void Zero(int length) {
    SetLength(length);
    kySIMD::activeProcessor->Zero16(data, length);
  }
  // lower + (upper - lower) * r for each element, r drawn from a kyRandom started at seed.
  void Randomize(int seed, float lower, float upper) {
    kyRandom rnd(seed);
    const float c = upper - lower;
    for (int i = 0; i < size; i++) data[i] = lower + c * rnd.NextFloat();
  }
  void Randomize(int length, int seed, float lower, float upper) {
    SetLength(length);
    Randomize(seed, lower, upper);
  }

  // The elements as text in one of the core library's rotating buffers.
  const char* ToString(int precision = 2) const;

  // The class's scratch area: 1024 usable floats from the first 16-byte aligned address.
  static float* scratch;
  static int scratchIndex;
  static kyScratchArea area;

private:
  static int RoundUp(int n) { return (n + 3) & ~3; }
  // Every kind of storage holds at least size rounded up to four floats.
  void ZeroTail() {
    for (int i = size; i < RoundUp(size); i++) data[i] = 0.0f;
  }
  void ReleaseBlock(float* block) { area.GiveBack(scratch, block, capacity == -1); }
  void ReleaseStorage() {
    ReleaseBlock(data);
    data = nullptr;
    capacity = 0;
    size = 0;
  }
  void CopyFrom(const kyVecX& other) {
    SetLength(other.size);
    if (size == other.size && data != other.data) kySIMD::activeProcessor->Copy16(data, other.data, other.size);
  }

  int size;
  int capacity;  // floats held, a multiple of 4; -1 when the storage is the caller's
  float* data;
  int externalFloats = 0;  // floats of the caller's storage when capacity is -1
};
