// Big-endian field readers with the shared read counter, and the geometry chunks of LightWave
// files: points, polygons, tag strings, polygon tags and vertex maps.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "corelib/Lib.h"
#include "corelib/host/Common.h"
#include "corelib/host/File.h"
#include "corelib/memory/Heap.h"
#include "corelib/text/Str.h"
#include "renderer/model/lwo/LWOReaders.h"

namespace {

// One object is read at a time, on the thread that loads models (see LWOReaders.h).
int readCounter = 0;
// Keeps rising past LW_MAX_WARNINGS, so lwReportWarnings can work out how many messages were held
// back.
int warningCount = 0;
const char* readName = "";

// Failure is sticky: after one short read, later calls return at once without touching the file
// until the counter is reset or set. A caller can therefore run a series of reads and test
// lwCounterFailed once at the end.
bool ReadExactly(kyFile* f, void* buffer, int n) {
  if (lwCounterFailed()) return false;
  if (f->Read(buffer, n) != n) {
    lwFailCounter();
    return false;
  }
  readCounter += n;
  return true;
}

// The sign is dropped along with the mantissa: 0x80000001 becomes +0, while 0x80000000 has no
// mantissa and stays -0.
float FloatFromBits(uint32_t bits) {
  // Denormals read as +0: exponent bits 0 with a mantissa.
  if ((bits & 0x7F800000u) == 0 && (bits & 0x007FFFFFu) != 0) bits = 0;
  float v;
  std::memcpy(&v, &bits, sizeof(v));
  return v;
}

// Bytes left between the cursor and the file's end; a block never claims more.
int BytesLeft(kyFile* f) { return f->Length() - f->Tell(); }

bool Need(lwMemCursor& c, int n) {
  if (lwCounterFailed() || c.end - c.at < n) {
    lwFailCounter();
    c.at = c.end;
    return false;
  }
  readCounter += n;
  return true;
}

}  // namespace

// Clears an earlier failure as well as the count, so a reader that must respect a previous error
// has to test lwCounterFailed first.
void lwResetCounter() { readCounter = 0; }
int lwGetCounter() { return readCounter; }
void lwSetCounter(int value) { readCounter = value; }
void lwFailCounter() { readCounter = LW_READ_ERROR; }
bool lwCounterFailed() { return readCounter == LW_READ_ERROR; }
// Stores the pointer, not a copy: the name must stay alive for as long as warnings may be
// reported.
void lwSetReadName(const char* name) { readName = name ? name : ""; }
const char* lwGetReadName() { return readName; }
int& lwWarningCount() { return warningCount; }

void lwWarn(const char* fmt, ...) {
  if (warningCount++ >= LW_MAX_WARNINGS) return;
  char text[1024];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(text, sizeof(text), fmt, args);
  va_end(args);
  // The finished text goes through "%s", so a percent sign in a name read from the file is not
  // taken for a format.
  common->Warning("%s", text);
}

void lwReportWarnings() {
  if (warningCount >= LW_MAX_WARNINGS) {
    common->Warning("lwGetObject : '%s' : MAX_WARNINGS hit, %d warnings not displayed", readName,
                    warningCount - LW_MAX_WARNINGS);
  }
}

int lwGetU1(kyFile* f) {
  uint8_t b = 0;
  return ReadExactly(f, &b, 1) ? b : 0;
}

// Two's complement by hand: 0xFE reads as 254 and gives 254 - 256 = -2, while 127 stays 127.
int lwGetI1(kyFile* f) {
  const int v = lwGetU1(f);
  return v > 127 ? v - 256 : v;
}

// Zero is also the result of a failed read; only lwCounterFailed tells the two apart.
int lwGetU2(kyFile* f) {
  uint8_t b[2] = {0, 0};
  return ReadExactly(f, b, 2) ? (b[0] << 8) | b[1] : 0;
}

int lwGetI2(kyFile* f) { return static_cast<int16_t>(static_cast<uint16_t>(lwGetU2(f))); }

uint32_t lwGetU4(kyFile* f) {
  uint8_t b[4] = {0, 0, 0, 0};
  if (!ReadExactly(f, b, 4)) return 0;
  // The bytes are widened before the shift, because a byte of 128 or more shifted by 24 as a plain
  // int would run into the sign bit.
  return (static_cast<uint32_t>(b[0]) << 24) | (static_cast<uint32_t>(b[1]) << 16) | (static_cast<uint32_t>(b[2]) << 8) | b[3];
}

