// The eye-trace debug display: every surface of the view that the forward ray from the eye
// crosses is tinted with its bounds, and the nearest hit on it is boxed; with a radius the
// triangles facing the eye are also drawn grown by it.
#include <GL/gl.h>

#include <cmath>

#include "corelib/host/GLTable.h"
#include "renderer/Image.h"
#include "renderer/backend/DebugDisplays.h"
#include "renderer/backend/DrawPrimitives.h"
#include "renderer/backend/DrawView.h"
#include "renderer/backend/GLState.h"
#include "renderer/frontend/LocalTrace.h"
#include "renderer/frontend/RenderMatrix.h"
#include "renderer/system/RenderCVars.h"
#include "renderer/trisurf/TriSurface.h"

namespace {

// Lengths up to this are treated as zero by Unit, which then returns the vector undivided.
const float kEpsilon = 1.1920929e-7f;

kyVec3 Unit(const kyVec3& v) {
  kyVec3 n = v;
  const float length = n.Length();
  if (length > kEpsilon) n /= length;
  return n;
}

}  // namespace

// Draws one closed outline per triangle in the current color and matrix, both set by the caller.
// The point and the radius are in the surface's own space.
void R_DrawExpandedTriangles(const triSurface_t* tri, float radius, const kyVec3& point) {
  const glTable_t& gl = glActiveTable;
  if (!tri || !tri->verts || !tri->indexes || !gl.glBegin) {
    return;
  }
  for (int i = 0; i + 2 < tri->numIndexes; i += 3) {
    const kyVec3 corners[3] = {tri->verts[tri->indexes[i]].position, tri->verts[tri->indexes[i + 1]].position,
                               tri->verts[tri->indexes[i + 2]].position};
    const kyVec3 m = (corners[1] - corners[0]).Cross(corners[2] - corners[0]);
    // Leaves out triangles whose cross product points towards the viewer's side. Comparing two
    // projections on m needs no unit length, and a point exactly in the plane still draws.
    if (m * point > m * corners[0]) continue;
    // Outward direction of each edge in the triangle's plane: a->b, b->c, c->a.
    kyVec3 out[3];
    // For corners (0,0,0), (1,0,0), (0,1,0) m is (0,0,1), and the first edge gives (0,-1,0), away
    // from the third corner. Reversing the winding flips both the edge and m, so the result still
    // points outward.
    for (int e = 0; e < 3; e++) out[e] = Unit((corners[(e + 1) % 3] - corners[e]).Cross(m));
    gl.glBegin(GL_LINE_LOOP);
    for (int c = 0; c < 3; c++) {
      // Edge c starts at corner c, so the edge ending there is the one before it: for corner 0
      // that is edge 2.
      const kyVec3& arriving = out[(c + 2) % 3];
      const kyVec3& leaving = out[c];
      const kyVec3 bisector = Unit(arriving + leaving);
      // Five directions round the corner off from one edge to the next. At the corner (0,0,0)
      // above with radius 5 they run from (-5,0,0) to (0,-5,0). Their order matters, because the
      // line loop joins them as they come.
      const kyVec3 dirs[5] = {arriving, Unit(arriving + bisector), bisector, Unit(bisector + leaving), leaving};
      for (const kyVec3& d : dirs) {
        const kyVec3 p = corners[c] + d * radius;
        gl.glVertex3fv(p.ToFloatPtr());
      }
    }
    gl.glEnd();
  }
}

void R_ShowTraces(drawSurf_t** surfaces, int count) {
  const int mode = r_showTrace.GetInteger();
  const viewDef_t* view = rbState.drawnView;
  const glTable_t& gl = glActiveTable;
  if (mode == 0 || !view || !gl.glBegin) {
    return;
  }
  // Mode 2 alone traces with a thickness; any other nonzero mode uses a thin ray and draws no
  // grown triangles.
  const float radius = mode == 2 ? 5.0f : 0.0f;
  const renderView_t& rv = view->renderView;
  const kyVec3 start(rv.origin[0], rv.origin[1], rv.origin[2]);
  const kyVec3 end = start + kyVec3(rv.axis[0][0], rv.axis[0][1], rv.axis[0][2]) * 4000.0f;
  GL_TexEnv(GL_MODULATE);
  // Modulating with a white texture leaves the colors set below unchanged.
  if (imageManager && imageManager->whiteImage) imageManager->whiteImage->Bind();
  for (int i = 0; i < count; i++) {
    const drawSurf_t* surf = surfaces[i];
    const triSurface_t* tri = surf->geo;
    if (!tri || !tri->verts || !surf->space) continue;
    kyVec3 localStart, localEnd;
    // The ray is moved into each surface's space, so the bounds, the vertexes and the hit point
    // need no transforming; the matrix loaded below places what is drawn.
    R_GlobalPointToLocal(surf->space->modelMatrix, start, localStart);
    R_GlobalPointToLocal(surf->space->modelMatrix, end, localEnd);
    if (!tri->bounds.Expand(radius).LineIntersection(localStart, localEnd)) continue;
    gl.glLoadMatrixf(surf->space->modelViewMatrix);
    rbState.currentSpace = surf->space;
    GL_State(GLSTATE_SRCBLEND_SRC_ALPHA | GLSTATE_DSTBLEND_ONE_MINUS_SRC_ALPHA | GLSTATE_DEPTHFUNC_LEQUAL);
    gl.glColor4f(1, 0, 0, 0.25f);
    RB_DrawElementsImmediate(tri);
    // The tint above respects depth, while the bounds, the outlines and the hit box show through
    // whatever lies in front.
    GL_State(GLSTATE_DEPTHFUNC_ALWAYS);
    gl.glColor4f(1, 1, 1, 1);
    RB_DrawBounds(tri->bounds);
    if (radius != 0.0f) {
      gl.glColor4f(0.5f, 0.5f, 1.0f, 1.0f);
      R_DrawExpandedTriangles(tri, radius, localStart);
    }
    const surfaceTrace_t hit = R_LocalTrace(localStart, localEnd, radius, tri);
    // A fraction of 1 means that the ray reached its end without a hit. The box drawn is 2 units
    // on a side.
    if (hit.hitFraction < 1.0f) {
      gl.glColor4f(1, 1, 1, 1);
      RB_DrawBounds(kyBounds(hit.hitPoint - kyVec3(1, 1, 1), hit.hitPoint + kyVec3(1, 1, 1)));
    }
  }
  rbState.currentSpace = nullptr;
}
