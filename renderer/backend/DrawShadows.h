// Stencil shadow volumes of a light's shadow chains, counted into the stencil buffer before the
// light's interactions are drawn, and their debug drawings. Back-end thread only.
#pragma once

#include <cstdint>

class zuDeclRenderProgram;
struct drawSurf_t;
struct triSurface_t;
struct viewLight_t;

// What the GL offers the shadow passes, read from the driver's configuration at each use unless a
// test set shadowCapabilitiesOverridden.
struct shadowCapabilities_t {
  bool twoSidedEXT;
  bool separateATI;
  bool depthBounds;
  bool multisample;
};
extern shadowCapabilities_t shadowCapabilities;
extern bool shadowCapabilitiesOverridden;
// Set while a fading entity's volume is drawn, for the program set-up's dither.
extern bool rbShadowDither;

// Counts a chain of shadow surfaces into the stencil buffer (or draws it visibly under
// r_showShadows) and leaves the test the light passes use: greater or equal to 128, keep.
// A surface whose triangles ask for it (flag bit 0) is drawn with the alternate program.
void RB_DrawShadowVolumeChain(const drawSurf_t* chain, const zuDeclRenderProgram* program,
                              const zuDeclRenderProgram* alternate, bool primary, float polygonFactor,
                              float polygonUnits);
void RB_DrawShadowVolume(const drawSurf_t* surf, const zuDeclRenderProgram* program, uint32_t stateBits);
// The first numIndexes indexes as triangles, counted.
void RB_DrawShadowElements(const triSurface_t* tri, int numIndexes);
// The light's shadow program (infinite or projected, the parallel forms for a parallel light) and
// the one volumes drawn without projection use.
const zuDeclRenderProgram* RB_ShadowProgram(const viewLight_t* light);
const zuDeclRenderProgram* RB_ShadowInvariantProgram();
