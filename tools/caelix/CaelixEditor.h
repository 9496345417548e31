// The atmosphere editor plug-in: its tool object, application with the message pump the host's
// frame runs, the shared state holding the atmosphere being edited and telling the windows about
// a change, the shared colour picker, the About box and the checks and messages every window uses.
#pragma once

#include <functional>

#include "corelib/containers/List.h"
#include "corelib/math/Vector.h"
#include "tools/edkit/WinApp.h"
#include "tools/edkit/WindowedGameTool.h"

class CDialog;
class kyCVarSystem;
class zuDeclAmbientCubeMap;
class zuDeclAtmosphere;

class zuCaelixGlobalStateListener {
public:
  // After the current atmosphere was set.
  virtual void AtmosphereChanged() = 0;

protected:
  ~zuCaelixGlobalStateListener() = default;
};

class zuCaelixColorPickerListener {
public:
  virtual void ColorChanged(const kyVec3& color) = 0;

protected:
  ~zuCaelixColorPickerListener() = default;
};

class zuCaelixGlobalState {
public:
  // The first atmosphere (parsed) is current; without any, "new_atmosphere" is made in
  // "atmosphere/editor.atm".
  zuCaelixGlobalState();
  zuCaelixGlobalState(const zuCaelixGlobalState&) = delete;
  zuCaelixGlobalState& operator=(const zuCaelixGlobalState&) = delete;

  // Makes the atmosphere of that name current: 1 when it existed, 0 when it was made in a file the
  // user chose, 2 when the user cancelled that choice (nothing changed, nobody told). The atmosphere
  // that was current loses its unsaved edits only once the switch happens; then the listeners hear
  // of it in the order they were added.
  int SelectAtmosphere(const char* name);
  void AddListener(zuCaelixGlobalStateListener* listener) { listeners.Append(listener); }
  zuDeclAtmosphere* GetAtmosphere() const { return current; }
  int AtmosphereType() const { return atmosphereType; }
  int CubeMapType() const { return cubeMapType; }
  // Drops the current atmosphere's unsaved edits: its text is read again at once.
  void DropEdits();

private:
  kyList<zuCaelixGlobalStateListener*> listeners{16};
  zuDeclAtmosphere* current = nullptr;
  int atmosphereType = -1;
  int cubeMapType = -1;
};

class CCaelixApp : public CWinApp {
public:
  CCaelixApp() : CWinApp(nullptr) {}
  BOOL InitInstance() override;
  // One pass of the pump: the idle phase with WM_KICKIDLE to the tool window, then every waiting
  // message.
  int Run() override;
};

class zuCaelixEditor final : public zuWindowedGameTool {
public:
  int GetNumCommands() const override { return 2; }
  const toolCommand_s* GetCommand(int index) const override;
  eToolInitResult Init(const kyCmdArgs& args) override;
  bool FlagQueryA() override { return true; }
  bool Shutdown() override;
  bool Frame() override;
  bool PostFrame() override { return true; }
  bool FlagQueryB(int) override { return true; }
  const char* GetToolName() const override { return "zuCaelixEditor-{CF71A145-03F2-43bf-8C96-87B7E1344230}"; }
  bool PreTranslateMessage(void* message) override;
  const char* GetPreferencesFile() const override { return "tools/editatmos/tool.prefs"; }
  const char* GetToolFolder() const override { return "tools/editatmos"; }
  const char* GetWindowPlacementKey() const override { return "caelixWindowPlacement"; }

  CDialog* ToolWindow() const { return toolWindow; }
  CCaelixApp* App() const { return app; }

private:
  bool userInterfaceCreated = false;
  CDialog* toolWindow = nullptr;
  CCaelixApp* app = nullptr;
};

extern zuCaelixEditor caelixEditor;
// The shared state while the tool is active; null otherwise.
extern zuCaelixGlobalState* caelixState;
// The atmosphere being edited; null while the tool is inactive or none is chosen.
inline zuDeclAtmosphere* CurrentAtmosphere() { return caelixState ? caelixState->GetAtmosphere() : nullptr; }

// The shared modeless colour picker: opens it (or redirects the open one, which keeps its colour)
// with the listener as the receiver of its colours.
void OpenColorPicker(zuCaelixColorPickerListener* listener, const kyVec3& color);
// The receiver of the picker's colours now; null once none.
zuCaelixColorPickerListener* CurrentColorListener();
// Forgets a listener that goes.
void ForgetColorListener(zuCaelixColorPickerListener* listener);
void ShowAboutBox();

// Runs a handler; an engine error it raises is shown in the "Error detected" box owned by the
// host's main window and printed as a warning.
void CaelixGuard(const std::function<void()>& handler);
void ShowEngineError(const char* text);

// A name the editor writes into declaration text and queues in console commands: false, after a
// message box owned by the window, when it holds a character the console or the declaration text
// reads specially (";", a double quote, braces, a line break).
bool AcceptableName(CDialog* owner, const char* name);
// Every space made "_".
void SpacesToUnderscores(char* name);
// Asks for a declaration's name with the name dialog: spaces become "_", and a name the check above
// refuses is refused. False when cancelled or refused.
bool AskDeclarationName(CDialog* owner, const char* title, const char* preset, char* name, int size);

// The parts of the host the windows use.
void RequestHostUpdate();
kyCVarSystem* CVars();
void QueueCommand(const char* text);

// A file chosen for a new declaration, with its extension made ".atm"; false when cancelled.
bool ChooseAtmFile(const char* name, char* path, int size);
// The dialog resources, menus, tool bars and strings of the plug-in, given to its module.
void InstallCaelixResources();
