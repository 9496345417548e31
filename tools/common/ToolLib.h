// The tool library's binding to its host: what a plug-in's GetToolAPI does before it hands the host
// its tool, and what its unload undoes.
#pragma once

#include "tools/common/ToolAPI.h"

namespace zuToolLib {

// The plug-in's copy of the host's import record; valid once Enter has bound the library.
extern toolImport_s import;

// Copies the import record, adopts the host's string and wide-string allocators and dictionary
// pools, binds the core library to the host's interfaces and starts it, hands the static console
// variables to the host and numbers the class tree. Null, with the reason printed, when the record
// is of another version, static registration failed or the class tree cannot be built.
toolExport_s* Enter(toolImport_s* hostImport, zuGameTool* tool);

// The library's answer to the messages of toolLibraryMessage_t; 0 for any other message. A tool's
// SendToolMessage hands it every message it does not answer itself.
int LibraryMessage(int message, int argument, void* data);

// LibraryMessage with the messages about the plug-in's registry and editables as well; for the
// plug-ins that carry the editables' registrations (RegistryMessages.cpp).
int RegistryMessage(int message, int argument, void* data);

// Fires the library shutdown signal and stops the core library; run at unload, once. The host
// drops the tool variables' completers itself (they may be the module's functions).
void Leave();

}  // namespace zuToolLib

// The entry point every plug-in defines: the only symbol a plug-in exports.
#define ZU_DEFINE_TOOL_ENTRY(toolObject)                                                     \
  extern "C" __attribute__((visibility("default"))) toolExport_s* GetToolAPI(toolImport_s* i) { \
    return zuToolLib::Enter(i, &(toolObject));                                               \
  }
