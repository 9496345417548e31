// Vertex-animated models: loading checks every offset and count against the bytes kept, and each
// instantiation blends two frames of every surface into a new static model.
#include "renderer/model/RenderModelMD3.h"

#include <cstring>
#include <utility>

#include "corelib/host/Common.h"
#include "corelib/host/FileSystem.h"
#include "renderer/Material.h"
#include "renderer/frontend/EntitySurfaces.h"
#include "renderer/trisurf/TriSurface.h"
#include "renderer/world/RenderWorldLocal.h"

namespace {

// Reads a record at a byte offset the caller has checked and brings its 32-bit fields to host
// order; the data may sit at any alignment.
template <typename T>
T ReadRecord(const uint8_t* data, int64_t offset) {
  // The bytes are copied as they stand; Parse swaps the numeric fields it uses afterwards.
  T record;
  memcpy(&record, data + offset, sizeof(T));
  static_assert(sizeof(T) % 4 == 0, "records are made of 32-bit words or pairs of 16-bit ones");
  return record;
}

// The file is little-endian; a big-endian host reverses each field. The byte-order table of the
// core library is not used so that the reader runs before the library has started (the fuzzer).
constexpr bool HOST_IS_LITTLE = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

template <typename T>
void SwapFields(T* values, int count) {
  if (HOST_IS_LITTLE) return;
  for (int i = 0; i < count; i++) {
    uint8_t bytes[sizeof(T)];
    memcpy(bytes, &values[i], sizeof(T));
    // Exchanges bytes from both ends inward: two swaps for a 32-bit field, one for a 16-bit field.
    for (size_t k = 0; k < sizeof(T) / 2; k++) std::swap(bytes[k], bytes[sizeof(T) - 1 - k]);
    memcpy(&values[i], bytes, sizeof(T));
  }
}

void SwapWords(int32_t* words, int count) { SwapFields(words, count); }
void SwapFloats(float* values, int count) { SwapFields(values, count); }
void SwapShorts(int16_t* values, int count) { SwapFields(values, count); }

// Whether count records of size bytes from offset lie inside the first kept bytes.
bool Fits(int64_t offset, int64_t count, int64_t size, int64_t kept) {
  // With 100 bytes kept and an offset of 60, five records of 8 bytes just fit and six do not. A
  // count of 0 checks the offset alone.
  return offset >= 0 && count >= 0 && offset <= kept && count * size <= kept - offset;
}

// A name field that may lack its terminator.
kyStr FieldName(const char* field, size_t length) {
  kyStr name;
  // The length limit comes before the read, so a field filled to its last byte is not overrun.
  for (size_t i = 0; i < length && field[i]; i++) name.Append(field[i]);
  return name;
}

// A texture coordinate in 4.12 fixed point, truncated toward zero; beyond the 16-bit range it
// saturates rather than wrapping.
int16_t FixedTexCoord(float v) {
  const float scaled = v * 4096.0f;
  // The negated test also catches NaN, which becomes 0. Otherwise 1.5 gives 6144, while 8.0 would
  // be 32768 and is held at 32767.
  if (!(scaled > -32768.0f)) return scaled != scaled ? 0 : -32768;
  if (scaled >= 32767.0f) return 32767;
  return static_cast<int16_t>(scaled);
}

// A frame number from a shader parameter, truncated toward zero and held to the surface's frames.
int FrameOf(float parm, int numFrames) {
  // Negative values and NaN fall to frame 0 as well. With 10 frames, 2.9 gives 2 and 12 gives 9.
  // numFrames must be at least 1, or the result could be -1.
  if (!(parm >= 1.0f)) return 0;
  if (parm >= static_cast<float>(numFrames - 1)) return numFrames - 1;
  return static_cast<int>(parm);
}

// Returns the file system's buffer however the load ends, an engine error included.
struct FileBuffer {
  void* data = nullptr;
  ~FileBuffer() {
    if (data && fileSystem) fileSystem->FreeFile(data);
  }
};

}  // namespace

void kyRenderModelMD3::Clear() {
  frames.clear();
  tags.clear();
  surfaces3.clear();
  materials.clear();
}

