// The map geometry readers over small generated files in both forms: what each section becomes,
// where the two forms differ, and that bad, truncated and hostile files give an error, not a crash.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "corelib/Lib.h"
#include "corelib/geometry/Winding.h"
#include "framework/decls/DeclManager.h"
#include "network/NetworkSystem.h"
#include "renderer/Image.h"
#include "renderer/ModelManager.h"
#include "renderer/backend/VertexCache.h"
#include "renderer/model/RenderModel.h"
#include "renderer/trisurf/TriSurface.h"
#include "renderer/world/MapGeometry.h"
#include "renderer/world/MapGeometryFile.h"
#include "tests/renderer/frontend/FrontEndTestEnv.h"
#include "tests/support/MapGeometryWriter.h"
#include "tests/support/MemoryFileSystem.h"
#include "tests/support/TestMaterial.h"

namespace {

// Runs the text and binary map readers against fake engine services and checks the world they
// build. A writer produces both forms of one map, and the fixture feeds the form a test asks for
// to its reader, on a fresh TestMap. The fakes replace global pointers between SetUp and TearDown
// and record what the reader asked of them, so tests can check material lookups, buffer sizes and
// occlusion tests as well as map data. A raised error ends up in the fixture's error string, while
// text problems are collected as warnings, which a load does not clear.
struct FlaggedMaterial : kyTestMaterial {
  FlaggedMaterial(const char* name, int flags) : kyTestMaterial(name), flags(flags) {}
  int GetMaterialFlags() const override { return flags; }
  int flags;
};

// Materials by name; a name starting "lowrange" has the low-range texture coordinate flag. The
// portal materials exist only when listed in missing's complement.
class MapDecls : public kyDeclManager {
public:
  void Init() override {}
  void Shutdown() override {}
  // Every request is recorded, those without a default under a suffix, so a test can tell the two
  // kinds apart. Only a request without a default can fail. A name's material is made on first use
  // and kept, so later lookups return the same pointer.
  kyDecl* FindType(int, const char* name, bool makeDefault) override {
    asked.push_back(std::string(name) + (makeDefault ? "" : " (no default)"));
    if (!makeDefault && missing.count(name)) return nullptr;
    std::unique_ptr<FlaggedMaterial>& m = materials[name];
    if (!m) m = std::make_unique<FlaggedMaterial>(name, strncmp(name, "lowrange", 8) == 0 ? MF_LOWRANGEUVS : 0);
    return m.get();
  }
  std::vector<std::string> asked;
  std::map<std::string, bool> missing;
  std::map<std::string, std::unique_ptr<FlaggedMaterial>> materials;
};

// Hands out blocks that it owns itself, so the handles stored in map surfaces stay valid as long
// as the fixture's cache. It refuses index buffers through an expectation, because the readers
// should ask only for vertex storage here.
class RecordingCache : public kyVertexCache {
public:
  void AllocTagged(const void*, int size, vertCache_t** handle, const char*, int, bool isIndexBuffer,
                   int) override {
    sizes.push_back(size);
    EXPECT_FALSE(isIndexBuffer);
    blocks.emplace_back(new vertCache_t());
    *handle = blocks.back().get();
  }
  void UnbindVertex() override { unbinds++; }
  std::vector<int> sizes;
  std::vector<std::unique_ptr<vertCache_t>> blocks;
  int unbinds = 0;
};

class Network : public kyNetworkSystem {
public:
  bool IsDedicated() const override { return dedicated; }
  bool dedicated = false;
};

// A map part that records its occlusion tests and loading updates.
class TestMap : public kyRenderWorldMap {
public:
  int AddPortalOcclusionTest(const kyBounds& bounds) override {
    occlusionBounds.push_back(bounds);
    // The size is read after the push, so the first handle is 101 and the next 102. Starting above
    // 100 keeps handles distinct from -1, which marks a portal without a test, and from small
    // indexes.
    return 100 + static_cast<int>(occlusionBounds.size());
  }
  void SessionLoadingUpdate() override { loadingUpdates++; }
  std::vector<kyBounds> occlusionBounds;
  int loadingUpdates = 0;
};

kyMapVert Vert(float x, float y, float z, float s, float t) {
  kyMapVert v = {};
  v.xyz[0] = x, v.xyz[1] = y, v.xyz[2] = z;
  v.st[0] = s, v.st[1] = t;
  // Halves and quarters do not scale to whole numbers: 0.5 * 32767 is 16383.5 and -0.25 * 32767 is
  // -8191.75. A reader that rounded instead of truncating would therefore show up in the packed
  // values.
  v.normal[0] = 0.5f, v.normal[1] = -0.25f, v.normal[2] = 0.75f;
  v.tangent[0] = -1.0f, v.tangent[1] = 0.5f, v.tangent[2] = -0.5f;
  v.w = 1.0f;
  v.rgba[0] = 10, v.rgba[1] = 20, v.rgba[2] = 30, v.rgba[3] = 40;
  return v;
}

// A quad of two triangles with a two-leaf bounds tree.
kyMapSurface Quad(int material, bool colored, float z) {
  kyMapSurface s;
  s.material = material;
  s.colored = colored;
  // The last vertex has the telling coordinates. Scaled by 4096, 0.5 and -2 become 2048 and -8192;
  // scaled by 32767, -2 becomes -65534, which overflows 16 bits and must saturate. Tests look at
  // vertex 3 for this reason.
  s.verts = {Vert(0, 0, z, 0, 0), Vert(64, 0, z, 1, 0), Vert(64, 64, z, 1, 1), Vert(0, 64, z, 0.5f, -2)};
  s.indexes = {0, 1, 2, 2, 3, 0};
  // After the bounds come the first index, the end index (exclusive) and two children, with -1 for
  // none. The root covers indexes 0 to 6; the leaves split them into 0 to 3 and 3 to 6, one
  // triangle each.
  s.nodes = {{{0, 0, z, 64, 64, z}, 0, 6, 1, 2}, {{0, 0, z, 64, 64, z}, 0, 3, -1, -1},
             {{0, 0, z, 64, 64, z}, 3, 6, -1, -1}};
  return s;
}

std::vector<float> P(float x, float y, float z) { return {x, y, z}; }

// Two areas split by the plane x = 128: area 0 below, area 1 above, joined by one fading portal
// and one occlusion-tested portal; a terrain grid and an environment volume in area 1.
kyMapGeometryWriter TwoAreaMap(const char* id = "mapProcFile010") {
  kyMapGeometryWriter w(id);
  // The first argument of Quad is a position in this table: 0 gives the plain material, 1 the one
  // with low-range coordinates.
  w.Materials({"textures/floor", "lowrange/wall"});
  w.Model("_area0", {0}, {Quad(0, true, 0), Quad(1, false, 8)});
  w.Model("_area1", {1, 0}, {Quad(0, false, 16)});
  w.Model("_lod", {}, {Quad(0, false, 24)});
  // Fades over a distance of 512. The colour goes past both ends of the 0 to 1 range on purpose,
  // to show that 2.0 and -1.0 are clamped.
  kyMapPortal fade = {{0, 1}, PORTAL_VIS, 512, {0.5f, 2.0f, -1.0f},
                      {P(128, 0, 0), P(128, 64, 0), P(128, 64, 64), P(128, 0, 64)}};
  // Names its areas in the opposite order to the first portal, which the checks on list order
  // depend on. Its distance is 0, so it does not fade and its three points must not count towards
  // the fade surfaces.
  kyMapPortal tested = {{1, 0}, PORTAL_OCCLUSIONQUERY | PORTAL_AUDIO, 0, {1, 1, 1},
                        {P(128, 100, 0), P(128, 150, 0), P(128, 150, 40)}};
  w.Portals(2, {fade, tested});
  // A negative child -1 - n stands for area n, so -2 is area 1 and -1 is area 0. A point at x 200
  // is 72 in front of the plane and takes the first child, area 1. A child of 0 is solid space.
  w.Nodes({{{1, 0, 0, -128}, {-2, -1}}});
  const float grid[6] = {-1000, -2000, -10, 1000, 2000, 10};
  // Three columns by two rows need six points, written as twelve floats in pairs.
  w.VonoTexture(grid, 3, 2, {0, 0, 0.5f, 0, 1, 0, 0, 1, 0.5f, 1, 1, 1});
  const float env[6] = {200, 0, 0, 300, 100, 100};
  w.EnvBounds("env/cube", env, {{{200, 0, 0, 250, 100, 100}, {{1, 0, 0, -250}, {0, 1, 0, -90}}}});
  return w;
}

class MapGeometryBase : public ::testing::Test {
protected:
  // Members such as env are constructed before SetUp runs, so the pointers saved here are the ones
  // in force after their construction. TearDown puts those back before the members are destroyed.
  void SetUp() override {
    savedLibFiles = kyLib::fileSystem;
    kyLib::fileSystem = &files;
    savedImages = imageManager;
    imageManager = nullptr;
    savedFiles = fileSystem;
    fileSystem = &files;
    savedDecls = declManager;
    declManager = &decls;
    savedCache = vertexCache;
    vertexCache = &cache;
    savedNetwork = networkSystem;
    networkSystem = &network;
  }
  void TearDown() override {
    // The map goes first, while the services it was loaded through are still installed and the
    // cache blocks its surfaces point to still exist.
    map.reset();
    fileSystem = savedFiles;
    declManager = savedDecls;
    vertexCache = savedCache;
    networkSystem = savedNetwork;
    kyLib::fileSystem = savedLibFiles;
    imageManager = savedImages;
  }

