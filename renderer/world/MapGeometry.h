// The map part of a render world: the portal areas, the two-sided portals between them, the area
// tree that finds the area of a point, the models read from the map's geometry file, the portal
// fade surfaces, the terrain texture placement, environment volumes and atmosphere light
// projections. The map geometry readers fill it; the world frees it when the map goes.
#pragma once

#include <cstdint>
#include <vector>

#include "corelib/containers/List.h"
#include "corelib/geometry/Bounds.h"
#include "corelib/math/Matrix.h"
#include "corelib/math/Plane.h"
#include "corelib/math/Vector.h"
#include "renderer/frontend/ScreenRect.h"
#include "renderer/world/PortalHull.h"

class kyImage;
class kyRenderEntityLocal;
class kyRenderLightLocal;
class kyRenderModel;
class kyWinding;
class zuDeclAmbientCubeMap;
struct cullSector_t;
struct interAreaPortal_t;
struct modelSurface_t;
struct worldArea_t;
class woRenderEffectLocal;


// A one-sided portal leaving an area.
struct areaPortal_t {
  int32_t intoArea;
  kyWinding* w;  // owned; faces as plane
  kyPlane plane;
  areaPortal_t* next;  // the next portal leaving the same area
  interAreaPortal_t* doublePortal;
  mutable bool onFlowPath;  // on the path of the flow through portals now running
  portalHullAxes_t hullAxes;  // how the view flow sees the portal's points, for the hulls of its parts
};

// A portal leaving an area as the view flow's search over the areas reads it: an area's exits lie
// together, in the order of its list, so the search reads no list links.
struct areaExit_t {
  kyPlane plane;  // the portal's
  const areaPortal_t* portal;
  int32_t intoArea;
  int32_t doublePortal;  // its two-sided portal's index in doublePortals
};

// The two-sided portal of one file record.
struct interAreaPortal_t {
  areaPortal_t* portals[2];  // the first leaves the record's first area, the second its second
  int32_t flags;             // PORTAL_* of the portal's material
  int32_t blockingBits;      // the portal state, bits 0-2; 0 is open
  int32_t fadeDistance;      // world units; 0 is no fade
  uint8_t color[4];
  int32_t occlusionTestHandle;  // -1 when the portal has no occlusion test
  kyVec3 center;
  kyRenderLightLocal* fogLight;  // the fog light that wholly encloses the portal, or null
  interAreaPortal_t* fogNext;    // the next pair that fog light encloses
};

// A node of the area tree. A child above 0 is a node index; 0 or less names the area -1 - child,
// so 0 is solid.
struct areaNode_t {
  kyPlane plane;
  int32_t children[2];
  int32_t commonChildrenArea;  // the one area below; -1 all solid, -2 more than one
};

struct envSubVolume_t {
  kyBounds bounds;
  int32_t numPlanes;
  kyPlane* planes;  // owned
};

// A volume that chooses the environment cube map of what stands in it.
struct envVolume_t {
  kyBounds bounds;
  kyImage* image;  // the image manager's
  int32_t numSubVolumes;
  envSubVolume_t* subVolumes;  // owned
  envVolume_t* next;
};

// Frees the volume with its sub-volumes and planes (the image stays with the image manager).
void R_FreeEnvVolume(envVolume_t* volume);

// Where the streamed terrain texture lies: a grid of texture points over the bounds.
struct vonoTextureInfo_t {
  kyBounds bounds;
  int32_t numColumns;
  int32_t numRows;
  kyVec2* points;  // numRows rows of numColumns points, owned
};

// A grid of heights over the bounds' second and third axes, rotated into the world by axis.
struct atmosLightProjection_t {
  int32_t number;
  int32_t gridSize;
  kyMat3 axis;
  kyBounds bounds;
  uint8_t* samples;  // gridSize * gridSize bytes, owned
};

// How a fading portal looked in the view that last tested it.
struct portalFadeState_t {
  int32_t frameStamp;    // the view counter of that view
  int32_t targetPortal;  // the portal to draw faded, -1 for none
  float fade;            // 0 .. 1
  int32_t culled;        // the test's answer, repeated for a second test in the same view
};

