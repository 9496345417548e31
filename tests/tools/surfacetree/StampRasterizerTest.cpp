// The stamp rasterizer on the off-screen GL context with the sample game's stamp programs, through
// the headless host's render targets: every result is read back by its pixels and compared with
// the base images and with the stamps' texture matrices applied on the CPU.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <string>
#include <vector>

#include "renderer/RenderSystem.h"
#include "renderer/programs/DeclRenderProgram.h"
#include "tests/tools/surfacetree/TGAFiles.h"
#include "tests/tools/surfacetree/TerrainDocumentGL.h"
#include "tools/surfacetree/Nodes.h"
#include "tools/surfacetree/RenderPass.h"
#include "tools/surfacetree/StampMaterial.h"
#include "tools/surfacetree/StampRasterizer.h"

using namespace zuSurfaceTree;
using kyTGAFiles::Picture;

// Mesa's shader compiler keeps a few strings of its own until the process ends.
extern "C" const char* __lsan_default_suppressions() { return "leak:swrast_dri.so\n"; }

namespace {

// The job's area has the same side as the target, so one unit of a stamp's origin is one pixel and
// the positions in the tests can be read as pixels.
constexpr int SIZE = 64;
constexpr int PICTURE = 16;
const float PI = 3.14159265f;

// The stamp pictures as the tests' own functions of the texel, so the CPU can sample them too.
// The cover falls smoothly to nothing at its edges, so sampling the border changes little.
uint8_t CoverValue(int x, int y, int) {
  // The four middle texels reach 253 and the corners 2: at x = y = 7 both sines are about 0.995,
  // and at 0 both are about 0.098. The cover therefore stays just short of full strength, which is
  // why some tests allow a difference of one level.
  return static_cast<uint8_t>(255.0f * std::sin(PI * (x + 0.5f) / PICTURE) * std::sin(PI * (y + 0.5f) / PICTURE) + 0.5f);
}
uint8_t DiffuseValue(int x, int y, int c) {
  // The ranges stay inside a byte for a 16 texel picture: 40 to 220, 65 to 200 and 60 to 180. A
  // larger PICTURE would make the first channel wrap from x = 18 on.
  const int v[4] = {40 + x * 12, 200 - y * 9, 60 + (x + y) * 4, 255};
  return static_cast<uint8_t>(v[c]);
}
// Normals leaning along x by the column: (x-ish, 0, up) encoded.
uint8_t LocalValue(int x, int, int c) {
  // nx runs from -0.75 to 0.75, so the root below is taken of at least 0.4375. Column 0 encodes
  // its x as 0.125 * 255, rounded to 32, and y is 128 throughout, the same as in the base local
  // image.
  const float nx = (x - 7.5f) / 10.0f;
  const float n[4] = {nx, 0.0f, std::sqrt(1.0f - nx * nx), 1.0f};
  return static_cast<uint8_t>((n[c] * 0.5f + 0.5f) * 255.0f + 0.5f);
}

// Both materials use the same pictures. They differ in their names for surface type and detail
// texture: UseDocument lists "rock" and "pebbles" but neither "lava" nor "moss".
const char* const stampMaterials =
    "stampMaterial soft {\n"
    "\tcover image zuTextureTGA_Properties { name \"pics/cover.tga\" }\n"
    "\tdiffuse image zuTextureTGA_Properties { name \"pics/diffuse.tga\" }\n"
    "\tlocal image zuTextureTGA_Properties { name \"pics/local.tga\" }\n"
    "\tsurfaceType rock\n\tsurfaceTypeThreshold 0.5\n\tdetailTexture pebbles\n}\n"
    "stampMaterial strange {\n"
    "\tcover image zuTextureTGA_Properties { name \"pics/cover.tga\" }\n"
    "\tdiffuse image zuTextureTGA_Properties { name \"pics/diffuse.tga\" }\n"
    "\tlocal image zuTextureTGA_Properties { name \"pics/local.tga\" }\n"
    "\tsurfaceType lava\n\tsurfaceTypeThreshold 0.5\n\tdetailTexture moss\n}\n";

typedef std::vector<uint8_t> pixels_t;

// SetUp leaves the rasterizer without a target, so each test calls Init itself before it draws.
// The job lives as long as the fixture: a mode, rectangle or detail channel set for one render
// stays in force for the next one in the same test.
class StampRasterizerTest : public TerrainDocumentGLTest {
protected:
  void SetUp() override {
    StartTerrainGL({{"renderprogs/stamps.rprog", kySampleGameFile("renderprogs/stamps.rprog")},
                    {"vonogen/stamps/test.stamp", stampMaterials},
                    {"pics/cover.tga", Picture(PICTURE, PICTURE, 24, true, CoverValue)},
                    {"pics/diffuse.tga", Picture(PICTURE, PICTURE, 24, true, DiffuseValue)},
                    {"pics/local.tga", Picture(PICTURE, PICTURE, 24, true, LocalValue)},
                    {"stamps/layer.vonostamp",
                     "vonoStampFile version 1 {\n zuVonoStamp {\n  origin ( 30 36 )\n  angle 20\n  scale 1.5\n"
                     "  material \"soft\"\n  flags 0\n }\n}\n"}});
    UseTargetImages();
    // Neighbouring pixels get different values, so a result moved by a pixel would show. The sum
    // wraps at 256: pixel (32, 32) has 96 + 160 = 256 and so red 0.
    baseDiffuse = MakeImage(
        "_test_base_diffuse", [](int x, int y, int c) { return (x * 3 + y * 5 + c * 50) & 0xff; }, diffusePixels);
    // A flat normal pointing up, encoded as 128, 128, 255 with full alpha.
    baseLocal = MakeImage("_test_base_local", [](int, int, int c) { return c == 2 || c == 3 ? 255 : 128; }, localPixels);
    job.baseDiffuse = baseDiffuse;
    job.baseLocal = baseLocal;
    job.area = {0.0f, 0.0f, static_cast<float>(SIZE), static_cast<float>(SIZE)};
  }
  // The rasterizer gives up its target while the host still exists, and the library lets go of the
  // document that UseDocument handed it. The base class comes last because it ends what SetUp
  // started first.
  void TearDown() override {
    rasterizer.Shutdown();
    for (zuVonoStamp* s : owned) delete s;
    library.currentDocument = nullptr;
    TerrainDocumentGLTest::TearDown();
  }

