// Render models turned into collision models under their model-export rules, models loaded by
// name (collision files first, render models second), and trace models made from collision models.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "collision/CollisionModelManagerLocal.h"
#include "collision/CollisionQuery.h"
#include "corelib/geometry/TraceModel.h"
#include "corelib/host/CVar.h"
#include "corelib/host/Common.h"
#include "corelib/memory/Heap.h"
#include "framework/decls/DeclManager.h"
#include "framework/decls/types/DeclModelExport.h"
#include "renderer/Material.h"
#include "renderer/ModelManager.h"
#include "renderer/trisurf/TriSurface.h"

// Builds collision geometry from render surfaces and repackages finished collision models as trace
// models. LoadModel looks among the loaded models, then in the two kinds of collision file, and
// only then asks LoadModelFromRenderModel, which has ConvertRenderModel choose surfaces and feed
// their triangles to PolygonFromWinding. A standalone model then gets its node tree and is
// finalized before it joins the shared model list, while geometry added to a target is left for
// the caller to finish. Both trace model builders start with LoadModel and walk the node tree
// through GatherTrmPolygons, using the main query's check cache. Build state has to be allocated
// before conversion and the check cache grown to the model before a walk.
extern kyCVar cm_showConversionWarnings;
extern kyCVar cm_storeCollisionModelStats;
extern kyCVar cm_writeCompiledCollisionModels;
extern kyCVar cm_loadRenderModels;
int CM_CollisionContents(const kyMaterial* material);

namespace {

// Surface bits of the material keywords "collision" and "nonsolid".
constexpr int SURFACE_COLLISION = 0x4;
constexpr int SURFACE_NONSOLID = 0x200;

// Compares the extension without regard to case, so "crate.LWO" passes while a name without an
// extension is refused before the render model manager is asked for it.
bool ConvertibleName(const char* name) {
  kyStr extension;
  kyStr(name).ExtractFileExtension(extension);
  return extension.CompareNoCase("ase") == 0 || extension.CompareNoCase("lwo") == 0 ||
         extension.CompareNoCase("obj") == 0;
}

// One surface with a surface type map is enough to make the whole model carry texture coordinates,
// because the result is stored in buildTexCoords for the entire build.
bool HasSurfaceTypeMap(const kyRenderModel* model) {
  for (int i = 0; i < model->NumSurfaces(); i++) {
    const kyMaterial* m = model->Surface(i)->material;
    if (m && (m->GetSurfaceTypeMap() || m->surfaceTypeMap)) return true;
  }
  return false;
}

// Replaces an array with a larger one and frees the old block, so pointers into the old array are
// dead afterwards. Elements are moved by memcpy, which limits T to plain data, and newCount must
// not be below oldCount. Entries past oldCount start out zeroed.
template <typename T>
T* Grow(T* old, int oldCount, int newCount) {
  T* fresh = static_cast<T*>(Mem_ClearedAlloc(newCount * static_cast<int>(sizeof(T))));
  if (old && oldCount > 0) std::memcpy(static_cast<void*>(fresh), old, sizeof(T) * static_cast<size_t>(oldCount));
  Mem_Free(old);
  return fresh;
}

}  // namespace

// ---- render models ----

