// The windowed tool base and the window library's binding to its host.
#include "tools/edkit/WindowedGameTool.h"

#include <algorithm>

#include "corelib/Lib.h"
#include "corelib/data/Dict.h"
#include "corelib/host/Common.h"
#include "corelib/text/Str.h"
#include "corelib/text/WStr.h"
#include "tools/common/Editable.h"
#include "tools/edkit/Layout.h"
#include "tools/edkit/Module.h"
#include "tools/edkit/Preferences.h"
#include "tools/edkit/ToolDialogs.h"

namespace {

// The window library carries its own core library; it takes the host's allocators, pools and
// interfaces as each plug-in does, while any tool is started.
bool bound = false;

// Takes a windowed tool from Init to Shutdown and forwards idle kicks and task progress in
// between. Init binds the library to the host, creates the tool's module, then loads preferences
// and creates the dock manager with that module current. Shutdown undoes this in roughly reverse
// order and releases the library once no module remains. The binding is shared by all tools,
// whereas windows, preferences and the task stack belong to one tool.
void BindLibrary(const toolImport_s& import) {
  // Allocators and pools are set only while unbound and before kyLib::Init, since strings made
  // with the first tool's allocators may still be alive when a second tool starts.
  if (!bound) {
    if (import.strAllocator) kyStr::SetStringAllocator(import.strAllocator);
    if (import.wstrAllocator) kyWStr::AdoptToolStringAllocator(import.wstrAllocator);
    if (import.dictKeyPool && import.dictValuePool) kyDict::SetStringPools(import.dictKeyPool, import.dictValuePool);
  }
  // These are assigned on every call, so the tool started last supplies the interfaces for all of
  // them.
  kyLib::sys = import.sys;
  kyLib::common = import.common;
  kyLib::cvarSystem = import.cvarSystem;
  kyLib::fileSystem = import.fileSystem;
  if (!bound) {
    kyLib::Init();
    bound = true;
  }
}

void ReleaseLibrary() {
  // Another tool's module keeps the library running, so the caller has to drop its own module
  // first.
  if (bound && zuEdKitModule::All().empty()) {
    kyLib::ShutDown();
    bound = false;
  }
}

}  // namespace

zuWindowedGameTool::zuWindowedGameTool() = default;

zuWindowedGameTool::~zuWindowedGameTool() = default;

zuGameTool::eToolInitResult zuWindowedGameTool::Init(const kyCmdArgs&, const toolImport_s& hostImport) {
  // A second Init on a running tool fails here, before anything of the running one is changed.
  if (!hostImport.common || module) {
    return TOOL_INIT_FAILED;
  }
  import = hostImport;
  BindLibrary(import);
  module = std::make_unique<zuEdKitModule>(GetToolName());
  module->tool = this;
  module->sys = import.sys;
  // Makes the new module current for the rest of Init, so code that asks for the current module
  // finds this tool's.
  AFX_MANAGE_STATE(module.get());
  preferences = std::make_unique<zuPreferences::zuPreferenceManager>();
  preferences->Load(GetPreferencesFile());
  placementHandle = preferences->FindHandle(GetWindowPlacementKey());
  dockManager = std::make_unique<CDockManager>(this);
  properties = AcquirePreferencesSource();
  // The file has to be loaded and the object acquired before stored values can be put into it.
  preferences->LoadObject(properties);
  kickIdles = 0;
  return TOOL_INIT_ACTIVE;
}

