// The render world: entity, light and effect definitions with their current and pending records,
// linked into the render system's pending lists when the game updates or frees them and pushed
// into the world by its pending pass; the map name, stand-in world triangles and counters for what
// the areas will do (decals, scenes).
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "corelib/containers/List.h"
#include "corelib/geometry/Bounds.h"
#include "corelib/geometry/Sphere.h"
#include "corelib/math/Math.h"
#include "corelib/math/Plane.h"
#include "corelib/math/Vector.h"
#include "corelib/memory/BlockAlloc.h"
#include "corelib/sys/SysLock.h"
#include "corelib/text/Str.h"
#include "renderer/RenderWorld.h"
#include "renderer/backend/OcclusionTest.h"
#include "renderer/system/RenderCommandStream.h"
#include "renderer/world/Interaction.h"
#include "renderer/world/MapGeometry.h"
#include "renderer/world/PendingList.h"
#include "renderer/world/RenderEffectLocal.h"

class kyCmdArgs;
class kyImage;
class kyInteraction;
class kyJointMat;
class kyMaterial;
class kyRenderModel;
class kyRenderWorldLocal;
class kyBox;
struct decalProjection_t;
class kyFrustum;
class kyWinding;
struct triSurface_t;

class kyDeclSkin;

// The material a surface of an entity is drawn with: the current view's global skin, else the
// given one, remaps it; a custom material replaces it (null, so nothing is drawn, over a deformed
// one). A material without stages and without a GUI (a tool or clip material) is left as it is.
const kyMaterial* R_RemapShaderBySkin(const kyMaterial* material, const kyDeclSkin* skin,
                                      const kyMaterial* customMaterial);
// Replaces a drawn material by the primary view's override material, else by the one
// r_materialOverride names; false (and left alone) without either, or for a material that is not drawn.
bool R_ApplyMaterialOverride(const kyMaterial*& material);

// One light volume the view-light setup tests against; inward planes.
struct lightFrustum_t {
  int32_t numPlanes;  // 6 once filled
  kyPlane planes[6];
  uint8_t centerOutside;
};
static_assert(sizeof(lightFrustum_t) == 104, "a light frustum record is 104 bytes");

// What the pending pass rebuilds for a changed entity def (R_SyncRenderEntity, forcedChanges).
enum {
  ENTITY_CHANGE_PUSH = 0x01,               // release and re-create the area references
  ENTITY_CHANGE_FREE_INTERACTIONS = 0x02,  // free the interactions
  ENTITY_CHANGE_FREE_DECALS = 0x04,        // free decals and the overlay
  ENTITY_CHANGE_FREE_MODELS = 0x08,        // free the cached dynamic models
  ENTITY_CHANGE_UPDATE_MODELS = 0x10,      // the cached dynamic models need updating
  ENTITY_CHANGE_IMPOSTER = 0x20,           // look up the imposter geometry again
  ENTITY_CHANGE_FREE_ALL = 0x0f,
};

class kyRenderModelDecal;
class kyRenderModelOverlay;
class zuImposterGeometry;
class zuRenderModelCheapDecal;

// An entity def: the current record the renderer draws with, the pending record the game last
// gave, and what the renderer derived from the current one.
class kyRenderEntityLocal final : public kyRenderEntity {
public:
  kyRenderEntityLocal();
  ~kyRenderEntityLocal() override;
  kyRenderEntityLocal(const kyRenderEntityLocal&) = delete;
  kyRenderEntityLocal& operator=(const kyRenderEntityLocal&) = delete;

  void EntityHookA() override {}
  void EntityHookB() override {}
  void EntityHookC() override {}
  void EntityHookD() override {}
  int GetIndex() const override { return index; }
  void EntityHookE() override {}
  void EntityHookF() override {}

  // Entity defs destroyed so far (on whichever thread destroys them).
  static std::atomic<int> destroyed;

  renderEntity_t record;         // current; GetRenderEntity returns it
  renderEntity_t pendingRecord;  // the last record the game passed in
  // ENTITY_CHANGE_* the next pending pass applies whatever the comparison says.
  int32_t forcedChanges = ENTITY_CHANGE_PUSH | ENTITY_CHANGE_IMPOSTER;
  float localToWorld[16] = {};
  kyRenderWorldLocal* world = nullptr;
  int32_t lastUpdateFrame = 0;
  bool inDemo = false;  // written into the render demo being recorded
  kyBounds areaBounds = kyBounds(kyVec3(0.0f, 0.0f, 0.0f), kyVec3(0.0f, 0.0f, 0.0f));
  areaLink* areaRefs = nullptr;  // chained through ownerChain
  // The environment chosen from the areas the entity stands in.
  const zuDeclAmbientCubeMap* ambientCubeMap = nullptr;
  kyImage* environmentImage = nullptr;
  zuImposterGeometry* imposterGeometry = nullptr;  // shared through the world, not owned
  bool deleted = false;
  int32_t pendingStamp = -1;  // the render system's update counter when last put on its list
  zuPendingNode<kyRenderEntityLocal> pendingLink;
  int32_t viewCount = -1;  // the view counter of the view that last made the entity's view entity
  // The view whose portal flow last admitted the entity and gave its view entity the environment.
  int32_t flowViewCount = -1;
  struct viewEntity_t* viewEntity = nullptr;  // that view's record
  // Indexed by the calling thread's frame slot; the models are owned.
  struct dynamicModelCache_t {
    kyRenderModel* model = nullptr;
    bool needsUpdate = true;
    int32_t frameCount = 0;  // the render system's frame count when the model was made
    int32_t lod = 0;
    bool poseChanged = true;  // the joints changed since the skinned instance was last built
  } dynamicModelCache[2];
  // The entity's screen rectangle in the last view that placed it; absent until one did.
  bool hasScreenRect = false;
  kyScreenRect screenRect = {0, 0, -1, -1, 0.0f, 1.0f};
  int32_t callbackCalls = 0;
  float depthHack = 0.0f;  // the model's depth hack at the entity's depth in the last view
  int32_t lastSurfacesViewCount = -1;  // the view that last added the entity's surfaces
  int32_t index = -1;
  // The entity's chain of interactions, first and last.
  kyInteraction* interactions = nullptr;
  kyInteraction* lastInteraction = nullptr;
  int32_t lightLinkPass = 0;  // the world's light-link pass that last visited the entity
  kyRenderModelDecal* decals = nullptr;
  zuRenderModelCheapDecal* cheapDecals = nullptr;
  kyRenderModelOverlay* overlay = nullptr;
  bool overlayChanged = false;
  // The overlay was made, replaced or freed: the instances of both frame slots are made again so
  // they take its surfaces, or lose them.
  void OverlayChanged() {
    overlayChanged = true;
    dynamicModelCache[0].needsUpdate = dynamicModelCache[1].needsUpdate = true;
  }
  int32_t decalProjectionStamp = 0;  // the world's projection that last decaled the entity
  int32_t pushes = 0;  // pushes into the world so far
};

