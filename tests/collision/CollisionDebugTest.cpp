// The collision manager's developer tools: drawing placed models into a recording render world,
// the timed self-test with its printed statistics, and the polygon-density statistics file.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "collision/CollisionModelManagerLocal.h"
#include "collision/CollisionQuery.h"
#include "corelib/geometry/Winding.h"
#include "corelib/host/CVar.h"
#include "framework/commands/CVarSystemLocal.h"
#include "framework/commands/CmdSystemLocal.h"
#include "framework/decls/types/DeclSurfaceTypeMap.h"
#include "tests/collision/CollisionSoup.h"
#include "tests/collision/CollisionTestSupport.h"
#include "tests/support/MemoryFileSystem.h"
#include "tests/support/SessionStub.h"
#include "tests/support/TestDoubles.h"
#include "tests/support/TestRenderSystem.h"

// Declared here because one test has to write these variables and then clear or set their modified
// mark by hand, which the fixture's by-name setter cannot do.
extern kyCVar cm_drawColor;
extern kyCVar cm_drawMask;

namespace {

// Keeps every debug line, arrow, polygon and text drawn into it.
struct DrawnWorld : kyTestRenderWorld {
  struct line_t {
    kyVec4 color;
    kyVec3 start, end;
    int lifetime;
    bool depthTest;
  };
  struct arrow_t {
    kyVec4 color;
    kyVec3 start, end;
    int size, lifetime;
  };
  struct polygon_t {
    kyVec4 color;
    std::vector<kyVec5> points;
    int lifetime;
  };
  struct text_t {
    std::string text;
    kyVec3 origin;
    float scale;
    kyVec4 color;
    int lifetime;
  };
  // The parameters go into the record in the order of line_t's fields, because push_back builds it
  // by aggregate initialisation. Reordering the fields would mix up start and end without a
  // compile error.
  void DebugLine(const kyVec4& color, const kyVec3& start, const kyVec3& end, int lifetime, bool depthTest) override {
    lines.push_back({color, start, end, lifetime, depthTest});
  }
  void DebugArrow(const kyVec4& color, const kyVec3& start, const kyVec3& end, int size, int lifetime,
                  bool) override {
    arrows.push_back({color, start, end, size, lifetime});
  }
  // The winding is a reference that is good for the length of the call, so its points are copied
  // out, texture coordinates included. The depth flag and the image are not recorded.
  void DebugPolygon(const kyVec4& color, const kyWinding& winding, int lifetime, bool, kyImage*) override {
    polygons.push_back({color, std::vector<kyVec5>(winding.Points(), winding.Points() + winding.GetNumPoints()),
                        lifetime});
  }
  // The text is copied into a string, so the caller's buffer may be reused after the call. Axis,
  // alignment and depth flag are dropped.
  void DrawText(const char* text, const kyVec3& origin, float scale, const kyVec4& color, const kyMat3&, int,
                int lifetime, bool) override {
    texts.push_back({text, origin, scale, color, lifetime});
  }
  void Clear() {
    lines.clear();
    arrows.clear();
    polygons.clear();
    texts.clear();
  }
  // Sums all four kinds, so 0 means that nothing whatever was drawn.
  size_t Count() const { return lines.size() + arrows.size() + polygons.size() + texts.size(); }
  std::vector<line_t> lines;
  std::vector<arrow_t> arrows;
  std::vector<polygon_t> polygons;
  std::vector<text_t> texts;
};

// Hands the recording world to code that asks the session for its render world. The pointer is
// null until the fixture's SetUp fills it in.
struct DrawnSession : kySessionStub {
  kyRenderWorld* GameRenderWorld() const override { return world; }
  kyRenderWorld* world = nullptr;
};

// Measures the straight distance between the points rather than comparing each component, and a
// distance of exactly epsilon still counts as near.
bool Near(const kyVec3& a, const kyVec3& b, float epsilon = 1e-3f) { return (a - b).Length() <= epsilon; }

// A point as text, for keying drawn primitives.
std::string Key(const kyVec3& p) {
  char text[96];
  // Two decimals absorb small float differences: 64.001 and 64 both become 64.00. A tiny negative
  // value prints as -0.00 and so stays distinct from 0.00.
  std::snprintf(text, sizeof(text), "(%.2f %.2f %.2f)", p.x, p.y, p.z);
  return text;
}

// Routes debug drawing into a recording world for the length of one test. SetUp swaps the global
// session and starts the manager; TearDown undoes this in the opposite order, after putting back
// the variables changed through Set.
class CollisionDebug : public ::testing::Test {
protected:
  void SetUp() override {
    CM_StartCVars();
    // Kept so that TearDown can put the global back; otherwise it would point at a destroyed
    // member once the test object is gone.
    savedSession = gameSession;
    session.world = &world;
    gameSession = &session;
    manager.Init();
    manager.RegisterThread();
  }
  void TearDown() override {
    // Variables outlive the fixture, so without this a value set in one test would leak into the
    // next one in the same process.
    for (const auto& s : saved) cvarSystemLocal.SetCVarString(s.first.c_str(), s.second.c_str());
    // The soups were built on the manager, so they are released while it is still running, before
    // the thread is unregistered and the manager shut down.
    soups.clear();
    manager.UnregisterThread();
    manager.Shutdown();
    gameSession = savedSession;
  }
  // Sets a variable for this test only.
  void Set(const char* name, const char* value) {
    // The value is saved on the first change alone. A test that sets cm_drawFilled to 1 and later
    // to 0 still gets back the value from before the 1, not the 1.
    if (!saved.count(name)) saved[name] = cvarSystemLocal.GetCVarString(name);
    cvarSystemLocal.SetCVarString(name, value);
  }
  // Builds a model from loose polygons. Polygons beyond the end of contents get 1, so an empty
  // list makes them all solid. The soup stays in the fixture until TearDown, which lets a test
  // keep using the returned model and ask soups.back() for vertex numbers.
  kyCollisionModelLocal* Soup(const std::vector<std::vector<kyVec3>>& polygons, const std::vector<int>& contents = {},
                              int maxVertices = 200, int maxEdges = 600) {
    soups.push_back(std::make_unique<CollisionSoup>(manager, maxVertices, maxEdges));
    for (size_t i = 0; i < polygons.size(); i++) soups.back()->Add(polygons[i], i < contents.size() ? contents[i] : 1);
    soups.back()->Finish();
    return soups.back()->model;
  }
  // A height field of 12 x 12 tiles with a long strip below it, which the node tree's splits
  // across x divide so that leaves on both sides reference it. The strip is playerclip.
  kyCollisionModelLocal* Terrain() {
    std::vector<std::vector<kyVec3>> polygons = CollisionHeightField(12);
    // Added last, so its polygon number is numPolygons - 1, which the tests rely on. It measures
    // 790 by 10, an area of 7900, and at z = -100 it lies well away from a view near the tiles.
    polygons.push_back({kyVec3(-10, 10, -100), kyVec3(780, 10, -100), kyVec3(780, 20, -100), kyVec3(-10, 20, -100)});
    std::vector<int> contents(polygons.size(), 1);
    contents.back() = 8;
    return Soup(polygons, contents);
  }
  // Clears the recorder first, so what a test finds afterwards stems from this one call. A radius
  // of 0 sets no distance limit. The view axis is the identity, hence its up row is (0, 0, 1), and
  // the lifetime of 250 is what the tests look for in the records.
  void Draw(kyCollisionModel* model, const kyVec3& view, float radius = 0.0f,
            const kyVec3& origin = vec3_zero, const kyMat3& axis = mat3_identity) {
    world.Clear();
    manager.DrawModel(model, origin, axis, view, mat3_identity, radius, 250);
  }

