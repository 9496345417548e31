// Beam and sprite quads: the snapshot in an entity's cache is reused frame after frame when it is
// the kind's own, and rebuilt otherwise.
#include "renderer/model/RenderModelBeam.h"

#include <cmath>
#include <cstring>

#include "corelib/host/CVar.h"
#include "corelib/math/Matrix.h"
#include "renderer/Material.h"
#include "renderer/backend/DrawView.h"
#include "renderer/frontend/EntitySurfaces.h"
#include "renderer/frontend/RenderMatrix.h"
#include "renderer/system/RenderCVars.h"
#include "renderer/trisurf/TriSurface.h"
#include "renderer/world/RenderWorldLocal.h"

namespace {

// Turns an entity's shader parameters into a four-vertex quad for the view being drawn. Both
// InstantiateDynamicModel methods take their quad from SnapshotSurface, which reuses or rebuilds
// the model in the entity's cache, then write positions and colours and finish with the bounds.
// Indexes and texture coordinates are written once in NewSnapshot, so the positions written later
// must keep to the vertex order chosen there. The Bounds methods work from the same parameters
// without needing a snapshot.
constexpr const char* BEAM_SNAPSHOT = "_beam_Snapshot_";
constexpr const char* SPRITE_SNAPSHOT = "_sprite_Snapshot_";

enum quadKind_t { QUAD_BEAM, QUAD_SPRITE };

// Whether a cached model is the snapshot this kind writes: anything else in the entry (another
// model's instance) is not ours to overwrite.
bool IsOwnSnapshot(const kyRenderModel* model, const char* snapshotName) {
  // The surface count is tested before Surface(0) is called, because that call has no range check.
  if (strcmp(model->Name(), snapshotName) != 0 || model->NumSurfaces() != 1) return false;
  const triSurface_t* tri = model->Surface(0)->geometry;
  return tri && tri->numVerts == 4 && tri->numIndexes == 6 && dynamic_cast<const kyRenderModelStatic*>(model);
}

// Builds the parts of the quad that stay the same between views. Positions, colours and bounds
// remain unset until the caller writes them.
kyRenderModelStatic* NewSnapshot(quadKind_t kind) {
  // Beam vertexes go in pairs, 0 and 1 at the start, 2 and 3 at the end, and the triangles share
  // the edge 1-2. Sprite vertexes go round the outline, so theirs share 1-3. Swapping the tables
  // would fold the quad.
  static const uint16_t beamIndexes[6] = {0, 2, 1, 2, 3, 1};
  static const uint16_t spriteIndexes[6] = {0, 1, 3, 1, 2, 3};
  static const int16_t beamSt[4][2] = {{0, 0}, {0, 4096}, {4096, 0}, {4096, 4096}};
  static const int16_t spriteSt[4][2] = {{0, 0}, {4096, 0}, {4096, 4096}, {0, 4096}};
  kyRenderModelStatic* model = new kyRenderModelStatic;
  model->InitEmpty(kind == QUAD_BEAM ? BEAM_SNAPSHOT : SPRITE_SNAPSHOT);
  triSurface_t* tri = R_AllocStaticTriSurf();
  R_AllocStaticTriSurfVerts(tri, 4);
  R_AllocStaticTriSurfIndexes(tri, 6);
  memset(tri->verts, 0, 4 * sizeof(kyDrawVert));
  const int16_t(*st)[2] = kind == QUAD_BEAM ? beamSt : spriteSt;
  for (int i = 0; i < 4; i++) {
    kyDrawVert& v = tri->verts[i];
    v.texCoord[0] = st[i][0];
    v.texCoord[1] = st[i][1];
    if (kind == QUAD_SPRITE) {
      v.packedNormal[0] = 32767;   // (1, 0, 0)
      v.packedTangent[1] = 32767;  // (0, 1, 0)
      v.bitangentSign = 2;
    }
  }
  // Both index tables have six entries, so the size of one serves for either.
  memcpy(tri->indexes, kind == QUAD_BEAM ? beamIndexes : spriteIndexes, sizeof(beamIndexes));
  tri->numVerts = 4;
  tri->numIndexes = 6;
  model->AddSurface(modelSurface_t{0, R_FindMaterial("_default", true), tri});
  return model;
}

// Steps 1 to 4 of either kind's cache handling: the quad to write, or null when no view asks for
// one.
triSurface_t* SnapshotSurface(kyRenderEntityLocal* entityDef, const viewDef_t* view, quadKind_t kind,
                              kyRenderModel*& snapshot) {
  kyRenderEntityLocal::dynamicModelCache_t& cache = entityDef->dynamicModelCache[R_FrameDataSet()];
  const char* own = kind == QUAD_BEAM ? BEAM_SNAPSHOT : SPRITE_SNAPSHOT;
  // Without a view the cached model is deleted too, not just left alone. With a view it survives
  // only if caching is on and it passes IsOwnSnapshot.
  if (cache.model && (!r_useCachedDynamicModels.GetBool() || !view || !IsOwnSnapshot(cache.model, own))) {
    delete cache.model;
    cache.model = nullptr;
  }
  if (!view) return nullptr;
  if (cache.model) {
    triSurface_t* tri = cache.model->Surface(0)->geometry;
    // The caller is about to overwrite the vertexes, so cached copies of the old ones must go or
    // the previous quad could still be drawn.
    R_FreeStaticTriSurfVertexCaches(tri);
  } else {
    cache.model = NewSnapshot(kind);
  }
  snapshot = cache.model;
  return cache.model->Surface(0)->geometry;
}

void WriteColor(triSurface_t* tri, const float* parms) {
  for (int i = 0; i < 4; i++) {
    for (int c = 0; c < 4; c++) tri->verts[i].color[c] = R_ShaderParmColorByte(parms[c]);
  }
}

// Call this only after all four positions are written, since the box is computed from them.
void FinishSnapshot(kyRenderModel* snapshot, triSurface_t* tri) {
  R_BoundTriSurf(tri);
  snapshot->SetBounds(tri->bounds);
}

const kyBounds UNKNOWN_ENTITY_BOUNDS(kyVec3(-8, -8, -8), kyVec3(8, 8, 8));

// The beam's end point in the entity's space.
kyVec3 LocalEndPoint(const renderEntity_t& e, float modelMatrix[16]) {
  // Fills the caller's matrix as well, which the beam then uses to bring the eye into the same
  // space.
  R_AxisToModelMatrix(kyMat3(e.axis), kyVec3(e.origin[0], e.origin[1], e.origin[2]), modelMatrix);
  kyVec3 target;
  R_GlobalPointToLocal(modelMatrix, kyVec3(e.shaderParms[8], e.shaderParms[9], e.shaderParms[10]), target);
  return target;
}

}  // namespace

