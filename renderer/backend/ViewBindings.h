// The render-binding values that depend only on the view being drawn: its projection, its origin,
// axes and movement, the level-of-detail and stuff fades, the atmosphere's sun, fog and
// post-process values, and the refresh functions of the bindings that follow the space being
// drawn; written at the start of every 3D view before the environment bindings are uploaded.
// Back-end thread only.
#pragma once

class zuDeclRenderBinding;
struct viewDef_t;

void RB_SetViewRenderBindings(const viewDef_t* view);

// Refresh functions, called when a program that reads the binding is set up: the fog's rotated
// axes and the sun's direction in the current space, and the cinematic planes.
void RB_RefreshFogRotationX(zuDeclRenderBinding* binding);
void RB_RefreshFogRotationY(zuDeclRenderBinding* binding);
void RB_RefreshFogRotationZ(zuDeclRenderBinding* binding);
void RB_RefreshSunDirection(zuDeclRenderBinding* binding);
void RB_RefreshCinematic(zuDeclRenderBinding* binding);
