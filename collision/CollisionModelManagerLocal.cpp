// The collision model manager: model registry with shared, counted models, models made from trace
// models, the query threads and their records, listings and the model naming rule.
#include "collision/CollisionModelManagerLocal.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

#include "collision/CollisionQuery.h"
#include "corelib/host/CVar.h"
#include "corelib/host/Common.h"
#include "corelib/memory/Heap.h"
#include "framework/decls/DeclManager.h"
#include "renderer/Material.h"

// Keeps two lists of collision models, shared ones that are counted and trace-model ones that live
// until FreeModel, and a query record for each registered thread. A thread reaches its record
// through a thread-local table keyed by the manager's serial, which yields an index into
// threadQueries; index 1 uses the main record and higher indexes have records of their own.
// ModelFromTrm builds a one-node model from a trace model, while FreeModel, PurgeModels and
// ClearModels release models under different conditions. A thread must register before it queries.
// The listings add models into a scratch model to print totals.
kyCVar cm_showConversionWarnings("cm_showConversionWarnings", "0", CVF_BOOL,
                                 "sets whether to show warnings when converting models to trace models");
kyCVar cm_storeCollisionModelStats(
    "cm_storeCollisionModelStats", "0", CVF_BOOL,
    "any models converted will be stored for output later using the command dumpCollisionModelStats");
kyCVar cm_writeCompiledCollisionModels("cm_writeCompiledCollisionModels", "0", CVF_BOOL,
                                       "write out cm files for any render models converted to collision models");
kyCVar cm_loadRenderModels("cm_loadRenderModels", "1", CVF_BOOL,
                           "allow loading of render models for collision at run time");
kyCVar cm_showCompiledModelstats("cm_showCompiledModelstats", "0", CVF_BOOL,
                                 "show stats for all compiled collision models");

kyCollisionModelManagerLocal collisionModelManagerLocal;
kyCollisionModelManager* collisionModelManager = &collisionModelManagerLocal;

namespace {

// The calling thread's index in each manager it is registered with. A thread may query several
// managers (a tool's world beside a game's): an index into one manager's records means nothing in
// another's, so each registration is keyed by the manager's serial, which no later manager takes
// even at the same address.
constexpr int CM_MAX_MANAGERS_PER_THREAD = 8;
struct threadRegistration_t {
  uint64_t manager;  // 0 = a free slot
  int index;
};
// Only the owning thread reads or writes its slots, so they need no lock. They start zeroed, which
// makes every slot free.
thread_local threadRegistration_t threadRegistrations[CM_MAX_MANAGERS_PER_THREAD] = {};
// Starts at 1 because 0 marks a free slot.
std::atomic<uint64_t> nextManagerSerial{1};

// Also finds a free slot when asked for serial 0. The pointer goes into the thread's own table, so
// the caller can fill or clear the slot through it.
threadRegistration_t* FindRegistration(uint64_t manager) {
  for (threadRegistration_t& r : threadRegistrations) {
    if (r.manager == manager) return &r;
  }
  return nullptr;
}

// The serials of the managers alive now. A manager destroyed on another thread cannot clear this
// thread's slot for it, so a thread whose slots are full frees those of dead managers before it
// refuses a registration; without that a long-lived worker runs out after a few managers. Made on
// first use: the engine's manager is a static object constructed before this file's other statics.
struct liveManagers_t {
  std::mutex lock;
  std::vector<uint64_t> serials;
};
// A manager's constructor calls this, so for a static manager the list is complete before the
// manager is and is destroyed after it. The manager's destructor can therefore still remove its
// serial.
liveManagers_t& LiveManagers() {
  static liveManagers_t live;
  return live;
}

void AddLiveManager(uint64_t manager) {
  liveManagers_t& live = LiveManagers();
  std::lock_guard<std::mutex> hold(live.lock);
  live.serials.push_back(manager);
}

void RemoveLiveManager(uint64_t manager) {
  liveManagers_t& live = LiveManagers();
  std::lock_guard<std::mutex> hold(live.lock);
  live.serials.erase(std::remove(live.serials.begin(), live.serials.end(), manager), live.serials.end());
}

// Clears slots of the calling thread only. The lock keeps the list still during the scan, and a
// slot whose manager is still listed is left alone.
void FreeDeadRegistrations() {
  liveManagers_t& live = LiveManagers();
  std::lock_guard<std::mutex> hold(live.lock);
  for (threadRegistration_t& r : threadRegistrations) {
    if (r.manager != 0 && std::find(live.serials.begin(), live.serials.end(), r.manager) == live.serials.end()) {
      r = threadRegistration_t{};
    }
  }
}

// The record is raw zeroed memory and no constructor runs, so it must be given back with
// Mem_FreeAligned, after FreeCheckCache has released its cache.
collisionQuery_t* AllocQuery() {
  collisionQuery_t* query = static_cast<collisionQuery_t*>(Mem_AllocAligned(sizeof(collisionQuery_t), alignof(collisionQuery_t)));
  std::memset(static_cast<void*>(query), 0, sizeof(collisionQuery_t));
  return query;
}

void FreeModelObject(kyCollisionModelLocal* model) {
  model->Clear();
  delete model;
}

// Mins rounded down, maxs rounded up.
kyBoundsShort ToShortBounds(const kyBounds& bounds) {
  // Rounding outward keeps the short box around the float box: a span from -3.2 to 3.2 becomes -4
  // to 4. The rounded values must fit 16 bits, -32768 to 32767.
  kyBoundsShort out;
  for (int axis = 0; axis < 3; axis++) {
    out.b[0][axis] = static_cast<int16_t>(std::floor(bounds[0][axis]));
    out.b[1][axis] = static_cast<int16_t>(std::ceil(bounds[1][axis]));
  }
  return out;
}

// Null when there is no declaration manager yet or when the declaration found is not a material;
// ModelFromTrm goes on with whatever comes back.
const kyMaterial* FindTraceModelMaterial() {
  if (!declManager) return nullptr;
  kyDecl* decl = declManager->FindType(declManager->GetDeclTypeHandles().material, "_tracemodel", false);
  return dynamic_cast<const kyMaterial*>(decl);
}

}  // namespace