int lwGetI4(kyFile* f) { return static_cast<int32_t>(lwGetU4(f)); }

float lwGetF4(kyFile* f) {
  if (lwCounterFailed()) return 0.0f;
  const uint32_t bits = lwGetU4(f);
  return lwCounterFailed() ? 0.0f : FloatFromBits(bits);
}

// An index of two or four bytes. A first byte of 0xFF marks the long form, whose other three bytes
// are the value: 00 05 gives 5, and FF 01 00 00 gives 65536.
int lwGetVX(kyFile* f) {
  uint8_t b[2] = {0, 0};
  if (!ReadExactly(f, b, 2)) return 0;
  if (b[0] != 0xFF) return (b[0] << 8) | b[1];
  uint8_t rest[2] = {0, 0};
  if (!ReadExactly(f, rest, 2)) return 0;
  return (b[1] << 16) | (rest[0] << 8) | rest[1];
}

// Finds the terminator one byte at a time, then seeks back and reads the string in one go with its
// pad byte. The search itself does not touch the counter. The caller frees the result; null means
// an empty string or a failure, so test the counter.
char* lwGetS0(kyFile* f) {
  if (lwCounterFailed()) return nullptr;
  const int start = f->Tell();
  int length = 0;
  for (;;) {
    char c = 0;
    if (f->Read(&c, 1) != 1) {
      lwFailCounter();
      return nullptr;
    }
    length++;
    if (c == 0) break;
  }
  // An empty string still takes two bytes, the terminator and its pad, and returns null without
  // failing the counter.
  if (length == 1) {
    if (f->Seek(start + 2, FS_SEEK_SET) != 0) {
      lwFailCounter();
      return nullptr;
    }
    readCounter += 2;
    return nullptr;
  }
  // Strings fill an even number of bytes: "ab" with its terminator is 3 and takes 4, "abc" is 4
  // and takes 4.
  const int padded = length + (length & 1);
  if (f->Seek(start, FS_SEEK_SET) != 0) {
    lwFailCounter();
    return nullptr;
  }
  char* s = static_cast<char*>(Mem_ClearedAlloc(padded + 1));
  if (!s || f->Read(s, padded) != padded) {
    Mem_Free(s);
    lwFailCounter();
    return nullptr;
  }
  readCounter += padded;
  return s;
}

void* lwGetBytes(kyFile* f, int n) {
  if (lwCounterFailed()) return nullptr;
  // Checked before allocating, so a damaged size cannot ask for more memory than the file has
  // bytes. Zero counts as a failure too, which is why chunk readers that accept an empty chunk
  // return before getting here.
  if (n <= 0 || n > BytesLeft(f)) {
    lwFailCounter();
    return nullptr;
  }
  void* block = Mem_Alloc(n);
  if (!block || f->Read(block, n) != n) {
    Mem_Free(block);
    lwFailCounter();
    return nullptr;
  }
  readCounter += n;
  return block;
}

uint8_t* lwReadChunkBlock(kyFile* f, int size) { return static_cast<uint8_t*>(lwGetBytes(f, size)); }

int lwMemU1(lwMemCursor& c) { return Need(c, 1) ? *c.at++ : 0; }

int lwMemU2(lwMemCursor& c) {
  if (!Need(c, 2)) return 0;
  const int v = (c.at[0] << 8) | c.at[1];
  c.at += 2;
  return v;
}

uint32_t lwMemU4(lwMemCursor& c) {
  if (!Need(c, 4)) return 0;
  const uint32_t v = (static_cast<uint32_t>(c.at[0]) << 24) | (static_cast<uint32_t>(c.at[1]) << 16) |
                     (static_cast<uint32_t>(c.at[2]) << 8) | c.at[3];
  c.at += 4;
  return v;
}

float lwMemF4(lwMemCursor& c) {
  if (lwCounterFailed()) return 0.0f;
  const uint32_t bits = lwMemU4(c);
  return lwCounterFailed() ? 0.0f : FloatFromBits(bits);
}

int lwMemVX(lwMemCursor& c) {
  // Peeks at the first byte without claiming it. At the end of the block lwMemU2 is left to record
  // the failure.
  if (c.at >= c.end || c.at[0] != 0xFF) return lwMemU2(c);
  if (!Need(c, 4)) return 0;
  const int v = (c.at[1] << 16) | (c.at[2] << 8) | c.at[3];
  c.at += 4;
  return v;
}

