// The debug line, polygon and text tables with their life times, their drawing at the end of a
// view, the vector text and box outlines the debug displays share, and "setLightInfo".
#include <GL/gl.h>

#include <cstdlib>

#include "corelib/geometry/Sphere.h"
#include "corelib/host/CVar.h"
#include "corelib/host/GLTable.h"
#include "corelib/parse/CmdArgs.h"
#include "renderer/backend/PerformanceQuery.h"
#include "renderer/Image.h"
#include "renderer/backend/DebugDisplays.h"
#include "renderer/backend/DebugTools.h"
#include "renderer/backend/DrawView.h"
#include "renderer/backend/GLState.h"
#include "renderer/backend/SimplexFont.h"
#include "renderer/system/RenderCVars.h"
#include "renderer/system/RenderSystemLocal.h"
#include "renderer/world/RenderWorldLocal.h"

extern kyCVar r_lockDebugLines;

// Guards the three tables, their counts and their times. The add, clear and draw functions hold it
// to their end, so a draw sees a table that cannot grow or be compacted while it is being read.
zuSysMutex debugToolsLock;
debugLine_t debugLines[MAX_DEBUG_LINES];
debugPolygon_t debugPolygons[MAX_DEBUG_POLYGONS];
debugText_t debugTexts[MAX_DEBUG_TEXT];
// Entries from 0 up to the count are live. Entries above it are left over and may still own
// strings or winding points.
int rb_numDebugLines = 0, rb_numDebugPolygons = 0, rb_numDebugText = 0;
// The time last passed to each table's clear function, which is the base for new life times. After
// a clear at 1000, an entry added with 500 is stored as 1500: a clear at 1499 keeps it, one at
// 1500 drops it. With a life time of 0 it goes at the next clear whose time is 1000 or later.
int rb_debugLineTime = 0, rb_debugPolygonTime = 0, rb_debugTextTime = 0;

namespace {

// Copies the points into the entry's own storage; no points when it cannot grow.
void CopyPolygonPoints(kyWinding& to, const kyWinding& from) {
  const int n = from.GetNumPoints();
  // A slot that already has room for n points is refilled without allocating, so reused table
  // entries settle at their largest size.
  if (n > to.GetAllocedSize() && !to.ReAllocate(n, false)) {
    to.SetPointCount(0);
    return;
  }
  to.SetPointCount(n);
  for (int i = 0; i < n; i++) {
    to[i] = from[i];
  }
}

// The view's world matrix and scissor with nothing bound, as every table is drawn; false without
// GL or a view.
bool BeginTableDraw() {
  if (!glActiveTable.glBegin || !rbState.drawnView) {
    return false;
  }
  RB_DebugWorldSpace();
  return true;
}

// Zero or a negative width becomes 1, as glLineWidth rejects such values, and anything above 10
// becomes 10; 0.5 passes unchanged. The table draws set the width back to 1 when they finish.
void DebugLineWidth() {
  float width = r_debugLineWidth.GetFloat();
  if (width <= 0.0f) width = 1.0f;
  if (width > 10.0f) width = 10.0f;
  glActiveTable.glLineWidth(width);
}

// Moves the entries whose life time is past time down over the expired ones, in order; returns
// how many are kept.
template <typename Entry, typename Move>
int KeepLiving(Entry* table, int count, int time, Move move) {
  // kept never runs ahead of i, so a move only overwrites an entry that has already been examined.
  // With life times 5, 20, 8, 30 and time 10, entries 1 and 3 move to 0 and 1 and the result is 2.
  int kept = 0;
  for (int i = 0; i < count; i++) {
    if (table[i].lifeTime <= time) continue;
    if (kept != i) move(table[kept], table[i]);
    kept++;
  }
  return kept;
}

// A row holds the point count, the advance width, then x, y pairs. A pair of -1, -1 lifts the pen
// between strokes. The index is not checked here, so c must pass Drawable first.
const int* Glyph(int c) { return simplexFont[c - SIMPLEX_FIRST_CHAR]; }

// Printable ASCII only. Other bytes, newline included, draw nothing and add no width.
bool Drawable(int c) { return c >= 32 && c <= 126; }

}  // namespace

