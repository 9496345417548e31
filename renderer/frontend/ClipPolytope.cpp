// Convex polytope clipping: the cube template, extrusions cached by which faces a point sees,
// segment clipping and the interaction scissor.
#include "renderer/frontend/ClipPolytope.h"

#include <cstdio>
#include <mutex>

#include "corelib/geometry/Bounds.h"
#include "corelib/math/Math.h"
#include "corelib/math/Vector.h"
#include "renderer/backend/DrawView.h"
#include "renderer/frontend/ViewDef.h"
#include "renderer/system/RenderCVars.h"
#include "renderer/system/RenderSystemLocal.h"
#include "renderer/trisurf/TriSurface.h"
#include "renderer/world/RenderWorldLocal.h"

namespace {

// Builds small convex polytopes, clips segments against them and turns the result into a scissor
// rectangle. A cube template supplies the topology: a bounds only replaces its corners, and an
// extrusion takes the faces a point sees and adds quads that run to infinity. Vertexes and planes
// are separate data, so planes must be recomputed after corners move and before anything is
// extruded or clipped. The extrusion topologies are kept in a shared table that has no lock, which
// ties extrusion to one thread. The interaction scissor at the end runs through these steps in
// order.
float Distance(const clipVec4_t& plane, const clipVec4_t& p) {
  return plane.x * p.x + plane.y * p.y + plane.z * p.z + plane.w * p.w;
}

// Drops w without dividing by it, so callers have to weigh w in themselves.
kyVec3 Xyz(const clipVec4_t& p) { return kyVec3(p.x, p.y, p.z); }

// Takes the first three corners of each face, so the order of the indexes decides which way the
// plane faces.
void RecomputePlanes(clipPolytope_t& polytope) {
  for (int i = 0; i < polytope.numPolys; i++) {
    clipPolygon_t& poly = polytope.polys[i];
    R_PlaneFromHomogeneousPoints(polytope.verts[poly.indexes[0]], polytope.verts[poly.indexes[1]],
                                 polytope.verts[poly.indexes[2]], poly.plane);
  }
}

// The unit cube with its adjacency, edges and planes, built once.
const clipPolytope_t& CubeTemplate() {
  static clipPolytope_t cube;
  static std::once_flag built;
  // The first caller fills the cube while others wait, so nobody sees it half built.
  std::call_once(built, [] {
    cube = clipPolytope_t{};
    const float corners[8][3] = {{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1},
                                 {-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1}};
    for (int i = 0; i < 8; i++) cube.verts[i] = clipVec4_t{corners[i][0], corners[i][1], corners[i][2], 1.0f};
    cube.numVerts = 8;
    // Each face runs counter-clockwise seen from outside. Face 0 starts (-1,-1,1), (1,-1,1),
    // (1,1,1); its edge vectors (2,0,0) and (2,2,0) have the cross product (0,0,4), so its plane
    // is z - 1 and points above it measure positive.
    const int faces[6][4] = {{0, 1, 2, 3}, {7, 6, 5, 4}, {1, 0, 4, 5}, {2, 1, 5, 6}, {3, 2, 6, 7}, {0, 3, 7, 4}};
    for (int f = 0; f < 6; f++) {
      for (int k = 0; k < 4; k++) cube.polys[f].indexes[k] = faces[f][k];
      cube.polys[f].numIndexes = 4;
    }
    cube.numPolys = 6;
    R_BuildPolytopeAdjacency(cube);
    RecomputePlanes(cube);
  });
  return cube;
}

// Extrusion topologies by the 6-bit code of the faces a point sees; filled once each, on the
// thread that runs the front end.
clipPolytope_t extrusionCache[64];

// Has no range check: the caller makes sure two slots are free.
void AppendSegment(clipSegments_t& list, const clipVec4_t& a, const clipVec4_t& b) {
  list.points[list.numPoints++] = a;
  list.points[list.numPoints++] = b;
}

// The point through the view's world-space model-view and projection matrices, w kept.
void ToClip(const clipVec4_t& p, const viewDef_t* view, float clip[4]) {
  // The translation sits in elements 12 to 14 and is weighted by p.w, so a point with w 0 is
  // turned but not moved.
  const float* mv = view->worldEntity.modelViewMatrix;
  const float* pr = view->projectionMatrix;
  float eye[4];
  for (int c = 0; c < 4; c++) eye[c] = p.x * mv[c] + p.y * mv[4 + c] + p.z * mv[8 + c] + p.w * mv[12 + c];
  for (int c = 0; c < 4; c++) clip[c] = eye[0] * pr[c] + eye[1] * pr[4 + c] + eye[2] * pr[8 + c] + eye[3] * pr[12 + c];
}

// The light's scissor in this view: its view light's, else the whole viewport.
kyScreenRect LightScissor(const kyRenderLightLocal* light, const viewDef_t* view) {
  // viewLight may be left from an earlier view; it counts only while the light's mark equals the
  // current one.
  if (light->viewCount == renderSystemLocal.viewCount && light->viewLight) return light->viewLight->scissorRect;
  return R_WholeViewportRect(view);
}

}  // namespace