// Measures without moving the cursor or touching the counter. Gives the padded size, 2 for an
// empty string, or -1 when the terminator or the pad byte lies beyond the block.
int lwMemS0Length(const lwMemCursor& c) {
  const void* nul = std::memchr(c.at, 0, static_cast<size_t>(c.end - c.at));
  if (!nul) return -1;
  const int length = static_cast<int>(static_cast<const uint8_t*>(nul) - c.at) + 1;
  const int padded = length == 1 ? 2 : length + (length & 1);
  return padded <= c.end - c.at ? padded : -1;
}

char* lwMemS0(lwMemCursor& c) {
  if (lwCounterFailed()) return nullptr;
  const int padded = lwMemS0Length(c);
  if (padded < 0) {
    // Asking for one byte more than is left makes Need fail the counter and move the cursor to the
    // end.
    Need(c, static_cast<int>(c.end - c.at) + 1);  // the string runs past the chunk
    return nullptr;
  }
  const bool empty = c.at[0] == 0;
  char* s = empty ? nullptr : static_cast<char*>(Mem_ClearedAlloc(padded + 1));
  if (s) std::memcpy(s, c.at, static_cast<size_t>(padded));
  Need(c, padded);
  c.at += padded;
  return s;
}

// Appends to the points already held. The old array is replaced only after the new one is
// allocated, so a failure leaves the table as it was.
int lwReadPointChunk(kyFile* f, int size, lwoPointTable_t* points) {
  if (size == 0) return 1;
  if (lwCounterFailed()) return 0;
  // Three floats of 4 bytes make a point, so 36 bytes give 3 points; a remainder below 12 bytes is
  // read but ignored.
  const int np = size / 12;
  lwResetCounter();
  uint8_t* block = lwReadChunkBlock(f, size);
  if (!block) return 0;
  BigRevBytes(block, 4, np * 3);
  if (np > 0) {
    float(*pos)[3] = static_cast<float(*)[3]>(Mem_ClearedAlloc(static_cast<int>(sizeof(float[3])) * (points->count + np)));
    if (!pos) {
      Mem_Free(block);
      lwFailCounter();
      return 0;
    }
    if (points->count) std::memcpy(pos, points->pos, sizeof(float[3]) * static_cast<size_t>(points->count));
    std::memcpy(pos + points->count, block, sizeof(float[3]) * static_cast<size_t>(np));
    Mem_Free(points->pos);
    points->pos = pos;
  }
  // Marks where the newest points begin; must be set before count grows.
  points->offset = points->count;
  points->count += np;
  Mem_Free(block);
  return 1;
}

// Both arrays are allocated before anything is changed, so on failure the old table remains valid.
// The added faces and corners are zero until the caller fills them.
int lwGrowPolygonList(lwoPolygonTable_t* polygons, int npols, int nverts) {
  const int numPols = polygons->count + npols, numVerts = polygons->cornerCount + nverts;
  lwoFace_t* pol = static_cast<lwoFace_t*>(Mem_ClearedAlloc(static_cast<int>(sizeof(lwoFace_t)) * numPols));
  lwoCorner_t* vert = static_cast<lwoCorner_t*>(Mem_ClearedAlloc(static_cast<int>(sizeof(lwoCorner_t)) * numVerts));
  if (!pol || !vert) {
    Mem_Free(pol);
    Mem_Free(vert);
    return 0;
  }
  if (polygons->count) std::memcpy(pol, polygons->pol, sizeof(lwoFace_t) * static_cast<size_t>(polygons->count));
  if (polygons->cornerCount) {
    std::memcpy(vert, polygons->vert, sizeof(lwoCorner_t) * static_cast<size_t>(polygons->cornerCount));
  }
  Mem_Free(polygons->pol);
  Mem_Free(polygons->vert);
  polygons->pol = pol;
  polygons->vert = vert;
  polygons->offset = polygons->count;
  polygons->count = numPols;
  polygons->cornerOffset = polygons->cornerCount;
  polygons->cornerCount = numVerts;
  // Rebuilds the running sum of corners: faces of 3, 4 and 3 corners start at 0, 3 and 7. Added
  // faces still have no corners, so they start at the old corner total.
  for (int j = 1; j < numPols; j++) pol[j].firstVert = pol[j - 1].firstVert + pol[j - 1].numCorners;
  return 1;
}

