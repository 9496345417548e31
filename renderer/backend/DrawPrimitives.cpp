// Index drawing with its counters, the immediate-mode fallback and the depth hacks.
#include "renderer/backend/DrawPrimitives.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <cstring>

#include "corelib/host/CVar.h"
#include "corelib/host/GLExtTable.h"
#include "corelib/host/GLTable.h"
#include "corelib/math/Matrix.h"
#include "renderer/backend/DrawView.h"
#include "renderer/backend/GLState.h"
#include "renderer/backend/VertexCache.h"
#include "renderer/frontend/BoundsTreeCull.h"
#include "renderer/frontend/Culling.h"
#include "renderer/system/RenderCVars.h"
#include "renderer/trisurf/TriSurface.h"
#include "renderer/world/RenderWorldLocal.h"

// Turns one triangle surface into GL draw calls and keeps the frame's tallies in rbDrawCounters. A
// draw first picks the index source, then takes one of three ways: once per unculled instance of
// the current space, once per index range the bounds tree returns, or the whole index list at
// once. Vertex pointers and programs must be set up beforehand, since the indexed path sends none.
// The depth-hack functions work as a begin and end pair: a begin loads an altered copy of the
// drawn view's projection, and the end reloads the untouched one.
kyCVar r_useIndexHier("r_useIndexHier", "1", CVF_RENDERER | CVF_STATIC, "");
kyCVar r_depthRangeWeaponHackEnd("r_depthRangeWeaponHackEnd", "0.3", CVF_RENDERER | CVF_STATIC, "");
kyCVar r_depthRangeWeaponHackScale("r_depthRangeWeaponHackScale", "0.25", CVF_RENDERER | CVF_STATIC, "");
kyCVar r_depthRangeStartDefault("r_depthRangeStartDefault", "0.0", CVF_RENDERER | CVF_STATIC, "");

backEndDrawCounters_t rbDrawCounters;

namespace {

constexpr GLenum PRIMITIVE_MODES[2] = {GL_TRIANGLES, GL_POINTS};
// Index ranges asked of a bounds tree at most (two ints each).
constexpr int MAX_INDEX_RANGES = 50;
constexpr float POINT_SPRITE_SIZE = 64.0f;

// Any type other than TRI_POINTS is drawn as triangles.
GLenum PrimitiveMode(const triSurface_t* tri) {
  return tri->primitiveType == TRI_POINTS ? PRIMITIVE_MODES[1] : PRIMITIVE_MODES[0];
}

// The call, its indexes and vertexes, and what the surface shares with its ambient surface.
void CountDraw(const triSurface_t* tri) {
  rbDrawCounters.drawElements++;
  rbDrawCounters.drawIndexes += tri->numIndexes;
  rbDrawCounters.drawVertexes += tri->numVerts;
  if (const triSurface_t* ambient = tri->ambientSurface) {
    // Sharing is judged by pointer equality, so an equal copy of the array doesn't count as
    // shared.
    if (ambient->indexes == tri->indexes) {
      rbDrawCounters.drawRefIndexes += tri->numIndexes;
    }
    if (ambient->verts == tri->verts) {
      rbDrawCounters.drawRefVertexes += tri->numVerts;
    }
  }
}

// Added for each GL call, whereas CountDraw runs once for each surface. A surface of 300 indexes
// with four instances, one of them culled, adds 300 to drawIndexes but 900 to indexesSent and
// lastIndexes.
void Sent(int numIndexes) {
  rbDrawCounters.indexesSent += numIndexes;
  rbDrawCounters.lastIndexes += numIndexes;
}

// The index cache's position, else the surface's own indexes (with no index buffer bound).
const uint8_t* IndexSource(const triSurface_t* tri) {
  if (tri->indexCache && r_useIndexBuffers.GetBool()) {
    return static_cast<const uint8_t*>(vertexCache->Position(tri->indexCache));
  }
  // With an index buffer still bound, GL would read the array pointer below as an offset into that
  // buffer.
  if (r_useIndexBuffers.GetBool()) {
    vertexCache->UnbindIndex();
  }
  return reinterpret_cast<const uint8_t*>(tri->indexes);
}

// The surface's bounds, placed by the instance's axis and origin, are tested against the drawn
// view and then the six frustum planes of the current light. A test whose view or light is absent
// is skipped, so with neither set every instance is drawn.
bool InstanceCulled(const triSurface_t* tri, const visibleInstance_t& instance) {
  const kyMat3 axis(instance.axis);
  const kyVec3 origin(instance.origin[0], instance.origin[1], instance.origin[2]);
  if (rbState.drawnView && R_CullBoxToView(tri->bounds, axis, origin, rbState.drawnView)) {
    return true;
  }
  if (rbState.vLight && rbState.vLight->lightDef &&
      R_CullOrientedBox(tri->bounds, axis, origin, 6, rbState.vLight->lightDef->frustumPlanes)) {
    return true;
  }
  return false;
}

// The instance's colour and transform rows go through fixed texture-coordinate sets the
// programs read.
void SendInstance(const visibleInstance_t& instance) {
  const float colour[4] = {instance.color[0] / 255.0f, instance.color[1] / 255.0f, instance.color[2] / 255.0f,
                           instance.color[3] / 255.0f};
  glExtTable.glMultiTexCoord4fvARB(GL_TEXTURE2_ARB, colour);
  for (int row = 0; row < 3; row++) {
    // Each row gathers one component of the three axis vectors and the origin, so its dot product
    // with (x, y, z, 1) gives that coordinate of the transformed point.
    const float r[4] = {instance.axis[0][row], instance.axis[1][row], instance.axis[2][row], instance.origin[row]};
    glExtTable.glMultiTexCoord4fvARB(GL_TEXTURE5_ARB + static_cast<GLenum>(row), r);
  }
}

// The view's projection with changes, loaded.
void LoadProjection(const float projection[16]) {
  const glTable_t& gl = glActiveTable;
  gl.glMatrixMode(GL_PROJECTION);
  gl.glLoadMatrixf(projection);
  // Matrix mode goes back to modelview, so matrix loads that follow don't overwrite the
  // projection.
  gl.glMatrixMode(GL_MODELVIEW);
}

}  // namespace

