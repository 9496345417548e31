// kyHashIndex: lazy allocation, growth of the chain array and the renumbering removal.
#include "corelib/containers/HashIndex.h"

#include <cstdint>

#include <cstring>

#include "corelib/text/Str.h"

namespace {

// Maps integer keys to chains of array indices. The bucket key & hashMask holds the newest index
// in hash, and indexChain[i] holds the index that follows i, with -1 ending a chain. The arrays
// appear with the first Add; until then only their sizes are recorded. Keys are not stored, so a
// removal must pass the key used when adding, and an index can sit in one chain at a time.
int RoundUp(int n, int step) {
  // 64-bit so a position near INT_MAX does not wrap while rounding.
  long long r = (static_cast<long long>(n) + step - 1) / step * step;
  return static_cast<int>(r);
}

}  // namespace

// Overwrites the pointers without freeing them, so the object must not own arrays yet.
void kyHashIndex::Init(int initialHashSize, int initialIndexSize) {
  hashSize = initialHashSize;
  hash = nullptr;
  indexSize = initialIndexSize;
  indexChain = nullptr;
  granularity = DEFAULT_HASH_GRANULARITY;
  // The mask reaches every bucket only if the size is a power of two: with size 8, key 13 lands in
  // bucket 5.
  hashMask = hashSize - 1;
}

void kyHashIndex::Allocate(int newHashSize, int newIndexSize) {
  Free();
  hashSize = newHashSize;
  hash = new int[hashSize];
  // Bytes of 0xFF make every int -1, the end-of-chain mark.
  std::memset(hash, 0xFF, static_cast<size_t>(hashSize) * sizeof(hash[0]));
  indexSize = newIndexSize;
  indexChain = new int[indexSize];
  std::memset(indexChain, 0xFF, static_cast<size_t>(indexSize) * sizeof(indexChain[0]));
  hashMask = hashSize - 1;
}

void kyHashIndex::Free() {
  delete[] hash;
  hash = nullptr;
  delete[] indexChain;
  indexChain = nullptr;
}

void kyHashIndex::Clear(int newHashSize, int newIndexSize) {
  Free();
  hashSize = newHashSize;
  indexSize = newIndexSize;
}

void kyHashIndex::Add(int key, int index) {
  if (index < 0) {
    return;
  }
  if (!hash) {
    int size = index >= indexSize ? index + 1 : indexSize;
    Allocate(hashSize, RoundUp(size, granularity));
  } else if (index >= indexSize) {
    ResizeIndex(index + 1);
  }
  int h = key & hashMask;
  // Link to the old head before replacing it. Adding 2 and then 5 under one key gives 5, 2, -1.
  indexChain[index] = hash[h];
  hash[h] = index;
}

void kyHashIndex::Remove(int key, int index) {
  if (!hash || index < 0 || index >= indexSize) {
    return;
  }
  int k = key & hashMask;
  if (hash[k] == index) {
    hash[k] = indexChain[index];
  } else {
    for (int i = hash[k]; i != -1; i = indexChain[i]) {
      if (indexChain[i] == index) {
        indexChain[i] = indexChain[index];
        break;
      }
    }
  }
  indexChain[index] = -1;
}

// For a caller that deletes an array element and moves the later ones down. Removing 1 from the
// chain 3, 2, 1, 0 leaves 2, 1, 0.
void kyHashIndex::RemoveIndex(int key, int index) {
  if (!hash || index < 0 || index >= indexSize) {
    return;
  }
  // Unlinking comes first, so that no remaining link to index gets decremented below.
  Remove(key, index);
  int max = index;
  for (int i = 0; i < hashSize; i++) {
    if (hash[i] >= index) {
      if (hash[i] > max) {
        max = hash[i];
      }
      hash[i]--;
    }
  }
  for (int i = 0; i < indexSize; i++) {
    if (indexChain[i] >= index) {
      if (indexChain[i] > max) {
        max = indexChain[i];
      }
      indexChain[i]--;
    }
  }
  // The stored values are renumbered; now the slots follow, up to the highest index found in use.
  for (int i = index; i < max; i++) {
    indexChain[i] = indexChain[i + 1];
  }
  indexChain[max] = -1;
}

void kyHashIndex::ResizeIndex(int newIndexSize) {
  if (newIndexSize <= indexSize) {
    return;
  }
  // With a granularity of 16, a request for 17 entries gets 32, which spares a copy on each Add.
  int newSize = RoundUp(newIndexSize, granularity);
  if (newSize <= indexSize) {
    return;
  }
  if (!indexChain) {
    indexSize = newSize;
    return;
  }
  int* old = indexChain;
  indexChain = new int[newSize];
  std::memcpy(indexChain, old, static_cast<size_t>(indexSize) * sizeof(int));
  std::memset(indexChain + indexSize, 0xFF, static_cast<size_t>(newSize - indexSize) * sizeof(int));
  delete[] old;
  indexSize = newSize;
}

size_t kyHashIndex::Allocated() const {
  size_t bytes = 0;
  if (hash) {
    bytes += static_cast<size_t>(hashSize) * sizeof(int);
  }
  if (indexChain) {
    bytes += static_cast<size_t>(indexSize) * sizeof(int);
  }
  return bytes;
}

kyHashIndex& kyHashIndex::operator=(const kyHashIndex& other) {
  // Without this test Free would destroy the source before it is copied.
  if (this == &other) {
    return *this;
  }
  granularity = other.granularity;
  hashMask = other.hashMask;
  Free();
  hashSize = other.hashSize;
  indexSize = other.indexSize;
  if (other.hash) {
    hash = new int[hashSize];
    std::memcpy(hash, other.hash, static_cast<size_t>(hashSize) * sizeof(int));
  }
  if (other.indexChain) {
    indexChain = new int[indexSize];
    std::memcpy(indexChain, other.indexChain, static_cast<size_t>(indexSize) * sizeof(int));
  }
  return *this;
}

int kyHashIndex::MixedKeyNoCase(const char* text) {
  uint32_t hash = 2166136261u;
  for (const char* p = text; *p; p++) {
    // Going through unsigned char gives the same key whether plain char is signed or not.
    uint32_t c = static_cast<unsigned char>(*p);
    if (c >= 'A' && c <= 'Z') {
      c += 'a' - 'A';
    }
    hash = (hash ^ c) * 16777619u;
  }
  return static_cast<int>(hash & 0x7FFFFFFFu);
}

int kyHashIndex::GenerateKey(const char* text, bool caseSensitive) {
  return caseSensitive ? kyStr::Hash(text) : kyStr::HashNoCase(text);
}
