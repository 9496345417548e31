// The back end's program start-up and the settings callbacks that keep drawing in step with them.
#include "renderer/backend/ProgramInit.h"

#include "corelib/host/CgLoader.h"
#include "corelib/host/Common.h"
#include "framework/decls/DeclManager.h"
#include "renderer/Image.h"
#include "renderer/RenderSystem.h"
#include "renderer/system/RenderBindings.h"
#include "renderer/system/RenderCVars.h"

namespace {

kyImage* BuiltinImage(const char* name) { return imageManager ? imageManager->GetImage(name) : nullptr; }

// The skip settings make a texture binding supply a built-in image instead of the material's.
class kyCVarCallback_SkipSpecular final : public kyCVarCallback {
public:
  void OnChanged() override {
    R_SetBindingImageOverride(BB_SPECULAR_MAP, r_skipSpecular.GetBool() ? BuiltinImage("_black") : nullptr);
  }
};

class kyCVarCallback_SkipBump final : public kyCVarCallback {
public:
  void OnChanged() override {
    R_SetBindingImageOverride(BB_BUMP_MAP, r_skipBump.GetBool() ? BuiltinImage("_flat") : nullptr);
  }
};

// 1 black, 2 white; any other value leaves the material's image.
class kyCVarCallback_SkipDiffuse final : public kyCVarCallback {
public:
  void OnChanged() override {
    const int value = r_skipDiffuse.GetInteger();
    R_SetBindingImageOverride(BB_DIFFUSE_MAP,
                              value == 1 ? BuiltinImage("_black") : value == 2 ? BuiltinImage("_white") : nullptr);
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

// Parses again, in index order, every declaration of the type that has been parsed.
void ReparseParsed(int type) {
  if (type < 0) {
    return;
  }
  const int count = declManager->GetNumDecls(type);
  for (int i = 0; i < count; i++) {
    kyDecl* decl = declManager->DeclByIndex(type, i, false);
    if (decl && decl->IsValid()) {
      decl->ParseLocal();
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
  common->Printf("-------------------------------\n");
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
  for (int binding : {BB_SPECULAR_MAP, BB_BUMP_MAP, BB_DIFFUSE_MAP}) {
    R_SetBindingImageOverride(binding, nullptr);
  }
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