// Picks a point with non-zero w as the base and takes the other two in cyclic order, so the
// winding, and with it the side the normal faces, does not depend on which point was picked.
bool R_PlaneFromHomogeneousPoints(const clipVec4_t& a, const clipVec4_t& b, const clipVec4_t& c, clipVec4_t& plane) {
  const clipVec4_t* r;
  const clipVec4_t* p;
  const clipVec4_t* q;
  if (a.w != 0.0f) {
    r = &a, p = &b, q = &c;
  } else if (b.w != 0.0f) {
    r = &b, p = &c, q = &a;
  } else if (c.w != 0.0f) {
    r = &c, p = &a, q = &b;
  } else {
    return false;
  }
  // Multiplying across by w replaces a division, so a point at infinity works too: with p.w 0 this
  // is p's direction scaled by r->w, and with both w 1 it is plainly p - r.
  const kyVec3 u = Xyz(*p) * r->w - Xyz(*r) * p->w;
  const kyVec3 v = Xyz(*q) * r->w - Xyz(*r) * q->w;
  kyVec3 normal = u.Cross(v);
  const float length = normal.Length();
  // Collinear or coincident points give a normal near zero, which is left unscaled rather than
  // divided by almost nothing; the function still returns true.
  if (length >= kyMath::FLT_EPS) normal *= 1.0f / length;
  // The base point's real position is xyz / w, hence the division: normal (0,0,1) and base
  // (0,0,6,2) give d = -3, the plane z = 3.
  plane = clipVec4_t{normal.x, normal.y, normal.z, -(Xyz(*r) * normal) / r->w};
  return true;
}

// Compares the edges of each polygon with those of the later ones. An edge without a partner keeps
// neighbour -1 and is not listed in edges, which is how the extrusion finds its silhouette.
void R_BuildPolytopeAdjacency(clipPolytope_t& polytope) {
  for (int i = 0; i < polytope.numPolys; i++) {
    for (int32_t& n : polytope.polys[i].neighbours) n = -1;
    polytope.polys[i].numNeighbours = 4;
  }
  polytope.numEdges = 0;
  for (int a = 0; a < polytope.numPolys; a++) {
    clipPolygon_t& pa = polytope.polys[a];
    for (int k = 0; k < pa.numIndexes; k++) {
      // Already paired from a lower-numbered polygon; without this skip the edge would be searched
      // for again.
      if (pa.neighbours[k] != -1) continue;
      const int va = pa.indexes[k], vb = pa.indexes[(k + 1) % pa.numIndexes];
      bool shared = false;
      for (int b = a + 1; b < polytope.numPolys && !shared; b++) {
        clipPolygon_t& pb = polytope.polys[b];
        for (int g = 0; g < pb.numIndexes; g++) {
          const int wa = pb.indexes[g], wb = pb.indexes[(g + 1) % pb.numIndexes];
          // Two faces wound the same way seen from outside run along their common edge in opposite
          // directions.
          if (va == wb && vb == wa) {
            // A full edge list drops the edge but the neighbour links are still made.
            if (polytope.numEdges < clipPolytope_t::MAX_EDGES) {
              polytope.edges[polytope.numEdges++] = clipEdge_t{va, vb, a, b};
            }
            pa.neighbours[k] = b;
            pb.neighbours[g] = a;
            shared = true;
            break;
          }
          // Both polygons run along the edge the same way, so their windings disagree. This is
          // only reported, and the two are not linked.
          if (va == wa && vb == wb) std::fputs("why am I here?\n", stderr);
        }
      }
    }
  }
}

