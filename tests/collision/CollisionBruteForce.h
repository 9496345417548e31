// Brute-force references for sweeps and rotations against a collision model: every feature pair
// is tried in double precision, with no node tree, stamps, caches or culling, so the engine's
// answers can be checked against them on any model.
#pragma once

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <utility>
#include <vector>

#include "collision/CollisionModelManagerLocal.h"
#include "collision/CollisionQuery.h"
#include "corelib/math/Rotation.h"
#include "tests/collision/CollisionDouble.h"

struct RefContact {
  double fraction;
  int type;
  int modelFeature;  // edges by magnitude
  int trmFeature;
  D3 normal, point;
  double dist;  // of the contact plane, normal . x = dist
};

// A placed query carried into the model's space in double precision.
struct RefQuery {
  std::vector<D3> verts;
  std::vector<bool> vertUsed;
  std::vector<std::pair<int, int>> edges;  // numbered from 1; entry 0 unused
  std::vector<bool> edgeUsed;
  struct Poly {
    D3 n;
    double d;
    std::vector<int> corners;  // vertex numbers in winding order
    bool used;
  };
  std::vector<Poly> polys;
  D3 dir;
};

// The trace model (or a point at start) at start in the model's space; polygons facing the
// movement (all of them at rest) are used, with their edges and vertices.
inline RefQuery Carry(const kyTraceModel* trm, const kyMat3& trmAxis, const kyVec3& start, const kyVec3& end,
               const kyVec3& origin, const kyMat3& axis, bool atRest) {
  RefQuery q;
  const D3 worldDir = D3(end) - D3(start);
  q.dir = MulTransposed(worldDir, axis);
  const D3 at = D3(start) - D3(origin);
  if (!trm) {
    q.verts.push_back(MulTransposed(at, axis));
    q.vertUsed.push_back(true);
    return q;
  }
  for (int i = 0; i < trm->numVerts; i++) {
    q.verts.push_back(MulTransposed(Mul(D3(trm->verts[i]), trmAxis) + at, axis));
    q.vertUsed.push_back(atRest);
  }
  q.edges.resize(trm->numEdges + 1);
  q.edgeUsed.assign(trm->numEdges + 1, atRest);
  for (int i = 1; i <= trm->numEdges; i++) q.edges[i] = {trm->edges[i].v[0], trm->edges[i].v[1]};
  for (int i = 0; i < trm->numPolys; i++) {
    const traceModelPoly_t& source = trm->polys[i];
    RefQuery::Poly p;
    const D3 worldNormal = Mul(D3(source.normal), trmAxis);
    p.n = MulTransposed(worldNormal, axis);
    p.used = atRest || worldNormal.Dot(worldDir) > 0.0;
    for (int j = 0; j < source.numEdges; j++) {
      const int e = source.edges[j];
      const int v = e < 0 ? trm->edges[-e].v[1] : trm->edges[e].v[0];
      p.corners.push_back(v);
      if (p.used) {
        q.edgeUsed[std::abs(e)] = true;
        q.vertUsed[v] = true;
      }
    }
    p.d = -p.n.Dot(q.verts[p.corners[0]]);
    q.polys.push_back(p);
  }
  return q;
}

// The model's polygons as corner lists, in double.
struct RefModel {
  explicit RefModel(const kyCollisionModelLocal& m) : m(m) {
    for (int p = 0; p < m.numPolygons; p++) {
      std::vector<D3> corners;
      const int16_t* edges = m.PolygonEdges(m.polygons[p]);
      for (int i = 0; i < m.polygons[p].numEdges; i++) corners.push_back(D3(m.vertices[m.EdgeStartVertex(edges[i])]));
      polys.push_back(corners);
    }
  }
  D3 Normal(int p) const { return D3(m.polygons[p].plane.Normal()); }
  double Dist(int p, const D3& x) const { return Normal(p).Dot(x) + m.polygons[p].plane.d; }
  D3 Vertex(int v) const { return D3(m.vertices[v]); }
  const kyCollisionModelLocal& m;
  std::vector<std::vector<D3>> polys;
};

