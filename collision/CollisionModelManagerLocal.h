// The collision model manager: the registry of shared and trace-model collision models, the
// per-thread query records, the storage operations the builders and readers use, and the sweeps.
#pragma once

#include <cstdint>
#include <mutex>

#include "collision/CollisionCompile.h"
#include "collision/CollisionModelLocal.h"
#include "collision/CollisionModelManager.h"
#include "corelib/containers/HashIndex.h"
#include "corelib/containers/List.h"
#include "corelib/geometry/Winding.h"
#include "corelib/text/Str.h"

struct collisionDraw_t;
struct collisionQuery_t;
struct queryPolygon_t;
struct querySweptEdges_t;
struct queryVertex_t;
class kyFile;
class kyLexer;
class kyPluecker;
class kyRenderModel;
struct collisionFileModels_t;

// The working lists of the chopping of one winding by the model's brushes.
constexpr int CM_MAX_CHOP_WINDINGS = 256;
struct collisionChopList_t {
  int numWindings;
  kyFixedWinding windings[CM_MAX_CHOP_WINDINGS];
  kyVec3 normal;
  kyBounds bounds;  // of the winding being chopped, expanded by 0.1
  kyVec3 origin;
  float radius;
  int contents;
  int primitiveNum;  // >= 0 for brush sides and surfaces, the negated patch number for patches
};

// Models other than a split world hold at most these many vertices and edges.
constexpr int CM_MAX_MODEL_VERTICES = 65535;
constexpr int CM_MAX_MODEL_EDGES = 32767;

// At most this many threads are registered at once (indexes 1 to 15).
constexpr int CM_MAX_THREADS = 16;

class kyCollisionModelManagerLocal : public kyCollisionModelManager {
public:
  kyCollisionModelManagerLocal();
  ~kyCollisionModelManagerLocal() override;

  void Init() override;
  void Shutdown() override;
  void RegisterThread() override;
  void UnregisterThread() override;
  int GetThreadIndex() const override;
  int GetNumThreads() const override { return numThreads; }

  void LoadMap(const char* mapName, bool forceReload) override;
  kyCollisionModel* LoadModel(const char* mapName, const char* modelName) override;
  void FreeModel(kyCollisionModel* model) override;
  void PurgeModels() override;
  kyCollisionModel* ModelFromTrm(const char* mapName, const char* modelName, const kyTraceModel& trm,
                                 bool convexBrush) override;
  bool TrmFromModel(const char* mapName, const char* modelName, kyTraceModel& trm) override;
  int CompoundTrmFromModel(const char* mapName, const char* modelName, kyTraceModel* trms, int maxTrms) override;
  void CompileMapCollision(const collisionCompileRequest_t& request) override;

  void Translation(trace_t* results, const kyVec3& start, const kyVec3& end, const kyTraceModel* trm,
                   const kyMat3& trmAxis, int contentMask, kyCollisionModel* model, const kyVec3& modelOrigin,
                   const kyMat3& modelAxis) override;
  void Rotation(trace_t* results, const kyVec3& start, const kyRotation& rotation, const kyTraceModel* trm,
                const kyMat3& trmAxis, int contentMask, kyCollisionModel* model, const kyVec3& modelOrigin,
                const kyMat3& modelAxis) override;
  int Contents(const kyVec3& start, const kyTraceModel* trm, const kyMat3& trmAxis, int contentMask,
               kyCollisionModel* model, const kyVec3& modelOrigin, const kyMat3& modelAxis) override;
  int Contacts(contactInfo_t* contacts, int maxContacts, const kyVec3& start, const kyVec3* dir, float depth,
               const kyTraceModel* trm, const kyMat3& trmAxis, int contentMask, kyCollisionModel* model,
               const kyVec3& modelOrigin, const kyMat3& modelAxis) override;