  // Declared ahead of the manager, so it is constructed before it and destroyed after it.
  kyCollisionTestEnv decls;
  kyCollisionModelManagerLocal manager;
  DrawnWorld world;
  DrawnSession session;
  kySession* savedSession = nullptr;
  std::map<std::string, std::string> saved;
  std::vector<std::unique_ptr<CollisionSoup>> soups;
};

// The number of the edge between two corners, 0 for none.
int EdgeBetween(const kyCollisionModelLocal& model, const kyVec3& a, const kyVec3& b) {
  // Edge numbers start at 1, which leaves 0 free to mean "not found" and makes the count of real
  // edges numEdges - 1.
  for (int e = 1; e < model.numEdges; e++) {
    const kyVec3& p = model.vertices[model.edges[e].vertexNum[0]];
    const kyVec3& q = model.vertices[model.edges[e].vertexNum[1]];
    // Corners are compared exactly, so callers must pass the very coordinates the model was built
    // from. The edge may run in either direction.
    if ((p == a && q == b) || (p == b && q == a)) return e;
  }
  return 0;
}

// The number of leaves referencing each polygon.
void CountLeafRefs(const collisionNode_t* node, std::map<int, int>& refs) {
  // References are counted before the leaf test, so those held by an inner node would be included
  // too. A plane type of -1 marks a leaf and ends the descent.
  for (const collisionRef_t* ref = node->polygons; ref; ref = ref->next) refs[ref->index]++;
  if (node->planeType == -1) return;
  CountLeafRefs(node->children[0], refs);
  CountLeafRefs(node->children[1], refs);
}

// The polygon's corners as keys, sorted.
std::string PolygonKey(const std::vector<kyVec5>& points) {
  std::vector<std::string> keys;
  for (const kyVec5& p : points) keys.push_back(Key(kyVec3(p.x, p.y, p.z)));
  // Sorting makes the key independent of the starting corner and of the winding direction, so the
  // same polygon reached in two ways gives the same key. Texture coordinates play no part.
  std::sort(keys.begin(), keys.end());
  std::string out;
  for (const std::string& k : keys) out += k;
  return out;
}

// A polygon referenced by several leaves is met several times while the tree is walked, so the
// strip is what would show up twice if repeated visits were not filtered out.
TEST_F(CollisionDebug, EveryPolygonPassingTheMaskIsDrawnOnce) {
  kyCollisionModelLocal* terrain = Terrain();
  std::map<int, int> refs;
  CountLeafRefs(terrain->node, refs);
  ASSERT_GT(refs[terrain->numPolygons - 1], 1) << "the strip should lie in several leaves";

  // Filled, without area limits: one polygon each in the drawing colour, no edges.
  Set("cm_drawFilled", "1");
  Draw(terrain, kyVec3(100, 100, 500));
  EXPECT_TRUE(world.lines.empty());
  ASSERT_EQ(world.polygons.size(), static_cast<size_t>(terrain->numPolygons));
  // The count alone could hide one polygon drawn twice and another left out. As many distinct keys
  // as records rules that out.
  std::set<std::string> distinct;
  for (const auto& p : world.polygons) {
    distinct.insert(PolygonKey(p.points));
    EXPECT_EQ(p.color, kyVec4(1, 0, 0, 0.5f));
    EXPECT_EQ(p.lifetime, 250);
  }
  EXPECT_EQ(distinct.size(), world.polygons.size());

  // The mask picks polygons by contents; "none" passes all of them.
  struct Case {
    // The variable's text, with several names joined by commas. The tiles have contents 1 (solid)
    // and the strip has 8 (playerclip), so "playerclip" leaves one polygon, "solid" all but one,
    // and "water" none.
    const char* mask;
    size_t drawn;
  } cases[] = {{"playerclip", 1}, {"solid", static_cast<size_t>(terrain->numPolygons - 1)}, {"water", 0},
               {"solid,playerclip", static_cast<size_t>(terrain->numPolygons)},
               {"none", static_cast<size_t>(terrain->numPolygons)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask);
    Set("cm_drawMask", c.mask);
    Draw(terrain, kyVec3(100, 100, 500));
    EXPECT_EQ(world.polygons.size(), c.drawn);
  }

  // Edges: each edge once as a line, though two polygons share it.
  Set("cm_drawFilled", "0");
  Draw(terrain, kyVec3(100, 100, 500));
  EXPECT_TRUE(world.polygons.empty());
  std::set<std::string> edges;
  for (const auto& l : world.lines) {
    const std::string a = Key(l.start), b = Key(l.end);
    // The smaller key goes first, so an edge drawn from a to b and again from b to a would
    // collapse into one entry and fail the comparison of sizes.
    edges.insert(a < b ? a + b : b + a);
    EXPECT_EQ(l.lifetime, 250);
    EXPECT_FALSE(l.depthTest);
  }
  EXPECT_EQ(world.lines.size(), static_cast<size_t>(terrain->numEdges - 1));
  EXPECT_EQ(edges.size(), world.lines.size());
}

// The expected set is worked out directly from the polygon bounds, without the node tree, and then
// compared with what was drawn.
TEST_F(CollisionDebug, RadiusAndAreaLimitsKeepPolygonsNearTheViewAndInRange) {
  kyCollisionModelLocal* terrain = Terrain();
  Set("cm_drawFilled", "1");
  const kyVec3 view(130, 200, 20);
  const float radius = 40.0f;
  Draw(terrain, view, radius);
  std::set<std::string> expected, drawn;
  kyFixedWinding winding;
  for (int p = 0; p < terrain->numPolygons; p++) {
    const kyBoundsShort& b = terrain->polygons[p].bounds;
    bool far = false;
    // The limit is a box about the view, not a sphere. On x it spans 130 - 40 = 90 to 130 + 40 =
    // 170, and bounds that just touch it still count as near. On z it spans -20 to 60, which
    // leaves out the strip at -100.
    for (int a = 0; a < 3; a++) far |= b.b[0][a] > view[a] + radius || b.b[1][a] < view[a] - radius;
    if (far) continue;
    terrain->GetPolygonWinding(p, winding);
    expected.insert(PolygonKey(std::vector<kyVec5>(winding.Points(), winding.Points() + winding.GetNumPoints())));
  }
  for (const auto& p : world.polygons) drawn.insert(PolygonKey(p.points));
  EXPECT_EQ(drawn, expected);
  EXPECT_EQ(world.polygons.size(), expected.size());
  // These two checks keep the comparison from being trivial: the box must take in at least three
  // polygons and leave out more than ten.
  EXPECT_GT(expected.size(), 2u);
  EXPECT_LT(expected.size(), static_cast<size_t>(terrain->numPolygons) - 10);

  // Only the tiles' triangles (a few thousand square units) lie within the area limits, not the
  // strip below them.
  Set("cm_drawFilledMinArea", "100");
  Set("cm_drawFilledMaxArea", "5000");
  Draw(terrain, view);
  EXPECT_EQ(world.polygons.size(), static_cast<size_t>(terrain->numPolygons - 1));
  Set("cm_drawFilledMinArea", "5000");
  Set("cm_drawFilledMaxArea", "1e9");
  Draw(terrain, view);
  EXPECT_EQ(world.polygons.size(), 1u);
}

TEST_F(CollisionDebug, EdgesAreColouredByKind) {
  // Two coplanar triangles share an internal diagonal; three fins share one vertical edge.
  kyCollisionModelLocal* model = Soup({
      {kyVec3(0, 0, 0), kyVec3(64, 0, 0), kyVec3(64, 64, 0)},
      {kyVec3(0, 0, 0), kyVec3(64, 64, 0), kyVec3(0, 64, 0)},
      {kyVec3(200, 0, 0), kyVec3(200, 0, 64), kyVec3(264, 0, 0)},
      {kyVec3(200, 0, 0), kyVec3(200, 0, 64), kyVec3(200, 64, 0)},
      {kyVec3(200, 0, 0), kyVec3(200, 0, 64), kyVec3(150, -50, 0)},
  });
  // Gathers the colours of every line between two points, in either direction. Comparing the
  // result with a one-element list therefore checks the colour and also that the edge was drawn
  // once.
  const auto colourOf = [&](const kyVec3& a, const kyVec3& b) {
    std::vector<kyVec4> found;
    for (const auto& l : world.lines) {
      if ((Near(l.start, a) && Near(l.end, b)) || (Near(l.start, b) && Near(l.end, a))) found.push_back(l.color);
    }
    return found;
  };
  // Makes sure the model really has the two special kinds of edge before their colours are tested:
  // the diagonal marked internal and the upright edge with three users.
  ASSERT_TRUE(model->edges[EdgeBetween(*model, kyVec3(0, 0, 0), kyVec3(64, 64, 0))].internal);
  ASSERT_EQ(model->edges[EdgeBetween(*model, kyVec3(200, 0, 0), kyVec3(200, 0, 64))].numUsers, 3);
  Draw(model, kyVec3(0, 0, 100));
  // Green stands for an internal edge and blue for one with three users; an ordinary border edge
  // keeps the drawing colour, here the default half-transparent red.
  EXPECT_EQ(colourOf(kyVec3(0, 0, 0), kyVec3(64, 64, 0)), std::vector<kyVec4>{kyVec4(0, 1, 0, 1)});
  EXPECT_EQ(colourOf(kyVec3(200, 0, 0), kyVec3(200, 0, 64)), std::vector<kyVec4>{kyVec4(0, 0, 1, 1)});
  EXPECT_EQ(colourOf(kyVec3(0, 0, 0), kyVec3(64, 0, 0)), std::vector<kyVec4>{kyVec4(1, 0, 0, 0.5f)});
  const size_t all = world.lines.size();
  Set("cm_drawInternal", "0");
  Draw(model, kyVec3(0, 0, 100));
  EXPECT_TRUE(colourOf(kyVec3(0, 0, 0), kyVec3(64, 64, 0)).empty());
  // Exactly one line fewer, since the shared diagonal is the model's one internal edge and the
  // other edges must not be affected.
  EXPECT_EQ(world.lines.size(), all - 1);
}

// A triangle of a model placed at (100, 0, 0) and turned a quarter about z: normals, polygon and
// edge numbers and vertex numbers in their colours at their world places.
TEST_F(CollisionDebug, NormalsAndNumbersAreDrawnWhereThePolygonLies) {
  kyCollisionModelLocal* model = Soup({{kyVec3(0, 0, 0), kyVec3(30, 0, 0), kyVec3(0, 30, 0)}});
  const kyMat3 quarter(kyVec3(0, 1, 0), kyVec3(-1, 0, 0), kyVec3(0, 0, 1));
  const kyVec3 origin(100, 0, 0);
  const auto toWorld = [&](const kyVec3& p) { return p * quarter + origin; };
  Set("cm_drawNormals", "8");
  Set("cm_drawIndices", "1");
  Set("cm_drawIndexScale", "0.5");
  Draw(model, kyVec3(100, 0, 50), 0.0f, origin, quarter);

  // The mean of the three corners: (0 + 30 + 0) / 3 = 10 on both x and y, then moved to the world.
  // The arrow starts here and the polygon number is written here.
  const kyVec3 centre = toWorld(kyVec3(10, 10, 0));
  ASSERT_EQ(world.arrows.size(), 1u);
  EXPECT_EQ(world.arrows[0].color, kyVec4(1, 0, 1, 1));
  EXPECT_TRUE(Near(world.arrows[0].start, centre));
  // The arrow is as long as cm_drawNormals says, 8 units. A turn about z leaves the triangle's
  // upward normal unchanged.
  EXPECT_TRUE(Near(world.arrows[0].end, centre + kyVec3(0, 0, 8)));
  EXPECT_EQ(world.arrows[0].size, 1);

  int cyan = 0;
  for (const auto& l : world.lines) {
    if (l.color != kyVec4(0, 1, 1, 1)) continue;
    cyan++;
    EXPECT_NEAR((l.end - l.start).Length(), 8.0f, 1e-3f);
  }
  EXPECT_EQ(cyan, 3);
  // Three edges of the triangle plus the three cyan lines, which also have the length set by
  // cm_drawNormals.
  EXPECT_EQ(world.lines.size(), 6u);

  std::map<std::string, std::vector<kyVec3>> texts;  // "colour text" -> places
  for (const auto& t : world.texts) {
    EXPECT_EQ(t.scale, 0.5f);
    // The colour becomes part of the key because an edge and a vertex may have the same number and
    // would otherwise be mixed up.
    const char* colour = t.color == kyVec4(1, 0, 1, 1)   ? "magenta"
                         : t.color == kyVec4(1, 1, 1, 1) ? "white"
                         : t.color == kyVec4(1, 1, 0, 1) ? "yellow"
                                                         : "other";
    texts[std::string(colour) + " " + t.text].push_back(t.origin);
  }
  ASSERT_EQ(texts["magenta 0"].size(), 1u);
  EXPECT_TRUE(Near(texts["magenta 0"][0], centre));
  // Three edges in white at their middles, raised half a unit along the view's up row.
  const kyVec3 up(0, 0, 0.5f);
  int edgeNumbers = 0;
  for (const auto& t : texts) {
    // rfind with a start of 0 can match at the beginning alone, which makes this a prefix test.
    if (t.first.rfind("white ", 0) == 0) edgeNumbers += static_cast<int>(t.second.size());
  }
  EXPECT_EQ(edgeNumbers, 3);
  // Each vertex is named twice in yellow, once by each of its edges, at its raised place.
  const kyVec3 corners[3] = {kyVec3(0, 0, 0), kyVec3(30, 0, 0), kyVec3(0, 30, 0)};
  for (const kyVec3& corner : corners) {
    // The lookup takes the corner in model space, while the recorded text lies in world space, so
    // the place is converted with toWorld and the number is not.
    const int number = soups.back()->Vertex(corner);
    const auto& places = texts["yellow " + std::to_string(number)];
    ASSERT_EQ(places.size(), 2u) << number;
    for (const kyVec3& at : places) EXPECT_TRUE(Near(at, toWorld(corner) + up)) << number;
  }
  // The edge between (30, 0, 0) and (0, 30, 0) has its middle at (15, 15, 0). Checking it ties a
  // number to its own edge, which the count of three above does not.
  const int diagonal = EdgeBetween(*model, corners[1], corners[2]);
  const auto& diagonalAt = texts["white " + std::to_string(diagonal)];
  ASSERT_EQ(diagonalAt.size(), 1u);
  EXPECT_TRUE(Near(diagonalAt[0], toWorld(kyVec3(15, 15, 0)) + up));
}

TEST_F(CollisionDebug, BackFacesAreCulledOnlyWhenAsked) {
  // The corners run counter-clockwise seen from above, so the square faces up and a view at z =
  // -50 looks at its back. It is drawn from there until culling is switched on; from z = 50
  // culling leaves it alone.
  kyCollisionModelLocal* floor = Soup({{kyVec3(0, 0, 0), kyVec3(64, 0, 0), kyVec3(64, 64, 0), kyVec3(0, 64, 0)}});
  Draw(floor, kyVec3(32, 32, -50));
  EXPECT_EQ(world.lines.size(), 4u);
  Set("cm_backFaceCull", "1");
  Draw(floor, kyVec3(32, 32, -50));
  EXPECT_EQ(world.Count(), 0u);
  Draw(floor, kyVec3(32, 32, 50));
  EXPECT_EQ(world.lines.size(), 4u);
}

TEST_F(CollisionDebug, SurfaceTypeMapsAreShownByTheirKind) {
  kyCollisionTestDecl<zuDeclSurfaceTypeMap> declared("declaredMap");
  kyCollisionTestMaterial withDecl("withDecl", 1, 0), withBinary("withBinary", 1, 0), plain("plain", 1, 0);
  withDecl.surfaceTypeMapDecl = &declared;
  // The drawing only asks whether a binary map is there.
  alignas(16) static char binaryMap[16];
  withBinary.surfaceTypeMap = reinterpret_cast<zuSurfaceTypeMap*>(binaryMap);
  kyCollisionModelLocal* model = Soup({{kyVec3(0, 0, 0), kyVec3(64, 0, 0), kyVec3(64, 64, 0)},
                                       {kyVec3(100, 0, 0), kyVec3(164, 0, 0), kyVec3(164, 64, 0)},
                                       {kyVec3(200, 0, 0), kyVec3(264, 0, 0), kyVec3(264, 64, 0)}});
  const kyMaterial* materials[3] = {&withDecl, &withBinary, &plain};
  for (int p = 0; p < 3; p++) {
    // The materials are put in after the model is built, relying on polygon numbers following the
    // order in which the triangles were added.
    model->polygons[p].material = CM_MaterialNumber(materials[p]);
    // These two factors scale x into s and y into t, giving s = x / 128 and t = y / 256. The
    // factors differ so that swapped axes would be noticed.
    model->polygons[p].texMatrix[0] = 1.0f / 128.0f;
    model->polygons[p].texMatrix[3] = 1.0f / 256.0f;
  }
  // The smallest x tells the triangles apart whatever corner the winding starts at: 0 for the
  // declared map, 100 for the binary one, 200 for the plain material.
  const auto firstX = [](const DrawnWorld::polygon_t& p) {
    float x = 1e9f;
    for (const kyVec5& v : p.points) x = std::min(x, v.x);
    return x;
  };

  Set("cm_drawSTMUsage", "1");
  Draw(model, kyVec3(0, 0, 100));
  ASSERT_EQ(world.polygons.size(), 2u);
  std::map<float, kyVec4> colours;
  for (const auto& p : world.polygons) colours[firstX(p)] = p.color;
  // A declared map shows green and a binary one blue. The triangle with neither is not drawn,
  // hence two polygons out of three.
  EXPECT_EQ(colours[0.0f], kyVec4(0, 1, 0, 0.5f));
  EXPECT_EQ(colours[100.0f], kyVec4(0, 0, 1, 0.5f));
  EXPECT_EQ(colours.count(200.0f), 0u);

  Set("cm_drawSTMUsage", "0");
  // A setting of 1 yields no polygons, whereas -1 fills the two triangles that have a map, in
  // white and with the lookup coordinates at their corners.
  Set("cm_drawTextureVectors", "1");
  Draw(model, kyVec3(0, 0, 100));
  EXPECT_TRUE(world.polygons.empty());
  Set("cm_drawTextureVectors", "-1");
  Draw(model, kyVec3(0, 0, 100));
  ASSERT_EQ(world.polygons.size(), 2u);
  for (const auto& p : world.polygons) {
    EXPECT_EQ(p.color, kyVec4(1, 1, 1, 1));
    for (const kyVec5& v : p.points) {
      // The lookup's coordinates: x / 128 and y / 256, wrapped into [0, 1].
      const float s = v.x / 128.0f, t = v.y / 256.0f;
      // At x = 164, s is 1.28125 and wraps to 0.28125; at x = 100 it is 0.78125 and stays. The
      // largest y is 64, so t reaches 0.25 at most and needs no wrapping.
      EXPECT_FLOAT_EQ(v.s, s > 1.0f ? s - std::floor(s) : s) << v.x;
      EXPECT_FLOAT_EQ(v.t, t) << v.y;
    }
  }
}

TEST_F(CollisionDebug, ColourAndMaskAreParsedOnlyAfterTheirVariablesChange) {
  kyCollisionModelLocal* terrain = Terrain();
  Set("cm_drawFilled", "1");
  Set("cm_drawColor", "0 0 1 1");
  Set("cm_drawMask", "playerclip");
  // This first draw matters: it parses the blue colour and the playerclip mask, and the next draw
  // is expected to go on using them.
  Draw(terrain, kyVec3(0, 0, 100));
  ASSERT_EQ(world.polygons.size(), 1u);
  EXPECT_EQ(world.polygons[0].color, kyVec4(0, 0, 1, 1));

  // Values written without the change being marked are not read.
  cm_drawColor.SetString("0 1 0 1");
  // With the mark cleared the new text goes unnoticed, so the strip is still the one polygon drawn
  // and it is still blue.
  cm_drawColor.ClearModified();
  cm_drawMask.SetString("solid");
  cm_drawMask.ClearModified();
  Draw(terrain, kyVec3(0, 0, 100));
  ASSERT_EQ(world.polygons.size(), 1u);
  EXPECT_EQ(world.polygons[0].color, kyVec4(0, 0, 1, 1));

  // The strings stay as they were and just the marks change. The next draw then picks up green and
  // "solid", which lets through everything but the strip.
  cm_drawColor.SetModified();
  cm_drawMask.SetModified();
  Draw(terrain, kyVec3(0, 0, 100));
  EXPECT_EQ(world.polygons.size(), static_cast<size_t>(terrain->numPolygons - 1));
  EXPECT_EQ(world.polygons[0].color, kyVec4(0, 1, 0, 1));
}

TEST_F(CollisionDebug, DrawMaskCompletesWithTheContentsNames) {
  kyCVar* mask = cvarSystemLocal.Find("cm_drawMask");
  ASSERT_NE(mask, nullptr);
  EXPECT_STREQ(mask->GetDescription(), "collision mask");
  const char** values = mask->GetValueList();
  ASSERT_NE(values, nullptr);
  // Both lists end in a null pointer, and the end of one must be the end of the other. The bound
  // of 20 merely stops the loop if no terminator turns up.
  for (int i = 0; i < 20; i++) {
    const char* name = kyCollisionModelManagerLocal::ContentsNames()[i];
    if (!name) {
      EXPECT_EQ(values[i], nullptr);
      break;
    }
    EXPECT_STREQ(values[i], name);
  }
  // Static because a lambda without captures, as needed for a plain function pointer, cannot reach
  // locals. It is cleared at once so that a repeated run in the same process starts empty.
  static std::vector<std::string> offered;
  offered.clear();
  // The half-typed "sol" does not narrow the offer: all 19 names come back, each preceded by the
  // variable's name so that it forms a whole command line.
  kyCmdArgs args("cm_drawMask sol", false);
  mask->GetValueCompleter()(args, [](const char* text) { offered.push_back(text); });
  ASSERT_EQ(offered.size(), 19u);
  EXPECT_EQ(offered[0], "cm_drawMask none");
  EXPECT_EQ(offered[1], "cm_drawMask solid");
  EXPECT_EQ(offered[18], "cm_drawMask flyerhive");
  // The variables of the table with their defaults and descriptions.
  struct Case {
    const char* name;
    const char* value;
    const char* description;
  } cases[] = {
      {"cm_drawColor", "1 0 0 .5", "color used to draw the collision models"},
      {"cm_drawFilledMaxArea", "0", "draw filled polygons below min area"},
      {"cm_drawInternal", "1", "draw internal edges green"},
      {"cm_drawIndexScale", "0.02", "scale of primitive indices"},
      {"cm_drawSTMUsage", "0", "draw filled polygons for triangles using surface types maps"},
      {"cm_debugSetParms", "1", "debug set parameters"},
      {"cm_testTimes", "1000", ""},
      {"cm_testBox", "-16 -16 0 16 16 64", ""},
      {"cm_testLength", "1024", ""},
      {"cm_testAngle", "60", ""},
  };
  // Finding the defaults here depends on earlier tests in the process having put their changes
  // back, which TearDown does.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kyCVar* v = cvarSystemLocal.Find(c.name);
    ASSERT_NE(v, nullptr);
    EXPECT_STREQ(v->GetString(), c.value);
    EXPECT_STREQ(v->GetDescription(), c.description);
  }
}

