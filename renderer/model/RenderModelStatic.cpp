// The static model's own behaviour, which every model kind inherits where it does not override a
// slot, and the particle effects' model.
#include "renderer/model/RenderModelStatic.h"

#include <cstring>
#include <memory>
#include <vector>

#include "corelib/host/Common.h"
#include "corelib/host/CVar.h"
#include "corelib/host/FileSystem.h"
#include "framework/filesystem/SafePath.h"
#include "renderer/ModelManager.h"
#include "renderer/model/ModelBinary.h"
#include "renderer/model/ModelOBJ.h"
#include "renderer/Material.h"
#include "renderer/frontend/EntitySurfaces.h"
#include "renderer/system/RenderSystemLocal.h"
#include "renderer/trisurf/TriSurface.h"
#include "renderer/trisurf/TriSurfCleanup.h"
#include "renderer/trisurf/TriSurfCopy.h"
#include "renderer/trisurf/TriSurfSilhouette.h"
#include "renderer/trisurf/TriSurfTangents.h"
#include "renderer/trisurf/TriSurfTexAxes.h"
#include "renderer/world/RenderWorldLocal.h"

kyRenderModelStatic::kyRenderModelStatic() : name("<undefined>") {
  surfaces.SetGranularity(16);
  guiSurfaces.SetGranularity(16);
  areaList.SetGranularity(16);
  bounds.Clear();
}

kyRenderModelStatic::~kyRenderModelStatic() { PurgeModel(); }

kyCVar r_loadModelBs("r_loadModelBs", "1", CVF_BOOL | CVF_STATIC, "allow loading of modelb render models");
kyCVar r_writeModelB("r_writeModelB", "0", CVF_BOOL | CVF_STATIC, "write out modelb versions of static models");

bool kyRenderModelStatic::LoadBinaryFile(const char* fileName) { return LoadBinaryModel(this, fileName); }

bool kyRenderModelStatic::LoadOBJFile(const char* fileName) {
  // The parsed file is released on each way out, including a refused conversion.
  std::unique_ptr<objFile_t, void (*)(objFile_t*)> obj(OBJ_LoadFile(fileName), OBJ_FreeFile);
  if (!obj) return false;
  ConvertOBJToModelSurfaces(obj.get());
  // A refused conversion may leave some surfaces behind; they are freed so that the caller finds
  // the model empty.
  if (conversionRefused) {
    FreeSurfaces();
    return false;
  }
  FinishSurfaces(true, true, true);
  return true;
}

// The first reader whose extension matches decides the result, and no other reader is tried after
// it fails.
bool kyRenderModelStatic::LoadFromSource(const char* fileName) {
  struct sourceReader_t {
    const char* extension;
    bool (kyRenderModelStatic::*load)(const char* fileName);
  };
  // A type this engine names but has no reader for fails its load.
  static const sourceReader_t readers[] = {
      {"modelb", &kyRenderModelStatic::LoadBinaryFile},
      {"ase", &kyRenderModelStatic::LoadASEFile},
      {"lwo", &kyRenderModelStatic::LoadLWOFile},
      {"obj", &kyRenderModelStatic::LoadOBJFile},
      {"flt", &kyRenderModelStatic::LoadHeightField},
      {"model", &kyRenderModelStatic::LoadTextModel},
      {"surface", &kyRenderModelStatic::LoadSurfaceFile},
      {"proc", &kyRenderModelStatic::LoadProcFile},
  };
  for (const sourceReader_t& reader : readers) {
    if (kyStr::CheckExtension(fileName, reader.extension)) {
      // The null test lets a table entry without a reader fail as an ordinary load.
      return reader.load && (this->*reader.load)(fileName);
    }
  }
  common->Warning("kyRenderModelStatic::InitFromFile: unknown type for model: '%s'", fileName);
  return false;
}

