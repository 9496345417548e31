// A terrain texture level: its wrap-around window of 16 x 16 slots, the request list the tile
// threads work through in file order, the pool of decoded tiles that doubles as a cache of
// recently shown ones, and the upload of a level once all its new tiles are ready.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <cstring>

#include "corelib/host/Common.h"
#include "corelib/host/File.h"
#include "corelib/host/GLExtTable.h"
#include "corelib/host/GLTable.h"
#include "corelib/text/Str.h"
#include "renderer/Image.h"
#include "renderer/RenderSystem.h"
#include "renderer/terraintexture/VonoTexture.h"
#include "renderer/terraintexture/VonoTextureCVars.h"
#include "renderer/terraintexture/VonoTextureTileLoader.h"

// Keeps a window of tiles around the view point in one GL texture per level. UpdateWindow gives
// each slot its tile; a changed slot takes a decoded image from the level's cache pool or joins
// the request list and wakes the loader. UploadTiles then sends the changed slots and switches the
// texture offset with them. Coarse levels hold all their records in memory, others stream, and
// level 0 of a large texture reads through the buffers of level 1. The request list, the cache
// lists and each slot's flags are the state these steps share.
kyVonoTextureLevel::kyVonoTextureLevel() {
  // FindFreeTile walks the list until it meets a null owner, so the list heads must not have one.
  freeList.owner = nullptr;
  usedList.owner = nullptr;
  for (int i = 0; i < WINDOW; i++) {
    for (int j = 0; j < WINDOW; j++) {
      tiles[i][j].level = this;
      tiles[i][j].slotX = i;
      tiles[i][j].slotY = j;
      tiles[i][j].requestNode.owner = &tiles[i][j];
    }
  }
}

kyVonoTextureLevel::~kyVonoTextureLevel() {
  FreeBuffers();
  // The image can outlive the level and must not keep a pointer to a generator inside it; one that
  // another object has set since is left alone.
  if (image && image->generator == &generator) {
    image->generator = nullptr;
  }
}

// Runs from both Init and the destructor, so each pointer is nulled once freed. The entries of
// tileData point into residentData and are dropped with it.
void kyVonoTextureLevel::FreeBuffers() {
  VONO_FreeBuffer(residentData);
  residentData = nullptr;
  tileData.clear();
  ClearCacheTiles();
  for (int i = 0; i < WINDOW; i++) {
    for (int j = 0; j < WINDOW; j++) {
      kyVonoTextureTile& t = tiles[i][j];
      t.requestNode.Remove();
      VONO_FreeBuffer(t.data);
      t.data = nullptr;
      for (uint8_t*& c : t.childData) {
        VONO_FreeBuffer(c);
        c = nullptr;
      }
    }
  }
}

void kyVonoTextureLevel::ClearCacheTiles() {
  freeList.Remove();
  usedList.Remove();
  if (cacheTiles) {
    for (int i = 0; i < NUM_CACHE_TILES; i++) {
      VONO_FreeBuffer(cacheTiles[i].buffer);
    }
    delete[] cacheTiles;
    cacheTiles = nullptr;
  }
  // Slots point into the deleted array; a pointer left here would be handed to ReleaseCacheTile by
  // the next Update.
  for (int i = 0; i < WINDOW; i++) {
    for (int j = 0; j < WINDOW; j++) {
      tiles[i][j].cacheTile = nullptr;
    }
  }
}

