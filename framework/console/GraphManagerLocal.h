// The graph manager: the graphs by name and the font they are labelled with.
#pragma once

#include "framework/console/GraphManager.h"

// Owns the graphs it hands out: each entry pairs a name with a heap graph, and the hash index
// holds positions in the entry list.
class zuGraphManagerLocal final : public zuGraphManager {
public:
  zuGraphManagerLocal();
  ~zuGraphManagerLocal() override;

  void Init() override;
  void Shutdown() override;
  zuGraph* CreateGraph(const char* name) override;
  zuGraph* FindGraph(const char* name) override;
  void FreeGraph(const char* name) override;
  void Draw() override;

  int NumGraphs() const { return graphs.Num(); }
  int FontHandle() const { return font; }

private:
  struct entry_t {
    kyStr name;
    zuGraph* graph;
  };
  int FindIndex(const char* name) const;

  kyHashIndex nameIndex;
  kyList<entry_t> graphs;
  // -1 means no font, and Draw then does nothing.
  int font = -1;
};

extern zuGraphManagerLocal graphManagerLocal;
