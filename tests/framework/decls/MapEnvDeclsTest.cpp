// Map-environment declarations: surface-type maps, ambient cube maps and atmospheres, read from
// declaration files through the manager.
#include <cmath>

#include "framework/decls/types/DeclSurfaceType.h"
#include "framework/decls/types/DeclSurfaceTypeMap.h"
#include "tests/framework/decls/DeclTestEnv.h"

namespace {

class MapEnvDeclsTest : public DeclTest {
protected:
  const zuDeclSurfaceTypeMap* Map(const char* name) {
    return dynamic_cast<const zuDeclSurfaceTypeMap*>(
        declManager->FindType(declManager->GetDeclTypeHandles().surfaceTypeMap, name, false));
  }
  const kyDecl* SurfaceType(const char* name) {
    return declManager->FindType(declManager->GetDeclTypeHandles().surfaceType, name, false);
  }
  // The surface type's name at (s, t), "none" without one; the colour copied out on a hit.
  std::string At(const zuDeclSurfaceTypeMap* map, float s, float t, float* colour = nullptr) {
    const float point[2] = {s, t};
    const zuDeclSurfaceType* type = map->GetSurfaceType(point, colour);
    return type ? reinterpret_cast<const kyDecl*>(type)->GetName() : "none";
  }
};

}  // namespace

TEST_F(MapEnvDeclsTest, SurfaceTypeMapAreasLaterWinsAndEdgesAreInside) {
  files->Write("surfacetypes/types.stp", "surfaceType metal { }\nsurfaceType grass { }\nsurfaceType rock { }\n");
  files->Write("surfacetypes/ground.stmap",
               "/*\n***\nDO NOT EDIT THIS MANUALLY\nsheet ground\n***\n*/\n\n"
               "surfaceTypeMap ground {\n"
               "\twidth\t100\n\theight\t50\n"
               "\t/* areaDefs */\n"
               "\trect {\n\t\tsurfaceType metal\n\t\tsurfaceColor (1 0 0)\n\t\tcoords (0 0) (50 50)\n\t}\n"
               "\trect {\n\t\tsurfaceType grass\n\t\tsurfaceColor (0 1 0)\n\t\tcoords (40 10) (60 20)\n\t}\n"
               "\twinding {\n\t\tsurfaceType rock\n\t\tsurfaceColor (0 0 1)\n"
               "\t\tcoords 3 { (70 0) (100 50) (100 0) }\n\t}\n"
               "\trect {\n\t\tsurfaceType\n\t\tsurfaceColor (0.5 0.5 0.5)\n\t\tcoords (0 45) (10 50)\n\t}\n"
               "}\n"
               "surfaceTypeMap unit { rect { surfaceType nowhere coords (0 0) (1 1) } }\n");
  Start();
  const zuDeclSurfaceTypeMap* map = Map("ground");
  ASSERT_NE(map, nullptr);
  ASSERT_EQ(map->GetNumAreas(), 4);
  float colour[3] = {9, 9, 9};
  EXPECT_EQ(At(map, 0.1f, 0.5f, colour), "metal");
  EXPECT_EQ(colour[0], 1.0f);
  EXPECT_EQ(At(map, 0.45f, 0.3f, colour), "grass") << "the later rectangle covers the earlier one";
  EXPECT_EQ(colour[1], 1.0f);
  EXPECT_EQ(At(map, 0.5f, 1.0f), "metal") << "the corner (50, 50) is inside";
  EXPECT_EQ(At(map, 0.6f, 0.2f), "grass") << "the corner (60, 20) is inside";
  EXPECT_EQ(At(map, 0.95f, 0.5f), "rock");
  EXPECT_EQ(At(map, 0.75f, 0.9f), "none") << "inside the winding's rectangle, outside the winding";
  colour[0] = 9;
  EXPECT_EQ(At(map, 0.05f, 0.95f, colour), "none") << "an area naming no surface type";
  EXPECT_EQ(colour[0], 0.5f) << "its colour is still copied out";
  colour[0] = 9;
  EXPECT_EQ(At(map, 0.65f, 0.5f, colour), "none");
  EXPECT_EQ(colour[0], 9.0f) << "no area: the colour is left alone";
  // Without width and height the coordinates are already in the unit square; an unknown surface
  // type is no surface type, and none is made.
  const zuDeclSurfaceTypeMap* unit = Map("unit");
  ASSERT_NE(unit, nullptr);
  EXPECT_EQ(At(unit, 0.5f, 0.5f), "none");
  EXPECT_EQ(SurfaceType("nowhere"), nullptr);
}

TEST_F(MapEnvDeclsTest, BrokenSurfaceTypeMapsWarnAndBecomeDefault) {
  files->Write("surfacetypes/bad.stmap",
               "surfaceTypeMap tooFew { winding { coords 2 { (0 0) (1 1) } } }\n"
               "surfaceTypeMap tooMany { winding { coords 32 { (0 0) } } }\n"
               "surfaceTypeMap unknown { circle { } }\n"
               "surfaceTypeMap badArea { rect { radius 3 } rect { coords (0 0) (1 1) } }\n"
               "surfaceTypeMap notANumber { rect { coords (0 0) (1e39 1) } }\n"
               "surfaceTypeMap zeroWide { width 0 rect { coords (0 0) (1 1) } }\n");
  Start();
  struct Case {
    const char* name;
    const char* warning;
  } cases[] = {
      {"tooFew", "zuSurfaceTypeAreaWinding::Parse : invalid number of points for winding 2"},
      {"tooMany", "zuSurfaceTypeAreaWinding::Parse : invalid number of points for winding 32"},
      {"unknown", "zuDeclSurfaceTypeMap::Parse : Unknown token circle"},
      {"badArea", "zuSurfaceTypeAreaRect::Parse : Unknown token radius"},
      {"notANumber", "zuSurfaceTypeAreaRect::Parse : coordinates are not finite numbers"},
      {"zeroWide", "zuDeclSurfaceTypeMap::Parse : bad texture size 0 x 1"},
  };
  for (const Case& c : cases) {
    Warnings();
    const zuDeclSurfaceTypeMap* map = Map(c.name);
    ASSERT_NE(map, nullptr) << c.name;
    EXPECT_NE(Warnings().find(c.warning), std::string::npos) << c.name;
    EXPECT_EQ(map->GetNumAreas(), 0) << c.name << ": a broken map answers nothing";
  }
}