// Goes from the name check to the binary cache, then to the source file, and ends in the default
// box if none succeeds. A failure never leaves the model empty.
void kyRenderModelStatic::InitFromFile(const char* fileName) {
  const char* text = fileName ? fileName : "";
  // Also clears reloadable, which is set again only after the path check. A refused name therefore
  // stays marked as not reloadable.
  InitEmpty(text);
  defaulted = false;  // a reload that now succeeds is no longer the default box
  // A model name comes from map and game data: it never reaches outside the game's folders.
  if (!IsSafeRelativePath(text)) {
    common->Warning("Couldn't load model: '%s'", text);
    MakeDefaultModel();
    return;
  }
  // A cache is used when it is at least as new as its source; one shipped in a pack without its
  // source is used as it stands.
  const kyStr cacheName = R_BinaryModelName(text);
  if (r_loadModelBs.GetBool()) {
    const int sourceStamp = fileSystem ? fileSystem->GetTimestamp(text) : -1;
    const int cacheStamp = fileSystem ? fileSystem->GetTimestamp(cacheName.c_str()) : -1;
    // A stamp of -1 means no file. With a source at 100, a cache at 120 is used and one at 90 is
    // not; with no source, any cache is used. If reading the cache fails, control falls through to
    // the source.
    if (cacheStamp != -1 && (sourceStamp == -1 || cacheStamp >= sourceStamp) &&
        LoadBinaryModel(this, cacheName.c_str())) {
      reloadable = true;
      purged = false;
      return;
    }
  }
  reloadable = true;
  // Finishing turns a surface it cannot index into the default box: that load failed too.
  if (!LoadFromSource(text) || defaulted) {
    common->Warning("Couldn't load model: '%s'", text);
    MakeDefaultModel();
    return;
  }
  // Written where the cache is looked up; a failed write only warns, the load stands.
  if (r_writeModelB.GetBool() && renderModelManager) {
    renderModelManager->WriteBinaryModelFile(cacheName.c_str(), this);
  }
  purged = false;
}

// The flag is not cleared afterwards, so a later LoadModel on the same object also takes the short
// path in FinishSurfaces.
void kyRenderModelStatic::InitFromFileFast(const char* fileName) {
  fastLoad = true;
  InitFromFile(fileName);
}

// Frees the old surfaces and leaves a valid, empty model with a zero box. A name such as "_area12"
// marks it as an area model.
void kyRenderModelStatic::InitEmpty(const char* newName) {
  const char* text = newName ? newName : "";
  isAreaModel = strncmp(text, "_area", 5) == 0;
  name = text;
  reloadable = false;
  PurgeModel();
  // Has to follow PurgeModel, which sets the flag.
  purged = false;
  bounds.Zero();
}

// The model takes over the geometry and frees it in FreeSurfaces. Null geometry is accepted, as
// the overlay code needs when it fills the surface afterwards, and leaves the bounds alone.
void kyRenderModelStatic::AddSurface(modelSurface_t surface) {
  surfaces.Append(surface);
  if (surface.geometry) {
    bounds.AddBounds(surface.geometry->bounds);
  }
}

namespace {

// Limits of the GUI-surface record: more points or indexes skip the record.
constexpr int MAX_GUISURFACE_POINTS = 15;
// Whole triangles pass up to 39 indexes, which is 13 triangles; 42 is already too many.
constexpr int MAX_GUISURFACE_INDICES = 41;
static_assert(MAX_GUISURFACE_INDICES / 3 <= static_cast<int>(sizeof(guiSurface_t::triPlanes) / sizeof(guiSurface_t::triPlanes[0])),
              "every GUI triangle has its edge planes");

// Normalised when not degenerate, then snapped onto an axis; the length before normalising.
float CleanNormal(kyVec3& normal) {
  const float length = normal.Normalize();
  normal.SnapAxialNormal();
  return length;
}

// The plane through the triangle's edge opposite `corner` (through `onEdge`), scaled to evaluate
// to 1 at `corner`: its value is the barycentric weight of `corner`.
kyPlane EdgePlane(const kyVec3& edge, const kyVec3& faceNormal, const kyVec3& onEdge, const kyVec3& corner) {
  kyVec3 normal = edge.Cross(faceNormal);
  CleanNormal(normal);
  kyPlane plane;
  plane.Set(normal.x, normal.y, normal.z, -(normal * onEdge));
  const float atCorner = plane.Distance(corner);
  if (atCorner != 0.0f) {  // a degenerate triangle has no weights to give
    // The division also corrects the sign, so the direction of the edge does not matter. For an
    // edge along x through the origin, face normal (0,0,1) and corner (0,4,0), the normal is
    // (0,-1,0) and the distance -4. Scaling by -1/4 gives 1 at the corner and 0.5 halfway to the
    // edge.
    const float scale = 1.0f / atCorner;
    plane.Set(plane.a * scale, plane.b * scale, plane.c * scale, plane.d * scale);
  }
  return plane;
}

// Takes the plane from the first triangle and uses its normal for all of them, so the surface is
// expected to be flat. The caller has ruled out empty geometry and too many indexes.
void FillGuiSurface(guiSurface_t& gui, int guiNumber, const triSurface_t* tri) {
  // Material numbers 1 to 3 become 0 to 2.
  gui.guiNumber = guiNumber - 1;
  gui.bounds = tri->bounds;
  R_DeriveTexCoordAxes(tri, gui.texCenter, gui.texAxes);
  gui.link = -1;

  const kyVec3& p0 = tri->verts[tri->indexes[0]].position;
  const kyVec3& p1 = tri->verts[tri->indexes[1]].position;
  const kyVec3& p2 = tri->verts[tri->indexes[2]].position;
  kyVec3 normal = (p0 - p1).Cross(p2 - p1);
  const float length = CleanNormal(normal);
  gui.plane.Set(normal.x, normal.y, normal.z, length >= kyMath::FLT_EPS ? -(normal * p1) : 0.0f);

  gui.numTris = tri->numIndexes / 3;
  for (int k = 0; k < gui.numTris; k++) {
    const kyVec3& a = tri->verts[tri->indexes[3 * k + 0]].position;
    const kyVec3& b = tri->verts[tri->indexes[3 * k + 1]].position;
    const kyVec3& c = tri->verts[tri->indexes[3 * k + 2]].position;
    // Two planes are enough because the three weights add up to 1: weights of 0.2 for a and 0.5
    // for b leave 0.3 for c.
    gui.triPlanes[k][0] = EdgePlane(c - b, normal, b, a);
    gui.triPlanes[k][1] = EdgePlane(a - c, normal, c, b);
  }
}

bool CastsNoShadows(const kyMaterial* material) {
  return material && material->TestMaterialFlag(MF_NOSHADOWS) && !material->TestMaterialFlag(MF_FORCESHADOWS);
}

}  // namespace