// Can run again on a level already in use, as it frees the old buffers first. The owner's tables,
// open file, level count and format must be set up before the call.
void kyVonoTextureLevel::Init(kyVonoTexture* owner, int index, int first, int side, bool createImage, int tileKind,
                              int payload) {
  memoryUsed = sizeof(kyVonoTextureLevel);
  hasContent = false;
  dirty = false;
  FreeBuffers();
  texture = owner;
  levelIndex = index;
  firstTile = first;
  tilesPerSide = side;
  kind = tileKind;
  maxPayload = payload;
  // More than 4 levels means 32768 texels or more. Level 0 then has no record buffers of its own
  // and finds its data in the child buffers of level 1.
  readThroughParent = index == 0 && owner->numLevels > 4;
  fadeStart = 0;

  char imageName[32];
  kyStr::FormatBounded(imageName, sizeof(imageName), "_vonoLevel_%d", index);
  image = imageManager ? imageManager->GetImage(imageName) : nullptr;
  // Without createImage the level only takes an image that already exists, and a missing one is an
  // error.
  if (createImage && imageManager) {
    if (image) {
      image->generator = nullptr;
      image = imageManager->ImageFromFunction(imageName, &generator);
      image->Reload(false, true);
    } else {
      image = imageManager->ImageFromFunction(imageName, &generator);
    }
  }
  if (!image) {
    common->Error("kyVonoTextureLevel::Init : NULL level image");
  }
  maskParams[0] = -1.0f;
  maskParams[1] = 0.0f;
  maskParams[2] = 0.0f;
  maskParams[3] = static_cast<float>(tilesPerSide) / WINDOW;

  tileData.assign(static_cast<size_t>(tilesPerSide) * tilesPerSide, nullptr);
  memoryUsed += static_cast<int64_t>(tileData.size() * sizeof(uint8_t*));
  resident = false;
  lookupSide = 0;
  // From level 2 on, every record is read now into one block, packed row by row, so these levels
  // need no file access later.
  if (index >= 2) {
    const vonoFileLayout_t& t = owner->tables;
    int64_t total = 0;
    for (int i = first; i < first + side * side; i++) {
      total += t.sizes[static_cast<size_t>(i)] + VONO_QUALITY_BYTES;
    }
    // The last record's end gets the room for the marker bytes and the codec's look past its end.
    residentData = VONO_AllocBuffer(static_cast<size_t>(total + VONO_RECORD_SLACK));
    std::memset(residentData + total, 0, VONO_RECORD_SLACK);
    uint8_t* place = residentData;
    for (int y = 0; y < side; y++) {
      for (int x = 0; x < side; x++) {
        const size_t i = static_cast<size_t>(first + y * side + x);
        const int bytes = t.sizes[i] + VONO_QUALITY_BYTES;
        owner->lastSeekOffset = t.offsets[i];
        if (owner->file->Seek(static_cast<long>(t.offsets[i]), FS_SEEK_SET) != 0 ||
            owner->file->Read(place, bytes) != bytes) {
          // A failed read leaves a zeroed record; tileData still points at it, so a lookup does
          // not return null.
          std::memset(place, 0, static_cast<size_t>(bytes));
        }
        tileData[static_cast<size_t>(y) * side + x] = place;
        place += bytes;
      }
    }
    lookupSide = tilesPerSide;
    resident = true;
    memoryUsed += total + VONO_RECORD_SLACK;
  } else if (!readThroughParent) {
    lookupSide = tilesPerSide;
  }

  const int chain = owner->ChainBytes();
  cacheTiles = new kyVonoTextureCacheTile[NUM_CACHE_TILES];
  for (int i = 0; i < NUM_CACHE_TILES; i++) {
    cacheTiles[i].node.owner = &cacheTiles[i];
    cacheTiles[i].buffer = VONO_AllocBuffer(static_cast<size_t>(chain));
    cacheTiles[i].node.AddToEnd(freeList);
  }
  memoryUsed += static_cast<int64_t>(NUM_CACHE_TILES) * (sizeof(kyVonoTextureCacheTile) + chain);

  for (int i = 0; i < WINDOW; i++) {
    for (int j = 0; j < WINDOW; j++) {
      kyVonoTextureTile& t = tiles[i][j];
      t.x = t.y = kyVonoTextureTile::NO_TILE;
      t.cacheTile = nullptr;
      t.needsUpload.store(false, std::memory_order_relaxed);
      t.loaded = false;
      t.decoding = false;
      memoryUsed += sizeof(kyVonoTextureTile);
      // Only a level that streams its own records needs a buffer per slot, sized for the level's
      // largest payload.
      if (!resident && !readThroughParent) {
        t.data = VONO_AllocBuffer(static_cast<size_t>(maxPayload + VONO_RECORD_SLACK));
        memoryUsed += maxPayload + VONO_RECORD_SLACK;
      }
    }
  }
}

void kyVonoTextureLevel::AllocChildBuffers(int childMaxPayload) {
  for (int i = 0; i < WINDOW; i++) {
    for (int j = 0; j < WINDOW; j++) {
      // One buffer for each of the four children of a slot's tile, in the order GetData indexes
      // them. Old buffers are freed first, so the call can be repeated.
      for (uint8_t*& c : tiles[i][j].childData) {
        VONO_FreeBuffer(c);
        c = VONO_AllocBuffer(static_cast<size_t>(childMaxPayload + VONO_RECORD_SLACK));
        memoryUsed += childMaxPayload + VONO_RECORD_SLACK;
      }
    }
  }
}

