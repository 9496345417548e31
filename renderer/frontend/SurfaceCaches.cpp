// Vertex-cache entries of triangle surfaces.
#include "renderer/frontend/SurfaceCaches.h"

#include <vector>

#include "corelib/simd/SIMD.h"
#include "renderer/backend/VertexCache.h"
#include "renderer/system/RenderCVars.h"
#include "renderer/trisurf/TriSurface.h"
#include "renderer/trisurf/TriSurfTangents.h"

// Fills a surface's vertex-cache entries from its arrays in memory: drawing vertexes, shadow
// vertexes and indexes. An entry is allocated when missing, and one marked needsRewrite is
// refreshed in place by the ambient and vertex-shadow paths. Tangents are derived before the
// vertexes are handed over, so the entry receives them. The ambient call returns false when there
// is nothing to upload or no entry results.
bool R_CreateAmbientCache(triSurface_t* tri, bool needsTangents) {
  const int bytes = tri->numVerts * static_cast<int>(sizeof(kyDrawVert));
  if (tri->ambientCache) {
    if (tri->ambientCache->needsRewrite) {
      if (needsTangents && !tri->tangentsValid) R_DeriveTangents(tri);
      vertexCache->Rewrite(tri->verts, bytes, tri->ambientCache);
    }
    return true;
  }
  if (!tri->verts || bytes <= 0) return false;
  if (needsTangents && !tri->tangentsValid) R_DeriveTangents(tri);
  vertexCache->AllocTagged(tri->verts, bytes, &tri->ambientCache, __FILE__, __LINE__, false, 0);
  return tri->ambientCache != nullptr;
}

void R_CreateShadowCache(triSurface_t* tri) {
  if (!tri->shadowVerts || tri->numVerts <= 0) return;
  vertexCache->AllocTagged(tri->shadowVerts, tri->numVerts * static_cast<int>(sizeof(shadowCache_t)), &tri->shadowCache,
                           __FILE__, __LINE__, false, 0);
}

// Serves surfaces without shadowVerts of their own. Each vertex yields two kyVec4, so 100 vertexes
// need 200.
void R_CreateVertexShadowCache(triSurface_t* tri) {
  if (tri->shadowVerts || !tri->verts || tri->numVerts <= 0) return;
  if (tri->shadowCache && !tri->shadowCache->needsRewrite) return;
  std::vector<kyVec4> vertexes(static_cast<size_t>(tri->numVerts) * 2);
  kySIMD::activeProcessor->CreateShadowCache(vertexes.data(), tri->verts, tri->numVerts);
  const int bytes = tri->numVerts * 2 * static_cast<int>(sizeof(kyVec4));
  if (tri->shadowCache) {
    vertexCache->Rewrite(vertexes.data(), bytes, tri->shadowCache);
  } else {
    vertexCache->AllocTagged(vertexes.data(), bytes, &tri->shadowCache, __FILE__, __LINE__, false, 0);
  }
}

// Refreshes an existing entry only; it never allocates one.
void R_UpdateShadowCache(triSurface_t* tri) {
  if (!tri->shadowVerts || !tri->shadowCache) return;
  vertexCache->Rewrite(tri->shadowVerts, tri->numVerts * static_cast<int>(sizeof(shadowCache_t)), tri->shadowCache);
}

void R_TouchIndexCache(triSurface_t* tri) {
  if (r_useIndexBuffers.GetBool() && !tri->indexCache && tri->indexes && tri->numIndexes > 0) {
    vertexCache->AllocTagged(tri->indexes, tri->numIndexes * static_cast<int>(sizeof(uint16_t)), &tri->indexCache,
                             __FILE__, __LINE__, true, 0);
  }
  // Outside the cvar test, so an entry made earlier is still touched after r_useIndexBuffers is
  // turned off.
  if (tri->indexCache) vertexCache->Touch(tri->indexCache);
}
