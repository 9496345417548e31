// A render world: what the game places in a map for drawing (entities, lights, effects) addressed
// by integer handles, the render geometry of the map and the scenes drawn from it. The records
// below are the binary interface with the game module: their field order, widths and padding are
// fixed (sizes given for 4-byte pointers).
#pragma once

#include <cstddef>
#include <cstdint>

class kyBounds;
class kyBox;
class kyDemoFile;
class kyFrustum;
class kyImage;
class kyMat3;
class kySphere;
class kyDeclSkin;
class kyJointMat;
class kyMaterial;
class kyRenderModel;
class kySoundEmitter;
class kyVec3;
class kyVec4;
class kyWinding;
class zuDeclAtmosphere;
class woDeclEffect;
class zuRenderModelDecal;
class zuDeclAmbientCubeMap;
class zuDeclImposter;

struct atmosLightProjection_t;
struct decalProjectionInfo_t;
struct kyScreenRect;
struct overlayProjectionInfo_t;
struct viewDef_t;
struct renderEntity_t;
struct renderView_t;

// Creates or updates an entity's model on demand; true when the model changed.
typedef bool (*deferredEntityCallback_t)(renderEntity_t* entity, const renderView_t* view);

// A model placed in the world. A record with neither model nor callback is refused.
struct renderEntity_t {
  kyRenderModel* model;
  int32_t entityNumber;
  int32_t prelightNumber;  // second number in the names of precomputed shadow models
  float bounds[2][3];      // model space, minimum then maximum
  deferredEntityCallback_t callback;
  void* callbackArg;
  // 0 restricts nothing. [0] hides the entity in that view, [1] hides its shadows in that view,
  // [2] hides its shadows from the light of that number, [3] shows it only in that view, [4]
  // sends its light triangles and shadows to that view's local lists.
  uint16_t viewFilters[5];
  uint8_t pad0;
  uint8_t shadowLevel;  // casts shadows only while com_gpuSpec is at least this
  float origin[3];
  float axis[3][3];  // rows
  const kyMaterial* replacementMaterial;
  const kyMaterial* auxMaterial;
  const kyDeclSkin* skin;
  kySoundEmitter* soundEmitter;
  float shaderParms[12];
  int32_t reserved1;
  int32_t numJoints;
  kyJointMat* joints;  // numJoints matrices of 48 bytes
  float reserved2;
  uint8_t reserved3[14];
  int16_t noCullCount;  // non-zero: surfaces are not culled by their bounds against a light
  uint8_t reserved9[4];
  int32_t rebuildKey1;  // a change re-creates area references and interactions
  int32_t reserved4;
  int32_t rebuildKey2;
  uint8_t reserved5[12];
  uint8_t flags;  // RENDERENTITY_FLAG_*
  uint8_t imposterFlags;  // bit 0: draw as an imposter
  // RENDERENTITY_OWN_AMBIENT_AREA; RENDERENTITY_OWNS_JOINTS is set only by the render world.
  uint8_t ownsJoints;
  uint8_t pad1;
  float shadowDistanceScale;  // multiplies maxVisibleDistance for the shadow fade
  int32_t maxVisibleDistance;
  int32_t minVisibleDistance;
  float shadowFadeSharpness;
  uint32_t surfaceMask[2];  // 64 bits, low word first
  const zuDeclImposter* imposter;
  const zuDeclAmbientCubeMap* overrideCubeMap;
};
static_assert(sizeof(void*) != 4 || sizeof(renderEntity_t) == 264, "renderEntity_t is 264 bytes with 4-byte pointers");
static_assert(sizeof(void*) != 4 || (offsetof(renderEntity_t, viewFilters) == 44 &&
                                     offsetof(renderEntity_t, shaderParms) == 120 &&
                                     offsetof(renderEntity_t, noCullCount) == 198 && offsetof(renderEntity_t, flags) == 228 &&
                                     offsetof(renderEntity_t, surfaceMask) == 248),
              "renderEntity_t's fields with 4-byte pointers");
static_assert(sizeof(void*) != 8 || sizeof(renderEntity_t) == 312, "renderEntity_t widens only by its pointers");