void kyVonoTextureLevel::EmptyLevelImage(kyImage* target) {
  const int side = VONO_TILE_SIZE * WINDOW;
  std::vector<uint8_t> picture(static_cast<size_t>(side) * side * 4);
  for (size_t i = 0; i < picture.size(); i += 4) {
    picture[i] = 255;
    picture[i + 1] = 0;
    picture[i + 2] = 0;
    picture[i + 3] = 255;
  }
  // Upload writes mips 0 to 5, and at mip 5 a tile is 4 x 4 texels, a single DXT block.
  const int mips = texture->format == GL_RGBA8 ? 8 : 6;
  target->R_CreateImage(picture.data(), side, side, TF_DEFAULT, false, TR_REPEAT, TD_DEFAULT, texture->format, mips);
  if (target->IsLoaded() && target->internalFormat != texture->format) {
    common->Error("kyVonoTextureLevel::EmptyLevelImage : generated image has an incorrect internal format (0x%x expected 0x%x)",
                  target->internalFormat, texture->format);
  }
  // Creating the image again wiped what had been uploaded, so each slot is marked for another
  // upload. Before the first UploadTiles there is nothing to restore.
  if (hasContent) {
    dirty = true;
    for (int i = 0; i < WINDOW; i++) {
      for (int j = 0; j < WINDOW; j++) {
        tiles[i][j].needsUpload.store(true, std::memory_order_relaxed);
      }
    }
    texture->WaitForPendingTiles();
  }
}

bool kyVonoTextureLevel::UpdateWindow(float s, float t, bool force) {
  int ox = 0;
  int oy = 0;
  if (tilesPerSide > WINDOW) {
    const float scale = maskParams[3];
    // Centres the window on the view point. With 64 tiles per side the scale is 4, and s = 0.5
    // gives (2 - 0.5) * 16 + 0.5 = 24.5, so the window covers tiles 24 to 39.
    ox = static_cast<int>(((s * scale) - 0.5f) * WINDOW + 0.5f);
    oy = static_cast<int>(((t * scale) - 0.5f) * WINDOW + 0.5f);
    // Held back until UploadTiles, so the old tiles stay on screen with the offset that fits them.
    pendingOffset[0] = static_cast<float>(-ox) / WINDOW;
    pendingOffset[1] = static_cast<float>(-oy) / WINDOW;
  } else {
    // The whole level fits into the window, so it never moves and the offset is fixed.
    maskParams[3] = 0.25f;
    pendingOffset[0] = 0.25f;
    pendingOffset[1] = 0.25f;
  }
  std::vector<kyVonoTextureTile*> changed;
  for (int i = 0; i < WINDOW; i++) {
    for (int j = 0; j < WINDOW; j++) {
      // Picks the one tile in the window whose coordinate modulo 16 is the slot's. With ox = 24,
      // slot 3 gets 24 + ((3 - 8) & 15) = 35. A move by one tile therefore changes one column of
      // 16 slots and leaves the other 240 as they are.
      const int x = ox + ((i - (ox & 15)) & 15);
      const int y = oy + ((j - (oy & 15)) & 15);
      if (tiles[i][j].Update(x, y, force)) {
        changed.push_back(&tiles[i][j]);
      }
    }
  }
  if (levelIndex < 0 || changed.empty()) {
    return false;
  }
  bool queued = false;
  // Requests start only after all slots have been updated, so tiles released by this move are
  // already in the free list when the cache is searched.
  for (kyVonoTextureTile* tile : changed) {
    if (!tile->Request(firstTile, tilesPerSide)) {
      queued = true;
    }
  }
  return queued;
}

bool kyVonoTextureTile::Update(int newX, int newY, bool force) {
  if (x == newX && y == newY && !force) {
    return false;
  }
  // The mask also holds for negative coordinates at the level's edge: -1 & 15 is 15.
  if ((newX & 15) != slotX || (newY & 15) != slotY) {
    common->Error("kyVonoTextureTile::Update : bad coordinate mod");
  }
  x = newX;
  y = newY;
  needsUpload.store(true, std::memory_order_relaxed);
  loaded = false;
  // The decoded image goes back to the pool with its coordinates, so a return to this tile can
  // find it again.
  if (cacheTile) {
    level->ReleaseCacheTile(cacheTile);
    cacheTile = nullptr;
  }
  // AddRequestSorted works out a queued slot's file offset from its current coordinates, so a slot
  // with new ones cannot keep its old place.
  requestNode.Remove();
  level->dirty = true;
  return true;
}

