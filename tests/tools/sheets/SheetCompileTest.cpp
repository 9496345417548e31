// Compiling sheets: the images read back with the file system's TGA reader, and the surface-type
// map read back with the engine's own parser.
#include <gtest/gtest.h>

#include <cmath>

#include "framework/decls/types/DeclSurfaceTypeMap.h"
#include "framework/decls/types/DeclSurfaceType.h"
#include "tests/tools/sheets/SheetsFixture.h"

namespace kySheets {
namespace {

class SheetCompileTest : public SheetsTest {
protected:
  void SetUp() override {
    StartSheets({{"tex/red.tga", Solid(4, 4, 255, 0, 0, 200)},
                 {"tex/red_local.tga", Solid(4, 4, 10, 20, 30)},
                 {"tex/red_s.tga", Solid(4, 4, 40, 50, 60)},
                 {"tex/green.tga", Solid(4, 4, 0, 255, 0)},
                 {"tex/blue.tga", Solid(4, 4, 0, 0, 255)},
                 {"surfacetypes/types.stp", "surfaceType gravel { }\nsurfaceType grass { }\nsurfaceType rock { }\n"}});
    sheet = std::make_unique<CSheetWnd>(nullptr);
    sheet->SetFileName("atlas/rocks.atlas");
    Properties().outputURL.Set(kyStr("tex/s"));
    Properties().outputSize.Set(kyVec2(32, 32));
  }
  void TearDown() override {
    sheet.reset();
    SheetsTest::TearDown();
  }
  zuSheetDocumentProperties& Properties() { return *sheet->GetProperties(); }
  // An image winding over a picture, the square x0..x1, y0..y1.
  zuSheetWinding_Image* Image(const char* picture, float x0, float y0, float x1, float y1) {
    auto* w = static_cast<zuSheetWinding_Image*>(zuUtility::CreateClassByName("zuSheetWinding_Image"));
    w->TextureURLValue().Set(kyStr(picture));
    w->ClearPoints();
    w->AddPoint(kyVec2(x0, y0), kyVec2(0, 1));
    w->AddPoint(kyVec2(x0, y1), kyVec2(0, 0));
    w->AddPoint(kyVec2(x1, y1), kyVec2(1, 0));
    w->AddPoint(kyVec2(x1, y0), kyVec2(1, 1));
    sheet->AddWinding(w);
    return w;
  }
  zuSheetWinding_SurfaceType* Surface(const char* type, const std::vector<kyVec2>& points) {
    auto* w = static_cast<zuSheetWinding_SurfaceType*>(zuUtility::CreateClassByName("zuSheetWinding_SurfaceType"));
    w->SurfaceTypeValue().Set(kyStr(type));
    w->ClearPoints();
    for (const kyVec2& p : points) w->AddPoint(p, kyVec2(0, 0));
    sheet->AddWinding(w);
    return w;
  }
  struct picture_t {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    // The pixel of column x and row y counted from the bottom.
    const uint8_t* At(int x, int y) const { return &rgba[(static_cast<size_t>(height - 1 - y) * width + x) * 4]; }
  };
  picture_t Read(const char* name) {
    picture_t p;
    unsigned char* pixels = nullptr;
    fileSystemLocal.ReadTGA(name, &pixels, &p.width, &p.height);
    if (pixels) p.rgba.assign(pixels, pixels + static_cast<size_t>(p.width) * p.height * 4);
    fileSystemLocal.FreeImageData(pixels);
    return p;
  }
  static std::string Rgba(const uint8_t* p) {
    return std::to_string(p[0]) + " " + std::to_string(p[1]) + " " + std::to_string(p[2]) + " " + std::to_string(p[3]);
  }
  const zuDeclSurfaceTypeMap* Map(const char* name) {
    return dynamic_cast<const zuDeclSurfaceTypeMap*>(declManager->FindType(Handles().surfaceTypeMap, name, false));
  }
  // The surface type's name at a sheet point of a 512-high sheet of width 512, or "none".
  std::string TypeAt(const zuDeclSurfaceTypeMap* map, float x, float y) {
    const float point[2] = {x / 512.0f, (512.0f - y) / 512.0f};
    const zuDeclSurfaceType* t = map->GetSurfaceType(point);
    return t ? t->GetName() : "none";
  }

