// Projected decals: the projection volume of a four-point winding, the per-entity chains of
// fixed-size decal records that fade and drop their triangles, and the decal model that collects
// projected triangles of many entities in one preallocated surface until it is reset.
#pragma once

#include <cstdint>

#include "corelib/geometry/Bounds.h"
#include "corelib/math/Matrix.h"
#include "corelib/math/Plane.h"
#include "corelib/math/Vector.h"
#include "renderer/model/RenderModelStatic.h"
#include "renderer/trisurf/TriSurface.h"

class kyFixedWinding;
class kyMaterial;
class kyWinding;
struct viewEntity_t;

// The projection record: built in world space, copied into each entity's model space. A point is
// outside a bounding plane when its signed distance is >= 0.
struct decalProjection_t {
  kyVec3 origin;
  kyBounds bounds;            // what can receive the decal
  kyPlane boundingPlanes[6];  // 0-3 the winding's edges, 4 the winding plane moved through the origin, 5 the winding plane reversed
  kyPlane fadePlanes[2];      // the fade zones at the volume's front and back
  kyPlane textureAxis[2];     // s and t
  const kyMaterial* material;
  bool parallel;
  float fadeDepth;
  int32_t startTime;  // given to every triangle made
  int32_t purgeTime;  // a record whose whole content ended before this is emptied before new triangles
  bool force;         // also onto surfaces whose material does not allow overlays
};

// One record of an entity's decal chain: one material, at most 40 vertexes and 60 indexes inline,
// so decals cost no allocation beyond the record.
class kyRenderModelDecal {
public:
  static constexpr int MAX_DECAL_VERTS = 40;
  static constexpr int MAX_DECAL_INDEXES = 60;

  // False, with a message, for a winding of other than 4 points, a fadeDepth of 0 and a winding
  // whose texture coordinates or positions span no area (its axes would be infinite).
  static bool CreateProjectionInfo(decalProjection_t& info, const kyWinding& winding, const kyVec3& origin,
                                   bool parallel, float fadeDepth, const kyMaterial* material, int startTime,
                                   int purgeTime);
  // Moves the planes, origin and bounds into the space of an entity placed at origin with axis;
  // purgeTime is left for the caller to set.
  static void GlobalProjectionInfoToLocal(decalProjection_t& localInfo, const decalProjection_t& info,
                                          const kyVec3& origin, const kyMat3& axis);

  // A cleared record: no material, no triangles, no successor. Free releases one record only.
  static kyRenderModelDecal* Alloc();
  static void Free(kyRenderModelDecal* decal);

  // Projects onto every surface of model that takes decals; records fill from decals onward and
  // new ones are appended to the chain as they fill.
  static void CreateDecal(kyRenderModelDecal* decals, const kyRenderModel* model, const decalProjection_t& info);
  // Drops the triangles faded by time, and the records left empty, over the chain from decals;
  // returns the chain's new first record (null when nothing is left).
  static kyRenderModelDecal* RemoveFadedDecals(kyRenderModelDecal* decals, int time);
  // Unlinks and frees every record of the chain that never received a material.
  static void FreeEmptyDecals(kyRenderModelDecal** decals);
  // Fades the triangles in their fade window at the current view's time and adds the record as a
  // draw surface of space, from a per-frame copy.
  static void AddDecalDrawSurf(kyRenderModelDecal* decal, viewEntity_t* space);

  // Append routes of the projection: the record (or a later one of its chain) takes the winding.
  void AppendWinding(const kyWinding* winding, const kyMaterial* material, const kyPlane fadePlanes[2],
                     float fadeDepth, int startTime, int purgeTime);
  void SplitByFadePlanes(const kyWinding* winding, const kyMaterial* material, const kyPlane fadePlanes[2],
                         float fadeDepth, int startTime, int purgeTime);

  const kyMaterial* material;
  triSurface_t tri;  // its arrays are the ones below
  kyDrawVert verts[MAX_DECAL_VERTS];
  float depthFade[MAX_DECAL_VERTS];  // facing times depth fade, per vertex
  uint16_t indexes[MAX_DECAL_INDEXES];
  int32_t indexStartTime[MAX_DECAL_INDEXES];  // the start time of the triangle each index belongs to
  int32_t endTime;                            // when the newest triangle has faded out
  kyRenderModelDecal* next;

private:
  kyRenderModelDecal() = default;
};

// A model of one preallocated surface (2048 vertexes, 3072 indexes, default material) into which
// projected triangles of any number of entities are appended with one colour until Reset.
class zuRenderModelDecal : public kyRenderModelStatic {
public:
  static constexpr int MAX_VERTS = 2048;
  static constexpr int MAX_INDEXES = 3072;
  static_assert(MAX_VERTS * sizeof(kyDrawVert) == 65536, "the static vertex-cache block is 64 KB");

  zuRenderModelDecal();
  // Releases the surface's vertex-cache and index-cache handles before the model goes.
  ~zuRenderModelDecal() override;

  // Empties the surface and has its static vertex-cache block (made when missing) uploaded again.
  void Reset() override;
  bool IsLoaded() const override { return true; }

  // Projects onto the surfaces of model that pass the overlay rule and the material filter (no
  // list: all; count 0: none; count < 0: all; else the first count entries) through their bounds
  // trees. A full model drops windings silently.
  void AddProjectedDecal(const kyRenderModel* model, const decalProjection_t& info, const float color[4],
                         const kyMaterial* const* materialList, int materialCount);
  // False when the winding does not fit.
  bool AppendWinding(const kyWinding* winding, const float color[4]);
};

// The projection and clipping the two decal kinds share: the triangles of indexes
// [firstIndex, endIndex) of tri whose cull bits (from DecalPointCull over the six bounding planes)
// leave them inside the volume are clipped to it and handed to emit.
typedef void (*decalWindingSink_t)(void* context, const kyFixedWinding& winding);
void R_ProjectDecalTriangles(const decalProjection_t& info, const triSurface_t* tri, const uint8_t* cullBits,
                             int firstIndex, int endIndex, decalWindingSink_t emit, void* context);
// The same, culling each vertex the triangles name when it is first met (once per call), for a few
// triangles out of a large vertex array; a triangle naming a vertex past the surface's is passed over.
struct decalCullCache_t {
  uint32_t tags[MAX_TRISURF_VERTEXES];  // the call's stamp above the vertex's cull bits
  uint32_t stamp;
};
void R_ProjectDecalTrianglesCulling(const decalProjection_t& info, const triSurface_t* tri, decalCullCache_t& cache,
                                    int firstIndex, int endIndex, decalWindingSink_t emit, void* context);
// A texture coordinate in 4.12 fixed point, truncated toward zero and saturated to 16 bits; 0 for NaN.
inline int16_t R_PackDecalTexCoord(float value) {
  const float scaled = value * 4096.0f;
  if (scaled != scaled) return 0;
  if (scaled >= 32767.0f) return 32767;
  if (scaled <= -32768.0f) return -32768;
  return static_cast<int16_t>(scaled);
}
// A colour channel value of 0..1 times scale as a byte, truncated and clamped.
uint8_t R_DecalColorByte(float value);
