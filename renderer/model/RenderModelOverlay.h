// Model overlays: triangles of an animated model picked in texture space and kept by vertex number,
// so they follow the animation; rebuilt from the current positions into extra surfaces (negative
// identifiers) of every new instance of the entity's model.
#pragma once

#include <cstdint>

#include "corelib/containers/List.h"
#include "corelib/math/Plane.h"

class kyMaterial;
class kyRenderEntityLocal;
class kyRenderModel;

// A vertex of an overlay surface: the model surface's vertex it follows and its texture coordinates.
struct overlayVertex_t {
  int32_t vertexNum;
  float st[2];
};
static_assert(sizeof(overlayVertex_t) == 12, "an overlay vertex is 12 bytes");

// The triangles taken from one model surface.
struct overlaySurface_t {
  int32_t surfaceNum;  // the model surface's position when it was made
  int32_t surfaceId;   // that surface's identifier, checked before each use
  int32_t numIndexes;
  uint16_t* indexes;  // into verts
  int32_t numVerts;
  overlayVertex_t* verts;
};

// The overlay surfaces of one material, oldest first.
struct overlayMaterial_t {
  const kyMaterial* material;
  kyList<overlaySurface_t*> surfaces;
};

class kyRenderModelOverlay {
public:
  // At most this many overlay surfaces per material: the oldest go first.
  static constexpr int MAX_OVERLAY_SURFACES = 16;
  // Vertexes one instance surface can name through 16-bit indexes.
  static constexpr int MAX_SURFACE_VERTEXES = 65535;

  static kyRenderModelOverlay* Alloc();
  // Frees every overlay surface, every material record and the overlay; null is ignored.
  static void Free(kyRenderModelOverlay* overlay);

  // Records, per base surface of model (an instance) that allows overlays, the triangles with a
  // vertex inside the unit square of the two texture axes (model space).
  void CreateOverlay(kyRenderEntityLocal* entityDef, const kyRenderModel* model, const kyPlane localTextureAxes[2],
                     const kyMaterial* material);
  // Rebuilds one surface per material record (identifier -1 - record) on a new instance of a static
  // model from its current positions; a dynamic model is an error. Overlay surfaces whose model
  // surface is gone or no longer has their vertexes are dropped, the latter with a warning.
  void AddOverlaySurfacesToModel(kyRenderEntityLocal* entityDef, kyRenderModel* model);

  const kyList<overlayMaterial_t*>& Materials() const { return materials; }

private:
  kyRenderModelOverlay() = default;
  ~kyRenderModelOverlay();
  static void FreeSurface(overlaySurface_t* surface);

  kyList<overlayMaterial_t*> materials{16};
};
