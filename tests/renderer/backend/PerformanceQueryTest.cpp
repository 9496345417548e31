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
    R_SetPerformanceClock(nullptr);
    ViewDrawTest::TearDown();
  }
  std::vector<std::string> Lines() {
    std::vector<std::string> lines;
    std::istringstream in(Printed());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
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

}  // namespace