bool zuWindowedGameTool::Shutdown() {
  if (!module) {
    return true;
  }
  {
    // The inner block ends this state switch before the module it refers to is destroyed.
    AFX_MANAGE_STATE(module.get());
    ShutdownUI();
    if (preferences) {
      // Values are copied out of the object before it is freed, and Save follows so that the file
      // includes them.
      preferences->StoreObject(properties);
      preferences->Save();
    }
    if (properties) {
      FreePreferencesSource(properties);
      properties = nullptr;
    }
    dockManager.reset();
    preferences.reset();
    tasks.clear();
    mainWindow = nullptr;
    placementHandle = -1;
    // Windows the tool left behind go with the module.
    const std::vector<CWnd*> left = module->TopLevel();
    for (CWnd* w : left) {
      if (IsWindow(w->GetSafeHwnd())) w->DestroyWindow();
    }
  }
  // Must come before ReleaseLibrary, which shuts the library down only when the module list is
  // empty.
  module.reset();
  ReleaseLibrary();
  return true;
}

void zuWindowedGameTool::ShutdownUI() {
  if (!module) return;
  AFX_MANAGE_STATE(module.get());
  // Close looks the picker up through the current module, so the state switch above decides which
  // tool's picker is closed.
  CDialogColorPicker::Close();
  kickIdleWindows.clear();
}

int zuWindowedGameTool::SendToolMessage(int, int, void*) { return 0; }

void zuWindowedGameTool::FreePreferencesSource(zuUtility::zuSerializable* object) { delete object; }

void zuWindowedGameTool::KickIdle() {
  kickIdles++;
  if (!module) return;
  AFX_MANAGE_STATE(module.get());
  // A copy, so a handler that registers or unregisters a window does not disturb this loop; the
  // change counts from the next kick.
  const std::vector<CWnd*> windows = kickIdleWindows;
  for (CWnd* w : windows) {
    if (IsWindow(w->GetSafeHwnd())) w->SendMessage(WM_KICKIDLE, 0, 0);
  }
}

void zuWindowedGameTool::RegisterKickIdleWindow(CWnd* window) {
  // A window registered twice is kept once, so it gets one WM_KICKIDLE per kick and a single
  // unregister removes it.
  if (window && std::find(kickIdleWindows.begin(), kickIdleWindows.end(), window) == kickIdleWindows.end()) {
    kickIdleWindows.push_back(window);
  }
}

void zuWindowedGameTool::UnregisterKickIdleWindow(CWnd* window) {
  kickIdleWindows.erase(std::remove(kickIdleWindows.begin(), kickIdleWindows.end(), window), kickIdleWindows.end());
}

zuWindowedGameTool::task_t* zuWindowedGameTool::PushTask(const char* text, int, int steps) {
  task_t t;
  t.text = text ? text : "";
  t.steps = steps;
  tasks.push_back(t);
  if (module) module->Record("PushTask | " + t.text + " | " + std::to_string(steps));
  return &tasks.back();
}

void zuWindowedGameTool::StepTask(int count) {
  if (tasks.empty()) return;
  task_t& t = tasks.back();
  // Progress stops at the task's step count: 8 done of 10 plus 5 gives 10. With a count of zero or
  // less there is no limit, so the same call gives 13.
  t.done = std::min(t.done + count, t.steps > 0 ? t.steps : t.done + count);
  if (module) module->Record("StepTask | " + t.text + " | " + std::to_string(t.done) + "/" + std::to_string(t.steps));
}

void zuWindowedGameTool::UpdateTask(const char* text) {
  if (tasks.empty()) return;
  tasks.back().text = text ? text : "";
  if (module) module->Record("UpdateTask | " + tasks.back().text);
}

void zuWindowedGameTool::PopTask() {
  if (tasks.empty()) return;
  // Recorded before the pop, while the task's text still exists.
  if (module) module->Record("PopTask | " + tasks.back().text);
  tasks.pop_back();
}

void zuWindowedGameTool::AllowTaskCancel(bool allow) {
  if (!tasks.empty()) tasks.back().cancelAllowed = allow;
}

bool zuWindowedGameTool::TaskCanceled() {
  // Only the innermost task's permission counts: a cancelable outer task reports false while a
  // task that does not allow it is on top.
  return !tasks.empty() && tasks.back().cancelAllowed && module && module->cancelTasks;
}