// Turns loaded surfaces into a model ready for use. The order matters: back sides are copied first
// so that cleanup covers them too, merging follows cleanup, bounds follow merging, and the GUI
// records come last because they copy final geometry and bounds. Any failure replaces the whole
// model with the default box, which itself passes through here.
void kyRenderModelStatic::FinishSurfaces(bool createBackSides, bool fullCleanup, bool mergeBackSides) {
  purged = false;
  bounds.Zero();
  if (surfaces.Num() == 0) {
    return;
  }

  // Only the extent is wanted: no triangle is looked at beyond the bounds.
  if (fastLoad) {
    for (const modelSurface_t& surface : surfaces) {
      if (surface.geometry) {
        R_BoundTriSurf(surface.geometry);
        bounds.AddBounds(surface.geometry->bounds);
      }
    }
    return;
  }

  for (int i = 0; i < surfaces.Num(); i++) {
    if (!surfaces[i].geometry) {
      // The default box is in place before the error is raised, so the model is not left with a
      // surface that has no geometry.
      MakeDefaultModel();
      common->Error("Model %s, surface %i had NULL geometry", name.c_str(), i);
    }
    // Without a material manager holding materials (tools, headless start-up) no surface can have
    // one, the default box included: only where materials exist is a missing one a loader's fault.
    if (!surfaces[i].material && R_FindMaterial("_default", true)) {
      MakeDefaultModel();
      common->Error("Model %s, surface %i had NULL shader", name.c_str(), i);
    }
    if (surfaces[i].material && surfaces[i].material->unsmoothedTangents) {
      common->Warning("model '%s', material '%s' uses Unsmoothed Tangents", name.c_str(),
                      surfaces[i].material->GetName());
    }
  }

  // Back sides: reversed copies for two-sided materials lit from both sides and for materials
  // that name a material of their own for the back.
  std::vector<int> sourceOfCopy;
  // Fixed before copies are appended, so the loop does not copy copies. Copy k sits at
  // numSourceSurfaces + k: if surfaces 0 and 2 of three need back sides, sourceOfCopy is {0, 2}
  // and the copies are at 3 and 4.
  const int numSourceSurfaces = surfaces.Num();
  if (createBackSides) {
    for (int i = 0; i < numSourceSurfaces; i++) {
      const kyMaterial* material = surfaces[i].material;
      if (!material || (!material->twoSidedLit && !material->backSideMaterial)) {
        continue;
      }
      triSurface_t* copy = R_CopyStaticTriSurf(surfaces[i].geometry);
      copy->deriveNormals = surfaces[i].geometry->deriveNormals;
      if (material->TestMaterialFlag(MF_FLIPBACKSIDEDNORMALS)) {
        R_ReverseTriangleWinding(copy);
      } else {
        R_ReverseTriangles(copy);
      }
      sourceOfCopy.push_back(i);
      AddSurface(modelSurface_t{0, material->backSideMaterial ? material->backSideMaterial : material, copy});
    }
  }

  for (int i = 0; i < surfaces.Num(); i++) {
    triSurface_t* tri = surfaces[i].geometry;
    const kyMaterial* material = surfaces[i].material;
    const bool unsmoothed = material && material->unsmoothedTangents;
    if (fullCleanup) {
      if (!R_CleanupTriangles(tri, material, tri->deriveNormals, 2, false, unsmoothed)) {
        common->Warning("Model %s, surface %i needs more vertexes than 16-bit indexes hold", name.c_str(), i);
        // This sets defaulted, which tells InitFromFile that the load failed. The surfaces being
        // walked are gone after it, so the loop has to end here.
        MakeDefaultModel();
        return;
      }
    } else {
      R_CreateSilhouetteData(tri, material, tri->deriveNormals, 2, unsmoothed);
    }
    // Done after the step above, which builds the silhouette data. The edge count is zeroed along
    // with the array so that nothing walks freed edges.
    if (CastsNoShadows(material)) {
      R_FreeStaticTriSurfSilIndexes(tri);
      R_FreeStaticTriSurfSilEdges(tri);
      tri->numSilEdges = 0;
      R_FreeStaticTriSurfFacePlanes(tri);
    }
  }

  if (createBackSides && mergeBackSides) {
    for (size_t k = 0; k < sourceOfCopy.size(); k++) {
      modelSurface_t& copy = surfaces[numSourceSurfaces + static_cast<int>(k)];
      modelSurface_t& source = surfaces[sourceOfCopy[k]];
      // A back side with a GUI stays separate, so that the GUI pass below can make a record for
      // it.
      if (copy.material && copy.material->entityGui != 0) {
        continue;
      }
      triSurface_t* merged = R_MergeTriangles(source.geometry, copy.geometry);
      // When merging fails, both parts are still intact and remain two surfaces.
      if (!merged) {
        continue;
      }
      // Nothing can draw a model still being finished: the parts go at once.
      R_FreeStaticTriSurfImmediate(source.geometry);
      R_FreeStaticTriSurfImmediate(copy.geometry);
      source.geometry = merged;
      // Null marks the copy for removal. Removing it here would shift the positions that
      // sourceOfCopy and the index arithmetic rely on.
      copy.geometry = nullptr;
    }
    for (int i = surfaces.Num() - 1; i >= 0; i--) {
      if (!surfaces[i].geometry) {
        surfaces.RemoveIndex(i);
      }
    }
  }

  // A deformed surface may move anywhere within its bounding sphere, padded.
  if (surfaces.Num() == 0) {
    bounds.Zero();
  } else {
    // The box is built anew because cleanup, merging and the padding below change what AddSurface
    // had gathered.
    bounds.Clear();
    for (modelSurface_t& surface : surfaces) {
      triSurface_t* tri = surface.geometry;
      if (surface.material && surface.material->deform != DFRM_NONE) {
        const kyVec3 centre = tri->bounds.GetCenter();
        // For a box from (-3,-4,0) to (3,4,0) the radius is 5 + 20 = 25, so the surface gets a
        // cube 50 units wide.
        const float radius = (tri->bounds[0] - centre).Length() + 20.0f;
        const kyVec3 extent(radius, radius, radius);
        tri->bounds = kyBounds(centre - extent, centre + extent);
      }
      bounds.AddBounds(tri->bounds);
    }
  }

  for (int i = 0; i < surfaces.Num(); i++) {
    const modelSurface_t& surface = surfaces[i];
    if (!surface.material || surface.material->entityGui < 1 || surface.material->entityGui > 3) {
      continue;
    }
    const triSurface_t* tri = surface.geometry;
    if (tri->numVerts == 0 || tri->numIndexes == 0) {
      common->Warning("Model %s, surface %i : empty surface textured with '%s'", name.c_str(), i,
                      surface.material->GetName());
    } else if (tri->numVerts > MAX_GUISURFACE_POINTS) {
      common->Warning("Model %s, surface %i : MAX_GUISURFACE_POINTS exceeded", name.c_str(), i);
    } else if (tri->numIndexes > MAX_GUISURFACE_INDICES) {
      common->Warning("Model %s, surface %i : MAX_GUISURFACE_INDICES exceeded", name.c_str(), i);
    } else {
      guiSurface_t gui;
      FillGuiSurface(gui, surface.material->entityGui, tri);
      guiSurfaces.Append(gui);
    }
  }
}

