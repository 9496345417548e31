// The renderer's subsystems that are not built yet, in their smallest working form: the
// surface-type maps hold nothing, materials come from the declaration manager.

#include "corelib/containers/List.h"
#include "corelib/text/Str.h"
#include "renderer/Image.h"
#include "renderer/Material.h"
#include "renderer/RenderSystem.h"
#include "renderer/SurfaceTypeMapManager.h"

class zuSurfaceTypeMapManagerLocal final : public zuSurfaceTypeMapManager {
public:
  void Clear() override {}
  void BeginLevelLoad() override {}
  void EndLevelLoad() override {}
  void PurgeAll() override {}
};

static zuSurfaceTypeMapManagerLocal surfaceTypeMapManagerLocal;
zuSurfaceTypeMapManager* surfaceTypeMapManager = &surfaceTypeMapManagerLocal;

kyMaterial* R_FindMaterial(const char* name, bool makeDefault) {
  if (!declManager) {
    return nullptr;
  }
  kyDecl* decl = declManager->FindType(declManager->GetDeclTypeHandles().material, name, makeDefault);
  return dynamic_cast<kyMaterial*>(decl);
}

void R_EvaluateExpression(const kyMaterial* material, float* registers, const float* shaderParms,
                          float viewTimeSeconds, const float* viewGlobals, int value) {
  const int n = material ? material->GetNumRegisters() : kyMaterial::FIXED_REGISTERS;
  // Past the fixed registers: the material's constants as parsed, until expressions are compiled.
  const float* parsed = material ? material->expressionRegisters : nullptr;
  const int numParsed = material ? material->numRegisters : 0;
  for (int i = kyMaterial::FIXED_REGISTERS; i < n; i++) {
    registers[i] = parsed && i < numParsed ? parsed[i] : 0.0f;
  }
  registers[0] = viewTimeSeconds;
  if (shaderParms) {
    for (int i = 0; i < 12; i++) registers[1 + i] = shaderParms[i];
  }
  for (int i = 0; i < 8; i++) registers[13 + i] = viewGlobals ? viewGlobals[i] : 0.0f;
  registers[21] = static_cast<float>(value);
}
