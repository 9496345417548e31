// Stamp materials and road templates: what their keys set, the defaults, the parse errors, and the
// preview images made on the GL test context.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tools/surfacetree/SurfaceTreeGL.h"
#include "tests/tools/surfacetree/TGAFiles.h"
#include "tools/surfacetree/Blend.h"
#include "tools/surfacetree/Nodes.h"
#include "tools/surfacetree/StampMaterial.h"

using namespace zuSurfaceTree;
using kyTGAFiles::PatternValue;
using kyTGAFiles::Picture;

namespace {

// "truncated" has to stay last: its block is left open, so any text added after it would be read
// as part of it. "exchanged" gives its offset as ( 8 -8 ), the higher value first, and the first
// test expects the two swapped. Its second stage leaves out nearly every key so that the defaults
// show.
const char* const templates =
    "roadTemplate exchanged {\n { offset ( 8 -8 ) uvType TILING texScale ( 2 3 ) texRotation 45\n"
    "   surfaceType gravel\n   inverseAlpha\n   blend added\n }\n { surfaceTypeThreshold 0.25 }\n}\n"
    "roadTemplate imaged { { diffuse image zuTextureTGA_Properties { name \"pics/d4.tga\" } } }\n"
    "roadTemplate badUv { { uvType spiral } }\n"
    "roadTemplate badKey { { width 3 } }\n"
    "roadTemplate badOffset { { offset ( 1 ) } }\n"
    "roadTemplate outerKey { name { } }\n"
    "roadTemplate truncated { { diffuse image zuTextureTGA_Properties { name \"pics/d4.tga\"\n";

// "openEnded" stays last because its block is not closed. One key of "full" is written in capitals
// and still has to be read. "mismatched" pairs a 4x4 cover with an 8x4 diffuse picture and an
// 8-bit local picture, which the preview test relies on.
const char* const stampMaterials =
    "stampMaterial full {\n"
    "\tcover image zuTextureTGA_Properties { name \"pics/c4.tga\" }\n"
    "\tdiffuse image zuTextureTGA_Properties { name \"pics/d4.tga\" }\n"
    "\tlocal image zuTextureTGA_Properties { name \"pics/d4.tga\" }\n"
    "\tsurfaceType rock\n\tSURFACETYPETHRESHOLD 0.75\n\tdetailTexture pebbles\n}\n"
    "stampMaterial mismatched {\n"
    "\tcover image zuTextureTGA_Properties { name \"pics/c4.tga\" }\n"
    "\tdiffuse image zuTextureTGA_Properties { name \"pics/d8x4.tga\" }\n"
    "\tlocal image zuTextureTGA_Properties { name \"pics/grey4.tga\" }\n}\n"
    "stampMaterial badImage { diffuse image zuNoSuchProperties { } }\n"
    "stampMaterial unknownKey { diffuse image zuTextureTGA_Properties { name \"pics/d4.tga\" width 3 } }\n"
    "stampMaterial openEnded { surfaceType sand\n";

class StampMaterialTest : public SurfaceTreeGLTest {
protected:
  // The columns of the cover hold 0, 60, 120 and 180, so they can be told apart and the largest
  // still fits a byte. The blend "added" is declared because a template stage names it, and the
  // white picture is there for the default material.
  void SetUp() override {
    StartGL({{"vonogen/roadtemplates/test.rtl", templates},
             {"vonogen/stamps/test.stamp", stampMaterials},
             {"vonogen/blends/added.blend", "blend added { blend { GL_ONE, GL_ONE } }\n"},
             {"pics/c4.tga", Picture(4, 4, 24, true, [](int x, int, int) { return static_cast<uint8_t>(x * 60); })},
             {"pics/d4.tga", Picture(4, 4, 24, true)},
             {"pics/d8x4.tga", Picture(8, 4, 24, true)},
             {"pics/grey4.tga", Picture(4, 4, 8, true)},
             {"textures/vonogen/white.tga", Picture(4, 4, 24, true)}});
  }
  // A name that no text declares may be passed too: the result for "missing" is used without a
  // null check and has to be a template with no stages.
  zuRoadTemplate* Template(const char* name) { return Find<zuRoadTemplate>(library.GetRoadTemplateType(), name); }
  zuDeclStampMaterial* Material(const char* name) {
    return Find<zuDeclStampMaterial>(library.GetStampMaterialType(), name);
  }
  // Reads mip level 0 back as four bytes a texel. glGetTexImage writes the whole level whatever
  // the vector can hold, so w and h must not be smaller than the image; 4 by 4 gives 64 bytes. The
  // image is bound first because the call reads the texture bound at that moment.
  std::vector<uint8_t> Pixels(kyImage* image, int w, int h) {
    std::vector<uint8_t> out(static_cast<size_t>(w * h * 4));
    image->BindDirect();
    // Rows follow each other without padding, so texel (x, y) starts at byte (y * w + x) * 4.
    qgl.gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    qgl.gl.glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    return out;
  }
};

}  // namespace

