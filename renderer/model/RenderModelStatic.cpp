// The static model's own behaviour, which every model kind inherits where it does not override a
// slot, and the particle effects' model.
#include "renderer/model/RenderModelStatic.h"

#include <cstring>

#include "corelib/host/Common.h"
#include "renderer/Material.h"
#include "renderer/system/RenderSystemLocal.h"
#include "renderer/trisurf/TriSurface.h"
#include "renderer/world/RenderWorldLocal.h"

kyRenderModelStatic::kyRenderModelStatic() : name("<undefined>") {
  surfaces.SetGranularity(16);
  guiSurfaces.SetGranularity(16);
  areaList.SetGranularity(16);
  bounds.Clear();
}

kyRenderModelStatic::~kyRenderModelStatic() { PurgeModel(); }

void kyRenderModelStatic::InitFromFile(const char* fileName) {
  // The model readers are not part of this renderer yet: a file model is the default box.
  name = fileName ? fileName : "";
  MakeDefaultModel();
}

void kyRenderModelStatic::InitFromFileFast(const char* fileName) {
  fastLoad = true;
  InitFromFile(fileName);
}

void kyRenderModelStatic::InitEmpty(const char* newName) {
  const char* text = newName ? newName : "";
  isAreaModel = strncmp(text, "_area", 5) == 0;
  name = text;
  reloadable = false;
  PurgeModel();
  purged = false;
  bounds.Zero();
}

void kyRenderModelStatic::AddSurface(modelSurface_t surface) {
  surfaces.Append(surface);
  if (surface.geometry) {
    bounds.AddBounds(surface.geometry->bounds);
  }
}

void kyRenderModelStatic::FinishSurfaces(bool, bool, bool) {
  bounds.Clear();
  for (const modelSurface_t& surface : surfaces) {
    if (surface.geometry) {
      R_BoundTriSurf(surface.geometry);
      bounds.AddBounds(surface.geometry->bounds);
    }
  }
}

void kyRenderModelStatic::FreeSurfaces() {
  for (modelSurface_t& surface : surfaces) {
    R_FreeStaticTriSurf(surface.geometry);
    surface.geometry = nullptr;
  }
  surfaces.Clear();
  guiSurfaces.Clear();
}

void kyRenderModelStatic::PurgeModel() {
  FreeSurfaces();
  purged = true;
}

void kyRenderModelStatic::LoadModel() {
  PurgeModel();
  InitFromFile(name.c_str());
}

void kyRenderModelStatic::TouchData() {
  for (const modelSurface_t& surface : surfaces) {
    if (surface.material) {
      R_FindMaterial(surface.material->GetName(), true);
    }
  }
}

void kyRenderModelStatic::FreeVertexCache() {
  // The vertex cache belongs to the render thread while it runs: the request goes to it.
  if (renderSystemLocal.MustDefer() && renderSystemLocal.CommandStream().RecordFreeModelVertexCache(this)) {
    return;
  }
  for (modelSurface_t& surface : surfaces) {
    triSurface_t* tri = surface.geometry;
    if (!tri) {
      continue;
    }
    for (vertCache_t** handle : {&tri->ambientCache, &tri->indexCache, &tri->shadowCache}) {
      if (*handle && R_TriSurfVertexCacheFree) {
        R_TriSurfVertexCacheFree(*handle);
      }
      *handle = nullptr;
    }
  }
}

void kyRenderModelStatic::Print() const {
  common->Printf("%s\n", name.c_str());
  common->Printf("%i surfaces\n", surfaces.Num());
}

void kyRenderModelStatic::List(bool csv) const {
  (void)csv;
  common->Printf("%s\n", name.c_str());
}

int32_t kyRenderModelStatic::Memory() const {
  int32_t total = 0;
  for (const modelSurface_t& surface : surfaces) {
    total += R_TriSurfMemory(surface.geometry);
  }
  return total;
}

triSurface_t* kyRenderModelStatic::AllocSurfaceTriangles(int numVerts, int numIndexes) const {
  triSurface_t* tri = R_AllocStaticTriSurf();
  R_AllocStaticTriSurfVerts(tri, numVerts);
  R_AllocStaticTriSurfIndexes(tri, numIndexes);
  return tri;
}

