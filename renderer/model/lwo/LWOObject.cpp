// LightWave object files read chunk by chunk into the in-memory object: the LWO2 and LWOB form
// loops, their failure reports, and the finishing of every layer.
#include "corelib/host/FileSystem.h"
#include "corelib/memory/Heap.h"
#include "renderer/model/lwo/LWOReaders.h"

namespace {

// Turns a LightWave file into an lwoModel_t by checking the FORM header, then dispatching each
// chunk to its reader. Both public entry points share ReadObject, whose legacy flag selects the
// expected form type and the chunk function. Readers add to the object or to the current layer, so
// chunk order matters: points, polygons and maps go to the layer opened by the latest LAYR. Once
// the chunks are read, the file is closed, default smoothing is applied and each layer is
// finished. A failure after the object is allocated releases the partial object and returns null.
constexpr uint32_t ID_FORM = LWID('F', 'O', 'R', 'M');
constexpr uint32_t ID_LWO2 = LWID('L', 'W', 'O', '2');
constexpr uint32_t ID_LWOB = LWID('L', 'W', 'O', 'B');

// One LWO2 chunk into the object; false when its reader failed.
bool ReadChunk(kyFile* f, uint32_t id, int size, lwoModel_t* object, lwoLayer_t*& layer) {
  switch (id) {
    case LWID('L', 'A', 'Y', 'R'): {
      // The first LAYR fills the layer ReadObject allocated in advance; later ones append a new
      // layer, which becomes current through the reference parameter.
      if (object->numLayers > 0) {
        lwoLayer_t* added = static_cast<lwoLayer_t*>(Mem_ClearedAlloc(sizeof(lwoLayer_t)));
        if (!added) return false;
        lwChainAppend(&object->layer, added);
        layer = added;
      }
      object->numLayers++;
      lwResetCounter();
      layer->index = lwGetU2(f);
      layer->flags = lwGetU2(f);
      for (float& p : layer->pivot) p = lwGetF4(f);
      Mem_Free(layer->name);
      layer->name = lwGetS0(f);
      // A negative counter marks a failed read, and one above size means the name ran past the
      // chunk.
      if (lwGetCounter() < 0 || lwGetCounter() > size) return false;
      // The parent is optional and takes two bytes: with size 20 it is read only when at most 18
      // bytes have been used.
      if (lwGetCounter() <= size - 2) layer->parent = lwGetU2(f);
      return !lwCounterFailed();
    }
    case LWID('P', 'N', 'T', 'S'): return lwReadPointChunk(f, size, &layer->point) != 0;
    case LWID('P', 'O', 'L', 'S'):
      // The layer's point offset and count are passed along, so the PNTS chunk has to be read
      // before the polygons that index its points.
      return lwReadPolygonChunk(f, size, &layer->polygon, layer->point.offset, layer->point.count) != 0;
    case LWID('V', 'M', 'A', 'P'):
    case LWID('V', 'M', 'A', 'D'): {
      // VMAD differs from VMAP only in the per-face flag passed here; both join the current
      // layer's list.
      lwoVertexMap_t* vmap = lwReadVertexMapChunk(f, size, layer->point.offset, layer->polygon.offset,
                                                  id == LWID('V', 'M', 'A', 'D') ? 1 : 0, layer->point.count,
                                                  layer->polygon.count);
      if (!vmap) return false;
      lwChainAppend(&layer->vmap, vmap);
      layer->numVertexMaps++;
      return true;
    }
    case LWID('P', 'T', 'A', 'G'): return lwReadPolygonTagChunk(f, size, &object->tags, &layer->polygon) != 0;
    case LWID('B', 'B', 'O', 'X'):
      lwResetCounter();
      for (float& b : layer->bbox) b = lwGetF4(f);
      return lwGetCounter() >= 0 && lwGetCounter() <= size;
    case LWID('T', 'A', 'G', 'S'): return lwReadTagChunk(f, size, &object->tags) != 0;
    case LWID('E', 'N', 'V', 'L'): {
      lwoEnvelope_t* env = lwReadEnvelopeChunk(f, size);
      if (!env) return false;
      lwChainAppend(&object->env, env);
      object->numEnvelopes++;
      return true;
    }
    case LWID('C', 'L', 'I', 'P'): {
      lwoImageClip_t* clip = lwReadClipChunk(f, size);
      if (!clip) return false;
      lwChainAppend(&object->clip, clip);
      object->numClips++;
      return true;
    }
    case LWID('S', 'U', 'R', 'F'): {
      lwoSurface_t* surf = lwReadSurfaceChunk(f, size);
      if (!surf) return false;
      lwChainAppend(&object->surf, surf);
      object->numSurfaces++;
      return true;
    }
    // Unknown chunks are not an error; nothing is read from them here.
    default: return true;
  }
}

// The LWOB counterpart of ReadChunk. There is no LAYR case, so everything goes into the one layer
// allocated in advance, and surface names arrive in SRFS and fill the same tag table.
bool ReadLegacyChunk(kyFile* f, uint32_t id, int size, lwoModel_t* object, lwoLayer_t*& layer) {
  switch (id) {
    case LWID('P', 'N', 'T', 'S'): return lwReadPointChunk(f, size, &layer->point) != 0;
    case LWID('P', 'O', 'L', 'S'):
      return lwReadLegacyPolygonChunk(f, size, &layer->polygon, layer->point.offset, layer->point.count) != 0;
    case LWID('S', 'R', 'F', 'S'): return lwReadTagChunk(f, size, &object->tags) != 0;
    case LWID('S', 'U', 'R', 'F'): {
      lwoSurface_t* surf = lwReadLegacySurfaceChunk(f, size, object);
      if (!surf) return false;
      lwChainAppend(&object->surf, surf);
      object->numSurfaces++;
      return true;
    }
    default: return true;
  }
}

lwoModel_t* ReadObject(const char* filename, float smoothingAngle, uint32_t* failID, int* failPos, bool legacy) {
  kyFile* f = fileSystem ? fileSystem->OpenFileReadDefault(filename, true, nullptr) : nullptr;
  if (!f) return nullptr;
  lwSetReadName(filename);
  lwWarningCount() = 0;
  lwResetCounter();
  const uint32_t form = lwGetU4(f);
  // Masking the top bit keeps the size nonnegative as an int. It counts from byte 8, after the
  // FORM identifier and the size, so a size of 100 keeps the chunk loop running while the position
  // is below 108.
  const int formSize = static_cast<int>(lwGetU4(f) & 0x7FFFFFFFu);
  const uint32_t type = lwGetU4(f);
  const bool wanted = type == (legacy ? ID_LWOB : ID_LWO2);
  if (lwGetCounter() != 12 || form != ID_FORM || !wanted) {
    fileSystem->CloseFile(f);
    lwSetReadName(nullptr);
    // The counter still holds the header's byte count after the close. Only the LWO2 pass can get
    // here, since LWOB is the wanted type in the legacy pass, so the retry happens at most once
    // and reopens the file from the start.
    if (lwGetCounter() == 12 && form == ID_FORM && type == ID_LWOB) {
      return lwReadLegacyObject(filename, smoothingAngle, failID, failPos);
    }
    if (lwGetCounter() == 12 && failPos) *failPos = 12;
    return nullptr;
  }

  uint32_t id = ID_FORM;
  lwoLayer_t* layer = nullptr;
  lwoModel_t* object = static_cast<lwoModel_t*>(Mem_ClearedAlloc(sizeof(lwoModel_t)));
  bool ok = object != nullptr;
  if (ok) {
    layer = static_cast<lwoLayer_t*>(Mem_ClearedAlloc(sizeof(lwoLayer_t)));
    // Linked before the null check on layer, so the shared failure path frees whatever was
    // allocated through the object.
    object->layer = layer;
    object->timeStamp = legacy ? 0 : static_cast<int>(f->Timestamp());
    // LWOB has no layer chunk to count, so its single layer is counted here.
    if (legacy) object->numLayers = 1;
    ok = layer != nullptr;
  }
  // Each chunk ends where its size says: one that read past it fails, one read short is skipped
  // to its end.
  while (ok && f->Tell() - 8 < formSize) {
    lwResetCounter();
    id = lwGetU4(f);
    const uint32_t rawSize = lwGetU4(f);
    if (lwGetCounter() != 8) {
      ok = false;
      break;
    }
    const int left = f->Length() - f->Tell();
    // Compared as unsigned before any cast, so a huge size such as 0xFFFFFFFF is rejected instead
    // of turning negative. The unpadded size is tested, which accepts a final odd chunk whose pad
    // byte is absent.
    if (rawSize > static_cast<uint32_t>(left)) {
      ok = false;
      break;
    }
    // Chunks are padded to even length: 5 becomes 6, while 6 stays 6.
    const int size = static_cast<int>(rawSize + (rawSize & 1));
    const int start = f->Tell();
    ok = legacy ? ReadLegacyChunk(f, id, size, object, layer) : ReadChunk(f, id, size, object, layer);
    if (ok && f->Tell() > start + size) ok = false;
    if (ok && f->Tell() < start + size && start + size - 8 < formSize) ok = f->Seek(start + size, FS_SEEK_SET) == 0;
  }
  if (ok) {
    fileSystem->CloseFile(f);
    // Null marks the file as closed, so a failure while finishing layers neither closes it again
    // nor writes failPos.
    f = nullptr;
    // An LWO2 file without any LAYR still has its data in the layer allocated in advance, which is
    // counted now.
    if (object->numLayers == 0) object->numLayers = 1;
    lwApplyDefaultSmoothing(object->surf, smoothingAngle);
    for (lwoLayer_t* l = object->layer; l && ok; l = l->next) ok = lwFinishLayer(l, object, !legacy) != 0;
  }
  if (!ok) {
    // Still ID_FORM if no chunk header was read, otherwise the last identifier read, even when the
    // failure came from finishing a layer.
    if (failID) *failID = id;
    if (f) {
      if (failPos) *failPos = f->Tell();
      fileSystem->CloseFile(f);
    }
    lwReleaseObject(object);
    lwSetReadName(nullptr);
    return nullptr;
  }
  lwReportWarnings();
  lwSetReadName(nullptr);
  return object;
}

}  // namespace

lwoModel_t* lwGetObject(const char* filename, float smoothingAngle, uint32_t* failID, int* failPos) {
  return ReadObject(filename, smoothingAngle, failID, failPos, false);
}

lwoModel_t* lwReadLegacyObject(const char* filename, float smoothingAngle, uint32_t* failID, int* failPos) {
  return ReadObject(filename, smoothingAngle, failID, failPos, true);
}