enum {
  // Bits 0 to 3: a change frees the entity's interactions; bit 1 also skips its shadows.
  RENDERENTITY_FLAG_NO_SHADOWS = 0x02,
  // No light links the entity while the area of its origin is marked as one whose entities take
  // no light (kyRenderWorldLocal::SetAreaEntitiesUnlit).
  RENDERENTITY_FLAG_AREA_UNLIT = 0x04,
  RENDERENTITY_FLAG_NO_GPU_SKINNING = 0x08,  // a skinned model is always skinned on the CPU
  RENDERENTITY_FLAG_FULL_UPDATE = 0x20,  // every update counts as a full change
  RENDERENTITY_FLAG_REBUILD = 0x40,      // a change re-creates area references and interactions
  RENDERENTITY_FLAG_NO_LOD = 0x80,       // a skinned model always draws its most detailed level
  RENDERENTITY_IMPOSTER = 0x01,          // in imposterFlags
  RENDERENTITY_NOT_LIT = 0x01,           // in ownsJoints: no light links the entity
  RENDERENTITY_OWN_AMBIENT_AREA = 0x04,  // in ownsJoints: cube maps from the origin's area only
  RENDERENTITY_OWNS_JOINTS = 0x10,       // in ownsJoints: joints is the render world's copy
};

// A light. Vectors are in the light's own space unless said otherwise.
struct renderLight_t {
  float axis[3][3];  // rows
  float origin[3];   // world space
  uint16_t hideInViewId;
  uint16_t onlyInViewId;
  int32_t prelightNumber;
  // LIGHTFLAG_*; 0x40 and 0x80 are the render world's own and survive a copy in.
  uint8_t flags;
  uint8_t pad[3];
  float radius[3];  // half extents of a point light's box
  float center[3];  // the shadow-casting point from the origin; a parallel light's direction
  // A projected light's pyramid: target, right, up, start, end (LIGHTPROJ_*).
  float projection[5][3];
  kyRenderModel* areaShadowModel;
  // A vertical override for the light frusta of an outside-areas-only point light: when the switch
  // is above 0 the box's lower and upper z are these instead of -radius z and +radius z.
  float verticalMinZ;
  float verticalMaxZ;
  float verticalSwitch;
  uint8_t reserved1[8];
  int32_t lightNumber;  // compared with the entities' third view filter
  int32_t reserved2;
  int32_t resetWord;  // cleared by the pending pass before a changed light is pushed
  const kyMaterial* material;
  float shaderParms[12];
  kySoundEmitter* soundEmitter;
  int32_t reserved4;
  int32_t reserved5;
  int32_t shadowLevel;  // shadows only while com_gpuSpec is at least this
  int32_t changeKey;
  uint8_t changeData[32];  // compared byte for byte for changes
  void* atmosLightProjection;
};
static_assert(sizeof(void*) != 4 || sizeof(renderLight_t) == 288, "renderLight_t is 288 bytes with 4-byte pointers");
static_assert(sizeof(void*) != 8 || sizeof(renderLight_t) == 304, "renderLight_t widens only by its pointers");
// Everything before the first pointer sits where the game module expects it with any pointer size.
static_assert(offsetof(renderLight_t, flags) == 56 && offsetof(renderLight_t, projection) == 84 &&
                  offsetof(renderLight_t, areaShadowModel) == 144,
              "renderLight_t's leading fields");

enum {
  LIGHTFLAG_NO_SHADOWS = 0x01,
  LIGHTFLAG_POINT = 0x04,
  LIGHTFLAG_PARALLEL = 0x08,
  LIGHTFLAG_OUTSIDE_AREAS_ONLY = 0x10,
  LIGHTFLAG_INSIDE_AREAS_ONLY = 0x20,
  LIGHTFLAG_GAME_BITS = 0x3f,  // what a record passed in may set
};

enum { LIGHTPROJ_TARGET, LIGHTPROJ_RIGHT, LIGHTPROJ_UP, LIGHTPROJ_START, LIGHTPROJ_END };

