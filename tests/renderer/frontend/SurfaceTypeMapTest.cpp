// Binary surface-type maps: the cell lookup and its wrapping, the file's checks, the registry's
// keys and level-load states, the material keyword's fallback and traces through a map.
#include <sys/stat.h>
#include <utime.h>

#include <cstring>
#include <string>
#include <vector>

#include "corelib/host/CVarSystem.h"
#include "framework/decls/types/DeclSurfaceType.h"
#include "renderer/Material.h"
#include "renderer/SurfaceTypeMapManager.h"
#include "renderer/frontend/LocalTrace.h"
#include "renderer/model/RenderModel.h"
#include "renderer/trisurf/TriSurface.h"
#include "tests/framework/decls/DeclTestEnv.h"

// Serialises small surface-type files, has the shared surfaceTypeMapManager load them and compares
// the types, colours and warnings it gives back. The tests start from stmFile_t's good 2 x 2 file,
// change a field or two where needed, write Bytes() under textures/ and look the map up by name
// without extension or path. Maps live in the manager and keep their state between lookups, so the
// fixture empties it around every test. A file written after its map was found matters only once
// the map is purged or a later lookup sees a new time stamp.
int kyTestValueDecl::parses = 0;
zuDeclInfo declTestValueInfo("value", 0x41);

