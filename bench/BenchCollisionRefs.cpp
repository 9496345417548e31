// Bullet's ray tests, box sweeps, box turns and box contact tests over one triangle mesh, the references of the
// collision benchmarks.
#include "bench/BenchCollisionRefs.h"

#include <BulletCollision/CollisionShapes/btTriangleShape.h>
#include <BulletCollision/NarrowPhaseCollision/btContinuousConvexCollision.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>
#include <btBulletCollisionCommon.h>

#include <vector>

// Builds one Bullet static-mesh world from a triangle list and answers four kinds of query on it.
// A build call copies the triangles and makes the tree, the collision world and a reusable box;
// the queries then take that handle, and one free call ends it. Rays and turns go straight to the
// mesh shape and gather hits in callbacks, while sweeps and contact tests go through the collision
// world. Sweeps and turns return the fraction of the movement completed, 1 when nothing is hit.
struct RefCollisionWorld {
  // Bullet's vertex array keeps pointers into these two vectors rather than copies, so they must
  // not be resized or freed while the shape exists.
  std::vector<btScalar> verts;
  std::vector<int> indexes;
  btTriangleIndexVertexArray* array = nullptr;
  btBvhTriangleMeshShape* shape = nullptr;
  btDefaultCollisionConfiguration* configuration = nullptr;
  btCollisionDispatcher* dispatcher = nullptr;
  btDbvtBroadphase* broadphase = nullptr;
  btCollisionWorld* world = nullptr;
  btCollisionObject* mesh = nullptr;
  // One box object moved to each contact test.
  btBoxShape* box = nullptr;
  btCollisionObject* boxObject = nullptr;
};

namespace {

struct NearestFrontHit : btTriangleRaycastCallback {
  // Triangles are hit only from the side where their corners run anticlockwise.
  NearestFrontHit(const btVector3& from, const btVector3& to) : btTriangleRaycastCallback(from, to) {
    m_flags |= kF_FilterBackfaces;
  }
  btScalar reportHit(const btVector3& hitNormal, btScalar hitFraction, int, int) override {
    if (hitFraction < best) {
      best = hitFraction;
      normal = hitNormal;
    }
    // The returned fraction becomes Bullet's new limit, so later triangles farther along the ray
    // are skipped.
    return hitFraction;
  }
  // Real hits have fractions from 0 to 1, so a value still at 2 means that nothing was hit and the
  // normal was never set.
  btScalar best = 2.0f;
  btVector3 normal;
};

struct CountContacts : btCollisionWorld::ContactResultCallback {
  btScalar addSingleResult(btManifoldPoint&, const btCollisionObjectWrapper*, int, int, const btCollisionObjectWrapper*,
                           int, int) override {
    // Counts contact points, not triangles: one triangle can add several.
    count++;
    return 0;
  }
  int count = 0;
};

}  // namespace

RefCollisionWorld* RefCollisionBuild(const float* verts, int numVerts, const int* indexes, int numTris,
                                     const float halfExtents[3]) {
  RefCollisionWorld* w = new RefCollisionWorld;
  w->verts.assign(verts, verts + 3 * numVerts);
  w->indexes.assign(indexes, indexes + 3 * numTris);
  w->array = new btTriangleIndexVertexArray(numTris, w->indexes.data(), 3 * sizeof(int), numVerts, w->verts.data(),
                                            3 * sizeof(btScalar));
  // The first flag asks for quantized tree bounds, the second builds the tree here, so its cost
  // falls within this call.
  w->shape = new btBvhTriangleMeshShape(w->array, true, true);
  w->configuration = new btDefaultCollisionConfiguration();
  w->dispatcher = new btCollisionDispatcher(w->configuration);
  w->broadphase = new btDbvtBroadphase();
  w->world = new btCollisionWorld(w->dispatcher, w->broadphase, w->configuration);
  w->mesh = new btCollisionObject();
  w->mesh->setCollisionShape(w->shape);
  w->world->addCollisionObject(w->mesh);
  w->box = new btBoxShape(btVector3(halfExtents[0], halfExtents[1], halfExtents[2]));
  w->boxObject = new btCollisionObject();
  w->boxObject->setCollisionShape(w->box);
  return w;
}

