// The render world until its own issue: a map name, entity, light and effect definitions that link
// themselves into the render system's pending lists when the game updates or frees them, and
// counters for what the later world will do (pushes, decals, scenes).
#pragma once

#include <atomic>
#include <cstdint>

#include "corelib/containers/List.h"
#include "corelib/geometry/Bounds.h"
#include "corelib/math/Plane.h"
#include "corelib/math/Vector.h"
#include "corelib/text/Str.h"
#include "renderer/RenderWorld.h"
#include "renderer/system/RenderCommandStream.h"
#include "renderer/world/PendingList.h"
#include "renderer/world/RenderEffectLocal.h"

class kyImage;
class kyInteraction;
class kyMaterial;
class kyRenderModel;
class kyWinding;
struct areaReference_t;
struct triSurface_t;

// What a trace through the world met first.
struct modelTrace_t {
  float fraction;  // along the segment; 1 when nothing was hit
  kyVec3 point;
  kyVec3 normal;  // facing the start
  kyMaterial* material;
};

// What the game gives for an entity, as far as the renderer's spine reads it.
struct renderEntity_t {
  kyRenderModel* hModel;
  float origin[3];
  float axis[3][3];
  float shaderParms[12];
  bool (*callback)(renderEntity_t* entity, const void* view);
  void* joints;
  bool ownsJoints;  // joints were allocated aligned for this entity and go with it
};

// What the game gives for a light; the layout is the game module's binary interface (288 bytes
// with 4-byte pointers). Vectors are in the light's own space unless said otherwise.
struct renderLight_t {
  float axis[3][3];  // rows
  float origin[3];   // world space
  uint16_t hideInViewId;
  uint16_t onlyInViewId;
  int32_t prelightNumber;
  // 0x01 no shadows, 0x04 point light, 0x08 parallel light, 0x10 outside areas only, 0x20 inside
  // areas only; 0x40 and 0x80 are the render world's own.
  uint8_t flags;
  uint8_t pad[3];
  float radius[3];  // half extents of a point light's box
  float center[3];  // the shadow-casting point from the origin; a parallel light's direction
  float target[3], right[3], up[3], start[3], end[3];  // a projected light's pyramid
  kyRenderModel* areaShadowModel;
  // A vertical override for the light frusta of an outside-areas-only point light: when the switch
  // is above 0 the box's lower and upper z are these instead of -radius z and +radius z.
  float verticalMinZ;
  float verticalMaxZ;
  float verticalSwitch;
  uint8_t reserved1[8];
  int32_t lightNumber;
  int32_t reserved2;
  int32_t resetWord;  // cleared by the pending pass before a changed light is pushed
  const kyMaterial* material;
  float shaderParms[12];
  void* soundEmitter;
  int32_t reserved4;
  int32_t reserved5;
  int32_t shadowLevel;
  int32_t changeKey;
  uint8_t changeData[32];
  void* atmosLightProjection;
};
static_assert(sizeof(void*) != 4 || sizeof(renderLight_t) == 288, "renderLight_t is 288 bytes with 4-byte pointers");
static_assert(sizeof(void*) != 8 || sizeof(renderLight_t) == 304, "renderLight_t widens only by its pointers");

enum {
  LIGHTFLAG_NO_SHADOWS = 0x01,
  LIGHTFLAG_POINT = 0x04,
  LIGHTFLAG_PARALLEL = 0x08,
  LIGHTFLAG_OUTSIDE_AREAS_ONLY = 0x10,
  LIGHTFLAG_INSIDE_AREAS_ONLY = 0x20,
};

// One convex volume of a light that the view-light setup tests against; inward planes.
struct lightFrustum_t {
  int32_t numPlanes;  // 6 once filled
  kyPlane planes[6];
  uint8_t centerOutside;
};
static_assert(sizeof(lightFrustum_t) == 104, "a light frustum record is 104 bytes");

class kyRenderEntityLocal {
public:
  kyRenderEntityLocal() : pendingNode(this) {}
  ~kyRenderEntityLocal() { destroyed++; }
  // Entity defs destroyed so far (on whichever thread destroys them).
  static std::atomic<int> destroyed;
  renderEntity_t parms = {};
  renderEntity_t pendingParms = {};
  int32_t changeFlags = 0;  // accumulated since the last pass
  bool deletePending = false;
  bool dynamicModelOutOfDate[2] = {};
  kyRenderModel* dynamicModel[2] = {};
  float modelMatrix[16] = {};
  bool archived = false;
  int32_t index = -1;
  kyRenderWorldLocal* world = nullptr;
  int32_t queuedGeneration = -1;
  zuPendingNode<kyRenderEntityLocal> pendingNode;
  int32_t pushes = 0;
};

class kyRenderLightLocal {
public:
  kyRenderLightLocal() : pendingNode(this) {}
  // Frees the derived data with the def.
  ~kyRenderLightLocal();
  kyRenderLightLocal(const kyRenderLightLocal&) = delete;
  kyRenderLightLocal& operator=(const kyRenderLightLocal&) = delete;

