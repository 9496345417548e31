// The geometry an imposter declaration is drawn with; a world keeps one per declaration name,
// shared by every entity drawn as that imposter.
#pragma once

#include "corelib/text/Str.h"
#include "framework/decls/types/DeclImposter.h"

class zuImposterGeometry {
public:
  explicit zuImposterGeometry(const zuDeclImposter* decl) : decl(decl), name(decl ? decl->GetName() : "") {}
  zuImposterGeometry(const zuImposterGeometry&) = delete;
  zuImposterGeometry& operator=(const zuImposterGeometry&) = delete;

  const char* Name() const { return name.c_str(); }
  const zuDeclImposter* Decl() const { return decl; }

private:
  const zuDeclImposter* decl;
  kyStr name;
};