// A light def: current and pending records and the data derived from the current one.
class kyRenderLightLocal final : public kyRenderLight {
public:
  kyRenderLightLocal();
  // Frees the derived data with the def.
  ~kyRenderLightLocal() override;
  kyRenderLightLocal(const kyRenderLightLocal&) = delete;
  kyRenderLightLocal& operator=(const kyRenderLightLocal&) = delete;

  void LightHookA() override {}
  void LightHookB() override {}
  void LightHookC() override {}
  void LightHookD() override {}
  int GetIndex() const override { return index; }

  renderLight_t record;  // current; GetRenderLight returns it
  renderLight_t pendingRecord;
  bool pushedOnce = false;     // set by the first pending pass that sees the def
  bool needsRederive = false;  // set once a pass found the light changed; never cleared
  float localToWorld[16] = {};
  kyRenderWorldLocal* world = nullptr;
  int32_t lastUpdateFrame = 0;
  bool inDemo = false;
  int32_t index = -1;
  // The light's chain of interactions, first and last.
  kyInteraction* interactions = nullptr;
  kyInteraction* lastInteraction = nullptr;
  // The frame count of the frame-data set in which the interactions were last linked; -1 makes the
  // next link walk the areas.
  int32_t interactionsLinkedFrame = -1;
  // Portal pairs this fog light wholly encloses, chained through their fogNext.
  interAreaPortal_t* fogPortals = nullptr;
  // The areas the light is referenced in when it names them (the game's record has no room for
  // them), in order.
  int32_t numAreas = 0;
  int32_t areas[8] = {};

  // Derived from record by R_DeriveLightData; every plane in world space.
  const kyMaterial* lightMaterial = nullptr;
  kyImage* falloffMap = nullptr;
  // What the primary light's terrain pass multiplies shadowed pixels by (packed RGBA, red in the
  // lowest byte); white leaves them as they are.
  uint32_t shadowColor = 0xffffffffu;
  kyPlane projectionPlanes[4] = {};  // S, T, Q and falloff
  kyPlane frustumPlanes[6] = {};     // outward: inside is on or behind every plane
  kyWinding* frustumFaces[6] = {};   // owned; null for a plane with no face
  triSurface_t* frustumTris = nullptr;  // owned, the closed surface of the volume
  kyVec3 worldLightOrigin = kyVec3(0.0f, 0.0f, 0.0f);  // where shadows are cast from
  int32_t numLightFrusta = 0;
  lightFrustum_t lightFrusta[6] = {};
  int32_t areaNum = -1;
  int32_t viewIndex = -1;  // the light's place in the view that last added it; -1 when released

  areaLink* areaRefs = nullptr;  // chained through ownerChain
  bool deleted = false;
  int32_t pendingStamp = -1;
  zuPendingNode<kyRenderLightLocal> pendingLink;
  int32_t viewCount = -1;
  struct viewLight_t* viewLight = nullptr;
  int32_t pushes = 0;
  // As an ambient cube-map volume: its priority (0 never chosen), the word that raises it for one
  // owner's entities (their entity number + 300), and the next volume of its area.
  int32_t ambientPriority = 0;
  int32_t exclusionWord = 0;
  kyRenderLightLocal* nextAmbientVolume = nullptr;
};

// The pending pass's change tests. Each copies the pending record into the current one, keeping
// the old placement when it moved within the tolerances, and returns what must be rebuilt:
// ENTITY_CHANGE_* for an entity; 0 or 3 (push and free) for a light; 0 or 1 (changed) for an
// effect. Joints are copied for the def when copyJoints is set (the render thread replays the
// pushes).
int R_SyncRenderEntity(kyRenderEntityLocal* def, bool copyJoints);
int R_SyncRenderLight(kyRenderLightLocal* def);
int R_SyncRenderEffect(woRenderEffectLocal* def);
// Frees an entity def's derived data by ENTITY_CHANGE_* bits: 1 the area references, 2 the
// interactions (the references stay), 4 decals and overlay, 8 the cached dynamic models.
void R_FreeEntityDefDerivedData(kyRenderEntityLocal* def, int bits);
// Everything derived from the defs whose model it is, in every world (before the model goes).
void R_FreeEntityDefsUsingModel(const kyRenderModel* model);
// The bounds an entity record gives, in model space.
kyBounds R_EntityRecordBounds(const renderEntity_t& r);
// Draws the record's bounds where it stands, as debug lines of this frame.
void R_DebugEntityBounds(kyRenderWorldLocal* world, const kyVec4& color, const renderEntity_t& r);
// Returns an effect def's area references to its world's pool.
void R_FreeEffectDefDerivedData(woRenderEffectLocal* def);
// The world-wide passes: every def's derived data freed, then every def referenced again as a
// fresh push would (the areas' own world entities each in its area alone).
void R_FreeDerivedData();
void R_ReCreateWorldReferences();
// Frees the joints the render world copied for the def, if any.
void R_FreeEntityDefJoints(kyRenderEntityLocal* def);
// The shared imposter geometry of the declaration, made on first use; null for none.
zuImposterGeometry* R_FindImposterGeometry(kyRenderWorldLocal* world, const zuDeclImposter* imposter);

// Definitions updated and area references created since the counters were last reset.
// The update counts are made on the main thread and printed and reset where the back end runs.
extern std::atomic<int> c_entityUpdates;
extern std::atomic<int> c_lightUpdates;
extern int c_entityReferences;
extern int c_lightReferences;
extern int c_volumePushes;

// One area in a list of areas (an interaction's frustum areas); from the world's pool.
struct areaNumRef_t {
  areaNumRef_t* next;
  int32_t areaNum;
};

// One portal on the path of a flow through portals, with the planes that clip what is seen
// through it: at most 20 edge planes and the portal's own plane. Its parent is the element before
// it on the path.
struct portalClipStack_t {
  const areaPortal_t* portal;  // null for the first element
  kyScreenRect rect;
  // Equal for two elements of one flow exactly when they carry the same planes and rectangle
  // (an unclipped pass copies its parent's).
  int32_t serial;
  int32_t numPlanes;
  kyPlane planes[21];
};
static_assert(sizeof(portalClipStack_t::planes) == 21 * sizeof(kyPlane), "room for 20 edge planes and the portal's");

