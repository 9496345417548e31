// Drawing a view: the fixed order of its passes, each timed, the view's set-up and clears, and the
// passes themselves over the view's sorted draw surfaces and its lights (depth fill, depth,
// the primary light's terrain pass, the light interactions, the shader passes split by sort with
// their frame-buffer copies, the reduced drawing of GUI views). Back-end thread only.
#pragma once

struct drawSurf_t;
struct viewLight_t;

// Milliseconds spent in each stage of the driver since the last reset, in the order of the
// "be speeds" line; the last is the whole driver.
enum backEndStage_t {
  BES_PREPARE,
  BES_DEPTH_FILL,
  BES_DEPTH,
  BES_OCCLUSION_ISSUE,
  BES_FOG_PRE,
  BES_INTERACTIONS,
  BES_FOG_POST,
  BES_NON_LIGHT_DEPENDENT,
  BES_NON_REFRACTING,
  BES_FOG_NEAR,
  BES_ATMOSPHERE,
  BES_NON_FOG,
  BES_POST_PROCESS,
  BES_POST_TOOLS,
  BES_OCCLUSION_READ,
  BES_TOTAL,
  BES_NUM_STAGES
};
extern float rbStageMsec[BES_NUM_STAGES];
// Prints the "be speeds" line of the stage times and sets them back to 0.
void RB_PrintBackEndSpeeds();

// The driver: every stage over rbState.drawnView.
void RB_DrawViewPasses();
// The view's projection, viewport and scissor, its colour clear and its depth and stencil clears,
// and every per-view cache of the back end forgotten.
void RB_SetupViewAndClear();
// r_lightScale as the light scale of the passes.
void RB_SetLightScale();
// A diagnostic of the drawn view: the material "sceneanalysis" drawn over the view once for each
// of 16 bands (the band in the vertex colour's red byte), each counted by an occlusion query;
// prints "band %d %d %d" (band, percent of all samples, samples) for each band unless none passed.
void RB_SceneAnalysis();

void RB_DepthFill(drawSurf_t** surfaces, int count);
void RB_DepthPass(drawSurf_t** surfaces, int count);
void RB_DrawPrimaryLightPass();
void RB_DrawLightInteractions();
// Draws surfaces from the first while their sort is below sortLimit; how many it took (all of them
// for a world view under r_skipAmbient, every remaining one in a GUI view's post-process call under
// r_useMinimalGuiDraw).
int RB_DrawSortedMaterialPasses(drawSurf_t** surfaces, int count, int sortLimit);
// One light chain like the interaction loop, only terrain materials when asked.
void RB_DrawInteractionChain(const drawSurf_t* chain, bool onlyTerrainMaterials);
// The reduced stage drawing of GUI views: no version selection, no space change, no scissor.
void RB_DrawGuiSurfaceStages(const drawSurf_t* surface, const float* registers);

// The stages of later passes, called in their place so the order of the passes stays fixed.
void RB_PrepareOcclusionEntities(drawSurf_t** surfaces, int count);
void RB_IssueOcclusionQueries(drawSurf_t** surfaces, int count);
void RB_ReadOcclusionQueries();
void RB_DebugToolPass(drawSurf_t** surfaces, int count);
void RB_ApplyOverdrawMaterial();