void kyRenderModelMD3::InitFromFile(const char* fileName) {
  name = fileName ? fileName : "";
  // Parse appends to the surface and material lists, so a second load must start from empty ones.
  Clear();
  FileBuffer file;
  const int length = fileSystem ? fileSystem->ReadFile(name.c_str(), &file.data, nullptr, true) : -1;
  // A file that is absent or empty leaves the model empty: it instantiates without surfaces and
  // Bounds falls back to its fixed box.
  if (length <= 0 || !file.data) return;
  // An engine error abandons the load: no part of the file stays.
  try {
    // Parse fills the members as it goes, so a refusal halfway leaves earlier surfaces behind that
    // have to be dropped.
    if (!Parse(static_cast<const uint8_t*>(file.data), length)) Clear();
  } catch (...) {
    Clear();
    // The caller still sees the error; the file buffer is returned as the exception passes
    // through.
    throw;
  }
}

bool kyRenderModelMD3::Parse(const uint8_t* data, int size) {
  const char* fileName = name.c_str();
  // Returns false so that each check can warn and leave Parse in one statement.
  auto damaged = [fileName](const char* what) {
    common->Warning("InitFromFile: %s is damaged: %s", fileName, what);
    return false;
  };
  if (size < static_cast<int>(sizeof(md3Header))) return damaged("shorter than its header");
  md3Header header = ReadRecord<md3Header>(data, 0);
  // Swapped in two runs because the name between them is text and must keep its byte order.
  SwapWords(&header.ident, 2);
  SwapWords(&header.flags, 9);
  if (header.version != MD3_VERSION) {
    common->Warning("InitFromFile: %s has wrong version (%i should be %i)", fileName, header.version, MD3_VERSION);
    return false;
  }
  // The cast to int matters: compared with an unsigned sizeof, a negative ofsEnd would turn into a
  // huge value and slip past both tests.
  if (header.ofsEnd < static_cast<int>(sizeof(md3Header)) || header.ofsEnd > size) {
    return damaged("its end lies outside the file");
  }
  // Later checks measure against the end the header declares, so bytes that follow it in the file
  // are ignored.
  const int64_t kept = header.ofsEnd;
  if (header.numFrames <= 0) {
    common->Warning("InitFromFile: %s has no frames", fileName);
    return false;
  }
  if (!Fits(header.ofsFrames, header.numFrames, sizeof(md3Frame), kept)) return damaged("frames outside the file");
  if (header.numTags < 0 ||
      !Fits(header.ofsTags, static_cast<int64_t>(header.numFrames) * header.numTags, sizeof(md3Tag), kept)) {
    return damaged("tags outside the file");
  }
  // Only the start can be checked here, since surfaces vary in length; each one is checked when
  // the loop reaches it.
  if (header.numSurfaces < 0 || !Fits(header.ofsSurfaces, 0, 1, kept)) return damaged("surfaces outside the file");

  // Resized only after the range check, so a false frame count cannot ask for more frames than the
  // file holds.
  frames.resize(header.numFrames);
  for (int i = 0; i < header.numFrames; i++) {
    frames[i] = ReadRecord<md3Frame>(data, header.ofsFrames + static_cast<int64_t>(i) * sizeof(md3Frame));
    // Ten floats in one run: the two corners of the bounds, the origin and the radius. The frame's
    // name is left alone.
    SwapFloats(&frames[i].bounds[0][0], 10);
  }
  const int64_t numTags = static_cast<int64_t>(header.numFrames) * header.numTags;
  tags.resize(static_cast<size_t>(numTags));
  for (int64_t i = 0; i < numTags; i++) {
    tags[i] = ReadRecord<md3Tag>(data, header.ofsTags + i * static_cast<int64_t>(sizeof(md3Tag)));
    // Twelve floats in one run: the origin and the three axis vectors.
    SwapFloats(tags[i].origin, 12);
  }

  int64_t at = header.ofsSurfaces;
  for (int s = 0; s < header.numSurfaces; s++) {
    // The fixed part of the record must lie inside the file before its counts and offsets can be
    // read.
    if (!Fits(at, 1, sizeof(md3Surface), kept)) return damaged("a surface outside the file");
    md3Surface surf = ReadRecord<md3Surface>(data, at);
    SwapWords(&surf.ident, 1);
    SwapWords(&surf.flags, 11);
    if (surf.numVerts > MD3_MAX_VERTS) {
      // Unlike damage, which warns and returns false, too large a surface is raised as an engine
      // error, and InitFromFile clears the model on the way out.
      common->Error("InitFromFile: %s has more than %i verts on a surface (%i)", fileName, MD3_MAX_VERTS,
                    surf.numVerts);
    }
    if (static_cast<int64_t>(surf.numTriangles) * 3 > MD3_MAX_TRIANGLES * 3) {
      common->Error("InitFromFile: %s has more than %i triangles on a surface (%i)", fileName, MD3_MAX_TRIANGLES,
                    surf.numTriangles);
    }
    // The surface's own frame count is what instantiation uses, so vertexes without a frame would
    // leave FrameOf nothing to choose from.
    if (surf.numVerts < 0 || surf.numTriangles < 0 || surf.numShaders < 0 || surf.numFrames < 0 ||
        (surf.numVerts > 0 && surf.numFrames == 0)) {
      return damaged("a surface with a negative or missing count");
    }
    // The end must lie past the record itself, so every surface moves the position forward and the
    // loop cannot stand still on one.
    if (surf.ofsEnd < static_cast<int>(sizeof(md3Surface)) || !Fits(at, surf.ofsEnd, 1, kept)) {
      return damaged("a surface's end outside the file");
    }
    // These offsets count from the start of the surface, not of the file, hence the added
    // position.
    if (!Fits(at + surf.ofsShaders, surf.numShaders, sizeof(md3Shader), kept) ||
        !Fits(at + surf.ofsTriangles, surf.numTriangles, sizeof(md3Triangle), kept) ||
        !Fits(at + surf.ofsSt, surf.numVerts, sizeof(md3St), kept) ||
        !Fits(at + surf.ofsXyzNormals, static_cast<int64_t>(surf.numFrames) * surf.numVerts, sizeof(md3XyzNormal),
              kept)) {
      return damaged("surface data outside the file");
    }

    surface3_t out;
    // "Head_1" is the head: a trailing underscore and one character name a skin variant.
    out.name = FieldName(surf.name, sizeof(surf.name));
    out.name.ToLower();
    // "head_1" has its underscore at index 4 of 6 and is cut to "head". The length test keeps a
    // bare "_1" from becoming an empty name.
    if (out.name.Length() > 2 && out.name[out.name.Length() - 2] == '_') out.name.CapLength(out.name.Length() - 2);
    out.numFrames = surf.numFrames;
    out.numVerts = surf.numVerts;
    // All surfaces share one material list; each remembers where its own run starts.
    out.firstShader = static_cast<int32_t>(materials.size());
    out.numShaders = surf.numShaders;
    for (int i = 0; i < surf.numShaders; i++) {
      const md3Shader shader = ReadRecord<md3Shader>(data, at + surf.ofsShaders + static_cast<int64_t>(i) * 68);
      materials.push_back(R_FindMaterial(FieldName(shader.name, sizeof(shader.name)).c_str(), true));
    }
    out.indexes.resize(static_cast<size_t>(surf.numTriangles) * 3);
    for (int i = 0; i < surf.numTriangles; i++) {
      md3Triangle tri = ReadRecord<md3Triangle>(data, at + surf.ofsTriangles + static_cast<int64_t>(i) * 12);
      SwapWords(tri.indexes, 3);
      for (int k = 0; k < 3; k++) {
        // Instantiation copies the indexes without another look, so this is where they are held to
        // the surface's vertexes. A surface with triangles but no vertexes is refused here too.
        if (tri.indexes[k] < 0 || tri.indexes[k] >= surf.numVerts) return damaged("a triangle index past the vertexes");
        out.indexes[i * 3 + k] = static_cast<uint16_t>(tri.indexes[k]);
      }
    }
    out.st.resize(static_cast<size_t>(surf.numVerts) * 2);
    for (int i = 0; i < surf.numVerts; i++) {
      md3St st = ReadRecord<md3St>(data, at + surf.ofsSt + static_cast<int64_t>(i) * 8);
      SwapFloats(st.st, 2);
      out.st[i * 2] = FixedTexCoord(st.st[0]);
      out.st[i * 2 + 1] = FixedTexCoord(st.st[1]);
    }
    const int64_t numXyz = static_cast<int64_t>(surf.numFrames) * surf.numVerts;
    // Frames lie one after another, so vertex i of frame f is at f * numVerts + i, which
    // InstantiateDynamicModel relies on.
    out.xyz.resize(static_cast<size_t>(numXyz));
    for (int64_t i = 0; i < numXyz; i++) {
      md3XyzNormal v;
      memcpy(&v, data + at + surf.ofsXyzNormals + i * 8, sizeof(v));
      SwapShorts(v.xyz, 3);
      SwapShorts(&v.normal, 1);
      out.xyz[i] = v;
    }
    surfaces3.push_back(std::move(out));
    // The next surface starts where this one ends.
    at += surf.ofsEnd;
  }
  return true;
}

