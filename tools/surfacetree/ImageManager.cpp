// The surface-tree image cache.
#include "tools/surfacetree/ImageManager.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <functional>
#include <new>

#include "corelib/Lib.h"
#include "corelib/host/CVar.h"
#include "corelib/text/Str.h"
#include "renderer/Image.h"
#include "tools/common/Class.h"
#include "tools/common/QGL.h"
#include "tools/common/ToolLib.h"
#include "tools/surfacetree/ImageSource.h"
#include "tools/surfacetree/SurfaceTreeManager.h"

// Keeps pixel buffers and source textures in two lists ordered by last use, each with its own byte
// total and limit. AllocImageData evicts from the front of the data list and puts the new page at
// the end; released buffers go to a pool sorted by size, from which later pages are served.
// BindSourceTexture looks a page up by source, rectangle and sampling, and on a miss evicts old
// textures, takes a numbered slot and uploads the source's pixels. The two lists age
// independently, so a texture can outlast the pixels it was made from. An entry has to enter or
// leave its list, its lookup tables and its byte total together.
extern kyCVar st_imageCacheSize;
extern kyCVar st_imageCacheVidMemSize;

namespace zuSurfaceTree {

namespace {

// 64 bits wide, so that 2048 * MB, which is 2147483648, doesn't overflow an int.
constexpr uint64_t MB = 1048576;

// A megabyte count of a variable, negative and over 2048 counting as 2048.
uint64_t CappedMegabytes(const kyCVar& cvar) {
  // The cast turns -1 into 4294967295, which the cap then cuts to 2048. A value of 0 gives a limit
  // of 0, with which each new page first evicts all the others.
  const unsigned value = static_cast<unsigned>(cvar.GetInteger());
  return (value > 2048u ? 2048u : value) * MB;
}

}  // namespace

zuImageManager& zuImageManager::GetInstance() {
  static zuImageManager* cache = zuUtility::OwnedByLibrary(new zuImageManager);
  return *cache;
}

// Data entries sit in the blocks of entryBlocks and are only unlinked here, while texture entries
// are deleted singly. Sources still holding an entry must be alive, as their cacheEntry is
// cleared.
zuImageManager::~zuImageManager() {
  while (cacheEntry_t* e = dataList.Next()) {
    e->link.Remove();
    e->source->cacheEntry = nullptr;
    delete[] e->data;
  }
  while (textureEntry_t* e = textureList.Next()) {
    e->link.Remove();
    delete e;
  }
  Clear();
}

bool zuImageManager::textureKey_t::operator==(const textureKey_t& o) const {
  return source == o.source && x == o.x && y == o.y && width == o.width && height == o.height &&
         channels == o.channels && whole == o.whole && repeat == o.repeat && tag == o.tag;
}

size_t zuImageManager::keyHash_t::operator()(const textureKey_t& k) const {
  size_t h = std::hash<const void*>()(k.source);
  // Takes in the same fields as operator==, so equal keys hash alike; a field added to one belongs
  // in the other. Multiplying before each xor makes the order count, so swapped x and y normally
  // differ.
  for (int64_t v : {k.x, k.y, k.width, k.height, static_cast<int64_t>(k.channels), static_cast<int64_t>(k.whole),
                    static_cast<int64_t>(k.repeat), static_cast<int64_t>(k.tag)}) {
    h = h * 1000003u ^ std::hash<int64_t>()(v);
  }
  return h;
}

uint64_t zuImageManager::DataLimit() { return CappedMegabytes(st_imageCacheSize); }

uint64_t zuImageManager::TextureLimit() { return CappedMegabytes(st_imageCacheVidMemSize); }

// Up to the limit each call returns the same memory, so a second borrower overwrites the first
// one's bytes.
uint8_t* zuImageManager::GetLoadBuffer(size_t size) {
  if (size > LOAD_BUFFER_SIZE) {
    return new uint8_t[size];
  }
  if (!loadBuffer) {
    try {
      loadBuffer = new uint8_t[LOAD_BUFFER_SIZE];
    } catch (const std::bad_alloc&) {
      kyLib::Warning("zuImageManager::GetLoadBuffer: couldn't create static load buffer of %i bytes",
                     static_cast<int>(LOAD_BUFFER_SIZE));
      throw;
    }
  }
  return loadBuffer;
}

// The size alone decides whether the buffer is deleted, so it must be the one given to
// GetLoadBuffer.
void zuImageManager::FreeLoadBuffer(size_t size, uint8_t* buffer) {
  if (size > LOAD_BUFFER_SIZE) {
    delete[] buffer;
  }
}

uint8_t* zuImageManager::AllocImageData(zuImageSource* source, size_t size) {
  const uint64_t limit = DataLimit();
  // The comparison keeps the total below the limit: with a limit of 1048576 and 983040 bytes held,
  // a page of 65536 already evicts the oldest. A page larger than the limit is still allocated
  // once the list is empty.
  while (dataBytes + size >= limit) {
    cacheEntry_t* oldest = dataList.Next();
    if (!oldest) {
      break;
    }
    // The source's own release gives the entry back through FreeImageData.
    zuImageSource* owner = oldest->source;
    owner->FreeData();
    if (dataList.Next() == oldest) {
      // A source whose release kept its entry: take it back here so the loop ends.
      FreeImageData(owner);
      owner->SetData(nullptr);
    }
  }
  uint8_t* buffer = nullptr;
  auto fit = freeBuffers.lower_bound(size);
  if (fit != freeBuffers.end()) {
    buffer = fit->second;
    // The entry records the buffer's real capacity: a request of 60000 served by a 65536 buffer
    // counts as 65536 and later returns to the pool under that size.
    size = fit->first;
    freeBuffers.erase(fit);
  } else {
    buffer = new uint8_t[size > 0 ? size : 1];
  }
  dataBytes += size;
  if (source->cacheEntry) {
    // A source holds one page: an older entry it forgot to give back goes now.
    ReleaseEntry(static_cast<cacheEntry_t*>(source->cacheEntry));
  }
  cacheEntry_t* entry = NewEntry();
  entry->source = source;
  entry->data = buffer;
  entry->size = size;
  entry->link.AddToEnd(dataList);
  source->cacheEntry = entry;
  return buffer;
}

zuImageManager::cacheEntry_t* zuImageManager::NewEntry() {
  if (spareEntries.empty()) {
    constexpr int ENTRIES_PER_BLOCK = 512;
    entryBlocks.emplace_back(new cacheEntry_t[ENTRIES_PER_BLOCK]);
    // Pushed in reverse so that pop_back hands out the block's first entry first. The owner is set
    // once, as entries are reused and the blocks never move.
    for (int i = ENTRIES_PER_BLOCK - 1; i >= 0; i--) {
      cacheEntry_t* e = &entryBlocks.back()[i];
      e->link.SetOwner(e);
      spareEntries.push_back(e);
    }
  }
  cacheEntry_t* entry = spareEntries.back();
  spareEntries.pop_back();
  return entry;
}

// Clears the source's cacheEntry but not its data pointer; that is left to the caller, as
// AllocImageData does with SetData(nullptr). The back pointer has to be cleared before
// entry->source is.
void zuImageManager::ReleaseEntry(cacheEntry_t* entry) {
  dataBytes -= entry->size;
  freeBuffers.emplace(entry->size, entry->data);
  entry->source->cacheEntry = nullptr;
  entry->link.Remove();
  entry->source = nullptr;
  entry->data = nullptr;
  spareEntries.push_back(entry);
}

void zuImageManager::FreeImageData(zuImageSource* source) {
  if (source->cacheEntry) {
    ReleaseEntry(static_cast<cacheEntry_t*>(source->cacheEntry));
  }
}

void zuImageManager::TouchImageData(zuImageSource* source) {
  if (source->cacheEntry) {
    static_cast<cacheEntry_t*>(source->cacheEntry)->link.AddToEnd(dataList);
  }
}

int zuImageManager::TakeSlot() {
  if (!freeSlots.empty()) {
    // The set is ordered, so the lowest free number goes first: with 1 and 2 free, 1 is taken.
    const int slot = *freeSlots.begin();
    freeSlots.erase(freeSlots.begin());
    slots[static_cast<size_t>(slot)] = true;
    return slot;
  }
  slots.push_back(true);
  slotImages.push_back(nullptr);
  return static_cast<int>(slots.size()) - 1;
}

// The slot's image stays in slotImages with its GL texture, where a later entry in the same slot
// or PurgeTextures finds it.
void zuImageManager::DropTexture(textureEntry_t* entry) {
  textureBytes -= entry->bytes;
  if (entry->slot >= 0) {
    slots[static_cast<size_t>(entry->slot)] = false;
    freeSlots.insert(entry->slot);
  }
  // The key is read from the entry itself, so the lookup tables must be cleaned before the entry
  // is deleted.
  textureByKey.erase(entry->key);
  auto range = texturesBySource.equal_range(entry->key.source);
  for (auto it = range.first; it != range.second; ++it) {
    // A source can have several textures, so only the element of this entry is erased; erasing by
    // source would lose the others.
    if (it->second == entry) {
      texturesBySource.erase(it);
      break;
    }
  }
  entry->link.Remove();
  delete entry;
}

void zuImageManager::BindSourceTexture(zuImageSource* source, int repeat, int tag) {
  // Holds the repeat mode as the caller passed it, not the one the source's edge mode may put in
  // its place further down.
  const textureKey_t key{source, source->GetPageX(), source->GetPageY(), source->GetPageWidth(),
                         source->GetPageHeight(), source->GetPageChannels(), source->IsWholeImage(), repeat, tag};
  auto found = textureByKey.find(key);
  if (found != textureByKey.end()) {
    textureEntry_t* entry = found->second;
    entry->link.AddToEnd(textureList);
    // An entry made without an image manager, or whose image couldn't be made, has no image, and a
    // hit then binds nothing.
    if (entry->image) {
      entry->image->Bind();
    }
    return;
  }
  // Counts the raw page size even when the texture is stored compressed.
  const uint64_t bytes = source->GetData() ? static_cast<uint64_t>(source->PageBytes()) : 0;
  const uint64_t limit = TextureLimit();
  while (textureBytes + bytes >= limit) {
    textureEntry_t* oldest = textureList.Next();
    if (!oldest) {
      break;
    }
    DropTexture(oldest);
  }
  textureEntry_t* entry = new textureEntry_t;
  entry->key = key;
  entry->bytes = bytes;
  entry->link.SetOwner(entry);
  entry->link.AddToEnd(textureList);
  textureByKey[key] = entry;
  texturesBySource.emplace(source, entry);
  textureBytes += bytes;
  entry->slot = TakeSlot();

  if (source->GetEdgeMode() == 1) {
    repeat = TR_REPEAT;
  } else if (source->GetEdgeMode() == 2) {
    repeat = TR_CLAMP;
  }
  const int channels = source->GetPageChannels();
  // Any channel count other than 1 or 3 is uploaded as RGBA, four bytes a pixel.
  const GLenum format = channels == 1 ? GL_LUMINANCE : channels == 3 ? GL_RGB : GL_RGBA;
  GLenum internalFormat = channels == 1 ? GL_LUMINANCE8 : channels == 3 ? GL_RGB8 : GL_RGBA8;
  if (zuSurfaceTreeManager::GetInstance().compressTextures) {
    internalFormat = GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
  }
  kyImageManager* images = zuToolLib::import.imageManager;
  if (!images) {
    return;
  }
  const int width = static_cast<int>(source->GetPageWidth());
  const int height = static_cast<int>(source->GetPageHeight());
  // Named by slot, so an entry that takes over a freed slot asks for the same image name again and
  // the number of names stays bounded by the slots.
  entry->image = images->ImageFromParameters(kyStr::FormatTemp("_stl_sourceTexture_%d", entry->slot), width, height,
                                             static_cast<int>(internalFormat), TT_2D, TF_LINEAR, repeat);
  slotImages[static_cast<size_t>(entry->slot)] = entry->image;
  if (!entry->image) {
    return;
  }
  entry->image->Bind();
  // A source without data has nothing to upload.
  if (source->GetData() && qgl.gl.glTexSubImage2D && width > 0 && height > 0) {
    // Page rows are tightly packed: an RGB row 5 pixels wide has 15 bytes, which an alignment of 4
    // would read as 16, skewing the following rows.
    qgl.gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    qgl.gl.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, format, GL_UNSIGNED_BYTE, source->GetData());
  }
}

