// What a static model reports about itself (validation, printing, listing, texel density and
// texture usage) and its whole-model record in render demos, written and read back.
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "corelib/Lib.h"
#include "framework/demo/DemoFile.h"
#include "renderer/Image.h"
#include "renderer/Material.h"
#include "renderer/model/ModelPacking.h"
#include "renderer/model/RenderModelStatic.h"
#include "renderer/trisurf/TriSurfTangents.h"
#include "renderer/world/RenderDemo.h"
#include "tests/renderer/model/ModelFileTestEnv.h"
#include "tests/support/TestMaterial.h"

namespace {

// Corner numbers are built from bits: bit 0 chooses the side in x, bit 1 in y and bit 2 in z. Two
// faces that share an edge run along it in opposite directions, which a closed surface needs.
static const int cubeQuads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};

// A cube of side 16 as OBJ text, all faces wound one way; dropping the last triangle opens it.
std::string CubeOBJ(const char* material, bool open = false) {
  std::string out = "usemtl " + std::string(material) + "\n";
  for (int i = 0; i < 8; i++) {
    // The bits of i pick the signs: corner 5 is binary 101 and becomes 8 -8 8.
    out += std::string("v ") + (i & 1 ? "8" : "-8") + (i & 2 ? " 8" : " -8") + (i & 4 ? " 8\n" : " -8\n");
  }
  for (int f = 0; f < (open ? 11 : 12); f++) {
    const int* q = cubeQuads[f / 2];
    // Every quad gives two triangles that share its first corner: even f takes corners 0, 1, 2 and
    // odd f takes 0, 2, 3.
    const int c[3] = {q[0], q[f % 2 ? 2 : 1], q[f % 2 ? 3 : 2]};
    // OBJ files count vertexes from 1.
    out += "f " + std::to_string(c[0] + 1) + " " + std::to_string(c[1] + 1) + " " + std::to_string(c[2] + 1) + "\n";
  }
  return out;
}

// The same cube as ".model" text, whose surfaces load unfinished.
std::string CubeText(const char* material) {
  std::string out = "1\n{ " + std::string(material) + " 8 36\n";
  for (int i = 0; i < 8; i++) {
    out += std::string("( ") + (i & 1 ? "8" : "-8") + (i & 2 ? " 8" : " -8") + (i & 4 ? " 8" : " -8") + " 0 0 0 0 1 ) ";
  }
  out += "\n";
  for (const auto& q : cubeQuads) {
    // The same split of a quad into two triangles as in CubeOBJ, but with indexes counted from 0.
    for (int k : {0, 1, 2, 0, 2, 3}) out += std::to_string(q[k]) + " ";
  }
  return out + "\n}\n";
}

// A static model whose reported memory and x bounds a test can set, so that the listing's rounding
// and its marks can be checked without building models of that size.
class ReportModel : public kyRenderModelStatic {
public:
  // Zero is a valid value to report, so only a negative one falls back to the real size.
  int32_t Memory() const override { return memory >= 0 ? memory : kyRenderModelStatic::Memory(); }
  void SetBoundsX(float minX, float maxX) {
    bounds[0].x = minX;
    bounds[1].x = maxX;
  }
  int32_t memory = -1;
};

// A material of one stage that shows one image, for the image reports.
struct StagedMaterial : kyTestMaterial {
  // The image is borrowed and must outlive the material.
  StagedMaterial(const char* name, kyImage* stageImage) : kyTestMaterial(name), image(stageImage) {}
  int GetNumStages() const override { return 1; }
  int GetNumStageImages(int) const override { return 1; }
  kyImage* GetStageImage(int, int) const override { return image; }
  kyImage* image;
};

