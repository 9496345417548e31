// Sweeps, contents and contacts against a reference that applies the contact rules to every pair
// of features in double precision: no node tree, stamps, caches or culling. Boxes and cylinders
// with and without a turned axis, and points, against models made in code, placed at the origin
// and at a random origin with a random axis.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "collision/CollisionModelManagerLocal.h"
#include "collision/CollisionQuery.h"
#include "corelib/math/Angles.h"
#include "tests/collision/CollisionBruteForce.h"
#include "tests/collision/CollisionDouble.h"
#include "tests/collision/CollisionSoup.h"
#include "tests/collision/CollisionTestSupport.h"

namespace {


// Where a model stands in the world: a model-space point v lies at v * axis + origin, so the axis
// turns first and the origin moves afterwards.
struct Placement {
  const char* what;
  kyVec3 origin;
  kyMat3 axis;
};

// What is moved against a model. A null trm stands for a point, and axis turns the trace model in
// world space, apart from how the target model is turned.
struct Mover {
  std::string what;
  const kyTraceModel* trm;
  kyMat3 axis;
};

// Takes three draws from the caller's generator, so adding or removing a call shifts every random
// case that follows it in the test.
kyMat3 RandomAxis(std::mt19937& random) {
  std::uniform_real_distribution<float> angle(0, 360);
  return kyAngles(angle(random), angle(random), angle(random)).ToMat3();
}

// Holds the manager, the trace models used as movers or turned into models, and whatever keeps the
// built models reachable until the test ends. The tests borrow plain pointers from it and free
// nothing themselves.
class CollisionReference : public ::testing::Test {
protected:
  // The manager is initialised and this thread registered before a test builds or queries
  // anything. box and cylinder serve as movers, with their origin at the middle of the base; cube
  // and octahedron are turned into models.
  void SetUp() override {
    manager.Init();
    manager.RegisterThread();
    box.SetupBox(kyBounds(kyVec3(-16, -16, 0), kyVec3(16, 16, 72)));
    cylinder.SetupCylinder(kyBounds(kyVec3(-16, -16, 0), kyVec3(16, 16, 72)), 8);
    cube.SetupBox(kyBounds(kyVec3(-100, -100, -100), kyVec3(100, 100, 100)));
    octahedron.SetupOctahedron(kyBounds(kyVec3(-120, -120, -120), kyVec3(120, 120, 120)));
  }
  // Undoes the set-up in reverse. The trace-model models and the soups go first, while the manager
  // they were made with is still running; the thread is unregistered only after the last model is
  // gone.
  void TearDown() override {
    for (kyCollisionModel* m : trmModels) manager.FreeModel(m);
    soups.clear();
    manager.PurgeModels();
    manager.UnregisterThread();
    manager.Shutdown();
  }
  // Adds the polygons one by one and finishes the model. The soup object is kept in soups, because
  // the returned pointer is used long after this call; the unique_ptr keeps the object at one
  // address while the vector grows.
  kyCollisionModelLocal* Soup(const std::vector<std::vector<kyVec3>>& polygons, int maxVertices, int maxEdges) {
    soups.push_back(std::make_unique<CollisionSoup>(manager, maxVertices, maxEdges));
    for (const auto& p : polygons) soups.back()->Add(p);
    soups.back()->Finish();
    return soups.back()->model;
  }
  // Each model is noted in trmModels so that TearDown frees it; callers must not free it as well.
  kyCollisionModelLocal* FromTrm(const kyTraceModel& trm) {
    trmModels.push_back(manager.ModelFromTrm(nullptr, "convex", trm, true));
    return static_cast<kyCollisionModelLocal*>(trmModels.back());
  }
  struct Target {
    const char* what;
    kyCollisionModelLocal* model;
  };
  // Builds new models on each call, so a test calls it once and keeps the result. The contact test
  // picks entries by index, so their order matters.
  std::vector<Target> Models() {
    return {
        {"height field", Soup(CollisionHeightField(12), 400, 1200)},
        {"scattered boxes", Soup(CollisionScatteredBoxes(40, 900, 3), 400, 800)},
        {"room", Soup(CollisionRoom(24, 400, 300), 64, 128)},
        {"star prism", Soup(CollisionStarPrism(7, 300, 120, 200), 64, 128)},
        {"convex box", FromTrm(cube)},
        {"convex octahedron", FromTrm(octahedron)},
    };
  }

