// Building an interaction: which surfaces of the entity the light can reach, the triangles it
// lights on each, and the shadow volumes they cast (the pair's own, or precomputed ones from the
// map's data).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "corelib/host/Common.h"
#include "renderer/Material.h"
#include "renderer/ModelManager.h"
#include "renderer/frontend/Culling.h"
#include "renderer/frontend/EntitySurfaces.h"
#include "renderer/frontend/RenderMatrix.h"
#include "renderer/frontend/ShadowVolume.h"
#include "renderer/model/RenderModel.h"
#include "renderer/system/RenderCVars.h"
#include "renderer/system/RenderSystemLocal.h"
#include "renderer/trisurf/TriSurface.h"
#include "renderer/world/Interaction.h"
#include "renderer/world/RenderWorldLocal.h"

extern kyCVar com_gpuSpec;

namespace {

// A marker held in cullBits when no vertex needs testing against the light planes. It may only be
// compared, never read through.
uint8_t* const ALL_INSIDE = reinterpret_cast<uint8_t*>(static_cast<intptr_t>(-1));

// A vertex closer than this in front of a light plane counts as outside it.
const float LIGHT_CLIP_EPSILON = 0.1f;
// An outdoor light dimmer than this lights nothing and casts nothing.
const float MIN_OUTDOOR_COLOR = 2.0f / 255.0f;

bool OutdoorLight(const kyRenderLightLocal* light) { return (light->record.flags & LIGHTFLAG_OUTSIDE_AREAS_ONLY) != 0; }

// Length of the red, green and blue parameters as a vector: (0.3, 0.4, 0) gives 0.5.
float LightColorLength(const kyRenderLightLocal* light) {
  const float* c = light->record.shaderParms;
  return std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
}

kyVec3 Origin(const renderEntity_t& r) { return kyVec3(r.origin[0], r.origin[1], r.origin[2]); }

// Whether a triangle whose vertexes lie outside different light planes keeps a part inside all
// of the planes its vertexes name: the triangle clipped plane by plane.
bool PreciseTriangleSurvives(const kyDrawVert* verts, const uint16_t* tri, int planeBits, const kyPlane* planes) {
  // Two buffers take turns as source and target. Cutting a convex polygon by a plane adds at most
  // one vertex, so a triangle cut by six planes has at most nine and fits in 16.
  kyVec3 polygon[2][16];
  int count = 3, cur = 0;
  for (int i = 0; i < 3; i++) polygon[0][i] = verts[tri[i]].position;
  for (int p = 0; p < 6; p++) {
    // Planes that no vertex lies outside of cannot cut the triangle and are skipped.
    if (!(planeBits & (1 << p))) continue;
    const kyPlane& plane = planes[p];
    float dist[16];
    bool anyFront = false;
    for (int i = 0; i < count; i++) {
      dist[i] = plane.Distance(polygon[cur][i]);
      anyFront |= dist[i] > LIGHT_CLIP_EPSILON;
    }
    if (!anyFront) return false;
    int out = 0;
    const kyVec3* in = polygon[cur];
    kyVec3* next = polygon[cur ^ 1];
    for (int i = 0; i < count && out < 15; i++) {
      const int j = (i + 1) % count;
      const bool frontI = dist[i] >= LIGHT_CLIP_EPSILON, frontJ = dist[j] >= LIGHT_CLIP_EPSILON;
      if (frontI) next[out++] = in[i];
      if (frontI != frontJ && out < 15) {
        // The cut lies where the distance equals the epsilon, not zero. Distances 0.6 and -0.4
        // give t = (0.6 - 0.1) / 1.0 = 0.5, a point at distance 0.1.
        const float t = (dist[i] - LIGHT_CLIP_EPSILON) / (dist[i] - dist[j]);
        next[out++] = in[i] + (in[j] - in[i]) * t;
      }
    }
    if (out == 0) return false;
    count = out;
    cur ^= 1;
  }
  return count > 0;
}

// The entity bounds' largest depth under an atmosphere light projection, as a ground height on the
// projection's first axis; false when the bounds reach outside its grid.
bool AtmosphereGround(const atmosLightProjection_t& p, const kyBounds& local, float& ground) {
  const int n = p.gridSize;
  if (n <= 0 || !p.samples) return false;
  int start[2], end[2];
  for (int k = 0; k < 2; k++) {
    // Axis 0 of the projection is depth; axes 1 and 2 span the sample grid.
    const int axis = k + 1;
    const float size = p.bounds[1][axis] - p.bounds[0][axis];
    if (size <= 0.0f) return false;
    // Rounding outward covers each cell the box touches. With 64 cells over 128 units, offsets 10
    // to 21 give samples 5 to 11.
    start[k] = static_cast<int>(std::floor(n * (local[0][axis] - p.bounds[0][axis]) / size));
    end[k] = static_cast<int>(std::ceil(n * (local[1][axis] - p.bounds[0][axis]) / size));
    // Sample n - 1 is the last one, so an end of n already counts as outside.
    if (start[k] < 0 || end[k] >= n || end[k] < start[k]) return false;
  }
  int deepest = -1;
  for (int y = start[1]; y <= end[1]; y++) {
    for (int x = start[0]; x <= end[0]; x++) deepest = std::max(deepest, static_cast<int>(p.samples[y * n + x]));
  }
  if (deepest < 0) return false;
  // Samples run from 0 to 255 across the depth of the bounds: with depths from 0 to 510, a deepest
  // sample of 51 gives a ground of 102.
  ground = deepest * (p.bounds[1][0] - p.bounds[0][0]) / 255.0f + p.bounds[0][0];
  return true;
}

// The precomputed shadow models of the pair, or none. A model the map's data made wrongly is
// reported and dropped, and the pair casts its own volume in its place.
bool TakePrelightShadows(kyInteraction* inter, interactionSurface_t& s) {
  const kyRenderLightLocal* light = inter->lightDef;
  const kyRenderEntityLocal* entity = inter->entityDef;
  if (light->needsRederive || light->record.prelightNumber == 0 || entity->record.prelightNumber == 0 ||
      !r_useOptimizedShadows.GetBool() || !renderModelManager) {
    return false;
  }
  auto name = [&](int i) {
    char text[64];
    // Light 3 and entity 12 look for "_prelightinteraction_3_12_0", then the same name ending in
    // 1, and so on.
    snprintf(text, sizeof(text), "_prelightinteraction_%d_%d_%d", light->record.prelightNumber,
             entity->record.prelightNumber, i);
    return std::string(text);
  };
  // The first missing number ends the series: with models 0, 1 and 3 present, the count is 2.
  int count = 0;
  while (renderModelManager->CheckModel(name(count).c_str())) count++;
  if (count == 0) return false;
  // All models are checked before the surface is touched, so a failure leaves it without shadows
  // and the caller can build a volume in their place.
  std::vector<triSurface_t*> found;
  for (int i = 0; i < count; i++) {
    kyRenderModel* model = renderModelManager->CheckModel(name(i).c_str());
    if (model->NumSurfaces() == 0) {
      common->Warning("no surfs in prelight model '%s'", model->Name());
      return false;
    }
    triSurface_t* tri = model->Surface(0)->geometry;
    if (!tri || !tri->shadowVerts) {
      common->Warning("kyInteraction::CreateInteraction: prelight model '%s' without shadowVertexes", model->Name());
      return false;
    }
    found.push_back(tri);
  }
  s.numShadowTris = count;
  s.shadowTris = new triSurface_t*[count];
  for (int i = 0; i < count; i++) s.shadowTris[i] = found[static_cast<size_t>(i)];
  // The names carry no surface number, so the whole set hangs on the one surface that found it.
  // This flag keeps CreateInteraction from giving later surfaces shadows too, and stops
  // ReleaseSurfaces from freeing the models' triangles.
  inter->hasPrelightShadows = true;
  return true;
}

// Shadows drawn with both caps whatever the view: a see-through caster, or one hidden in a view.
void ApplyCapsRule(triSurface_t* volume, const kyMaterial* material, const renderEntity_t& r) {
  if (!volume) return;
  if (material->coverage != MC_OPAQUE || (!r_skipSuppress.GetBool() && r.viewFilters[0] != 0)) {
    // With both counts equal to the full index count, whichever one is chosen draws the caps.
    volume->numShadowIndexesNoCaps = volume->numIndexes;
    volume->numShadowIndexesAllCaps = volume->numIndexes;
  }
}

}  // namespace

