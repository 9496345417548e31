// The graph manager and its graphs: sample rings per series, drawn as dots with their range
// lines and labels through the 2D device context.
#include "framework/console/GraphManagerLocal.h"

#include <cstdio>
#include <cstring>

#include "corelib/math/Vector.h"
#include "renderer/DeviceContext.h"
#include "renderer/RenderSystem.h"

namespace {

// Keeps graphs by name, and series by name within each graph, in the same way: a list holds the
// entries and a hash index maps a name's hash to list positions, so the two must change together.
// A sample goes into its series' ring and updates the lowest and highest value seen. On each
// screen the manager sets the font before it has the graphs draw themselves, because a graph's
// labels use whatever font is current.
constexpr int HASH_SIZE = 1024;
constexpr int GROWTH = 16;
constexpr int MAX_LABEL = 256;

// The labels are narrow text widened byte by byte: names are ASCII, and a stray byte must not
// make the whole label disappear as a failed multibyte conversion would.
void Widen(const char* text, wchar_t* out) {
  int i = 0;
  // Stops at 255 characters to leave room for the terminator; out must hold MAX_LABEL elements.
  for (; text[i] && i < MAX_LABEL - 1; i++) {
    out[i] = static_cast<unsigned char>(text[i]);
  }
  out[i] = L'\0';
}

}  // namespace

// The position factor makes the order count: "ab" gives 119 * 97 + 120 * 98 = 23303, "ba" gives
// 23302. The cast to signed char keeps the hash the same where plain char is unsigned. An empty
// name hashes to 0.
int Graph_NameHash(const char* name) {
  int hash = 0;
  for (int i = 0; name[i]; i++) {
    hash += (i + 119) * static_cast<signed char>(name[i]);
  }
  return hash;
}

//===================== zuGraph =====================

zuGraph::zuGraph() : nameIndex(HASH_SIZE, GROWTH), series(GROWTH) { nameIndex.SetGranularity(GROWTH); }

zuGraph::~zuGraph() { Clear(); }

void zuGraph::AddSample(const char* name, double value, double rangeLow, double rangeHigh, const float* rgba) {
  int hash = Graph_NameHash(name);
  series_t* s = nullptr;
  // Different names can share a hash, so the name itself decides.
  for (int i = nameIndex.First(hash); i != -1; i = nameIndex.Next(i)) {
    if (series[i]->name == name) {
      s = series[i];
      break;
    }
  }
  if (!s) {
    s = new series_t;
    s->name = name;
    s->samples.SetGranularity(GROWTH);
    s->samples.SetNum(DEFAULT_SAMPLES);
    for (double& sample : s->samples) {
      sample = 0.0;
    }
    s->writePosition = 0;
    s->minimum = static_cast<double>(1e30f);
    s->maximum = static_cast<double>(-1e30f);
    nameIndex.Add(hash, series.Append(s));
  }
  int count = s->samples.Num();
  // With zero samples the ring is skipped, which avoids a modulo by zero, but the extremes are
  // still tracked.
  if (count > 0) {
    // The position moves before the write. The modulo also brings back a position left beyond a
    // shrunken ring: 700 with 100 samples becomes 701 % 100 = 1.
    s->writePosition = (s->writePosition + 1) % count;
    s->samples[s->writePosition] = value;
  }
  if (value < s->minimum) {
    s->minimum = value;
  }
  if (value > s->maximum) {
    s->maximum = value;
  }
  memcpy(s->color, rgba, sizeof(s->color));
  s->rangeLow = rangeLow;
  s->rangeHigh = rangeHigh;
}

// Reaches only the series that exist now; one made later starts with DEFAULT_SAMPLES.
void zuGraph::SetNumSamples(int count) {
  if (count < 0) {
    count = 0;
  }
  for (series_t* s : series) {
    // Storage only grows, so a graph switched between sizes allocates once.
    s->samples.AssureSize(count);
    while (s->samples.Num() > count) {
      s->samples.RemoveIndex(s->samples.Num() - 1);
    }
    while (s->samples.Num() < count) {
      s->samples.Append(0.0);
    }
    for (double& sample : s->samples) {
      sample = 0.0;
    }
  }
}

