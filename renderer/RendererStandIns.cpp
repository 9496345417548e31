// The renderer's subsystems that are not built yet, in their smallest working form: materials come
// from the declaration manager.

#include "corelib/containers/List.h"
#include "corelib/text/Str.h"
#include "renderer/Image.h"
#include "renderer/Material.h"
#include "renderer/RenderSystem.h"

kyMaterial* R_FindMaterial(const char* name, bool makeDefault) {
  if (!declManager) {
    return nullptr;
  }
  kyDecl* decl = declManager->FindType(declManager->GetDeclTypeHandles().material, name, makeDefault);
  return dynamic_cast<kyMaterial*>(decl);
}

