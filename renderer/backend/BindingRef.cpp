// Render bindings found once by name.
#include "renderer/backend/BindingRef.h"

#include <cstring>

#include "framework/decls/DeclManager.h"
#include "renderer/programs/DeclRenderBinding.h"
#include "renderer/system/RenderBindings.h"

zuDeclRenderBinding* kyBindingRef::Get() const {
  if (index == -2) {
    index = -1;
    for (int i = 0; i < NUM_BUILTIN_BINDINGS; i++) {
      if (strcmp(R_BuiltinBindingName(i), name) == 0) {
        index = i;
        break;
      }
    }
  }
  // The table is filled at start-up; before that (or in a data set without it) the name is looked up.
  if (index >= 0 && builtinRenderBindings.bindings[index]) {
    const kyDecl* entry = builtinRenderBindings.bindings[index];
    if (entry != tableEntry) {
      tableEntry = entry;
      binding = dynamic_cast<zuDeclRenderBinding*>(const_cast<kyDecl*>(entry));
    }
    return binding;
  }
  return R_FindRenderBinding(name);
}

float* kyBindingRef::Vector() const {
  zuDeclRenderBinding* binding = Get();
  return binding && binding->IsVector() ? binding->currentValue.vector : nullptr;
}

void kyBindingRef::SetVector(float x, float y, float z, float w) const {
  if (float* v = Vector()) {
    v[0] = x;
    v[1] = y;
    v[2] = z;
    v[3] = w;
  }
}

void kyBindingRef::SetImage(kyImage* image) const {
  zuDeclRenderBinding* binding = Get();
  if (binding && binding->IsTexture()) {
    binding->currentValue.texture.image = image;
  }
}
