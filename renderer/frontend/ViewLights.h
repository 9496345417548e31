// The lights of a view: one view light per light def the area flow reaches, its screen scissor,
// the light pass that drops lights giving no light, links the entities each light touches and
// adds its prelight shadows, and the finish that tightens shadow scissors and sorts the chains.
#pragma once

#include "renderer/frontend/ScreenRect.h"

class kyRenderLightLocal;
class kyRenderWorldLocal;
struct drawSurf_t;
struct viewLight_t;

// The def's record for the current view (R_GetCurrentView): made once a view from frame memory,
// a sun light at the head of the view's list, any other light right after the head.
viewLight_t* R_ViewLightForDef(kyRenderLightLocal* def);
// The screen rectangle the light's volume covers in the current view.
kyScreenRect R_LightScissorRect(const viewLight_t* light);
// The light pass of the current view. A light without a material is an error.
void R_AddLightSurfaces();
// Gives every entity the light touches in the current view its view entity, creating the
// interactions that are missing.
void R_LinkLightInteractions(kyRenderWorldLocal* world, kyRenderLightLocal* def);
// Drops the shadows of lights that light nothing, tightens shadow scissors chain by chain and
// sorts the interaction chains by material, then vertex cache.
void R_FinishViewLights();
// Sorts a light chain by ascending material address, then ascending ambient vertex-cache handle,
// keeping the order of equal surfaces.
void R_SortLightChain(drawSurf_t*& chain);