void kyRenderModelStatic::FreeSurfaceTriangles(triSurface_t* tri) const { R_FreeStaticTriSurf(tri); }

void kyRenderModelStatic::InstantiateDynamicModel(kyRenderEntityLocal* entityDef, const viewDef_t*, int) {
  if (entityDef) {
    kyRenderModel*& cached = entityDef->dynamicModelCache[renderSystemLocal.GetFrameDataIndex()].model;
    delete cached;
    cached = nullptr;
  }
  common->Error("InstantiateDynamicModel called on static model '%s'", name.c_str());
}

void kyRenderModelStatic::SetAreaList(const kyList<int32_t>& areas) {
  if (&areas != &areaList) {
    areaList = areas;
  }
}

kyBounds kyRenderModelStatic::MeshBounds(int, const kyJointMat*, const kyVec3&, const kyMat3&, bool) const {
  kyBounds zero;
  zero.Zero();
  return zero;
}

void kyRenderModelStatic::MakeDefaultModel() {
  defaulted = true;
  PurgeModel();
  triSurface_t* tri = AllocSurfaceTriangles(24, 36);
  tri->deriveNormals = true;
  // The cube's six faces, four corners each, on a side of 16 units.
  static const float corners[6][4][3] = {
      {{-1, 1, 1}, {1, 1, 1}, {1, -1, 1}, {-1, -1, 1}},     {{-1, 1, -1}, {-1, -1, -1}, {1, -1, -1}, {1, 1, -1}},
      {{1, -1, 1}, {1, 1, 1}, {1, 1, -1}, {1, -1, -1}},     {{-1, -1, 1}, {-1, -1, -1}, {-1, 1, -1}, {-1, 1, 1}},
      {{-1, -1, 1}, {1, -1, 1}, {1, -1, -1}, {-1, -1, -1}}, {{-1, 1, 1}, {-1, 1, -1}, {1, 1, -1}, {1, 1, 1}},
  };
  static const int16_t st[4][2] = {{0, 0}, {4096, 0}, {4096, 4096}, {0, 4096}};
  for (int face = 0; face < 6; face++) {
    const int first = tri->numVerts;
    for (int corner = 0; corner < 4; corner++) {
      kyDrawVert& v = tri->verts[tri->numVerts++];
      memset(&v, 0, sizeof(v));
      v.position = kyVec3(corners[face][corner][0], corners[face][corner][1], corners[face][corner][2]) * 8.0f;
      v.texCoord[0] = st[corner][0];
      v.texCoord[1] = st[corner][1];
    }
    for (int k : {0, 1, 2, 0, 2, 3}) {
      tri->indexes[tri->numIndexes++] = static_cast<uint16_t>(first + k);
    }
  }
  R_BoundTriSurf(tri);
  AddSurface(modelSurface_t{0, R_FindMaterial("_default", true), tri});
  FinishSurfaces(true, true, false);
}

bool kyRenderModelStatic::FindSurfaceWithId(int id, int& index) const {
  for (int i = 0; i < surfaces.Num(); i++) {
    if (surfaces[i].surfaceId == id) {
      index = i;
      return true;
    }
  }
  return false;
}

bool kyRenderModelStatic::DeleteSurfaceWithId(int id) {
  int index;
  if (!FindSurfaceWithId(id, index)) {
    return false;
  }
  R_FreeStaticTriSurf(surfaces[index].geometry);
  surfaces.RemoveIndex(index);
  return true;
}

void kyRenderModelStatic::DeleteSurfacesWithNegativeId() {
  for (int i = surfaces.Num() - 1; i >= 0; i--) {
    if (surfaces[i].surfaceId < 0) {
      R_FreeStaticTriSurf(surfaces[i].geometry);
      surfaces.RemoveIndex(i);
    }
  }
}

void woRenderModelBSE::InitFromFile(const char* fileName) { name = fileName ? fileName : ""; }

void woRenderModelBSE::FinishSurfaces(bool, bool, bool) {
  bounds.Zero();
  for (const modelSurface_t& surface : surfaces) {
    if (surface.geometry) {
      bounds.AddBounds(surface.geometry->bounds);
    }
  }
}
