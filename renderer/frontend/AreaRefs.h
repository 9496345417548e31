// The front end's reference builders: link a changed entity or light def into the areas it
// touches when the pending pass pushes it.
#pragma once

class kyRenderEntityLocal;
class kyRenderLightLocal;

// The entity's bounds, placed at its origin and axis, pushed through the areas.
void R_AddEntityAreaRefs(kyRenderEntityLocal* def);
// At most this many vertexes in a light's frustum surface; more is an error.
constexpr int MAX_LIGHT_REF_POINTS = 40;
// References a light whose derived data is current into areas and sets its area number: through
// portals for a light with a prelight model, into the areas it names, the areas connected to its
// origin for an outside-only light, or by its box (flooded through portals for an inside-only
// light, else pushed through the area tree with the frustum surface's points). A named area
// outside the world is an error.
void R_CreateLightRefs(kyRenderLightLocal* light);
// Rebuilds the portal pairs a fog light wholly encloses (none when its material asks for no portal
// fogging); a pair another fog light holds stays with it.
void R_FindFogEnclosedPortals(kyRenderLightLocal* light);
