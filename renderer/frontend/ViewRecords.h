// The per-view records the front end builds for the back end: one view entity for every entity a
// view sees, one view light for every light that touches it, and one draw surface for every piece
// of geometry drawn with one material in one space. All of them are frame memory, made cleared
// (draw surfaces excepted) and never freed one by one.
#pragma once

#include <cstdint>

#include "corelib/math/Plane.h"
#include "corelib/math/Vector.h"
#include "renderer/frontend/ScreenRect.h"

class kyImage;
class kyMaterial;
class kyRenderEntityLocal;
class kyRenderLightLocal;
class kySoundEmitter;
class zuDeclAmbientCubeMap;
struct drawSurf_t;
struct triSurface_t;

// One visible copy of an instanced entity.
struct visibleInstance_t {
  uint8_t color[4];  // with an imposter the fourth byte is the real model's opacity
  float origin[3];
  float axis[3][3];
  int32_t reference;
};

// An entity as one view sees it: made once per view, the first time the flow or a light reaches
// it; the world space of a view is the same record without an entity.
struct viewEntity_t {
  viewEntity_t* next;
  kyRenderEntityLocal* entityDef;  // null for world space
  kyScreenRect scissorRect;        // the union of the rectangles it was seen through
  uint8_t sortFirst;               // its surfaces sort before others of the same sort value
  uint8_t visible;
  int32_t entityWords[2];
  float depthHack;
  float fade;  // 0..1, the distance fade (1 opaque)
  float modelMatrix[16];
  float modelViewMatrix[16];
  float distanceSquared;  // from the view origin to the centre of the placed reference bounds
  float distance;         // from the view origin to the reference bounds, 0 inside
  const zuDeclAmbientCubeMap* ambientCubeMap;
  kyImage* environmentImage;
  int32_t numInstances;
  visibleInstance_t* instances;
  kySoundEmitter* soundEmitter;  // also the source of the frames a cinematic material shows
  // Surfaces routed to a light's masked chain, one bit each; the words follow the record.
  int32_t maxSurfID;
  uint32_t* surfaceMask;
  // Drawn in a near depth range with its own horizontal and vertical field of view (degrees; 0
  // keeps the view's).
  uint8_t weaponDepthHack;
  uint8_t earlyCull;                // may take its programs' early-cull versions
  uint8_t suppress;                 // draws nothing
  // Occlusion queries: the entity's (entity, view) record (below 1: none yet), set where the back
  // end registers it through the const draw surfaces; whether that record said occluded; and
  // whether the entity asks for a query whatever its materials say.
  mutable int32_t occlusionIndex;
  mutable uint8_t occluded;
  uint8_t occlusionQueryRequested;
  uint8_t useDefBoundsForDistance;  // program level of detail measured from the entity's placed bounds
  float weaponFov[2];
  int16_t specLevel;  // the GPU spec its programs are chosen for (the larger of it and com_gpuSpec)
  // A GUI surface's space: the flag word of its batch, and whether the GUI is drawn in the world.
  int32_t guiSurfaceFlags;
  bool guiWorldFlag;
};

// An occlusion test a view draws: the test's box placed in the view, and the handle its query
// answers to.
struct viewOcclusionTest_t {
  viewOcclusionTest_t* next;
  float modelMatrix[16];
  float modelViewMatrix[16];
  float bounds[2][3];  // the test's own space, minimum then maximum
  int32_t queryHandle;  // the occlusion-test def's handle
  int32_t occlusionIndex;  // its (test, view) record; below 1: none yet
  uint8_t occluded;
};

struct viewLight_t {
  viewLight_t* next;
  kyRenderLightLocal* lightDef;
  kyScreenRect scissorRect;
  float fade;  // 0 .. 1 from the light's visible distance
  // 0 when the viewer stands more than 32 units outside a volume plane; insidePlaneBits then has
  // bit i for each light frustum whose last plane leaves the viewer within 32 units, else 63.
  uint8_t viewInsideLight;
  uint8_t lightOriginInView;  // inside the view's four side planes
  int32_t occlusionIndex;  // the (light, view) record of its occlusion query; below 1: none yet
  uint8_t occluded;
  int32_t insidePlaneBits;
  // This view's copy of the def's derived data; the origin may be jittered for a soft source.
  kyVec3 lightOrigin;
  kyVec3 lightDirection;
  kyPlane projectionPlanes[4];
  kyPlane fogPlane;  // the last volume plane
  const triSurface_t* frustumTris;
  const kyMaterial* lightMaterial;
  const float* registers;  // the light material's evaluated registers; null: not evaluated
  kyImage* falloffMap;
  kyVec3 radius;
  float radiusLength;
  uint8_t derived;  // 1 once filled from the def
  // Surfaces lit or shadowed by the light, linked through nextOnLight.
  drawSurf_t* shadows;
  drawSurf_t* directInteractions;
  drawSurf_t* directShadows;
  drawSurf_t* interactions;
  drawSurf_t* translucentInteractions;
  drawSurf_t* maskedInteractions;
};

// Up to four ambient cube-map lights of an entity, highest priority first.
struct ambientVolumeList_t {
  int32_t count;
  const kyRenderLightLocal* lights[4];
  int32_t priorities[4];
};

enum drawSurfKind_t : int32_t { DSK_NORMAL = 0, DSK_SHADOW = 1, DSK_AMBIENT = 2 };

// drawSurf_t::flags
enum : uint8_t {
  DSF_VIEW_INSIDE_SHADOW = 0x01,
  DSF_WANTS_DEPTH = 0x02,  // reads the scene's depth (soft particles)
};

// One piece of geometry drawn with one material in one space.
struct drawSurf_t {
  const triSurface_t* geo = nullptr;
  const viewEntity_t* space = nullptr;
  const kyMaterial* material = nullptr;  // null for shadow surfaces
  float sort = 0.0f;
  const float* registers = nullptr;  // the material's evaluated expression registers
  drawSurf_t* nextOnLight = nullptr;
  kyScreenRect scissor{};
  int32_t kind = DSK_NORMAL;
  int32_t interactionValue = 0;  // light-chain surfaces only
  int32_t programVariant = 0;    // 0, or the program variant + 1
  uint8_t flags = 0;             // DSF_*
  float shadowLength = 0.0f;     // shadow surfaces: how far a parallel light's volume reaches; 0 unlimited
  const ambientVolumeList_t* ambientVolumes = nullptr;  // DSK_AMBIENT only
};
