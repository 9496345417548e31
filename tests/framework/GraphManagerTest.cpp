// On-screen graphs: graphs by name, series rings of samples and what a graph draws.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corelib/math/Vector.h"
#include "corelib/Lib.h"
#include "framework/console/GraphManagerLocal.h"
#include "renderer/DeviceContext.h"
#include "renderer/RenderSystem.h"
#include "renderer/gui/FontManagerLocal.h"
#include "tests/support/FontFiles.h"
#include "tests/support/TestRenderSystem.h"

namespace {

const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};

// The graphs draw through the 2D context, whose recorded commands are logged as text lines; their
// font "dinpro" is DejaVu Sans here.
class GraphTest : public ::testing::Test {
protected:
  // The order matters: the font manager needs the font files in place, and the graphs need the
  // font manager. savedFiles is set before the first assertion because TearDown also runs after a
  // failed SetUp and puts it back.
  void SetUp() override {
    savedFiles = kyLib::fileSystem;
    ASSERT_TRUE(files.AddDejaVuSans());
    files.AddFont("dinpro", "file fonts/DejaVuSans.ttf\n");
    kyLib::fileSystem = &files;
    ASSERT_TRUE(fontManagerLocal.Init());
    R_SetDrawLog(&drawn);
    // As on a client, where the renderer runs and the graphs ask for their font.
    kyTestRenderSystem client;
    // client is a local, so the global pointer must be restored before SetUp returns. The tests
    // themselves therefore run with the previous render system.
    kyRenderSystem* const saved = renderSystem;
    renderSystem = &client;
    graphs.Init();
    renderSystem = saved;
  }
  // Some tests have already shut the graphs down, so Shutdown must bear a second call.
  void TearDown() override {
    graphs.Shutdown();
    R_SetDrawLog(nullptr);
    fontManagerLocal.Shutdown();
    kyLib::fileSystem = savedFiles;
  }
  kyFontFileSystem files;
  kyFileSystem* savedFiles = nullptr;
  // Starts a fresh record of what is drawn.
  void Begin() {
    // Clearing comes first, so the "begin" line logged by the next call opens the new record.
    drawn.clear();
    deviceContext->BeginEmitFullScreen();
  }
  const std::vector<std::string>& Drawn() const { return drawn; }
  std::vector<std::string> drawn;
  zuGraphManagerLocal graphs;
};

TEST_F(GraphTest, GraphsAreFoundByExactNameAndFreedInPlace) {
  zuGraph* a = graphs.CreateGraph("fps");
  zuGraph* b = graphs.CreateGraph("net");
  zuGraph* c = graphs.CreateGraph("snd");
  EXPECT_EQ(graphs.CreateGraph("fps"), a) << "an existing name answers its graph";
  EXPECT_EQ(graphs.FindGraph("net"), b);
  EXPECT_EQ(graphs.FindGraph("NET"), nullptr) << "names are case-sensitive";
  graphs.FreeGraph("fps");
  graphs.FreeGraph("nothing");
  // Three graphs less "fps" makes two; freeing an unknown name changes nothing.
  EXPECT_EQ(graphs.NumGraphs(), 2);
  EXPECT_EQ(graphs.FindGraph("fps"), nullptr);
  // The pointer taken before the removal must still match: the list closes its gap, but the graphs
  // keep their addresses.
  EXPECT_EQ(graphs.FindGraph("net"), b) << "later graphs move up and stay reachable";
  EXPECT_EQ(graphs.FindGraph("snd"), c);
  graphs.Shutdown();
  EXPECT_EQ(graphs.FindGraph("net"), nullptr);
  EXPECT_EQ(graphs.FontHandle(), -1);
}

// The character at index i is multiplied by 119 + i and the products are summed, so order matters:
// "ab" gives 119 * 97 + 120 * 98 = 23303, while "ba" would give 23302.
TEST(GraphNames, HashWeighsEachCharacterByItsPosition) {
  EXPECT_EQ(Graph_NameHash(""), 0);
  EXPECT_EQ(Graph_NameHash("a"), 119 * 'a');
  EXPECT_EQ(Graph_NameHash("ab"), 119 * 'a' + 120 * 'b');
  EXPECT_EQ(Graph_NameHash("\xff"), -119) << "characters count as signed";
}

TEST_F(GraphTest, SamplesFillARingStartingAtPositionOne) {
  zuGraph* g = graphs.CreateGraph("g");
  g->AddSample("s", 5.0, 0.0, 10.0, red);
  ASSERT_EQ(g->NumSeries(), 1);
  const zuGraph::series_t& s = g->Series(0);
  EXPECT_EQ(s.samples.Num(), 800);
  // The position advances before the value is stored, so slot 0 is filled last, after the wrap.
  EXPECT_EQ(s.writePosition, 1);
  EXPECT_EQ(s.samples[1], 5.0);
  // The loop stores -2 up to 796. With the first sample that makes 800 steps from position 0,
  // which lead back to 0.
  for (int i = 0; i < 799; i++) {
    g->AddSample("s", -2.0 + i, 0.0, 10.0, red);
  }
  EXPECT_EQ(s.writePosition, 0) << "800 samples wrap the ring once";
  // The extremes follow the sampled values, not the range 0 to 10 passed along with them.
  EXPECT_EQ(s.minimum, -2.0);
  EXPECT_EQ(s.maximum, 796.0);
  g->SetNumSamples(100);
  EXPECT_EQ(s.samples.Num(), 100);
  // Slot 1 held 5.0 from the first sample, so the 0 shows that resizing clears the ring.
  EXPECT_EQ(s.samples[1], 0.0);
  EXPECT_EQ(s.writePosition, 0);
  EXPECT_EQ(s.minimum, -2.0) << "resizing keeps the extremes";
  // An empty ring has no slot to write to and no length to wrap at, so AddSample must cope with
  // both.
  g->SetNumSamples(0);
  g->AddSample("s", 1000.0, 0.0, 10.0, red);
  EXPECT_EQ(s.maximum, 1000.0) << "without samples the value is not stored but still counts";
}

