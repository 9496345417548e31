// Readers of the text and binary map geometry files.
#include "renderer/world/MapGeometryFile.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>
#include <strings.h>

#include "corelib/Lib.h"
#include "corelib/geometry/PackedUnit.h"
#include "corelib/geometry/Winding.h"
#include "corelib/host/Common.h"
#include "corelib/host/File.h"
#include "corelib/host/FileSystem.h"
#include "corelib/memory/Heap.h"
#include "corelib/parse/Lexer.h"
#include "framework/filesystem/File.h"
#include "network/NetworkSystem.h"
#include "renderer/Image.h"
#include "renderer/Material.h"
#include "renderer/ModelManager.h"
#include "renderer/backend/VertexCache.h"
#include "renderer/model/RenderModelStatic.h"
#include "renderer/trisurf/TriSurface.h"
#include "renderer/world/MapGeometry.h"

// Loads a map geometry file into the world: render models, areas, portals, the area tree, the
// terrain texture grid and environment volumes. ParseProcFile takes the text form and
// R_ParseProcFile_Binary the binary one; both check the leading id, then loop over keywords and
// hand each section to its reader. The material table lives in that loop, so it has to come before
// the models that index into it. Text readers record errors in the lexer and throw textTruncated_t
// when they must stop, which ParseProcFile turns into false. Binary readers report through
// common->Error and rely on it not returning.
const char* const PROC_FILE_ID = "mapProcFile010";
// A file with this id is read with oldFormat set: its models have no area list and its surfaces no
// bounds-tree nodes. The comparison with either id ignores case.
const char* const PROC_FILE_ID_OLD = "mapProcFile009";

