// What the back end draws for one view: its screen rectangle, projection and draw surfaces, which
// go through the passes and their render programs, the 2D replay's views like those of a world.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "corelib/geometry/Bounds.h"
#include "corelib/geometry/DrawVert.h"
#include "corelib/geometry/Frustum.h"
#include "corelib/math/Plane.h"
#include "renderer/RenderWorld.h"
#include "renderer/frontend/ViewRecords.h"

class kyMaterial;
class kyRenderWorldLocal;

// Grows a vector of plain records without clearing the new entries: geometry arrays are written
// whole right after they grow, and clearing them first would cost as much as the writes.
template <class T>
struct kyUninitializedAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = kyUninitializedAllocator<U>;
  };
  kyUninitializedAllocator() = default;
  template <class U>
  kyUninitializedAllocator(const kyUninitializedAllocator<U>&) noexcept {}
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};
using drawVertArray_t = std::vector<kyDrawVert, kyUninitializedAllocator<kyDrawVert>>;
using drawIndexArray_t = std::vector<uint16_t, kyUninitializedAllocator<uint16_t>>;

// The atmosphere's values a view's render programs read.
struct viewAtmosphere_t {
  float sunDirection[3] = {0.0f, 0.0f, 1.0f};
  float fogRotation = 0.0f;  // degrees
  float sunColor[3] = {1.0f, 1.0f, 1.0f};
  float sunHalo[2] = {0.0f, 0.0f};
  float postTint[3] = {1.0f, 1.0f, 1.0f};
  float postSaturation = 1.0f, postContrast = 1.0f;
  float postGlare[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float ambientScale[2] = {1.0f, 1.0f};
  float fogA = 1.0f, fogB = 1.0f;
  float fogHeightOffset = 0.0f;
  float fogColor[3] = {1.0f, 1.0f, 1.0f};
  float fogNear = 0.0f, fogFar = 1.0f;
  kyImage* skyGradient = nullptr;
  // From the atmosphere declaration: the fog's depth range and the material drawn over lit surfaces.
  float fogStart = 30000.0f, fogEnd = 40000.0f;
  const kyMaterial* atmosphereMaterial = nullptr;
};

// A view the back end draws, its draw surfaces in surfList (frame memory).
struct viewDef_t {
  // Placement in virtual 640 x 480 units (y down); viewID picks the world GUIs drawn into it.
  renderView_t renderView = {};
  kyScreenRect viewport{};  // pixels of the window
  kyScreenRect scissor{};   // relative to the viewport
  float projectionMatrix[16] = {};
  // World space: no entity, the identity model matrix (element 15 left 0) and the view matrix
  // as its model-view matrix.
  viewEntity_t worldEntity{};
  float timeSeconds = 0.0f;  // the render view's time x 0.001
  bool subview = false;
  bool is2DGui = false;
  bool isMirror = false;  // drawn through a mirror: culling swaps front and back faces
  // The view's own colour clear: 0 never, 1 only with multisampling, above 1 always.
  int32_t clearMode = 0;
  float clearColor[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  float depthClearDistance = 0.0f;  // above 0: depth cleared to that view distance
  bool skipPostProcess = false;     // surfaces of sort 100 and above are not drawn
  bool skipPasses = false;          // set up, but nothing drawn
  bool atmosphereShadows = false;   // the atmosphere's fog is kept out of shadows
  // What the atmosphere gives the programs of a view; the front end fills it for a world with an
  // atmosphere.
  const viewAtmosphere_t* atmosphere = nullptr;
  kyVec3 movement = kyVec3(0.0f, 0.0f, 0.0f);  // how far the eye moved since the last view
  float earlyCullDistance = 0.0f;
  float fogOffset[3] = {0.0f, 0.0f, 0.0f};
  // The view's eight global shader parameters (material registers 13-20).
  float globalShaderParms[8] = {};

  kyVec3 eyeOrigin = kyVec3(0.0f, 0.0f, 0.0f);  // a world's scene: the eye before any jitter moved it

  // The view this one is drawn for (a subview's or a shadow view's), or null for a view of its own.
  const viewDef_t* superView = nullptr;

  // What the portal flow reads and fills for a view of a world.
  kyRenderWorldLocal* renderWorld = nullptr;
  kyVec3 viewOrigin = kyVec3(0.0f, 0.0f, 0.0f);             // where the flow starts
  kyVec3 initialViewAreaOrigin = kyVec3(0.0f, 0.0f, 0.0f);  // whose area is the view's area
  int32_t areaNum = -1;                                      // -1: every area is seen
  uint8_t* connectedAreas = nullptr;  // one byte an area, reached through portals open for view
  int32_t numFrustumPlanes = 0;
  kyPlane frustum[6];          // outward: inside is behind every plane
  kyFrustum viewFrustum{};     // the perspective volume, its far distance pulled in to what is seen
  float farDistance = 0.0f;    // 0: none
  // World bounds of everything visible; empty (and not tested against) until the view fills it.
  kyBounds viewBounds = kyBounds(kyVec3(1e30f, 1e30f, 1e30f), kyVec3(-1e30f, -1e30f, -1e30f));
  bool entitiesOnly = false;   // gather entities only
  // A view drawn for depth only (a shadow map): keeps materials without stages, drops those that
  // cast no shadow unless perforated.
  bool depthView = false;
  // Dynamic models keep what they were last filled with for this view (a view that must not
  // move them, such as a second look at a scene already drawn).
  bool keepDynamicModels = false;
  // An oblique near plane (world space) replaces the projection's near plane when enabled.
  bool clipPlaneEnabled = false;
  kyPlane clipPlane;
  viewEntity_t* viewEntitys = nullptr;
  viewLight_t* viewLights = nullptr;
  viewLight_t* sunViewLight = nullptr;
  viewEntity_t* effects = nullptr;  // the effects' view records, newest first
  viewOcclusionTest_t* occlusionTests = nullptr;  // newest first
  // The sorted draw surfaces of a 3D view: pointers into frame memory.
  drawSurf_t** surfList = nullptr;
  int32_t surfCount = 0;
  int32_t surfCapacity = 0;
};

// The view being drawn, null between views; world GUIs are added to it.
viewDef_t* R_GetCurrentView();
void R_SetCurrentView(viewDef_t* view);

// Draws the view now on the calling thread (which holds the GL context); nothing without GL. A
// view with surfaces starts from the default GL state; r_skipRender 2 (or 1 for a world view)
// draws nothing, a view with skipPasses is set up but not drawn.
void RB_DrawView(const viewDef_t* view);

// Called with every view RB_DrawView receives, before it draws (null: none); lets tools and tests
// see what the 2D replay produced.
typedef void (*drawViewObserver_t)(const viewDef_t& view);
void RB_SetDrawViewObserver(drawViewObserver_t observer);