  // Makes a base image and keeps the same bytes in out, so results can be compared without reading
  // the image back. Nearest filtering and a size equal to the target's make one texel one pixel,
  // which the exact comparisons need. The bytes are uploaded on every call, also for a name used
  // before.
  template <class F>
  kyImage* MakeImage(const char* name, F value, pixels_t& out) {
    pixels_t p(SIZE * SIZE * 4);
    for (int y = 0; y < SIZE; y++)
      for (int x = 0; x < SIZE; x++)
        for (int c = 0; c < 4; c++) p[(y * SIZE + x) * 4 + c] = static_cast<uint8_t>(value(x, y, c));
    kyImage* image = manager.ImageFromParameters(name, SIZE, SIZE, GL_RGBA8, TT_2D, TF_NEAREST, TR_CLAMP);
    image->Bind();
    qgl.gl.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, SIZE, SIZE, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
    out = p;
    return image;
  }
  // The fixture owns the stamp and deletes it in TearDown, so the pointer stays valid for the
  // whole test and must not be deleted by the caller. At scale 1 a stamp spans the 16 units of its
  // picture, 8 to each side of its origin.
  zuVonoStamp* Stamp(float x, float y, float angle = 0.0f, float scale = 1.0f, int flags = 0,
                     const char* material = "soft") {
    zuVonoStamp* s = new zuVonoStamp;
    s->origin = kyVec2(x, y);
    s->angle = angle;
    s->scale = scale;
    s->flags = flags;
    s->material = Find<zuDeclStampMaterial>(library.GetStampMaterialType(), material);
    owned.push_back(s);
    return s;
  }
  // Keeps the order of the vector, which matters where stamps overlap: a restoring stamp acts on
  // what was drawn before it. The job is the fixture's own, so a clamped rectangle written back by
  // the rasterizer can be read from it afterwards.
  bool Render(std::vector<zuVonoStamp*> stamps) {
    kyList<zuVonoStamp*> list;
    for (zuVonoStamp* s : stamps) list.Append(s);
    return rasterizer.RenderStamps(job, list);
  }
  // A buffer of the target as RGBA rows from the bottom.
  pixels_t Buffer(int index) { return host->ReadRenderTarget(rasterizer.GetTarget(), index); }
  // Returns int, so callers can subtract two channels without wrapping below zero.
  static int Channel(const pixels_t& p, int x, int y, int c) { return p[(y * SIZE + x) * 4 + c]; }
  // The pixels where the two differ, by more than tolerance in some channel.
  static int Differing(const pixels_t& a, const pixels_t& b, int tolerance = 0) {
    // Counts pixels, not channels: a pixel that differs in all four adds one. Alpha takes part
    // too. The length of the first vector drives the loop, so the second must be at least as long.
    int count = 0;
    for (size_t i = 0; i < a.size(); i += 4) {
      bool differs = false;
      for (int c = 0; c < 4; c++) differs |= std::abs(a[i + c] - b[i + c]) > tolerance;
      count += differs;
    }
    return count;
  }
  // The order of the layers gives the surface type indices: sand 0, grass 1, rock 2. Detail slot 1
  // is left unset, and "Pebbles" is spelled with a capital although the material says "pebbles",
  // so the mask test also covers matching without regard to case.
  void UseDocument() {
    for (const char* type : {"sand", "grass", "rock"}) {
      zuNode_Visual* layer = static_cast<zuNode_Visual*>(zuUtility::CreateClassByName("zuImageRenderer"));
      layer->surfaceType.Set(type);
      document.children.Append(layer);
    }
    document.detailTexture[0].Set("dirt");
    document.detailTexture[2].Set("Pebbles");
    library.currentDocument = &document;
  }

