// A material: the declaration that says how a surface or a 2D quad is drawn.
#pragma once

#include "framework/decls/DeclManager.h"

// Materials are found through the declaration manager's material type; what a material holds
// comes with the material declarations.
class kyMaterial : public kyDeclLocal {};