  void DebugOutput(const kyVec3& viewOrigin, const kyMat3& viewAxis) override;
  void DrawModel(kyCollisionModel* model, const kyVec3& modelOrigin, const kyMat3& modelAxis,
                 const kyVec3& viewOrigin, const kyMat3& viewAxis, float radius, int lifetime) override;
  void ListModels() override;
  void PrintModelInfo(int index) override;
  void BuildModelName(kyStr& out, const char* mapName, const char* modelName) override;
  void WriteCollisionStats() override;

  // Frees every shared model (not the trace models) and resets the build state.
  void ClearModels();

  // Contents bits from comma-separated names, read without regard to case; unknown names add
  // nothing and "none" stands for every bit.
  static int ContentsFromString(const char* text);
  // The names of the contents' bits joined by commas, in a static buffer the next call overwrites;
  // "" when no named bit is set. Not for concurrent callers.
  static const char* ContentsToString(int contents);
  // Every contents name, "none" first, ending in null: the value list of the drawing mask.
  static const char** ContentsNames();
  // The cached material at index; null with a warning outside the cache.
  const kyMaterial* GetMaterialFromCache(int index) const;
  // The first index holding the material, or -1.
  int FindMaterialInCache(const kyMaterial* material) const;
  // The materials binary collision files refer to by number; their reader fills and empties it.
  kyList<const kyMaterial*>& GetMaterialCache() { return materialCache; }
  // Render models converted while cm_storeCollisionModelStats is set; WriteCollisionStats loads,
  // releases and forgets them.
  kyList<kyStr>& ConvertedModelNames() { return convertedModelNames; }

  // The timed self-test of DebugOutput, while cm_testCollision is set: cm_testTimes translations
  // and rotations of the cm_testBox box against model cm_testModel, with their statistics printed.
  void RunCollisionTest(const kyVec3& viewOrigin);
  // The drawing helpers of DrawModel; the drawing stamps polygons and edges in the main record.
  void DebugDrawNode(const collisionDraw_t& draw, const collisionNode_t* node);
  void DebugDrawPolygon(const collisionDraw_t& draw, int polygonNum);
  void DebugDrawEdge(const collisionDraw_t& draw, int signedEdge);
  // Converts a render model (".ase", ".lwo", ".obj") into target, or into a new shared model when
  // target is null; null when the conversion is refused.
  kyCollisionModelLocal* LoadModelFromRenderModel(const char* name, int contentsAdd, int contentsRemove,
                                                  kyCollisionModelLocal* target, const kyMat3& axis,
                                                  const kyVec3& origin, bool write);
  // Enters a model a builder or reader made into the shared list (refCount unchanged).
  void AddModel(kyCollisionModelLocal* model) { models.Append(model); }
  // The first shared model whose name equals name ignoring ASCII case, or null.
  kyCollisionModelLocal* FindModel(const char* name) const;
  void PrintModelStats(const kyCollisionModelLocal& model) const;

  // Model storage, used by the builders and readers.
  kyCollisionModelLocal* AllocModel() const { return new kyCollisionModelLocal(); }
  // Every field back to the empty model's value without freeing anything; the name and
  // contentsEdits stay.
  void ResetModel(kyCollisionModelLocal* model) const { model->Reset(); }
  // Frees the model's storage, then resets it; the name and contentsEdits stay.
  void ClearModel(kyCollisionModelLocal* model) const { model->Clear(); }
  collisionPolygon_t* AllocPolygon(kyCollisionModelLocal* model, int numEdges) const;
  collisionBrush_t* AllocBrush(kyCollisionModelLocal* model, int numPlanes) const;
  collisionNode_t* AllocNode(kyCollisionModelLocal* model, int blockSize) const;
  collisionRef_t* AllocPolygonRef(kyCollisionModelLocal* model, int blockSize) const;
  collisionRef_t* AllocBrushRef(kyCollisionModelLocal* model, int blockSize) const;
  void AddPolygonRef(kyCollisionModelLocal* model, collisionNode_t* node, int polygonNum) const;
  void AddBrushRef(kyCollisionModelLocal* model, collisionNode_t* node, int brushNum) const;
  // The polygons' models hold their edge pools.
  void CopyPolygon(kyCollisionModelLocal* toModel, collisionPolygon_t* to, const kyCollisionModelLocal* fromModel,
                   const collisionPolygon_t* from) const;
  void CopyBrush(collisionBrush_t* to, const collisionBrush_t* from) const;
  void AddBrushCopy(kyCollisionModelLocal* model, const collisionBrush_t* brush) const;
  // The surface type at the contact point, filling colour (three floats) when given.
  const zuDeclSurfaceType* GetContactSurfaceType(const contactInfo_t& contact, const collisionPolygon_t* polygon,
                                                 float* colour) const;

