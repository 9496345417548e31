// Performance queries: live graphs of engine counters added from the console, sampled once a
// second into a short history and drawn at the end of the debug-tool pass.
#pragma once

#include <cstdint>

#include "corelib/containers/List.h"

class kyCmdArgs;

// One counter a query can sample: a platform counter (counterId 0 to 19), which only the system
// layer can read, or an engine counter (counterId 20) that reads the variable at base + offset.
struct perfQueryInfo_t {
  int32_t counterId;
  const char* name;  // matched without regard to case
  const char* description;
  const char* units;   // drawn behind values; null for none
  int32_t displayMax;  // the graph's top is at least this
  const void* base;
  int32_t offset;
  int32_t type;  // 0: int32, 1: float
};

constexpr int PERF_ENGINE_COUNTER = 20;
// The tables, each ended by its end row (counterId 20 with an empty name; a row without a name).
extern const perfQueryInfo_t perfPlatformQueries[];
extern const perfQueryInfo_t perfEngineQueries[];

class zuPerformanceQuery {
public:
  virtual ~zuPerformanceQuery() = default;
  virtual int GetHistorySize() const = 0;
  // Callers set it before the first sample; stored samples stay as they are.
  virtual void SetHistorySize(int size) = 0;
  virtual int GetNumSamples() const = 0;
  // The smallest and largest value ever sampled, from 0: the range always holds 0.
  virtual float GetMinValue() const = 0;
  virtual float GetMaxValue() const = 0;
  // Age 0 is the newest sample, numSamples - 1 the oldest.
  virtual float GetSample(int age) const = 0;
  // Takes one sample; false (nothing stored) when the counter cannot be read.
  virtual bool Update() = 0;
};

// The sample ring of a query.
class zuPerformanceQueryLocal : public zuPerformanceQuery {
public:
  int GetHistorySize() const override { return historySize; }
  void SetHistorySize(int size) override { historySize = size; }
  int GetNumSamples() const override { return samples.Num(); }
  float GetMinValue() const override { return minValue; }
  float GetMaxValue() const override { return maxValue; }
  float GetSample(int age) const override;

protected:
  void AddSample(float v);

  int32_t historySize = 25;
  int32_t nextIndex = 0;
  float minValue = 0.0f;
  float maxValue = 0.0f;
  kyList<float> samples{16};
};

// A query of an engine counter.
class zuPerformanceQueryEngine : public zuPerformanceQueryLocal {
public:
  explicit zuPerformanceQueryEngine(const perfQueryInfo_t* counter) : info(counter) {}
  bool Update() override;

private:
  const perfQueryInfo_t* info;  // the table's
};

// One graph, built for each active query as it is drawn.
struct perfGraph_t {
  bool drawBackground;
  bool drawBorder;
  float backgroundColor[4];
  float curveColor[4];
  float borderColor[4];
  float textColor[4];
  const float* samples;  // oldest first
  float minValue;
  float maxValue;
  int32_t numSamples;
  int32_t historySize;
  const char* name;
  const char* units;
};

// Registers "setLightInfo" and the performance-query commands; once, at the render system's start.
void R_AddRenderToolCommands();
// Samples (at most once a second) and draws every active query; last in the debug-tool pass, on
// the thread that runs the back end.
void R_DrawPerformanceQueries();
// Removes every active query.
void R_ClearPerformanceQueries();
void R_ListPerformanceQueries_f(const kyCmdArgs& args);
// Draws one graph in the unit square of the current model-view matrix.
void RB_DrawPerformanceGraph(const perfGraph_t& graph);
// The active queries, in the order they were added.
int R_NumPerformanceQueries();
const zuPerformanceQuery* R_PerformanceQuery(int index);
const perfQueryInfo_t* R_PerformanceQueryInfo(int index);
// The clock sampling reads, in milliseconds; tests drive it. Null restores the system clock. The
// next draw samples.
void R_SetPerformanceClock(int (*clock)());
// Where platform queries come from: the system layer of this platform makes none; a test may stand
// a maker of its own in (null restores the system layer's). The active list owns what it makes.
void R_SetPlatformQueryFactory(zuPerformanceQuery* (*factory)(int counterId));
