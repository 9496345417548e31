// The warning every effect parser gives about one token.
#include "effects/EffectText.h"

#include "corelib/host/Common.h"
#include "framework/decls/DeclManager.h"

void BSE_WarnToken(const char* format, const kyToken& token, const kyDecl* decl, kyParser& src) {
  common->Warning(format, token.c_str(), decl ? decl->GetName() : "", src.GetFileName(), src.GetLineNum());
}
