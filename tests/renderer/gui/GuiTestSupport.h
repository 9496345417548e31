// Shared helpers of the 2D tests: the recorded stream as readable lines, and the views the replay
// hands the back end.
#pragma once

#include <string>
#include <vector>

#include "renderer/backend/DrawView.h"
#include "renderer/gui/GuiModel.h"
#include "renderer/trisurf/TriSurface.h"

// Every command of the model's write buffer, one line each.
inline std::vector<std::string> RecordedLines(const zuGuiModel& model) {
  std::vector<std::string> lines;
  const uint8_t* p = model.GetWriteData();
  const uint8_t* end = p + model.GetCommandBufferSize();
  while (p < end) {
    std::string line;
    const int size = zuGuiModel::DescribeCommand(p, end, line);
    if (size <= 0) {
      lines.push_back("?");
      break;
    }
    lines.push_back(line);
    p += size;
  }
  return lines;
}

// Captures copies of the views RB_DrawView is given while it lives.
class kyCapturedViews {
public:
  kyCapturedViews() {
    views().clear();
    RB_SetDrawViewObserver([](const viewDef_t& v) { views().push_back(v); });
  }
  ~kyCapturedViews() { RB_SetDrawViewObserver(nullptr); }
  static std::vector<viewDef_t>& views() {
    static std::vector<viewDef_t> list;
    return list;
  }
};

// The draw surfaces of a view in the order they were added.
inline std::vector<const drawSurf_t*> Surfaces(const viewDef_t& view) {
  return std::vector<const drawSurf_t*>(view.surfList, view.surfList + view.surfCount);
}

// Every vertex of the view's surfaces, surface after surface.
inline std::vector<kyDrawVert> Vertexes(const viewDef_t& view) {
  std::vector<kyDrawVert> all;
  for (const drawSurf_t* s : Surfaces(view)) all.insert(all.end(), s->geo->verts, s->geo->verts + s->geo->numVerts);
  return all;
}