// The GUI records describe these surfaces and so are cleared with them. The bounds are left as
// they were.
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

// Reloads under the model's own name, so the name must still be the file the model came from.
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
    // Walks the addresses of the handles so that each can be nulled in place. They are nulled even
    // when no free function is installed.
    for (vertCache_t** handle : {&tri->ambientCache, &tri->indexCache, &tri->shadowCache}) {
      if (*handle && R_TriSurfVertexCacheFree) {
        R_TriSurfVertexCacheFree(*handle);
      }
      *handle = nullptr;
    }
  }
}

int32_t kyRenderModelStatic::Memory() const {
  int32_t total = 0;
  for (const modelSurface_t& surface : surfaces) {
    total += R_TriSurfMemory(surface.geometry);
  }
  return total;
}

// Reserves room but does not set the counts: the caller fills the arrays and raises numVerts and
// numIndexes itself, as MakeDefaultModel does.
triSurface_t* kyRenderModelStatic::AllocSurfaceTriangles(int numVerts, int numIndexes) const {
  triSurface_t* tri = R_AllocStaticTriSurf();
  R_AllocStaticTriSurfVerts(tri, numVerts);
  R_AllocStaticTriSurfIndexes(tri, numIndexes);
  return tri;
}

void kyRenderModelStatic::FreeSurfaceTriangles(triSurface_t* tri) const { R_FreeStaticTriSurf(tri); }