// The printed lines of one self-test call: the label, the time and the running statistics.
struct TestLine {
  std::string label, what;
  int time, min, max;
  double average;
};
std::vector<TestLine> TestLines(const std::string& printed) {
  // The label must be exactly four characters, so a shorter one has to be padded, as in " 25K".
  // The expression is static to be compiled just once.
  static const std::regex line(
      R"((.{4}) (translations|rotation): +(-?\d+) milliseconds, \(min = (-?\d+), max = (-?\d+), av = (-?\d+\.\d)\)\n)");
  std::vector<TestLine> out;
  std::string rest = printed;
  std::smatch m;
  while (std::regex_search(rest, m, line)) {
    // A match further on would mean unexpected text before the line, which the search alone would
    // skip silently.
    EXPECT_EQ(m.position(0), 0) << rest;
    out.push_back({m[1], m[2], std::stoi(m[3]), std::stoi(m[4]), std::stoi(m[5]), std::stod(m[6])});
    // The match refers into rest, so its fields are copied to out before rest is overwritten with
    // what follows the match.
    rest = m.suffix();
  }
  EXPECT_EQ(rest, "");
  return out;
}

TEST_F(CollisionDebug, SelfTestTimesTranslationsAndRotationsOfTheTestBox) {
  // The returned pointer is not needed, as the self-test finds the model through the manager.
  Soup({{kyVec3(-500, -500, 0), kyVec3(500, -500, 0), kyVec3(500, 500, 0), kyVec3(-500, 500, 0)}});
  kyTestEnv::common.Clear();
  manager.DebugOutput(vec3_zero, mat3_identity);
  EXPECT_EQ(kyTestEnv::common.printed, "");

  Set("cm_testCollision", "1");
  Set("cm_testWalk", "0");
  Set("cm_testTimes", "1000");
  manager.DebugOutput(vec3_zero, mat3_identity);
  std::vector<TestLine> first = TestLines(kyTestEnv::common.printed);
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[0].label, "1000");
  EXPECT_EQ(first[0].what, "translations");
  EXPECT_EQ(first[1].what, "rotation");
  // After a single run the minimum, the maximum and the average must all equal that run's time.
  // The time itself depends on the machine, so it is merely required not to be negative.
  for (const TestLine& l : first) {
    EXPECT_GE(l.time, 0);
    EXPECT_EQ(l.min, l.time);
    EXPECT_EQ(l.max, l.time);
    EXPECT_DOUBLE_EQ(l.average, l.time);
  }

  // The statistics run on from call to call.
  kyTestEnv::common.Clear();
  manager.DebugOutput(vec3_zero, mat3_identity);
  std::vector<TestLine> second = TestLines(kyTestEnv::common.printed);
  ASSERT_EQ(second.size(), 2u);
  for (int k = 0; k < 2; k++) {
    EXPECT_EQ(second[k].min, std::min(first[k].time, second[k].time));
    EXPECT_EQ(second[k].max, std::max(first[k].time, second[k].time));
    // One printed decimal can be off by 0.05, and the extra 0.001 allows for floating-point error.
    // Times of 3 and 4 should print as 3.5.
    EXPECT_NEAR(second[k].average, (first[k].time + second[k].time) / 2.0, 0.051);
  }

  // A reset starts them again and clears itself; many runs are counted in thousands.
  Set("cm_testReset", "1");
  Set("cm_testTimes", "25000");
  // With rotations off one line remains, and after the reset its minimum and maximum must again
  // equal its own time, whatever the two earlier calls took.
  Set("cm_testRotation", "0");
  kyTestEnv::common.Clear();
  manager.DebugOutput(vec3_zero, mat3_identity);
  std::vector<TestLine> reset = TestLines(kyTestEnv::common.printed);
  ASSERT_EQ(reset.size(), 1u);
  EXPECT_EQ(reset[0].label, " 25K");
  EXPECT_EQ(reset[0].min, reset[0].time);
  EXPECT_EQ(reset[0].max, reset[0].time);
  EXPECT_STREQ(cvarSystemLocal.GetCVarString("cm_testReset"), "0");

  // Walking takes the view origin and writes it back.
  Set("cm_testWalk", "1");
  Set("cm_testTimes", "10");
  manager.DebugOutput(kyVec3(1.5f, -2.25f, 300.0f), mat3_identity);
  // The origin is stored as text with two decimals. The uneven, partly negative coordinates show
  // that order and sign are kept.
  EXPECT_STREQ(cvarSystemLocal.GetCVarString("cm_testOrigin"), "1.50 -2.25 300.00");
}

