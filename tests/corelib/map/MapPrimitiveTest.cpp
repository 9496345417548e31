// Brush and patch readers and writers of map source files, their checksums and texture vectors.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "corelib/host/File.h"
#include "corelib/map/MapFile.h"
#include "corelib/parse/Lexer.h"
#include "tests/support/TestDoubles.h"

namespace {

const int kFlags = LEXER_SEPARATE_STRINGS | LEXER_RAW_BACKSLASHES | LEXER_PATH_NAMES;

// A lexer over text whose errors come back as warnings, so readers return null.
struct SoftLexer {
  // Members are built in declaration order, so text must stay declared above src, whose
  // constructor reads text's buffer.
  explicit SoftLexer(const std::string& t) : text(t), src(text.c_str(), static_cast<int>(text.size()), "prim", kFlags | LEXER_SOFT_ERRORS) {}
  std::string text;
  kyLexer src;
};

// Matches on a substring, so a warning may carry more text around the message. The list keeps
// growing until Clear, so callers that expect a certain warning clear it first; otherwise an
// earlier one could satisfy the check.
bool Warned(const std::string& message) {
  for (const std::string& w : kyTestEnv::common.warnings) {
    if (w.find(message) != std::string::npos) {
      return true;
    }
  }
  return false;
}

const kyVec3 kZero(0.0f);

}  // namespace

// The input begins at the brace that follows the brushDef3 keyword in written output, and ends
// with two closing braces: one for the definition, one for the primitive around it. The three
// numbers after a material may be present, as on the first side, or absent, as on the second.
TEST(MapBrush, ReadsFourNumberPlanesPairsAndSides) {
  SoftLexer l(
      "{\n"
      "  \"key\" \"one\"\n"
      "  ( 0 0 1 -16 ) ( ( 0.5 0 8 ) ( 0 0.25 -4 ) ) \"textures/a b\" 0 0 0\n"
      "  \"key\" \"two\"\n"
      "  ( -1 0 0 32 ) ( ( 1 0 0 ) ( 0 1 0 ) ) textures/b\n"
      " }\n"
      "}\n");
  // The last argument picks the plane form: true reads four numbers, false reads three points.
  std::unique_ptr<kyMapBrush> b(kyMapBrush::Parse(l.src, kyVec3(1, 2, 3), true));
  ASSERT_TRUE(b);
  ASSERT_EQ(b->sides.Num(), 2);
  EXPECT_EQ(b->kind, kyMapPrimitive::KIND_BRUSH);
  // A key given twice keeps its last value, even with a side between the two pairs.
  EXPECT_STREQ(b->keyValues.GetString("key"), "two");
  const kyMapBrushSide* s = b->sides[0];
  EXPECT_STREQ(s->material.c_str(), "textures/a b");
  EXPECT_EQ(s->plane.c, 1.0f);
  // The origin's z is 3, yet d stays -16: four-number planes are taken as written, and the origin
  // is only stored on the side.
  EXPECT_EQ(s->plane.d, -16.0f);
  // The matrix is indexed row first: ( 0.5 0 8 ) is row 0, so its third number is [0][2].
  EXPECT_EQ(s->textureMatrix[0][2], 8.0f);
  EXPECT_EQ(s->textureMatrix[1][1], 0.25f);
  EXPECT_EQ(s->origin.z, 3.0f);
  EXPECT_STREQ(b->sides[1]->material.c_str(), "textures/b");
}

TEST(MapBrush, EmptyBrushAndPairsOnlyBrushAreRead) {
  SoftLexer empty("{ } }");
  std::unique_ptr<kyMapBrush> b(kyMapBrush::Parse(empty.src, kZero, true));
  ASSERT_TRUE(b);
  EXPECT_EQ(b->sides.Num(), 0);
  // The writer puts pairs before sides, so a brush of pairs only must read back.
  SoftLexer pairs("{ \"a\" \"b\" } }");
  b.reset(kyMapBrush::Parse(pairs.src, kZero, true));
  ASSERT_TRUE(b);
  EXPECT_STREQ(b->keyValues.GetString("a"), "b");
}