  // Check-count caches.
  void CreateThreadCheckCache(collisionCheckCache_t& cache, const collisionCheckCache_t& mainCache) const;
  void GrowCheckCache(collisionCheckCache_t& cache, const kyCollisionModelLocal& model) const;
  void FreeCheckCache(collisionCheckCache_t& cache) const;
  void NextCheckCount(collisionCheckCache_t& cache) const;

  // The calling thread's query record; null for a thread that is not registered.
  collisionQuery_t* GetThreadQuery() const;

  // The node-tree walk every query uses (the model and movement come from the record).
  void SweepModel(collisionQuery_t* query) const;
  void SweepNode(collisionQuery_t* query, const collisionNode_t* node, float f1, float f2, const kyVec3& p1,
                 const kyVec3& p2) const;
  void TestNodePrimitives(collisionQuery_t* query, const collisionNode_t* node) const;
  // The translation tests of a node's packed polygons, in list order, until one ends the list.
  void TestPackedPolygons(collisionQuery_t* query, const collisionPackedPolygons_t& packed) const;
  // The same over a packed list's levels (numLevels of them from records on, lowest first),
  // whatever its bounds.
  void TestPackedList(collisionQuery_t* query, const collisionPackedRefs_t* records, int numPolygons,
                      int numLevels) const;

  // Contents of a placed or unplaced model at a point: the first brush holding it answers.
  int ModelPointContents(const kyVec3& point, const kyCollisionModelLocal& model, const kyVec3& modelOrigin,
                         const kyMat3& modelAxis) const;
  int LocalPointContents(const kyVec3& point, const kyCollisionModelLocal& model) const;
  const collisionNode_t* LeafForPoint(const kyVec3& point, const kyCollisionModelLocal& model) const;
  // Fills results with fraction 0 and the contents found, or fraction 1 and contents 0.
  int PositionTest(trace_t* results, const kyVec3& start, const kyTraceModel* trm, const kyMat3& trmAxis,
                   int contentMask, kyCollisionModel* model, const kyVec3& modelOrigin, const kyMat3& modelAxis);
  // The tests of a position test and of contacts at rest; true ends the node's list.
  bool BrushContainsTrmVertex(collisionQuery_t* query, int brushNum) const;
  bool TrmIntersectsPolygon(collisionQuery_t* query, int polygonNum) const;
  bool PolygonContacts(collisionQuery_t* query, int polygonNum) const;