  bool Binary() const { return binary; }

  // Reads the writer's form of this test; an error raised comes back as its text in error.
  bool Load(const kyMapGeometryWriter& w) { return Binary() ? LoadBinary(w.bin) : LoadText(w.text); }
  // Returns false both for a raised error and for a soft failure; in the second case error stays
  // empty and the reason is in Warnings(). Warnings pile up over several loads, so a test that
  // compares them must clear them first.
  bool LoadText(const std::string& text) {
    files.AddFile("maps/test.proc", text);
    error.clear();
    // Assigning the new map destroys the previous one, which takes its registered models away
    // before the same names are read again.
    map = std::make_unique<TestMap>();
    try {
      return map->ParseProcFile("maps/test.proc");
    } catch (const kyException& e) {
      error = e.GetError();
      return false;
    }
  }
  bool LoadBinary(const std::string& bytes) {
    files.AddFile("maps/test.procb", bytes);
    error.clear();
    map = std::make_unique<TestMap>();
    try {
      return R_ParseProcFile_Binary(map.get(), "maps/test.procb");
    } catch (const kyException& e) {
      error = e.GetError();
      return false;
    }
  }
  // Null when the model is not registered or has too few surfaces.
  const modelSurface_t* Surface(const char* model, int surface) {
    kyRenderModel* m = renderModelManager->CheckModel(model);
    if (!m || surface >= m->NumSurfaces()) return nullptr;
    return m->Surface(surface);
  }
  // Each warning ends in a newline, so comparing the whole text with one message plus a newline
  // also proves that nothing else was reported.
  std::string Warnings() const {
    std::string all;
    for (const std::string& w : kyTestEnv::common.warnings) all += w + "\n";
    return all;
  }

