// The frame's console settings, taken on the main thread for the render side.
#include "renderer/system/FrameSettings.h"

#include "effects/BSEManager.h"
#include "framework/decls/DeclManager.h"
#include "framework/decls/types/DeclAmbientCubeMap.h"
#include "renderer/Material.h"
#include "renderer/backend/DebugDisplays.h"
#include "renderer/model/ModelStuff.h"
#include "renderer/system/RenderCVars.h"

namespace {

renderFrameSettings_t settings;

}  // namespace

void R_TakeFrameSettings() {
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