  zuStampRasterizer rasterizer;
  zuStampRenderJob job;
  kyImage* baseDiffuse = nullptr;
  kyImage* baseLocal = nullptr;
  // What the two base images hold, byte for byte; the expected values are taken from here.
  pixels_t diffusePixels, localPixels;
  std::vector<zuVonoStamp*> owned;
};

// Bilinear sampling of a picture function at (s, t) as GL does: clamped to a transparent border
// (the cover) or repeated (the pictures).
float Sample(uint8_t (*value)(int, int, int), float s, float t, int c, bool border) {
  // Texel centres lie at half positions, hence the -0.5. For s = 0.5, u is 7.5, so texels 7 and 8
  // count half each.
  const float u = s * PICTURE - 0.5f, v = t * PICTURE - 0.5f;
  // floor and not a plain cast, because u can be negative: -0.3 has to give texel -1 with weight
  // 0.7 for its neighbour, where a cast would give texel 0 and a negative weight.
  const int x0 = static_cast<int>(std::floor(u)), y0 = static_cast<int>(std::floor(v));
  const float fx = u - x0, fy = v - y0;
  auto texel = [&](int x, int y) -> float {
    if (border && (x < 0 || y < 0 || x >= PICTURE || y >= PICTURE)) return 0.0f;
    // The remainder of a negative number is negative in C++, so 16 is added and the remainder
    // taken again: -1 becomes 15.
    x = ((x % PICTURE) + PICTURE) % PICTURE;
    y = ((y % PICTURE) + PICTURE) % PICTURE;
    // The files are written top row first and the cache uploads them as read: row 0 is t = 0.
    return value(x, y, c) / 255.0f;
  };
  return (texel(x0, y0) * (1 - fx) + texel(x0 + 1, y0) * fx) * (1 - fy) +
         (texel(x0, y0 + 1) * (1 - fx) + texel(x0 + 1, y0 + 1) * fx) * fy;
}

}  // namespace

// The calls before Init have to fail without touching anything, and the checks after the second
// Init show that a refused call neither replaces the target nor adds another to the host's list.
TEST_F(StampRasterizerTest, InitHoldsOneTargetAndEveryOperationNeedsIt) {
  kyList<zuVonoStamp*> none;
  EXPECT_FALSE(rasterizer.RenderStamps(job, none));
  EXPECT_FALSE(rasterizer.RenderStamp(job, *Stamp(32, 32)));
  EXPECT_EQ(rasterizer.GetDiffuseResult(), nullptr);
  ASSERT_TRUE(rasterizer.Init(SIZE, false));
  zuRenderTarget* first = rasterizer.GetTarget();
  EXPECT_FALSE(rasterizer.Init(SIZE * 2, true)) << "a second Init keeps the first target";
  EXPECT_EQ(rasterizer.GetTarget(), first);
  ASSERT_EQ(host->RenderTargets().size(), 1u);
  // Diffuse and local take one buffer each; the third leaves room for a pass to write its result
  // while it reads the earlier one.
  EXPECT_EQ(first->GetNumBuffers(), 3);
  EXPECT_EQ(first->GetWidth(), SIZE);
  EXPECT_STREQ(first->GetImage(0)->GetName(), "_vonostamp_renderer_0");
  rasterizer.Shutdown();
  EXPECT_TRUE(host->RenderTargets().empty());
  EXPECT_FALSE(rasterizer.IsInitialized());
  // The sample game's programs compile on this driver, the shared stages included.
  for (const char* name : {"tools/vonoStamp/rasterizeStamp", "tools/vonoStamp/rasterizeStampAddNormals",
                           "tools/vonoGen/rasterizeStampAddNormals", "tools/vonoGen/rasterizeStampSurfaceType",
                           "tools/vonoGen/rasterizeStampDetailTextureMask"}) {
    const auto* program = dynamic_cast<zuDeclRenderProgram*>(declManager->FindType(Handles().renderProgram, name, false));
    ASSERT_NE(program, nullptr) << name;
    ASSERT_NE(program->program, nullptr) << name;
    EXPECT_NE(program->GetShader(0), nullptr) << name;
    EXPECT_NE(program->GetShader(1), nullptr) << name;
  }
  // Nothing has taken the warnings before this point, so the refused calls above have to be silent
  // as well as the programs.
  EXPECT_EQ(recording->TakeWarnings(), "");
}