  // Stays false unless a derived fixture sets it, which is why MapGeometryText can be a plain
  // alias.
  bool binary = false;
  kyFrontEndTestEnv env;
  kyMemoryFileSystem files;
  MapDecls decls;
  RecordingCache cache;
  Network network;
  std::unique_ptr<TestMap> map;
  std::string error;
  kyFileSystem* savedFiles = nullptr;
  kyFileSystem* savedLibFiles = nullptr;
  kyImageManager* savedImages = nullptr;
  kyDeclManager* savedDecls = nullptr;
  kyVertexCache* savedCache = nullptr;
  kyNetworkSystem* savedNetwork = nullptr;
};

// Each test runs on the text and on the binary form of the same file.
class MapGeometryFile : public MapGeometryBase, public ::testing::WithParamInterface<bool> {
protected:
  void SetUp() override {
    binary = GetParam();
    MapGeometryBase::SetUp();
  }
};

using MapGeometryText = MapGeometryBase;

class MapGeometryBinary : public MapGeometryBase {
protected:
  void SetUp() override {
    binary = true;
    MapGeometryBase::SetUp();
  }
};

TEST_P(MapGeometryFile, ModelsBecomeRegisteredStaticModelsWithConvertedVertexes) {
  ASSERT_TRUE(Load(TwoAreaMap())) << error << Warnings();
  ASSERT_EQ(map->localModels.Num(), 3);
  kyRenderModel* area0 = renderModelManager->CheckModel("_area0");
  ASSERT_NE(area0, nullptr);
  EXPECT_EQ(area0, map->localModels[0]);
  EXPECT_TRUE(area0->IsAreaModel());
  ASSERT_EQ(area0->NumSurfaces(), 2);
  EXPECT_EQ(area0->GetAreaList().Num(), 1);
  ASSERT_EQ(renderModelManager->CheckModel("_area1")->GetAreaList().Num(), 2);
  EXPECT_EQ(renderModelManager->CheckModel("_area1")->GetAreaList()[0], 1);
  EXPECT_EQ(area0->Bounds()[1], kyVec3(64, 64, 8));

  const modelSurface_t* colored = Surface("_area0", 0);
  EXPECT_STREQ(colored->material->GetName(), "textures/floor");
  const triSurface_t* tri = colored->geometry;
  ASSERT_EQ(tri->numVerts, 4);
  ASSERT_EQ(tri->numIndexes, 6);
  EXPECT_EQ(tri->indexes[3], 2);
  const kyDrawVert& v = tri->verts[3];
  EXPECT_EQ(v.position, kyVec3(0, 64, 0));
  EXPECT_EQ(v.texCoord[0], 2048);  // 0.5 * 4096
  EXPECT_EQ(v.texCoord[1], -8192);
  EXPECT_EQ(v.packedNormal[0], 16383);  // truncated 0.5 * 32767
  // Truncation goes towards zero: -8191.75 gives -8191, where rounding would give -8192.
  EXPECT_EQ(v.packedNormal[1], -8191);
  EXPECT_EQ(v.normalSign, 2);
  EXPECT_EQ(std::vector<int>(v.color, v.color + 4), (std::vector<int>{10, 20, 30, 40}));

  // The low-range material scales by 32767; the surface without the colour flag is white.
  const kyDrawVert& low = Surface("_area0", 1)->geometry->verts[3];
  EXPECT_EQ(low.texCoord[0], 16383);
  EXPECT_EQ(low.texCoord[1], -32768);  // -2 * 32767 does not fit: saturated
  EXPECT_EQ(std::vector<int>(low.color, low.color + 4), (std::vector<int>{255, 255, 255, 255}));

  // Bounds-tree nodes keep their ranges and children and gain their vertex ranges.
  ASSERT_EQ(tri->numBoundsNodes, 3);
  EXPECT_EQ(tri->boundsNodes[0].child0, 1);
  EXPECT_EQ(tri->boundsNodes[1].child0, -1);
  EXPECT_EQ(tri->boundsNodes[2].firstIndex, 3);
  EXPECT_EQ(tri->boundsNodes[2].endIndex, 6);
  // Vertex ranges follow from the indexes, with an exclusive end. Leaf 1 uses vertexes 0, 1, 2 and
  // gets 0 to 3; leaf 2 uses 2, 3, 0 and gets 0 to 4, as its lowest and highest vertexes count and
  // not their order.
  EXPECT_EQ(tri->boundsNodes[1].firstVertex, 0);
  EXPECT_EQ(tri->boundsNodes[1].endVertex, 3);
  EXPECT_EQ(tri->boundsNodes[2].firstVertex, 0);
  EXPECT_EQ(tri->boundsNodes[2].endVertex, 4);
}

TEST_P(MapGeometryFile, OnlyTheBinaryFormFlagsAreaAndLModelsAndReadsTangents) {
  ASSERT_TRUE(Load(TwoAreaMap())) << error;
  // The text reader leaves the surface flags at 0, so code that relies on them works only for maps
  // loaded from the binary form.
  const int areaFlags = Binary() ? 0x40 : 0;
  EXPECT_EQ(Surface("_area0", 0)->geometry->surfaceFlags, areaFlags);
  EXPECT_EQ(Surface("_area1", 0)->geometry->surfaceFlags, areaFlags);
  EXPECT_EQ(Surface("_lod", 0)->geometry->surfaceFlags, Binary() ? 0x80 : 0);
  const kyDrawVert& v = Surface("_area0", 0)->geometry->verts[0];
  if (Binary()) {
    EXPECT_EQ(v.packedTangent[0], -32767);
    EXPECT_EQ(v.packedTangent[1], 16383);
    EXPECT_EQ(v.tangentSign, 0);
    EXPECT_EQ(v.bitangentSign, 2);
  } else {
    EXPECT_EQ(v.packedTangent[0], 0);
  }
}

TEST_P(MapGeometryFile, PortalsLinkBothAreasAndFadingPortalsGetTheirSurfaces) {
  ASSERT_TRUE(Load(TwoAreaMap())) << error;
  ASSERT_EQ(map->numPortalAreas, 2);
  ASSERT_EQ(map->numInterAreaPortals, 2);
  EXPECT_EQ(map->portalAreas[1].areaNum, 1);
  const interAreaPortal_t& fade = map->doublePortals[0];
  EXPECT_EQ(fade.fadeDistance, 512);
  EXPECT_EQ(fade.blockingBits, 0);
  // 0.5 * 255 is 127.5, truncated to 127; 2.0 is held at 255 and -1.0 at 0. The alpha is not in
  // the record and becomes 255.
  EXPECT_EQ(std::vector<int>(fade.color, fade.color + 4), (std::vector<int>{127, 255, 0, 255}));
  EXPECT_EQ(fade.center, kyVec3(128, 32, 32));
  EXPECT_EQ(fade.occlusionTestHandle, -1);
  // The first one-sided portal leaves area 0 into area 1 with the winding as read; the second
  // leaves area 1 with the reversed winding, so their planes face apart.
  EXPECT_EQ(fade.portals[0]->intoArea, 1);
  EXPECT_EQ(fade.portals[1]->intoArea, 0);
  EXPECT_EQ((*fade.portals[0]->w)[1].ToVec3(), kyVec3(128, 64, 0));
  // Reversing the four points puts the third one, (128, 64, 64), at position 1.
  EXPECT_EQ((*fade.portals[1]->w)[1].ToVec3(), kyVec3(128, 64, 64));
  EXPECT_NEAR(fade.portals[0]->plane.Normal() * fade.portals[1]->plane.Normal(), -1.0f, 1e-6f);
  EXPECT_EQ(fade.portals[0]->doublePortal, &fade);
  // Each area's list starts with its newest portal: the second record leaves area 1 first.
  EXPECT_EQ(map->portalAreas[0].portals, map->doublePortals[1].portals[1]);
  // Portals are put at the head of an area's list. The second record names areas 1 and 0, so its
  // portals[1] is the one leaving area 0, and it now stands before the first record's portals[0].
  EXPECT_EQ(map->portalAreas[0].portals->next, fade.portals[0]);
  EXPECT_EQ(map->portalAreas[1].portals, map->doublePortals[1].portals[0]);

  // Only the occlusion-tested portal gets a test, over its points' bounds.
  ASSERT_EQ(map->occlusionBounds.size(), 1u);
  EXPECT_EQ(map->occlusionBounds[0], kyBounds(kyVec3(128, 100, 0), kyVec3(128, 150, 40)));
  EXPECT_EQ(map->doublePortals[1].occlusionTestHandle, 101);

  // One fade record a portal; both surfaces sized for the fading portal's four points only.
  ASSERT_NE(map->portalFades, nullptr);
  for (const modelSurface_t* s : {map->culledPortalSurface, map->fadedPortalSurface}) {
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->geometry->numVerts, 0);
    EXPECT_GE(s->geometry->vertsCapacity, 4);
    EXPECT_TRUE(s->geometry->tangentsValid);
    ASSERT_NE(s->geometry->ambientCache, nullptr);
    EXPECT_TRUE(s->geometry->ambientCache->needsRewrite);
  }
  // Two allocations, one a surface, each for four vertexes of 32 bytes. Counting the three-point
  // portal as well would give 7 * 32.
  EXPECT_EQ(cache.sizes, (std::vector<int>{4 * 32, 4 * 32}));
  EXPECT_EQ(cache.unbinds, 2);
  EXPECT_STREQ(map->culledPortalSurface->material->GetName(), "_culledPortal");
  EXPECT_NE(std::find(decls.asked.begin(), decls.asked.end(), "_fadedPortal (no default)"), decls.asked.end());
}