namespace {

// Surface flags the binary reader gives the surfaces of area models ("_a...") and of "_l..."
// models, and the flag of a shadow-volume surface.
constexpr int SURF_AREA_MODEL = 0x40;
constexpr int SURF_L_MODEL = 0x80;
constexpr int SURF_SHADOW_MODEL = 0x100;

// The most vertexes a surface can address with its 16-bit indexes.
constexpr int MAX_SURFACE_VERTS = 0x10000;

// Thrown when a text section ran out of tokens after an error: nothing more can be read.
struct textTruncated_t {};

// Truncating conversions that saturate instead of overflowing; NaN gives 0.
int16_t ToShort(float v) { return kyPackedUnit::TruncClamp<int16_t>(v, -32768.0f, 32767.0f); }
// The fraction is dropped, not rounded: a colour of 0.5 scaled by 255 is 127.5 and is stored as
// 127, while 300 gives 255 and -5 gives 0.
uint8_t ToByte(float v) { return kyPackedUnit::TruncClamp<uint8_t>(v, 0.0f, 255.0f); }

// Frees a surface unless it was handed on.
struct triOwner_t {
  // Null until a reader allocates the surface and again after Release; the destructor then passes
  // that null on to R_FreeStaticTriSurf.
  triSurface_t* tri = nullptr;
  ~triOwner_t() { R_FreeStaticTriSurf(tri); }
  // Hands the surface to the caller, usually in the same expression that adds it to a model. The
  // member is cleared first, since the destructor would otherwise free a surface the model now
  // holds.
  triSurface_t* Release() {
    triSurface_t* t = tri;
    tri = nullptr;
    return t;
  }
};

// Closes a file through the file system on every way out.
struct fileCloser_t {
  // Null means there is nothing left to close. Code that closes the file itself must clear this
  // afterwards, or it would be closed twice.
  kyFile* file;
  ~fileCloser_t() {
    if (file && fileSystem) fileSystem->CloseFile(file);
  }
};

kyMaterial* FindSurfaceMaterial(const kyStr& name) { return R_FindMaterial(name.c_str(), true); }

// The model stays in a unique_ptr while its sections are read, so an error that leaves the reader
// by an exception destroys the half-built model. The readers call release() only on their return.
std::unique_ptr<kyRenderModelStatic> NewModel(const char* name) {
  std::unique_ptr<kyRenderModelStatic> model(new kyRenderModelStatic);
  model->InitEmpty(name);
  return model;
}

//
// Text
//

// After a lexer error, a reader that finds no token left gives up the whole file: without this a
// huge count over a truncated file would report one error per missing element.
void CheckText(kyLexer* src) {
  // The error state lasts, so after the first error each further call peeks for a token. Before
  // any error the call costs only this test.
  if (!src->HadError()) return;
  kyToken token;
  if (!src->ReadToken(&token)) throw textTruncated_t{};
  // The peeked token goes back, so the caller's next read sees the text as if nothing had been
  // looked at.
  src->UnreadToken(&token);
}

// A count read from text; a negative one, or one that more elements than the file has bytes
// could not fill, is reported with the message and ends the reading of the file.
int ParseCount(kyLexer* src, const char* what) {
  const int count = src->ParseInt();
  CheckText(src);
  // Zero is allowed. The upper bound limits what callers allocate from the count: with a length of
  // 1000, a count of 1001 stops here, before any SetNum or new.
  if (count < 0 || count > src->Length()) {
    src->Error("%s", what);
    throw textTruncated_t{};
  }
  return count;
}

void ParseVec(kyLexer* src, int n, float* out) {
  // Callers pass uninitialised arrays, and a failed parse does not stop the file while tokens
  // remain. Clearing first means elements that were not parsed are 0 and not stray stack values.
  for (int i = 0; i < n; i++) out[i] = 0.0f;
  src->Parse1DMatrix(n, out);
  CheckText(src);
}

// The count that opens a section: a negative one is reported with the message and the rest of the
// section skipped (false); one larger than the file ends the reading of the file.
bool ParseSectionCount(kyLexer* src, const char* message, int& count) {
  count = src->ParseInt();
  CheckText(src);
  if (count < 0) {
    src->Error("%s", message);
    // The argument is false because the callers have already read the opening brace of the
    // section.
    src->SkipBracedSection(false);
    return false;
  }
  if (count > src->Length()) {
    src->Error("%s", message);
    throw textTruncated_t{};
  }
  return true;
}

// Use this instead of a bare ExpectTokenString: the CheckText after it ends the file when an error
// is on record and no token follows.
void ExpectText(kyLexer* src, const char* text) {
  src->ExpectTokenString(text);
  CheckText(src);
}

// Lowest and one past the highest vertex of each node's index range; false when a node reaches
// outside the indexes or names a child that is not a node.
bool DeriveBoundsTree(triSurface_t* tri) {
  // Needs numIndexes and the indexes to be filled already, because the vertex ranges are worked
  // out from them. Both surface readers therefore call this after their index and node loops.
  for (int n = 0; n < tri->numBoundsNodes; n++) {
    triBoundsNode_t& node = tri->boundsNodes[n];
    // Keeps the index loop below inside the array. An empty range, with firstIndex equal to
    // endIndex, is accepted.
    if (node.firstIndex > node.endIndex || node.endIndex > tri->numIndexes) return false;
    for (int c : {node.child0, node.child1}) {
      // -1 is the one negative value allowed and stands for no child; otherwise the number must
      // name an entry of boundsNodes.
      if (c < -1 || c >= tri->numBoundsNodes) return false;
    }
    // The start values lie at the opposite ends, so the first index seen replaces both. Indexes 4,
    // 7 and 5 give lowest 4 and highest 8.
    int lowest = 0xFFFF, highest = 0;
    for (int i = node.firstIndex; i < node.endIndex; i++) {
      const int v = tri->indexes[i];
      if (v < lowest) lowest = v;
      if (v + 1 > highest) highest = v + 1;
    }
    // For an empty range lowest would still be 0xFFFF, so 0 is stored instead and the node gets
    // the vertex range 0 to 0.
    node.firstVertex = static_cast<uint16_t>(node.firstIndex < node.endIndex ? lowest : 0);
    // One past vertex 65535 is 65536, which would wrap to 0 in 16 bits, so the end is held at
    // 65535.
    node.endVertex = static_cast<uint16_t>(highest > 0xFFFF ? 0xFFFF : highest);
  }
  return true;
}

// The vertex, index and bounds-tree arrays of a model surface; false when a pool cannot hold one.
bool AllocSurfaceArrays(triSurface_t* tri, int numVerts, int numIndexes, int numNodes) {
  R_AllocStaticTriSurfVerts(tri, numVerts);
  R_AllocStaticTriSurfIndexes(tri, numIndexes);
  R_AllocStaticTriSurfBoundsTree(tri, numNodes);
  // A missing array counts as a failure only when elements were asked for. On failure the arrays
  // that were allocated stay with the surface, and the caller's triOwner_t frees them together
  // with it.
  return (numVerts == 0 || tri->verts) && (numIndexes == 0 || tri->indexes) && (numNodes == 0 || tri->boundsNodes);
}

// The first eight numbers of a stored vertex: position, texture coordinates at the file's scale,
// the normal's two stored components and its sign.
inline void SetStoredVertex(kyDrawVert& v, const float* vec, float stScale) {
  // The text form stores no tangents, so clearing the whole vertex is what gives the tangent
  // fields a defined value there. The binary reader fills them after this call, never before it.
  memset(&v, 0, sizeof(v));
  v.position = kyVec3(vec[0], vec[1], vec[2]);
  // With the scale 4096 a coordinate of 0.5 is stored as 2048, and values up to just under 8 fit.
  // With 32767 it becomes 16383, and the range is only -1 to 1; anything beyond is clamped.
  v.texCoord[0] = ToShort(vec[3] * stScale);
  v.texCoord[1] = ToShort(vec[4] * stScale);
  // The normal components are fractions mapped to the 16-bit range: 1.0 becomes 32767 and 0.5
  // becomes 16383. The third component is not stored; only its sign is kept, in normalSign.
  v.packedNormal[0] = ToShort(vec[5] * 32767.0f);
  v.packedNormal[1] = ToShort(vec[6] * 32767.0f);
  // Exactly 0 is treated like a negative value and stores 0.
  v.normalSign = vec[7] > 0.0f ? 2 : 0;
}

// Fills the surface in the order of the text: vertexes, indexes, tree nodes. The caller has
// already bounded the three counts. False means the error has been reported and the text position
// no longer fits the section, so the caller ends the file.
bool ReadTextSurface(kyLexer* src, triSurface_t* tri, int numVerts, int numIndexes, int numNodes, bool colored,
                     bool lowRangeUVs) {
  const float stScale = lowRangeUVs ? 32767.0f : 4096.0f;
  if (!AllocSurfaceArrays(tri, numVerts, numIndexes, numNodes)) {
    src->Error("R_ParseModel: surface too large (%i vertexes, %i indexes, %i nodes)", numVerts, numIndexes, numNodes);
    return false;
  }
  tri->numVerts = numVerts;
  for (int j = 0; j < numVerts; j++) {
    float vec[12];
    // A coloured surface has twelve numbers per vertex and a plain one eight. In a plain one
    // vec[8] to vec[11] are never set, so the colour must not be read from them and becomes 255 in
    // all four channels.
    ParseVec(src, colored ? 12 : 8, vec);
    kyDrawVert& v = tri->verts[j];
    SetStoredVertex(v, vec, stScale);
    for (int c = 0; c < 4; c++) v.color[c] = colored ? ToByte(vec[8 + c]) : 255;
  }
  tri->numIndexes = numIndexes;
  for (int j = 0; j < numIndexes; j++) {
    const int index = src->ParseInt();
    CheckText(src);
    // The range test comes before the narrowing to 16 bits, where 65536 would turn into a
    // valid-looking 0. A bad index is stored as 0 before the surface is given up.
    tri->indexes[j] = static_cast<uint16_t>(index >= 0 && index < numVerts ? index : 0);
    if (index < 0 || index >= numVerts) {
      src->Error("R_ParseModel: index %i out of range '0-%i'", index, numVerts - 1);
      return false;
    }
  }
  for (int j = 0; j < numNodes; j++) {
    triBoundsNode_t& node = tri->boundsNodes[j];
    float b[6];
    for (float& f : b) {
      f = src->ParseFloat();
      CheckText(src);
    }
    node.bounds = kyBounds(kyVec3(b[0], b[1], b[2]), kyVec3(b[3], b[4], b[5]));
    int w[4];
    for (int& i : w) {
      i = src->ParseInt();
      CheckText(src);
    }
    // Tested as ints because the node fields have 16 bits: an end of 65537 would be cut to 1 and
    // pass the later checks.
    if (w[0] < 0 || w[0] > 0xFFFF || w[1] < 0 || w[1] > 0xFFFF) {
      src->Error("R_ParseModel: bad bounds tree node %i", j);
      return false;
    }
    node.firstIndex = static_cast<uint16_t>(w[0]);
    node.endIndex = static_cast<uint16_t>(w[1]);
    node.child0 = w[2];
    node.child1 = w[3];
  }
  if (!DeriveBoundsTree(tri)) {
    src->Error("R_ParseModel: bad bounds tree");
    return false;
  }
  return true;
}

// Builds one model from its braced section: name, surface count, area list, then one braced block
// per surface. Errors inside a surface end the whole file, since the place where the next block
// starts is no longer known.
kyRenderModel* ParseModelText(kyLexer* src, const kyList<kyStr>& materials, bool oldFormat) {
  ExpectText(src, "{");
  kyToken token;
  src->ExpectAnyToken(&token);
  CheckText(src);
  std::unique_ptr<kyRenderModelStatic> model = NewModel(token.c_str());
  const int numSurfaces = src->ParseInt();
  CheckText(src);
  if (numSurfaces < 0) {
    src->Error("R_ParseModel: bad numSurfaces");
    // The model is returned empty and the caller keeps it like any other. The recorded error still
    // makes ParseProcFile return false at the end.
    return model.release();
  }
  if (numSurfaces > src->Length()) {
    src->Error("R_ParseModel: bad numSurfaces");
    throw textTruncated_t{};
  }
  if (!oldFormat) {
    const int numAreas = ParseCount(src, "R_ParseModel: bad numAreas");
    kyList<int32_t> areas;
    areas.SetNum(numAreas);
    for (int i = 0; i < numAreas; i++) {
      areas[i] = src->ParseInt();
      CheckText(src);
    }
    // A list of length 0 is not passed on, so such a model keeps the state InitEmpty gave it.
    if (numAreas != 0) model->SetAreaList(areas);
  }
  for (int i = 0; i < numSurfaces; i++) {
    ExpectText(src, "{");
    const int materialIndex = src->ParseInt();
    CheckText(src);
    // This also catches a model that comes before any material table: with an empty list even
    // index 0 is refused.
    if (materialIndex < 0 || materialIndex >= materials.Num()) {
      src->Error("R_ParseModel: materialIndex '%i' out of range '0-%i'", materialIndex, materials.Num());
      throw textTruncated_t{};
    }
    const kyMaterial* material = FindSurfaceMaterial(materials[materialIndex]);
    const bool colored = src->ParseBool();
    CheckText(src);
    const int numVerts = src->ParseInt();
    CheckText(src);
    const int numIndexes = src->ParseInt();
    CheckText(src);
    // For the old format nothing may be read here. Taking a number would swallow the first token
    // of the vertex data.
    const int numNodes = oldFormat ? 0 : src->ParseInt();
    CheckText(src);
    // The vertexes have a second limit because the indexes are 16 bits wide. The other two counts
    // are held only to the text length, which also keeps the allocations in proportion to the
    // file.
    if (numVerts < 0 || numVerts > MAX_SURFACE_VERTS || numVerts > src->Length() || numIndexes < 0 ||
        numIndexes > src->Length() || numNodes < 0 || numNodes > src->Length()) {
      src->Error("R_ParseModel: bad surface counts (%i vertexes, %i indexes, %i nodes)", numVerts, numIndexes,
                 numNodes);
      throw textTruncated_t{};
    }
    // Owns the surface for this pass of the loop, so each throw below frees it along with its
    // arrays.
    triOwner_t tri;
    tri.tri = R_AllocStaticTriSurf();
    // The material decides how the texture coordinates are scaled, so it has to be looked up
    // before the vertexes are read. With no material the 4096 scale is used.
    const bool lowRange = material && material->TestMaterialFlag(MF_LOWRANGEUVS);
    if (!ReadTextSurface(src, tri.tri, numVerts, numIndexes, numNodes, colored, lowRange)) {
      throw textTruncated_t{};
    }
    ExpectText(src, "}");
    // The text has no bounds for the surface, so they are computed from the finished vertexes,
    // before the surface is released to the model. The binary form stores them instead.
    R_BoundTriSurf(tri.tri);
    model->AddSurface(modelSurface_t{0, material, tri.Release()});
  }
  ExpectText(src, "}");
  // Called once, after the last surface has been added and the closing brace checked.
  model->FinishSurfaces(false, false, false);
  return model.release();
}

// The world keeps a model it read: registered with the model manager, owned by the world.
void KeepModel(kyRenderWorldMap* world, kyRenderModel* model) {
  // Runs only after a reader has returned, so a model whose reading was broken off gets into
  // neither list.
  world->localModels.Append(model);
  if (renderModelManager) renderModelManager->AddModel(model);
}

//
// Binary
//

// Bytes between the read position and the end.
int Left(kyFile* f) {
  const int left = f->Length() - f->Tell();
  // A position past the end gives 0, so limits divided out of this value never become negative.
  return left > 0 ? left : 0;
}

// A count that must be at least 0 and whose elements of elementSize bytes fit in what is left.
int ReadCount(kyFile* f, int elementSize, const char* message) {
  int count = 0;
  f->ReadInt(count);
  // Dividing what is left avoids the overflow that multiplying the count could cause. With 100
  // bytes left and 36-byte elements the limit is 2, so a count of 3 is refused. The sizes callers
  // pass are the least an element can take.
  if (count < 0 || (elementSize > 0 && count > Left(f) / elementSize)) {
    common->Error("%s", message);
  }
  return count;
}

// A float array's stored count must be the expected one: values of another count would land in
// the wrong fields.
void CheckFloatCount(int count, int expected, const char* reader) {
  if (count != expected) {
    common->Error("%s: float array of %i values where %i are expected", reader, count, expected);
  }
}

// A float array of the expected count.
void ReadFloats(kyFile* f, float* out, int expected, const char* reader) {
  int count = 0;
  // Such an array is a 4-byte count followed by its values, so three floats take 16 bytes and four
  // take 20. The byte sizes used in the count checks of the binary readers are built from this.
  f->ReadInt(count);
  CheckFloatCount(count, expected, reader);
  f->ReadFloatArray(out, expected);
}

// Fixed-size records read from the file in one go and taken apart in memory; the caller has
// checked that the file holds them.
struct fileBlock_t {
  // Reused from surface to surface: a vector keeps its capacity when resized, so later blocks that
  // are no larger need no new allocation.
  std::vector<uint8_t> bytes;
  size_t at = 0;
  void Read(kyFile* f, int64_t n, const char* reader) {
    bytes.resize(static_cast<size_t>(n));
    at = 0;
    // The cast to int fits because callers have compared n with Left, which is an int. A block of
    // 0 bytes makes no read at all.
    if (n > 0 && f->Read(bytes.data(), static_cast<int>(n)) != n) common->Error("%s: unexpected end of file", reader);
  }
  // Takes the next four bytes and moves on. There is no check against the end, so the block must
  // have been sized for everything that will be taken from it. memcpy is used because the position
  // need not be aligned for an int.
  int32_t Int() {
    int32_t v;
    std::memcpy(&v, bytes.data() + at, 4);
    at += 4;
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    return v;
#else
    return LittleLong(v);
#endif
  }
  // The same four bytes in the same order as an int.
  float Float() {
    const int32_t bits = Int();
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
  }
  // A float array of the expected count.
  void Floats(float* out, int expected, const char* reader) {
    // Takes the count as well as the values, so it moves the position by 4 + 4 * expected bytes:
    // 16 for a shadow vertex.
    CheckFloatCount(Int(), expected, reader);
    for (int i = 0; i < expected; i++) out[i] = Float();
  }
  // A surface's indexes, each of which must name one of its numVerts vertexes. The range is
  // checked for the whole array and the first bad index looked for only when there is one, which
  // keeps the loop free of the error call and so of spilling the read position.
  void Indexes(uint16_t* indexes, int numIndexes, int numVerts, const char* reader) {
    const uint8_t* from = bytes.data() + at;
    uint32_t outside = 0;
    for (int j = 0; j < numIndexes; j++) {
      const int32_t index = IntAt(from + 4 * j);
      // The unsigned comparison covers both ends at once: -1 becomes 4294967295, which is not
      // below numVerts, so no separate test for negative values is needed.
      outside |= static_cast<uint32_t>(static_cast<uint32_t>(index) >= static_cast<uint32_t>(numVerts));
      indexes[j] = static_cast<uint16_t>(index);
    }
    if (outside) {
      for (int j = 0; j < numIndexes; j++) {
        // Read again from the block because the stored copy has been cut to 16 bits and may no
        // longer show the bad value.
        const int32_t index = IntAt(from + 4 * j);
        if (index < 0 || index >= numVerts) {
          common->Error("%s: index %i out of range '0-%i'", reader, index, numVerts - 1);
        }
      }
    }
    // The loops work from a fixed start, so the position is moved here in one step. The tree nodes
    // that follow the indexes are read from it.
    at += 4 * static_cast<size_t>(numIndexes);
  }