// Works in two passes over one block: the first checks and counts, the second fills the table.
// Nothing is added until the whole chunk has proved valid, so the second pass needs no checks.
int lwReadPolygonChunk(kyFile* f, int size, lwoPolygonTable_t* polygons, int pointOffset, int numPoints) {
  if (size == 0) return 1;
  lwResetCounter();
  const uint32_t type = lwGetU4(f);
  if (lwCounterFailed()) return 0;
  if (size == 4) return 1;
  uint8_t* block = lwReadChunkBlock(f, size - 4);
  if (!block || lwGetCounter() != size) {
    Mem_Free(block);
    return 0;
  }
  // Every polygon must end inside the chunk and name points the layer holds.
  lwMemCursor c{block, block + size - 4};
  int npols = 0, nverts = 0;
  while (c.at < c.end && !lwCounterFailed()) {
    // The low ten bits hold the corner count and the upper six the flags: 0x0403 is a triangle
    // with flag 0x0400.
    const int nv = lwMemU2(c) & 0x03FF;
    for (int k = 0; k < nv; k++) {
      const int index = lwMemVX(c) + pointOffset;
      if (index < 0 || index >= numPoints) lwFailCounter();
    }
    npols++;
    nverts += nv;
  }
  if (lwCounterFailed() || !lwGrowPolygonList(polygons, npols, nverts)) {
    Mem_Free(block);
    lwFailCounter();
    return 0;
  }
  c.at = block;
  int vertIndex = polygons->cornerOffset;
  for (int i = polygons->offset; i < polygons->count; i++) {
    lwoFace_t& face = polygons->pol[i];
    const int word = lwMemU2(c);
    face.flags = word & 0xFC00;
    face.type = type;
    face.numCorners = word & 0x03FF;
    face.firstVert = vertIndex;
    for (int k = 0; k < face.numCorners; k++) polygons->vert[vertIndex++].index = lwMemVX(c) + pointOffset;
  }
  Mem_Free(block);
  // Both passes advanced the counter over the same bytes, so it is put back to the chunk's real
  // size.
  lwSetCounter(size);
  return 1;
}

int lwReadTagChunk(kyFile* f, int size, lwoTagTable_t* tags) {
  if (size == 0) return 1;
  lwResetCounter();
  uint8_t* block = lwReadChunkBlock(f, size);
  if (!block) return 0;
  lwMemCursor c{block, block + size};
  int n = 0;
  // Counts the strings with a copy of the cursor, leaving c at the start for the reading loop
  // below.
  for (lwMemCursor at = c; at.at < at.end; n++) {
    const int padded = lwMemS0Length(at);
    if (padded < 0) {
      Mem_Free(block);
      lwFailCounter();
      return 0;
    }
    at.at += padded;
  }
  char** tag = static_cast<char**>(Mem_ClearedAlloc(static_cast<int>(sizeof(char*)) * (tags->count + n)));
  if (!tag) {
    Mem_Free(block);
    lwFailCounter();
    return 0;
  }
  // Only the pointers move; the strings now belong to the new array, so just the old array is
  // freed.
  if (tags->count) std::memcpy(tag, tags->tag, sizeof(char*) * static_cast<size_t>(tags->count));
  Mem_Free(tags->tag);
  tags->tag = tag;
  tags->offset = tags->count;
  tags->count += n;
  // An empty tag leaves a null entry but keeps its place, so the tags after it keep their numbers.
  for (int i = tags->offset; i < tags->count; i++) tags->tag[i] = lwMemS0(c);
  Mem_Free(block);
  return lwCounterFailed() ? 0 : 1;
}

