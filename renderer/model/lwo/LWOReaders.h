// The LightWave readers' shared input layer: the read counter that doubles as the error state, the
// big-endian field readers on a file and on a chunk in memory, and the chunk readers the object
// readers dispatch to.
#pragma once

#include <cstdint>

#include "corelib/host/File.h"
#include "renderer/model/lwo/LWOModel.h"

// Module-wide state of the LightWave readers. It is not synchronised: one object is read at a
// time, on the thread that loads models.
constexpr int LW_READ_ERROR = -9999;
constexpr int LW_MAX_WARNINGS = 64;
void lwResetCounter();
int lwGetCounter();
void lwSetCounter(int value);
void lwFailCounter();
bool lwCounterFailed();
// The file name used in warnings, and the warning count of the object being read.
void lwSetReadName(const char* name);
const char* lwGetReadName();
int& lwWarningCount();
// Prints a warning while fewer than LW_MAX_WARNINGS were printed for this object; counts it always.
void lwWarn(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Field readers on a file: the value, or 0 once the counter holds the error value.
int lwGetU1(kyFile* f);
int lwGetI1(kyFile* f);
int lwGetU2(kyFile* f);
int lwGetI2(kyFile* f);
uint32_t lwGetU4(kyFile* f);
int lwGetI4(kyFile* f);
float lwGetF4(kyFile* f);
int lwGetVX(kyFile* f);
// A new cleared string block, or null for an empty string (2 bytes) or a failure.
char* lwGetS0(kyFile* f);
// A new block of n bytes; null for n of 0 or less, a short read or a block the file cannot hold.
void* lwGetBytes(kyFile* f, int n);
// Reads `size` bytes whole for the bulk chunks; null (error value) when the file cannot hold them.
uint8_t* lwReadChunkBlock(kyFile* f, int size);

// A cursor over a chunk in memory: a read past the end sets the error value instead of reading.
struct lwMemCursor {
  const uint8_t* at;
  const uint8_t* end;
};
int lwMemU1(lwMemCursor& c);
int lwMemU2(lwMemCursor& c);
uint32_t lwMemU4(lwMemCursor& c);
float lwMemF4(lwMemCursor& c);
int lwMemVX(lwMemCursor& c);
// Fails unless the string's NUL lies inside the chunk.
char* lwMemS0(lwMemCursor& c);
// The padded length of the string at the cursor, or -1 when its NUL is past the end.
int lwMemS0Length(const lwMemCursor& c);

// Geometry chunks; 1 on success, 0 on failure. Every index is checked against its list.
int lwReadPointChunk(kyFile* f, int size, lwoPointTable_t* points);
int lwGrowPolygonList(lwoPolygonTable_t* polygons, int npols, int nverts);
int lwReadPolygonChunk(kyFile* f, int size, lwoPolygonTable_t* polygons, int pointOffset, int numPoints);
int lwReadTagChunk(kyFile* f, int size, lwoTagTable_t* tags);
int lwReadPolygonTagChunk(kyFile* f, int size, lwoTagTable_t* tags, lwoPolygonTable_t* polygons);
lwoVertexMap_t* lwReadVertexMapChunk(kyFile* f, int size, int pointOffset, int polygonOffset, int perpoly,
                                     int numPoints, int numPolygons);

// LWO2 surfaces, envelopes and clips: a new record, or null.
lwoSurface_t* lwReadSurfaceChunk(kyFile* f, int size);
lwoTextureLayer_t* lwReadTextureBlock(kyFile* f, int blockSize, uint32_t kind);
lwoPluginRef_t* lwReadShaderBlock(kyFile* f, int size);
lwoEnvelope_t* lwReadEnvelopeChunk(kyFile* f, int size);
lwoImageClip_t* lwReadClipChunk(kyFile* f, int size);

// LWOB chunks.
int lwReadLegacyPolygonChunk(kyFile* f, int size, lwoPolygonTable_t* polygons, int pointOffset, int numPoints);
lwoSurface_t* lwReadLegacySurfaceChunk(kyFile* f, int size, lwoModel_t* object);
lwoTextureLayer_t* lwLegacyTextureByName(char* name);

// Layer finishing, in the order the readers call them; 1 on success, 0 on failure.
void lwComputeLayerBounds(const lwoPointTable_t* points, float bbox[6]);
int lwBindPolygonSurfaces(lwoPolygonTable_t* polygons, const lwoTagTable_t* tags, lwoSurface_t** surfaces,
                          int* numSurfaces);
int lwBuildPointPolygonRefs(lwoPointTable_t* points, const lwoPolygonTable_t* polygons);
void lwGetPolyNormals(const lwoPointTable_t* points, lwoPolygonTable_t* polygons);
void lwGetVertNormals(const lwoPointTable_t* points, lwoPolygonTable_t* polygons);
int lwBuildPointMapRefs(lwoPointTable_t* points, lwoVertexMap_t* vmaps);
int lwBuildCornerMapRefs(lwoPolygonTable_t* polygons, lwoVertexMap_t* vmaps);
// Every finishing step of a layer; vertex-map references only when withMaps.
int lwFinishLayer(lwoLayer_t* layer, lwoModel_t* object, bool withMaps);
// The warning summary after a successful read.
void lwReportWarnings();

// The sub-chunk loop of surfaces, texture blocks, shaders, envelopes and clips: sub-chunks (ID4,
// U2 size padded to even) until `size` bytes from `start` are consumed. read(id, size) reads the
// fields with the counter reset and returns false on a failure of its own; a sub-chunk read past
// its size fails, one read short is skipped to its end. With `exact`, consuming more than `size`
// fails; otherwise it ends the loop like consuming `size`.
template <typename Read>
bool lwReadSubChunks(kyFile* f, int start, int size, bool exact, Read read) {
  for (;;) {
    const int consumed = f->Tell() - start;
    if (consumed >= size) return !(exact && consumed > size);
    lwResetCounter();
    const uint32_t id = lwGetU4(f);
    int subSize = lwGetU2(f);
    if (lwGetCounter() != 6) return false;
    subSize += subSize & 1;
    lwResetCounter();
    if (!read(id, subSize)) return false;
    const int counter = lwGetCounter();
    if (counter < 0 || counter > subSize) return false;
    if (counter < subSize && f->Seek(subSize - counter, FS_SEEK_CUR) != 0) return false;
  }
}