// An empty list is still a full render: both base images are copied into the target, exactly and
// with alpha, and the call succeeds.
TEST_F(StampRasterizerTest, WithoutStampsTheResultsAreCopiesOfTheBaseImages) {
  ASSERT_TRUE(rasterizer.Init(SIZE, false));
  ASSERT_TRUE(Render({}));
  EXPECT_EQ(rasterizer.GetDiffuseResult(), rasterizer.GetTarget()->GetImage(0));
  EXPECT_EQ(rasterizer.GetLocalResult(), rasterizer.GetTarget()->GetImage(1));
  EXPECT_EQ(Differing(Buffer(0), diffusePixels), 0);
  EXPECT_EQ(Differing(Buffer(1), localPixels), 0);
  EXPECT_EQ(host->BoundFrameBuffer(), 0) << "drawing into targets has ended";
}

// Repeats on the CPU what the programs should do for one turned and scaled stamp, pixel by pixel,
// starting from the matrix the stamp itself reports.
TEST_F(StampRasterizerTest, AStampsPixelsFollowItsTextureMatrix) {
  ASSERT_TRUE(rasterizer.Init(SIZE, false));
  zuVonoStamp* stamp = Stamp(30.0f, 34.0f, 30.0f, 1.5f);
  ASSERT_TRUE(Render({stamp}));
  float T[2][4];
  stamp->GetTextureMatrix(job.area, SIZE, T);
  float R[2][4];
  InvertTextureMatrix(T, R);
  // The length of the first row of T is its scale. The inverse R is scaled by 1 / f, so
  // multiplying by f leaves the pure turn that a normal needs. With f = 2.5 the rows of R have
  // length 0.4 and the product has length 1.
  const float f = std::sqrt(T[0][0] * T[0][0] + T[0][1] * T[0][1]);
  const pixels_t diffuse = Buffer(0), local = Buffer(1);
  int covered = 0, worst = 0;
  for (int y = 0; y < SIZE; y++) {
    for (int x = 0; x < SIZE; x++) {
      // Pixel centres in the 0 to 1 range of the target: pixel 0 is at 0.5 / 64. The third column
      // of T is not used, as the points lie in a plane.
      const float px = (x + 0.5f) / SIZE, py = (y + 0.5f) / SIZE;
      const float s = T[0][0] * px + T[0][1] * py + T[0][3];
      const float t = T[1][0] * px + T[1][1] * py + T[1][3];
      // The cover is sampled with a transparent border, so the mask is 0 outside the stamp. The
      // other pictures repeat, which does no harm there because the mask hides them.
      const float mask = Sample(CoverValue, s, t, 0, true);
      covered += mask > 0.5f;
      float n[3];
      for (int c = 0; c < 3; c++) n[c] = Sample(LocalValue, s, t, c, false) * 2.0f - 1.0f;
      // x and y of the normal turn with the stamp; z points out of the surface and stays as it is.
      const float turned[3] = {(R[0][0] * n[0] + R[0][1] * n[1]) * f, (R[1][0] * n[0] + R[1][1] * n[1]) * f, n[2]};
      for (int c = 0; c < 3; c++) {
        const float below = diffusePixels[(y * SIZE + x) * 4 + c] / 255.0f;
        // A blend by the mask: 0.2 below, 0.8 in the picture and a mask of 0.5 give 0.5, which
        // rounds to level 128.
        const float want = below + (Sample(DiffuseValue, s, t, c, false) - below) * mask;
        worst = std::max(worst, std::abs(Channel(diffuse, x, y, c) - static_cast<int>(want * 255.0f + 0.5f)));
        const float flat = localPixels[(y * SIZE + x) * 4 + c] / 255.0f;
        // Normals are blended in their encoded form, without making them unit length again.
        const float wantLocal = flat + ((turned[c] * 0.5f + 0.5f) - flat) * mask;
        worst = std::max(worst, std::abs(Channel(local, x, y, c) - static_cast<int>(wantLocal * 255.0f + 0.5f)));
      }
    }
  }
  // Guards the comparison: a stamp that missed the target would leave mask 0 everywhere, and the
  // loop would then compare little more than the base images.
  EXPECT_GT(covered, 100) << "the stamp covers a turned square of about 11 pixels a side";
  EXPECT_LE(worst, 1) << "every channel within one level of the matrix applied on the CPU";
}

