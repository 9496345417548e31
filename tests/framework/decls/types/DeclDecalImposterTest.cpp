// Decal types, imposters and imposter generators loaded from a pack: grids, colours and sizes,
// sub-image checks, the generator's settings and the imposter writer read back.
#include "framework/decls/types/DeclDecal.h"
#include "framework/decls/types/DeclImposter.h"
#include "tests/framework/decls/types/DeclTypesTestEnv.h"

namespace {

// Loads one decal file and one imposter file as text, looks the declarations up by name and
// compares the parsed fields with the text. The fixture is set up anew for each test, so neither
// test sees the other's results. A lookup parses the declaration, and Take then hands over the
// messages printed on the way, so each case reads them right after its own lookup. The last test
// goes the other way: it writes an imposter out and parses that text into a second declaration.
class DeclDecalImposter : public DeclTypesTest {
protected:
  void SetUp() override {
    Start({{"decal/test.decal",
            "decal grid { material textures/decal lifeTime 5 startColor ( 0.5 0.25 1 ) endColor ( 1 1 1 )\n"
            "  size 3, 5 gridSize 4, 2 image 1, 1, 2, 1 gridSize 2, 2 image 0, 0, 1, 1 }\n"
            "decal early { image 0, 0, 1, 1 }\n"
            "decal nocolumns { gridSize 0, 2 image 0, 0, 1, 1 }\n"
            "decal bad { sparkle }\n"
            "decal noimage { material textures/decal size 5, 3 }\n"},
           {"imposters/test.imp",
            "imposter tree { material textures/tree origin 1 2 3 scalex 2 scaley 0.5 screenScale 1.5 tileSize 64"
            " numAngles 8\n"
            "  SubImage { min 0.25 0.5 max 0.75 1 texCoord 0 0 texCoord 1 0 texCoord 1 1 texCoord 0 1 }\n"
            "  SubImage { texCoord 0 0 texCoord 0.5 0 texCoord 0.5 0.5 texCoord 0 0.5 } }\n"
            "imposter three { SubImage { texCoord 0 0 texCoord 1 0 texCoord 1 1 } }\n"
            "imposter five { SubImage { texCoord 0 0 texCoord 1 0 texCoord 1 1 texCoord 0 1 texCoord 2 2 } }\n"
            "imposter bad { wobble }\n"
            "imposterGenerator gen { sourceModel models/tree.lwo outputTexture textures/imp/tree vertexColored\n"
            "  numAngles 8 tileSize 64 32 startAngle 45 noBump 7 screenScale 2 }\n"}});
  }
  zuDeclDecal* Decal(const char* name) { return Find<zuDeclDecal>(Handles().decal, name); }
  // Both files hold an entry called bad; the type handle passed to Find keeps the decal and the
  // imposter apart.
  zuDeclImposter* Imposter(const char* name) { return Find<zuDeclImposter>(Handles().imposter, name); }
};

// Takes the four edges as fractions of the texture, while the image keyword in the decal text
// takes a left and top cell followed by a width and height in cells.
void ExpectRect(const zuDeclDecal::rect_t& r, float left, float top, float right, float bottom) {
  EXPECT_FLOAT_EQ(r.left, left);
  EXPECT_FLOAT_EQ(r.top, top);
  EXPECT_FLOAT_EQ(r.right, right);
  EXPECT_FLOAT_EQ(r.bottom, bottom);
}

}  // namespace