void kyCollisionModelManagerLocal::ConvertRenderModel(kyCollisionModelLocal* model, const kyRenderModel* renderModel,
                                                      const kyMat3& axis, const kyVec3& origin, bool standalone,
                                                      int contentsAdd, int contentsRemove) {
  // Works in two passes: it first settles which surfaces to use and with which material, then
  // reserves room and emits triangles. The materials live in a local copy, so a remap rule never
  // changes the render model itself.
  const int numSurfaces = renderModel->NumSurfaces();
  std::vector<bool> use(static_cast<size_t>(numSurfaces), false);
  std::vector<const kyMaterial*> materials(static_cast<size_t>(numSurfaces), nullptr);
  for (int i = 0; i < numSurfaces; i++) {
    const kyMaterial* m = renderModel->Surface(i)->material;
    materials[static_cast<size_t>(i)] = m;
    if (m && m->GetState() == DS_DEFAULTED) {
      common->Warning("kyCollisionModelManagerLocal::ConvertRenderModel Defaulted material '%s' on '%s'",
                      m->GetName(), model->name.c_str());
    }
  }
  // The rules are looked up by model name without extension, so "models/crate.lwo" uses the
  // declaration "models/crate".
  kyStr exportName = renderModel->Name();
  exportName.StripFileExtension();
  const zuDeclModelExport* rules =
      declManager ? dynamic_cast<const zuDeclModelExport*>(
                        declManager->FindType(declManager->GetDeclTypeHandles().modelExport, exportName.c_str(), true))
                  : nullptr;
  // Without rules the MODE_BROX selection applies.
  const int mode = rules ? rules->mode : zuDeclModelExport::MODE_BROX;
  auto solid = [&](int i) { return CM_CollisionContents(materials[static_cast<size_t>(i)]) != 0; };
  auto surfaceFlags = [&](int i) { return CM_MaterialSurfaceFlags(materials[static_cast<size_t>(i)]); };
  // In this mode a single solid surface flagged SURFACE_COLLISION switches selection to flagged
  // surfaces only. With three solid surfaces of which one is flagged, just that one is used; with
  // none flagged, all three are.
  if (mode == zuDeclModelExport::MODE_BROX) {
    bool anyCollision = false;
    for (int i = 0; i < numSurfaces; i++) anyCollision |= solid(i) && (surfaceFlags(i) & SURFACE_COLLISION) != 0;
    for (int i = 0; i < numSurfaces; i++) {
      use[static_cast<size_t>(i)] = solid(i) && (!anyCollision || (surfaceFlags(i) & SURFACE_COLLISION) != 0);
    }
  } else {
    for (int i = 0; i < numSurfaces; i++) use[static_cast<size_t>(i)] = solid(i) && !(surfaceFlags(i) & SURFACE_NONSOLID);
  }
  // Entries run in order after the default choice, so a later entry overrides an earlier one for
  // the same surface. A remap does not revisit solidity, which was already decided from the
  // original material.
  if (rules) {
    for (int r = 0; r < rules->entries.Num(); r++) {
      const zuDeclModelExport::entry_t& rule = rules->entries[r];
      for (int i = 0; i < numSurfaces; i++) {
        // A negative surfaceIndex matches by material, otherwise the index must be equal. The
        // comparison uses the surface's own material and not the remapped copy, so an earlier
        // remap cannot change which later entries match.
        const bool applies = rule.surfaceIndex < 0
                                 ? (rule.material && rule.material == static_cast<const kyDecl*>(renderModel->Surface(i)->material))
                                 : rule.surfaceIndex == i;
        if (!applies) continue;
        if (rule.solidity == zuDeclModelExport::SOLID) use[static_cast<size_t>(i)] = true;
        if (rule.solidity == zuDeclModelExport::NONSOLID) use[static_cast<size_t>(i)] = false;
        if (rule.remapMaterial) materials[static_cast<size_t>(i)] = dynamic_cast<const kyMaterial*>(rule.remapMaterial);
      }
    }
  }
  // The counts must skip the same surfaces as the emitting loop below, since the array sizes rest
  // on them.
  int numVerts = 0, numIndexes = 0;
  for (int i = 0; i < numSurfaces; i++) {
    const triSurface_t* tri = renderModel->Surface(i)->geometry;
    if (!use[static_cast<size_t>(i)] || !tri) continue;
    numVerts += tri->numVerts;
    numIndexes += tri->numIndexes;
  }
  // Leaves before any array or counter of the model is touched, so a target model stays as it was.
  if (numVerts == 0 || numIndexes == 0) {
    common->DPrintf("Skipping model '%s', no collision geometry\n", renderModel->Name());
    return;
  }
  AllocBuildState();
  // Reserves for the worst case in which no vertex is shared and every index brings its own edge.
  // Two triangles forming a quad reserve 6 edges although 5 would do.
  const int vertexCapacity = model->maxVertices + numVerts;
  model->vertices = Grow(model->vertices, model->numVertices, vertexCapacity);
  // There are two values per vertex, hence the doubled counts. When the array does not exist yet,
  // an old count of 0 makes Grow return a cleared one, so earlier vertices get zero coordinates.
  if (model->vertexTexCoords || buildTexCoords) {
    model->vertexTexCoords = Grow(model->vertexTexCoords, model->vertexTexCoords ? model->numVertices * 2 : 0,
                                  vertexCapacity * 2);
  }
  model->maxVertices = vertexCapacity;
  const int edgeCapacity = model->maxEdges + numIndexes;
  model->edges = Grow(model->edges, model->numEdges, edgeCapacity);
  if (model->wideEdgeVertices) {
    model->wideEdgeVertices = Grow(model->wideEdgeVertices, model->numEdges * 2, edgeCapacity * 2);
  }
  model->maxEdges = edgeCapacity;
  vertexHash->ResizeIndex(vertexCapacity);
  edgeHash->ResizeIndex(edgeCapacity);
  GrowCheckCache(mainQuery->checkCache, *model);
  // Only a standalone model resets the hashes; for a target they are left as they stand. The
  // untransformed render bounds are correct here because standalone conversion is called with the
  // identity axis and a zero origin.
  if (standalone) ResetBuildHashes(renderModel->Bounds());
  for (int i = 0; i < numSurfaces; i++) {
    const triSurface_t* tri = renderModel->Surface(i)->geometry;
    if (!use[static_cast<size_t>(i)] || !tri) continue;
    // A model of its own numbers its polygons by surface, so its surfaces can become the pieces of
    // a compound trace model; inside a map entity they take the entity's running number.
    if (standalone) buildPrimitiveNum = model->primitiveCount;
    // Takes whole triangles only: with 7 indexes, k is 0 and then 3, and the last index is
    // ignored.
    for (int k = 0; k + 2 < tri->numIndexes; k += 3) {
      kyFixedWinding w;
      // The corners are added in reverse order. Reversal flips the winding's normal, so the plane
      // is negated below to get back the one that the original index order gives.
      for (int c = 2; c >= 0; c--) {
        const int index = tri->indexes[k + c];
        // An index outside the vertex array ends the corner loop early, and the point count check
        // below then drops the triangle.
        if (index >= tri->numVerts) break;
        const kyDrawVert& v = tri->verts[index];
        const kyVec3 p = origin + axis[0] * v.position.x + axis[1] * v.position.y + axis[2] * v.position.z;
        w.AddPoint(kyVec5(p.x, p.y, p.z, v.GetTexCoordS(), v.GetTexCoordT()));
      }
      if (w.GetNumPoints() != 3) continue;
      const kyPlane plane = -w.GetPlane();
      PolygonFromWinding(model, w, plane, materials[static_cast<size_t>(i)], contentsAdd, contentsRemove,
                         model->primitiveCount);
    }
    // Advances once per used surface and not per triangle. Skipped surfaces take no number, so
    // primitives stay consecutive.
    model->primitiveCount++;
  }
}

