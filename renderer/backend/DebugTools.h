// The back end's debug displays: the tables of debug lines, polygons and texts the render world
// fills and every view draws until they expire, the vector text and box outlines the displays
// share, and the displays the render system's console commands switch on.
#pragma once

#include <atomic>
#include <cstdint>

#include "corelib/geometry/Bounds.h"
#include "corelib/geometry/Winding.h"
#include "corelib/math/Matrix.h"
#include "corelib/math/Vector.h"
#include "corelib/sys/SysLock.h"
#include "corelib/text/Str.h"

class kyCmdArgs;
class kyImage;
class kyMaterial;

enum { MAX_DEBUG_LINES = 16384, MAX_DEBUG_POLYGONS = 8192, MAX_DEBUG_TEXT = 512 };

struct debugLine_t {
  kyVec4 color;
  kyVec3 start, end;
  bool depthTest;    // false draws through geometry unless r_debugLineDepthTest is set
  int32_t lifeTime;  // expires at the first clear at or past it
};

struct debugPolygon_t {
  kyVec4 color;
  kyWinding winding;  // its storage stays with the entry and is reused
  bool depthTest;
  int32_t lifeTime;
  kyImage* image;  // bound while drawn; null unbinds
};

struct debugText_t {
  kyStr text;
  kyVec3 origin;  // the first line's left baseline before alignment
  float scale;    // world units per font unit
  kyVec4 color;
  kyMat3 viewAxis;  // row 1 to the reader's left, row 2 up
  int32_t align;    // 0 left, 1 centred, 2 right
  int32_t lifeTime;
};

// The tables: filled on the thread that runs the game, drawn where the back end runs. Every
// addition, clear and draw holds debugToolsLock, so a draw never sees a half-added entry.
extern zuSysMutex debugToolsLock;
extern debugLine_t debugLines[MAX_DEBUG_LINES];
extern debugPolygon_t debugPolygons[MAX_DEBUG_POLYGONS];
extern debugText_t debugTexts[MAX_DEBUG_TEXT];
extern int rb_numDebugLines, rb_numDebugPolygons, rb_numDebugText;
// The time of the last clear of each kind, added to the life time of what is added.
extern int rb_debugLineTime, rb_debugPolygonTime, rb_debugTextTime;

// Appends a line (life time plus the line time base); ignored while r_lockDebugLines is set or
// when the table is full.
void R_AddDebugLine(const kyVec4& color, const kyVec3& start, const kyVec3& end, int lifeTime, bool depthTest);
// Appends a text; ignored while r_lockDebugLines is set or when the table is full.
void R_AddDebugText(const char* text, const kyVec3& origin, float scale, const kyVec4& color, const kyMat3& viewAxis,
                    int align, int lifeTime);
// Appends a polygon with its points (x, y, z, s, t); ignored when the table is full.
void R_AddDebugPolygon(const kyVec4& color, const kyWinding& winding, int lifeTime, bool depthTest, kyImage* image);
// Each sets its kind's time base to time; 0 empties the table, any other time keeps, in order,
// the entries whose life time is past it.
void R_ClearDebugLines(int time);
void R_ClearDebugPolygons(int time);
void R_ClearDebugText(int time);
// Frees the polygons' point storage (render-system shutdown).
void R_ShutdownDebugTools();

// Draw the tables into the view being drawn, in the current GL state's frame; nothing when empty.
void RB_DrawDebugLineTable();
void RB_DrawDebugTextTable();
void RB_DrawDebugPolygonTable();
// One text with the vector font as GL lines in the current GL state, lines 36 font units apart.
void RB_DrawVectorText(const char* text, const kyVec3& origin, float scale, const kyVec4& color, const kyMat3& viewAxis,
                       int align);
// The width of the text in the vector font at the scale, up to length characters (0: all);
// characters outside 32-126 add nothing.
float R_VectorTextWidth(const char* text, float scale, int length);
// The 12 edges of the box as GL lines in the current colour; nothing for cleared bounds.
void RB_DrawBounds(const kyBounds& bounds);

// "setLightInfo <index> <shadowson|shadowsoff|shadowstoggle|toggle|select>": index -1 picks the
// light nearest along the primary view's forward ray.
void R_SetLightInfo_f(const kyCmdArgs& args);

// The image the "testImage" command chose (owned by the image manager); null draws nothing.
extern std::atomic<kyImage*> rendererTestImage;

// Draws the test image centred across the bottom of the view being drawn, at most half its height,
// over what the view holds; nothing without a test image or GL.
void RB_TestImage();

// Draws the material over the whole view (a 640 x 480 virtual screen) through the shader passes,
// its vertexes coloured with the packed RGBA colour (red in the lowest byte); the view's projection
// is restored afterwards. Nothing without a view or when the vertex cache refuses the quad.
void RB_DrawFullScreenMaterial(const kyMaterial* material, uint32_t packedColor);