// A particle effect placed in the world.
struct renderEffectParms_t {
  const woDeclEffect* effect;
  uint16_t viewFilters[2];
  int32_t reserved0;
  int32_t reserved1;
  float origin[3];
  float axis[3][3];
  float values[13];  // four vectors, then one float
  bool options[4];  // [2] forces a full update on each change, [3] links the effect as a volume
  uint16_t effectKey;
  uint8_t pad[2];
  int32_t reserved2[2];
  float floatKey;
  int32_t reserved3[3];
  float shaderParms[12];
};
// Where the particle effects find what they read of the record; the render world only copies
// these places. values: gravity (3 floats), end origin (3), wind (3), material colour (3), then the
// attenuation scale (1 by default); options[0] the effect has an end origin, options[1] it loops;
// pad[0] and pad[1] the two bounds-mode flags; reserved2[0] the 16-bit render identifier;
// shaderParms[0] to [3] the colour (red, green, blue, alpha) and shaderParms[4] the brightness.
enum renderEffectValue_t {
  REFV_GRAVITY = 0,
  REFV_END_ORIGIN = 3,
  REFV_WIND = 6,
  REFV_MATERIAL_COLOR = 9,
  REFV_ATTENUATION_SCALE = 12
};
enum renderEffectOption_t { REFO_HAS_END_ORIGIN = 0, REFO_LOOP = 1 };
// Either bounds-mode flag makes the world bounds follow the rendered particles.
enum renderEffectBoundsFlag_t { REFB_PARTICLE_BOUNDS_A = 0, REFB_PARTICLE_BOUNDS_B = 1 };
constexpr int REF_COLOR_PARM = 0;       // four shader parameters from here
constexpr int REF_BRIGHTNESS_PARM = 4;
static_assert(sizeof(void*) != 4 || sizeof(renderEffectParms_t) == 196, "renderEffectParms_t is 196 bytes with 4-byte pointers");
static_assert(sizeof(void*) != 8 || sizeof(renderEffectParms_t) == 200, "renderEffectParms_t widens only by its pointer");

// A camera: what one scene is drawn from.
struct renderView_t {
  uint16_t viewId;  // compared with the view filters; RENDERVIEW_IGNORE_LIGHT_FILTERS is special
  uint8_t pad0[2];
  int32_t x, y, width, height;  // on the 640 x 480 virtual screen
  float fovX, fovY;             // degrees, both above 0
  // Half the width and height the view covers in world units; a half-width other than 0 draws
  // the view with an orthographic projection instead of the fields of view.
  float orthoSize[2];
  float origin[3];
  float axis[3][3];  // forward, left, up
  float secondaryAxis[3][3];
  float secondaryOrigin[3];  // a second eye: occlusion boxes stretch by the motion between the two
  int32_t time;              // milliseconds
  float globalShaderParms[4];
  const kyMaterial* overrideMaterial;
  const kyDeclSkin* globalSkin;  // overrides every entity's skin in this view
  int32_t reserved0[8];
  uint8_t flags;  // bits 0 to 3; RENDERVIEW_FLAG_*
  uint8_t pad1[3];
};
static_assert(sizeof(void*) != 4 || sizeof(renderView_t) == 196, "renderView_t is 196 bytes with 4-byte pointers");
static_assert(sizeof(void*) != 8 || sizeof(renderView_t) == 208, "renderView_t widens only by its pointers");
static_assert(offsetof(renderView_t, x) == 4 && offsetof(renderView_t, secondaryOrigin) == 120 &&
                  offsetof(renderView_t, overrideMaterial) == 152,
              "renderView_t's leading fields");

enum {
  RENDERVIEW_IGNORE_LIGHT_FILTERS = 0xfffe,  // a viewId for which the light view filters do not apply
  RENDERVIEW_FLAG_NO_DEBUG_TOOLS = 0x01,      // the back end draws none of its debug displays over the view
  RENDERVIEW_FLAG_SCREENSHOT = 0x02,         // forced on while a screenshot is taken
  RENDERVIEW_FLAG_ONLY_IN_VIEW = 0x04,       // honour the entities' fourth view filter
  RENDERVIEW_FLAG_NO_PORTALS = 0x08,         // no portal flow: every area is seen
  RENDERVIEW_FLAG_BITS = 0x0f,
};

