// Rotations of boxes, cylinders and points: against a reference that turns every feature pair in
// double precision and finds the first contact angle by dense sampling and bisection, and the
// rules of whole rotations (zero, half and several turns, fractions, starts within the margin).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "collision/CollisionModelManagerLocal.h"
#include "collision/CollisionQuery.h"
#include "corelib/math/Angles.h"
#include "corelib/math/Rotation.h"
#include "tests/collision/CollisionBruteForce.h"
#include "tests/collision/CollisionDouble.h"
#include "tests/collision/CollisionSoup.h"
#include "tests/collision/CollisionTestSupport.h"

namespace {


kyMat3 RandomAxis(std::mt19937& random) {
  std::uniform_real_distribution<float> angle(0, 360);
  return kyAngles(angle(random), angle(random), angle(random)).ToMat3();
}

kyVec3 RandomUnit(std::mt19937& random) {
  std::normal_distribution<float> n(0, 1);
  kyVec3 v(n(random), n(random), n(random));
  v.Normalize();
  return v;
}

class CollisionRotation : public ::testing::Test {
protected:
  void SetUp() override {
    manager.Init();
    manager.RegisterThread();
    box.SetupBox(kyBounds(kyVec3(-16, -16, 0), kyVec3(16, 16, 72)));
    cylinder.SetupCylinder(kyBounds(kyVec3(-16, -16, 0), kyVec3(16, 16, 72)), 8);
  }
  void TearDown() override {
    soups.clear();
    manager.PurgeModels();
    manager.UnregisterThread();
    manager.Shutdown();
  }
  kyCollisionModelLocal* Soup(const std::vector<std::vector<kyVec3>>& polygons, int maxVertices, int maxEdges) {
    soups.push_back(std::make_unique<CollisionSoup>(manager, maxVertices, maxEdges));
    for (const auto& p : polygons) soups.back()->Add(p);
    soups.back()->Finish();
    return soups.back()->model;
  }
  // A floor quad at height z facing up.
  kyCollisionModelLocal* Floor(float z) {
    return Soup({{kyVec3(-500, -500, z), kyVec3(500, -500, z), kyVec3(500, 500, z), kyVec3(-500, 500, z)}}, 8, 8);
  }