// With a target, the geometry is added to that model and it is returned even if nothing was
// convertible. Without one, a new model is built and registered with a reference count of 0, so
// the caller must count its own reference. Returns null for an unsuitable extension, an absent
// render model or a model that FinalizeModel does not keep.
kyCollisionModelLocal* kyCollisionModelManagerLocal::LoadModelFromRenderModel(const char* name, int contentsAdd,
                                                                              int contentsRemove,
                                                                              kyCollisionModelLocal* target,
                                                                              const kyMat3& axis, const kyVec3& origin,
                                                                              bool write) {
  if (!ConvertibleName(name) || !renderModelManager) return nullptr;
  const kyRenderModel* renderModel = renderModelManager->CheckModel(name);
  if (!renderModel) return nullptr;
  // The name is recorded once, before conversion, so it stays listed even if the model is later
  // dropped.
  if (cm_storeCollisionModelStats.GetBool()) {
    bool known = false;
    for (const kyStr& converted : convertedModelNames) known |= converted.Compare(name) == 0;
    if (!known) convertedModelNames.Append(kyStr(name));
  }
  kyCollisionModelLocal* model = target;
  if (target) {
    ConvertRenderModel(target, renderModel, axis, origin, false, contentsAdd, contentsRemove);
    target->isConvex = false;
  } else {
    AllocBuildState();
    // Must be set before ConvertRenderModel, which reads it to decide whether to allocate texture
    // coordinates.
    buildTexCoords = HasSurfaceTypeMap(renderModel);
    model = NewBuildModel(name, 1, 1);
    model->refCount = 0;
    ConvertRenderModel(model, renderModel, mat3_identity, vec3_zero, true, contentsAdd, contentsRemove);
    BuildNodeTree(model, model->node);
    model->isConvex = false;
    GrowCheckCache(mainQuery->checkCache, *model);
    const bool kept = FinalizeModel(model);
    FreeBuildState();
    // A rejected model has not been appended to the list yet, so it can be deleted here without
    // leaving a stale entry behind.
    if (!kept) {
      model->Clear();
      delete model;
      return nullptr;
    }
    models.Append(model);
    if (write) WriteCollisionModelToFile_Binary(kyStr::FormatTemp("generated/cm/%s", name), model);
  }
  common->DPrintf("loaded collision model %s\n", name);
  return model;
}

