// Navigation files in both forms: what a written file reads back, the header rules, the text
// sections, the load finish, and damaged files, each refused without a hang.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "collision/AASFileManager.h"
#include "tests/collision/AASTestEnv.h"

namespace {

// Ends the program when a test runs longer than it should: a damaged file must never hang a load.
class Watchdog {
public:
  explicit Watchdog(int seconds)
      : thread([this, seconds] {
          std::unique_lock<std::mutex> hold(lock);
          // The predicate is checked before waiting as well, so a test that ends before this
          // thread first runs is still noticed. The wait answers false only when the time is up
          // and finished is still false.
          if (!done.wait_for(hold, std::chrono::seconds(seconds), [this] { return finished; })) {
            std::fprintf(stderr, "watchdog: the test hung\n");
            // A test stuck in a loop can't be stopped by a failed expectation, so the whole
            // process ends here and the run reports a crash instead of waiting forever.
            std::abort();
          }
        }) {}
  // The flag is set under the lock so that the change can't slip in between the thread's check and
  // its wait. The join must come before the members go away, because the thread uses them until it
  // returns.
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> hold(lock);
      finished = true;
    }
    done.notify_one();
    thread.join();
  }

private:
  std::mutex lock;
  std::condition_variable done;
  bool finished = false;
  // Declared last because members are constructed in order of declaration: the thread starts at
  // once and uses the lock, the condition and the flag, which must exist by then.
  std::thread thread;
};

// Two rows: cells (0,0) floor 0, (1,0) floor 8; (0,1) a wall, (1,1) floor 16.
kyAASGrid SmallGrid() { return kyAASGrid({"01", "#2"}); }

// Shared by the tests below: env holds the files they write and collects the warnings. The two
// loaders answer null for a refused file, so a test can check the refusal and the warning
// separately.
class AASFileTest : public ::testing::Test {
protected:
  // Loads the text form alone (the binary beside it removed).
  std::unique_ptr<kyAASFileLocal> LoadText(const char* name, uint32_t crc) {
    // WriteText leaves a binary file beside the text one, and Load looks for that one too, so
    // without this step the text reader might not run at all. The binary is gone afterwards: a
    // test that wants both forms must load the binary first.
    env.files.RemoveFile((std::string(name) + "b").c_str());
    std::unique_ptr<kyAASFileLocal> file(new kyAASFileLocal);
    if (!file->Load(name, crc)) file.reset();
    return file;
  }
  // Takes the name without the trailing b, as LoadText does; the loader adds it, so maps/grid.aas
  // reads maps/grid.aasb.
  std::unique_ptr<kyAASFileLocal> LoadBinary(const char* name, uint32_t crc) {
    std::unique_ptr<kyAASFileLocal> file(new kyAASFileLocal);
    if (!file->LoadBinary(name, crc)) file.reset();
    return file;
  }
  // A text file made of the written text with one piece replaced.
  std::string WrittenText(kyAASGrid& grid) {
    kyAASFileLocal built;
    grid.Build(built);
    built.WriteText("maps/w.aas", 5);
    return env.File("maps/w.aas");
  }

  kyAASTestEnv env;
};

template <typename T, typename Same>
void ExpectSameList(const kyList<T>& a, const kyList<T>& b, const char* what, Same same) {
  // A fatal assertion returns from this helper only, which keeps the loop from indexing past the
  // shorter list. The calling test goes on with its next check.
  ASSERT_EQ(a.Num(), b.Num()) << what;
  for (int i = 0; i < a.Num(); i++) {
    EXPECT_TRUE(same(a[i], b[i])) << what << " " << i;
  }
}