// Each text breaks one rule of the grammar. Two of them turn on line breaks alone: a pair's value
// must be on the line of its key, and a material on the line of its texture matrix.
TEST(MapBrush, ReportsBadEntriesAndReturnsNull) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"{ key \"v\" ( 0 0 1 0 ) ( ( 1 0 0 ) ( 0 1 0 ) ) m } }", "kyMapBrush::Parse: unexpected key, expected ( or epair key string"},
      {"{ \"key\"\n\"v\" } }", "kyMapBrush::Parse: expected epair value string not found"},
      {"{ ( 0 0 1 ) ( ( 1 0 0 ) ( 0 1 0 ) ) m } }", "kyMapBrush::Parse: unable to read brush side plane definition"},
      {"{ ( 0 0 1 0 ) ( ( 1 0 ) ( 0 1 0 ) ) m } }", "kyMapBrush::Parse: unable to read brush side texture matrix"},
      {"{ ( 0 0 1 0 ) ( ( 1 0 0 ) ( 0 1 0 ) )\n m } }", "kyMapBrush::Parse: unable to read brush side material"},
      {"{ ( 0 0 1 0 ) ( ( 1 0 0 ) ( 0 1 0 ) ) m", "kyMapBrush::Parse: unexpected EOF"},
  };
  for (const Case& c : cases) {
    // Without this, a warning left by the previous case could make Warned succeed.
    kyTestEnv::common.Clear();
    SoftLexer l(c.text);
    EXPECT_EQ(kyMapBrush::Parse(l.src, kZero, true), nullptr) << c.text;
    EXPECT_TRUE(Warned(c.message)) << c.text << " -> " << kyTestEnv::common.printed;
  }
}

// The normal works out as (third - first) x (second - first), scaled to length one. In the last
// case (3,4,0) x (0,0,1) = (4,-3,0), and dividing by 5 gives (0.8,-0.6,0). Coincident or collinear
// points have no normal; they still yield a brush, with plane 0 0 -1 0.
TEST(MapBrush, ThreePointPlanesSnapAndSubtractTheOrigin) {
  struct Case {
    const char* points;
    kyVec3 origin;
    float a, b, c, d;
  } cases[] = {
      {"( 0 0 0 ) ( 0 1 0 ) ( 1 0 0 )", kyVec3(0.0f), 0, 0, 1, 0},
      {"( 5 5 5 ) ( 5 5 5 ) ( 5 5 5 )", kyVec3(0.0f), 0, 0, -1, 0},
      {"( 0 0 0 ) ( 1 1 1 ) ( 2 2 2 )", kyVec3(0.0f), 0, 0, -1, 0},
      {"( 0 0 64 ) ( 0 1 64 ) ( 1 0 64 )", kyVec3(0.0f), 0, 0, 1, -64},
      {"( 0 0 64 ) ( 0 1 64 ) ( 1 0 64 )", kyVec3(0, 0, 64), 0, 0, 1, 0},
      {"( 0 0 0 ) ( 0 0 1 ) ( 0 1 0 )", kyVec3(0.0f), 1, 0, 0, 0},
      {"( 0 0 0 ) ( 0 0 1 ) ( 3 4 0 )", kyVec3(0.0f), 0.8f, -0.6f, 0, 0},
  };
  for (const Case& c : cases) {
    SoftLexer l(std::string("{ ") + c.points + " ( ( 1 0 0 ) ( 0 1 0 ) ) m\n} }");
    // The origin is taken off the points before d is found: at z 64 with a zero origin d is -64,
    // and with origin (0,0,64) the same points give 0.
    std::unique_ptr<kyMapBrush> b(kyMapBrush::Parse(l.src, c.origin, false));
    ASSERT_TRUE(b) << c.points;
    const kyPlane& p = b->sides[0]->plane;
    EXPECT_EQ(p.a, c.a) << c.points;
    EXPECT_EQ(p.b, c.b) << c.points;
    EXPECT_EQ(p.c, c.c) << c.points;
    EXPECT_EQ(p.d, c.d) << c.points;
  }
}

// ParseQ3 starts after the opening brace and stops at a single closing one, unlike Parse. The
// numbers behind the material do not reach the matrix: both sides get 1/32 on the diagonal
// although their scales, shifts and even their count of numbers differ.
TEST(MapBrush, OldStyleSidesGetTexturePrefixAndFixedScale) {
  SoftLexer l("( 0 0 0 ) ( 0 1 0 ) ( 1 0 0 ) wall 0 0 0 0.5 0.5 0 0 0\n( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) sky 4 8 90 2 2\n}\n");
  std::unique_ptr<kyMapBrush> b(kyMapBrush::ParseQ3(l.src, kZero));
  ASSERT_TRUE(b);
  ASSERT_EQ(b->sides.Num(), 2);
  const kyMapBrushSide* s = b->sides[0];
  EXPECT_STREQ(s->material.c_str(), "textures/wall");
  const float expect[2][3] = {{0.03125f, 0, 0}, {0, 0.03125f, 0}};
  for (int k = 0; k < 2; k++) {
    for (int m = 0; m < 3; m++) {
      EXPECT_EQ(s->textureMatrix[k][m], expect[k][m]);
      EXPECT_EQ(b->sides[1]->textureMatrix[k][m], expect[k][m]);
    }
  }
  // The second side lists the same three points with the last two swapped, which turns its normal
  // to -z.
  EXPECT_EQ(b->sides[1]->plane.c, -1.0f);

  kyTestEnv::common.Clear();
  SoftLexer bad("( 0 0 0 ) ( 0 1 0 )\n");
  EXPECT_EQ(kyMapBrush::ParseQ3(bad.src, kZero), nullptr);
  EXPECT_TRUE(Warned("kyMapBrush::ParseQ3: unable to read brush side plane definition"));
}