  // Reads at a given address without touching the position, for loops that keep their own pointer.
  // The address may be unaligned.
  static int32_t IntAt(const uint8_t* p) {
    int32_t v;
    std::memcpy(&v, p, 4);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    return v;
#else
    return LittleLong(v);
#endif
  }
  static float FloatAt(const uint8_t* p) {
    const int32_t bits = IntAt(p);
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
  }
};

// The binary sections open with an int that is read and dropped; only the material table has none.
// Each section reader must call this first, or all its later fields would be read four bytes too
// early.
void SkipSectionWord(kyFile* f) {
  int ignored = 0;
  f->ReadInt(ignored);
}

// A count, twelve floats, a second count and four colour bytes: 4 + 48 + 4 + 4 = 60 bytes. The
// vertex loop steps by this and uses the same offsets.
constexpr int VERT_RECORD_BYTES = 4 + 12 * 4 + 4 + 4;
// Six floats of bounds and four ints: 24 + 16 = 40 bytes. These floats have no count in front of
// them.
constexpr int NODE_RECORD_BYTES = 6 * 4 + 4 * 4;

}  // namespace

//
// Models
//

kyRenderModel* R_ParseModel(kyRenderWorldMap*, kyLexer* src, const kyList<kyStr>& materials, bool oldFormat) {
  return ParseModelText(src, materials, oldFormat);
}

