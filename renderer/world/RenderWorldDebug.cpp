// The render world's debug shapes: every shape broken into lines of the debug line table, the
// polygons and texts handed to their tables, and the area nodes' planes drawn at once.
#include <GL/gl.h>

#include <cmath>

#include "corelib/geometry/Box.h"
#include "corelib/geometry/Frustum.h"
#include "corelib/geometry/Winding.h"
#include "corelib/host/CVar.h"
#include "corelib/host/GLTable.h"
#include "renderer/backend/DebugTools.h"
#include "renderer/backend/DrawView.h"
#include "renderer/system/RenderCVars.h"
#include "renderer/world/RenderWorldLocal.h"

// Breaks arrows, windings, circles, spheres, boxes, frustums, cones and axes into straight edges
// and passes them through DebugLine to R_AddDebugLine with a colour, a lifetime and a depth-test
// choice. Polygons and texts go to their own tables unbroken. ShowAreaNodes is the exception: it
// issues GL calls itself, so it must run where the GL context is current. The arrow head's sine
// and cosine table is the one piece of changing state kept here between calls.
extern kyCVar r_lockDebugLines;

namespace {

const kyVec4 colorRed(1, 0, 0, 1), colorGreen(0, 1, 0, 1), colorBlue(0, 0, 1, 1);

// The 12 edges of 8 corners in two rings of four.
void RingEdges(kyRenderWorldLocal& world, const kyVec4& color, const kyVec3 v[8], int lifetime) {
  // Corners 0-3 are one ring, 4-7 the other, and corner i faces corner 4 + i. The & 3 wraps the
  // last edge: i = 3 joins 3 to 0 and 7 to 4. Corners handed over in another order would come out
  // as diagonals.
  for (int i = 0; i < 4; i++) {
    world.DebugLine(color, v[i], v[(i + 1) & 3], lifetime);
    world.DebugLine(color, v[4 + i], v[4 + ((i + 1) & 3)], lifetime);
    world.DebugLine(color, v[i], v[4 + i], lifetime);
  }
}

// The arrow head's rotation tables, rebuilt when the step changes.
struct arrowTables_t {
  // Steps of 10 or less are turned away before the comparison, so zero matches none that reach it
  // and the first arrow head fills the tables.
  int step = 0;
  // The smallest step tabulated, 11, gives 33 angles (0 to 352) and one closing copy: 34 of the 40
  // entries.
  float cosine[40];
  float sine[40];
};
arrowTables_t arrowTables;

}  // namespace

// The lock keeps lines and texts on screen for study; polygons have their own clear, which does
// not look at it.
void kyRenderWorldLocal::DebugClearLines(int time) {
  if (r_lockDebugLines.GetBool()) {
    return;
  }
  R_ClearDebugLines(time);
  R_ClearDebugText(time);
}

void kyRenderWorldLocal::DebugLine(const kyVec4& color, const kyVec3& start, const kyVec3& end, int lifetime,
                                   bool depthTest) {
  R_AddDebugLine(color, start, end, lifetime, depthTest);
}

