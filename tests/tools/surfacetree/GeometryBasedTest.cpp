// The geometry-based mask drawn from a terrain by the sample game's distribution program on the
// off-screen context, read back by its pixels: the altitude and slope limits with hard and soft
// edges and the parameters they give, the read-back straight or resampled, the whole mask for any
// page, the clamps of the resolution, and the properties' text and sharing.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "corelib/parse/Lexer.h"
#include "renderer/programs/DeclRenderProgram.h"
#include "tests/support/TestPng.h"
#include "tests/tools/surfacetree/TerrainDocumentGL.h"
#include "tools/surfacetree/GeometryBased.h"
#include "tools/surfacetree/ImageManager.h"

using namespace zuSurfaceTree;

namespace {

// Ramp: altitude 10 x over x 0 .. 100 (0 .. 1000), a slope of atan(10), about 84.3 degrees.
float Ramp(float x, float) { return 10.0f * x; }
// Level ground for x below 50, then rising 2 a unit (63.4 degrees).
float Step(float x, float) { return x < 50.0f ? 0.0f : 2.0f * (x - 50.0f); }

// The tests share one pattern: lay out a terrain, set limits in the properties, make a source from
// them, page it in, which draws the mask, then look at single bytes and release the source. The
// helpers below keep that short.
class GeometryBasedTest : public TerrainDocumentGLTest {
protected:
  void SetUp() override { StartTerrainGL({}); }