// Where a point moving from a to a + d comes within the clip distance of a plane from its front.
inline bool PlaneFraction(double da, double db, double& fraction) {
  if (db >= 0.5 || da < 0.0 || da <= db) return false;
  fraction = std::max(0.0, (da - 0.5) / (da - db));
  return true;
}

// Every hit of the sweep rules with a fraction below 1, each feature pair once.
inline std::vector<RefContact> SweepHits(const RefModel& rm, const RefQuery& q) {
  const kyCollisionModelLocal& m = rm.m;
  std::vector<RefContact> hits;
  std::set<int> edgesDone, vertsDone;
  const D3& D = q.dir;
  for (int p = 0; p < m.numPolygons; p++) {
    const D3 n = rm.Normal(p);
    // A polygon facing along the movement is never met.
    if (n.Dot(D) > 0.0) continue;
    // A trace-model vertex against the polygon.
    for (size_t k = 0; k < q.verts.size(); k++) {
      if (!q.vertUsed[k]) continue;
      const double da = rm.Dist(p, q.verts[k]), db = rm.Dist(p, q.verts[k] + D);
      double f;
      if (!PlaneFraction(da, db, f)) continue;
      if (!InsideConvex(rm.polys[p], n, q.verts[k] + D * (da / (da - db)))) continue;
      hits.push_back({f, CONTACT_TRMVERTEX, p, static_cast<int>(k), n, q.verts[k] + D * f, -m.polygons[p].plane.d});
    }
    const int16_t* edges = m.PolygonEdges(m.polygons[p]);
    for (int i = 0; i < m.polygons[p].numEdges; i++) {
      const int e = edges[i];
      const collisionEdge_t& edge = m.edges[std::abs(e)];
      if (edge.internal) continue;
      // A trace-model edge against the model edge moved out by half its edge normal.
      if (edgesDone.insert(std::abs(e)).second) {
        const D3 m1 = rm.Vertex(edge.vertexNum[e < 0 ? 1 : 0]), m2 = rm.Vertex(edge.vertexNum[e < 0 ? 0 : 1]);
        const D3 half = D3(edge.normal) * 0.5;
        for (size_t t = 1; t < q.edges.size(); t++) {
          if (!q.edgeUsed[t]) continue;
          const D3& w0 = q.verts[q.edges[t].first];
          const D3& w1 = q.verts[q.edges[t].second];
          const D3 a = w1 - w0, b = m2 - m1, N = a.Cross(b);
          const double dN = D.Dot(N), nn = N.Dot(N);
          if (dN == 0.0 || nn == 0.0) continue;
          const double t1 = (m1 - w0).Dot(N) / dN;
          if (t1 < 0.0) continue;
          const D3 r = m1 - (w0 + D * t1);
          const double v = r.Cross(b).Dot(N) / nn, u = r.Cross(a).Dot(N) / nn;
          if (u < 0.0 || u > 1.0 || v < 0.0 || v > 1.0) continue;
          const double t2 = (m1 + half - w0).Dot(N) / dN;
          if (t2 > 1.0 || t1 < t2) continue;
          D3 normal = (m1 - m2).Cross(w1 - w0);
          normal = normal * (1.0 / normal.Length());
          if (normal.Dot(D) > 0.0) normal = -normal;
          hits.push_back(
              {std::max(0.0, t2), CONTACT_EDGE, std::abs(e), static_cast<int>(t), normal, m1 + b * u, normal.Dot(m1)});
        }
      }
      // The model edge's vertices against the trace-model polygons.
      for (int j = 0; j < 2; j++) {
        const int vn = edge.vertexNum[j];
        if (!vertsDone.insert(vn).second) continue;
        const D3 v = rm.Vertex(vn);
        for (size_t t = 0; t < q.polys.size(); t++) {
          const RefQuery::Poly& tp = q.polys[t];
          if (!tp.used) continue;
          const double da = tp.n.Dot(v) + tp.d, db = tp.n.Dot(v - D) + tp.d;
          double f;
          if (!PlaneFraction(da, db, f)) continue;
          std::vector<D3> corners;
          for (int c : tp.corners) corners.push_back(q.verts[c]);
          if (!InsideConvex(corners, tp.n, v - D * (da / (da - db)))) continue;
          hits.push_back({f, CONTACT_MODELVERTEX, vn, static_cast<int>(t), -tp.n, v, -tp.n.Dot(v)});
        }
      }
    }
  }
  return hits;
}