// Each successful return adds exactly one reference, whichever source supplied the model.
// TrmFromModel shows the other half, handing its reference back with FreeModel once the data is
// copied.
kyCollisionModel* kyCollisionModelManagerLocal::LoadModel(const char* mapName, const char* modelName) {
  kyStr name;
  BuildModelName(name, mapName, modelName);
  if (kyCollisionModelLocal* model = FindModel(name.c_str())) {
    model->refCount++;
    return model;
  }
  // A file that loads does not prove that it holds the requested model, so the list is searched
  // again. If the name is still absent, a warning is printed and the render model is tried.
  if (LoadCollisionModelFile_Binary(name.c_str()) || LoadCollisionModelFile(name.c_str())) {
    if (kyCollisionModelLocal* model = FindModel(name.c_str())) {
      model->refCount++;
      return model;
    }
    common->Warning("kyCollisionModelManagerLocal::LoadModel: collision file for '%s' contains different model",
                    name.c_str());
  }
  if (!cm_loadRenderModels.GetBool()) return nullptr;
  kyCollisionModelLocal* model = LoadModelFromRenderModel(name.c_str(), 0, 0, nullptr, mat3_identity, vec3_zero,
                                                          cm_writeCompiledCollisionModels.GetBool());
  if (model) model->refCount++;
  return model;
}

// ---- trace models ----