  std::unique_ptr<CSheetWnd> sheet;
};

TEST_F(SheetCompileTest, ANewDocumentCompilesDiffuseLocalAndSpecularWithAlpha) {
  Properties().outputSize.Set(kyVec2(1024, 1024));
  sheet->Compile(CSheetWnd::COMPILE_IMAGES);
  for (const char* name : {"tex/s_d.tga", "tex/s_local.tga", "tex/s_s.tga"}) {
    const std::string bytes = Saved(name);
    ASSERT_GT(bytes.size(), 18u) << name;
    EXPECT_EQ(static_cast<uint8_t>(bytes[16]), 32) << name;
    EXPECT_EQ(static_cast<uint8_t>(bytes[17]), 0x20) << name;
    const picture_t p = Read(name);
    EXPECT_EQ(p.width, 1024);
    EXPECT_EQ(p.height, 1024);
  }
  EXPECT_EQ(Saved("tex/s_h.tga"), "");
  EXPECT_EQ(Rgba(Read("tex/s_d.tga").At(5, 5)), "127 127 127 255") << "gridBackground 0.5";
  EXPECT_EQ(Rgba(Read("tex/s_local.tga").At(5, 5)), "128 128 255 255");
  EXPECT_EQ(Rgba(Read("tex/s_s.tga").At(5, 5)), "0 0 0 255");
  // The document was saved first.
  EXPECT_NE(Saved("atlas/rocks.atlas").find("atlasFile version 1 {"), std::string::npos);
  EXPECT_NE(std::find(module->record.begin(), module->record.end(), "PushTask | Compiling 'tex/s' | 0"), module->record.end());
}

TEST_F(SheetCompileTest, ASquareCoversItsEdgesAndLaterWindingsOfALevelGoUnder) {
  Properties().outputHeightmap.Set(true);
  Image("tex/red.tga", 0, 0, 10, 10);
  // Same level, later in the document: drawn first, so the red square stays on top where they meet.
  Image("tex/green.tga", 8, 8, 20, 20);
  // A picture that is missing gives the missing texel's red.
  Image("tex/none.tga", 25, 0, 30, 5);
  sheet->Compile(CSheetWnd::COMPILE_IMAGES);
  const picture_t d = Read("tex/s_d.tga");
  ASSERT_EQ(d.width, 32);
  EXPECT_EQ(Rgba(d.At(0, 0)), "255 0 0 200") << "covered pixels take the source alpha";
  EXPECT_EQ(Rgba(d.At(10, 10)), "255 0 0 200");
  EXPECT_EQ(Rgba(d.At(10, 0)), "255 0 0 200");
  EXPECT_EQ(Rgba(d.At(11, 0)), "127 127 127 255");
  EXPECT_EQ(Rgba(d.At(0, 11)), "127 127 127 255");
  EXPECT_EQ(Rgba(d.At(9, 9)), "255 0 0 200");
  EXPECT_EQ(Rgba(d.At(15, 15)), "0 255 0 255");
  EXPECT_EQ(Rgba(d.At(27, 2)), "255 0 0 255");
  // The explicit pictures of the other outputs are derived from the diffuse name.
  EXPECT_EQ(Rgba(Read("tex/s_local.tga").At(5, 5)), "10 20 30 255");
  EXPECT_EQ(Rgba(Read("tex/s_local.tga").At(15, 15)), "255 0 0 255") << "no tex/green_local.tga";
  EXPECT_EQ(Rgba(Read("tex/s_s.tga").At(5, 5)), "40 50 60 255");
  EXPECT_EQ(Rgba(Read("tex/s_h.tga").At(5, 5)), "255 0 0 255");
  EXPECT_EQ(Rgba(Read("tex/s_h.tga").At(31, 31)), "0 0 0 255");

  // Without alpha: three bytes a pixel, every uncovered pixel exactly the background.
  Properties().outputAlpha.Set(false);
  Properties().gridBackground.Set(zuColor3{0.2f, 1.5f, -1.0f});
  sheet->Compile(CSheetWnd::COMPILE_IMAGES);
  EXPECT_EQ(static_cast<uint8_t>(Saved("tex/s_d.tga")[16]), 24);
  EXPECT_EQ(Rgba(Read("tex/s_d.tga").At(31, 31)), "51 255 0 255");
}

TEST_F(SheetCompileTest, AFlippedWindingStillCompiles) {
  zuSheetWinding_Image* w = Image("tex/blue.tga", 0, 0, 8, 4);
  kyLinkList<zuSheetWinding> selection;
  w->GetLink(zuSheetWinding::LINK_SELECTION).AddToEnd(selection);
  sheet->TransformSelection(kyMat2(-1, 0, 0, 1));
  sheet->Compile(CSheetWnd::COMPILE_IMAGES);
  EXPECT_EQ(Rgba(Read("tex/s_d.tga").At(3, 2)), "0 0 255 255");
}

TEST_F(SheetCompileTest, RunsOverEachWindingsBoundsWriteWhatTheWholeSheetScanWrites) {
  Properties().outputSize.Set(kyVec2(48, 40));
  Properties().outputLocal.Set(false);
  Properties().outputSpecular.Set(false);
  Image("tex/red.tga", -3.5f, 2.25f, 17.75f, 30.5f);
  zuSheetWinding_Image* turned = Image("tex/green.tga", 20, 4, 44, 20);
  for (int i = 0; i < 4; i++) turned->SelectPoint(i);
  turned->Transform(kyMat2(0.8f, -0.6f, 0.6f, 0.8f));
  turned->DeselectPoints();
  // A corner cut off by a slice's points, one past the sheet's edge, one of a single point.
  zuSheetWinding_Image* cut = Image("tex/blue.tga", 5, 20, 45, 45);
  cut->AddPoint(kyVec2(45, 30), kyVec2(0.5f, 0.5f));
  Image("tex/red.tga", 30, 30, 60, 60)->SortLevelValue().Set(-2);
  zuSheetWinding_Image* dot = Image("tex/red.tga", 7, 7, 7, 7);
  dot->ClearPoints();
  dot->AddPoint(kyVec2(7, 7), kyVec2(0, 0));
  std::string scanned[2];
  for (int whole = 0; whole < 2; whole++) {
    CSheetWnd::compileScansWholeSheet = whole == 1;
    sheet->Compile(CSheetWnd::COMPILE_IMAGES);
    scanned[whole] = Saved("tex/s_d.tga");
  }
  CSheetWnd::compileScansWholeSheet = false;
  ASSERT_EQ(scanned[0].size(), 18u + 48u * 40u * 4u);
  EXPECT_TRUE(scanned[0] == scanned[1]);
  // The single point covers nothing, not the whole sheet.
  EXPECT_EQ(Rgba(Read("tex/s_d.tga").At(47, 0)), "127 127 127 255");
}

TEST_F(SheetCompileTest, FileNamesFollowTheOutputURLsExtension) {
  Properties().outputLocal.Set(false);
  Properties().outputSpecular.Set(false);
  struct Case {
    const char* url;
    const char* file;
  } cases[] = {{"tex/s", "tex/s_d.tga"}, {"tex/p.png", "tex/p_d.png"}, {"tex.v2/q", "tex.v2/q_d.tga"}};
  for (const Case& c : cases) {
    Properties().outputURL.Set(kyStr(c.url));
    sheet->Compile(CSheetWnd::COMPILE_IMAGES);
    EXPECT_EQ(Read(c.file).width, 32) << c.url;
  }
  // A name that leaves the save folder is refused with nothing written.
  Properties().outputURL.Set(kyStr("../outside"));
  Warnings();
  sheet->Compile(CSheetWnd::COMPILE_IMAGES | CSheetWnd::COMPILE_SURFACE_TYPES);
  const std::string warned = Warnings();
  EXPECT_NE(warned.find("'../outside_d.tga' is not a file name under the save path"), std::string::npos) << warned;
  EXPECT_NE(warned.find("'surfacetypes/../outside.stmap' is not a file name under the save path"), std::string::npos);
}

TEST_F(SheetCompileTest, SwitchesBatchesAndTheOutputURLDecideWhatHappens) {
  // Every switch clear: nothing written but the document and the map.
  for (auto* v : {&Properties().outputDiffuse, &Properties().outputLocal, &Properties().outputSpecular}) v->Set(false);
  sheet->Compile(CSheetWnd::COMPILE_IMAGES | CSheetWnd::COMPILE_SURFACE_TYPES);
  EXPECT_EQ(Saved("tex/s_d.tga"), "");
  EXPECT_NE(Saved("atlas/rocks.atlas"), "");
  EXPECT_NE(Saved("surfacetypes/tex/s.stmap"), "");

  // A batch compile pushes no task, shows no box and saves nothing.
  Properties().outputDiffuse.Set(true);
  sheet->SetFileName("atlas/batch.atlas");
  CSheetWnd::editor.batchCompile = true;
  module->record.clear();
  sheet->Compile(CSheetWnd::COMPILE_IMAGES);
  EXPECT_EQ(module->record, std::vector<std::string>());
  EXPECT_EQ(Saved("atlas/batch.atlas"), "");
  EXPECT_NE(Saved("tex/s_d.tga"), "");
  Properties().outputURL.Set(kyStr(""));
  Warnings();
  sheet->Compile(CSheetWnd::COMPILE_IMAGES);
  EXPECT_EQ(Warnings(), "atlas/batch.atlas: skipping output due to empty output URL\n");
  EXPECT_EQ(module->record, std::vector<std::string>());

  // Outside a batch an empty URL asks for one in a box.
  CSheetWnd::editor.batchCompile = false;
  sheet->Compile(CSheetWnd::COMPILE_IMAGES);
  ASSERT_EQ(module->record.size(), 1u);
  EXPECT_EQ(module->record[0].rfind("MessageBox | Please choose a filename for output. |", 0), 0u) << module->record[0];
  EXPECT_EQ(Saved("atlas/batch.atlas"), "");
}

TEST_F(SheetCompileTest, OutputSizesOutsideOneTo16384CompileNothing) {
  struct Case {
    kyVec2 size;
    bool written;
  } cases[] = {{kyVec2(65536, 65536), false}, {kyVec2(-4, 16), false}, {kyVec2(0.5f, 16), false},
               {kyVec2(16385, 1), false},     {kyVec2(1, 1), true},    {kyVec2(nanf(""), 8), false}};
  for (const Case& c : cases) {
    dir.Write("save/base/tex/s_d.tga", "");
    Properties().outputSize.Set(c.size);
    Warnings();
    sheet->Compile(CSheetWnd::COMPILE_IMAGES | CSheetWnd::COMPILE_SURFACE_TYPES);
    EXPECT_EQ(Saved("tex/s_d.tga") != "", c.written) << c.size.x << " " << c.size.y;
    EXPECT_EQ(Warnings().find("is outside 1 to 16384; nothing compiled") != std::string::npos, !c.written);
  }
}

TEST_F(SheetCompileTest, TheSurfaceTypeMapIsTheEnginesFormAndReadsBack) {
  Properties().outputURL.Set(kyStr("textures/sheets/rocks.tga"));
  Properties().outputSize.Set(kyVec2(512, 512));
  auto* grass = Surface("grass", {kyVec2(256, 512), kyVec2(512, 300), kyVec2(300, 300)});
  grass->SurfaceTypeColorValue().Set(zuColor3{0, 1, 0});
  auto* gravel = Surface("gravel", {kyVec2(0, 0), kyVec2(0, 256), kyVec2(256, 256), kyVec2(256, 0)});
  gravel->SurfaceTypeColorValue().Set(zuColor3{0.5f, 0.5f, 0});
  ASSERT_TRUE(sheet->CompileSurfaceTypes());
  const std::string expected =
      "/*\n***\nDO NOT EDIT THIS MANUALLY\natlas/rocks.atlas\n***\n*/\n\n"
      "surfaceTypeMap textures/sheets/rocks {\n"
      "\twidth\t512\n"
      "\theight\t512\n"
      "\t/* areaDefs */\n"
      "\n"
      "\trect {\n"
      "\t\tsurfaceType\tgravel\n"
      "\t\tsurfaceColor\t( 0.5 0.5 0 )\n"
      "\t\tcoords ( 0 256 ) ( 256 512 )\n"
      "\t}\n"
      "\twinding {\n"
      "\t\tsurfaceType\tgrass\n"
      "\t\tsurfaceColor\t( 0 1 0 )\n"
      "\t\tcoords 3 {\n"
      "\t\t\t( 300 212 )\n"
      "\t\t\t( 512 212 )\n"
      "\t\t\t( 256 0 )\n"
      "\t\t}\n"
      "\t}\n"
      "}";
  const kyDecl* decl = declManager->FindType(Handles().surfaceTypeMap, "textures/sheets/rocks", false);
  ASSERT_NE(decl, nullptr);
  EXPECT_EQ(TextOf(decl), expected);
  EXPECT_NE(Saved("surfacetypes/textures/sheets/rocks.stmap").find(expected), std::string::npos);
  const zuDeclSurfaceTypeMap* map = Map("textures/sheets/rocks");
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->GetNumAreas(), 2);
  EXPECT_EQ(TypeAt(map, 100, 100), "gravel");
  EXPECT_EQ(TypeAt(map, 350, 320), "grass");
  EXPECT_EQ(TypeAt(map, 400, 100), "none");