int lwReadPolygonTagChunk(kyFile* f, int size, lwoTagTable_t* tags, lwoPolygonTable_t* polygons) {
  lwResetCounter();
  const uint32_t type = lwGetU4(f);
  if (lwCounterFailed()) return 0;
  if (type != LWID('S', 'U', 'R', 'F') && type != LWID('P', 'A', 'R', 'T') && type != LWID('S', 'M', 'G', 'P')) {
    // Other tag kinds are skipped, not refused. The type's 4 bytes are already read, hence size -
    // 4.
    if (f->Seek(size - 4, FS_SEEK_CUR) != 0) return 0;
    return 1;
  }
  while (lwGetCounter() < size) {
    const int i = lwGetVX(f) + polygons->offset;
    const int t = lwGetVX(f) + tags->offset;
    // A pair that straddles the chunk's end is refused before it is stored. Pairs stored earlier
    // stay in the table.
    if (lwGetCounter() < 0 || lwGetCounter() > size) return 0;
    // A polygon index names a polygon of this layer; the surface tag is checked when it is bound.
    if (i < 0 || i >= polygons->count) return 0;
    lwoFace_t& face = polygons->pol[i];
    if (type == LWID('S', 'U', 'R', 'F')) {
      face.tagIndex = t;
    } else if (type == LWID('P', 'A', 'R', 'T')) {
      face.part = t;
    } else {
      face.smoothingGroup = t;
    }
  }
  return 1;
}

// Checks and counts the entries first, then allocates exactly that many and reads them again. With
// perpoly set, an entry names a polygon after its point. The caller owns the result; a map without
// entries counts as a failure and gives null.
lwoVertexMap_t* lwReadVertexMapChunk(kyFile* f, int size, int pointOffset, int polygonOffset, int perpoly,
                                     int numPoints, int numPolygons) {
  lwResetCounter();
  uint8_t* block = lwReadChunkBlock(f, size);
  if (!block) return nullptr;
  lwoVertexMap_t* vmap = static_cast<lwoVertexMap_t*>(Mem_ClearedAlloc(sizeof(lwoVertexMap_t)));
  if (!vmap) {
    Mem_Free(block);
    return nullptr;
  }
  vmap->perFace = perpoly;
  lwMemCursor c{block, block + size};
  vmap->type = lwMemU4(c);
  vmap->dim = lwMemU2(c);
  vmap->name = lwMemS0(c);
  // Kept so the second pass can return to the first entry, just past the name.
  const uint8_t* entries = c.at;
  int count = 0;
  // Each entry must end inside the chunk and name a point (and polygon) of the layer.
  while (c.at < c.end && !lwCounterFailed()) {
    const int point = lwMemVX(c) + pointOffset;
    if (point < 0 || point >= numPoints) lwFailCounter();
    if (perpoly) {
      const int face = lwMemVX(c) + polygonOffset;
      if (face < 0 || face >= numPolygons) lwFailCounter();
    }
    // Steps over the values without decoding them. After a bad index the counter has already
    // failed, so this also ends the loop.
    if (!Need(c, 4 * vmap->dim)) break;
    c.at += 4 * vmap->dim;
    count++;
  }
  vmap->numCorners = count;
  bool ok = !lwCounterFailed() && count > 0;
  if (ok) {
    vmap->pointIndexes = static_cast<int*>(Mem_Alloc(static_cast<int>(sizeof(int)) * count));
    ok = vmap->pointIndexes != nullptr;
    if (ok && perpoly) {
      vmap->faceIndexes = static_cast<int*>(Mem_Alloc(static_cast<int>(sizeof(int)) * count));
      ok = vmap->faceIndexes != nullptr;
    }
    // A map of dimension 0 lists points without values and leaves val null, so readers must check
    // dim before using val.
    if (ok && vmap->dim > 0) {
      vmap->val = static_cast<float**>(Mem_ClearedAlloc(static_cast<int>(sizeof(float*)) * count));
      float* values = vmap->val ? static_cast<float*>(Mem_Alloc(static_cast<int>(sizeof(float)) * count * vmap->dim)) : nullptr;
      ok = values != nullptr;
      // All values share one allocation and val[i] points into it: with dim 2, val[3] starts at
      // values + 6. The rows must not be freed one by one.
      for (int i = 0; ok && i < count; i++) vmap->val[i] = values + i * vmap->dim;
    }
  }
  if (!ok) {
    Mem_Free(block);
    lwReleaseVertexMap(vmap);
    lwFailCounter();
    return nullptr;
  }
  c.at = entries;
  for (int i = 0; i < count; i++) {
    vmap->pointIndexes[i] = lwMemVX(c) + pointOffset;
    if (perpoly) vmap->faceIndexes[i] = lwMemVX(c) + polygonOffset;
    for (int k = 0; k < vmap->dim; k++) vmap->val[i][k] = lwMemF4(c);
  }
  Mem_Free(block);
  return vmap;
}