// The kinds of connection a portal state blocks, one bit each; 0 is open.
enum portalConnection_t {
  PS_BLOCK_NONE = 0,
  PS_BLOCK_VIEW = 1,  // also stops the view flow through the portal
  PS_BLOCK_LOCATION = 2,
  PS_BLOCK_AIR = 4,
  PS_BLOCK_ALL = 7,
};

// A portal flag by its number: flag f is bit (1 << f) of a portal's flags and of the area portal
// flags of the areas on its flagged side.
enum portalFlagNum_t {
  PORTALFLAG_OUTSIDE = 1,
  PORTALFLAG_BLOCKAMBIENT = 2,
  PORTALFLAG_AUDIO = 3,
  PORTALFLAG_PLAYZONE = 4,
  PORTALFLAG_OCCLUSIONTEST = 5,
};

// One portal leaving an area, as the game reads it.
struct portalInfo_t {
  int32_t areas[2];       // the area asked for and the area the portal leads into
  const kyWinding* w;     // the world's; faces as plane
  float plane[4];         // normal and distance
  float center[3];
  int32_t blockingBits;   // the portal state
  int32_t portalNumber;   // 1-based, as SetPortalState takes it
  int32_t portalFlags;    // PORTAL_* of its material
};
static_assert(sizeof(void*) != 4 || sizeof(portalInfo_t) == 52, "portalInfo_t is 52 bytes with 4-byte pointers");
static_assert(sizeof(void*) != 8 || sizeof(portalInfo_t) == 56, "portalInfo_t widens only by its winding pointer");

// A definition's handle-side object; the world's entity and light defs derive from these.
// An occlusion test the game asks for: a box drawn in the views of one viewId.
struct renderOcclusionTestParms_t {
  float axis[3][3];
  float origin[3];
  float bounds[2][3];
  int32_t key;  // the viewId of the views that draw the test
};
static_assert(sizeof(renderOcclusionTestParms_t) == 76, "renderOcclusionTestParms_t is 76 bytes");

class kyRenderEntityLocal;
class zuDeclSurfaceType;
struct triSurface_t;

// What a trace against the drawn world met first; the caller's, filled by the world's traces.
struct renderTrace_t {
  float fraction;  // along the segment: 0 at its start, 1 when nothing was hit
  float point[3];  // world space
  float normal[3];
  int32_t surfaceTypeCoords[2];  // the cell of the material's surface-type map hit; 0, 0 without one
  const kyMaterial* material;    // after the entity's skin and replacement
  const zuDeclSurfaceType* surfaceType;
  const triSurface_t* geometry;
  float surfaceColor[3];
  const renderEntity_t* entity;  // the current record of the entity hit
  kyRenderEntityLocal* entityDef;
  int32_t joint;  // the model's joint nearest the triangle hit
};
static_assert(sizeof(renderTrace_t) == (sizeof(void*) == 4 ? 72 : 104), "renderTrace_t is 72 bytes with 4-byte pointers");

class kyRenderEntity {
public:
  virtual ~kyRenderEntity() = default;
  virtual void EntityHookA() = 0;
  virtual void EntityHookB() = 0;
  virtual void EntityHookC() = 0;
  virtual void EntityHookD() = 0;
  virtual int GetIndex() const = 0;
  virtual void EntityHookE() = 0;
  virtual void EntityHookF() = 0;
};

class kyRenderLight {
public:
  virtual ~kyRenderLight() = default;
  virtual void LightHookA() = 0;
  virtual void LightHookB() = 0;
  virtual void LightHookC() = 0;
  virtual void LightHookD() = 0;
  virtual int GetIndex() const = 0;
};

class kyRenderWorld {
public:
  // The game module calls these by their position: new operations go at the end. An operation
  // with a body answers as a world holding none of its things does.
  virtual ~kyRenderWorld() = default;
  // Loads the map's render geometry; false when it cannot be loaded.
  virtual bool InitFromMap(const char* mapName) = 0;
  // Links the area into every cull sector.
  virtual void AddAreaToAllGridCells(int /*areaNum*/) {}

