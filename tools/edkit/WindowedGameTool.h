// zuWindowedGameTool: the base of every windowed editor tool. Its Init binds the window library to
// the host, gives the tool its module (windows, queue, script), its preferences and placement
// handle; its Shutdown writes the preferences back and lets the module go. It also keeps the
// kick-idle windows, the dock manager and the task stack.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "tools/common/ToolAPI.h"
#include "tools/edkit/Messages.h"

class CDockManager;
class CWnd;
class zuEdKitModule;

namespace zuPreferences {
class zuPreferenceManager;
}
namespace zuUtility {
class zuSerializable;
}

class EDKIT_API zuWindowedGameTool : public zuGameTool {
public:
  zuWindowedGameTool();
  ~zuWindowedGameTool() override;

  // The base start: 1 (the tool stays active), or 0 when the record lacks the common interface or
  // the tool is already started.
  eToolInitResult Init(const kyCmdArgs& args, const toolImport_s& import);
  using zuGameTool::Init;
  // The base stop: the preferences written back, the module and the library's windows gone. True.
  bool Shutdown() override;
  // Closes the library's own windows (the colour picker) and forgets the kick-idle windows.
  void ShutdownUI();
  int SendToolMessage(int message, int argument, void* data) override;

  void SetAppMainWindow(HWND window) { mainWindow = window; }
  HWND GetAppMainWindow() const { return mainWindow; }
  // Sends WM_KICKIDLE to every kick-idle window.
  void KickIdle();
  void RegisterKickIdleWindow(CWnd* window);
  void UnregisterKickIdleWindow(CWnd* window);
  int NumKickIdles() const { return kickIdles; }

  zuPreferences::zuPreferenceManager* GetPreferences() { return preferences.get(); }
  int GetWindowPlacementHandle() const { return placementHandle; }
  CDockManager* GetDockManager() { return dockManager.get(); }
  // The preferences object the tool made (AcquirePreferencesSource), or none.
  zuUtility::zuSerializable* GetProperties() { return properties; }
  zuEdKitModule* GetModuleState() { return module.get(); }

  // The task stack: a long job's progress, shown in the record and cancellable by the script.
  struct task_t {
    std::string text;
    int steps = 0;
    int done = 0;
    bool cancelAllowed = false;
  };
  task_t* PushTask(const char* text, int reserved, int steps);
  void StepTask(int count = 1);
  void UpdateTask(const char* text);
  void PopTask();
  void AllowTaskCancel(bool allow);
  // True once the script cancels tasks while the top task allows it.
  bool TaskCanceled();
  int NumTasks() const { return static_cast<int>(tasks.size()); }

  // The tool's files: the preferences file, its folder and the placement dictionary's name.
  virtual const char* GetPreferencesFile() const { return ""; }
  virtual const char* GetToolFolder() const { return ""; }
  virtual const char* GetWindowPlacementKey() const { return ""; }
  // The preferences object of a tool that has one; freed with FreePreferencesSource.
  virtual zuUtility::zuSerializable* AcquirePreferencesSource() { return nullptr; }
  virtual void FreePreferencesSource(zuUtility::zuSerializable* object);

  const toolImport_s& Import() const { return import; }

private:
  std::unique_ptr<zuEdKitModule> module;
  std::unique_ptr<zuPreferences::zuPreferenceManager> preferences;
  std::unique_ptr<CDockManager> dockManager;
  zuUtility::zuSerializable* properties = nullptr;
  std::vector<CWnd*> kickIdleWindows;
  std::deque<task_t> tasks;
  toolImport_s import{};
  HWND mainWindow = nullptr;
  int placementHandle = -1;
  int kickIdles = 0;
};