TEST_P(MapGeometryFile, NodesPlaceEnvironmentVolumesAndTheTerrainGridIsKept) {
  ASSERT_TRUE(Load(TwoAreaMap())) << error;
  ASSERT_EQ(map->numAreaNodes, 1);
  EXPECT_EQ(map->PointInArea(kyVec3(200, 0, 0)), 1);
  EXPECT_EQ(map->PointInArea(kyVec3(128, 0, 0)), 0);  // on the plane: the second child
  const envVolume_t* volume = map->portalAreas[1].envVolumes;
  ASSERT_NE(volume, nullptr);
  EXPECT_EQ(volume->bounds[0], kyVec3(200, 0, 0));
  ASSERT_EQ(volume->numSubVolumes, 1);
  ASSERT_EQ(volume->subVolumes[0].numPlanes, 2);
  EXPECT_EQ(volume->subVolumes[0].planes[1], kyPlane(0, 1, 0, -90));
  EXPECT_EQ(map->portalAreas[0].envVolumes, nullptr);
  const vonoTextureInfo_t& grid = map->vonoTextureInfo;
  EXPECT_EQ(grid.numColumns, 3);
  EXPECT_EQ(grid.numRows, 2);
  EXPECT_EQ(grid.bounds[1], kyVec3(1000, 2000, 10));
  EXPECT_EQ(grid.points[4], kyVec2(0.5f, 1));
}