TEST_F(CollisionDebug, SelfTestOfAModelOutsideTheListWarnsAndRunsNothing) {
  Soup({{kyVec3(0, 0, 0), kyVec3(64, 0, 0), kyVec3(64, 64, 0)}});
  Soup({{kyVec3(0, 0, 10), kyVec3(64, 0, 10), kyVec3(64, 64, 10)}});
  Set("cm_testCollision", "1");
  // With models 0 and 1 loaded, 2 is the first number past the end and -1 the last one before the
  // start; 99 is far outside.
  for (const char* number : {"99", "2", "-1"}) {
    SCOPED_TRACE(number);
    Set("cm_testModel", number);
    kyTestEnv::common.Clear();
    manager.DebugOutput(vec3_zero, mat3_identity);
    EXPECT_EQ(kyTestEnv::common.printed.find("milliseconds"), std::string::npos);
    EXPECT_EQ(kyTestEnv::common.TakeWarnings(), std::string("cm_testModel ") + number +
                                                     " names no collision model (2 models): the collision test is "
                                                     "skipped\n");
  }
  // The highest valid number must run both tests without a warning, which shows that the limit is
  // not one too strict.
  Set("cm_testModel", "1");
  Set("cm_testTimes", "5");
  kyTestEnv::common.Clear();
  manager.DebugOutput(vec3_zero, mat3_identity);
  EXPECT_EQ(TestLines(kyTestEnv::common.printed).size(), 2u);
  EXPECT_EQ(kyTestEnv::common.TakeWarnings(), "");
}