void R_AddDebugLine(const kyVec4& color, const kyVec3& start, const kyVec3& end, int lifeTime, bool depthTest) {
  if (r_lockDebugLines.GetBool()) {
    return;
  }
  zuScopedLock lock(debugToolsLock);
  // A full table drops the new entry silently; the older ones stay until they expire.
  if (rb_numDebugLines >= MAX_DEBUG_LINES) {
    return;
  }
  debugLine_t& line = debugLines[rb_numDebugLines++];
  line.color = color;
  line.start = start;
  line.end = end;
  line.depthTest = depthTest;
  line.lifeTime = lifeTime + rb_debugLineTime;
}

void R_AddDebugText(const char* text, const kyVec3& origin, float scale, const kyVec4& color, const kyMat3& viewAxis,
                    int align, int lifeTime) {
  if (r_lockDebugLines.GetBool()) {
    return;
  }
  zuScopedLock lock(debugToolsLock);
  if (rb_numDebugText >= MAX_DEBUG_TEXT) {
    return;
  }
  debugText_t& t = debugTexts[rb_numDebugText++];
  // A null text is kept as an empty string, for which RB_DrawVectorText returns at once.
  t.text = text ? text : "";
  t.origin = origin;
  t.scale = scale;
  t.color = color;
  t.viewAxis = viewAxis;
  t.align = align;
  t.lifeTime = lifeTime + rb_debugTextTime;
}

// Unlike lines and texts, polygons are added whatever r_lockDebugLines says. The image is kept as
// a plain pointer and bound at draw time, so it has to outlive the entry.
void R_AddDebugPolygon(const kyVec4& color, const kyWinding& winding, int lifeTime, bool depthTest, kyImage* image) {
  zuScopedLock lock(debugToolsLock);
  if (rb_numDebugPolygons >= MAX_DEBUG_POLYGONS) {
    return;
  }
  debugPolygon_t& p = debugPolygons[rb_numDebugPolygons++];
  p.color = color;
  CopyPolygonPoints(p.winding, winding);
  p.depthTest = depthTest;
  p.lifeTime = lifeTime + rb_debugPolygonTime;
  p.image = image;
}

void R_ClearDebugLines(int time) {
  zuScopedLock lock(debugToolsLock);
  rb_debugLineTime = time;
  // Time 0 empties the table outright. Comparing life times would not do it: an entry stored as
  // 1500 is still past 0 and would be kept.
  if (time == 0) {
    rb_numDebugLines = 0;
    return;
  }
  rb_numDebugLines = KeepLiving(debugLines, rb_numDebugLines, time,
                                [](debugLine_t& to, const debugLine_t& from) { to = from; });
}

void R_ClearDebugPolygons(int time) {
  zuScopedLock lock(debugToolsLock);
  rb_debugPolygonTime = time;
  if (time == 0) {
    rb_numDebugPolygons = 0;
    return;
  }
  // Members are moved one by one so that the winding goes through CopyPolygonPoints and each slot
  // keeps its own point storage.
  rb_numDebugPolygons = KeepLiving(debugPolygons, rb_numDebugPolygons, time, [](debugPolygon_t& to, const debugPolygon_t& from) {
    to.color = from.color;
    CopyPolygonPoints(to.winding, from.winding);
    to.depthTest = from.depthTest;
    to.lifeTime = from.lifeTime;
    to.image = from.image;
  });
}

void R_ClearDebugText(int time) {
  zuScopedLock lock(debugToolsLock);
  rb_debugTextTime = time;
  if (time == 0) {
    // Runs over the whole table, not just the live count, because slots freed by earlier
    // compaction can still hold strings.
    for (int i = 0; i < MAX_DEBUG_TEXT; i++) {
      debugTexts[i].text.FreeData();
    }
    rb_numDebugText = 0;
    return;
  }
  // The strings are copied into the lower entries' own storage.
  rb_numDebugText = KeepLiving(debugTexts, rb_numDebugText, time, [](debugText_t& to, const debugText_t& from) {
    to.text = from.text;
    to.origin = from.origin;
    to.scale = from.scale;
    to.color = from.color;
    to.viewAxis = from.viewAxis;
    to.align = from.align;
    to.lifeTime = from.lifeTime;
  });
}

void R_ShutdownDebugTools() {
  R_ClearPerformanceQueries();
  zuScopedLock lock(debugToolsLock);
  // Slots above the count can still hold points of expired polygons, so every slot is cleared.
  for (int i = 0; i < MAX_DEBUG_POLYGONS; i++) {
    debugPolygons[i].winding.Clear();
  }
  rb_numDebugPolygons = 0;
}

