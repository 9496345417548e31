// The front end of one view of a world: its world space and projection, its frustum, what it sees
// through the world's portals, and its drawing.
#pragma once

struct viewDef_t;

// The view's world space (its world model-view matrix) and projection from the render view; with
// jitter allowed, r_jitter moves the projection by up to a pixel.
void R_BuildViewMatrices(viewDef_t* view, bool jitter);
// The whole front end of a view, drawn at once: a view less than a pixel wide or high draws nothing.
void R_FrontEndView(viewDef_t* view);
