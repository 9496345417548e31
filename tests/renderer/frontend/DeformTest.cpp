// The deforms that rebuild quads toward the viewer (sprite, tube, glow, flare) and the eyeball
// deform, run as draw surfaces are added: the geometry they upload and the messages of malformed
// surfaces.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "renderer/backend/DebugTools.h"
#include "renderer/backend/DrawView.h"
#include "renderer/frontend/DrawSurfaces.h"
#include "renderer/frontend/FrameMemory.h"
#include "renderer/frontend/FrontEndCVars.h"
#include "renderer/frontend/RenderMatrix.h"
#include "renderer/system/RenderCVars.h"
#include "renderer/world/RenderWorldLocal.h"
#include "tests/renderer/frontend/FrontEndTestEnv.h"
#include "tests/support/RecordingVertexCache.h"
#include "tests/support/TestMaterial.h"

namespace {

// A source surface built from positions and indexes; every vertex gets its own texture
// coordinates and colour so that copies can be told apart.
struct testSurface_t {
  std::vector<kyDrawVert> verts;
  std::vector<uint16_t> indexes;
  triSurface_t tri{};
  testSurface_t(const std::vector<kyVec3>& positions, const std::vector<uint16_t>& idx) : indexes(idx) {
    verts.resize(positions.size());
    for (size_t i = 0; i < positions.size(); i++) {
      memset(&verts[i], 0, sizeof(kyDrawVert));
      verts[i].position = positions[i];
      verts[i].texCoord[0] = static_cast<int16_t>(100 + i);
      verts[i].texCoord[1] = static_cast<int16_t>(200 + i);
      for (int c = 0; c < 4; c++) verts[i].color[c] = static_cast<uint8_t>(10 * i + c + 1);
    }
    tri.auxScale = 1.0f;
    tri.numVerts = static_cast<int>(verts.size());
    tri.verts = verts.data();
    tri.numIndexes = static_cast<int>(indexes.size());
    tri.indexes = indexes.data();
  }
};

// Quads of four vertexes and six indexes each.
std::vector<uint16_t> QuadIndexes(int numQuads) {
  std::vector<uint16_t> out;
  for (int q = 0; q < numQuads; q++) {
    for (int k : {0, 1, 2, 0, 2, 3}) out.push_back(static_cast<uint16_t>(4 * q + k));
  }
  return out;
}

// The unit square of the x = 0 plane; its first triangle's plane faces -x.
const std::vector<kyVec3> kFacingMinusX = {kyVec3(0, 1, 1), kyVec3(0, -1, 1), kyVec3(0, -1, -1), kyVec3(0, 1, -1)};

void ExpectNear(const kyVec3& got, const kyVec3& want, const char* what, float eps = 1e-3f) {
  EXPECT_NEAR((got - want).Length(), 0.0f, eps) << what << ": got (" << got.x << ", " << got.y << ", " << got.z
                                                << ") want (" << want.x << ", " << want.y << ", " << want.z << ")";
}

class Deforms : public ::testing::Test {
protected:
  kyFrontEndTestEnv env{&r_lockSurfaces,     &r_skipDeforms, &r_useConstantMaterials,
                        &r_debugFlareDeform, &r_flareSize};
  kyRecordingVertexCache cache;
  viewDef_t view;
  viewEntity_t space{};
  renderEntity_t entity{};
  kyTestMaterial material{"deformed"};

  void SetUp() override {
    R_InitFrameData();
    R_SetCurrentView(&view);
    // The registers are the shader parameters 0, 1 and 2.
    material.deformRegisters[0] = 1;
    material.deformRegisters[1] = 2;
    material.deformRegisters[2] = 3;
    PlaceSpace(kyMat3(1, 0, 0, 0, 1, 0, 0, 0, 1), kyVec3(0, 0, 0));
    // Looking down +x: left +y, up +z.
    LookFrom(kyVec3(-10, 0, 0), kyMat3(1, 0, 0, 0, 1, 0, 0, 0, 1));
  }
  void TearDown() override {
    R_SetCurrentView(nullptr);
    R_ShutdownFrameData();
  }
  void PlaceSpace(const kyMat3& axis, const kyVec3& origin) { R_AxisToModelMatrix(axis, origin, space.modelMatrix); }
  void LookFrom(const kyVec3& origin, const kyMat3& axis) {
    for (int i = 0; i < 3; i++) {
      view.renderView.origin[i] = origin[i];
      for (int j = 0; j < 3; j++) view.renderView.axis[i][j] = axis[i][j];
    }
  }
  drawSurf_t* Add(testSurface_t& surface, deform_t deform) {
    material.deform = deform;
    return R_AddDrawSurf(&surface.tri, &space, &entity, &material, nullptr, -1);
  }
  const kyDrawVert* Verts(const drawSurf_t* s) const {
    EXPECT_EQ(s->geo->verts, nullptr);
    return cache.Read<kyDrawVert>(s->geo->ambientCache);
  }
  const uint16_t* Indexes(const drawSurf_t* s) const { return cache.Read<uint16_t>(s->geo->indexCache); }
};

}  // namespace

