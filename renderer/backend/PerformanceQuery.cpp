// Performance queries: the counter tables, the sample rings, the console commands and the graphs.
// This platform's system layer offers no platform counter, so only engine counters are graphed.
#include "renderer/backend/PerformanceQuery.h"

#include <GL/gl.h>

#include <strings.h>

#include <algorithm>
#include <cstddef>

#include "corelib/Lib.h"
#include "corelib/host/Common.h"
#include "corelib/host/GLTable.h"
#include "corelib/host/Sys.h"
#include "corelib/math/Matrix.h"
#include "corelib/math/Vector.h"
#include "corelib/parse/CmdArgs.h"
#include "corelib/text/Str.h"
#include "framework/commands/CmdSystem.h"
#include "renderer/Image.h"
#include "renderer/backend/BackEnd.h"
#include "renderer/backend/DebugDisplays.h"
#include "renderer/backend/DebugTools.h"
#include "renderer/backend/DrawPrimitives.h"
#include "renderer/backend/GLState.h"

namespace {

// Counters whose subsystem keeps nothing yet read these.
const int32_t noIntCounter = 0;
// Separate from the int zero because Update reads the bytes by the row's type: type 0 rows need an
// int32 behind them, type 1 rows a float.
const float noFloatCounter = 0.0f;

// A platform row has no base, so it must not reach zuPerformanceQueryEngine::Update, which reads
// through base. AddPerformanceQuery uses it only for its counterId, its texts and its displayMax.
#define PLATFORM(id, name, description, units, max) {id, name, description, units, max, nullptr, 0, 0}
// Type 0 makes Update read the field as an int32, so a field named here must be a 32-bit integer.
// The base is the live global, so each sample sees the value of that moment.
#define DRAWN(name, field) \
  {PERF_ENGINE_COUNTER, name, "", "", 0, &rbDrawCounters, static_cast<int32_t>(offsetof(backEndDrawCounters_t, field)), 0}
#define TIMING(name, field) \
  {PERF_ENGINE_COUNTER, name, "", "", 0, &rbTiming, static_cast<int32_t>(offsetof(backEndTiming_t, field)), 0}
#define NONE_INT(name) {PERF_ENGINE_COUNTER, name, "", "", 0, &noIntCounter, 0, 0}
// The final 1 marks the counter as a float; it has to agree with the type of noFloatCounter.
#define NONE_FLOAT(name) {PERF_ENGINE_COUNTER, name, "", "", 0, &noFloatCounter, 0, 1}

}  // namespace

// Rows are found by name and carry their own counterId, so their order is free: 7 and 8 stand
// after 18. The end row is known by counterId 20, which is why no real row here may use that id.
const perfQueryInfo_t perfPlatformQueries[] = {
    PLATFORM(0, "Cpu_0", "Percentage of cpu 0 time that is used", "%", 100),
    PLATFORM(1, "Cpu_1", "Percentage of cpu 1 time that is used", "%", 100),
    PLATFORM(2, "Cpu_2", "Percentage of cpu 2 time that is used", "%", 100),
    PLATFORM(3, "Cpu_3", "Percentage of cpu 3 time that is used", "%", 100),
    PLATFORM(4, "Cpu_Total", "Percentage of total cpu time that is used", "%", 100),
    PLATFORM(5, "Gpu_Fps", "Fps as measured by the graphics driver", "F/s", 0),
    PLATFORM(6, "Gpu_Idle", "Percentage of gpu idle time (i.e. is the gpu waiting for the driver)", "%", 100),
    PLATFORM(9, "Gpu_driverwait", "Percentage of time driver is speeping (i.e. is the driver waiting for the gpu)", "%",
             100),
    PLATFORM(10, "Gpu_VS", "Time vertex shader was busy (compare with PS to balance vertex/pixels)", nullptr, 0),
    PLATFORM(11, "Gpu_PS", "Time pixel shader was busy (compare with VS to balance vertex/pixels)", nullptr, 0),
    PLATFORM(12, "Gpu_TEX", "Time pixel shader was waiting for texels (is texture fetching the bottleneck)", nullptr, 0),
    PLATFORM(13, "Gpu_ROP",
             "Time pixel shader was waiting for raster operations (is framebuffer or blending the bottleneck)", nullptr,
             0),
    PLATFORM(14, "Gpu_TEXPS", "Time texture fetches was waiting for pixel shader (not really a bottle neck ever)",
             nullptr, 0),
    PLATFORM(15, "Gpu_Tris", "Number of triangles processed by driver", nullptr, 0),
    PLATFORM(16, "Gpu_Verts", "Number of unique vertices processed (i.e. not including sharing)", nullptr, 0),
    PLATFORM(17, "Gpu_Pixels", "Number of pixels processed", nullptr, 0),
    PLATFORM(18, "Gpu_FastZ", "Number of blocks processed with fast-z (zfill pass is working ok?)", nullptr, 0),
    PLATFORM(7, "Gpu_AGP", "Megabytes of AGP memory in use", "Mb", 0),
    PLATFORM(8, "Gpu_VID", "Megabytes of video memory in use", "Mb", 0),
    PLATFORM(19, "os", "Select from a list provided by the operating system", nullptr, 0),
    PLATFORM(PERF_ENGINE_COUNTER, "", "", nullptr, 0),
};

