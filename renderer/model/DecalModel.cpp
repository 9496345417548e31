// The decal model: projected triangles of many entities appended with one colour into a single
// preallocated surface, found through each surface's bounds tree, until the model is reset.
#include <algorithm>
#include <cstring>

#include "corelib/geometry/Winding.h"
#include "corelib/simd/SIMD.h"
#include "renderer/Material.h"
#include "renderer/backend/VertexCache.h"
#include "renderer/model/RenderModelDecal.h"
#include "renderer/trisurf/TriSurfCleanup.h"

namespace {

// Room for 20 ranges of four values (first index, end index, first vertex, end vertex).
constexpr int MAX_BOUNDS_TREE_VALUES = 80;

struct decalModelJob_t {
  zuRenderModelDecal* model;
  const float* color;
};

void EmitToModel(void* context, const kyFixedWinding& winding) {
  auto* job = static_cast<decalModelJob_t*>(context);
  job->model->AppendWinding(&winding, job->color);
}

bool PassesMaterialList(const kyMaterial* material, const kyMaterial* const* list, int count) {
  if (!list || count < 0) return true;
  for (int i = 0; i < count; i++) {
    if (list[i] == material) return true;
  }
  return false;
}

}  // namespace

zuRenderModelDecal::zuRenderModelDecal() {
  triSurface_t* tri = R_AllocStaticTriSurf();
  R_AllocStaticTriSurfVerts(tri, MAX_VERTS);
  R_AllocStaticTriSurfIndexes(tri, MAX_INDEXES);
  // The decal colours are all there is to light: no tangents are ever derived for it.
  tri->tangentsValid = true;
  AddSurface(modelSurface_t{0, R_FindMaterial("_default", true), tri});
}

zuRenderModelDecal::~zuRenderModelDecal() {
  for (modelSurface_t& surface : surfaces) {
    triSurface_t* tri = surface.geometry;
    if (!tri) continue;
    if (vertexCache) {
      if (tri->ambientCache) vertexCache->Free(tri->ambientCache);
      if (tri->indexCache) vertexCache->Free(tri->indexCache);
    }
    tri->ambientCache = nullptr;
    tri->indexCache = nullptr;
  }
}

void zuRenderModelDecal::Reset() {
  if (surfaces.Num() == 0 || !surfaces[0].geometry) return;
  triSurface_t* tri = surfaces[0].geometry;
  tri->numVerts = 0;
  tri->numIndexes = 0;
  if (tri->indexCache && vertexCache) vertexCache->Free(tri->indexCache);
  tri->indexCache = nullptr;
  if (!vertexCache) return;
  if (!tri->ambientCache) {
    vertexCache->AllocTagged(tri->verts, MAX_VERTS * static_cast<int>(sizeof(kyDrawVert)), &tri->ambientCache,
                             __FILE__, __LINE__, false, 0);
  }
  if (tri->ambientCache) tri->ambientCache->needsRewrite = true;
}

bool zuRenderModelDecal::AppendWinding(const kyWinding* winding, const float color[4]) {
  if (surfaces.Num() == 0 || !surfaces[0].geometry) return false;
  triSurface_t* tri = surfaces[0].geometry;
  const int n = winding->GetNumPoints();
  if (n < 3 || tri->numVerts + n > MAX_VERTS - 1 || tri->numIndexes + 3 * n > MAX_INDEXES + 5) return false;
  uint8_t bytes[4];
  for (int k = 0; k < 4; k++) bytes[k] = R_DecalColorByte(color[k] * 255.0f);
  const int first = tri->numVerts;
  for (int i = 0; i < n; i++) {
    const kyVec5& point = (*winding)[i];
    kyDrawVert& vert = tri->verts[first + i];
    std::memset(static_cast<void*>(&vert), 0, sizeof(vert));
    vert.position.Set(point[0], point[1], point[2]);
    vert.texCoord[0] = R_PackDecalTexCoord(point[3]);
    vert.texCoord[1] = R_PackDecalTexCoord(point[4]);
    std::memcpy(vert.color, bytes, 4);
  }
  for (int j = 2; j < n; j++) {
    tri->indexes[tri->numIndexes++] = static_cast<uint16_t>(first);
    tri->indexes[tri->numIndexes++] = static_cast<uint16_t>(first + j - 1);
    tri->indexes[tri->numIndexes++] = static_cast<uint16_t>(first + j);
  }
  tri->numVerts += n;
  tri->lastViewCount = 0;
  if (tri->indexCache && vertexCache) vertexCache->Free(tri->indexCache);
  tri->indexCache = nullptr;
  return true;
}

void zuRenderModelDecal::AddProjectedDecal(const kyRenderModel* model, const decalProjection_t& info,
                                           const float color[4], const kyMaterial* const* materialList,
                                           int materialCount) {
  if (!model) return;
  // Model code runs on one thread at a time (calls from others are replayed on the render thread),
  // so one cull cache serves every call without a copy per thread. A leaf's vertex span holds many vertexes its triangles never name (a grid numbered row by row
  // spreads a leaf over several rows): only the named ones are culled, each when first met.
  static decalCullCache_t cullCache;
  decalModelJob_t job{this, color};
  for (int s = 0; s < model->NumSurfaces(); s++) {
    const modelSurface_t* surface = model->Surface(s);
    const triSurface_t* tri = surface->geometry;
    if (!tri || !surface->material) continue;
    if (!info.force && !surface->material->allowOverlays) continue;
    if (!PassesMaterialList(surface->material, materialList, materialCount)) continue;
    if (!tri->bounds.IntersectsBounds(info.bounds)) continue;
    if (tri->numVerts <= 0 || tri->numVerts > MAX_TRISURF_VERTEXES) continue;
    int ranges[MAX_BOUNDS_TREE_VALUES];
    const int numValues = R_BoundsTreeIndexesInBounds(ranges, MAX_BOUNDS_TREE_VALUES, info.bounds, tri);
    if (numValues < 4) continue;
    // Each range culls the vertexes it uses: the ranges of a small decal may lie far apart in
    // the vertex array, and all between them would be culled for nothing.
    for (int r = 0; r + 3 < numValues; r += 4) {
      const int firstVert = std::max(ranges[r + 2], 0), endVert = std::min(ranges[r + 3], tri->numVerts);
      const int firstIndex = std::max(ranges[r], 0), endIndex = std::min(ranges[r + 1], tri->numIndexes);
      if (endVert <= firstVert || endIndex <= firstIndex) continue;
      R_ProjectDecalTrianglesCulling(info, tri, cullCache, firstIndex, endIndex, EmitToModel, &job);
    }
  }
}
