// The engine globals a plug-in's copies of the core library and the console-variable records use;
// the tool entry point points them at the host's systems.
#include "corelib/host/CVarSystem.h"
#include "framework/decls/DeclManager.h"

kyCVarSystem* cvarSystem = nullptr;
kyDeclManager* declManager = nullptr;
