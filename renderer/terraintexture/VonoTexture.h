// The streamed terrain texture: one ".vono" file shown through a 16 x 16 tile window per level that
// follows the view. The main thread moves the windows, queues tiles and uploads ready levels; the
// tile loader and decompressor threads fill them (VonoTextureTileLoader.h,
// VonoTextureTileDecompressor.h). All three work on one texture under its mutex.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "corelib/math/Vector.h"
#include "corelib/sys/SysLock.h"
#include "corelib/text/Str.h"
#include "renderer/Image.h"
#include "renderer/terraintexture/VonoTextureFile.h"

class kyFile;
class kyRenderWorldMap;
class kyVonoTexture;
class kyVonoTextureLevel;
struct kyVonoTextureCacheTile;

// A node of an intrusive circular list with a head node; a node that is in no list points at itself.
template <class T>
struct vonoListNode_t {
  vonoListNode_t* prev = this;
  vonoListNode_t* next = this;
  T* owner = nullptr;

  bool InList() const { return next != this; }
  void Remove() {
    prev->next = next;
    next->prev = prev;
    prev = next = this;
  }
  // Inserts this node in front of `before` (the head: at the end of the list).
  void InsertBefore(vonoListNode_t& before) {
    Remove();
    prev = before.prev;
    next = &before;
    before.prev->next = this;
    before.prev = this;
  }
  void AddToEnd(vonoListNode_t& head) { InsertBefore(head); }
  void AddToFront(vonoListNode_t& head) { InsertBefore(*head.next); }
  T* First() const { return next != this ? next->owner : nullptr; }
};

// One decoded tile: an upload chain in the texture's format.
struct kyVonoTextureCacheTile {
  int32_t x = -1;
  int32_t y = -1;
  int32_t levelId = -1;  // the owning level's first tile index
  uint8_t* buffer = nullptr;
  vonoListNode_t<kyVonoTextureCacheTile> node;
};

// One slot of a level's window: slot (i, j) always holds the tile whose low four bits are (i, j).
class kyVonoTextureTile {
public:
  static constexpr int NO_TILE = -99999;

  // Gives the slot tile (x, y); false when it keeps the tile it holds (and force is off).
  bool Update(int x, int y, bool force);
  // True when nothing has to be loaded or decoded for the slot.
  bool Request(int levelId, int tilesPerSide);
  // The record of the slot's tile is in memory (read by the loader, resident, or read with the
  // parent tile).
  bool IsDataAvailable() const;
  // The record of the slot's tile; null when it is not in memory.
  uint8_t* GetData() const;
  // The slot whose buffers hold this slot's record: itself, or its parent when read through it.
  kyVonoTextureTile* DataOwner();
  // The slot of the next coarser level that holds (or will hold) this slot's parent tile.
  kyVonoTextureTile& ParentSlot() const;
  // Main thread, level image bound: uploads the attached cache tile (or the blank tile).
  void Upload(kyVonoTexture* texture);

  kyVonoTextureLevel* level = nullptr;
  vonoListNode_t<kyVonoTextureTile> requestNode;
  int32_t slotX = 0;
  int32_t slotY = 0;
  int32_t x = NO_TILE;
  int32_t y = NO_TILE;
  uint8_t* data = nullptr;             // own record buffer, maxPayload + 5 bytes
  uint8_t* childData[4] = {};          // the four finer tiles read with this one
  kyVonoTextureCacheTile* cacheTile = nullptr;
  std::atomic<bool> needsUpload{false};  // read by the statistics without the lock
  bool loaded = false;
  // The decompressor decodes from this slot's buffers: the loader leaves them alone meanwhile.
  bool decoding = false;
};

class kyVonoTextureLevel {
public:
  static constexpr int WINDOW = 16;
  static constexpr int NUM_CACHE_TILES = 288;

  kyVonoTextureLevel();
  ~kyVonoTextureLevel();
  kyVonoTextureLevel(const kyVonoTextureLevel&) = delete;
  kyVonoTextureLevel& operator=(const kyVonoTextureLevel&) = delete;

  // Sets the level up from the texture's tables: resident levels (2 and coarser) read all their
  // records from the file here. createImage makes or regenerates the level image.
  void Init(kyVonoTexture* texture, int levelIndex, int firstTile, int tilesPerSide, bool createImage, int kind,
            int maxPayload);
  // The generator of the level image: a red picture of the texture's format.
  void EmptyLevelImage(kyImage* image);
  // Main thread, mutex held. Moves the window around (s, t); true when a tile must be loaded or
  // decoded.
  bool UpdateWindow(float s, float t, bool force);
  // Main thread, only for a dirty level with an empty request list.
  void UploadTiles(int fadeTime);
  void ReleaseCacheTile(kyVonoTextureCacheTile* tile);
  // Mutex held: the free cache tile that still holds tile (x, y) of the level whose first tile
  // index is levelId; null when none does.
  kyVonoTextureCacheTile* FindFreeTile(int x, int y, int levelId) const;
  void RemoveRequest(kyVonoTextureTile* tile);
  // Puts the slot at its place in the request list, ordered by file offset.
  void AddRequestSorted(kyVonoTextureTile* tile);
  uint8_t* GetResidentData(int x, int y) const;
  void AllocChildBuffers(int childMaxPayload);
  void ClearCacheTiles();
  kyVonoTextureTile& Slot(int i, int j) { return tiles[i][j]; }
  // Number of slots marked for upload (relaxed reads; the statistics call it).
  int PendingUploads() const;
  // Slots in the request list, in list order.
  std::vector<kyVonoTextureTile*> Requests() const;
  // The first slot of the request list that match accepts; null when none does.
  template <class Match>
  kyVonoTextureTile* FirstRequest(Match match) const {
    for (const vonoListNode_t<kyVonoTextureTile>* n = requestList.next; n != &requestList; n = n->next) {
      if (match(n->owner)) {
        return n->owner;
      }
    }
    return nullptr;
  }
  bool HasRequests() const { return requestList.InList(); }

