// Texture axes of a surface: the span's centre, the first triangle's axes and plane.
#include "renderer/trisurf/TriSurfTexAxes.h"

#include "tests/renderer/trisurf/TriSurfTestSupport.h"

namespace {

using TexAxes = TriSurfTest;

TEST_F(TexAxes, AxesRaiseTheirCoordinateByOneWithinTheTrianglePlane) {
  triSurface_t* tri = MakeSurface({{0, 0, 0, 0, 0}, {2, 0, 0, 1, 0}, {0, 4, 0, 0, 1}}, {0, 1, 2});
  kyVec3 origin, axes[3];
  R_DeriveTexCoordAxes(tri, origin, axes);
  EXPECT_EQ(axes[0], kyVec3(2, 0, 0));
  EXPECT_EQ(axes[1], kyVec3(0, 4, 0));
  EXPECT_EQ(axes[2], kyVec3(0, 0, -1));
  EXPECT_EQ(origin, kyVec3(0, 0, 0));
  R_FreeStaticTriSurf(tri);

  // A tilted, offset triangle with a sheared mapping: moving by an axis changes only its own
  // coordinate, and the origin carries the floored centre of the whole span.
  tri = MakeSurface({{1, 2, 3, 0.5f, 0.25f}, {4, 2, 3, 2.0f, 0.75f}, {1, 2, 6, 1.0f, 2.0f}, {9, 9, 9, 3.5f, -1.0f}},
                    {0, 1, 2});
  R_DeriveTexCoordAxes(tri, origin, axes);
  const kyVec3 e1(3, 0, 0), e2(0, 0, 3);
  const float ds1 = 1.5f, dt1 = 0.5f, ds2 = 0.5f, dt2 = 1.75f;
  // s and t of p0 + a*e1 + b*e2 are s0 + a*ds1 + b*ds2 and t0 + a*dt1 + b*dt2: solve for each axis.
  auto coords = [&](const kyVec3& d) {
    const float a = d.x / 3.0f, b = d.z / 3.0f;
    return std::make_pair(a * ds1 + b * ds2, a * dt1 + b * dt2);
  };
  EXPECT_NEAR(coords(axes[0]).first, 1.0f, 1e-5f);
  EXPECT_NEAR(coords(axes[0]).second, 0.0f, 1e-5f);
  EXPECT_NEAR(coords(axes[1]).first, 0.0f, 1e-5f);
  EXPECT_NEAR(coords(axes[1]).second, 1.0f, 1e-5f);
  EXPECT_EQ(axes[0].y, 0.0f);
  EXPECT_EQ(axes[2], kyVec3(0, 1, 0));  // snapped onto the axis
  // Span s 0.5..3.5 -> centre 2, t -1..2 -> centre 0.
  const auto at = coords(origin - kyVec3(1, 2, 3));
  EXPECT_NEAR(0.5f + at.first, 2.0f, 1e-4f);
  EXPECT_NEAR(0.25f + at.second, 0.0f, 1e-4f);
  EXPECT_FLOAT_EQ(origin.y, 2.0f);
  R_FreeStaticTriSurf(tri);
}

TEST_F(TexAxes, TheCentreIsRoundedDownToWholeUnits) {
  struct Case {
    float lo, hi, centre;
  } cases[] = {{0.25f, 3.75f, 2.0f}, {-1.5f, -0.5f, -1.0f}, {0.0f, 0.75f, 0.0f}, {-0.25f, 0.0f, -1.0f}};
  for (const Case& c : cases) {
    // s = x and t = y on the unit quad, so the origin's x and y are the centre itself.
    triSurface_t* tri = MakeSurface({{c.lo, 0, 0, c.lo, 0}, {c.hi, 0, 0, c.hi, 0}, {c.lo, 1, 0, c.lo, 1}}, {0, 1, 2});
    kyVec3 origin, axes[3];
    R_DeriveTexCoordAxes(tri, origin, axes);
    EXPECT_NEAR(origin.x, c.centre, 1e-5f) << c.lo << ".." << c.hi;
    EXPECT_NEAR(origin.y, 0.0f, 1e-5f) << c.lo << ".." << c.hi;
    R_FreeStaticTriSurf(tri);
  }
}

TEST_F(TexAxes, CollinearTextureCoordinatesGiveZeroAxesAndOrigin) {
  triSurface_t* tri = MakeSurface({{5, 0, 0, 0, 0}, {6, 0, 0, 1, 1}, {5, 1, 0, 2, 2}}, {0, 1, 2});
  kyVec3 origin(1, 1, 1), axes[3] = {kyVec3(1, 1, 1), kyVec3(1, 1, 1), kyVec3(1, 1, 1)};
  R_DeriveTexCoordAxes(tri, origin, axes);
  for (const kyVec3& v : {origin, axes[0], axes[1], axes[2]}) {
    EXPECT_EQ(v, kyVec3(0, 0, 0));
  }
  R_FreeStaticTriSurf(tri);
}

}  // namespace
