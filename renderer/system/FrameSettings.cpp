// The frame's console settings, taken on the main thread for the render side.
#include "renderer/system/FrameSettings.h"

#include <cstdio>

#include "effects/BSEManager.h"
#include "framework/decls/DeclManager.h"
#include "framework/decls/types/DeclAmbientCubeMap.h"
#include "renderer/Material.h"
#include "renderer/backend/DebugDisplays.h"
#include "renderer/model/ModelStuff.h"
#include "renderer/system/RenderCVars.h"

namespace {

renderFrameSettings_t settings;

// Whether the frame is cleared, and to what colour: r_clear "0" (one character) with none of the
// debugging views that need a clean frame leaves the previous picture; three numbers are a
// colour, 2 is black, r_showOverDraw white, anything else purple.
bool ClearColor(float rgb[3]) {
  const char* text = r_clear.GetString();
  if (r_clear.GetFloat() == 0.0f && text[0] != '\0' && text[1] == '\0' && r_lockSurfaces.GetInteger() == 0 &&
      r_singleArea.GetInteger() == 0 && r_showOverDraw.GetInteger() == 0) {
    return false;
  }
  float r, g, b;
  if (sscanf(text, "%f %f %f", &r, &g, &b) == 3) {
    rgb[0] = r;
    rgb[1] = g;
    rgb[2] = b;
  } else if (r_clear.GetInteger() == 2) {
    rgb[0] = rgb[1] = rgb[2] = 0.0f;
  } else if (r_showOverDraw.GetInteger() != 0) {
    rgb[0] = rgb[1] = rgb[2] = 1.0f;
  } else {
    rgb[0] = 0.4f;
    rgb[1] = 0.0f;
    rgb[2] = 0.25f;
  }
  return true;
}

}  // namespace

void R_TakeFrameSettings() {
  settings.clear = ClearColor(settings.clearColor);

  const kyVec4 tris = R_ParseTrisColor(r_trisColor.GetString());
  for (int i = 0; i < 4; i++) settings.trisColor[i] = tris[i];

  const char* material = r_materialOverride.GetString();
  settings.materialOverride = material[0] != '\0' ? R_FindMaterial(material, true) : nullptr;

  const char* cubeMap = r_showAmbientLights.GetString();
  settings.showAmbientLights = cubeMap[0] != '\0';
  settings.ambientLights = nullptr;
  if (settings.showAmbientLights && declManager) {
    settings.ambientLights = dynamic_cast<const zuDeclAmbientCubeMap*>(
        declManager->FindType(declManager->GetDeclTypeHandles().ambientCubeMap, cubeMap, true));
  }

  settings.stuffSkipChanged = r_skipStuff.IsModified();
  r_skipStuff.ClearModified();

  settings.singleEffect = bse_singleEffect.GetString();
}

void R_ClearFrameSettings() { settings = renderFrameSettings_t(); }

const renderFrameSettings_t& R_FrameSettings() { return settings; }
