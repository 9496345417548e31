// Performance queries through the console, their sample rings, and their graphs drawn at the end
// of the debug-tool pass on the EGL test context, read back by their pixels.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "renderer/backend/PerformanceQuery.h"
#include "renderer/backend/BackEnd.h"
#include "renderer/backend/DrawPrimitives.h"
#include "renderer/backend/FrameBuffer.h"
#include "renderer/backend/GLState.h"
#include "tests/renderer/backend/ViewDrawTestEnv.h"
#include "tests/support/TestPng.h"

namespace {

using Rgb = std::array<int, 3>;

int clockMsec = 0;
int TestClock() { return clockMsec; }

bool Near(const Rgb& a, const Rgb& b, int tolerance) {
  for (int i = 0; i < 3; i++) {
    if (std::abs(a[i] - b[i]) > tolerance) return false;
  }
  return true;
}

// A pixel of a 512-pixel square picture, and whether it is the curve's green.
Rgb PixelOf(const std::vector<unsigned char>& rgba, int x, int y) {
  const unsigned char* p = &rgba[(static_cast<size_t>(y) * 512 + x) * 4];
  return Rgb{p[0], p[1], p[2]};
}
bool GreenAt(const std::vector<unsigned char>& rgba, int x, int y) {
  const Rgb p = PixelOf(rgba, x, y);
  return p[1] > p[0] + 40 && p[1] > p[2] + 40;
}

// A platform counter that always reads 20 (percent, for the cpu rows): this platform has none.
class TwentyPercent : public zuPerformanceQueryLocal {
public:
  bool Update() override {
    AddSample(20.0f);
    return true;
  }
};
zuPerformanceQuery* MakeTwentyPercent(int counterId) { return counterId == 0 ? new TwentyPercent : nullptr; }

// The frame as a picture in the test output, top row first, for a look at what was drawn.
void WritePng(const char* name, int w, int h) {
  std::vector<unsigned char> rgba(static_cast<size_t>(w) * h * 4);
  glActiveTable.glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  kyWriteTestPng(name, rgba, w, h);
}

class PerformanceQueries : public ViewDrawTest {
protected:
  void SetUp() override {
    ViewDrawTest::SetUp();
    view.viewEntitys = &view.worldEntity;
    R_SetPerformanceClock(TestClock);
    clockMsec = 0;
    R_ClearPerformanceQueries();
    Printed();
  }
  void TearDown() override {
    R_ClearPerformanceQueries();
    R_SetPlatformQueryFactory(nullptr);
    R_SetPerformanceClock(nullptr);
    ViewDrawTest::TearDown();
  }
  std::vector<std::string> Lines() {
    std::vector<std::string> lines;
    std::istringstream in(Printed());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // The graphs drawn through a view four times the size of a 512-pixel frame buffer, placed
  // `viewY` pixels up: at -500 the fifth graph's cell covers the buffer above row 12 and the first
  // graph's top is below it; the square the pass needs lies past both. (A line along a cell's
  // bottom edge falls in the pixel row below it: the bottom row of graphs would lose it at the
  // view's edge.)
  std::vector<unsigned char> CellPicture(int viewY, const char* png) {
    zuFrameBuffer* buffer = frameBufferManager.RequestFrameBuffer(
        "_graphPicture", frameBufferParms_t{512, 512, FBF_RGBA8, FBF_DEPTH24, FBF_STENCIL8, 0, false, false, TR_CLAMP});
    EXPECT_NE(buffer, nullptr);
    if (!buffer) return {};
    buffer->Bind();
    renderSystemBackend.ResetRenderCrop(2048, 2048);
    view.viewport = kyScreenRect{0, static_cast<int16_t>(viewY), 2047, static_cast<int16_t>(viewY + 2047), 0.0f, 1.0f};
    view.scissor = kyScreenRect{0, 0, 2047, 2047, 0.0f, 1.0f};
    Square red(0.0f, Material("red"), &view.worldEntity);
    Draw({&red});
    std::vector<unsigned char> rgba(512 * 512 * 4);
    glActiveTable.glReadPixels(0, 0, 512, 512, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    kyWriteTestPng(png, rgba, 512, 512);
    frameBufferManager.BindDefault();
    frameBufferManager.ReleaseFrameBuffer(buffer);
    return rgba;
  }
  // One sample of every active query: the clock moves past the next sampling time first.
  void Sample() {
    clockMsec += 1001;
    R_DrawPerformanceQueries();
  }
};

TEST_F(PerformanceQueries, TheConsoleAddsEngineCountersAndRefusesPlatformOnes) {
  env.Run("addPerformanceQuery");
  EXPECT_EQ(Printed(), "Usage: AddPerformanceQuery query_name\n");
  env.Run("addPerformanceQuery gpu_fps");
  EXPECT_EQ(Printed(), "Requested performance query 'gpu_fps' not supported on this platform\n");
  EXPECT_EQ(R_NumPerformanceQueries(), 0);
  env.Run("gpuPerformanceQueries");
  const std::vector<std::string> gpu = Lines();
  ASSERT_EQ(gpu.size(), 8u);
  const char* names[] = {"Cpu_Total", "Gpu_VS", "Gpu_PS", "Gpu_Rop", "Gpu_Idle", "Gpu_driverwait", "Gpu_VID", "Gpu_AGP"};
  for (int i = 0; i < 8; i++) {
    EXPECT_EQ(gpu[i], std::string("Requested performance query '") + names[i] + "' not supported on this platform");
  }
  env.Run("addPerformanceQuery no_such_counter");
  EXPECT_EQ(Printed(), "Unknown performance query 'no_such_counter'\n");
  EXPECT_EQ(R_NumPerformanceQueries(), 0);

  env.Run("addPerformanceQuery C_SURFACES");
  env.Run("addPerformanceQuery c_surfaces");
  ASSERT_EQ(R_NumPerformanceQueries(), 2) << "each addition is a graph of its own";
  EXPECT_STREQ(R_PerformanceQueryInfo(0)->name, "c_surfaces");
  EXPECT_NE(R_PerformanceQuery(0), R_PerformanceQuery(1));
  env.Run("popPerformanceQuery");
  EXPECT_EQ(R_NumPerformanceQueries(), 1);
  env.Run("clearPerformanceQueries");
  EXPECT_EQ(R_NumPerformanceQueries(), 0);
  env.Run("popPerformanceQuery");
  EXPECT_EQ(R_NumPerformanceQueries(), 0);
  EXPECT_EQ(Printed(), "");
}

TEST_F(PerformanceQueries, TheListingPrintsTheTwentyQueryTypesThenTheSixtyFourCounters) {
  env.Run("listPerformanceQueries");
  const std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), 84u);
  char first[128];
  snprintf(first, sizeof(first), "%32.32s: %s", "Cpu_0", "Percentage of cpu 0 time that is used");
  EXPECT_EQ(lines[0], first);
  snprintf(first, sizeof(first), "%32.32s: %s", "os", "Select from a list provided by the operating system");
  EXPECT_EQ(lines[19], first);
  snprintf(first, sizeof(first), "%32.32s: ", "c_surfaces");
  EXPECT_EQ(lines[20], first);
  snprintf(first, sizeof(first), "%32.32s: ", "c_numResolveOriginCalls");
  EXPECT_EQ(lines[83], first);
}

TEST_F(PerformanceQueries, TheRingKeepsTheNewestTwentyFiveSamplesAndTheRangeHoldsZero) {
  env.Run("addPerformanceQuery c_drawElements");
  const zuPerformanceQuery* q = R_PerformanceQuery(0);
  for (int i = 1; i <= 30; i++) {
    rbDrawCounters.drawElements = i;
    Sample();
    // A second draw within the second takes no sample.
    rbDrawCounters.drawElements = 1000;
    R_DrawPerformanceQueries();
  }
  EXPECT_EQ(q->GetNumSamples(), 25);
  EXPECT_EQ(q->GetSample(0), 30.0f);
  EXPECT_EQ(q->GetSample(24), 6.0f);
  EXPECT_EQ(q->GetMinValue(), 0.0f);
  EXPECT_EQ(q->GetMaxValue(), 30.0f);
  rbDrawCounters = backEndDrawCounters_t{};
}

TEST_F(PerformanceQueries, GraphsFillQuarterCellsRowByRowOverTheView) {
  // Thirteen graphs: rows 0 to 2 full and the first cell of row 3, the top row of the view.
  for (int i = 0; i < 13; i++) env.Run("addPerformanceQuery c_vboIndexes");
  // The pass runs for views with surfaces: a red square in the middle of the view.
  Square red(0.0f, Material("red"), &view.worldEntity);
  Draw({&red});
  WritePng("performance-graphs.png", 64, 64);
  // Background (0, 0, 0, 0.4) over the grey view, away from the curve and the labels.
  const Rgb overGrey = {77, 77, 77};
  EXPECT_TRUE(Near(Pixel(8, 40), overGrey, 2)) << Pixel(8, 40)[0];
  EXPECT_TRUE(Near(Pixel(8, 56), overGrey, 2)) << "the 13th graph, row 3";
  EXPECT_EQ(Pixel(24, 56), (Rgb{128, 128, 128})) << "no 14th graph";
  // The border (0, 0, 0, 0.5) closes each cell over its flat curve.
  EXPECT_LT(Pixel(8, 31)[0], 45) << "the borders of rows 1 and 2";
}

TEST_F(PerformanceQueries, TheCurveRunsFromTheOldestSampleToTheNewestAtTheRightEdge) {
  env.Run("addPerformanceQuery time_backend");
  // Thirteen samples of 0 to 24 in a ring of 25: the line from the middle bottom of the cell to
  // its top right corner.
  for (int i = 0; i < 13; i++) {
    rbTiming.msec = 2 * i;
    Sample();
  }
  rbTiming = backEndTiming_t{};
  Square red(0.0f, Material("red"), &view.worldEntity);
  Draw({&red});
  WritePng("performance-curve.png", 64, 64);
  const Rgb overGrey = {77, 77, 77};
  EXPECT_TRUE(Near(Pixel(4, 10), overGrey, 2)) << "left of the curve's start";
  EXPECT_TRUE(Near(Pixel(14, 5), overGrey, 2)) << "below the curve";
  int onCurve = 0;
  for (int d = -1; d <= 1; d++) {
    const Rgb p = Pixel(12 + d, 8);
    // The curve (0, 1, 0, 0.8) over the darkened grey.
    onCurve += p[1] > 180 && p[0] < 40;
  }
  EXPECT_GT(onCurve, 0) << Pixel(12, 8)[1];
  const zuPerformanceQuery* q = R_PerformanceQuery(0);
  EXPECT_EQ(q->GetNumSamples(), 13) << "a draw within the second takes no sample";
}

// The white strokes of the vector text in rows [y0, y1) and columns [x0, 512) of a 512-pixel
// picture, split into the groups of pixels that touch (8 ways): one for each glyph drawn without
// lifting the pen, so "0.0" is a ring, a dot and a ring, left to right.
std::vector<int> StrokeGroups(const std::vector<unsigned char>& rgba, int x0, int y0, int y1) {
  const auto white = [&](int x, int y) {
    const unsigned char* p = &rgba[(static_cast<size_t>(y) * 512 + x) * 4];
    return p[0] > 200 && p[1] > 200 && p[2] > 200;
  };
  std::vector<int> seen(512 * 512, 0);
  std::vector<std::pair<int, int>> groups;  // (leftmost column, size)
  for (int x = x0; x < 512; x++) {
    for (int y = y0; y < y1; y++) {
      if (!white(x, y) || seen[y * 512 + x]) continue;
      int size = 0;
      std::vector<std::pair<int, int>> stack = {{x, y}};
      seen[y * 512 + x] = 1;
      while (!stack.empty()) {
        const auto [px, py] = stack.back();
        stack.pop_back();
        size++;
        for (int dy = -1; dy <= 1; dy++) {
          for (int dx = -1; dx <= 1; dx++) {
            const int nx = px + dx, ny = py + dy;
            if (nx < x0 || nx >= 512 || ny < y0 || ny >= y1 || seen[ny * 512 + nx] || !white(nx, ny)) continue;
            seen[ny * 512 + nx] = 1;
            stack.push_back({nx, ny});
          }
        }
      }
      groups.push_back({x, size});
    }
  }
  std::vector<int> sizes;
  for (const auto& g : groups) sizes.push_back(g.second);
  return sizes;
}

TEST_F(PerformanceQueries, ACounterThatNeverMovedDrawsAFlatLineAlongTheBottomLabelledZero) {
  // No counter of the engine keeps this one: it reads 0 in every sample. Five graphs of it: the
  // fifth, the first of row 1, is looked at.
  for (int i = 0; i < 5; i++) env.Run("addPerformanceQuery c_shaders");
  for (int i = 0; i < 25; i++) Sample();
  ASSERT_EQ(R_PerformanceQuery(0)->GetMaxValue(), 0.0f);
  const std::vector<unsigned char> rgba = CellPicture(-500, "performance-flat.png");
  ASSERT_FALSE(rgba.empty());
  const auto pixel = [&](int x, int y) {
    const unsigned char* p = &rgba[(static_cast<size_t>(y) * 512 + x) * 4];
    return Rgb{p[0], p[1], p[2]};
  };
  const auto green = [&](int x, int y) {
    const Rgb p = pixel(x, y);
    return p[1] > p[0] + 40 && p[1] > p[2] + 40;
  };

  // The curve: green along the cell's bottom edge from side to side, and nowhere above it.
  int bottom = 0, above = 0;
  for (int x = 1; x < 511; x++) {
    bottom += green(x, 11) || green(x, 12);
    for (int y = 15; y < 512; y++) above += green(x, y);
  }
  EXPECT_GT(bottom, 500) << "of 510 columns";
  EXPECT_EQ(above, 0);
  EXPECT_TRUE(Near(pixel(300, 200), (Rgb{77, 77, 77}), 2)) << "the background over the grey";
  EXPECT_TRUE(Near(pixel(300, 5), (Rgb{77, 77, 77}), 2)) << "the first graph's cell below";

  // "0.0" three times at the right: the lowest value at the bottom, the newest just above it and the
  // highest at the top, each a ring, a dot and a ring.
  struct Label {
    const char* what;
    int y0, y1;
  };
  for (const Label& label : {Label{"lowest", 32, 70}, Label{"newest", 70, 108}, Label{"highest", 462, 507}}) {
    const std::vector<int> groups = StrokeGroups(rgba, 380, label.y0, label.y1);
    ASSERT_EQ(groups.size(), 3u) << label.what;
    EXPECT_LT(groups[1] * 3, groups[0]) << label.what << ": the dot is small beside the digit";
    EXPECT_LT(groups[1] * 3, groups[2]) << label.what;
  }
}

TEST_F(PerformanceQueries, APercentageGraphsTopIsAHundredEvenWhenItsSamplesStayLower) {
  R_SetPlatformQueryFactory(MakeTwentyPercent);
  for (int i = 0; i < 4; i++) env.Run("addPerformanceQuery c_shaders");
  env.Run("addPerformanceQuery cpu_0");
  ASSERT_EQ(R_NumPerformanceQueries(), 5);
  for (int i = 0; i < 25; i++) Sample();
  ASSERT_EQ(R_PerformanceQuery(4)->GetMaxValue(), 20.0f);
  const std::vector<unsigned char> rgba = CellPicture(-500, "performance-percent.png");
  ASSERT_FALSE(rgba.empty());
  // The fifth cell's 512 rows start at row 12: 20 of a top of 100 puts the curve near row 114, where
  // a top of 20 would have drawn it along the cell's top edge, out of the picture.
  int near = 0, elsewhere = 0;
  for (int x = 1; x < 511; x++) {
    for (int y = 15; y < 512; y++) {
      if (!GreenAt(rgba, x, y)) continue;
      if (std::abs(y - 114) <= 4) {
        near++;
      } else {
        elsewhere++;
      }
    }
  }
  EXPECT_GT(near, 450) << "of 510 columns; the newest value's label covers the curve's right end";
  EXPECT_EQ(elsewhere, 0);
}

// Where each graph's cell is placed: the translation of the model-view matrix before it is drawn.
std::vector<kyVec3> cellOrigins;
void (*realTranslate)(GLfloat, GLfloat, GLfloat) = nullptr;
void RecordTranslate(GLfloat x, GLfloat y, GLfloat z) {
  cellOrigins.emplace_back(x, y, z);
  realTranslate(x, y, z);
}

TEST_F(PerformanceQueries, TheSeventeenthGraphLiesInRowFourAboveTheViewsTop) {
  for (int i = 0; i < 17; i++) env.Run("addPerformanceQuery c_shaders");
  const glTable_t saved = glActiveTable;
  realTranslate = saved.glTranslatef;
  glActiveTable.glTranslatef = RecordTranslate;
  cellOrigins.clear();
  R_DrawPerformanceQueries();
  glActiveTable = saved;
  // Quarter-screen cells from the bottom-left corner, four a row, upwards: the 17th starts row 4 at
  // the top edge of the view, where nothing of it can be seen.
  ASSERT_EQ(cellOrigins.size(), 17u);
  EXPECT_EQ(cellOrigins[3], kyVec3(0.5f, -1.0f, 0.0f)) << "the end of row 0";
  EXPECT_EQ(cellOrigins[12], kyVec3(-1.0f, 0.5f, 0.0f)) << "row 3, the view's top row";
  EXPECT_EQ(cellOrigins[16], kyVec3(-1.0f, 1.0f, 0.0f)) << "row 4";
}

}  // namespace
