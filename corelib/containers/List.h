// kyList: the growable array that carries almost every collection of the engine, plus a few
// free helpers over it.
#pragma once

#include <algorithm>
#include <cstddef>

template <class T>
class kyList {
public:
  static constexpr int DEFAULT_GRANULARITY = 16;

  explicit kyList(int newGranularity = DEFAULT_GRANULARITY) : granularity(newGranularity) {}
  kyList(const kyList& other) { *this = other; }
  ~kyList() { Clear(); }

  // Releases the array; count and size become 0, the granularity stays.
  void Clear() {
    delete[] list;
    list = nullptr;
    num = 0;
    size = 0;
  }

  int Num() const { return num; }
  int NumAllocated() const { return size; }
  int GetGranularity() const { return granularity; }
  // Bytes of the element array.
  size_t Allocated() const { return static_cast<size_t>(size) * sizeof(T); }
  size_t Size() const { return sizeof(kyList<T>) + Allocated(); }
  size_t MemoryUsed() const { return static_cast<size_t>(num) * sizeof(T); }

  // Callers keep positions within 0 .. Num() - 1.
  const T& operator[](int index) const { return list[index]; }
  T& operator[](int index) { return list[index]; }
  T* Ptr() { return list; }
  const T* Ptr() const { return list; }
  T* begin() { return list; }
  T* end() { return list + num; }
  const T* begin() const { return list; }
  const T* end() const { return list + num; }

  // Sets the growth step; when an array exists, resizes it to count rounded up to the step.
  void SetGranularity(int newGranularity) {
    granularity = newGranularity;
    if (list && granularity > 0) {
      int newSize = num + granularity - 1;
      newSize -= newSize % granularity;
      if (newSize != size) {
        Resize(newSize);
      }
    }
  }

  // Allocates exactly newSize elements, keeping the first min(count, newSize); newSize <= 0 clears.
  void Resize(int newSize) {
    if (newSize <= 0) {
      Clear();
      return;
    }
    if (newSize == size) {
      return;
    }
    T* old = list;
    size = newSize;
    if (size < num) {
      num = size;
    }
    list = new T[size];
    for (int i = 0; i < num; i++) {
      list[i] = old[i];
    }
    delete[] old;
  }

  // Resizes to newSize rounded up to a multiple of step (the granularity when step is 0).
  void Resize(int newSize, int step) {
    if (step <= 0) {
      step = granularity > 0 ? granularity : DEFAULT_GRANULARITY;
    }
    if (newSize > 0) {
      newSize += step - 1;
      newSize -= newSize % step;
    }
    Resize(newSize);
  }

  // Makes newNum elements usable; the array becomes exactly newNum long when that differs from size.
  void SetNum(int newNum) {
    if (newNum != size) {
      Resize(newNum);
    }
    num = newNum > 0 ? newNum : 0;
  }

  // Makes sure at least newSize elements are allocated (rounded to the granularity); keeps count.
  void AssureSize(int newSize) {
    if (newSize > size) {
      Resize(newSize, 0);
    }
  }

  // Returns the position of the new element.
  int Append(const T& element) {
    if (!list) {
      Resize(granularity);
    }
    if (num == size) {
      // A step of 0 (or a negative one, which has no meaning) grows by the default step.
      if (granularity <= 0) {
        granularity = DEFAULT_GRANULARITY;
      }
      int newSize = size + granularity;
      Resize(newSize - newSize % granularity);
    }
    list[num] = element;
    return num++;
  }

  // Appends like Append, but a full array doubles instead of growing by the granularity, so that a
  // long run of appends copies each element a bounded number of times.
  int AppendDoubling(const T& element) {
    if (num == size && size > 0) {
      Resize(size * 2);
    }
    return Append(element);
  }

  // Appends a default element and returns it.
  T& Alloc() {
    Append(T());
    return list[num - 1];
  }

  // Appends every element of other; returns the new count.
  int Append(const kyList<T>& other) {
    for (int i = 0; i < other.Num(); i++) {
      Append(other[i]);
    }
    return num;
  }

  // Appends the element only when no equal one is held; returns its position either way.
  int AddUnique(const T& element) {
    int index = FindIndex(element);
    return index >= 0 ? index : Append(element);
  }

  // Inserts before index (clamped to 0 .. count); returns the position used.
  int Insert(const T& element, int index = 0) {
    if (index < 0) {
      index = 0;
    } else if (index > num) {
      index = num;
    }
    Append(element);
    for (int i = num - 1; i > index; i--) {
      list[i] = list[i - 1];
    }
    list[index] = element;
    return index;
  }

  // The first position holding an equal element, or -1.
  int FindIndex(const T& element) const {
    for (int i = 0; i < num; i++) {
      if (list[i] == element) {
        return i;
      }
    }
    return -1;
  }

  // The first equal element, or null.
  T* Find(const T& element) {
    int index = FindIndex(element);
    return index >= 0 ? &list[index] : nullptr;
  }

  // Removes the element at index keeping the order; an index outside 0 .. count - 1 changes nothing.
  bool RemoveIndex(int index) {
    if (index < 0 || index >= num) {
      return false;
    }
    num--;
    for (int i = index; i < num; i++) {
      list[i] = list[i + 1];
    }
    return true;
  }

  // Removes the first equal element; false when none is held.
  bool Remove(const T& element) { return RemoveIndex(FindIndex(element)); }

  // Swaps with the last element instead of shifting: order is not kept.
  bool RemoveIndexFast(int index) {
    if (index < 0 || index >= num) {
      return false;
    }
    num--;
    if (index != num) {
      list[index] = list[num];
    }
    return true;
  }

  void Swap(kyList<T>& other) {
    T* l = list;
    int n = num, s = size, g = granularity;
    list = other.list;
    num = other.num;
    size = other.size;
    granularity = other.granularity;
    other.list = l;
    other.num = n;
    other.size = s;
    other.granularity = g;
  }

  // Sorts with a qsort-style comparison of two element pointers. Elements move by assignment, never
  // by raw byte copies, so types that point into themselves (kyStr) stay sound.
  void Sort(int (*compare)(const T* a, const T* b)) {
    if (list && num > 1) {
      std::stable_sort(list, list + num, [compare](const T& a, const T& b) { return compare(&a, &b) < 0; });
    }
  }

  // Sorts by operator<, keeping the order of equal elements.
  void SortByLess() {
    if (list && num > 1) {
      std::stable_sort(list, list + num, [](const T& a, const T& b) { return a < b; });
    }
  }

  kyList<T>& operator=(const kyList<T>& other) {
    if (this == &other) {
      return *this;
    }
    Clear();
    num = other.num;
    size = other.size;
    granularity = other.granularity;
    if (size) {
      list = new T[size];
      for (int i = 0; i < num; i++) {
        list[i] = other.list[i];
      }
    }
    return *this;
  }

  // Releases the array and then each pointed-to object (for lists of owned pointers).
  void DeleteContents(bool clear = true) {
    for (int i = 0; i < num; i++) {
      delete list[i];
      list[i] = nullptr;
    }
    if (clear) {
      Clear();
    } else {
      num = 0;
    }
  }

protected:
  int num = 0;
  int size = 0;
  int granularity = DEFAULT_GRANULARITY;
  T* list = nullptr;
};

// Lists pass by reference to modules built apart from this one: the fields keep their order and widths.
static_assert(sizeof(kyList<int>) == 24, "kyList: count, size, granularity, element pointer");

// A list that grows one element at a time.
template <class T>
class kyListGranularityOne : public kyList<T> {
public:
  kyListGranularityOne() : kyList<T>(1) {}
};