  // The node tree of a model being built and the passes that finish it. Passes that visit each
  // polygon once stamp it in the main record's cache; the caller advances its check count first.
  bool CrossesAllPlanes(const collisionNode_t* node, const kyBoundsShort& bounds) const;
  void InsertPolygonRef(kyCollisionModelLocal* model, collisionNode_t* node, collisionRef_t* ref,
                        int polygonNum) const;
  void InsertBrushRef(kyCollisionModelLocal* model, collisionNode_t* node, collisionRef_t* ref, int brushNum) const;
  collisionNode_t* SubdivideNode(kyCollisionModelLocal* model, collisionNode_t* node, const kyBounds& bounds) const;
  collisionNode_t* BuildNodeTree(kyCollisionModelLocal* model, collisionNode_t* root) const;
  void TreeBounds(const kyCollisionModelLocal* model, kyBounds& bounds, const collisionNode_t* node) const;
  void ComputeModelBounds(const kyCollisionModelLocal* model, kyBounds& bounds, const collisionNode_t* root) const;
  int TreeContents(const kyCollisionModelLocal* model, const collisionNode_t* node) const;
  void ComputeEdgeNormals(kyCollisionModelLocal* model, const collisionNode_t* node) const;
  void FindInternalEdges(kyCollisionModelLocal* model, const collisionNode_t* node) const;
  void ReplacePolygonRefs(kyCollisionModelLocal* model, collisionNode_t* node, int p1, int p2, int replacement) const;
  // Drops the packing of the nodes it renumbers; the edge lines, kept by the polygons' places in
  // the model's array, stay, as this moves no polygon (whoever moves them drops the model's packing).
  void RemapPolygonRefs(collisionNode_t* node, const uint16_t* table) const;
  void RemapBrushRefs(collisionNode_t* node, const uint16_t* table) const;
  void RemapPolygonEdges(kyCollisionModelLocal* model, const collisionNode_t* node, const uint16_t* table) const;
  // Packs the model for the queries once its polygons, edges and tree are final: every node's
  // polygon list with the polygons' bounds (the translations, contacts and position tests pass
  // over what their bounds do not meet eight boxes at a time), the bounds of each subtree, and
  // the edges' lines. FinalizeModel, the collision-file readers and ModelFromTrm call it last; whatever
  // changes the model after drops the packing (kyCollisionModelLocal::DropPacking), and the
  // translations walk the lists, with the same answers, until the next packing.
  void PackPolygonRefs(kyCollisionModelLocal* model) const;
  // False when the trace model would need more polygons than it holds.
  bool GatherTrmPolygons(kyTraceModel& trm, kyCollisionModelLocal* model, const collisionNode_t* node,
                         int primitiveFilter) const;
  // True when the winding lies wholly in solid space of the build's render BSP; false without a
  // render BSP or for contents without the solid bit.
  bool IsInSolidRenderSpace(const kyWinding& winding, const kyVec3& normal, int contents) const;
  // The build's copy of a map's render BSP (node 0 is the root), and its release.
  void CopyProcNodes(const collisionProcNode_t* nodes, int count);
  void FreeProcNodes() { procNodes.Clear(); }

  // The exact translation tests against one model polygon; true ends the node's polygon list.
  bool SweepTrmAgainstPolygon(collisionQuery_t* query, int polygonNum) const;
  bool SweepPointAgainstPolygon(collisionQuery_t* query, int polygonNum) const;
  // The same for a polygon whose bounds passed CM_NearMovement.
  bool SweepTrmAgainstNearPolygon(collisionQuery_t* query, int polygonNum) const;
  bool SweepPointAgainstNearPolygon(collisionQuery_t* query, int polygonNum) const;
  // The parts of SweepTrmAgainstNearPolygon, each past the side tests of the lines (which it asks of
  // whole rows of the trace model's lines at once): a trace-model vertex whose line passes inside the
  // polygon's edges, a trace-model edge against the polygon edges it passes between, a polygon
  // vertex whose line passes inside a trace-model polygon.
  void SweepTrmVertexAgainstPolygon(collisionQuery_t* query, const collisionPolygon_t& polygon, int polygonNum,
                                    int trmVertex) const;
  void SweepTrmEdgeAgainstPolygonEdges(collisionQuery_t* query, const collisionPolygon_t& polygon, int trmEdge,
                                       const querySweptEdges_t& edges) const;
  void SweepModelVertexAgainstTrmPolygon(collisionQuery_t* query, const queryPolygon_t& trmPolygon, int trmPolygonNum,
                                         const collisionPolygon_t& polygon, int vertexNum, const kyVec3& vertex,
                                         const kyVec3& endPoint) const;
  void SweepPointVertexAgainstPolygon(collisionQuery_t* query, const collisionPolygon_t& polygon,
                                      int polygonNum) const;

