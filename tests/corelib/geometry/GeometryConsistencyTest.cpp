// Randomised consistency checks across the geometry library with fixed seeds: answers of one
// operation that another operation must agree with.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "corelib/geometry/Box.h"
#include "corelib/geometry/Frustum.h"
#include "corelib/geometry/Sphere.h"
#include "corelib/geometry/Surface.h"
#include "corelib/geometry/Surface_Traceable.h"
#include "corelib/geometry/TriHash.h"
#include "corelib/geometry/Winding.h"
#include "corelib/math/Angles.h"
#include "corelib/math/Random.h"

namespace {

kyVec3 RandomVec(kyRandom& r, float scale) {
  return kyVec3(scale * r.NextSignedFloat(), scale * r.NextSignedFloat(), scale * r.NextSignedFloat());
}

kyMat3 RandomAxis(kyRandom& r) {
  return kyAngles(180.0f * r.NextSignedFloat(), 180.0f * r.NextSignedFloat(), 180.0f * r.NextSignedFloat()).ToMat3();
}

kyFrustum RandomFrustum(kyRandom& r) {
  kyFrustum f;
  f.origin = RandomVec(r, 50.0f);
  f.axis = RandomAxis(r);
  f.dNear = 1.0f + 10.0f * r.NextFloat();
  f.dFar = f.dNear + 10.0f + 200.0f * r.NextFloat();
  f.dLeft = f.dFar * (0.1f + 1.5f * r.NextFloat());
  f.dUp = f.dFar * (0.1f + 1.5f * r.NextFloat());
  f.invFar = 1.0f / f.dFar;
  return f;
}

// A convex polygon: points on an ellipse, clockwise seen from the front of its random plane.
void RandomWinding(kyRandom& r, kyWinding& w, int n) {
  const kyMat3 ax = RandomAxis(r);
  const kyVec3 centre = RandomVec(r, 20.0f);
  const float a = 1.0f + 20.0f * r.NextFloat(), b = 1.0f + 20.0f * r.NextFloat();
  w.SetPointCount(0);
  for (int i = 0; i < n; i++) {
    const float t = -kyMath::TWO_PI * static_cast<float>(i) / static_cast<float>(n);
    const kyVec3 p = centre + ax[1] * (a * kyMath::Cos(t)) + ax[2] * (b * kyMath::Sin(t));
    w.AddPoint(kyVec5(p.x, p.y, p.z, kyMath::Cos(t), kyMath::Sin(t)));
  }
}

}  // namespace

TEST(GeometryConsistency, CulledShapesNeverIntersect) {
  kyRandom r(1234);
  int culled = 0, kept = 0;
  for (int i = 0; i < 4000; i++) {
    const kyFrustum f = RandomFrustum(r);
    const kyVec3 c = f.origin + RandomVec(r, 150.0f);
    const kyVec3 e(1.0f + 30.0f * r.NextFloat(), 1.0f + 30.0f * r.NextFloat(), 1.0f + 30.0f * r.NextFloat());
    const kyBounds bounds(c - e, c + e);
    const kyBox box(c, e, RandomAxis(r));
    const kySphere sphere(c, e.x);
    kyFrustum other = RandomFrustum(r);
    other.origin = c;
    const struct {
      bool cull, intersects;
      const char* what;
    } checks[] = {
        {f.CullBounds(bounds), f.IntersectsBounds(bounds), "bounds"},
        {f.CullBox(box), f.IntersectsBox(box), "box"},
        {f.CullSphere(sphere), f.IntersectsSphere(sphere), "sphere"},
        {f.CullFrustum(other), f.IntersectsFrustum(other), "frustum"},
    };
    for (const auto& check : checks) {
      if (check.cull) {
        culled++;
        EXPECT_FALSE(check.intersects) << check.what << " case " << i;
      } else {
        kept++;
      }
    }
  }
  // Both answers occur often enough for the check to mean something.
  EXPECT_GT(culled, 1500);
  EXPECT_GT(kept, 1500);
}

TEST(GeometryConsistency, FittedFrustumContainsTheBoxCorners) {
  kyRandom r(99);
  int fitted = 0;
  for (int i = 0; i < 2000; i++) {
    const kyBox box(RandomVec(r, 100.0f), kyVec3(0.5f + 10.0f * r.NextFloat(), 0.5f + 10.0f * r.NextFloat(), 0.5f + 10.0f * r.NextFloat()),
                    RandomAxis(r));
    const kyVec3 eye = box.center + RandomVec(r, 60.0f);
    kyFrustum f;
    if (!f.FromProjectionOfBox(box, eye, 1000.0f)) continue;
    fitted++;
    kyVec3 corners[8];
    box.ToPoints(corners);
    for (const kyVec3& corner : corners) {
      // In frustum space with a rounding allowance of a thousandth of the distance.
      const kyVec3 p = f.axis * (corner - f.origin);
      const float slack = 1e-3f * p.x;
      EXPECT_GE(p.x, f.dNear - slack) << i;
      EXPECT_LE(kyMath::Fabs(p.y), f.dLeft * f.invFar * p.x + slack) << i;
      EXPECT_LE(kyMath::Fabs(p.z), f.dUp * f.invFar * p.x + slack) << i;
    }
  }
  EXPECT_GT(fitted, 1000);
}

