// Console variables of the front end's units: the main view's distances and imposter fades, the
// light unit's view-entity and sorting switches, the imposters', and the reflection views'.
#pragma once

#include "corelib/host/CVar.h"

// The main view.
extern kyCVar r_farPlaneDist;
extern kyCVar r_imposterCutoff;
extern kyCVar r_imposterFadeStart;
extern kyCVar r_imposterFade;
extern kyCVar r_imposterCoverage;
extern kyCVar r_keepOldViewEntities;
extern kyCVar r_lockedView;
extern kyCVar r_visDistMult;
extern kyCVar r_visDistOfs;
// The light unit's.
extern kyCVar r_maxViewEntities;
extern kyCVar r_debugViewEntities;
extern kyCVar r_sortEffects;
extern kyCVar r_sortInteractions;
// Deforms.
extern kyCVar r_debugFlareDeform;
// Imposter geometry.
extern kyCVar r_skipImposters;
extern kyCVar r_debugImposters;
// Reflection views (nothing reads them).
extern kyCVar r_mirrorplaneslop;
extern kyCVar r_combinedReflectDist;
