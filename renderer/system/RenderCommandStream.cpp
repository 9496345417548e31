// Recording and replay of the deferred render-thread operations.
#include "renderer/system/RenderCommandStream.h"

#include <cstring>

#include "corelib/geometry/Winding.h"
#include "corelib/host/Common.h"
#include "corelib/memory/Heap.h"

// Packs each render operation as an opcode followed by its raw fields into the write buffer of a
// pair, and later decodes the read buffer into calls on a replay target. The Record methods fill
// buffers[writeIndex], Swap hands that data to the read side, and Execute drains
// buffers[readIndex] in recorded order. Commands carry no length, so each recorder and its Execute
// case must agree on every field's order and size. Pointers are stored as bare addresses, so what
// they point at must outlive the replay. Swap and Execute take no lock, so callers must keep Swap
// from overlapping recording or replay.
zuRenderCommandStream::zuRenderCommandStream() { memset(buffers, 0, sizeof(buffers)); }

zuRenderCommandStream::~zuRenderCommandStream() { Free(); }

void zuRenderCommandStream::Free() {
  for (buffer_t& b : buffers) {
    Mem_FreeAligned(b.data);
    // Clearing the entry drops the released pointer, so the destructor can run after an explicit
    // Free without releasing the same block twice.
    b = buffer_t{};
  }
}

// Works on the write buffer only. A failed allocation leaves the old block and capacity untouched,
// so callers learn of it by checking capacity again, as Grow does.
void zuRenderCommandStream::EnsureCapacity(int size) {
  buffer_t& b = buffers[writeIndex];
  // Rounds to a multiple of GROW_STEP strictly above size, which needs the step to be a power of
  // two. With a step of 1024, 100 gives 1024 and 1024 gives 2048.
  int wanted = (size + GROW_STEP) & ~(GROW_STEP - 1);
  if (b.capacity >= wanted) {
    return;
  }
  uint8_t* grown = static_cast<uint8_t*>(Mem_AllocAligned(wanted, 16));
  if (!grown) {
    return;
  }
  if (b.data) {
    // Only the used bytes are carried over. The block may move, so pointers into the old one are
    // dead after this call.
    memcpy(grown, b.data, b.used);
    Mem_FreeAligned(b.data);
  }
  b.data = grown;
  b.capacity = wanted;
}

// Makes room for length more bytes without advancing used. False means the allocation failed and
// the recorded commands are still intact.
bool zuRenderCommandStream::Grow(int length) {
  buffer_t& b = buffers[writeIndex];
  if (b.used + length > b.capacity) {
    EnsureCapacity(b.used + length);
    if (b.used + length > b.capacity) {
      return false;
    }
  }
  if (b.used + length > INITIAL_SIZE && !warnedGrowth) {
    // Deletes and vertex-cache allocations must never be lost, so the stream grows instead.
    warnedGrowth = true;
    common->Warning("zuRenderCommandStream: a frame recorded more than %d bytes of deferred commands", INITIAL_SIZE);
  }
  return true;
}

namespace {

// Writes one command's fields in order into the room reserved for the whole command.
class CommandWriter {
public:
  // Does no bounds checking: the size passed to RECORD has to equal the bytes streamed afterwards.
  explicit CommandWriter(uint8_t* at) : at(at) {}
  template <typename T>
  CommandWriter& operator<<(const T& value) {
    // Fields are packed without padding, so a pointer right after the opcode sits at offset 4.
    // memcpy copes with that where a typed store might not. The static type of the value decides
    // how many bytes are written, which is why ints and enums are cast to int32_t first.
    memcpy(at, &value, sizeof(T));
    at += sizeof(T);
    return *this;
  }
  CommandWriter& Bytes(const void* data, int length) {
    // An empty array may come with a null pointer, which memcpy must not be given.
    if (length > 0) {
      memcpy(at, data, length);
    }
    at += length;
    return *this;
  }
  // Stores a point count and then the points, 20 bytes each, the layout that WindingSize measures
  // and GetWinding reads.
  CommandWriter& Winding(const kyWinding& winding) {
    int32_t count = winding.GetNumPoints();
    *this << count;
    static_assert(sizeof(kyVec5) == 20, "a point is five packed floats");
    return Bytes(winding.Points(), count * 20);
  }

private:
  uint8_t* at;
};

static_assert(sizeof(kyVec3) == 12, "a vector is three packed floats");
// Pointer fields take the platform's pointer size, so a stream only makes sense inside the process
// that recorded it.
constexpr int P = static_cast<int>(sizeof(void*));
constexpr int W = 4;  // a word

// Must match what CommandWriter::Winding emits: a triangle takes 4 + 3 * 20 = 64 bytes.
int WindingSize(const kyWinding& winding) { return W + winding.GetNumPoints() * 20; }

// Fixes the opcode at four bytes whatever the enum's underlying type, because Execute reads an
// int32_t.
int32_t Op(renderStreamOpcode_t opcode) { return static_cast<int32_t>(opcode); }

}  // namespace