// Most tests write a file, load it and compare printed text, while the demo tests go through the
// stream's bytes. Int, Float and NewString build those bytes independently of the writer, so that
// its output can be compared with them. ReadDemo takes the other direction.
class ModelReportsTest : public kyModelFileTest {
protected:
  void SetUp() override {
    StartWith({}, "materials/reports.mtr",
              "material _default {\n}\nmaterial rock {\nforceShadows\n}\nmaterial quiet {\nnoShadows\n}\n"
              "material back {\n}\nmaterial withback {\nbackSide back\n}\n");
    // the demo stream opens its files through the library's file system
    savedLibraryFiles = kyLib::fileSystem;
    kyLib::fileSystem = fileSystem;
    // Printed() hands over the collected output and clears it. Calling it here drops whatever the
    // setup printed, so tests can compare whole texts.
    Printed();
  }
  void TearDown() override {
    kyLib::fileSystem = savedLibraryFiles;
    report.PurgeModel();
    kyModelFileTest::TearDown();
  }
  // The demo stream's plain values, as an uncompressed demo file holds them.
  static void Int(std::string& out, int32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); }
  static void Float(std::string& out, float v) { out.append(reinterpret_cast<const char*>(&v), 4); }
  static void NewString(std::string& out, const std::string& text) {
    // The -1 says that a new string follows, with its length and then its characters without a
    // closing zero.
    Int(out, -1);
    Int(out, static_cast<int32_t>(text.size()));
    out += text;
  }
  // Reads one model record from the demo file, past its channel and command numbers.
  void ReadDemo(const char* demoName) {
    kyDemoFile in;
    ASSERT_TRUE(in.OpenForReading(demoName));
    int channel = 0, command = 0;
    // Both numbers must be consumed first, because ReadFromDemoFile starts at the model's name.
    ASSERT_TRUE(in.ReadInt(channel) && in.ReadInt(command));
    ASSERT_EQ(channel, DEMO_RENDER);
    ASSERT_EQ(command, DC_DEFINE_MODEL);
    report.ReadFromDemoFile(&in);
  }
  ReportModel report;
  kyFileSystem* savedLibraryFiles = nullptr;
};

TEST_F(ModelReportsTest, ValidationFindsOpenShadowCastingSurfaces) {
  files->Write("models/cube.obj", CubeOBJ("rock"));
  model.InitFromFile("models/cube.obj");
  ASSERT_FALSE(model.IsDefaultModel());
  EXPECT_TRUE(model.Validate());
  EXPECT_EQ(Warnings(), "");
  EXPECT_EQ(Printed(), "");

  // Leaving out one triangle opens its three edges.
  files->Write("models/open.obj", CubeOBJ("rock", true));
  model.InitFromFile("models/open.obj");
  EXPECT_FALSE(model.Validate());
  EXPECT_EQ(Warnings(), "Shadow casting surface(rock) has open edges\n");
  const std::string printed = Printed();
  // Only the end of the output is compared with this text, so lines printed before the report do
  // not matter.
  const std::string report = "--------------------------------------------\n'models/open.obj' failed validation\n\n";
  ASSERT_GE(printed.size(), report.size());
  EXPECT_EQ(printed.substr(printed.size() - report.size()), report);

  // The same open cube passes with a material that casts no shadows, since open edges count only
  // for shadow casters.
  files->Write("models/quiet.obj", CubeOBJ("quiet", true));
  model.InitFromFile("models/quiet.obj");
  EXPECT_TRUE(model.Validate());
  EXPECT_EQ(Warnings(), "");
}

TEST_F(ModelReportsTest, PrintAndListDescribeTheSurfaces) {
  files->Write("models/cube.obj", CubeOBJ("rock"));
  model.InitFromFile("models/cube.obj");
  Printed();
  model.Print();
  EXPECT_EQ(Printed(),
            "models/cube.obj\nStatic model.\nbounds: (-8.000000 -8.000000 -8.000000) to (8.000000 8.000000 8.000000)\n"
            "    verts  tris material\n 0:     8    12 rock shadows (smoothed)\n");

  // The size is asked of the model, so the expected line does not depend on how large its
  // structures are.
  const int kilobytes = model.Memory() / 1024;
  char expected[256];
  snprintf(expected, sizeof(expected), "C%4ik %3i %4i %4i %4i %4i %4i %4i %4i %s\n", kilobytes, 1, 8, 12, 0, 0, 1, 8,
           12, "models/cube.obj");
  // The leading C marks a model whose surface is known to be closed. The flag chooses between the
  // plain line here and the quoted, comma-separated form below.
  model.List(false);
  EXPECT_EQ(Printed(), expected);
  snprintf(expected, sizeof(expected),
           "\"C\",\"%4ik\",\"%3i\",\"%4i\",\"%4i\",\"%4i\",\"%4i\",\"%4i\",\"%4i\",\"%4i\",\"%s\"\n", kilobytes, 1, 8, 12,
           0, 0, 1, 8, 12, "models/cube.obj");
  model.List(true);
  EXPECT_EQ(Printed(), expected);
}

