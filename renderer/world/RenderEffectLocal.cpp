// Effect defs: construction and destruction.
#include "renderer/world/RenderEffectLocal.h"

#include <cstring>

#include "renderer/model/RenderModel.h"

woRenderEffectLocal::woRenderEffectLocal() : pendingLink(this) {
  memset(&record, 0, sizeof(record));
  memset(&pendingRecord, 0, sizeof(pendingRecord));
}

// The def owns both objects. Removing the link keeps a pending list from pointing at a destroyed
// def.
woRenderEffectLocal::~woRenderEffectLocal() {
  delete ownedObject;
  delete effectModel;
  pendingLink.Remove();
}