// The query table starts all null and unused. No record is allocated here, as this may run during
// static construction; Init or RegisterThread does that.
kyCollisionModelManagerLocal::kyCollisionModelManagerLocal()
    : models(16), traceModels(16), convertedModelNames(1), numThreads(0), mainQuery(nullptr), threadQueries(), threadUsed(),
      buildPrimitiveNum(0), buildTexCoords(false), vertexHash(nullptr), edgeHash(nullptr), chopLists(nullptr),
      hashOrigin(0.0f, 0.0f, 0.0f), texCoordEpsilon(0.001f), materialCache(16), drawColor(1.0f, 0.0f, 0.0f, 0.5f),
      drawMask(-1) {
  serial = nextManagerSerial.fetch_add(1);
  AddLiveManager(serial);
  buildBounds.Clear();
}

kyCollisionModelManagerLocal::~kyCollisionModelManagerLocal() {
  // The destroying thread's registration goes with the manager; another thread's stays in its
  // own slot, which no later manager's serial matches, until that thread's slots fill and it
  // frees the slots of dead managers.
  if (threadRegistration_t* r = FindRegistration(serial)) *r = threadRegistration_t{};
  // From here on, other threads that run out of slots may reclaim the ones they hold for this
  // manager.
  RemoveLiveManager(serial);
  FreeBuildState();
  for (kyCollisionModelLocal* model : models) FreeModelObject(model);
  for (kyCollisionModelLocal* model : traceModels) FreeModelObject(model);
  // Starts at 2 because entry 1 is the main record under another pointer. It is released once,
  // below; starting at 1 would free it twice.
  for (int i = 2; i < CM_MAX_THREADS; i++) {
    if (threadQueries[i]) {
      FreeCheckCache(threadQueries[i]->checkCache);
      Mem_FreeAligned(threadQueries[i]);
    }
  }
  if (mainQuery) {
    FreeCheckCache(mainQuery->checkCache);
    Mem_FreeAligned(mainQuery);
  }
}

