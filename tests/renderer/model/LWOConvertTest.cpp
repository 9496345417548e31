// LightWave objects converted into model surfaces: axes, texture coordinates and colours from the
// vertex maps, polygons that are not triangles, the texture tolerance and the reduced converter.
#include <memory>
#include <string>

#include "corelib/host/CVar.h"
#include "renderer/Material.h"
#include "renderer/model/RenderModelStatic.h"
#include "renderer/model/lwo/LWOModel.h"
#include "renderer/trisurf/TriSurface.h"
#include "tests/renderer/model/LWOSamples.h"
#include "tests/renderer/model/ModelFileTestEnv.h"

extern kyCVar r_slopTexCoord;

namespace {

class LWOConvertTest : public kyModelFileTest {
protected:
  void SetUp() override {
    // Only moss carries a tolerance factor, so a test picks the full or the halved tolerance by
    // naming its surface rock or moss.
    StartWith({&r_slopTexCoord}, "materials/lwo.mtr",
              "material _default {\n}\nmaterial rock {\n}\nmaterial moss {\nslopTexCoordMod 0.5\n}\n");
  }
  // Reads and converts without finishing, so the conversion's own output is seen.
  bool Convert(const std::string& bytes) {
    files->Write("models/m.lwo", bytes);
    // The pointer releases the read object when Convert returns, so nothing in the model may be
    // looked up through it afterwards.
    std::unique_ptr<lwoModel_t, void (*)(lwoModel_t*)> lwo(lwGetObject("models/m.lwo", 0.0f, nullptr, nullptr),
                                                            lwReleaseObject);
    EXPECT_NE(lwo, nullptr);
    // Tests call Convert several times on the one model. Purging first keeps surfaces of the
    // previous call from being taken for new ones, as the tests look at surface 0.
    model.PurgeModel();
    model.InitEmpty("models/m.lwo");
    // EXPECT_NE does not leave the function, so a failed read is stopped here and gives false
    // instead of passing null to the converter.
    return lwo && model.ConvertLWOToModelSurfaces(lwo.get());
  }
  // Fetch the surface again after each Convert, because the purge there drops the geometry of the
  // one before.
  const triSurface_t* Tri(int s) { return model.Surface(s)->geometry; }
};

// The points are in the file's axes. Conversion swaps y and z, so point 0 at (1, 2, 3) is expected
// at (1, 3, 2) in the model.
lwoSample_t Triangle() {
  lwoSample_t s;
  s.points = {{1, 2, 3}, {4, 0, 0}, {0, 0, 4}};
  s.polygons = {{0, 1, 2}};
  return s;
}

TEST_F(LWOConvertTest, AxesTextureCoordinatesAndPolygons) {
  ASSERT_TRUE(Convert(LWO2Bytes(Triangle())));
  ASSERT_EQ(model.NumSurfaces(), 1);
  EXPECT_STREQ(model.Surface(0)->material->GetName(), "rock");
  const triSurface_t* tri = Tri(0);
  ASSERT_EQ(tri->numVerts, 3);
  EXPECT_EQ(tri->verts[tri->indexes[0]].position, kyVec3(1, 3, 2));
  // Packed coordinates count 4096 to the unit. The v axis is turned over, so a v of 0 in the file
  // becomes 1 - 0 = 1, also 4096.
  EXPECT_EQ(tri->verts[tri->indexes[1]].texCoord[0], 4096);  // u 1 of point 1
  EXPECT_EQ(tri->verts[tri->indexes[1]].texCoord[1], 4096);  // v 0 flipped
  EXPECT_EQ(tri->verts[0].color[0], 255);                     // the surface colour
  EXPECT_EQ(tri->surfaceFlags & 0x20, 0x20);
  EXPECT_FALSE(tri->deriveNormals);
  EXPECT_EQ(Warnings(), "");

  // without texture coordinates: one warning, every coordinate (0, 0)
  lwoSample_t plain = Triangle();
  plain.texCoords = false;
  ASSERT_TRUE(Convert(LWO2Bytes(plain)));
  for (int v = 0; v < Tri(0)->numVerts; v++) {
    EXPECT_EQ(Tri(0)->verts[v].texCoord[0], 0);
    EXPECT_EQ(Tri(0)->verts[v].texCoord[1], 0);
  }
  // The whole warning text is compared, so a warning repeated for each of the three vertices would
  // fail here.
  EXPECT_EQ(Warnings(), "ConvertLWOToModelSurfaces: model 'models/m.lwo' has bad or missing uv data\n");

  // a quad is skipped, the triangle kept
  lwoSample_t quad = Triangle();
  quad.points.push_back({4, 0, 4});
  // The four-cornered polygon follows the good triangle in the same surface, so the 3 indexes
  // below show that only the quad was left out.
  quad.polygons.push_back({0, 1, 3, 2});
  ASSERT_TRUE(Convert(LWO2Bytes(quad)));
  EXPECT_EQ(Tri(0)->numIndexes, 3);
  EXPECT_EQ(Warnings(),
            "ConvertLWOToModelSurfaces: model models/m.lwo has too many verts for a poly! Make sure you triplet it down\n");

  // nothing to convert
  lwoSample_t empty;
  empty.texCoords = false;
  EXPECT_FALSE(Convert(LWO2Bytes(empty)));
  EXPECT_EQ(Warnings(), "ConvertLWOToModelSurfaces: model 'models/m.lwo' has bad or missing vertex data\n");
}

TEST_F(LWOConvertTest, VertexMapsGiveColoursAndCoordinates) {
  // a per-polygon colour on the shared point 0 splits it; a per-polygon coordinate overrides the point's
  lwoSample_t s = Triangle();
  s.points.push_back({0, 4, 0});
  s.polygons.push_back({0, 2, 3});
  kyIffWriter maps;
  // A VMAD entry is a point index, a polygon index and then the values, so this one colours point
  // 0 in polygon 1 only. Its alpha 0.5 becomes 127, as 0.5 * 255 = 127.5 loses its fraction.
  maps.Chunk("VMAD").ID("RGBA").U2(4).S0("paint").VX(0).VX(1).F4s({1, 0, 0, 0.5f}).End();
  maps.Chunk("VMAD").ID("TXUV").U2(2).S0("uv").VX(2).VX(1).F4s({0.5f, 0.5f}).End();
  ASSERT_TRUE(Convert(LWO2Bytes(s, maps.Bytes())));
  const triSurface_t* tri = Tri(0);
  ASSERT_EQ(tri->numIndexes, 6);
  EXPECT_EQ(tri->numVerts, 6);  // polygon 1 shares no corner: its point 0 is red, its point 2 has its own coordinate
  const kyDrawVert& red = tri->verts[tri->indexes[3]];
  EXPECT_EQ(red.position, kyVec3(1, 3, 2));
  EXPECT_EQ(red.color[0], 255);
  EXPECT_EQ(red.color[1], 0);
  EXPECT_EQ(red.color[3], 127);
  EXPECT_EQ(tri->verts[tri->indexes[0]].color[1], 255);
  // Indexes 4 and 2 are both point 2, first in polygon 1 with its own u of 0.5 (2048), then in
  // polygon 0, which still has the u of 0 from the point's map.
  EXPECT_EQ(tri->verts[tri->indexes[4]].texCoord[0], 2048);
  EXPECT_EQ(tri->verts[tri->indexes[2]].texCoord[0], 0);
  EXPECT_EQ(Warnings(), "");
}

TEST_F(LWOConvertTest, SlopTexCoordModNarrowsTheWholeModel) {
  // two coordinates 0.0006 apart weld at 0.001 and stay apart at half of it
  for (const char* surface : {"rock", "moss"}) {
    lwoSample_t s;
    s.surface = surface;
    s.texCoords = false;
    s.points = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    // Both triangles use the same three points, so only the differing u of point 0 can keep a
    // fourth vertex.
    s.polygons = {{0, 1, 2}, {0, 1, 2}};
    kyIffWriter uv;
    uv.Chunk("VMAD").ID("TXUV").U2(2).S0("uv").VX(0).VX(0).F4s({0.25f, 0}).VX(0).VX(1).F4s({0.2506f, 0}).End();
    r_slopTexCoord.SetFloat(0.001f);
    ASSERT_TRUE(Convert(LWO2Bytes(s, uv.Bytes())));
    // For rock the difference 0.0006 is under 0.001 and point 0 welds, giving 3 vertices. For moss
    // the tolerance is 0.001 * 0.5 = 0.0005, so point 0 stays double, giving 4.
    EXPECT_EQ(Tri(0)->numVerts, std::string(surface) == "rock" ? 3 : 4) << surface;
  }
}

TEST_F(LWOConvertTest, ReducedConverterForFastLoads) {
  lwoSample_t s = Triangle();
  s.points.push_back({9, 9, 9});  // used by no polygon
  files->Write("models/fast.lwo", LWO2Bytes(s));
  model.InitFromFileFast("models/fast.lwo");
  EXPECT_NE(Printed().find("Using reduced memory converter for models/fast.lwo.\n"), std::string::npos);
  // The reduced converter names the unused point but keeps it as a vertex. Vertices therefore
  // match the file's points one to one, which the checks of vertex 3 and of index 1 rely on.
  EXPECT_EQ(Warnings(), "ConvertLWOToModelSurfacesFast: model models/fast.lwo has unused vertex 3\n");
  ASSERT_EQ(model.NumSurfaces(), 1);
  // The sample names the surface rock, yet the reduced converter gives the default material and,
  // below, zero texture coordinates. The axes are still swapped.
  EXPECT_STREQ(model.Surface(0)->material->GetName(), "_default");
  const triSurface_t* tri = Tri(0);
  ASSERT_EQ(tri->numVerts, 4);
  EXPECT_EQ(tri->verts[3].position, kyVec3(9, 9, 9));
  EXPECT_EQ(tri->verts[0].position, kyVec3(1, 3, 2));
  EXPECT_EQ(tri->verts[0].texCoord[0], 0);
  EXPECT_EQ(tri->indexes[1], 1);
  EXPECT_FALSE(model.IsDefaultModel());
}

TEST_F(LWOConvertTest, LoadsByExtensionAndMalformedFilesLeaveTheDefaultBox) {
  files->Write("models/cube.LWO", LWO2Bytes(LWOCube()));
  model.InitFromFile("models/cube.LWO");
  EXPECT_EQ(Warnings(), "");
  EXPECT_FALSE(model.IsDefaultModel());
  // Six faces of two triangles each, three indexes a triangle: 6 * 2 * 3 = 36.
  EXPECT_EQ(model.Surface(0)->geometry->numIndexes, 36);
  EXPECT_EQ(model.Bounds()[1], kyVec3(1, 1, 1));

  std::string cut = LWO2Bytes(LWOCube());
  // The sizes in the headers still describe the full file, so the last chunk now claims more bytes
  // than are left.
  cut.resize(cut.size() - 30);
  files->Write("models/cut.lwo", cut);
  model.InitFromFile("models/cut.lwo");
  EXPECT_TRUE(model.IsDefaultModel());
  const std::string warnings = Warnings();
  // rfind with position 0 matches only at the start of the text. The byte offset that follows is
  // left open, so changes to the sample do not break the check.
  EXPECT_EQ(warnings.rfind("LightWave model 'models/cut.lwo' is malformed: chunk 'SURF' at byte ", 0), 0u) << warnings;
  EXPECT_NE(warnings.find("Couldn't load model: 'models/cut.lwo'\n"), std::string::npos);
}

}  // namespace
