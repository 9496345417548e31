// The double-buffered byte stream through which the main thread defers, while the render thread
// runs, the operations that must run on it (decals, model and vertex-cache releases, image
// uploads, def pushes and deletes). The main thread records into the write buffer during a frame;
// the pending-update pass swaps the two while the render thread is idle, and the render thread
// replays the read buffer at the start of its next frame.
//
// Layout of a recorded command: a 32-bit opcode, then its fields in order, little-endian, with no
// alignment gaps; words and floats take 4 bytes, flags 1 byte (bool) or 4 (word). Pointers take a
// pointer-sized slot (8 bytes on x86-64: the stream never leaves the process). A winding is its
// point count (word) then count x 5 floats (x, y, z, s, t).
#pragma once

#include <cstdint>
#include <cstring>

#include "corelib/math/Vector.h"

class kyWinding;
class kyRenderWorldLocal;
class kyRenderModel;
class kyRenderModelManager;
class kyRenderEntityLocal;
class kyRenderLightLocal;
class woRenderEffectLocal;
class kyImage;
class zuDeclAmbientCubeMap;
struct vertCache_t;

// The opaque 16-byte decal record and 32-byte overlay/decal record the render world passes through.
struct decalProjectionInfo_t {
  uint32_t words[4];
};
static_assert(sizeof(decalProjectionInfo_t) == 16, "16-byte decal record");
struct overlayProjectionInfo_t {
  uint32_t words[8];
};
static_assert(sizeof(overlayProjectionInfo_t) == 32, "32-byte overlay record");

enum renderStreamOpcode_t {
  RSO_ADD_TO_PROJECTED_DECAL = 0,
  RSO_RESET_DECAL_MODEL = 1,
  RSO_PROJECT_DECAL_ONTO_WORLD = 2,
  RSO_REMOVE_DECALS = 3,
  RSO_PROJECT_OVERLAY = 4,
  RSO_ADD_CHEAP_DECAL = 5,
  RSO_FREE_MODEL = 6,
  RSO_FREE_MODEL_VERTEX_CACHE = 7,
  RSO_PUSH_ENTITY_DEF = 8,
  RSO_PUSH_LIGHT_DEF = 9,
  RSO_SERVICE_EFFECT_DEF = 10,
  RSO_DELETE_ENTITY_DEF = 11,
  RSO_DELETE_LIGHT_DEF = 12,
  RSO_DELETE_EFFECT_DEF = 13,
  RSO_UPLOAD_IMAGE = 14,
  RSO_VERTEX_CACHE_ALLOC = 15,
  RSO_SET_SUN_AMBIENT_CUBE_MAP = 16,
  RSO_LAST = 16
};

// What a replay calls, one operation an opcode, with the fields as they were recorded.
class zuRenderCommandReplay {
public:
  virtual void AddToProjectedDecal(kyRenderWorldLocal* world, const kyWinding& winding, const kyVec3& origin,
                                   bool parallel, const decalProjectionInfo_t& info, kyRenderModel* decalModel,
                                   int entityHandle, const int32_t* words, int numWords) = 0;
  virtual void ResetDecalModel(kyRenderWorldLocal* world, kyRenderModel* decalModel) = 0;
  virtual void ProjectDecalOntoWorld(kyRenderWorldLocal* world, const kyWinding& winding, const kyVec3& origin,
                                     bool parallel, const int32_t words[4]) = 0;
  virtual void RemoveDecals(kyRenderWorldLocal* world, int entityHandle) = 0;
  virtual void ProjectOverlay(kyRenderWorldLocal* world, int entityHandle, const overlayProjectionInfo_t& info,
                              int32_t word) = 0;
  virtual void AddCheapDecal(kyRenderWorldLocal* world, int entityHandle, const overlayProjectionInfo_t& info,
                             float value) = 0;
  virtual void FreeModel(kyRenderModelManager* manager, kyRenderModel* model) = 0;
  virtual void FreeModelVertexCache(kyRenderModel* model) = 0;
  virtual void PushEntityDef(kyRenderEntityLocal* def) = 0;
  virtual void PushLightDef(kyRenderLightLocal* def) = 0;
  virtual void ServiceEffectDef(woRenderEffectLocal* def, bool changed) = 0;
  virtual void DeleteEntityDef(kyRenderEntityLocal* def) = 0;
  virtual void DeleteLightDef(kyRenderLightLocal* def) = 0;
  virtual void DeleteEffectDef(woRenderEffectLocal* def) = 0;
  virtual void UploadImage(kyImage* image, const uint8_t* pixels, int width, int height, bool makeMipmaps,
                           bool freePixels) = 0;
  virtual void VertexCacheAlloc(const void* data, int size, vertCache_t** handle, bool flag, int32_t word) = 0;
  virtual void SetSunAmbientCubeMap(kyRenderWorldLocal* world, const zuDeclAmbientCubeMap* decl,
                                    const kyVec3& first, const kyVec3& second) = 0;

protected:
  ~zuRenderCommandReplay() = default;
};