  // One sub-rotation from startAngle to endAngle (|endAngle - startAngle| < 180), both measured from
  // the unturned start; the fraction is relative to the sub-rotation.
  void PartialRotation(trace_t* results, const kyVec3& rorg, const kyVec3& axis, float startAngle, float endAngle,
                       const kyVec3& start, const kyTraceModel* trm, const kyMat3& trmAxis, int contentMask,
                       kyCollisionModel* model, const kyVec3& modelOrigin, const kyMat3& modelAxis);
  // The rotation tests against one model polygon; true ends the node's polygon list.
  bool RotateTrmAgainstPolygon(collisionQuery_t* query, int polygonNum) const;
  void RotatingTrmVertexAgainstPolygon(collisionQuery_t* query, const collisionPolygon_t& polygon, int polygonNum,
                                       int trmVertex) const;
  void RotatingTrmEdgeAgainstPolygon(collisionQuery_t* query, const collisionPolygon_t& polygon, int trmEdge) const;
  void ModelVertexAgainstRotatingTrmPolygon(collisionQuery_t* query, const queryPolygon_t& trmPolygon,
                                            int trmPolygonNum, const collisionPolygon_t& polygon, int vertexNum,
                                            const kyVec3& rotationOrigin) const;
  // Whether the point, turning by angle about rotationOrigin's axis to endPoint, comes within the
  // clip distance of the plane's front before the record's maximum tangent; the half-angle tangent,
  // the point there and the direction of contact when it does.
  bool RotatePointAgainstPlane(collisionQuery_t* query, const kyVec3& point, const kyVec3& endPoint,
                               const kyPlane& plane, float angle, const kyVec3& rotationOrigin, float& tanHalfAngle,
                               kyVec3& collisionPoint, kyVec3& direction) const;
  // Where a trace-model edge turned by tanHalfAngle meets a model edge, and the contact normal
  // against the motion; false when the two segments do not cross.
  bool RotatedEdgeContactPoint(const collisionQuery_t* query, const queryVertex_t& v1, const queryVertex_t& v2,
                               const kyVec3& m1, const kyVec3& m2, float tanHalfAngle, kyVec3& point,
                               kyVec3& normal) const;

  // ---- building from map primitives ----
  void AllocBuildState();
  void FreeBuildState();
  void ResetBuildHashes(const kyBounds& bounds);
  // True when an existing vertex within 0.1 was found.
  bool FindOrAddVertex(kyCollisionModelLocal* model, const kyVec3& position, int& vertexNum, const float* st);
  // True when the edge is shared or degenerate (edge number 0).
  bool FindOrAddEdge(kyCollisionModelLocal* model, const kyVec3& start, const kyVec3& end, int& edgeNum,
                     int startVertex, const float* startSt, const float* endSt);
  void CreatePolygon(kyCollisionModelLocal* model, const kyFixedWinding& winding, const kyPlane& plane,
                     const kyMaterial* material, int primitiveNum, int contentsAdd, int contentsRemove);
  void PolygonFromWinding(kyCollisionModelLocal* model, kyFixedWinding& winding, const kyPlane& plane,
                          const kyMaterial* material, int contentsAdd, int contentsRemove, int primitiveNum);
  void BrushFromMapBrush(kyCollisionModelLocal* model, const collisionCompileEntity_t& entity, int brushIndex);
  void PolygonsFromMapBrush(kyCollisionModelLocal* model, const collisionCompileEntity_t& entity, int brushIndex);
  void PolygonsFromMapPatch(kyCollisionModelLocal* model, const collisionPatch_t& patch, const kyMaterial* material,
                            int patchIndex, int contentsAdd, int contentsRemove);
  // The winding to keep (the input or a fragment in the working chop list), or null.
  const kyFixedWinding* ChopWindingByModelBrushes(kyCollisionModelLocal* model, const kyFixedWinding& winding,
                                                  const kyPlane& plane, int contents, int primitiveNum);
  void ChopWindingListInTree(collisionChopList_t& list, kyCollisionModelLocal* model, const collisionNode_t* node);
  void ChopWindingWithBrush(collisionChopList_t& list, const collisionBrush_t& brush);
  // The vertexes of a signed edge and the edge numbers of a polygon while a model is built: the
  // wide numbers when the model still has them.
  static int EdgeVertex(const kyCollisionModelLocal* model, int edge, int which);
  static int PolygonEdgeNum(const kyCollisionModelLocal* model, const collisionPolygon_t& polygon, int i);
  void SetTexCoordEpsilon(const kyMaterial* material);
  // Enters every vertex and edge of the model into the empty build hashes, in index order.
  void RehashModel(kyCollisionModelLocal* model);
  int GetBuildPrimitiveNum() const { return buildPrimitiveNum; }
  void SetBuildPrimitiveNum(int n) { buildPrimitiveNum = n; }
  void SetBuildTexCoords(bool keep) { buildTexCoords = keep; }