// Every row here has counterId 20, so a null name ends the table instead. New counters go above
// that last row; loops over the table stop there.
const perfQueryInfo_t perfEngineQueries[] = {
    DRAWN("c_surfaces", drawSurfaces),
    NONE_INT("c_shaders"),
    NONE_INT("c_vertexes"),
    NONE_INT("c_indexes"),
    DRAWN("c_totalIndexes", indexesSent),
    DRAWN("c_drawElements", drawElements),
    DRAWN("c_drawIndexes", drawIndexes),
    DRAWN("c_drawVertexes", drawVertexes),
    DRAWN("c_drawRefIndexes", drawRefIndexes),
    DRAWN("c_drawRefVertexes", drawRefVertexes),
    NONE_INT("c_shadowElements"),
    NONE_INT("c_shadowIndexes"),
    NONE_INT("c_shadowVertexes"),
    NONE_INT("c_vboIndexes"),
    NONE_FLOAT("c_overDraw"),
    NONE_INT("c_vonotextureUploadTiles"),
    NONE_FLOAT("maxLightValue"),
    NONE_INT("swapBuffersTime"),
    NONE_FLOAT("t_draw_pre"),
    NONE_FLOAT("t_drawdepth"),
    NONE_FLOAT("t_drawfilldepthambient"),
    NONE_FLOAT("t_drawframeocclusion"),
    NONE_FLOAT("t_drawfoglights_pre"),
    NONE_FLOAT("t_drawinteractions"),
    NONE_FLOAT("t_drawfoglights_post"),
    NONE_FLOAT("t_drawnonlightdept"),
    NONE_FLOAT("t_drawnonlightdept"),
    NONE_FLOAT("t_drawnonrefractnonlight"),
    NONE_FLOAT("t_drawfoglightsnorm"),
    NONE_FLOAT("t_drawatmos"),
    NONE_FLOAT("t_drawnonfognonlight"),
    NONE_FLOAT("t_drawpost"),
    NONE_FLOAT("t_draw_post"),
    NONE_FLOAT("t_retireprevframeocc"),
    NONE_FLOAT("t_drawtot"),
    NONE_FLOAT("t_occprocessinflight"),
    NONE_FLOAT("t_gatherqueryresults"),
    NONE_FLOAT("t_gatherqueryresultslight"),
    NONE_FLOAT("t_gatherqueryresultsgt"),
    NONE_FLOAT("t_occqueryresult"),
    NONE_FLOAT("t_occqueryresultavail"),
    NONE_INT("c_occqueryresult"),
    NONE_INT("c_occqueryresultavail"),
    NONE_INT("c_localParamUploads"),
    NONE_INT("c_localParamChanges"),
    NONE_INT("time_gameFrame"),
    NONE_INT("time_gameDraw"),
    NONE_INT("time_gameSleep"),
    TIMING("time_backend", msec),
    NONE_INT("time_swapBuffers"),
    NONE_INT("com_showFPS"),
    NONE_INT("c_vonoBatches"),
    NONE_INT("c_otherBatches"),
    NONE_INT("c_shadowBatches"),
    NONE_INT("c_areaBatches"),
    NONE_INT("c_lodEntBatches"),
    NONE_INT("c_totBatches"),
    NONE_INT("c_activeSounds"),
    NONE_INT("c_maxActiveSounds"),
    NONE_INT("c_activeSoundChannels"),
    NONE_INT("c_maxActiveSoundChannels"),
    NONE_INT("t_soundTimeInProcess"),
    NONE_INT("c_numSpatializedSounds"),
    NONE_INT("c_numResolveOriginCalls"),
    {PERF_ENGINE_COUNTER, nullptr, "", "", 0, nullptr, 0, 0},
};