// Each recorder reserves its whole command at once: either all of it is recorded or nothing.
#define RECORD(size)                  \
  uint8_t* at = Reserve(size);        \
  if (!at) {                          \
    return false;                     \
  }                                   \
  CommandWriter out(at);              \
  out

bool zuRenderCommandStream::RecordAddToProjectedDecal(kyRenderWorldLocal* world, const kyWinding& winding,
                                                      const kyVec3& origin, bool parallel,
                                                      const decalProjectionInfo_t& info, kyRenderModel* decalModel,
                                                      int entityHandle, const int32_t* words, int numWords) {
  // A null array or a count of zero or less is recorded as zero words, which replay hands on as a
  // null pointer.
  int32_t n = words && numWords > 0 ? numWords : 0;
  // The terms follow the streamed fields in order; the 16 is info and the 1 is the bool. With
  // 8-byte pointers, a triangle and two words the command takes 129 bytes. The single byte for
  // parallel leaves the later fields unaligned.
  RECORD(W + P + WindingSize(winding) + 12 + 1 + 16 + P + W + W + n * W)
      << Op(RSO_ADD_TO_PROJECTED_DECAL) << world;
  out.Winding(winding) << origin << parallel << info << decalModel << static_cast<int32_t>(entityHandle) << n;
  out.Bytes(words, n * W);
  return true;
}

bool zuRenderCommandStream::RecordResetDecalModel(kyRenderWorldLocal* world, kyRenderModel* decalModel) {
  RECORD(W + P + P) << Op(RSO_RESET_DECAL_MODEL) << world << decalModel;
  return true;
}

bool zuRenderCommandStream::RecordProjectDecalOntoWorld(kyRenderWorldLocal* world, const kyWinding& winding,
                                                        const kyVec3& origin, bool parallel,
                                                        const int32_t words[4]) {
  // The four words are a fixed part of the command, so no count precedes them.
  RECORD(W + P + WindingSize(winding) + 12 + 1 + 4 * W) << Op(RSO_PROJECT_DECAL_ONTO_WORLD) << world;
  out.Winding(winding) << origin << parallel;
  out.Bytes(words, 4 * W);
  return true;
}

bool zuRenderCommandStream::RecordRemoveDecals(kyRenderWorldLocal* world, int entityHandle) {
  RECORD(W + P + W) << Op(RSO_REMOVE_DECALS) << world << static_cast<int32_t>(entityHandle);
  return true;
}

bool zuRenderCommandStream::RecordProjectOverlay(kyRenderWorldLocal* world, int entityHandle,
                                                 const overlayProjectionInfo_t& info, int32_t word) {
  RECORD(W + P + W + 32 + W) << Op(RSO_PROJECT_OVERLAY) << world << static_cast<int32_t>(entityHandle) << info
                             << word;
  return true;
}

// Has the same layout as RecordProjectOverlay, with the float's four bytes in place of the final
// word; Execute decodes both in one case.
bool zuRenderCommandStream::RecordAddCheapDecal(kyRenderWorldLocal* world, int entityHandle,
                                                const overlayProjectionInfo_t& info, float value) {
  RECORD(W + P + W + 32 + W) << Op(RSO_ADD_CHEAP_DECAL) << world << static_cast<int32_t>(entityHandle) << info
                             << value;
  return true;
}

// Stream order matters here: commands recorded earlier that name this model are replayed before it
// is freed.
bool zuRenderCommandStream::RecordFreeModel(kyRenderModelManager* manager, kyRenderModel* model) {
  RECORD(W + P + P) << Op(RSO_FREE_MODEL) << manager << model;
  return true;
}

bool zuRenderCommandStream::RecordFreeModelVertexCache(kyRenderModel* model) {
  RECORD(W + P) << Op(RSO_FREE_MODEL_VERTEX_CACHE) << model;
  return true;
}

bool zuRenderCommandStream::RecordPushEntityDef(kyRenderEntityLocal* def) {
  RECORD(W + P) << Op(RSO_PUSH_ENTITY_DEF) << def;
  return true;
}

