// What a skinned model answers besides drawing: the level of detail for a view, the console
// reports, the skeleton and surface queries, image residency and the meshes' vertex buffers.
#include <cmath>

#include "corelib/host/CVar.h"
#include "corelib/host/Common.h"
#include "renderer/Image.h"
#include "renderer/Material.h"
#include "renderer/RenderSystem.h"
#include "renderer/RenderWorld.h"
#include "renderer/frontend/Culling.h"
#include "renderer/model/RenderModelMD5.h"
#include "renderer/system/RenderSystemLocal.h"

namespace {

// Sums of a LOD for the listing.
struct lodSums_t {
  int meshes = 0, verts = 0, tris = 0, shadowMeshes = 0, shadowVerts = 0, shadowTris = 0;
  // Starts true, so a level without meshes also counts as single-weight.
  bool allSingle = true;
};

lodSums_t SumLod(const kyList<kyMD5Mesh*>& meshes) {
  lodSums_t s;
  s.meshes = meshes.Num();
  for (const kyMD5Mesh* m : meshes) {
    s.verts += m->numSurfaceVerts;
    s.tris += m->numTris;
    // Shadow casters are counted in both sets of sums, so the shadow figures are a part of the
    // totals.
    if (m->CastsShadows()) {
      s.shadowMeshes++;
      s.shadowVerts += m->numSurfaceVerts;
      s.shadowTris += m->numTris;
    }
    if (!m->singleWeight) s.allSingle = false;
  }
  return s;
}

}  // namespace

// With an entity its own bounds are returned as they are, not merged with the model's.
kyBounds kyRenderModelMD5::Bounds(const renderEntity_t* entity) const {
  if (!entity) return bounds;
  return kyBounds(kyVec3(entity->bounds[0][0], entity->bounds[0][1], entity->bounds[0][2]),
                  kyVec3(entity->bounds[1][0], entity->bounds[1][1], entity->bounds[1][2]));
}

// Writes the level to lodOut and returns whether the caller has to switch. Without an instance
// there is nothing to compare with and the answer is true. Without a view, with fewer than two
// levels or with the no-LOD flag, it picks level 0 and returns false.
bool kyRenderModelMD5::SelectLod(const renderEntity_t* e, const viewDef_t* view, kyRenderModel* instance,
                                 int& lodOut) const {
  if (!view || numLods < 2 || (e->flags & RENDERENTITY_FLAG_NO_LOD)) {
    lodOut = 0;
    return false;
  }
  const kyVec3 origin(e->origin[0], e->origin[1], e->origin[2]);
  const float area = R_ProjectedBoundsArea(origin, view, Bounds(e));
  float flod = 0.0f;
  // A projected area of zero leaves flod at 0 and so selects the most detailed level.
  if (area != 0.0f) {
    const float scale = std::fmin(r_MD5LodScale.GetFloat(), 20.0f);
    // The smaller the area, the higher the level. With 4 levels, scale 1 and area 0.25, flod is
    // 3.0; taking off 0.5 and truncating gives level 2.
    flod = static_cast<float>((1.0f - area * scale) * static_cast<float>(numLods));
  }
  const int previous = instance ? instance->GetLod() : 0;
  int chosen = static_cast<int>(static_cast<float>(flod - 0.5f));
  // Clamped before the bias is added, so the bias counts from a real level: a flod of -5 with a
  // bias of 1 gives level 1, not 0.
  chosen = chosen < 0 ? 0 : (chosen > numLods - 1 ? numLods - 1 : chosen);
  chosen += r_MD5LodBias.GetInteger();
  // The bias can lead out of the range again.
  chosen = chosen < 0 ? 0 : (chosen > numLods - 1 ? numLods - 1 : chosen);
  lodOut = chosen;
  if (!instance) return true;
  if (chosen == previous) return false;
  if (r_MD5LodPrint.GetBool()) common->Printf("%s: area: %f flod: %f lod: %i\n", name.c_str(), area, flod, chosen);
  return true;
}

void kyRenderModelMD5::Print() const {
  common->Printf("%s\n", name.c_str());
  common->Printf("Dynamic model.\n");
  common->Printf("Generated smooth normals.\n");
  // Totals over all levels, printed after the tables of the single levels.
  int allVerts = 0, allTris = 0, allWeights = 0;
  for (int l = 0; l < lods.Num(); l++) {
    common->Printf("==[ LOD %2i ]==\n", l);
    common->Printf("    verts  tris weights material\n");
    int verts = 0, tris = 0, weights = 0;
    for (int j = 0; j < lods[l].Num(); j++) {
      const kyMD5Mesh* m = lods[l][j];
      common->Printf("%2i: %5i %5i %7i %s %s\n", j, m->numSurfaceVerts, m->numTris, m->numWeights,
                     m->material ? m->material->GetName() : "", m->CastsShadows() ? "shadows" : "noshadows");
      verts += m->numSurfaceVerts;
      tris += m->numTris;
      weights += m->numWeights;
    }
    common->Printf("-----\n");
    common->Printf("%4i verts.\n", verts);
    common->Printf("%4i tris.\n", tris);
    common->Printf("%4i weights.\n", weights);
    common->Printf("%4i joints.\n", joints.Num());
    allVerts += verts;
    allTris += tris;
    allWeights += weights;
  }
  common->Printf("==============\n");
  common->Printf("%4i verts.\n", allVerts);
  common->Printf("%4i tris.\n", allTris);
  common->Printf("%4i weights.\n", allWeights);
}