TEST_P(MapGeometryFile, OldFilesHaveNoAreaListsOrBoundsTrees) {
  ASSERT_TRUE(Load(TwoAreaMap("mapProcFile009"))) << error;
  EXPECT_EQ(renderModelManager->CheckModel("_area1")->GetAreaList().Num(), 0);
  EXPECT_EQ(Surface("_area0", 0)->geometry->numBoundsNodes, 0);
  // 1 * 4096. A correct vertex also shows that the reader stayed in step with a file that lacks
  // the newer data.
  EXPECT_EQ(Surface("_area0", 0)->geometry->verts[1].texCoord[0], 4096);
}

TEST_P(MapGeometryFile, ShadowModelsHoldOneShadowSurface) {
  kyMapGeometryWriter w;
  w.ShadowModel("_shadow0", {P(0, 0, 0), P(10, 0, 0), P(0, 20, -5)}, 3, 6, {0, 1, 2, 2, 1, 0}, 5);
  ASSERT_TRUE(Load(w)) << error;
  const triSurface_t* tri = Surface("_shadow0", 0)->geometry;
  EXPECT_EQ(tri->numVerts, 3);
  EXPECT_EQ(tri->shadowVerts[2].position, kyVec3(0, 20, -5));
  EXPECT_EQ(tri->shadowVerts[2].w, 1.0f);
  EXPECT_EQ(tri->numShadowIndexesNoCaps, 3);
  EXPECT_EQ(tri->numShadowIndexesAllCaps, 6);
  // The 63 is not one of the values given to the writer, whose last argument is 5.
  EXPECT_EQ(tri->shadowCapBits, 63);
  EXPECT_EQ(tri->surfaceFlags & 0x100, 0x100);
  EXPECT_EQ(tri->bounds, kyBounds(kyVec3(0, 0, -5), kyVec3(10, 20, 0)));
  EXPECT_STREQ(Surface("_shadow0", 0)->material->GetName(), "_default");
}