TEST_F(StampRasterizerTest, SkipBitsLeaveTheirPassAlone) {
  const struct {
    int flags;
    bool diffuseChanges, localChanges;
  } cases[] = {{0, true, true},
               {STAMP_SKIP_DIFFUSE, false, true},
               {STAMP_SKIP_LOCAL, true, false},
               {STAMP_SKIP_DIFFUSE | STAMP_SKIP_LOCAL, false, false}};
  ASSERT_TRUE(rasterizer.Init(SIZE, false));
  // Every render starts from the base images again, so the cases do not affect each other and
  // their order is free. With both bits set the call still succeeds and changes nothing.
  for (const auto& c : cases) {
    ASSERT_TRUE(Render({Stamp(32.0f, 32.0f, 0.0f, 1.0f, c.flags)}));
    EXPECT_EQ(Differing(Buffer(0), diffusePixels) > 0, c.diffuseChanges) << c.flags;
    EXPECT_EQ(Differing(Buffer(1), localPixels) > 0, c.localChanges) << c.flags;
  }
}

TEST_F(StampRasterizerTest, TheResultsEndInImagesZeroAndOneWhateverTheStampsLeft) {
  // Each drawn pass moves its result to another buffer; these lists leave them in every order.
  const std::vector<std::vector<int>> lists = {{0}, {0, 0}, {0, STAMP_SKIP_LOCAL}, {STAMP_SKIP_DIFFUSE},
                                               {0, STAMP_SKIP_DIFFUSE, 0}};
  ASSERT_TRUE(rasterizer.Init(SIZE, false));
  for (const auto& flags : lists) {
    std::vector<zuVonoStamp*> stamps;
    // The centres are 12, 30 and 48. At 18 pixels apart the 16 pixel stamps do not overlap, so
    // each centre shows the effect of its own flags alone.
    for (size_t i = 0; i < flags.size(); i++) stamps.push_back(Stamp(12.0f + 18.0f * i, 30.0f, 0.0f, 1.0f, flags[i]));
    ASSERT_TRUE(Render(stamps));
    // Callers may rely on these fixed places after a render, however many passes the flags let
    // through.
    EXPECT_EQ(rasterizer.GetDiffuseBuffer(), 0);
    EXPECT_EQ(rasterizer.GetLocalBuffer(), 1);
    EXPECT_EQ(rasterizer.GetDiffuseResult(), rasterizer.GetTarget()->GetImage(0));
    // Each stamp shows in the result of every pass it was not kept out of.
    const pixels_t diffuse = Buffer(0), local = Buffer(1);
    for (size_t i = 0; i < flags.size(); i++) {
      const int x = static_cast<int>(12 + 18 * i), y = 30;
      bool diffuseMoved = false, localMoved = false;
      // One changed channel is enough, since some barely move at the centre. In the local picture
      // y equals the base there, while x in column 8 encodes to 134 against 128.
      for (int c = 0; c < 3; c++) {
        diffuseMoved |= Channel(diffuse, x, y, c) != diffusePixels[(y * SIZE + x) * 4 + c];
        localMoved |= Channel(local, x, y, c) != localPixels[(y * SIZE + x) * 4 + c];
      }
      EXPECT_EQ(diffuseMoved, !(flags[i] & STAMP_SKIP_DIFFUSE)) << "list of " << flags.size() << ", stamp " << i;
      EXPECT_EQ(localMoved, !(flags[i] & STAMP_SKIP_LOCAL)) << "list of " << flags.size() << ", stamp " << i;
    }
  }
}

