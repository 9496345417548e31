// OBJ files: the reader's statements and corner forms, and their conversion into welded,
// merged model surfaces.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "corelib/host/CVar.h"
#include "renderer/Material.h"
#include "renderer/model/ModelOBJ.h"
#include "renderer/model/RenderModelStatic.h"
#include "renderer/system/RenderCVars.h"
#include "renderer/trisurf/TriSurface.h"
#include "tests/framework/decls/DeclTestEnv.h"
#include "tests/renderer/model/ModelFileTestEnv.h"

// Follows OBJ text through import one stage at a time. OBJ_Parse turns the text into meshes with
// zero-based indexes and converted axes, ConvertOBJToModelSurfaces welds equal corners and merges
// meshes into surfaces, and InitFromFile runs the whole path from a file on disk. The fixture
// converts into one model that it empties before each use, so a surface pointer lasts only until
// the next conversion. Refused input is checked by its warning or error text and by the default
// box left in the model.
extern kyCVar r_mergeModelSurfaces;
extern kyCVar r_slopVertex;

namespace {

// Positions, texture coordinates and normals of a face's three corners, counted from zero.
struct Indexes {
  int v[3], t[3], n[3];
};

TEST(OBJReader, StatementsAndCornerForms) {
  kyRecordingCommon recording;
  kyCommon* saved = common;
  // The reader reports problems through common, so the recorder has to be in place before the
  // first parse.
  common = &recording;
  struct Case {
    const char* what;
    const char* text;
    int meshes;
    // File indexes count from 1 and come out one lower. A negative one counts back from the last
    // entry read: with five positions, -1 gives 4 and -3 gives 2. A part the corner leaves out is
    // 0, and a corner that is no integer gives -1.
    Indexes first;  // of mesh 0's first face
    // Bare positions expect hasNormals to be true even where the text has no vn line, so the flag
    // alone does not mean that normals were read.
    bool hasTexCoords, hasNormals;
    const char* warnings;
  } cases[] = {
      {"slashed", "v 1 2 3\nv 0 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\nvn 0 0 1\nvn 0 0 1\nvn 0 0 1\nf 1/1/1 2/2/2 3/3/3\n", 1,
       {{0, 1, 2}, {0, 1, 2}, {0, 1, 2}}, true, true, ""},
      {"negative", "v 0 0 0\nv 0 0 0\nv 0 0 0\nv 0 0 0\nv 0 0 0\nvt 0 0\nf -1 -2 -3\n", 1, {{4, 3, 2}, {}, {}}, false, true,
       ""},
      {"position and texture", "v 0 0 0\nvt 0 0\nf 1/1 1/1 1/1\n", 1, {{0, 0, 0}, {0, 0, 0}, {}}, true, false, ""},
      {"position and normal", "v 0 0 0\nv 0 0 0\nv 0 0 0\nvt 0 0\nvn 0 0 1\nvn 1 0 0\nf 1//2 2//1 3//2\n", 1,
       {{0, 1, 2}, {}, {1, 0, 1}}, false, true, ""},
      {"no vt at all", "v 0 0 0\nf 1/1 1/1 1/1\n", 1, {{0, 0, 0}, {0, 0, 0}, {}}, false, false,
       "m.obj: meshes use texture coords that do not exist\n"},
      {"unknowns read past", "# note\nvp 1\ng a\ns 1\no b\nmtllib x.mtl\nbevel on\nvt 0 0\nv 0 0 0\nf 1 1 1\n", 1,
       {{0, 0, 0}, {}, {}}, false, true, "m.obj: Unknown v token\nm.obj: Unknown token bevel\n"},
      {"a corner that is no integer", "v 0 0 0\nvt 0 0\nf 1 x 1\n", 1, {{0, -1, 0}, {}, {}}, false, true,
       "file m.obj, line 3: expected integer value, found 'x'\n"},
      {"usemtl twice before faces", "usemtl a\nusemtl b\nvt 0 0\nv 0 0 0\nf 1 1 1\n", 1, {{0, 0, 0}, {}, {}}, false,
       true, ""},
  };
  for (const Case& c : cases) {
    objFile_t* obj = OBJ_Parse(c.text, static_cast<int>(std::strlen(c.text)), "m.obj");
    ASSERT_NE(obj, nullptr) << c.what;
    EXPECT_EQ(recording.TakeWarnings(), c.warnings) << c.what;
    // A usemtl with no faces after it leaves no mesh behind, so two in a row still give one mesh.
    ASSERT_EQ(obj->meshes.Num(), c.meshes) << c.what;
    const objMeshData_t& mesh = obj->meshes[0];
    ASSERT_EQ(mesh.faces.Num(), 1) << c.what;
    for (int k = 0; k < 3; k++) {
      EXPECT_EQ(mesh.faces[0].vertexIndex[k], c.first.v[k]) << c.what << " corner " << k;
      EXPECT_EQ(mesh.faces[0].texCoordIndex[k], c.first.t[k]) << c.what << " corner " << k;
      EXPECT_EQ(mesh.faces[0].normalIndex[k], c.first.n[k]) << c.what << " corner " << k;
    }
    EXPECT_EQ(mesh.hasTexCoords, c.hasTexCoords) << c.what;
    EXPECT_EQ(mesh.hasNormals, c.hasNormals) << c.what;
    OBJ_FreeFile(obj);
  }

  const char* axes = "v 1 2 3\nvt 0.25 0.75 9\nvn 4 5 6\n";
  objFile_t* obj = OBJ_Parse(axes, static_cast<int>(std::strlen(axes)), "m.obj");
  ASSERT_NE(obj, nullptr);
  // The file's (x, y, z) becomes (x, -z, y), so (1, 2, 3) turns into (1, -3, 2). Normals go
  // through the same change.
  EXPECT_EQ(obj->positions[0], kyVec3(1, -3, 2));
  // The second coordinate is flipped, 1 - 0.75 = 0.25, and a third value on the line is read past.
  EXPECT_EQ(obj->texCoords[0], kyVec2(0.25f, 0.25f));
  EXPECT_EQ(obj->normals[0], kyVec3(4, -6, 5));
  OBJ_FreeFile(obj);

  const char* quad = "v 0 0 0\nf 1 1 1 1\n";
  // One face with four corners makes the whole parse answer null, so there is nothing to free
  // here.
  EXPECT_EQ(OBJ_Parse(quad, static_cast<int>(std::strlen(quad)), "m.obj"), nullptr);
  EXPECT_EQ(recording.TakeWarnings(), "m.obj: Only triangles supported\n");

  // A double underscore in a material name stands for a slash, so the first and the last usemtl
  // name the same material and only two names are stored.
  const char* materials = "v 0 0 0\nvt 0 0\nf 1 1 1\nusemtl textures__rock\nf 1 1 1\nusemtl other\nf 1 1 1\n"
                          "usemtl textures/rock\nf 1 1 1\n";
  obj = OBJ_Parse(materials, static_cast<int>(std::strlen(materials)), "m.obj");
  ASSERT_NE(obj, nullptr);
  ASSERT_EQ(obj->materialNames.Num(), 2);
  EXPECT_STREQ(obj->materialNames[0].c_str(), "textures/rock");
  ASSERT_EQ(obj->meshes.Num(), 4);
  // Faces before the first usemtl have material -1. The fourth mesh shares material 0 with the
  // second but stays a mesh of its own, since merging is left to the conversion.
  const int expected[] = {-1, 0, 1, 0};
  for (int i = 0; i < 4; i++) EXPECT_EQ(obj->meshes[i].material, expected[i]) << i;
  OBJ_FreeFile(obj);
  common = saved;
}

class OBJModelTest : public kyModelFileTest {
protected:
  void SetUp() override {
    StartWith({&r_mergeModelSurfaces, &r_slopVertex}, "materials/obj.mtr",
              "material _default {\n}\nmaterial rock {\n}\nmaterial low {\nlowrangeuvs\n}\n"
              "material apart {\ndiscrete\n}\nmaterial screen {\nguisurf entity\n}\n");
  }
  // Parses and converts without finishing, so the conversion's own output is seen.
  bool Convert(const std::string& text) {
    // The parsed file is freed even when the conversion throws, as it does for bad indexes.
    std::unique_ptr<objFile_t, void (*)(objFile_t*)> obj(
        OBJ_Parse(text.c_str(), static_cast<int>(text.size()), "models/m.obj"), OBJ_FreeFile);
    EXPECT_NE(obj, nullptr);
    // Surfaces from an earlier conversion are dropped first. The name set next is the one that
    // appears in the conversion's errors.
    model.PurgeModel();
    model.InitEmpty("models/m.obj");
    return model.ConvertOBJToModelSurfaces(obj.get());
  }
  // The geometry belongs to the model and goes with the next Convert, so fetch it again after each
  // one.
  const triSurface_t* Tri(int s) { return model.Surface(s)->geometry; }
};

// The third texture coordinate has t = 1 and the second has t = 0, so a flip shows up at both ends
// of the range.
const char* const triangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0.5 1\nvn 0 0 1\n";

TEST_F(OBJModelTest, CornersBecomeVertexesInReverseOrder) {
  ASSERT_TRUE(Convert(std::string(triangle) + "usemtl low\nf 1/1/1 2/2/1 3/3/1\n"));
  ASSERT_EQ(model.NumSurfaces(), 1);
  const triSurface_t* tri = Tri(0);
  ASSERT_EQ(tri->numVerts, 3);
  ASSERT_EQ(tri->numIndexes, 3);
  // corner c is written first
  EXPECT_EQ(tri->verts[0].position, kyVec3(0, 0, 1));
  EXPECT_EQ(tri->verts[2].position, kyVec3(0, 0, 0));
  // In this range 1.0 is 32767, so 0.5 gives 16383.5, cut to 16383.
  EXPECT_EQ(tri->verts[0].texCoord[0], 16383);  // 0.5 with "lowrangeuvs"
  EXPECT_EQ(tri->verts[0].texCoord[1], 0);      // t flipped: 1 - 1
  EXPECT_EQ(tri->verts[1].texCoord[1], 32767);
  // the file's normal (0, 0, 1) is (0, -1, 0) here
  EXPECT_EQ(tri->verts[0].packedNormal[1], -32767);
  EXPECT_EQ(tri->verts[0].normalSign, 0);
  EXPECT_FALSE(tri->deriveNormals);
  EXPECT_EQ(tri->verts[0].color[3], 255);
  EXPECT_EQ(tri->indexes[0], 0);

  // without texture coordinates every vertex keeps 0, and the normals are derived later
  ASSERT_TRUE(Convert("v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0.5 0.5\nf 1 2 3\n"));
  EXPECT_EQ(Tri(0)->verts[0].texCoord[0], 0);
  EXPECT_TRUE(Tri(0)->deriveNormals);
  // "v//vn" keeps its normals
  ASSERT_TRUE(Convert(std::string(triangle) + "f 1//1 2//1 3//1\n"));
  // The face names no texture coordinates, yet its normals are still taken from the file.
  EXPECT_FALSE(Tri(0)->deriveNormals);
  EXPECT_EQ(Tri(0)->verts[0].packedNormal[1], -32767);
  EXPECT_EQ(Warnings(), "");
}

TEST_F(OBJModelTest, PositionsWeldWithinTheTolerance) {
  struct Case {
    float slop;
    const char* secondCorner;
    int verts;
  } cases[] = {
      {0.01f, "v 0.005 0 0", 3}, {0.001f, "v 0.005 0 0", 4}, {0.01f, "v 0 0 0", 3},
      {0.0f, "v 0 0 0", 3},  // a zero tolerance over points flat on an axis still welds equal points
      {0.0f, "v 0.005 0 0", 4},
  };
  for (const Case& c : cases) {
    // The tolerance is read during the conversion, so it has to be set before it.
    r_slopVertex.SetFloat(c.slop);
    // two triangles sharing an edge, the second's first corner maybe a little off the first's
    ASSERT_TRUE(Convert(std::string("v 0 0 0\nv 1 0 0\nv 0 1 0\n") + c.secondCorner + "\nvt 0 0\n" +
                        "f 1/1 2/1 3/1\nf 4/1 3/1 2/1\n"));
    // All corners share one texture coordinate, so position alone decides. An offset of 0.005
    // welds within 0.01 and leaves 3 vertexes; within 0.001 the moved corner stays apart and makes
    // a fourth.
    EXPECT_EQ(Tri(0)->numVerts, c.verts) << c.slop << " " << c.secondCorner;
  }
  EXPECT_EQ(Warnings(), "");
}

// The weld's answer is the coarse box hash's: the first point within the tolerance in the eight
// boxes around a point, taken in their order, each from its newest point. Clustered points, where
// several kept points lie within the tolerance of one, check that choice against that walk.
TEST_F(OBJModelTest, WeldingPicksWhatTheBoxWalkFinds) {
  unsigned seed = 12345;
  // A small repeatable generator on wrapping unsigned arithmetic. The lowest 8 bits are thrown
  // away because they repeat after few steps in this kind of generator.
  const auto next = [&seed]() { return (seed = seed * 1103515245u + 12345u) >> 8 & 0xffff; };
  struct Case {
    const char* what;
    std::vector<kyVec3> points;
    // Limits on the number of welded points, which make sure that each set really tests what it is
    // named for.
    int minWelded, maxWelded;
  } cases[2] = {{"clustered, most points welded", {}, 3000, 4000}, {"spread, most points kept", {}, 100, 2000}};
  for (int i = 0; i < 4000; i++) {
    // Grid steps of 0.007 lie inside the tolerance of 0.01 and two steps lie outside, so a point
    // often has several candidates while its neighbours' neighbours are out of reach.
    cases[0].points.emplace_back((next() % 40) * 0.007f, (next() % 40) * 0.007f, (next() % 3) * 50.0f);
  }
  // many more kept points than the table starts with room for
  for (int i = 0; i < 4000; i++) {
    // Points 0.5 apart in x or 3 apart in z can never weld, so only those equal in both compete,
    // through small steps in y.
    cases[1].points.emplace_back((next() % 2000) * 0.5f, (next() % 4) * 0.005f, (next() % 2) * 3.0f);
  }
  const float tolerance = 0.01f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<kyVec3>& points = c.points;
    std::vector<int> remap(points.size());
    // Each entry of remap names the point that this one was welded to, or the point itself when it
    // was kept.
    ASSERT_TRUE(model.WeldVertexes(remap.data(), points.data(), static_cast<int>(points.size()), tolerance));

    float lo[3], box[3];
    for (int a = 0; a < 3; a++) {
      float mn = points[0][a], mx = points[0][a];
      for (const kyVec3& p : points) mn = std::min(mn, p[a]), mx = std::max(mx, p[a]);
      // The margin of 64 tolerances on both sides makes each of the 32 boxes at least 128 / 32 = 4
      // tolerances wide. Half a box is then at least 2 tolerances, so the two nearest boxes on
      // each axis hold every possible match.
      lo[a] = mn - 64.0f * tolerance;
      box[a] = (mx + 64.0f * tolerance - lo[a]) / 32.0f;
    }
    const auto bucket = [](const int* k) {
      // Packs three box numbers of 5 bits each: (1, 2, 3) gives (1 * 32 + 2) * 32 + 3 = 1091.
      return static_cast<int>(((unsigned(k[0]) * 32u + unsigned(k[1])) * 32u + unsigned(k[2])) & 32767u);
    };
    std::vector<std::vector<int>> buckets(32768);  // newest last
    int welded = 0;
    for (size_t i = 0; i < points.size(); i++) {
      const kyVec3& p = points[i];
      // Starting from the point's own index means that finding no match leaves it kept.
      int want = static_cast<int>(i);
      int base[3];
      // Moving back by half a box makes base and base + 1 the two nearest boxes on the axis. Near
      // the low edge the value can lie between -0.5 and 0, which the cast cuts to box 0.
      for (int a = 0; a < 3; a++) base[a] = static_cast<int>((p[a] - lo[a] - box[a] * 0.5f) * (1.0f / box[a]));
      for (int combo = 0; combo < 8 && i > 0 && want == static_cast<int>(i); combo++) {
        // The low three bits of combo choose the next box in x, y and z: combo 5 steps on in x and
        // z but not in y.
        const int key[3] = {base[0] + (combo & 1), base[1] + (combo >> 1 & 1), base[2] + (combo >> 2 & 1)};
        const std::vector<int>& chain = buckets[static_cast<size_t>(bucket(key))];
        for (auto j = chain.rbegin(); j != chain.rend(); ++j) {
          const kyVec3& q = points[static_cast<size_t>(*j)];
          // The tolerance applies to each axis on its own and includes its limit, so the reach is
          // a cube and not a sphere.
          if (std::fabs(q.x - p.x) <= tolerance && std::fabs(q.y - p.y) <= tolerance && std::fabs(q.z - p.z) <= tolerance) {
            want = *j;
            break;
          }
        }
      }
      // Only kept points are filed, each in the one box that contains it, without the half-box
      // shift. A welded point can therefore never become the target of another.
      if (want == static_cast<int>(i)) {
        int key[3];
        for (int a = 0; a < 3; a++) key[a] = static_cast<int>((p[a] - lo[a]) * (1.0f / box[a]));
        buckets[static_cast<size_t>(bucket(key))].push_back(static_cast<int>(i));
      }
      welded += want != static_cast<int>(i);
      ASSERT_EQ(remap[i], want) << "point " << i;
    }
    EXPECT_GT(welded, c.minWelded);
    EXPECT_LT(welded, c.maxWelded);
  }
}