TEST_F(Deforms, SpriteQuadsBecomeSquaresAlongTheViewsLeftAndUpAxes) {
  // Corners 1 unit from the centre (10, 0, 0); a second quad centred at (0, 0, 5).
  testSurface_t s({kyVec3(10, 1, 0), kyVec3(10, 0, 1), kyVec3(10, -1, 0), kyVec3(10, 0, -1), kyVec3(1, 0, 5),
                   kyVec3(0, 1, 5), kyVec3(-1, 0, 5), kyVec3(0, -1, 5)},
                  QuadIndexes(2));
  const float h = 0.707f;
  struct Case {
    const char* name;
    kyMat3 viewAxis;
    bool mirror;
    kyMat3 spaceAxis;
    kyVec3 left, up;  // expected half-extent directions in the surface's space
  };
  const kyMat3 identity(1, 0, 0, 0, 1, 0, 0, 0, 1);
  const Case cases[] = {
      {"down x", identity, false, identity, kyVec3(0, 1, 0), kyVec3(0, 0, 1)},
      {"mirror", identity, true, identity, kyVec3(0, -1, 0), kyVec3(0, 0, 1)},
      {"down y", kyMat3(0, 1, 0, -1, 0, 0, 0, 0, 1), false, identity, kyVec3(-1, 0, 0), kyVec3(0, 0, 1)},
      // The entity turned 90 degrees about z: the world's +y is its +x.
      {"turned entity", identity, false, kyMat3(0, 1, 0, -1, 0, 0, 0, 0, 1), kyVec3(1, 0, 0), kyVec3(0, 0, 1)},
  };
  for (const Case& c : cases) {
    view.isMirror = c.mirror;
    LookFrom(kyVec3(-10, 0, 0), c.viewAxis);
    PlaceSpace(c.spaceAxis, kyVec3(0, 0, 0));
    const drawSurf_t* d = Add(s, DFRM_SPRITE);
    ASSERT_NE(d, nullptr) << c.name;
    ASSERT_NE(d->geo, &s.tri) << c.name;
    ASSERT_EQ(d->geo->numVerts, 8);
    ASSERT_EQ(d->geo->numIndexes, 12);
    const kyDrawVert* v = Verts(d);
    const kyVec3 L = c.left * h, U = c.up * h;
    const kyVec3 centres[2] = {kyVec3(10, 0, 0), kyVec3(0, 0, 5)};
    for (int q = 0; q < 2; q++) {
      const kyVec3 m = centres[q];
      const kyVec3 want[4] = {m + L + U, m - L + U, m - L - U, m + L - U};
      const int16_t st[4][2] = {{0, 0}, {4096, 0}, {4096, 4096}, {0, 4096}};
      for (int k = 0; k < 4; k++) {
        ExpectNear(v[4 * q + k].position, want[k], c.name);
        EXPECT_EQ(v[4 * q + k].texCoord[0], st[k][0]) << c.name;
        EXPECT_EQ(v[4 * q + k].texCoord[1], st[k][1]) << c.name;
        EXPECT_EQ(v[4 * q + k].color[0], 0) << "fields the deform does not write are cleared";
        EXPECT_EQ(v[4 * q + k].packedNormal[0], 0);
      }
    }
    const uint16_t wantIndexes[12] = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
    EXPECT_EQ(memcmp(Indexes(d), wantIndexes, sizeof(wantIndexes)), 0) << c.name;
  }
  EXPECT_EQ(s.verts[0].position, kyVec3(10, 1, 0)) << "the source is never changed";
}

