// zuImageSource: the base of the surface tree's pixel sources (pictures, generators, masks) with
// their current page, and zuImageSourceManager, which shares one source among every image slot
// whose properties ask for the same thing.
#pragma once

#include <cstdint>

#include "corelib/containers/List.h"
#include "corelib/text/Str.h"
#include "tools/common/Class.h"

namespace zuSurfaceTree {

class zuImageProperties;

class zuImageSource : public zuUtility::zuClass {
  ZU_DECLARE_CLASS(zuImageSource)
public:
  zuImageSource() = default;
  // Gives the page back to the cache and drops the source's textures.
  ~zuImageSource() override;

  // Brings what the source knows of its picture (a file's header) up to date.
  virtual void Prepare() {}
  virtual int GetWidth() const { return 0; }
  virtual int GetHeight() const { return 0; }
  virtual int GetNumChannels() const { return 0; }
  // Makes the rectangle (or the window, in 0 .. 1 of the picture) the current page and binds it on
  // the current texture unit. False when there is nothing to page; the source then holds no data.
  virtual bool PageInRect(int x, int y, int width, int height, int repeat, int tag);
  virtual bool PageInWindow(const float window[4], int repeat, int tag);
  // Gives the page's data back to the image cache and forgets it.
  virtual void FreeData();
  // Drops one reference; the last hands the source back to the image-source manager.
  virtual void Release();

  uint8_t* GetData() const { return data; }
  int64_t GetPageX() const { return pageX; }
  int64_t GetPageY() const { return pageY; }
  int64_t GetPageWidth() const { return pageWidth; }
  int64_t GetPageHeight() const { return pageHeight; }
  const float* GetWindow() const { return window; }
  int GetPageChannels() const { return pageChannels; }
  bool IsWholeImage() const { return wholeImage; }
  int GetEdgeMode() const { return edgeMode; }
  int GetRefCount() const { return refCount; }
  void AddRef() { refCount++; }
  // The bytes of the current page.
  size_t PageBytes() const {
    return static_cast<size_t>(pageWidth) * static_cast<size_t>(pageHeight) * static_cast<size_t>(pageChannels);
  }

  // Shifts a window by whole units so it starts inside 0 .. 1; a window wider than 1 becomes 0 .. 1.
  static void WrapWindow(float window[4]);

  // Set by the cache when it throws the page out or lends a buffer.
  void SetData(uint8_t* newData) { data = newData; }
  // The lower-cased properties class the source was made for; its manager type.
  kyStr typeName;
  // The properties' signature the source was made from; a match shares the source.
  kyStr signature;
  // 0 default, 1 repeat, 2 clamp: the properties' "clampDistributionToEdge" digit.
  int edgeMode = 0;

protected:
  friend class zuImageManager;
  void SetPage(int64_t x, int64_t y, int64_t width, int64_t height, bool whole);

  uint8_t* data = nullptr;
  int64_t pageX = 0, pageY = 0, pageWidth = 0, pageHeight = 0;
  float window[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  int pageChannels = 0;
  bool wholeImage = false;
  int refCount = 1;
  // The cache's record of the data, found without a search; null while the cache holds none.
  void* cacheEntry = nullptr;
};

// Shared instances by properties type (the properties class name, lower-cased).
class zuImageSourceManager {
public:
  typedef bool (*matchFunction_t)(const zuImageSource* source, const zuImageProperties* properties);
  typedef zuImageSource* (*createFunction_t)(const zuImageProperties* properties);
  typedef void (*destroyFunction_t)(zuImageSource* source);
  struct type_t {
    kyStr name;
    matchFunction_t match;
    createFunction_t create;
    destroyFunction_t destroy;
    kyList<zuImageSource*> instances;
  };

  static zuImageSourceManager& GetInstance();
  // Frees the type records; the instances belong to their users.
  ~zuImageSourceManager();

  void RegisterType(const char* name, matchFunction_t match, createFunction_t create, destroyFunction_t destroy);
  // Warns "zuImageSourceManager::FindType : Unknown type %s" and returns null for an unknown name.
  type_t* FindType(const char* name);
  // A shared instance that matches (its reference raised), else a new one; null with
  // "zuImageSourceManager::CreateType : Unknown type %s" for an unknown name.
  zuImageSource* CreateType(const char* name, const zuImageProperties* properties);
  // Removes the source from its type and destroys it.
  void DestroyType(zuImageSource* source);
  int NumInstances(const char* name);

private:
  kyList<type_t*> types;
};

}  // namespace zuSurfaceTree