bool kyCollisionModelManagerLocal::TrmFromModel(const char* mapName, const char* modelName, kyTraceModel& trm) {
  kyCollisionModel* found = LoadModel(mapName, modelName);
  if (!found) {
    common->Warning("kyCollisionModelManagerLocal::TrmFromModel: model %s not found.", modelName);
    return false;
  }
  kyCollisionModelLocal* model = static_cast<kyCollisionModelLocal*>(found);
  const bool warn = cm_showConversionWarnings.GetBool();
  // Shared failure exit: it reports while the model is still held, since the message needs its
  // name, and then releases it. Warnings depend on cm_showConversionWarnings, but the release does
  // not. The caller's trm may be partly overwritten by then.
  auto fail = [&](const char* format, bool stats) {
    if (warn) {
      common->Warning(format, model->name.c_str());
      if (stats) PrintModelStats(*model);
    }
    FreeModel(model);
    return false;
  };
  if (model->numVertices > MAX_TRACEMODEL_VERTS) {
    return fail("kyCollisionModelManagerLocal::TrmFromModel: model %s has too many vertices.", true);
  }
  // Edge 0 is a placeholder, because polygons refer to edges by signed number and 0 has no sign. A
  // model may therefore have one entry more than the trace model's edge limit.
  if (model->numEdges > MAX_TRACEMODEL_EDGES + 1) {
    return fail("kyCollisionModelManagerLocal::TrmFromModel: model %s has too many edges.", true);
  }
  trm.type = TRM_CUSTOM;
  trm.numVerts = 0;
  trm.numEdges = 1;
  trm.numPolys = 0;
  trm.bounds.Clear();
  if (!mainQuery) Init();
  GrowCheckCache(mainQuery->checkCache, *model);
  NextCheckCount(mainQuery->checkCache);
  if (!GatherTrmPolygons(trm, model, model->node, -1)) {
    return fail("kyCollisionModelManagerLocal::TrmFromModel: model %s has too many polygons.", true);
  }
  if (model->numVertices < 4) {
    return fail("kyCollisionModelManagerLocal::TrmFromModel: model %s has less than 4 vertices.", false);
  }
  // Vertices and edges keep their model numbers, so the edge numbers gathered into the polygons
  // stay valid without remapping. CompoundTrmFromModel has to renumber because it takes only part
  // of a model.
  for (int i = 0; i < model->numVertices; i++) {
    trm.verts[i] = model->vertices[i];
    trm.bounds.AddPoint(trm.verts[i]);
  }
  trm.numVerts = model->numVertices;
  for (int i = 0; i < model->numEdges; i++) {
    trm.edges[i].v[0] = model->edges[i].vertexNum[0];
    trm.edges[i].v[1] = model->edges[i].vertexNum[1];
  }
  // The count leaves out placeholder edge 0: 13 model entries give 12 edges, numbered 1 to 12.
  trm.numEdges = model->numEdges - 1;
  if (!trm.IsClosedSurface()) {
    return fail("kyCollisionModelManagerLocal::TrmFromModel: model %s has dangling edges, the model has to be an "
                "enclosed hull.",
                true);
  }
  trm.offset = trm.bounds.GetCenter();
  trm.GenerateEdgeNormals();
  trm.TestConvexity();
  trm.ClearUnused();
  FreeModel(model);
  return true;
}