void zuGraph::Draw(int x, int y, int width, int height) {
  const kyVec4 background(0.25f, 0.25f, 0.25f, 0.85f);
  deviceContext->DrawClippedFilledRect(static_cast<float>(x), static_cast<float>(y), static_cast<float>(width),
                                       static_cast<float>(height), background);
  int labelOffset = 0;
  for (const series_t* s : series) {
    const kyVec4 color(s->color[0], s->color[1], s->color[2], s->color[3]);
    int count = s->samples.Num();
    double range = s->rangeHigh - s->rangeLow;
    // Written as a negation so that a NaN range is refused too.
    if (count == 0 || !(range > 0.0)) {
      return;  // a series without a range ends this graph's drawing
    }
    // For height 100 and a range of 0 to 50 the scale is 2, so a value of 20 sits 40 above the
    // bottom. At width 300, 800 samples lie 0.375 apart.
    double scale = height / range;
    double step = static_cast<double>(width) / count;
    double bottom = y + height;
    // The picture grows to the right and starts again at the left when the ring wraps. The test
    // against count matters after SetNumSamples has shrunk the ring, since the write position
    // stays.
    for (int i = 0; i < s->writePosition && i < count; i++) {
      deviceContext->DrawClippedFilledRect(static_cast<float>(x + i * step),
                                           static_cast<float>(bottom - scale * s->samples[i]), 1.0f, 1.0f, color);
    }
    char text[MAX_LABEL];
    snprintf(text, sizeof(text), "%f,%f :%s", static_cast<double>(static_cast<float>(s->minimum)),
             static_cast<double>(static_cast<float>(s->maximum)), s->name.c_str());
    wchar_t label[MAX_LABEL];
    Widen(text, label);
    // Corners here (left, top, right, bottom), whereas the filled rectangles take a width and a
    // height.
    const float rect[4] = {static_cast<float>(x), static_cast<float>(y + labelOffset), static_cast<float>(x + width),
                           static_cast<float>(y + labelOffset + height)};
    deviceContext->DrawText(label, rect, 164);
    const kyVec4 lineColor(s->color[0], s->color[1], s->color[2], 0.5f);
    deviceContext->DrawClippedFilledRect(static_cast<float>(x), static_cast<float>(bottom - (s->minimum / range) * height),
                                         static_cast<float>(width), 1.0f, lineColor);
    deviceContext->DrawClippedFilledRect(static_cast<float>(x), static_cast<float>(bottom - (s->maximum / range) * height),
                                         static_cast<float>(width), 1.0f, lineColor);
    labelOffset += 12;
  }
}

void zuGraph::Clear() {
  // The list holds plain pointers, so the series are deleted before it is emptied.
  for (series_t* s : series) {
    delete s;
  }
  series.Clear();
  nameIndex.Free();
}

//===================== zuGraphManagerLocal =====================

zuGraphManagerLocal::zuGraphManagerLocal() : nameIndex(HASH_SIZE, GROWTH), graphs(GROWTH) {
  nameIndex.SetGranularity(GROWTH);
}

zuGraphManagerLocal::~zuGraphManagerLocal() {
  // After Shutdown the list is empty, so nothing is deleted twice.
  for (entry_t& e : graphs) {
    delete e.graph;
  }
}

// A program that draws nothing (a dedicated server) needs no font and asks for none.
void zuGraphManagerLocal::Init() {
  font = renderSystem->IsOpenGLRunning() ? deviceContext->RegisterFont("dinpro") : -1;
}

void zuGraphManagerLocal::Shutdown() {
  for (entry_t& e : graphs) {
    delete e.graph;
  }
  graphs.Clear();
  nameIndex.Free();
  if (font != -1) {
    deviceContext->FreeFont(font);
  }
  font = -1;
}

int zuGraphManagerLocal::FindIndex(const char* name) const {
  for (int i = nameIndex.First(Graph_NameHash(name)); i != -1; i = nameIndex.Next(i)) {
    if (graphs[i].name == name) {
      return i;
    }
  }
  return -1;
}

zuGraph* zuGraphManagerLocal::CreateGraph(const char* name) {
  int index = FindIndex(name);
  if (index != -1) {
    return graphs[index].graph;
  }
  entry_t e;
  e.name = name;
  // The graph lives on the heap, so a pointer handed out stays valid while the entry list grows.
  e.graph = new zuGraph;
  nameIndex.Add(Graph_NameHash(name), graphs.Append(e));
  return e.graph;
}

zuGraph* zuGraphManagerLocal::FindGraph(const char* name) {
  int index = FindIndex(name);
  return index == -1 ? nullptr : graphs[index].graph;
}

void zuGraphManagerLocal::FreeGraph(const char* name) {
  int index = FindIndex(name);
  if (index == -1) {
    return;
  }
  // The graph goes first, while index still refers to its entry.
  delete graphs[index].graph;
  nameIndex.RemoveIndex(Graph_NameHash(name), index);
  graphs.RemoveIndex(index);
}

void zuGraphManagerLocal::Draw() {
  if (font == -1) {
    return;
  }
  deviceContext->SetFont(font);
  deviceContext->SetFontSize(12);
  // Graphs are 300 wide with 5 between them: the first at x 10, the second at 315.
  for (int k = 0; k < graphs.Num(); k++) {
    int x = 10 + 305 * k;
    graphs[k].graph->Draw(x, 10, 300, 100);
    deviceContext->SetColor(kyVec4(1.0f, 1.0f, 1.0f, 1.0f));
    wchar_t name[MAX_LABEL];
    Widen(graphs[k].name.c_str(), name);
    const float rect[4] = {static_cast<float>(x), 10.0f, static_cast<float>(x + 300), 110.0f};
    deviceContext->DrawText(name, rect, 161);
  }
}

zuGraphManagerLocal graphManagerLocal;
// Initialised with a constant address, so the pointer is set before the constructors of static
// objects run.
zuGraphManager* graphManager = &graphManagerLocal;