// A main record made by an earlier registration is kept, since threadQueries[1] already points at
// it.
void kyCollisionModelManagerLocal::Init() {
  ClearModels();
  if (!mainQuery) mainQuery = AllocQuery();
}

void kyCollisionModelManagerLocal::Shutdown() {
  convertedModelNames.Clear();
  ClearModels();
  if (mainQuery) {
    FreeCheckCache(mainQuery->checkCache);
    Mem_FreeAligned(mainQuery);
    mainQuery = nullptr;
    // This entry points at the record just freed, so it has to be cleared along with mainQuery.
    threadQueries[1] = nullptr;
  }
}

// Frees shared models whatever their refCount, so every pointer still held to one is dead
// afterwards.
void kyCollisionModelManagerLocal::ClearModels() {
  for (kyCollisionModelLocal* model : models) FreeModelObject(model);
  models.Clear();
  buildBounds.Clear();
  buildPrimitiveNum = 0;
  buildTexCoords = false;
  FreeProcNodes();
  FreeBuildState();
}

// ---- threads ----

// Registrations may come in any order and at once: under the lock each thread takes the lowest
// free index, so no two threads share a record whatever order they unregister in.
void kyCollisionModelManagerLocal::RegisterThread() {
  // Registering again does nothing. The check can come before the lock because it looks only at
  // the calling thread's own slots.
  if (GetThreadIndex() != 0) return;
  std::lock_guard<std::mutex> hold(threadLock);
  // Index 0 means not registered, so the search starts at 1. With 1 and 3 taken the thread gets 2;
  // with 1 to 15 taken the search ends at 16 and is refused below.
  int index = 1;
  while (index < CM_MAX_THREADS && threadUsed[index]) index++;
  // Both the slot and the index are settled before anything is allocated or marked, so a refusal
  // has nothing to undo.
  threadRegistration_t* slot = FindRegistration(0);
  if (!slot) {
    FreeDeadRegistrations();
    slot = FindRegistration(0);
  }
  if (!slot) {
    common->Warning("kyCollisionModelManagerLocal::RegisterThread: the thread is registered with %d managers "
                    "already; it is not registered",
                    CM_MAX_MANAGERS_PER_THREAD);
    return;
  }
  if (index >= CM_MAX_THREADS) {
    common->Warning("kyCollisionModelManagerLocal::RegisterThread: more than %d query threads; the thread is not "
                    "registered",
                    CM_MAX_THREADS - 1);
    return;
  }
  if (index == 1) {
    // A registration before Init still gets a record to query with.
    if (!mainQuery) mainQuery = AllocQuery();
    threadQueries[1] = mainQuery;
  } else {
    // Every index above 1 gets a record of its own, so threads can query at once without sharing
    // check stamps.
    collisionQuery_t* query = AllocQuery();
    // Only the main record's capacities are read: its owner may be querying, and it grows them
    // under this lock.
    collisionCheckCache_t sizes{};
    // Without a main record the capacities stay zero.
    if (mainQuery) {
      sizes.vertexCapacity = mainQuery->checkCache.vertexCapacity;
      sizes.edgeCapacity = mainQuery->checkCache.edgeCapacity;
      sizes.polygonCapacity = mainQuery->checkCache.polygonCapacity;
      sizes.brushCapacity = mainQuery->checkCache.brushCapacity;
    }
    CreateThreadCheckCache(query->checkCache, sizes);
    threadQueries[index] = query;
  }
  // The index is marked used only once its record is in place, and still under the lock, so the
  // next thread to register sees both.
  threadUsed[index] = true;
  numThreads++;
  *slot = threadRegistration_t{serial, index};
}

// Works on the calling thread's own registration, so a thread cannot unregister another. An
// unregistered thread changes nothing.
void kyCollisionModelManagerLocal::UnregisterThread() {
  const int index = GetThreadIndex();
  if (index == 0) return;
  std::lock_guard<std::mutex> hold(threadLock);
  // Index 1 borrows the main record, which stays with the manager for the next thread that gets
  // that index. Other records end with the registration.
  if (index != 1 && threadQueries[index]) {
    FreeCheckCache(threadQueries[index]->checkCache);
    Mem_FreeAligned(threadQueries[index]);
    threadQueries[index] = nullptr;
  }
  threadUsed[index] = false;
  numThreads--;
  *FindRegistration(serial) = threadRegistration_t{};
}

