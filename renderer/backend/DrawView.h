// What the back end draws for one view: its screen rectangle, projection and draw surfaces. Until
// the GL back end exists, RB_DrawView draws the surfaces fixed-function (vertex colour and the
// first stage image, or the glyph texture), so 2D drawing can be read back.
#pragma once

#include <cstdint>
#include <vector>

#include "corelib/geometry/DrawVert.h"
#include "renderer/RenderWorld.h"

class kyMaterial;


// Inclusive pixel bounds, origin at the window's lower-left corner.
struct screenRect_t {
  int16_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

// One batch of triangles with its material, the twelve shader parameters its entity carries, and
// the matrices it is drawn with. Geometry lives in the owning view's arrays.
struct drawSurf_t {
  int firstVertex = 0, numVertexes = 0;
  int firstIndex = 0, numIndexes = 0;
  const kyMaterial* material = nullptr;
  int surfaceFlags = 0;
  bool worldFlag = false;
  float shaderParms[12] = {};
  float modelMatrix[16] = {};
  float modelViewMatrix[16] = {};
  screenRect_t scissor;
};

struct viewDef_t {
  // Placement in virtual 640 x 480 units (y down); viewID picks the world GUIs drawn into it.
  renderView_t renderView = {};
  screenRect_t viewport;
  screenRect_t scissor;
  float projectionMatrix[16] = {};
  float worldModelViewMatrix[16] = {};
  bool is2DGui = false;
  std::vector<kyDrawVert> vertexes;
  std::vector<uint16_t> indexes;
  std::vector<drawSurf_t> drawSurfs;

  // Appends a surface with a copy of its geometry; returns its position.
  int AddDrawSurf(const kyDrawVert* verts, int numVerts, const uint16_t* idx, int numIdx, const drawSurf_t& parms);
  void ClearDrawSurfs() {
    vertexes.clear();
    indexes.clear();
    drawSurfs.clear();
  }
};

// The view being drawn, null between views; world GUIs are added to it.
viewDef_t* R_GetCurrentView();
void R_SetCurrentView(viewDef_t* view);

// Draws the view now on the calling thread (which holds the GL context); nothing without GL.
void RB_DrawView(const viewDef_t* view);

// Called with every view RB_DrawView receives, before it draws (null: none); lets tools and tests
// see what the 2D replay produced.
typedef void (*drawViewObserver_t)(const viewDef_t& view);
void RB_SetDrawViewObserver(drawViewObserver_t observer);

// The GL texture the debug drawing uses for a material's surfaces; 0 forgets it.
void RB_SetMaterialTexture(const kyMaterial* material, unsigned int texture);
