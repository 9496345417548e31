// Surface types and stuff types loaded from a pack: names, properties, lower-detail links, the
// warnings of bad texts and the stuff type's writer.
#include "framework/decls/types/DeclSurfaceType.h"
#include "tests/framework/decls/types/DeclTypesTestEnv.h"

namespace {

// Loads surface types and stuff types from two small files and checks names, properties and model
// lists, and what each kind falls back to on an unknown word. A stuff type can name a lower-detail
// stuff type, which is looked up during the parse and dropped when its model count differs. The
// last test writes a stuff type out and parses the result in place.
class DeclSurfaceType : public DeclTypesTest {
protected:
  void SetUp() override {
    Start({{"surfacetypes/test.stp",
            "surfaceType metal { type \"metal_hard\" properties { \"sound\" \"clang\" \"decal\" \"bullet\" } }\n"
            "surfaceType plain { }\n"
            "surfaceType broken { colour red }\n"},
           {"stuff/test.stuff",
            "stuffType grass { Model models/grass1 model models/grass2 randomizeAngles lod grass_far }\n"
            "stuffType grass_far { model models/far }\n"
            "stuffType rocks { MODEL models/a model models/b lod rocks_far }\n"
            "stuffType rocks_far { model models/c model models/d }\n"
            "stuffType bad { wobble }\n"}});
  }
  zuDeclSurfaceType* Surface(const char* name) { return Find<zuDeclSurfaceType>(Handles().surfaceType, name); }
  zuDeclStuffType* Stuff(const char* name) { return Find<zuDeclStuffType>(Handles().stuffType, name); }
};

}  // namespace

TEST_F(DeclSurfaceType, SurfaceTypesNameThemselvesAndCarryTheirProperties) {
  zuDeclSurfaceType* metal = Surface("metal");
  EXPECT_STREQ(metal->GetTypeName(), "metal_hard");
  EXPECT_STREQ(metal->GetProperties().GetString("sound"), "clang");
  EXPECT_STREQ(metal->GetProperties().GetString("decal"), "bullet");
  // Without a type entry the name of the declaration itself is used.
  EXPECT_STREQ(Surface("plain")->GetTypeName(), "plain");
  EXPECT_EQ(Surface("plain")->GetProperties().GetNumKeyVals(), 0);

  zuDeclSurfaceType* broken = Surface("broken");
  std::string out = Take();
  EXPECT_NE(out.find("zuDeclSurfaceType::Parse : Unknown token colour"), std::string::npos) << out;
  EXPECT_EQ(broken->base->GetState(), 1);
  EXPECT_STREQ(broken->GetTypeName(), "_default");
  EXPECT_EQ(broken->GetProperties().GetNumKeyVals(), 0);
}

TEST_F(DeclSurfaceType, StuffTypesListModelsAndKeepOnlyMatchingLowerDetail) {
  zuDeclStuffType* grass = Stuff("grass");
  std::string out = Take();
  ASSERT_EQ(grass->GetNumModels(), 2);
  EXPECT_STREQ(grass->GetModel(0), "models/grass1");
  EXPECT_STREQ(grass->GetModel(1), "models/grass2");
  EXPECT_TRUE(grass->GetRandomizeAngles());
  // grass has two models and grass_far one, so the link is dropped while the models stay.
  EXPECT_EQ(grass->GetLod(), nullptr);
  EXPECT_EQ(Occurrences(out, "Lod stuff declaration hasn't got the same number of models specified, ignored"), 1);

  zuDeclStuffType* rocks = Stuff("rocks");
  EXPECT_FALSE(rocks->GetRandomizeAngles());
  ASSERT_NE(rocks->GetLod(), nullptr);
  EXPECT_STREQ(rocks->GetLod()->GetName(), "rocks_far");
  EXPECT_STREQ(rocks->GetLod()->GetModel(1), "models/d");

  zuDeclStuffType* bad = Stuff("bad");
  EXPECT_NE(Take().find("Stuff Type: bad token wobble"), std::string::npos);
  // The default stuff type has exactly one model, and the index below relies on it.
  ASSERT_EQ(bad->GetNumModels(), 1);
  EXPECT_STREQ(bad->GetModel(0), "_default");
}

TEST_F(DeclSurfaceType, StuffTypeWriterRebuildsTheTextItReads) {
  zuDeclStuffType* rocks = Stuff("rocks");
  ASSERT_TRUE(rocks->WriteText());
  // The writer spells StuffType and Model with capitals, unlike most of the text loaded; keywords
  // are read without regard to case, so this parses again.
  EXPECT_EQ(TextOf(rocks), "StuffType rocks {\n\tModel models/a\n\tModel models/b\n\tlod rocks_far\n}\n");
  rocks->base->ParseLocal();
  // Two and not four: a reparse starts with an empty model list instead of adding to the old one.
  EXPECT_EQ(rocks->GetNumModels(), 2);
  EXPECT_STREQ(rocks->GetLod()->GetName(), "rocks_far");
}