int kyCollisionModelManagerLocal::GetThreadIndex() const {
  const threadRegistration_t* r = FindRegistration(serial);
  return r ? r->index : 0;
}

collisionQuery_t* kyCollisionModelManagerLocal::GetThreadQuery() const {
  // Every query asks it: the registration is looked up here rather than through the virtual
  // GetThreadIndex, whose call the compiler would guard with a check of the object's type.
  const threadRegistration_t* r = FindRegistration(serial);
  const int index = r ? r->index : 0;
  // Read without the lock: while the thread is registered, no other thread's registration touches
  // its entry. Shutdown and the destructor do free records, so they must not run beside queries.
  return index > 0 && index < CM_MAX_THREADS ? threadQueries[index] : nullptr;
}

// ---- models ----

void kyCollisionModelManagerLocal::BuildModelName(kyStr& out, const char* mapName, const char* modelName) {
  // ComparePathN returns 0 when the first 7 characters match as paths.
  if (kyStr::ComparePathN(modelName, "models/", 7) == 0) {
    out = modelName;
    return;
  }
  kyStr prefix = mapName ? mapName : "";
  // The extension goes before the comparison, since model names are built without it. For map
  // "maps/town.map" and model "door1" the prefix is "maps/town" and the result "maps/town/door1";
  // passing that result in again returns it unchanged.
  prefix.StripFileExtension();
  if (kyStr::ComparePathN(modelName, prefix.c_str(), prefix.Length()) == 0) {
    out = modelName;
    return;
  }
  out = prefix;
  out += "/";
  out += modelName;
}

// Searches the shared list only, so a trace model is never found by name.
kyCollisionModelLocal* kyCollisionModelManagerLocal::FindModel(const char* name) const {
  for (kyCollisionModelLocal* model : models) {
    if (model->name.CompareNoCase(name) == 0) return model;
  }
  return nullptr;
}

void kyCollisionModelManagerLocal::FreeModel(kyCollisionModel* model) {
  if (!model) return;
  kyCollisionModelLocal* local = static_cast<kyCollisionModelLocal*>(model);
  if (local->isTraceModel) {
    // The model leaves the list before it is deleted, or the destructor and the listings would
    // still reach it.
    const int index = traceModels.FindIndex(local);
    if (index >= 0) traceModels.RemoveIndex(index);
    FreeModelObject(local);
    return;
  }
  // Only the count drops here; the storage stays until PurgeModels or ClearModels.
  local->refCount--;
}

void kyCollisionModelManagerLocal::PurgeModels() {
  // The index advances only when a model is kept, because a removal puts another model at position
  // i that has to be looked at too.
  for (int i = 0; i < models.Num();) {
    if (models[i]->refCount <= 0) {
      FreeModelObject(models[i]);
      models.RemoveIndex(i);
    } else {
      i++;
    }
  }
}