  kyVonoTexture* texture = nullptr;
  int32_t levelIndex = -1;
  int64_t memoryUsed = 0;
  kyImage* image = nullptr;
  bool hasContent = false;
  int32_t firstTile = 0;
  int32_t tilesPerSide = 0;
  int32_t kind = 0;
  bool readThroughParent = false;
  int32_t maxPayload = 0;
  float maskParams[4] = {-1.0f, 0.0f, 0.0f, 1.0f};
  float pendingOffset[2] = {0.0f, 0.0f};
  int32_t fadeStart = 0;
  bool resident = false;
  uint8_t* residentData = nullptr;
  std::vector<uint8_t*> tileData;
  int32_t lookupSide = 0;
  kyVonoTextureCacheTile* cacheTiles = nullptr;
  vonoListNode_t<kyVonoTextureCacheTile> freeList;
  vonoListNode_t<kyVonoTextureCacheTile> usedList;
  bool dirty = false;
  vonoListNode_t<kyVonoTextureTile> requestList;

private:
  void FreeBuffers();
  kyVonoTextureTile tiles[WINDOW][WINDOW];  // [slotX][slotY]
  kyImageGeneratorFunctor<kyVonoTextureLevel> generator{this, &kyVonoTextureLevel::EmptyLevelImage};
};

class kyVonoTexture {
public:
  kyVonoTexture();
  ~kyVonoTexture();
  kyVonoTexture(const kyVonoTexture&) = delete;
  kyVonoTexture& operator=(const kyVonoTexture&) = delete;

  // Stores the name; true on a dedicated server without touching the disk, else whether the file
  // opens and passes the identifier and version checks.
  bool CheckFile(const char* name);
  // Opens the file (closing it again on failure) and checks identifier and version.
  bool OpenFile();
  // Loads tables, levels and the coarsest level's tiles; stays unloaded on any failure.
  void Load();
  void Unload();
  void ApplyCompressionSetting();
  // Makes this texture the threads' current one and copies the world's terrain placement.
  void SetRenderWorld(const kyRenderWorldMap* world);
  // Once per drawn frame: commits ready levels, follows the view and writes the render bindings.
  void UpdateForView(const kyVec3& viewOrigin, int time);
  void UpdateOrigin(const kyVec3& viewOrigin);
  // Blocks until every requested tile is loaded, decoded and uploaded.
  void WaitForPendingTiles();
  void ResetLevelFades();
  void LoadDetailTextures();
  void ReloadDetailTextures();
  // The sampled checksum of the file (0 when it cannot be opened).
  int32_t GetFileChecksum(int32_t seed);
  kyVonoTextureCacheTile* GetFreeTile(kyVonoTextureLevel* level);
  // Maps a view position through the placement grid to texture coordinates (bilinear).
  void MapToTexture(const kyVec3& origin, float& s, float& t) const;
  // The size of the upload chain of one tile in the current format.
  int ChainBytes() const;

  // Kilobytes read from terrain texture files in the last second (not recorded: always 0).
  static int GetTotalKBPerSecond() { return 0; }

  kyStr name;
  int32_t version = 0;
  int32_t size = 0;
  bool referenced = false;
  bool usedOutsideLevelLoad = false;
  bool unloaded = true;
  kyFile* file = nullptr;
  int64_t lastSeekOffset = 0;
  int32_t format;
  int32_t compressionType = 1;
  bool compression = true;
  std::atomic<bool> flushing{false};
  kyImage* detailImage = nullptr;
  kyImage* detailMaskImage = nullptr;
  int32_t lastFrame = 0;
  const kyRenderWorldMap* renderWorld = nullptr;
  kyVec3 lastOrigin;
  int32_t tilesPerSide = 0;
  int32_t numLevels = 0;
  kyVonoTextureLevel* levels = nullptr;
  float bounds[4] = {};  // min x, min y, max x, max y
  int32_t gridWidth = 0;
  int32_t gridHeight = 0;
  const kyVec2* grid = nullptr;
  vonoFileLayout_t tables;
  uint8_t* blankTile = nullptr;
  uint8_t* gridTile = nullptr;
  uint8_t* staging = nullptr;
  int32_t recordedShaderQuality = 0;
  zuSysMutex mutex;

private:
  // Opens the file on a handle of its own; null when it is missing (silent) or the direct open of
  // the path found fails or the name is unsafe (warned when warn is set).
  kyFile* OpenHandle(bool warn, kyStr* osPath);
  // Makes this texture both tile threads' current one; Detach clears it where it is current.
  void AttachThreads();
  void DetachThreads();
  // The upload format from the compression setting and the file's compression type.
  void SelectFormat();
  void BuildSharedTiles();
  void FreeSharedTiles();
  void InitLevels(bool createImages);
  void WriteStartBindings();
  void RequestCoarsestLevel();
  kyStr filePath;
};

// Writes a render binding of the built-in table by position (nothing when the table is empty).
void R_SetVonoVectorBinding(int index, const float value[4]);
void R_SetVonoImageBinding(int index, kyImage* image);
// The position of a built-in binding by name; -1 when there is none.
int R_VonoBindingIndex(const char* name);
// Both console commands, registered on every successful open.
void R_RegisterVonoCommands();