  // A second compile replaces the text in the same file: a higher level wins where areas overlap,
  // hidden windings are written, a polygon the engine cannot read is left out with a warning, and an
  // empty name is an area without a surface type.
  auto* rock = Surface("rock", {kyVec2(50, 50), kyVec2(50, 150), kyVec2(150, 150), kyVec2(150, 50)});
  rock->SortLevelValue().Set(3);
  rock->Hide();
  std::vector<kyVec2> circle;
  for (int i = 0; i < 32; i++) {
    const float a = -static_cast<float>(i) * 6.2831853f / 32.0f;
    circle.push_back(kyVec2(400 + 50 * std::cos(a), 100 + 50 * std::sin(a)));
  }
  Surface("grass", circle);
  Surface("", {kyVec2(460, 460), kyVec2(460, 500), kyVec2(500, 500), kyVec2(500, 460)});
  Warnings();
  ASSERT_TRUE(sheet->CompileSurfaceTypes());
  EXPECT_NE(Warnings().find("the winding of surface type 'grass' at ( 350 50 ) has 32 points (a surface-type map "
                            "polygon takes 3 to 31) and is left out of the map"),
            std::string::npos);
  const std::string file = Saved("surfacetypes/textures/sheets/rocks.stmap");
  EXPECT_EQ(Occurrences(file, "surfaceTypeMap textures/sheets/rocks {"), 1) << file;
  EXPECT_NE(file.find("\t\tsurfaceType\t\n"), std::string::npos);
  map = Map("textures/sheets/rocks");
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->GetNumAreas(), 4);
  EXPECT_EQ(TypeAt(map, 100, 100), "rock") << "the higher level comes later and wins";
  EXPECT_EQ(TypeAt(map, 20, 20), "gravel");
  EXPECT_EQ(TypeAt(map, 400, 100), "none");
  float colour[3] = {9, 9, 9};
  const float corner[2] = {480.0f / 512.0f, 32.0f / 512.0f};
  EXPECT_EQ(map->GetSurfaceType(corner, colour), nullptr);
  EXPECT_EQ(colour[0], 1.0f) << "the nameless area is there, with its colour";
}

}  // namespace
}  // namespace kySheets