void zuImageManager::PurgeSource(zuImageSource* source) {
  bool first = true;
  auto range = texturesBySource.equal_range(source);
  // Collected first, because DropTexture erases from the very multimap this range walks.
  std::vector<textureEntry_t*> entries;
  for (auto it = range.first; it != range.second; ++it) {
    entries.push_back(it->second);
  }
  for (textureEntry_t* entry : entries) {
    if (first) {
      FreeImageData(source);
      first = false;
    }
    DropTexture(entry);
  }
}

// Buffers of live data entries aren't touched. The load buffer is freed even if lent, so nobody
// may be using it; the next GetLoadBuffer makes a new one.
void zuImageManager::Clear() {
  delete[] loadBuffer;
  loadBuffer = nullptr;
  for (auto& b : freeBuffers) {
    delete[] b.second;
  }
  freeBuffers.clear();
}

void zuImageManager::PurgeTextures() {
  while (textureEntry_t* e = textureList.Next()) {
    DropTexture(e);
  }
  // Runs over the slots rather than the entries, to reach also the images of textures dropped
  // earlier.
  for (kyImage* image : slotImages) {
    if (image) {
      image->PurgeImage();
    }
  }
  // Keeps the length, since slot numbers still index this array when they are handed out again.
  slotImages.assign(slotImages.size(), nullptr);
}

std::vector<int> zuImageManager::TextureSlots() const {
  std::vector<int> out;
  for (const kyLinkList<textureEntry_t>* n = textureList.NextNode(); n; n = n->NextNode()) {
    out.push_back(n->Owner()->slot);
  }
  return out;
}

std::vector<const zuImageSource*> zuImageManager::DataOrder() const {
  std::vector<const zuImageSource*> out;
  for (const kyLinkList<cacheEntry_t>* n = dataList.NextNode(); n; n = n->NextNode()) {
    out.push_back(n->Owner()->source);
  }
  return out;
}

}  // namespace zuSurfaceTree