TEST(GeometryConsistency, SplitWindingAreasAddUpAndClipIsTheFrontPart) {
  kyRandom r(4321);
  int cuts = 0;
  for (int i = 0; i < 3000; i++) {
    // Up to 100 points, so the working arrays past the stack bound are covered as well.
    const int n = 3 + static_cast<int>(r.NextFloat() * (i % 10 == 0 ? 97.0f : 12.0f));
    kyWinding w;
    RandomWinding(r, w, n);
    kyVec3 normal = RandomVec(r, 1.0f);
    if (normal.Normalize() == 0.0f) continue;
    const kyPlane plane(normal, normal * (w.GetCenter() + RandomVec(r, 8.0f)));
    kyWinding* front = nullptr;
    kyWinding* back = nullptr;
    const int side = w.Split(plane, 0.01f, &front, &back);
    if (side == WINDING_SIDE_CROSS) {
      cuts++;
      const float area = w.GetArea();
      EXPECT_NEAR(front->GetArea() + back->GetArea(), area, 1e-4f * area) << i;
      kyWinding clipped;
      clipped.SetPointCount(w.GetNumPoints());
      for (int k = 0; k < w.GetNumPoints(); k++) clipped[k] = w[k];
      ASSERT_TRUE(clipped.ClipInPlace(plane, 0.01f));
      ASSERT_EQ(clipped.GetNumPoints(), front->GetNumPoints()) << i;
      for (int k = 0; k < front->GetNumPoints(); k++) {
        EXPECT_TRUE(clipped[k] == (*front)[k]) << i << " point " << k;
      }
    }
    delete front;
    delete back;
  }
  EXPECT_GT(cuts, 1500);
}

namespace {

// Random triangles in a 100-unit cube with random facing, and a brute-force trace over them all.
struct RandomMesh {
  explicit RandomMesh(kyRandom& r, int numTris) {
    for (int t = 0; t < numTris; t++) {
      const kyVec3 c = RandomVec(r, 50.0f);
      for (int k = 0; k < 3; k++) {
        kyDrawVert v;
        std::memset(&v, 0, sizeof(v));
        v.position = c + RandomVec(r, 8.0f);
        v.texCoord[0] = static_cast<int16_t>(4096.0f * r.NextFloat());
        v.normalSign = 2;
        verts.push_back(v);
        indexes.push_back(static_cast<uint16_t>(3 * t + k));
      }
    }
  }
  std::vector<kyDrawVert> verts;
  std::vector<uint16_t> indexes;
};

}  // namespace

TEST(GeometryConsistency, TriHashTracesAgreeWithEveryTriangleTestedOnEveryPath) {
  // Random triangles, and copies of some of them with other texture coordinates: hits at equal
  // distances, where the list order decides, and bins of many blocks at 1 bin per axis. Every test
  // path traces the same draw vertex, and the hits are those of testing every triangle.
  kyRandom r(2024);
  RandomMesh mesh(r, 2000);
  for (int t = 0; t < 300; t++) {
    for (int k = 0; k < 3; k++) {
      kyDrawVert v = mesh.verts[3 * t + k];
      v.texCoord[0] = static_cast<int16_t>(v.texCoord[0] + 1000);
      mesh.verts.push_back(v);
      mesh.indexes.push_back(static_cast<uint16_t>(mesh.verts.size() - 1));
    }
  }
  const kyTriHash::testPath_t paths[] = {kyTriHash::TEST_SCALAR, kyTriHash::TEST_SSE2, kyTriHash::TEST_AVX2};
  for (int bins : {1, 8, 32}) {
    const kyTriHash hash(mesh.verts.data(), static_cast<int>(mesh.verts.size()), mesh.indexes.data(),
                         static_cast<int>(mesh.indexes.size()), bins);
    int hits = 0;
    for (int i = 0; i < 1500; i++) {
      const kyVec3 start = RandomVec(r, 70.0f);
      // Short and long segments alike.
      const kyVec3 end = start + RandomVec(r, i % 2 ? 10.0f : 150.0f);
      kyDrawVert traced;
      bool hit = false;
      for (kyTriHash::testPath_t path : paths) {
        const kyTriHash::testPath_t used = kyTriHash::SetTestPath(path);
        kyDrawVert other;
        const bool otherHit = hash.TraceSegment(start, end, other);
        if (used == kyTriHash::TEST_SCALAR) {
          traced = other;
          hit = otherHit;
          continue;
        }
        ASSERT_EQ(otherHit, hit) << "bins " << bins << " segment " << i << " path " << used;
        EXPECT_EQ(std::memcmp(&other, &traced, sizeof(other)), 0) << "bins " << bins << " segment " << i << " path " << used;
      }

      kyVec3 dir = end - start;
      const float length = dir.Normalize();
      float best = length;
      kyDrawVert brute;
      for (int t = 0; t < static_cast<int>(mesh.indexes.size()) / 3; t++) {
        best = hash.TestTriangle(t, start, dir, best, best, brute);
      }
      const bool bruteHit = best < length;
      ASSERT_EQ(hit, bruteHit) << "bins " << bins << " segment " << i;
      if (hit) {
        hits++;
        EXPECT_TRUE(traced.position.Compare(brute.position, 1e-3f)) << "bins " << bins << " segment " << i;
        EXPECT_GE((traced.position - start) * dir, 0.0f);
      }
    }
    EXPECT_GT(hits, 100) << bins;
  }
  kyTriHash::SetTestPath(kyTriHash::TEST_BEST);
}