// Reads each surface's header field by field from the file, then its vertexes, indexes and nodes
// as one block. The header counts must be checked before the block is read, since its size and the
// walk through it depend on them.
kyRenderModel* R_ParseModel_Binary(kyRenderWorldMap*, kyFile* file, const kyList<kyStr>& materials, bool oldFormat) {
  SkipSectionWord(file);
  kyStr name;
  file->ReadString(name);
  std::unique_ptr<kyRenderModelStatic> model = NewModel(name.c_str());
  int flags = 0;
  // Only the first two characters count, so "_a12" gets the area flag. A name with neither prefix
  // leaves the flags at 0.
  if (strncmp(name.c_str(), "_a", 2) == 0) flags = SURF_AREA_MODEL;
  if (strncmp(name.c_str(), "_l", 2) == 0) flags = SURF_L_MODEL;
  // A surface is far larger than one byte, so this is only a rough ceiling; the exact size is
  // checked for each surface below.
  const int numSurfaces = ReadCount(file, 1, "R_ParseModel_Binary: bad numSurfaces");
  if (!oldFormat) {
    const int numAreas = ReadCount(file, 4, "R_ParseModel_Binary: bad numAreas");
    kyList<int32_t> areas;
    areas.SetNum(numAreas);
    for (int i = 0; i < numAreas; i++) file->ReadInt(areas[i]);
    if (numAreas != 0) model->SetAreaList(areas);
  }
  fileBlock_t block;  // each surface's vertexes, indexes and tree nodes
  for (int i = 0; i < numSurfaces; i++) {
    int materialIndex = 0;
    file->ReadInt(materialIndex);
    if (materialIndex < 0 || materialIndex >= materials.Num()) {
      common->Error("R_ParseModel_Binary: materialIndex '%i' out of range '0-%i'", materialIndex, materials.Num());
    }
    const kyMaterial* material = FindSurfaceMaterial(materials[materialIndex]);
    const float stScale = material && material->TestMaterialFlag(MF_LOWRANGEUVS) ? 32767.0f : 4096.0f;
    bool colored = false;
    file->ReadBool(colored);
    triOwner_t tri;
    tri.tri = R_AllocStaticTriSurf();
    float b[6];
    // Read directly, because these six floats come without the leading count that ReadFloats
    // expects.
    file->ReadFloatArray(b, 6);
    tri.tri->bounds = kyBounds(kyVec3(b[0], b[1], b[2]), kyVec3(b[3], b[4], b[5]));
    int numVerts = 0, numIndexes = 0, numNodes = 0;
    file->ReadInt(numVerts);
    file->ReadInt(numIndexes);
    // An old file has no such field, and numNodes stays 0, which also takes the nodes out of the
    // size below.
    if (!oldFormat) file->ReadInt(numNodes);
    // The products are formed in 64 bits so that large counts cannot overflow. 1000 vertexes, 3000
    // indexes and 100 nodes need 60000 + 12000 + 4000 = 76000 bytes.
    const int64_t need = int64_t(numVerts) * VERT_RECORD_BYTES + int64_t(numIndexes) * 4 +
                         int64_t(numNodes) * NODE_RECORD_BYTES;
    // The signs are tested along with the sum, since a negative count could lower need and hide
    // another count that is too large.
    if (numVerts < 0 || numVerts > MAX_SURFACE_VERTS || numIndexes < 0 || numNodes < 0 || need > Left(file)) {
      common->Error("R_ParseModel_Binary: bad surface counts (%i vertexes, %i indexes, %i nodes)", numVerts,
                    numIndexes, numNodes);
    }
    if (!AllocSurfaceArrays(tri.tri, numVerts, numIndexes, numNodes)) {
      common->Error("R_ParseModel_Binary: surface too large (%i vertexes, %i indexes, %i nodes)", numVerts,
                    numIndexes, numNodes);
    }
    tri.tri->numVerts = numVerts;
    block.Read(file, need, "R_ParseModel_Binary");
    // The records are read through a local position, which the error calls cannot see, so it
    // stays in a register.
    const uint8_t* record = block.bytes.data() + block.at;
    for (int j = 0; j < numVerts; j++, record += VERT_RECORD_BYTES) {
      // Within a record the float count is at byte 0, the floats at 4, the colour count at 52 and
      // the colours at 56. Both counts are checked for each vertex before its values are used.
      const int floatCount = fileBlock_t::IntAt(record);
      const int colorCount = fileBlock_t::IntAt(record + 4 + 12 * 4);
      if (floatCount != 12 || colorCount != 4) {
        CheckFloatCount(floatCount, 12, "R_ParseModel_Binary");
        if (colorCount != 4) {
          common->Error("R_ParseModel_Binary: bad color array count (found '%i', expected '4'", colorCount);
        }
      }
      float vec[12];
      for (int k = 0; k < 12; k++) vec[k] = fileBlock_t::FloatAt(record + 4 + 4 * k);
      const uint8_t* color = record + 4 + 12 * 4 + 4;
      kyDrawVert& v = tri.tri->verts[j];
      SetStoredVertex(v, vec, stScale);
      // Here the last four floats are the tangent's two components and two signs, while in the
      // text form the same places hold the colour. That is why they are handled here and not in
      // SetStoredVertex.
      v.packedTangent[0] = ToShort(vec[8] * 32767.0f);
      v.packedTangent[1] = ToShort(vec[9] * 32767.0f);
      v.tangentSign = vec[10] > 0.0f ? 2 : 0;
      v.bitangentSign = vec[11] > 0.0f ? 2 : 0;
      // The colour bytes are in every record, coloured or not. Without the flag they are passed
      // over and the vertex becomes 255 in all channels.
      for (int c = 0; c < 4; c++) v.color[c] = colored ? color[c] : 255;
    }
    // The loop moved only its local pointer. Without this step the indexes would be read from the
    // start of the vertex data.
    block.at += static_cast<size_t>(numVerts) * VERT_RECORD_BYTES;
    tri.tri->numIndexes = numIndexes;
    block.Indexes(tri.tri->indexes, numIndexes, numVerts, "R_ParseModel_Binary");
    for (int j = 0; j < numNodes; j++) {
      triBoundsNode_t& node = tri.tri->boundsNodes[j];
      float nb[6];
      for (float& f : nb) f = block.Float();
      node.bounds = kyBounds(kyVec3(nb[0], nb[1], nb[2]), kyVec3(nb[3], nb[4], nb[5]));
      int w[4];
      for (int& k : w) k = block.Int();
      if (w[0] < 0 || w[0] > 0xFFFF || w[1] < 0 || w[1] > 0xFFFF) {
        common->Error("R_ParseModel_Binary: bad bounds tree node %i", j);
      }
      node.firstIndex = static_cast<uint16_t>(w[0]);
      node.endIndex = static_cast<uint16_t>(w[1]);
      node.child0 = w[2];
      node.child1 = w[3];
    }
    if (!DeriveBoundsTree(tri.tri)) common->Error("R_ParseModel_Binary: bad bounds tree");
    // Combined with or, so flags the surface already has are kept.
    tri.tri->surfaceFlags |= flags;
    model->AddSurface(modelSurface_t{0, material, tri.Release()});
  }
  model->FinishSurfaces(false, false, false);
  return model.release();
}

namespace {

// Allocates a shadow surface and sets its counts; the caller fills the vertexes and indexes. The
// two shadow counts must already have been checked against numIndexes.
triSurface_t* NewShadowSurface(int numVerts, int numIndexes, int firstShadowCount, int secondShadowCount) {
  triSurface_t* tri = R_AllocStaticTriSurf();
  tri->surfaceFlags |= SURF_SHADOW_MODEL;
  tri->shadowCapBits = 63;
  // The file's first count is the no-caps one, stored after the all-caps count.
  tri->numShadowIndexesNoCaps = firstShadowCount;
  tri->numShadowIndexesAllCaps = secondShadowCount;
  R_AllocStaticTriSurfShadowVerts(tri, numVerts);
  R_AllocStaticTriSurfIndexes(tri, numIndexes);
  // Freed here by hand because no triOwner_t holds the surface yet when the error leaves the
  // function.
  if ((numVerts > 0 && !tri->shadowVerts) || (numIndexes > 0 && !tri->indexes)) {
    R_FreeStaticTriSurf(tri);
    common->Error("R_ReadShadowModel: too large (%i vertexes, %i indexes)", numVerts, numIndexes);
  }
  tri->numVerts = numVerts;
  tri->numIndexes = numIndexes;
  return tri;
}

void FinishShadowModel(kyRenderModelStatic* model, triOwner_t& tri) {
  // Must come before Release in the next statement, which sets tri.tri to null.
  R_BoundTriSurfShadowVerts(tri.tri);
  model->AddSurface(modelSurface_t{0, R_FindMaterial("_default", true), tri.Release()});
}

}  // namespace

// Reads the name, then vertex count, the two shadow index counts, index count and cap bits, in
// that order. The binary reader has the same fields in the same order, so a change to one applies
// to the other.
kyRenderModel* R_ReadShadowModel(kyRenderWorldMap*, kyLexer* src) {
  ExpectText(src, "{");
  kyToken token;
  src->ExpectAnyToken(&token);
  CheckText(src);
  std::unique_ptr<kyRenderModelStatic> model = NewModel(token.c_str());
  const int numVerts = ParseCount(src, "R_ReadShadowModel: bad numVerts");
  const int first = src->ParseInt();
  const int second = src->ParseInt();
  const int numIndexes = ParseCount(src, "R_ReadShadowModel: bad numIndexes");
  src->ParseInt();  // the cap plane bits: every shadow model gets all six
  CheckText(src);
  // Each shadow count covers a part of the surface's indexes, so neither may exceed numIndexes.
  // With 36 indexes, 37 is refused and 36 or 0 is fine.
  if (numVerts > MAX_SURFACE_VERTS || first < 0 || first > numIndexes || second < 0 || second > numIndexes) {
    src->Error("R_ReadShadowModel: bad shadow index counts");
    throw textTruncated_t{};
  }
  triOwner_t tri;
  tri.tri = NewShadowSurface(numVerts, numIndexes, first, second);
  for (int j = 0; j < numVerts; j++) {
    float vec[3];
    ParseVec(src, 3, vec);
    tri.tri->shadowVerts[j].position = kyVec3(vec[0], vec[1], vec[2]);
    // The file holds three coordinates per vertex; the fourth is set to 1 for every one of them.
    tri.tri->shadowVerts[j].w = 1.0f;
  }
  for (int j = 0; j < numIndexes; j++) {
    const int index = src->ParseInt();
    CheckText(src);
    if (index < 0 || index >= numVerts) {
      src->Error("R_ReadShadowModel: index %i out of range '0-%i'", index, numVerts - 1);
      throw textTruncated_t{};
    }
    tri.tri->indexes[j] = static_cast<uint16_t>(index);
  }
  ExpectText(src, "}");
  FinishShadowModel(model.get(), tri);
  return model.release();
}