namespace {

// Pairs a query with its table row, because the query interface gives no name, units or displayMax
// and the drawing needs them. The query is owned and deleted on removal; the row belongs to a
// static table.
struct activeQuery_t {
  zuPerformanceQuery* query;
  const perfQueryInfo_t* info;
};
kyList<activeQuery_t> activePerformanceQueries{16};
// In the clock's milliseconds. Starting at 0 lets the first draw sample as soon as the clock reads
// above 0.
float nextPerformanceSampleTime = 0.0f;
int (*performanceClock)() = Sys_Milliseconds;

// The system layer's platform counters: this platform has none, and nothing to sample.
zuPerformanceQuery* NoPlatformQuery(int) { return nullptr; }
// Kept non-null by R_SetPlatformQueryFactory, so CreatePlatformQuery can call it without a check.
zuPerformanceQuery* (*platformQueryFactory)(int) = NoPlatformQuery;
zuPerformanceQuery* CreatePlatformQuery(int counterId) { return platformQueryFactory(counterId); }
void SamplePlatformQueries() {}

// Searches the platform table first, then the engine table, and appends the new query at the end.
// A name already active is not refused: adding it twice gives two queries with separate histories
// and two graphs.
void AddPerformanceQuery(const char* name) {
  for (const perfQueryInfo_t* row = perfPlatformQueries; row->counterId != PERF_ENGINE_COUNTER; row++) {
    if (strcasecmp(name, row->name) != 0) continue;
    if (zuPerformanceQuery* query = CreatePlatformQuery(row->counterId)) {
      activePerformanceQueries.Append(activeQuery_t{query, row});
    } else {
      // The row was found but its factory gave null. The search still ends here, so the engine
      // table is not tried and the unknown-name message is not printed as well.
      kyLib::common->Printf("Requested performance query '%s' not supported on this platform\n", name);
    }
    return;
  }
  for (const perfQueryInfo_t* row = perfEngineQueries; row->name; row++) {
    if (strcasecmp(name, row->name) == 0) {
      activePerformanceQueries.Append(activeQuery_t{new zuPerformanceQueryEngine(row), row});
      return;
    }
  }
  kyLib::common->Printf("Unknown performance query '%s'\n", name);
}

void R_AddPerformanceQuery_f(const kyCmdArgs& args) {
  if (args.Argc() < 2) {
    kyLib::common->Printf("Usage: AddPerformanceQuery query_name\n");
    return;
  }
  AddPerformanceQuery(args.Argv(1));
}

// Removes the query added last. The object is deleted before its entry goes, since the list holds
// only a plain pointer; an empty list is left alone.
void R_PopPerformanceQuery_f(const kyCmdArgs&) {
  const int n = activePerformanceQueries.Num();
  if (n == 0) return;
  delete activePerformanceQueries[n - 1].query;
  activePerformanceQueries.RemoveIndex(n - 1);
}

void R_ClearPerformanceQueries_f(const kyCmdArgs&) { R_ClearPerformanceQueries(); }

void R_GpuPerformanceQueries_f(const kyCmdArgs&) {
  // Each name goes through the add command as if typed, so one that is unsupported prints its
  // message and the rest are still tried. Case may differ from the table: Gpu_Rop finds Gpu_ROP.
  for (const char* name :
       {"Cpu_Total", "Gpu_VS", "Gpu_PS", "Gpu_Rop", "Gpu_Idle", "Gpu_driverwait", "Gpu_VID", "Gpu_AGP"}) {
    R_AddPerformanceQuery_f(kyCmdArgs(va("addPerformanceQuery %s", name), true));
  }
}

void R_ArgCompletion_PerformanceQuery(const kyCmdArgs& args, argCompletionCallback_t callback) {
  // Offers the whole command line, the typed command followed by the counter name, not the name
  // alone.
  auto offer = [&](const char* name) { callback(va("%s %s", args.Argv(0), name)); };
  for (const perfQueryInfo_t* row = perfPlatformQueries; row->counterId != PERF_ENGINE_COUNTER; row++) offer(row->name);
  for (const perfQueryInfo_t* row = perfEngineQueries; row->name; row++) offer(row->name);
}

}  // namespace

