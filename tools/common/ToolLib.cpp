// Binding a plug-in's core library to the editor host, and its release at unload.
#include "tools/common/ToolLib.h"

#include "framework/decls/DeclManager.h"

#include <string>

#include "corelib/Lib.h"
#include "corelib/data/Dict.h"
#include "corelib/host/CVar.h"
#include "corelib/host/CVarSystem.h"
#include "corelib/host/Common.h"
#include "corelib/text/Str.h"
#include "corelib/text/WStr.h"
#include "tools/common/Class.h"

namespace zuToolLib {

toolImport_s import;

namespace {

toolExport_s exportRecord;
bool bound = false;

}  // namespace

toolExport_s* Enter(toolImport_s* hostImport, zuGameTool* tool) {
  if (!hostImport || !hostImport->common) {
    return nullptr;
  }
  if (hostImport->version != TOOL_API_VERSION) {
    hostImport->common->Warning("GetToolAPI: the host's tool interface is version %d, this tool's %d",
                                hostImport->version, TOOL_API_VERSION);
    return nullptr;
  }
  // A plug-in the loader could not unload is entered again still bound (the loader keeps a module
  // mapped while a thread-local destructor of it is pending, as the heap's statistics register one
  // on the first allocation of a thread): it takes the new record and hands its variables over again.
  const bool first = !bound;
  import = *hostImport;
  if (first) {
    if (import.strAllocator) {
      kyStr::SetStringAllocator(import.strAllocator);
    }
    if (import.wstrAllocator) {
      kyWStr::AdoptToolStringAllocator(import.wstrAllocator);
    }
    if (import.dictKeyPool && import.dictValuePool) {
      kyDict::SetStringPools(import.dictKeyPool, import.dictValuePool);
    }
  }
  kyLib::sys = import.sys;
  kyLib::common = import.common;
  kyLib::cvarSystem = import.cvarSystem;
  kyLib::fileSystem = import.fileSystem;
  cvarSystem = import.cvarSystem;
  // The declaration type objects reach the manager through this global.
  declManager = import.declManager;

  if (first) {
    const std::string failure = zuUtility::zuTypeRegistry::Global().EndStaticRegistration();
    if (!failure.empty()) {
      import.common->Warning("%s", failure.c_str());
      kyLib::common = nullptr;
      return nullptr;
    }
    zuUtility::zuClass::SetLibraryUnloadHook(&Leave);
    kyLib::Init();
    bound = true;
  }
  if (cvarSystem) {
    kyCVar::staticVarsHandedOver = false;
    kyCVar::RegisterStaticVars();
  }
  try {
    // Type tests mean something only once the tree is numbered.
    zuUtility::zuClass::InitTypeTree();
  } catch (const kyException& e) {
    import.common->Warning("%s", e.GetError());
    Leave();
    return nullptr;
  }
  exportRecord.version = TOOL_API_VERSION;
  exportRecord.tool = tool;
  return &exportRecord;
}

int LibraryMessage(int message, int, void* data) {
  if (!data) {
    return 0;
  }
  switch (message) {
    case TOOL_MESSAGE_IS_TYPE: {
      const char* const* names = static_cast<const char* const*>(data);
      const zuUtility::zuClass::typeInfo_t* type = zuUtility::zuClass::FindType(names[0], true);
      const zuUtility::zuClass::typeInfo_t* base = zuUtility::zuClass::FindType(names[1], true);
      if (!type || !base) {
        return -1;
      }
      return type->IsType(*base) ? 1 : 0;
    }
    default:
      return 0;
  }
}

void Leave() {
  if (!bound) {
    return;
  }
  bound = false;
  zuUtility::zuClass::GetLibraryShutdownSignal()();
  kyLib::ShutDown();
}

}  // namespace zuToolLib