// One reference of a def (or a cull sector) to an area it touches: in the area's ring of its
// kind and in the owner's chain. Taken from the world's reference pool; in memory only.
// An entity reference stands in its area's ring of every entity reference and, beside it, in one
// of two shorter rings kept on the same sentinel: the active ring of entities touched in the last
// frames, or the idle ring of those left alone since. Both extra pairs are self-linked while the
// reference stands in neither ring (light, effect and cull-sector links never join them).
struct areaLink {
  struct ringLinks_t {
    areaLink* next;
    areaLink* prev;
  };
  areaLink* inAreaNext;
  areaLink* inAreaPrev;
  areaLink* ownerChain;  // the owner's next reference
  kyRenderEntityLocal* entity;
  kyRenderLightLocal* light;
  woRenderEffectLocal* effect;
  cullSector_t* cullSector;
  worldArea_t* area;
  ringLinks_t idle;
  ringLinks_t active;

  // A ring of one: the sentinel of an empty list.
  void MakeRing() {
    inAreaNext = inAreaPrev = this;
    idle = active = ringLinks_t{this, this};
  }
  bool RingEmpty() const { return inAreaNext == this; }
  void InsertAfter(areaLink* at) {
    inAreaPrev = at;
    inAreaNext = at->inAreaNext;
    at->inAreaNext->inAreaPrev = this;
    at->inAreaNext = this;
  }
  // Out of every ring it stands in.
  void Unlink() {
    inAreaPrev->inAreaNext = inAreaNext;
    inAreaNext->inAreaPrev = inAreaPrev;
    inAreaNext = inAreaPrev = this;
    LeaveRing(&areaLink::idle);
    LeaveRing(&areaLink::active);
  }

  // The idle and active rings, named by their member.
  bool InRing(ringLinks_t areaLink::*ring) const { return (this->*ring).next != this; }
  void JoinRingBefore(ringLinks_t areaLink::*ring, areaLink* sentinel) {
    ringLinks_t& own = this->*ring;
    own.next = sentinel;
    own.prev = (sentinel->*ring).prev;
    (own.prev->*ring).next = this;
    (sentinel->*ring).prev = this;
  }
  void LeaveRing(ringLinks_t areaLink::*ring) {
    ringLinks_t& own = this->*ring;
    (own.prev->*ring).next = own.next;
    (own.next->*ring).prev = own.prev;
    own.next = own.prev = this;
  }
};

// Laid out for the view flow, which enters every reached area once or more a view: what it reads
// on each entry (the stamps, the portal list and the head of each reference ring) comes first,
// in the record's first lines, and the rest after. A record starts a cache line, so every area
// has the same layout in lines.
struct alignas(64) worldArea_t {
  worldArea_t() {
    entityRefs.MakeRing();
    lightRefs.MakeRing();
    effectRefs.MakeRing();
    cullSectorLinks.MakeRing();
  }
  worldArea_t(const worldArea_t&) = delete;
  worldArea_t& operator=(const worldArea_t&) = delete;

  int32_t viewCount = 0;
  // Visit marks of the flows through portals: the flow that last linked the area, and the planes
  // (by serial) it was last entered under.
  int32_t flowMark = 0;
  int32_t flowSerial = 0;
  // Set as a light (bit 0) or effect (bit 1) reference joins the area, cleared by the view flow once
  // it finds that ring empty: the flow reads those rings' lines only under their bits.
  uint8_t mayHoldRefs = 0;
  areaPortal_t* portals = nullptr;    // the one-sided portals leaving the area, newest first
  // One bit for each cell of the 8 x 8 cull-sector grid the area has a link into: a flow entering
  // the area reaches those cells without walking its links.
  uint64_t cullSectorBits = 0;
  // Rings with their sentinels: entity references appended at the end, light and effect
  // references put at the front, cull-sector links appended.
  areaLink entityRefs = {};
  areaLink lightRefs = {};
  areaLink effectRefs = {};
  areaLink cullSectorLinks = {};
  int32_t areaNum = 0;
  int32_t connectedAreaNum[3] = {};
  int32_t regionNums[5] = {};
  int32_t connectedGroup = 0;
  int32_t areaPortalFlags = 0;
  // Non-zero: entities flagged RENDERENTITY_FLAG_AREA_UNLIT whose origin stands here take no light.
  uint8_t entitiesUnlit = 0;
  const zuDeclAmbientCubeMap* ambientCubeMap = nullptr;
  envVolume_t* envVolumes = nullptr;  // owned, newest first
  // The ambient cube-map volume lights standing in the area, linked through nextAmbientVolume.
  kyRenderLightLocal* ambientVolumes = nullptr;
};

// One cell of the 8 x 8 grid over the world's bounds.
struct cullSector_t {
  kyBounds bounds;
  int32_t viewCount;     // the view counter when one of its areas was last reached
  int32_t frustumCount;  // the view counter when it last passed the view-frustum test
  areaLink* areaLinks;   // its links into the areas it overlaps, through ownerChain
  struct cullSectorRef_t* effectRefs;  // the effects placed in it, newest first
};

