// Translations that meet geometry: trace models and points stopped 0.5 units in front of model
// polygons by their vertices, edges and the model's vertices, with the contact filled and carried
// back to world space.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "collision/CollisionModelManagerLocal.h"
#include "collision/CollisionQuery.h"
#include "corelib/math/Angles.h"
#include "tests/collision/CollisionSoup.h"
#include "tests/collision/CollisionTestSupport.h"

namespace {

class CollisionSweep : public ::testing::Test {
protected:
  void SetUp() override {
    manager.Init();
    manager.RegisterThread();
  }
  void TearDown() override {
    for (kyCollisionModel* m : trmModels) manager.FreeModel(m);
    manager.PurgeModels();
    manager.UnregisterThread();
    manager.Shutdown();
  }
  kyCollisionModel* FromTrm(const kyTraceModel& trm) {
    trmModels.push_back(manager.ModelFromTrm(nullptr, "target", trm, true));
    return trmModels.back();
  }
  trace_t Move(const kyVec3& from, const kyVec3& to, const kyTraceModel* trm, kyCollisionModel* model,
               const kyMat3& trmAxis = mat3_identity, const kyVec3& origin = vec3_zero,
               const kyMat3& axis = mat3_identity) {
    trace_t tr{};
    manager.Translation(&tr, from, to, trm, trmAxis, -1, model, origin, axis);
    return tr;
  }

