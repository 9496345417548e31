// Contents and contacts of placed trace models and points: brushes answer first, then polygons
// cut by the trace model; contacts at rest list each feature within the depth once, contacts
// along a direction those the sweep meets.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "collision/CollisionModelManagerLocal.h"
#include "collision/CollisionQuery.h"
#include "tests/collision/CollisionSoup.h"
#include "tests/collision/CollisionTestSupport.h"

namespace {

// Gives each test a running manager, a solid block of 128 units a side around the origin as the
// brush model, and a small box to place against it. Polygon models are built by the tests that
// need them.
class CollisionContents : public ::testing::Test {
protected:
  void SetUp() override {
    manager.Init();
    manager.RegisterThread();
    block = manager.ModelFromTrm(nullptr, "block", BoxTrm(kyVec3(-64, -64, -64), kyVec3(64, 64, 64)), true);
  }
  // Undoes SetUp backwards: the block is given back and purged while the manager still runs, and
  // the thread is unregistered before Shutdown.
  void TearDown() override {
    manager.FreeModel(block);
    manager.PurgeModels();
    manager.UnregisterThread();
    manager.Shutdown();
  }

  kyCollisionTestEnv decls;
  kyCollisionModelManagerLocal manager;
  kyCollisionModel* block = nullptr;
  // The box's origin is at the centre of its bottom face, so the z it is placed at is the height
  // of its underside.
  const kyTraceModel small = BoxTrm(kyVec3(-8, -8, 0), kyVec3(8, 8, 8));
};

TEST_F(CollisionContents, BrushesAndPolygonsAnswerContents) {
  CollisionSoup soup(manager);
  soup.Floor(-64, -64, 64, 64, 0, 4);
  // The diagonal is that of the identity and only one other element is set. The case using it
  // expects the same contents as with the identity, and the axis handed back as it was given.
  const kyMat3 skewedButUnrotated(1, 5, 0, 0, 1, 0, 0, 0, 1);
  // A null trm stands for a point. The box reaches 8 to each side: at x = 68 it spans 60 to 76 and
  // cuts the block's face at 64, at x = 80 it starts at 72 and misses. Placed at z = -4 it spans
  // -4 to 4 and straddles the floor. A mask of 0 silences the box but not the point inside the
  // block.
  struct Case {
    const char* what;
    kyCollisionModel* model;
    const kyTraceModel* trm;
    kyMat3 axis;
    kyVec3 at;
    int mask;
    int contents;
  } cases[] = {
      {"point in the block", block, nullptr, mat3_identity, kyVec3(10, 0, 0), -1, -1},
      {"point in the block outside the mask", block, nullptr, mat3_identity, kyVec3(10, 0, 0), 0, -1},
      {"point beside the block", block, nullptr, mat3_identity, kyVec3(70, 0, 0), -1, 0},
      {"box overlapping the block", block, &small, mat3_identity, kyVec3(68, 0, 0), -1, -1},
      {"box overlapping the block outside the mask", block, &small, mat3_identity, kyVec3(68, 0, 0), 0, 0},
      {"box in front of the block", block, &small, mat3_identity, kyVec3(80, 0, 0), -1, 0},
      {"box through the floor", soup.model, &small, mat3_identity, kyVec3(0, 0, -4), -1, 4},
      {"box through the floor, unrotated axis", soup.model, &small, skewedButUnrotated, kyVec3(0, 0, -4), -1, 4},
      {"box through the floor's corner", soup.model, &small, mat3_identity, kyVec3(-66, -66, -4), -1, 4},
      {"box above the floor", soup.model, &small, mat3_identity, kyVec3(0, 0, 2), -1, 0},
      {"box through the floor outside the mask", soup.model, &small, mat3_identity, kyVec3(0, 0, -4), 1, 0},
      {"point on a polygon soup", soup.model, nullptr, mat3_identity, kyVec3(0, 0, 0), -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(manager.Contents(c.at, c.trm, c.axis, c.mask, c.model, vec3_zero, mat3_identity), c.contents);
    trace_t tr{};
    // PositionTest has to agree with Contents. Nothing moves, so the fraction is 0 when something
    // is hit and 1 otherwise, and the end position and axis are those passed in, on a hit or not.
    const int found = manager.PositionTest(&tr, c.at, c.trm, c.axis, c.mask, c.model, vec3_zero, mat3_identity);
    EXPECT_EQ(found, c.contents);
    EXPECT_EQ(tr.fraction, c.contents ? 0.0f : 1.0f);
    EXPECT_EQ(tr.endpos, c.at);
    EXPECT_EQ(tr.endAxis, c.axis);
  }
  // Without a model there is nothing to overlap, and the answer is 0.
  EXPECT_EQ(manager.Contents(kyVec3(0, 0, 0), &small, mat3_identity, -1, nullptr, vec3_zero, mat3_identity), 0);
}

TEST_F(CollisionContents, BrushHitNamesTheVertexAndTheNearestPlane) {
  trace_t tr{};
  // Only the box's vertices at x = 60 lie inside; the nearest plane is the block's +x face.
  manager.PositionTest(&tr, kyVec3(60 + 8, 0, 0), &small, mat3_identity, -1, block, vec3_zero, mat3_identity);
  ASSERT_EQ(tr.fraction, 0.0f);
  EXPECT_EQ(tr.c.type, CONTACT_TRMVERTEX);
  EXPECT_EQ(tr.c.modelFeature, 0);
  // The inner vertices are 64 - 60 = 4 units behind the +x face but at least 56 behind the block's
  // sides in y and its top, so +x is the nearest.
  EXPECT_EQ(tr.c.normal, kyVec3(1, 0, 0));
  EXPECT_FLOAT_EQ(tr.c.dist, 64.0f);
  EXPECT_FLOAT_EQ(tr.c.point.x, 60.0f);
  // trmFeature indexes the vertices of the unplaced box, where the hit corner is at x = -8; placed
  // at 68 it becomes the 60 checked above.
  EXPECT_EQ(small.verts[tr.c.trmFeature].x, -8.0f);
}

TEST_F(CollisionContents, ContactsAtRestListEachFeatureOnce) {
  CollisionSoup soup(manager);
  soup.Floor(-64, -64, 64, 64, 0);
  // A quarter turn about z keeps the floor level, so the same upward normal and four contacts are
  // expected; moving the model up by 100 moves the plane distance to 100.
  const kyMat3 quarter(0, 1, 0, -1, 0, 0, 0, 0, 1);
  struct Case {
    const char* what;
    kyVec3 origin;
    kyMat3 axis;
    int capacity;
    int found;
  } cases[] = {
      {"in place", vec3_zero, mat3_identity, 16, 4},
      {"capacity 1", vec3_zero, mat3_identity, 1, 1},
      {"capacity 0", vec3_zero, mat3_identity, 0, 0},
      {"moved and turned", kyVec3(10, 20, 100), quarter, 16, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    contactInfo_t contacts[16] = {};
    // A marker value: with capacity 0 the call must not write to the array, and the check below
    // finds the 99 still there.
    contacts[0].type = 99;
    // The underside is 0.25 above the floor, within the depth of 1, while the top at 8.25 is not.
    // That leaves the four bottom vertices as contacts.
    const kyVec3 at = c.origin + kyVec3(3, 4, 0.25f);
    // The null direction asks for contacts at rest instead of those met by a sweep.
    const int n = manager.Contacts(contacts, c.capacity, at, nullptr, 1.0f, &small, mat3_identity, -1, soup.model,
                                   c.origin, c.axis);
    ASSERT_EQ(n, c.found);
    if (n == 0) {
      EXPECT_EQ(contacts[0].type, 99);
    }
    for (int i = 0; i < n; i++) {
      EXPECT_EQ(contacts[i].type, CONTACT_TRMVERTEX);
      EXPECT_NEAR((contacts[i].normal - kyVec3(0, 0, 1)).Length(), 0.0f, 1e-5f);
      EXPECT_NEAR(contacts[i].dist, c.origin.z, 1e-4f);
      EXPECT_NEAR(contacts[i].separation, 0.25f, 1e-4f);
      EXPECT_NEAR(contacts[i].point.z, c.origin.z + 0.25f, 1e-4f);
      // Comparing each contact with the ones before it proves that no vertex is listed twice.
      for (int j = 0; j < i; j++) EXPECT_NE(contacts[i].trmFeature, contacts[j].trmFeature);
    }
  }
}

TEST_F(CollisionContents, ContactsAlongADirectionAreTheSweepsHits) {
  CollisionSoup soup(manager);
  soup.Floor(-64, -64, 64, 64, 0);
  const kyVec3 down(0, 0, -1);
  // From a height of 10 a depth of 20 carries the shape through the floor, and the box's four
  // bottom vertices meet it together. A depth of 0 makes no sweep, and 5000 is expected to give no
  // contacts although the floor lies in the way.
  struct Case {
    const char* what;
    const kyTraceModel* trm;
    float depth;
    kyVec3 origin;
    int found;
  } cases[] = {
      {"box", &small, 20, vec3_zero, 4},
      {"point", nullptr, 20, vec3_zero, 1},
      {"box over a moved model", &small, 20, kyVec3(5, 5, 50), 4},
      {"no movement", &small, 0, vec3_zero, 0},
      {"box too far", &small, 5000, vec3_zero, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    contactInfo_t contacts[8] = {};
    const kyVec3 at = c.origin + kyVec3(0, 0, 10);
    const int n = manager.Contacts(contacts, 8, at, &down, c.depth, c.trm, mat3_identity, -1, soup.model, c.origin,
                                   mat3_identity);
    ASSERT_EQ(n, c.found);
    for (int i = 0; i < n; i++) {
      EXPECT_EQ(contacts[i].type, CONTACT_TRMVERTEX);
      // The contact point lies 0.5 above the floor, while dist is that of the floor plane itself.
      EXPECT_NEAR(contacts[i].point.z, c.origin.z + 0.5f, 1e-4f);
      EXPECT_NEAR(contacts[i].dist, c.origin.z, 1e-4f);
    }
    // The request is handed back: the next translation stops at its first hit again.
    trace_t tr{};
    // This sweep is 20 units long whatever the case's depth, so it must hit even after the
    // requests that found nothing.
    manager.Translation(&tr, at, at + 20.0f * down, c.trm, mat3_identity, -1, soup.model, c.origin, mat3_identity);
    EXPECT_LT(tr.fraction, 1.0f);
  }
  // Contacts at rest without a trace model have nothing to measure from.
  contactInfo_t contacts[4];
  EXPECT_EQ(manager.Contacts(contacts, 4, kyVec3(0, 0, 0.25f), nullptr, 1, nullptr, mat3_identity, -1, soup.model,
                             vec3_zero, mat3_identity),
            0);
}

}  // namespace