// Makes one trace model per primitive number and returns how many were written to trms, at most
// maxTrms. Each piece gets its own compact edge and vertex numbering, translated through the two
// slot tables.
int kyCollisionModelManagerLocal::CompoundTrmFromModel(const char* mapName, const char* modelName, kyTraceModel* trms,
                                                       int maxTrms) {
  kyCollisionModel* found = LoadModel(mapName, modelName);
  if (!found) {
    common->Warning("kyCollisionModelManagerLocal::CompoundTrmFromModel: model %s not found.", modelName);
    return 0;
  }
  kyCollisionModelLocal* model = static_cast<kyCollisionModelLocal*>(found);
  if (maxTrms < 1 || model->primitiveCount < 1) return 0;
  if (!mainQuery) Init();
  auto stop = [&](const char* format) {
    common->Warning(format, model->name.c_str());
    PrintModelStats(*model);
  };
  int built = 0;
  std::vector<int> edgeSlot(static_cast<size_t>(model->numEdges), 0);
  std::vector<int> vertexSlot(static_cast<size_t>(model->numVertices), -1);
  for (int p = 0; p < model->primitiveCount && built < maxTrms; p++) {
    kyTraceModel& trm = trms[built];
    trm.type = TRM_CUSTOM;
    trm.numVerts = 0;
    trm.numEdges = 1;
    trm.numPolys = 0;
    trm.bounds.Clear();
    GrowCheckCache(mainQuery->checkCache, *model);
    NextCheckCount(mainQuery->checkCache);
    if (!GatherTrmPolygons(trm, model, model->node, p)) {
      stop("kyCollisionModelManagerLocal::CompoundTrmFromModel: model %s has a primitive with too many polygons.");
      return built;
    }
    // A primitive without polygons does not advance built, so the next one reuses the same output
    // entry and the results have no gaps.
    if (trm.numPolys == 0) continue;
    // The edge table is used in two steps: 1 first marks an edge as used, then the mark is
    // replaced by its new number. Numbering starts at 1, which keeps 0 free to mean unused.
    std::fill(edgeSlot.begin(), edgeSlot.end(), 0);
    for (int k = 0; k < trm.numPolys; k++) {
      for (int i = 0; i < trm.polys[k].numEdges; i++) edgeSlot[static_cast<size_t>(std::abs(trm.polys[k].edges[i]))] = 1;
    }
    int slots = 1;
    for (int e = 1; e < model->numEdges; e++) {
      if (!edgeSlot[static_cast<size_t>(e)]) continue;
      if (slots >= MAX_TRACEMODEL_EDGES + 1) {
        stop("kyCollisionModelManagerLocal::CompoundTrmFromModel: model %s has a primitive with too many edges.");
        return built;
      }
      // These are still model vertex numbers; they are translated once the vertices have been
      // given slots.
      trm.edges[slots].v[0] = model->edges[e].vertexNum[0];
      trm.edges[slots].v[1] = model->edges[e].vertexNum[1];
      edgeSlot[static_cast<size_t>(e)] = slots++;
    }
    trm.numEdges = slots - 1;
    for (int k = 0; k < trm.numPolys; k++) {
      for (int i = 0; i < trm.polys[k].numEdges; i++) {
        const int e = trm.polys[k].edges[i];
        // The sign carries the edge's direction and must survive renumbering. If model edges 5, 9
        // and 12 become 1, 2 and 3, a polygon's -9 turns into -2.
        trm.polys[k].edges[i] = e < 0 ? -edgeSlot[static_cast<size_t>(-e)] : edgeSlot[static_cast<size_t>(e)];
      }
    }
    // Here -1 means unused, because 0 is a valid vertex number. Vertices reached by the piece's
    // edges are marked 0 and then numbered in model order.
    std::fill(vertexSlot.begin(), vertexSlot.end(), -1);
    for (int s = 1; s < slots; s++) {
      vertexSlot[static_cast<size_t>(trm.edges[s].v[0])] = 0;
      vertexSlot[static_cast<size_t>(trm.edges[s].v[1])] = 0;
    }
    for (int v = 0; v < model->numVertices; v++) {
      if (vertexSlot[static_cast<size_t>(v)] < 0) continue;
      if (trm.numVerts >= MAX_TRACEMODEL_VERTS) {
        stop("kyCollisionModelManagerLocal::CompoundTrmFromModel: model %s has a primitive with too many vertices.");
        return built;
      }
      vertexSlot[static_cast<size_t>(v)] = trm.numVerts;
      trm.verts[trm.numVerts++] = model->vertices[v];
    }
    for (int s = 1; s < slots; s++) {
      trm.edges[s].v[0] = vertexSlot[static_cast<size_t>(trm.edges[s].v[0])];
      trm.edges[s].v[1] = vertexSlot[static_cast<size_t>(trm.edges[s].v[1])];
    }
    // An open piece rejects the whole compound and returns 0, unlike the limit checks above, which
    // return the pieces finished so far.
    if (!trm.IsClosedSurface()) {
      stop("kyCollisionModelManagerLocal::CompoundTrmFromModel: model %s has a primitive with dangling edges, the "
           "primitives have to be an enclosed hulls.");
      return 0;
    }
    // Bounds come from this piece's vertices alone and must be complete before the offset is taken
    // from their center.
    for (int v = 0; v < trm.numVerts; v++) trm.bounds.AddPoint(trm.verts[v]);
    trm.offset = trm.bounds.GetCenter();
    trm.GenerateEdgeNormals();
    trm.TestConvexity();
    trm.ClearUnused();
    built++;
  }
  return built;
}
