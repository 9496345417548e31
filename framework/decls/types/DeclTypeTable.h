// The engine's twenty declaration types in handle order; the manager registers them at start-up.
#pragma once

#include "framework/decls/DeclType.h"

// The type object of the engine type with that handle (0 to 19), null outside.
kyDeclTypeInterface* Decl_GetEngineType(int handle);