void RB_DrawDebugLineTable() {
  zuScopedLock lock(debugToolsLock);
  if (rb_numDebugLines == 0 || !BeginTableDraw()) {
    return;
  }
  const glTable_t& gl = glActiveTable;
  GL_State(GLSTATE_POLYMODE_LINE | GLSTATE_DEPTHFUNC_LEQUAL);
  DebugLineWidth();
  const bool depthTestAll = r_debugLineDepthTest.GetBool();
  // The depth test cannot change between glBegin and glEnd, hence two batches: first the lines
  // that ignore depth, then the depth-tested ones. With r_debugLineDepthTest set, the first batch
  // is tested as well.
  if (!depthTestAll) gl.glDisable(GL_DEPTH_TEST);
  gl.glBegin(GL_LINES);
  for (int i = 0; i < rb_numDebugLines; i++) {
    const debugLine_t& line = debugLines[i];
    if (!line.depthTest) {
      gl.glColor3fv(line.color.ToFloatPtr());
      gl.glVertex3fv(line.start.ToFloatPtr());
      gl.glVertex3fv(line.end.ToFloatPtr());
    }
  }
  gl.glEnd();
  if (!depthTestAll) gl.glEnable(GL_DEPTH_TEST);
  gl.glBegin(GL_LINES);
  for (int i = 0; i < rb_numDebugLines; i++) {
    const debugLine_t& line = debugLines[i];
    if (line.depthTest) {
      gl.glColor4fv(line.color.ToFloatPtr());
      gl.glVertex3fv(line.start.ToFloatPtr());
      gl.glVertex3fv(line.end.ToFloatPtr());
    }
  }
  gl.glEnd();
  gl.glLineWidth(1.0f);
  GL_State(GLSTATE_DEPTHFUNC_ALWAYS);
}

void RB_DrawDebugTextTable() {
  zuScopedLock lock(debugToolsLock);
  if (rb_numDebugText == 0 || !BeginTableDraw()) {
    return;
  }
  const glTable_t& gl = glActiveTable;
  GL_State(GLSTATE_POLYMODE_LINE | GLSTATE_DEPTHFUNC_LEQUAL);
  DebugLineWidth();
  const bool depthTestAll = r_debugLineDepthTest.GetBool();
  // Text entries carry no depth flag of their own, so the cvar decides for the whole table.
  if (!depthTestAll) gl.glDisable(GL_DEPTH_TEST);
  for (int i = 0; i < rb_numDebugText; i++) {
    const debugText_t& t = debugTexts[i];
    RB_DrawVectorText(t.text.c_str(), t.origin, t.scale, t.color, t.viewAxis, t.align);
  }
  if (!depthTestAll) gl.glEnable(GL_DEPTH_TEST);
  gl.glLineWidth(1.0f);
  GL_State(GLSTATE_DEPTHFUNC_ALWAYS);
}

void RB_DrawDebugPolygonTable() {
  zuScopedLock lock(debugToolsLock);
  if (rb_numDebugPolygons == 0 || !BeginTableDraw()) {
    return;
  }
  const glTable_t& gl = glActiveTable;
  gl.glDisable(GL_TEXTURE_2D);
  gl.glDisable(GL_STENCIL_TEST);
  gl.glEnable(GL_DEPTH_TEST);
  // The offset capability has to match the polygon mode chosen below, fill or line. It is kept in
  // a variable so that the same one is disabled at the end.
  const GLenum offsetCap = r_debugPolygonFilled.GetBool() ? GL_POLYGON_OFFSET_FILL : GL_POLYGON_OFFSET_LINE;
  if (r_debugPolygonFilled.GetBool()) {
    GL_State(GLSTATE_SRCBLEND_SRC_ALPHA | GLSTATE_DSTBLEND_ONE_MINUS_SRC_ALPHA | GLSTATE_DEPTHMASK);
  } else {
    GL_State(GLSTATE_POLYMODE_LINE);
  }
  // Negative values pull the polygons slightly towards the viewer, so one lying on a surface is
  // not lost in depth fighting with it.
  gl.glPolygonOffset(-1.0f, -2.0f);
  gl.glEnable(offsetCap);
  GL_SelectTexture(0);
  for (int i = 0; i < rb_numDebugPolygons; i++) {
    const debugPolygon_t& p = debugPolygons[i];
    gl.glColor4fv(p.color.ToFloatPtr());
    if (p.image) {
      p.image->Bind();
    } else if (imageManager) {
      // Without this, a polygon with no image would be drawn with the image of the one before it.
      imageManager->UnbindCurrentUnit();
    }
    gl.glBegin(GL_POLYGON);
    for (int j = 0; j < p.winding.GetNumPoints(); j++) {
      const kyVec5& v = p.winding[j];
      gl.glTexCoord2f(v.s, v.t);
      gl.glVertex3f(v.x, v.y, v.z);
    }
    gl.glEnd();
  }
  if (imageManager) imageManager->UnbindCurrentUnit();
  gl.glDisable(offsetCap);
  gl.glDepthRange(0.0, 1.0);
  GL_State(GLSTATE_DEPTHFUNC_ALWAYS);
}

