// Traces against a surface's triangles: the nearest hit, the facing and side rules, the radius
// around edges and corners, shadow-vertex positions, and the surface type at a hit.
#include <gtest/gtest.h>

#include <vector>

#include "renderer/frontend/LocalTrace.h"
#include "renderer/model/RenderModel.h"
#include "renderer/trisurf/TriSurface.h"
#include "tests/support/TestMaterial.h"

namespace {

// A surface over vectors the test owns. Triangles face where (a - b) x (c - b) points.
struct Surface {
  std::vector<kyDrawVert> verts;
  std::vector<uint16_t> indexes;
  std::vector<shadowCache_t> shadow;
  triSurface_t tri = {};

  void Add(const kyVec3& a, const kyVec3& b, const kyVec3& c) {
    for (const kyVec3* p : {&a, &b, &c}) {
      kyDrawVert v = {};
      v.position = *p;
      indexes.push_back(static_cast<uint16_t>(verts.size()));
      verts.push_back(v);
    }
  }
  // A triangle in the plane x = at facing -x: corners (at, -s, -s), (at, s, -s), (at, 0, s).
  void AddWall(float at, float s = 5.0f) { Add(kyVec3(at, -s, -s), kyVec3(at, s, -s), kyVec3(at, 0, s)); }
  const triSurface_t* Get() {
    tri.numVerts = static_cast<int>(verts.size());
    tri.verts = verts.data();
    tri.numIndexes = static_cast<int>(indexes.size());
    tri.indexes = indexes.data();
    if (!shadow.empty()) tri.shadowVerts = shadow.data();
    return &tri;
  }
};

const kyVec3 origin(0, 0, 0);

}  // namespace

TEST(LocalTrace, TheNearerOfTwoTrianglesIsHitWhateverTheirOrder) {
  Surface s;
  s.AddWall(20);
  s.AddWall(10);
  const surfaceTrace_t hit = R_LocalTrace(origin, kyVec3(40, 0, 0), 0.0f, s.Get());
  EXPECT_FLOAT_EQ(hit.hitFraction, 0.25f);
  EXPECT_EQ(hit.hitPoint, kyVec3(10, 0, 0));
  EXPECT_EQ(hit.hitNormal, kyVec3(-1, 0, 0));
  EXPECT_EQ(hit.hitIndexes[0], 3);
  EXPECT_EQ(hit.hitIndexes[1], 4);
  EXPECT_EQ(hit.hitIndexes[2], 5);

  // Stopping short of the wall, or coming from behind it, hits nothing.
  EXPECT_EQ(R_LocalTrace(origin, kyVec3(9, 0, 0), 0.0f, s.Get()).hitFraction, 1.0f);
  EXPECT_EQ(R_LocalTrace(kyVec3(30, 0, 0), kyVec3(0, 0, 0), 0.0f, s.Get()).hitFraction, 1.0f);
}

TEST(LocalTrace, PlaneAndDegenerateCases) {
  Surface wall;
  wall.AddWall(10);
  Surface line;
  line.Add(kyVec3(10, -5, 0), kyVec3(10, 0, 0), kyVec3(10, 5, 0));
  struct Case {
    const char* what;
    Surface* surface;
    kyVec3 start, end;
    float fraction;
  };
  const Case cases[] = {
      {"starting on the plane", &wall, kyVec3(10, 0, 0), kyVec3(0, 0, 0), 1.0f},
      {"starting on the plane going in", &wall, kyVec3(10, 0, 0), kyVec3(20, 0, 0), 0.0f},
      {"on an edge", &wall, kyVec3(0, 0, -5), kyVec3(20, 0, -5), 0.5f},
      {"a degenerate triangle", &line, kyVec3(0, 0, 0), kyVec3(20, 0, 0), 1.0f},
      {"a zero-length segment", &wall, kyVec3(10, 0, 0), kyVec3(10, 0, 0), 1.0f},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(R_LocalTrace(c.start, c.end, 0.0f, c.surface->Get()).hitFraction, c.fraction) << c.what;
  }
}