// Turns an age into a ring position; an age outside the stored samples gives 0, which covers an
// empty history too.
float zuPerformanceQueryLocal::GetSample(int age) const {
  const int n = samples.Num();
  if (age < 0 || age >= n) return 0.0f;
  // Once the ring is full, nextIndex is the oldest slot and the newest lies just before it. With
  // 25 samples and nextIndex 3, age 0 gives 27 % 25 = 2 and age 24 gives 28 - 25 = 3. Adding n
  // keeps the left side from going negative.
  if (n == historySize) return samples[(n + nextIndex - age - 1) % n];
  // Still filling: samples lie in the order they came, so with 10 stored, age 0 is slot 9.
  return samples[n - age - 1];
}

// Grows the list until it holds historySize samples, then overwrites the oldest. The minimum and
// maximum are not recomputed when a sample is overwritten, so one spike keeps the graph's scale
// wide after it has left the curve.
void zuPerformanceQueryLocal::AddSample(float v) {
  minValue = std::min(minValue, v);
  maxValue = std::max(maxValue, v);
  if (samples.Num() < historySize) {
    samples.Append(v);
  } else if (nextIndex < samples.Num()) {
    samples[nextIndex] = v;
  }
  // Advances while the list is still filling as well, so it wraps to 0 on the sample that fills
  // the ring and the next one replaces slot 0, the oldest.
  nextIndex++;
  if (nextIndex >= historySize) nextIndex = 0;
}

bool zuPerformanceQueryEngine::Update() {
  // The byte pointer makes offset count bytes, matching the offsetof in the table macros.
  const uint8_t* at = static_cast<const uint8_t*>(info->base) + info->offset;
  float v;
  switch (info->type) {
    case 0: v = static_cast<float>(*reinterpret_cast<const int32_t*>(at)); break;
    case 1: v = *reinterpret_cast<const float*>(at); break;
    // An unknown type stores nothing and leaves the history, minimum and maximum as they were.
    default: return false;
  }
  AddSample(v);
  return true;
}

void R_ListPerformanceQueries_f(const kyCmdArgs&) {
  for (const perfQueryInfo_t* row = perfPlatformQueries; row->counterId != PERF_ENGINE_COUNTER; row++) {
    kyLib::common->Printf("%32.32s: %s\n", row->name, row->description);
  }
  for (const perfQueryInfo_t* row = perfEngineQueries; row->name; row++) {
    kyLib::common->Printf("%32.32s: %s\n", row->name, row->description);
  }
}

// Pops from the end until the list is empty, so each query is deleted by the same code as a single
// removal.
void R_ClearPerformanceQueries() {
  while (activePerformanceQueries.Num() > 0) R_PopPerformanceQuery_f(kyCmdArgs());
}

int R_NumPerformanceQueries() { return activePerformanceQueries.Num(); }
// The index is not checked here; callers keep it below R_NumPerformanceQueries. The list still
// owns the query, so the pointer is good only until that query is removed.
const zuPerformanceQuery* R_PerformanceQuery(int index) { return activePerformanceQueries[index].query; }
const perfQueryInfo_t* R_PerformanceQueryInfo(int index) { return activePerformanceQueries[index].info; }
void R_SetPlatformQueryFactory(zuPerformanceQuery* (*factory)(int counterId)) {
  // Only queries added later are affected; those already active stay as they were made.
  platformQueryFactory = factory ? factory : NoPlatformQuery;
}