bool zuRenderCommandStream::RecordPushLightDef(kyRenderLightLocal* def) {
  RECORD(W + P) << Op(RSO_PUSH_LIGHT_DEF) << def;
  return true;
}

// The flag is widened to a full word, unlike the one-byte bool in the decal commands, and Execute
// reads it back as an int32_t.
bool zuRenderCommandStream::RecordServiceEffectDef(woRenderEffectLocal* def, bool changed) {
  RECORD(W + P + W) << Op(RSO_SERVICE_EFFECT_DEF) << def << static_cast<int32_t>(changed);
  return true;
}

bool zuRenderCommandStream::RecordDeleteEntityDef(kyRenderEntityLocal* def) {
  RECORD(W + P) << Op(RSO_DELETE_ENTITY_DEF) << def;
  return true;
}

bool zuRenderCommandStream::RecordDeleteLightDef(kyRenderLightLocal* def) {
  RECORD(W + P) << Op(RSO_DELETE_LIGHT_DEF) << def;
  return true;
}

bool zuRenderCommandStream::RecordDeleteEffectDef(woRenderEffectLocal* def) {
  RECORD(W + P) << Op(RSO_DELETE_EFFECT_DEF) << def;
  return true;
}

// Only the address of the pixels is recorded, so the caller must leave that memory alive and
// unchanged until the upload is replayed.
bool zuRenderCommandStream::RecordUploadImage(kyImage* image, const uint8_t* pixels, int width, int height,
                                              bool makeMipmaps, bool freePixels) {
  RECORD(W + P + P + 4 * W) << Op(RSO_UPLOAD_IMAGE) << image << pixels << static_cast<int32_t>(width)
                            << static_cast<int32_t>(height) << static_cast<int32_t>(makeMipmaps)
                            << static_cast<int32_t>(freePixels);
  return true;
}

// Both data and handle are kept as addresses. Neither the source bytes nor the variable behind
// handle may go away before replay, so a pointer to a short-lived local is not suitable.
bool zuRenderCommandStream::RecordVertexCacheAlloc(const void* data, int size, vertCache_t** handle, bool flag,
                                                   int32_t word) {
  RECORD(W + P + W + P + W + W) << Op(RSO_VERTEX_CACHE_ALLOC) << data << static_cast<int32_t>(size) << handle
                                << static_cast<int32_t>(flag) << word;
  return true;
}

bool zuRenderCommandStream::RecordSetSunAmbientCubeMap(kyRenderWorldLocal* world, const zuDeclAmbientCubeMap* decl,
                                                       const kyVec3& first, const kyVec3& second) {
  RECORD(W + P + P + 12 + 12) << Op(RSO_SET_SUN_AMBIENT_CUBE_MAP) << world << decl << first << second;
  return true;
}

#undef RECORD

namespace {

// Reads fields from a replayed buffer; every read fails once the bytes run out, and stays failed.
class StreamReader {
public:
  StreamReader(const uint8_t* data, int size, int pos) : data(data), size(size), pos(pos) {}
  template <typename T>
  bool Get(T& value) {
    // Comparing against the bytes left avoids adding to pos. On failure the value keeps what the
    // caller initialised it with.
    if (!ok || size - pos < static_cast<int>(sizeof(T))) {
      ok = false;
      return false;
    }
    memcpy(&value, data + pos, sizeof(T));
    pos += sizeof(T);
    return true;
  }
  bool GetWords(int32_t* out, int count) {
    // Dividing the remainder keeps a huge count from overflowing a multiplication. With 15 bytes
    // left, 15 / 4 = 3, so a request for four words fails.
    if (!ok || count < 0 || (size - pos) / 4 < count) {
      ok = false;
      return false;
    }
    memcpy(out, data + pos, count * 4);
    pos += count * 4;
    return true;
  }
  // The words of a variable-length array stay in the buffer; returns where they start.
  const uint8_t* Skip(int bytes) {
    // A negative length fails as well, which Execute uses to reject a negative word count.
    if (!ok || bytes < 0 || size - pos < bytes) {
      ok = false;
      return nullptr;
    }
    const uint8_t* at = data + pos;
    pos += bytes;
    return at;
  }
  bool GetWinding(kyGrowingWinding& winding) {
    int32_t count = 0;
    // The count is consumed first, then checked against the whole points that remain: 59 bytes
    // hold two, so a triangle is refused before the winding is resized.
    if (!Get(count) || count < 0 || (size - pos) / 20 < count) {
      ok = false;
      return false;
    }
    winding.SetPointCount(count);
    // Confirms the winding really took the requested size before points are written by index.
    if (winding.GetNumPoints() != count) {
      ok = false;
      return false;
    }
    for (int i = 0; i < count; i++) {
      float point[5];
      // Goes through a local float array because the buffer position may not be aligned for
      // floats.
      memcpy(point, data + pos, sizeof(point));
      pos += sizeof(point);
      winding[i] = kyVec5(point[0], point[1], point[2], point[3], point[4]);
    }
    return true;
  }
  bool Ok() const { return ok; }
  int Position() const { return pos; }
  int Remaining() const { return size - pos; }

private:
  const uint8_t* data;
  int size;
  int pos;
  bool ok = true;
};

}  // namespace