// Makes `to` a copy of `from` (a fixed or growing winding keeps its own storage).
void R_CopyWinding(kyWinding& to, const kyWinding& from);
// The plane through the origin and the edge from a to b, facing as the edge runs seen from the
// origin; false when it is too thin to keep (a normal shorter than 0.01). In line: the flows build
// one for each edge of each part of a portal they see.
inline bool R_PortalEdgePlane(const kyVec3& origin, const kyVec3& a, const kyVec3& b, kyPlane& plane) {
  kyVec3 n = (origin - b).Cross(origin - a);
  float length = n.Normalize();
  if (length < kyMath::FLT_EPS) length = 0.0f;
  if (length < 0.01f) return false;
  // A normal along an axis is made exact, so planes of axial portals compare equal.
  for (int i = 0; i < 3; i++) {
    if (n[(i + 1) % 3] == 0.0f && n[(i + 2) % 3] == 0.0f) n[i] = n[i] > 0.0f ? 1.0f : -1.0f;
  }
  plane.SetNormal(n);
  plane.FitThroughPoint(origin);
  return true;
}
// The edge planes of the first 20 edges of a winding seen from the origin; returns their count.
// planes has room for 20, and what lies past the count there may be written over.
int R_PortalEdgePlanes(const kyWinding& w, const kyVec3& origin, kyPlane* planes);
// The same for a winding given by its points.
int R_PortalEdgePlanes(const kyVec3* points, int numPoints, const kyVec3& origin, kyPlane* planes);
// Makes R_PortalEdgePlanes build eight edges at a time with AVX2 when wanted and the processor has
// it, four at a time otherwise (for tests comparing both paths).
void R_UseEdgePlaneLanesAVX2(bool wanted);
// A view's matrices and viewport as a screen rectangle takes points through them: to eye space,
// to clip space, to device x and y (the matrices are the view's, read where they lie). For many
// rectangles the factors are also spread across eight lanes once, where the processor has AVX2,
// which costs about as much as a rectangle: only then are the points taken eight at a time.
struct screenRectView_t {
  alignas(32) float lanes[41][8];
  const float* modelView;
  const float* projection;
  float width, height;
  bool spread;
};
void R_PrepareScreenRect(const viewDef_t& view, screenRectView_t& prepared, bool manyRects);
// The screen rectangle of n points in the view, one pixel wider on each side, one point at a time.
kyScreenRect R_ViewScreenRect(const viewDef_t& view, const kyVec5* points, int n);
// The screen rectangle of n points, one pixel wider on each side; the first numCopied points' x, y
// and z also go to copyTo, written as sixteen bytes a point and up to eight points past them (room
// for numCopied + 8 points, of which only the first numCopied are the copies). Eight points at a
// time where the factors are spread, with the same operations in the same order.
extern kyScreenRect (*R_PointsScreenRect)(const screenRectView_t& view, const kyVec5* points, int n, kyVec3* copyTo,
                                          int numCopied);
// Makes R_PointsScreenRect take eight points at a time with AVX2 when wanted, the processor has it
// and the factors are spread, one at a time otherwise (for tests comparing both paths).
void R_UseScreenRectLanesAVX2(bool wanted);
// The most points R_FirstCuttingPlane sides at once.
constexpr int R_SIDE_MAX_POINTS = 96;
// Sides the n points against the planes in turn, in double, up to the first plane some point lies
// beyond or none lies within (whose index it returns, numPlanes when there is none): dists (room for
// n rounded up to four) then holds the points' distances from that plane, and within whether some
// point lies within it. Four points at a time where the processor has AVX2.
extern int (*R_FirstCuttingPlane)(const kyVec5* points, int n, const kyPlane* planes, int numPlanes, double* dists,
                                  bool& within);
// Makes R_FirstCuttingPlane side points four at a time, and R_ClipPartInLanes clip parts in lanes,
// with AVX2 when wanted and the processor has it, one at a time otherwise (for tests comparing both
// paths); returns whether it does.
bool R_UsePortalLanesAVX2(bool wanted);
// The part of the n points behind the plane, given each point's distance from it: the points
// kyWinding::ClipInPlace by the plane's negation with epsilon 0 keeps, into out (room for n + 5).
// Returns their count.
int R_ClipBehindPlane(const kyVec5* points, const double* dists, int n, const kyPlane& plane, kyVec5* out);
// The most points of a part R_ClipPartInLanes clips.
constexpr int R_LANE_PART_POINTS = 8;
// Clips the n points (1 to R_LANE_PART_POINTS) by each plane in turn as R_FirstCuttingPlane and
// R_ClipBehindPlane do one plane at a time, bit for bit, holding the part in AVX2 lanes (null
// without AVX2). Returns the count of the part left, 0 when nothing is; clipped says whether some
// plane cut it, and the part is then in out (room for R_LANE_PART_POINTS, of which the first four,
// or all when the part has more, are written). plane is numPlanes when every plane is done, or the
// plane to go on from one at a time when its cut would outgrow the lanes (out holds the part so far
// if clipped).
extern int (*R_ClipPartInLanes)(const kyVec5* points, int n, const kyPlane* planes, int numPlanes, kyVec5* out,
                                int& plane, bool& clipped);
// Clips the n points (1 to R_LANE_PART_POINTS) by each plane in turn in x, y and z alone as
// R_ClipPartInLanes does, and takes the screen rectangle of the part left as R_PointsScreenRect
// does through the view's spread factors (view.spread must be set), intersected with bounds,
// writing the part's x, y and z to copyTo as R_PointsScreenRect copies them (room for 16 points).
// Returns the part's count, 0 when nothing is left, or -1 when a cut would grow it past the lanes
// (or n is out of range), with nothing written. Null without AVX2.
extern int (*R_ClipPartOnScreen)(const kyVec5* points, int n, const kyPlane* planes, int numPlanes,
                                 const screenRectView_t& view, const kyScreenRect& bounds, kyVec3* copyTo,
                                 kyScreenRect& rect);
// Sets R_ClipPartInLanes and R_ClipPartOnScreen to their AVX2 forms or null; R_UsePortalLanesAVX2
// calls it.
void R_UsePartLanesAVX2(bool lanes);

// True when the box, placed by the model matrix, lies wholly in front of one of the planes: when
// the corner nearest the plane's back does (the corner taking, along each of the matrix's axes,
// the end the plane's normal points away from). The planes have room for at least eight (a clip
// stack element's): those past numPlanes may be read and take no part.
bool R_CullLocalBoxByPlanes(const kyBounds& bounds, const float modelMatrix[16], const kyPlane* planes, int numPlanes);
// Whether the box test takes eight planes at a time (AVX2) or four; the eight only when wanted and
// the processor has AVX2. Returns the choice (for the tests, which compare both).
bool R_UseCullLanesAVX2(bool wanted);

// The length of a chain of area references.
int R_CountAreaRefs(const areaLink* chain);