  kyCollisionTestEnv decls;
  kyCollisionModelManagerLocal manager;
  std::vector<kyCollisionModel*> trmModels;
  const kyTraceModel player = BoxTrm(kyVec3(-16, -16, 0), kyVec3(16, 16, 72));
  const kyTraceModel ground = BoxTrm(kyVec3(-512, -512, -64), kyVec3(512, 512, 0));
};

TEST_F(CollisionSweep, FallingOntoAFloorStopsHalfAUnitAbove) {
  kyCollisionModel* floor = FromTrm(ground);
  struct Case {
    const char* what;
    const kyTraceModel* trm;
    float from, to;
  } cases[] = {
      {"box", &player, 100, -100},
      {"point", nullptr, 100, -100},
      {"point from far away", nullptr, 50000, -60000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const trace_t tr = Move(kyVec3(3, 4, c.from), kyVec3(3, 4, c.to), c.trm, floor);
    EXPECT_NEAR(tr.fraction, (c.from - 0.5f) / (c.from - c.to), 1e-6f);
    EXPECT_NEAR(tr.endpos.z, 0.5f, c.from > 1000 ? 0.01f : 1e-4f);
    EXPECT_EQ(tr.c.type, CONTACT_TRMVERTEX);
    EXPECT_EQ(tr.c.normal, kyVec3(0, 0, 1));
    EXPECT_FLOAT_EQ(tr.c.dist, 0.0f);
    EXPECT_NEAR(tr.c.separation, c.from, 0.01f);
    EXPECT_NEAR(tr.c.point.z, 0.5f, c.from > 1000 ? 0.01f : 1e-4f);
    EXPECT_EQ(tr.c.material, &decls.material);
    EXPECT_EQ(tr.c.contents, decls.material.contentFlags);
    if (!c.trm) {
      EXPECT_EQ(tr.c.trmFeature, 0);
    }
    EXPECT_EQ(tr.c.modelFeature >= 0 && tr.c.modelFeature < floor->GetNumPolygons(), true);
    EXPECT_EQ(floor->GetPolygonPlane(tr.c.modelFeature).Normal(), kyVec3(0, 0, 1));
  }
}

// The rules that decide whether a polygon is met at all, on a floor at z = 0 spanning +-512.
TEST_F(CollisionSweep, WhatAFloorStopsAndWhatItLetsPass) {
  kyCollisionModel* floor = FromTrm(ground);
  const kyTraceModel small = BoxTrm(kyVec3(-8, -8, 0), kyVec3(8, 8, 8));
  struct Case {
    const char* what;
    const kyTraceModel* trm;
    kyVec3 from, to;
    float fraction;
  } cases[] = {
      {"box inside the floor moving up through its top", &small, kyVec3(0, 0, -40), kyVec3(0, 0, 40), 1.0f},
      {"point inside the floor moving up through its top", nullptr, kyVec3(0, 0, -40), kyVec3(0, 0, 40), 1.0f},
      {"box starting 0.3 above moving in", &small, kyVec3(0, 0, 0.3f), kyVec3(0, 0, -10), 0.0f},
      {"point starting 0.3 above moving in", nullptr, kyVec3(0, 0, 0.3f), kyVec3(0, 0, -10), 0.0f},
      {"box sliding along 0.3 above", &small, kyVec3(-300, 0, 0.3f), kyVec3(300, 20, 0.3f), 1.0f},
      {"box rising away from the floor", &small, kyVec3(0, 0, 0.2f), kyVec3(0, 0, 50), 1.0f},
      {"box passing beside the floor", &small, kyVec3(600, 0, 50), kyVec3(600, 0, -50), 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const trace_t tr = Move(c.from, c.to, c.trm, floor);
    EXPECT_EQ(tr.fraction, c.fraction);
    if (c.fraction == 0.0f) {
      EXPECT_EQ(tr.endpos, c.from);
      EXPECT_NE(tr.c.type, CONTACT_NONE);
    }
    if (c.fraction == 1.0f) {
      EXPECT_EQ(tr.c.type, CONTACT_NONE);
    }
  }
}

// A model placed at an origin and turned a quarter about x (model y to world z, model z to world
// -y) stops the query where the same query carried into its space by hand stops.
TEST_F(CollisionSweep, PlacedModelAnswersAsInItsOwnSpace) {
  kyCollisionModel* floor = FromTrm(ground);
  const kyMat3 axis(1, 0, 0, 0, 0, 1, 0, -1, 0);
  const kyVec3 origin(100, 200, 300);
  // World: a box 8 wide moving +y towards the model's top face at world y = 200.
  const kyTraceModel small = BoxTrm(kyVec3(-4, -4, -4), kyVec3(4, 4, 4));
  const kyVec3 from(110, 100, 320), to(110, 260, 330);
  const trace_t world = Move(from, to, &small, floor, mat3_identity, origin, axis);
  // The same in model space: world v goes to (v - origin) x transpose(axis).
  auto toModel = [&](const kyVec3& v) { return axis * (v - origin); };
  const trace_t local = Move(toModel(from), toModel(to), &small, floor, axis.Transpose());
  ASSERT_LT(world.fraction, 1.0f);
  EXPECT_FLOAT_EQ(world.fraction, local.fraction);
  EXPECT_NEAR(world.fraction, (200.0f - 4.0f - 0.5f - 100.0f) / 160.0f, 1e-5f);
  EXPECT_EQ(world.c.type, local.c.type);
  const kyVec3 normal = local.c.normal * axis, point = local.c.point * axis + origin;
  EXPECT_NEAR((world.c.normal - normal).Length(), 0.0f, 1e-5f);
  EXPECT_NEAR((world.c.normal - kyVec3(0, -1, 0)).Length(), 0.0f, 1e-5f);
  EXPECT_NEAR((world.c.point - point).Length(), 0.0f, 1e-3f);
  EXPECT_NEAR(world.c.dist, local.c.dist + origin * normal, 1e-3f);
  // The point is where the trace model's vertex stopped, half a unit in front of the plane.
  EXPECT_NEAR(world.c.normal * world.c.point - world.c.dist, 0.5f, 1e-3f);
}

// Two boxes turned 45 degrees about crossing axes meet edge against edge.
TEST_F(CollisionSweep, CrossingEdgesMeetEdgeAgainstEdge) {
  kyCollisionModel* ridge = FromTrm(BoxTrm(kyVec3(-20, -200, -20), kyVec3(20, 200, 20)));
  const float c = std::sqrt(0.5f);
  const kyMat3 aboutY(c, 0, -c, 0, 1, 0, c, 0, c);  // the ridge's top edge runs along y at z = 20 sqrt 2
  const kyMat3 aboutX(1, 0, 0, 0, c, c, 0, -c, c);  // the mover's lowest edge runs along x
  const kyTraceModel bar = BoxTrm(kyVec3(-100, -10, -10), kyVec3(100, 10, 10));
  const float top = 20.0f * std::sqrt(2.0f), reach = 10.0f * std::sqrt(2.0f);
  const trace_t tr = Move(kyVec3(0, 0, 100), kyVec3(0, 0, 0), &bar, ridge, aboutX, vec3_zero, aboutY);
  ASSERT_EQ(tr.c.type, CONTACT_EDGE);
  EXPECT_NEAR((tr.c.normal - kyVec3(0, 0, 1)).Length(), 0.0f, 1e-4f);
  // The contact point lies on the ridge's top edge.
  EXPECT_NEAR(tr.c.point.x, 0.0f, 1e-3f);
  EXPECT_NEAR(tr.c.point.y, 0.0f, 1e-3f);
  EXPECT_NEAR(tr.c.point.z, top, 1e-3f);
  EXPECT_NEAR(tr.c.dist, top, 1e-3f);
  // Stopped with a gap of at most the clip distance along the edge normals.
  const float gap = tr.endpos.z - reach - top;
  EXPECT_GT(gap, 0.0f);
  EXPECT_LT(gap, 1.0f);
  kyVec3 a, b;
  ridge->GetModelEdge(std::abs(tr.c.modelFeature), a, b);
  EXPECT_EQ(a.x, -20.0f);
  EXPECT_EQ(a.z, 20.0f);
  EXPECT_EQ(b.x, -20.0f);
  EXPECT_EQ(b.z, 20.0f);
  EXPECT_GE(tr.c.trmFeature, 1);
}

// An octahedron's top vertex meets the bottom face of a falling box.
TEST_F(CollisionSweep, ModelVertexMeetsATraceModelFace) {
  kyTraceModel spike;
  spike.SetupOctahedron(kyBounds(kyVec3(-30, -30, -30), kyVec3(30, 30, 30)));
  kyCollisionModel* model = FromTrm(spike);
  const trace_t tr = Move(kyVec3(0, 0, 100), kyVec3(0, 0, 0), &player, model);
  ASSERT_EQ(tr.c.type, CONTACT_MODELVERTEX);
  EXPECT_EQ(tr.c.normal, kyVec3(0, 0, 1));
  EXPECT_EQ(tr.c.point, kyVec3(0, 0, 30));
  EXPECT_FLOAT_EQ(tr.c.dist, 30.0f);
  EXPECT_NEAR(tr.endpos.z, 30.5f, 1e-4f);
  EXPECT_EQ(model->GetModelVertex(tr.c.modelFeature), kyVec3(0, 0, 30));
  EXPECT_EQ(player.polys[tr.c.trmFeature].normal, kyVec3(0, 0, -1));
}

// Polygons of a soup: windings, facing, contents and internal edges.
TEST_F(CollisionSweep, SoupPolygonsAreMetOnlyFromTheFrontAndInside) {
  const kyTraceModel small = BoxTrm(kyVec3(-8, -8, 0), kyVec3(8, 8, 8));
  CollisionSoup soup(manager);
  soup.Floor(-64, -64, 64, 64, 0);
  soup.Add({kyVec3(200, -64, 0), kyVec3(200, 64, 0), kyVec3(200, 64, 64), kyVec3(200, -64, 64)}, 4);
  struct Case {
    const char* what;
    const kyTraceModel* trm;
    kyVec3 from, to;
    int mask;
    float end;  // the end coordinate along the movement's main axis
  } cases[] = {
      {"point onto the floor", nullptr, kyVec3(10, 10, 50), kyVec3(10, 10, -50), -1, 0.5f},
      {"point beside the floor", nullptr, kyVec3(70, 10, 50), kyVec3(70, 10, -50), -1, -50},
      {"point from below the floor", nullptr, kyVec3(10, 10, -50), kyVec3(10, 10, 50), -1, 50},
      {"point against the wall's front", nullptr, kyVec3(300, 0, 30), kyVec3(100, 0, 30), -1, 200.5f},
      {"point against the wall outside the mask", nullptr, kyVec3(300, 0, 30), kyVec3(100, 0, 30), 1, 100},
      {"box over the floor's corner", &small, kyVec3(-70, -70, 20), kyVec3(-70, -70, -20), -1, 0.5f},
      {"box beside the floor's corner", &small, kyVec3(-80, -80, 20), kyVec3(-80, -80, -20), -1, -20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    trace_t tr{};
    manager.Translation(&tr, c.from, c.to, c.trm, mat3_identity, c.mask, soup.model, vec3_zero, mat3_identity);
    const kyVec3 d = c.to - c.from;
    const int a = std::fabs(d.x) > std::fabs(d.z) ? 0 : 2;
    EXPECT_NEAR(tr.endpos[a], c.end, 1e-4f);
  }
}

// A hit near the top of the 16-bit range narrows the query bounds without wrapping them, so a
// nearer wall tested after the farther one is still met.
TEST_F(CollisionSweep, BoundsNarrowedNearTheRangeLimitStillReachNearerWalls) {
  CollisionSoup soup(manager);
  const auto wall = [&](float x) {
    soup.Add({kyVec3(x, -64, -64), kyVec3(x, 64, -64), kyVec3(x, 64, 64), kyVec3(x, -64, 64)});
  };
  wall(32720);  // references are tested newest first: the farther wall comes first
  wall(32700);
  const trace_t tr = Move(kyVec3(32766, 0, 0), kyVec3(32600, 0, 0), nullptr, soup.model);
  EXPECT_NEAR(tr.endpos.x, 32720.5f, 0.01f);
  EXPECT_EQ(tr.c.modelFeature, 0);
}

// Each model edge is tested against the trace-model edges once per query, whichever polygons
// share it; internal edges never give edge contacts.
TEST_F(CollisionSweep, SharedAndInternalEdges) {
  CollisionSoup soup(manager);
  // A roof ridge along y: two slopes sharing the top edge.
  soup.Add({kyVec3(-40, -100, 0), kyVec3(0, -100, 20), kyVec3(0, 100, 20), kyVec3(-40, 100, 0)});
  soup.Add({kyVec3(0, -100, 20), kyVec3(40, -100, 0), kyVec3(40, 100, 0), kyVec3(0, 100, 20)});
  const float c = std::sqrt(0.5f);
  const kyMat3 aboutX(1, 0, 0, 0, c, c, 0, -c, c);
  const kyTraceModel bar = BoxTrm(kyVec3(-10, -10, -10), kyVec3(10, 10, 10));
  const trace_t tr = Move(kyVec3(0, 0, 100), kyVec3(0, 0, 0), &bar, soup.model, aboutX);
  ASSERT_EQ(tr.c.type, CONTACT_EDGE);
  kyVec3 a, b;
  soup.model->GetModelEdge(std::abs(tr.c.modelFeature), a, b);
  EXPECT_EQ(a.z, 20.0f);
  EXPECT_EQ(b.z, 20.0f);

  // Marked internal, the ridge no longer stops the bar edge on edge: its vertical edge's corner
  // meets a slope instead, lower down.
  soup.model->edges[std::abs(tr.c.modelFeature)].internal = 1;
  const trace_t inner = Move(kyVec3(0, 0, 100), kyVec3(0, 0, 0), &bar, soup.model, aboutX);
  EXPECT_NE(inner.c.type, CONTACT_EDGE);
  EXPECT_LT(inner.endpos.z, tr.endpos.z);
}

// Far from the origin a hit a ten-thousandth of a unit ahead moves the end less than the spacing
// of floats there: the end is the start, so the fraction is exactly 0 for a trace model. A point's
// fraction stays as found.
TEST_F(CollisionSweep, AnEndThatRoundsToTheStartGivesFractionZero) {
  CollisionSoup soup(manager);
  soup.Add({kyVec3(8.5001f, -64, -64), kyVec3(8.5001f, -64, 64), kyVec3(8.5001f, 64, 64), kyVec3(8.5001f, 64, -64)});
  const kyTraceModel small = BoxTrm(kyVec3(-8, -8, -8), kyVec3(8, 8, 8));
  const kyVec3 origin(29000, 0, 0);
  struct Case {
    const char* what;
    const kyTraceModel* trm;
    kyVec3 from;
    bool zero;
  } cases[] = {
      {"box", &small, origin, true},
      {"point", nullptr, origin + kyVec3(8, 0, 0), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const trace_t tr = Move(c.from, c.from + kyVec3(10, 0, 0), c.trm, soup.model, mat3_identity, origin);
    EXPECT_EQ(tr.endpos, c.from);
    EXPECT_EQ(tr.c.type, CONTACT_TRMVERTEX);
    if (c.zero) {
      EXPECT_EQ(tr.fraction, 0.0f);
    } else {
      EXPECT_GT(tr.fraction, 0.0f);
      EXPECT_LT(tr.fraction, 1e-4f);
    }
  }
}

void Unpack(collisionNode_t* node) {
  for (; node; node = node->planeType == -1 ? nullptr : node->children[0]) {
    node->packed = false;
    node->packedPolygons = nullptr;
    if (node->planeType != -1) Unpack(node->children[1]);
  }
}

// Translations over packed polygon lists give what the same translations over the lists give, bit
// for bit: the same polygons in the same order, in a tree of small leaves and in one leaf holding
// a thousand polygons (three levels of packed boxes), for trace models, points and contacts along
// a direction, near the model and from far away, with the boxes tested four or eight lanes at once.
TEST_F(CollisionSweep, PackedListsAnswerAsTheListsDo) {
  const kyTraceModel cylinder = [] {
    kyTraceModel t;
    t.SetupCylinder(kyBounds(kyVec3(-16, -16, 0), kyVec3(16, 16, 72)), 8);
    return t;
  }();
  std::vector<std::vector<kyVec3>> polygons = CollisionHeightField(16);
  for (auto& f : CollisionScatteredBoxes(60, 1000, 7)) polygons.push_back(f);
  for (auto f : CollisionRoom(24, 200, 150)) {
    for (kyVec3& v : f) v += kyVec3(500, 500, 40);
    polygons.push_back(f);
  }
  for (const bool tree : {true, false}) {
    SCOPED_TRACE(tree ? "tree" : "one leaf");
    CollisionSoup soup(manager, 2000, 4000);
    for (const auto& f : polygons) soup.Add(f);
    if (tree) {
      soup.Finish();
    } else {
      collisionCheckCache_t& cache = manager.GetMainQuery()->checkCache;
      manager.NextCheckCount(cache);
      manager.ComputeEdgeNormals(soup.model, soup.model->node);
      manager.ComputeModelBounds(soup.model, soup.model->bounds, soup.model->node);
      manager.PackPolygonRefs(soup.model);
    }
    ASSERT_NE(soup.model->node->planeType == -1, tree);

    struct Query {
      kyVec3 start, end;
      const kyTraceModel* trm;
      kyMat3 trmAxis, modelAxis;
      kyVec3 origin;
      bool contacts;
    };
    std::mt19937 random(56);
    std::uniform_real_distribution<float> unit(0, 1);
    std::vector<Query> queries;
    const kyMat3 turned = kyAngles(20, 30, 40).ToMat3();
    for (int i = 0; i < 3000; i++) {
      Query q;
      for (int a = 0; a < 3; a++) q.start[a] = -200 + unit(random) * 1400;
      q.start.z = -50 + unit(random) * 250;
      kyVec3 dir(unit(random) - 0.5f, unit(random) - 0.5f, unit(random) - 0.7f);
      dir.Normalize();
      const int kind = i % 8;
      q.trm = kind < 3 ? &player : kind < 5 ? &cylinder : nullptr;
      q.trmAxis = kind == 1 || kind == 4 ? turned : mat3_identity;
      q.origin = vec3_zero;
      q.modelAxis = mat3_identity;
      float length = 1 + unit(random) * (i % 16 == 0 ? 4095 : 1023);
      if (kind == 7) {
        // A point from far away, and the model placed and turned.
        q.start += dir * -40000.0f;
        length = 40000.0f + unit(random) * 60000.0f;
        q.origin = kyVec3(30, -40, 5);
        q.modelAxis = turned;
      }
      q.end = q.start + length * dir;
      q.contacts = i % 5 == 0;
      queries.push_back(q);
    }
    struct Answer {
      trace_t trace;
      int numContacts;
      contactInfo_t contacts[4];
    };
    const auto run = [&] {
      std::vector<Answer> answers(queries.size());
      for (size_t i = 0; i < queries.size(); i++) {
        const Query& q = queries[i];
        Answer& a = answers[i];
        a = Answer{};
        if (q.contacts) {
          const kyVec3 dir = q.end - q.start;
          a.numContacts = manager.Contacts(a.contacts, 4, q.start, &dir, 1.0f, q.trm, q.trmAxis, -1, soup.model,
                                           q.origin, q.modelAxis);
        } else {
          manager.Translation(&a.trace, q.start, q.end, q.trm, q.trmAxis, -1, soup.model, q.origin, q.modelAxis);
        }
      }
      return answers;
    };
    const std::vector<Answer> packed = run();
    // The four-lane test of the packed boxes answers as the eight-lane one where both run.
    const bool eightLanes = CM_UsePackedLanesAVX2(false);
    const std::vector<Answer> fourLanes = run();
    CM_UsePackedLanesAVX2(eightLanes);
    Unpack(soup.model->node);
    soup.model->numLinedPolygons = 0;
    const std::vector<Answer> listed = run();
    int hits = 0, contacts = 0;
    for (size_t i = 0; i < queries.size(); i++) {
      SCOPED_TRACE(i);
      const Answer& l = listed[i];
      for (const Answer* p : {&packed[i], &fourLanes[i]}) {
        EXPECT_EQ(p->trace.fraction, l.trace.fraction);
        EXPECT_EQ(p->trace.endpos, l.trace.endpos);
        EXPECT_EQ(p->trace.endAxis, l.trace.endAxis);
        EXPECT_TRUE(CM_SameContact(p->trace.c, l.trace.c));
        ASSERT_EQ(p->numContacts, l.numContacts);
        for (int k = 0; k < p->numContacts; k++) EXPECT_TRUE(CM_SameContact(p->contacts[k], l.contacts[k])) << k;
      }
      hits += !queries[i].contacts && l.trace.fraction < 1.0f;
      contacts += l.numContacts;
    }
    // Many movements meet something, several in several places.
    EXPECT_GT(hits, 700);
    EXPECT_GT(contacts, 500);
  }
}

// A point whose line meets an edge's line exactly (through an edge or a corner shared by two
// polygons, or along the edge's plane) is decided by the sign bit of the product with the edge's
// own line, with the lines kept per polygon as without them: one of the two polygons stops it.
TEST_F(CollisionSweep, PointsThroughSharedEdgesAnswerAsWithoutStoredLines) {
  CollisionSoup soup(manager);
  soup.Add({kyVec3(0, 0, 0), kyVec3(64, 0, 0), kyVec3(64, 64, 0)});
  soup.Add({kyVec3(0, 0, 0), kyVec3(64, 64, 0), kyVec3(0, 64, 0)});
  soup.Floor(64, 0, 128, 64, 0);
  soup.Finish();
  ASSERT_GT(soup.model->numLinedPolygons, 0);
  struct Case {
    const char* what;
    kyVec3 from, to;
    bool hit;
  } cases[] = {
      {"inside the first triangle", kyVec3(40, 10, 50), kyVec3(40, 10, -50), true},
      {"through the diagonal both triangles share", kyVec3(32, 32, 50), kyVec3(32, 32, -50), true},
      {"through the corner all three share", kyVec3(64, 64, 50), kyVec3(64, 64, -50), true},
      {"through the edge of the triangle and the square", kyVec3(64, 20, 50), kyVec3(64, 20, -50), true},
      {"along the diagonal's vertical plane", kyVec3(0, 0, 50), kyVec3(64, 64, -50), true},
      {"through the floor's outer edge", kyVec3(0, 20, 50), kyVec3(0, 20, -50), true},
      {"beside the floor", kyVec3(-1, 20, 50), kyVec3(-1, 20, -50), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const trace_t lined = Move(c.from, c.to, nullptr, soup.model);
    const int numLined = soup.model->numLinedPolygons;
    soup.model->numLinedPolygons = 0;
    const trace_t computed = Move(c.from, c.to, nullptr, soup.model);
    soup.model->numLinedPolygons = numLined;
    EXPECT_EQ(lined.fraction < 1.0f, c.hit);
    EXPECT_EQ(lined.fraction, computed.fraction);
    EXPECT_EQ(lined.endpos, computed.endpos);
    EXPECT_TRUE(CM_SameContact(lined.c, computed.c));
  }
}

// A point gliding 0.4 units over a floor meets it at once where its line crosses the floor inside;
// but the wall ahead, tested first (references are tested newest first), narrows the query bounds
// so that the floor beyond the wall is no longer reached. Packed or not, the wall stops the point.
TEST_F(CollisionSweep, PolygonsTestedAfterAHitMeetTheNarrowedBounds) {
  CollisionSoup soup(manager);
  soup.Floor(300, -64, 500, 64, 0);
  soup.Add({kyVec3(100, -64, -64), kyVec3(100, -64, 64), kyVec3(100, 64, 64), kyVec3(100, 64, -64)});
  for (const bool packed : {false, true}) {
    SCOPED_TRACE(packed ? "packed" : "listed");
    if (packed) manager.PackPolygonRefs(soup.model);
    const trace_t tr = Move(kyVec3(0, 0, 0.4f), kyVec3(1000, 0, -0.6f), nullptr, soup.model);
    EXPECT_NEAR(tr.endpos.x, 99.5f, 1e-3f);
    EXPECT_EQ(tr.c.modelFeature, 1);
  }
}

// A list changed after packing is walked again, and so are the nodes above it, whose subtree
// bounds no longer hold it: a polygon added to a packed leaf, or inserted down a packed tree far
// above everything else, is met.
TEST_F(CollisionSweep, AChangedListDropsItsPacking) {
  for (const bool tree : {false, true}) {
    SCOPED_TRACE(tree ? "inserted down a tree" : "added to a leaf");
    CollisionSoup soup(manager, 400, 1200);
    soup.Floor(-64, -64, 64, 64, 0);
    if (tree) {
      for (const auto& t : CollisionHeightField(16)) soup.Add(t);
      soup.Finish();
      ASSERT_NE(soup.model->node->planeType, -1);
    } else {
      manager.PackPolygonRefs(soup.model);
    }
    const int added = soup.Floor(100, 100, 160, 160, 500);
    if (tree) {
      // Taken out of the root's list, packed without it, then sent down the tree.
      collisionRef_t* ref = soup.model->node->polygons;
      ASSERT_EQ(ref->index, added);
      soup.model->node->polygons = ref->next;
      manager.PackPolygonRefs(soup.model);
      manager.InsertPolygonRef(soup.model, soup.model->node, ref, added);
      EXPECT_EQ(soup.model->node->polygons, nullptr);
    }
    EXPECT_FALSE(soup.model->node->packed);
    for (const kyTraceModel* trm : {static_cast<const kyTraceModel*>(nullptr), &player}) {
      EXPECT_NEAR(Move(kyVec3(130, 130, 600), kyVec3(130, 130, 400), trm, soup.model).endpos.z, 500.5f, 1e-3f);
    }
  }
}

}  // namespace