TEST_F(Deforms, MalformedQuadListsWarnAndAreDrawnUnchanged) {
  struct Case {
    deform_t deform;
    int numVerts, numIndexes;
    const char* warning;
  };
  const Case cases[] = {
      {DFRM_SPRITE, 8, 6, "R_AutospriteDeform: shader deformed had odd index count"},
      {DFRM_SPRITE, 6, 6, "R_AutospriteDeform: shader deformed had odd vertex count"},
      {DFRM_GLOW, 8, 6, "R_GlowDeform: shader deformed had odd index count"},
      {DFRM_GLOW, 5, 6, "R_GlowDeform: shader deformed had odd vertex count"},
      // A malformed tube no longer ends the game.
      {DFRM_TUBE, 8, 6, "R_AutospriteDeform: autosprite had odd index count"},
      {DFRM_TUBE, 7, 12, "R_AutospriteDeform: shader had odd vertex count"},
  };
  for (const Case& c : cases) {
    std::vector<kyVec3> positions;
    for (int i = 0; i < c.numVerts; i++) positions.push_back(kyVec3(static_cast<float>(i), 0, 0));
    std::vector<uint16_t> indexes = QuadIndexes(2);
    indexes.resize(static_cast<size_t>(c.numIndexes), 0);
    testSurface_t s(positions, indexes);
    const drawSurf_t* d = Add(s, c.deform);
    ASSERT_NE(d, nullptr) << c.warning;
    EXPECT_EQ(d->geo, &s.tri) << c.warning;
    EXPECT_EQ(env.recorded.TakeWarnings(), std::string(c.warning) + "\n");
    EXPECT_TRUE(env.recorded.errors.empty());
  }
}

TEST_F(Deforms, TubeQuadsTurnAboutTheLineBetweenTheirShortEdgesMidpoints) {
  // 10 long along x, 2 wide along y; the short edges are 1-2 and 3-0.
  testSurface_t s({kyVec3(0, -1, 0), kyVec3(10, -1, 0), kyVec3(10, 1, 0), kyVec3(0, 1, 0)}, QuadIndexes(1));
  struct Case {
    const char* name;
    kyVec3 viewer;
    kyVec3 want[4];
  };
  const Case cases[] = {
      // Seen from above the quad already faces the viewer.
      {"above", kyVec3(5, 0, 10), {kyVec3(0, -1, 0), kyVec3(10, -1, 0), kyVec3(10, 1, 0), kyVec3(0, 1, 0)}},
      // Seen from the side it stands up.
      {"side", kyVec3(5, 10, 0), {kyVec3(0, 0, 1), kyVec3(10, 0, 1), kyVec3(10, 0, -1), kyVec3(0, 0, -1)}},
  };
  for (const Case& c : cases) {
    LookFrom(c.viewer, kyMat3(1, 0, 0, 0, 1, 0, 0, 0, 1));
    const drawSurf_t* d = Add(s, DFRM_TUBE);
    ASSERT_NE(d, nullptr);
    const kyDrawVert* v = Verts(d);
    for (int i = 0; i < 4; i++) {
      ExpectNear(v[i].position, c.want[i], c.name);
      EXPECT_EQ(v[i].texCoord[0], s.verts[i].texCoord[0]) << c.name;
      EXPECT_EQ(v[i].texCoord[1], s.verts[i].texCoord[1]) << c.name;
      EXPECT_EQ(memcmp(v[i].color, s.verts[i].color, 4), 0) << c.name;
    }
    ExpectNear((v[1].position + v[2].position) * 0.5f, kyVec3(10, 0, 0), "first midpoint");
    ExpectNear((v[3].position + v[0].position) * 0.5f, kyVec3(0, 0, 0), "second midpoint");
    EXPECT_EQ(memcmp(Indexes(d), s.indexes.data(), 12), 0);
  }

  // The two shortest edges, 0-1 and 1-2, share vertex 1: vertex 3 is not moved and keeps its
  // source vertex whole.
  testSurface_t corner({kyVec3(0, 0, 0), kyVec3(1, 0, 0), kyVec3(1, 1, 0), kyVec3(-5, 5, 0)}, QuadIndexes(1));
  const drawSurf_t* d = Add(corner, DFRM_TUBE);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(memcmp(&Verts(d)[3], &corner.verts[3], sizeof(kyDrawVert)), 0);
}

