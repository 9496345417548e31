// Map-environment declarations: surface-type maps, ambient cube maps and atmospheres, read from
// declaration files through the manager.
#include <cmath>

#include "corelib/host/File.h"
#include "framework/decls/types/DeclAmbientCubeMap.h"
#include "framework/decls/types/DeclAtmosphere.h"
#include "framework/decls/types/DeclSurfaceType.h"
#include "framework/decls/types/DeclSurfaceTypeMap.h"
#include "renderer/Material.h"
#include "renderer/ModelManager.h"
#include "renderer/RenderSystem.h"
#include "tests/framework/decls/DeclTestEnv.h"
#include "tests/support/TestRenderSystem.h"

namespace {

class MapEnvDeclsTest : public DeclTest {
protected:
  template <class T>
  T* Find(int handle, const char* name) {
    return dynamic_cast<T*>(declManager->FindType(handle, name, false));
  }
  zuDeclAtmosphere* Atmosphere(const char* name) {
    return Find<zuDeclAtmosphere>(declManager->GetDeclTypeHandles().atmosphere, name);
  }
  zuDeclAmbientCubeMap* CubeMap(const char* name) {
    return Find<zuDeclAmbientCubeMap>(declManager->GetDeclTypeHandles().ambientCubeMap, name);
  }
  // The text a writer produced, parsed again as a new declaration of the same type.
  template <class T>
  T* Reparse(int handle, const char* name, const std::string& text) {
    kyDecl* made = declManager->CreateNewDecl(handle, name, va("atmosphere/%s.atm", name));
    if (!made) return nullptr;
    made->SetText(text.c_str());
    made->Invalidate();
    made->EnsureParsed();
    return dynamic_cast<T*>(made);
  }
  static std::string Text(const kyFile_Memory& f) {
    return std::string(f.GetDataPtr() ? f.GetDataPtr() : "", static_cast<size_t>(const_cast<kyFile_Memory&>(f).Length()));
  }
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
    return type ? type->GetName() : "none";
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

TEST_F(MapEnvDeclsTest, AtmosphereSunAnglesConvertBothWays) {
  files->Write("atmosphere/sky.atm",
               "atmosphere east { sunDir ( 1 0 0 ) }\natmosphere west { sunDir ( -2 0 0 ) }\n"
               "atmosphere down { sunDir ( 0 0 -1 ) }\natmosphere zero { sunDir ( 0 0 0 ) }\n"
               "atmosphere flare { sunFlareAzi -30 sunFlareZen 270 }\natmosphere flare180 { SUNFLAREZEN 180 }\n");
  Start();
  struct Case {
    const char* name;
    float azimuth, zenith;
  } cases[] = {{"east", 90, 0}, {"west", 270, 0}, {"down", 0, 90}, {"zero", 0, 0}};
  for (const Case& c : cases) {
    zuDeclAtmosphere* a = Atmosphere(c.name);
    ASSERT_NE(a, nullptr) << c.name;
    EXPECT_NEAR(a->sunAzimuth, c.azimuth, 1e-4f) << c.name;
    EXPECT_NEAR(a->sunZenith, c.zenith, 1e-4f) << c.name;
  }
  EXPECT_EQ(Atmosphere("west")->sunDir[0], -1.0f) << "the direction is normalised";
  EXPECT_EQ(Atmosphere("zero")->sunDir[2], 0.0f) << "a zero direction stays zero";
  EXPECT_NEAR(Atmosphere("flare")->sunFlareAzi, 330.0f, 1e-4f);
  EXPECT_NEAR(Atmosphere("flare")->sunFlareZen, -90.0f, 1e-4f);
  EXPECT_NEAR(Atmosphere("flare180")->sunFlareZen, 180.0f, 1e-4f) << "keywords in any case";
  // And back: azimuth 90, zenith 0 is +x; zenith 90 is straight up.
  zuDeclAtmosphere* a = Atmosphere("east");
  a->sunAzimuth = 90.0f, a->sunZenith = 0.0f;
  a->UpdateSunDirection();
  EXPECT_NEAR(a->sunDir[0], 1.0f, 1e-5f);
  EXPECT_NEAR(a->sunDir[1], 0.0f, 1e-5f);
  a->sunZenith = 90.0f;
  a->UpdateSunDirection();
  EXPECT_NEAR(a->sunDir[2], 1.0f, 1e-5f);
}

TEST_F(MapEnvDeclsTest, AtmosphereFailuresWarnAndFallBackToTheDefaults) {
  files->Write("atmosphere/bad.atm",
               "atmosphere unknown { sunColor ( 1 1 1 ) rainbow 3 }\n"
               "atmosphere style { cloudLayer clouds/a { style puffy } }\n"
               "atmosphere sun { sunMaterial nowhere/at/all }\n"
               "atmosphere third { precipitationLayer { } precipitationLayer { } precipitationLayer { } }\n"
               "atmosphere parms { cloudLayer clouds/a { parms 13 ( 1 2 3 4 5 6 7 8 9 10 11 12 13 ) } }\n");
  Start();
  struct Case {
    const char* name;
    const char* warning;
  } cases[] = {
      {"unknown", "zuDeclAtmosphere::Parse : Unknown token: rainbow"},
      {"style", "zuDeclAtmosphere::ParseCloudLayer : Unknown style: puffy"},
      {"sun", "Failed to load sunMaterial 'nowhere/at/all'"},
      {"third", "zuDeclAtmosphere::Parse : more than 2 precipitation layers"},
      {"parms", "zuDeclAtmosphere::ParseCloudLayer : 13 parameters, at most 12"},
  };
  for (const Case& c : cases) {
    Warnings();
    zuDeclAtmosphere* a = Atmosphere(c.name);
    ASSERT_NE(a, nullptr) << c.name;
    EXPECT_NE(Warnings().find(c.warning), std::string::npos) << c.name;
    EXPECT_EQ(a->GetState(), DS_DEFAULTED) << c.name;
    EXPECT_EQ(a->sunColor[0], 0.0f) << c.name << ": the defaults are back";
    EXPECT_EQ(a->numPrecipitationLayers, 0) << c.name;
  }
  // A body without its closing brace is accepted.
  zuDeclAtmosphere* open =
      Reparse<zuDeclAtmosphere>(declManager->GetDeclTypeHandles().atmosphere, "open", "atmosphere open { fogStart 5");
  ASSERT_NE(open, nullptr);
  EXPECT_EQ(open->GetState(), DS_PARSED);
  EXPECT_EQ(open->fogStart, 5.0f);
}

TEST_F(MapEnvDeclsTest, AnAtmosphereWrittenOutParsesBackToTheSameValues) {
  files->Write("materials/sky.mtr",
               "material sky/sun { }\nmaterial sky/clouds { }\nmaterial sky/rain { }\nmaterial sky/dome { }\n");
  files->Write("models/effects/drop.obj", "a model file\n");
  files->Write("atmosphere/sky.atm",
               "ambientCubeMap outdoor { ambientLight { color 1 0.5 0.25 direction 0 0 1 } }\n"
               "atmosphere storm {\n"
               "  sunMaterial sky/sun sunDir ( 3 0 4 ) sunColor ( 1 0.9 0.8 ) sunHaloScale 0.5 sunHaloBias 0.25\n"
               "  sunSpriteSize 9000 sunFlareSize 2 sunFlareTime 0.5 enableSunFlareAziZen 1 sunFlareAzi 45 sunFlareZen -30\n"
               "  postProcessParms { tint ( 0.9 1 1.1 ) saturation 0.8 contrast 1.2 glareParms ( 1 2 3 4 ) glareBases ( 5 6 7 8 ) }\n"
               "  fogDistHalf 7000 fogHeightHalf 300 fogHeightOffset 900 fogColor ( 0.1 0.2 0.3 ) fogStart 20000 fogEnd 35000\n"
               "  atmosphereMaterial sky/dome ambientCubeMap outdoor farClip 50000 isNight 1 drawAtmosphereLast 0\n"
               "  windAngle 30 windAngleDev 5 windStrength 120 windStrengthDev 15\n"
               "  cloudLayer sky/clouds { style skybox parms 3 ( 1 2 3 ) }\n"
               "  cloudLayer sky/clouds { style old }\n"
               "  precipitationLayer { type 1 maxParticles 3000 heightMin 40 fallMax 850 material sky/rain }\n"
               "  precipitationLayer { type 4 model models/effects/drop.obj tumbleStrength 3 }\n"
               "}\n");
  Start();
  zuDeclAtmosphere* a = Atmosphere("storm");
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(a->GetState(), DS_PARSED) << Warnings();
  EXPECT_EQ(a->precipitationLayers[0].heightMax, 0.0f) << "only type 1's number: the type-0 values stay";
  kyFile_Memory out("storm");
  a->Write(&out);
  const std::string text = Text(out);
  zuDeclAtmosphere* b = Reparse<zuDeclAtmosphere>(declManager->GetDeclTypeHandles().atmosphere, "copy", text);
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(b->GetState(), DS_PARSED) << Warnings() << text;
  EXPECT_EQ(b->sunMaterial, a->sunMaterial);
  EXPECT_EQ(b->atmosphereMaterial, a->atmosphereMaterial);
  EXPECT_EQ(b->sunSpriteMaterial, a->sunSpriteMaterial) << "the default sprite material is not written";
  EXPECT_EQ(b->ambientCubeMap, a->ambientCubeMap);
  for (int i = 0; i < 3; i++) {
    EXPECT_NEAR(b->sunDir[i], a->sunDir[i], 1e-6f);
    EXPECT_EQ(b->sunColor[i], a->sunColor[i]);
    EXPECT_EQ(b->fogColor[i], a->fogColor[i]);
    EXPECT_EQ(b->postProcessParms.tint[i], a->postProcessParms.tint[i]);
  }
  EXPECT_NEAR(b->sunAzimuth, a->sunAzimuth, 1e-4f);
  EXPECT_NEAR(b->sunZenith, a->sunZenith, 1e-4f);
  EXPECT_EQ(b->sunFlareZen, -30.0f);
  EXPECT_EQ(b->enableSunFlareAziZen, true);
  EXPECT_EQ(b->postProcessParms.glareBases[3], 8.0f);
  EXPECT_EQ(b->currentPostProcessParms.contrast, 1.2f);
  EXPECT_EQ(b->fogEnd, 35000.0f);
  EXPECT_EQ(b->isNight, true);
  EXPECT_EQ(b->drawAtmosphereLast, false);
  EXPECT_EQ(b->windStrengthDev, 15.0f);
  ASSERT_EQ(b->cloudLayers.Num(), 2) << "two layers of one material are both kept";
  EXPECT_EQ(b->cloudLayers[0].style, 1);
  EXPECT_EQ(b->cloudLayers[0].parms[2], 3.0f);
  EXPECT_EQ(b->cloudLayers[1].style, 0);
  ASSERT_EQ(b->numPrecipitationLayers, 2);
  EXPECT_EQ(b->precipitationLayers[0].type, 1);
  EXPECT_EQ(b->precipitationLayers[0].maxParticles, 3000);
  EXPECT_EQ(b->precipitationLayers[0].fallMax, 850.0f);
  EXPECT_EQ(b->precipitationLayers[0].material, a->precipitationLayers[0].material);
  EXPECT_EQ(b->precipitationLayers[1].type, 4);
  ASSERT_NE(b->precipitationLayers[1].model, nullptr);
  EXPECT_STREQ(b->precipitationLayers[1].model->Name(), "models/effects/drop.obj");
  EXPECT_EQ(b->precipitationLayers[1].tumbleStrength, 3.0f);
  // The layer with the default material writes no material line.
  EXPECT_EQ(text.find("material \"_default\""), std::string::npos) << text;
}

TEST_F(MapEnvDeclsTest, AmbientCubeMapLightsFillTheFacesTheyFace) {
  files->Write("atmosphere/cubes.atm",
               "ambientCubeMap empty { }\n"
               "ambientCubeMap up {\n"
               "  ambientLight { color 1 0 0 direction 0 0 1 }\n"
               "  ambientLight { name key color 0 2 0 direction 0 0 1 ambient 0 specular 1 brightness 3 }\n"
               "  ambientLight { color 0 0 1 direction 0 0 -1 specular 0 }\n"
               "  ambientColor 0 0 0 highLightColor 1 1 1 minSpecShadowColor 0.1 0.2 0.3\n"
               "}\n"
               "ambientCubeMap room { indoors envMap env/room ambientLight { direction 1 0 0 } }\n"
               "ambientCubeMap broken { ambientLight { colour 1 1 1 } }\n");
  Start();
  zuDeclAmbientCubeMap* up = CubeMap("up");
  ASSERT_NE(up, nullptr);
  ASSERT_EQ(up->lights.Num(), 3);
  EXPECT_STREQ(up->lights[0].name.c_str(), "Light0");
  EXPECT_STREQ(up->lights[1].name.c_str(), "key");
  EXPECT_STREQ(up->lights[2].name.c_str(), "Light2") << "the count of the lights before it";
  EXPECT_EQ(up->brightness, 3.0f) << "brightness in a light block is the map's";
  EXPECT_EQ(up->minSpecShadowColor[2], 0.3f);

  std::vector<unsigned char> store(6 * 64 * 64 * 4);
  unsigned char* faces[6];
  for (int f = 0; f < 6; f++) faces[f] = store.data() + f * 64 * 64 * 4;
  auto texel = [&](int face, int x, int y) { return faces[face] + (y * 64 + x) * 4; };
  // +Z (face 4) looks up: red from the first light; -Z (face 5) blue from the third; the second
  // is specular only.
  up->ComputeCubeFaces(0, faces);
  EXPECT_EQ(texel(4, 32, 32)[0], 254) << "nearly straight up";
  EXPECT_EQ(texel(4, 32, 32)[1], 0);
  EXPECT_EQ(texel(5, 32, 32)[2], 254);
  EXPECT_EQ(texel(5, 32, 32)[0], 0) << "facing away from a light gives nothing";
  EXPECT_GT(up->averageColor[0], 0.0f);
  EXPECT_EQ(up->averageColor[3], 0.0f);
  up->ComputeCubeFaces(2, faces);
  EXPECT_EQ(texel(4, 32, 32)[1], 255) << "the specular light saturates";
  EXPECT_EQ(texel(4, 32, 32)[0], 253) << "the first light is specular too (its cosine to the 16th)";
  EXPECT_EQ(texel(5, 32, 32)[2], 0) << "the third is not";
  // The light cube map: the ambient lights at a quarter, then the sun unscaled.
  up->sunColor[0] = 0.5f;
  up->sunDirection[0] = 1.0f;
  up->ComputeCubeFaces(1, faces);
  EXPECT_EQ(texel(4, 32, 32)[0], 65) << "a quarter of the first light (63) and the sliver of the sun it faces";
  EXPECT_EQ(texel(4, 10, 32)[0], 52) << "facing away from the sun: a quarter of the first light only";
  EXPECT_EQ(texel(0, 32, 32)[0], 127) << "+X faces the sun";
  // Gradient strip from the ambient to the highlight colour.
  unsigned char strip[16 * 4];
  up->ComputeGradient(strip);
  EXPECT_EQ(strip[0], 0);
  EXPECT_EQ(strip[15 * 4], 255);
  EXPECT_EQ(strip[5 * 4 + 1], 85);
  EXPECT_EQ(strip[7 * 4 + 3], 255);

  zuDeclAmbientCubeMap* empty = CubeMap("empty");
  empty->ComputeCubeFaces(0, faces);
  EXPECT_EQ(empty->averageColor[0], 0.0f);
  EXPECT_EQ(texel(2, 10, 10)[0], 0);

  Warnings();
  EXPECT_EQ(CubeMap("broken")->GetState(), DS_DEFAULTED);
  EXPECT_NE(Warnings().find("zuDeclAmbientCubeMap::ParseAmbientLight: Unknown token colour"), std::string::npos);
}

TEST_F(MapEnvDeclsTest, IndoorMapsRefuseTheSunAndTheTextParsesBack) {
  files->Write("atmosphere/cubes.atm",
               "ambientCubeMap room { indoors envMap env/room ambientLight { name lamp direction 1 0 0 color 0.25 0.5 1 specular 0 } "
               "ambientColor 0.1 0.2 0.3 brightness 2 }\n");
  Start();
  zuDeclAmbientCubeMap* room = CubeMap("room");
  ASSERT_NE(room, nullptr);
  kyTestRenderSystem gl;  // GL runs, so that sun updates reach the map
  kyRenderSystem* saved = renderSystem;
  renderSystem = &gl;
  const float dir[3] = {0, 0, 1}, colour[3] = {1, 1, 1};
  Warnings();
  room->SetSunParameters(dir, colour);
  renderSystem = saved;
  EXPECT_EQ(Warnings(), "zuDeclAmbientCubeMap::SetSunParameters : called on indoors ambient cube map 'room'\n");
  EXPECT_EQ(room->sunColor[0], 0.0f) << "nothing changes";

  ASSERT_TRUE(room->UpdateText());
  std::string text(static_cast<size_t>(room->GetTextLength()) + 1, '\0');
  room->GetText(&text[0]);
  text.resize(static_cast<size_t>(room->GetTextLength()));
  zuDeclAmbientCubeMap* copy =
      Reparse<zuDeclAmbientCubeMap>(declManager->GetDeclTypeHandles().ambientCubeMap, "copy", text);
  ASSERT_NE(copy, nullptr);
  ASSERT_EQ(copy->GetState(), DS_PARSED) << text;
  ASSERT_EQ(copy->lights.Num(), 1);
  EXPECT_STREQ(copy->lights[0].name.c_str(), "lamp");
  EXPECT_EQ(copy->lights[0].specular, false);
  EXPECT_EQ(copy->lights[0].color[2], 1.0f);
  EXPECT_TRUE(copy->indoors);
  EXPECT_STREQ(copy->envMap.c_str(), "env/room");
  EXPECT_EQ(copy->ambientColor[1], 0.2f);
  EXPECT_EQ(copy->brightness, 2.0f);

  // A light name that would not read back keeps the text as it was.
  room->lights[0].name = "lamp\" } evil {";
  Warnings();
  EXPECT_FALSE(room->UpdateText());
  EXPECT_FALSE(room->Save());
  EXPECT_NE(Warnings().find("refused light name"), std::string::npos);
  std::string kept(static_cast<size_t>(room->GetTextLength()) + 1, '\0');
  room->GetText(&kept[0]);
  kept.resize(static_cast<size_t>(room->GetTextLength()));
  EXPECT_EQ(kept, text);
}

TEST_F(MapEnvDeclsTest, AnAmbientCubeMapSaveIsFalseWhenItsFileIsNotWritten) {
  files->Write("atmosphere/cubes.atm", "ambientCubeMap room { ambientColor 0.1 0.2 0.3 }\n");
  Start();
  zuDeclAmbientCubeMap* room = CubeMap("room");
  ASSERT_NE(room, nullptr);
  room->brightness = 3;
  ASSERT_TRUE(room->Save()) << Warnings();
  EXPECT_NE(files->Read("atmosphere/cubes.atm").find("brightness 3"), std::string::npos)
      << files->Read("atmosphere/cubes.atm");

  // The file changed on disk since it was read: the save leaves it alone and says so.
  const std::string edited = "ambientCubeMap room { }\n// edited by hand\n";
  files->Write("atmosphere/cubes.atm", edited);
  room->brightness = 4;
  Warnings();
  EXPECT_FALSE(room->Save());
  EXPECT_EQ(Warnings(), "The file atmosphere/cubes.atm has been modified outside of the engine.\n");
  EXPECT_EQ(files->Read("atmosphere/cubes.atm"), edited);
}

TEST_F(MapEnvDeclsTest, TheEditorsCloudAndPostProcessOperationsMarkTheAtmosphereModified) {
  files->Write("atmosphere/sky.atm", "atmosphere edited { cloudLayer a { } cloudLayer b { } cloudLayer c { } }\n");
  Start();
  zuDeclAtmosphere* a = Atmosphere("edited");
  ASSERT_NE(a, nullptr);
  ASSERT_FALSE(a->modified);
  zuCloudLayer layer;
  layer.parms[4] = 7.0f;
  EXPECT_EQ(a->AddCloudLayer(layer), 3);
  EXPECT_TRUE(a->modified);
  EXPECT_EQ(a->cloudLayers[3].parms[4], 7.0f);
  const kyMaterial* third = a->cloudLayers[2].material;
  a->modified = false;
  a->RemoveCloudLayer(1);
  ASSERT_EQ(a->cloudLayers.Num(), 3);
  EXPECT_EQ(a->cloudLayers[1].material, third) << "the later layers move up";
  EXPECT_TRUE(a->modified);
  for (int outside : {-1, 3, 99}) {
    a->modified = false;
    a->RemoveCloudLayer(outside);
    EXPECT_EQ(a->cloudLayers.Num(), 3) << outside;
    EXPECT_TRUE(a->modified) << "any index marks the atmosphere";
  }
  a->modified = false;
  zuPostProcessParms block;
  block.saturation = 0.25f;
  block.glareBases[3] = 0.5f;
  a->SetPostProcessParms(block);
  EXPECT_TRUE(a->modified);
  EXPECT_EQ(a->postProcessParms.saturation, 0.25f);
  EXPECT_EQ(a->currentPostProcessParms.saturation, 0.25f) << "the copy the renderer reads";
  EXPECT_EQ(a->currentPostProcessParms.glareBases[3], 0.5f);
}