// Prints one line per model: size, details of level 0, then the totals of all levels in brackets,
// followed by one group for each further level. Both forms have to keep their arguments in the
// order of their format strings.
void kyRenderModelMD5::List(bool csv) const {
  int allVerts = 0, allTris = 0;
  bool allSingle = true;
  for (const kyList<kyMD5Mesh*>& meshes : lods) {
    const lodSums_t s = SumLod(meshes);
    allVerts += s.verts;
    allTris += s.tris;
    allSingle = allSingle && s.allSingle;
  }
  // A model without levels is listed with zeros.
  const lodSums_t l0 = lods.Num() ? SumLod(lods[0]) : lodSums_t();
  // Whole kilobytes, rounded down: 2047 bytes show as 1.
  const int k = Memory() / 1024;
  if (csv) {
    common->Printf("\" \",\"%4i\",\"%3i\",\"%4i\",\"%4i\",\"0\",\"0\",\"%4i\",\"%4i\",\"%4i\",\"%s(MD5)\",\"(%4i %4i)\", \"%s\"",
                   k, l0.meshes, l0.verts, l0.tris, l0.shadowMeshes, l0.shadowVerts, l0.shadowTris, name.c_str(),
                   allVerts, allTris, allSingle ? "singleWeight" : "");
  } else {
    common->Printf(" %4ik %3i %4i %4i 0 0 %4i %4i %4i %s(MD5) (%4i %4i)", k, l0.meshes, l0.verts, l0.tris,
                   l0.shadowMeshes, l0.shadowVerts, l0.shadowTris, name.c_str(), allVerts, allTris);
  }
  for (int l = 1; l < lods.Num(); l++) {
    const lodSums_t s = SumLod(lods[l]);
    if (csv) {
      common->Printf(",\"(lod%i %4i %4i %4i %s %4i %4i %4i)\"", l, s.meshes, s.verts, s.tris,
                     s.allSingle ? "singleWeight" : "", s.shadowMeshes, s.shadowVerts, s.shadowTris);
    } else {
      common->Printf("(lod%i %4i %4i %4i %4i %4i %4i)", l, s.meshes, s.verts, s.tris, s.shadowMeshes, s.shadowVerts,
                     s.shadowTris);
    }
  }
  if (defaulted) common->Printf(csv ? ",\"(DEFAULTED)\"" : " (DEFAULTED)");
  common->Printf("\n");
}

// Checks level 0 only. FinishMesh works out closedHull just for shadow casters, so the flag is
// looked at only together with CastsShadows.
bool kyRenderModelMD5::Validate() {
  if (lods.Num() == 0) return kyRenderModelStatic::Validate();
  bool ok = true;
  for (int i = 0; i < NumLodMeshes(0); i++) {
    const kyMD5Mesh* m = LodMesh(i, 0);
    if (!m->material) continue;
    if (m->CastsShadows() && !m->closedHull) {
      common->Warning("Shadow casting surface(%s) has open edges", m->material->GetName());
      // The loop goes on, so each open surface gets its own warning.
      ok = false;
    }
  }
  if (!ok) {
    common->Printf("--------------------------------------------\n");
    common->Printf("'%s' failed validation\n\n", name.c_str());
  }
  return ok;
}

int32_t kyRenderModelMD5::Memory() const {
  int32_t total = 68 * joints.Num();
  for (const kyList<kyMD5Mesh*>& meshes : lods) {
    total += 16 * numLods;
    for (const kyMD5Mesh* m : meshes) total += m->Memory();
  }
  return total;
}