TEST_F(DeclDecalImposter, DecalsCutTheirImagesFromTheGridInForce) {
  zuDeclDecal* grid = Decal("grid");
  ASSERT_EQ(grid->base->GetState(), 2) << Take();
  EXPECT_STREQ(grid->material->GetName(), "textures/decal");
  EXPECT_FLOAT_EQ(grid->lifeTime, 5.0f);
  EXPECT_FLOAT_EQ(grid->startColor.y, 0.25f);
  EXPECT_FLOAT_EQ(grid->startColor.w, 1.0f);  // the colours leave alpha alone
  EXPECT_FLOAT_EQ(grid->endColor.x, 1.0f);
  EXPECT_FLOAT_EQ(grid->endColor.w, 0.0f);
  EXPECT_FLOAT_EQ(grid->minSize, 3.0f);
  // The second number of size is kept as a difference from the first: 5 - 3 = 2.
  EXPECT_FLOAT_EQ(grid->sizeRange, 2.0f);
  ASSERT_EQ(grid->images.Num(), 2);
  // Cells are divided by the grid: with gridSize 4, 2, image 1, 1, 2, 1 gives left 1/4, top 1/2,
  // right (1 + 2)/4 and bottom (1 + 1)/2. The second image comes after gridSize 2, 2, so its one
  // cell is half the texture each way, and the first rectangle keeps the old grid.
  ExpectRect(grid->images[0], 0.25f, 0.5f, 0.75f, 1.0f);
  ExpectRect(grid->images[1], 0.0f, 0.0f, 0.5f, 0.5f);

  zuDeclDecal* noimage = Decal("noimage");
  EXPECT_EQ(noimage->images.Num(), 0);
  // Sizes are neither sorted nor clamped: 5, 3 gives 3 - 5 = -2.
  EXPECT_FLOAT_EQ(noimage->sizeRange, -2.0f);

  struct Case {
    const char* decal;
    const char* warning;
  };
  // Zero columns count as no grid at all, so nocolumns gets the same warning as early and no cell
  // is divided by zero.
  for (const Case& c : {Case{"early", "Decal Type: Found image before gridsize was specified"},
                        Case{"nocolumns", "Decal Type: Found image before gridsize was specified"},
                        Case{"bad", "Decal Type: bad token sparkle"}}) {
    zuDeclDecal* decal = Decal(c.decal);
    std::string out = Take();
    EXPECT_NE(out.find(c.warning), std::string::npos) << c.decal << ": " << out;
    // State 1 marks a declaration that fell back to its default, 2 one parsed from its own text.
    // The default decal has one image covering the whole texture.
    EXPECT_EQ(decal->base->GetState(), 1);
    EXPECT_STREQ(decal->material->GetName(), "_default");
    ASSERT_EQ(decal->images.Num(), 1);
    ExpectRect(decal->images[0], 0.0f, 0.0f, 1.0f, 1.0f);
  }
}

TEST_F(DeclDecalImposter, ImpostersCheckTheirCornersAndGeneratorsTheirSettings) {
  zuDeclImposter* tree = Imposter("tree");
  ASSERT_EQ(tree->base->GetState(), 2) << Take();
  EXPECT_STREQ(tree->material->GetName(), "textures/tree");
  EXPECT_EQ(tree->tileSize, 64);
  EXPECT_EQ(tree->numAngles, 8);
  ASSERT_EQ(tree->subImages.Num(), 2);
  EXPECT_FLOAT_EQ(tree->subImages[0].min.y, 0.5f);
  EXPECT_FLOAT_EQ(tree->subImages[1].min.x, 0.0f);  // without min and max: 0, 0 and 1, 1
  EXPECT_FLOAT_EQ(tree->subImages[1].max.y, 1.0f);
  EXPECT_FLOAT_EQ(tree->subImages[1].texCoords[2].x, 0.5f);

  struct Case {
    const char* imposter;
    const char* warning;
  };
  // A sub-image needs exactly four texCoords; one short or one over fails the whole imposter, not
  // just that sub-image.
  for (const Case& c : {Case{"three", "zuImposterSubImage: Not enough texCoords specified"},
                        Case{"five", "zuImposterSubImage: To many texCoords specified"},
                        Case{"bad", "zuDeclImposter: bad token wobble"}}) {
    zuDeclImposter* imposter = Imposter(c.imposter);
    std::string out = Take();
    EXPECT_NE(out.find(c.warning), std::string::npos) << c.imposter << ": " << out;
    EXPECT_EQ(imposter->base->GetState(), 1);
    EXPECT_EQ(imposter->subImages.Num(), 0);
  }

  zuDeclImposterGenerator* gen = Find<zuDeclImposterGenerator>(Handles().imposterGenerator, "gen");
  EXPECT_STREQ(gen->sourceModel.c_str(), "models/tree.lwo");
  EXPECT_STREQ(gen->outputTexture.c_str(), "textures/imp/tree");
  EXPECT_TRUE(gen->vertexColored);
  EXPECT_EQ(gen->tileWidth, 64);
  EXPECT_EQ(gen->tileHeight, 32);
  EXPECT_FLOAT_EQ(gen->startAngle, 45.0f);
  // The text says noBump and the field holds the opposite, so the nonzero number there turns bump
  // off.
  EXPECT_FALSE(gen->bump);
  EXPECT_FLOAT_EQ(gen->screenScale, 2.0f);
  // A reparse without "vertexColored" clears it.
  gen->base->SetText("imposterGenerator gen { numAngles 4 }");
  gen->base->ParseLocal();
  EXPECT_FALSE(gen->vertexColored);
  EXPECT_EQ(gen->numAngles, 4);
}