TEST_F(StampMaterialTest, RoadTemplateStagesReadTheirKeysAndDefaults) {
  zuRoadTemplate* road = Template("exchanged");
  ASSERT_NE(road, nullptr);
  // An assertion and not an expectation, because the GetStage calls below need both stages to
  // exist.
  ASSERT_EQ(road->NumStages(), 2);
  const zuRoadTemplateStage& first = *road->GetStage(0);
  EXPECT_EQ(first.offset, kyVec2(-8.0f, 8.0f));  // the lower value first
  EXPECT_EQ(first.uvType, zuRoadTemplateStage::UV_TILING);
  EXPECT_EQ(first.texScale, kyVec2(2.0f, 3.0f));
  EXPECT_FLOAT_EQ(first.texRotation, 45.0f);
  EXPECT_EQ(first.surfaceType, "gravel");
  EXPECT_TRUE(first.inverseAlpha);
  ASSERT_NE(first.blend, nullptr);
  EXPECT_STREQ(first.blend->GetName(), "added");

  // This stage sets nothing but the threshold, so its other values are what a stage starts with.
  const zuRoadTemplateStage& second = *road->GetStage(1);
  EXPECT_EQ(second.offset, kyVec2(0.0f, 0.0f));  // no "offset"
  EXPECT_FLOAT_EQ(second.surfaceTypeThreshold, 0.25f);
  EXPECT_EQ(second.uvType, zuRoadTemplateStage::UV_FOLLOWING);
  ASSERT_NE(second.blend, nullptr);
  EXPECT_STREQ(second.blend->GetName(), "blend");  // the default blend

  zuRoadTemplate* imaged = Template("imaged");
  ASSERT_EQ(imaged->NumStages(), 1);
  const zuImage* diffuse = imaged->GetStage(0)->images[zuRoadTemplateStage::IMAGE_DIFFUSE];
  ASSERT_NE(diffuse, nullptr);
  EXPECT_EQ(diffuse->GetWidth(), 4);
  EXPECT_EQ(Template("missing")->NumStages(), 0);
}

TEST_F(StampMaterialTest, MalformedDeclarationsFailWithTheirMessages) {
  // Each message is searched for inside the reported error, so text before or after it does not
  // matter. "badImage" is not in the table because its message arrives as a warning and is checked
  // separately below.
  const struct {
    int type;
    const char* name;
    const char* error;
  } cases[] = {
      {library.GetRoadTemplateType(), "badUv", "zuRoadTemplateStage::Parse : Unknown uvType 'spiral'"},
      {library.GetRoadTemplateType(), "badKey", "zuRoadTemplateStage::Parse : Unknown keyword 'width'"},
      // The number parse reports first, and under the declaration flags its error ends the parse.
      {library.GetRoadTemplateType(), "badOffset", "expected float value, found ')'"},
      {library.GetRoadTemplateType(), "outerKey", "zuRoadTemplate::Parse : Unknown keyword 'name'"},
      {library.GetStampMaterialType(), "unknownKey", "zuTextureTGA_Properties::Load : Unknown keyword 'width'"},
  };
  for (const auto& c : cases) {
    const std::string error = ErrorOf(c.type, c.name);
    EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
  }
  // Drops what the cases above have recorded, so the warning found below can come from "badImage"
  // alone.
  recording->Clear();
  zuDeclStampMaterial* bad = Material("badImage");
  ASSERT_NE(bad, nullptr);
  // The lookup still returns an object when an image class cannot be created; the failure shows in
  // the state, so a null check alone would miss it.
  EXPECT_EQ(bad->GetState(), DS_DEFAULTED);
  EXPECT_NE(recording->TakeWarnings().find("Could not create class of type 'zuNoSuchProperties'"),
            std::string::npos);
  // A text that ends inside its block gives an empty template.
  EXPECT_EQ(Template("truncated")->NumStages(), 0);
  zuDeclStampMaterial* openEnded = Material("openEnded");
  EXPECT_EQ(openEnded->GetState(), DS_DEFAULTED);
}