void RefCollisionFree(RefCollisionWorld* w) {
  // The world still points to the mesh object, so it is taken out before being deleted; the rest
  // goes users first, then what they use.
  w->world->removeCollisionObject(w->mesh);
  delete w->boxObject;
  delete w->box;
  delete w->mesh;
  delete w->world;
  delete w->broadphase;
  delete w->dispatcher;
  delete w->configuration;
  delete w->shape;
  delete w->array;
  delete w;
}

float RefCollisionRay(RefCollisionWorld* w, const float start[3], const float end[3], float normal[3]) {
  const btVector3 from(start[0], start[1], start[2]), to(end[0], end[1], end[2]);
  NearestFrontHit hit(from, to);
  w->shape->performRaycast(&hit, from, to);
  // On a miss the result is -1 and the caller's normal is left unwritten.
  if (hit.best > 1.0f) return -1.0f;
  const btVector3 n = hit.normal.normalized();
  normal[0] = n.x(), normal[1] = n.y(), normal[2] = n.z();
  return hit.best;
}

float RefCollisionBoxSweep(RefCollisionWorld* w, const float start[3], const float end[3]) {
  btTransform from, to;
  from.setIdentity();
  to.setIdentity();
  from.setOrigin(btVector3(start[0], start[1], start[2]));
  to.setOrigin(btVector3(end[0], end[1], end[2]));
  btCollisionWorld::ClosestConvexResultCallback result(from.getOrigin(), to.getOrigin());
  w->world->convexSweepTest(w->box, from, to, result);
  return result.hasHit() ? result.m_closestHitFraction : 1.0f;
}

int RefCollisionBoxContacts(RefCollisionWorld* w, const float centre[3]) {
  btTransform at;
  at.setIdentity();
  at.setOrigin(btVector3(centre[0], centre[1], centre[2]));
  // The box object is never added to the world, so moving it cannot affect rays or sweeps. It does
  // make this call change shared state.
  w->boxObject->setWorldTransform(at);
  CountContacts contacts;
  w->world->contactTest(w->boxObject, contacts);
  return contacts.count;
}

namespace {

// Casts the box along one turn against each triangle handed over, keeping the earliest hit.
struct TurnCast : btTriangleCallback {
  TurnCast(btBoxShape* box, const btTransform& from, const btTransform& to) : box(box), from(from), to(to) {}
  void processTriangle(btVector3* corners, int, int) override {
    btTriangleShape triangle(corners[0], corners[1], corners[2]);
    btVoronoiSimplexSolver simplex;
    btGjkEpaPenetrationDepthSolver penetration;
    btContinuousConvexCollision cast(box, &triangle, &simplex, &penetration);
    btConvexCast::CastResult result;
    // The triangle stays put at identity, which fits because the mesh object is never moved from
    // the origin.
    btTransform still;
    still.setIdentity();
    // Each triangle is cast over the whole turn, so the order they arrive in does not matter.
    if (cast.calcTimeOfImpact(from, to, still, still, result) && result.m_fraction < best) best = result.m_fraction;
  }
  btBoxShape* box;
  btTransform from, to;
  btScalar best = 1.0f;
};

}  // namespace

float RefCollisionBoxRotation(RefCollisionWorld* w, const float centre[3], const float pivot[3], const float axis[3],
                              float degrees) {
  const btVector3 c(centre[0], centre[1], centre[2]), p(pivot[0], pivot[1], pivot[2]);
  const btQuaternion turn(btVector3(axis[0], axis[1], axis[2]), btRadians(degrees));
  btTransform from, to;
  from.setIdentity();
  from.setOrigin(c);
  to.setRotation(turn);
  // The centre is carried round the pivot: a centre 10 along x from it, turned 90 degrees about z,
  // ends 10 along y. With centre and pivot equal, only the orientation changes.
  to.setOrigin(p + quatRotate(turn, c - p));
  // Every triangle under the bounds of the sphere the box sweeps about the pivot.
  const btScalar reach = (c - p).length() + w->box->getHalfExtentsWithMargin().length();
  // For half extents 16, 16, 36 and the pivot at the centre, reach is about 42.5, the half side of
  // the cube searched.
  const btVector3 extent(reach, reach, reach);
  TurnCast cast(w->box, from, to);
  w->shape->processAllTriangles(&cast, p - extent, p + extent);
  return cast.best;
}