inline const RefContact* Nearest(const std::vector<RefContact>& hits) {
  const RefContact* best = nullptr;
  for (const RefContact& h : hits) {
    if (!best || h.fraction < best->fraction) best = &h;
  }
  return best;
}

inline bool SameFeatures(const RefContact& r, const contactInfo_t& c) {
  return r.type == c.type && r.modelFeature == (c.type == CONTACT_EDGE ? std::abs(c.modelFeature) : c.modelFeature) &&
         r.trmFeature == c.trmFeature;
}

// A rotation in the model's space, turning by degrees as the collision rotations do.
struct RefTurn {
  D3 origin, axis;
  D3 operator()(const D3& p, double degrees) const {
    const double t = degrees * M_PI / 180.0;
    const D3 v = p - origin;
    const D3 h = axis * axis.Dot(v);
    const D3 w = v - h;
    return origin + h + w * std::cos(t) - axis.Cross(w) * std::sin(t);
  }
  double AxisDistance(const D3& p) const {
    const D3 v = p - origin;
    return (v - axis * axis.Dot(v)).Length();
  }
};

struct RefHit {
  double angle;  // degrees, signed like the rotation
  int type, modelFeature, trmFeature;
};

// The first angle in (0, angle] at which gap(angle) falls to 0 from above (or, with either, passes
// 0 in either direction), with accept(angle) true there; found by sampling and bisection.
inline bool FirstFall(double angle, const std::function<double(double)>& gap, const std::function<bool(double)>& accept,
               double& at, bool either = false) {
  const int steps = static_cast<int>(std::fabs(angle) * 4.0) + 8;
  double prev = gap(0.0);
  for (int i = 1; i <= steps; i++) {
    const double t = angle * i / steps;
    const double g = gap(t);
    const bool rises = either && prev <= 0.0 && g > 0.0;
    if ((prev > 0.0 && g <= 0.0) || rises) {
      const double side = rises ? -1.0 : 1.0;
      double lo = angle * (i - 1) / steps, hi = t;
      for (int k = 0; k < 60; k++) {
        const double mid = 0.5 * (lo + hi);
        (side * gap(mid) > 0.0 ? lo : hi) = mid;
      }
      if (accept(hi)) {
        at = hi;
        return true;
      }
    }
    prev = g;
  }
  return false;
}

// Every feature pair of the model against the turning trace model (or point) in model space.
struct RotationReference {
  const kyCollisionModelLocal& m;
  RefTurn turn;
  double angle;
  std::vector<D3> verts;                   // trace-model vertices at the start
  std::vector<std::pair<int, int>> edges;  // from 1
  struct Poly {
    D3 n;
    double d;
    std::vector<int> corners;
  };
  std::vector<Poly> polys;