// Copies the trace model's vertices, edges and polygons into arrays of the same numbering, and
// hangs every polygon on a single node. The model enters traceModels at once and the caller ends
// it with FreeModel.
kyCollisionModel* kyCollisionModelManagerLocal::ModelFromTrm(const char* mapName, const char* modelName,
                                                             const kyTraceModel& trm, bool convexBrush) {
  kyCollisionModelLocal* model = AllocModel();
  BuildModelName(model->name, mapName, modelName);
  model->isTraceModel = true;
  traceModels.Append(model);
  model->node = AllocNode(model, 1);
  model->node->planeType = -1;

  // An invalid or empty trace model still yields a model, with its node but no polygons, brush or
  // contents added.
  if (trm.type == TRM_INVALID || trm.numPolys == 0) return model;

  buildTexCoords = false;
  const kyMaterial* trmMaterial = FindTraceModelMaterial();

  model->maxVertices = MAX_TRACEMODEL_VERTS;
  model->numVertices = trm.numVerts;
  model->vertices = static_cast<kyVec3*>(Mem_ClearedAlloc(MAX_TRACEMODEL_VERTS * static_cast<int>(sizeof(kyVec3))));
  for (int i = 0; i < trm.numVerts; i++) model->vertices[i] = trm.verts[i];

  // One extra slot because edges are numbered from 1: polygons name them by signed number, the
  // sign giving the direction, and 0 has no sign. numEdges does not count slot 0.
  model->maxEdges = MAX_TRACEMODEL_EDGES + 1;
  model->numEdges = trm.numEdges;
  model->edges = static_cast<collisionEdge_t*>(
      Mem_ClearedAlloc((MAX_TRACEMODEL_EDGES + 1) * static_cast<int>(sizeof(collisionEdge_t))));
  for (int i = 1; i <= trm.numEdges; i++) {
    model->edges[i].vertexNum[0] = static_cast<uint16_t>(trm.edges[i].v[0]);
    model->edges[i].vertexNum[1] = static_cast<uint16_t>(trm.edges[i].v[1]);
    model->edges[i].normal = trm.edges[i].normal;
  }

  // Counts edge uses, not edges: a box has 12 edges, but its 6 polygons of 4 need 24 entries in
  // the pool.
  int totalEdges = 0;
  for (int i = 0; i < trm.numPolys; i++) totalEdges += trm.polys[i].numEdges;
  model->polygons = static_cast<collisionPolygon_t*>(
      Mem_AllocAligned(trm.numPolys * static_cast<int>(sizeof(collisionPolygon_t)), 64));
  model->maxPolygons = trm.numPolys;
  model->polygonEdges = static_cast<int16_t*>(Mem_AllocAligned(totalEdges * static_cast<int>(sizeof(int16_t)), 16));
  model->maxPolygonEdges = totalEdges;

  for (int i = 0; i < trm.numPolys; i++) {
    const traceModelPoly_t& source = trm.polys[i];
    collisionPolygon_t* polygon = AllocPolygon(model, source.numEdges);
    int16_t* edges = model->PolygonEdges(*polygon);
    // The cast keeps the sign, and with it the direction in which the polygon runs along the edge.
    for (int j = 0; j < source.numEdges; j++) edges[j] = static_cast<int16_t>(source.edges[j]);
    polygon->plane.SetNormal(source.normal);
    polygon->plane.SetDist(source.dist);
    polygon->bounds = ToShortBounds(source.bounds);
    const kyMaterial* material = trm.polyMaterials[i] ? trm.polyMaterials[i] : trmMaterial;
    polygon->material = CM_MaterialNumber(material);
    polygon->contents = CM_MaterialContents(material);
    // Every reference comes from one block of exactly the polygon count.
    collisionRef_t* ref = AllocPolygonRef(model, trm.numPolys);
    // Relies on AllocPolygon handing out polygon i on pass i, as the reference names the polygon
    // by its place in the array.
    ref->index = i;
    // Each reference goes to the head, so the node lists the polygons from last to first.
    ref->next = model->node->polygons;
    model->node->polygons = ref;
  }

  // A brush is the space behind all its planes, which matches the trace model only when that is
  // convex. Each polygon gives one plane.
  if (trm.isConvex && convexBrush) {
    collisionBrush_t* brush = AllocBrush(model, trm.numPolys);
    for (int i = 0; i < trm.numPolys; i++) {
      brush->planes[i].SetNormal(trm.polys[i].normal);
      brush->planes[i].SetDist(trm.polys[i].dist);
    }
    brush->bounds = ToShortBounds(trm.bounds);
    // All bits set, so the brush meets every nonzero content mask. The union below then makes the
    // whole model's contents -1 too.
    brush->contents = -1;
    brush->material = trmMaterial;
    collisionRef_t* ref = AllocBrushRef(model, 1);
    ref->index = 0;
    ref->next = model->node->brushes;
    model->node->brushes = ref;
  }

  model->bounds = trm.bounds;
  model->isConvex = trm.isConvex;
  for (int i = 0; i < model->numPolygons; i++) model->contents |= model->polygons[i].contents;
  for (int i = 0; i < model->numBrushes; i++) model->contents |= model->brushes[i].contents;
  model->ComputeUsedMemory();
  // Queries stamp vertices, edges, polygons and brushes by number in this cache, so it has to have
  // room for the new model's counts.
  if (mainQuery) GrowCheckCache(mainQuery->checkCache, *model);
  PackPolygonRefs(model);
  return model;
}