  // ---- finishing ----
  // False, with a warning naming the model, when a model that is not split would pass the 16-bit
  // vertex or edge numbers; the model is then left unfinished for the caller to discard.
  bool FinalizeModel(kyCollisionModelLocal* model);
  bool MergePolygonIntoTree(kyCollisionModelLocal* model, collisionNode_t* node, int polygonNum);
  void MergeSubtreePolygons(kyCollisionModelLocal* model, collisionNode_t* node);
  // The number of the new polygon, or -1.
  int MergePolygonPair(kyCollisionModelLocal* model, int p1, int p2);
  void CompactModelArrays(kyCollisionModelLocal* model);
  void CopyPolygonToModel(kyCollisionModelLocal* to, const kyCollisionModelLocal* from, int polygonNum);
  void ComputePolygonTexMatrix(kyCollisionModelLocal* model, collisionPolygon_t& polygon);

  // ---- map loading and compilation ----
  void LoadMapCollisionFiles(const char* mapName);
  void BuildEntityModels(const collisionCompileRequest_t& request, const collisionCompileEntity_t& entity);
  void SplitModel(kyList<kyCollisionModelLocal*>& out, kyCollisionModelLocal* model);
  void SplitPolygonRange(kyList<kyCollisionModelLocal*>& out, kyCollisionModelLocal* source, int first, int end,
                         int* indexes);
  // A model of no polygons, vertices and edges beyond edge 0, with a leaf root.
  kyCollisionModelLocal* NewBuildModel(const char* name, int vertices, int edges);
  void PrintSummedStats() const;

  // ---- collision files ----
  bool LoadCollisionModelFile(const char* name);
  bool LoadCollisionModelFile_Binary(const char* name);
  void WriteCollisionModelsToFile(const char* name);
  void WriteCollisionModelsToFile_Binary(const char* name);
  void WriteCollisionModelToFile_Binary(const char* name, kyCollisionModelLocal* model);
  void WriteCollisionModelToFile(const char* name, kyCollisionModelLocal* model);
  int AddMaterialToCache(const kyMaterial* material);
  void ClearMaterialCache() { materialCache.Clear(); }
  // False with a warning when the name is absolute or climbs out of the folder.
  static bool IsSafeRelativePath(const char* name);

  // ---- render models and trace models ----
  void ConvertRenderModel(kyCollisionModelLocal* model, const kyRenderModel* renderModel, const kyMat3& axis,
                          const kyVec3& origin, bool standalone, int contentsAdd, int contentsRemove);