// The centres are 32 pixels apart, twice the width of a stamp, so the second cannot alter the
// pixel checked for the first.
TEST_F(StampRasterizerTest, RenderStampAddsOneStampOverWhatWasDrawn) {
  ASSERT_TRUE(rasterizer.Init(SIZE, false));
  ASSERT_TRUE(Render({Stamp(16.0f, 16.0f)}));
  const pixels_t first = Buffer(0);
  ASSERT_TRUE(rasterizer.RenderStamp(job, *Stamp(48.0f, 48.0f)));
  const pixels_t both = Buffer(0);
  EXPECT_EQ(Channel(both, 16, 16, 0), Channel(first, 16, 16, 0)) << "the first stamp stays";
  EXPECT_NE(Channel(both, 48, 48, 0), Channel(first, 48, 48, 0)) << "the second is added";
  EXPECT_EQ(rasterizer.GetDiffuseResult(), rasterizer.GetTarget()->GetImage(0));
  EXPECT_EQ(rasterizer.GetLocalResult(), rasterizer.GetTarget()->GetImage(1));
  // A full render starts again from the base images.
  ASSERT_TRUE(Render({}));
  EXPECT_EQ(Differing(Buffer(0), diffusePixels), 0);
}

TEST_F(StampRasterizerTest, ARestoringStampBringsTheBaseImagesBackUnderItsCover) {
  ASSERT_TRUE(rasterizer.Init(SIZE, false));
  // The restoring stamp is the larger one and comes second, so it lies over the middle of the
  // first. Its cover peaks at 253 of 255, which leaves less than one percent of the first stamp,
  // hence the tolerance of 1.
  ASSERT_TRUE(Render({Stamp(32.0f, 32.0f, 0.0f, 2.0f), Stamp(32.0f, 32.0f, 45.0f, 3.0f, STAMP_RESTORE)}));
  // The restoring cover reaches full strength only at its centre; there both results are the base.
  for (int c = 0; c < 4; c++) {
    EXPECT_NEAR(Channel(Buffer(0), 32, 32, c), diffusePixels[(32 * SIZE + 32) * 4 + c], 1) << c;
    EXPECT_NEAR(Channel(Buffer(1), 32, 32, c), localPixels[(32 * SIZE + 32) * 4 + c], 1) << c;
  }
}

TEST_F(StampRasterizerTest, ARectangleIsClampedWrittenBackAndLimitsWhatChanges) {
  ASSERT_TRUE(rasterizer.Init(SIZE, false));
  // Fills the whole target first, because a render with a rectangle keeps what lies outside it.
  ASSERT_TRUE(Render({}));
  job.useRect = true;
  const int wanted[4] = {-5, -1, 100, 70};
  // Reaches beyond every side: -5 and -1 have to become 0, and 100 and 70 have to become 64.
  std::copy(wanted, wanted + 4, job.rect);
  ASSERT_TRUE(Render({}));
  const int clamped[4] = {0, 0, SIZE, SIZE};
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(job.rect[i], clamped[i]) << i;
    EXPECT_EQ(rasterizer.GetRenderRect()[i], clamped[i]) << i;
  }

  // A stamp whose bounds end just left of the rectangle, and one reaching a pixel into it.
  job.rect[0] = 32;
  zuVonoStamp* left = Stamp(23.0f, 32.0f);
  // The upper bounds are exclusive: 23 + 8 = 31 ends before the rectangle, while 25 + 8 = 33 takes
  // in column 32. This stamp spans columns 17 to 32, so without the rectangle it would change
  // pixels on both sides of the edge.
  zuVonoStamp* reaching = Stamp(25.0f, 32.0f);
  int bounds[4];
  left->GetBounds(job.area, SIZE, bounds);
  ASSERT_LT(bounds[2], 32);
  reaching->GetBounds(job.area, SIZE, bounds);
  ASSERT_EQ(bounds[2], 33);
  ASSERT_TRUE(Render({left}));
  EXPECT_EQ(Differing(Buffer(0), diffusePixels), 0) << "not drawn";
  ASSERT_TRUE(Render({reaching}));
  const pixels_t reached = Buffer(0);
  int changedInside = 0, changedOutside = 0;
  for (int y = 0; y < SIZE; y++) {
    for (int x = 0; x < SIZE; x++) {
      const bool moved = Channel(reached, x, y, 0) != diffusePixels[(y * SIZE + x) * 4];
      (x >= 32 ? changedInside : changedOutside) += moved;
    }
  }
  EXPECT_GT(changedInside, 0) << "its pixel column inside the rectangle is drawn";
  EXPECT_EQ(changedOutside, 0) << "what lies outside the rectangle is kept";
}