void kyRenderWorldLocal::DebugArrow(const kyVec4& color, const kyVec3& start, const kyVec3& end, int size, int lifetime,
                                    bool depthTest) {
  DebugLine(color, start, end, lifetime, depthTest);
  const int step = r_debugArrowStep.GetInteger();
  // Small steps leave the bare shaft. The test also keeps the table fill within its 40 entries and
  // stops a zero step from looping forever.
  if (step <= 10) {
    return;
  }
  arrowTables_t& t = arrowTables;
  if (step != t.step) {
    t.step = step;
    int n = 0;
    for (int a = 0; a < 360; a += step, n++) {
      const float r = static_cast<float>(a) * static_cast<float>(M_PI) / 180.0f;
      t.cosine[n] = std::cos(r);
      t.sine[n] = std::sin(r);
    }
    // The first entry repeated after the last lets the drawing loop read i + 1 at its final angle.
    // With a step of 50 the angles end at 350 in entry 7, and entry 8 closes the ring.
    t.cosine[n] = t.cosine[0];
    t.sine[n] = t.sine[0];
  }
  kyVec3 d = end - start;
  d.Normalize();
  // This is perpendicular to d, as -d.y * d.x + d.x * d.y = 0. For a vertical arrow it is the zero
  // vector, which cannot be normalized, so the x axis stands in.
  kyVec3 a(-d.y, d.x, 0.0f);
  if (a.x == 0.0f && a.y == 0.0f) {
    a.Set(1.0f, 0.0f, 0.0f);
  } else {
    a.Normalize();
  }
  const kyVec3 b = a.Cross(d);
  // The head is as long as it is wide: with size 8 and a tip at z = 100 on an upward arrow, the
  // ring lies at z = 92 with radius 4.
  const kyVec3 base = end - d * static_cast<float>(size);
  const float r = static_cast<float>(size) * 0.5f;
  for (int i = 0, angle = 0; angle < 360; angle += step, i++) {
    const kyVec3 p = base + r * (t.cosine[i] * a + t.sine[i] * b);
    const kyVec3 q = base + r * (t.cosine[i + 1] * a + t.sine[i + 1] * b);
    DebugLine(color, p, end, lifetime, depthTest);
    DebugLine(color, p, q, lifetime, depthTest);
  }
}

void kyRenderWorldLocal::DebugWinding(const kyVec4& color, const kyWinding& winding, const kyVec3& origin,
                                      const kyMat3& axis, int lifetime, bool depthTest) {
  const int n = winding.GetNumPoints();
  if (n < 2) {
    return;
  }
  auto world = [&](int i) {
    const kyVec5& p = winding[i];
    return origin + p.x * axis[0] + p.y * axis[1] + p.z * axis[2];
  };
  // Starting from the last point makes the first line the closing edge.
  kyVec3 last = world(n - 1);
  for (int i = 0; i < n; i++) {
    const kyVec3 point = world(i);
    DebugLine(color, last, point, lifetime, depthTest);
    last = point;
  }
}

void kyRenderWorldLocal::DebugCircle(const kyVec4& color, const kyVec3& origin, const kyVec3& normal, float radius,
                                     int steps, int lifetime, bool depthTest) {
  kyVec3 u, v;
  normal.NormalVectors(u, v);
  u *= radius;
  v *= radius;
  // Starts at angle 0, where the last step (i == steps) arrives again, so the ring closes. Four
  // steps give a square; zero or fewer draw nothing.
  kyVec3 last = origin + u;
  for (int i = 1; i <= steps; i++) {
    const float a = 2.0f * static_cast<float>(M_PI) * static_cast<float>(i) / static_cast<float>(steps);
    const kyVec3 point = origin + std::cos(a) * u + std::sin(a) * v;
    DebugLine(color, last, point, lifetime, depthTest);
    last = point;
  }
}

void kyRenderWorldLocal::DebugSphere(const kyVec4& color, const kySphere& sphere, int lifetime, bool depthTest) {
  // Parallels and meridians every 15 degrees: a point per 15 degrees of longitude on each parallel.
  const float deg = static_cast<float>(M_PI) / 180.0f;
  // lat is counted from the +z pole, not from the equator: 0 is the top, 90 the equator, 180 the
  // bottom.
  auto point = [&](int lon, int lat) {
    const float t = static_cast<float>(lon) * deg, p = static_cast<float>(lat) * deg;
    return sphere.origin + sphere.radius * kyVec3(std::cos(t) * std::sin(p), std::sin(t) * std::sin(p), std::cos(p));
  };
  for (int lat = 0; lat < 180; lat += 15) {
    for (int lon = 0; lon < 360; lon += 15) {
      // At lat 0 the parallel shrinks to the pole itself, so its lines are left out.
      if (lat > 0) DebugLine(color, point(lon, lat), point(lon + 15, lat), lifetime, depthTest);
      DebugLine(color, point(lon, lat), point(lon, lat + 15), lifetime, depthTest);
    }
  }
}

