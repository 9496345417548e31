// Vertex-animated models: every frame stores every vertex position, and each entity draws a blend
// of two frames chosen by its shader parameters.
#pragma once

#include <cstdint>
#include <vector>

#include "corelib/text/Str.h"
#include "renderer/model/RenderModelStatic.h"

// The file's records, little-endian.
struct md3Header {
  int32_t ident;
  int32_t version;
  char name[64];
  int32_t flags;
  int32_t numFrames;
  int32_t numTags;
  int32_t numSurfaces;
  int32_t numSkins;
  int32_t ofsFrames;
  int32_t ofsTags;
  int32_t ofsSurfaces;
  int32_t ofsEnd;  // bytes kept
};
static_assert(sizeof(md3Header) == 108, "md3Header is 108 bytes");

struct md3Frame {
  float bounds[2][3];
  float localOrigin[3];
  float radius;
  char name[16];
};
static_assert(sizeof(md3Frame) == 56, "md3Frame is 56 bytes");

struct md3Tag {
  char name[64];
  float origin[3];
  float axis[3][3];
};
static_assert(sizeof(md3Tag) == 112, "md3Tag is 112 bytes");

// Offsets count from the start of the surface; the next surface starts ofsEnd bytes on.
struct md3Surface {
  int32_t ident;
  char name[64];
  int32_t flags;
  int32_t numFrames;
  int32_t numShaders;
  int32_t numVerts;
  int32_t numTriangles;
  int32_t ofsTriangles;
  int32_t ofsShaders;
  int32_t ofsSt;
  int32_t ofsXyzNormals;
  int32_t ofsEnd;
};
static_assert(sizeof(md3Surface) == 108, "md3Surface is 108 bytes");

struct md3Shader {
  char name[64];
  int32_t shaderIndex;  // unused on disk; the model keeps the material found beside it
};
static_assert(sizeof(md3Shader) == 68, "md3Shader is 68 bytes");

struct md3Triangle {
  int32_t indexes[3];
};
static_assert(sizeof(md3Triangle) == 12, "md3Triangle is 12 bytes");

struct md3St {
  float st[2];
};
static_assert(sizeof(md3St) == 8, "md3St is 8 bytes");

// Position in 1/64 units and a packed normal that this model does not decode.
struct md3XyzNormal {
  int16_t xyz[3];
  int16_t normal;
};
static_assert(sizeof(md3XyzNormal) == 8, "md3XyzNormal is 8 bytes");

constexpr int MD3_VERSION = 15;
constexpr int MD3_MAX_VERTS = 1000;
constexpr int MD3_MAX_TRIANGLES = 2000;

class kyRenderModelMD3 : public kyRenderModelStatic {
public:
  // Loads the file; a file that cannot be read, has the wrong version, no frames or offsets and
  // counts that do not fit the bytes it keeps leaves the model without data (with a warning for
  // all but the first). Too many vertexes or triangles on a surface is an engine error.
  void InitFromFile(const char* fileName) override;
  int32_t IsDynamicModel() const override { return 1; }
  // Without an entity or data the cube of ±10; otherwise the union of every frame's bounds, so
  // that whatever frame an entity shows lies inside.
  kyBounds Bounds(const renderEntity_t* entity = nullptr) const override;
  // Replaces the calling thread's cached model of the entity with a new model of the blend of
  // frames shader parameter 8 and 9 (clamped to the surface's frames) by shader parameter 10.
  void InstantiateDynamicModel(kyRenderEntityLocal* entityDef, const viewDef_t* view, int lod) override;

  // What was loaded, for reports and tests.
  bool HasData() const { return !surfaces3.empty() || !frames.empty(); }
  int NumMD3Surfaces() const { return static_cast<int>(surfaces3.size()); }
  const char* MD3SurfaceName(int index) const { return surfaces3[index].name.c_str(); }
  int NumFrames() const { return static_cast<int>(frames.size()); }

private:
  struct surface3_t {
    kyStr name;
    int32_t numFrames = 0;
    int32_t numVerts = 0;
    std::vector<uint16_t> indexes;      // checked against numVerts
    std::vector<int16_t> st;            // numVerts pairs, already in 4.12 fixed point
    std::vector<md3XyzNormal> xyz;      // numFrames × numVerts
    int32_t firstShader = 0;            // into materials
    int32_t numShaders = 0;
  };
  bool Parse(const uint8_t* data, int size);
  void Clear();

  std::vector<md3Frame> frames;
  std::vector<md3Tag> tags;
  std::vector<surface3_t> surfaces3;
  // The material found for each shader record, surface after surface.
  std::vector<const kyMaterial*> materials;
};
