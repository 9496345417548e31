// Plain polygon clipping and culling loops, and the Bullet and Embree mesh ray tests.
#include "bench/BenchGeometryRefs.h"

#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <btBulletCollisionCommon.h>
#include <embree3/rtcore.h>

#include <cstring>
#include <limits>
#include <vector>

namespace {

// A distance in units only when the plane's normal has unit length; otherwise the callers' epsilon
// is scaled with it.
float Dist(const float* p, const float plane[4]) { return plane[0] * p[0] + plane[1] * p[1] + plane[2] * p[2] + plane[3]; }

// Covers all five floats, so s and t are cut in the same proportion as the position.
void Lerp(const float* a, const float* b, float t, float* out) {
  for (int k = 0; k < 5; k++) out[k] = a[k] + t * (b[k] - a[k]);
}

}  // namespace

int RefClipPolygon(const float* in, int n, const float plane[4], float epsilon, float* out) {
  int count = 0;
  for (int i = 0; i < n; i++) {
    const float* a = in + 5 * i;
    const float* b = in + 5 * ((i + 1) % n);
    const float da = Dist(a, plane), db = Dist(b, plane);
    // A point within epsilon of the plane is kept as it is, and the crossing test below demands
    // that both ends lie beyond epsilon. An edge touching the plane therefore adds no second,
    // nearly equal point.
    if (da >= -epsilon) {
      std::memcpy(out + 5 * count++, a, 5 * sizeof(float));
    }
    if ((da > epsilon && db < -epsilon) || (da < -epsilon && db > epsilon)) {
      // The signs differ here, so the divisor exceeds two epsilon in size and t lies between 0 and
      // 1. With da = 3 and db = -1, t is 3 / 4; walked the other way, -1 / -4 gives 1 / 4, the
      // same point.
      Lerp(a, b, da / (da - db), out + 5 * count++);
    }
  }
  return count;
}

int RefSplitPolygon(const float* in, int n, const float plane[4], float epsilon, float* front, int& numFront, float* back,
                    int& numBack) {
  numFront = numBack = 0;
  bool anyFront = false, anyBack = false;
  // Classifies first, so an uncut polygon returns without copying: both counts stay 0 and the
  // caller goes on using its input.
  for (int i = 0; i < n; i++) {
    const float d = Dist(in + 5 * i, plane);
    anyFront |= d > epsilon;
    anyBack |= d < -epsilon;
  }
  // Tested first, so a polygon lying wholly within epsilon of the plane counts as in front.
  if (!anyBack) return 0;
  if (!anyFront) return 1;
  for (int i = 0; i < n; i++) {
    const float* a = in + 5 * i;
    const float* b = in + 5 * ((i + 1) % n);
    const float da = Dist(a, plane), db = Dist(b, plane);
    // A point within epsilon passes both this test and the next and goes to both parts, which then
    // share it as a corner.
    if (da >= -epsilon) std::memcpy(front + 5 * numFront++, a, 5 * sizeof(float));
    if (da <= epsilon) std::memcpy(back + 5 * numBack++, a, 5 * sizeof(float));
    if ((da > epsilon && db < -epsilon) || (da < -epsilon && db > epsilon)) {
      float mid[5];
      Lerp(a, b, da / (da - db), mid);
      std::memcpy(front + 5 * numFront++, mid, sizeof(mid));
      std::memcpy(back + 5 * numBack++, mid, sizeof(mid));
    }
  }
  return 3;
}

bool RefCullBox(const float planes[6][4], const float mins[3], const float maxs[3]) {
  for (int i = 0; i < 6; i++) {
    const float* p = planes[i];
    // The corner furthest behind the plane.
    const float x = p[0] < 0.0f ? maxs[0] : mins[0];
    const float y = p[1] < 0.0f ? maxs[1] : mins[1];
    const float z = p[2] < 0.0f ? maxs[2] : mins[2];
    // If even this corner is in front of the plane, the whole box is. A box that is outside the
    // frustum but crosses the planes near an edge is not culled, so false does not prove it
    // visible.
    if (p[0] * x + p[1] * y + p[2] * z + p[3] > 0.0f) return true;
  }
  return false;
}

// Holds one library's objects, chosen by kind; the other library's pointers stay null. Tracing and
// freeing branch on kind, so it must be set before either.
struct RefMesh {
  RefMeshKind kind;
  // Bullet
  std::vector<btScalar> bulletVerts;
  std::vector<int> bulletIndexes;
  btTriangleIndexVertexArray* bulletArray = nullptr;
  btBvhTriangleMeshShape* bulletShape = nullptr;
  // Embree
  RTCDevice device = nullptr;
  RTCScene scene = nullptr;
};