namespace {

// Appends the value low byte first whatever the host's byte order: version 2 becomes the bytes 2,
// 0, 0, 0.
void Int(std::string& out, int32_t v) {
  for (int i = 0; i < 4; i++) out += static_cast<char>(v >> (8 * i));
}

// A ".stm" file as the terrain compiler lays it out: header, names, cells, colours (BGR).
struct stmFile_t {
  // The defaults form a valid file, so a test that changes one field gets a file that is wrong in
  // that respect alone.
  int32_t id = 0x4D545349, version = 2, width = 2, height = 2;
  std::vector<std::string> names = {"metal", "grass"};
  // Row by row, each an index into names: metal, grass in the first row and grass, metal in the
  // second. The rows differ, so a lookup that mixes up s and t or skips a row can be noticed.
  std::vector<uint8_t> cells = {0, 1, 1, 0};
  // Three bytes a cell in cell order: red, green, blue, then a cell with red 30, green 20, blue
  // 10.
  std::vector<uint8_t> colours = {0, 0, 255, 0, 255, 0, 255, 0, 0, 10, 20, 30};
  int32_t count = -1;  // the name count; -1 for names.size()
  // Added to the cell offset in the header only; the cells themselves stay right behind the names.
  // The colour offset is computed from the shifted value and moves with it.
  int32_t cellShift = 0;
  std::string Bytes() const {
    std::string names_;
    for (const std::string& n : names) names_ += n + '\0';
    // The header is eight 4-byte integers, so the names start at 32. With the default names, 6
    // bytes each with the terminator, the cells start at 44, the colours at 48, and the file ends
    // at 60.
    const int32_t nameOffset = 32, cellOffset = nameOffset + static_cast<int32_t>(names_.size()) + cellShift;
    const int32_t colourOffset = cellOffset + static_cast<int32_t>(cells.size());
    std::string out;
    // The order is the file format's. The count is written apart from the real number of names,
    // which lets a test claim 0 or 257 types while the name block still holds two.
    for (int32_t v : {id, version, width, height, count < 0 ? static_cast<int32_t>(names.size()) : count, nameOffset,
                      cellOffset, colourOffset}) {
      Int(out, v);
    }
    out += names_;
    out.append(cells.begin(), cells.end());
    // Any other version ends after the cells, with the colour offset still written and pointing at
    // the end of the file.
    if (version == 2) out.append(colours.begin(), colours.end());
    return out;
  }
};

class SurfaceTypeMapTest : public DeclTest {
protected:
  void SetUp() override {
    DeclTest::SetUp();
    // Both declaration files are in place before Start(). The nomap material names a map for which
    // no test writes a file.
    files->Write("surfacetypes/types.stp", "surfaceType metal { }\nsurfaceType grass { }\n");
    files->Write("materials/ground.mtr",
                 "material ground {\nsurfaceTypeMap textures/ground\n}\n"
                 "material nomap {\nsurfaceTypeMap textures/none\n}\n");
    Start();
    surfaceTypeMapManager->Clear();
  }
  void TearDown() override {
    // Lookups hand out pointers to surface type declarations, so the maps are dropped before the
    // base class takes its environment down.
    surfaceTypeMapManager->PurgeAll();
    DeclTest::TearDown();
  }
  const zuDeclSurfaceType* Type(const char* name) {
    // The cast gives null for a null result or a declaration of another class.
    return dynamic_cast<const zuDeclSurfaceType*>(
        declManager->FindType(declManager->GetDeclTypeHandles().surfaceType, name, false));
  }
  static const zuDeclSurfaceType* At(const zuSurfaceTypeMap* map, float s, float t, float* colour = nullptr) {
    const float st[2] = {s, t};
    return map->GetSurfaceType(st, colour);
  }
  zuSurfaceTypeMap* Find(const char* name) { return surfaceTypeMapManager->FindSurfaceTypeMap(name, false); }
};

TEST_F(SurfaceTypeMapTest, CellsWrapInSAndT) {
  stmFile_t file;
  file.width = 4;
  file.height = 1;
  // One row of four cells, so a cell is 0.25 wide in s and each t falls in the same row.
  file.cells = {0, 1, 1, 0};
  file.colours.assign(12, 0);
  file.colours[3 * 3 + 0] = 51;  // last cell blue
  file.colours[3 * 3 + 2] = 255;  // last cell red
  files->Write("textures/ground.stm", file.Bytes());
  zuSurfaceTypeMap* map = Find("textures/ground");
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(Warnings(), "");
  const zuDeclSurfaceType* metal = Type("metal");
  const zuDeclSurfaceType* grass = Type("grass");
  struct Case {
    float s;
    // 1.25 wraps to 0.25, cell 1; -0.25 wraps to 0.75, cell 3. For -1e-9, adding 1 rounds to
    // exactly 1.0 in float, which would index cell 4, one past the row. Cells 0 and 3 are both
    // metal, so the type alone can't tell where it landed; the colour check below does.
    const zuDeclSurfaceType* want;
  } cases[] = {{0.25f, grass}, {1.25f, grass}, {-0.25f, metal}, {0.5f, grass}, {0.0f, metal}, {-1e-9f, metal}};
  for (const Case& c : cases) EXPECT_EQ(At(map, c.s, 0.0f), c.want) << c.s;
  // a hair below an integer lands on the last cell, whose colour is red 1, blue 0.2
  float colour[3] = {};
  At(map, -1e-9f, 7.5f, colour);
  EXPECT_EQ(colour[0], 1.0f);
  EXPECT_EQ(colour[1], 0.0f);
  // Colours come out as red, green, blue from 0 to 1, the reverse of the file's order: byte 51 is
  // 51 / 255 = 0.2.
  EXPECT_FLOAT_EQ(colour[2], 0.2f);

  // version 1 holds no colours: every cell is white
  stmFile_t white;
  white.version = 1;
  files->Write("textures/white.stm", white.Bytes());
  zuSurfaceTypeMap* plain = Find("textures/white");
  ASSERT_NE(plain, nullptr);
  for (float s : {0.0f, 0.75f}) {
    float c[3] = {};
    // t 0.75 is the second row: s 0 reads cell 2, grass, and s 0.75 reads cell 3, metal.
    EXPECT_EQ(At(plain, s, 0.75f, c), s == 0.0f ? grass : metal);
    EXPECT_EQ(c[0] + c[1] + c[2], 3.0f);
  }
}

TEST_F(SurfaceTypeMapTest, BadCellsReadAsTheFirstTypeWithOneWarning) {
  stmFile_t file;
  // Two names make 0 and 1 the valid indexes. Cells 0 and 2 are both out of range, yet the exact
  // comparison below allows a single warning for the file.
  file.cells = {2, 1, 200, 0};
  files->Write("textures/ground.stm", file.Bytes());
  zuSurfaceTypeMap* map = Find("textures/ground");
  EXPECT_EQ(Warnings(), "zuSurfaceTypeMap::Load : Invalid surface type index in textures/ground.stm\n");
  EXPECT_EQ(At(map, 0.0f, 0.0f), Type("metal"));
  EXPECT_EQ(At(map, 0.0f, 0.5f), Type("metal"));
  EXPECT_EQ(At(map, 0.5f, 0.0f), Type("grass"));
}

TEST_F(SurfaceTypeMapTest, HostileFilesFailTheMap) {
  struct Case {
    const char* what;
    std::string bytes;
    const char* warning;
  };
  std::vector<Case> cases;
  const auto add = [&](const char* what, stmFile_t f, const char* warning) { cases.push_back({what, f.Bytes(), warning}); };
  stmFile_t f;
  f.id = 0x12345678;
  add("file id", f, "Unknown fileid on textures/ground.stm");
  f = stmFile_t();
  f.version = 3;
  add("version", f, "Wrong version on textures/ground.stm (3 should be 2)");
  f = stmFile_t();
  f.count = 0;
  add("no types", f, "has 0 surface types");
  // Only the count changes; it stays in force until f is reset.
  f.count = 257;
  add("too many types", f, "has 257 surface types");
  f = stmFile_t();
  f.width = 0;
  add("zero width", f, "bad size 0 x 2");
  // Both sides are set because the height was still 2; the product is 33,554,432 cells.
  f.width = 8192;
  f.height = 4096;
  add("too many cells", f, "bad size 8192 x 4096");
  f = stmFile_t();
  // 64 x 2 claims 128 cells from offset 44, which would end at 172 in a file of 60 bytes.
  f.width = 64;
  add("cells past the file", f, "has a block outside");
  f = stmFile_t();
  // The name block now runs from 32 to 40, 8 bytes: all of "metal" with its terminator, then two
  // letters of "grass" without one.
  f.cellShift = -4;
  add("name block ends inside a name", f, "name block ends after 1");
  f = stmFile_t();
  f.names = {"metal", "mud"};
  add("unknown type", f, "Unable to find surface type mud referenced from textures/ground.stm");
  // The explicit length keeps the zero bytes, which would otherwise end the string. Just the id
  // and version are there, 8 of 32 bytes.
  cases.push_back({"short header", std::string("ISTM\2\0\0\0", 8), "too short for its header"});
  f = stmFile_t();
  std::string cut = f.Bytes();
  // The colours need bytes 48 to 60 and the file now ends at 58.
  cut.resize(cut.size() - 2);
  cases.push_back({"colours cut short", cut, "has a block outside"});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without this the entry that failed in the previous case would be returned as it is and the
    // new bytes never read.
    surfaceTypeMapManager->PurgeAll();
    files->Write("textures/ground.stm", c.bytes);
    zuSurfaceTypeMap* map = Find("textures/ground");
    // The file exists, so the entry is registered even though loading fails; failure shows in the
    // flag and in null lookups, not in a null map.
    ASSERT_NE(map, nullptr);
    EXPECT_TRUE(map->failed);
    EXPECT_EQ(At(map, 0.0f, 0.0f), nullptr);
    EXPECT_NE(Warnings().find(c.warning), std::string::npos);
  }
}

