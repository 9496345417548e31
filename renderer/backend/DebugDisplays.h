// The displays of the debug-tool pass, each drawn over the finished view when its console
// variable asks for it, and the draw-surface walker most of them share. Back-end thread only.
#pragma once

#include <cstdint>

#include "renderer/backend/DebugTools.h"

class kyCVar;
struct drawSurf_t;
class zuDeclRenderProgram;

// Declared with the geometry displays.
extern kyCVar r_showParentFrustum;
extern kyCVar r_selectedAmbientLight;
extern kyCVar r_ambientLightDrawMode;

// Called for each surface the walker reaches, with the surface's place in the list.
typedef void (*debugSurfaceFunction_t)(const drawSurf_t* surface, const zuDeclRenderProgram* program, int stateBits,
                                       int cullType, int index);

// The view's world space with its scissor and the current unit unbound, as the world displays
// draw.
void RB_DebugWorldSpace();
// What every display leaves behind: depth test on, no polygon offset, the whole depth range,
// depth function always and front-sided culling.
void RB_EndDebugDisplay();
// Blending on, depth test off and the unit unbound, with an orthographic projection and identity
// model-view pushed for 2D drawing over the view; RB_EndOverlay pops both and turns depth test on.
void RB_BeginOverlay(double left, double right, double bottom, double top, double zNear, double zFar);
void RB_EndOverlay();
// Pixels (w x h of the format, unsigned bytes) drawn from the view's lower-left corner, raised by
// the fraction of the view given, with nothing but the depth function always on.
void RB_DrawPixelsAtViewCorner(int w, int h, unsigned int format, const void* pixels, float offset);

// Walks the surfaces in order, making each one's space, depth hack and scissor current around
// the call; surfaces of an occlusion-culled entity are skipped.
void RB_DrawSurfsWithFunction(drawSurf_t** surfaces, int count, debugSurfaceFunction_t function,
                              const zuDeclRenderProgram* program, int stateBits, int cullType);

// The r_trisColor text as a colour: "0xRRGGBB[AA]" hexadecimal (white when fewer than six digits
// follow the prefix) or four numbers (those not read stay 1; an alpha of 0 becomes 1).
kyVec4 R_ParseTrisColor(const char* text);
// The r_showBatchSize colour of a surface of that many indexes.
kyVec4 R_BatchSizeColor(int numIndexes);
// The r_showIntensity colour of a pixel whose brightest channel is m.
void R_IntensityColor(int m, uint8_t rgb[3]);

// Recolouring displays of the view's own surfaces.
void RB_ShowTris(drawSurf_t** surfaces, int count);
void RB_ShowBatchSize(drawSurf_t** surfaces, int count);
void RB_ShowBatches(drawSurf_t** surfaces, int count);
void RB_ShowDrawOrder(drawSurf_t** surfaces, int count);
void RB_ShowVertexColor(drawSurf_t** surfaces, int count);
void RB_ShowTexelDensity(drawSurf_t** surfaces, int count);
void RB_ShowTangentSpace(drawSurf_t** surfaces, int count);
void RB_ShowSilhouette(drawSurf_t** surfaces, int count);
void RB_ShowSurfaceAllocated(drawSurf_t** surfaces, int count);
void RB_ShowModelTypes(drawSurf_t** surfaces, int count);
void RB_ShowIntensity();

// Statistics and screen tests.
void RB_ShowStencilCounts();
void RB_PrintOverdraw();
void RB_ShowLightCount();
void RB_ShowShadowCount();
void RB_ShowTextureMemory();
void RB_ShowFrameTimings();
void RB_TestGamma();
void RB_TestGammaBias();
void RB_ShowDepthBuffer();
// The trace from the primary view's eye: the surface it meets outlined, and a panel of what it is.
void RB_ShowSurfaceInfo(drawSurf_t** surfaces, int count);

// Geometry and world displays.
void RB_DrawSphere(const kyVec3& center, float radius);
void RB_ShowEdges(drawSurf_t** surfaces, int count);
void RB_ShowDominantTris(drawSurf_t** surfaces, int count);
void RB_ShowTextureVectors(drawSurf_t** surfaces, int count);
void RB_ShowFacePlanes(drawSurf_t** surfaces, int count);
void RB_ShowNormals(drawSurf_t** surfaces, int count);
void RB_ShowUnsmoothedTangents(drawSurf_t** surfaces, int count);
void RB_ShowTexturePolarity(drawSurf_t** surfaces, int count);
void RB_ShowIndexTreeBounds(drawSurf_t** surfaces, int count);
void RB_ShowViewEntitys();
void RB_ShowInstanceInfo(drawSurf_t** surfaces, int count);
void RB_ShowLights();
void RB_ShowLightInfo();
void RB_ShowNodePlanes();
void RB_ShowEnvBounds();
void RB_ShowCullSectors();
void RB_ShowPortals();
void RB_ShowAtmosLightProjections();
void RB_ShowVonoTextureSTGrid();
void RB_ShowParentFrustum();
void RB_ShowAmbientLights();

// The eye-trace display: the surfaces the view's forward ray crosses tinted, their bounds and the
// hit drawn.
void R_ShowTraces(drawSurf_t** surfaces, int count);

// Called with the name of every display the pass runs, in order (null: none); lets tests see the
// order.
typedef void (*debugDisplayObserver_t)(const char* name);
void RB_SetDebugDisplayObserver(debugDisplayObserver_t observer);