uint8_t R_ShaderParmColorByte(float parm) {
  const float scaled = parm * 255.0f;
  // Beyond the 32-bit range (or not a number) the low bits mean nothing: black.
  if (!(std::fabs(scaled) < 2147483520.0f)) return 0;
  // Values outside 0 to 1 wrap instead of being clamped: 1.0 gives 255, 2.0 gives 510 and so 254,
  // and -1.0 gives -255 and so 1. Going through a signed integer first keeps negative input
  // defined.
  return static_cast<uint8_t>(static_cast<uint32_t>(static_cast<int32_t>(scaled)) & 255u);
}

kyBounds kyRenderModelBeam::Bounds(const renderEntity_t* entity) const {
  if (!entity) return UNKNOWN_ENTITY_BOUNDS;
  float modelMatrix[16];
  // The box starts at the local origin because the beam begins at the entity's own position. It
  // grows to the end point, then by half the width.
  kyBounds b(kyVec3(0, 0, 0));
  b.AddPoint(LocalEndPoint(*entity, modelMatrix));
  const float width = entity->shaderParms[11];
  if (width != 0.0f) b.ExpandSelf(width * 0.5f);
  return b;
}

void kyRenderModelBeam::InstantiateDynamicModel(kyRenderEntityLocal* entityDef, const viewDef_t* view, int) {
  kyRenderModel* snapshot = nullptr;
  triSurface_t* tri = SnapshotSurface(entityDef, view, QUAD_BEAM, snapshot);
  if (!tri) return;
  const renderEntity_t& e = entityDef->record;
  float modelMatrix[16];
  const kyVec3 target = LocalEndPoint(e, modelMatrix);
  kyVec3 eye;
  const float* viewOrigin = view->renderView.origin;
  R_GlobalPointToLocal(modelMatrix, kyVec3(viewOrigin[0], viewOrigin[1], viewOrigin[2]), eye);
  // Perpendicular to the beam and to the line from the eye to its middle: the strip faces the eye.
  kyVec3 side = target.Cross(target * 0.5f - eye);
  // When the eye lies on the beam's line the cross product is zero and has no direction, so it is
  // left as it is instead of being divided by its length.
  if (side.Length() >= 1.1920929e-7f) side.Normalize();
  const float width = e.shaderParms[11];
  if (width != 0.0f) side *= width * 0.5f;
  // With a width of 4, side is 2 units long and the strip spans 4. The order of start pair and end
  // pair matches the beam's index table.
  tri->verts[0].position = side;
  tri->verts[1].position = -side;
  tri->verts[2].position = target + side;
  tri->verts[3].position = target - side;
  WriteColor(tri, e.shaderParms);
  FinishSnapshot(snapshot, tri);
}

kyBounds kyRenderModelSprite::Bounds(const renderEntity_t* entity) const {
  if (!entity) return UNKNOWN_ENTITY_BOUNDS;
  // Half of the larger dimension is used on all axes: a sprite 8 wide and 4 high gets 4 units each
  // way around x, although the quad itself is flat.
  const float r = std::max(entity->shaderParms[8], entity->shaderParms[9]) * 0.5f;
  const float x = entity->shaderParms[10];
  return kyBounds(kyVec3(x - r, -r, -r), kyVec3(x + r, r, r));
}

// The quad lies in the entity's own y-z plane at distance x, so turning it is left to the entity's
// axis. The view only decides whether a quad is made, not where its corners go.
void kyRenderModelSprite::InstantiateDynamicModel(kyRenderEntityLocal* entityDef, const viewDef_t* view, int) {
  kyRenderModel* snapshot = nullptr;
  triSurface_t* tri = SnapshotSurface(entityDef, view, QUAD_SPRITE, snapshot);
  if (!tri) return;
  const float* parms = entityDef->record.shaderParms;
  const float w = parms[8] * 0.5f, h = parms[9] * 0.5f, x = parms[10];
  // Corners go round the outline as the sprite's index table expects. A sprite 8 wide and 4 high
  // at x = 0 starts at (0, 4, 2), then (0, -4, 2).
  tri->verts[0].position = kyVec3(x, w, h);
  tri->verts[1].position = kyVec3(x, -w, h);
  tri->verts[2].position = kyVec3(x, -w, -h);
  tri->verts[3].position = kyVec3(x, w, -h);
  WriteColor(tri, parms);
  FinishSnapshot(snapshot, tri);
}