void R_SetPerformanceClock(int (*clock)()) {
  performanceClock = clock ? clock : Sys_Milliseconds;
  // The old deadline was in the other clock's time; kept, it could hold sampling back for long
  // when the new clock reads lower.
  nextPerformanceSampleTime = 0.0f;
}

void R_AddRenderToolCommands() {
  const int R = CMDF_RENDERER;
  cmdSystem->AddCommand("setLightInfo", R_SetLightInfo_f, R, "");
  cmdSystem->AddCommand("addPerformanceQuery", R_AddPerformanceQuery_f, R, "Displays a new performance query",
                               R_ArgCompletion_PerformanceQuery);
  cmdSystem->AddCommand("popPerformanceQuery", R_PopPerformanceQuery_f, R, "Removes a performance query");
  cmdSystem->AddCommand("listPerformanceQueries", R_ListPerformanceQueries_f, R,
                               "Lists the available performance queries");
  cmdSystem->AddCommand("clearPerformanceQueries", R_ClearPerformanceQueries_f, R,
                               "Removes all performance queries");
  cmdSystem->AddCommand(
      "gpuPerformanceQueries", R_GpuPerformanceQueries_f, R,
      "Add a standard set of gpu performance queries (this needs an instrumented nvidia driver)");
}

// Draws background, curve, labels and border in that order, so later parts lie over earlier ones.
// Coordinates run from 0 to 1 both ways, and the caller's matrix decides where the square lands.
void RB_DrawPerformanceGraph(const perfGraph_t& g) {
  const glTable_t& gl = glActiveTable;
  if (g.drawBackground) {
    gl.glColor4fv(g.backgroundColor);
    gl.glBegin(GL_QUADS);
    gl.glVertex2f(0, 0);
    gl.glVertex2f(0, 1);
    gl.glVertex2f(1, 1);
    gl.glVertex2f(1, 0);
    gl.glEnd();
  }
  // Maps minValue to 0 and maxValue to 1: for a range of 0 to 200, a sample of 50 is drawn at
  // 0.25. A flat range, such as a counter that has read only 0, takes 1 to avoid dividing by zero.
  const float scale = g.maxValue > g.minValue ? 1.0f / (g.maxValue - g.minValue) : 1.0f;
  // A history of 25 samples has 24 gaps across the width; a history of 1 would have none, hence
  // the fallback.
  const float span = g.historySize > 1 ? static_cast<float>(g.historySize - 1) : 1.0f;
  // Puts the newest sample at the right edge while the history fills. With 10 of 25 samples the
  // curve starts at 15/24 = 0.625 and ends at 9/24 + 0.625 = 1.
  const float xOffset = static_cast<float>(g.historySize - g.numSamples) / span;
  gl.glColor4fv(g.curveColor);
  gl.glBegin(GL_LINE_STRIP);
  for (int j = 0; j < g.numSamples; j++) {
    gl.glVertex2f(static_cast<float>(j) / span + xOffset, (g.samples[j] - g.minValue) * scale);
  }
  gl.glEnd();
  // Without a name the graph gets no labels at all, the value labels included.
  if (g.name && g.name[0]) {
    const kyVec4 color(g.textColor[0], g.textColor[1], g.textColor[2], g.textColor[3]);
    const kyMat3 axis(kyVec3(0, 0, 1), kyVec3(-1, 0, 0), kyVec3(0, 1, 0));
    const char* units = g.units ? g.units : "";
    constexpr float textScale = 0.0025f;
    RB_DrawVectorText(g.name, kyVec3(0.05f, 0.05f, 0), textScale, color, axis, 0);
    RB_DrawVectorText(va("%.1f%s", g.minValue, units), kyVec3(0.95f, 0.05f, 0), textScale, color,
                      axis, 2);
    RB_DrawVectorText(va("%.1f%s", g.maxValue, units), kyVec3(0.95f, 0.9f, 0), textScale, color,
                      axis, 2);
    const float newest = g.numSamples > 0 ? g.samples[g.numSamples - 1] : 0.0f;
    // The newest value's label follows the curve's end but stays between 0.12 and 0.88, clear of
    // the minimum's label at 0.05 and the maximum's at 0.9. A newest sample equal to the maximum
    // would stand at 1 and is held at 0.88.
    const float y = std::min(std::max((newest - g.minValue) * scale, 0.12f), 0.88f);
    RB_DrawVectorText(va("%.1f%s", newest, units), kyVec3(0.99f, y, 0), textScale, color, axis, 2);
  }
  if (g.drawBorder) {
    gl.glColor4fv(g.borderColor);
    // A line strip does not close itself, so the first corner is repeated as the fifth vertex.
    gl.glBegin(GL_LINE_STRIP);
    gl.glVertex2f(0, 0);
    gl.glVertex2f(1, 0);
    gl.glVertex2f(1, 1);
    gl.glVertex2f(0, 1);
    gl.glVertex2f(0, 0);
    gl.glEnd();
  }
}