kyRenderModel* R_ReadShadowModel_Binary(kyRenderWorldMap*, kyFile* file) {
  SkipSectionWord(file);
  kyStr name;
  file->ReadString(name);
  std::unique_ptr<kyRenderModelStatic> model = NewModel(name.c_str());
  int numVerts = 0, first = 0, second = 0, numIndexes = 0, capBits = 0;
  file->ReadInt(numVerts);
  file->ReadInt(first);
  file->ReadInt(second);
  file->ReadInt(numIndexes);
  // Read only to get past the field; NewShadowSurface sets the cap bits itself.
  file->ReadInt(capBits);
  // A vertex is a counted array of three floats, 16 bytes, and an index 4. Eight vertexes and 36
  // indexes need 128 + 144 = 272 bytes.
  const int64_t need = int64_t(numVerts) * 16 + int64_t(numIndexes) * 4;
  if (numVerts < 0 || numVerts > MAX_SURFACE_VERTS || numIndexes < 0 || need > Left(file) || first < 0 ||
      first > numIndexes || second < 0 || second > numIndexes) {
    common->Error("R_ReadShadowModel_Binary: bad counts (%i vertexes, %i indexes)", numVerts, numIndexes);
  }
  triOwner_t tri;
  tri.tri = NewShadowSurface(numVerts, numIndexes, first, second);
  fileBlock_t block;
  block.Read(file, need, "R_ReadShadowModel_Binary");
  for (int j = 0; j < numVerts; j++) {
    float vec[3];
    block.Floats(vec, 3, "R_ReadShadowModel_Binary");
    tri.tri->shadowVerts[j].position = kyVec3(vec[0], vec[1], vec[2]);
    tri.tri->shadowVerts[j].w = 1.0f;
  }
  block.Indexes(tri.tri->indexes, numIndexes, numVerts, "R_ReadShadowModel_Binary");
  FinishShadowModel(model.get(), tri);
  return model.release();
}

//
// Areas and portals
//

namespace {

// One file portal record, as both forms give it.
struct portalRecord_t {
  // The readers set this to -1 when the rest of the file could not hold the points, which makes
  // CheckPortalRecord refuse the record.
  int32_t numPoints;
  // The two sides of the portal: the portal put into the list of areas[0] leads into areas[1], and
  // the other way round.
  int32_t areas[2];
  int32_t flags;
  int32_t fadeDistance;
  float color[3];
};

void AllocAreas(kyRenderWorldMap* world, int numAreas, int numPortals) {
  // A second section replaces the first one's areas and portals.
  world->FreeAreasAndPortals();
  world->numPortalAreas = numAreas;
  // At least one element is allocated, so the pointer is valid even for a section with no areas.
  // The trailing () zeroes the entries, which makes the portal and volume lists start out empty.
  world->portalAreas = new worldArea_t[numAreas > 0 ? numAreas : 1]();
  world->areaScreenRect = new kyScreenRect[numAreas > 0 ? numAreas : 1]();
  for (int i = 0; i < numAreas; i++) world->portalAreas[i].areaNum = i;
  world->numInterAreaPortals = numPortals;
  // Each areaPortal_t keeps a pointer to its entry here, so the array must not be moved or resized
  // once AddPortal has run.
  world->doublePortals = new interAreaPortal_t[numPortals > 0 ? numPortals : 1]();
  world->connectedAreaNum = 0;
}

// Adds one portal from its record and points; the areas are checked against the area count.
void AddPortal(kyRenderWorldMap* world, int index, const portalRecord_t& rec, kyWinding* w) {
  interAreaPortal_t& dp = world->doublePortals[index];
  for (int c = 0; c < 3; c++) {
    float v = rec.color[c] * 255.0f;
    dp.color[c] = ToByte(v);
  }
  dp.color[3] = 255;
  kyBounds bounds;
  w->GetBounds(bounds);
  // -1 marks a portal without an occlusion test; only records with the flag get one, made from the
  // winding's bounds.
  dp.occlusionTestHandle = (rec.flags & PORTAL_OCCLUSIONQUERY) ? world->AddPortalOcclusionTest(bounds) : -1;

  // A record becomes two one-way portals, one in each area's list, which share dp. This first one
  // takes over the winding passed in, so the caller must not free it.
  areaPortal_t* p = new areaPortal_t();
  p->intoArea = rec.areas[1];
  p->doublePortal = &dp;
  p->w = w;
  w->GetPlane(p->plane);
  p->hullAxes = R_PortalHullAxes(*p);
  // New portals go to the head of the list, so an area's portals end up in the reverse of the
  // file's order.
  p->next = world->portalAreas[rec.areas[0]].portals;
  world->portalAreas[rec.areas[0]].portals = p;
  dp.portals[0] = p;

  p = new areaPortal_t();
  p->intoArea = rec.areas[0];
  p->doublePortal = &dp;
  // The second side needs a winding of its own with the points the other way round, so that its
  // plane faces the other way.
  p->w = w->Reverse();
  p->w->GetPlane(p->plane);
  p->hullAxes = R_PortalHullAxes(*p);
  p->next = world->portalAreas[rec.areas[1]].portals;
  world->portalAreas[rec.areas[1]].portals = p;
  dp.portals[1] = p;
  world->areaExitStart.clear();  // made again with this portal

  dp.flags = rec.flags;
  dp.fadeDistance = rec.fadeDistance;
  dp.blockingBits = 0;
  dp.center = w->GetCenter();
  dp.fogLight = nullptr;
  dp.fogNext = nullptr;
}

// Makes a surface with room for the given numbers of vertexes and indexes, with the vertexes
// zeroed and the indexes not filled. Both counts must be above 0, since a missing array is taken
// as a failed allocation.
modelSurface_t* NewPortalSurface(int numVerts, int numIndexes, const char* materialName) {
  triSurface_t* tri = R_AllocStaticTriSurf();
  R_AllocStaticTriSurfVerts(tri, numVerts);
  R_AllocStaticTriSurfIndexes(tri, numIndexes);
  if (!tri->verts || !tri->indexes) {
    R_FreeStaticTriSurf(tri);
    common->Error("R_ParseInterAreaPortals: fading portals too large (%i points)", numVerts);
  }
  memset(tri->verts, 0, sizeof(kyDrawVert) * static_cast<size_t>(numVerts));
  if (vertexCache) {
    vertexCache->AllocTagged(tri->verts, numVerts * static_cast<int>(sizeof(kyDrawVert)), &tri->ambientCache,
                             __FILE__, __LINE__, false, 1);
    // Marks the new buffer as one whose contents have to be written again. The allocation may give
    // no buffer, hence the test.
    if (tri->ambientCache) tri->ambientCache->needsRewrite = true;
    vertexCache->UnbindVertex();
  }
  tri->tangentsValid = true;
  modelSurface_t* surface = new modelSurface_t();
  surface->surfaceId = 0;
  surface->material = R_FindMaterial(materialName, false);
  surface->geometry = tri;
  return surface;
}

// Fade records for every portal and the two surfaces the fading portals are drawn into.
void BuildPortalSurfaces(kyRenderWorldMap* world) {
  int numVerts = 0, numIndexes = 0;
  for (int i = 0; i < world->numInterAreaPortals; i++) {
    const interAreaPortal_t& dp = world->doublePortals[i];
    // Portals with a fade distance of 0 or less take no room in the surfaces.
    if (dp.fadeDistance <= 0) continue;
    const int points = dp.portals[0]->w->GetNumPoints();
    numVerts += points;
    // A fan over n points has n - 2 triangles, or 3n - 6 indexes, and room is made for twice that.
    // Four points give 12 and three give 6, so with at least three points the sum grows with every
    // fading portal.
    numIndexes += 6 * points - 12;
  }
  // When no portal fades, neither the fade records nor the two surfaces are made, so their
  // pointers cannot be taken as given.
  if (numVerts == 0) return;
  world->portalFades = new portalFadeState_t[world->numInterAreaPortals]();
  world->culledPortalSurface = NewPortalSurface(numVerts, numIndexes, "_culledPortal");
  world->fadedPortalSurface = NewPortalSurface(numVerts, numIndexes, "_fadedPortal");
}

// A portal joins two areas of the section and has at least three points.
bool CheckPortalRecord(const kyRenderWorldMap* world, const portalRecord_t& rec) {
  for (int a : rec.areas) {
    // AddPortal uses both numbers to index portalAreas without a test of its own, so this must
    // come first.
    if (a < 0 || a >= world->numPortalAreas) return false;
  }
  // Fewer than three points give no plane. The -1 the readers store for an impossible count fails
  // here too.
  return rec.numPoints >= 3;
}

}  // namespace

