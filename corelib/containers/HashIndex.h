// kyHashIndex: maps integer keys to positions of an array the user keeps elsewhere. It stores only
// positions; the user walks the positions filed under a key and checks each against its own data.
#pragma once

#include <cstddef>

class kyHashIndex {
public:
  static constexpr int DEFAULT_HASH_SIZE = 1024;
  static constexpr int DEFAULT_HASH_GRANULARITY = 1024;

  kyHashIndex() { Init(DEFAULT_HASH_SIZE, 0); }
  // initialHashSize must be a power of two.
  kyHashIndex(int initialHashSize, int initialIndexSize) { Init(initialHashSize, initialIndexSize); }
  kyHashIndex(const kyHashIndex& other) {
    Init(DEFAULT_HASH_SIZE, 0);
    *this = other;
  }
  ~kyHashIndex() { Free(); }

  kyHashIndex& operator=(const kyHashIndex& other);

  // Files index under key; the first addition allocates both arrays.
  void Add(int key, int index);
  // Unlinks index from its key's chain without renumbering.
  void Remove(int key, int index);
  // Unlinks index and renumbers every higher position one down, to follow a removal from the user's array.
  void RemoveIndex(int key, int index);

  // The first position in key's bucket, -1 when there is none.
  int First(int key) const { return hash ? hash[key & hashMask] : -1; }
  // The position after index in its chain, -1 at the end.
  int Next(int index) const { return (indexChain && index >= 0 && index < indexSize) ? indexChain[index] : -1; }

  // Grows the chain array to at least newIndexSize (rounded to the granularity); never shrinks.
  void ResizeIndex(int newIndexSize);
  // Releases both arrays and takes the new sizes; nothing is allocated until the next addition.
  void Clear(int newHashSize, int newIndexSize);
  // Releases both arrays; sizes, granularity and mask stay.
  void Free();
  void SetGranularity(int newGranularity) { granularity = newGranularity > 0 ? newGranularity : 1; }

  int GetHashSize() const { return hashSize; }
  int GetIndexSize() const { return indexSize; }
  int GetGranularity() const { return granularity; }
  int GetHashMask() const { return hashMask; }
  bool IsAllocated() const { return hash != nullptr; }
  // Bytes of the two arrays.
  size_t Allocated() const;
  size_t Size() const { return sizeof(*this) + Allocated(); }

  // Files index under key, for positions added in order (index is the count so far): once they
  // outnumber the heads twice over, the heads quadruple and every earlier position is filed again
  // under keyOf(position). Chains then stay short however many positions are added.
  template <typename KeyOf>
  void AddGrowing(int key, int index, KeyOf keyOf) {
    if (index >= 2 * hashSize) {
      const int heads = hashSize * 4;
      Clear(heads, heads * 2);
      for (int i = 0; i < index; i++) {
        Add(keyOf(i), i);
      }
    }
    Add(key, index);
  }

  // The usual string keys.
  static int GenerateKey(const char* text, bool caseSensitive = true);
  // A key mixing every character of text (A-Z as a-z), for indexes that grow: names that differ in
  // a few characters spread over all heads, where the usual keys (weighted sums) crowd a narrow band.
  static int MixedKeyNoCase(const char* text);
  static int GenerateKey(int n1, int n2) { return n1 + n2; }

private:
  int hashSize;
  int* hash;
  int indexSize;
  int* indexChain;
  int granularity;
  int hashMask;

  void Init(int initialHashSize, int initialIndexSize);
  void Allocate(int newHashSize, int newIndexSize);
};

static_assert(sizeof(kyHashIndex) == 40, "kyHashIndex: bucket count and heads, chain size and links, granularity, mask");
