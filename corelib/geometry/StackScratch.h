// Working arrays sized by the input: on the stack up to N elements, on the heap beyond, so that small
// inputs never allocate and large ones never strain the stack.
#pragma once

#include <cstddef>

template <class T, int N>
class kyStackScratch {
public:
  // Room for capacity elements, of which the first count are in use (uninitialised).
  explicit kyStackScratch(int capacity, int count = 0) {
    room = capacity > N ? capacity : N;
    items = capacity > N ? (heap = new T[static_cast<size_t>(capacity)]) : local;
    num = count < 0 ? 0 : (count > room ? room : count);
  }
  ~kyStackScratch() { delete[] heap; }
  kyStackScratch(const kyStackScratch&) = delete;
  kyStackScratch& operator=(const kyStackScratch&) = delete;

  T* data() { return items; }
  const T* data() const { return items; }
  size_t size() const { return static_cast<size_t>(num); }
  T& operator[](size_t i) { return items[i]; }
  const T& operator[](size_t i) const { return items[i]; }
  // Appends within the room; past it the element is dropped (callers bound their counts first).
  void push_back(const T& v) {
    if (num < room) items[num++] = v;
  }

private:
  T local[N];
  T* heap = nullptr;
  T* items;
  int room;
  int num;
};