void kyRenderWorldLocal::DebugBounds(const kyVec4& color, const kyBounds& bounds, const kyVec3& origin,
                                     const kyMat3& axis, int lifetime) {
  // Cleared bounds enclose nothing, so their corners would make a meaningless box.
  if (bounds.IsCleared()) {
    return;
  }
  kyVec3 v[8];
  bounds.ToPoints(v);
  for (kyVec3& p : v) {
    p = origin + p * axis;
  }
  RingEdges(*this, color, v, lifetime);
}

void kyRenderWorldLocal::DebugBox(const kyVec4& color, const kyBox& box, int lifetime) {
  kyVec3 v[8];
  box.ToPoints(v);
  RingEdges(*this, color, v, lifetime);
}

void kyRenderWorldLocal::DebugFrustum(const kyVec4& color, const kyFrustum& frustum, bool showFromOrigin,
                                      int lifetime) {
  kyVec3 v[8];
  frustum.ToPoints(v);
  // The near ring and the lines from the origin to it are drawn just for a near distance above
  // zero; the far ring and the side edges below are drawn in both cases.
  if (frustum.dNear > 0.0f) {
    for (int i = 0; i < 4; i++) {
      DebugLine(color, v[i], v[(i + 1) & 3], lifetime);
    }
    if (showFromOrigin) {
      for (int i = 0; i < 4; i++) {
        DebugLine(color, frustum.origin, v[i], lifetime);
      }
    }
  }
  for (int i = 0; i < 4; i++) {
    DebugLine(color, v[4 + i], v[4 + ((i + 1) & 3)], lifetime);
    DebugLine(color, v[i], v[4 + i], lifetime);
  }
}

void kyRenderWorldLocal::DebugCone(const kyVec4& color, const kyVec3& apex, const kyVec3& dir, float radius1,
                                   float radius2, int lifetime) {
  kyMat3 axis;
  axis[2] = dir;
  axis[2].Normalize();
  axis[2].NormalVectors(axis[0], axis[1]);
  axis[1] = -axis[1];
  // The length of dir is the cone's height, so the top uses dir as given and not the normalized
  // axis[2].
  const kyVec3 top = apex + dir;
  kyVec3 lastP2 = top + radius2 * axis[1];
  kyVec3 lastP1 = apex + radius1 * axis[1];
  for (int i = 20; i <= 360; i += 20) {
    const float a = static_cast<float>(i) * static_cast<float>(M_PI) / 180.0f;
    const kyVec3 d = std::sin(a) * axis[0] + std::cos(a) * axis[1];
    const kyVec3 p2 = top + d * radius2;
    // With no radius at the apex its ring is a single point: the sides run straight to it and the
    // ring's lines are skipped.
    if (radius1 == 0.0f) {
      DebugLine(color, lastP2, p2, lifetime);
      DebugLine(color, p2, apex, lifetime);
    } else {
      const kyVec3 p1 = apex + d * radius1;
      DebugLine(color, lastP2, p2, lifetime);
      DebugLine(color, p2, p1, lifetime);
      DebugLine(color, lastP1, p1, lifetime);
      lastP1 = p1;
    }
    lastP2 = p2;
  }
}

void kyRenderWorldLocal::DebugAxis(const kyVec3& origin, const kyMat3& axis, int lifetime) {
  const float length = r_debugAxisLength.GetFloat();
  DebugLine(colorRed, origin, origin + axis[0] * length, lifetime);
  DebugLine(colorGreen, origin, origin + axis[1] * length, lifetime);
  DebugLine(colorBlue, origin, origin + axis[2] * length, lifetime);
}

