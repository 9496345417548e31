// Text models, surface files, height fields and map geometry read as a model: their vertex packing,
// bounds, and the damaged and hostile files they refuse.
#include <cstring>
#include <limits>
#include <string>

#include "renderer/Material.h"
#include "renderer/model/RenderModelStatic.h"
#include "renderer/system/RenderCVars.h"
#include "renderer/trisurf/TriSurface.h"
#include "tests/framework/decls/DeclTestEnv.h"
#include "tests/renderer/model/ModelFileTestEnv.h"

namespace {

// The tests load file after file into one model object, so a load has to replace everything the
// previous one left, whether it succeeds or fails.
class TextModelTest : public kyModelFileTest {
protected:
  void SetUp() override {
    StartWith({}, "materials/text.mtr", "material _default {\n}\nmaterial rock {\n}\nmaterial textures/rock {\n}\n");
  }
  // Big-endian floats, as height fields store them.
  static std::string Heights(std::initializer_list<float> values) {
    std::string out;
    for (float v : values) {
      // Copies the bits of the float into an integer, which is allowed where reading it through a
      // cast pointer is not.
      uint32_t u;
      std::memcpy(&u, &v, 4);
      // Shifting the value, not reading its memory, puts the high byte first on any machine: 5.0
      // is 0x40A00000 and is written as 40 A0 00 00.
      for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>(u >> shift);
    }
    return out;
  }
};

// One surface with three vertexes and three indexes. A vertex is eight numbers: position, texture
// coordinate and normal.
const char* const surface =
    "1\n{ rock 3 3\n( 1 2 3 0.5 0.25 0 0 1 ) ( 5 2 3 0 0 0 0 1 ) ( 1 6 4 1 1 0.5 0 -1 )\n0 1 2\n}\n";

TEST_F(TextModelTest, VertexesPackAsReadAndTheModelIsBounded) {
  files->Write("models/t.model", surface);
  model.InitFromFile("models/t.model");
  EXPECT_EQ(Warnings(), "");
  ASSERT_FALSE(model.IsDefaultModel());
  ASSERT_EQ(model.NumSurfaces(), 1);
  const triSurface_t* tri = model.Surface(0)->geometry;
  EXPECT_STREQ(model.Surface(0)->material->GetName(), "rock");
  EXPECT_EQ(tri->verts[0].position, kyVec3(1, 2, 3));
  // Texture coordinates are stored in 4096ths: 0.5 becomes 2048 and 0.25 becomes 1024.
  EXPECT_EQ(tri->verts[0].texCoord[0], 2048);
  EXPECT_EQ(tri->verts[0].texCoord[1], 1024);
  // Of the normal's z just the sign is stored, 2 for the z of 1 here and 0 for the -1 of the third
  // vertex. The x of 0.5 is scaled by 32767 and cut off to 16383.
  EXPECT_EQ(tri->verts[0].normalSign, 2);
  EXPECT_EQ(tri->verts[2].packedNormal[0], 16383);
  EXPECT_EQ(tri->verts[2].normalSign, 0);
  // bounds of the vertexes, not of the origin
  EXPECT_EQ(model.Bounds()[0], kyVec3(1, 2, 3));
  EXPECT_EQ(model.Bounds()[1], kyVec3(5, 6, 4));
  EXPECT_EQ(tri->bounds[1], kyVec3(5, 6, 4));

  // A file that announces no surfaces is valid. It gives an empty model, not the default box, and
  // the bounds of the model loaded before must be gone.
  files->Write("models/none.model", "0\n");
  model.InitFromFile("models/none.model");
  EXPECT_FALSE(model.IsDefaultModel());
  EXPECT_EQ(model.NumSurfaces(), 0);
  EXPECT_EQ(model.Bounds()[1], kyVec3(0, 0, 0));
}

TEST_F(TextModelTest, DamagedFilesLeaveTheDefaultBox) {
  const std::string v = "( 0 0 0 0 0 0 0 1 ) ";
  // The counts are wrong in each direction, and some are far larger than the file could hold, so
  // they have to be checked before memory is taken for them. With one vertex, index 1 is already
  // out of range.
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {
      {"negative surfaces", "-1\n"},
      {"surfaces past the file", "99999\n{ rock 0 0 }\n"},
      {"negative vertexes", "1\n{ rock -3 3\n0 1 2\n}\n"},
      {"vertexes past the file", "1\n{ rock 100000 3\n" + v + "\n0 0 0\n}\n"},
      {"indexes not triangles", "1\n{ rock 1 2\n" + v + "\n0 0\n}\n"},
      {"index out of range", "1\n{ rock 1 3\n" + v + "\n0 0 1\n}\n"},
      {"negative index", "1\n{ rock 1 3\n" + v + "\n0 -1 0\n}\n"},
      {"cut short", "1\n{ rock 3 3\n" + v + v},
      {"no closing brace", "1\n{ rock 1 3\n" + v + "\n0 0 0\n"},
      {"second surface missing", "2\n{ rock 1 3\n" + v + "\n0 0 0\n}\n"},
  };
  for (const Case& c : cases) {
    files->Write("models/bad.model", c.text);
    model.InitFromFile("models/bad.model");
    EXPECT_TRUE(model.IsDefaultModel()) << c.what;
    const std::string warnings = Warnings();
    EXPECT_NE(warnings.find("models/bad.model"), std::string::npos) << c.what << ": " << warnings;
    // The model is already the default box from the case before, so the warning is what shows that
    // this load ran and failed.
    EXPECT_NE(warnings.find("Couldn't load model: 'models/bad.model'"), std::string::npos) << c.what;
  }
}

TEST_F(TextModelTest, HeightFieldsMakeOneGridWithAPreview) {
  // Four heights make a grid of two by two. The fifth value of the second file does not fit a
  // square and is left out: the bounds below end at 7, not at 100.
  for (const std::string& heights : {Heights({5, 5, 5, 7}), Heights({5, 5, 5, 7, 100})}) {
    files->Write("models/h.flt", heights);
    model.InitFromFile("models/h.flt");
    EXPECT_EQ(Warnings(), "");
    ASSERT_FALSE(model.IsDefaultModel());
    ASSERT_EQ(model.NumSurfaces(), 1);
    const triSurface_t* tri = model.Surface(0)->geometry;
    ASSERT_EQ(tri->numVerts, 4);
    ASSERT_EQ(tri->numIndexes, 6);
    // Grid points are 10 units apart and the rows run towards negative y, so the last of the four
    // stands at (10, -10) and the greatest y in the bounds is 0.
    EXPECT_EQ(tri->verts[3].position, kyVec3(10, -10, 7));
    // 4096 is 1.0: the second texture coordinate starts at 1 in the first row, and the first one
    // reaches 1 in the last column.
    EXPECT_EQ(tri->verts[0].texCoord[1], 4096);
    EXPECT_EQ(tri->verts[3].texCoord[0], 4096);
    EXPECT_EQ(model.Bounds()[1], kyVec3(10, 0, 7));
    // the preview lies under "generated/" only; the last value shades white
    const std::string tga = files->Read("generated/models/h.tga");
    // 18 bytes of header and four pixels of four bytes.
    ASSERT_GE(tga.size(), 18u + 16u);
    int white = 0, black = 0;
    for (int p = 0; p < 4; p++) {
      // The lowest height shades 0 and the highest 255, so 5, 5, 5 and 7 give three black pixels
      // and one white.
      const unsigned char g = static_cast<unsigned char>(tga[18 + 4 * p]);
      white += g == 255;
      black += g == 0;
    }
    EXPECT_EQ(white, 1);
    EXPECT_EQ(black, 3);
    EXPECT_TRUE(files->Read("models/h.tga").empty());
  }
  // equal heights shade grey 0
  files->Write("models/flat.flt", Heights({5, 5, 5, 5}));
  model.InitFromFile("models/flat.flt");
  EXPECT_FALSE(model.IsDefaultModel());
  const std::string flat = files->Read("generated/models/flat.tga");
  ASSERT_GE(flat.size(), 18u + 16u);
  EXPECT_EQ(flat[18], 0);
}

TEST_F(TextModelTest, HostileHeightFieldsAreRefused) {
  // The numbers live as long as this variable, so it may be used in the table further down.
  std::initializer_list<float> none = {0.5f, 0.5f, 0.5f, 0.5f};
  std::initializer_list<float> line = {5, 5, 0, 0};  // one row above 1: a grid of height 0
  std::string huge;
  // 257 * 257 is 66049. A grid of 256 by 256 has 65536 points, the most that 16-bit indexes can
  // address.
  for (int i = 0; i < 257 * 257; i++) huge += Heights({5});
  struct Case {
    const char* what;
    std::string bytes;
    const char* warning;
  } cases[] = {
      {"empty", "", ""},
      {"nothing above 1", Heights(none), "LoadHeightField: 'models/bad.flt' has no grid of heights above 1\n"},
      {"one row", Heights(line), "LoadHeightField: 'models/bad.flt' has no grid of heights above 1\n"},
      {"past 16-bit indexes", huge, "LoadHeightField: 'models/bad.flt' needs 66049 vertexes, more than 65536\n"},
      {"not finite", Heights({5, 5, 5, std::numeric_limits<float>::infinity()}),
       "LoadHeightField: 'models/bad.flt' holds a height that is not finite\n"},
  };
  for (const Case& c : cases) {
    files->Write("models/bad.flt", c.bytes);
    model.InitFromFile("models/bad.flt");
    EXPECT_TRUE(model.IsDefaultModel()) << c.what;
    // The warnings are compared whole, so each case gives its own message once, followed by the
    // general one. The empty file gives the general one alone.
    EXPECT_EQ(Warnings(), std::string(c.warning) + "Couldn't load model: 'models/bad.flt'\n") << c.what;
  }
}

// A "model" section of n surfaces, one triangle each; the first vertex carries colours when asked.
std::string ProcModel(const char* name, int n) {
  std::string text = std::string("model { \"") + name + "\" " + std::to_string(n) + " 0\n";
  for (int i = 0; i < n; i++) {
    // The first vertex stands at x = i, which lets the test tell the surfaces apart. The numbers
    // after the eight of position, texture coordinate and normal are the colours, given as 0 to
    // 255.
    text += "{ rock 1 3 3 0 ( " + std::to_string(i) + " 0 0 0 0 0 0 1 255 128 0 255 ) ( 1 0 0 1 0 0 0 0 0 0 0 0 )"
            " ( 0 1 0 0 1 0 0 1 0 0 0 0 ) 0 1 2 }\n";
  }
  return text + "}\n";
}

TEST_F(TextModelTest, MapGeometryFilesReadEveryModelSection) {
  // The identifier is accepted in capitals. The sections between and after the models are passed
  // over, and the surfaces of both models go into one list, three and two.
  files->Write("maps/two.proc", "MAPPROCFILE010\n" + ProcModel("_area0", 3) + "interAreaPortals { 1 2 ( 0 0 0 ) }\n" +
                                   ProcModel("_area1", 2) + "nodes { ( 0 0 1 0 ) -1 -2 }\n");
  model.InitFromFile("maps/two.proc");
  EXPECT_EQ(Warnings(), "");
  ASSERT_FALSE(model.IsDefaultModel());
  ASSERT_EQ(model.NumSurfaces(), 5);
  // The x values start again at 0 with the second section, so they also prove the order in which
  // the surfaces were added.
  const float firstX[5] = {0, 1, 2, 0, 1};
  for (int s = 0; s < 5; s++) EXPECT_EQ(model.Surface(s)->geometry->verts[0].position.x, firstX[s]) << s;
  const kyDrawVert& v = model.Surface(0)->geometry->verts[0];
  EXPECT_EQ(v.color[0], 255);
  EXPECT_EQ(v.color[1], 128);
  EXPECT_EQ(v.color[2], 0);
  EXPECT_EQ(v.normalSign, 2);
  // The second vertex has a normal of all zeros, and a z of 0 is stored like a negative one.
  EXPECT_EQ(model.Surface(0)->geometry->verts[1].normalSign, 0);

  // The later cases damage the node that can follow a surface's indexes: one takes 6 indexes where
  // there are 3, the other names child 4 where there is one node.
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {
      {"another identifier", "mapProcFile003\n" + ProcModel("_area0", 1)},
      {"a bad section keyword", "mapProcFile010\nmaterials { }\n" + ProcModel("_area0", 1)},
      {"negative surfaces", "mapProcFile010\nmodel { \"m\" -1 0 }\n"},
      {"surfaces past the file", "mapProcFile010\nmodel { \"m\" 100000 0 }\n"},
      {"vertexes past the file", "mapProcFile010\nmodel { \"m\" 1 0 { rock 0 9999 3 0 ( 0 0 0 0 0 0 0 1 ) 0 0 0 } }\n"},
      {"index out of range", "mapProcFile010\nmodel { \"m\" 1 0 { rock 0 1 3 0 ( 0 0 0 0 0 0 0 1 ) 0 0 1 } }\n"},
      {"node past the indexes",
       "mapProcFile010\nmodel { \"m\" 1 0 { rock 0 1 3 1 ( 0 0 0 0 0 0 0 1 ) 0 0 0 ( 0 0 0 1 1 1 ) 0 6 -1 -1 } }\n"},
      {"node child out of range",
       "mapProcFile010\nmodel { \"m\" 1 0 { rock 0 1 3 1 ( 0 0 0 0 0 0 0 1 ) 0 0 0 ( 0 0 0 1 1 1 ) 0 3 4 -1 } }\n"},
  };
  for (const Case& c : cases) {
    files->Write("maps/bad.proc", c.text);
    model.InitFromFile("maps/bad.proc");
    EXPECT_TRUE(model.IsDefaultModel()) << c.what;
    const std::string warnings = Warnings();
    EXPECT_NE(warnings.find("Couldn't load model: 'maps/bad.proc'"), std::string::npos) << c.what << ": " << warnings;
  }
}

TEST_F(TextModelTest, SurfaceFilesKeepTheirVertexesAsWritten) {
  // Here a vertex has five groups: position, normal, tangent with a sign as its fourth number,
  // texture coordinate and colour from 0 to 1.
  files->Write("models/s.surface",
               "1 \"textures/rock\" 3 3\n"
               "( 1 2 3 ) ( 0 0 1 ) ( 1 0 0 -1 ) ( 0.5 0.25 ) ( 1 1 1 1 )\n"
               "( 4 2 3 ) ( 0 0 1 ) ( 1 0 0 1 ) ( 0 0 ) ( 1.5 -0.2 0.5 1 )\n"
               "( 1 5 3 ) ( 0 0 1 ) ( 1 0 0 1 ) ( 9 0 ) ( 0 0 0 1 )\n"
               "0 1 2\n");
  model.InitFromFile("models/s.surface");
  EXPECT_EQ(Warnings(), "");
  ASSERT_FALSE(model.IsDefaultModel());
  ASSERT_EQ(model.NumSurfaces(), 1);
  EXPECT_STREQ(model.Surface(0)->material->GetName(), "textures/rock");
  const triSurface_t* tri = model.Surface(0)->geometry;
  const kyDrawVert& v = tri->verts[0];
  EXPECT_EQ(v.position, kyVec3(1, 2, 3));
  EXPECT_EQ(v.packedNormal[0], 0);
  EXPECT_EQ(v.normalSign, 2);
  // A tangent x of 1 is stored as 32767. The tangent's z is 0 and the fourth number is -1, and
  // both are stored as sign 0.
  EXPECT_EQ(v.packedTangent[0], 32767);
  EXPECT_EQ(v.tangentSign, 0);
  EXPECT_EQ(v.bitangentSign, 0);
  EXPECT_EQ(v.texCoord[0], 2048);
  EXPECT_EQ(v.texCoord[1], 1024);
  EXPECT_EQ(v.color[0], 255);
  // Colours are held to 0..1 before they are scaled, so 1.5 gives 255, -0.2 gives 0 and 0.5 gives
  // 127. Without the limit the bytes would wrap.
  EXPECT_EQ(tri->verts[1].color[0], 255);
  EXPECT_EQ(tri->verts[1].color[1], 0);
  EXPECT_EQ(tri->verts[1].color[2], 127);
  // 9 * 4096 is 36864, more than a signed 16-bit number can hold.
  EXPECT_EQ(tri->verts[2].texCoord[0], 32767);  // past the 4.12 range it saturates
  EXPECT_EQ(model.Bounds()[0], kyVec3(1, 2, 3));
  EXPECT_EQ(model.Bounds()[1], kyVec3(4, 5, 3));

  const std::string v1 = "( 0 0 0 ) ( 0 0 1 ) ( 1 0 0 1 ) ( 0 0 ) ( 1 1 1 1 ) ";
  // The last case leaves out the bracket before the colour. Its run of zeros keeps the file long
  // enough for the announced counts, so the vertex itself has to be found wrong.
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {
      {"surfaces past the file", "1000 m 1 3 " + v1 + "0 0 0"},
      {"negative vertexes", "1 m -1 3 0 0 0"},
      {"vertexes past the file", "1 m 50 3 " + v1 + "0 0 0"},
      {"index out of range", "1 m 1 3 " + v1 + "0 0 1"},
      {"cut short", "1 m 1 3 " + v1 + "0 0"},
      {"bad vertex", "1 m 1 3 ( 0 0 0 ) ( 0 0 1 ) ( 1 0 0 1 ) ( 0 0 ) 1 1 1 1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0"},
  };
  for (const Case& c : cases) {
    files->Write("models/bad.surface", c.text);
    model.InitFromFile("models/bad.surface");
    EXPECT_TRUE(model.IsDefaultModel()) << c.what;
    const std::string warnings = Warnings();
    // The message has to come from the loader of surface files and name the file, not just say
    // that a load failed.
    EXPECT_NE(warnings.find("LoadSurfaceFile: 'models/bad.surface'"), std::string::npos) << c.what << ": " << warnings;
  }
  // As with the text models, no surfaces is a valid file and gives an empty model without a
  // warning.
  files->Write("models/none.surface", "0\n");
  model.InitFromFile("models/none.surface");
  EXPECT_EQ(Warnings(), "");
  EXPECT_FALSE(model.IsDefaultModel());
  EXPECT_EQ(model.NumSurfaces(), 0);
}

}  // namespace