// True when nothing has to be read. UpdateWindow passes the level's first tile index as levelId, a
// number that differs for each level.
bool kyVonoTextureTile::Request(int levelId, int tilesPerSide) {
  if (!needsUpload.load(std::memory_order_relaxed)) {
    return true;
  }
  // Outside the level nothing is queued; cacheTile stays null and Upload sends the blank tile.
  if (x < 0 || y < 0 || x >= tilesPerSide || y >= tilesPerSide) {
    return false;
  }
  if (kyVonoTextureCacheTile* c = level->FindFreeTile(x, y, levelId)) {
    c->node.AddToEnd(level->usedList);
    cacheTile = c;
    return true;
  }
  cacheTile = nullptr;
  if (level->readThroughParent) {
    kyVonoTextureTile& parent = ParentSlot();
    kyVonoTextureLevel& parentLevel = *parent.level;
    // The parent's window moves first in every update; a parent slot that holds another tile
    // gets this tile's parent from that update, not from here.
    if (parent.x == (x >> 1) && parent.y == (y >> 1) && !parent.IsDataAvailable()) {
      if (parent.cacheTile) {
        parentLevel.ReleaseCacheTile(parent.cacheTile);
        parent.cacheTile = nullptr;
      }
      parentLevel.AddRequestSorted(&parent);
    }
  }
  level->AddRequestSorted(this);
  vonoTileLoader.Wake();
  return false;
}

// Needs a next coarser level, which a level reading through its parent always has.
kyVonoTextureTile& kyVonoTextureTile::ParentSlot() const {
  return level->texture->levels[level->levelIndex + 1].Slot((x / 2) & 15, (y / 2) & 15);
}

kyVonoTextureTile* kyVonoTextureTile::DataOwner() { return level->readThroughParent ? &ParentSlot() : this; }

bool kyVonoTextureTile::IsDataAvailable() const {
  if (level->resident) {
    return true;
  }
  if (level->readThroughParent) {
    const kyVonoTextureTile& parent = ParentSlot();
    // The parent slot must hold this tile's own parent: its children are the ones in its buffers.
    return parent.x == (x >> 1) && parent.y == (y >> 1) && parent.IsDataAvailable();
  }
  return loaded;
}

// Does not check that the parent slot holds the right tile, so IsDataAvailable has to be true
// first. Tile (37, 10) is child 0 * 2 + 1 = 1.
uint8_t* kyVonoTextureTile::GetData() const {
  if (level->readThroughParent) {
    const kyVonoTextureTile& parent = ParentSlot();
    return parent.childData[(y & 1) * 2 + (x & 1)];
  }
  return data ? data : level->GetResidentData(x, y);
}

namespace {

// Without GL (a dedicated tool, a test) or with uploads switched off, slots are marked uploaded only.
bool UploadsEnabled() { return glConfig.initialized && !r_skipVonoTextureUpload.GetBool(); }

}  // namespace

// Writes to whichever texture is bound, so UploadTiles binds the level's image before the loop.
void kyVonoTextureTile::Upload(kyVonoTexture* texture) {
  if (!needsUpload.load(std::memory_order_relaxed)) {
    return;
  }
  if (!UploadsEnabled()) {
    needsUpload.store(false, std::memory_order_relaxed);
    return;
  }
  const uint8_t* source = cacheTile ? cacheTile->buffer : texture->blankTile;
  int offset = 0;
  for (int m = 0; m < 6; m++) {
    const int w = VONO_TILE_SIZE >> m;
    if (texture->format == GL_RGBA8) {
      glActiveTable.glTexSubImage2D(GL_TEXTURE_2D, m, slotX * w, slotY * w, w, w, GL_RGBA, GL_UNSIGNED_BYTE,
                                    source + VONO_RGBAMipOffset(m));
    } else {
      // Compressed mips lie back to back: in DXT1 mip 0 takes 32 * 32 * 8 = 8192 bytes and mip 5
      // takes 8, 10920 in all.
      const int bytes = (w / 4) * (w / 4) * (texture->format == GL_COMPRESSED_RGB_S3TC_DXT1_EXT ? 8 : 16);
      glExtTable.glCompressedTexSubImage2DARB(GL_TEXTURE_2D, m, slotX * w, slotY * w, w, w,
                                              static_cast<GLenum>(texture->format), bytes, source + offset);
      offset += bytes;
    }
  }
  needsUpload.store(false, std::memory_order_relaxed);
}

