// Deform dispatch, the output steps every deform shares, and the deforms that move vertexes one by
// one: expand along normals, move along x, texture turbulence.
#include "renderer/frontend/Deform.h"

#include <cmath>
#include <cstring>

#include "framework/decls/types/DeclTable.h"
#include "renderer/Material.h"
#include "renderer/backend/VertexCache.h"
#include "renderer/frontend/FrameMemory.h"
#include "renderer/frontend/ViewRecords.h"
#include "renderer/system/RenderCVars.h"
#include "renderer/trisurf/TriSurfTangents.h"

namespace {

// A frame surface for the deform's output sharing the source's indexes, and its vertexes as a
// frame-memory copy of the source's (frame memory, not the stack: the front end may run on the
// render thread, and the array lives only until the upload).
struct deformOutput_t {
  triSurface_t* tri;
  kyDrawVert* verts;
};

deformOutput_t BeginCopyDeform(const triSurface_t* source) {
  deformOutput_t out;
  out.tri = static_cast<triSurface_t*>(R_ClearedFrameAlloc(sizeof(triSurface_t)));
  out.tri->auxScale = 1.0f;
  out.tri->bounds = source->bounds;
  out.tri->numVerts = source->numVerts;
  out.tri->numIndexes = source->numIndexes;
  out.tri->indexes = source->indexes;
  out.verts = static_cast<kyDrawVert*>(
      R_FrameAlloc(source->numVerts * static_cast<int>(sizeof(kyDrawVert)), __FILE__, __LINE__));
  if (source->numVerts > 0) {
    memcpy(out.verts, source->verts, sizeof(kyDrawVert) * static_cast<size_t>(source->numVerts));
  }
  return out;
}

// Tangents when the material needs them, then the uploads; the draw surface takes the new geometry
// when a block was obtained.
void FinishDeform(drawSurf_t* surf, deformOutput_t& out) {
  triSurface_t* tri = out.tri;
  if (R_MaterialNeedsTangents(surf->material) && tri->numIndexes > 0) {
    tri->verts = out.verts;
    R_DeriveTangents(tri);
    tri->verts = nullptr;
  }
  if (tri->numVerts > 0) {
    tri->ambientCache = vertexCache->AllocFrameTemp(out.verts, tri->numVerts * static_cast<int>(sizeof(kyDrawVert)), false);
    if (tri->ambientCache) surf->geo = tri;
  }
  if (tri->numIndexes > 0) {
    tri->indexCache = vertexCache->AllocFrameTemp(tri->indexes, tri->numIndexes * static_cast<int>(sizeof(uint16_t)), true);
    if (tri->indexCache) surf->geo = tri;
  }
}

inline float Reg(const drawSurf_t* surf, int which) {
  return surf->registers ? surf->registers[surf->material->deformRegisters[which]] : 0.0f;
}

}  // namespace

bool R_MaterialNeedsTangents(const kyMaterial* material) {
  return material && material->TestMaterialFlag(MF_FORCETANGENTS);
}

void R_NormalExpandDeform(drawSurf_t* surf) {
  deformOutput_t out = BeginCopyDeform(surf->geo);
  const float amount = Reg(surf, 0);
  for (int i = 0; i < out.tri->numVerts; i++) {
    kyDrawVert& v = out.verts[i];
    v.position = v.position + R_UnpackNormal(v) * amount;
  }
  FinishDeform(surf, out);
}

void R_ShiftXDeform(drawSurf_t* surf) {
  deformOutput_t out = BeginCopyDeform(surf->geo);
  const float amount = Reg(surf, 0);
  for (int i = 0; i < out.tri->numVerts; i++) out.verts[i].position.x += amount;
  FinishDeform(surf, out);
}

void R_TexTurbulenceDeform(drawSurf_t* surf) {
  deformOutput_t out = BeginCopyDeform(surf->geo);
  const kyDeclTable* table = static_cast<const kyDeclTable*>(surf->material->deformDecl);
  const float range = Reg(surf, 0), timeOffset = Reg(surf, 1), domain = Reg(surf, 2);
  for (int i = 0; i < out.tri->numVerts; i++) {
    kyDrawVert& v = out.verts[i];
    const float f = v.position.x * 0.003f + v.position.y * 0.007f + v.position.z * 0.011f;
    // The time offset enters twice.
    const float a = timeOffset + (domain * f + timeOffset);
    const float s = static_cast<float>(v.texCoord[0]) / 4096.0f, t = static_cast<float>(v.texCoord[1]) / 4096.0f;
    const float ds = table ? table->TableLookup(a) * range : 0.0f;
    const float dt = table ? table->TableLookup(a + 0.5f) * range : 0.0f;
    v.texCoord[0] = static_cast<int16_t>((ds + s) * 4096.0f);
    v.texCoord[1] = static_cast<int16_t>((dt + t) * 4096.0f);
  }
  FinishDeform(surf, out);
}

bool R_RunSurfaceDeform(drawSurf_t* surf) {
  const kyMaterial* material = surf->material;
  if (!material || r_skipDeforms.GetBool() || material->deform == DFRM_NONE) {
    return true;
  }
  switch (material->deform) {
    case DFRM_EXPAND:
      R_NormalExpandDeform(surf);
      break;
    case DFRM_MOVE:
      R_ShiftXDeform(surf);
      break;
    case DFRM_TURB:
      R_TexTurbulenceDeform(surf);
      break;
    default:
      // The view-facing quad deforms are not built yet: the surface is drawn as it is.
      break;
  }
  return surf->geo->numIndexes > 0;
}
