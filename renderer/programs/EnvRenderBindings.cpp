// The list of environment render bindings: registration from the declaration type, the per-view
// upload and the release at shutdown.
#include "renderer/programs/EnvRenderBindings.h"

#include "corelib/containers/List.h"
#include "corelib/host/GLExtTable.h"
#include "framework/decls/DeclManager.h"
#include "renderer/RenderSystem.h"
#include "renderer/programs/DeclRenderBinding.h"

namespace {

constexpr GLenum VERTEX_PROGRAM_TARGET = 0x8620;    // GL_VERTEX_PROGRAM_ARB
constexpr GLenum FRAGMENT_PROGRAM_TARGET = 0x8804;  // GL_FRAGMENT_PROGRAM_ARB

// Slot order; the bindings themselves stay with the declaration manager.
kyList<zuDeclRenderBinding*> envRenderBindings(16);

void Upload(int index, const float* value) {
  if (glExtTable.glProgramEnvParameter4fvARB) {
    glExtTable.glProgramEnvParameter4fvARB(VERTEX_PROGRAM_TARGET, static_cast<GLuint>(index), value);
    glExtTable.glProgramEnvParameter4fvARB(FRAGMENT_PROGRAM_TARGET, static_cast<GLuint>(index), value);
  }
}

kyDeclTypeInterface* BindingType() { return declManager ? declManager->GetDeclTypeByName("renderBinding") : nullptr; }

}  // namespace

void R_RegisterEnvRenderBinding(const kyDecl* decl) {
  // The type hands its declarations over as constant; the slot is the renderer's to give.
  zuDeclRenderBinding* binding = dynamic_cast<zuDeclRenderBinding*>(const_cast<kyDecl*>(decl));
  if (!binding || binding->envIndex == -1) {
    return;
  }
  int index = envRenderBindings.FindIndex(binding);
  const bool glRunning = renderSystem && renderSystem->IsOpenGLRunning();
  if (!glRunning || (index < 0 && envRenderBindings.Num() >= MAX_ENV_RENDER_BINDINGS)) {
    binding->envIndex = -1;
    return;
  }
  if (index < 0) {
    index = envRenderBindings.Append(binding);
  }
  binding->envIndex = index;
  static const float zero[4] = {};
  Upload(index, zero);
}

void R_UploadEnvRenderBindings() {
  for (int i = 0; i < envRenderBindings.Num(); i++) {
    zuDeclRenderBinding* binding = envRenderBindings[i];
    // A binding reloaded without "infrequent" keeps its entry but no longer owns the slot.
    if (binding->envIndex != i) {
      continue;
    }
    binding->Refresh();
    Upload(i, binding->currentValue.vector);
  }
}

int R_NumEnvRenderBindings() { return envRenderBindings.Num(); }

zuDeclRenderBinding* R_EnvRenderBinding(int index) {
  return index >= 0 && index < envRenderBindings.Num() ? envRenderBindings[index] : nullptr;
}

void R_InitEnvRenderBindings() {
  if (kyDeclTypeInterface* type = BindingType()) {
    type->AddReloadCallback(R_RegisterEnvRenderBinding);
  }
}

void R_ShutdownEnvRenderBindings() {
  if (kyDeclTypeInterface* type = BindingType()) {
    type->RemoveReloadCallback(R_RegisterEnvRenderBinding);
  }
  envRenderBindings.Clear();
}
