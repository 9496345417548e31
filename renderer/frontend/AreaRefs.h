// The front end's reference builders: link a changed entity or light def into the areas it
// touches when the pending pass pushes it.
#pragma once

class kyRenderEntityLocal;
class kyRenderLightLocal;

// The entity's bounds, placed at its origin and axis, pushed through the areas.
void R_AddEntityAreaRefs(kyRenderEntityLocal* def);
// The light's frustum box pushed through the areas (nothing for a light without one).
void R_CreateLightRefs(kyRenderLightLocal* light);
