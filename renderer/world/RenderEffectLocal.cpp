// Effect defs: construction and destruction.
#include "renderer/world/RenderEffectLocal.h"

#include <cstring>

#include "renderer/model/RenderModel.h"

woRenderEffectLocal::woRenderEffectLocal() : pendingNode(this) {
  memset(&parms, 0, sizeof(parms));
  memset(&pendingParms, 0, sizeof(pendingParms));
}

woRenderEffectLocal::~woRenderEffectLocal() {
  delete ownedObject;
  delete effectModel;
  pendingNode.Remove();
}