// One effect placed in one cull sector: in the sector's list and in the effect's chain. From the
// world's pool of them; in memory only.
struct cullSectorRef_t {
  woRenderEffectLocal* effect;
  const zuDeclAmbientCubeMap* ambientCubeMap;  // chosen for the effect where it stands, or null
  cullSectorRef_t** sectorHead;                // the list head of the sector holding it
  cullSectorRef_t* prev;                       // null for the first of the sector's list
  cullSectorRef_t* next;
  cullSectorRef_t* effectNext;  // the effect's next sector reference
  cullSectorRef_t* poolNext;    // the pool's free list
};
static_assert(sizeof(cullSectorRef_t) == 7 * sizeof(void*), "a sector reference is seven pointers (28 bytes on 32-bit)");

class kyRenderWorldMap {
public:
  kyRenderWorldMap();
  virtual ~kyRenderWorldMap();
  kyRenderWorldMap(const kyRenderWorldMap&) = delete;
  kyRenderWorldMap& operator=(const kyRenderWorldMap&) = delete;

  // Reads a text map geometry file into this map; true when it read without a lexer error. A file
  // with a bad identifier leaves the default map.
  bool ParseProcFile(const char* fileName);

  // The area of a point, -1 in solid space or without an area tree.
  int PointInArea(const kyVec3& point) const;
  // The areas the bounds touch, each once, in the order of the tree walk; at most maxAreas. A
  // range 10000 or wider in x or y is searched only within 10000 of its centre.
  int BoundsInAreas(const kyBounds& bounds, int* areas, int maxAreas) const;
  // One area containing everything and a tree leading to it.
  virtual void SetupDefaultWorld();
  // The one area every non-solid leaf below the node belongs to (-1 all solid, -2 several); stored
  // in the node. Children always name later nodes, so the recursion ends.
  int SetNodeCommonAreas_r(areaNode_t* node);
  // The terrain texture placement as no map has set it.
  void ClearVonoTextureInfo();
  // Frees everything the map readers built.
  void FreeMapGeometry();
  // Frees the areas with their portals and environment volumes, the portals, the fade records and
  // the portal surfaces.
  void FreeAreasAndPortals();

  // A new occlusion test over a portal's bounds; its handle, or -1 while the world keeps none.
  virtual int AddPortalOcclusionTest(const kyBounds& bounds);
  // Called once a binary load, before its first section other than the materials table, so the
  // loading screen can move on.
  virtual void SessionLoadingUpdate() {}

  areaNode_t* areaNodes = nullptr;
  int32_t numAreaNodes = 0;
  worldArea_t* portalAreas = nullptr;
  int32_t numPortalAreas = 0;
  int32_t connectedAreaNum = 0;
  kyScreenRect* areaScreenRect = nullptr;  // the screen area the view flow reached each area through
  interAreaPortal_t* doublePortals = nullptr;
  int32_t numInterAreaPortals = 0;
  kyList<kyRenderModel*> localModels;  // owned
  vonoTextureInfo_t vonoTextureInfo = {};
  portalFadeState_t* portalFades = nullptr;  // one per portal when some portal fades
  modelSurface_t* culledPortalSurface = nullptr;
  modelSurface_t* fadedPortalSurface = nullptr;
  envVolume_t* outsideEnvVolumes = nullptr;
  kyVec3 cullSectorScale = kyVec3(0.0f, 0.0f, 0.0f);   // 8 / the world's extent per axis
  kyVec3 cullSectorOrigin = kyVec3(0.0f, 0.0f, 0.0f);  // the world's minimum
  int32_t numCullSectors = 0;
  cullSector_t* cullSectors = nullptr;  // row * 8 + column
  kyList<atmosLightProjection_t*> atmosLightProjections;
  // The portals leaving each area packed: area a's are areaExits from areaExitStart[a] up to
  // areaExitStart[a + 1]. Emptied whenever the portals change, and made again by AreaExitStarts.
  std::vector<areaExit_t> areaExits;
  std::vector<int32_t> areaExitStart;
  // areaExitStart, made first if the portals changed since.
  const int32_t* AreaExitStarts() {
    if (areaExitStart.size() != static_cast<size_t>(numPortalAreas) + 1) BuildAreaExits();
    return areaExitStart.data();
  }
  void BuildAreaExits();
};