void R_DrawPerformanceQueries() {
  // Leaves before the overlay begins, so with no query active neither the GL state nor the sample
  // deadline changes.
  if (activePerformanceQueries.Num() == 0) return;
  const glTable_t& gl = glActiveTable;
  // The view's unit square from -1 to 1 (the depth flip of the orthographic matrix is unseen with
  // depth test off).
  RB_BeginOverlay(-1, 1, -1, 1, -1, 1);

  const float now = static_cast<float>(performanceClock());
  // Decided once for the whole draw, so all active queries take their samples in the same frame.
  bool sampling = false;
  if (now > nextPerformanceSampleTime) {
    SamplePlatformQueries();
    sampling = true;
    // Counted from now and not from the old deadline, so a long pause costs one sample instead of
    // a burst. After sampling at 5000, a draw at 6000 does not sample and one at 6001 does.
    nextPerformanceSampleTime = now + 1000.0f;
  }
  for (int i = 0; i < activePerformanceQueries.Num(); i++) {
    zuPerformanceQuery* query = activePerformanceQueries[i].query;
    const perfQueryInfo_t* info = activePerformanceQueries[i].info;
    // The result is ignored: a counter that cannot be read keeps its earlier curve and is tried
    // again at the next sampling.
    if (sampling) query->Update();
    // The drawing buffer is fixed: a history longer than it draws its newest 100 samples.
    float buffer[100];
    const int numSamples = std::min(query->GetNumSamples(), 100);
    // Turns ages into oldest-first order, as the graph expects: three samples are fetched with
    // ages 2, 1 and 0.
    for (int j = 0; j < numSamples; j++) buffer[j] = query->GetSample(numSamples - j - 1);
    gl.glPushMatrix();
    // Lays the graphs out four to a row in cells of 0.5, starting at (-1, -1); graph 5 lands at
    // (-0.5, -0.5). Sixteen fill the square. The move comes before the scale, so it is measured in
    // overlay units.
    gl.glTranslatef(static_cast<float>(i % 4) * 0.5f - 1.0f, static_cast<float>(i / 4) * 0.5f - 1.0f, 0.0f);
    gl.glScalef(0.5f, 0.5f, 1.0f);
    perfGraph_t g = {};
    g.drawBackground = true;
    g.drawBorder = true;
    const float background[4] = {0, 0, 0, 0.4f}, curve[4] = {0, 1, 0, 0.8f}, border[4] = {0, 0, 0, 0.5f},
                text[4] = {1, 1, 1, 1};
    std::copy(background, background + 4, g.backgroundColor);
    std::copy(curve, curve + 4, g.curveColor);
    std::copy(border, border + 4, g.borderColor);
    std::copy(text, text + 4, g.textColor);
    g.samples = buffer;
    g.numSamples = numSamples;
    g.minValue = query->GetMinValue();
    // A percentage counter with displayMax 100 keeps its top at 100 even if it never passed 37;
    // rows with 0 take the largest value sampled.
    g.maxValue = std::max(query->GetMaxValue(), static_cast<float>(info->displayMax));
    // Capped like the buffer so the two agree: with a history of 200 left uncapped, 100 samples
    // would be squeezed into the right half of the graph.
    g.historySize = std::min(query->GetHistorySize(), 100);
    g.name = info->name;
    g.units = info->units;
    RB_DrawPerformanceGraph(g);
    // Restores the overlay's matrix, so the next graph's offset does not add to this one's.
    gl.glPopMatrix();
  }
  RB_EndOverlay();
}