TEST_F(Deforms, GlowBrightnessFollowsTheSideAndItsSquareIsPulledTowardTheViewer) {
  testSurface_t s(kFacingMinusX, QuadIndexes(1));
  const float radius = std::sqrt(2.0f) * 0.707f;
  struct Case {
    const char* name;
    kyVec3 viewer;
    float maxPull, pullScale, sizeScale;
    uint8_t brightness;
    kyVec3 centre;
    float extent;
  };
  const Case cases[] = {
      {"from the front", kyVec3(-10, 0, 0), 4, 0.5f, 1, 0, kyVec3(-2, 0, 0), radius * 4},
      {"head-on from behind", kyVec3(10, 0, 0), 4, 0.5f, 1, 255, kyVec3(2, 0, 0), radius * 4},
      {"no pull collapses", kyVec3(10, 0, 0), 0, 0.5f, 1, 255, kyVec3(0, 0, 0), 0},
      {"nearer than the pull", kyVec3(3, 0, 0), 4, 0.5f, 2, 255, kyVec3(1.5f, 0, 0), radius * 2 * 3},
      // 60 degrees off the normal, behind: 255 x cos 60 truncated.
      {"at 60 degrees", kyVec3(5, 8.660254f, 0), 1, 0, 1, 127, kyVec3(0, 0, 0), radius},
  };
  for (const Case& c : cases) {
    LookFrom(c.viewer, kyMat3(1, 0, 0, 0, 1, 0, 0, 0, 1));
    entity.shaderParms[0] = c.maxPull;
    entity.shaderParms[1] = c.pullScale;
    entity.shaderParms[2] = c.sizeScale;
    const drawSurf_t* d = Add(s, DFRM_GLOW);
    ASSERT_NE(d, nullptr) << c.name;
    const kyDrawVert* v = Verts(d);
    const kyVec3 L(0, c.extent, 0), U(0, 0, c.extent);
    const kyVec3 want[4] = {c.centre + L + U, c.centre - L + U, c.centre - L - U, c.centre + L - U};
    for (int k = 0; k < 4; k++) {
      ExpectNear(v[k].position, want[k], c.name);
      for (int b = 0; b < 4; b++) EXPECT_EQ(v[k].color[b], c.brightness) << c.name;
    }
    EXPECT_EQ(v[1].texCoord[0], 4096);
  }

  // The shadow positions are used when the surface has them.
  std::vector<shadowCache_t> shadow(4);
  for (int i = 0; i < 4; i++) shadow[static_cast<size_t>(i)].position = kFacingMinusX[static_cast<size_t>(i)] + kyVec3(0, 0, 7);
  s.tri.shadowVerts = shadow.data();
  LookFrom(kyVec3(10, 0, 7), kyMat3(1, 0, 0, 0, 1, 0, 0, 0, 1));
  entity.shaderParms[0] = 0;
  ExpectNear(Verts(Add(s, DFRM_GLOW))[0].position, kyVec3(0, 0, 7), "shadow positions");
  s.tri.shadowVerts = nullptr;

  // First three points collinear: no plane, dark even from behind.
  testSurface_t line({kyVec3(0, 1, 1), kyVec3(0, 0, 1), kyVec3(0, -1, 1), kyVec3(0, 1, -1)}, QuadIndexes(1));
  LookFrom(kyVec3(10, 0, 0), kyMat3(1, 0, 0, 0, 1, 0, 0, 0, 1));
  EXPECT_EQ(Verts(Add(line, DFRM_GLOW))[0].color[0], 0);
}

