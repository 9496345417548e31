// Image windings over the image manager and the file system: their shape from the display image,
// the names of their source pictures, and the sampling of those pictures.
#include <gtest/gtest.h>

#include "corelib/parse/Lexer.h"
#include "tests/tools/sheets/SheetsFixture.h"

namespace kySheets {
namespace {

class ImageWindingTest : public SheetsTest {
protected:
  void SetUp() override {
    StartSheets({{"textures/big.tga", Solid(256, 128, 0, 0, 255)},
                 {"textures/rock_d.tga", Solid(2, 2, 1, 1, 1)},
                 {"textures/rock_local.tga", Solid(2, 2, 2, 2, 2)},
                 {"textures/rock_h.tga", Solid(2, 2, 3, 3, 3)},
                 {"textures/stone.tga", Solid(2, 2, 4, 4, 4)},
                 {"textures/stone_local.tga", Solid(2, 2, 5, 5, 5)},
                 {"textures/sheet_a/rock.tga", Solid(2, 2, 6, 6, 6)},
                 {"textures/sheet_a/rock_local.tga", Solid(2, 2, 7, 7, 7)},
                 {"textures/sheet_local.tga", Solid(2, 2, 8, 8, 8)},
                 {"textures/ramp8.tga", Ramp(8, 8)},
                 {"textures/ramp8_local.tga", Ramp(8, 8)}});
  }
  std::unique_ptr<zuSheetWinding_Image> New() {
    return std::unique_ptr<zuSheetWinding_Image>(
        static_cast<zuSheetWinding_Image*>(zuUtility::CreateClassByName("zuSheetWinding_Image")));
  }
  // A winding over ramp8.tga through the points, each texture coordinate (x / 8, 1 - y / 8).
  std::unique_ptr<zuSheetWinding_Image> OverRamp(const std::vector<kyVec2>& points) {
    auto w = New();
    w->TextureURLValue().Set(kyStr("textures/ramp8.tga"));
    w->ClearPoints();
    for (const kyVec2& p : points) w->AddPoint(p, kyVec2(p.x / 8.0f, 1.0f - p.y / 8.0f));
    w->BuildTriangles();
    EXPECT_TRUE(w->LoadImageBytes("_d"));
    return w;
  }
  // The red and green of the sample (the ramp's column and row from the top), or -1, -1.
  static std::pair<int, int> Sample(const zuSheetWinding_Image& w, int x, int y) {
    const unsigned char* t = w.SampleImage(x, y);
    return t ? std::make_pair(int(t[0]), int(t[1])) : std::make_pair(-1, -1);
  }
};

TEST_F(ImageWindingTest, ANewWindingTakesTheDefaultImagesRectangle) {
  auto w = New();
  ASSERT_NE(w->GetDisplayImage(), nullptr);
  const float width = static_cast<float>(manager.defaultImage->uploadWidth);
  const float height = static_cast<float>(manager.defaultImage->uploadHeight);
  ASSERT_GT(width, 0.0f);
  const kyWinding2D& p = w->GetPoints();
  ASSERT_EQ(p.GetNumPoints(), 4);
  const kyVec2 expected[4][2] = {{kyVec2(0, 0), kyVec2(0, 1)},
                                 {kyVec2(0, height), kyVec2(0, 0)},
                                 {kyVec2(width, height), kyVec2(1, 0)},
                                 {kyVec2(width, 0), kyVec2(1, 1)}};
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(p.p[i], expected[i][0]) << i;
    EXPECT_EQ(p.st[i], expected[i][1]) << i;
  }
  EXPECT_EQ(w->GetSortLevel(), 1);
  EXPECT_EQ(w->TextureURLValue().Get(), "_default");
}

TEST_F(ImageWindingTest, ANewTextureResizesASelectedWindingAtItsCornerAndALoadKeepsTheFilesPoints) {
  auto w = New();
  kyLinkList<zuSheetWinding> selection;
  w->GetLink(zuSheetWinding::LINK_SELECTION).AddToEnd(selection);
  w->MovePoints(kyVec2(100, 50));
  w->TextureURLValue().Set(kyStr("textures/big.tga"));
  EXPECT_EQ(w->GetPoints().p[0], kyVec2(100, 50));
  EXPECT_EQ(w->GetPoints().p[1], kyVec2(100, 178));
  EXPECT_EQ(w->GetPoints().p[2], kyVec2(356, 178));
  EXPECT_EQ(w->GetPoints().p[3], kyVec2(356, 50));

  // Unselected, the rectangle comes back to the origin.
  auto u = New();
  u->TextureURLValue().Set(kyStr("textures/big.tga"));
  EXPECT_EQ(u->GetPoints().p[2], kyVec2(256, 128));

  // A file's block names the texture but keeps its own points; a copy keeps the copied points.
  const char text[] =
      "{ propertyTable {\n\"textureurl\" \"textures/big.tga\"\n}\nwinding { ( 1 2 ) ( 0 0 ) ( 1 9 ) ( 0 1 ) "
      "( 7 9 ) ( 1 1 ) } }";
  kyLexer lexer(text, static_cast<int>(sizeof(text) - 1), "test", DECL_LEXER_FLAGS | LEXER_SOFT_ERRORS);
  auto loaded = New();
  ASSERT_TRUE(loaded->Load(lexer));
  EXPECT_EQ(loaded->TextureURLValue().Get(), "textures/big.tga");
  ASSERT_EQ(loaded->NumPoints(), 3);
  EXPECT_EQ(loaded->GetPoints().p[2], kyVec2(7, 9));
  EXPECT_EQ(loaded->GetDisplayImage()->uploadWidth, 256);
  std::unique_ptr<zuSheetWinding_Image> copy(static_cast<zuSheetWinding_Image*>(loaded->Clone()));
  EXPECT_EQ(copy->NumPoints(), 3);
  EXPECT_EQ(copy->TextureURLValue().Get(), "textures/big.tga");
  EXPECT_EQ(copy->GetDisplayImage(), loaded->GetDisplayImage());
}

TEST_F(ImageWindingTest, SourceNamesAreExplicitOrDerivedInTheDiffuseNamesFolder) {
  struct Case {
    const char* diffuse;
    const char* local;
    const char* suffix;
    const char* name;
    const char* warning;
  } cases[] = {
      {"textures/rock_d.tga", "", "_local", "textures/rock_local.tga", ""},
      {"textures/rock_d.tga", "", "_h", "textures/rock_h.tga", ""},
      {"textures/rock_d.tga", "", "_d", "textures/rock_d.tga", ""},
      {"textures/stone.tga", "", "_local", "textures/stone_local.tga", ""},
      // The cut looks at the file name only: the folder's "_" is not a cut.
      {"textures/sheet_a/rock.tga", "", "_local", "textures/sheet_a/rock_local.tga", ""},
      {"textures/rock_d.tga", "", "_s", "", "Couldn't find textures/rock_s.tga\n"},
      // An explicit name is required: missing, it is not replaced by the derived one.
      {"textures/rock_d.tga", "textures/none.tga", "_local", "", "Couldn't find textures/none.tga\n"},
      {"textures/rock_d.tga", "textures/stone.tga", "_local", "textures/stone.tga", ""},
      // A missing diffuse picture is looked for once more under the derived name.
      {"textures/gone_d.tga", "", "_d", "", "Couldn't find textures/gone_d.tga\n"},
  };
  for (const Case& c : cases) {
    auto w = New();
    w->TextureURLValue().Set(kyStr(c.diffuse));
    w->LocalTextureURLValue().Set(kyStr(c.local));
    Warnings();
    EXPECT_EQ(w->GetTextureName(c.suffix), c.name) << c.diffuse << " " << c.suffix;
    EXPECT_EQ(Warnings(), c.warning) << c.diffuse << " " << c.suffix;
  }
}

TEST_F(ImageWindingTest, SamplesTakeTheTexelTheTextureCoordinatesPointAt) {
  auto w = OverRamp({kyVec2(0, 0), kyVec2(0, 8), kyVec2(8, 8), kyVec2(8, 0)});
  struct Case {
    int x, y;
    std::pair<int, int> texel;
  } cases[] = {
      {3, 5, {3, 3}},
      // t exactly 1 takes row 0, s exactly 1 column 0.
      {2, 0, {2, 0}},
      {8, 4, {0, 4}},
      // On the fan's shared edge (the diagonal) and outside the winding.
      {4, 4, {4, 4}},
      {9, 4, {-1, -1}},
  };
  for (const Case& c : cases) EXPECT_EQ(Sample(*w, c.x, c.y), c.texel) << c.x << " " << c.y;
  w->FreeImageBytes();
  EXPECT_EQ(Sample(*w, 3, 5), std::make_pair(-1, -1)) << "no source picture, no sample";

  // Fewer than three points: no triangles and no sample.
  auto line = OverRamp({kyVec2(0, 0), kyVec2(0, 8)});
  EXPECT_EQ(line->NumTriangles(), 0);
  EXPECT_EQ(Sample(*line, 0, 4), std::make_pair(-1, -1));
  line->FreeImageBytes();

  // Three points on a line make a fan triangle of no area, which samples nothing: the triangle
  // before it gives the edge's texel.
  auto flat = OverRamp({kyVec2(0, 0), kyVec2(0, 8), kyVec2(8, 8), kyVec2(8, 0), kyVec2(4, 0)});
  EXPECT_EQ(flat->NumTriangles(), 3);
  EXPECT_EQ(Sample(*flat, 6, 0), std::make_pair(6, 0));
  flat->FreeImageBytes();
}

TEST_F(ImageWindingTest, PointsGoOnlyAllTogetherAndNeverBySlicing) {
  auto w = New();
  w->SelectPoint(0);
  w->SelectPoint(2);
  w->DeleteSelectedPoints();
  EXPECT_EQ(w->NumPoints(), 4);
  w->Slice(kyVec2(-1, 5), kyVec2(50, 5));
  EXPECT_EQ(w->NumPoints(), 4);
  w->SelectPoint(1);
  w->SelectPoint(3);
  w->DeleteSelectedPoints();
  EXPECT_EQ(w->NumPoints(), 0);
}

TEST_F(ImageWindingTest, ADisplayImageStaysLoadedWhileAnotherWindingShowsIt) {
  auto a = New();
  auto b = New();
  a->TextureURLValue().Set(kyStr("textures/big.tga"));
  b->TextureURLValue().Set(kyStr("textures/big.tga"));
  kyImage* image = a->GetDisplayImage();
  ASSERT_EQ(image, b->GetDisplayImage());
  ASSERT_NE(image->texnum, 0u);
  a.reset();
  EXPECT_NE(image->texnum, 0u) << "b still draws with it";
  b.reset();
  EXPECT_EQ(image->texnum, 0u) << "the last one purges it";
  // The built-in image stays whatever goes.
  New().reset();
  EXPECT_NE(manager.defaultImage->texnum, 0u);
}

TEST_F(ImageWindingTest, AWindingGoneWithItsPictureHeldWarnsAndFreesIt) {
  auto w = OverRamp({kyVec2(0, 0), kyVec2(0, 8), kyVec2(8, 8)});
  ASSERT_TRUE(w->HasImageBytes());
  Warnings();
  w.reset();
  EXPECT_EQ(Warnings(), "zuSheetWinding_Image::~zuSheetWinding_Image: imageBytes were not freed properly\n");
}

}  // namespace
}  // namespace kySheets
