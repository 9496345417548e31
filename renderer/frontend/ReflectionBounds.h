// The precise device bounds of a draw surface, the test a planar reflection would use before its
// sub-view is rendered; and the main view's sub-view step, which makes none.
#pragma once

class kyBounds;
struct drawSurf_t;

// True when the surface is culled (nothing of it is visible); otherwise false with the device
// bounds of its triangles clipped to the view's side planes. Reads the current view. Outside a
// mirrored view, one triangle facing away from the viewer culls the whole surface.
bool R_PreciseSurfaceBounds(const drawSurf_t* surf, kyBounds& deviceBounds);
// Sub-views the main view would add after sorting; none are made.
bool R_AddReflectionSubviews();