TEST_F(Deforms, FlareBrightnessTintAndWithdrawal) {
  const float deg = 3.14159265f / 180.0f;
  struct Case {
    const char* name;
    kyVec3 viewer;
    kyVec3 lastCorner;
    bool tint;
    bool withdrawn;
    uint8_t color[3];
  };
  const Case cases[] = {
      {"head-on", kyVec3(-10, 0, 0), kFacingMinusX[3], false, false, {255, 255, 255}},
      {"60 degrees", kyVec3(-10 * std::cos(60 * deg), 10 * std::sin(60 * deg), 0), kFacingMinusX[3], false, false,
       {255, 255, 255}},
      {"87 degrees", kyVec3(-10 * std::cos(87 * deg), 10 * std::sin(87 * deg), 0), kFacingMinusX[3], false, false,
       {107, 107, 107}},
      {"tinted head-on", kyVec3(-10, 0, 0), kFacingMinusX[3], true, false, {127, 63, 0}},
      {"behind", kyVec3(10, 0, 0), kFacingMinusX[3], false, true, {0, 0, 0}},
      // A corner far in front of the first triangle's plane and off to the side puts the centre
      // just past the viewer: the cosine is about -0.01.
      {"not planar", kyVec3(-1, 0, 0), kyVec3(-4.4f, 41, -1), false, false, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    std::vector<kyVec3> positions = kFacingMinusX;
    positions[3] = c.lastCorner;
    testSurface_t s(positions, QuadIndexes(1));
    for (kyDrawVert& v : s.verts) {
      v.color[0] = 128, v.color[1] = 64, v.color[2] = 0;
    }
    LookFrom(c.viewer, kyMat3(1, 0, 0, 0, 1, 0, 0, 0, 1));
    const drawSurf_t* d = Add(s, c.tint ? DFRM_FLAREVCOL : DFRM_FLARE);
    if (c.withdrawn) {
      EXPECT_EQ(d, nullptr) << c.name;
      continue;
    }
    ASSERT_NE(d, nullptr) << c.name;
    ASSERT_EQ(d->geo->numVerts, 16);
    ASSERT_EQ(d->geo->numIndexes, 54);
    const kyDrawVert* v = Verts(d);
    for (int i = 0; i < 16; i++) {
      for (int b = 0; b < 3; b++) EXPECT_EQ(v[i].color[b], c.color[b]) << c.name << " vertex " << i;
      EXPECT_EQ(v[i].color[3], 255);
    }
  }

  // A degenerate first triangle has no front: withdrawn.
  testSurface_t line({kyVec3(0, 1, 1), kyVec3(0, 0, 1), kyVec3(0, -1, 1), kyVec3(0, 1, -1)}, QuadIndexes(1));
  LookFrom(kyVec3(-10, 0, 0), kyMat3(1, 0, 0, 0, 1, 0, 0, 0, 1));
  EXPECT_EQ(Add(line, DFRM_FLARE), nullptr);
}

TEST_F(Deforms, FlareRingSurroundsTheQuadAndCollapsesWithoutSpread) {
  testSurface_t s(kFacingMinusX, QuadIndexes(1));
  LookFrom(kyVec3(-10, 0, 0), kyMat3(1, 0, 0, 0, 1, 0, 0, 0, 1));
  for (float spread : {0.0f, 0.5f}) {
    entity.shaderParms[0] = spread;
    const drawSurf_t* d = Add(s, DFRM_FLARE);
    ASSERT_NE(d, nullptr);
    const kyDrawVert* v = Verts(d);
    // The corners follow the outline from the first index: 0, 1, 2, 3 for this quad.
    for (int j = 0; j < 4; j++) {
      EXPECT_EQ(v[j].position, s.verts[static_cast<size_t>(j)].position) << j;
      EXPECT_EQ(v[j].texCoord[0], 2048);
      EXPECT_EQ(v[j].texCoord[1], 2048);
      for (int k = 0; k < 3; k++) {
        const kyDrawVert& outer = v[4 + 3 * j + k];
        EXPECT_EQ(outer.texCoord[0], 0);
        EXPECT_EQ(outer.texCoord[1], 2048);
        const float moved = (outer.position - v[j].position).Length();
        if (spread == 0.0f) {
          EXPECT_EQ(moved, 0.0f) << j << " " << k;
          continue;
        }
        EXPECT_LE(moved, spread + 1e-4f);
        EXPECT_GT(moved, 0.1f);
        // Outside the quad as the viewer sees it, never behind its plane.
        const kyVec3 p = outer.position;
        EXPECT_GT(std::sqrt(p.y * p.y + p.z * p.z), std::sqrt(2.0f)) << j << " " << k;
        EXPECT_LE(p.x, 1e-4f) << j << " " << k;
      }
    }
    const uint16_t first[6] = {0, 4, 5, 0, 5, 6}, last[3] = {11, 2, 10};
    EXPECT_EQ(memcmp(Indexes(d), first, sizeof(first)), 0);
    EXPECT_EQ(memcmp(Indexes(d) + 51, last, sizeof(last)), 0);
  }

  // Two triangles back to back have no outline of four corners: the quad is drawn as it is.
  testSurface_t folded(kFacingMinusX, {0, 1, 2, 2, 1, 0});
  const drawSurf_t* d = Add(folded, DFRM_FLARE);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->geo, &folded.tri);
}

