// The reload callbacks of the declaration types, in a unit of its own: the editor plug-ins' type
// objects carry it without the manager.
#include "framework/decls/DeclType.h"

void Decl_AddReloadCallback(kyDeclTypeInterface& type, zuDeclInfo& info, declReloadCallback_t callback) {
  if (info.reloadCallbacks.FindIndex(callback) < 0) {
    info.reloadCallbacks.Append(callback);
  }
  for (int i = 0; i < type.GetNumDecls(); i++) {
    kyDecl* decl = type.DeclByIndex(i, false);
    if (decl && decl->GetState() != DS_UNPARSED) {
      callback(decl);
    }
  }
}

void Decl_RemoveReloadCallback(zuDeclInfo& info, declReloadCallback_t callback) {
  const int at = info.reloadCallbacks.FindIndex(callback);
  if (at >= 0) {
    info.reloadCallbacks.RemoveIndex(at);
  }
}