void R_ParseInterAreaPortals(kyRenderWorldMap* world, kyLexer* src) {
  ExpectText(src, "{");
  int numAreas = 0, numPortals = 0;
  // When the first count is bad, its section has been skipped and the second must not be read; the
  // || sees to that. The world's present areas are left as they were in both cases.
  if (!ParseSectionCount(src, "R_ParseInterAreaPortals: bad numPortalAreas", numAreas) ||
      !ParseSectionCount(src, "R_ParseInterAreaPortals: bad numInterAreaPortals", numPortals)) {
    return;
  }
  AllocAreas(world, numAreas, numPortals);
  for (int i = 0; i < numPortals; i++) {
    portalRecord_t rec;
    rec.numPoints = src->ParseInt();
    rec.areas[0] = src->ParseInt();
    rec.areas[1] = src->ParseInt();
    rec.flags = src->ParseInt();
    rec.fadeDistance = src->ParseInt();
    CheckText(src);
    ParseVec(src, 3, rec.color);
    // Stops a huge count before the points are read. The message below then shows -1 instead of
    // the number in the file.
    if (rec.numPoints > src->Length()) rec.numPoints = -1;
    if (!CheckPortalRecord(world, rec)) {
      src->Error("R_ParseInterAreaPortals: bad portal %i (%i points, areas %i and %i)", i, rec.numPoints,
                 rec.areas[0], rec.areas[1]);
      throw textTruncated_t{};
    }
    // Owns the winding while its points are read, so a text that breaks off frees it. release()
    // hands it to AddPortal only when it is complete.
    std::unique_ptr<kyWinding> w(new kyWinding);
    for (int j = 0; j < rec.numPoints; j++) {
      float p[3];
      ParseVec(src, 3, p);
      w->AddPoint(kyVec3(p[0], p[1], p[2]));
    }
    AddPortal(world, i, rec, w.release());
  }
  ExpectText(src, "}");
  // Must follow the loop, because it goes through portals[0]->w of every fading portal, and that
  // is set only by AddPortal.
  BuildPortalSurfaces(world);
}

void R_ParseInterAreaPortals_Binary(kyRenderWorldMap* world, kyFile* file) {
  SkipSectionWord(file);
  int numAreas = 0, numPortals = 0;
  file->ReadInt(numAreas);
  if (numAreas < 0 || numAreas > Left(file)) common->Error("R_ParseInterAreaPortals_Binary: bad numPortalAreas");
  file->ReadInt(numPortals);
  // A portal takes at least five ints and a counted array of three floats: 20 + 16 = 36 bytes.
  // With 100 bytes left, at most 2 portals are accepted.
  if (numPortals < 0 || numPortals > Left(file) / 36) {
    common->Error("R_ParseInterAreaPortals_Binary: bad numInterAreaPortals");
  }
  AllocAreas(world, numAreas, numPortals);
  for (int i = 0; i < numPortals; i++) {
    portalRecord_t rec;
    file->ReadInt(rec.numPoints);
    file->ReadInt(rec.areas[0]);
    file->ReadInt(rec.areas[1]);
    file->ReadInt(rec.flags);
    file->ReadInt(rec.fadeDistance);
    ReadFloats(file, rec.color, 3, "R_ParseInterAreaPortals_Binary");
    // Each point is a counted array of three floats, 16 bytes.
    if (rec.numPoints > Left(file) / 16) rec.numPoints = -1;
    if (!CheckPortalRecord(world, rec)) {
      common->Error("R_ParseInterAreaPortals_Binary: bad portal %i (%i points, areas %i and %i)", i, rec.numPoints,
                    rec.areas[0], rec.areas[1]);
    }
    std::unique_ptr<kyWinding> w(new kyWinding);
    for (int j = 0; j < rec.numPoints; j++) {
      float p[3];
      ReadFloats(file, p, 3, "R_ParseInterAreaPortals_Binary");
      w->AddPoint(kyVec3(p[0], p[1], p[2]));
    }
    AddPortal(world, i, rec, w.release());
  }
  // A dedicated server goes without the fade records and surfaces. With no network system they are
  // built, as they always are for the text form.
  if (!networkSystem || !networkSystem->IsDedicated()) BuildPortalSurfaces(world);
}

//
// The area tree
//

namespace {

void AllocNodes(kyRenderWorldMap* world, int numNodes) {
  // Replaces the whole tree, so a second section does not add to the first. A count of 0 leaves
  // one zeroed node behind a valid pointer and is also how the readers drop a bad tree.
  delete[] world->areaNodes;
  world->numAreaNodes = numNodes;
  world->areaNodes = new areaNode_t[numNodes > 0 ? numNodes : 1]();
}

// Children must name a later node (so the tree has no cycles) or an area; areas are checked when
// a point reaches them. Checked as each node is read, so a section cut short leaves no bad node.
bool GoodChildren(const kyRenderWorldMap* world, int n) {
  for (int c : world->areaNodes[n].children) {
    // Only positive numbers name nodes. Node 3 of 10 may point to 4 through 9, but not to 3 or 2.
    // Zero and negative values pass here.
    if (c > 0 && (c <= n || c >= world->numAreaNodes)) return false;
  }
  return true;
}

}  // namespace

void R_ParseNodes(kyRenderWorldMap* world, kyLexer* src) {
  ExpectText(src, "{");
  int numNodes = 0;
  if (!ParseSectionCount(src, "R_ParseNodes: bad numAreaNodes", numNodes)) return;
  AllocNodes(world, numNodes);
  for (int i = 0; i < numNodes; i++) {
    areaNode_t& node = world->areaNodes[i];
    float p[4];
    ParseVec(src, 4, p);
    node.plane = kyPlane(p[0], p[1], p[2], p[3]);
    node.children[0] = src->ParseInt();
    node.children[1] = src->ParseInt();
    if (!GoodChildren(world, i)) {
      // The tree is emptied before the file is given up, because what was read stays in the world
      // and a bad child must not be followed later.
      AllocNodes(world, 0);
      src->Error("R_ParseNodes: node %i has a bad child", i);
      throw textTruncated_t{};
    }
    // If the text ends here, the nodes read so far have passed the test and the rest are still
    // zero from AllocNodes.
    CheckText(src);
  }
  ExpectText(src, "}");
}

void R_ParseNodes_Binary(kyRenderWorldMap* world, kyFile* file) {
  SkipSectionWord(file);
  int numNodes = 0;
  file->ReadInt(numNodes);
  // A node is a counted array of four floats and two ints: 20 + 8 = 28 bytes.
  if (numNodes < 0 || numNodes > Left(file) / 28) common->Error("R_ParseNodes_Binary: bad numAreaNodes");
  AllocNodes(world, numNodes);
  for (int i = 0; i < numNodes; i++) {
    areaNode_t& node = world->areaNodes[i];
    float p[4];
    ReadFloats(file, p, 4, "R_ParseNodes_Binary");
    node.plane = kyPlane(p[0], p[1], p[2], p[3]);
    // Both children are read before either is stored, so a short read leaves the node solid.
    int children[2];
    file->ReadInt(children[0]);
    file->ReadInt(children[1]);
    node.children[0] = children[0];
    node.children[1] = children[1];
    if (!GoodChildren(world, i)) {
      // Has to happen before the error call, since nothing after that call runs.
      AllocNodes(world, 0);
      common->Error("R_ParseNodes_Binary: node %i has a bad child", i);
    }
  }
}

//
// Terrain texture placement
//