  renderLight_t parms = {};
  renderLight_t pendingParms = {};
  bool deletePending = false;
  bool pushed = false;
  bool changed = false;
  bool archived = false;
  int32_t index = -1;
  kyRenderWorldLocal* world = nullptr;
  int32_t queuedGeneration = -1;
  zuPendingNode<kyRenderLightLocal> pendingNode;
  int32_t pushes = 0;

  // Derived from parms by R_DeriveLightData; every plane in world space.
  float localToWorld[16] = {};
  const kyMaterial* lightMaterial = nullptr;
  kyImage* falloffMap = nullptr;
  kyPlane projectionPlanes[4] = {};  // S, T, Q and falloff
  kyPlane frustumPlanes[6] = {};     // outward: inside is on or behind every plane
  kyWinding* frustumFaces[6] = {};   // owned; null for a plane with no face
  triSurface_t* frustumTris = nullptr;  // owned, the closed surface of the volume
  kyVec3 worldLightOrigin = kyVec3(0.0f, 0.0f, 0.0f);  // where shadows are cast from
  int32_t numLightFrusta = 0;
  lightFrustum_t lightFrusta[6] = {};
  int32_t areaNum = -1;
  int32_t viewIndex = -1;  // the light's place in the view that last added it; -1 when released
  kyInteraction* interactions = nullptr;
  areaReference_t* areaRefs = nullptr;
};

class kyRenderWorldLocal final : public kyRenderWorld {
public:
  ~kyRenderWorldLocal() override;

  // Any named map loads; the real geometry comes with the render world.
  bool InitFromMap(const char* name) override;
  void GenerateAllInteractions() override {}
  void UpdateOcclusionTests() override {}
  void QueueRenderScene(const renderView_t& view) override;
  // Render demos: this world has no portals or area cube maps yet, so a recording starts with
  // its map; playback knows the records the renderer writes so far.
  void StartWritingDemo(kyDemoFile* demo) override;
  bool ProcessDemoCommand(kyDemoFile* demo, renderView_t* view, int* timeOffset) override;

  // The game's side: the first update of a handle creates its def; a free marks it for deletion.
  // Both link the def into the render system's pending list of its kind, once a generation.
  void UpdateEntityDef(int handle, const renderEntity_t& entity);
  void FreeEntityDef(int handle);
  void UpdateLightDef(int handle, const renderLight_t& light);
  void FreeLightDef(int handle);
  void UpdateEffectDef(int handle, const renderEffect_t& effect, int timeMsec);
  void FreeEffectDef(int handle);
  kyRenderEntityLocal* EntityDef(int handle) const;
  kyRenderLightLocal* LightDef(int handle) const;
  // Every light handle in order; a free handle holds null.
  const kyList<kyRenderLightLocal*>& LightDefs() const { return lightDefs; }
  woRenderEffectLocal* EffectDef(int handle) const;

  // Applying a def's new parameters: counted; a light's derived data is made (its areas and
  // interactions come with the world's areas).
  void PushEntityDef(kyRenderEntityLocal* def);
  void PushLightDef(kyRenderLightLocal* def);
  void PushEffectDef(woRenderEffectLocal* def);
  int effectPushes = 0;

  // Decal and overlay operations: recorded into the command stream when called off the render
  // thread while it runs, else done (counted) at once.
  void AddToProjectedDecal(const kyWinding& winding, const kyVec3& origin, bool parallel,
                           const decalProjectionInfo_t& info, kyRenderModel* decalModel, int entityHandle,
                           const int32_t* words, int numWords);
  void ResetDecalModel(kyRenderModel* decalModel);
  void ProjectDecalOntoWorld(const kyWinding& winding, const kyVec3& origin, bool parallel, const int32_t words[4]);
  void RemoveDecals(int entityHandle);
  void ProjectOverlay(int entityHandle, const overlayProjectionInfo_t& info, int32_t word);
  void AddCheapDecal(int entityHandle, const overlayProjectionInfo_t& info, float value);
  // Operations done at once, by opcode (0..5), and the point count of the last decal winding.
  int decalOps[6] = {};
  int lastDecalPoints = 0;

  const char* GetMapName() const { return mapName.c_str(); }

  // The world's static geometry until the map's areas are loaded: triangles with their materials,
  // which traces hit and which make the world's bounds (cleared while there are none).
  void AddWorldTriangle(const kyVec3& a, const kyVec3& b, const kyVec3& c, kyMaterial* material);
  const kyBounds& GetBounds() const { return bounds; }
  // The nearest world triangle the segment from start to end crosses, either side; false (and
  // fraction 1) on a miss. The segment is not widened by the radius yet.
  bool Trace(modelTrace_t& result, const kyVec3& start, const kyVec3& end, float radius) const;

private:
  kyStr mapName;
  kyList<kyRenderEntityLocal*> entityDefs;
  kyList<kyRenderLightLocal*> lightDefs;
  kyList<woRenderEffectLocal*> effectDefs;
  struct worldTriangle_t {
    kyVec3 points[3];
    kyMaterial* material;
  };
  kyList<worldTriangle_t> worldTriangles;
  kyBounds bounds = kyBounds(kyVec3(1e30f, 1e30f, 1e30f), kyVec3(-1e30f, -1e30f, -1e30f));
};
