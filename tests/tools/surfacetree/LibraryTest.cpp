// The surface-tree library's start-up: the maximum image size it accepts, and its declaration types
// with the host's declaration manager.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "framework/decls/DeclManager.h"
#include "tests/tools/surfacetree/SurfaceTreeEnv.h"
#include "tools/surfacetree/Blend.h"
#include "tools/surfacetree/DeclTypes.h"
#include "tools/surfacetree/StampMaterial.h"

namespace {

// The one blend file holds just a newline, so no declaration is defined and the counts of 0 below
// hold.
class SurfaceTreeLibraryTest : public SurfaceTreeTest {
protected:
  void SetUp() override { StartLibrary({{"vonogen/blends/none.blend", "\n"}}); }
};

}  // namespace

TEST_F(SurfaceTreeLibraryTest, TheMaximumImageSizeIs2048Or4096) {
  const struct {
    int value;
    int size;
    bool warns;
  } cases[] = {{2048, 2048, false}, {4096, 4096, false}, {1000, 2048, true}, {8192, 2048, true}, {0, 2048, true}};
  // The variable is set between Shutdown and Init so that the start-up reads it: 1000, 8192 and 0
  // each end as 2048 with a warning. Clearing the recording first keeps one case's warning out of
  // the next.
  for (const auto& c : cases) {
    library.Shutdown();
    recording->Clear();
    st_maxImageSize.SetInteger(c.value);
    library.Init(false);
    EXPECT_EQ(library.GetMaxImageSize(), c.size) << c.value;
    const std::string warnings = recording->TakeWarnings();
    EXPECT_EQ(warnings.find("st_maxImageSize must be 2048 or 4096") != std::string::npos, c.warns)
        << c.value << ": " << warnings;
  }
  // The variable is a global that outlives this test, so it goes back to an accepted value.
  st_maxImageSize.SetInteger(2048);
}

TEST_F(SurfaceTreeLibraryTest, TheDeclarationTypesComeWithTheStartUpAndGoWithTheShutdown) {
  using namespace zuSurfaceTree;
  struct Case {
    surfaceTreeDeclType_t type;
    const char* name;
    bool (*isItsClass)(kyDecl*);
  };
  const Case cases[] = {
      {DECL_BLEND, "blend", [](kyDecl* d) { return dynamic_cast<zuDeclBlend*>(d) != nullptr; }},
      {DECL_STAMP_MATERIAL, "stampMaterial", [](kyDecl* d) { return dynamic_cast<zuDeclStampMaterial*>(d) != nullptr; }},
      {DECL_ROAD_TEMPLATE, "roadTemplate", [](kyDecl* d) { return dynamic_cast<zuRoadTemplate*>(d) != nullptr; }}};
  // Handles must rise strictly from here, so the first one is at least 0; -1 is what an
  // unregistered type reports.
  int previous = -1;
  for (const Case& c : cases) {
    kyDeclTypeInterface& type = GetDeclType(c.type);
    EXPECT_STREQ(type.GetName(), c.name);
    EXPECT_GT(type.GetTypeHandle(), previous) << c.name << ": blends first, then stamp materials, road templates";
    previous = type.GetTypeHandle();
    EXPECT_EQ(declManager->GetDeclTypeHandle(c.name), type.GetTypeHandle()) << c.name;
    EXPECT_EQ(declManager->GetDeclTypeByName(c.name), &type) << c.name;
    EXPECT_TRUE(type.InfoFlag3()) << "left out of the declarations' checksum";
    EXPECT_FALSE(type.InfoFlag0() || type.InfoFlag1() || type.InfoFlag2() || type.InfoFlag4() || type.InfoFlag5() ||
                 type.InfoFlag6() || type.InfoFlag7());
    EXPECT_FALSE(type.HasCacheCallback());
    // The caller owns what AllocDecl returns. It does not join the type's list: the count below is
    // still 0 while this object lives.
    std::unique_ptr<kyDecl> decl(type.AllocDecl());
    EXPECT_TRUE(c.isItsClass(decl.get())) << c.name;
    EXPECT_EQ(type.GetNumDecls(), 0) << c.name;
    EXPECT_EQ(type.FindDecl("missing", false), nullptr);
  }

  library.Shutdown();
  // The type objects themselves stay reachable after the shutdown; their handle falls back to -1
  // and the manager no longer finds them by name.
  for (const Case& c : cases) {
    EXPECT_EQ(GetDeclType(c.type).GetTypeHandle(), -1) << c.name << ": unregistered again";
    EXPECT_EQ(declManager->GetDeclTypeHandle(c.name), -1) << c.name;
    EXPECT_EQ(declManager->GetDeclTypeByName(c.name), nullptr) << c.name;
  }
  UnregisterDeclTypes(*declManager);  // nothing left to do
  library.Init(false);
  for (const Case& c : cases) {
    EXPECT_EQ(declManager->GetDeclTypeByName(c.name), &GetDeclType(c.type)) << c.name << " registered again";
  }
  // This covers the whole test, so the repeated unregistering and the second start-up must be
  // silent too.
  EXPECT_EQ(recording->TakeWarnings(), "");
}
