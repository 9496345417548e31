// Whole map source files: reading from text and files, the world entity's instructions, the
// out-of-date test, writing and reading back, and bot entity files.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "corelib/Lib.h"
#include "corelib/host/File.h"
#include "corelib/map/MapFile.h"
#include "tests/support/MemoryFileSystem.h"
#include "tests/support/TestDoubles.h"

namespace {

// A memory file system that also takes written files and answers length/time-stamp look-ups.
class WritableFileSystem : public kyMemoryFileSystem {
public:
  // The base path is kept for a later check; the file itself is stored the same way as for an
  // explicit path.
  kyFile* OpenFileWrite(const char* relativePath, const char* basePath) override {
    lastBasePath = basePath;
    return Writable(relativePath);
  }
  kyFile* OpenExplicitFileWrite(const char* OSPath) override { return Writable(OSPath); }
  // A written file is published only here: its text is copied before the file is deleted, then
  // added to the memory file system so that the same test can read it back. Files opened for
  // reading are not in the writing table and are just deleted.
  void CloseFile(kyFile* f) override {
    auto it = writing.find(f);
    if (it != writing.end()) {
      kyFile_Memory* m = static_cast<kyFile_Memory*>(f);
      std::string text(m->GetDataPtr() ? m->GetDataPtr() : "", static_cast<size_t>(m->Length()));
      written[it->second] = text;
      AddFile(it->second, text);
      // The entry goes before the delete below, so no dead pointer stays as a key that a later
      // file at the same address could match.
      writing.erase(it);
    }
    delete f;
  }
  // Answers only length and time stamp, from the stamps table, and never gives contents, so a
  // buffer comes back null. A path without an entry gets -1 for both. The table is separate from
  // the added files: a file can be parsed and still count as missing here.
  int ReadFile(const char* relativePath, void** buffer, unsigned int* timestamp, bool) override {
    if (buffer) {
      *buffer = nullptr;
    }
    auto it = stamps.find(relativePath);
    if (it == stamps.end()) {
      if (timestamp) {
        *timestamp = static_cast<unsigned int>(-1);
      }
      return -1;
    }
    if (timestamp) {
      *timestamp = it->second.second;
    }
    return it->second.first;
  }

  bool refuseWrites = false;
  std::string lastBasePath;
  std::map<std::string, std::string> written;
  std::map<std::string, std::pair<int, unsigned int>> stamps;  // length, time stamp

private:
  // The caller gets a new memory file and hands it back through CloseFile, which finds the path by
  // the pointer. Null stands for a file that cannot be opened.
  kyFile* Writable(const char* path) {
    if (refuseWrites) {
      return nullptr;
    }
    kyFile_Memory* f = new kyFile_Memory(path);
    writing[f] = path;
    return f;
  }
  std::map<kyFile*, std::string> writing;
};

class MapFileTest : public ::testing::Test {
protected:
  // The library reaches files through a global pointer. Each test points it at its own file
  // system, and TearDown must put the shared one back because fs is destroyed with the fixture.
  void SetUp() override { kyLib::fileSystem = &fs; }
  void TearDown() override { kyLib::fileSystem = &kyTestEnv::fileSystem; }

