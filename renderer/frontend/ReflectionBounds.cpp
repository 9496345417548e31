// Device bounds of a draw surface through the current view, clipped to its side planes.
#include "renderer/frontend/ReflectionBounds.h"

#include "corelib/geometry/Bounds.h"
#include "corelib/geometry/Winding.h"
#include "renderer/backend/DrawView.h"
#include "renderer/frontend/RenderMatrix.h"
#include "renderer/trisurf/TriSurface.h"

bool R_PreciseSurfaceBounds(const drawSurf_t* surf, kyBounds& deviceBounds) {
  deviceBounds.Clear();
  const viewDef_t* view = R_GetCurrentView();
  const triSurface_t* tri = surf->geo;
  // A surface without geometry counts as culled, and the bounds stay cleared.
  if (!tri || tri->numVerts <= 0 || !tri->verts) return true;
  const viewEntity_t* space = surf->space;

  // Every vertex beyond one side of the clip volume culls the surface at once.
  int common = ~0;
  for (int i = 0; i < tri->numVerts; i++) {
    float eye[4], clip[4];
    R_PointToClip(tri->verts[i].position, space->modelViewMatrix, view->projectionMatrix, eye, clip);
    // Two bits per axis, one for each side. Vertexes with bits 1 and 5 share bit 1 and are culled
    // together; 1 and 4 share none, so the surface goes on to the finer test.
    int bits = 0;
    for (int axis = 0; axis < 3; axis++) {
      if (clip[axis] >= clip[3]) {
        bits |= 1 << (axis * 2);
      } else if (clip[axis] <= -clip[3]) {
        bits |= 2 << (axis * 2);
      }
    }
    common &= bits;
  }
  if (common) return true;

  kyVec3 localViewOrigin;
  R_GlobalPointToLocal(space->modelMatrix, view->viewOrigin, localViewOrigin);
  for (int i = 0; i + 2 < tri->numIndexes; i += 3) {
    const kyVec3& p0 = tri->verts[tri->indexes[i]].position;
    const kyVec3& p1 = tri->verts[tri->indexes[i + 1]].position;
    const kyVec3& p2 = tri->verts[tri->indexes[i + 2]].position;
    if (!view->isMirror) {
      // The eye is brought into the surface's space so that vertexes need no transform here. A
      // product of zero, a triangle seen edge-on, also culls.
      const kyVec3 normal = (p2 - p0).Cross(p1 - p0);
      if (normal * (p0 - localViewOrigin) >= 0.0f) return true;
    }
    kyFixedWinding w;
    for (const kyVec3* p : {&p0, &p1, &p2}) {
      kyVec3 world;
      R_LocalPointToGlobal(space->modelMatrix, *p, world);
      // The clip planes are in world space, so the corners are moved there first.
      w.AddPoint(world);
    }
    bool empty = false;
    // Frustum normals face outward; negating them keeps the inner part.
    for (int plane = 0; plane < 4 && !empty; plane++) empty = !w.ClipInPlace(-view->frustum[plane], 0.1f, false);
    // Only this triangle is gone; others may still add to the bounds.
    if (empty) continue;
    for (int k = 0; k < w.GetNumPoints(); k++) {
      kyVec3 device;
      R_WorldToDevice(w[k].ToVec3(), view, device);
      deviceBounds.AddPoint(device);
    }
  }
  // Still cleared when every triangle was clipped away or there was none.
  return deviceBounds.IsCleared();
}

bool R_AddReflectionSubviews() { return false; }