  const kyList<kyCollisionModelLocal*>& GetModels() const { return models; }
  const kyList<kyCollisionModelLocal*>& GetTraceModels() const { return traceModels; }
  const kyList<kyStr>& GetConvertedModelNames() const { return convertedModelNames; }
  collisionQuery_t* GetMainQuery() const { return mainQuery; }

private:
  // SweepModel for translations over a packed tree with walk nodes.
  void WalkPackedTree(collisionQuery_t* query) const;
  // SweepNode, told whether the subtree bounds of a packed node are worth asking.
  void WalkNode(collisionQuery_t* query, const collisionNode_t* node, float f1, float f2, const kyVec3& p1,
                const kyVec3& p2, bool askSubtree) const;
  // Contents, material and surface type of a contact whose geometry is written.
  void RecordContact(collisionQuery_t* query, const collisionPolygon_t& polygon) const;
  // Starts a query on the thread's record: a new check pass and the result reset.
  void BeginQuery(collisionQuery_t* query, kyCollisionModelLocal* model, int kind, int contentMask, bool convex,
                  contactInfo_t* contacts, int maxContacts) const;
  template <typename Add>
  void InsertRef(collisionNode_t* node, collisionRef_t* ref, collisionRef_t* collisionNode_t::*list,
                 const kyBoundsShort& bounds, const Add& add) const;
  template <typename Visit>
  void ForEachTreePolygon(kyCollisionModelLocal* model, const collisionNode_t* node, const Visit& visit) const;
  void InternalEdgesAgainst(kyCollisionModelLocal* model, const collisionPolygon_t& p,
                            const collisionPolygon_t& q) const;
  void InternalEdgesNear(kyCollisionModelLocal* model, int polygonNum, const collisionNode_t* node) const;
  void SetupStaticQuery(collisionQuery_t* query, const kyVec3& start, const kyTraceModel& trm, const kyMat3& trmAxis,
                        const kyVec3& modelOrigin, const kyMat3& modelAxis, float depth) const;
  bool WindingInSolidProcNode(kyFixedWinding& winding, const kyVec3& normal, int nodeNum, int depth) const;
  void TranslatePoint(collisionQuery_t* query, trace_t* results, const kyVec3& start, const kyVec3& end,
                      const kyVec3& modelOrigin, const kyMat3& modelAxis, bool modelRotated) const;
  void TranslateTrm(collisionQuery_t* query, trace_t* results, const kyVec3& start, const kyVec3& end,
                    const kyTraceModel& trm, const kyMat3& trmAxis, const kyVec3& modelOrigin,
                    const kyMat3& modelAxis, bool modelRotated) const;

  // The readers fill models of their own and hand them over only when the whole file was read.
  void CommitFileModels(collisionFileModels_t& read);
  bool ParseCollisionModel(kyLexer& src, const char* fileName, collisionFileModels_t& read);
  void WriteCollisionModel(kyFile* file, kyCollisionModelLocal* model);
  void WriteCollisionModel_Binary(kyFile* file, kyCollisionModelLocal* model);
  kyFile* OpenCollisionFileWrite(const char* name, const char* extension, kyStr& path);

  kyList<kyCollisionModelLocal*> models;
  kyList<kyCollisionModelLocal*> traceModels;
  kyList<kyStr> convertedModelNames;
  int32_t numThreads;
  collisionQuery_t* mainQuery;
  collisionQuery_t* threadQueries[CM_MAX_THREADS];
  bool threadUsed[CM_MAX_THREADS];
  uint64_t serial;  // names this manager in the threads' registrations, never reused
  mutable std::mutex threadLock;  // registration, unregistration and growth of the main record's cache
  // The build state shared by the builders: its primitive counter and bounds.
  kyBounds buildBounds;
  int32_t buildPrimitiveNum;
  bool buildTexCoords;
  kyList<collisionProcNode_t> procNodes;
  kyHashIndex* vertexHash;
  kyHashIndex* edgeHash;
  collisionChopList_t* chopLists;  // working, output and temporary
  kyVec3 hashOrigin;
  float texCoordEpsilon;
  kyList<const kyMaterial*> materialCache;
  // What the drawing reads of cm_drawColor and cm_drawMask, parsed again only after they change.
  kyVec4 drawColor;
  int32_t drawMask;
  // Self-test times in whole milliseconds, kept from call to call.
  struct collisionTestStats_t {
    int32_t min = 999999, max = -999999, sum = 0, count = 0;
  };
  collisionTestStats_t translationStats, rotationStats;
};

extern kyCollisionModelManagerLocal collisionModelManagerLocal;