template <typename T>
bool SameBytes(const T& a, const T& b) {
  // Stricter than comparing fields: 0.0 and -0.0 differ, and padding would count too. Use it only
  // for plain types without padding or pointers.
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// Writes one grid with a few values changed from their defaults, then reads it back through both
// readers. Fields that a load fills in itself, or that one form can't hold, are left out of the
// comparison.
TEST_F(AASFileTest, BothFormsReadBackTheWrittenData) {
  kyAASGrid grid({"0123#", "1#1#2", "22224"});
  grid.travelFlags[grid.Cell(3, 2)] = 0x4;
  grid.areaFlags[grid.Cell(0, 0)] = 0x3;
  grid.settings.fileExtension = "aas_test";
  grid.settings.maxStepHeight = 18.0f;
  kyAASFileLocal built;
  grid.Build(built);
  ASSERT_TRUE(built.WriteText("maps/grid.aas", 1234));
  EXPECT_EQ(env.files.writeBases["maps/grid.aas"], "fs_devpath");
  EXPECT_EQ(env.files.writeBases["maps/grid.aasb"], "fs_devpath");
  // Searching backwards from position 0 can only match at the start, so this checks that the text
  // begins with the header and the CRC.
  EXPECT_EQ(env.File("maps/grid.aas").rfind("ZEKTAAS \"2.2\"\n\n1234\n\nsettings {\n", 0), 0u);
  // The text form spells the section name this way, and HeadersNameTheFileTheyRefuse expects the
  // usual spelling to be a bad token. Changing the name on one side only would break reading of
  // written files.
  EXPECT_NE(env.File("maps/grid.aas").find("obstalcePVS 19 {\n\t0 ( 0 )\n\t1 ( 37 )\n"), std::string::npos);

  // The binary comes first because LoadText removes it.
  std::unique_ptr<kyAASFileLocal> binary = LoadBinary("maps/grid.aas", 1234);
  std::unique_ptr<kyAASFileLocal> text = LoadText("maps/grid.aas", 1234);
  ASSERT_TRUE(binary && text) << env.Warnings();
  EXPECT_EQ(env.Warnings(), "");
  EXPECT_STREQ(binary->name.c_str(), "maps/grid.aas");
  EXPECT_STREQ(text->name.c_str(), "maps/grid.aas");
  EXPECT_EQ(binary->crc, 1234u);
  EXPECT_EQ(text->crc, 1234u);
  for (const kyAASFileLocal* f : {binary.get(), text.get()}) {
    EXPECT_STREQ(f->settings.fileExtension.c_str(), "aas_test");
    EXPECT_FLOAT_EQ(f->settings.maxStepHeight, 18.0f);
    // The planes keep their sides through the text form too.
    ExpectSameList(f->planes, built.planes, "planes", SameBytes<kyPlane>);
    ExpectSameList(f->vertices, built.vertices, "vertices", SameBytes<kyVec3>);
    ExpectSameList(f->nodes, built.nodes, "nodes", SameBytes<kyAASNode>);
  }
  // From here the two loaded files are compared with each other instead of with the built one,
  // because a load changes some of the data, such as the reachability heads of the areas.
  ExpectSameList(binary->edges, text->edges, "edges", SameBytes<kyAASEdge>);
  ExpectSameList(binary->edgeIndex, text->edgeIndex, "edgeIndex", SameBytes<int32_t>);
  ExpectSameList(binary->areas, text->areas, "areas", SameBytes<kyAASArea>);
  ExpectSameList(binary->portals, text->portals, "portals", SameBytes<kyAASPortal>);
  ExpectSameList(binary->portalIndex, text->portalIndex, "portalIndex", SameBytes<int32_t>);
  ExpectSameList(binary->clusters, text->clusters, "clusters", SameBytes<kyAASCluster>);
  ExpectSameList(binary->obstaclePVS, text->obstaclePVS, "obstaclePVS", SameBytes<uint8_t>);
  // Names are compared as strings, so bytes after the terminator don't matter.
  ExpectSameList(binary->reachNames, text->reachNames, "reachNames", [](const kyAASReachName& a, const kyAASReachName& b) {
    return std::strcmp(a.name, b.name) == 0 && a.value == b.value;
  });
  // A reachability takes 32 bytes, and its two list links are the last 8. A load sets the links,
  // so only the first 24 bytes can match the built file.
  ExpectSameList(binary->reachabilities, built.reachabilities, "binary reachabilities",
                 [](const kyAASReach& a, const kyAASReach& b) {
                   return std::memcmp(&a, &b, 24) == 0;  // all but the links
                 });
  ExpectSameList(text->reachabilities, built.reachabilities, "text reachabilities",
                 [](const kyAASReach& a, const kyAASReach& b) {
                   kyAASReach withoutAux = b;
                   withoutAux.aux1 = 0;  // the text form has no field for it
                   return std::memcmp(&a, &withoutAux, 24) == 0;
                 });
  // Shows that the binary form really carries a value here. If aux1 were 0 in the grid, the
  // comparison above would pass even if the field were lost.
  EXPECT_EQ(binary->reachabilities[0].aux1, 1000);
  ASSERT_EQ(binary->areas.Num(), built.areas.Num());
  for (int i = 0; i < built.areas.Num(); i++) {
    // A loaded area can have AREA_CENTER_INSIDE set where the built one doesn't, so that bit is
    // masked out before comparing.
    EXPECT_EQ(binary->areas[i].flags & ~AREA_CENTER_INSIDE, built.areas[i].flags) << i;
    EXPECT_EQ(binary->areas[i].travelFlags, built.areas[i].travelFlags) << i;
  }
  EXPECT_EQ(binary->GetReachNameValue("ladder"), 4);
}

// The file written here comes from a loaded object, whose links are in use. Written from a freshly
// built one, the links might be zero anyway and the test would prove nothing.
TEST_F(AASFileTest, BinaryLinkFieldsAreStoredAsZero) {
  kyAASGrid grid = SmallGrid();
  std::unique_ptr<kyAASFileLocal> loaded(env.WriteAndLoad(grid, "maps/links.aas"));
  ASSERT_TRUE(loaded);
  loaded->WriteBinary("maps/again.aas", 77);
  kyFile_Memory in("again", env.File("maps/again.aasb").data(), static_cast<int>(env.File("maps/again.aasb").size()));
  ASSERT_TRUE(loaded->LoadBinary("maps/again.aas", 77));  // the written file loads again
  const std::string& bytes = env.File("maps/again.aasb");
  // The reachabilities follow the settings and the four lists before them.
  const size_t reachCount = bytes.find(std::string(reinterpret_cast<const char*>(&loaded->reachabilities[0]), 20));
  ASSERT_NE(reachCount, std::string::npos);
  for (int r = 0; r < loaded->reachabilities.Num(); r++) {
    int32_t links[2];
    // Reachability r starts at r * 32, and its links lie 24 bytes in: for r = 2 they are at 88 and
    // 92 from the first reachability.
    std::memcpy(links, bytes.data() + reachCount + r * 32 + 24, 8);
    EXPECT_EQ(links[0], 0);
    EXPECT_EQ(links[1], 0);
  }
}

// The forms differ when no CRC is expected: a file written with 55 and loaded with 0 is refused as
// binary but accepted as text. The text load then stores the 0 it was given, not the 55 from the
// file.
TEST_F(AASFileTest, CrcRulesOfBothForms) {
  struct Case {
    uint32_t written, expected;
    bool binaryLoads, textLoads;
    uint32_t textCrc;  // the object's crc after a text load
  } cases[] = {
      {55, 55, true, true, 55},
      {55, 56, false, false, 0},
      {55, 0, false, true, 0},  // the text form takes any CRC when none is expected
      {0, 0, true, true, 0},
  };
  for (const Case& c : cases) {
    kyAASGrid grid = SmallGrid();
    kyAASFileLocal built;
    grid.Build(built);
    built.WriteText("maps/crc.aas", c.written);
    // Reading the warnings also empties them, so what is collected below comes from the two loads
    // of this case alone.
    env.Warnings();
    EXPECT_EQ(LoadBinary("maps/crc.aas", c.expected) != nullptr, c.binaryLoads) << c.written << " " << c.expected;
    std::unique_ptr<kyAASFileLocal> text = LoadText("maps/crc.aas", c.expected);
    EXPECT_EQ(text != nullptr, c.textLoads) << c.written << " " << c.expected;
    if (text) {
      EXPECT_EQ(text->crc, c.textCrc);
    }
    const std::string warnings = env.Warnings();
    if (!c.binaryLoads) {
      EXPECT_NE(warnings.find("AAS file 'maps/crc.aasb' is out of date"), std::string::npos) << warnings;
    }
    if (!c.textLoads) {
      EXPECT_NE(warnings.find("AAS file 'maps/crc.aas' is out of date"), std::string::npos) << warnings;
    }
  }
}

TEST_F(AASFileTest, HeadersNameTheFileTheyRefuse) {
  struct Case {
    const char* name;
    // The binary header holds two strings, each a 4-byte length, low byte first, followed by its
    // characters: 4 + 8 + 4 + 3 = 19 bytes. The explicit length is needed because the zeros would
    // otherwise end the string. The version stands in a literal of its own, since \0 directly
    // followed by 2 would be read as one octal escape.
    std::string bytes;
    const char* warning;
  } cases[] = {
      {"maps/b1.aasb", std::string("\x08\0\0\0ZEKTAASX\x03\0\0\0" "2.2", 19), "Not an AAS file: 'maps/b1.aasb'"},
      {"maps/b2.aasb", std::string("\x08\0\0\0ZEKTAASB\x03\0\0\0" "2.3", 19),
       "AAS file 'maps/b2.aasb' has version 2.3 instead of 2.2"},
      {"maps/b3.aasb", std::string("\x02\0", 2), "Not an AAS file: 'maps/b3.aasb'"},
      {"maps/t1.aas", "ZEKTAAX \"2.2\" 5", "Not an AAS file: 'maps/t1.aas'"},
      {"maps/t2.aas", "ZEKTAAS \"2.1\" 5", "AAS file 'maps/t2.aas' has version 2.1 instead of 2.2"},
      {"maps/t3.aas", "ZEKTAAS \"2.2\" settings", "AAS file 'maps/t3.aas' has no map file CRC"},
      {"maps/t4.aas", "ZEKTAAS \"2.2\" 5 obstaclePVS 0 { }", "bad token \"obstaclePVS\""},
  };
  for (const Case& c : cases) {
    env.files.AddFile(c.name, c.bytes);
    // Index 11 is the b of maps/b1.aasb and the terminating zero of maps/t1.aas, so it tells the
    // forms apart. New cases must keep names of this length. The b is cut off because LoadBinary
    // adds it again.
    const std::string base = std::string(c.name).substr(0, std::string(c.name).size() - (c.name[11] == 'b' ? 1 : 0));
    kyAASFileLocal file;
    EXPECT_FALSE(c.name[11] == 'b' ? file.LoadBinary(base.c_str(), 5) : file.Load(base.c_str(), 5)) << c.name;
    const std::string warnings = env.Warnings();
    EXPECT_NE(warnings.find(c.warning), std::string::npos) << c.name << ": " << warnings;
  }
  kyAASFileLocal file;
  // With neither file present, Load tries the binary name and then the text name. Both misses are
  // looked for in the printed output, not among the warnings.
  EXPECT_FALSE(file.Load("maps/none.aas", 5));
  EXPECT_NE(kyTestEnv::common.printed.find("file 'maps/none.aasb' not found\n"), std::string::npos);
  EXPECT_NE(kyTestEnv::common.printed.find("file 'maps/none.aas' not found\n"), std::string::npos);
}

// Each body follows a valid header, so the outcome depends on the section alone. Some mistakes end
// the load, such as a plane without parentheses; others only warn and reading goes on, such as
// edges without them or a number that isn't one.
TEST_F(AASFileTest, TextSections) {
  const std::string head = "ZEKTAAS \"2.2\"\n5\n";
  const std::string longName(200, 'n');
  struct Case {
    const char* what;
    std::string body;
    bool loads;
    const char* warning;  // a part of the warnings, "" when there must be none
  } cases[] = {
      {"empty sections", "planes 0 { } vertices 0 {\n} nodes 0 { } reachNames 0 { }", true, ""},
      {"a plane without ')'", "planes 1 { 0 ( 1 0 0 4 }", false, "expected ')'"},
      {"a plane without '('", "planes 1 { 0 1 0 0 4 ) }", false, "expected '('"},
      {"edges without parentheses", "vertices 2 { 0 ( 0 0 0 ) 1 ( 1 0 0 ) } edges 2 {\n\t0 0 0 0\n\t1 0 1 0\n}", true,
       "expected '('"},
      {"a section without '{'", "edgeIndex 1 0 ( 0 ) }", false, "expected '{'"},
      {"a count past the elements", "edgeIndex 5000000 { 0 ( 0 ) }", false, ""},
      {"a bad number reads 0", "vertices 1 { 0 ( 0 0 0 ) } edges 1 { 0 ( 0 0 0 ) } edgeIndex 1 { 0 ( x ) }", true, "expected integer value, found 'x'"},
      {"a long reach name", "reachNames 1 { \"" + longName + "\" 9 }", true, ""},
  };
  for (const Case& c : cases) {
    env.files.AddFile("maps/s.aas", head + c.body);
    kyAASFileLocal file;
    EXPECT_EQ(file.Load("maps/s.aas", 5), c.loads) << c.what;
    const std::string warnings = env.Warnings();
    // A refused case with an empty warning, such as the count of 5000000, is checked for its
    // refusal only. Silence is demanded just from cases that load.
    if (c.warning[0]) {
      EXPECT_NE(warnings.find(c.warning), std::string::npos) << c.what << ": " << warnings;
    } else if (c.loads) {
      EXPECT_EQ(warnings, "") << c.what;
    }
    // The edge rows without parentheses must still give the right values: in the row 1 0 1 0 the
    // first number is the index, then come vertices 0 and 1 and the flags.
    if (c.loads && c.body.find("edges 2") != std::string::npos) {
      ASSERT_EQ(file.edges.Num(), 2) << c.what;
      EXPECT_EQ(file.edges[1].vertexNum[1], 1);
    }
    if (c.loads && c.body.find("reachNames 1") != std::string::npos) {
      ASSERT_EQ(file.reachNames.Num(), 1);
      // The name field holds 128 bytes, so a name of 200 characters is cut to 127 and a
      // terminator. The value 9 after it shows that the rest of the long token was consumed and
      // not read as the next one.
      EXPECT_EQ(std::string(file.reachNames[0].name), longName.substr(0, 127));
      EXPECT_EQ(file.reachNames[0].value, 9);
    }
    if (c.loads && c.what == std::string("empty sections")) {
      EXPECT_EQ(file.planes.Num() + file.vertices.Num() + file.nodes.Num() + file.reachNames.Num(), 0);
      // Without nodes there is no tree to walk, and the answer must be 0, the number for no area.
      EXPECT_EQ(file.PointAreaNum(kyVec3(1, 2, 3)), 0);
    }
  }
}

// Follows both lists of each area and compares them with a plain scan. If reachabilities 2 and 5
// leave the same area, its list must read 5, 2. A change of this order would alter which of two
// equal routes a search meets first.
TEST_F(AASFileTest, LoadLinksReachabilitiesInReverseFileOrder) {
  kyAASGrid grid({"000", "000"});
  std::unique_ptr<kyAASFileLocal> file(env.WriteAndLoad(grid, "maps/links.aas"));
  ASSERT_TRUE(file);
  // Area 0 is a placeholder that stands for no area, so the walk starts at 1.
  for (int a = 1; a < file->areas.Num(); a++) {
    std::vector<int> leaving, entering, expectLeaving, expectEntering;
    for (int r = file->areas[a].reachHead; r != AAS_NO_REACH; r = file->reachabilities[r].nextFromArea) {
      leaving.push_back(r);
    }
    for (int r = file->areas[a].reverseReachHead; r != AAS_NO_REACH; r = file->reachabilities[r].nextIntoArea) {
      entering.push_back(r);
    }
    for (int r = file->reachabilities.Num() - 1; r >= 0; r--) {
      if (file->reachabilities[r].fromAreaNum == a) expectLeaving.push_back(r);
      if (file->reachabilities[r].toAreaNum == a) expectEntering.push_back(r);
    }
    EXPECT_EQ(leaving, expectLeaving) << a;
    EXPECT_EQ(entering, expectEntering) << a;
    // Guards against two empty lists agreeing with each other. Even a corner cell of this 2 by 3
    // grid has two neighbours on the same floor.
    EXPECT_GE(leaving.size(), 2u);
  }
}

// The flag is set exactly when PushPointIntoArea moves the mean of the area's vertices, which
// means the mean lay outside, whatever the flag's name suggests. The test computes the mean itself
// and asks the push, so flag and push can't drift apart unnoticed.
TEST_F(AASFileTest, CenterFlagFollowsThePushOfTheVertexMean) {
  kyAASGrid grid({"00"});
  kyAASFileLocal built;
  grid.Build(built);
  // A U-shaped area (seen from above, walked clockwise) whose vertex mean lies in its notch.
  const kyVec3 u[8] = {{0, 0, 0}, {0, 300, 0}, {100, 300, 0}, {100, 100, 0},
                       {200, 100, 0}, {200, 300, 0}, {300, 300, 0}, {300, 0, 0}};
  kyAASArea area = {};
  area.flags = 1;
  area.numEdges = 8;
  area.firstEdge = built.edgeIndex.Num();
  const int firstVertex = built.vertices.Num();
  for (int i = 0; i < 8; i++) built.vertices.Append(u[i]);
  for (int i = 0; i < 8; i++) {
    // Append answers the index of the new element, so the edge goes in first and its index is
    // stored. The modulo closes the outline: edge 7 runs from the eighth vertex back to the first.
    built.edgeIndex.Append(built.edges.Append(kyAASEdge{{firstVertex + i, firstVertex + (i + 1) % 8}, 0}));
  }
  const int uArea = built.areas.Append(area);
  // A square with a notch cut by its fifth and sixth edges: the mean lies in the notch, outside
  // only edges that come after the first four.
  const kyVec3 notched[6] = {{0, 0, 0}, {0, 50, 0}, {0, 100, 0}, {100, 100, 0}, {100, 0, 0}, {50, 80, 0}};
  area.numEdges = 6;
  area.firstEdge = built.edgeIndex.Num();
  const int firstNotched = built.vertices.Num();
  for (int i = 0; i < 6; i++) built.vertices.Append(notched[i]);
  for (int i = 0; i < 6; i++) {
    built.edgeIndex.Append(built.edges.Append(kyAASEdge{{firstNotched + i, firstNotched + (i + 1) % 6}, 0}));
  }
  const int notchedArea = built.areas.Append(area);
  built.WriteText("maps/u.aas", 3);
  std::unique_ptr<kyAASFileLocal> file = LoadBinary("maps/u.aas", 3);
  ASSERT_TRUE(file);
  for (int a = 0; a < file->areas.Num(); a++) {
    const kyAASArea& loadedArea = file->areas[a];
    kyVec3 mean(0, 0, 0);
    for (int i = 0; i < loadedArea.numEdges; i++) {
      const int e = file->edgeIndex[loadedArea.firstEdge + i];
      // A negative entry in the edge index means the edge is walked backwards, so it starts at its
      // second vertex: entry -5 gives vertexNum[1] of edge 5. Adding only the start of each edge
      // counts every corner of a closed outline once.
      mean += file->vertices[file->edges[std::abs(e)].vertexNum[e < 0 ? 1 : 0]];
    }
    if (loadedArea.numEdges) mean *= 1.0f / loadedArea.numEdges;
    kyVec3 pushed = mean;
    // An area without edges, such as area 0, has no mean to push, and the flag must then be clear.
    const bool moved = loadedArea.numEdges > 0 && file->PushPointIntoArea(a, pushed);
    EXPECT_EQ((loadedArea.flags & AREA_CENTER_INSIDE) != 0, moved) << a;
  }
  EXPECT_TRUE(file->areas[uArea].flags & AREA_CENTER_INSIDE);
  EXPECT_TRUE(file->areas[notchedArea].flags & AREA_CENTER_INSIDE);
  // Area 1 is a plain square cell whose mean is its middle, so the push leaves it alone. This
  // shows that the flag isn't simply set everywhere.
  EXPECT_FALSE(file->areas[1].flags & AREA_CENTER_INSIDE);
}

// Thin slivers far from the origin, turned at random angles, whose vertex means lie a few
// thousandths of a unit inside their long edges: there the push's rounding of coordinates near
// 30000 is larger than a margin measured against the sliver's own size, and the flag must still
// say what the push says.
TEST_F(AASFileTest, CenterFlagFollowsThePushFarFromTheOrigin) {
  kyAASGrid grid({"0"});
  kyAASFileLocal built;
  grid.Build(built);
  // The fixed seed gives the same slivers on each run, so a failing area number can be looked up
  // again. Another standard library may draw other values from the same seed.
  std::mt19937 random(5);
  // Floats between 16384 and 32768 are 2^-9, about 0.002, apart. Widths of 0.001 to 0.02 are
  // therefore rounded by a large part of themselves, and a mean that is inside on paper can end up
  // outside.
  std::uniform_real_distribution<float> angle(0.0f, 6.2831853f), offset(20000.0f, 30000.0f), width(0.001f, 0.02f);
  for (int k = 0; k < 4000; k++) {
    const float a = angle(random), c = std::cos(a), s = std::sin(a), w = width(random);
    const kyVec3 origin(offset(random), offset(random), 0.0f);
    // Walked clockwise seen from above, as the grid's own areas are.
    const float corner[4][2] = {{0, 0}, {0, w}, {1, w}, {1, 0}};
    kyAASArea area = {};
    area.flags = 1;
    area.numEdges = 4;
    area.firstEdge = built.edgeIndex.Num();
    const int first = built.vertices.Num();
    // Turns the corner by the angle first and then moves it to the far origin, so the rounding
    // happens in the final coordinates, the ones the push reads.
    for (const auto& q : corner) built.vertices.Append(origin + kyVec3(q[0] * c - q[1] * s, q[0] * s + q[1] * c, 0.0f));
    // Some slivers have an edge the push ignores, which the flag must ignore as well, and some
    // list their edges out of turn, so that an edge does not end where the next one starts.
    const int inTurn[4] = {0, 1, 2, 3}, outOfTurn[4] = {0, 2, 1, 3};
    const int* const order = k % 7 == 3 ? outOfTurn : inTurn;
    for (int i = 0; i < 4; i++) {
      // Here i is the position in the area's list, not the corner. For k = 10 the order is out of
      // turn and position 2 is flagged, which is the edge that starts at corner 1. Multiples of 5
      // run through all four remainders of 4, so each position gets its turn.
      const int32_t flags = k % 5 == 0 && i == k % 4 ? EDGE_NO_PUSH : 0;
      const int v = order[i];
      built.edgeIndex.Append(built.edges.Append(kyAASEdge{{first + v, first + (v + 1) % 4}, flags}));
    }
    built.areas.Append(area);
  }
  // Darts, walked clockwise, whose vertex mean lies in their notch, out beyond the first edge;
  // listed out of turn, the edges of the list taken end to start would hold the mean inside.
  const kyVec3 dart[4] = {{0, 0, 0}, {8, 4, 0}, {0, 8, 0}, {10, 3, 0}};
  const int firstDart = built.areas.Num();
  for (int k = 0; k < 8; k++) {
    kyAASArea area = {};
    area.flags = 1;
    area.numEdges = 4;
    area.firstEdge = built.edgeIndex.Num();
    const int first = built.vertices.Num();
    for (const kyVec3& v : dart) built.vertices.Append(v + kyVec3(100.0f * k, 500.0f, 0.0f));
    for (const int v : {0, 2, 1, 3}) built.edgeIndex.Append(built.edges.Append(kyAASEdge{{first + v, first + (v + 1) % 4}, 0}));
    built.areas.Append(area);
  }
  // The usual gravity straight down, and one leaning, under which the push measures across the
  // tilted prism.
  const kyVec3 leaning = kyVec3(0.3f, -0.2f, 1.0f) * (1.0f / kyVec3(0.3f, -0.2f, 1.0f).Length());
  for (const kyVec3& up : {kyVec3(0.0f, 0.0f, 1.0f), leaning}) {
    built.settings.invGravityDir = up;
    // The two directions are kept exactly opposite, as the settings hold both and a load may use
    // either one.
    built.settings.gravityDir = -up;
    built.WriteBinary("maps/far.aas", 3);
    std::unique_ptr<kyAASFileLocal> file = LoadBinary("maps/far.aas", 3);
    ASSERT_TRUE(file);
    int moved = 0;
    // Area 0 has no edges, and the mean below divides by their number, so it must be skipped.
    for (int a = 1; a < file->areas.Num(); a++) {
      const kyAASArea& loadedArea = file->areas[a];
      kyVec3 mean(0, 0, 0);
      for (int i = 0; i < loadedArea.numEdges; i++) {
        const int e = file->edgeIndex[loadedArea.firstEdge + i];
        mean += file->vertices[file->edges[std::abs(e)].vertexNum[e < 0 ? 1 : 0]];
      }
      mean *= 1.0f / loadedArea.numEdges;
      kyVec3 pushed = mean;
      const bool push = file->PushPointIntoArea(a, pushed);
      moved += push;
      EXPECT_EQ((loadedArea.flags & AREA_CENTER_INSIDE) != 0, push) << a << " up " << up.z;
    }
    // Only under straight gravity is the answer for the darts known beforehand. The leaning vector
    // has z of about 0.94 and is checked just for agreement between flag and push.
    if (up.z == 1.0f) {
      for (int k = 0; k < 8; k++) EXPECT_TRUE(file->areas[firstDart + k].flags & AREA_CENTER_INSIDE) << k;
    }
    // Rounding moves some of the means out, so both answers occur.
    EXPECT_GT(moved, 0) << up.z;
    EXPECT_LT(moved, file->areas.Num() - 1) << up.z;
  }
}

// DataSize counts the elements in use, MemorySize the capacity the lists have allocated. Both
// start from a fixed part, 180 and 356 bytes, which is all that an object without lists reports.
TEST_F(AASFileTest, SizesCountCapacitiesAndElements) {
  kyAASGrid grid({"0120", "2#00"});
  std::unique_ptr<kyAASFileLocal> file(env.WriteAndLoad(grid, "maps/sizes.aas"));
  ASSERT_TRUE(file);
  const kyAASFileLocal& f = *file;
  // Each factor is the size of one element in bytes, so a changed structure shows up here. The
  // reach names are in neither sum.
  const int data = 180 + f.planes.Num() * 16 + f.vertices.Num() * 12 + f.edges.Num() * 12 + f.edgeIndex.Num() * 4 +
                   f.reachabilities.Num() * 32 + f.areas.Num() * 28 + f.nodes.Num() * 12 + f.portals.Num() * 12 +
                   f.portalIndex.Num() * 4 + f.clusters.Num() * 16 + f.obstaclePVS.Num();
  EXPECT_EQ(f.DataSize(), data);
  EXPECT_EQ(f.MemorySize(), 356 + static_cast<int>(f.planes.Allocated() + f.vertices.Allocated() + f.edges.Allocated() +
                                                  f.edgeIndex.Allocated() + f.reachabilities.Allocated() +
                                                  f.areas.Allocated() + f.nodes.Allocated() + f.portals.Allocated() +
                                                  f.portalIndex.Allocated() + f.clusters.Allocated() +
                                                  f.obstaclePVS.Allocated()));
  // A fresh object: no lists yet.
  kyAASFileLocal empty;
  EXPECT_EQ(empty.DataSize(), 180);
  EXPECT_EQ(empty.MemorySize(), 356);
  EXPECT_EQ(empty.planes.GetGranularity(), 4096);
  EXPECT_EQ(empty.areas.GetGranularity(), 1024);
  EXPECT_EQ(empty.reachabilities.GetGranularity(), 16);
}

// A file of one area under a chain of nodes: node i splits at z = i, its front child the next
// node and its back child the area.
kyAASFileLocal Chain(int depth) {
  kyAASFileLocal f;
  // Area 0 is the placeholder, so the leaf is area 1, written as child -1. Node 0 is likewise
  // unused and the root is node 1, because a child of 0 can name neither a node nor an area.
  f.areas.Append(kyAASArea{});
  std::memset(&f.areas[0], 0, sizeof(kyAASArea));
  kyAASArea area = {};
  area.flags = 1;
  f.areas.Append(area);
  f.nodes.Append(kyAASNode{});
  for (int i = 1; i <= depth; i++) {
    // Planes are stored in pairs, each followed by its opposite, so node i uses plane 2 * (i - 1):
    // node 3 splits at z = 3 with plane 4.
    const uint16_t plane = static_cast<uint16_t>(f.planes.Append(kyPlane(0, 0, 1, -static_cast<float>(i))));
    f.planes.Append(kyPlane(0, 0, -1, static_cast<float>(i)));
    f.nodes.Append(kyAASNode{plane, 0, {i < depth ? i + 1 : -1, -1}});
  }
  return f;
}

// A chain of 128 nodes is the deepest tree that loads, and 129 is refused. The forms refuse it
// differently: the binary loader raises an error and throws, the text loader warns and answers
// false.
TEST_F(AASFileTest, TreeDepthLimit) {
  Watchdog watchdog(60);
  kyAASFileLocal deepest = Chain(128);
  deepest.WriteText("maps/d128.aas", 1);
  ASSERT_TRUE(LoadBinary("maps/d128.aas", 1));
  std::unique_ptr<kyAASFileLocal> text = LoadText("maps/d128.aas", 1);
  ASSERT_TRUE(text);
  // A tree that loads never overflows the traces' stack, even when every level splits the
  // segment and keeps its far part waiting.
  kyAASTrace trace;
  // The planes z = 1 to z = 128 all lie between the end points 200 and 0.5, so the segment is
  // split at each level. That is the fullest the stack can get for a tree of the allowed depth.
  EXPECT_FALSE(text->Trace(trace, kyVec3(0, 0, 200), kyVec3(0, 0, 0.5f)));
  EXPECT_EQ(trace.lastArea, 1);
  kyVec3 points[4];
  kyAASHeightTrace height;
  height.maxPoints = 4;
  height.points = points;
  EXPECT_TRUE(text->Trace(height, kyVec3(0, 0, 200), kyVec3(0, 0, 0.5f)));
  EXPECT_EQ(height.numPoints, 0);  // area leaves hold no height
  EXPECT_TRUE(kyTestEnv::common.errors.empty());

  kyAASFileLocal deeper = Chain(129);
  deeper.WriteText("maps/d129.aas", 1);
  env.Warnings();
  // Emptied so that the count of exactly one error below covers this load and nothing before it.
  kyTestEnv::common.Clear();
  EXPECT_THROW(LoadBinary("maps/d129.aas", 1), kyException);
  ASSERT_EQ(kyTestEnv::common.errors.size(), 1u);
  EXPECT_EQ(kyTestEnv::common.errors[0], "kyAASFileLocal::LoadBinary: tree depth = 129 for 'maps/d129.aasb'");
  EXPECT_FALSE(LoadText("maps/d129.aas", 1));
  EXPECT_NE(env.Warnings().find("kyAASFileLocal::Load: tree depth = 129"), std::string::npos);
}

// Renumbers nodes 2 on backwards, so that every child below node 1's own stands before its parent.
void StoreTreeBackwards(kyAASFileLocal& f) {
  const int count = f.nodes.Num();
  // With 5 nodes, 2 and 4 change places and 3 stays. Node 1 keeps its number because the walk
  // starts there, and 0 and the negative children, which name areas, pass through unchanged.
  const auto moved = [count](int32_t n) { return n >= 2 ? count + 1 - n : n; };
  // A separate list is filled because writing back into f.nodes would overwrite nodes that haven't
  // been read yet.
  kyList<kyAASNode> reordered = f.nodes;
  for (int n = 1; n < count; n++) {
    kyAASNode node = f.nodes[n];
    for (int32_t& c : node.children) c = moved(c);
    reordered[moved(n)] = node;
  }
  f.nodes = reordered;
}

// A loader that measured depth in one pass over the list, trusting parents to come before
// children, would pass the ordinary files and fail here. The lookups must also find the same areas
// as the grid, and the limit of 128 must hold in the new order.
TEST_F(AASFileTest, TreesStoredInAnyOrderLoad) {
  Watchdog watchdog(60);
  kyAASGrid grid({"0120", "3#45", "2101"});
  kyAASFileLocal built;
  grid.Build(built);
  StoreTreeBackwards(built);
  built.WriteText("maps/backwards.aas", 1);
  std::unique_ptr<kyAASFileLocal> binary = LoadBinary("maps/backwards.aas", 1);
  std::unique_ptr<kyAASFileLocal> text = LoadText("maps/backwards.aas", 1);
  ASSERT_TRUE(binary && text) << env.Warnings();
  // The steps of 13 and 11 put no sample on a cell border, which lies at multiples of 64, so the
  // expected area is never a matter of which side a border belongs to. The heights run from below
  // the floors to well above them.
  for (float x = 1.0f; x < 4 * 64.0f; x += 13.0f) {
    for (float y = 1.0f; y < 3 * 64.0f; y += 11.0f) {
      for (float z : {-10.0f, 5.0f, 30.0f, 150.0f}) {
        const kyVec3 p(x, y, z);
        EXPECT_EQ(binary->PointAreaNum(p), grid.AreaAt(p)) << x << " " << y << " " << z;
        EXPECT_EQ(text->PointAreaNum(p), grid.AreaAt(p)) << x << " " << y << " " << z;
      }
    }
  }

  // The depth limit holds whatever the order.
  kyAASFileLocal deepest = Chain(128);
  StoreTreeBackwards(deepest);
  deepest.WriteText("maps/b128.aas", 1);
  EXPECT_TRUE(LoadBinary("maps/b128.aas", 1)) << env.Warnings();
  kyAASFileLocal deeper = Chain(129);
  StoreTreeBackwards(deeper);
  deeper.WriteText("maps/b129.aas", 1);
  env.Warnings();
  EXPECT_FALSE(LoadText("maps/b129.aas", 1));
  EXPECT_NE(env.Warnings().find("kyAASFileLocal::Load: tree depth = 129"), std::string::npos);

  // A node reached twice is refused when the second way in stands later in the list as well.
  kyAASFileLocal shared = Chain(4);
  shared.nodes[1].children[1] = 3;  // node 3 is also node 2's front child
  shared.WriteText("maps/shared.aas", 1);
  env.Warnings();
  EXPECT_FALSE(LoadBinary("maps/shared.aas", 1));
  EXPECT_NE(env.Warnings().find("reaches node 3 twice"), std::string::npos);
}

// Each case spoils one value in a sound file, and both readers must refuse it with a warning that
// names the spoiled entry. The damage is done before writing, so both forms carry the same fault.
TEST_F(AASFileTest, DamagedFilesAreRefused) {
  Watchdog watchdog(120);
  struct Case {
    const char* what;
    // The grid used below has six open cells, so the valid areas are 1 to 6 with the placeholder
    // 0: area 9 is out of range, and so is a child of -7. INT_MIN is tried on its own because it
    // has no positive counterpart in 32 bits.
    std::function<void(kyAASFileLocal&)> damage;
    const char* warning;
  } cases[] = {
      {"reachability from a large area", [](kyAASFileLocal& f) { f.reachabilities[0].fromAreaNum = 60000; },
       "reachability 0 from area 60000"},
      {"reachability to a large area", [](kyAASFileLocal& f) { f.reachabilities[1].toAreaNum = 9; },
       "reachability 1 from area"},
      {"edges past the edge index", [](kyAASFileLocal& f) { f.areas[2].firstEdge = f.edgeIndex.Num() - 2; },
       "area 2 with edges"},
      {"numEdges of 10^9", [](kyAASFileLocal& f) { f.areas[1].numEdges = 1000000000; }, "area 1 with edges"},
      {"a negative first edge", [](kyAASFileLocal& f) { f.areas[1].firstEdge = -4; }, "area 1 with edges"},
      {"an edge index past the edges", [](kyAASFileLocal& f) { f.edgeIndex[3] = f.edges.Num(); },
       "edge index entry 3"},
      {"an edge index of INT_MIN", [](kyAASFileLocal& f) { f.edgeIndex[0] = INT_MIN; }, "edge index entry 0"},
      {"a vertex past the vertices", [](kyAASFileLocal& f) { f.edges[2].vertexNum[1] = f.vertices.Num(); },
       "edge 2 with vertex"},
      {"a negative vertex", [](kyAASFileLocal& f) { f.edges[1].vertexNum[0] = -1; }, "edge 1 with vertex -1"},
      {"a plane past the planes", [](kyAASFileLocal& f) { f.nodes[1].planeNum = static_cast<uint16_t>(f.planes.Num()); },
       "node 1 with plane"},
      {"a child past the nodes", [](kyAASFileLocal& f) { f.nodes[2].children[0] = f.nodes.Num(); },
       "node 2 with child"},
      {"a child past the areas", [](kyAASFileLocal& f) { f.nodes[3].children[1] = -f.areas.Num(); },
       "node 3 with child"},
      {"a child of INT_MIN", [](kyAASFileLocal& f) { f.nodes[3].children[1] = INT_MIN; }, "node 3 with child"},
      {"a child cycle", [](kyAASFileLocal& f) { f.nodes[f.nodes.Num() - 1].children[1] = 1; }, "reaches node 1 twice"},
      {"a shared subtree", [](kyAASFileLocal& f) { f.nodes[1].children[0] = f.nodes[1].children[1]; },
       "twice in its node tree"},
      {"a tree of depth 129",
       [](kyAASFileLocal& f) {
         kyAASFileLocal chain = Chain(129);
         // The planes must come along with the nodes that refer to them by number. With the grid's
         // own planes the file could be refused for a bad plane before its depth is looked at.
         f.planes = chain.planes;
         f.nodes = chain.nodes;
       },
       "tree depth = 129"},
  };
  for (const Case& c : cases) {
    // Built anew for each case, since the damage changes the file it is given.
    kyAASGrid grid({"012", "345"});
    kyAASFileLocal built;
    grid.Build(built);
    c.damage(built);
    built.WriteText("maps/bad.aas", 8);
    env.Warnings();
    kyTestEnv::common.Clear();
    bool binaryLoaded = true;
    try {
      binaryLoaded = LoadBinary("maps/bad.aas", 8) != nullptr;
    } catch (const kyException&) {
      // The binary form stops on a tree that is too deep.
      binaryLoaded = kyTestEnv::common.errors.empty();
    }
    EXPECT_FALSE(binaryLoaded) << c.what;
    // The tree that is too deep reports through an error and the other cases through warnings, so
    // both texts are joined before searching.
    std::string warnings = env.Warnings() + (kyTestEnv::common.errors.empty() ? "" : kyTestEnv::common.errors[0]);
    EXPECT_NE(warnings.find(c.warning), std::string::npos) << c.what << ": " << warnings;
    EXPECT_NE(warnings.find("maps/bad.aasb"), std::string::npos) << c.what << ": " << warnings;
    EXPECT_FALSE(LoadText("maps/bad.aas", 8)) << c.what;
    warnings = env.Warnings();
    EXPECT_NE(warnings.find(c.warning), std::string::npos) << c.what << ": " << warnings;
  }
}

// Damages the bytes of a written binary file instead of its values: a name without an end, counts
// that can't be right, and the file cut at each possible length.
TEST_F(AASFileTest, DamagedBinaryCountsAndEnds) {
  Watchdog watchdog(120);
  kyAASGrid grid = SmallGrid();
  kyAASFileLocal built;
  grid.Build(built);
  built.reachNames[0].value = 5;
  std::memset(built.reachNames[1].name, 'x', sizeof(built.reachNames[1].name));  // no terminator
  built.WriteBinary("maps/cut.aas", 2);
  const std::string whole = env.File("maps/cut.aasb");

  std::unique_ptr<kyAASFileLocal> unterminated = LoadBinary("maps/cut.aas", 2);
  ASSERT_TRUE(unterminated);
  // The loader must end the name itself, giving up the last of its 128 bytes, so 127 characters
  // remain.
  EXPECT_EQ(std::string(unterminated->reachNames[1].name), std::string(127, 'x'));

  // The reach-name count is the last count of the file: one whose size overflows or passes the end.
  const size_t countAt = whole.size() - built.reachNames.Num() * sizeof(kyAASReachName) - 4;
  // The middle value is 16268816, the smallest count whose size, 2147483712 bytes, no longer fits
  // a signed 32-bit int. The count of 5 doesn't overflow but asks for more names than the file has
  // left.
  for (int32_t count : {INT_MAX, 0x7fffffff / 132 + 1, 5}) {
    std::string bytes = whole;
    std::memcpy(&bytes[countAt], &count, 4);
    env.files.AddFile("maps/count.aasb", bytes);
    EXPECT_FALSE(LoadBinary("maps/count.aas", 2)) << count;
    EXPECT_NE(env.Warnings().find("AAS file 'maps/count.aasb' holds"), std::string::npos) << count;
  }

  // Starts with an empty file and stops one byte short of the whole, which is known to load. Each
  // cut must give a warning with the file's name, and the check after the loop makes sure that
  // none raised an error.
  for (size_t length = 0; length < whole.size(); length++) {
    env.files.AddFile("maps/short.aasb", whole.substr(0, length));
    EXPECT_FALSE(LoadBinary("maps/short.aas", 2)) << length;
    EXPECT_NE(env.Warnings().find("maps/short.aasb"), std::string::npos) << length;
  }
  EXPECT_TRUE(kyTestEnv::common.errors.empty());
}

TEST_F(AASFileTest, ManagerLoadsAndFrees) {
  kyAASGrid grid = SmallGrid();
  kyAASFileLocal built;
  grid.Build(built);
  built.WriteText("maps/m.aas", 9);
  kyAASFile* file = aasFileManager->LoadAAS("maps/m.aas", 9);
  ASSERT_TRUE(file);
  // Three open cells and the placeholder area 0; the wall gets no area.
  EXPECT_EQ(file->areas.Num(), 4);
  aasFileManager->FreeAAS(file);
  aasFileManager->FreeAAS(nullptr);
  // A missing file, and a binary file too deep, leave nothing behind (the sanitizer sees leaks).
  EXPECT_EQ(aasFileManager->LoadAAS("maps/missing.aas", 9), nullptr);
  Chain(130).WriteBinary("maps/deep.aas", 9);
  // The exception leaves LoadAAS, so the half-loaded object has to be released on the way out.
  EXPECT_THROW(aasFileManager->LoadAAS("maps/deep.aas", 9), kyException);
}

TEST_F(AASFileTest, OfferedPasses) {
  kyAASGrid grid({"01", "22"});
  std::unique_ptr<kyAASFileLocal> file(env.WriteAndLoad(grid, "maps/p.aas"));
  ASSERT_TRUE(file);
  // Copies are needed because the swap works on the file's own lists.
  const kyList<kyAASArea> areasBefore = file->areas;
  const kyList<kyPlane> planesBefore = file->planes;
  file->SwapLittleEndian();  // the host is little-endian: nothing changes
  ExpectSameList(file->areas, areasBefore, "areas", SameBytes<kyAASArea>);
  ExpectSameList(file->planes, planesBefore, "planes", SameBytes<kyPlane>);

  // Area 1 runs over x 0 to 64: x = 32 splits it, x = 80 and x = -10 leave it on one side; on the
  // plane counts as in front, so x = 0 leaves it whole and x = 64 splits it.
  EXPECT_TRUE(file->PlaneSplitsArea(kyPlane(1, 0, 0, -32), 1));
  EXPECT_FALSE(file->PlaneSplitsArea(kyPlane(1, 0, 0, -80), 1));
  EXPECT_FALSE(file->PlaneSplitsArea(kyPlane(1, 0, 0, 10), 1));
  EXPECT_FALSE(file->PlaneSplitsArea(kyPlane(1, 0, 0, 0), 1));
  EXPECT_TRUE(file->PlaneSplitsArea(kyPlane(1, 0, 0, -64), 1));
  // An area number past the list is answered with false and must not be used as an index.
  EXPECT_FALSE(file->PlaneSplitsArea(kyPlane(1, 0, 0, -32), 99));

  file->ClearReachabilities();
  EXPECT_EQ(file->reachabilities.Num(), 0);
  EXPECT_EQ(file->reachNames.Num(), 0);
  // The heads are indices into the list just emptied, so any that kept its old value would point
  // past the end.
  for (const kyAASArea& a : file->areas) {
    EXPECT_EQ(a.reachHead, AAS_NO_REACH);
    EXPECT_EQ(a.reverseReachHead, AAS_NO_REACH);
  }
  EXPECT_EQ(file->ReachPairTableSize(), 0);
}

}  // namespace