// Both writers put out pairs first, then sides, each side ending in 0 0 0. The string form prints
// six decimals, while the file form drops trailing zeros, so 0.250000 becomes 0.25. The number
// passed in shows up only in the leading primitive line.
TEST(MapBrush, WritersGiveFourNumberFormInBothNumberStyles) {
  SoftLexer l("{ \"k\" \"v\" ( 0 0 1 0.25 ) ( ( 1 0 0 ) ( 0 1 0 ) ) mat 0 0 0\n} }");
  std::unique_ptr<kyMapBrush> b(kyMapBrush::Parse(l.src, kZero, true));
  ASSERT_TRUE(b);
  kyStr s;
  b->WriteToString(s, 3);
  EXPECT_STREQ(s.c_str(),
               "// primitive 3\n{\n brushDef3\n {\n  \"k\" \"v\"\n"
               "  ( 0.000000 0.000000 1.000000 0.250000 ) ( ( 1.000000 0.000000 0.000000 ) ( 0.000000 1.000000 0.000000 ) ) \"mat\" 0 0 0\n"
               " }\n}\n");
  kyFile_Memory f("out");
  b->Write(&f, 3);
  EXPECT_EQ(std::string(f.GetDataPtr(), static_cast<size_t>(f.Length())),
            "// primitive 3\n{\n brushDef3\n {\n  \"k\" \"v\"\n  ( 0 0 1 0.25 ) ( ( 1 0 0 ) ( 0 1 0 ) ) \"mat\" 0 0 0\n }\n}\n");
}

// These results fit an XOR of one value per side: order drops out, two equal sides give x ^ x = 0,
// and a brush with no sides gives 0.
TEST(MapBrush, ChecksumIgnoresSideOrderAndCancelsEqualSides) {
  const char* a = "( 0 0 1 8 ) ( ( 1 0 0 ) ( 0 1 0 ) ) stone\n";
  const char* c = "( 1 0 0 -8 ) ( ( 1 0 0 ) ( 0 1 0 ) ) wood\n";
  auto sum = [](const std::string& sides) {
    SoftLexer l("{ " + sides + " } }");
    std::unique_ptr<kyMapBrush> b(kyMapBrush::Parse(l.src, kZero, true));
    // 0xDEAD stands for a failed parse. If every parse failed, the two equalities would still
    // hold, but the EXPECT_NE and the check for 0 would not.
    return b ? b->GeometryChecksum() : 0xDEADu;
  };
  EXPECT_EQ(sum(std::string(a) + c), sum(std::string(c) + a));
  EXPECT_EQ(sum(std::string(a) + c + c), sum(a));
  EXPECT_NE(sum(a), sum(c));
  EXPECT_EQ(sum(""), 0u);
}

TEST(MapBrushSide, TextureVectorsFollowThePlaneNormal) {
  kyMapBrushSide side;
  side.plane = kyPlane(0, 0, 1, 0);
  // Entries not set here have to start at zero. A stray [0][1] would show up in v[0].x, and a
  // stray [1][2] in v[1].w.
  side.textureMatrix[0][0] = 0.5f;
  side.textureMatrix[0][2] = 3.0f;
  side.textureMatrix[1][1] = 0.25f;
  side.origin = kyVec3(0, 8, 0);
  kyVec4 v[2];
  side.TextureVectors(v);
  // Normal +z: yaw 0, pitch -90 degrees: axis X (0, 1, 0), axis Y (1, 0, 0) up to rounding.
  EXPECT_NEAR(v[0].x, 0.0f, 1e-6f);
  EXPECT_NEAR(v[0].y, 0.5f, 1e-6f);
  // The fourth component is the matrix shift plus the origin's dot product with the scaled axis: 3
  // + 8 * 0.5 = 7.
  EXPECT_NEAR(v[0].w, 3.0f + 8 * 0.5f, 1e-5f);
  EXPECT_NEAR(v[1].x, 0.25f, 1e-6f);
  EXPECT_NEAR(v[1].z, 0.0f, 1e-6f);
  EXPECT_NEAR(v[1].w, 0.0f, 1e-5f);
}