TEST_F(OBJModelTest, MeshesMergeByMaterial) {
  struct Case {
    bool merge;
    const char* second;
    int surfaces;
  } cases[] = {
      {true, "rock", 1}, {false, "rock", 2}, {true, "apart", 2}, {true, "screen", 2},
  };
  for (const Case& c : cases) {
    r_mergeModelSurfaces.SetBool(c.merge);
    ASSERT_TRUE(Convert(std::string(triangle) + "usemtl rock\nf 1 2 3\nusemtl " + c.second + "\nf 3 2 1\nusemtl rock\nf 1 3 2\n"));
    // Without merging, the three meshes stay three surfaces. With merging, the first and third
    // join across the one between them, and the second joins too only when it is also "rock".
    EXPECT_EQ(model.NumSurfaces(), c.merge && c.surfaces == 1 ? 1 : c.merge ? 2 : 3) << c.second;
    EXPECT_STREQ(model.Surface(0)->material->GetName(), "rock");
  }
  // faces before any "usemtl" take "_default"
  r_mergeModelSurfaces.SetBool(true);
  ASSERT_TRUE(Convert(std::string(triangle) + "f 1 2 3\nusemtl rock\nf 3 2 1\n"));
  ASSERT_EQ(model.NumSurfaces(), 2);
  EXPECT_STREQ(model.Surface(0)->material->GetName(), "_default");
  Warnings();
}