  kyCollisionTestEnv decls;
  kyCollisionModelManagerLocal manager;
  std::vector<std::unique_ptr<CollisionSoup>> soups;
  kyTraceModel box, cylinder;
};

TEST_F(CollisionRotation, FirstContactsAgreeWithEveryFeaturePair) {
  std::mt19937 random(5656);
  std::uniform_real_distribution<float> unit(0, 1);
  struct Target {
    const char* what;
    kyCollisionModelLocal* model;
  } targets[] = {
      {"height field", Soup(CollisionHeightField(4), 100, 300)},
      {"scattered boxes", Soup(CollisionScatteredBoxes(6, 300, 3), 100, 200)},
      {"star prism", Soup(CollisionStarPrism(5, 200, 80, 150), 64, 128)},
  };
  struct Placement {
    const char* what;
    kyVec3 origin;
    kyMat3 axis;
  } placements[] = {{"at the origin", vec3_zero, mat3_identity}, {"placed", kyVec3(700, -300, 150), RandomAxis(random)}};
  struct Mover {
    const char* what;
    const kyTraceModel* trm;
    kyMat3 axis;
  } movers[] = {{"box", &box, mat3_identity},
                {"turned box", &box, RandomAxis(random)},
                {"cylinder", &cylinder, mat3_identity},
                {"turned cylinder", &cylinder, RandomAxis(random)},
                {"point", nullptr, mat3_identity}};
  int hits = 0, ties = 0;
  for (const Target& target : targets) {
    const kyBounds& bounds = target.model->bounds;
    for (const Placement& place : placements) {
      for (const Mover& mover : movers) {
        SCOPED_TRACE(std::string(target.what) + ", " + place.what + ", " + mover.what);
        for (int i = 0; i < 8; i++) {
          kyVec3 local;
          for (int a = 0; a < 3; a++) local[a] = bounds[0][a] - 60 + unit(random) * (bounds[1][a] - bounds[0][a] + 120);
          const kyVec3 start = local * place.axis + place.origin;
          const kyVec3 pivot = start + kyVec3(unit(random) - 0.5f, unit(random) - 0.5f, unit(random) - 0.5f) * 120.0f;
          const bool multi = i % 4 == 3;
          const float angle = (unit(random) * 2 - 1) * (multi ? 720.0f : 170.0f);
          const kyRotation rotation(pivot, RandomUnit(random), angle);
          trace_t position{};
          manager.Translation(&position, start, start, mover.trm, mover.axis, -1, target.model, place.origin,
                              place.axis);
          if (position.fraction == 0.0f) continue;
          trace_t tr{};
          manager.Rotation(&tr, start, rotation, mover.trm, mover.axis, -1, target.model, place.origin, place.axis);
          // The reference sweeps at most one whole turn, as the rotation does.
          const float swept = std::fabs(angle) >= 360.0f ? (angle > 0 ? 360.0f : -360.0f) : angle;
          const RotationReference ref =
              RotationReferenceOf(*target.model, mover.trm, mover.axis, start, kyRotation(pivot, rotation.GetVec(), swept),
                        place.origin, place.axis);
          const std::vector<RefHit> all = ref.Hits();
          const RefHit* best = nullptr;
          for (const RefHit& h : all) {
            if (!best || std::fabs(h.angle) < std::fabs(best->angle)) best = &h;
          }
          if (!best) {
            EXPECT_EQ(tr.fraction, 1.0f) << i << " type " << tr.c.type;
            continue;
          }
          hits++;
          EXPECT_LT(tr.fraction, 1.0f) << i << " angle " << angle << " reference type " << best->type << " at "
                                       << best->angle << " features " << best->modelFeature << " " << best->trmFeature;
          if (tr.fraction >= 1.0f) continue;
          if (multi) {
            EXPECT_NEAR(tr.fraction, best->angle / angle, 1e-4) << i;
          } else {
            EXPECT_NEAR(tr.fraction * angle, best->angle, 0.001) << i;
          }
          const auto same = [&](const RefHit& h) {
            const int feature = h.type == CONTACT_EDGE ? std::abs(tr.c.modelFeature) : tr.c.modelFeature;
            return h.type == tr.c.type && h.modelFeature == feature && h.trmFeature == tr.c.trmFeature;
          };
          if (!same(*best)) {
            bool tie = false;
            for (const RefHit& h : all) tie |= same(h) && std::fabs(h.angle - best->angle) < 0.01;
            EXPECT_TRUE(tie) << i << ": type " << tr.c.type << " features " << tr.c.modelFeature << " "
                             << tr.c.trmFeature << ", nearest type " << best->type << " " << best->modelFeature
                             << " " << best->trmFeature;
            ties++;
          }
        }
      }
    }
  }
  EXPECT_GT(hits, 30);
  RecordProperty("ties", ties);
  EXPECT_LE(ties, hits / 100 + 1);
}

// Angles and what the whole rotation answers for them, the floor 100 units below the point.
TEST_F(CollisionRotation, WholeRotationRules) {
  kyCollisionModelLocal* floor = Floor(-100.0f);
  const kyVec3 start(0, 0, 0);
  // Turning about a horizontal axis through (200, 0, 0): the point swings below 0 after 30 degrees
  // one way and climbs the other way.
  const kyVec3 pivot(200, 0, 0), vec(0, 1, 0);
  // The point sits 200 from the pivot; it comes within 0.5 of the floor where 200 sin t = 99.5.
  const double hitAngle = std::asin(99.5 / 200.0) * 180.0 / M_PI;
  trace_t probe{};
  manager.Rotation(&probe, start, kyRotation(pivot, vec, 90.0f), nullptr, mat3_identity, -1, floor, vec3_zero,
                   mat3_identity);
  const float sign = probe.fraction < 1.0f ? 1.0f : -1.0f;
  struct Case {
    const char* what;
    float angle;
    double fraction;
  } cases[] = {
      {"zero", 0.0f, 1.0},
      {"free the other way", -170.0f * sign, 1.0},
      {"one step", 90.0f * sign, hitAngle / 90.0},
      {"half a turn in two steps", 180.0f * sign, hitAngle / 180.0},
      {"two turns, hit in the first step", 720.0f * sign, hitAngle / 720.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    trace_t tr{};
    manager.Rotation(&tr, start, kyRotation(pivot, vec, c.angle), nullptr, mat3_identity, -1, floor, vec3_zero,
                     mat3_identity);
    EXPECT_NEAR(tr.fraction, c.fraction, 1e-5);
    const kyRotation reached(pivot, vec, c.angle * tr.fraction);
    const kyVec3 expected = pivot + (start - pivot) * reached.ToMat3();
    EXPECT_LT((tr.endpos - expected).Length(), 0.01f);
    if (c.fraction < 1.0) {
      EXPECT_EQ(tr.c.type, CONTACT_TRMVERTEX);
      EXPECT_NEAR(tr.endpos.z, -99.5f, 0.01f);
      EXPECT_NEAR(tr.c.normal.z, 1.0f, 1e-6f);
      EXPECT_NEAR(tr.c.dist, -100.0f, 1e-4f);
    }
  }

  // A hit in the second 120 degree step at 60 degrees of it: the floor is met where the swing
  // reaches 180 degrees from a start above the pivot.
  kyCollisionModelLocal* wall = Soup({{kyVec3(-500, -500, -150), kyVec3(500, -500, -150), kyVec3(500, 500, -150),
                                       kyVec3(-500, 500, -150)}},
                                     8, 8);
  // The point at distance 150.5 from the pivot below it touches the wall's margin exactly at the bottom.
  const kyVec3 above(0, 0, 149.5f + 1e-3f);
  trace_t multi{};
  manager.Rotation(&multi, above, kyRotation(kyVec3(0, 0, 0), kyVec3(0, 1, 0), 720.0f * sign), nullptr,
                   mat3_identity, -1, wall, vec3_zero, mat3_identity);
  EXPECT_NEAR(multi.fraction, 0.25, 2e-3);

  // Half a turn runs as two quarter turns: a point 100 to the left of the pivot swings down and
  // meets a wall at x = 150 facing it 119.67 degrees on, in the second quarter. Turning the other
  // way about the opposite axis is the same motion.
  kyCollisionModelLocal* side = Soup({{kyVec3(150, 500, -200), kyVec3(150, -500, -200), kyVec3(150, -500, 200),
                                       kyVec3(150, 500, 200)}},
                                     8, 8);
  const double wallAngle = std::acos(-49.5 / 100.0) * 180.0 / M_PI;
  for (float turnSign : {1.0f, -1.0f}) {
    SCOPED_TRACE(turnSign);
    trace_t half{};
    manager.Rotation(&half, start, kyRotation(kyVec3(100, 0, 0), kyVec3(0, turnSign, 0), 180.0f * turnSign), nullptr,
                     mat3_identity, -1, side, vec3_zero, mat3_identity);
    EXPECT_NEAR(half.fraction, wallAngle / 180.0, 1e-5);
    EXPECT_EQ(manager.GetThreadQuery()->angle, 90.0f * turnSign);
    EXPECT_NEAR(half.endpos.x, 149.5f, 1e-3f);
    EXPECT_LT(half.endpos.z, -80.0f);
  }

  // A free whole turn ends at the start orientation with fraction 1.
  trace_t free{};
  const kyMat3 trmAxis = kyAngles(10, 20, 30).ToMat3();
  manager.Rotation(&free, kyVec3(0, 0, 300), kyRotation(kyVec3(0, 0, 300), kyVec3(0, 0, 1), 720.0f), &box, trmAxis,
                   -1, floor, vec3_zero, mat3_identity);
  EXPECT_EQ(free.fraction, 1.0f);
  EXPECT_LT((free.endpos - kyVec3(0, 0, 300)).Length(), 1e-3f);
  for (int r = 0; r < 3; r++) EXPECT_LT((free.endAxis[r] - trmAxis[r]).Length(), 1e-4f);

  // Without a model the turned position and axis come back.
  trace_t none{};
  const kyRotation quarter(pivot, vec, 90.0f);
  manager.Rotation(&none, start, quarter, &box, trmAxis, -1, nullptr, vec3_zero, mat3_identity);
  EXPECT_EQ(none.fraction, 1.0f);
  EXPECT_EQ(none.endpos, pivot + (start - pivot) * quarter.ToMat3());
  EXPECT_EQ(none.endAxis, trmAxis * quarter.ToMat3());

  // Zero degrees answers the position test, the end axis as given.
  trace_t stuck{};
  manager.Rotation(&stuck, kyVec3(0, 0, -90), kyRotation(pivot, vec, 0.0f), &box, trmAxis, -1, floor, vec3_zero,
                   mat3_identity);
  EXPECT_EQ(stuck.fraction, 0.0f);
  EXPECT_EQ(stuck.endAxis, trmAxis);
}

// The tangent of the contact from the quadratic in the cancelling form the stable one replaced.
bool CancellingTangent(double k0, double k1, double k2, float angle, float& r) {
  const float a = static_cast<float>(k0 - k2), b = static_cast<float>(k1), c = static_cast<float>(k0 + k2);
  const float disc = b * b - a * c;
  if (a == 0.0f || disc <= 0.0f) return false;
  const float q = b > 0.0f ? -b + std::sqrt(disc) : -b - std::sqrt(disc);
  const float sign = angle < 0 ? -1.0f : 1.0f;
  const float r1 = sign * q / a, r2 = sign * c / q;
  r = 1e30f;
  if (r1 >= 0 && r1 < r) r = r1;
  if (r2 >= 0 && r2 < r) r = r2;
  return r < 1e30f;
}

// A point starting a hair outside the margin and turning into the plane stops at once.
TEST_F(CollisionRotation, NearContactStartsStopAtFractionZero) {
  kyCollisionModelLocal* floor = Floor(0.0f);
  int cancellingPasses = 0, cases = 0;
  for (float gap : {1e-5f, 1e-4f, 1e-3f}) {
    for (float angle : {0.5f, 5.0f, 30.0f, 90.0f, 170.0f, -0.5f, -30.0f, -170.0f}) {
      for (float radius : {10.0f, 100.0f, 1000.0f}) {
        SCOPED_TRACE(std::to_string(gap) + " " + std::to_string(angle) + " " + std::to_string(radius));
        const kyVec3 start(0, 0, 0.5f + gap);
        // Moving straight down at the start: the pivot is level with the point.
        const kyVec3 pivot(angle > 0 ? radius : -radius, 0, start.z);
        trace_t tr{};
        manager.Rotation(&tr, start, kyRotation(pivot, kyVec3(0, 1, 0), angle), nullptr, mat3_identity, -1, floor,
                         vec3_zero, mat3_identity);
        ASSERT_LT(tr.fraction, 1.0f);
        const double reach = std::asin(gap / radius) * 180.0 / M_PI;
        EXPECT_LE(tr.fraction * std::fabs(angle), reach + 1e-3);
        cases++;
        // The cancelling form, fed the same coefficients, for the note.
        // In the frame of the turn about y: k0 = the gap, k1 = x - pivot x, k2 = 0.
        float r;
        if (!CancellingTangent(gap, start.x - pivot.x, 0.0, angle, r) || r > gap / radius) cancellingPasses++;
      }
    }
  }
  RecordProperty("cancelling_form_late", cancellingPasses);
  EXPECT_GT(cases, 0);
}

// The arcs of vertexes near the axis stay inside their integer bounds, which are never built from NaN.
TEST_F(CollisionRotation, ArcBoundsContainTheirArcs) {
  std::mt19937 random(77);
  std::uniform_real_distribution<float> unit(0, 1);
  collisionQuery_t* q = manager.GetThreadQuery();
  kyCollisionModelLocal* floor = Floor(-5000.0f);
  for (int i = 0; i < 400; i++) {
    const kyVec3 axis = i % 3 == 0 ? kyVec3(0, 0, 1) : RandomUnit(random);
    const float offset = i % 2 ? unit(random) * 1.5f : unit(random) * 0.01f;
    kyVec3 side = axis.Cross(RandomUnit(random));
    side.Normalize();
    const kyVec3 pivot((unit(random) - 0.5f) * 40, (unit(random) - 0.5f) * 40, (unit(random) - 0.5f) * 40);
    const kyVec3 start = pivot + side * offset + axis * (unit(random) - 0.5f);
    const float angle = (unit(random) * 2 - 1) * 179.0f;
    trace_t tr{};
    manager.Rotation(&tr, start, kyRotation(pivot, axis, angle), nullptr, mat3_identity, -1, floor, vec3_zero,
                     mat3_identity);
    const kyBoundsShort& b = q->vertices[0].rotationBounds;
    const RefTurn turn{D3(pivot), D3(axis)};
    for (int k = 0; k <= 64; k++) {
      const D3 p = turn(D3(start), angle * k / 64.0);
      for (int a = 0; a < 3; a++) {
        ASSERT_LE(b.b[0][a], p[a]) << i << " axis " << a;
        ASSERT_GE(b.b[1][a], p[a]) << i << " axis " << a;
      }
    }
  }
}

// Smaller rules of the sweep: vertexes on the axis, the circle error of a point on the axis, a
// collision at the very start.
TEST_F(CollisionRotation, AxisAndStartRules) {
  kyCollisionModelLocal* floor = Floor(0.0f);
  collisionQuery_t* q = manager.GetThreadQuery();
  // A point turning about an axis through itself stays put: nothing is hit, radius and error 0.
  trace_t tr{};
  manager.Rotation(&tr, kyVec3(0, 0, 10), kyRotation(kyVec3(5, 0, 10), kyVec3(1, 0, 0), 90.0f), nullptr,
                   mat3_identity, -1, floor, vec3_zero, mat3_identity);
  EXPECT_EQ(tr.fraction, 1.0f);
  EXPECT_EQ(q->radius, 0.0f);
  EXPECT_EQ(q->maxError, 0.0f);

  // Box vertices on the axis are not used; the others are.
  trace_t boxTr{};
  manager.Rotation(&boxTr, kyVec3(0, 0, 200), kyRotation(kyVec3(16, 16, 200), kyVec3(0, 0, 1), 45.0f), &box,
                   mat3_identity, -1, floor, vec3_zero, mat3_identity);
  int onAxis = 0;
  for (int i = 0; i < box.numVerts; i++) {
    const kyVec3 v = box.verts[i] + kyVec3(0, 0, 200);
    const bool near = v.x == 16.0f && v.y == 16.0f;
    EXPECT_EQ(q->vertices[i].used, near ? 0 : 1) << i;
    onAxis += near;
  }
  EXPECT_EQ(onAxis, 2);

  // A box resting in the floor's margin stops at fraction 0 turning down into it and turns freely
  // the way that lifts it.
  float fractions[2];
  for (int k = 0; k < 2; k++) {
    trace_t rest{};
    manager.Rotation(&rest, kyVec3(0, 0, 0.25f), kyRotation(kyVec3(100, 0, 0.25f), kyVec3(0, 1, 0), k ? -20.0f : 20.0f),
                     &box, mat3_identity, -1, floor, vec3_zero, mat3_identity);
    fractions[k] = rest.fraction;
  }
  EXPECT_EQ(std::min(fractions[0], fractions[1]), 0.0f);
  EXPECT_EQ(std::max(fractions[0], fractions[1]), 1.0f);
}

// A point starting behind a plane can come round to its front and then fall onto the polygon
// within one sub-rotation; so can a model vertex behind a face of a box turning about an axis
// inside it. Both are met, not let through.
TEST_F(CollisionRotation, FeaturesBehindAPlaneAreMetAfterComingRound) {
  // The floor ends at x = 53; the point starts below it beyond that end, rises over the top of its
  // circle about (55, 0, -5) and comes down onto the floor at x = 51.7.
  kyCollisionModelLocal* floor =
      Soup({{kyVec3(-50, -50, 0), kyVec3(53, -50, 0), kyVec3(53, 50, 0), kyVec3(-50, 50, 0)}}, 8, 8);
  const kyVec3 pivot(55, 0, -5), start(60, 0, -1);
  const double radius = std::sqrt(41.0);
  const double rise = std::asin(4.0 / radius) * 180.0 / M_PI, fall = 180.0 - std::asin(5.5 / radius) * 180.0 / M_PI;
  trace_t tr{};
  manager.Rotation(&tr, start, kyRotation(pivot, kyVec3(0, 1, 0), 100.0f), nullptr, mat3_identity, -1, floor,
                   vec3_zero, mat3_identity);
  EXPECT_NEAR(tr.fraction * 100.0, fall - rise, 1e-3);
  EXPECT_EQ(tr.c.type, CONTACT_TRMVERTEX);
  EXPECT_NEAR(tr.endpos.z, 0.5f, 1e-3f);

  // A sliver in the radial plane at 20 degrees about the axis x = 10 through the box: its inner
  // corner, 25 from the axis, lies behind the box's +y face and passes clear of its +x face, then
  // comes in front of the +y face and meets it 16.5 from the box's middle.
  const auto around = [](double radiusFromAxis, double z) {
    const double a = 20.0 * M_PI / 180.0;
    return kyVec3(static_cast<float>(10 + radiusFromAxis * std::cos(a)), static_cast<float>(radiusFromAxis * std::sin(a)),
                  static_cast<float>(z));
  };
  kyCollisionModelLocal* sliver = Soup({{around(25, 36), around(40, 36), around(40, 300)}}, 8, 8);
  trace_t turn{};
  manager.Rotation(&turn, vec3_zero, kyRotation(kyVec3(10, 0, 0), kyVec3(0, 0, 1), 170.0f), &box, mat3_identity, -1,
                   sliver, vec3_zero, mat3_identity);
  const double meets = 180.0 - std::asin(16.5 / 25.0) * 180.0 / M_PI - 20.0;
  EXPECT_NEAR(turn.fraction * 170.0, meets, 1e-3);
  EXPECT_EQ(turn.c.type, CONTACT_MODELVERTEX);
  EXPECT_EQ(sliver->vertices[turn.c.modelFeature], around(25, 36));
  EXPECT_EQ(turn.c.point, around(25, 36));
}

// Two copies of one floor meet the turning point at the same tangent: the copy the walk reaches
// first keeps the contact, since an equal tangent is no earlier collision.
TEST_F(CollisionRotation, AnEqualTangentIsNoCollision) {
  const std::vector<kyVec3> corners = {kyVec3(-500, -500, 0), kyVec3(500, -500, 0), kyVec3(500, 500, 0),
                                       kyVec3(-500, 500, 0)};
  kyCollisionModelLocal* twice = Soup({corners, corners}, 8, 8);
  ASSERT_EQ(twice->node->planeType, -1);
  const int first = twice->node->polygons->index;
  trace_t tr{};
  manager.Rotation(&tr, kyVec3(0, 0, 50), kyRotation(kyVec3(200, 0, 50), kyVec3(0, 1, 0), 90.0f), nullptr,
                   mat3_identity, -1, twice, vec3_zero, mat3_identity);
  trace_t back{};
  manager.Rotation(&back, kyVec3(0, 0, 50), kyRotation(kyVec3(200, 0, 50), kyVec3(0, 1, 0), -90.0f), nullptr,
                   mat3_identity, -1, twice, vec3_zero, mat3_identity);
  const trace_t& hit = tr.fraction < 1.0f ? tr : back;
  ASSERT_LT(hit.fraction, 1.0f);
  EXPECT_GT(hit.fraction, 0.0f);
  EXPECT_EQ(hit.c.type, CONTACT_TRMVERTEX);
  EXPECT_EQ(hit.c.modelFeature, first);
}

}  // namespace
