// The back end's program start-up and the settings callbacks that keep drawing in step with them.
#include "renderer/backend/ProgramInit.h"

#include <atomic>

#include "corelib/host/CgLoader.h"
#include "corelib/host/Common.h"
#include "framework/decls/DeclManager.h"
#include "renderer/Image.h"
#include "renderer/Material.h"
#include "renderer/RenderSystem.h"
#include "renderer/programs/DeclRenderBinding.h"
#include "renderer/system/RenderCVars.h"

namespace {

// The built-in images the skip settings put in place of the material's; a refresh function reads
// its own one on whichever thread draws.
std::atomic<kyImage*> specularReplacement{nullptr};
std::atomic<kyImage*> bumpReplacement{nullptr};
std::atomic<kyImage*> diffuseReplacement{nullptr};

void RefreshSpecular(zuDeclRenderBinding* binding) {
  binding->currentValue.texture.image = specularReplacement.load(std::memory_order_acquire);
}
void RefreshBump(zuDeclRenderBinding* binding) {
  binding->currentValue.texture.image = bumpReplacement.load(std::memory_order_acquire);
}
void RefreshDiffuse(zuDeclRenderBinding* binding) {
  binding->currentValue.texture.image = diffuseReplacement.load(std::memory_order_acquire);
}

// Points the texture binding's refresh at the replacement, or back at doing nothing (the image the
// material gave stays) when there is none.
void ReplaceBindingImage(const char* bindingName, std::atomic<kyImage*>& replacement, renderBindingRefresh_t refresh,
                         const char* imageName) {
  kyImage* image = imageName && imageManager ? imageManager->GetImage(imageName) : nullptr;
  replacement.store(image, std::memory_order_release);
  if (zuDeclRenderBinding* binding = R_FindRenderBinding(bindingName)) {
    binding->refreshCallback = image ? refresh : R_NoBindingRefresh;
  }
}

class kyCVarCallback_SkipSpecular final : public kyCVarCallback {
public:
  void OnChanged() override {
    ReplaceBindingImage("specularMap", specularReplacement, RefreshSpecular, r_skipSpecular.GetBool() ? "_black" : nullptr);
  }
};

class kyCVarCallback_SkipBump final : public kyCVarCallback {
public:
  void OnChanged() override {
    ReplaceBindingImage("bumpMap", bumpReplacement, RefreshBump, r_skipBump.GetBool() ? "_flat" : nullptr);
  }
};

// 1 black, 2 white; any other value leaves the material's image.
class kyCVarCallback_SkipDiffuse final : public kyCVarCallback {
public:
  void OnChanged() override {
    const int value = r_skipDiffuse.GetInteger();
    ReplaceBindingImage("diffuseMap", diffuseReplacement, RefreshDiffuse,
                        value == 1 ? "_black" : value == 2 ? "_white" : nullptr);
  }
};

class kyCVarCallback_VonoDrawMethod final : public kyCVarCallback {
public:
  void OnChanged() override { R_ReparseProgramsAndMaterials(); }
};

class kyCVarCallback_ShaderQuality final : public kyCVarCallback {
public:
  void OnChanged() override { R_ReparseProgramsAndMaterials(); }
};

kyCVarCallback_SkipSpecular skipSpecularCallback;
kyCVarCallback_SkipDiffuse skipDiffuseCallback;
kyCVarCallback_SkipBump skipBumpCallback;
kyCVarCallback_VonoDrawMethod vonoDrawMethodCallback;
kyCVarCallback_ShaderQuality shaderQualityCallback;

struct watchedCVar_t {
  kyCVar* cvar;
  kyCVarCallback* callback;
};
// In registration order.
const watchedCVar_t watched[] = {
    {&r_skipSpecular, &skipSpecularCallback},     {&r_skipBump, &skipBumpCallback},
    {&r_skipDiffuse, &skipDiffuseCallback},       {&r_shaderQuality, &shaderQualityCallback},
    {&r_vonoDrawMethod, &vonoDrawMethodCallback},
};

bool callbacksRegistered = false;

// Parses again, in index order, every declaration of the type that has been parsed. A terrain
// material keeps the streamed texture its first stage draws: the texture is the map's, not the
// declaration's, and a parse would forget it.
void ReparseParsed(int type) {
  if (type < 0) {
    return;
  }
  const int count = declManager->GetNumDecls(type);
  for (int i = 0; i < count; i++) {
    kyDecl* decl = declManager->DeclByIndex(type, i, false);
    if (!decl) {
      continue;
    }
    kyMaterial* material = dynamic_cast<kyMaterial*>(decl);
    kyVonoTexture* terrain = material && material->TestMaterialFlag(MF_VONOTEXTURE) && material->numStages > 0
                                 ? material->stages[0].vonoTexture
                                 : nullptr;
    if (decl->IsValid()) {
      decl->ParseLocal();
    }
    if (terrain && material->numStages > 0) {
      material->stages[0].vonoTexture = terrain;
    }
  }
}

}  // namespace

void R_ARB2_Init() {
  common->Printf("---------- R_ARB2_Init ----------\n");
  glConfig.programsReady = false;
  glConfig.cgAvailable = R_CgContext() != nullptr || R_InitCg();
  if (!glConfig.cgAvailable) {
    common->FatalError("Cg not available.\n");
  }
  common->Printf("Cg available.\n");
  if (!callbacksRegistered) {
    for (const watchedCVar_t& w : watched) {
      w.cvar->record->RegisterCallback(w.callback);
    }
    callbacksRegistered = true;
  }
  common->Printf("---------------------------------\n");
  glConfig.programsReady = true;
}

void R_ARB2_Shutdown() {
  if (!glConfig.programsReady && !glConfig.cgAvailable && !callbacksRegistered) {
    return;
  }
  R_ShutdownCg();
  if (callbacksRegistered) {
    for (const watchedCVar_t& w : watched) {
      w.cvar->record->UnregisterCallback(w.callback);
    }
    callbacksRegistered = false;
  }
  ReplaceBindingImage("specularMap", specularReplacement, RefreshSpecular, nullptr);
  ReplaceBindingImage("bumpMap", bumpReplacement, RefreshBump, nullptr);
  ReplaceBindingImage("diffuseMap", diffuseReplacement, RefreshDiffuse, nullptr);
  glConfig.programsReady = false;
  glConfig.cgAvailable = false;
}

void R_ReparseProgramsAndMaterials() {
  // The back end reads the programs and materials being rebuilt.
  if (renderSystem) {
    renderSystem->StopRenderThread();
  }
  if (!declManager) {
    return;
  }
  if (imageManager) {
    imageManager->reparsingDeclarations = true;
  }
  const declTypeHandles_t& handles = declManager->GetDeclTypeHandles();
  ReparseParsed(handles.renderProgram);
  ReparseParsed(handles.material);
  if (imageManager) {
    imageManager->reparsingDeclarations = false;
  }
}