TEST_P(MapGeometryFile, IdentifiersIgnoreCaseButKeywordsDoNot) {
  kyMapGeometryWriter upper("MAPPROCFILE010");
  EXPECT_TRUE(Load(upper)) << error;

  kyMapGeometryWriter badKeyword;
  badKeyword.Keyword("Model");
  EXPECT_FALSE(Load(badKeyword));
  const std::string message = "kyRenderWorldLocal::InitFromMap: bad token \"Model\"";
  if (Binary()) {
    EXPECT_EQ(error, message);
  } else {
    EXPECT_NE(Warnings().find(message), std::string::npos) << Warnings();
  }

  kyMapGeometryWriter badId("mapProcFile011");
  // The failed load above left its warning behind in the text form, and the comparison below is
  // for equality.
  kyTestEnv::common.Clear();
  EXPECT_FALSE(Load(badId));
  const std::string id = "kyRenderWorldLocal::InitFromMap: bad id 'mapProcFile011' instead of 'mapProcFile010'";
  EXPECT_EQ(Binary() ? error : Warnings(), Binary() ? id : id + "\n");
  // Either way the map is left as the default world: one area that holds everything.
  EXPECT_EQ(map->numPortalAreas, 1);
  EXPECT_EQ(map->PointInArea(kyVec3(1e6f, -1e6f, 0)), 0);
}

TEST_P(MapGeometryFile, AtmosphereProjectionsExistOnlyInBinaryFiles) {
  kyMapGeometryWriter w;
  const float axis[9] = {0, 0, 1, 0, 1, 0, -1, 0, 0};
  const float bounds[6] = {0, 0, 0, 100, 200, 300};
  w.AtmosLightProjection(7, 2, axis, bounds, {0, 64, 128, 255});
  w.AtmosLightProjection(9, 1, axis, bounds, {3});
  // In the text form the section's keyword is itself an error, so the load fails instead of
  // skipping it.
  EXPECT_EQ(Load(w), Binary()) << error;
  if (!Binary()) return;
  ASSERT_EQ(map->atmosLightProjections.Num(), 2);
  const atmosLightProjection_t* p = map->atmosLightProjections[0];
  EXPECT_EQ(p->number, 7);
  EXPECT_EQ(p->gridSize, 2);
  EXPECT_EQ(p->axis[2], kyVec3(-1, 0, 0));
  EXPECT_EQ(p->bounds[1], kyVec3(100, 200, 300));
  EXPECT_EQ(p->samples[3], 255);
}

TEST_P(MapGeometryFile, AVolumeInNoAreaGoesToAreaZeroFromTextAndOutsideFromBinary) {
  kyMapGeometryWriter w;
  w.Portals(1, {});
  // The first child -1 is area 0 and the second child 0 is solid. The volume spans x -100 to -50,
  // wholly on the solid side, so no area claims it.
  w.Nodes({{{1, 0, 0, 0}, {-1, 0}}});  // x <= 0 is solid
  const float env[6] = {-100, 0, 0, -50, 10, 10};
  w.EnvBounds("env/outside", env, {});
  ASSERT_TRUE(Load(w)) << error;
  EXPECT_EQ(map->portalAreas[0].envVolumes != nullptr, !Binary());
  EXPECT_EQ(map->outsideEnvVolumes != nullptr, Binary());
}

TEST_P(MapGeometryFile, ADedicatedServerSkipsPortalSurfacesOnlyInBinaryFiles) {
  network.dedicated = true;
  ASSERT_TRUE(Load(TwoAreaMap())) << error;
  EXPECT_EQ(map->culledPortalSurface != nullptr, !Binary());
  EXPECT_EQ(map->portalFades != nullptr, !Binary());
}