namespace {

// Puts the grid into the world and drops the one before it. The world takes over points, so the
// caller must clear its own pointer afterwards.
void SetVonoTexture(kyRenderWorldMap* world, const float b[6], int columns, int rows, kyVec2* points) {
  world->ClearVonoTextureInfo();
  vonoTextureInfo_t& info = world->vonoTextureInfo;
  info.bounds = kyBounds(kyVec3(b[0], b[1], b[2]), kyVec3(b[3], b[4], b[5]));
  info.numColumns = columns;
  info.numRows = rows;
  info.points = points;
}

// An empty grid still gets 16 bytes, so there is always a block to hand over. The memory must go
// back through Mem_FreeAligned, not delete.
kyVec2* AllocGrid(int count) {
  return static_cast<kyVec2*>(Mem_AllocAligned(count > 0 ? count * static_cast<int>(sizeof(kyVec2)) : 16, 16));
}

struct gridOwner_t {
  kyVec2* points;
  ~gridOwner_t() { Mem_FreeAligned(points); }
};

}  // namespace

void R_ReadVonoTextureInfo(kyRenderWorldMap* world, kyLexer* src) {
  ExpectText(src, "{");
  float b[6];
  ParseVec(src, 3, b);
  ParseVec(src, 3, b + 3);
  const int columns = ParseCount(src, "R_ReadVonoTextureInfo: bad column count");
  const int rows = ParseCount(src, "R_ReadVonoTextureInfo: bad row count");
  // The division keeps columns * rows within the text length, so the product fits an int. With
  // 5000 characters and 100 columns, up to 50 rows pass. Zero columns are let through without
  // dividing and give an empty grid.
  if (columns != 0 && rows > src->Length() / columns) {
    src->Error("R_ReadVonoTextureInfo: bad grid size");
    throw textTruncated_t{};
  }
  gridOwner_t grid{AllocGrid(columns * rows)};
  for (int i = 0; i < columns * rows; i++) {
    float uv[2];
    ParseVec(src, 2, uv);
    grid.points[i] = kyVec2(uv[0], uv[1]);
  }
  ExpectText(src, "}");
  SetVonoTexture(world, b, columns, rows, grid.points);
  // The world now owns the grid; without this the destructor would free it when the function
  // returns.
  grid.points = nullptr;
}

void R_ReadVonoTextureInfo_Binary(kyRenderWorldMap* world, kyFile* file) {
  SkipSectionWord(file);
  float b[6];
  ReadFloats(file, b, 3, "R_ReadVonoTextureInfo_Binary");
  ReadFloats(file, b + 3, 3, "R_ReadVonoTextureInfo_Binary");
  int columns = 0, rows = 0;
  file->ReadInt(columns);
  file->ReadInt(rows);
  // A grid point is a counted array of two floats, 12 bytes. With 1200 bytes left there is room
  // for 100 points, so 10 columns allow at most 10 rows.
  if (columns < 0 || rows < 0 || (columns != 0 && rows > Left(file) / 12 / columns)) {
    common->Error("R_ReadVonoTextureInfo_Binary: bad grid size %i x %i", columns, rows);
  }
  gridOwner_t grid{AllocGrid(columns * rows)};
  for (int i = 0; i < columns * rows; i++) {
    float uv[2];
    ReadFloats(file, uv, 2, "R_ReadVonoTextureInfo_Binary");
    grid.points[i] = kyVec2(uv[0], uv[1]);
  }
  SetVonoTexture(world, b, columns, rows, grid.points);
  grid.points = nullptr;
}

//
// Environment volumes
//

namespace {

// Holds a volume until LinkEnvVolume puts it into a list. If reading breaks off, the volume is
// freed with the sub-volumes and planes it has so far.
struct envOwner_t {
  envVolume_t* volume = nullptr;
  ~envOwner_t() {
    if (volume) R_FreeEnvVolume(volume);
  }
};

kyImage* EnvironmentImage(const kyStr& name) {
  // Without an image manager the volume simply has no image; the rest of it is still read and
  // linked.
  if (!imageManager) return nullptr;
  imageParms_t parms;
  parms.filter = TF_LINEAR;
  parms.repeat = TR_CLAMP;
  parms.depth = TD_DEFAULT;
  parms.cubeFiles = CF_NATIVE;
  return imageManager->ImageFromFile(name.c_str(), parms);
}

// Links the volume into the area holding its centre; one in no area goes to area 0 (text) or the
// world's outside list (binary, and text when the map has no area).
void LinkEnvVolume(kyRenderWorldMap* world, envOwner_t& owner, bool toAreaZero) {
  // The volume is linked into the areas as they stand now, and AllocAreas replaces that array. The
  // interAreaPortals section therefore has to come before the volumes for them to land in the
  // map's areas.
  int area = world->PointInArea(owner.volume->bounds.GetCenter());
  envVolume_t* volume = owner.volume;
  // From here on the list holds the volume, so the owner lets go of it.
  owner.volume = nullptr;
  if (area < 0 && toAreaZero && world->numPortalAreas > 0) area = 0;
  envVolume_t** list = area >= 0 ? &world->portalAreas[area].envVolumes : &world->outsideEnvVolumes;
  volume->next = *list;
  *list = volume;
}

}  // namespace

void R_ReadEnvVolume(kyRenderWorldMap* world, kyLexer* src) {
  ExpectText(src, "{");
  kyToken token;
  src->ExpectAnyToken(&token);
  CheckText(src);
  const kyStr imageName = token.c_str();
  envOwner_t owner;
  owner.volume = new envVolume_t();
  float b[6];
  ParseVec(src, 3, b);
  ParseVec(src, 3, b + 3);
  owner.volume->bounds = kyBounds(kyVec3(b[0], b[1], b[2]), kyVec3(b[3], b[4], b[5]));
  const int numSub = ParseCount(src, "R_ReadEnvVolume: bad sub-volume count");
  // The trailing () zeroes every entry, so sub-volumes that were not reached have no planes when a
  // broken-off volume is freed.
  owner.volume->subVolumes = new envSubVolume_t[numSub > 0 ? numSub : 1]();
  owner.volume->numSubVolumes = numSub;
  for (int i = 0; i < numSub; i++) {
    envSubVolume_t& sub = owner.volume->subVolumes[i];
    ParseVec(src, 3, b);
    ParseVec(src, 3, b + 3);
    sub.bounds = kyBounds(kyVec3(b[0], b[1], b[2]), kyVec3(b[3], b[4], b[5]));
    const int numPlanes = ParseCount(src, "R_ReadEnvVolume: bad plane count");
    sub.planes = new kyPlane[numPlanes > 0 ? numPlanes : 1];
    sub.numPlanes = numPlanes;
    for (int j = 0; j < numPlanes; j++) {
      float p[4];
      ParseVec(src, 4, p);
      sub.planes[j] = kyPlane(p[0], p[1], p[2], p[3]);
    }
  }
  ExpectText(src, "}");
  // Looked up only after the closing brace, so a section that breaks off does not load an image.
  owner.volume->image = EnvironmentImage(imageName);
  LinkEnvVolume(world, owner, true);
}

void R_ReadEnvVolume_Binary(kyRenderWorldMap* world, kyFile* file) {
  SkipSectionWord(file);
  kyStr imageName;
  file->ReadString(imageName);
  envOwner_t owner;
  owner.volume = new envVolume_t();
  float b[6];
  ReadFloats(file, b, 3, "R_ReadEnvVolume_Binary");
  ReadFloats(file, b + 3, 3, "R_ReadEnvVolume_Binary");
  owner.volume->bounds = kyBounds(kyVec3(b[0], b[1], b[2]), kyVec3(b[3], b[4], b[5]));
  // A sub-volume takes at least two counted arrays of three floats and a plane count: 16 + 16 + 4
  // = 36 bytes.
  const int numSub = ReadCount(file, 36, "R_ReadEnvVolume_Binary: bad sub-volume count");
  owner.volume->subVolumes = new envSubVolume_t[numSub > 0 ? numSub : 1]();
  owner.volume->numSubVolumes = numSub;
  for (int i = 0; i < numSub; i++) {
    envSubVolume_t& sub = owner.volume->subVolumes[i];
    ReadFloats(file, b, 3, "R_ReadEnvVolume_Binary");
    ReadFloats(file, b + 3, 3, "R_ReadEnvVolume_Binary");
    sub.bounds = kyBounds(kyVec3(b[0], b[1], b[2]), kyVec3(b[3], b[4], b[5]));
    // A plane is a counted array of four floats, 20 bytes.
    const int numPlanes = ReadCount(file, 20, "R_ReadEnvVolume_Binary: bad plane count");
    sub.planes = new kyPlane[numPlanes > 0 ? numPlanes : 1];
    sub.numPlanes = numPlanes;
    for (int j = 0; j < numPlanes; j++) {
      float p[4];
      ReadFloats(file, p, 4, "R_ReadEnvVolume_Binary");
      sub.planes[j] = kyPlane(p[0], p[1], p[2], p[3]);
    }
  }
  owner.volume->image = EnvironmentImage(imageName);
  LinkEnvVolume(world, owner, false);
}

