// Tests of trace models: shapes and their limits, derived data, queries, mass properties and the file form.
#include "corelib/geometry/TraceModel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "corelib/geometry/Winding.h"
#include "corelib/host/File.h"
#include "tests/support/TestDoubles.h"

namespace {

// Every face of a closed convex model: planar, outward (no vertex in front), loops chained.
void ExpectSoundSolid(const kyTraceModel& trm) {
  EXPECT_TRUE(trm.IsClosedSurface());
  EXPECT_TRUE(trm.ArePolygonsPlanar());
  for (int i = 0; i < trm.numPolys; i++) {
    const traceModelPoly_t& p = trm.polys[i];
    for (int v = 0; v < trm.numVerts; v++) {
      // The plane expression is the vertex's signed distance from the face: zero on it, negative
      // behind it. Testing each vertex against each face therefore proves convexity as well as
      // outward normals; the 0.001 only absorbs float error.
      EXPECT_LE(p.normal * trm.verts[v] - p.dist, 0.001f) << "polygon " << i << " vertex " << v;
    }
    for (int j = 0; j < p.numEdges; j++) {
      // A polygon lists signed edge numbers: positive runs v[0] to v[1], negative runs the same
      // edge backwards. So the end of e is v[1] or v[0] by its sign, and the start of n the
      // opposite choice. The modulo pairs the last entry with the first, which proves the loop
      // closes.
      const int e = p.edges[j], n = p.edges[(j + 1) % p.numEdges];
      const int end = e > 0 ? trm.edges[e].v[1] : trm.edges[-e].v[0];
      const int start = n > 0 ? trm.edges[n].v[0] : trm.edges[-n].v[1];
      EXPECT_EQ(end, start) << "polygon " << i << " entry " << j;
    }
  }
  // Every edge normal has dot product 1 with both its faces (or is a sharp edge's).
  kyTraceModel copy = trm;
  // The result is the number of sharp edges, so 0 means that a shared normal was found for each
  // edge. The call rewrites edge normals, hence the copy of the const model.
  EXPECT_EQ(copy.GenerateEdgeNormals(), 0);
}

// The tests have no real materials: a material pointer here is the address of its name's text,
// cast by FindNamed. It may only be cast back, never dereferenced as a material; a null material
// gives a null name.
const char* NameOf(const kyMaterial* m) { return reinterpret_cast<const char*>(m); }

std::vector<std::string>& Names() {
  static std::vector<std::string> names;
  return names;
}
const kyMaterial* FindNamed(const char* name) {
  Names().push_back(name);
  return reinterpret_cast<const kyMaterial*>(Names().back().c_str());
}

std::string WriteToString(const kyTraceModel& trm) {
  kyFile_Memory f("out.trm");
  trm.Write(&f, NameOf);
  // The length is passed explicitly because the file form is binary and holds zero bytes, at which
  // a plain C string would end.
  return std::string(f.GetDataPtr(), static_cast<size_t>(f.Length()));
}

}  // namespace

TEST(TraceModelShapes, BoxEdgeNormalsAreFaceSumsAndKeepTopologyOnResize) {
  kyTraceModel trm;
  trm.SetupBox(kyBounds(kyVec3(-1, -2, -3), kyVec3(1, 2, 3)));
  EXPECT_EQ(trm.type, TRM_BOX);
  EXPECT_EQ(trm.numVerts, 8);
  EXPECT_EQ(trm.numEdges, 12);
  EXPECT_EQ(trm.numPolys, 6);
  ExpectSoundSolid(trm);
  // Edges are numbered from 1, since 0 could not carry a direction sign. A box edge joins two
  // faces at right angles, so the sum of their unit normals is sqrt(1 + 1) long.
  for (int i = 1; i <= 12; i++) {
    EXPECT_NEAR(trm.edges[i].normal.Length(), kyMath::Sqrt(2.0f), 1e-6f) << i;
  }
  EXPECT_TRUE(trm.offset.Compare(kyVec3(0, 0, 0)));
  // Polygon 3 is the +x face: its lowest corner already has x = 1, while y and z start at the
  // box's minimum.
  EXPECT_TRUE(trm.polys[3].bounds[0].Compare(kyVec3(1, -2, -3)));

  // Resizing keeps the topology and the materials; another kind's set-up clears them.
  const kyMaterial* mat = FindNamed("textures/metal");
  trm.polyMaterials[2] = mat;
  // A single size builds a cube around the origin, so size 4 puts corner 6 at (2, 2, 2).
  trm.SetupBox(4.0f);
  EXPECT_EQ(trm.polyMaterials[2], mat);
  EXPECT_TRUE(trm.verts[6].Compare(kyVec3(2, 2, 2)));
  trm.SetupCylinder(kyBounds(kyVec3(-1, -1, -1), kyVec3(1, 1, 1)), 8);
  // The material is set again after the cylinder is built, so that only the change of kind in the
  // next call can be what clears it.
  trm.polyMaterials[2] = mat;
  trm.SetupBox(2.0f);
  EXPECT_EQ(trm.polyMaterials[2], nullptr);
}