// ---- listings ----

void kyCollisionModelManagerLocal::PrintModelStats(const kyCollisionModelLocal& model) const {
  // Whole kilobytes, rounded down: 100 vertices of 12 bytes are 1200 bytes and print as 1 kB. The
  // product is unsigned, so a large count does not overflow a signed int.
  auto line = [](const char* format, int count, int bytesPerItem) {
    common->Printf(format, count, static_cast<int>((static_cast<unsigned>(count) * bytesPerItem) >> 10));
  };
  // The item sizes in these calls are literals, so they have to be changed by hand when a struct
  // changes size.
  line("%6i vertices (%i kB)\n", model.numVertices, 12);
  line("%6i edges (%i kB)\n", model.numEdges, 20);
  line("%6i polygons (%i kB)\n", model.numPolygons, 64);
  line("%6i polygon edges (%i kB)\n", model.numPolygonEdges, 2);
  line("%6i brushes (%i kB)\n", model.numBrushes, 32);
  line("%6i brush planes (%i kB)\n", model.numBrushPlanes, 16);
  line("%6i nodes (%i kB)\n", model.numNodes, 28);
  line("%6i polygon refs (%i kB)\n", model.numPolygonRefs, 8);
  line("%6i brush refs (%i kB)\n", model.numBrushRefs, 8);
  common->Printf("%6i internal edges\n", model.numInternalEdges);
  common->Printf("%6i sharp edges\n", model.numSharpEdges);
  common->Printf("%6i contained polygons removed\n", model.numRemovedPolygons);
  common->Printf("%6i polygons merged\n", model.numMergedPolygons);
  // Taken from the model's own usedMemory, not from adding up the lines above.
  common->Printf("%6i kB total memory used\n", model.usedMemory >> 10);
}

void kyCollisionModelManagerLocal::ListModels() {
  // A scratch model that only gathers sums and is never entered in either list.
  kyCollisionModelLocal totals;
  int traceMemory = 0;
  // Numbering restarts at 0 for each group, so only the numbers of the first, shared group are
  // valid for PrintModelInfo.
  auto list = [&](const kyList<kyCollisionModelLocal*>& group) {
    for (int i = 0; i < group.Num(); i++) {
      PrintModelStats(*group[i]);
      common->Printf("%4d: %5d kB   %s\n", i, group[i]->usedMemory >> 10, group[i]->name.c_str());
      totals.AddStats(*group[i]);
    }
  };
  list(models);
  list(traceModels);
  // Summed apart because totals already mixes both groups.
  for (const kyCollisionModelLocal* model : traceModels) traceMemory += model->usedMemory;
  PrintModelStats(totals);
  common->Printf("%4d kB in %d tracemodels\n", traceMemory >> 10, traceModels.Num());
  common->Printf("%4d kB in %d models\n", totals.usedMemory >> 10, models.Num() + traceModels.Num());
  // Covers the main record's cache only, not those of other threads, and prints 0 when there is no
  // main record.
  common->Printf("%4d kB in thread cache\n", mainQuery ? CM_CheckCacheStampBytes(mainQuery->checkCache) >> 10 : 0);
}

void kyCollisionModelManagerLocal::PrintModelInfo(int index) {
  if (index < 0) {
    kyCollisionModelLocal totals;
    for (kyCollisionModelLocal* model : models) totals.AddStats(*model);
    for (kyCollisionModelLocal* model : traceModels) totals.AddStats(*model);
    PrintModelStats(totals);
    common->Printf("%4d kB in thread cache\n", mainQuery ? CM_CheckCacheStampBytes(mainQuery->checkCache) >> 10 : 0);
    return;
  }
  // A single index reaches shared models only; trace models are counted just in the totals above.
  if (index >= models.Num()) {
    common->Printf("no collision model %d (%d models)\n", index, models.Num());
    return;
  }
  PrintModelStats(*models[index]);
}