TEST_F(ModelReportsTest, ListMarksAndKilobytes) {
  files->Write("models/cube.model", CubeText("quiet"));
  // Kilobytes are cut, not rounded: 1023 bytes show as 0k and 2047 as 1k. Bounds with equal ends
  // count as empty, and a span of 200 001 units counts as huge.
  struct Case {
    const char* what;
    int memory;
    float minX, maxX;
    const char* expectPrefix;
    const char* expectEnd;
  } cases[] = {
      {"1023 bytes", 1023, -8, 8, "    0k", "models/cube.model\n"},
      {"2047 bytes", 2047, -8, 8, "    1k", "models/cube.model\n"},
      {"flat on x", 1024, 5, 5, "    1k", "models/cube.model (EMPTY BOUNDS)\n"},
      {"huge", 0, -100000, 100001, "    0k", "models/cube.model (HUGE BOUNDS)\n"},
  };
  for (const Case& c : cases) {
    // Loading comes first because it computes the real bounds, which SetBoundsX then overwrites.
    report.InitFromFile("models/cube.model");
    report.memory = c.memory;
    report.SetBoundsX(c.minX, c.maxX);
    Printed();
    report.List(false);
    const std::string line = Printed();
    // a text model's surfaces are not finished, so not known closed: the first column is blank
    EXPECT_EQ(line.substr(0, 6), c.expectPrefix) << c.what;
    EXPECT_EQ(line.substr(line.size() - strlen(c.expectEnd)), c.expectEnd) << c.what;
  }
  report.MakeDefaultModel();
  // A defaulted model gets a mark in the listing as well, here in the quoted form.
  report.List(true);
  const std::string line = Printed();
  EXPECT_NE(line.find(",\"(DEFAULTED)\"\n"), std::string::npos) << line;
}

TEST_F(ModelReportsTest, ImageReportsSumEachImage) {
  kyImage image;
  image.imgName = "textures/rock";
  image.uploadWidth = 3;
  image.uploadHeight = 4;
  StagedMaterial staged("staged", &image);
  staged.coverage = MC_TRANSLUCENT;
  report.InitEmpty("models/two");
  // two right triangles of area 2 each; texture area 1/2 each, so density 0.5
  for (int s = 0; s < 2; s++) {
    triSurface_t* tri = R_AddModelSurface(&report, 0, &staged, 3, 3);
    const float p[3][3] = {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}, st[3][2] = {{0, 0}, {1, 0}, {0, 1}}, n[3] = {0, 0, 1};
    for (int i = 0; i < 3; i++) {
      // Texture coordinates are stored in units of 1/4096. The edges are 2 units long in space and
      // 1 in the texture, so the density is sqrt(0.5 / 2) = 0.5.
      R_PackModelVertex(tri->verts[i], p[i], st[i], 4096.0f, n);
      tri->indexes[i] = static_cast<uint16_t>(i);
    }
  }
  modelTextureUsage_t usage;
  report.ListTextureUsage(0, &usage);
  EXPECT_EQ(Printed(), "Model: models/two\n   Material: staged\n      0 textures/rock\n   Material: staged\n"
                       "      0 textures/rock\n");
  // Both surfaces show the same image, so they share one record, and its uses, triangles and area
  // (2 + 2) add up.
  ASSERT_EQ(usage.records.Num(), 1);
  EXPECT_EQ(usage.records[0].image, &image);
  EXPECT_EQ(usage.records[0].uses, 2);
  EXPECT_EQ(usage.records[0].triangles, 2);
  EXPECT_FLOAT_EQ(usage.records[0].area, 4.0f);
  EXPECT_TRUE(usage.records[0].translucent);

  // The density is printed once per surface and is not merged by image as the usage is.
  report.PrintTexelDensity();
  // 0.5 x the image's diagonal of 5
  EXPECT_EQ(Printed(), "models/two textures/rock 2.50\nmodels/two textures/rock 2.50\n");
  // The surfaces refer to the local material, so they go before it does; the report model itself
  // lives on in the fixture.
  report.PurgeModel();
}