// The corners follow the template's vertex order, with lo for -1 and hi for 1, so the copied
// indexes, neighbours and edges stay valid and only the planes need new values.
clipPolytope_t R_PolytopeFromBounds(const kyBounds& bounds) {
  clipPolytope_t polytope = CubeTemplate();
  const kyVec3& lo = bounds[0];
  const kyVec3& hi = bounds[1];
  const float corners[8][3] = {{lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z},
                               {lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {lo.x, hi.y, lo.z}};
  for (int i = 0; i < 8; i++) polytope.verts[i] = clipVec4_t{corners[i][0], corners[i][1], corners[i][2], 1.0f};
  RecomputePlanes(polytope);
  return polytope;
}

// Works in two parts: the topology depends only on which faces the point sees and is built once
// per code, while vertexes and planes are computed anew on each call.
clipPolytope_t R_ExtrudePolytopeFromPoint(const clipPolytope_t& polytope, const clipVec4_t& point) {
  int code = 0;
  for (int i = 0; i < 6 && i < polytope.numPolys; i++) {
    // A point above the top face (bit 0) and beyond the +x face (bit 3) gives code 9. A point on a
    // plane does not see that face.
    if (Distance(polytope.polys[i].plane, point) > 0.0f) code |= 1 << i;
  }
  const int n = polytope.numVerts;
  clipPolytope_t& entry = extrusionCache[code];
  // Having no edges marks a slot as not yet filled. Code 0, a point inside the box, keeps no faces
  // and so passes here each time, which is cheap.
  if (entry.numEdges == 0) {
    entry = clipPolytope_t{};
    for (int i = 0; i < polytope.numPolys; i++) {
      if (Distance(polytope.polys[i].plane, point) > 0.0f) entry.polys[entry.numPolys++] = polytope.polys[i];
    }
    if (entry.numPolys > 0) {
      // This first pass sees only the kept faces, so an edge they do not share with each other
      // stays at -1 and is part of the silhouette.
      R_BuildPolytopeAdjacency(entry);
      const int kept = entry.numPolys;
      for (int i = 0; i < kept; i++) {
        const clipPolygon_t face = entry.polys[i];
        for (int k = 0; k < face.numIndexes && entry.numPolys < clipPolytope_t::MAX_POLYS; k++) {
          if (face.neighbours[k] != -1) continue;
          const int va = face.indexes[k], vb = face.indexes[(k + 1) % face.numIndexes];
          clipPolygon_t& side = entry.polys[entry.numPolys++];
          // The quad starts with vb, va, the reverse of the face's direction, so that it faces
          // outward and pairs with the face. Indexes from n upward are the far copies at infinity.
          // Three visible faces give 6 silhouette edges, so 9 polygons and 15 edges, exactly the
          // two limits.
          side = clipPolygon_t{{vb, va, va + n, vb + n}, 4, {-1, -1, -1, -1}, 4, {0, 0, 0, 0}};
        }
      }
      // Run again because the kept faces now border the new quads, and neighbouring quads share
      // the edges that run to infinity.
      R_BuildPolytopeAdjacency(entry);
    }
    entry.numVerts = 0;
  }
  clipPolytope_t result{};
  // Empty when the point sees no face, or when the second set of vertexes would not fit.
  if (entry.numPolys == 0 || 2 * n > clipPolytope_t::MAX_VERTS) return result;
  result = entry;
  for (int i = 0; i < n; i++) {
    const clipVec4_t& v = polytope.verts[i];
    result.verts[i] = v;
    // The far copy is the direction from the point through the vertex, with w 0: point (0,0,10,1)
    // and vertex (1,0,2,1) give (1,0,-8,0).
    result.verts[i + n] =
        clipVec4_t{point.w * v.x - v.w * point.x, point.w * v.y - v.w * point.y, point.w * v.z - v.w * point.z, 0.0f};
  }
  result.numVerts = 2 * n;
  // The cached planes belong to the box that first filled the slot, so they are replaced here.
  RecomputePlanes(result);
  return result;
}

// Appends to out without clearing it, so the caller must have set out.numPoints. A polytope
// without polygons cuts nothing and lets each segment through.
bool R_ClipSegmentsToPolytope(const clipPolytope_t& polytope, const clipSegments_t& in, clipSegments_t& out) {
  bool kept = true;
  for (int s = 0; s + 1 < in.numPoints; s += 2) {
    clipVec4_t p0 = in.points[s], p1 = in.points[s + 1];
    bool dropped = false;
    for (int i = 0; i < polytope.numPolys && !dropped; i++) {
      const clipVec4_t& plane = polytope.polys[i].plane;
      const float d = Distance(plane, p0), g = Distance(plane, p1);
      if (d > 0.0f && g > 0.0f) {
        dropped = true;
      } else if (d > 0.0f || g > 0.0f) {
        // One distance is positive and the other is not, so d - g cannot be 0. With d = 3 and g =
        // -1 the cut is (3 p1 + p0) / 4, three quarters of the way to p1. Interpolating w as well
        // keeps this right for an end at infinity.
        const float t = 1.0f / (d - g);
        const clipVec4_t cut{(d * p1.x - g * p0.x) * t, (d * p1.y - g * p0.y) * t, (d * p1.z - g * p0.z) * t,
                             (d * p1.w - g * p0.w) * t};
        (d > 0.0f ? p0 : p1) = cut;
      }
    }
    if (dropped) continue;
    if (out.numPoints + 2 > clipSegments_t::MAX_POINTS) {
      // The loop goes on with the list full, so false means that at least one surviving segment is
      // absent.
      kept = false;
      continue;
    }
    AppendSegment(out, p0, p1);
  }
  return kept;
}

void R_BuildPolytopeEdges(clipPolytope_t& polytope, clipSegments_t& out) {
  out.numPoints = 0;
  if (polytope.numPolys > 0 && polytope.numEdges == 0) R_BuildPolytopeAdjacency(polytope);
  for (int i = 0; i < polytope.numEdges && out.numPoints + 2 <= clipSegments_t::MAX_POINTS; i++) {
    AppendSegment(out, polytope.verts[polytope.edges[i].vertexA], polytope.verts[polytope.edges[i].vertexB]);
  }
}

// Divides by w, so the points must not lie at infinity.
void R_DebugDrawSegments(const viewDef_t* view, const clipSegments_t& segments, const kyVec4& color) {
  if (!view || !view->renderWorld) return;
  for (int i = 0; i + 1 < segments.numPoints; i += 2) {
    const clipVec4_t& a = segments.points[i];
    const clipVec4_t& b = segments.points[i + 1];
    view->renderWorld->DebugLine(color, Xyz(a) * (1.0f / a.w), Xyz(b) * (1.0f / b.w), 0, false);
  }
}

void R_DebugDrawPolytopeEdges(const viewDef_t* view, const clipPolytope_t& polytope, const kyVec4& color) {
  // Building the edges may write to the polytope, so a copy is used.
  clipPolytope_t copy = polytope;
  clipSegments_t edges;
  R_BuildPolytopeEdges(copy, edges);
  R_DebugDrawSegments(view, edges, color);
}

kyScreenRect R_InteractionScissorFromPolytopes(const kyRenderLightLocal* light, const kyRenderEntityLocal* entity,
                                               const viewDef_t* view) {
  const bool debug = r_useInteractionScissors.GetInteger() == -2;
  const kyScreenRect lightRect = LightScissor(light, view);
  if (!light->frustumTris) return lightRect;

  // The light's surface bounds are taken as world space, while the entity's box below still has to
  // be placed by its matrix.
  clipPolytope_t lightBox = R_PolytopeFromBounds(light->frustumTris->bounds);
  if (debug) R_DebugDrawPolytopeEdges(view, lightBox, kyVec4(1, 0, 0, 1));

  clipPolytope_t entityBox = R_PolytopeFromBounds(entity->areaBounds);
  const float* m = entity->localToWorld;
  for (int i = 0; i < entityBox.numVerts; i++) {
    const clipVec4_t v = entityBox.verts[i];
    float out[4];
    for (int c = 0; c < 4; c++) out[c] = v.x * m[c] + v.y * m[4 + c] + v.z * m[8 + c] + v.w * m[12 + c];
    entityBox.verts[i] = clipVec4_t{out[0], out[1], out[2], out[3]};
  }
  // The extrusion decides by these planes which faces the light sees, so they have to follow the
  // moved corners first.
  RecomputePlanes(entityBox);
  if (debug) R_DebugDrawPolytopeEdges(view, entityBox, kyVec4(0, 0, 1, 1));

  const kyVec3& o = light->worldLightOrigin;
  clipPolytope_t shadow = R_ExtrudePolytopeFromPoint(entityBox, clipVec4_t{o.x, o.y, o.z, 1.0f});

  // The two passes keep lists of their own: together they can give more segments than one list
  // holds (the shadow's 15 edges and the light box's 12).
  clipSegments_t edges, shadowInLight{}, lightInShadow{};
  // edges needs no starting value because its count is reset here; the two result lists are
  // appended to and must start at zero.
  R_BuildPolytopeEdges(shadow, edges);
  R_ClipSegmentsToPolytope(lightBox, edges, shadowInLight);
  R_BuildPolytopeEdges(lightBox, edges);
  // Both passes are needed: a light box wholly inside the shadow has no shadow edge within it, and
  // only its own edges then bound the area. With the light inside the entity's box the shadow is
  // empty and the whole light box passes.
  R_ClipSegmentsToPolytope(shadow, edges, lightInShadow);
  if (debug) {
    R_DebugDrawSegments(view, shadowInLight, kyVec4(0, 1, 0, 1));
    R_DebugDrawSegments(view, lightInShadow, kyVec4(0, 1, 0, 1));
  }

  // Inverted, so the first point added sets both corners.
  kyBounds ndc(kyVec3(1e30f, 1e30f, 1e30f), kyVec3(-1e30f, -1e30f, -1e30f));
  for (const clipSegments_t* list : {&shadowInLight, &lightInShadow}) {
    for (int i = 0; i < list->numPoints; i++) {
      float clip[4];
      ToClip(list->points[i], view, clip);
      // Dividing by such a w would mirror the point or blow it up, so one of them is enough to
      // give up the tighter rectangle.
      if (clip[3] <= 0.0f) return lightRect;
      ndc.AddPoint(kyVec3(clip[0] / clip[3], clip[1] / clip[3], clip[2] / clip[3]));
    }
  }
  for (int k = 0; k < 2; k++) {
    // With no segments left the inverted bounds clamp to low 1 and high -1, which puts the left
    // edge at the right side of the viewport.
    ndc[0][k] = kyMath::ClampFloat(-1.0f, 1.0f, ndc[0][k]);
    ndc[1][k] = kyMath::ClampFloat(-1.0f, 1.0f, ndc[1][k]);
  }
  const kyScreenRect& vp = view->viewport;
  // The viewport's edges are inclusive, hence the + 1: 0 to 639 gives hx 320, so ndc -0.5 and 0.5
  // become 160 and 480.
  const float hx = static_cast<float>(vp.x2 - vp.x1 + 1) * 0.5f;
  const float hy = static_cast<float>(vp.y2 - vp.y1 + 1) * 0.5f;
  kyScreenRect rect;
  rect.x1 = static_cast<int16_t>(vp.x1 + hx + hx * ndc[0].x);
  rect.x2 = static_cast<int16_t>(vp.x1 + hx + hx * ndc[1].x);
  rect.y1 = static_cast<int16_t>(vp.y1 + hy + hy * ndc[0].y);
  rect.y2 = static_cast<int16_t>(vp.y1 + hy + hy * ndc[1].y);
  rect.zmin = 0.0f;
  rect.zmax = 1.0f;
  rect.Expand();
  // An ndc of 1 lands one pixel past the viewport's last; cutting to the light's rectangle also
  // limits that.
  rect.Intersect(lightRect);
  if (debug && !rect.IsEmpty() && view->renderWorld) {
    view->renderWorld->DebugScreenRect(kyVec4(1, 1, 0, 1), rect, view);
  }
  return rect;
}