// The text groups points by column, three groups of five, but storage runs row by row: point j of
// column i lands at j * width + i. Column 0, point 1 is therefore index 3, and column 2, point 0
// is index 2.
TEST(MapPatch, ReadsGridColumnByColumnRelativeToOrigin) {
  std::string text = "{\n textures/p\n ( 3 5 0 0 0 )\n (\n";
  for (int i = 0; i < 3; i++) {
    text += "  (";
    for (int j = 0; j < 5; j++) {
      text += " ( " + std::to_string(10 + i) + " " + std::to_string(j) + " 0 0.3 -0.5 )";
    }
    text += " )\n";
  }
  text += " )\n \"k\" \"v\"\n}\n}\n";
  SoftLexer l(text);
  std::unique_ptr<kyMapPatch> p(kyMapPatch::Parse(l.src, kyVec3(10, 0, 0), false));
  ASSERT_TRUE(p);
  EXPECT_EQ(p->kind, kyMapPrimitive::KIND_PATCH);
  EXPECT_EQ(p->GetWidth(), 3);
  EXPECT_EQ(p->GetHeight(), 5);
  EXPECT_FALSE(p->subdivisionsFixed);
  EXPECT_STREQ(p->material.c_str(), "textures/p");
  EXPECT_STREQ(p->keyValues.GetString("k"), "v");
  // The second point of the first column is vertex 3.
  EXPECT_EQ((*p)[3].position.x, 0.0f);
  EXPECT_EQ((*p)[3].position.y, 1.0f);
  EXPECT_EQ((*p)[2].position.x, 2.0f);
  // Texture coordinates are held as integers at 4096 per unit, cut toward zero: 0.3 * 4096 =
  // 1228.8 is stored as 1228. Writing it back gives 1228 / 4096 = 0.2998046875, so a round trip
  // may change a coordinate slightly.
  EXPECT_EQ((*p)[3].texCoord[0], 1228);
  EXPECT_EQ((*p)[3].texCoord[1], -2048);

  kyStr s;
  // The writer adds back the origin that Parse subtracted, so x is 10 again. Both calls need the
  // same origin for positions to survive.
  p->WriteToString(s, 0, kyVec3(10, 0, 0));
  EXPECT_NE(s.FindText("patchDef2\n {\n  \"textures/p\"\n  ( 3 5 0 0 0 )\n  (\n   (  ( 10.000000 0.000000 0.000000 0.299805 -0.500000 )"), -1)
      << s.c_str();
  kyFile_Memory f("out");
  p->Write(&f, 0, kyVec3(10, 0, 0));
  std::string written(f.GetDataPtr(), static_cast<size_t>(f.Length()));
  EXPECT_NE(written.find("   (  ( 10 0 0 0.2998046875 -0.5 ) ( 10 1 0 0.2998046875 -0.5 )"), std::string::npos) << written;
  EXPECT_NE(written.find("  \"k\" \"v\"\n }\n}\n"), std::string::npos);
}

// Passing true expects seven numbers: width, height, the two subdivision counts, then three more.
// That choice is kept in subdivisionsFixed, and the writer then prints patchDef3 instead of
// patchDef2.
TEST(MapPatch, SevenNumberHeaderIsKeptAndWrittenBack) {
  SoftLexer l("{ m ( 1 2 4 6 0 0 0 ) ( ( ( 0 0 0 0 0 ) ( 1 1 1 1 1 ) ) ) } }");
  std::unique_ptr<kyMapPatch> p(kyMapPatch::Parse(l.src, kZero, true));
  ASSERT_TRUE(p);
  EXPECT_TRUE(p->subdivisionsFixed);
  EXPECT_EQ(p->horizontalSubdivisions, 4);
  EXPECT_EQ(p->verticalSubdivisions, 6);
  kyStr s;
  p->WriteToString(s, 7, kZero);
  EXPECT_NE(s.FindText("// primitive 7\n{\n patchDef3\n {\n  \"m\"\n  ( 1 2 4 6 0 0 0 )\n"), -1) << s.c_str();
}

