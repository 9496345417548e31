// Collision files in both forms: the text written for a compiled room, the binary layout, round
// trips, the readers' messages, names under maps/, and damaged files refused whole.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "collision/CollisionModelManagerLocal.h"
#include "collision/CollisionQuery.h"
#include "corelib/host/Common.h"
#include "tests/collision/CollisionMapSupport.h"
#include "tests/collision/CollisionTestSupport.h"

namespace {

// Binary mode keeps the line ends as they are stored, since the caller compares the result
// character by character. A file that cannot be opened gives an empty string, so a missing fixture
// shows up as a failed comparison.
std::string ReadFixture(const char* name) {
  std::ifstream in(std::string(ZEKT_SOURCE_DIR) + "/tests/data/collision/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Little-endian pieces of a binary collision file.
struct bytes_t {
  // The bytes so far. The methods append here and return the object, so a record is written as one
  // chain in file order.
  std::string b;
  bytes_t& I32(int32_t v) {
    // Lowest byte first, whatever the byte order of the machine. The cast to unsigned makes the
    // shifts of a negative value plain bit moves: -1 becomes ff ff ff ff.
    for (int i = 0; i < 4; i++) b += static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xff);
    return *this;
  }
  bytes_t& I16(int v) {
    // Keeps the low 16 bits without a range check: 65 becomes 41 00 and -1 becomes ff ff.
    b += static_cast<char>(v & 0xff);
    b += static_cast<char>((v >> 8) & 0xff);
    return *this;
  }
  bytes_t& F(float f) {
    int32_t i;
    // Copies the bit pattern instead of converting the value, so 1.0f is written as 00 00 80 3f
    // and a NaN stays a NaN.
    std::memcpy(&i, &f, 4);
    return I32(i);
  }
  bytes_t& S(const std::string& s) {
    // A 32-bit length, then the characters without a terminating zero: "CM" takes 6 bytes.
    I32(static_cast<int32_t>(s.size()));
    b += s;
    return *this;
  }
};

class CollisionFile : public ::testing::Test {
protected:
  void SetUp() override {
    // Start-up comes before Clear, so whatever it reports is not counted among a test's warnings.
    manager.Init();
    kyTestEnv::common.Clear();
    env.extra.push_back(&solid);
    env.extra.push_back(&water);
  }
  // Runs before the members are destroyed, so env and both materials still exist while the manager
  // shuts down.
  void TearDown() override { manager.Shutdown(); }

  // A room of two brushes (a floor and a water volume on it) and a patch, compiled to maps/room.
  void CompileRoom() {
    collisionCompileRequest_t request;
    // A reference into request.entities: the entity is filled here before another one could be
    // appended.
    collisionCompileEntity_t& world = CM_NewEntity(request);
    CM_AddBox(world, kyVec3(-64, -64, -16), kyVec3(64, 64, 0), &solid);
    CM_AddBox(world, kyVec3(-32, -32, 0), kyVec3(32, 32, 24.5f), &water);
    // Points run along y first, then up: a 2 x 2 patch standing at x = 64, from y = -64 to 64 and
    // z = 0 to 48. It raises the top of the room's bounds to 48.
    CM_AddPatch(world, 2, 2, {kyVec3(64, -64, 0), kyVec3(64, 64, 0), kyVec3(64, -64, 48), kyVec3(64, 64, 48)}, &solid);
    // No extension: the compile leaves both maps/room.cm and maps/room.cmb in env.files, and the
    // built model in the manager.
    request.fileName = "maps/room";
    manager.CompileMapCollision(request);
  }
  // The models a fresh read of a file leaves, and what it warned.
  std::string LoadText(const char* name) {
    kyTestEnv::common.Clear();
    manager.LoadCollisionModelFile(name);
    return kyTestEnv::common.TakeWarnings();
  }

  // Declared before the manager, so it is constructed first and destroyed after it.
  kyCollisionTestEnv env;
  kyCollisionModelManagerLocal manager;
  kyCollisionTestMaterial solid{"textures/solid", 1, 0};
  kyCollisionTestMaterial water{"textures/water", 0xc, 0};  // "water,playerclip"
};

// Two models hold the same geometry: vertexes, edges (normals aside), tree, polygons and brushes.
void ExpectSameModel(const kyCollisionModelLocal& a, const kyCollisionModelLocal& b) {
  // An ASSERT in this helper leaves only the helper, not the calling test. The count checks stand
  // before the loops so that the loops do not index past the shorter array.
  ASSERT_EQ(a.numVertices, b.numVertices);
  for (int i = 0; i < a.numVertices; i++) EXPECT_EQ(a.vertices[i], b.vertices[i]);
  ASSERT_EQ(a.numEdges, b.numEdges);
  for (int i = 0; i < a.numEdges; i++) {
    EXPECT_EQ(a.edges[i].vertexNum[0], b.edges[i].vertexNum[0]);
    EXPECT_EQ(a.edges[i].vertexNum[1], b.edges[i].vertexNum[1]);
    EXPECT_EQ(a.edges[i].internal, b.edges[i].internal);
    EXPECT_EQ(a.edges[i].numUsers, b.edges[i].numUsers);
  }
  // A count of 0 is taken as equal to 1, so a model that reports no nodes matches one that is a
  // single leaf.
  EXPECT_EQ(a.numNodes == 0 ? 1 : a.numNodes, b.numNodes == 0 ? 1 : b.numNodes);
  // Polygons are compared by their counts. Brush counts are left to the caller, because a model
  // read from a file lacks the brushes the writer leaves out.
  ASSERT_EQ(a.numPolygons, b.numPolygons);
  EXPECT_EQ(a.numPolygonEdges, b.numPolygonEdges);
  EXPECT_EQ(a.primitiveCount, b.primitiveCount);
  EXPECT_EQ(a.bounds, b.bounds);
  EXPECT_EQ(a.contents, b.contents);
}

TEST_F(CollisionFile, TheTextOfACompiledRoomIsTheWritersExactForm) {
  CompileRoom();
  const std::string* text = env.files.Find("maps/room.cm");
  ASSERT_NE(text, nullptr);
  // Byte for byte: a change in the writer's spacing, order or number format needs a matching
  // change in the fixture.
  EXPECT_EQ(*text, ReadFixture("room.cm"));
}

TEST_F(CollisionFile, TheBinaryFormIsLaidOutRecordByRecord) {
  CompileRoom();
  const std::string* file = env.files.Find("maps/room.cmb");
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(manager.GetModels().Num(), 1);
  // The expected counts below come from the model in memory, so the file is measured against what
  // was built.
  const kyCollisionModelLocal& m = *manager.GetModels()[0];
  // Header, then the model up to its polygons.
  bytes_t head;
  // 38 bytes in this order: 6 for "CM", 8 for "2.70", 4, 12 for "worldMap", and 4 for each of the
  // two counts.
  head.S("CM").S("2.70").I32(1).S("worldMap").I32(m.primitiveCount).I32(m.numVertices);
  ASSERT_GE(file->size(), head.b.size());
  EXPECT_EQ(file->substr(0, head.b.size()), head.b);
  // Sizes: vertexes 12, edges 8, nodes 8, one material name, polygons 62 + 2n, brushes as written.
  int polygonBytes = 0;
  // The fixed 62 bytes are the edge count (2), plane (16), bounds as int16 (12), three int32 (12),
  // four floats (16) and two int16 (4). With 2 bytes per edge number, a quad takes 70.
  for (int p = 0; p < m.numPolygons; p++) polygonBytes += 62 + 2 * m.polygons[p].numEdges;
  int brushBytes = 0, brushPlanes = 0, brushes = 0;
  for (int b = 0; b < m.numBrushes; b++) {
    // Bits 0 and 1 alone do not get a brush written. The floor has contents 1, and 1 & ~3 is 0, so
    // it is skipped; the water has 0xc, which the mask leaves whole.
    if (!(m.brushes[b].contents & ~3)) continue;  // "solid" and "opaque" brushes are not written
    brushes++;
    brushPlanes += m.brushes[b].numPlanes;
    // A plane count, 16 bytes per plane, 12 of bounds, then the contents as a length-prefixed
    // string. Six planes and "water,playerclip" make 4 + 96 + 12 + 4 + 16 = 132.
    brushBytes += 4 + 16 * m.brushes[b].numPlanes + 12 + 4 +
                  static_cast<int>(std::strlen(kyCollisionModelManagerLocal::ContentsToString(m.brushes[b].contents)));
  }
  EXPECT_EQ(brushes, 1);
  EXPECT_EQ(m.numNodes, 1);
  // The count, then two length-prefixed names of 14 characters: 4 + 18 + 18 = 40 bytes.
  const size_t materialTable = 4 + (4 + std::strlen("textures/solid")) + (4 + std::strlen("textures/water"));
  // The loose constants in file order: 4 for the edge count, 8 for the two polygon counts, 2 for
  // the int16 terminator, 8 for the two brush counts and 4 for the closing int32.
  const size_t expected = head.b.size() + 12 * m.numVertices + 4 + 8 * m.numEdges + 8 * m.numNodes + materialTable +
                          8 + polygonBytes + 2 + 8 + brushBytes + 4;
  EXPECT_EQ(file->size(), expected);
  // The terminators: int16 -1 after the polygons, int32 -1 at the end.
  EXPECT_EQ(file->substr(file->size() - 4), bytes_t().I32(-1).b);
  // Found by counting back from the end over the closing int32, the brushes, their two counts and
  // the int16 terminator. The offset holds only when the size checked above is right.
  const size_t polygonsEnd = file->size() - 4 - brushBytes - 8 - 2;
  EXPECT_EQ(file->substr(polygonsEnd, 2), bytes_t().I16(-1).b);
  EXPECT_EQ(file->substr(polygonsEnd + 2, 8), bytes_t().I32(brushes).I32(brushPlanes).b);
}

TEST_F(CollisionFile, BothFormsReadBackTheModelTheyWere) {
  CompileRoom();
  // Separate managers keep the three models apart, so the built one is still there to compare
  // with.
  kyCollisionModelManagerLocal text, binary;
  text.Init();
  binary.Init();
  EXPECT_FALSE(text.LoadCollisionModelFile("models/room_copy"));  // no such file: false without a word
  // The copies go under models/ because a model read from a file under maps/ gets the file's name
  // in front of its own.
  env.files.AddFile("models/room_copy.cm", *env.files.Find("maps/room.cm"));
  env.files.AddFile("models/room_copy.cmb", *env.files.Find("maps/room.cmb"));
  ASSERT_TRUE(text.LoadCollisionModelFile("models/room_copy"));
  ASSERT_TRUE(binary.LoadCollisionModelFile_Binary("models/room_copy"));
  ASSERT_EQ(text.GetModels().Num(), 1);
  ASSERT_EQ(binary.GetModels().Num(), 1);
  const kyCollisionModelLocal& built = *manager.GetModels()[0];
  const kyCollisionModelLocal& fromText = *text.GetModels()[0];
  const kyCollisionModelLocal& fromBinary = *binary.GetModels()[0];
  EXPECT_STREQ(fromText.name.c_str(), "worldMap");  // not under maps/: the stored name
  ExpectSameModel(built, fromText);
  // Comparing text with binary after built with text also ties the binary model to the built one.
  ExpectSameModel(fromText, fromBinary);
  // The solid floor brush is not written; the water brush is.
  EXPECT_EQ(built.numBrushes, 2);
  // Stops the test here if the brush is missing, since brushes[0] is read next.
  ASSERT_EQ(fromText.numBrushes, 1);
  EXPECT_EQ(fromText.brushes[0].contents, 0xc);
  EXPECT_EQ(fromBinary.brushes[0].contents, 0xc);
  for (int p = 0; p < built.numPolygons; p++) {
    // The binary reader leaves the primitive number at 0, while contents must agree between the
    // two forms.
    EXPECT_EQ(fromBinary.polygons[p].primitiveNum, 0);
    EXPECT_EQ(fromText.polygons[p].contents, fromBinary.polygons[p].contents);
  }
  // The fixture's TearDown knows only its own manager, so these two are shut down by hand.
  text.Shutdown();
  binary.Shutdown();
}

TEST_F(CollisionFile, MapFilesPrefixTheirModelsAndARereadKeepsTheObjects) {
  CompileRoom();
  // Drops the compiled model, so what the manager holds afterwards can only come from the file.
  manager.ClearModels();
  EXPECT_FALSE(manager.LoadCollisionModelFile("MAPS/room"));  // the file is maps/room.cm, named apart
  env.files.AddFile("MAPS/room.cm", *env.files.Find("maps/room.cm"));
  ASSERT_TRUE(manager.LoadCollisionModelFile("MAPS/room"));
  ASSERT_EQ(manager.GetModels().Num(), 1);
  kyCollisionModelLocal* first = manager.GetModels()[0];
  // The maps/ prefix is recognised in upper case too, and the name keeps the spelling the caller
  // used.
  EXPECT_STREQ(first->name.c_str(), "MAPS/room/worldMap");
  // Set by hand, as if three holders had loaded the model.
  first->refCount = 3;
  ASSERT_TRUE(manager.LoadCollisionModelFile("MAPS/room"));
  ASSERT_EQ(manager.GetModels().Num(), 1);
  // A second read fills the object already registered under that name instead of adding a new one,
  // so pointers held elsewhere stay good.
  EXPECT_EQ(manager.GetModels()[0], first);
  EXPECT_EQ(first->refCount, 3);  // whoever holds it keeps holding it
}

TEST_F(CollisionFile, AWorldTheGameHoldsSurvivesAForcedReloadAndAPurge) {
  CompileRoom();
  manager.ClearModels();
  manager.LoadMap("maps/room", false);
  // LoadModel counts a reference, and that count is what keeps the model through PurgeModels
  // below.
  kyCollisionModel* held = manager.LoadModel("maps/room", "worldMap");
  ASSERT_NE(held, nullptr);
  // The forced reload must refill the same object, as held still points to it.
  manager.LoadMap("maps/room", true);
  manager.PurgeModels();
  ASSERT_EQ(manager.GetModels().Num(), 1);
  EXPECT_EQ(manager.GetModels()[0], held);
  // Still a whole model to sweep against.
  trace_t tr;
  // The box has its origin at its underside, so endpos.z is directly the gap left above the floor
  // at z = 0.
  const kyTraceModel box = BoxTrm(kyVec3(-8, -8, 0), kyVec3(8, 8, 16));
  manager.RegisterThread();
  // Sweeps 80 units down with mask 1. The water's contents 0xc share no bit with 1, so the sweep
  // passes it and stops near z = 0.5, a fraction of about 39.5 / 80 = 0.49.
  manager.Translation(&tr, kyVec3(0, 0, 40), kyVec3(0, 0, -40), &box, mat3_identity, 1, held, vec3_zero, mat3_identity);
  manager.UnregisterThread();
  EXPECT_LT(tr.fraction, 1.0f);
  EXPECT_NEAR(tr.endpos.z, 0.5f, 0.01f);  // through the water volume onto the floor
  // Gives back the reference LoadModel took.
  manager.FreeModel(held);
}

struct readerCase_t {
  const char* what;
  std::string text;
  // As the loop below uses it: a text must appear among the warnings with nothing raised, one
  // without characters means the load must raise, and null leaves both unchecked so that only
  // loads decides.
  const char* warning;  // null: the load raises an error
  bool loads;
};

TEST_F(CollisionFile, TheTextReaderNamesWhatItRefuses) {
  // The smallest model the reader takes here: no vertexes or edges, a single leaf node and empty
  // polygon and brush sections.
  const std::string model = "collisionModel \"m\" 0 { vertices { 0 } edges { 0 } nodes { ( -1 0 ) } "
                            "polygons 0 0 { } brushes 0 0 { } }\n";
  const readerCase_t cases[] = {
      {"not a CM file", "XX \"2.70\" 0\n", "t.cm is not an CM file.", false},
      {"another version", "CM \"2.7\" 0\n", "t.cm has version 2.7 instead of 2.70", false},
      {"an unquoted version", "CM 2.70 0\n" + model, nullptr, true},
      {"a float checksum", "CM \"2.70\" 0.5\n", "t.cm has no map file CRC", false},
      {"a bad token between models", "CM \"2.70\" 0\nmodel", "", false},
      {"a bad section", "CM \"2.70\" 0\ncollisionModel \"m\" 0 { faces { } }", "", false},
  };
  for (const readerCase_t& c : cases) {
    env.files.AddFile("t.cm", c.text);
    kyTestEnv::common.Clear();
    // Both start false, so a load that raises leaves loaded false and still meets a case with
    // loads set to false.
    bool loaded = false;
    bool raised = false;
    try {
      loaded = manager.LoadCollisionModelFile("t");
    } catch (const kyException&) {
      raised = true;
    }
    const std::string warnings = kyTestEnv::common.TakeWarnings();
    EXPECT_EQ(loaded, c.loads) << c.what;
    if (c.warning && c.warning[0]) {
      EXPECT_NE(warnings.find(c.warning), std::string::npos) << c.what << ": " << warnings;
      EXPECT_FALSE(raised) << c.what;
    }
    if (c.warning && !c.warning[0]) {
      EXPECT_TRUE(raised) << c.what;
    }
    // Removes the model the unquoted-version case loads, so the next case starts from an empty
    // list.
    manager.ClearModels();
  }
  // The two errors name the token.
  env.files.AddFile("t.cm", "CM \"2.70\" 0\nmodel");
  // The loop already required this same text to raise, so only the wording of the message is
  // looked at here.
  try {
    manager.LoadCollisionModelFile("t");
  } catch (const kyException& e) {
    EXPECT_NE(std::string(e.GetError()).find("LoadCollisionModelFile: bad token \"model\""), std::string::npos);
  }
  env.files.AddFile("t.cm", "CM \"2.70\" 0\ncollisionModel \"m\" 0 { faces }");
  try {
    manager.LoadCollisionModelFile("t");
  } catch (const kyException& e) {
    EXPECT_NE(std::string(e.GetError()).find("ParseCollisionModel: bad token \"faces\""), std::string::npos);
  }
  // An error raised halfway through reading leaves no model behind in the list.
  EXPECT_EQ(manager.GetModels().Num(), 0);
}

TEST_F(CollisionFile, MaterialsTheDeclarationsDoNotKnow) {
  CompileRoom();
  // Text: an unknown name still loads (the declarations make a default, here none).
  std::string text = *env.files.Find("maps/room.cm");
  // Searching again from the same position is enough to end the loop, because the new name does
  // not contain the old one. The text form has no stored lengths, so the longer name does no harm.
  for (size_t at = text.find("textures/solid"); at != std::string::npos; at = text.find("textures/solid", at)) {
    text.replace(at, 14, "textures/nowhere");
  }
  env.files.AddFile("u.cm", text);
  manager.ClearModels();
  EXPECT_TRUE(manager.LoadCollisionModelFile("u"));
  EXPECT_EQ(manager.GetModels().Num(), 1);
  manager.ClearModels();
  // Binary: a null entry with its warning, then the polygon's error.
  std::string binary = *env.files.Find("maps/room.cmb");
  // The new name has the same 14 characters, so the length in front of it and the records after it
  // stay readable. One replacement is enough, as polygons refer to the table by index.
  binary.replace(binary.find("textures/solid"), 14, "textures/nosuc");
  env.files.AddFile("u.cmb", binary);
  kyTestEnv::common.Clear();
  EXPECT_THROW(manager.LoadCollisionModelFile_Binary("u"), kyException);
  EXPECT_NE(kyTestEnv::common.TakeWarnings().find(
                "kyCollisionModelManagerLocal::ReadMaterialCacheFromFile Invalid Material 'textures/nosuc' in 'u.cmb'"),
            std::string::npos);
  EXPECT_EQ(manager.GetModels().Num(), 0);
}

// A small binary file of one triangle polygon and one water brush, from its parts, so single
// fields can be damaged.
struct smallFile_t {
  // Only the counts as stated in the file. Bytes() writes three vertexes and four edges whatever
  // these say, so a changed count disagrees with the data. Edge 0 is the unused dummy, hence 4 for
  // a triangle.
  int32_t numVertices = 3, numEdges = 4;
  // Second vertex of edge 2; the three vertexes make 0 to 2 the valid range.
  int edgeVertex = 2;
  int32_t numNodeTypes = -1;  // the root's plane type
  int depth = 0;              // a chain of split nodes before the leaves
  int32_t numMaterials = 1;
  int polygonEdges = 3;
  // First edge number of the polygon. Valid numbers here are 1 to 3, since 0 is the dummy.
  int firstEdge = 1;
  int32_t materialIndex = 0;
  int32_t brushPlanes = 1;
  float vertexX = 0.0f;
  std::string Bytes() const {
    bytes_t f;
    f.S("CM").S("2.70").I32(1).S("m").I32(1).I32(numVertices);
    const float v[3][3] = {{vertexX, 0, 0}, {64, 0, 0}, {0, 64, 0}};
    for (int i = 0; i < 3; i++) f.F(v[i][0]).F(v[i][1]).F(v[i][2]);
    f.I32(numEdges);
    const int edges[4][2] = {{0, 0}, {0, 1}, {1, edgeVertex}, {2, 0}};
    for (int i = 0; i < 4; i++) f.I16(edges[i][0]).I16(edges[i][1]).I16(0).I16(1);
    // Nodes are written parent first, so each split is followed by its first child and the leaves
    // come last. A depth of 2 gives two splits and three leaves, and any depth d gives 2d + 1
    // nodes.
    for (int i = 0; i < depth; i++) f.I32(0).F(1000.0f + i);
    f.I32(numNodeTypes).F(0);
    for (int i = 0; i < depth; i++) f.I32(-1).F(0);
    f.I32(numMaterials).S("textures/solid");
    // One polygon and three polygon edges in total. The 3 stays when polygonEdges is changed.
    f.I32(1).I32(3);
    f.I16(polygonEdges);
    // With the defaults this gives 1, 2, 3, the closed triangle. Longer polygons repeat those
    // numbers, so with 65 edges the count is out of range but the edge numbers are not.
    for (int i = 0; i < polygonEdges; i++) f.I16(i == 0 ? firstEdge : 1 + (i % 3));
    f.F(0).F(0).F(1).F(0);
    f.I16(0).I16(0).I16(0).I16(64).I16(64).I16(0);
    f.I32(materialIndex).I32(0).I32(0).F(1).F(0).F(0).F(1).I16(0).I16(0);
    f.I16(-1);
    // The plane count is written twice, as the total for the model and as the brush's own, so with
    // 0 planes the two still agree.
    f.I32(1).I32(brushPlanes < 0 ? 0 : brushPlanes).I32(brushPlanes);
    for (int i = 0; i < brushPlanes; i++) f.F(0).F(0).F(1).F(-8);
    f.I16(0).I16(0).I16(0).I16(8).I16(8).I16(8).S("water");
    f.I32(-1);
    return f.b;
  }
};

TEST_F(CollisionFile, DamagedBinaryFilesAreRefusedWholeWithAWarning) {
  // The undamaged file loads.
  env.files.AddFile("ok.cmb", smallFile_t().Bytes());
  ASSERT_TRUE(manager.LoadCollisionModelFile_Binary("ok"));
  ASSERT_EQ(manager.GetModels().Num(), 1);
  kyCollisionModelLocal* kept = manager.GetModels()[0];
  // The damaged files also hold a model named "m". Under another name this one cannot be taken for
  // it and refilled in place.
  kept->name = "kept";

  // Starts from a fresh good file on each call, so a case differs from it in one field only. The
  // edits capture nothing, which lets them convert to a plain function pointer.
  auto damaged = [](void (*edit)(smallFile_t&)) {
    smallFile_t f;
    edit(f);
    return f.Bytes();
  };
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"a negative vertex count", damaged([](smallFile_t& f) { f.numVertices = -1; })},
      {"a vertex count of 0x7fffffff", damaged([](smallFile_t& f) { f.numVertices = 0x7fffffff; })},
      {"an edge count of 0x7fffffff", damaged([](smallFile_t& f) { f.numEdges = 0x7fffffff; })},
      {"an edge vertex one past the array", damaged([](smallFile_t& f) { f.edgeVertex = 3; })},
      {"a polygon of 0 edges", damaged([](smallFile_t& f) { f.polygonEdges = 0; })},
      {"a polygon of 2 edges", damaged([](smallFile_t& f) { f.polygonEdges = 2; })},
      {"a polygon of 65 edges", damaged([](smallFile_t& f) { f.polygonEdges = 65; })},
      {"a polygon of 32767 edges", damaged([](smallFile_t& f) { f.polygonEdges = 32767; })},
      {"edge number 0", damaged([](smallFile_t& f) { f.firstEdge = 0; })},
      {"an edge number one past the array", damaged([](smallFile_t& f) { f.firstEdge = 4; })},
      {"plane type 7", damaged([](smallFile_t& f) { f.numNodeTypes = 7; })},
      {"a 100000-deep node chain", damaged([](smallFile_t& f) { f.depth = 100000; })},
      {"a brush without planes", damaged([](smallFile_t& f) { f.brushPlanes = 0; })},
      {"a NaN vertex", damaged([](smallFile_t& f) { f.vertexX = std::nanf(""); })},
  };
  // Counts such as 0x7fffffff must be refused, not used as sizes: at 12 bytes a vertex they would
  // ask for about 25 GB. After each refusal the list must still hold just the earlier model, at
  // the same address.
  for (const Case& c : cases) {
    env.files.AddFile("bad.cmb", c.bytes);
    kyTestEnv::common.Clear();
    EXPECT_FALSE(manager.LoadCollisionModelFile_Binary("bad")) << c.what;
    EXPECT_NE(kyTestEnv::common.TakeWarnings().find("bad.cmb is damaged"), std::string::npos) << c.what;
    ASSERT_EQ(manager.GetModels().Num(), 1) << c.what;
    EXPECT_EQ(manager.GetModels()[0], kept) << c.what;
  }
  // Every truncation.
  const std::string whole = smallFile_t().Bytes();
  // The good file has 264 bytes, so n runs from 0, an empty file, to 263, which lacks only the
  // last byte of the closing -1.
  for (size_t n = 0; n < whole.size(); n++) {
    env.files.AddFile("cut.cmb", whole.substr(0, n));
    kyTestEnv::common.Clear();
    EXPECT_FALSE(manager.LoadCollisionModelFile_Binary("cut")) << n;
    // Checks only that something was said, because the wording can depend on where the cut falls.
    EXPECT_FALSE(kyTestEnv::common.TakeWarnings().empty()) << n;
    ASSERT_EQ(manager.GetModels().Num(), 1) << n;
  }
  // A material index equal to the table's count: out of bounds, then the no-material error.
  smallFile_t outside;
  // The table has one entry, so 0 is the only valid index. This case raises an error instead of
  // returning false like the damaged files above.
  outside.materialIndex = 1;
  env.files.AddFile("idx.cmb", outside.Bytes());
  kyTestEnv::common.Clear();
  EXPECT_THROW(manager.LoadCollisionModelFile_Binary("idx"), kyException);
  EXPECT_NE(kyTestEnv::common.TakeWarnings().find("GetMaterialFromCache Index Out of Bounds"), std::string::npos);
  ASSERT_EQ(manager.GetModels().Num(), 1);
  // A lower-case identifier is not ours.
  std::string lower = whole;
  // Bytes 0 to 3 are the length of the identifier, so its two letters are at 4 and 5.
  lower[4] = 'c';
  lower[5] = 'm';
  env.files.AddFile("low.cmb", lower);
  kyTestEnv::common.Clear();
  EXPECT_FALSE(manager.LoadCollisionModelFile_Binary("low"));
  EXPECT_NE(kyTestEnv::common.TakeWarnings().find("low.cmb is not an CM file."), std::string::npos);
}

TEST_F(CollisionFile, NamesThatLeaveTheGameFolderAreNotWritten) {
  const struct {
    const char* name;
    bool safe;
  } cases[] = {{"generated/cm/models/x.obj", true}, {"generated/cm/models/../x.obj", false},
               {"/etc/x", false}, {"..", false}, {"maps/a..b", true}, {"c:/x", false}};
  // Refused are a ".." that is a whole path component, a leading slash and a drive letter. In
  // "maps/a..b" the dots are part of a name, so it passes.
  for (const auto& c : cases) EXPECT_EQ(kyCollisionModelManagerLocal::IsSafeRelativePath(c.name), c.safe) << c.name;
  // Gives the manager a model, so that the missing file below is due to the name and not to an
  // empty list.
  CompileRoom();
  kyTestEnv::common.Clear();
  manager.WriteCollisionModelsToFile_Binary("generated/cm/models/../x.obj");
  // Looked up with .cmb in place of .obj, the extension the binary form is written with.
  EXPECT_EQ(env.files.Find("generated/cm/models/../x.cmb"), nullptr);
  EXPECT_NE(kyTestEnv::common.TakeWarnings().find("is not a relative path"), std::string::npos);
}

}  // namespace