void kyVonoTextureLevel::UploadTiles(int fadeTime) {
  // Counted before the uploads clear the flags. The fade restarts only if more than half of the
  // 256 slots change: one column leaves 240 unchanged and does not, while 129 changed slots do.
  const int unchanged = WINDOW * WINDOW - PendingUploads();
  if (unchanged < WINDOW * WINDOW / 2) {
    fadeStart = fadeTime;
  }
  maskParams[0] = pendingOffset[0];
  maskParams[1] = pendingOffset[1];
  if (UploadsEnabled()) {
    image->BindDirect();
  }
  for (int i = 0; i < WINDOW; i++) {
    for (int j = 0; j < WINDOW; j++) {
      tiles[i][j].Upload(texture);
    }
  }
  hasContent = true;
  dirty = false;
}

kyVonoTextureCacheTile* kyVonoTexture::GetFreeTile(kyVonoTextureLevel* level) {
  kyVonoTextureCacheTile* tile = level->freeList.First();
  if (!tile) {
    common->Error("kyVonoTexture::GetFreeTile : no available cache tiles");
  }
  // Clearing the identity keeps FindFreeTile from matching the buffer by what it held before.
  tile->x = tile->y = tile->levelId = -1;
  tile->node.AddToEnd(level->usedList);
  return tile;
}

// GetFreeTile takes from the front, so tiles without an identity are reused first and then those
// released longest ago; recently shown ones survive longest.
void kyVonoTextureLevel::ReleaseCacheTile(kyVonoTextureCacheTile* tile) {
  if (tile->x == -1 || tile->y == -1 || tile->levelId == -1) {
    tile->node.AddToFront(freeList);
  } else {
    tile->node.AddToEnd(freeList);
  }
}

// Searches free tiles only and leaves the match in the list; Request moves it to the used list.
kyVonoTextureCacheTile* kyVonoTextureLevel::FindFreeTile(int x, int y, int levelId) const {
  for (kyVonoTextureCacheTile* c = freeList.First(); c; c = c->node.next->owner) {
    if (c->x == x && c->y == y && c->levelId == levelId) {
      return c;
    }
  }
  return nullptr;
}

void kyVonoTextureLevel::RemoveRequest(kyVonoTextureTile* tile) { tile->requestNode.Remove(); }

// Keeps the list in rising file offset so that reading moves forward; equal offsets keep their
// order of arrival. The tile must lie inside the level, since its coordinates index the offset
// table unchecked.
void kyVonoTextureLevel::AddRequestSorted(kyVonoTextureTile* tile) {
  const std::vector<uint32_t>& offsets = texture->tables.offsets;
  auto offsetOf = [&](const kyVonoTextureTile* t) {
    return offsets[static_cast<size_t>(firstTile + t->y * tilesPerSide + t->x)];
  };
  tile->requestNode.Remove();
  const uint32_t mine = offsetOf(tile);
  vonoListNode_t<kyVonoTextureTile>* at = requestList.next;
  while (at != &requestList && offsetOf(at->owner) <= mine) {
    at = at->next;
  }
  tile->requestNode.InsertBefore(*at);
}

uint8_t* kyVonoTextureLevel::GetResidentData(int x, int y) const {
  if (lookupSide <= 0 || tileData.empty()) {
    return nullptr;
  }
  // Adding the side before the second modulo brings negatives into range: with 16 tiles, -1
  // becomes 15.
  const int cx = ((x % lookupSide) + lookupSide) % lookupSide;
  const int cy = ((y % lookupSide) + lookupSide) % lookupSide;
  return tileData[static_cast<size_t>(cx + lookupSide * cy)];
}

int kyVonoTextureLevel::PendingUploads() const {
  int pending = 0;
  for (int i = 0; i < WINDOW; i++) {
    for (int j = 0; j < WINDOW; j++) {
      pending += tiles[i][j].needsUpload.load(std::memory_order_relaxed) ? 1 : 0;
    }
  }
  return pending;
}

// A copy in file order; the pointers still refer to the level's own slots.
std::vector<kyVonoTextureTile*> kyVonoTextureLevel::Requests() const {
  std::vector<kyVonoTextureTile*> out;
  for (const vonoListNode_t<kyVonoTextureTile>* n = requestList.next; n != &requestList; n = n->next) {
    out.push_back(n->owner);
  }
  return out;
}