  // Entity and light definitions, on the game thread. Add reserves the lowest free handle and
  // updates it; update copies the record into the def's pending copy for the next pending pass;
  // free releases the handle at once and the def at that pass. An update handle above 10000 or
  // negative, or an entity handle never reserved, is an error; bad handles on free and get are
  // reported and ignored. Get returns the current copy (null for a free handle).
  virtual int AddEntityDef(const renderEntity_t* entity) = 0;
  virtual void UpdateEntityDef(int handle, const renderEntity_t* entity) = 0;
  virtual void FreeEntityDef(int handle) = 0;
  virtual const renderEntity_t* GetRenderEntity(int handle) const = 0;
  virtual const renderEntity_t* GetRenderEntity(int handle) = 0;
  virtual int AddLightDef(const renderLight_t* light) = 0;
  virtual void UpdateLightDef(int handle, const renderLight_t* light) = 0;
  virtual void FreeLightDef(int handle) = 0;
  virtual const renderLight_t* GetRenderLight(int handle) const = 0;

  // Effects: add gives -1 when effects are off or on a dedicated server; update returns 1 when
  // the effect refuses it (a finished one until restarted), else 0.
  virtual int AddEffectDef(const renderEffectParms_t* /*effect*/, int /*timeMsec*/) { return -1; }
  virtual int UpdateEffectDef(int /*handle*/, const renderEffectParms_t* /*effect*/, int /*timeMsec*/) { return 1; }
  virtual void StopEffectDef(int /*handle*/) {}
  virtual void RestartEffectDef(int /*handle*/) {}
  virtual void FreeEffectDef(int /*handle*/) {}
  virtual void FreeFlaggedEffectDefs() {}

  // Occlusion tests, applied at once. A handle outside the list reads visible with 1 sample.
  virtual int AddOcclusionTestDef(const renderOcclusionTestParms_t* /*test*/) { return -1; }
  virtual void UpdateOcclusionTestDef(int /*handle*/, const renderOcclusionTestParms_t* /*test*/) {}
  virtual void UpdateOcclusionTestDef(int /*handle*/, int /*key*/) {}
  virtual bool OcclusionTestVisible(int /*handle*/) { return true; }
  virtual void FreeOcclusionTestDef(int /*handle*/) {}
  virtual int GetOcclusionTestSamples(int /*handle*/) { return 1; }
  virtual bool QueryOcclusion(int /*keyA*/, int /*keyB*/) { return true; }
  virtual void UpdateOcclusionTests() = 0;
  // With r_useInteractionTable, builds the light-by-entity table of the interactions made so far.
  virtual void GenerateAllInteractions() = 0;
  // The model drawn for the entity this frame; null for a free or bad handle.
  virtual kyRenderModel* EntityDynamicModel(int handle) = 0;

  // Decals and overlays: recorded for the render thread when called off it while it runs.
  virtual zuRenderModelDecal* CreateDecalModel() { return nullptr; }
  virtual void AddToProjectedDecal(const kyWinding& /*winding*/, const kyVec3& /*origin*/, bool /*parallel*/,
                                   const decalProjectionInfo_t& /*info*/, kyRenderModel* /*decalModel*/, int /*entityHandle*/,
                                   const int32_t* /*words*/, int /*numWords*/) {}
  virtual void ResetDecalModel(kyRenderModel* /*decalModel*/) {}
  virtual zuRenderModelDecal* CheckDecalModel(kyRenderModel* /*model*/) { return nullptr; }
  virtual void ProjectDecalOntoWorld(const kyWinding& /*winding*/, const kyVec3& /*origin*/, bool /*parallel*/,
                                     const int32_t * /*words*/) {}
  virtual void ProjectDecal(int /*entityHandle*/, const kyWinding& /*winding*/, const kyVec3& /*origin*/, bool /*parallel*/,
                            const int32_t * /*words*/) {}
  virtual void ProjectOverlay(int /*entityHandle*/, const overlayProjectionInfo_t& /*info*/, int32_t /*word*/) {}
  virtual void RemoveDecals(int /*entityHandle*/) {}
  virtual void AddCheapDecal(int /*entityHandle*/, const overlayProjectionInfo_t& /*info*/, float /*value*/) {}
  virtual void RemoveAllDecals() {}
  // The area of the volume's origin, -1 (and nothing added) in solid space.
  virtual int AddAmbientCubeMapVolume(const kyVec3& /*origin*/, const kyVec3& /*extents*/, const char* /*imageName*/) { return -1; }