void RB_DrawIndexedCounted(const triSurface_t* tri) {
  rbDrawCounters.lastIndexes = 0;
  rbDrawCounters.lastVertexes = 0;
  const viewEntity_t* space = rbState.currentSpace;
  // An instanced space with no instances leaves before CountDraw, so nothing is tallied and both
  // last-draw counters stay 0.
  if (space && space->instances && space->numInstances == 0) {
    return;
  }
  CountDraw(tri);
  rbDrawCounters.lastVertexes = tri->numVerts;
  const glTable_t& gl = glActiveTable;
  const GLenum mode = PrimitiveMode(tri);
  if (mode == GL_POINTS) {
    gl.glEnable(GL_POINT_SPRITE_ARB);
    gl.glPointSize(POINT_SPRITE_SIZE);
  }
  const uint8_t* indexes = IndexSource(tri);
  const int count = r_singleTriangle.GetBool() && tri->numIndexes > 3 ? 3 : tri->numIndexes;

  if (space && space->instances) {
    for (int i = 0; i < space->numInstances; i++) {
      if (InstanceCulled(tri, space->instances[i])) {
        continue;
      }
      SendInstance(space->instances[i]);
      gl.glDrawElements(mode, count, GL_UNSIGNED_SHORT, indexes);
      Sent(count);
    }
  } else if (tri->boundsNodes && space && rbState.drawnView && r_useIndexHier.GetBool() &&
             !r_singleTriangle.GetBool()) {
    int ranges[MAX_INDEX_RANGES * 2];
    const int numInts =
        R_BoundsTreeCullIndexes(ranges, MAX_INDEX_RANGES * 2, space->modelMatrix, rbState.drawnView, tri);
    // The ranges come as start and end pairs counted in indexes. The pair 30, 90 draws 60 indexes
    // from byte offset 60, as each index takes two bytes. If no range comes back, nothing is drawn
    // and lastIndexes stays 0.
    for (int i = 0; i + 1 < numInts; i += 2) {
      const int n = ranges[i + 1] - ranges[i];
      if (n > 0) {
        gl.glDrawElements(mode, n, GL_UNSIGNED_SHORT, indexes + static_cast<size_t>(ranges[i]) * sizeof(uint16_t));
        Sent(n);
      }
    }
  } else {
    gl.glDrawElements(mode, count, GL_UNSIGNED_SHORT, indexes);
    Sent(count);
  }
  if (mode == GL_POINTS) {
    gl.glDisable(GL_POINT_SPRITE_ARB);
  }
}

void RB_DrawElementsImmediate(const triSurface_t* tri) {
  CountDraw(tri);
  const glTable_t& gl = glActiveTable;
  gl.glBegin(PrimitiveMode(tri));
  for (int i = 0; i < tri->numIndexes; i++) {
    const kyDrawVert& v = tri->verts[tri->indexes[i]];
    // The texture coordinate must come before its vertex, because glVertex emits the vertex with
    // the attributes current at that moment.
    gl.glTexCoord2f(v.GetTexCoordS(), v.GetTexCoordT());
    gl.glVertex3fv(v.position.ToFloatPtr());
  }
  gl.glEnd();
}

void RB_BeginWeaponDepthRange(float fovX, float fovY) {
  const viewDef_t* view = rbState.drawnView;
  // The depth range is set even without a drawn view; only the projection change needs one.
  glActiveTable.glDepthRange(0.0, r_depthRangeWeaponHackEnd.GetFloat());
  if (!view) {
    return;
  }
  float projection[16];
  memcpy(projection, view->projectionMatrix, sizeof(projection));
  if (fovX > 0.0f && fovY > 0.0f) {
    // The half extents at the near plane are znear x tan(fov / 2); the scales are znear over them.
    const float rad = 3.14159265358979f / 360.0f;
    // The constant is pi / 360, which turns degrees into half the angle in radians. A field of
    // view of 90 gives tan(pi / 4) = 1 and so a scale of 1; 60 gives about 1.73. Clearing elements
    // 8 and 9 drops any off-centre shift of the view's own projection.
    projection[0] = 1.0f / std::tan(fovX * rad);
    projection[5] = 1.0f / std::tan(fovY * rad);
    projection[8] = 0.0f;
    projection[9] = 0.0f;
  }
  projection[14] *= r_depthRangeWeaponHackScale.GetFloat();
  LoadProjection(projection);
}

void RB_BeginModelDepthRange(float depth) {
  const viewDef_t* view = rbState.drawnView;
  glActiveTable.glDepthRange(r_depthRangeStartDefault.GetFloat(), 1.0);
  if (!view) {
    return;
  }
  float projection[16];
  memcpy(projection, view->projectionMatrix, sizeof(projection));
  // Lowering the depth translation lowers clip z and leaves w alone, so a positive depth brings
  // the entity nearer in the depth test without moving it on screen.
  projection[14] -= depth;
  LoadProjection(projection);
}

void RB_EndDepthRange() {
  glActiveTable.glDepthRange(r_depthRangeStartDefault.GetFloat(), 1.0);
  if (rbState.drawnView) {
    LoadProjection(rbState.drawnView->projectionMatrix);
  }
}