class zuRenderCommandStream {
public:
  // The write buffer starts out with room for this much a frame; it grows beyond it.
  static constexpr int INITIAL_SIZE = 0x3fff;
  static constexpr int GROW_STEP = 0x4000;

  struct buffer_t {
    uint8_t* data;  // 16-byte aligned, owned
    int capacity;
    int used;
    int readPos;
  };

  zuRenderCommandStream();
  ~zuRenderCommandStream();
  zuRenderCommandStream(const zuRenderCommandStream&) = delete;
  zuRenderCommandStream& operator=(const zuRenderCommandStream&) = delete;

  // Grows the write buffer's storage, in 16384-byte steps, to hold size bytes.
  void EnsureCapacity(int size);
  // Appends to the write buffer; false only when storage cannot be had. A frame that records past
  // INITIAL_SIZE bytes grows the buffer (warned once) instead of losing the command.
  bool Append(const void* bytes, int length) {
    uint8_t* at = Reserve(length);
    if (at) {
      memcpy(at, bytes, length);
    }
    return at != nullptr;
  }
  // Room for length more bytes at the end of the write buffer, counted as used; null when storage
  // cannot be had.
  uint8_t* Reserve(int length) {
    buffer_t& b = buffers[writeIndex];
    if ((b.used + length > b.capacity || (b.used + length > INITIAL_SIZE && !warnedGrowth)) && !Grow(length)) {
      return nullptr;
    }
    uint8_t* at = b.data + b.used;
    b.used += length;
    return at;
  }

  bool RecordAddToProjectedDecal(kyRenderWorldLocal* world, const kyWinding& winding, const kyVec3& origin,
                                 bool parallel, const decalProjectionInfo_t& info, kyRenderModel* decalModel,
                                 int entityHandle, const int32_t* words, int numWords);
  bool RecordResetDecalModel(kyRenderWorldLocal* world, kyRenderModel* decalModel);
  bool RecordProjectDecalOntoWorld(kyRenderWorldLocal* world, const kyWinding& winding, const kyVec3& origin,
                                   bool parallel, const int32_t words[4]);
  bool RecordRemoveDecals(kyRenderWorldLocal* world, int entityHandle);
  bool RecordProjectOverlay(kyRenderWorldLocal* world, int entityHandle, const overlayProjectionInfo_t& info,
                            int32_t word);
  bool RecordAddCheapDecal(kyRenderWorldLocal* world, int entityHandle, const overlayProjectionInfo_t& info,
                           float value);
  bool RecordFreeModel(kyRenderModelManager* manager, kyRenderModel* model);
  bool RecordFreeModelVertexCache(kyRenderModel* model);
  bool RecordPushEntityDef(kyRenderEntityLocal* def);
  bool RecordPushLightDef(kyRenderLightLocal* def);
  bool RecordServiceEffectDef(woRenderEffectLocal* def, bool changed);
  bool RecordDeleteEntityDef(kyRenderEntityLocal* def);
  bool RecordDeleteLightDef(kyRenderLightLocal* def);
  bool RecordDeleteEffectDef(woRenderEffectLocal* def);
  bool RecordUploadImage(kyImage* image, const uint8_t* pixels, int width, int height, bool makeMipmaps,
                         bool freePixels);
  bool RecordVertexCacheAlloc(const void* data, int size, vertCache_t** handle, bool flag, int32_t word);
  bool RecordSetSunAmbientCubeMap(kyRenderWorldLocal* world, const zuDeclAmbientCubeMap* decl, const kyVec3& first,
                                  const kyVec3& second);

  // Replays the read buffer from its read position: a command runs only when every field of it is
  // there (a truncated tail is skipped); an opcode above RSO_LAST ends the replay. Afterwards the
  // buffer is empty again, its storage kept.
  void Execute(zuRenderCommandReplay& target);
  // Hands what the write buffer recorded to the replay: exchanges the two buffers, or, while the
  // read buffer still holds commands not replayed, moves the new ones behind them.
  void Swap();
  // Frees both buffers' storage.
  void Free();

  const buffer_t& ReadBuffer() const { return buffers[readIndex]; }
  const buffer_t& WriteBuffer() const { return buffers[writeIndex]; }
  // Direct access to the write buffer's bytes, for tests that forge a stream.
  buffer_t& MutableWriteBuffer() { return buffers[writeIndex]; }

private:
  // Makes room for length more bytes, warning once when a frame passes the initial size.
  bool Grow(int length);
  void ExchangeBuffers();

  buffer_t buffers[2];
  int readIndex = 0;
  int writeIndex = 1;
  bool warnedGrowth = false;
};