TEST(GeometryConsistency, GridRayHitsAreRealHits) {
  kyRandom r(77);
  const RandomMesh mesh(r, 600);
  class Traceable : public kySurface_Traceable {
  public:
    explicit Traceable(const RandomMesh& m) {
      for (const kyDrawVert& v : m.verts) verts.Append(v);
      for (uint16_t i : m.indexes) indexes.Append(i);
    }
  } surface(mesh);
  surface.BuildTraceData(16, 8, 200.0f);
  int hits = 0;
  for (int i = 0; i < 1000; i++) {
    const kyVec3 start = RandomVec(r, 70.0f);
    kyVec3 dir = RandomVec(r, 1.0f);
    if (dir.Normalize() == 0.0f) continue;
    float scale;
    kyDrawVert hit;
    const bool found = surface.RayIntersection(start, dir, scale, hit);
    // Whatever the march finds lies ahead on the ray and on some triangle's plane within it.
    if (!found) continue;
    hits++;
    EXPECT_GE(scale, 0.0f);
    EXPECT_TRUE(hit.position.Compare(start + dir * scale, 1e-3f));
    bool onTriangle = false;
    for (int t = 0; t < surface.GetNumIndexes() && !onTriangle; t += 3) {
      const kyVec3& a = surface[mesh.indexes[t]].position;
      const kyVec3& b = surface[mesh.indexes[t + 1]].position;
      const kyVec3& c = surface[mesh.indexes[t + 2]].position;
      float w[3];
      TriangleAreaWeights(a, b, c, hit.position, w);
      kyPlane plane;
      if (!plane.FromPoints(a, b, c)) {
        continue;  // a degenerate triangle has no plane (and leaves it unset)
      }
      onTriangle = kyMath::Fabs(plane.Distance(hit.position)) < 1e-2f && w[0] + w[1] + w[2] < 1.001f;
    }
    EXPECT_TRUE(onTriangle) << i;
  }
  EXPECT_GT(hits, 100);
}

TEST(GeometryConsistency, WindingsAndTheirFansAnswerRaysAlike) {
  // One culling rule for windings and triangle surfaces: a ray meets the winding exactly when it meets
  // the fan of triangles made from it, with and without culling, and culling keeps only front arrivals.
  kyRandom r(555);
  class Fan : public kySurface {
  public:
    explicit Fan(const kyWinding& w) {
      for (int i = 0; i < w.GetNumPoints(); i++) {
        kyDrawVert v;
        std::memset(&v, 0, sizeof(v));
        v.position = w[i].ToVec3();
        verts.Append(v);
      }
      std::vector<int> tris(3 * static_cast<size_t>(w.GetNumPoints()));
      const int n = w.TriangulateFan(tris.data(), 0.0f);
      for (int i = 0; i < n; i++) indexes.Append(static_cast<uint16_t>(tris[static_cast<size_t>(i)]));
      GenerateEdgeIndexes();
    }
  };
  int hits = 0, culled = 0;
  for (int i = 0; i < 2000; i++) {
    kyWinding w;
    RandomWinding(r, w, 3 + i % 8);
    const Fan fan(w);
    const kyPlane plane = w.GetPlane();
    const kyVec3 start = w.GetCenter() + RandomVec(r, 40.0f);
    kyVec3 dir = w.GetCenter() + RandomVec(r, 15.0f) - start;
    if (dir.Normalize() == 0.0f) continue;
    for (bool cull : {false, true}) {
      float ws = 0.0f, fs = 0.0f;
      const bool wh = w.RayIntersection(plane, start, dir, ws, cull);
      const bool fh = fan.RayIntersection(start, dir, fs, cull);
      ASSERT_EQ(wh, fh) << "case " << i << " cull " << cull;
      if (wh) {
        hits++;
        EXPECT_NEAR(ws, fs, 1e-3f * (1.0f + kyMath::Fabs(ws))) << i;
        // What culling keeps arrives at the front, against the normal.
        if (cull) {
          EXPECT_LT(plane.Normal() * dir, 0.0f) << i;
        }
      } else if (cull) {
        culled++;
      }
    }
  }
  EXPECT_GT(hits, 500);
  EXPECT_GT(culled, 100);
}
