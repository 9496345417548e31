// The main view: a render view turned into a finished view definition (matrices, frustum,
// projection, material globals, the visible set and its sorted draw surfaces) and drawn at once.
#pragma once

struct viewDef_t;

// Builds and draws one view; a view narrower or lower than one pixel draws nothing. Runs on the
// thread that runs the back end's commands; nested views return to their parent.
void R_RenderMainView(viewDef_t* view);
// A view of the entities alone, without lights: its frustum is what the view's projection, which
// the caller sets, sees. No surface is sorted and no shadow view made.
void R_RenderUnlitView(viewDef_t* view);
// The projection: perspective with an infinite far plane, or orthographic; jittered by up to a
// pixel when allowed and r_jitter is set; with the view's clip plane as an oblique near plane.
void R_BuildProjection(viewDef_t* view, bool jitter);
// Replaces the projection's third row so that the near plane is the eye-space plane (a, b, c, d).
void R_ObliqueNearPlane(viewDef_t* view, const float plane[4]);
// The material global registers of the view: the world's atmosphere (sun, halo, night, wind), the
// quality and the per-view random value.
void R_SetupGlobalExpressionRegisters(const viewDef_t* view);
// World space and projection only.
void R_BuildViewMatrices(viewDef_t* view, bool jitter);
// The frustum planes (5, or 6 with a far distance) and the viewFrustum of the view.
void R_SetupViewFrustum(viewDef_t* view);

// Links a record for every occlusion test of the current view's world drawn by views of its number.
void R_AddOcclusionTests();
