// zuSmartPtr: a counted pointer whose counters come from one pool shared by every pointer type; the
// pointer type the option tree's item look-up hands the atmosphere editor's pages.
#pragma once

#include <cstdint>
#include <vector>

namespace zuSmartPointers {

// The shared counters: records handed out 16 to a block, blocks kept until the program ends.
class zuCounterPool {
public:
  struct counter_t {
    int32_t count;
    counter_t* nextFree;
  };
  static counter_t* Take();
  static void Give(counter_t* counter);
  // Records handed out and not given back.
  static int InUse();
};

// Deletes the object through its virtual destructor.
struct zuDeleteCleanup {
  template <class T>
  static void Clean(T* object) {
    delete object;
  }
};

// Leaves the object to its owner.
struct zuNoCleanup {
  template <class T>
  static void Clean(T*) {}
};

struct zuNoCheck {
  template <class T>
  static void Check(const T*) {}
};

}  // namespace zuSmartPointers

template <class T, class Cleanup = zuSmartPointers::zuDeleteCleanup, class CheckPolicy = zuSmartPointers::zuNoCheck>
class zuSmartPtr {
public:
  zuSmartPtr() = default;
  explicit zuSmartPtr(T* pointee) { Reset(pointee); }
  zuSmartPtr(const zuSmartPtr& other) { CopyFrom(other); }
  zuSmartPtr& operator=(const zuSmartPtr& other) {
    if (this != &other) {
      Release();
      CopyFrom(other);
    }
    return *this;
  }
  ~zuSmartPtr() { Release(); }

  // Drops this pointer's share: the last share cleans the object up and returns its counter.
  // Afterwards the pointer holds nothing and is marked released.
  void Release() {
    if (!released && counter) {
      if (--counter->count == 0) {
        Cleanup::Clean(object);
        zuSmartPointers::zuCounterPool::Give(counter);
      }
    }
    object = nullptr;
    counter = nullptr;
    released = true;
  }
  // Releases what it held, then holds pointee with a count of 1 (nothing for null).
  void Reset(T* pointee) {
    Release();
    if (pointee) {
      object = pointee;
      counter = zuSmartPointers::zuCounterPool::Take();
      counter->count = 1;
      released = false;
    }
  }

  T* Get() const { return object; }
  T* operator->() const {
    CheckPolicy::Check(object);
    return object;
  }
  explicit operator bool() const { return object != nullptr; }
  int UseCount() const { return counter ? counter->count : 0; }

private:
  void CopyFrom(const zuSmartPtr& other) {
    object = other.object;
    counter = other.counter;
    released = other.released;
    if (counter && !released) counter->count++;
  }

  T* object = nullptr;
  zuSmartPointers::zuCounterPool::counter_t* counter = nullptr;
  bool released = true;
};
