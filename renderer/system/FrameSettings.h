// The console settings the render side would otherwise read as text, or as a changed mark, while
// the console replaces them: taken on the main thread when a frame is handed over.
#pragma once

#include "corelib/text/Str.h"

class kyMaterial;
class zuDeclAmbientCubeMap;

struct renderFrameSettings_t {
  bool clear = false;                                   // the frame is cleared first (r_clear) ...
  float clearColor[3] = {0.0f, 0.0f, 0.0f};             // ... to this colour
  float trisColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};        // r_trisColor, parsed
  const kyMaterial* materialOverride = nullptr;         // r_materialOverride's material; null when empty
  bool showAmbientLights = false;                       // r_showAmbientLights names a cube map ...
  const zuDeclAmbientCubeMap* ambientLights = nullptr;  // ... found as this one (null when it is not one)
  bool stuffSkipChanged = false;                        // r_skipStuff changed since the last hand-over
  kyStr singleEffect;                                   // bse_singleEffect
};

// Main thread, while no render thread draws (after the frame's pending pass, before its hand-over):
// reads the settings the frame is drawn with, consuming r_skipStuff's changed mark.
void R_TakeFrameSettings();
// Back to the defaults, which point at no declaration; when the render system shuts down, as the
// declarations the settings point at may go with it.
void R_ClearFrameSettings();
// What the render side reads while it draws; changed only by the two above.
const renderFrameSettings_t& R_FrameSettings();