TEST(TraceModelShapes, EveryClosedKindIsASoundSolid) {
  // The box is centred on (1, 0, -1) and not on the origin, so a set-up that forgot to add the
  // centre would fail the plane checks or the vertex checks below.
  const kyBounds b(kyVec3(-1, -2, -3), kyVec3(3, 2, 1));
  kyTraceModel trm;
  trm.SetupOctahedron(b);
  ExpectSoundSolid(trm);
  trm.SetupDodecahedron(b);
  ExpectSoundSolid(trm);
  for (int axis = 0; axis < 3; axis++) {
    trm.SetupCylinder(b, 7, 15.0f, axis);
    ExpectSoundSolid(trm);
  }
  trm.SetupCone(b, 9);
  ExpectSoundSolid(trm);
  // The nine base vertices take numbers 0 to 8 and the apex comes last, above the centre of the
  // bounds at the top z of 1.
  EXPECT_TRUE(trm.verts[9].Compare(kyVec3(1, 0, 1)));
  trm.SetupBone(10, 2);
  ExpectSoundSolid(trm);
  trm.SetupTaperedBox(b, 0.5f);
  ExpectSoundSolid(trm);
  EXPECT_EQ(trm.type, TRM_CUSTOM);
  // The taper of 0.5 widens the bottom by that much on each side, from -1 to -1.5 and from -2 to
  // -2.5, and leaves the height alone.
  EXPECT_TRUE(trm.bounds[0].Compare(kyVec3(-1.5f, -2.5f, -3)));
  trm.TestConvexity();
  EXPECT_TRUE(trm.isConvex);
  // Writing a vertex directly changes neither the planes nor the stored isConvex flag, so
  // TestConvexity has to run again before the flag can be read.
  trm.verts[6].z += 1.0f;
  trm.TestConvexity();
  EXPECT_FALSE(trm.isConvex);
}

TEST(TraceModelShapes, SideCountLimitsWarnAndClamp) {
  // A cylinder of n sides needs 2n vertices, 3n edges and n + 2 polygons, a cone n + 1 vertices,
  // 2n edges and n + 1 polygons. So 17 cylinder sides ask for 34 vertices and draw both warnings,
  // while 11 ask for only 22 and draw one. A cone of 15 sides has 16 polygons and passes; 16 sides
  // would need 17. Too few sides are raised to 3 without a message.
  struct Case {
    bool cone;
    int sides;
    int built;
    const char* printed;
  } cases[] = {
      {false, 2, 3, ""},
      {false, 10, 10, ""},
      {false, 11, 10, "WARNING: kyTraceModel::SetupCylinder: too many sides\n"},
      {false, 17, 10,
       "WARNING: kyTraceModel::SetupCylinder: too many vertices\nWARNING: kyTraceModel::SetupCylinder: too many sides\n"},
      {true, 1, 3, ""},
      {true, 15, 15, ""},
      {true, 16, 15, "WARNING: kyTraceModel::SetupCone: too many polygons\n"},
      {true, 40, 15,
       "WARNING: kyTraceModel::SetupCone: too many vertices\nWARNING: kyTraceModel::SetupCone: too many edges\n"
       "WARNING: kyTraceModel::SetupCone: too many polygons\n"},
  };
  for (const Case& c : cases) {
    // The recorded output is shared by all tests and compared as a whole, so leftovers from an
    // earlier case would break the match.
    kyTestEnv::common.Clear();
    kyTraceModel trm;
    if (c.cone) {
      trm.SetupCone(8, 4, c.sides);
      EXPECT_EQ(trm.numVerts, c.built + 1);
      EXPECT_EQ(trm.numPolys, c.built + 1);
    } else {
      trm.SetupCylinder(8, 4, c.sides);
      EXPECT_EQ(trm.numVerts, 2 * c.built);
      EXPECT_EQ(trm.numEdges, 3 * c.built);
      EXPECT_EQ(trm.numPolys, c.built + 2);
    }
    EXPECT_EQ(kyTestEnv::common.printed, c.printed) << c.sides;
    // A clamped model must still be a complete solid with the smaller side count, not a larger one
    // cut short.
    ExpectSoundSolid(trm);
  }

  kyVec3 points[11];
  for (int i = 0; i < 11; i++) {
    // Eleven points, one more than a polygon accepts, run counterclockwise around the unit circle.
    const float a = float(i) * kyMath::TWO_PI / 11.0f;
    points[i].Set(kyMath::Cos(a), kyMath::Sin(a), 0);
  }
  kyTestEnv::common.Clear();
  kyTraceModel poly;
  poly.SetupPolygon(points, 10);
  EXPECT_EQ(kyTestEnv::common.printed, "");
  poly.SetupPolygon(points, 11);
  EXPECT_EQ(kyTestEnv::common.printed, "WARNING: kyTraceModel::SetupPolygon: too many vertices\n");
  EXPECT_EQ(poly.numVerts, 10);
  // Two points span no face. The model becomes invalid and loses the polygons of the earlier call
  // instead of keeping them.
  poly.SetupPolygon(points, 2);
  EXPECT_EQ(poly.type, TRM_INVALID);
  EXPECT_EQ(poly.numPolys, 0);
}

