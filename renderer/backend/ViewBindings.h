// The render-binding values that depend only on the view being drawn: its projection, its origin
// and axes, the level-of-detail fade and the ambient scale, written at the start of every 3D view
// before the environment bindings are uploaded. Back-end thread only.
#pragma once

struct viewDef_t;

void RB_SetViewRenderBindings(const viewDef_t* view);