TEST_F(Deforms, AFlareThatIsNotOneQuadWarnsAndCanAskForADebugSphere) {
  kyRenderWorldLocal world;
  view.renderWorld = &world;
  PlaceSpace(kyMat3(1, 0, 0, 0, 1, 0, 0, 0, 1), kyVec3(3, 4, 5));
  std::vector<kyVec3> two = kFacingMinusX;
  two.insert(two.end(), kFacingMinusX.begin(), kFacingMinusX.end());
  testSurface_t s(two, QuadIndexes(2));
  for (int radius : {0, 8}) {
    r_debugFlareDeform.SetInteger(radius);
    R_ClearDebugLines(0);
    const drawSurf_t* d = Add(s, DFRM_FLARE);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->geo, &s.tri);
    EXPECT_EQ(env.recorded.TakeWarnings(), "R_FlareDeform: not a single quad\n");
    if (radius == 0) {
      EXPECT_EQ(rb_numDebugLines, 0);
      continue;
    }
    // A red wire sphere of radius 8 about the surface's origin, for this frame, through walls.
    ASSERT_GT(rb_numDebugLines, 0);
    for (int i = 0; i < rb_numDebugLines; i++) {
      const debugLine_t& line = debugLines[i];
      EXPECT_NEAR((line.start - kyVec3(3, 4, 5)).Length(), 8.0f, 1e-4f);
      EXPECT_EQ(line.color, kyVec4(1, 0, 0, 1));
      EXPECT_EQ(line.lifeTime, 0);
      EXPECT_FALSE(line.depthTest);
    }
  }
  R_ClearDebugLines(0);
  view.renderWorld = nullptr;
}

namespace {

// Eight faces of an octahedron of radius 1 around c, its first face (+x, +y, +z), appended to the
// surface's arrays.
void AddOctahedron(std::vector<kyVec3>& positions, std::vector<uint16_t>& indexes, const kyVec3& c) {
  const uint16_t base = static_cast<uint16_t>(positions.size());
  const kyVec3 corners[6] = {kyVec3(1, 0, 0), kyVec3(0, 1, 0), kyVec3(0, 0, 1),
                             kyVec3(-1, 0, 0), kyVec3(0, -1, 0), kyVec3(0, 0, -1)};
  for (const kyVec3& p : corners) positions.push_back(c + p);
  const int faces[8][3] = {{0, 1, 2}, {1, 3, 2}, {3, 4, 2}, {4, 0, 2}, {1, 0, 5}, {3, 1, 5}, {4, 3, 5}, {0, 4, 5}};
  for (const auto& f : faces) {
    for (int k : f) indexes.push_back(static_cast<uint16_t>(base + k));
  }
}

void AddTriangle(std::vector<kyVec3>& positions, std::vector<uint16_t>& indexes, const kyVec3& at) {
  const uint16_t base = static_cast<uint16_t>(positions.size());
  positions.insert(positions.end(), {at, at + kyVec3(1, 0, 0), at + kyVec3(0, 1, 0)});
  indexes.insert(indexes.end(), {base, static_cast<uint16_t>(base + 1), static_cast<uint16_t>(base + 2)});
}

}  // namespace

TEST_F(Deforms, EyeballsAimTheirTextureAtTheFocusAndDropTheTriangle) {
  // Eyeball A around (0, 1, 0) has a vertex at B's centre, the origin; B around the origin has one
  // at A's centre. The far triangle is the focus of both.
  std::vector<kyVec3> positions;
  std::vector<uint16_t> indexes;
  AddOctahedron(positions, indexes, kyVec3(0, 1, 0));
  AddOctahedron(positions, indexes, kyVec3(0, 0, 0));
  AddTriangle(positions, indexes, kyVec3(1000, 0, 0));
  testSurface_t s(positions, indexes);
  const drawSurf_t* d = Add(s, DFRM_EYEBALL);
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(d->geo->numVerts, 15);
  ASSERT_EQ(d->geo->numIndexes, 48);
  EXPECT_EQ(memcmp(Indexes(d), s.indexes.data(), 48 * sizeof(uint16_t)), 0);
  const kyDrawVert* v = Verts(d);
  // Looking along +x the axes are (0, 1, 1) and (0, 1, -1) over root 2.
  struct Expected {
    int vertex;
    int s, t;
  };
  const Expected expected[] = {
      {4, 2048, 2048},   // A's (0, 0, 0): the origin itself
      {7, 2048, 2048},   // B's (0, 1, 0): A's centre, B's origin
      {2, 7840, 2048},   // A's (0, 1, 1)
      {1, 7840, 7840},   // A's (0, 2, 0)
      {0, 4944, 4944},   // A's (1, 1, 0)
      {8, 2048, -3744},  // B's (0, 0, 1) from (0, 1, 0): (0, -1, 1)
  };
  for (const Expected& e : expected) {
    EXPECT_NEAR(v[e.vertex].texCoord[0], e.s, 3) << e.vertex;
    EXPECT_NEAR(v[e.vertex].texCoord[1], e.t, 3) << e.vertex;
    EXPECT_EQ(v[e.vertex].position, s.verts[static_cast<size_t>(e.vertex)].position);
  }
  // The dropped triangle's vertexes are cleared.
  const kyDrawVert zero{};
  for (int i = 12; i < 15; i++) EXPECT_EQ(memcmp(&v[i], &zero, sizeof(zero)), 0) << i;
  EXPECT_TRUE(env.recorded.printed.empty());
}