TEST_F(SurfaceTypeMapTest, AFailedMapStaysFailedUntilPurged) {
  stmFile_t bad;
  bad.names = {"metal", "mud"};
  files->Write("textures/ground.stm", bad.Bytes());
  zuSurfaceTypeMap* map = Find("textures/ground");
  // Takes the load's own warnings away, so that the check below sees only what a second lookup
  // adds.
  Warnings();
  files->Write("textures/ground.stm", stmFile_t().Bytes());
  EXPECT_EQ(Find("textures/ground"), map);
  EXPECT_EQ(At(map, 0.0f, 0.0f), nullptr);
  EXPECT_EQ(Warnings(), "");  // not read again
  cvarSystem->SetCVarString("com_purgeAll", "1");
  // The purge happens here, so the variable has to be 1 for this call only. Nothing finds the map
  // before EndLevelLoad, which therefore leaves it purged; the object and its pointer stay valid.
  surfaceTypeMapManager->BeginLevelLoad();
  cvarSystem->SetCVarString("com_purgeAll", "0");
  surfaceTypeMapManager->EndLevelLoad();
  EXPECT_FALSE(map->failed);
  EXPECT_TRUE(map->purged);
  Find("textures/ground");
  EXPECT_EQ(At(map, 0.0f, 0.0f), Type("metal"));
}