// Frees and re-creates the derived data of every def of every world.
void R_RegenerateWorld();
void R_RegenerateWorld_f(const kyCmdArgs& args);
// "listRenderEntityDefs" and "listRenderLightDefs" on the world last rendered.
void R_ListRenderEntityDefs_f(const kyCmdArgs& args);
void R_ListRenderLightDefs_f(const kyCmdArgs& args);
// Writes the definition records the render thread's views made into the session's recording;
// the main thread calls it at the end of each frame, before the frame's DC_END_FRAME.
void R_FlushDemoDefRecords();
// The world the session records into its demo, or null while it records nothing. Main thread.
const kyRenderWorld* R_RecordedWorld();

class kyRenderWorldLocal : public kyRenderWorld, public kyRenderWorldMap {
public:
  ~kyRenderWorldLocal() override;

  // Loads the map's geometry file ("procb" first, else "proc"); an unchanged file of the loaded map
  // is kept. A map without a file, or whose file failed, leaves the default world and false.
  bool InitFromMap(const char* name) override;
  // Frees the definitions and everything the map built; the name becomes "<FREED>".
  void FreeWorld();
  // One area with everything in it, the bounds +-131072 and their cull sectors.
  void SetupDefaultWorld() override;
  // One entity a area holding the area's model "_area<n>".
  void CreateAreaEntities();
  // The 8 x 8 grid of cull sectors over the world's bounds, with links to the areas each touches
  // when linkAreas is set.
  void BuildCullSectors(bool linkAreas);
  // Unlinks and frees the grid.
  void FreeCullSectors();
  // Frees every entity, light and effect definition and lets the pending pass delete them.
  void FreeAllDefs();
  void GenerateAllInteractions() override;
  // Creates the interactions of the light with every static entity of its areas that it touches.
  void CreateLightDefInteractions(kyRenderLightLocal* light);
  void UpdateOcclusionTests() override;
  void SetRenderView(const renderView_t& view) override;
  void QueueRenderScene(const renderView_t& view) override;
  void RenderScene(const renderView_t& view) override;
  int GetViewMatrices(const renderView_t& view, float projection[16], float modelView[16], bool jitter) override;

  // Portals and connectivity (see kyRenderWorld).
  int NumPortals() const override { return numInterAreaPortals; }
  int FindPortal(const kyBounds& bounds) const override;
  void SetPortalState(int portal, int blockingBits) override;
  int GetPortalState(int portal) override;
  void UpdatePortalOcclusionTests(int key) override;
  bool AreasAreConnected(int areaA, int areaB, portalConnection_t connection) override;
  bool AreasAreConnected(int areaA, int areaB, portalFlagNum_t flag) override;
  bool AreasAreConnected(int areaA, int areaB) override;
  // Opens every portal and numbers the areas' connections, regions and groups anew.
  void ResetPortalConnectivity();

  // Areas (see kyRenderWorld).
  int NumAreas() const override { return numPortalAreas; }
  int PointInArea(const kyVec3& point) const override { return kyRenderWorldMap::PointInArea(point); }
  int BoundsInAreas(const kyBounds& bounds, int* areas, int maxAreas) const override {
    return kyRenderWorldMap::BoundsInAreas(bounds, areas, maxAreas);
  }
  int NumPortalsInArea(int areaNum) override;
  portalInfo_t GetPortal(int areaNum, int portalNum) override;
  void SetAreaPortalFlags(int areaNum, int flags) override;
  int GetAreaPortalFlags(int areaNum) override;
  // Marks the area as one whose flagged entities take no light; an error for a bad number.
  void SetAreaEntitiesUnlit(int areaNum, bool unlit);

  // Area references. An entity reference goes at the end of the area's entity ring, a light
  // reference (subject to the light's outside-only and inside-only flags) at the front of its
  // light ring; both at the head of the def's chain.
  void AddEntityRefToArea(kyRenderEntityLocal* def, worldArea_t* area);
  void LinkLightIntoArea(kyRenderLightLocal* def, worldArea_t* area);
  // References in every "outside" area, and in every area joined to the point's area without
  // crossing an "outside" portal.
  void AddRefsToOutsideAreas(kyRenderEntityLocal* def, kyRenderLightLocal* light);
  void AddRefsToConnectedAreas(const kyVec3& point, kyRenderEntityLocal* def, kyRenderLightLocal* light);
  // Walks the area tree with the oriented box (and, where given, its corner points to settle
  // planes the box straddles) and references each given def once in every area reached.
  void PushVolumeThroughAreas(kyRenderEntityLocal* def, kyRenderLightLocal* light, woRenderEffectLocal* effect,
                              const kyBox& box, const kyVec3* points, int numPoints);
  // Returns the chain's references to the pool, unlinking each from its area; empties the chain.
  void FreeAreaRefs(areaLink*& chain);
  // Cull-sector links: a sector's chain and the area's ring of sector links.
  void AddAreaToCullSector(int sector, int areaNum);
  void RemoveCullSectorRefs(int sector);
  void AddAreaToAllGridCells(int areaNum) override;
  int ActiveAreaRefs() const { return areaReferenceAllocator.GetAllocCount(); }
  int TotalAreaRefs() const { return areaReferenceAllocator.GetTotalCount(); }
  int ActiveAreaNumRefs() const { return areaNumRefAllocator.GetAllocCount(); }

  // Environment: the entity's ambient cube map and environment image from the areas it is
  // referenced in (or the area of its origin alone, when its record asks for that).
  void SelectEntityEnvironment(kyRenderEntityLocal* def);
  void SelectEnvVolumeInArea(kyRenderEntityLocal* def, const worldArea_t& area);
  void SetPointGrid(const kyBounds& bounds, const float* points, int columns, int rows) override;
  const atmosLightProjection_t* FindAtmosLightProjection(int number) const override;

  // Flows through portals. The light flow links the light into every area its frustum reaches
  // through portals, whatever their state. The box flood links the defs into every area reached
  // from the box centre's area without crossing an "outside" portal, crossing a "vis" portal only
  // where the box touches it; -1 when the centre is in no area, else that area. The frustum flow
  // extends a list of starting areas by every area the frustum reaches; the nodes come from the
  // world's pool and go back with FreeAreaNumRefs.
  void LightPortalFlow(kyRenderLightLocal* light);
  int AddRefsByBoxFlood(const kyBox& box, kyRenderEntityLocal* def, kyRenderLightLocal* light);
  areaNumRef_t* FindFrustumAreas(const kyFrustum& frustum, areaNumRef_t* list);
  areaNumRef_t* NewAreaNumRef(int areaNum, areaNumRef_t* next);
  void FreeAreaNumRefs(areaNumRef_t* list);
  // An area entered again under the planes it was flowed under already is not flowed again; off
  // only to compare with the full walk.
  bool pruneFlows = true;
  int flowEntries = 0;  // areas the last light or view flow entered