// Copies the indexes of the triangles that pass the facing and plane tests into a new surface. The
// tests' working data stays in cullInfo, which the caller releases.
triSurface_t* R_CreateInteractionLightTris(const kyRenderEntityLocal* entityDef, triSurface_t* tri,
                                           const kyRenderLightLocal* lightDef, const kyMaterial* shader,
                                           surfaceCullInfo_t& cullInfo) {
  const bool outdoor = OutdoorLight(lightDef);
  if (outdoor && r_vonoDrawMethod.GetInteger() == 0 && LightColorLength(lightDef) <= MIN_OUTDOOR_COLOR) {
    return nullptr;
  }
  renderSystemLocal.frontEndCounters[21]++;  // createLightTris
  const kyMaterial* lightMaterial = lightDef->lightMaterial;
  const renderEntity_t& r = entityDef->record;
  // In these cases triangles turned away from the light are kept too. Both of the two low entity
  // flag bits must be set for the last condition to hold.
  const bool allTris = r_lightAllBackFaces.GetBool() || (lightMaterial && (lightMaterial->fogLight || lightMaterial->blendLight)) ||
                       shader->TestMaterialFlag(MF_NOSHADOWS) || shader->TestMaterialFlag(MF_NOSELFSHADOW) ||
                       shader->TestMaterialFlag(MF_RECEIVESLIGHTINGONBACKSIDES) ||
                       (outdoor && r_vonoDrawMethod.GetInteger() != 0) || (r.flags & 0x03) == 0x03;
  // Facing data is worked out only when it will be read; without it, the loop below would drop
  // each triangle.
  if (!allTris) R_CalcInteractionFacing(entityDef, tri, lightDef, cullInfo);

  triSurface_t* newTri = R_AllocStaticTriSurf();
  newTri->verts = tri->verts;
  // The vertex array is borrowed, so the source surface has to outlive the new one.
  newTri->foreignVerts = true;
  newTri->numVerts = tri->numVerts;
  newTri->ambientSurface = tri;
  newTri->bounds = tri->bounds;
  R_ComputeSurfaceCullBits(entityDef, tri, lightDef, cullInfo);
  // Room for the worst case, in which each source triangle is kept; numIndexes is lowered to the
  // real count at the end.
  R_AllocStaticTriSurfIndexes(newTri, tri->numIndexes);
  uint16_t* out = newTri->indexes;
  const uint8_t* facing = cullInfo.facing;
  const uint8_t* cull = cullInfo.cullBits;
  int kept = 0;
  kyBounds bounds;
  bounds.Clear();
  const bool precise = r_usePreciseTriangleInteractions.GetBool();
  // A failed index allocation skips the loop and ends as nothing kept. The triangle number t
  // advances with i even when a triangle is passed over, so it keeps matching the facing array.
  for (int i = 0, t = 0; out && i + 2 < tri->numIndexes; i += 3, t++) {
    if (!allTris && !(facing && facing[t])) continue;
    const uint16_t* ix = tri->indexes + i;
    if (cull != ALL_INSIDE) {
      if (!cull) continue;
      // Each bit names a plane the vertex lies outside. Bits 1, 3 and 5 share plane bit 1, so the
      // triangle is wholly outside that plane. Bits 1, 2 and 4 share none, and only clipping can
      // tell whether a part survives. A vertex with no bits is inside and keeps the triangle.
      const int a = cull[ix[0]], b = cull[ix[1]], c = cull[ix[2]];
      if (a & b & c) continue;
      if (precise && a && b && c && !PreciseTriangleSurvives(tri->verts, ix, a | b | c, cullInfo.localClipPlanes)) {
        continue;
      }
    }
    for (int k = 0; k < 3; k++) {
      out[kept++] = ix[k];
      bounds.AddPoint(tri->verts[ix[k]].position);
    }
  }
  if (kept == 0) {
    // Callers take null as nothing lit, so the surface with its unused indexes is freed here.
    R_FreeStaticTriSurfImmediate(newTri);
    return nullptr;
  }
  newTri->numIndexes = kept;
  // Every triangle of a surface wholly inside the light keeps the source's bounds.
  newTri->bounds = (allTris && cull == ALL_INSIDE) ? tri->bounds : bounds;
  newTri->auxWord0 = tri->auxWord0;
  newTri->auxWord1 = tri->auxWord1;
  return newTri;
}

