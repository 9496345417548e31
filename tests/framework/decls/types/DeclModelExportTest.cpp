// Model exports loaded from a pack: the mode, entries by material and by surface index, remaps
// and the names that are skipped.
#include "framework/decls/types/DeclModelExport.h"
#include "tests/framework/decls/types/DeclTypesTestEnv.h"

namespace {

class DeclModelExport : public DeclTypesTest {
protected:
  void SetUp() override {
    Start({{"materials/test.mtr", "material textures/solid { }\nmaterial textures/other { }\n"},
           {"def/exports.def",
            "modelExport models/crate { MODE ZEKT\n"
            "  textures/solid { solid remap textures/other }\n"
            "  textures/solid { nonsolid remap textures/missing }\n"
            "  3 { nonsolid } 4 { whatever } }\n"
            "modelExport models/empty { }\n"
            "modelExport models/badmode { mode sideways textures/solid { solid } }\n"
            "modelExport models/stops { textures/nothere { solid } textures/solid { solid } }\n"}});
  }
  zuDeclModelExport* Export(const char* name) { return Find<zuDeclModelExport>(Handles().modelExport, name); }
};

}  // namespace

TEST_F(DeclModelExport, EntriesByMaterialAndBySurfaceKeepTheirOrder) {
  // Materials must exist before an export names them.
  const kyDecl* solid = declManager->FindType(Handles().material, "textures/solid", false);
  const kyDecl* other = declManager->FindType(Handles().material, "textures/other", false);
  ASSERT_NE(solid, nullptr);
  zuDeclModelExport* crate = Export("models/crate");
  EXPECT_EQ(crate->mode, zuDeclModelExport::MODE_ZEKT);
  ASSERT_EQ(crate->entries.Num(), 4);
  struct Expect {
    const kyDecl* material;
    int surface;
    int solidity;
    const kyDecl* remap;
  };
  const Expect expected[] = {
      {solid, -1, zuDeclModelExport::SOLID, other},
      {solid, -1, zuDeclModelExport::NONSOLID, nullptr},
      {nullptr, 3, zuDeclModelExport::NONSOLID, nullptr},
      {nullptr, 4, zuDeclModelExport::BY_MODE, nullptr},
  };
  for (int i = 0; i < 4; i++) {
    const zuDeclModelExport::entry_t& e = crate->entries[i];
    EXPECT_EQ(e.material, expected[i].material) << i;
    EXPECT_EQ(e.surfaceIndex, expected[i].surface) << i;
    EXPECT_EQ(e.solidity, expected[i].solidity) << i;
    EXPECT_EQ(e.remapMaterial, expected[i].remap) << i;
  }
  EXPECT_EQ(declManager->FindType(Handles().material, "textures/missing", false), nullptr);

  zuDeclModelExport* empty = Export("models/empty");
  EXPECT_EQ(empty->mode, zuDeclModelExport::MODE_BROX);
  EXPECT_EQ(empty->entries.Num(), 0);

  // An unknown mode fails the whole declaration.
  zuDeclModelExport* bad = Export("models/badmode");
  EXPECT_EQ(bad->base->GetState(), 1);
  EXPECT_EQ(bad->entries.Num(), 0);
  EXPECT_NE(Take().find("models/badmode"), std::string::npos);

  // An unknown name's block is read at the top level: its closing brace ends the declaration.
  zuDeclModelExport* stops = Export("models/stops");
  EXPECT_EQ(stops->base->GetState(), 2);
  EXPECT_EQ(stops->entries.Num(), 0);
}