  static std::string Fixture(const char* name) {
    // Binary mode keeps line ends as they are on disk. A file that cannot be opened gives an empty
    // string, not an error.
    std::ifstream in(std::string(ZEKT_SOURCE_DIR) + "/tests/data/map/" + name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  bool ParseText(kyMapFile& map, const std::string& text, bool merge = false) {
    return map.ParseBuffer(kyStr(text.c_str()), kyStr("test.map"), merge);
  }
  // The error text of a read that must fail.
  std::string ParseError(const std::string& text) {
    kyMapFile map;
    // Earlier errors are cleared, so the last recorded one belongs to this read. A read that does
    // not throw returns the text "no error", which matches no expected message.
    kyTestEnv::common.Clear();
    try {
      ParseText(map, text);
    } catch (const kyException&) {
      return kyTestEnv::common.errors.empty() ? "" : kyTestEnv::common.errors.back();
    }
    return "no error";
  }

  WritableFileSystem fs;
};

}  // namespace

TEST_F(MapFileTest, ReadsEntitiesPrimitivesAndWorldOrigin) {
  kyMapFile map;
  ASSERT_TRUE(ParseText(map, Fixture("small.map")));
  EXPECT_TRUE(map.primitivesLoaded);
  EXPECT_EQ(map.version, 1.0f);
  ASSERT_EQ(map.GetNumEntities(), 2);
  kyMapEntity* world = map.GetEntity(0);
  ASSERT_EQ(world->primitives.Num(), 2);
  EXPECT_EQ(world->primitives.GetGranularity(), 256);
  EXPECT_GE(world->primitives.NumAllocated(), 1024);
  // The world's own origin is not subtracted from its primitives.
  const kyMapBrush* three = static_cast<const kyMapBrush*>(world->primitives[1]);
  EXPECT_EQ(three->sides[0]->plane.d, 0.0f);
  EXPECT_EQ(three->sides[0]->origin.z, 0.0f);
  kyMapEntity* light = map.FindEntityByName("LAMP");
  ASSERT_EQ(light, map.GetEntity(1));
  const kyMapPatch* patch = static_cast<const kyMapPatch*>(light->primitives[0]);
  EXPECT_EQ(patch->kind, kyMapPrimitive::KIND_PATCH);
  EXPECT_EQ((*patch)[1].position.y, 4.0f);
  EXPECT_EQ((*patch)[1].position.x, 0.0f);
  EXPECT_EQ(map.FindEntityByName("nobody"), nullptr);

  uint32_t sum = map.geometryChecksum;
  // The checksum of the map is the XOR of those of its entities, so their order does not matter.
  // Once the primitives are gone, the update further down brings it to 0.
  EXPECT_EQ(sum, world->GeometryChecksum() ^ light->GeometryChecksum());
  EXPECT_NE(sum, 0u);
  map.DiscardPrimitives();
  EXPECT_FALSE(map.primitivesLoaded);
  EXPECT_EQ(world->primitives.Num(), 0);
  map.UpdateGeometryChecksum();
  EXPECT_EQ(map.geometryChecksum, 0u);
}

TEST_F(MapFileTest, VersionLineAndPairValues) {
  kyMapFile map;
  ParseText(map, "{ \"classname\" \"x\" }");
  // Without a version line the version is 1. A word in place of the number gives 0, and reading
  // still goes on.
  EXPECT_EQ(map.version, 1.0f);
  ParseText(map, "Version word\n{ }");
  EXPECT_EQ(map.version, 0.0f);
  // One entity, not two: each read replaces the entities of the one before.
  EXPECT_EQ(map.GetNumEntities(), 1);
  ParseText(map, "Version 3\n{\n\"key\"\n\"next\" \"v\"  \n}\n");
  EXPECT_EQ(map.version, 3.0f);
  const kyDict& d = map.GetEntity(0)->keyValues;
  // A value must stand on the same line as its key. The key alone on its line gets an empty value,
  // and the next word starts a new pair; the default "missing" would show if the key were absent.
  EXPECT_STREQ(d.GetString("key", "missing"), "");
  EXPECT_STREQ(d.GetString("next"), "v");
}

TEST_F(MapFileTest, OriginAppliesOnlyToPrimitivesAfterIt) {
  kyMapFile map;
  const char* text =
      "{\n\"classname\" \"func_static\"\n"
      "{\npatchDef2\n{\nm\n( 1 1 0 0 0 )\n(\n( ( 5 0 0 0 0 ) )\n)\n}\n}\n"
      "\"origin\" \"4 0 0\"\n"
      "{\npatchDef2\n{\nm\n( 1 1 0 0 0 )\n(\n( ( 5 0 0 0 0 ) )\n)\n}\n}\n"
      "}\n";
  ParseText(map, text);
  const kyMapEntity* e = map.GetEntity(0);
  // The first patch comes before the origin pair and keeps x = 5; the second comes after it and is
  // stored relative to it, 5 - 4 = 1.
  EXPECT_EQ((*static_cast<const kyMapPatch*>(e->primitives[0]))[0].position.x, 5.0f);
  EXPECT_EQ((*static_cast<const kyMapPatch*>(e->primitives[1]))[0].position.x, 1.0f);
}

TEST_F(MapFileTest, PrimitiveFormChosenByFirstWordIgnoringCase) {
  struct Case {
    const char* word;
    const char* body;
  } cases[] = {
      {"BRUSHDEF3", "{ ( 0 0 1 0 ) ( ( 1 0 0 ) ( 0 1 0 ) ) m\n} }"},
      {"brushDef", "{ ( 0 0 0 ) ( 0 1 0 ) ( 1 0 0 ) ( ( 1 0 0 ) ( 0 1 0 ) ) m\n} }"},
      {"brush", "{ ( 0 0 0 ) ( 0 1 0 ) ( 1 0 0 ) ( ( 1 0 0 ) ( 0 1 0 ) ) m\n} }"},
      {"PaTcH", "{ m ( 1 1 0 0 0 ) ( ( ( 0 0 0 0 0 ) ) ) } }"},
      {"patchDef1", "{ m ( 1 1 0 0 0 ) ( ( ( 0 0 0 0 0 ) ) ) } }"},
      {"PATCHDEF3", "{ m ( 1 1 2 2 0 0 0 ) ( ( ( 0 0 0 0 0 ) ) ) } }"},
      {"", "( 0 0 0 ) ( 0 1 0 ) ( 1 0 0 ) wall 0 0 0 1 1\n}"},
  };
  for (const Case& c : cases) {
    kyMapFile map;
    // The last row has no word: a primitive that starts straight with a bracket is read as a brush
    // in its own form, and the brace in its body closes the primitive.
    ParseText(map, std::string("{\n{\n") + c.word + "\n" + c.body + "\n}\n");
    ASSERT_EQ(map.GetNumEntities(), 1) << c.word;
    ASSERT_EQ(map.GetEntity(0)->primitives.Num(), 1) << c.word;
  }
}

TEST_F(MapFileTest, SyntaxErrorsAreEngineErrorsNamingFileAndLine) {
  EXPECT_EQ(ParseError("{\n\"a\" \"b\"\n"), "file test.map, line 3: kyMapEntity::Parse: EOF without closing brace");
  EXPECT_EQ(ParseError("}"), "file test.map, line 1: kyMapEntity::Parse: { not found, found }");
  EXPECT_EQ(ParseError("{\n{\n"), "file test.map, line 3: kyMapEntity::Parse: unexpected EOF");
  EXPECT_EQ(ParseError("{\n{\nbrushDef3\n{\n( 0 0 1 0 ) ( ( 1 0 0 ) ( 0 1 0 ) )\nm\n}\n}\n}"),
            "file test.map, line 6: kyMapBrush::Parse: unable to read brush side material");
  // The entities read before the error stay; the primitives are not marked loaded.
  kyMapFile map;
  // The exception is swallowed because the test looks at what the failed read leaves behind. The
  // second entity was never finished and is not added.
  try {
    ParseText(map, "{ \"classname\" \"worldspawn\" }\n{ \"a\" ");
  } catch (const kyException&) {
  }
  EXPECT_EQ(map.GetNumEntities(), 1);
  EXPECT_FALSE(map.primitivesLoaded);
}

TEST_F(MapFileTest, WorldRemovesClassesOverridesMaterialsAndNamesEntities) {
  const char* text =
      "{ \"classname\" \"worldspawn\" \"removeEntities\" \"light\" \"removeEntities2\" \"func_static\"\n"
      "\"overrideMaterial\" \"textures/x\" \"forceEntityNames\" \"1\"\n"
      "{ brushDef3 { ( 0 0 1 0 ) ( ( 1 0 0 ) ( 0 1 0 ) ) m\n} } }\n"
      "{ \"classname\" \"light\" }\n"
      "{ \"classname\" \"func_door\" }\n"
      "{ \"classname\" \"func_static\" }\n"
      "{ \"classname\" \"func_door\" \"name\" \"kept\" }\n"
      "{ \"classname\" \"func_door\" }\n"
      "{ \"other\" \"1\" { patchDef2 { m ( 1 1 0 0 0 ) ( ( ( 0 0 0 0 0 ) ) ) } } }\n";
  kyMapFile map;
  ParseText(map, text);
  // Removing light and func_static leaves 5 of 7 entities, and only then are names given, from
  // class and new index: the last door, once at index 5, becomes func_door3. An existing name
  // stays, the world gets none, and an entity without a class becomes forcedName4.
  ASSERT_EQ(map.GetNumEntities(), 5);
  EXPECT_EQ(map.GetEntity(0)->keyValues.FindKey("name"), nullptr);
  EXPECT_STREQ(map.GetEntity(1)->keyValues.GetString("name"), "func_door1");
  EXPECT_STREQ(map.GetEntity(2)->keyValues.GetString("name"), "kept");
  EXPECT_STREQ(map.GetEntity(3)->keyValues.GetString("name"), "func_door3");
  EXPECT_STREQ(map.GetEntity(4)->keyValues.GetString("name"), "forcedName4");
  EXPECT_STREQ(static_cast<kyMapBrush*>(map.GetEntity(0)->primitives[0])->sides[0]->material.c_str(), "textures/x");
  EXPECT_STREQ(static_cast<kyMapPatch*>(map.GetEntity(4)->primitives[0])->material.c_str(), "textures/x");

  // Removing the world itself: the next instructions come from the new first entity, or none.
  kyMapFile gone;
  ParseText(gone, "{ \"classname\" \"worldspawn\" \"removeEntities\" \"worldspawn\" }\n{ \"classname\" \"b\" \"forceEntityNames\" \"1\" }\n{ }\n");
  // The world removes itself, so the entity of class b moves to index 0 and its own
  // forceEntityNames applies to the one after it.
  ASSERT_EQ(gone.GetNumEntities(), 2);
  EXPECT_STREQ(gone.GetEntity(1)->keyValues.GetString("name"), "forcedName1");
  kyMapFile empty;
  EXPECT_TRUE(ParseText(empty, "{ \"classname\" \"worldspawn\" \"removeEntities\" \"worldspawn\" }\n"));
  EXPECT_EQ(empty.GetNumEntities(), 0);
}

TEST_F(MapFileTest, FuncGroupsMergeIntoWorldOnlyWhenAskedAndAllowed) {
  const char* text =
      "{ \"classname\" \"worldspawn\" \"moveFuncGroups\" \"1\" }\n"
      "{ \"classname\" \"func_group\" \"origin\" \"0 0 8\"\n"
      "{ brushDef3 { ( 0 0 1 0 ) ( ( 1 0 0 ) ( 0 1 0 ) ) m\n} }\n"
      "{ patchDef2 { m ( 1 1 0 0 0 ) ( ( ( 0 0 8 0 0 ) ) ) } } }\n"
      "{ \"classname\" \"light\" }\n";
  kyMapFile kept;
  ParseText(kept, text, false);
  EXPECT_EQ(kept.GetNumEntities(), 3);
  kyMapFile merged;
  ParseText(merged, text, true);
  ASSERT_EQ(merged.GetNumEntities(), 2);
  EXPECT_STREQ(merged.GetEntity(1)->keyValues.GetString("classname"), "light");
  const kyMapEntity* world = merged.GetEntity(0);
  ASSERT_EQ(world->primitives.Num(), 2);
  const kyMapBrushSide* side = static_cast<const kyMapBrush*>(world->primitives[0])->sides[0];
  // Seen from the group's origin at z = 8 the plane was z = 0; in world space it is z - 8 = 0. The
  // patch point goes the same way: read as 8, kept as 0 inside the group, and put back to 8 in the
  // world.
  EXPECT_EQ(side->plane.d, -8.0f);
  EXPECT_EQ(side->origin.z, 0.0f);  // read at 8, moved 8 lower
  EXPECT_EQ((*static_cast<const kyMapPatch*>(world->primitives[1]))[0].position.z, 8.0f);
}

TEST_F(MapFileTest, WriteThenParseGivesTheSameMap) {
  fs.AddFile("maps/small.map", Fixture("small.map"));
  kyMapFile map;
  ASSERT_TRUE(map.Parse("maps/small.map", true, false, false, true));
  EXPECT_STREQ(map.name.c_str(), "maps/small");
  kyTestEnv::common.Clear();
  ASSERT_TRUE(map.Write("maps/copy", ".map"));
  EXPECT_EQ(fs.lastBasePath, "fs_devpath");
  EXPECT_EQ(kyTestEnv::common.printed, "writing maps/copy.map...\n");
  const std::string& text = fs.written["maps/copy.map"];
  EXPECT_EQ(text.compare(0, 37, "Version 1\n// entity 0\n{\n\"classname\" \""), 0) << text;
  // Brushes read in three-point form come back as brushDef3, planes relative to the entity.
  EXPECT_NE(text.find("// primitive 1\n{\n brushDef3\n {\n  ( 0 0 1 -0 ) ( ( 1 0 0 ) ( 0 1 0 ) ) \"textures/wall\" 0 0 0\n"),
            std::string::npos) << text;
  // Points are written in world space: the patch holds x = 0 relative to its entity, and the 16 of
  // the origin is added back.
  EXPECT_NE(text.find("   (  ( 16 0 0 0.5 0 ) ( 16 4 0 0 0.5 ) )\n"), std::string::npos) << text;

  kyMapFile back;
  ASSERT_TRUE(back.Parse("maps/copy.map", true, false, false, true));
  ASSERT_EQ(back.GetNumEntities(), map.GetNumEntities());
  EXPECT_EQ(back.geometryChecksum, map.geometryChecksum);
  for (int i = 0; i < map.GetNumEntities(); i++) {
    EXPECT_EQ(back.GetEntity(i)->keyValues.GetNumKeyVals(), map.GetEntity(i)->keyValues.GetNumKeyVals());
    EXPECT_EQ(back.GetEntity(i)->primitives.Num(), map.GetEntity(i)->primitives.Num());
  }

  kyStr s;
  map.WriteToString(s);
  // The string form writes the version with decimals, the file form as 1; the parser takes both.
  EXPECT_EQ(std::string(s.c_str()).compare(0, 17, "Version 1.000000\n"), 0);
  kyMapFile fromString;
  fromString.ParseBuffer(s, kyStr("string"));
  EXPECT_EQ(fromString.geometryChecksum, map.geometryChecksum);
}

TEST_F(MapFileTest, QuotesAndLineBreaksNeverInjectPairsEntitiesOrBrushes) {
  fs.AddFile("maps/small.map", Fixture("small.map"));
  kyMapFile map;
  ASSERT_TRUE(map.Parse("maps/small.map", true, false, false, true));
  kyMapEntity* world = map.GetEntity(0);
  // A backslash does not escape a quote in map text, so this value would end early and add a
  // second classname pair.
  world->keyValues.Set("message", "hi\" \"classname\" \"injected");
  world->keyValues.Set("note", "a\n}\n{\n\"classname\" \"injected\"");
  world->keyValues.Set("bad\rkey", "v");
  world->keyValues.Set("path", "c:\\maps\\");  // backslashes stay raw in map text
  kyMapBrush* brush = static_cast<kyMapBrush*>(world->primitives[0]);
  brush->sides[0]->material = "textures/floor\" 0 0 0\n }\n}\n{\n brushDef3\n {\n";
  brush->keyValues.Set("tag", "x\"y");
  kyMapPatch* patch = static_cast<kyMapPatch*>(map.GetEntity(1)->primitives[0]);
  patch->material = "textures/curve\"\n";
  kyTestEnv::common.Clear();
  // False tells that something was left out, yet the file is written. The six warnings are for
  // three pairs of the world, the brush pair, the brush material and the patch material, in that
  // order, which puts the brush material at index 4.
  EXPECT_FALSE(map.Write("maps/copy", ".map"));
  ASSERT_EQ(kyTestEnv::common.warnings.size(), 6u);
  EXPECT_EQ(kyTestEnv::common.warnings[0],
            "kyMapEntity::Write: the pair 'message' holds a quote or a line break and is not written");
  EXPECT_EQ(kyTestEnv::common.warnings[4].compare(0, 33, "kyMapBrush::Write: the material '"), 0);
  kyStr s;
  EXPECT_FALSE(map.WriteToString(s));

  // Everything else is written and reads back as it was, with nothing added.
  kyMapFile back;
  ASSERT_TRUE(back.Parse("maps/copy.map", true, false, false, true));
  ASSERT_EQ(back.GetNumEntities(), 2);
  const kyMapEntity* w = back.GetEntity(0);
  EXPECT_STREQ(w->keyValues.GetString("classname"), "worldspawn");
  EXPECT_STREQ(w->keyValues.GetString("path"), "c:\\maps\\");
  EXPECT_EQ(w->keyValues.FindKey("message"), nullptr);
  EXPECT_EQ(w->keyValues.FindKey("note"), nullptr);
  EXPECT_EQ(w->keyValues.GetNumKeyVals(), 3);
  ASSERT_EQ(w->primitives.Num(), 2);
  const kyMapBrush* b = static_cast<const kyMapBrush*>(w->primitives[0]);
  // The side whose material was refused is still written, with an empty name. Leaving out the side
  // would change the shape of the brush.
  ASSERT_EQ(b->sides.Num(), 2);
  EXPECT_STREQ(b->sides[0]->material.c_str(), "");
  EXPECT_STREQ(b->sides[1]->material.c_str(), "textures/floor");
  EXPECT_EQ(b->keyValues.GetNumKeyVals(), 0);
  ASSERT_EQ(back.GetEntity(1)->primitives.Num(), 1);
  EXPECT_STREQ(static_cast<const kyMapPatch*>(back.GetEntity(1)->primitives[0])->material.c_str(), "");
  EXPECT_EQ(fs.written["maps/copy.map"].find("injected"), std::string::npos);
}

TEST_F(MapFileTest, LongKeysAndValuesAreWrittenWhole) {
  kyMapFile map;
  kyMapEntity* e = new kyMapEntity();
  std::string longValue(20000, 'v');
  e->keyValues.Set("long", longValue.c_str());
  map.AddEntity(e);
  ASSERT_TRUE(map.Write("maps/long", "map", false));
  // The closing quote, line break and brace after the value show that it was not cut short.
  EXPECT_NE(fs.written["maps/long.map"].find("\"long\" \"" + longValue + "\"\n}\n"), std::string::npos);
  kyStr s;
  map.WriteToString(s);
  EXPECT_NE(std::string(s.c_str()).find("\"long\" \"" + longValue + "\"\n}\n"), std::string::npos);
}

TEST_F(MapFileTest, SourceFilesAreTriedRegionEntitiesThenMap) {
  fs.AddFile("maps/a.map", "{ \"from\" \"map\" }");
  fs.AddFile("maps/a.reg", "{ \"from\" \"reg\" }");
  fs.AddFile("maps/a.entities", "{ \"from\" \"entities\" }");
  struct Case {
    bool skipRegion, skipEntities;
    const char* from;
  } cases[] = {{false, false, "reg"}, {true, false, "entities"}, {true, true, "map"}};
  for (const Case& c : cases) {
    kyMapFile map;
    // The extension given is replaced: .reg, .entities and .map are tried in turn and the first
    // file found is used, unless its kind is to be skipped.
    ASSERT_TRUE(map.Parse("maps/a.whatever", c.skipRegion, false, false, c.skipEntities));
    EXPECT_STREQ(map.GetEntity(0)->keyValues.GetString("from"), c.from);
  }
  kyMapFile map;
  ParseText(map, "{ }");
  // A missing file is noticed before the list is cleared, so the failed read keeps the old
  // entities.
  EXPECT_FALSE(map.Parse("maps/missing"));
  EXPECT_EQ(map.GetNumEntities(), 1) << "entities read before stay";

  kyMapFile filtered;
  fs.AddFile("maps/f.map", "{ \"classname\" \"worldspawn\" }{ \"classname\" \"Light\" }{ }");
  ASSERT_TRUE(filtered.Parse("maps/f", true, false, false, true, "light"));
  ASSERT_EQ(filtered.GetNumEntities(), 1);
}

TEST_F(MapFileTest, OutOfDateWhenMissingEmptyOrNewer) {
  fs.AddFile("maps/d.map", "{ }");
  kyMapFile map;
  EXPECT_TRUE(map.IsOutOfDate()) << "no name";
  ASSERT_TRUE(map.Parse("maps/d", true, false, false, true));
  // The file was parsed, but the stamps table has no entry for it, so the look-up answers -1.
  EXPECT_TRUE(map.IsOutOfDate()) << "missing";
  fs.stamps["maps/d.map"] = {3, 0u};
  // A length above 0 and a stamp no later than the one kept from the read count as current; stamp
  // 5 further down is newer.
  EXPECT_FALSE(map.IsOutOfDate());
  fs.stamps["maps/d.map"] = {0, 0u};
  EXPECT_TRUE(map.IsOutOfDate()) << "empty";
  fs.stamps["maps/d.map"] = {3, 5u};
  EXPECT_TRUE(map.IsOutOfDate()) << "newer";
}

TEST_F(MapFileTest, WriteFailureWarns) {
  fs.refuseWrites = true;
  kyMapFile map;
  EXPECT_FALSE(map.Write("maps/x.map", "map"));
  ASSERT_EQ(kyTestEnv::common.warnings.size(), 1u);
  EXPECT_EQ(kyTestEnv::common.warnings[0], "Couldn't open maps/x.map");
}

TEST_F(MapFileTest, EntityListOperations) {
  kyMapFile map;
  ParseText(map, "{ \"classname\" \"a\" }{ \"classname\" \"B\" }{ }{ \"classname\" \"b\" }");
  // Classes are compared without regard to case, so both B and b go.
  map.RemoveEntitiesOfClass("b");
  ASSERT_EQ(map.GetNumEntities(), 2);
  // The entity without a classname counts as having an empty class and matches the empty string.
  map.RemoveEntitiesOfClass("");
  ASSERT_EQ(map.GetNumEntities(), 1);
  map.DeleteEntity(map.GetEntity(0));
  EXPECT_EQ(map.GetNumEntities(), 0);
  map.DeleteEntity(new kyMapEntity());  // not in the list: still deleted
  ParseText(map, "{ }");
  map.Clear();
  EXPECT_EQ(map.GetNumEntities(), 0);
  EXPECT_FALSE(map.primitivesLoaded);
}

TEST_F(MapFileTest, BotEntitiesNeedVersionTwoAndAppend) {
  fs.AddFile("maps/bots.bot_entities", "Version 2\n{ \"classname\" \"bot_node\" \"x\" \"1\" }\n{ \"y\" \"2\" }\n");
  fs.AddFile("maps/old.bot_entities", "Version 2.5\n{ }\n");
  fs.AddFile("maps/none.bot_entities", "Version 2\n");
  kyMapFile map;
  ParseText(map, "{ }");
  // The extension is replaced by .bot_entities. The two entities are added to the one already
  // there, so the last of them has index 2.
  ASSERT_TRUE(map.ParseBotEntities("maps/bots.map"));
  EXPECT_EQ(map.GetNumEntities(), 3);
  EXPECT_STREQ(map.GetEntity(2)->keyValues.GetString("y"), "2");
  EXPECT_TRUE(map.ParseBotEntities("maps/none"));
  EXPECT_EQ(map.GetNumEntities(), 3);
  kyTestEnv::common.Clear();
  // Version 2.5 does not count as 2: the file is refused with a warning, and the list stays as it
  // was.
  EXPECT_FALSE(map.ParseBotEntities("maps/old"));
  ASSERT_EQ(kyTestEnv::common.warnings.size(), 1u);
  EXPECT_EQ(kyTestEnv::common.warnings[0],
            "maps/old.bot_entities is an old version, and can't be used. Recompile your map to generate a new one!");
  EXPECT_FALSE(map.ParseBotEntities("maps/absent"));
  EXPECT_EQ(map.GetNumEntities(), 3);
}