// A file system whose files cannot be written.
struct ReadOnlyFiles : kyMemoryFileSystem {
  // A null return stands for a failed open, and the statistics writer has to cope with it.
  kyFile* OpenFileWrite(const char*, const char*) override { return nullptr; }
};

// Covers the contents of the file, the handling of converted model names and the warning when the
// file cannot be opened.
TEST_F(CollisionDebug, StatisticsListEveryModelsPolygonDensity) {
  kyMemoryFileSystem files;
  kyFileSystem* savedFiles = fileSystem;
  fileSystem = &files;
  // A cube of side 10 in twelve triangles, and a flat square.
  std::vector<std::vector<kyVec3>> faces, triangles;
  CollisionAddBox(faces, kyVec3(0, 0, 0), kyVec3(10, 10, 10));
  for (const auto& f : faces) {
    // Each four-cornered face is split along the diagonal from corner 0 to corner 2, so six faces
    // give the 12 triangles in the Count column.
    triangles.push_back({f[0], f[1], f[2]});
    triangles.push_back({f[0], f[2], f[3]});
  }
  kyCollisionModelLocal* cube = Soup(triangles);
  cube->name = "models/cube";
  kyCollisionModelLocal* flat = Soup({{kyVec3(0, 0, 5), kyVec3(20, 0, 5), kyVec3(20, 20, 5), kyVec3(0, 20, 5)}});
  flat->name = "models/flat";
  // The Memory column is compared with usedMemory, so the figure is worked out before the file is
  // written.
  cube->ComputeUsedMemory();
  flat->ComputeUsedMemory();
  // A distinctive count reveals any reference that the writing takes on the model and does not
  // give back.
  cube->refCount = 3;
  // One converted name the manager already holds and one it does not. Writing the statistics works
  // through the list and leaves it empty.
  manager.ConvertedModelNames().Append("models/cube");
  manager.ConvertedModelNames().Append("models/missing.lwo");

  manager.WriteCollisionStats();
  const std::string* written = files.Find("collisionstats.txt");
  ASSERT_NE(written, nullptr);
  EXPECT_EQ(files.writeBases["collisionstats.txt"], "fs_savepath");
  // The flat square has no height, so its volume is 0 and its density prints as inf. The cube's
  // volume is 10 * 10 * 10 = 1000.
  EXPECT_EQ(*written, "Collision Model Name,Density,Count,Volume,Memory\n"
                      "models/cube,1.200000,12,1000.000000," + std::to_string(cube->usedMemory) + "\n"
                      "models/flat,inf,1,0.000000," + std::to_string(flat->usedMemory) + "\n");
  EXPECT_EQ(cube->refCount, 3);
  EXPECT_EQ(manager.ConvertedModelNames().Num(), 0);
  // the model manager tries to load a converted name it does not hold
  EXPECT_EQ(kyTestEnv::common.TakeWarnings(), "Couldn't load model: 'models/missing.lwo'\n");

  ReadOnlyFiles readOnly;
  fileSystem = &readOnly;
  manager.WriteCollisionStats();
  EXPECT_EQ(kyTestEnv::common.TakeWarnings(), "Could not open 'collisionstats.txt'\n");
  // Both file systems are locals of this test, so the global pointer must be put back before they
  // go out of scope.
  fileSystem = savedFiles;
}

}  // namespace