TEST_F(ModelReportsTest, DemoRecordIsByteExactAndReadsBack) {
  report.InitEmpty("models/run");
  // This material names a back side, which lets the test see whether reading makes the back
  // surface again.
  triSurface_t* tri = R_AddModelSurface(&report, 0, R_FindMaterial("withback", false), 3, 3);
  const float p[3][3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, st[3][2] = {{1, 0.5f}, {0, 0}, {0.25f, 1}};
  const float down[3] = {0, 0, -1};
  for (int i = 0; i < 3; i++) {
    R_PackModelVertex(tri->verts[i], p[i], st[i], 4096.0f, down);
    tri->verts[i].packedTangent[0] = 32767;
    tri->verts[i].tangentSign = 0;
    tri->verts[i].bitangentSign = 2;
    // Every colour byte of the three vertexes differs, so a swapped channel or vertex would show.
    for (int c = 0; c < 4; c++) tri->verts[i].color[c] = static_cast<uint8_t>(10 * i + c);
    // The reversed order, 2 1 0, shows that indexes are written as they stand.
    tri->indexes[i] = static_cast<uint16_t>(2 - i);
  }
  {
    // The block ends the writer's life before the file is read.
    kyDemoFile out;
    ASSERT_TRUE(out.OpenForWriting("demos/model.demo"));
    report.WriteToDemoFile(&out);
    out.Close();
  }
  std::string expected;
  Int(expected, DEMO_RENDER);
  Int(expected, DC_DEFINE_MODEL);
  NewString(expected, "models/run");
  Int(expected, 1);
  NewString(expected, "withback");
  Int(expected, 3);
  for (int i : {2, 1, 0}) Int(expected, i);
  Int(expected, 3);
  for (int i = 0; i < 3; i++) {
    const kyDrawVert& v = tri->verts[i];
    // The record holds unpacked directions, so the expected values come from the packed vertex and
    // carry its rounding.
    const kyVec3 n = R_UnpackNormal(v), t = R_UnpackTangent(v);
    // Fourteen floats a vertex: position, texture coordinates, two zeros, normal, tangent and the
    // bitangent's sign, where the stored 2 goes out as 1.0. With four colour bytes and four zero
    // bytes that makes 64 bytes.
    for (float f : {p[i][0], p[i][1], p[i][2], st[i][0], st[i][1], 0.0f, 0.0f, n.x, n.y, n.z, t.x, t.y, t.z, 1.0f}) {
      Float(expected, f);
    }
    for (int c = 0; c < 4; c++) expected += static_cast<char>(10 * i + c);
    expected += std::string(4, '\0');
  }
  Int(expected, DEMO_END);
  EXPECT_EQ(files->Read("demos/model.demo"), expected);

  ReadDemo("demos/model.demo");
  EXPECT_EQ(Warnings(), "");
  EXPECT_FALSE(report.IsDefaultModel());
  EXPECT_STREQ(report.Name(), "models/run");
  // the back side is made again on reading, as a surface of its own
  ASSERT_EQ(report.NumSurfaces(), 2);
  EXPECT_STREQ(report.Surface(1)->material->GetName(), "back");
  const triSurface_t* read = report.Surface(0)->geometry;
  ASSERT_EQ(read->numVerts, 3);
  // Reading may put the vertexes in another order, so the one with s = 1, stored as 4096, is
  // searched for instead of expected first.
  bool sawFullS = false;
  for (int i = 0; i < read->numVerts; i++) {
    const kyDrawVert& v = read->verts[i];
    sawFullS = sawFullS || v.texCoord[0] == 4096;
    EXPECT_EQ(v.packedNormal[0], 0);
    EXPECT_EQ(v.packedNormal[1], 0);
    EXPECT_EQ(v.normalSign, 0);
  }
  EXPECT_TRUE(sawFullS);
  // The record carries no bounds, so they are computed again from the vertexes read.
  EXPECT_EQ(report.Bounds()[1], kyVec3(7, 8, 9));
}

TEST_F(ModelReportsTest, HostileDemoRecordsLeaveTheDefaultBox) {
  // The same 64 bytes a vertex as in the byte-exact test, with only x left open so that a case can
  // put a bad number there.
  const auto vertex = [](std::string& out, float x) {
    for (float f : {x, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f}) Float(out, f);
    out += std::string(8, '\0');
  };
  const auto record = [&](int surfaces, int numIndexes, std::initializer_list<int> indexes, int numVerts, float x) {
    std::string out;
    Int(out, DEMO_RENDER);
    Int(out, DC_DEFINE_MODEL);
    NewString(out, "models/bad");
    Int(out, surfaces);
    // A record without a positive surface count ends here, as no surface data could follow it.
    if (surfaces <= 0) return out;
    NewString(out, "rock");
    Int(out, numIndexes);
    for (int i : indexes) Int(out, i);
    Int(out, numVerts);
    // At most three vertexes are written whatever the count says, so the case that claims 70 000
    // stays a small file. Its count is already beyond what 16-bit indexes can name.
    for (int i = 0; i < numVerts && i < 3; i++) vertex(out, x);
    return out;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"negative surfaces", record(-1, 0, {}, 0, 0)},
      {"huge surfaces", record(1 << 30, 0, {}, 0, 0)},
      {"negative indexes", record(1, -3, {}, 0, 0)},
      {"indexes not triangles", record(1, 2, {0, 0}, 1, 0)},
      {"index past the vertexes", record(1, 3, {0, 1, 3}, 3, 0)},
      {"negative index", record(1, 3, {0, -1, 2}, 3, 0)},
      {"too many vertexes", record(1, 3, {0, 1, 2}, 70000, 0)},
      {"vertex not finite", record(1, 3, {0, 1, 2}, 3, nan)},
  };
  for (const Case& c : cases) {
    files->Write("demos/bad.demo", c.bytes + std::string(4, '\0'));
    ReadDemo("demos/bad.demo");
    EXPECT_TRUE(report.IsDefaultModel()) << c.what;
    // Each refusal must also leave some warning, whose wording is left open.
    EXPECT_NE(Warnings(), "") << c.what;
  }
}

}  // namespace