  // The view flow, for the front end's current view: fills its entities and lights (each with the
  // screen rectangle it is seen through) and the areas' screen rectangles, flowing from the
  // view's area through the portals open for view.
  void GatherViewRefs();
  // Draws the portals the current view found fading into the map's two portal surfaces: the
  // culled one (fade above 0.99) and the faded one, each added to the view in world space.
  void AddPortalSurfaces();
  // areasReached: ReachViewAreas has run for this view.
  void ViewPortalFlow(const kyVec3& origin, int numPlanes, const kyPlane* planes, bool areasReached = false);
  // What of the portal the origin sees under the element's planes: 0 when the portal is not
  // passed, 1 when it is passed unclipped (the origin within a unit of it, or no "vis", or a part
  // w cannot hold), 2 when seen points at the part of it seen: the portal's own winding when no
  // plane cuts it, else w (scratch either way).
  int SeeThroughPortal(const areaPortal_t* p, const kyVec3& origin, const portalClipStack_t& top, kyWinding& w,
                       const kyWinding*& seen);
  // The same for a portal ReachViewAreas passes out of (open for view, the origin not behind it),
  // with what is seen on 2 taken to the screen: the part's x, y and z written at the end of the
  // flow's point pool (numPoints of them, not yet in use) and rect the screen rectangle of its
  // points, as R_PointsScreenRect gives them through screen, intersected with bounds.
  using clipPartOnScreen_t = decltype(R_ClipPartOnScreen);
  // sees is the exit's flowExit_t::sees; clipOnScreen is R_ClipPartOnScreen when the screen's
  // factors are spread for it, else null (every part then goes the way of a winding).
  int SeeThroughPortalOnScreen(const areaPortal_t* p, uint8_t sees, const kyVec3& origin, const portalClipStack_t& top,
                               const screenRectView_t& screen, clipPartOnScreen_t clipOnScreen,
                               const kyScreenRect& bounds, kyWinding& w, kyScreenRect& rect, int& numPoints);
  // The view flow with every area flowed once per portal it is seen through: what reaches an area
  // through one portal along several paths is merged into the hull of the parts seen. False (and
  // nothing done) when the portals the origin can pass form a loop; the walk of every path runs
  // then.
  bool MergedViewFlow(const kyVec3& origin, const portalClipStack_t& first, bool reached);
  // The areas the origin can pass portals into from start, in the order of a breadth-first search
  // (viewFlowOrder), with the portals it can pass out of each (the only ones the flow follows: no
  // other is seen through) and how many of them lead into each. With connected, also marks there
  // every area a search over all the portals open for view reaches from start (already marked):
  // the passable portals are among those, so that search only finishes from the others.
  void ReachViewAreas(const kyVec3& origin, int start, uint8_t* connected);
  void EnterViewArea(int areaNum, const portalClipStack_t& element);
  // True when a fading portal is too far to be seen (its fade record then says how it is drawn).
  bool PortalDistanceCulled(const areaPortal_t* p);
  // True when the portal's fog light hides every point of it: fogged out beyond the alpha of the
  // light material's first-stage colour (500 units without one).
  bool PortalFogCulled(const areaPortal_t* p);
  // False when neither of those can cull the portal (and neither would change anything): no
  // occlusion test, fade or fog light, and no forced distance cull.
  bool PortalMayBeCulled(const areaPortal_t* p) const;
  kyScreenRect WindingScreenRect(const kyWinding& w) const;
  void AddAreaRefsToView(int areaNum, const portalClipStack_t& ps);
  // The area's entities under a plain gather: widens the scissors of those this flow added, and
  // tests and adds the others.
  void AddAreaEntityRefs(const worldArea_t& area, const portalClipStack_t& ps);
  void AddEntityToView(kyRenderEntityLocal* def, const portalClipStack_t& ps);
  void AddAreaEntitiesToView(int areaNum, const portalClipStack_t& ps);
  void AddAreaLightsToView(worldArea_t& area, const portalClipStack_t& ps);
  void AddAreaEffectsToView(worldArea_t& area, const portalClipStack_t& ps);
  void AddCullSectorEffectsToView();
  // Gives the cull-sector cells of every area the view entered the view's stamp.
  void StampReachedCullSectors();
  void GatherSingleArea();  // the gather of r_singleArea: the view's own area alone
  bool LightCulledByPortals(const kyRenderLightLocal* light, const portalClipStack_t& ps) const;
  // What the current gather reads for every area it enters, taken once when it starts: the view,
  // its counter and the console variables that steer the gather (none changes while it runs).
  struct viewGather_t {
    viewDef_t* view = nullptr;
    int32_t viewCount = 0;
    int32_t singleEntity = -1, singleLight = -1, debugEntityRefs = -1, lightCulling = 0;
    uint16_t viewId = 0;
    bool onlyInView = false, skipSuppress = false, entityCulling = false, entitiesOnly = false;
    // No entity chosen or drawn by the console variables, and no more cull-sector cells than the
    // bits of cullSectorsReached hold: an area's entry needs no more than its rings and bits.
    bool plainAreas = false;
    uint64_t cullSectorsReached = 0;  // the cull-sector cells of the areas entered so far
  } gather;
  void BeginViewGather();

  // The interaction table, one row per light handle and one column per entity handle.
  void BuildInteractionTable(int width, int height, bool fill);
  // Grows the table to cover the handle: by as many hundreds as it needs, in one step.
  void CoverEntityHandle(int handle);
  void CoverLightHandle(int handle);
  void FreeInteractionTable();
  kyInteraction** interactionTable = nullptr;
  kyBlockAlloc<kyInteraction, 256> interactionAllocator;
  int32_t lightLinkPass = 0;  // light-link passes so far: the entities' visit marks
  int interactionTableWidth = 0;   // entities
  int interactionTableHeight = 0;  // lights
  bool generateAllInteractionsCalled = false;
  // Render demos. A recording starts with the map, the closed portals and the areas' cube maps,
  // and every definition is written again the first time a view draws it.
  void StartWritingDemo(kyDemoFile* demo) override;
  bool ProcessDemoCommand(kyDemoFile* demo, renderView_t* view, int* timeOffset) override;
  // The session's recording while this world is the one the session records; else null.
  kyDemoFile* DemoBeingWritten() const;
  // The writers: each writes only into DemoBeingWritten.
  void WriteRenderView(const renderView_t& view);
  void WriteUpdateEntityDef(int handle, const renderEntity_t& entity);
  void WriteUpdateLightDef(int handle, const renderLight_t& light);
  void WriteUpdateEffectDef(int handle, const renderEffectParms_t& effect);
  void WriteDeleteEntityDef(int handle);
  void WriteDeleteLightDef(int handle);
  void WriteStopEffectDef(int handle);
  void WriteRestartEffectDef(int handle);
  void WriteDeleteEffectDef(int handle);
  void WriteLoadMap();
  // Writes the update of each definition the view draws whose current record is not in the demo
  // yet. Called where the front end runs: off the main thread the records wait for the main
  // thread's end of frame (R_FlushDemoDefRecords), in the order they were made, and only the
  // world recorded when the frame was handed over writes any.
  void WriteVisibleDefs(const viewDef_t* view);
  // Playback of the definition records (after the command number); a negative handle, a bad
  // count or a short record is an error that ends the playback.
  void ReadRenderEntity(kyDemoFile* demo);
  void ReadRenderLight(kyDemoFile* demo);
  void ReadRenderEffect(kyDemoFile* demo);
  // A model a demo defines (its DC_DEFINE_MODEL record, after the command number): read, found by
  // name through the model manager and kept until the world is freed. False without a manager
  // that makes models.
  bool DefineDemoModel(kyDemoFile* demo);
  // Asks the model manager for every model the demo being played defined, by name.
  void TouchLocalModels();
  // Every area record its own index and empty reference rings.
  void ResetAreas();
  // Frees the joint arrays playback made that the world no longer reads; all of them with force.
  void FreeDemoJoints(bool force);