// The size cases matter most: zero, negative, and 100000 x 100000, whose product of 10^10 does not
// fit a 32-bit int.
TEST(MapPatch, ReportsBadDataAndRefusesImpossibleSizes) {
  struct Case {
    const char* text;
    bool seven;
    const char* message;
  } cases[] = {
      {"{ m ( 1 1 0 0 ) ( ( ( 0 0 0 0 0 ) ) ) } }", false, "kyMapPatch::Parse: unable to parse patchDef2 info"},
      {"{ m ( 1 1 0 0 0 0 ) }", true, "kyMapPatch::Parse: unable to Parse patchDef3 info"},
      {"{ m ( 1 1 0 0 0 ) ( ( ( 0 0 0 0 ) ) ) } }", false, "kyMapPatch::Parse: bad vertex column data"},
      {"{ m ( 2 1 0 0 0 ) ( ( ( 0 0 0 0 0 ) ) x", false, "kyMapPatch::Parse: bad vertex row data"},
      {"{ m ( 1 2 0 0 0 ) ( ( ( 0 0 0 0 0 ) ( 0 0 0 0 0 ) ( 0 0 0 0 0 ) ) ) } }", false,
       "kyMapPatch::Parse: unable to parse patch control points"},
      {"{ m ( 1 1 0 0 0 ) x", false, "kyMapPatch::Parse: bad patch vertex data"},
      {"{ m ( 1 1 0 0 0 ) ( ( ( 0 0 0 0 0 ) ) ) \"k\"\n\"v\" } }", false, "kyMapPatch::Parse: expected epair value string not found"},
      {"{ m ( 1 1 0 0 0 ) ( ( ( 0 0 0 0 0 ) ) ) }", false, "kyMapPatch::Parse: unable to parse patch control points, no closure"},
      {"{ m ( 0 3 0 0 0 ) ( ) } }", false, "kyMapPatch::Parse: bad patch size 0 x 3"},
      {"{ m ( 3 -1 0 0 0 ) ( ) } }", false, "kyMapPatch::Parse: bad patch size 3 x -1"},
      {"{ m ( 100000 100000 0 0 0 ) ( ) } }", false, "kyMapPatch::Parse: bad patch size 100000 x 100000"},
      {"{", false, "kyMapPatch::Parse: unexpected EOF"},
  };
  for (const Case& c : cases) {
    kyTestEnv::common.Clear();
    SoftLexer l(c.text);
    EXPECT_EQ(kyMapPatch::Parse(l.src, kZero, c.seven), nullptr) << c.text;
    EXPECT_TRUE(Warned(c.message)) << c.text << " -> " << kyTestEnv::common.printed;
    // SetSize raises a fatal error on a bad size, so the reader has to reject the header with a
    // warning before it gets that far.
    EXPECT_TRUE(kyTestEnv::common.fatalErrors.empty());
  }
}

TEST(SurfacePatch, SetSizeRefusesSizesOutsideTheGrid) {
  // The constructor's numbers are both the starting size and the upper limit. Shrinking to 2 x 3
  // leaves the limit alone, which is why going back to 4 x 3 works.
  kySurface_Patch s(4, 3);
  EXPECT_EQ(s.GetNumVertices(), 12);
  s.SetSize(2, 3);
  EXPECT_EQ(s.GetWidth(), 2);
  EXPECT_EQ(s.GetNumVertices(), 6);
  s.SetSize(4, 3);
  EXPECT_EQ(s.GetNumVertices(), 12);
  struct Case {
    int w, h;
    const char* message;
  } cases[] = {{0, 1, "kySurface_Patch::SetSize: invalid patchWidth"},
               {5, 1, "kySurface_Patch::SetSize: invalid patchWidth"},
               {1, 0, "kySurface_Patch::SetSize: invalid patchHeight"},
               {1, 4, "kySurface_Patch::SetSize: invalid patchHeight"}};
  for (const Case& c : cases) {
    try {
      s.SetSize(c.w, c.h);
      // Reached only when SetSize accepts the size, since a fatal error arrives here as a thrown
      // kyTestFatalError.
      ADD_FAILURE() << c.w << "x" << c.h;
    } catch (const kyTestFatalError& e) {
      EXPECT_EQ(e.text, c.message);
    }
  }
}

TEST(File, WriteFloatStringShortensBareFloatsAndReturnsBytesWritten) {
  kyFile_Memory f("out");
  // The format holds a backslash followed by the letter n, and the writer turns that pair into one
  // newline. The returned 13 counts the text after this change: twelve visible characters and
  // spaces, plus the newline.
  EXPECT_EQ(f.WriteFloatString("( %f %f %d )\\n", 0.25, 1.0, 3), 13);
  EXPECT_EQ(std::string(f.GetDataPtr(), static_cast<size_t>(f.Length())), "( 0.25 1 3 )\n");
}
