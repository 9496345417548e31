// On-screen graphs: named dot graphs of running values, each holding named series of samples.
// The game module creates graphs and feeds samples; the engine draws them every screen.
#pragma once

#include "corelib/containers/HashIndex.h"
#include "corelib/containers/List.h"
#include "corelib/text/Str.h"

// One graph's series. Main thread only.
class zuGraph final {
public:
  static constexpr int DEFAULT_SAMPLES = 800;

  zuGraph();
  zuGraph(const zuGraph&) = delete;
  zuGraph& operator=(const zuGraph&) = delete;

  // Stores value in the series of that name (made when missing) and takes over its range and
  // colour (four floats).
  virtual void AddSample(const char* series, double value, double rangeLow, double rangeHigh, const float* rgba);
  // Every series holds exactly count zero samples; positions, minimums and maximums stay.
  virtual void SetNumSamples(int count);
  // Draws the graph in that rectangle of the 640x480 virtual screen.
  virtual void Draw(int x, int y, int width, int height);
  virtual void Clear();

  struct series_t {
    kyStr name;
    float color[4];
    kyList<double> samples;
    int writePosition;
    double minimum;
    double maximum;
    double rangeLow;
    double rangeHigh;
  };
  int NumSeries() const { return series.Num(); }
  const series_t& Series(int index) const { return *series[index]; }

private:
  // Only the manager frees graphs.
  friend class zuGraphManagerLocal;
  ~zuGraph();

  kyHashIndex nameIndex;
  kyList<series_t*> series;
};

class zuGraphManager {
public:
  virtual ~zuGraphManager() = default;
  // Registers the graphs' font.
  virtual void Init() = 0;
  // Frees every graph; handed-out graph pointers are invalid afterwards.
  virtual void Shutdown() = 0;
  // The graph of that name, made when missing.
  virtual zuGraph* CreateGraph(const char* name) = 0;
  // Null when there is no graph of that name (names are case-sensitive).
  virtual zuGraph* FindGraph(const char* name) = 0;
  virtual void FreeGraph(const char* name) = 0;
  // Draws every graph, left to right; nothing before Init.
  virtual void Draw() = 0;
};

extern zuGraphManager* graphManager;

// The hash of graph and series names: the sum of (i + 119) * c over the (signed) characters.
int Graph_NameHash(const char* name);