// The document has to be set before rendering, because the names in a material become indices
// through its layers and detail slots.
TEST_F(StampRasterizerTest, MasksWriteTheSurfaceTypeIndexAndTheDetailChannelMatch) {
  UseDocument();
  ASSERT_TRUE(rasterizer.Init(SIZE, true));
  const struct {
    int mode;
    const char* material;
    int channel;
    int centre;  // the red value written where the cover is full
  } cases[] = {
      {STAMP_MODE_SURFACE_TYPE, "soft", 0, 2},    // "rock" is the document's third surface type
      {STAMP_MODE_SURFACE_TYPE, "strange", 0, 0}, // not listed: -1 / 255 writes nothing below 0
      {STAMP_MODE_DETAIL_MASK, "soft", 16, 255},  // "pebbles" is detail texture 2, bit 16
      {STAMP_MODE_DETAIL_MASK, "soft", 2, 255},   // without a channel bit the value is the index
      {STAMP_MODE_DETAIL_MASK, "soft", 4, 0},     // texture 0 is another one
  };
  for (const auto& c : cases) {
    job.mode = c.mode;
    job.detailChannel = c.channel;
    pixels_t grey;
    // 77 is none of the values the masks write, so a written 0 can be told from a pixel that was
    // not drawn. The image is filled afresh for each case.
    job.baseDiffuse = MakeImage("_test_base_mask", [](int, int, int) { return 77; }, grey);
    ASSERT_TRUE(Render({Stamp(32.0f, 32.0f, 0.0f, 2.0f, 0, c.material)}));
    const pixels_t mask = Buffer(0);
    EXPECT_NEAR(Channel(mask, 32, 32, 0), c.centre, 1) << c.mode << " " << c.material << " " << c.channel;
    // At scale 2 the stamp covers pixels 16 to 48, well away from (2, 2).
    EXPECT_EQ(Channel(mask, 2, 2, 0), 77) << "outside the stamp the base stays";
  }
  // A stamp whose detail texture the document does not list is not drawn in a detail mask.
  job.detailChannel = 0;
  // The mode and the base image are still those of the last case in the table, the detail mask
  // over 77.
  ASSERT_TRUE(Render({Stamp(32.0f, 32.0f, 0.0f, 2.0f, 0, "strange")}));
  EXPECT_EQ(Channel(Buffer(0), 32, 32, 0), 77);
}

TEST_F(StampRasterizerTest, AStampLayerDrawsItsFileOverThePassTargetForTheKindsThatTakeStamps) {
  UseDocument();
  zuStampNode* node = static_cast<zuStampNode*>(zuUtility::CreateClassByName("zuStampNode"));
  // The name is given without its extension and read back with it, and that full name is the one
  // the file in SetUp has.
  node->stampFileName.Set("stamps/layer");
  EXPECT_STREQ(node->stampFileName.Get().c_str(), "stamps/layer.vonostamp");
  ASSERT_NE(node->GetStampFile(), nullptr);
  ASSERT_EQ(node->GetStampFile()->stamps.Num(), 1);

  renderTargetParms_t parms = {};
  parms.width = parms.height = SIZE;
  parms.numColorBuffers = 2;
  // The test holds this target itself, so it is the single one that may remain in the host's list
  // after each pass.
  zuRenderTarget* passTarget = host->AcquireRenderTarget("_test_pass", parms);
  ASSERT_NE(passTarget, nullptr);
  zuRenderPass pass;
  pass.resolution = SIZE;
  pass.target = passTarget;
  pass.area = job.area;
  // The pass draws over what its target holds, so both buffers get the base pixels again before
  // each kind. The test's own rasterizer then starts from the same bytes.
  auto fill = [&] {
    for (int i = 0; i < 2; i++) {
      passTarget->GetImage(i)->Bind();
      qgl.gl.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, SIZE, SIZE, GL_RGBA, GL_UNSIGNED_BYTE,
                             (i ? localPixels : diffusePixels).data());
    }
  };
  const struct {
    int kind;
    bool diffuseChanges, localChanges;
  } cases[] = {{PASS_KIND_NONE, false, false},
               {PASS_KIND_NO_STAMPS, false, false},
               {PASS_KIND_DIFFUSE_LOCAL, true, true},
               {PASS_KIND_SURFACE_TYPE, true, false},
               {3, true, false}};
  for (const auto& c : cases) {
    fill();
    pass.kind = c.kind;
    // The kinds that take no stamps also report success; they just leave the target as it was.
    ASSERT_TRUE(node->RenderPass(pass)) << c.kind;
    EXPECT_EQ(host->RenderTargets().size(), 1u) << "the compiler's rasterizer is shut down after the pass";
    const pixels_t diffuse = host->ReadRenderTarget(passTarget, 0);
    const pixels_t local = host->ReadRenderTarget(passTarget, 1);
    EXPECT_EQ(Differing(diffuse, diffusePixels) > 0, c.diffuseChanges) << c.kind;
    EXPECT_EQ(Differing(local, localPixels) > 0, c.localChanges) << c.kind;
    if (!c.diffuseChanges) continue;
    // The same stamps drawn by a rasterizer of the test's own over the same base images.
    job.mode = c.kind;
    ASSERT_TRUE(rasterizer.Init(SIZE, true));
    kyList<zuVonoStamp*> list;
    // This stamp belongs to the node's file and is not added to owned, which would delete it a
    // second time.
    list.Append(node->GetStampFile()->stamps[0]);
    ASSERT_TRUE(rasterizer.RenderStamps(job, list));
    EXPECT_EQ(Differing(diffuse, Buffer(0)), 0) << c.kind;
    if (c.localChanges) {
      EXPECT_EQ(Differing(local, Buffer(1)), 0) << c.kind;
    }
    // Needed inside the loop: the next Init would be refused while a target is held, and the count
    // of the host's targets would be 2.
    rasterizer.Shutdown();
  }
  host->ReleaseRenderTarget(passTarget);
  delete node;
}

