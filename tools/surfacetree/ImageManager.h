// zuImageManager: the surface tree's image cache. It owns every paged pixel buffer and every source
// texture, keeps each kind in a least-recently-used list under a byte limit ("st_imageCacheSize",
// "st_imageCacheVidMemSize") and lends one 16 MB buffer for file reads. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <vector>

#include "corelib/containers/LinkList.h"
#include "tools/common/Class.h"

class kyImage;

namespace zuSurfaceTree {

class zuImageSource;

// Keeps the nodes a container gives back and hands them out again, so the cache's free-buffer
// map allocates nothing once it has grown. Main thread only,
// like the cache.
template <class T>
struct zuRecyclingAllocator {
  typedef T value_type;
  zuRecyclingAllocator() = default;
  template <class U>
  zuRecyclingAllocator(const zuRecyclingAllocator<U>&) {}
  T* allocate(size_t n) {
    std::vector<T*>& spare = Spare();
    if (n == 1 && !spare.empty()) {
      T* node = spare.back();
      spare.pop_back();
      return node;
    }
    return static_cast<T*>(::operator new(n * sizeof(T)));
  }
  void deallocate(T* node, size_t n) {
    if (n == 1) {
      Spare().push_back(node);
    } else {
      ::operator delete(node);
    }
  }
  // The nodes stay reachable to the end of the process, or in a plug-in to its unload, when they go
  // after the cache that gave them back (made before them, so freed first).
  struct spare_t {
    std::vector<T*> nodes;
    ~spare_t() {
      for (T* node : nodes) ::operator delete(node);
    }
  };
  static std::vector<T*>& Spare() {
    static spare_t* spare = zuUtility::OwnedByLibrary(new spare_t);
    return spare->nodes;
  }
  template <class U>
  bool operator==(const zuRecyclingAllocator<U>&) const {
    return true;
  }
  template <class U>
  bool operator!=(const zuRecyclingAllocator<U>&) const {
    return false;
  }
};

constexpr unsigned LOAD_BUFFER_SIZE = 16777216;

class zuImageManager {
public:
  // The library's one cache, made on first use under a lock.
  static zuImageManager& GetInstance();
  zuImageManager() = default;
  ~zuImageManager();
  zuImageManager(const zuImageManager&) = delete;
  zuImageManager& operator=(const zuImageManager&) = delete;

  // The shared buffer for a size up to 16 MB, else one of the caller's own that FreeLoadBuffer
  // frees. An allocation failure warns and passes the out-of-memory exception on.
  uint8_t* GetLoadBuffer(size_t size);
  void FreeLoadBuffer(size_t size, uint8_t* buffer);
  // Memory for the source's page, recorded as its data entry; older pages are thrown out first
  // while the limit would be passed. Best fit among the buffers given back.
  uint8_t* AllocImageData(zuImageSource* source, size_t size);
  void FreeImageData(zuImageSource* source);
  void TouchImageData(zuImageSource* source);
  // The source's current page on the current texture unit, uploaded when no entry has it.
  void BindSourceTexture(zuImageSource* source, int repeat, int tag);
  // Drops every texture entry of the source, and its data with the first.
  void PurgeSource(zuImageSource* source);
  // Frees the load buffer and the kept buffers.
  void Clear();
  // Purges the GL textures of every "_stl_sourceTexture_%d" image and forgets the entries (library
  // shutdown: no texture of the plug-in outlives it).
  void PurgeTextures();

  // The paged-data limit in bytes: "st_imageCacheSize" MB, at most 2048 (negative counts as 2048).
  static uint64_t DataLimit();
  static uint64_t TextureLimit();

  uint64_t GetDataBytes() const { return dataBytes; }
  uint64_t GetTextureBytes() const { return textureBytes; }
  int NumDataEntries() const { return dataList.Num(); }
  int NumTextureEntries() const { return textureList.Num(); }
  size_t NumFreeBuffers() const { return freeBuffers.size(); }
  // The slot numbers of the texture entries, oldest first.
  std::vector<int> TextureSlots() const;
  // The sources of the data entries, oldest first.
  std::vector<const zuImageSource*> DataOrder() const;

private:
  struct cacheEntry_t {
    zuImageSource* source = nullptr;
    uint8_t* data = nullptr;
    size_t size = 0;
    kyLinkList<cacheEntry_t> link;
  };
  struct textureKey_t {
    const zuImageSource* source;
    int64_t x, y, width, height;
    int channels;
    bool whole;
    int repeat;
    int tag;
    bool operator==(const textureKey_t& o) const;
  };
  struct keyHash_t {
    size_t operator()(const textureKey_t& k) const;
  };
  struct textureEntry_t {
    textureKey_t key;
    kyImage* image = nullptr;
    int slot = -1;
    uint64_t bytes = 0;
    kyLinkList<textureEntry_t> link;
  };

  void DropTexture(textureEntry_t* entry);
  int TakeSlot();
  cacheEntry_t* NewEntry();
  // Gives the entry's buffer to the kept buffers and the entry back to the pool.
  void ReleaseEntry(cacheEntry_t* entry);

  kyLinkList<cacheEntry_t> dataList;
  kyLinkList<textureEntry_t> textureList;
  // Data entries come from blocks of 512 and go back to the spare list.
  std::vector<std::unique_ptr<cacheEntry_t[]>> entryBlocks;
  std::vector<cacheEntry_t*> spareEntries;
  std::unordered_map<textureKey_t, textureEntry_t*, keyHash_t> textureByKey;
  std::unordered_multimap<const zuImageSource*, textureEntry_t*> texturesBySource;
  uint64_t dataBytes = 0;
  uint64_t textureBytes = 0;
  std::vector<bool> slots;
  std::set<int> freeSlots;
  std::vector<kyImage*> slotImages;
  uint8_t* loadBuffer = nullptr;
  typedef std::multimap<size_t, uint8_t*, std::less<size_t>,
                        zuRecyclingAllocator<std::pair<const size_t, uint8_t*>>>
      freeBuffers_t;
  freeBuffers_t freeBuffers;
};

}  // namespace zuSurfaceTree