// Length counts bytes, undrawable ones included, and 0 means the whole string. Newlines do not
// restart the sum, so several lines add up. Glyphs with advances 16 and 10 at scale 0.5 give 13.
float R_VectorTextWidth(const char* text, float scale, int length) {
  if (!text || !text[0]) {
    return 0.0f;
  }
  float width = 0.0f;
  for (int i = 0; text[i] && (length == 0 || i < length); i++) {
    const int c = static_cast<unsigned char>(text[i]);
    if (Drawable(c)) {
      width += Glyph(c)[1] * scale;
    }
  }
  return width;
}

// Text runs along negative viewAxis[1] with viewAxis[2] as up. Align 0 starts each line at the
// origin, 1 centres it there, and any other value ends it there. It opens its own glBegin, so it
// must not be called inside another pair.
void RB_DrawVectorText(const char* text, const kyVec3& origin, float scale, const kyVec4& color, const kyMat3& viewAxis,
                       int align) {
  const glTable_t& gl = glActiveTable;
  if (!text || !text[0] || !gl.glBegin) {
    return;
  }
  gl.glBegin(GL_LINES);
  gl.glColor3fv(color.ToFloatPtr());
  // A leading newline meets the line-start branch only once, at j 0, so starting at 1 puts the
  // text after it one line below the origin.
  int line = text[0] == '\n' ? 1 : 0;
  kyVec3 pen = origin;
  for (int j = 0; text[j]; j++) {
    const int c = static_cast<unsigned char>(text[j]);
    if (j == 0 || c == '\n') {
      pen = origin - viewAxis[2] * (line * SIMPLEX_LINE_HEIGHT * scale);
      if (align != 0) {
        float width = 0.0f;
        // The k == j test steps over the newline that starts this line; the next newline ends the
        // measuring.
        for (int k = j; text[k] && (k == j || text[k] != '\n'); k++) {
          const int d = static_cast<unsigned char>(text[k]);
          if (Drawable(d)) width += Glyph(d)[1] * scale;
        }
        pen += viewAxis[1] * (align == 1 ? width * 0.5f : width);
      }
      line++;
    }
    if (!Drawable(c)) {
      continue;
    }
    const int* glyph = Glyph(c);
    const int* points = glyph + 2;
    // Joins each point to the next, leaving out pairs that touch a pen lift. Five points with a
    // lift in third place give two segments, 0 to 1 and 3 to 4.
    for (int k = 0; k + 1 < glyph[0]; k++) {
      const int* a = points + k * 2;
      const int* b = a + 2;
      if (a[0] == -1 && a[1] == -1) continue;
      if (b[0] == -1 && b[1] == -1) continue;
      const kyVec3 p = pen - viewAxis[1] * (a[0] * scale) + viewAxis[2] * (a[1] * scale);
      const kyVec3 q = pen - viewAxis[1] * (b[0] * scale) + viewAxis[2] * (b[1] * scale);
      gl.glVertex3fv(p.ToFloatPtr());
      gl.glVertex3fv(q.ToFloatPtr());
    }
    // Outside the stroke loop, so a glyph without strokes still moves the pen.
    pen -= viewAxis[1] * (glyph[1] * scale);
  }
  gl.glEnd();
}