// Drawing only the part a cover reaches must not change a single pixel, so each job is rendered in
// both forms and compared without tolerance.
TEST_F(StampRasterizerTest, StampsDrawnWhereTheirCoverReachesGiveTheFullTargetQuadsPixels) {
  UseDocument();
  ASSERT_TRUE(rasterizer.Init(SIZE, true));
  const struct {
    int mode;
    bool useRect;
    const char* material;
  } jobs[] = {{STAMP_MODE_DIFFUSE_LOCAL, false, "soft"}, {STAMP_MODE_DIFFUSE_LOCAL, true, "soft"},
              {STAMP_MODE_SURFACE_TYPE, false, "soft"},  {STAMP_MODE_DETAIL_MASK, false, "soft"},
              {STAMP_MODE_DIFFUSE_LOCAL, false, "strange"}};
  for (const auto& j : jobs) {
    std::vector<zuVonoStamp*> stamps;
    for (int i = 0; i < 12; i++) {
      // Stamps 5, 7 and 9 carry flags. They fall in the second render below, so they are drawn
      // inside the rectangle when there is one.
      const int flags = i == 5 ? STAMP_RESTORE : i == 7 ? STAMP_SKIP_LOCAL : i == 9 ? STAMP_SKIP_DIFFUSE : 0;
      // Some reach over the target's edges; one is far outside it.
      stamps.push_back(Stamp(-4.0f + 7.3f * i, 60.0f - 5.1f * i, 37.0f * i, 0.6f + 0.25f * (i % 5), flags, j.material));
    }
    stamps.push_back(Stamp(200.0f, -90.0f, 0.0f, 1.0f, 0, j.material));
    job.mode = j.mode;
    job.detailChannel = 16;
    pixels_t results[2][2];
    for (int form = 0; form < 2; form++) {
      // Form 0 draws each stamp where its cover reaches, form 1 over the whole target. Both have
      // to start alike, so the rectangle is switched off again for the first render.
      rasterizer.fullTargetQuads = form == 1;
      job.useRect = false;
      ASSERT_TRUE(Render({stamps.begin(), stamps.begin() + 4}));
      if (j.useRect) {
        job.useRect = true;
        const int rect[4] = {10, 20, 50, 41};
        // Copied anew for each form, since a render may write the job's rectangle. The first four
        // stamps stay visible outside it; without a rectangle the second render replaces them.
        std::copy(rect, rect + 4, job.rect);
      }
      ASSERT_TRUE(Render({stamps.begin() + 4, stamps.end()}));
      results[form][0] = Buffer(0);
      results[form][1] = Buffer(1);
    }
    EXPECT_EQ(Differing(results[0][0], results[1][0]), 0) << j.mode << (j.useRect ? " with a rectangle" : "");
    // The other modes have no local result, so there buffer 1 says nothing about the stamps.
    if (j.mode == STAMP_MODE_DIFFUSE_LOCAL) {
      EXPECT_EQ(Differing(results[0][1], results[1][1]), 0) << j.mode << (j.useRect ? " with a rectangle" : "");
    }
    // Two empty results would be equal as well, so this shows that something was drawn.
    EXPECT_GT(Differing(results[0][0], diffusePixels), 100) << "the stamps show";
  }
}