TEST_F(GraphTest, DrawLaysGraphsOutLeftToRightWithDotsLinesAndLabels) {
  zuGraph* g = graphs.CreateGraph("first");
  // Resizing below wipes this 2.0 from the ring, yet it survives as the minimum in the label
  // "2.000000,4.000000".
  g->AddSample("a", 2.0, 0.0, 4.0, red);
  g->SetNumSamples(4);
  g->AddSample("a", 3.0, 0.0, 4.0, red);
  g->AddSample("a", 4.0, 0.0, 4.0, red);
  // The second graph starts at 10 + 300 + 5 = 315. It has no series, so it draws just its
  // background and name.
  graphs.CreateGraph("second");
  Begin();
  graphs.Draw();
  // Filled rectangles are clipped quads in the white material (null while no materials are
  // loaded); a colour is recorded only when it changes.
  const std::vector<std::string> expected = {
      "begin", "font 16", "fontsize 12", "color 0.247059 0.247059 0.247059 0.847059",
      "clippedmaterial 10 10 300 100 0 0 0 0 (null) 0",
      // positions 0 to 2 are drawn from 0 up; the newest, at 3, waits for the next sample
      "color 1 0 0 1", "clippedmaterial 10 110 1 1 0 0 0 0 (null) 0", "clippedmaterial 85 110 1 1 0 0 0 0 (null) 0",
      "clippedmaterial 160 35 1 1 0 0 0 0 (null) 0", "text 10 10 310 110 164 \"2.000000,4.000000 :a\"",
      "color 1 0 0 0.498039", "clippedmaterial 10 60 300 1 0 0 0 0 (null) 0",
      "clippedmaterial 10 10 300 1 0 0 0 0 (null) 0", "color 1 1 1 1", "text 10 10 310 110 161 \"first\"",
      "color 0.247059 0.247059 0.247059 0.847059", "clippedmaterial 315 10 300 100 0 0 0 0 (null) 0",
      "color 1 1 1 1", "text 315 10 615 110 161 \"second\""};
  // Dots stand 300 / 4 = 75 apart, at x 10, 85 and 160. The value 3 in a range of 0 to 4 rises 75
  // of the 100 units, from 110 to 35; the empty slots stay at 110.
  EXPECT_EQ(Drawn(), expected);
}

TEST_F(GraphTest, ASeriesWithoutARangeEndsItsGraph) {
  zuGraph* g = graphs.CreateGraph("g");
  g->AddSample("a", 1.0, 0.0, 1.0, red);
  // Minimum and maximum are equal, which leaves no span to scale by. Drawing stops at this series,
  // so "c" after it is not reached either.
  g->AddSample("flat", 1.0, 3.0, 3.0, red);
  g->AddSample("c", 1.0, 0.0, 1.0, red);
  Begin();
  g->Draw(0, 0, 100, 100);
  int labels = 0;
  for (const std::string& line : Drawn()) {
    // rfind with position 0 tests for the prefix, and the bool adds 1 for a text line. Graph::Draw
    // called directly writes no graph name, so the count is that of series labels.
    labels += line.rfind("text", 0) == 0;
  }
  EXPECT_EQ(labels, 1) << "only the series before the flat one is drawn";
  graphs.Shutdown();
  Begin();
  graphs.Draw();
  EXPECT_EQ(Drawn(), (std::vector<std::string>{"begin"})) << "nothing is drawn after Shutdown";
}

TEST_F(GraphTest, LabelsOfSeveralSeriesStack12Apart) {
  zuGraph* g = graphs.CreateGraph("g");
  for (const char* name : {"a", "b", "c"}) {
    g->AddSample(name, 1.0, 0.0, 1.0, red);
  }
  Begin();
  g->Draw(0, 50, 100, 100);
  std::vector<std::string> tops;
  for (const std::string& line : Drawn()) {
    if (line.rfind("text", 0) == 0) {
      // Cuts the line before the 164, leaving the rectangle and dropping the label's words.
      tops.push_back(line.substr(0, line.find(" 164")));
    }
  }
  // Top and bottom move together: series i is shifted by 12 * i, so the third starts at 50 + 24 =
  // 74.
  EXPECT_EQ(tops, (std::vector<std::string>{"text 0 50 100 150", "text 0 62 100 162", "text 0 74 100 174"}));
}

}  // namespace