TEST(LocalTrace, ARadiusHitsNearEdgesButCornersAreRounded) {
  Surface s;
  s.AddWall(10);  // bottom edge at z = -5 from y = -5 to 5
  struct Case {
    const char* what;
    kyVec3 offset;
    float radius;
    bool hits;
  };
  const Case cases[] = {
      {"just below the edge, thin", kyVec3(0, 0, -5.001f), 0.0f, false},
      {"just below the edge, radius 1", kyVec3(0, 0, -5.001f), 1.0f, true},
      {"farther below than the radius", kyVec3(0, 0, -6.5f), 1.0f, false},
      {"past the corner along the edge", kyVec3(0, 5.9f, -5.0f), 1.0f, true},
      {"diagonally past the corner", kyVec3(0, 5.8f, -5.8f), 1.0f, false},
      {"diagonally near the corner", kyVec3(0, 5.5f, -5.5f), 1.0f, true},
  };
  for (const Case& c : cases) {
    const kyVec3 start = kyVec3(0, 0, 0) + c.offset;
    const kyVec3 end = kyVec3(20, 0, 0) + c.offset;
    const surfaceTrace_t hit = R_LocalTrace(start, end, c.radius, s.Get());
    EXPECT_EQ(hit.hitFraction < 1.0f, c.hits) << c.what;
    if (hit.hitFraction < 1.0f) {
      EXPECT_FLOAT_EQ(hit.hitFraction, 0.5f) << c.what;  // the point lies on the plane, outside the triangle
      EXPECT_FLOAT_EQ(hit.hitPoint.z, c.offset.z) << c.what;
    }
  }
}

TEST(LocalTrace, EqualFractionsKeepTheFirstTriangleAndShadowVertexesAreRead) {
  Surface s;
  // Two triangles of one plane sharing the edge the segment crosses.
  s.Add(kyVec3(10, -5, -5), kyVec3(10, 5, -5), kyVec3(10, 0, 0));
  s.Add(kyVec3(10, 5, 5), kyVec3(10, -5, 5), kyVec3(10, 0, 0));
  s.Add(kyVec3(10, 0, 0), kyVec3(10, 5, -5), kyVec3(10, 5, 5));
  const surfaceTrace_t hit = R_LocalTrace(kyVec3(0, 2, 1), kyVec3(20, 2, 1), 0.0f, s.Get());
  ASSERT_LT(hit.hitFraction, 1.0f);
  EXPECT_EQ(hit.hitIndexes[0], 6);  // only the third triangle holds (10, 2, 1)

  // A copy of that triangle later in the list meets the segment at the same fraction: the first
  // one found stays.
  s.Add(kyVec3(10, 0, 0), kyVec3(10, 5, -5), kyVec3(10, 5, 5));
  EXPECT_EQ(R_LocalTrace(kyVec3(0, 2, 1), kyVec3(20, 2, 1), 0.0f, s.Get()).hitIndexes[0], 6);

  // The shadow twin reads its own positions: here the wall stands at x = 5.
  for (const kyDrawVert& v : s.verts) {
    s.shadow.push_back(shadowCache_t{kyVec3(5, v.position.y, v.position.z), 1.0f});
  }
  EXPECT_FLOAT_EQ(R_LocalTraceShadowVerts(kyVec3(0, 2, 1), kyVec3(20, 2, 1), 0.0f, s.Get()).hitFraction, 0.25f);
}

TEST(LocalTrace, IndexesPastTheVertexesAreSkipped) {
  Surface s;
  s.AddWall(10);
  s.AddWall(20);
  s.indexes[1] = 60;  // the near wall now names a vertex that does not exist
  EXPECT_FLOAT_EQ(R_LocalTrace(origin, kyVec3(40, 0, 0), 0.0f, s.Get()).hitFraction, 0.5f);
}