TEST_F(SurfaceTypeMapTest, KeysIgnoreCaseAndSlashDirection) {
  files->Write("textures/ground.stm", stmFile_t().Bytes());
  zuSurfaceTypeMap* map = Find("Textures\\Ground.tga");
  ASSERT_NE(map, nullptr);
  // The key is lower case with forward slashes and keeps its extension, while the file read is the
  // .stm one.
  EXPECT_EQ(map->name, "textures/ground.tga");
  EXPECT_EQ(Find("textures/ground.TGA"), map);
  // without the extension another entry, reading the same file
  zuSurfaceTypeMap* bare = Find("textures/ground");
  EXPECT_NE(bare, map);
  EXPECT_EQ(At(bare, 0.5f, 0.0f), Type("grass"));
  // a missing file registers nothing
  EXPECT_EQ(Find("textures/none"), nullptr);
  // With true as second argument a missing file still yields a map.
  EXPECT_NE(surfaceTypeMapManager->FindSurfaceTypeMap("textures/none", true), nullptr);
}

TEST_F(SurfaceTypeMapTest, LevelLoadsKeepPersistentMapsAndPurgeTheLevelsOwn) {
  files->Write("textures/ground.stm", stmFile_t().Bytes());
  files->Write("textures/level.stm", stmFile_t().Bytes());
  // Found before any BeginLevelLoad, which is what makes this map persistent.
  zuSurfaceTypeMap* persistent = Find("textures/ground");
  surfaceTypeMapManager->BeginLevelLoad();
  zuSurfaceTypeMap* own = Find("textures/level");
  EXPECT_TRUE(own->purged);  // inside a level load nothing is read yet
  surfaceTypeMapManager->EndLevelLoad();
  EXPECT_FALSE(own->purged);
  EXPECT_EQ(At(own, 0.0f, 0.0f), Type("metal"));

  // the next level finds neither: its own map goes, the persistent one stays
  surfaceTypeMapManager->BeginLevelLoad();
  surfaceTypeMapManager->EndLevelLoad();
  EXPECT_TRUE(own->purged);
  EXPECT_EQ(At(own, 0.0f, 0.0f), nullptr);
  EXPECT_FALSE(persistent->purged);

  // com_purgeAll purges even a persistent map; it loads again at the end of the level that finds it
  cvarSystem->SetCVarString("com_purgeAll", "1");
  surfaceTypeMapManager->BeginLevelLoad();
  cvarSystem->SetCVarString("com_purgeAll", "0");
  EXPECT_TRUE(persistent->purged);
  // Inside a level load a lookup just marks the map as wanted; reading waits for EndLevelLoad.
  Find("textures/ground");
  EXPECT_TRUE(persistent->purged);
  surfaceTypeMapManager->EndLevelLoad();
  EXPECT_FALSE(persistent->purged);
}