// A static model has nothing to instantiate. The instance cached for the current frame data is
// dropped first, so the entity does not keep an outdated one once the error is raised.
void kyRenderModelStatic::InstantiateDynamicModel(kyRenderEntityLocal* entityDef, const viewDef_t*, int) {
  if (entityDef) {
    kyRenderModel*& cached = entityDef->dynamicModelCache[R_FrameDataSet()].model;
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

// There are no joints to measure, so the answer is a zero box whatever is passed.
kyBounds kyRenderModelStatic::MeshBounds(int, const kyJointMat*, const kyVec3&, const kyMat3&, bool) const {
  kyBounds zero;
  zero.Zero();
  return zero;
}

// The fallback for any failed load. The old surfaces are freed first, so it can be called with a
// model half built, and pointers to its surfaces are invalid afterwards.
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
    // Two triangles per face that share the diagonal from corner 0 to corner 2. Face 2 starts at
    // vertex 8 and gives 8, 9, 10 and 8, 10, 11. Six faces fill exactly the 24 vertexes and 36
    // indexes reserved above.
    for (int k : {0, 1, 2, 0, 2, 3}) {
      tri->indexes[tri->numIndexes++] = static_cast<uint16_t>(first + k);
    }
  }
  R_BoundTriSurf(tri);
  AddSurface(modelSurface_t{0, R_FindMaterial("_default", true), tri});
  FinishSurfaces(true, true, false);
}

// Returns the first match; identifiers may repeat, as back side copies all carry 0. When nothing
// matches, index is left untouched.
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
  // Later surfaces move down by one, so positions remembered from before no longer hold. The
  // overlay code therefore checks the identifier as well as the position.
  surfaces.RemoveIndex(index);
  return true;
}

void kyRenderModelStatic::DeleteSurfacesWithNegativeId() {
  // Backwards, so that a removal does not shift surfaces still to be visited.
  for (int i = surfaces.Num() - 1; i >= 0; i--) {
    if (surfaces[i].surfaceId < 0) {
      R_FreeStaticTriSurf(surfaces[i].geometry);
      surfaces.RemoveIndex(i);
    }
  }
}

void kyRenderModelStatic::RemoveOverlaySurfaces() {
  DeleteSurfacesWithNegativeId();
  // The count has to match the surfaces present, so it is cleared together with them.
  overlaysAdded = 0;
}

// Only records the name: no file is read, no path is checked and existing surfaces stay.
void woRenderModelBSE::InitFromFile(const char* fileName) { name = fileName ? fileName : ""; }

// Ignores the three options and only gathers the surfaces' existing boxes, without cleanup, back
// sides or GUI records. The box starts at zero, so it includes the origin and stays zero for a
// model without geometry.
void woRenderModelBSE::FinishSurfaces(bool, bool, bool) {
  bounds.Zero();
  for (const modelSurface_t& surface : surfaces) {
    if (surface.geometry) {
      bounds.AddBounds(surface.geometry->bounds);
    }
  }
}