// Walks the meshes of all levels, so an image used in several levels or stages is counted each
// time. A null usage only prints.
void kyRenderModelMD5::ListTextureUsage(int, modelTextureUsage_t* usage) const {
  common->Printf("Model: %s\n", name.c_str());
  for (const kyList<kyMD5Mesh*>& meshes : lods) {
    for (const kyMD5Mesh* m : meshes) {
      if (!m->material) continue;
      common->Printf("   Material: %s\n", m->material->GetName());
      const bool translucent = m->material->coverage == MC_TRANSLUCENT;
      for (int stage = 0; stage < m->material->GetNumStages(); stage++) {
        for (int k = 0; k < m->material->GetNumStageImages(stage); k++) {
          kyImage* image = m->material->GetStageImage(stage, k);
          if (!image) continue;
          common->Printf("      %d %s\n", k, image->GetName());
          if (!usage) continue;
          if (modelTextureUsage_t::record_t* r = usage->Find(image)) {
            r->uses++;
            r->triangles += m->numTris;
            r->area += m->surfaceArea;
            // Once one translucent material uses the image, the record stays translucent.
            r->translucent = r->translucent || translucent;
          } else {
            // First use of this image: the record starts with one use and this mesh's triangles
            // and area.
            usage->records.Append({image, m->numTris, 1, m->surfaceArea, translucent});
          }
        }
      }
    }
  }
}

int32_t kyRenderModelMD5::NearestJoint(int surface, int a, int b, int c) const {
  if (lods.Num() == 0) return kyRenderModelStatic::NearestJoint(surface, a, b, c);
  if (lods[0].Num() < surface) common->Error("kyRenderModelMD5::NearestJoint: surfaceNum > meshes[ 0 ].Num()");
  for (const kyMD5Mesh* m : lods[0]) {
    // Surfaces are matched by their instance number, not by their place in the list. If none
    // matches, the result is joint 0.
    if (m->instanceSurface == surface) return m->NearestJoint(a, b, c);
  }
  return 0;
}

// Ignores case and returns the first match, or -1 for an unknown name.
int32_t kyRenderModelMD5::GetJointHandle(const char* jointName) const {
  for (int i = 0; i < joints.Num(); i++) {
    if (joints[i].name.CompareNoCase(jointName) == 0) return i;
  }
  return -1;
}

const char* kyRenderModelMD5::GetJointName(int handle) const {
  // Also covers the -1 that GetJointHandle returns, so its result can be printed without a check.
  if (handle < 0 || handle >= joints.Num()) return "<invalid joint>";
  return joints[handle].name.c_str();
}

// Searches level 0 only; when names repeat, the first mesh wins.
int32_t kyRenderModelMD5::FindSurfaceId(const char* surfaceName) const {
  if (lods.Num() == 0) return kyRenderModelStatic::FindSurfaceId(surfaceName);
  for (const kyMD5Mesh* m : lods[0]) {
    if (m->name.CompareNoCase(surfaceName) == 0) return m->surfaceId;
  }
  return -1;
}

// Works on the materials of level 0; the other levels are not visited here or in the two methods
// below.
void kyRenderModelMD5::LoadImages(bool load) {
  if (!IsLoaded() || lods.Num() == 0) return;
  for (const kyMD5Mesh* m : lods[0]) {
    if (m->material) m->material->StartPartialImageLoads(load);
  }
}

bool kyRenderModelMD5::ImagesLoaded() const {
  if (!IsLoaded()) return false;
  if (lods.Num() == 0) return kyRenderModelStatic::ImagesLoaded();
  for (const kyMD5Mesh* m : lods[0]) {
    // Meshes without a material do not hold up the answer.
    if (m->material && !m->material->PartialImagesLoaded()) return false;
  }
  return true;
}

void kyRenderModelMD5::PurgeImages() {
  if (!IsLoaded() || lods.Num() == 0) return;
  for (const kyMD5Mesh* m : lods[0]) {
    if (m->material) m->material->PurgePartialImages();
  }
}

void kyRenderModelMD5::TouchData() {
  for (kyList<kyMD5Mesh*>& meshes : lods) {
    for (kyMD5Mesh* m : meshes) {
      // Looks the material up again by its own name and stores what comes back, so the pointer may
      // change.
      if (m->material) m->material = R_FindMaterial(m->material->GetName(), true);
    }
  }
}

void kyRenderModelMD5::MarkVertexCaches() {
  kyRenderModelStatic::MarkVertexCaches();
  for (kyList<kyMD5Mesh*>& meshes : lods) {
    for (kyMD5Mesh* m : meshes) m->MarkVertexCaches();
  }
}

void kyRenderModelMD5::FreeVertexCache() {
  // The vertex cache belongs to the render thread while it runs: the request goes to it, and the
  // render thread calls this again.
  if (renderSystemLocal.MustDefer() && renderSystemLocal.CommandStream().RecordFreeModelVertexCache(this)) return;
  // Reached when nothing has to be deferred or the request could not be recorded. Each mesh clears
  // its pointers, so a repeated call does no harm.
  kyRenderModelStatic::FreeVertexCache();
  for (kyList<kyMD5Mesh*>& meshes : lods) {
    for (kyMD5Mesh* m : meshes) m->FreeVertexCaches();
  }
}