TEST_P(MapGeometryFile, WithoutFadingPortalsThereAreNoFadeRecordsOrSurfaces) {
  kyMapGeometryWriter w;
  w.Portals(2, {{{0, 1}, 0, 0, {1, 1, 1}, {P(0, 0, 0), P(0, 1, 0), P(0, 1, 1)}}});
  ASSERT_TRUE(Load(w)) << error;
  EXPECT_EQ(map->portalFades, nullptr);
  EXPECT_EQ(map->culledPortalSurface, nullptr);
  EXPECT_TRUE(cache.sizes.empty());
}

// Each bad file and the message its form gives; text messages arrive as soft lexer errors.
TEST_P(MapGeometryFile, BadFilesReportWhatIsWrong) {
  struct Case {
    const char* what;
    void (*write)(kyMapGeometryWriter& w);
    const char* message;
  };
  const Case cases[] = {
      {"empty table", [](kyMapGeometryWriter& w) {
         // The second, empty table replaces the first, so even index 0 is refused. Material
         // messages give the table's size as the upper end ('0-2' for two materials), while vertex
         // messages give the last valid index ('0-3' for four vertexes).
         w.Materials({"a"});
         w.Materials({});
         w.Model("_area0", {}, {Quad(0, false, 0)});
       }, "materialIndex '0' out of range '0-0'"},
      {"index past the table", [](kyMapGeometryWriter& w) {
         w.Materials({"a", "b"});
         w.Model("_area0", {}, {Quad(2, false, 0)});
       }, "materialIndex '2' out of range '0-2'"},
      {"negative surfaces", [](kyMapGeometryWriter& w) {
         // Model() takes its surface count from a list and cannot write a negative one, so the
         // section is put together piece by piece for each form.
         w.Keyword("model");
         w.TextOnly("{");
         w.TextOnly("_area0");
         w.BinaryString("_area0");
         w.TextOnly("-1");
         w.BinaryInt(-1);
       }, "bad numSurfaces"},
      {"negative areas", [](kyMapGeometryWriter& w) { w.Portals(-1, {}); }, "bad numPortalAreas"},
      {"negative nodes", [](kyMapGeometryWriter& w) {
         w.Keyword("nodes");
         w.TextOnly("{");
         w.TextOnly("-3");
         w.BinaryInt(-3);
         w.TextOnly("}");
       }, "bad numAreaNodes"},
      {"portal area outside", [](kyMapGeometryWriter& w) {
         w.Portals(1, {{{0, 1}, 0, 0, {1, 1, 1}, {P(0, 0, 0), P(0, 1, 0), P(0, 1, 1)}}});
       }, "bad portal 0"},
      {"index past the vertexes", [](kyMapGeometryWriter& w) {
         kyMapSurface s = Quad(0, false, 0);
         s.indexes[4] = 4;
         w.Materials({"a"});
         w.Model("_area0", {}, {s});
       }, "index 4 out of range '0-3'"},
      {"first of two bad indexes", [](kyMapGeometryWriter& w) {
         kyMapSurface s = Quad(0, false, 0);
         s.indexes[1] = -1;
         // Both indexes are bad, and the message must name the one that comes first in the list.
         s.indexes[4] = 9;
         w.Materials({"a"});
         w.Model("_area0", {}, {s});
       }, "index -1 out of range '0-3'"},
      {"shadow index past the vertexes", [](kyMapGeometryWriter& w) {
         w.ShadowModel("_shadow0", {P(0, 0, 0), P(10, 0, 0), P(0, 20, -5)}, 3, 3, {0, 1, 3}, 5);
       }, "index 3 out of range '0-2'"},
      {"bounds node past the indexes", [](kyMapGeometryWriter& w) {
         kyMapSurface s = Quad(0, false, 0);
         s.nodes[2].endIndex = 7;
         w.Materials({"a"});
         w.Model("_area0", {}, {s});
       }, "bad bounds tree"},
      {"node child looping back", [](kyMapGeometryWriter& w) {
         // Node 1 names itself as its first child, so a point in front of its plane would never
         // leave it.
         w.Nodes({{{1, 0, 0, 0}, {1, -1}}, {{0, 1, 0, 0}, {1, -1}}});
       }, "node 1 has a bad child"},
  };
  for (const Case& c : cases) {
    kyMapGeometryWriter w;
    c.write(w);
    // Without this a text case could pass on a message left by an earlier case.
    kyTestEnv::common.Clear();
    EXPECT_FALSE(Load(w)) << c.what;
    const std::string said = Binary() ? error : Warnings();
    EXPECT_NE(said.find(c.message), std::string::npos) << c.what << ": " << said;
  }
}

TEST_F(MapGeometryText, TheMaterialsTableCutShortFailsTheLoad) {
  ASSERT_FALSE(LoadText("mapProcFile010 materials 3 a b"));
  EXPECT_NE(Warnings().find("unexpected end of file while reading 'materials' table"), std::string::npos);
  EXPECT_EQ(map->numPortalAreas, 1);
}