kyBounds kyRenderModelMD3::Bounds(const renderEntity_t* entity) const {
  if (!entity || frames.empty()) return kyBounds(kyVec3(-10.0f, -10.0f, -10.0f), kyVec3(10.0f, 10.0f, 10.0f));
  kyBounds all;
  all.Clear();
  // Takes in every frame, not just the two being blended, so the result does not change with the
  // entity's animation.
  for (const md3Frame& frame : frames) {
    all.AddPoint(kyVec3(frame.bounds[0][0], frame.bounds[0][1], frame.bounds[0][2]));
    all.AddPoint(kyVec3(frame.bounds[1][0], frame.bounds[1][1], frame.bounds[1][2]));
  }
  return all;
}

void kyRenderModelMD3::InstantiateDynamicModel(kyRenderEntityLocal* entityDef, const viewDef_t*, int) {
  kyRenderEntityLocal::dynamicModelCache_t& cache = entityDef->dynamicModelCache[R_FrameDataSet()];
  delete cache.model;
  cache.model = nullptr;
  kyRenderModelStatic* instance = new kyRenderModelStatic;
  // Stored before it is filled, so the cache already owns the model while surfaces are added.
  cache.model = instance;

  const float* parms = entityDef->record.shaderParms;
  // Parameter 8 picks the front frame, 9 the back frame, and 10 is the share of the back one.
  const float backLerp = parms[10];
  // Positions are stored in 64ths of a unit, and folding that into the weights saves a step per
  // vertex. At a back share of 0.25, stored values of 640 and 1280 give 7.5 + 5 = 12.5.
  const float frontScale = (1.0f - backLerp) / 64.0f;
  const float backScale = backLerp / 64.0f;
  kyBounds modelBounds;
  modelBounds.Clear();
  for (size_t s = 0; s < surfaces3.size(); s++) {
    const surface3_t& surf = surfaces3[s];
    // A surface lacking vertexes or triangles has nothing to draw and gets no entry in the
    // instance.
    if (surf.numVerts == 0 || surf.indexes.empty()) continue;
    // Each frame number is held to this surface's frame count, which may differ from another
    // surface's.
    const md3XyzNormal* front = surf.xyz.data() + static_cast<size_t>(FrameOf(parms[8], surf.numFrames)) * surf.numVerts;
    const md3XyzNormal* back = surf.xyz.data() + static_cast<size_t>(FrameOf(parms[9], surf.numFrames)) * surf.numVerts;
    triSurface_t* tri = R_AllocStaticTriSurf();
    R_AllocStaticTriSurfVerts(tri, surf.numVerts);
    R_AllocStaticTriSurfIndexes(tri, static_cast<int>(surf.indexes.size()));
    tri->bounds.Clear();
    // Only positions and texture coordinates are written; the rest of every vertex is zero.
    kyDrawVert blank;
    memset(&blank, 0, sizeof(blank));
    const int16_t* st = surf.st.data();
    // Without a back share the second frame is not read at all, and frontScale is exactly 1/64.
    if (backLerp == 0.0f) {
      for (int i = 0; i < surf.numVerts; i++) {
        kyDrawVert& v = tri->verts[i];
        v = blank;
        const int16_t* p = front[i].xyz;
        v.position.Set(p[0] * frontScale, p[1] * frontScale, p[2] * frontScale);
        v.texCoord[0] = st[i * 2];
        v.texCoord[1] = st[i * 2 + 1];
      }
    } else {
      for (int i = 0; i < surf.numVerts; i++) {
        kyDrawVert& v = tri->verts[i];
        v = blank;
        const int16_t* p = front[i].xyz;
        const int16_t* q = back[i].xyz;
        v.position.Set(p[0] * frontScale + q[0] * backScale, p[1] * frontScale + q[1] * backScale,
                       p[2] * frontScale + q[2] * backScale);
        v.texCoord[0] = st[i * 2];
        v.texCoord[1] = st[i * 2 + 1];
      }
    }
    tri->numVerts = surf.numVerts;
    // The instance gets its own copy of the indexes, so it does not depend on the loaded surface
    // afterwards.
    memcpy(tri->indexes, surf.indexes.data(), surf.indexes.size() * sizeof(uint16_t));
    tri->numIndexes = static_cast<int32_t>(surf.indexes.size());
    R_BoundTriSurf(tri);
    // Only the first of a surface's materials is drawn with; a surface that names none uses the
    // default material.
    const kyMaterial* material = surf.numShaders > 0 ? materials[surf.firstShader] : R_FindMaterial("_default", true);
    instance->AddSurface(modelSurface_t{0, material, tri});
    modelBounds.AddBounds(tri->bounds);
  }
  instance->SetBounds(modelBounds);
}