  // Entity and light definitions (see kyRenderWorld).
  int AddEntityDef(const renderEntity_t* entity) override;
  void UpdateEntityDef(int handle, const renderEntity_t* entity) override;
  void FreeEntityDef(int handle) override;
  const renderEntity_t* GetRenderEntity(int handle) const override;
  const renderEntity_t* GetRenderEntity(int handle) override;
  int AddLightDef(const renderLight_t* light) override;
  void UpdateLightDef(int handle, const renderLight_t* light) override;
  void FreeLightDef(int handle) override;
  const renderLight_t* GetRenderLight(int handle) const override;
  kyRenderModel* EntityDynamicModel(int handle) override;
  void StopWritingDemo() override {}
  void RegenerateWorld() override;

  // Effects: the first update of a handle creates its def; a free marks it for deletion. Both link
  // the def into the render system's pending list, once a generation.
  int AddEffectDef(const renderEffectParms_t* effect, int timeMsec) override;
  int UpdateEffectDef(int handle, const renderEffectParms_t* effect, int timeMsec) override;
  void StopEffectDef(int handle) override;
  void RestartEffectDef(int handle) override;
  void FreeEffectDef(int handle) override;
  // Frees, in handle order, every def whose running effect was stopped.
  void FreeFlaggedEffectDefs() override;

  // Occlusion tests: their results come from the back end's queries; until one has answered a
  // test reads 1 visible sample.
  int AddOcclusionTestDef(const renderOcclusionTestParms_t* test) override;
  void UpdateOcclusionTestDef(int handle, const renderOcclusionTestParms_t* test) override;
  void UpdateOcclusionTestDef(int handle, int key) override;
  bool OcclusionTestVisible(int handle) override;
  void FreeOcclusionTestDef(int handle) override;
  int GetOcclusionTestSamples(int handle) override;
  // The back end's answer for the (view, entity) pair; true while unknown (the pair is registered).
  bool QueryOcclusion(int viewKey, int key) override;
  kyList<zuOcclusionTestLocal*> occlusionTestDefs{16};
  // The tests the map reader made for "occlusionTest" portals: the map's, freed with it.
  int AddPortalOcclusionTest(const kyBounds& bounds) override;
  kyList<int> mapOcclusionTests{16};

  // Decals: a new decal model the caller owns, the model when it is one (else a warning and null).
  zuRenderModelDecal* CreateDecalModel() override;
  zuRenderModelDecal* CheckDecalModel(kyRenderModel* model) override;
  // Frees every entity's decal chain and cheap decals; overlays stay.
  void RemoveAllDecals() override;
  // Frees the def's decal chain and cheap decal model.
  static void FreeEntityDecals(kyRenderEntityLocal* def);
  // Whether the def takes projected decals from a projection: a static model without a callback,
  // whose replacement material allows overlays, placed where the projection reaches.
  bool TakesProjectedDecals(const kyRenderEntityLocal* def, const decalProjection_t& info) const;
  void LocalProjection(const kyRenderEntityLocal* def, const decalProjection_t& info, int startTime,
                       decalProjection_t& local) const;
  // Decals every entity the projection reaches through the areas, once each: into its own decal
  // chain, or (with a decal model) into that model, filtered by entity number and materials.
  void ProjectIntoAreas(const decalProjection_t& info, int startTime, int entityNumber, zuRenderModelDecal* decalModel,
                        const float color[4], const kyMaterial* const* materials, int numMaterials);
  int32_t decalProjections = 0;
  // The world's own cheap decals, in world space; made on first use, freed with the world.
  zuRenderModelCheapDecal* cheapDecals = nullptr;
  void ProjectDecal(int entityHandle, const kyWinding& winding, const kyVec3& origin, bool parallel,
                    const int32_t words[4]) override;
  int AddAmbientCubeMapVolume(const kyVec3& origin, const kyVec3& extents, const char* imageName) override;
  void SetAreaAmbientCubeMap(int areaNum, const zuDeclAmbientCubeMap* cubeMap) override;
  const zuDeclAmbientCubeMap* GetAreaAmbientCubeMap(int areaNum) override;
  void SetSunAmbientCubeMap(const zuDeclAmbientCubeMap* cubeMap, const kyVec3& direction,
                            const kyVec3& colour) override;
  const zuDeclAmbientCubeMap* GetSunAmbientCubeMap() override { return sunAmbientCubeMap; }
  const zuDeclAmbientCubeMap* sunAmbientCubeMap = nullptr;

  // Traces against what is drawn: one entity's model (surfaces whose material has a flag of the
  // mask when any has, else every drawn one), every entity near the segment, or the area tree's
  // solid space alone. True on a hit; fraction 1 otherwise. Main thread, between pending passes.
  bool ModelTrace(renderTrace_t& result, int entityHandle, const kyVec3& start, const kyVec3& end, float radius,
                  int contentMask) override;
  bool Trace(renderTrace_t& result, const kyVec3& start, const kyVec3& end, float radius,
             bool skipDynamic = false) override;
  bool FastWorldTrace(renderTrace_t& result, const kyVec3& start, const kyVec3& end) override;