TEST_F(Deforms, EyeballSurfacesOfOtherShapesPrintAndStayUnchanged) {
  struct Case {
    const char* name;
    int separateTriangles;  // one triangle islands, apart
    int fanTriangles;       // one island of triangles sharing vertex 0 of the fan
    const char* printed;
    const char* warning;
  };
  const Case cases[] = {
      {"four islands", 4, 0, "R_EyeballDeform: 4 triangle islands\n", ""},
      {"seven islands", 7, 0, "R_EyeballDeform: 6 triangle islands\n", ""},
      {"a fan of ten and one", 1, 10, "R_EyeballDeform: 2 triangle islands\n", ""},
      {"a fan of eleven", 1, 11, "", "MAX_EYEBALL_TRIS\n"},
      {"61 triangles", 61, 0, "R_EyeballDeform: too many triangles in surface", ""},
  };
  for (const Case& c : cases) {
    std::vector<kyVec3> positions;
    std::vector<uint16_t> indexes;
    for (int i = 0; i < c.separateTriangles; i++) AddTriangle(positions, indexes, kyVec3(10.0f * i, 0, 0));
    if (c.fanTriangles > 0) {
      const uint16_t hub = static_cast<uint16_t>(positions.size());
      positions.push_back(kyVec3(0, -50, 0));
      for (int i = 0; i <= c.fanTriangles; i++) positions.push_back(kyVec3(std::cos(i * 0.3f), -50, std::sin(i * 0.3f)));
      for (int i = 0; i < c.fanTriangles; i++) {
        indexes.insert(indexes.end(),
                       {hub, static_cast<uint16_t>(hub + 1 + i), static_cast<uint16_t>(hub + 2 + i)});
      }
    }
    testSurface_t s(positions, indexes);
    env.recorded.printed.clear();
    const drawSurf_t* d = Add(s, DFRM_EYEBALL);
    ASSERT_NE(d, nullptr) << c.name;
    EXPECT_EQ(d->geo, &s.tri) << c.name;
    // A warning is printed as well; the eyeball's own messages are plain prints.
    if (*c.warning == 0) {
      EXPECT_EQ(env.recorded.printed, c.printed) << c.name;
    } else {
      EXPECT_EQ(env.recorded.printed.find("R_EyeballDeform"), std::string::npos) << c.name;
    }
    EXPECT_EQ(env.recorded.TakeWarnings(), c.warning) << c.name;
    EXPECT_TRUE(env.recorded.errors.empty()) << c.name;
  }

  // Three triangles meeting at one position but sharing no vertex number are three islands of one
  // triangle: nothing is drawn.
  testSurface_t touching({kyVec3(0, 0, 0), kyVec3(1, 0, 0), kyVec3(0, 1, 0), kyVec3(0, 0, 0), kyVec3(-1, 0, 0),
                          kyVec3(0, -1, 0), kyVec3(0, 0, 0), kyVec3(0, 0, 1), kyVec3(1, 1, 0)},
                         {0, 1, 2, 3, 4, 5, 6, 7, 8});
  env.recorded.printed.clear();
  EXPECT_EQ(Add(touching, DFRM_EYEBALL), nullptr);
  EXPECT_EQ(env.recorded.printed, "");
}
