// Drawing one draw surface's material stages with their render programs: which stages a pass
// draws, the selection context and the vertex attributes of the surface, the space it is drawn in
// with its bindings, the light stages crossed with the surface's stages in a light pass, and the
// frame-buffer copies that refraction and post-process materials read. Back-end thread only.
#pragma once

class kyMaterial;
struct drawSurf_t;
struct materialStage;
struct triSurface_t;
struct viewEntity_t;
class zuDeclRenderProgram;

typedef void (*surfaceCallback_t)(const drawSurf_t* surface);

// Draws the stages of material the current pass asks for over the surface; the callback runs once
// the surface's space is current, before any stage.
void RB_DrawMaterialStages(const drawSurf_t* surface, const kyMaterial* material, const float* registers,
                           surfaceCallback_t callback);
// Whether the current pass draws the stage (a condition register of 0 never does).
bool RB_StageEnabled(const materialStage* stage, const float* registers);
// The GL face culling of a stage (its own, or its material's).
int RB_StageCullType(const materialStage* stage, const kyMaterial* material);

// Makes the space current: its model-view matrix, its depth hack, sample coverage or the dither
// mask for its fade, and the bindings of its model matrix, fade and view origin.
void RB_SetupSpace(const viewEntity_t* space, bool allowCoverage);
// Leaves the current space's depth hack and forgets the space.
void RB_LeaveSpace();
// What every pass does last: the space left, the last material forgotten.
void RB_EndPass();

// The light's origin, direction and projection planes in the surface's space.
void RB_LightInteractionCallback(const drawSurf_t* surface);

// A 4 x 4 matrix (column-major) of the six texture-matrix register values; a translation outside
// [-40, 40] keeps only its fraction.
void RB_EvaluateStageTextureMatrix(const int registers[6], const float* values, float matrix[16]);
// The light's S and T planes through a stage's texture matrix.
void RB_LightProjectWithTextureMatrix(const float lightPlanes[4][4], const float matrix[16], float s[4], float t[4]);

// Copies the view's picture into "_currentRender", made again when the view's size changed.
void RB_CopyCurrentRender();
// The two post-process buffers at a quarter of the view's size, made and filled only when that
// size changed.
void RB_SizePostProcessBuffers();
// Both, as a pass does before a surface that reads the picture.
void RB_FillPostProcessBuffers();

// A geometry drawn with a program outside the stage drawing (the debug tools): its vertex
// arrays and attributes set up here, the program selected and drawn.
void RB_DrawGeometryWithProgram(const triSurface_t* geo, const zuDeclRenderProgram* program, int stateBits,
                                int cullType);
// The same in the surface's space, which is current only for the call.
void RB_DrawSurfaceWithProgram(const drawSurf_t* surface, const zuDeclRenderProgram* program, int stateBits,
                               int cullType);