// Replays the read buffer from readPos to its used mark, then empties it, so a command is not run
// twice.
void zuRenderCommandStream::Execute(zuRenderCommandReplay& target) {
  buffer_t& b = buffers[readIndex];
  StreamReader in(b.data, b.used, b.readPos);
  // Shared by all winding commands of this replay; GetWinding resets its point count each time.
  kyGrowingWinding winding;
  while (in.Remaining() >= 4) {
    int32_t opcode = 0;
    in.Get(opcode);
    // Without a stored length an unknown opcode cannot be stepped over, so replay stops and the
    // rest of the buffer is dropped.
    if (opcode < 0 || opcode > RSO_LAST) {
      break;
    }
    kyRenderWorldLocal* world = nullptr;
    switch (opcode) {
      case RSO_ADD_TO_PROJECTED_DECAL: {
        kyVec3 origin;
        bool parallel = false;
        decalProjectionInfo_t info;
        kyRenderModel* model = nullptr;
        int32_t handle = 0;
        int32_t n = 0;
        // The comma operator guarantees left-to-right reads, which function arguments would not.
        // After one failed read the others do nothing, so a single Ok check covers the whole
        // command.
        in.Get(world), in.GetWinding(winding), in.Get(origin), in.Get(parallel), in.Get(info), in.Get(model),
            in.Get(handle), in.Get(n);
        const uint8_t* words = in.Skip(n < 0 ? -1 : n * 4);
        if (in.Ok()) {
          // The words are copied out: the buffer gives no alignment for them.
          int32_t local[64];
          // Up to 64 words fit on the stack; 65 or more take a heap block that is released after
          // the call.
          int32_t* copy = n <= 64 ? local : static_cast<int32_t*>(Mem_Alloc(n * 4));
          if (n > 0) {
            memcpy(copy, words, n * 4);
          }
          // The words live only for the duration of this call, so the target must copy whatever it
          // wants to keep.
          target.AddToProjectedDecal(world, winding, origin, parallel, info, model, handle, n ? copy : nullptr, n);
          if (copy != local) {
            Mem_Free(copy);
          }
        }
        break;
      }
      case RSO_RESET_DECAL_MODEL: {
        kyRenderModel* model = nullptr;
        if (in.Get(world) && in.Get(model)) {
          target.ResetDecalModel(world, model);
        }
        break;
      }
      case RSO_PROJECT_DECAL_ONTO_WORLD: {
        kyVec3 origin;
        bool parallel = false;
        int32_t words[4];
        in.Get(world), in.GetWinding(winding), in.Get(origin), in.Get(parallel), in.GetWords(words, 4);
        if (in.Ok()) {
          target.ProjectDecalOntoWorld(world, winding, origin, parallel, words);
        }
        break;
      }
      case RSO_REMOVE_DECALS: {
        int32_t handle = 0;
        if (in.Get(world) && in.Get(handle)) {
          target.RemoveDecals(world, handle);
        }
        break;
      }
      case RSO_PROJECT_OVERLAY:
      case RSO_ADD_CHEAP_DECAL: {
        int32_t handle = 0;
        overlayProjectionInfo_t info;
        int32_t word = 0;
        in.Get(world), in.Get(handle), in.Get(info), in.Get(word);
        if (in.Ok()) {
          if (opcode == RSO_PROJECT_OVERLAY) {
            target.ProjectOverlay(world, handle, info, word);
          } else {
            float value;
            // Moves the bits rather than converting the number: 1.0f was read into word as
            // 0x3F800000.
            memcpy(&value, &word, sizeof(value));
            target.AddCheapDecal(world, handle, info, value);
          }
        }
        break;
      }
      case RSO_FREE_MODEL: {
        kyRenderModelManager* manager = nullptr;
        kyRenderModel* model = nullptr;
        if (in.Get(manager) && in.Get(model)) {
          target.FreeModel(manager, model);
        }
        break;
      }
      case RSO_FREE_MODEL_VERTEX_CACHE: {
        kyRenderModel* model = nullptr;
        if (in.Get(model)) {
          target.FreeModelVertexCache(model);
        }
        break;
      }
      case RSO_PUSH_ENTITY_DEF:
      case RSO_DELETE_ENTITY_DEF: {
        kyRenderEntityLocal* def = nullptr;
        if (in.Get(def)) {
          opcode == RSO_PUSH_ENTITY_DEF ? target.PushEntityDef(def) : target.DeleteEntityDef(def);
        }
        break;
      }
      case RSO_PUSH_LIGHT_DEF:
      case RSO_DELETE_LIGHT_DEF: {
        kyRenderLightLocal* def = nullptr;
        if (in.Get(def)) {
          opcode == RSO_PUSH_LIGHT_DEF ? target.PushLightDef(def) : target.DeleteLightDef(def);
        }
        break;
      }
      case RSO_SERVICE_EFFECT_DEF: {
        woRenderEffectLocal* def = nullptr;
        int32_t changed = 0;
        if (in.Get(def) && in.Get(changed)) {
          target.ServiceEffectDef(def, changed != 0);
        }
        break;
      }
      case RSO_DELETE_EFFECT_DEF: {
        woRenderEffectLocal* def = nullptr;
        if (in.Get(def)) {
          target.DeleteEffectDef(def);
        }
        break;
      }
      case RSO_UPLOAD_IMAGE: {
        kyImage* image = nullptr;
        const uint8_t* pixels = nullptr;
        int32_t width = 0, height = 0, mipmaps = 0, freePixels = 0;
        in.Get(image), in.Get(pixels), in.Get(width), in.Get(height), in.Get(mipmaps), in.Get(freePixels);
        if (in.Ok()) {
          target.UploadImage(image, pixels, width, height, mipmaps != 0, freePixels != 0);
        }
        break;
      }
      case RSO_VERTEX_CACHE_ALLOC: {
        const void* data = nullptr;
        int32_t size = 0;
        vertCache_t** handle = nullptr;
        int32_t flag = 0, word = 0;
        in.Get(data), in.Get(size), in.Get(handle), in.Get(flag), in.Get(word);
        if (in.Ok()) {
          target.VertexCacheAlloc(data, size, handle, flag != 0, word);
        }
        break;
      }
      case RSO_SET_SUN_AMBIENT_CUBE_MAP: {
        const zuDeclAmbientCubeMap* decl = nullptr;
        kyVec3 first, second;
        in.Get(world), in.Get(decl), in.Get(first), in.Get(second);
        if (in.Ok()) {
          target.SetSunAmbientCubeMap(world, decl, first, second);
        }
        break;
      }
    }
    if (!in.Ok()) {
      break;  // a truncated tail: nothing more can follow it
    }
  }
  // Runs after an early break too, discarding any unread rest. The block and its capacity stay for
  // reuse.
  b.used = 0;
  b.readPos = 0;
}