  // Debug shapes, built from the debug tables' lines (see kyRenderWorld); main thread.
  void DebugClearLines(int time) override;
  void DebugLine(const kyVec4& color, const kyVec3& start, const kyVec3& end, int lifetime = 0,
                 bool depthTest = false) override;
  void DebugArrow(const kyVec4& color, const kyVec3& start, const kyVec3& end, int size, int lifetime = 0,
                  bool depthTest = false) override;
  void DebugWinding(const kyVec4& color, const kyWinding& winding, const kyVec3& origin, const kyMat3& axis,
                    int lifetime = 0, bool depthTest = false) override;
  void DebugCircle(const kyVec4& color, const kyVec3& origin, const kyVec3& normal, float radius, int steps,
                   int lifetime = 0, bool depthTest = false) override;
  void DebugSphere(const kyVec4& color, const kySphere& sphere, int lifetime = 0, bool depthTest = false) override;
  void DebugBounds(const kyVec4& color, const kyBounds& bounds, const kyVec3& origin, const kyMat3& axis,
                   int lifetime = 0) override;
  void DebugBox(const kyVec4& color, const kyBox& box, int lifetime = 0) override;
  void DebugFrustum(const kyVec4& color, const kyFrustum& frustum, bool showFromOrigin, int lifetime = 0) override;
  void DebugCone(const kyVec4& color, const kyVec3& apex, const kyVec3& dir, float radius1, float radius2,
                 int lifetime = 0) override;
  void DebugAxis(const kyVec3& origin, const kyMat3& axis, int lifetime = 0) override;
  void DebugClearPolygons(int time) override;
  void DebugPolygon(const kyVec4& color, const kyWinding& winding, int lifetime = 0, bool depthTest = false,
                    kyImage* image = nullptr) override;
  void DrawText(const char* text, const kyVec3& origin, float scale, const kyVec4& color, const kyMat3& viewAxis,
                int align = 1, int lifetime = 0, bool depthTest = false) override;
  void DebugScreenRect(const kyVec4& color, const kyScreenRect& rect, const viewDef_t* view) override;
  float DebugTextWidth(const char* text, float scale, int length) override;
  // A polygon on every area node's plane, coloured by its normal, drawn at once in immediate mode.
  void ShowAreaNodes();
  // The debug-tool displays of the portal structure, drawn at once or queued as debug shapes of
  // this frame: the current view's reached portals, the cull sectors, the environment volumes and
  // the atmosphere light projections.
  void ShowPortals();
  void ShowAreaGrid();
  void ShowAmbientCubeMapVolumes();
  void ShowAtmosLightProjections();
  void SetAtmosphere(zuDeclAtmosphere* value) override { atmosphere = value; }
  zuDeclAtmosphere* GetAtmosphere() override { return atmosphere; }
  zuDeclAtmosphere* atmosphere = nullptr;  // the game's; every view of the world takes its values
  kyRenderEntityLocal* EntityDef(int handle) const;
  kyRenderLightLocal* LightDef(int handle) const;
  // Every handle in order; a free handle holds null.
  const kyList<kyRenderEntityLocal*>& EntityDefs() const { return entityDefs; }
  const kyList<kyRenderLightLocal*>& LightDefs() const { return lightDefs; }
  woRenderEffectLocal* EffectDef(int handle) const;
  // Imposter geometries shared by the world's entities, freed with the world.
  kyList<zuImposterGeometry*>& ImposterGeometries() { return imposterGeometries; }

  // Called by the render system's pending pass (or its replay on the render thread) for a changed
  // def: a null def is warned about. A light's derived data is made; the area references of both
  // come with the world's areas.
  void PushEntityDef(kyRenderEntityLocal* def);
  void PushLightDef(kyRenderLightLocal* def);
  void PushEffectDef(woRenderEffectLocal* def);
  int effectPushes = 0;
  // Places an effect that is not area-linked in the cull sectors its world bounds cover (none
  // without sectors), each reference with the ambient cube map chosen for it.
  void AddEffectToCullSectors(woRenderEffectLocal* def);
  // Unlinks the chain's references from their sectors and returns them to the pool; empties it.
  void FreeSectorRefs(cullSectorRef_t*& chain);
  int ActiveSectorRefs() const { return sectorRefPool.active; }
  int TotalSectorRefs() const { return sectorRefPool.total; }

  // Decal and overlay operations: recorded into the command stream when called off the render
  // thread while it runs, else done (counted) at once.
  void AddToProjectedDecal(const kyWinding& winding, const kyVec3& origin, bool parallel,
                           const decalProjectionInfo_t& info, kyRenderModel* decalModel, int entityHandle,
                           const int32_t* words, int numWords) override;
  void ResetDecalModel(kyRenderModel* decalModel) override;
  void ProjectDecalOntoWorld(const kyWinding& winding, const kyVec3& origin, bool parallel,
                             const int32_t words[4]) override;
  void RemoveDecals(int entityHandle) override;
  void ProjectOverlay(int entityHandle, const overlayProjectionInfo_t& info, int32_t word) override;
  void AddCheapDecal(int entityHandle, const overlayProjectionInfo_t& info, float value) override;
  // Operations done at once, by opcode (0..5), and the point count of the last decal winding.
  int decalOps[6] = {};
  int lastDecalPoints = 0;

  const char* GetMapName() const { return mapName.c_str(); }