TEST_F(MapGeometryBinary, LoadsUpdateTheLoadingScreenOnceBeforeTheFirstSection) {
  kyMapGeometryWriter onlyMaterials;
  onlyMaterials.Materials({"a"});
  ASSERT_TRUE(Load(onlyMaterials));
  EXPECT_EQ(map->loadingUpdates, 0);
  ASSERT_TRUE(Load(TwoAreaMap()));
  EXPECT_EQ(map->loadingUpdates, 1);
  // Called outside the fixture's try block: a missing file must be reported by the return value,
  // since an exception here would fail the test.
  EXPECT_FALSE(R_ParseProcFile_Binary(map.get(), "maps/missing.procb"));
}

TEST_F(MapGeometryBinary, TheColourCountMustBeFour) {
  kyMapGeometryWriter w;
  w.Materials({"a"});
  w.Model("_area0", {}, {Quad(0, true, 0)});
  std::string bytes = w.bin;
  // The first vertex's colour count follows its 12 floats.
  const size_t at = bytes.find(std::string("\x0c\0\0\0", 4)) + 4 + 48;
  bytes[at] = 3;
  EXPECT_FALSE(LoadBinary(bytes));
  EXPECT_EQ(error, "R_ParseModel_Binary: bad color array count (found '3', expected '4'");
}

// Every cut of a full map and a spread of single-byte changes must read or fail cleanly; counts
// made huge by a change are refused before anything is allocated for them.
TEST_P(MapGeometryFile, TruncatedAndCorruptedFilesNeverCrash) {
  kyMapGeometryWriter w = TwoAreaMap();
  w.ShadowModel("_shadow0", {P(0, 0, 0), P(10, 0, 0), P(0, 20, -5)}, 3, 3, {0, 1, 2}, 5);
  const std::string full = Binary() ? w.bin : w.text;
  // Results are ignored, because some cuts and changes still give a readable file. The fixture
  // catches only kyException, so any other exception fails the test.
  for (size_t n = 0; n < full.size(); n += Binary() ? 1 : 3) {
    Binary() ? LoadBinary(full.substr(0, n)) : LoadText(full.substr(0, n));
  }
  // A step of 7 shares no factor with 4, so the changes fall on different bytes of the four-byte
  // values. 0x7f in the highest byte of a count makes it more than two billion.
  for (size_t n = 0; n < full.size(); n += 7) {
    std::string bad = full;
    bad[n] = static_cast<char>(Binary() ? 0x7f : '9');
    Binary() ? LoadBinary(bad) : LoadText(bad);
  }
  map.reset();
  // Even after loads that failed halfway, no model may remain registered once the map is gone.
  EXPECT_EQ(renderModelManager->CheckModel("_area0"), nullptr);
}

// A tree cut inside its last node must not keep a child that leads back up: the area walk would
// never end.
TEST_P(MapGeometryFile, ANodesSectionCutShortLeavesNoLoopInTheTree) {
  kyMapGeometryWriter w;
  w.Portals(1, {});
  w.Nodes({{{1, 0, 0, 0}, {1, -1}}, {{1, 0, 0, 0}, {1, -1}}});
  // Removes just the last child of node 1, whose first child, already read, is the node itself.
  // The point below reaches node 1 from the root and must end in no area.
  const std::string cut = Binary() ? w.bin.substr(0, w.bin.size() - 4) : w.text.substr(0, w.text.rfind("-1"));
  EXPECT_FALSE(Binary() ? LoadBinary(cut) : LoadText(cut));
  EXPECT_EQ(map->PointInArea(kyVec3(1, 0, 0)), -1);
}

TEST_P(MapGeometryFile, FreeingTheMapRemovesItsModelsAndClearsTheTerrainGrid) {
  ASSERT_TRUE(Load(TwoAreaMap())) << error;
  map->FreeMapGeometry();
  EXPECT_EQ(renderModelManager->CheckModel("_area0"), nullptr);
  EXPECT_EQ(map->localModels.Num(), 0);
  EXPECT_EQ(map->numPortalAreas, 0);
  // A freed map has no area at all, unlike a map whose load failed, where the default world
  // answers 0 for any point.
  EXPECT_EQ(map->PointInArea(kyVec3(0, 0, 0)), -1);
  EXPECT_EQ(map->vonoTextureInfo.points, nullptr);
  EXPECT_EQ(map->vonoTextureInfo.bounds[0], kyVec3(-16385, -16385, -16385));
}

// Bool() supplies false and true, and the name function turns them into the Text and Binary
// endings of the test names.
INSTANTIATE_TEST_SUITE_P(Forms, MapGeometryFile, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Binary" : "Text"; });

}  // namespace