TEST_F(OBJModelTest, BadIndexesAreErrorsAndLeaveTheDefaultBox) {
  // The text has 3 positions, 3 texture coordinates and 1 normal, so 9 and 7 point past the end
  // and -5 counts back to before the start.
  struct Case {
    const char* face;
    const char* error;
  } cases[] = {
      {"f 1/1/1 2/1/1 9/1/1\n", "ConvertOBJToModelSurfaces: bad vertex index in file models/m.obj"},
      {"f 1/1/1 2/7/1 3/1/1\n", "ConvertOBJToModelSurfaces: bad tex coord index in file models/m.obj"},
      {"f 1/1/1 2/1/-5 3/1/1\n", "ConvertOBJToModelSurfaces: bad normal index in file models/m.obj"},
  };
  for (const Case& c : cases) {
    try {
      Convert(std::string(triangle) + c.face);
      // Reached only when the conversion did not throw.
      ADD_FAILURE() << c.face;
    } catch (const kyException& e) {
      EXPECT_STREQ(e.GetError(), c.error);
    }
    // The exception must not leave a half-built model behind.
    EXPECT_TRUE(model.IsDefaultModel());
  }
}

TEST_F(OBJModelTest, LoadsByExtensionFinishedWithBounds) {
  // The extension is in capitals, so the loader must match it whatever its case.
  files->Write("models/tri.OBJ", std::string(triangle) + "usemtl rock\nf 1/1/1 2/2/1 3/3/1\n");
  model.InitFromFile("models/tri.OBJ");
  EXPECT_EQ(Warnings(), "");
  EXPECT_FALSE(model.IsDefaultModel());
  ASSERT_EQ(model.NumSurfaces(), 1);
  EXPECT_EQ(model.Bounds()[0], kyVec3(0, 0, 0));
  // The file's point (0, 1, 0) becomes (0, 0, 1), so the triangle extends in z and is flat in y.
  EXPECT_EQ(model.Bounds()[1], kyVec3(1, 0, 1));
  EXPECT_GT(model.Timestamp(), 0);
}