  // The bounds of the map's area models; set by the loader, or directly for a world without a map.
  const kyBounds& GetBounds() const { return bounds; }
  void SetBounds(const kyBounds& value) { bounds = value; }

private:
  // UpdateLightDef with lightTableLock held.
  void UpdateLightDefLocked(int handle, const renderLight_t* light);
  void ResizeInteractionTable(int width, int height);
  // The connectivity floods: each numbers what it reaches with the current counter.
  void FloodStateConnections(int areaNum, int bit);
  void FloodAreaGroup(int areaNum);
  void FloodFlagRegion(int areaNum, int flag, bool mark);
  void SeedFlagRegions(const interAreaPortal_t& portal, int flag, bool firstSideUnmarked);
  void CheckAreas(int areaA, int areaB) const;
  // The path of a flow; a portal on it is marked so the walk never takes it twice on one path.
  static void PushFlowPath(std::vector<portalClipStack_t>& path, const portalClipStack_t& element);
  static void PopFlowPath(std::vector<portalClipStack_t>& path);
  struct flowFrame_t {
    int32_t areaNum;
    const areaPortal_t* next;  // the next portal of the area to follow
  };
  // The walk the view and light flows share: depth first from the start area through every
  // portal not already on the path, on explicit stacks so a long chain of areas costs heap, not
  // the thread's stack. step (portal, top of the path, next element) says whether the portal is
  // taken and fills the next element's planes; enter (area), called with that element on top of
  // the path, says whether the area is flowed through.
  template <typename Enter, typename Step>
  void WalkPortals(std::vector<portalClipStack_t>& path, std::vector<flowFrame_t>& frames, int startArea,
                   const portalClipStack_t& first, Enter enter, Step step) {
    path.clear();
    frames.clear();
    path.push_back(first);
    if (enter(startArea)) frames.push_back(flowFrame_t{startArea, portalAreas[startArea].portals});
    while (!frames.empty()) {
      flowFrame_t& frame = frames.back();
      const areaPortal_t* p = frame.next;
      if (!p) {
        frames.pop_back();
        PopFlowPath(path);
        continue;
      }
      frame.next = p->next;
      portalClipStack_t next;
      if (p->onFlowPath || !step(p, path.back(), next)) continue;
      next.portal = p;
      PushFlowPath(path, next);
      if (enter(p->intoArea)) {
        frames.push_back(flowFrame_t{p->intoArea, portalAreas[p->intoArea].portals});
      } else {
        PopFlowPath(path);
      }
    }
  }
  areaNumRef_t* FrustumAreas_r(const kyFrustum& frustum, int areaNum, const kyBounds& bounds, areaNumRef_t* list);
  int flowCount = 0;   // flows so far: their visit marks
  int flowSerial = 0;  // plane sets handed out to flow elements
  // The flows' explicit stacks, kept between flows so a flow allocates only when it goes deeper
  // than any before it.
  std::vector<portalClipStack_t> lightFlowPath;
  std::vector<flowFrame_t> lightFlowFrames;
  std::vector<int> boxFloodStack;
  std::vector<portalClipStack_t> viewFlowPath;
  std::vector<flowFrame_t> viewFlowFrames;
  // The merged view flow: what reached an area through one portal (null for the view's own
  // planes), the hull of the parts of that portal seen (points in viewFlowPoints) and the union of
  // the rectangles; chained per area from viewFlowHeads.
  struct flowCone_t {
    const areaPortal_t* portal;
    kyScreenRect rect;
    int32_t firstPoint, numPoints;
    int32_t next;
  };
  // Hands what is seen through the portal (the points [firstPoint, firstPoint + numPoints) of the
  // pool) to the area: a new cone, or the hull with what its cone of that portal holds already.
  void DeliverViewCone(int areaNum, const areaPortal_t* portal, int firstPoint, int numPoints, kyScreenRect rect);
  // DeliverViewCone's two ends: the hull into a cone the portal's parts reached already, and a new
  // cone (its index).
  void WidenViewCone(flowCone_t& cone, const areaPortal_t* portal, int firstPoint, int numPoints, kyScreenRect rect);
  int32_t AddViewCone(int areaNum, const areaPortal_t* portal, int firstPoint, int numPoints, kyScreenRect rect);
  // Room for count points at the pool's end (viewFlowPointCount); the pool keeps its size between
  // views, so a view allocates only when it needs more points than any before it.
  kyVec3* ViewFlowPointRoom(int count) {
    if (static_cast<int64_t>(viewFlowPointCount) + count > viewFlowPointRoom) GrowViewFlowPoints(count);
    return viewFlowPoints.data() + viewFlowPointCount;
  }
  void GrowViewFlowPoints(int count);
  // Room for a cone for every portal and the view's own, so a cone is written where it will stay:
  // the first viewFlowConeCount are this view's.
  std::vector<flowCone_t> viewFlowCones;
  int32_t viewFlowConeCount = 0;
  std::vector<kyVec3> viewFlowPoints;
  int32_t viewFlowPointCount = 0;  // the points in use
  int32_t viewFlowPointRoom = 0;   // the points the pool holds
  // Sized for every area (the sort's one more): the reach fills viewFlowReached of viewFlowOrder,
  // the sort as many of viewFlowSorted when there is no loop, and viewFlowStack is the connected
  // areas' search.
  std::vector<int> viewFlowOrder, viewFlowSorted, viewFlowIndegree, viewFlowHeads, viewFlowStack;
  int32_t viewFlowReached = 0;
  std::vector<uint8_t> viewFlowScratch;  // the reach's connected marks when none are asked for
  // The portals the view's origin can pass out of each area it reaches: viewFlowExits from first,
  // count of them (the exits sized for every portal).
  struct flowExits_t {
    int32_t first, count;
  };
  std::vector<flowExits_t> viewFlowExitsOf;
  // What the flow reads of an exit each time a cone looks through it, together: the portal, the
  // cone the exit's parts made in the area it leads into while the exit's area is flowed (-1
  // none), and what the see-through test knows before any clip: FLOW_EXIT_WHOLE when it is passed
  // unclipped (the origin within a unit of it, or no "vis"), FLOW_EXIT_MAY_CULL when
  // PortalMayBeCulled holds.
  enum : uint8_t { FLOW_EXIT_WHOLE = 1, FLOW_EXIT_MAY_CULL = 2 };
  struct flowExit_t {
    const areaPortal_t* portal;
    int32_t cone;
    uint8_t sees;
  };
  std::vector<flowExit_t> viewFlowExits;
  std::vector<int32_t> viewFlowExitInto;  // the area each of viewFlowExits leads into
  std::vector<int32_t> viewFlowMarks;     // the reach's visit marks, from flowCount
  std::vector<float> fogRegisters;  // the fog light material's registers, kept between tests

  kyStr mapName;
  int mapTimeStamp = -1;
  kyList<kyRenderEntityLocal*> entityDefs{16};
  kyList<kyRenderLightLocal*> lightDefs{16};
  zuSysMutex lightTableLock;  // held while lightDefs changes
  kyList<woRenderEffectLocal*> effectDefs{16};
  kyList<zuImposterGeometry*> imposterGeometries{16};
  // Models the demo being played defined; registered with the model manager while the world holds them.
  kyList<kyRenderModel*> demoModels{16};
  // Joint arrays playback handed to entity updates: the one each handle's record points at, and
  // replaced ones with the playback frame they were replaced in (the pending pass may still read
  // them until the frame after).
  struct demoJoints_t {
    int32_t handle;
    int32_t frame;
    kyJointMat* joints;
  };
  std::vector<demoJoints_t> demoJoints;
  std::vector<demoJoints_t> retiredDemoJoints;
  int32_t demoFrame = 0;     // DC_END_FRAME records played so far
  int32_t demoViewTime = 0;  // the time of the last view played, which effect updates take
  void FastWorldTrace_r(renderTrace_t& result, int node, int parent, float f1, float f2, const kyVec3& p1,
                        const kyVec3& p2) const;
  // The spans FastWorldTrace has still to walk, kept between traces (they run on the main thread).
  struct traceSpan_t {
    int32_t node, parent;
    float f1, f2;
    kyVec3 p1, p2;
  };
  mutable std::vector<traceSpan_t> traceSpans;
  kyBlockAlloc<areaLink, 1024, true> areaReferenceAllocator;
  // Sector references in blocks of 1024, free ones chained through poolNext. Effects are placed
  // where the pending pass runs, on the render thread in the threaded replay.
  struct sectorRefPool_t {
    ~sectorRefPool_t();
    cullSectorRef_t* Alloc();
    void Free(cullSectorRef_t* ref);
    zuSysMutex lock;
    kyList<cullSectorRef_t*> blocks{16};
    cullSectorRef_t* freeList = nullptr;
    int total = 0;
    int active = 0;
  } sectorRefPool;
  kyBlockAlloc<areaNumRef_t, 1024, true> areaNumRefAllocator;
  kyBounds bounds = kyBounds(kyVec3(1e30f, 1e30f, 1e30f), kyVec3(-1e30f, -1e30f, -1e30f));
};