// Publishes the recorded commands to the replay side without losing any still waiting there. With
// 300 unreplayed bytes and 100 new ones, the read buffer ends up with 400 and the write buffer
// with none.
void zuRenderCommandStream::Swap() {
  buffer_t& read = buffers[readIndex];
  buffer_t& write = buffers[writeIndex];
  if (read.used > read.readPos && write.used > 0) {
    // A pass without a replay in between (a flush): the new commands queue behind the old ones
    // instead of trading places with them, so nothing recorded is delayed past later commands.
    int length = write.used;
    // EnsureCapacity only grows the write buffer, so the old commands take that role for the
    // append; the second exchange gives them back to the replay.
    ExchangeBuffers();
    EnsureCapacity(buffers[writeIndex].used + length);
    // The data pointer is fetched after EnsureCapacity, which may have replaced the block.
    memcpy(buffers[writeIndex].data + buffers[writeIndex].used, buffers[readIndex].data, length);
    buffers[writeIndex].used += length;
    buffers[readIndex].used = 0;
    ExchangeBuffers();
    return;
  }
  if (read.used > read.readPos) {
    return;  // nothing new: the unreplayed commands stay where the replay looks
  }
  // Reached when the read side has nothing pending, so its buffer can take the next recordings.
  ExchangeBuffers();
}

// Swaps roles by index only; no command bytes move.
void zuRenderCommandStream::ExchangeBuffers() {
  int t = readIndex;
  readIndex = writeIndex;
  writeIndex = t;
}
