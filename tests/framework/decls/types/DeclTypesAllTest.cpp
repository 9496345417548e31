// What holds for every declaration type: precaching from an entity's dictionary through the type
// table, and reading back from the binary declaration files a previous run wrote (token streams for
// the types that record them, text blocks for those that read with their own lexer).
#include <vector>

#include "corelib/data/Dict.h"
#include "framework/decls/types/DeclAF.h"
#include "framework/decls/types/DeclDecal.h"
#include "framework/decls/types/DeclEntityDef.h"
#include "framework/decls/types/DeclImposter.h"
#include "framework/decls/types/DeclSkin.h"
#include "framework/decls/types/DeclSurfaceType.h"
#include "framework/decls/types/DeclTable.h"
#include "tests/framework/decls/types/DeclTypesTestEnv.h"

// The manager runs twice over the same pack: first from the text with binary writing on, then from
// what that run wrote. Both runs go through lookUpAll, so a value lost in the binary form shows up
// in the second one.
TEST_F(DeclTypesTest, EveryTypeReadsBackFromItsBinaryForm) {
  com_writeBinaryDecls.SetBool(true);
  Start({{"def/all.def",
          "table wave { { 0, 1, 0 } }\n"
          "entityDef parent { \"a\" \"1\" }\n"
          "entityDef child { \"inherit\" \"parent\" \"b\" \"2\" }\n"
          "articulatedFigure figure { body \"b\" { joint \"origin\" model bone( ( 0, 0, 0 ), joint( \"x\" ), 3 ) } }\n"},
         {"skins/a.skin", "skin red { * textures/red }\n"},
         // The materials the decal and the imposter name: a missing one is generated with a warning.
         {"materials/a.mtr", "material textures/mark { }\nmaterial textures/tree { }\nmaterial textures/red { }\n"},
         {"decal/a.decal", "decal mark { material textures/mark gridSize 2, 2 image 1, 0, 1, 1 }\n"},
         {"surfacetypes/a.stp", "surfaceType metal { type hard properties { \"k\" \"v\" } }\n"},
         {"imposters/a.imp",
          "imposter tree { material textures/tree numAngles 4"
          " SubImage { texCoord 0 0 texCoord 1 0 texCoord 1 1 texCoord 0 1 } }\n"}});
  const declTypeHandles_t& h = Handles();
  auto lookUpAll = [&]() {
    // Three entries, so a third of the way through lands on index 1, the middle value 1.
    EXPECT_FLOAT_EQ(Find<kyDeclTable>(h.table, "wave")->TableLookup(1.0f / 3.0f), 1.0f);
    // Only the parent has "a", so finding it in the child shows that the inheritance was resolved.
    EXPECT_STREQ(Find<kyDeclEntityDef>(h.entityDef, "child")->dict.GetString("a"), "1");
    EXPECT_EQ(Find<kyDeclAF>(h.articulatedFigure, "figure")->bodies[0]->v2.type, VEC_JOINT);
    EXPECT_STREQ(Find<kyDeclSkin>(h.skin, "red")->GetMappingTo(0)->GetName(), "textures/red");
    // Grid column 1 of 2 starts at 1/2 = 0.5 of the material's width.
    EXPECT_FLOAT_EQ(Find<zuDeclDecal>(h.decal, "mark")->images[0].left, 0.5f);
    EXPECT_STREQ(Find<zuDeclSurfaceType>(h.surfaceType, "metal")->GetProperties().GetString("k"), "v");
    EXPECT_EQ(Find<zuDeclImposter>(h.imposter, "tree")->subImages.Num(), 1);
  };
  lookUpAll();
  // Has to come before Shutdown, while the manager still holds the declarations that the lookups
  // have parsed.
  declManager->WriteBinaryDecls();
  declManager->Shutdown();
  com_writeBinaryDecls.SetBool(false);

  com_useBinaryDecls.SetInteger(1);
  declManager->Init();
  // Start registered this folder for the first run; it has to be registered again after a new
  // Init, for the types that have no folder of their own.
  declManager->RegisterDeclFolder("def", ".def");
  lookUpAll();
  // Types stored as streams read them; the others (and the figure, read by its own lexer) travel
  // as text in the same files.
  EXPECT_TRUE(Find<kyDeclTable>(h.table, "wave")->HasBinarySource());
  EXPECT_TRUE(Find<kyDeclSkin>(h.skin, "red")->HasBinarySource());
  EXPECT_TRUE(Find<kyDeclEntityDef>(h.entityDef, "child")->HasBinarySource());
  EXPECT_FALSE(Find<zuDeclDecal>(h.decal, "mark")->HasBinarySource());
  EXPECT_FALSE(Find<kyDeclAF>(h.articulatedFigure, "figure")->HasBinarySource());
  // Being found by name is not enough: the state tells a figure that was really read from one that
  // fell back to a default.
  EXPECT_EQ(Find<kyDeclAF>(h.articulatedFigure, "figure")->GetState(), DS_PARSED);
  // Start emptied the record at its end, so this covers both runs and the writing between them.
  EXPECT_EQ(Take().find("WARNING"), std::string::npos);
}

// The test looks no declaration up by name, so the parsed states checked at the end are the work
// of CallAllTypes and not of a Find.
TEST_F(DeclTypesTest, AnEntitysDictionaryPrecachesWhatItsKeysNameThroughEveryType) {
  Start({{"def/all.def",
          "entityDef weapon { }\n"
          "articulatedFigure body { }\n"},
         {"skins/a.skin", "skin red { }\n"},
         {"decal/a.decal", "decal mark { }\n"},
         {"imposters/a.imp", "imposter tree { }\n"}});
  const declTypeHandles_t& h = Handles();
  kyDict dict;
  dict.Set("def_weapon", "weapon");
  dict.Set("ragdoll", "body");
  dict.Set("skin_team", "red");
  dict.Set("dec_hit", "mark");
  dict.Set("imposter", "tree");
  // Names no imposter in the pack: it must be passed over, and a default made for it would raise
  // the count taken below.
  dict.Set("imposter_far", "nosuch");
  dict.Set("model", "weapon");
  struct Count {
    int32_t type;
    int before;
  };
  std::vector<Count> counts;
  for (int32_t type : {h.entityDef, h.articulatedFigure, h.skin, h.decal, h.imposter}) {
    counts.push_back({type, declManager->GetNumDecls(type)});
  }
  // Turned on just for this call, so that the precache lines checked below are printed.
  decl_show.SetInteger(1);
  declManager->CallAllTypes(dict);
  decl_show.SetInteger(0);
  std::string out = Take();
  EXPECT_NE(out.find("Precaching imposter tree\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Precaching skin red\n"), std::string::npos) << out;
  for (const Count& c : counts) {
    EXPECT_EQ(declManager->GetNumDecls(c.type), c.before) << "no default is made, type " << c.type;
    // Each of the five declarations in the pack is named by a key above, so none may be left
    // unparsed or defaulted.
    for (int i = 0; i < c.before; i++) {
      EXPECT_EQ(declManager->DeclByIndex(c.type, i, false)->GetState(), DS_PARSED)
          << declManager->DeclByIndex(c.type, i, false)->GetName();
    }
  }
}