TEST_F(SurfaceTypeMapTest, FindingAgainRereadsOnlyAChangedFile) {
  files->Write("textures/ground.stm", stmFile_t().Bytes());
  zuSurfaceTypeMap* map = Find("textures/ground");
  ASSERT_EQ(At(map, 0.0f, 0.0f), Type("metal"));
  const std::string path = files->Path("textures/ground.stm");
  struct stat before;
  ASSERT_EQ(stat(path.c_str(), &before), 0);
  // new contents under the old time stamp: not read
  stmFile_t swapped;
  swapped.cells = {1, 0, 0, 1};
  // The swapped file has the same length as the first, so the time stamp is the only outward sign
  // that could give it away, and the next lines put the old one back.
  files->Write("textures/ground.stm", swapped.Bytes());
  utimbuf same{before.st_atime, before.st_mtime};
  ASSERT_EQ(utime(path.c_str(), &same), 0);
  Find("textures/ground");
  EXPECT_EQ(At(map, 0.0f, 0.0f), Type("metal"));
  // a newer file is read again
  utimbuf later{before.st_atime + 10, before.st_mtime + 10};
  // Ten seconds ahead, enough to differ even in whole seconds. The contents are still the swapped
  // ones, whose first cell is grass.
  ASSERT_EQ(utime(path.c_str(), &later), 0);
  Find("textures/ground");
  EXPECT_EQ(At(map, 0.0f, 0.0f), Type("grass"));
}

TEST_F(SurfaceTypeMapTest, MaterialsFallBackToTheBinaryMapAndTracesReadIt) {
  files->Write("textures/ground.stm", stmFile_t().Bytes());
  const kyMaterial* ground = R_FindMaterial("ground", false);
  ASSERT_NE(ground, nullptr);
  ASSERT_NE(ground->surfaceTypeMap, nullptr);
  // The binary map sits in the surfaceTypeMap member; the getter stays null for this material.
  EXPECT_EQ(ground->GetSurfaceTypeMap(), nullptr);
  const kyMaterial* nomap = R_FindMaterial("nomap", false);
  ASSERT_NE(nomap, nullptr);
  EXPECT_EQ(nomap->surfaceTypeMap, nullptr);
  EXPECT_NE(Warnings().find("missing surface type map 'textures/none' in 'nomap'"), std::string::npos);

  // one triangle whose texture runs 0..1 in s and t: a hit at s 0.75, t 0.25 is on cell (1, 0),
  // grass, green
  kyDrawVert verts[3] = {};
  verts[0].position = kyVec3(0, 0, 0);
  verts[1].position = kyVec3(1, 0, 0);
  verts[2].position = kyVec3(0, 1, 0);
  // 4096 in a stored texture coordinate stands for 1.0.
  verts[1].texCoord[0] = 4096;
  verts[2].texCoord[1] = 4096;
  triSurface_t tri;
  memset(static_cast<void*>(&tri), 0, sizeof(tri));
  tri.verts = verts;
  tri.numVerts = 3;
  surfaceTrace_t hit = {};
  hit.hitFraction = 0.5f;
  hit.hitPoint = kyVec3(0.75f, 0.25f, 0);
  hit.hitNormal = kyVec3(0, 0, 1);
  // The vertices come from these indexes, so the surface needs no index array. The hit point
  // weighs them 0, 0.75 and 0.25, which gives s 0.75 and t 0.25.
  hit.hitIndexes[0] = 0, hit.hitIndexes[1] = 1, hit.hitIndexes[2] = 2;
  float colour[3] = {};
  EXPECT_EQ(R_SurfaceTypeAtTrace(hit, modelSurface_t{0, ground, &tri}, colour, nullptr), Type("grass"));
  EXPECT_EQ(colour[0], 0.0f);
  EXPECT_EQ(colour[1], 1.0f);
}

}  // namespace