TEST_F(DeclDecalImposter, WrittenImpostersReadBackWithTheDefaultTileSize) {
  zuDeclImposter* tree = Imposter("tree");
  ASSERT_TRUE(tree->WriteText());
  std::string text = TextOf(tree);
  EXPECT_EQ(text.find("imposter tree {\n\t//Don't modify this by hand, modify the \"imposterGenerator\" decl\n"
                      "\t//and run the \"imposter\" command again.\n\n\tmaterial textures/tree\n\torigin 1 2 3\n"),
            0u)
      << text;
  EXPECT_EQ(text.substr(text.size() - 4), "\n}\n\n");

  kyDecl* copy = declManager->CreateNewDecl(Handles().imposter, "copy", "imposters/copy.imp");
  copy->base->SetText(text.c_str());
  copy->base->ParseLocal();
  zuDeclImposter* back = dynamic_cast<zuDeclImposter*>(copy);
  ASSERT_EQ(back->base->GetState(), 2) << Take();
  EXPECT_EQ(back->material, tree->material);
  EXPECT_TRUE(back->origin.Compare(tree->origin));
  EXPECT_FLOAT_EQ(back->scaleX, 2.0f);
  EXPECT_FLOAT_EQ(back->scaleY, 0.5f);
  EXPECT_FLOAT_EQ(back->screenScale, 1.5f);
  EXPECT_EQ(back->numAngles, 8);
  // tree has 64, but the written text leaves tileSize out, so the reader falls back to 128.
  EXPECT_EQ(back->tileSize, 128);
  ASSERT_EQ(back->subImages.Num(), 2);
  for (int i = 0; i < 2; i++) {
    EXPECT_TRUE(back->subImages[i].min.Compare(tree->subImages[i].min));
    EXPECT_TRUE(back->subImages[i].max.Compare(tree->subImages[i].max));
    for (int k = 0; k < 4; k++) {
      EXPECT_TRUE(back->subImages[i].texCoords[k].Compare(tree->subImages[i].texCoords[k])) << i << " " << k;
    }
  }

  // A name that would carry text out of its line is refused, and so is an imposter without a material.
  kyDecl* evil = declManager->CreateNewDecl(Handles().imposter, "evil\nname", "imposters/copy.imp");
  zuDeclImposter* evilImposter = dynamic_cast<zuDeclImposter*>(evil);
  // With a material borrowed from tree, the refusal below comes from the line break in the name
  // and not from a missing material.
  evilImposter->material = tree->material;
  std::string before = TextOf(evil);
  EXPECT_FALSE(evilImposter->WriteText());
  EXPECT_FALSE(evilImposter->Save());
  EXPECT_NE(Take().find("refused imposter name"), std::string::npos);
  EXPECT_EQ(TextOf(evil), before);
  evilImposter->material = nullptr;
  EXPECT_FALSE(evilImposter->WriteText());
  // The name is still the refused one, so the missing material has to be reported whatever the
  // name is.
  EXPECT_NE(Take().find("has no material to write"), std::string::npos);
}