TEST_F(StampMaterialTest, MaterialsReadTheirImagesAndNames) {
  zuDeclStampMaterial* full = Material("full");
  ASSERT_NE(full, nullptr);
  EXPECT_EQ(full->GetSurfaceType(), "rock");
  EXPECT_FLOAT_EQ(full->GetSurfaceTypeThreshold(), 0.75f);
  EXPECT_EQ(full->GetDetailTexture(), "pebbles");
  EXPECT_EQ(full->GetDiffuseImageWidth(), 4);
  // The same properties share one source between the slots.
  EXPECT_EQ(full->GetDiffuse()->GetSource(), full->GetLocal()->GetSource());
  // The default material reads the white picture.
  zuDeclStampMaterial* fallback = Material("_default");
  EXPECT_EQ(fallback->GetDiffuseImageWidth(), 4);
  ASSERT_NE(fallback->GetCover(), nullptr);
}

TEST_F(StampMaterialTest, PreviewsCombineDiffuseWithCoverAlphaAndMakeTheLocalMap) {
  // Both images serve two calls in turn, so the second call also shows that good previews are
  // replaced by default ones.
  kyImage* diffusePreview = manager.AllocImage("_test_previewdiffuse");
  kyImage* localPreview = manager.AllocImage("_test_previewlocal");
  Material("full")->GeneratePreviewImages(diffusePreview, localPreview);
  EXPECT_FALSE(diffusePreview->defaulted);
  EXPECT_FALSE(localPreview->defaulted);
  const std::vector<uint8_t> d = Pixels(diffusePreview, 4, 4);
  int wrong = 0;
  for (int y = 0; y < 4; y++) {
    for (int x = 0; x < 4; x++) {
      // Texel (1, 2) starts at byte (2 * 4 + 1) * 4 = 36. Colour has to come unchanged from the
      // diffuse picture and alpha from the cover, 180 in column 3. Mismatches are counted and
      // checked once after the loops.
      const uint8_t* p = &d[static_cast<size_t>((y * 4 + x) * 4)];
      for (int c = 0; c < 3; c++) {
        wrong += p[c] != PatternValue(x, y, c);
      }
      wrong += p[3] != x * 60;  // the cover's first channel
    }
  }
  EXPECT_EQ(wrong, 0);
  // The local preview is the engine's normal-map image of the widened page.
  localPreview->BindDirect();
  // Bound asks about the texture bound now, so the BindDirect above has to come first.
  EXPECT_EQ(Bound(GL_TEXTURE_WIDTH), 4);
  EXPECT_EQ(Bound(GL_TEXTURE_HEIGHT), 4);

  // Cover and diffuse of different sizes, a one-channel local map: default previews.
  recording->Clear();
  // The diffuse picture sets the size the cover must have, hence 8x4 in the message for a 4x4
  // cover.
  Material("mismatched")->GeneratePreviewImages(diffusePreview, localPreview);
  EXPECT_TRUE(diffusePreview->defaulted);
  EXPECT_TRUE(localPreview->defaulted);
  EXPECT_NE(recording->TakeWarnings().find("stamp mismatched: Cover image size doesn't match (should be 8x4)"),
            std::string::npos);
}