// Overwrites the surface array without freeing it, so the pair must be unbuilt or released first.
// It must also be linked, because MarkEmpty moves it within both chains.
void kyInteraction::CreateInteraction(const kyRenderModel* model) {
  renderSystemLocal.frontEndCounters[20]++;  // createInteractions
  const kyRenderLightLocal* light = lightDef;
  const kyMaterial* lightMaterial = light->lightMaterial;
  const renderEntity_t& r = entityDef->record;
  // With this flag the record's own bounds are used and the model is not asked.
  const kyBounds bounds = (r.imposterFlags & 0x20) ? kyBounds(kyVec3(r.bounds[0][0], r.bounds[0][1], r.bounds[0][2]),
                                                         kyVec3(r.bounds[1][0], r.bounds[1][1], r.bounds[1][2]))
                                                : model->Bounds(&r);

  // Testing the whole entity first spares an entity outside the light the array and the loop over
  // its surfaces.
  if (R_CullLocalBox(bounds, entityDef->localToWorld, 6, light->frustumPlanes)) {
    MarkEmpty();
    return;
  }
  numSurfaces = model->NumSurfaces();
  // The array is indexed like the model's surfaces, so a skipped surface leaves its entry unused
  // and does not shift the rest. A model without surfaces falls through to the empty case at the
  // end.
  surfaces = numSurfaces > 0 ? R_AllocInteractionSurfaces(numSurfaces) : nullptr;
  if (!surfaces) numSurfaces = 0;

  const bool outdoor = OutdoorLight(light);
  bool entityCasts = !(lightMaterial && lightMaterial->TestMaterialFlag(MF_SHADOWSCASTONLYFROMSTATICOBJECTS) &&
                       r.model && r.model->IsDynamicModel() != DM_STATIC);
  if (outdoor && ((r.ownsJoints & 0x02) || LightColorLength(light) <= MIN_OUTDOOR_COLOR)) entityCasts = false;
  // Light material, light record, entity and machine level must all agree. A light with
  // shadowLevel 2 casts nothing while com_gpuSpec is 1.
  const bool lightCasts = lightMaterial && lightMaterial->LightCastsShadows() &&
                          !(light->record.flags & LIGHTFLAG_NO_SHADOWS) && !(r.flags & RENDERENTITY_FLAG_NO_SHADOWS) &&
                          com_gpuSpec.GetInteger() >= light->record.shadowLevel && entityCasts;

  bool interactionMade = false, shadowsMade = false;
  for (int i = 0; i < numSurfaces; i++) {
    const modelSurface_t* surf = model->Surface(i);
    triSurface_t* tri = surf ? surf->geometry : nullptr;
    if (!tri || tri->numIndexes <= 0) continue;
    const kyMaterial* shader = R_RemapShaderBySkin(surf->material, r);
    if (!shader) continue;
    // A non-zero noCullCount turns off this test per surface, though not the one for the whole
    // entity above.
    if (r.noCullCount == 0 && R_CullLocalBox(tri->bounds, entityDef->localToWorld, 6, light->frustumPlanes)) continue;

    interactionSurface_t& s = surfaces[i];
    s.shader = shader;
    s.ambientTris = tri;
    s.surfaceId = i + 1;
    // A surface and a light of different spectrum do not interact: the surface is neither lit nor
    // does it cast.
    if (lightMaterial && shader->spectrum != lightMaterial->spectrum) continue;
    if (lightMaterial && lightMaterial->fogLight &&
        ((shader->GetNumStages() == 0 && !shader->HasGui()) || shader->noFog || shader->coverage == MC_TRANSLUCENT)) {
      continue;
    }

    // Equal counts mean the shader has ambient stages only, so there is nothing for the light to
    // draw on it.
    if (shader->GetNumStages() != shader->GetNumAmbientStages()) {
      // Only a surface already marked as seen in this view pays for its triangles now; others get
      // the marker and wait.
      if (tri->lastViewCount == renderSystemLocal.viewCount) {
        s.lightTris = R_CreateInteractionLightTris(entityDef, tri, light, shader, s.cullInfo);
      } else {
        s.lightTris = INTERACTION_DEFERRED_TRIS;
      }
      // Set even when no triangle was left or the work was deferred, so such a pair is not marked
      // empty below.
      interactionMade = true;
    }

    const bool materialAllows = outdoor ? !shader->TestMaterialFlag(MF_NOATMOSPHEREINTERACTION)
                                        : !shader->TestMaterialFlag(MF_ONLYATMOSPHEREINTERACTION);
    const bool surfaceCasts = shader->TestMaterialFlag(MF_FORCESHADOWS) || !shader->TestMaterialFlag(MF_NOSHADOWS);
    // A surface needs silhouette edges to cast, and none is given shadows once the precomputed set
    // has been attached.
    if (!hasPrelightShadows && materialAllows && lightCasts && surfaceCasts && tri->numSilEdges > 0) {
      if (TakePrelightShadows(this, s)) {
        for (int j = 0; j < s.numShadowTris; j++) ApplyCapsRule(s.shadowTris[j], shader, r);
        interactionMade = shadowsMade = true;
      } else if (!(light->record.areaShadowModel && model->IsAreaModel() && r_useOptimizedShadows.GetBool())) {
        // Reached when there is no precomputed set for the pair. Area models lit by a light with
        // its own area shadow model are left out while optimized shadows are on.
        s.numShadowTris = 1;
        s.shadowTris = new triSurface_t*[1];
        s.shadowTris[0] = R_CreateShadowVolume(entityDef, tri, light, s.cullInfo);
        ApplyCapsRule(s.shadowTris[0], shader, r);
        interactionMade = shadowsMade = true;
      }
    }
    // Only a surface whose triangles wait for its first sight keeps its tests.
    if (s.lightTris != INTERACTION_DEFERRED_TRIS) R_FreeInteractionCullInfo(s.cullInfo);
  }

  shadowLength = 0.0f;
  if (shadowsMade && (light->record.flags & LIGHTFLAG_PARALLEL) && light->record.center[2] > 0.0f && entityDef->world) {
    kyBounds world;
    world.FromTransformedBounds(entityDef->areaBounds, Origin(r), kyMat3(r.axis));
    // Height of the box's top above the world's floor. A shadow dropping d runs d / center[2]
    // sideways: d = 300 and center[2] = 0.75 give 400, so the length is 500.
    const float d = world[1].z - entityDef->world->GetBounds()[0].z;
    shadowLength = std::sqrt(d * d + (d / light->record.center[2]) * (d / light->record.center[2]));
    if (const atmosLightProjection_t* p = static_cast<const atmosLightProjection_t*>(light->record.atmosLightProjection)) {
      kyBounds local;
      local.Clear();
      kyVec3 corners[8];
      world.ToPoints(corners);
      // The box is turned into the projection's axes, so all eight corners are needed to bound it
      // there.
      for (const kyVec3& c : corners) local.AddPoint(p->axis * c);
      float ground;
      if (AtmosphereGround(*p, local, ground)) {
        // Distance from the box's near side to the ground, no longer than the length above and no
        // shorter than the box's own depth. Near side 100, ground 400 and depth 50 give 300; a
        // ground of 120 gives 20, raised to 50.
        shadowLength = std::max(std::min(std::max(ground - local[0][0], 0.0f), shadowLength), local[1][0] - local[0][0]);
      }
    }
  }
  // No surface was lit or cast a shadow. The array is freed before MarkEmpty sets the count to 0.
  if (!interactionMade) {
    R_FreeInteractionSurfaces(surfaces);
    surfaces = nullptr;
    MarkEmpty();
  }
}