void kyRenderWorldLocal::DebugClearPolygons(int time) { R_ClearDebugPolygons(time); }

void kyRenderWorldLocal::DebugPolygon(const kyVec4& color, const kyWinding& winding, int lifetime, bool depthTest,
                                      kyImage* image) {
  R_AddDebugPolygon(color, winding, lifetime, depthTest, image);
}

void kyRenderWorldLocal::DrawText(const char* text, const kyVec3& origin, float scale, const kyVec4& color,
                                  const kyMat3& viewAxis, int align, int lifetime, bool /*depthTest*/) {
  // The text table takes no depth flag, so the caller's choice has no effect.
  R_AddDebugText(text, origin, scale, color, viewAxis, align, lifetime);
}

void kyRenderWorldLocal::DebugScreenRect(const kyVec4& color, const kyScreenRect& rect, const viewDef_t* view) {
  if (!view) {
    return;
  }
  // One unit beyond the near plane, so that the outline is not clipped away.
  const float d = r_znear.GetFloat() + 1.0f;
  const float cx = static_cast<float>(view->viewport.x2 - view->viewport.x1 + 1) * 0.5f;
  const float cy = static_cast<float>(view->viewport.y2 - view->viewport.y1 + 1) * 0.5f;
  const renderView_t& rv = view->renderView;
  const float tx = std::tan(rv.fovX * 0.5f * static_cast<float>(M_PI) / 180.0f);
  const float ty = std::tan(rv.fovY * 0.5f * static_cast<float>(M_PI) / 180.0f);
  const kyVec3 origin(rv.origin[0], rv.origin[1], rv.origin[2]);
  const kyVec3 forward(rv.axis[0][0], rv.axis[0][1], rv.axis[0][2]);
  const kyVec3 left(rv.axis[1][0], rv.axis[1][1], rv.axis[1][2]);
  const kyVec3 up(rv.axis[2][0], rv.axis[2][1], rv.axis[2][2]);
  // Maps a viewport pixel to the plane d ahead of the eye. With a width of 640, cx is 320: x = 320
  // lands on the view axis, and x = 0 gives -1, which moves the point tx * d to the left. y grows
  // upwards.
  auto place = [&](float x, float y) {
    return origin + d * forward - ((x - cx) / cx) * tx * d * left + ((y - cy) / cy) * ty * d * up;
  };
  const float x1 = static_cast<float>(rect.x1), y1 = static_cast<float>(rect.y1);
  const float x2 = static_cast<float>(rect.x2), y2 = static_cast<float>(rect.y2);
  const kyVec3 corners[4] = {place(x1, y1), place(x2, y1), place(x2, y2), place(x1, y2)};
  for (int i = 0; i < 4; i++) {
    // Lifetime 0 and no depth test: the outline belongs to this view and shows through the world.
    DebugLine(color, corners[i], corners[(i + 1) & 3], 0, false);
  }
}

float kyRenderWorldLocal::DebugTextWidth(const char* text, float scale, int length) {
  return R_VectorTextWidth(text, scale, length);
}

void kyRenderWorldLocal::ShowAreaNodes() {
  const glTable_t& gl = glActiveTable;
  if (!gl.glBegin) {
    return;
  }
  kyWinding w;
  for (int i = 0; i < numAreaNodes; i++) {
    const kyPlane& plane = areaNodes[i].plane;
    w.BaseForPlane(plane.Normal(), -plane.d, 131072.0f);
    const kyVec3 n = plane.Normal();
    // The normal doubles as the colour, so planes facing alike look alike; GL clamps negative
    // components to 0.
    gl.glColor4f(n.x, n.y, n.z, 0.35f);
    gl.glBegin(GL_POLYGON);
    for (int j = 0; j < w.GetNumPoints(); j++) {
      gl.glVertex3f(w[j].x, w[j].y, w[j].z);
    }
    gl.glEnd();
  }
}
