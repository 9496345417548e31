// The image-source base and the manager of shared sources.
#include "tools/surfacetree/ImageSource.h"

#include <cmath>

#include "corelib/Lib.h"
#include "tools/surfacetree/ImageManager.h"

namespace zuSurfaceTree {

// Inside this destructor the virtual call runs the base FreeData; a derived part is already gone
// by then. The page goes back before the cache forgets the source.
zuImageSource::~zuImageSource() {
  FreeData();
  zuImageManager::GetInstance().PurgeSource(this);
}

void zuImageSource::SetPage(int64_t x, int64_t y, int64_t width, int64_t height, bool whole) {
  pageX = x;
  pageY = y;
  pageWidth = width;
  pageHeight = height;
  wholeImage = whole;
}

bool zuImageSource::PageInRect(int, int, int, int, int, int) { return false; }

bool zuImageSource::PageInWindow(const float[4], int, int) { return false; }

void zuImageSource::FreeData() {
  if (data) {
    zuImageManager::GetInstance().FreeImageData(this);
  }
  data = nullptr;
}

// CreateType fills typeName, so a source with a name must leave the manager's list before it dies.
// One made directly with new has no name and deletes itself. The caller must not touch the source
// after its last Release.
void zuImageSource::Release() {
  if (--refCount > 0) {
    return;
  }
  if (typeName.Length() > 0) {
    zuImageSourceManager::GetInstance().DestroyType(this);
  } else {
    delete this;
  }
}

void zuImageSource::WrapWindow(float w[4]) {
  for (int axis = 0; axis < 2; axis++) {
    float& lo = w[axis];
    float& hi = w[axis + 2];
    if (!std::isfinite(lo) || !std::isfinite(hi) || hi - lo > 1.0f) {
      // Wider than the picture (or no window at all): the whole picture.
      lo = 0.0f;
      hi = 1.0f;
      continue;
    }
    const float shift = std::floor(lo);
    lo -= shift;
    hi -= shift;
  }
}

zuImageSourceManager& zuImageSourceManager::GetInstance() {
  static zuImageSourceManager* manager = zuUtility::OwnedByLibrary(new zuImageSourceManager);
  return *manager;
}

zuImageSourceManager::~zuImageSourceManager() {
  for (int i = 0; i < types.Num(); i++) {
    delete types[i];
  }
}

void zuImageSourceManager::RegisterType(const char* name, matchFunction_t match, createFunction_t create,
                                        destroyFunction_t destroy) {
  kyStr lowered(name);
  lowered.ToLower();
  // The first registration of a name wins; a repeat is ignored, so its instances are not lost.
  for (int i = 0; i < types.Num(); i++) {
    if (types[i]->name == lowered) {
      return;
    }
  }
  type_t* type = new type_t;
  type->name = lowered;
  type->match = match;
  type->create = create;
  type->destroy = destroy;
  types.Append(type);
}

zuImageSourceManager::type_t* zuImageSourceManager::FindType(const char* name) {
  kyStr lowered(name);
  lowered.ToLower();
  for (int i = 0; i < types.Num(); i++) {
    if (types[i]->name == lowered) {
      return types[i];
    }
  }
  kyLib::Warning("zuImageSourceManager::FindType : Unknown type %s", lowered.c_str());
  return nullptr;
}

zuImageSource* zuImageSourceManager::CreateType(const char* name, const zuImageProperties* properties) {
  kyStr lowered(name);
  lowered.ToLower();
  type_t* type = nullptr;
  for (int i = 0; i < types.Num(); i++) {
    if (types[i]->name == lowered) {
      type = types[i];
    }
  }
  if (!type) {
    kyLib::Warning("zuImageSourceManager::CreateType : Unknown type %s", lowered.c_str());
    return nullptr;
  }
  // A match compares the stored signature with the one the properties give now, so edited
  // properties stop matching their former source by themselves.
  for (int i = 0; i < type->instances.Num(); i++) {
    if (type->match(type->instances[i], properties)) {
      type->instances[i]->AddRef();
      return type->instances[i];
    }
  }
  zuImageSource* source = type->create(properties);
  // A failed creation is not listed. A new source starts with a count of 1, which belongs to the
  // caller; the list itself holds no reference. The name set here is what sends Release back to
  // DestroyType.
  if (source) {
    source->typeName = lowered;
    type->instances.Append(source);
  }
  return source;
}

void zuImageSourceManager::DestroyType(zuImageSource* source) {
  type_t* type = nullptr;
  for (int i = 0; i < types.Num(); i++) {
    if (types[i]->name == source->typeName) {
      type = types[i];
    }
  }
  if (!type) {
    kyLib::Warning("zuImageSourceManager::DestroyType : Unknown type %s", source->typeName.c_str());
    return;
  }
  for (int i = 0; i < type->instances.Num(); i++) {
    if (type->instances[i] == source) {
      // Taken off the list before it is destroyed, so no later CreateType can hand out a dead
      // source.
      type->instances.RemoveIndex(i);
      type->destroy(source);
      return;
    }
  }
  kyLib::Warning("zuImageSourceManager::DestroyType : Item of type %s not found in cache", source->typeName.c_str());
}

// An unknown name counts as 0 and gives no warning, unlike FindType.
int zuImageSourceManager::NumInstances(const char* name) {
  kyStr lowered(name);
  lowered.ToLower();
  for (int i = 0; i < types.Num(); i++) {
    if (types[i]->name == lowered) {
      return types[i]->instances.Num();
    }
  }
  return 0;
}

}  // namespace zuSurfaceTree