//
// Atmosphere light projections
//

void R_ReadAtmosLightProjection_Binary(kyRenderWorldMap* world, kyFile* file) {
  SkipSectionWord(file);
  std::unique_ptr<atmosLightProjection_t> projection(new atmosLightProjection_t());
  file->ReadInt(projection->number);
  file->ReadInt(projection->gridSize);
  file->ReadMat3(projection->axis);
  float b[6];
  // Unlike the other sections, the six bounds values here share one count instead of being two
  // arrays of three.
  ReadFloats(file, b, 6, "R_ReadAtmosLightProjection_Binary");
  projection->bounds = kyBounds(kyVec3(b[0], b[1], b[2]), kyVec3(b[3], b[4], b[5]));
  const int n = projection->gridSize;
  // Tests n * n against the bytes left without forming the product. With 100 bytes left, 10 passes
  // because 100 / 10 is 10, and 11 fails because 100 / 11 is 9.
  if (n < 0 || (n != 0 && n > Left(file) / n)) {
    common->Error("R_ReadAtmosLightProjection_Binary: bad grid size %i", n);
  }
  projection->samples = new uint8_t[n * n > 0 ? n * n : 1];
  // A second hold on the sample array, so a short read frees it. Once all samples are in,
  // release() leaves it to the projection, which then goes to the world.
  std::unique_ptr<uint8_t[]> samples(projection->samples);
  if (file->Read(projection->samples, n * n) != n * n) {
    common->Error("R_ReadAtmosLightProjection_Binary: unexpected end of file");
  }
  samples.release();
  world->atmosLightProjections.Append(projection.release());
}

//
// Whole files
//

bool kyRenderWorldMap::ParseProcFile(const char* fileName) {
  // With these flags src.Error returns to its caller. That is why the readers go on, return false
  // or throw by themselves, and why the result at the end is taken from HadError.
  kyLexer src(fileName, LEXER_SEPARATE_STRINGS | LEXER_NO_DOLLAR_DIRECTIVES | LEXER_SOFT_ERRORS);
  kyToken token;
  if (!src.IsLoaded() || !src.ReadToken(&token) ||
      (strcasecmp(token.c_str(), PROC_FILE_ID) != 0 && strcasecmp(token.c_str(), PROC_FILE_ID_OLD) != 0)) {
    common->Warning("kyRenderWorldLocal::InitFromMap: bad id '%s' instead of '%s'", src.IsLoaded() ? token.c_str() : "",
                    PROC_FILE_ID);
    // A file that cannot be opened, is empty or has a wrong id leaves the world with the default
    // setup and gives false.
    SetupDefaultWorld();
    return false;
  }
  const bool oldFormat = strcasecmp(token.c_str(), PROC_FILE_ID_OLD) == 0;
  kyList<kyStr> materials;
  try {
    while (src.ReadToken(&token)) {
      if (token == "materials") {
        const int count = src.ParseInt();
        CheckText(&src);
        // An empty table is no error: it clears the list, and any model that follows without a new
        // table then fails its material check.
        if (count <= 0) {
          materials.Clear();
          continue;
        }
        if (count > src.Length()) {
          src.Error("kyRenderWorldLocal::InitFromMap: bad 'materials' count %i", count);
          throw textTruncated_t{};
        }
        materials.SetNum(count);
        for (int i = 0; i < count; i++) {
          if (!src.ReadToken(&token)) {
            common->Warning("kyRenderWorldLocal::InitFromMap: unexpected end of file while reading 'materials' table");
            // A table that breaks off falls back to the default world, while other truncated
            // sections leave what was already read in place.
            SetupDefaultWorld();
            return false;
          }
          materials[i] = token.c_str();
        }
      } else if (token == "model") {
        KeepModel(this, R_ParseModel(this, &src, materials, oldFormat));
      } else if (token == "shadowModel") {
        KeepModel(this, R_ReadShadowModel(this, &src));
      } else if (token == "interAreaPortals") {
        R_ParseInterAreaPortals(this, &src);
      } else if (token == "nodes") {
        R_ParseNodes(this, &src);
      } else if (token == "vonoTextureInfo") {
        R_ReadVonoTextureInfo(this, &src);
      } else if (token == "mapEnvBounds") {
        R_ReadEnvVolume(this, &src);
      } else {
        // An unknown word is reported and the loop tries the next token as a keyword, so later
        // sections may still load even though the result will be false.
        src.Error("kyRenderWorldLocal::InitFromMap: bad token \"%s\"", token.c_str());
      }
    }
  } catch (const textTruncated_t&) {
    // Sections that were complete before the break stay in the world; the caller learns only that
    // the file was not read in full.
    return false;
  }
  // Errors that did not stop the reading count as well, so true means the text was read to its end
  // without one.
  return !src.HadError();
}

bool R_ParseProcFile_Binary(kyRenderWorldMap* world, const char* fileName) {
  kyFile* raw = fileSystem ? fileSystem->OpenFileReadDefault(fileName) : nullptr;
  // A missing file is the one case that returns false. Other failures leave through common->Error,
  // and the world is not changed here.
  if (!raw) return false;
  // Reads go through a buffer of 0x200000 bytes, 2 MiB, which matters because most headers are
  // read an int at a time. Only the wrapper is closed here, not raw.
  fileCloser_t closer{new kyFile_Buffered(raw, 0x200000)};
  kyFile* file = closer.file;
  kyStr id;
  file->ReadString(id);
  if (strcasecmp(id.c_str(), PROC_FILE_ID) != 0 && strcasecmp(id.c_str(), PROC_FILE_ID_OLD) != 0) {
    fileSystem->CloseFile(file);
    // The file has just been closed by hand, so the pointer is cleared to keep the destructor from
    // closing it again.
    closer.file = nullptr;
    world->FreeMapGeometry();
    world->SetupDefaultWorld();
    common->Error("kyRenderWorldLocal::InitFromMap: bad id '%s' instead of '%s'", id.c_str(), PROC_FILE_ID);
  }
  const bool oldFormat = strcasecmp(id.c_str(), PROC_FILE_ID_OLD) == 0;
  common->GameHook38(common->LocalizeText("guis/mainmenu/loading/loading_geometry", kyList<kyWStr>()).c_str());
  bool updated = false;
  kyList<kyStr> materials;
  while (file->Tell() < file->Length()) {
    kyStr keyword;
    file->ReadString(keyword);
    if (keyword == "materials") {
      int count = 0;
      file->ReadInt(count);
      // A name takes at least 4 bytes, which bounds the table. A negative count passes this test
      // and is treated as an empty table, because SetNum gets 0 and the loop does not run.
      if (count > Left(file) / 4) common->Error("kyRenderWorldLocal::InitFromMap: bad 'materials' count %i", count);
      materials.SetNum(count > 0 ? count : 0);
      for (int i = 0; i < count; i++) file->ReadString(materials[i]);
      continue;
    }
    if (!updated) {
      // Done once, before the first section that is not a material table, however many sections
      // follow.
      world->SessionLoadingUpdate();
      updated = true;
    }
    if (keyword == "model") {
      KeepModel(world, R_ParseModel_Binary(world, file, materials, oldFormat));
    } else if (keyword == "shadowModel") {
      KeepModel(world, R_ReadShadowModel_Binary(world, file));
    } else if (keyword == "interAreaPortals") {
      R_ParseInterAreaPortals_Binary(world, file);
    } else if (keyword == "nodes") {
      R_ParseNodes_Binary(world, file);
    } else if (keyword == "vonoTextureInfo") {
      R_ReadVonoTextureInfo_Binary(world, file);
    } else if (keyword == "mapEnvBounds") {
      R_ReadEnvVolume_Binary(world, file);
    } else if (keyword == "atmosLightProjection") {
      R_ReadAtmosLightProjection_Binary(world, file);
    } else {
      // Unlike in the text form, an unknown keyword ends the load: nothing in the data tells where
      // the next section would start.
      common->Error("kyRenderWorldLocal::InitFromMap: bad token \"%s\"", keyword.c_str());
    }
  }
  return true;
}