TEST_F(OBJModelTest, RefusedFilesLeaveTheDefaultBox) {
  std::string big = "vt 0 0\n";
  // 65536 / 3 + 1 = 21846 triangles with corners of their own make 65538 vertexes, just over the
  // 65536 that 16-bit indexes can address.
  const int numTris = 65536 / 3 + 1;
  // Points lie a whole unit apart in x, so that welding does not bring the count back under the
  // limit.
  for (int i = 0; i < numTris * 3; i++) big += "v " + std::to_string(i) + " 0 0\n";
  for (int i = 0; i < numTris; i++) {
    // OBJ indexes count from 1: triangle 0 uses 1, 2 and 3, and the last one ends at 65538.
    big += "f " + std::to_string(3 * i + 1) + " " + std::to_string(3 * i + 2) + " " + std::to_string(3 * i + 3) + "\n";
  }
  struct Case {
    const char* name;
    std::string text;
    const char* warning;
  } cases[] = {
      {"models/quad.obj", "v 0 0 0\nf 1 1 1 1\n", "models/quad.obj: Only triangles supported\n"},
      {"models/nan.obj", "v nan 0 0\nv 0 0 0\nv 1 1 1\nvt 0 0\nf 1 2 3\n", "model 'models/nan.obj': point 0 is not finite\n"},
      {"models/big.obj", big,
       "ConvertOBJToModelSurfaces: model 'models/big.obj' needs more than 65536 vertexes in one surface\n"},
  };
  for (const Case& c : cases) {
    files->Write(c.name, c.text);
    model.InitFromFile(c.name);
    // The specific reason comes first and the general load failure after it, with nothing else in
    // between.
    EXPECT_EQ(Warnings(), c.warning + std::string("Couldn't load model: '") + c.name + "'\n");
    EXPECT_TRUE(model.IsDefaultModel()) << c.name;
    // The single surface is the default box; nothing from the refused file is kept beside it.
    EXPECT_EQ(model.NumSurfaces(), 1) << c.name;
  }
}

}  // namespace