namespace {

// A material with its own surface colour and a surface type that is only compared.
struct TypedMaterial : kyTestMaterial {
  TypedMaterial() : kyTestMaterial("textures/typed") {}
  const zuDeclSurfaceType* GetSurfaceType() const override { return type; }
  kyVec3 GetSurfaceColor() const override { return kyVec3(0.25f, 0.5f, 0.75f); }
  const zuDeclSurfaceType* type = reinterpret_cast<const zuDeclSurfaceType*>(this);
};

int16_t Fixed(float st) { return static_cast<int16_t>(st * 4096.0f); }

}  // namespace

TEST(SurfaceTypeAtTrace, TextureCoordinatesAtTheHitAreInterpolatedAndWrapped) {
  TypedMaterial material;
  Surface s;
  s.AddWall(10);
  const float cornerST[3][2] = {{0, 0}, {1, 0}, {0.5f, 1}};
  for (int k = 0; k < 3; k++) {
    s.verts[k].texCoord[0] = Fixed(cornerST[k][0]);
    s.verts[k].texCoord[1] = Fixed(cornerST[k][1]);
  }
  const modelSurface_t surface{0, &material, const_cast<triSurface_t*>(s.Get())};
  const surfaceTrace_t hit = R_LocalTrace(kyVec3(0, 2, -2.5f), kyVec3(20, 2, -2.5f), 0.0f, s.Get());
  ASSERT_LT(hit.hitFraction, 1.0f);
  float colour[3] = {};
  float st[2] = {};
  EXPECT_EQ(R_SurfaceTypeAtTrace(hit, surface, colour, st), material.type);
  EXPECT_NEAR(st[0], 0.7f, 1e-5f);  // weights 0.175, 0.575, 0.25
  EXPECT_NEAR(st[1], 0.25f, 1e-5f);
  EXPECT_EQ(colour[1], 0.5f);

  // At a corner the coordinate is that corner's: 1 stays 1, below 0 wraps to its fraction.
  struct Case {
    float s, t, wantS, wantT;
  };
  for (const Case& c : {Case{1.0f, 0.25f, 1.0f, 0.25f}, Case{-0.25f, 0.25f, 0.75f, 0.25f}, Case{1.5f, 2.0f, 0.5f, 0.0f}}) {
    s.verts[0].texCoord[0] = Fixed(c.s);
    s.verts[0].texCoord[1] = Fixed(c.t);
    surfaceTrace_t atCorner = hit;
    atCorner.hitPoint = s.verts[0].position;
    R_SurfaceTypeAtTrace(atCorner, surface, nullptr, st);
    EXPECT_EQ(st[0], c.wantS) << c.s;
    EXPECT_EQ(st[1], c.wantT) << c.t;
  }
}

TEST(SurfaceTypeAtTrace, DegenerateMissingGeometryAndMissingMaterial) {
  TypedMaterial material;
  Surface line;
  line.Add(kyVec3(10, -5, 0), kyVec3(10, 0, 0), kyVec3(10, 5, 0));
  surfaceTrace_t hit = {};
  hit.hitNormal = kyVec3(-1, 0, 0);
  hit.hitIndexes[0] = 0, hit.hitIndexes[1] = 1, hit.hitIndexes[2] = 2;
  float st[2] = {};
  R_SurfaceTypeAtTrace(hit, modelSurface_t{0, &material, const_cast<triSurface_t*>(line.Get())}, nullptr, st);
  EXPECT_EQ(st[0], 0.5f);
  EXPECT_EQ(st[1], 0.5f);

  float colour[3] = {9, 9, 9};
  EXPECT_EQ(R_SurfaceTypeAtTrace(hit, modelSurface_t{0, &material, nullptr}, colour, st), material.type);
  EXPECT_EQ(colour[2], 0.75f);
  EXPECT_EQ(st[0], 0.0f);

  colour[0] = 9;
  EXPECT_EQ(R_SurfaceTypeAtTrace(hit, modelSurface_t{0, nullptr, nullptr}, colour, st), nullptr);
  EXPECT_EQ(colour[0], 9.0f);  // untouched
}