  std::vector<RefHit> Hits() const {
    std::vector<RefHit> hits;
    double at;
    for (int p = 0; p < m.numPolygons; p++) {
      const collisionPolygon_t& poly = m.polygons[p];
      const D3 n(poly.plane.Normal());
      const double d = poly.plane.d;
      std::vector<D3> corners;
      const int16_t* pe = m.PolygonEdges(poly);
      for (int i = 0; i < poly.numEdges; i++) corners.push_back(D3(m.vertices[m.EdgeStartVertex(pe[i])]));
      for (size_t v = 0; v < verts.size(); v++) {
        if (turn.AxisDistance(verts[v]) <= 0.005) continue;
        const auto gap = [&](double t) { return n.Dot(turn(verts[v], t)) + d - 0.5; };
        const auto inside = [&](double t) { return InsideConvex(corners, n, turn(verts[v], t)); };
        if (FirstFall(angle, gap, inside, at)) hits.push_back({at, CONTACT_TRMVERTEX, p, static_cast<int>(v)});
      }
    }
    for (int e = 1; e < m.numEdges; e++) {
      const collisionEdge_t& edge = m.edges[e];
      if (edge.internal) continue;
      for (int j = 0; j < 2; j++) {
        const D3 mv(m.vertices[edge.vertexNum[j]]);
        if (turn.AxisDistance(mv) < 0.005) continue;
        for (size_t t = 0; t < polys.size(); t++) {
          const Poly& tp = polys[t];
          std::vector<D3> tc;
          for (int c : tp.corners) tc.push_back(verts[c]);
          const auto gap = [&](double a) { return tp.n.Dot(turn(mv, -a)) + tp.d - 0.5; };
          const auto inside = [&](double a) { return InsideConvex(tc, tp.n, turn(mv, -a)); };
          if (FirstFall(angle, gap, inside, at)) {
            hits.push_back({at, CONTACT_MODELVERTEX, edge.vertexNum[j], static_cast<int>(t)});
          }
        }
      }
      const D3 shift = D3(edge.normal) * 0.5;
      const D3 m1 = D3(m.vertices[edge.vertexNum[0]]) + shift, m2 = D3(m.vertices[edge.vertexNum[1]]) + shift;
      for (size_t t = 1; t < edges.size(); t++) {
        const D3 &a0 = verts[edges[t].first], &b0 = verts[edges[t].second];
        if (turn.AxisDistance(a0) <= 0.005 && turn.AxisDistance(b0) <= 0.005) continue;
        const auto volume = [&](double a) {
          const D3 t1 = turn(a0, a), t2 = turn(b0, a);
          return (t2 - t1).Cross(m2 - m1).Dot(t1 - m1);
        };
        // Where the lines meet, the trace-model edge crosses the model edge itself as seen along
        // their common normal, away from the axis.
        const D3 e1(m.vertices[edge.vertexNum[0]]), e2(m.vertices[edge.vertexNum[1]]);
        const auto crossing = [&](double a) {
          const D3 t1 = turn(a0, a), t2 = turn(b0, a);
          const D3 u = t2 - t1, n = u.Cross(e2 - e1);
          const D3 trmSide = u.Cross(n), modelSide = (e2 - e1).Cross(n);
          if (trmSide.Dot(e1 - t1) * trmSide.Dot(e2 - t1) > 0.0) return false;
          const double d1 = modelSide.Dot(t1 - e1), d2 = modelSide.Dot(t2 - e1);
          if (d1 * d2 > 0.0 || d1 == d2) return false;
          return turn.AxisDistance(t1 + u * (d1 / (d1 - d2))) >= 0.005;
        };
        // The signed volume changes sign either way as the lines pass.
        if (FirstFall(angle, volume, crossing, at, true)) {
          hits.push_back({at, CONTACT_EDGE, e, static_cast<int>(t)});
        }
      }
    }
    return hits;
  }
};

// The reference for a rotation of the trace model (or a point) placed at start, in the model's space.
inline RotationReference RotationReferenceOf(const kyCollisionModelLocal& m, const kyTraceModel* trm,
                                             const kyMat3& trmAxis, const kyVec3& start, const kyRotation& rotation,
                                             const kyVec3& origin, const kyMat3& axis) {
  RotationReference r{m, {}, rotation.GetAngle(), {}, {}, {}};
  r.turn.origin = MulTransposed(D3(rotation.GetOrigin()) - D3(origin), axis);
  r.turn.axis = MulTransposed(D3(rotation.GetVec()), axis);
  const D3 at = D3(start) - D3(origin);
  if (!trm) {
    r.verts.push_back(MulTransposed(at, axis));
    return r;
  }
  for (int i = 0; i < trm->numVerts; i++) r.verts.push_back(MulTransposed(Mul(D3(trm->verts[i]), trmAxis) + at, axis));
  r.edges.resize(trm->numEdges + 1);
  for (int i = 1; i <= trm->numEdges; i++) r.edges[i] = {trm->edges[i].v[0], trm->edges[i].v[1]};
  for (int i = 0; i < trm->numPolys; i++) {
    RotationReference::Poly p;
    p.n = MulTransposed(Mul(D3(trm->polys[i].normal), trmAxis), axis);
    for (int j = 0; j < trm->polys[i].numEdges; j++) {
      const int e = trm->polys[i].edges[j];
      p.corners.push_back(e < 0 ? trm->edges[-e].v[1] : trm->edges[e].v[0]);
    }
    p.d = -p.n.Dot(r.verts[p.corners[0]]);
    r.polys.push_back(p);
  }
  return r;
}