namespace {

struct NearestHit : public btTriangleRaycastCallback {
  NearestHit(const btVector3& from, const btVector3& to) : btTriangleRaycastCallback(from, to) {}
  btScalar reportHit(const btVector3&, btScalar hitFraction, int, int) override {
    if (hitFraction < best) best = hitFraction;
    // Bullet takes the returned fraction as its new limit, so triangles further along the ray are
    // rejected from then on.
    return hitFraction;
  }
  // Beyond the segment's range of 0 to 1, so a value still above 1 after the cast means nothing
  // was hit.
  btScalar best = 2.0f;
};

}  // namespace

RefMesh* RefMeshBuild(RefMeshKind kind, const float* verts, int numVerts, const int* indexes, int numTris) {
  RefMesh* m = new RefMesh;
  m->kind = kind;
  if (kind == REF_BULLET) {
    // Bullet's index-vertex array refers to this memory without copying it, so the copies live in
    // the RefMesh for as long as the shape does. The strides below follow btScalar, which may be
    // float or double.
    m->bulletVerts.assign(verts, verts + 3 * numVerts);
    m->bulletIndexes.assign(indexes, indexes + 3 * numTris);
    m->bulletArray = new btTriangleIndexVertexArray(numTris, m->bulletIndexes.data(), 3 * sizeof(int), numVerts,
                                                    m->bulletVerts.data(), 3 * sizeof(btScalar));
    // The two flags ask for quantized bounds and for the tree to be built right here, so that the
    // build benchmark times it.
    m->bulletShape = new btBvhTriangleMeshShape(m->bulletArray, true, true);
    return m;
  }
  // One build thread, as ours.
  m->device = rtcNewDevice("threads=1");
  m->scene = rtcNewScene(m->device);
  RTCGeometry geom = rtcNewGeometry(m->device, RTC_GEOMETRY_TYPE_TRIANGLE);
  float* v = static_cast<float*>(
      rtcSetNewGeometryBuffer(geom, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, 3 * sizeof(float), static_cast<size_t>(numVerts)));
  std::memcpy(v, verts, sizeof(float) * 3 * static_cast<size_t>(numVerts));
  unsigned* idx = static_cast<unsigned*>(
      rtcSetNewGeometryBuffer(geom, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 3 * sizeof(unsigned), static_cast<size_t>(numTris)));
  for (int i = 0; i < 3 * numTris; i++) idx[i] = static_cast<unsigned>(indexes[i]);
  rtcCommitGeometry(geom);
  rtcAttachGeometry(m->scene, geom);
  // The scene keeps its own reference after the attach, so this gives up only ours; the geometry
  // goes with the scene.
  rtcReleaseGeometry(geom);
  // The acceleration structure is built by this commit, which has to follow the geometry's own
  // commit and attachment.
  rtcCommitScene(m->scene);
  return m;
}

float RefMeshTrace(RefMesh* m, const float start[3], const float end[3]) {
  if (m->kind == REF_BULLET) {
    const btVector3 from(start[0], start[1], start[2]), to(end[0], end[1], end[2]);
    NearestHit hit(from, to);
    m->bulletShape->performRaycast(&hit, from, to);
    return hit.best <= 1.0f ? hit.best : -1.0f;
  }
  RTCIntersectContext context;
  rtcInitIntersectContext(&context);
  RTCRayHit rh;
  rh.ray.org_x = start[0];
  rh.ray.org_y = start[1];
  rh.ray.org_z = start[2];
  // The direction is left unnormalized and tfar is 1, so Embree's distance is already the fraction
  // of the segment: a hit 30 units along a 120-unit segment gives 0.25, as in Bullet.
  rh.ray.dir_x = end[0] - start[0];
  rh.ray.dir_y = end[1] - start[1];
  rh.ray.dir_z = end[2] - start[2];
  rh.ray.tnear = 0.0f;
  rh.ray.tfar = 1.0f;
  rh.ray.mask = 0xFFFFFFFFu;
  rh.ray.time = 0.0f;
  rh.ray.flags = 0;
  // Embree leaves this untouched on a miss, so it must be set before the call to be tested
  // afterwards. On a hit, tfar is overwritten with the hit's distance.
  rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
  rh.hit.instID[0] = RTC_INVALID_GEOMETRY_ID;
  rtcIntersect1(m->scene, &context, &rh);
  return rh.hit.geomID != RTC_INVALID_GEOMETRY_ID ? rh.ray.tfar : -1.0f;
}

void RefMeshFree(RefMesh* m) {
  if (m->kind == REF_BULLET) {
    // The shape points to the array without owning it, so both are deleted, the user before what
    // it uses. The vectors they read go last, with the RefMesh.
    delete m->bulletShape;
    delete m->bulletArray;
  } else {
    rtcReleaseScene(m->scene);
    rtcReleaseDevice(m->device);
  }
  delete m;
}