  // Declared ahead of the manager, so it is constructed before it and destroyed after it.
  kyCollisionTestEnv decls;
  kyCollisionModelManagerLocal manager;
  std::vector<std::unique_ptr<CollisionSoup>> soups;
  std::vector<kyCollisionModel*> trmModels;
  kyTraceModel box, cylinder, cube, octahedron;
};

// Runs 160 sweeps for each model, placement and mover, 9600 in all. The reference lists every
// feature pair met; the nearest of them has to agree with the engine's single answer in distance,
// features, normal, point and plane.
TEST_F(CollisionReference, SweepsAgreeWithEveryFeaturePair) {
  // A fixed seed repeats the same cases on each run, so the index printed with a failure leads
  // back to the same sweep.
  std::mt19937 random(4848);
  std::uniform_real_distribution<float> unit(0, 1);
  const std::vector<Placement> placements = {
      {"at the origin", vec3_zero, mat3_identity},
      {"placed", kyVec3(1500, -700, 300), RandomAxis(random)},
  };
  const std::vector<Mover> movers = {
      {"box", &box, mat3_identity},          {"turned box", &box, RandomAxis(random)},
      {"cylinder", &cylinder, mat3_identity}, {"turned cylinder", &cylinder, RandomAxis(random)},
      {"point", nullptr, mat3_identity},
  };
  // Unturned movers against axial faces at the origin meet several pairs at once; anywhere else
  // two pairs met at the same moment are rare.
  int hits[2] = {}, ties[2] = {};
  for (const Target& target : Models()) {
    // Built once for each target: the reference works in the model's own space, so a placement
    // changes the query and leaves the reference model as it is.
    const RefModel rm(*target.model);
    const kyBounds& bounds = target.model->bounds;
    for (const Placement& place : placements) {
      for (const Mover& mover : movers) {
        SCOPED_TRACE(std::string(target.what) + ", " + place.what + ", " + mover.what);
        // 0 only if neither the model nor the mover is turned, the case in which ties are common;
        // 1 for everything else. It picks the slot of the hit and tie counters.
        const int generic = place.axis != mat3_identity || mover.axis != mat3_identity ? 1 : 0;
        for (int i = 0; i < 160; i++) {
          // A start near the model, in its own space, then carried into the world.
          kyVec3 local;
          // Starts reach 150 units beyond the bounds on each side: for bounds from 0 to 200 the
          // draw covers -150 to 350. Some sweeps therefore start outside the bounds and some
          // within them.
          for (int a = 0; a < 3; a++) local[a] = bounds[0][a] - 150 + unit(random) * (bounds[1][a] - bounds[0][a] + 300);
          kyVec3 dir(unit(random) - 0.5f, unit(random) - 0.5f, unit(random) - 0.5f);
          dir.Normalize();
          // Every sixteenth sweep may be up to 4095 units long, the others up to 1024. The added 1
          // keeps the movement from having no length.
          const float length = i % 16 == 0 ? 1 + unit(random) * 4094 : 1 + unit(random) * 1023;
          const kyVec3 start = local * place.axis + place.origin;
          const kyVec3 end = start + length * dir;
          trace_t tr{};
          manager.Translation(&tr, start, end, mover.trm, mover.axis, -1, target.model, place.origin, place.axis);
          // Takes the same world-space query into the model's space. What the reference finds
          // there has to be carried back before it is compared with the engine's contact.
          const RefQuery q = Carry(mover.trm, mover.axis, start, end, place.origin, place.axis, false);
          const std::vector<RefContact> all = SweepHits(rm, q);
          const RefContact* best = Nearest(all);
          // No pair met means the engine must report the whole movement, as a fraction of exactly
          // 1; there is no contact to compare then.
          if (!best) {
            EXPECT_EQ(tr.fraction, 1.0f) << i << " " << tr.c.type;
            continue;
          }
          hits[generic]++;
          ASSERT_LT(tr.fraction, 1.0f) << i;
          // Scaled by the length, the tolerance is 0.01 units of distance. Left as a fraction,
          // 0.01 would let a 4000-unit sweep be off by 40 units.
          EXPECT_NEAR(tr.fraction * length, best->fraction * length, 0.01) << i;
          if (!SameFeatures(*best, tr.c)) {
            // Another pair met within 0.01 units of the nearest one.
            bool tie = false;
            // The engine may name another pair if the reference knows that pair too and meets it
            // almost as early. On a 500-unit sweep, fractions 0.40000 and 0.40001 are 0.005 units
            // apart and count as a tie.
            for (const RefContact& h : all) tie |= SameFeatures(h, tr.c) && (h.fraction - best->fraction) * length < 0.01;
            EXPECT_TRUE(tie) << i << ": type " << tr.c.type << " features " << tr.c.modelFeature << " "
                             << tr.c.trmFeature << ", nearest type " << best->type << " " << best->modelFeature << " "
                             << best->trmFeature;
            // A tie ends the comparison here, since the normal, point and plane belong to a
            // different pair than best.
            ties[generic]++;
            continue;
          }
          // A normal is only turned, while a point is turned and then moved by the origin.
          const D3 normal = Mul(best->normal, place.axis), point = Mul(best->point, place.axis) + D3(place.origin);
          EXPECT_NEAR((D3(tr.c.normal) - normal).Length(), 0.0, 0.001) << i;
          EXPECT_NEAR((D3(tr.c.point) - point).Length(), 0.0, 0.05) << i;
          // Moving a plane by the origin adds normal.Dot(origin) to its distance: a plane facing
          // straight up at 10, under an origin 300 high, lies at 310.
          EXPECT_NEAR(tr.c.dist, best->dist + normal.Dot(D3(place.origin)), 0.05) << i;
        }
      }
    }
  }
  // Guards against a test that passes because hardly anything was hit.
  EXPECT_GT(hits[0] + hits[1], 1200);
  // Away from the aligned case at most one hit in a hundred may be a tie, so the tie rule cannot
  // hide a wrong choice of features. Aligned ties have no limit.
  EXPECT_LE(ties[1], hits[1] / 100);
}

// The contents of brushes and polygons a placed trace model (or point) overlaps, by the position
// test's rules: a vertex inside a brush, a trace-model edge through a polygon, a model edge through
// a trace-model polygon, a model vertex inside a convex trace model.
std::set<int> ContentsHits(const kyCollisionModelLocal& m, const RefModel& rm, const RefQuery& q, bool point,
                           bool convex, int mask) {
  // Gathers the contents of everything overlapped, each value once, because the caller accepts any
  // one of them as the engine's answer.
  std::set<int> found;
  for (int b = 0; b < m.numBrushes; b++) {
    const collisionBrush_t& brush = m.brushes[b];
    // The mask filters brushes for a trace model only. For a point every brush counts: with mask
    // 9, a brush of contents 16 is still found.
    if (!point && !(brush.contents & mask)) continue;
    for (const D3& v : q.verts) {
      bool inside = true;
      for (int a = 0; a < 3; a++) inside &= v[a] >= brush.bounds.b[0][a] && v[a] <= brush.bounds.b[1][a];
      for (int i = 0; i < brush.numPlanes && inside; i++) {
        // Inside means strictly behind every plane, so a vertex lying exactly on a plane is
        // outside, although the bounds check above lets touching values through.
        inside = D3(brush.planes[i].Normal()).Dot(v) + brush.planes[i].d < 0.0;
      }
      if (inside) found.insert(brush.contents);
    }
  }
  // A point is tested against brushes alone; the rules below need edges and polygons of a trace
  // model.
  if (point) return found;
  for (int p = 0; p < m.numPolygons; p++) {
    if (!(m.polygons[p].contents & mask)) continue;
    const D3 n = rm.Normal(p);
    bool hit = false;
    // Trace-model edges are numbered from 1, so the loop leaves out entry 0.
    for (size_t t = 1; t < q.edges.size() && !hit; t++) {
      const D3& a = q.verts[q.edges[t].first];
      const D3& b = q.verts[q.edges[t].second];
      const double da = rm.Dist(p, a), db = rm.Dist(p, b);
      // Ends on the same side mean no crossing. Past this line the signs differ, so da - db is
      // never zero: distances 2 and -6 put the crossing at 2 / 8, a quarter of the way along.
      if ((da < 0.0) == (db < 0.0)) continue;
      hit = InsideConvex(rm.polys[p], n, a + (b - a) * (da / (da - db)));
    }
    const int16_t* edges = m.PolygonEdges(m.polygons[p]);
    for (int i = 0; i < m.polygons[p].numEdges && !hit; i++) {
      // The polygon lists its edges by signed number; the sign has to go before the number can be
      // used as an index.
      const collisionEdge_t& edge = m.edges[std::abs(edges[i])];
      const D3 a = rm.Vertex(edge.vertexNum[0]), b = rm.Vertex(edge.vertexNum[1]);
      bool inAll = convex;
      for (const RefQuery::Poly& tp : q.polys) {
        const double da = tp.n.Dot(a) + tp.d, db = tp.n.Dot(b) + tp.d;
        // Stays true only if vertex a is behind every polygon of the trace model. Checking one end
        // is enough: if only b is inside, the edge crosses one of these polygons and is found that
        // way.
        inAll &= da < 0.0;
        if ((da < 0.0) == (db < 0.0)) continue;
        std::vector<D3> corners;
        for (int c : tp.corners) corners.push_back(q.verts[c]);
        hit |= InsideConvex(corners, tp.n, a + (b - a) * (da / (da - db)));
      }
      hit |= inAll;
    }
    if (hit) found.insert(m.polygons[p].contents);
  }
  return found;
}

// Polygons carry the bits 1, 2 and 4 and brushes 8 to 64, so a returned value shows which kind of
// piece answered. Both entry points, PositionTest and Contents, are held to the same reference.
TEST_F(CollisionReference, ContentsAndPositionTestsAgreeWithEveryBrushAndPolygon) {
  CollisionSoup soup(manager, 400, 800);
  const std::vector<std::vector<kyVec3>> faces = CollisionScatteredBoxes(30, 700, 9);
  // Runs of six faces share one bit: faces 0 to 5 get 1, 6 to 11 get 2, 12 to 17 get 4, then 1
  // again.
  for (size_t i = 0; i < faces.size(); i++) soup.Add(faces[i], 1 << (i / 6 % 3));
  // Brushes of their own, overlapping the faces here and there, each with its own contents bits.
  for (int i = 0; i < 20; i++) {
    // Spreads the brushes without random draws: number 19 starts at (3, 329, 20), measures 59 by
    // 60 by 50 and has contents 64.
    const kyVec3 lo(static_cast<float>(i * 37 % 700), static_cast<float>(i * 91 % 700), static_cast<float>(i % 3 * 20));
    soup.Brush(lo, lo + kyVec3(40.0f + i, 60, 50), 8 << (i % 4));
  }
  soup.Finish();
  const std::vector<Target> targets = {{"boxes with brushes", soup.model}, {"convex box", FromTrm(cube)}};
  std::mt19937 random(107);
  std::uniform_real_distribution<float> unit(0, 1);
  const kyVec3 origin(-300, 800, 40);
  const kyMat3 axis = RandomAxis(random);
  int filled = 0;
  for (const Target& target : targets) {
    const RefModel rm(*target.model);
    const kyBounds& bounds = target.model->bounds;
    for (int placed = 0; placed < 2; placed++) {
      const kyVec3 o = placed ? origin : vec3_zero;
      const kyMat3 ax = placed ? axis : mat3_identity;
      for (int i = 0; i < 1500; i++) {
        kyVec3 local;
        for (int a = 0; a < 3; a++) local[a] = bounds[0][a] - 80 + unit(random) * (bounds[1][a] - bounds[0][a] + 160);
        const kyVec3 at = local * ax + o;
        // Cases go round in threes: a point, an unturned box, a turned box.
        const kyTraceModel* trm = i % 3 == 0 ? nullptr : &box;
        const kyMat3 trmAxis = i % 3 == 2 ? RandomAxis(random) : mat3_identity;
        // Every fifth case asks for bits 1 and 8 only, which tries the filtering of polygons and
        // of brushes; the rest ask for everything.
        const int mask = i % 5 == 4 ? 1 | 8 : -1;
        SCOPED_TRACE(std::string(target.what) + (placed ? ", placed" : "") + (trm ? ", box " : ", point ") +
                     std::to_string(i));
        trace_t tr{};
        const int contents = manager.PositionTest(&tr, at, trm, trmAxis, mask, target.model, o, ax);
        EXPECT_EQ(manager.Contents(at, trm, trmAxis, mask, target.model, o, ax), contents);
        const std::set<int> hits =
            ContentsHits(*target.model, rm, Carry(trm, trmAxis, at, at, o, ax, true), !trm, true, mask);
        if (hits.empty()) {
          EXPECT_EQ(contents, 0);
        } else {
          filled++;
          // Which of several overlapped pieces answers is left open, but it must be a single one:
          // with a polygon of 1 and a brush of 16 overlapped, 1 or 16 passes and 17 does not.
          EXPECT_EQ(hits.count(contents), 1u) << contents;
        }
        // A position test moves nothing, so its trace is all or nothing, and its end must equal
        // the given position and axis exactly.
        EXPECT_EQ(tr.fraction, contents ? 0.0f : 1.0f);
        EXPECT_EQ(tr.endpos, at);
        EXPECT_EQ(tr.endAxis, trmAxis);
      }
    }
  }
  EXPECT_GT(filled, 600);
}

// Contacts at rest by the rules of the contact query: a trace-model vertex within the depth in front
// of a polygon and over it, a trace-model edge passing within the depth of a model edge, a model
// vertex within the depth in front of a trace-model polygon and over it. Each pair once.
std::set<std::tuple<int, int, int>> RestingContacts(const kyCollisionModelLocal& m, const RefModel& rm,
                                                    const RefQuery& q, double depth) {
  std::set<std::tuple<int, int, int>> found;
  // Neighbouring polygons share edges and vertices. These sets let each be examined once, at the
  // first polygon that reaches it.
  std::set<int> edgesDone, vertsDone;
  for (int p = 0; p < m.numPolygons; p++) {
    const D3 n = rm.Normal(p);
    for (size_t k = 0; k < q.verts.size(); k++) {
      const double g = rm.Dist(p, q.verts[k]);
      // The vertex is dropped along the normal onto the polygon's plane, and the foot must lie
      // within the outline. Touching counts, as does a gap of exactly depth.
      if (g >= 0.0 && g <= depth && InsideConvex(rm.polys[p], n, q.verts[k] - n * g)) {
        found.insert({CONTACT_TRMVERTEX, p, static_cast<int>(k)});
      }
    }
    const int16_t* edges = m.PolygonEdges(m.polygons[p]);
    for (int i = 0; i < m.polygons[p].numEdges; i++) {
      const int e = edges[i];
      const collisionEdge_t& edge = m.edges[std::abs(e)];
      // Skips the edge's vertices too; they are examined only if another edge that is not internal
      // reaches them.
      if (edge.internal) continue;
      if (edgesDone.insert(std::abs(e)).second) {
        const D3 s = rm.Vertex(edge.vertexNum[0]), f = rm.Vertex(edge.vertexNum[1]), me = f - s;
        for (size_t t = 1; t < q.edges.size(); t++) {
          const D3& a = q.verts[q.edges[t].first];
          const D3& b = q.verts[q.edges[t].second];
          // The point of the trace-model edge nearest the model edge's line, then its distance.
          const D3 Q = me.Cross(b - a).Cross(me);
          // Q is the normal of the plane that holds the model edge and the shortest link between
          // the two lines. Where the trace-model edge crosses that plane is its nearest point.
          const double da = Q.Dot(a - s), db = Q.Dot(b - s);
          // Parallel edges have no single nearest point: their cross product is zero and so are
          // both distances, and the division below would fail.
          if (da == db) continue;
          const double tt = da / (da - db);
          if (tt < 0.0 || tt > 1.0) continue;
          const D3 x = a + (b - a) * tt;
          const double u = (x - s).Dot(me) / me.Dot(me);
          // The nearest points must lie on both edges, ends included. If either falls beyond an
          // end there is no edge contact, however close the ends are.
          if (u < 0.0 || u > 1.0) continue;
          if ((x - s - me * u).Length() <= depth) found.insert({CONTACT_EDGE, std::abs(e), static_cast<int>(t)});
        }
      }
      for (int j = 0; j < 2; j++) {
        const int vn = edge.vertexNum[j];
        if (!vertsDone.insert(vn).second) continue;
        const D3 v = rm.Vertex(vn);
        for (size_t t = 0; t < q.polys.size(); t++) {
          const RefQuery::Poly& tp = q.polys[t];
          // The same test the other way round: the model's vertex against each polygon of the
          // trace model.
          const double g = tp.n.Dot(v) + tp.d;
          std::vector<D3> corners;
          for (int c : tp.corners) corners.push_back(q.verts[c]);
          if (g >= 0.0 && g <= depth && InsideConvex(corners, tp.n, v - tp.n * g)) {
            found.insert({CONTACT_MODELVERTEX, vn, static_cast<int>(t)});
          }
        }
      }
    }
  }
  return found;
}

// Gives a contact the key the reference uses. An edge's sign is dropped, so -12 and 12 name the
// same edge; other features stay as they are.
std::tuple<int, int, int> Features(const contactInfo_t& c) {
  return {c.type, c.type == CONTACT_EDGE ? std::abs(c.modelFeature) : c.modelFeature, c.trmFeature};
}

// Resting boxes touching the surfaces of the models list what the rules find, once each, in world
// space; moving ones list every pair the sweep meets (a trace-model vertex once).
TEST_F(CollisionReference, ContactsAgreeWithEveryFeaturePair) {
  std::mt19937 random(2048);
  std::uniform_real_distribution<float> unit(0, 1);
  const Placement placed = {"placed", kyVec3(-900, 300, 1200), RandomAxis(random)};
  const std::vector<Target> models = Models();
  // Takes the height field, the star prism and the convex octahedron by their position in
  // Models().
  const std::vector<Target> targets = {models[0], models[3], models[5]};
  int resting = 0, moving = 0;
  for (const Target& target : targets) {
    const RefModel rm(*target.model);
    const kyCollisionModelLocal& m = *target.model;
    for (const Placement& place : {Placement{"at the origin", vec3_zero, mat3_identity}, placed}) {
      for (int i = 0; i < 200; i++) {
        SCOPED_TRACE(std::string(target.what) + ", " + place.what + " " + std::to_string(i));
        // A box whose vertex lies a little in front of a random polygon.
        const int p = static_cast<int>(unit(random) * (m.numPolygons - 1));
        const std::vector<D3>& corners = rm.polys[p];
        const D3 centre = (corners[0] + corners[1] + corners[2]) * (1.0 / 3.0);
        const kyMat3 trmAxis = i % 2 ? RandomAxis(random) : mat3_identity;
        const int k = static_cast<int>(unit(random) * (box.numVerts - 1));
        // With the model at the origin, vertex k ends up between 1 unit behind the polygon and 5
        // in front: a draw of 0.5 gives 2, within the depth of 4, while 0.95 gives 4.7, beyond it.
        const D3 local = centre + rm.Normal(p) * (unit(random) * 6 - 1) - Mul(D3(box.verts[k]), trmAxis);
        const D3 world = Mul(local, place.axis) + D3(place.origin);
        const kyVec3 at(static_cast<float>(world.x), static_cast<float>(world.y), static_cast<float>(world.z));
        const float depth = 4;

        // Whole sets are compared below, so the array must have room for every contact of one
        // query.
        contactInfo_t contacts[64];
        const int n =
            manager.Contacts(contacts, 64, at, nullptr, depth, &box, trmAxis, -1, target.model, place.origin, place.axis);
        const std::set<std::tuple<int, int, int>> expected =
            RestingContacts(m, rm, Carry(&box, trmAxis, at, at, place.origin, place.axis, true), depth);
        // A multiset keeps repeats. Comparing the distinct keys finds missing or extra contacts,
        // and comparing the sizes finds a contact listed twice.
        std::multiset<std::tuple<int, int, int>> got;
        for (int c = 0; c < n; c++) {
          got.insert(Features(contacts[c]));
          // World space: a model vertex lies on its contact plane, a trace-model vertex is where the
          // box holds it and lies its separation in front.
          const contactInfo_t& ct = contacts[c];
          if (ct.type == CONTACT_MODELVERTEX) {
            EXPECT_NEAR(ct.normal * ct.point, ct.dist, 0.01f);
          } else if (ct.type == CONTACT_TRMVERTEX) {
            EXPECT_NEAR((ct.point - (box.verts[ct.trmFeature] * trmAxis + at)).Length(), 0.0f, 0.01f);
            EXPECT_NEAR(ct.normal * ct.point - ct.dist, ct.separation, 0.01f);
          }
          EXPECT_NEAR(contacts[c].normal.Length(), 1.0f, 1e-4f);
        }
        const std::set<std::tuple<int, int, int>> distinct(got.begin(), got.end());
        EXPECT_EQ(distinct, expected);
        EXPECT_EQ(got.size(), expected.size());
        resting += n;

        // Along a direction: every pair the sweep meets, each trace-model vertex once; a point
        // meets every polygon it crosses.
        const kyTraceModel* mover = i % 4 == 3 ? nullptr : &box;
        kyVec3 dir(unit(random) - 0.5f, unit(random) - 0.5f, unit(random) - 0.5f);
        dir.Normalize();
        const float length = 1 + unit(random) * 200;
        // Overwrites the resting contacts, so n no longer describes the array from here on. With a
        // direction given, the distance argument is the length of the movement.
        const int swept =
            manager.Contacts(contacts, 64, at, &dir, length, mover, trmAxis, -1, target.model, place.origin, place.axis);
        const std::vector<RefContact> all =
            SweepHits(rm, Carry(mover, trmAxis, at, at + length * dir, place.origin, place.axis, false));
        // The pointers lead into all, which must stay unchanged while the map is in use.
        std::map<std::tuple<int, int, int>, const RefContact*> pairs;
        std::set<std::tuple<int, int, int>> expectedPairs, gotPairs;
        std::set<int> expectedVertices, gotVertices;
        for (const RefContact& h : all) {
          if (h.fraction >= 1.0) continue;
          const std::tuple<int, int, int> f{h.type, h.modelFeature, h.trmFeature};
          pairs[f] = &h;
          // A box vertex may cross polygons 5 and 9, which the reference lists as two pairs while
          // the engine reports the vertex once. Vertices are therefore compared by number alone; a
          // point keeps its full keys.
          if (h.type == CONTACT_TRMVERTEX && mover) {
            expectedVertices.insert(h.trmFeature);
          } else {
            expectedPairs.insert(f);
          }
        }
        for (int c = 0; c < swept; c++) {
          const std::tuple<int, int, int> f = Features(contacts[c]);
          if (contacts[c].type == CONTACT_TRMVERTEX && mover) {
            gotVertices.insert(contacts[c].trmFeature);
          } else {
            gotPairs.insert(f);
          }
          // Checked for vertices as well, so a vertex reported against a polygon it never meets
          // still fails, although the vertex sets would match.
          const auto found = pairs.find(f);
          if (found == pairs.end()) {
            ADD_FAILURE() << "contact of type " << contacts[c].type << " not in the reference";
            // ADD_FAILURE does not leave the test, so this contact is skipped before found is
            // dereferenced.
            continue;
          }
          const D3 normal = Mul(found->second->normal, place.axis);
          const D3 point = Mul(found->second->point, place.axis) + D3(place.origin);
          EXPECT_NEAR((D3(contacts[c].normal) - normal).Length(), 0.0, 0.001);
          EXPECT_NEAR((D3(contacts[c].point) - point).Length(), 0.0, 0.05);
          EXPECT_NEAR(contacts[c].dist, found->second->dist + normal.Dot(D3(place.origin)), 0.05);
        }
        EXPECT_EQ(gotPairs, expectedPairs);
        EXPECT_EQ(gotVertices, expectedVertices);
        moving += swept;
      }
    }
  }
  // Both kinds of query must have produced plenty of contacts; otherwise equal but empty sets
  // would pass.
  EXPECT_GT(resting, 700);
  EXPECT_GT(moving, 700);
}

}  // namespace