// Draws the lower and upper rectangles as loops and then four uprights, twelve edges in all, in
// the current colour and GL state. Cleared bounds draw nothing.
void RB_DrawBounds(const kyBounds& bounds) {
  const glTable_t& gl = glActiveTable;
  if (bounds.IsCleared() || !gl.glBegin) {
    return;
  }
  const kyVec3& lo = bounds[0];
  const kyVec3& hi = bounds[1];
  gl.glBegin(GL_LINE_LOOP);
  gl.glVertex3f(lo.x, lo.y, lo.z);
  gl.glVertex3f(lo.x, hi.y, lo.z);
  gl.glVertex3f(hi.x, hi.y, lo.z);
  gl.glVertex3f(hi.x, lo.y, lo.z);
  gl.glEnd();
  gl.glBegin(GL_LINE_LOOP);
  gl.glVertex3f(lo.x, lo.y, hi.z);
  gl.glVertex3f(lo.x, hi.y, hi.z);
  gl.glVertex3f(hi.x, hi.y, hi.z);
  gl.glVertex3f(hi.x, lo.y, hi.z);
  gl.glEnd();
  gl.glBegin(GL_LINES);
  const float corners[4][2] = {{lo.x, lo.y}, {lo.x, hi.y}, {hi.x, lo.y}, {hi.x, hi.y}};
  for (const auto& c : corners) {
    gl.glVertex3f(c[0], c[1], lo.z);
    gl.glVertex3f(c[0], c[1], hi.z);
  }
  gl.glEnd();
}

void R_SetLightInfo_f(const kyCmdArgs& args) {
  kyRenderWorldLocal* world = renderSystemLocal.GetLastSceneWorld();
  renderView_t view = {};
  const bool primary = renderSystemLocal.GetLastSceneView(view);
  if (!world) {
    return;
  }
  // With no argument, or one that is not a number, this is light 0. An index of -1 asks for the
  // light the last view looks at.
  int index = args.Argc() > 1 ? atoi(args.Argv(1)) : 0;
  const kyList<kyRenderLightLocal*>& lights = world->LightDefs();
  if (index == -1 && primary) {
    const kyVec3 start(view.origin[0], view.origin[1], view.origin[2]);
    const kyVec3 dir(view.axis[0][0], view.axis[0][1], view.axis[0][2]);
    float best = 0.0f;
    for (int i = 0; i < lights.Num(); i++) {
      // A freed handle holds no light.
      if (!lights[i]) continue;
      const renderLight_t& r = lights[i]->record;
      kyVec3 center(r.origin[0], r.origin[1], r.origin[2]);
      // The centre offset is in the light's own axes, so it is turned into world space before
      // being added to the origin.
      for (int k = 0; k < 3; k++) {
        center += kyVec3(r.axis[k][0], r.axis[k][1], r.axis[k][2]) * r.center[k];
      }
      float s1, s2;
      if (!kySphere(center, 20.0f).RayIntersection(start, dir, s1, s2)) continue;
      float d;
      if (s2 <= 0.0f) {
        d = s1;
      } else if (s1 <= 0.0f) {
        d = s2;
      } else {
        d = s1 < s2 ? s1 : s2;
      }
      // The index stays -1 until the first hit, which is taken whatever best holds; after that
      // only a smaller distance replaces it.
      if (index == -1 || d < best) {
        index = i;
        best = d;
      }
    }
  }
  // Also catches a -1 that found no light or had no view to search from.
  if (index < 0 || index >= lights.Num() || !lights[index]) {
    return;
  }
  const char* action = args.Argc() > 2 ? args.Argv(2) : "";
  // The actions edit a copy, which reaches the world only through UpdateLightDef at the end.
  renderLight_t light = lights[index]->record;
  if (kyStr::CompareNoCase(action, "shadowson") == 0) {
    light.flags = static_cast<uint8_t>(light.flags & ~LIGHTFLAG_NO_SHADOWS);
  } else if (kyStr::CompareNoCase(action, "shadowsoff") == 0) {
    light.flags = static_cast<uint8_t>(light.flags | LIGHTFLAG_NO_SHADOWS);
  } else if (kyStr::CompareNoCase(action, "shadowstoggle") == 0) {
    light.flags = static_cast<uint8_t>(light.flags ^ LIGHTFLAG_NO_SHADOWS);
  } else if (kyStr::CompareNoCase(action, "toggle") == 0) {
    // Any non-zero id goes to 0, so a light hidden in view 5 is shown again and the 5 is not
    // remembered.
    light.hideInViewId = static_cast<uint16_t>(light.hideInViewId == 0 ? 1 : 0);
  } else {
    // Select only stores the index in the cvar, including one found through -1. It and unknown or
    // missing actions leave the light untouched.
    if (kyStr::CompareNoCase(action, "select") == 0) r_showLightInfo.SetInteger(index);
    return;
  }
  world->UpdateLightDef(index, &light);
}