  // Scenes. SetRenderView only publishes the view as the primary one. QueueRenderScene queues the
  // scene among the frame's 2D drawing (over what was drawn before, under what comes after);
  // RenderScene, which the back end calls for it, builds the view and runs the front end. Fields
  // of view of 0 or less are an error (a warning and no view on the render thread).
  virtual void SetRenderView(const renderView_t& view) = 0;
  virtual void QueueRenderScene(const renderView_t& view) = 0;
  virtual void RenderScene(const renderView_t& view) = 0;

  // Portals, numbered from 1. FindPortal gives the first portal whose winding's box overlaps the
  // bounds and whose plane they straddle, 0 for none. A state is a set of PS_BLOCK_* bits;
  // portal 0 is ignored and reads as open, other numbers outside the map are errors.
  // AreasAreConnected answers for one kind of connection, for a portal flag's regions, or for
  // any chain of portals; area -1 is never connected.
  virtual int NumPortals() const = 0;
  virtual int FindPortal(const kyBounds& bounds) const = 0;
  virtual void SetPortalState(int portal, int blockingBits) = 0;
  virtual int GetPortalState(int portal) = 0;
  virtual void UpdatePortalOcclusionTests(int key) = 0;
  virtual bool AreasAreConnected(int areaA, int areaB, portalConnection_t connection) = 0;
  virtual bool AreasAreConnected(int areaA, int areaB, portalFlagNum_t flag) = 0;
  virtual bool AreasAreConnected(int areaA, int areaB) = 0;

  // Areas. A point on a node's plane belongs to its back side; -1 is solid space. BoundsInAreas
  // lists each area the bounds touch once, at most maxAreas. Area numbers outside the map are
  // errors.
  virtual int NumAreas() const = 0;
  virtual int PointInArea(const kyVec3& point) const = 0;
  virtual int BoundsInAreas(const kyBounds& bounds, int* areas, int maxAreas) const = 0;
  virtual int NumPortalsInArea(int areaNum) = 0;
  virtual portalInfo_t GetPortal(int areaNum, int portalNum) = 0;
  virtual void SetAreaPortalFlags(int areaNum, int flags) = 0;
  virtual int GetAreaPortalFlags(int areaNum) = 0;

  // Ambient cube maps of areas and of the sun; area numbers outside the map are errors.
  virtual void SetAreaAmbientCubeMap(int /*areaNum*/, const zuDeclAmbientCubeMap* /*cubeMap*/) {}
  virtual const zuDeclAmbientCubeMap* GetAreaAmbientCubeMap(int /*areaNum*/) { return nullptr; }
  virtual void SetSunAmbientCubeMap(const zuDeclAmbientCubeMap* /*cubeMap*/, const kyVec3& /*direction*/,
                                    const kyVec3& /*colour*/) {}

  // Traces: true when something was hit, with the result filled; the fraction is 1 on a miss.
  virtual bool ModelTrace(renderTrace_t& /*result*/, int /*entityHandle*/, const kyVec3& /*start*/, const kyVec3& /*end*/,
                          float /*radius*/, int /*contentMask*/) { return false; }
  virtual bool Trace(renderTrace_t& /*result*/, const kyVec3& /*start*/, const kyVec3& /*end*/, float /*radius*/,
                     bool /*skipDynamic*/ = false) { return false; }
  virtual bool FastWorldTrace(renderTrace_t& /*result*/, const kyVec3& /*start*/, const kyVec3& /*end*/) { return false; }

  // Render demos. Recording starts with what a fresh playback needs (the map and the world's
  // current state); playback hands the world one render record at a time, true when the record
  // finished a frame. The time offset is the demo's time base (unused until views carry time).
  virtual void StartWritingDemo(kyDemoFile* /*demo*/) {}
  virtual void StopWritingDemo() {}
  virtual bool ProcessDemoCommand(kyDemoFile* /*demo*/, renderView_t* /*view*/, int* /*timeOffset*/) { return false; }
  // Frees and re-creates the derived data of every definition of every world.
  virtual void RegenerateWorld() = 0;