  // A source made from properties set by the test; the caller releases it.
  zuGeometryBased* Source(zuGeometryBased_Properties& p) {
    zuImageSource* source = p.CreateImageSource();
    EXPECT_NE(source, nullptr);
    // The null check comes first because a failed EXPECT does not stop the test, and the type test
    // would otherwise go through a null pointer.
    EXPECT_TRUE(source && source->IsType(zuGeometryBased::Type));
    return static_cast<zuGeometryBased*>(source);
  }
  // The mask's value at a fraction across the terrain in x, in the middle row.
  static int At(const zuGeometryBased* s, float fx) {
    // A fraction of 1 would land one past the row, so it is held to the last column. For example
    // 0.45 of 1024 is 460.8, which reads column 460.
    const int x = std::min(s->resolution - 1, static_cast<int>(fx * s->resolution));
    return s->GetData()[static_cast<size_t>(s->resolution / 2) * s->resolution + x];
  }
  // Switches the limit on as well as setting it; a value alone has no effect while the limit is
  // disabled. A fuzziness of 0 means a hard edge.
  static void Limit(zuGeometryBased_Properties::limit_t& l, float value, float fuzziness) {
    l.enabled.Set(true);
    l.value.Set(value);
    l.fuzziness.Set(fuzziness);
  }
  std::vector<float> Local(int index) {
    // Asks GL for a local parameter of the fragment program that is bound at that moment, so it is
    // useful only right after the source has drawn its mask.
    auto get = reinterpret_cast<void (*)(GLenum, GLuint, GLfloat*)>(
        kyGLTestContext::GetProcAddress("glGetProgramLocalParameterfvARB"));
    std::vector<float> v(4, 0.0f);
    get(GL_FRAGMENT_PROGRAM_ARB, static_cast<GLuint>(index), v.data());
    return v;
  }
};

TEST_F(GeometryBasedTest, TheProgramGetsEachLimitWithItsScaleAndEdgeKind) {
  UseTerrain(9, 0, 0, 100, 100, Ramp);
  // The rows are the lower and upper altitude, then the lower and upper slope. Each holds the
  // limit, a scale, 0, and -1 for a hard or 0 for a soft edge. The scale is 1 / (fuzziness *
  // distance between the lower and upper limit): 1 / (0.1 * 1000) = 0.01 for the altitude, and 1 /
  // (0.5 * (45 - 5)) = 1/20 for the slope. A disabled limit falls back to the terrain's own
  // altitudes, or to 0 and 180 degrees.
  struct Case {
    const char* what;
    void (*set)(zuGeometryBased_Properties&);
    std::vector<std::vector<float>> locals;  // 0, 1, 3, 4
  } cases[] = {
      {"no limit: the terrain's altitudes and 0 .. 180 degrees, hard", [](zuGeometryBased_Properties&) {},
       {{0, 1, 0, -1}, {1000, 1, 0, -1}, {0, 1, 0, -1}, {180, 1, 0, -1}}},
      {"a soft lower altitude over 0 .. 1000",
       [](zuGeometryBased_Properties& p) { Limit(p.minAltitude, 0, 0.1f); },
       {{0, 0.01f, 0, 0}, {1000, 1, 0, -1}, {0, 1, 0, -1}, {180, 1, 0, -1}}},
      {"a soft upper slope, a hard lower one",
       [](zuGeometryBased_Properties& p) {
         Limit(p.maxSlope, 45, 0.5f);
         Limit(p.minSlope, 5, 0);
       },
       {{0, 1, 0, -1}, {1000, 1, 0, -1}, {5, 1, 0, -1}, {45, 1.0f / 20.0f, 0, 0}}},
      {"an enabled limit without fuzziness is hard", [](zuGeometryBased_Properties& p) { Limit(p.maxAltitude, 600, 0); },
       {{0, 1, 0, -1}, {600, 1, 0, -1}, {0, 1, 0, -1}, {180, 1, 0, -1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    zuGeometryBased_Properties p;
    c.set(p);
    zuGeometryBased* s = Source(p);
    // Asking for a single texel is enough, since the source draws the whole mask whatever page is
    // wanted.
    ASSERT_TRUE(s->PageInRect(0, 0, 1, 1, 0, 0));
    const int slots[4] = {0, 1, 3, 4};
    for (int i = 0; i < 4; i++) {
      const std::vector<float> got = Local(slots[i]);
      for (int k = 0; k < 4; k++) EXPECT_NEAR(got[k], c.locals[i][k], 1e-5f) << "local " << slots[i] << "." << k;
    }
    s->Release();
  }
}

TEST_F(GeometryBasedTest, AltitudeLimitsMarkTheRampWithHardAndSoftEdges) {
  UseTerrain(33, 0, 0, 100, 100, Ramp);
  // Hard: above 500 only, at the target's own size so no resampling blurs the edge.
  zuGeometryBased_Properties hard;
  hard.resolution.Set(1024);
  Limit(hard.minAltitude, 500, 0);
  zuGeometryBased* s = Source(hard);
  ASSERT_TRUE(s->PageInRect(0, 0, 1024, 1024, 0, 0));
  // The ramp reaches 500 at x = 50. The fractions 0.45 and 0.55 lie at altitudes 450 and 550,
  // close to the edge on either side.
  EXPECT_EQ(At(s, 0.1f), 0);
  EXPECT_EQ(At(s, 0.45f), 0);
  EXPECT_EQ(At(s, 0.55f), 255);
  EXPECT_EQ(At(s, 0.95f), 255);
  for (size_t i = 0; i < s->PageBytes(); i++) {
    ASSERT_TRUE(s->GetData()[i] == 0 || s->GetData()[i] == 255) << "a hard edge read straight has no greys";
  }
  s->Release();

  // Soft: fading in over the lowest tenth (0 .. 100), then full.
  zuGeometryBased_Properties soft;
  soft.resolution.Set(1024);
  Limit(soft.minAltitude, 0, 0.1f);
  s = Source(soft);
  ASSERT_TRUE(s->PageInRect(0, 0, 1024, 1024, 0, 0));
  for (float fx : {0.02f, 0.05f, 0.08f}) {
    // The altitude at fraction fx is 1000 * fx and the fade is 100 wide, so the mask is 255 * fx *
    // 10: about 127 at 0.05. The tolerance covers rounding to bytes and texel centres.
    EXPECT_NEAR(At(s, fx), 255.0f * fx * 10.0f, 4.0f) << fx;
  }
  EXPECT_EQ(At(s, 0.5f), 255);
  s->Release();
}

TEST_F(GeometryBasedTest, SlopeLimitsTellLevelGroundFromSteep) {
  UseTerrain(65, 0, 0, 100, 100, Step);
  struct Case {
    const char* what;
    bool upper;
    int level, steep;
  } cases[] = {{"at most 45 degrees", true, 255, 0}, {"at least 45 degrees", false, 0, 255}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    zuGeometryBased_Properties p;
    p.resolution.Set(1024);
    // The same 45 degrees is used once as upper and once as lower limit, and the two masks must be
    // opposites.
    Limit(c.upper ? p.maxSlope : p.minSlope, 45, 0);
    zuGeometryBased* s = Source(p);
    ASSERT_TRUE(s->PageInRect(0, 0, 1024, 1024, 0, 0));
    // Both sample points lie well away from the bend at x = 50: the quarter is on level ground and
    // the three quarters on the rise of 63.4 degrees.
    EXPECT_EQ(At(s, 0.25f), c.level);
    EXPECT_EQ(At(s, 0.75f), c.steep);
    s->Release();
  }
}

TEST_F(GeometryBasedTest, AHillsLevelTopAndGentleFootAreMarkedAndItsSteepSideIsNot) {
  // A round hill 40 high in the middle of 0 .. 100: level at the top, steeper than 45 degrees from
  // about 12 to 30 units out, gentle again below 5 units of altitude.
  UseTerrain(65, 0, 0, 100, 100, [](float x, float y) {
    // The steepness is altitude * r / 400. At 20 out the altitude is about 24.3, giving 1.21 or 50
    // degrees; at 35 out it is about 8.7, giving 0.76 or 37 degrees.
    const float r2 = (x - 50) * (x - 50) + (y - 50) * (y - 50);
    return 40.0f * std::exp(-r2 / 800.0f);
  });
  zuGeometryBased_Properties p;
  p.resolution.Set(1024);
  Limit(p.minAltitude, 5, 0.1f);
  // The slope fades over 0.2 * 45 = 9 degrees, from 36 to 45. At 37 degrees the mask is a little
  // below full, which is why the foot is tested with a lower bound and not for 255.
  Limit(p.maxSlope, 45, 0.2f);
  zuGeometryBased* s = Source(p);
  ASSERT_TRUE(s->PageInRect(0, 0, 1024, 1024, 0, 0));
  EXPECT_EQ(At(s, 0.5f), 255) << "the top: level";
  EXPECT_EQ(At(s, 0.3f), 0) << "the side, 20 out: about 50 degrees";
  EXPECT_GT(At(s, 0.15f), 160) << "the foot, 35 out: about 37 degrees, fading toward 45";
  EXPECT_EQ(At(s, 0.02f), 0) << "the plain: below 5";
  // Spreads the single channel over red, green and blue and leaves alpha at 255. The picture is
  // for looking at; no check depends on it.
  std::vector<unsigned char> rgba(1024 * 1024 * 4, 255);
  for (size_t i = 0; i < 1024 * 1024; i++) rgba[i * 4] = rgba[i * 4 + 1] = rgba[i * 4 + 2] = s->GetData()[i];
  kyWriteTestPng("geometry-based-hill.png", rgba, 1024, 1024);
  s->Release();
}

TEST_F(GeometryBasedTest, AnotherResolutionIsResampledFromTheTarget) {
  UseTerrain(33, 0, 0, 100, 100, Ramp);
  zuGeometryBased_Properties p;  // 256 against the 1024 scratch target
  Limit(p.minAltitude, 500, 0);
  zuGeometryBased* s = Source(p);
  ASSERT_TRUE(s->PageInRect(0, 0, 256, 256, 0, 0));
  ASSERT_EQ(s->PageBytes(), 256u * 256u);
  EXPECT_EQ(At(s, 0.25f), 0);
  EXPECT_EQ(At(s, 0.75f), 255);
  bool grey = false;
  // The edge at altitude 500 falls on column 128 of 256. These 16 columns lie around it in the
  // middle row, and one grey value among them is enough.
  for (int x = 120; x < 136; x++) {
    const int v = s->GetData()[128 * 256 + x];
    grey = grey || (v > 0 && v < 255);
  }
  EXPECT_TRUE(grey) << "the b-spline softens the edge it shrinks";
  s->Release();
}

TEST_F(GeometryBasedTest, AnyPageIsTheWholeMaskAndAHeldMaskIsOnlyBound) {
  UseTerrain(9, 0, 0, 100, 100, Ramp);
  zuGeometryBased_Properties p;
  p.resolution.Set(64);
  zuGeometryBased* s = Source(p);
  // The request is for 5 by 5 texels at (10, 20), but the page reported afterwards starts at 0, 0
  // and measures 64 by 64.
  ASSERT_TRUE(s->PageInRect(10, 20, 5, 5, 0, 0));
  EXPECT_EQ(s->GetPageX(), 0);
  EXPECT_EQ(s->GetPageY(), 0);
  EXPECT_EQ(s->GetPageWidth(), 64);
  EXPECT_EQ(s->GetPageHeight(), 64);
  EXPECT_TRUE(s->IsWholeImage());
  EXPECT_EQ(s->GetPageChannels(), 1);
  EXPECT_EQ(At(s, 0.5f), 255) << "no limit covers the whole terrain";
  const float window[4] = {0.25f, 0.25f, 0.5f, 0.5f};
  // Held in the cache: no document needed to bind it again.
  library.currentDocument = nullptr;
  // A window over the middle of the image again gives the full mask. With no document set it could
  // not be drawn anew, so success here means the pixels already held were used.
  EXPECT_TRUE(s->PageInWindow(window, 0, 0));
  EXPECT_EQ(s->GetPageWidth(), 64);
  // Asks GL itself, which shows that the texture now bound is the 64 wide mask and not merely that
  // the source says so.
  EXPECT_EQ(Bound(GL_TEXTURE_WIDTH), 64);
  s->Release();
}

TEST_F(GeometryBasedTest, WithoutDocumentTerrainOrTargetThereIsNoMask) {
  zuGeometryBased_Properties p;
  // The cases run in this order on one shared library, and each sets up what it needs after the
  // one before. The last lays out a terrain again, so only the render target is lacking there.
  struct Case {
    const char* what;
    std::function<void()> arrange;
  } cases[] = {
      {"no document", [&] { library.currentDocument = nullptr; }},
      {"no terrain", [&] {
         document.modelName.Set("");
         document.BuildTerrain();
         library.currentDocument = &document;
       }},
      {"no scratch target", [&] {
         UseTerrain(9, 0, 0, 100, 100, Ramp);
         zuToolLib::import.renderTargets = nullptr;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.arrange();
    zuGeometryBased* s = Source(p);
    EXPECT_FALSE(s->PageInRect(0, 0, 1, 1, 0, 0));
    // A failed page-in must leave no pixels, so a caller cannot take an unfinished mask for a real
    // one.
    EXPECT_EQ(s->GetData(), nullptr);
    s->Release();
  }
}

TEST_F(GeometryBasedTest, TheResolutionIsClampedIntoOneToTheMaximumImageSize) {
  // Sets the maximum explicitly, so the expected clamp does not depend on the size the driver
  // allows.
  library.SetMaxImageSize(4096);
  // The two ends of the range, 1 and 4096, pass without a warning; only values beyond them are
  // changed and reported.
  struct Case {
    const char* text;
    int resolution;
    const char* warning;
  } cases[] = {
      {"8192", 4096, "zuGeometryBased_Properties::ParseKey : resolution > GL_MAX_TEXTURE_SIZE, clamping"},
      {"4096", 4096, nullptr},
      {"1", 1, nullptr},
      {"0", 1, "zuGeometryBased_Properties::ParseKey : resolution < 1, clamping"},
      {"-20", 1, "zuGeometryBased_Properties::ParseKey : resolution < 1, clamping"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    zuGeometryBased_Properties p;
    const std::string text = std::string("{ resolution ") + c.text + " }";
    kyLexer lexer(text.c_str(), static_cast<int>(text.size()), "test.sft", LEXER_SOFT_ERRORS);
    recording->warnings.clear();
    ASSERT_TRUE(p.Load(lexer));
    EXPECT_EQ(p.resolution.Get(), c.resolution);
    if (c.warning) {
      // Asserted before the first element is read. It also shows that one bad value brings one
      // warning, not several.
      ASSERT_EQ(recording->warnings.size(), 1u);
      EXPECT_NE(recording->warnings[0].find(c.warning), std::string::npos) << recording->warnings[0];
    } else {
      EXPECT_TRUE(recording->warnings.empty());
    }
  }
  // A value set through the editor reaches the source clamped too.
  zuGeometryBased_Properties edited;
  // Set does not go through the key parser where the clamp above takes place, so the limit has to
  // be applied again when the source is made.
  edited.resolution.Set(0);
  zuGeometryBased* s = Source(edited);
  EXPECT_EQ(s->GetWidth(), 1);
  s->Release();
}

TEST_F(GeometryBasedTest, PropertiesReadWhatTheyWriteAndEqualOnesShareASource) {
  zuGeometryBased_Properties p;
  p.resolution.Set(128);
  Limit(p.minAltitude, 10, 0.25f);
  Limit(p.maxSlope, 30, 0);
  // The signature starts with the class name and lists every key, disabled limits included. Value
  // and fuzziness share a line, while the enabled flags follow as keys of their own.
  const std::string expected =
      "zuGeometryBased_Properties\n"
      "clampToEdge \"0\"\nresolution 128\nminAltitude 10.000000 0.250000\nmaxAltitude 0.000000 0.000000\n"
      "minSlope 0.000000 0.000000\nmaxSlope 30.000000 0.000000\nminAltitudeEnabled 1\nmaxAltitudeEnabled 0\n"
      "minSlopeEnabled 0\nmaxSlopeEnabled 1\n";
  EXPECT_EQ(std::string(p.Signature().c_str()), expected);

  // Written differently on purpose: other letter case in two keys and whole numbers without
  // decimals. It must still lead to the same signature.
  const std::string text =
      "{ clampToEdge \"0\" RESOLUTION 128 minAltitude 10 0.25 maxAltitude 0 0 minSlope 0 0 maxSlope 30 0 "
      "minAltitudeEnabled 1 maxAltitudeEnabled 0 minSlopeEnabled 0 maxslopeenabled 1 }";
  kyLexer lexer(text.c_str(), static_cast<int>(text.size()), "test.sft", LEXER_SOFT_ERRORS);
  zuGeometryBased_Properties read;
  ASSERT_TRUE(read.Load(lexer));
  EXPECT_EQ(std::string(read.Signature().c_str()), expected);

  // Equal signatures give the same source object with one reference for each caller, so it has to
  // be released twice.
  zuGeometryBased* a = Source(p);
  zuGeometryBased* b = Source(read);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a->GetRefCount(), 2);
  EXPECT_EQ(a->resolution, 128);
  EXPECT_TRUE(a->minAltitude.enabled);
  EXPECT_FLOAT_EQ(a->minAltitude.fuzziness, 0.25f);
  EXPECT_TRUE(a->maxSlope.enabled);
  ASSERT_NE(a->program, nullptr);
  EXPECT_STRCASEEQ(a->program->GetName(), "vonogen/geometryBasedDistribution");
  EXPECT_NE(a->program->program, nullptr) << "the sample game's program compiles";
  a->Release();
  b->Release();

  read.Reset();
  EXPECT_EQ(read.resolution.Get(), 256);
  EXPECT_FALSE(read.maxSlope.enabled.Get());
  EXPECT_FLOAT_EQ(read.minAltitude.fuzziness.Get(), 0.0f);

  // One unknown key makes the whole load fail, although the resolution before it is valid.
  const std::string unknown = "{ resolution 64 altitude 3 }";
  kyLexer bad(unknown.c_str(), static_cast<int>(unknown.size()), "test.sft", LEXER_SOFT_ERRORS);
  EXPECT_FALSE(read.Load(bad));
}

TEST_F(GeometryBasedTest, AChangedValueGivesTheOwnerImageANewSource) {
  zuImage image;
  image.imageSourceType.Set("zuGeometryBased_Properties");
  auto* p = static_cast<zuGeometryBased_Properties*>(image.GetProperties());
  ASSERT_NE(p, nullptr);
  // Choosing the type makes only the properties; Rebind is what gives the image its first source.
  p->Rebind();
  zuImageSource* first = image.GetSource();
  ASSERT_NE(first, nullptr);
  // Changing a property replaces the source of the owning image without another Rebind. The source
  // must therefore be fetched from the image again after each change, not kept from before.
  p->maxAltitude.enabled.Set(true);
  ASSERT_NE(image.GetSource(), nullptr);
  EXPECT_TRUE(static_cast<zuGeometryBased*>(image.GetSource())->maxAltitude.enabled);
  p->resolution.Set(32);
  EXPECT_EQ(image.GetSource()->GetWidth(), 32);
}

}  // namespace