TEST(TraceModel, PolygonEdgesAreSharpAndItsVolumeIsASlab) {
  // SetupPolygon takes its points counterclockwise as seen from the side the normal points to,
  // here +z.
  const kyVec3 square[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  kyTraceModel poly;
  poly.SetupPolygon(square, 4);
  EXPECT_FALSE(poly.isConvex);
  EXPECT_TRUE(poly.polys[0].normal.Compare(kyVec3(0, 0, 1)));
  EXPECT_FLOAT_EQ(poly.GetPolygonArea(0), 1.0f);
  // Numbers just below and just past the valid range give area 0 instead of reading outside the
  // polygon array.
  EXPECT_EQ(poly.GetPolygonArea(-1), 0.0f);
  EXPECT_EQ(poly.GetPolygonArea(poly.numPolys), 0.0f);
  EXPECT_TRUE(poly.offset.Compare(kyVec3(0.5f, 0.5f, 0)));
  kyTraceModel copy = poly;
  // The two sides of a flat polygon face opposite ways, so no vector has dot product 1 with both
  // normals and all four edges count as sharp.
  EXPECT_EQ(copy.GenerateEdgeNormals(), 4);

  kyTraceModel volume;
  // The slab extends behind the polygon, against its normal. The second ring repeats the first
  // four vertices at z = -2, so vertex 6 is corner 2, (1, 1), moved back.
  poly.MakePolygonVolume(volume, 2.0f);
  EXPECT_EQ(volume.type, TRM_POLYGONVOLUME);
  EXPECT_EQ(volume.numVerts, 8);
  EXPECT_EQ(volume.numEdges, 12);
  EXPECT_EQ(volume.numPolys, 6);
  ExpectSoundSolid(volume);
  EXPECT_TRUE(volume.isConvex);
  EXPECT_TRUE(volume.verts[6].Compare(kyVec3(1, 1, -2)));

  // The winding form fills the slab behind the winding's own face.
  kyWinding w;
  // These points run clockwise seen from +z and still give a +z normal: windings use the opposite
  // order from SetupPolygon. The assertion below pins this down, because the slab's side depends
  // on it.
  w.AddPoint(kyVec3(0, 0, 5));
  w.AddPoint(kyVec3(0, 1, 5));
  w.AddPoint(kyVec3(1, 1, 5));
  w.AddPoint(kyVec3(1, 0, 5));
  ASSERT_TRUE(w.GetNormal().Compare(kyVec3(0, 0, 1), 1e-6f));
  kyTraceModel slab;
  slab.SetupPolygonVolume(w, 3.0f);
  ExpectSoundSolid(slab);
  // With the face at z = 5 and a depth of 3 the slab fills z = 2 to 5, so 3.5 is inside, 5.5 in
  // front of the face and 1.5 beyond the back.
  EXPECT_TRUE(slab.ContainsPoint(kyVec3(0.5f, 0.5f, 3.5f)));
  EXPECT_FALSE(slab.ContainsPoint(kyVec3(0.5f, 0.5f, 5.5f)));
  EXPECT_FALSE(slab.ContainsPoint(kyVec3(0.5f, 0.5f, 1.5f)));
}

TEST(TraceModel, UnitCubeMassProperties) {
  kyTraceModel cube;
  cube.SetupBox(1.0f);
  kyTraceModel moved = cube;
  moved.Translate(kyVec3(3, -2, 7));
  // The square lies at z = 0.5 because mass properties treat a flat polygon as a slab one unit
  // thick behind its face. That fills z = -0.5 to 0.5, the same cube as the first model.
  const kyVec3 square[4] = {{-0.5f, -0.5f, 0.5f}, {0.5f, -0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, {-0.5f, 0.5f, 0.5f}};
  kyTraceModel flat;
  flat.SetupPolygon(square, 4);
  for (const kyTraceModel* trm : {&cube, &moved, &flat}) {
    float mass;
    kyVec3 center;
    kyMat3 inertia;
    trm->GetMassProperties(1.0f, mass, center, inertia);
    EXPECT_NEAR(mass, 1.0f, 1e-5f);
    const kyVec3 expected = trm == &moved ? kyVec3(3, -2, 7) : kyVec3(0, 0, 0);
    EXPECT_TRUE(center.Compare(expected, 1e-4f)) << center.x << " " << center.y << " " << center.z;
    for (int i = 0; i < 3; i++) {
      for (int j = 0; j < 3; j++) {
        // A solid cube has inertia mass * side² / 6, here 1/6, on the diagonal. It is taken about
        // the centre of mass, so the moved cube gives the same matrix.
        EXPECT_NEAR(inertia[i][j], i == j ? 1.0f / 6.0f : 0.0f, 2e-4f) << i << j;
      }
    }
  }
  float mass;
  kyVec3 center;
  kyMat3 inertia;
  kyTraceModel empty;
  // With no polygons there is nothing to integrate: the density of 2 is ignored and the result is
  // mass 1 with an identity inertia, so the mass is not zero.
  empty.GetMassProperties(2.0f, mass, center, inertia);
  EXPECT_EQ(mass, 1.0f);
  EXPECT_TRUE(inertia.Compare(kyMat3(1, 0, 0, 0, 1, 0, 0, 0, 1)));
}

TEST(TraceModel, TransformsAndQueries) {
  kyTraceModel trm;
  trm.SetupBox(2.0f);
  EXPECT_TRUE(trm.ContainsPoint(kyVec3(1, 0, 0)));  // on a face
  EXPECT_FALSE(trm.ContainsPoint(kyVec3(1.001f, 0, 0)));
  kyTraceModel none;
  // A point is outside only if it lies in front of some face. A model without faces has none to
  // reject it, so it contains every point.
  EXPECT_TRUE(none.ContainsPoint(kyVec3(1e6f, 0, 0)));

  // A quarter turn about z keeps a cube's faces on its bounds.
  kyTraceModel turned = trm;
  turned.Rotate(kyMat3(0, 1, 0, -1, 0, 0, 0, 0, 1));
  ExpectSoundSolid(turned);
  EXPECT_TRUE(turned.bounds.Compare(trm.bounds, 1e-6f));
  turned.Translate(kyVec3(10, 0, 0));
  // The cube now spans x = 9 to 11. This holds only if Translate moves the plane distances along
  // with the vertices.
  EXPECT_TRUE(turned.ContainsPoint(kyVec3(10.5f, 0, 0)));
  EXPECT_FALSE(turned.ContainsPoint(kyVec3(0, 0, 0)));

  // Shrinking moves every face in by the margin.
  kyTraceModel small = trm;
  small.Shrink(0.25f);
  for (int i = 0; i < small.numVerts; i++) {
    // A cube of size 2 has its faces at distance 1, so a margin of 0.25 leaves each coordinate at
    // 0.75.
    for (int k = 0; k < 3; k++) EXPECT_NEAR(kyMath::Fabs(small.verts[i][k]), 0.75f, 1e-6f);
  }
  kyTraceModel dod;
  dod.SetupDodecahedron(4.0f);
  dod.Shrink(0.1f);
  EXPECT_TRUE(dod.ArePolygonsPlanar());

  // Seen along x the box's silhouette is the four edges around the x faces... in one chained loop.
  int sil[MAX_TRACEMODEL_EDGES];
  // The array needs room for the largest edge count, as the call gets no size. Entries are signed
  // edge numbers, read as in polygon loops.
  const int n = trm.GetSilhouetteEdgesForDirection(kyVec3(1, 0, 0), sil);
  ASSERT_EQ(n, 4);
  for (int i = 1; i < n; i++) {
    const int prevEnd = sil[i - 1] > 0 ? trm.edges[sil[i - 1]].v[1] : trm.edges[-sil[i - 1]].v[0];
    const int start = sil[i] > 0 ? trm.edges[sil[i]].v[0] : trm.edges[-sil[i]].v[1];
    if (i > 1) {
      EXPECT_EQ(prevEnd, start);
    }
  }
  // From (5, 0, 0) only the +x face is visible, and its four edges are the outline. From (5, 5, 5)
  // three faces are: of the twelve edges, three meet at the near corner and three at the hidden
  // one, leaving six.
  EXPECT_EQ(trm.GetSilhouetteEdgesFromOrigin(kyVec3(5, 0, 0), sil), 4);
  EXPECT_EQ(trm.GetSilhouetteEdgesFromOrigin(kyVec3(5, 5, 5), sil), 6);
}

TEST(TraceModel, ComparisonFollowsKindBoundsAndFreeVertices) {
  const kyBounds b(kyVec3(-1, -1, -1), kyVec3(1, 1, 1));
  kyTraceModel a, c;
  a.SetupCylinder(b, 8, 0.0f);
  c.SetupCylinder(b, 8, 22.5f);
  // The turn of 22.5 degrees gives different vertices, yet the models are equal: for a cylinder,
  // kind and bounds decide.
  EXPECT_TRUE(a == c);
  const kyVec3 p1[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  const kyVec3 p2[3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
  a.SetupPolygon(p1, 3);
  c.SetupPolygon(p2, 3);
  // Bounds and offset are made identical so that only the third vertex can tell the triangles
  // apart.
  c.bounds = a.bounds;
  c.offset = a.offset;
  EXPECT_FALSE(a == c);
  c.SetupPolygon(p1, 3);
  // NaN compares unequal to everything, itself included, so one such bound must make the models
  // differ.
  c.bounds[0].x = std::numeric_limits<float>::quiet_NaN();
  EXPECT_FALSE(a == c);
}

TEST(TraceModelFile, WrittenAndReadBackEqual) {
  kyTraceModel trm;
  trm.SetupDodecahedron(kyBounds(kyVec3(-1, -2, -3), kyVec3(3, 2, 1)));
  trm.polyMaterials[4] = FindNamed("textures/stone");
  // The memcmp of the edge lists below covers the whole arrays, and entries past numEdges are not
  // in the file. They must be cleared here to match what Read leaves.
  trm.ClearUnused();
  // Each pentagon takes 40 + 4 + 5 * 4 + 4 = 68 bytes, the last 4 for the name's length. Only
  // polygon 4 adds characters, the 14 of its name, which brings the file to 1723 bytes.
  const std::string bytes = WriteToString(trm);
  // type, counts, 20 vertices, 30 edges of 5 words, 12 polygons of 11 words + 5 entries + name, tail.
  EXPECT_EQ(bytes.size(), size_t(4 + 4 + 20 * 12 + 4 + 30 * 20 + 4 + 12 * (40 + 4 + 5 * 4 + 4) + 14 + 36 + 1));
  kyFile_Memory in("in.trm", bytes.data(), static_cast<int>(bytes.size()));
  kyTraceModel back;
  ASSERT_TRUE(back.Read(&in, FindNamed));
  EXPECT_TRUE(back == trm);
  EXPECT_STREQ(NameOf(back.polyMaterials[4]), "textures/stone");
  // A polygon without a material is stored with an empty name and must come back as null.
  EXPECT_EQ(back.polyMaterials[3], nullptr);
  // Floats closer to zero than 2^-23 are written as 0; everything else comes back exactly.
  for (int i = 0; i < trm.numPolys; i++) {
    EXPECT_TRUE(back.polys[i].normal.Compare(trm.polys[i].normal, 1e-6f));
    EXPECT_EQ(back.polys[i].dist, trm.polys[i].dist);
    EXPECT_TRUE(back.polys[i].bounds.Compare(trm.polys[i].bounds, 1e-6f));
    EXPECT_EQ(std::memcmp(back.polys[i].edges, trm.polys[i].edges, sizeof(trm.polys[i].edges)), 0);
  }
  for (int i = 1; i <= trm.numEdges; i++) {
    EXPECT_TRUE(back.edges[i].normal.Compare(trm.edges[i].normal, 1e-6f));
    EXPECT_EQ(back.edges[i].v[0], trm.edges[i].v[0]);
    EXPECT_EQ(back.edges[i].v[1], trm.edges[i].v[1]);
  }
  EXPECT_EQ(back.isConvex, trm.isConvex);
}

TEST(TraceModelFile, HostileFilesAreRefusedWithAWarning) {
  kyTraceModel box;
  box.SetupBox(2.0f);
  const std::string good = WriteToString(box);
  // Offsets into the box's bytes: the vertex count, the first edge's first vertex, the edge count,
  // the polygon count, polygon 0's entry count and its first entry.
  const size_t numVertsAt = 4, edgesAt = 8 + 8 * 12, firstEdgeAt = edgesAt + 4, polysAt = firstEdgeAt + 12 * 20;
  // For the box these come to: edge count at 104, first edge at 108, polygon count at 348, polygon
  // 0's entry count at 392 and its first entry at 396. The name length follows four entries, at
  // 412.
  const size_t poly0EdgesAt = polysAt + 4 + 40, poly0FirstAt = poly0EdgesAt + 4;
  // Each case damages exactly one 4-byte field of a fresh copy, so the expected warning can have
  // only one cause.
  auto with = [&](size_t at, int value) {
    std::string s = good;
    std::memcpy(&s[at], &value, 4);
    return s;
  };
  // The bad values sit just past the limit where possible: vertex 8 of 0 to 7, edge 13 of 1 to 12.
  // Entry 0 is refused too, since edge numbers start at 1.
  struct Case {
    std::string bytes;
    const char* warning;
  } cases[] = {
      {with(0, 12), "kyTraceModel::Read: unknown type in 'bad.trm'"},
      {with(numVertsAt, 33), "kyTraceModel::Read: too many vertices in 'bad.trm'"},
      {with(numVertsAt, -1), "kyTraceModel::Read: too many vertices in 'bad.trm'"},
      {with(firstEdgeAt, 8), "kyTraceModel::Read: vertex number out of range in edge 1 of 'bad.trm'"},
      {with(edgesAt, 1 << 30), "kyTraceModel::Read: too many edges in 'bad.trm'"},
      {with(polysAt, 17), "kyTraceModel::Read: too many polygons in 'bad.trm'"},
      {with(poly0EdgesAt, 17), "kyTraceModel::Read: too many edges in polygon 0 of 'bad.trm'"},
      {with(poly0FirstAt, 13), "kyTraceModel::Read: edge number out of range in polygon 0 of 'bad.trm'"},
      {with(poly0FirstAt, 0), "kyTraceModel::Read: edge number out of range in polygon 0 of 'bad.trm'"},
      {with(poly0FirstAt + 16, 0x7fffffff), "kyTraceModel::Read: bad material name in 'bad.trm'"},
      {good.substr(0, good.size() - 1), "kyTraceModel::Read: truncated bounds in 'bad.trm'"},
      {good.substr(0, 10), "kyTraceModel::Read: truncated vertices in 'bad.trm'"},
      {std::string(), "kyTraceModel::Read: truncated type in 'bad.trm'"},
  };
  for (const Case& c : cases) {
    kyTestEnv::common.Clear();
    kyFile_Memory in("bad.trm", c.bytes.data(), static_cast<int>(c.bytes.size()));
    kyTraceModel trm;
    // The model starts as an octahedron, so any part of the box that leaked in from a half-read
    // file would show in the byte comparison.
    trm.SetupOctahedron(1.0f);
    kyTraceModel before;
    // Raw bytes are copied so that memcmp also covers padding and unused slots, which operator==
    // does not look at.
    std::memcpy(static_cast<void*>(&before), &trm, sizeof(trm));
    EXPECT_FALSE(trm.Read(&in, FindNamed));
    ASSERT_EQ(kyTestEnv::common.warnings.size(), 1u) << c.warning;
    EXPECT_EQ(kyTestEnv::common.warnings[0], c.warning);
    EXPECT_EQ(std::memcmp(&trm, &before, sizeof(trm)), 0) << "a refused file leaves the model as it was";
  }
}
