// The front end's console variables.
#include "renderer/frontend/FrontEndCVars.h"

// Defines the console variables that the header declares extern, as global objects constructed
// during static initialisation, so a constructor in another source file must not rely on their
// values. Each is given a name, a default written as text, flags and a help string; some add a
// numeric range or a completion function.
kyCVar r_farPlaneDist("r_farPlaneDist", "0", CVF_FLOAT | CVF_RENDERER | CVF_STATIC, "Optional far plane clipping");
kyCVar r_imposterCutoff("r_imposterCutoff", "80", CVF_FLOAT | CVF_ARCHIVE | CVF_STATIC,
                        "Size in pixels at which imposters stop drawing", 1.0f, 200.0f);
// Sizes shrink with distance, so the fade runs downwards: with the defaults it starts at 130
// pixels and is complete at 80. The start has to stay above r_imposterFade, yet both accept 1 to
// 200 independently.
kyCVar r_imposterFadeStart("r_imposterFadeStart", "130", CVF_INTEGER | CVF_ARCHIVE | CVF_STATIC,
                           "Size in pixels at which imposters start to fade in", 1.0f, 200.0f);
kyCVar r_imposterFade("r_imposterFade", "80", CVF_INTEGER | CVF_ARCHIVE | CVF_STATIC,
                      "Size in pixels at which imposters are fully faded in (and the original stops drawing)", 1.0f,
                      200.0f);
kyCVar r_imposterCoverage("r_imposterCoverage", "0.5", CVF_FLOAT | CVF_RENDERER | CVF_STATIC, "");
kyCVar r_keepOldViewEntities("r_keepOldViewEntities", "0", CVF_BOOL | CVF_STATIC, "",
                             CompleteBooleanValue);
kyCVar r_lockedView("r_lockedView", "-1", CVF_INTEGER | CVF_RENDERER | CVF_STATIC, "");
// The range keeps this archived setting within a fifth of the neutral 1; r_visDistOfs below has no
// range and is not archived.
kyCVar r_visDistMult("r_visDistMult", "1", CVF_FLOAT | CVF_ARCHIVE | CVF_STATIC, "", 0.8f, 1.2f);
kyCVar r_visDistOfs("r_visDistOfs", "0", CVF_FLOAT | CVF_STATIC, "");

kyCVar r_maxViewEntities("r_maxViewEntities", "-1", CVF_INTEGER | CVF_STATIC, "");
kyCVar r_debugViewEntities("r_debugViewEntities", "0", CVF_INTEGER | CVF_STATIC, "");
// Blended surfaces that overlap give different results in a different draw order, hence a depth
// sort by default.
kyCVar r_sortEffects("r_sortEffects", "1", CVF_BOOL | CVF_RENDERER | CVF_STATIC, "Depth sort effects by their origin");
kyCVar r_sortInteractions("r_sortInteractions", "1", CVF_BOOL | CVF_RENDERER | CVF_STATIC,
                          "Sort interactions per material and VBO.");

kyCVar r_debugFlareDeform("r_debugFlareDeform", "0", CVF_RENDERER | CVF_STATIC,
                           "display debug point at place of failing deform");

kyCVar r_skipImposters("r_skipImposters", "0", CVF_BOOL | CVF_RENDERER | CVF_STATIC,
                       "Skip imposter generation and rendering");
kyCVar r_debugImposters("r_debugImposters", "0", CVF_BOOL | CVF_RENDERER | CVF_STATIC,
                        "Show some extra information on imposter rendering");

kyCVar r_mirrorplaneslop("r_mirrorplaneslop", "10.0f", CVF_RENDERER | CVF_STATIC,
                         "Amount to offset reflection clipping planes");
kyCVar r_combinedReflectDist("r_combinedReflectDist", "1000.0f", CVF_RENDERER | CVF_STATIC,
                             "Distance where the planar reflection gets cut of");