  // Debug drawing, kept for lifetime milliseconds (0: this frame). Worlds that draw no debug
  // geometry take and drop it.
  virtual void DebugClearLines(int /*time*/) {}
  virtual void DebugLine(const kyVec4& /*color*/, const kyVec3& /*start*/, const kyVec3& /*end*/, int /*lifetime*/ = 0,
                         bool /*depthTest*/ = false) {}
  virtual void DebugArrow(const kyVec4& /*color*/, const kyVec3& /*start*/, const kyVec3& /*end*/, int /*size*/, int /*lifetime*/ = 0,
                          bool /*depthTest*/ = false) {}
  virtual void DebugWinding(const kyVec4& /*color*/, const kyWinding& /*winding*/, const kyVec3& /*origin*/, const kyMat3& /*axis*/,
                            int /*lifetime*/ = 0, bool /*depthTest*/ = false) {}
  virtual void DebugCircle(const kyVec4& /*color*/, const kyVec3& /*origin*/, const kyVec3& /*normal*/, float /*radius*/, int /*steps*/,
                           int /*lifetime*/ = 0, bool /*depthTest*/ = false) {}
  virtual void DebugSphere(const kyVec4& /*color*/, const kySphere& /*sphere*/, int /*lifetime*/ = 0, bool /*depthTest*/ = false) {}
  virtual void DebugBounds(const kyVec4& /*color*/, const kyBounds& /*bounds*/, const kyVec3& /*origin*/, const kyMat3& /*axis*/,
                           int /*lifetime*/ = 0) {}
  virtual void DebugBox(const kyVec4& /*color*/, const kyBox& /*box*/, int /*lifetime*/ = 0) {}
  virtual void DebugFrustum(const kyVec4& /*color*/, const kyFrustum& /*frustum*/, bool /*showFromOrigin*/, int /*lifetime*/ = 0) {}
  virtual void DebugCone(const kyVec4& /*color*/, const kyVec3& /*apex*/, const kyVec3& /*dir*/, float /*radius1*/, float /*radius2*/,
                         int /*lifetime*/ = 0) {}
  virtual void DebugAxis(const kyVec3& /*origin*/, const kyMat3& /*axis*/, int /*lifetime*/ = 0) {}
  virtual void DebugClearPolygons(int /*time*/) {}
  virtual void DebugPolygon(const kyVec4& /*color*/, const kyWinding& /*winding*/, int /*lifetime*/ = 0, bool /*depthTest*/ = false,
                            kyImage* /*image*/ = nullptr) {}
  virtual void DrawText(const char* /*text*/, const kyVec3& /*origin*/, float /*scale*/, const kyVec4& /*color*/,
                        const kyMat3& /*viewAxis*/, int /*align*/ = 1, int /*lifetime*/ = 0, bool /*depthTest*/ = false) {}
  // The world's atmosphere, read by its views; the caller keeps it.
  virtual void SetAtmosphere(zuDeclAtmosphere* /*atmosphere*/) {}
  virtual zuDeclAtmosphere* GetAtmosphere() { return nullptr; }

  // Writes the view's projection and world model-view matrices and returns the number of floats
  // in each.
  virtual int GetViewMatrices(const renderView_t& view, float projection[16], float modelView[16], bool jitter) = 0;
  // Replaces where the streamed terrain texture lies: columns x rows points of two floats each,
  // row after row, over the bounds.
  virtual void SetPointGrid(const kyBounds& bounds, const float* points, int columns, int rows) = 0;
  // The first of the map's atmosphere light projections with the number; null for none.
  virtual const atmosLightProjection_t* FindAtmosLightProjection(int number) const = 0;
  virtual const zuDeclAmbientCubeMap* GetSunAmbientCubeMap() { return nullptr; }
  // The rectangle within the view's viewport as four lines of this frame.
  virtual void DebugScreenRect(const kyVec4& /*color*/, const kyScreenRect& /*rect*/, const viewDef_t* /*view*/) {}
  // The width of the text in the debug texts' vector font at the scale, over its first length
  // characters (0: all of it); 0 for a null or empty text.
  virtual float DebugTextWidth(const char* /*text*/, float /*scale*/, int /*length*/) { return 0.0f; }
};
