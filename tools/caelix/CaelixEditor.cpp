// The atmosphere editor's tool, application, shared state and shared helpers.
#include "tools/caelix/CaelixEditor.h"

#include <strings.h>

#include <cstring>
#include <string>

#include "corelib/Lib.h"
#include "corelib/host/CVarSystem.h"
#include "corelib/host/Common.h"
#include "corelib/host/FileSystem.h"
#include "corelib/parse/CmdArgs.h"
#include "corelib/text/Str.h"
#include "framework/commands/CmdSystem.h"
#include "framework/decls/DeclManager.h"
#include "framework/decls/types/DeclAtmosphere.h"
#include "renderer/Image.h"
#include "renderer/ModelManager.h"
#include "tools/caelix/AmbientLightDialog.h"
#include "tools/caelix/MainDialog.h"
#include "tools/common/QGL.h"
#include "tools/common/ToolLib.h"
#include "tools/edkit/Module.h"
#include "tools/edkit/ToolDialogs.h"

// The engine's managers the declaration writers built into the plug-in reach through these.
kyFileSystem* fileSystem = nullptr;
kyImageManager* imageManager = nullptr;
kyRenderModelManager* renderModelManager = nullptr;

zuCaelixEditor caelixEditor;
zuCaelixGlobalState* caelixState = nullptr;

namespace {

const toolCommand_s commands[2] = {
    {"editAtmos", "", "launches the atmosphere editor", ""},
    {"editAmbient", "ambient", "launches the ambient light editor", ""},
};

// One receiver for all windows. ColorPickerCallback looks it up at each call, so changing this
// pointer is enough to redirect a picker that is already open.
zuCaelixColorPickerListener* colorListener = nullptr;

void ColorPickerCallback(zuColor4 color, float) {
  if (colorListener) colorListener->ColorChanged(kyVec3(color.r, color.g, color.b));
}

HWND HostMainWindow() {
  zuToolHostServices* host = zuToolLib::import.hostServices;
  return host ? static_cast<HWND>(host->GetMainWindow()) : nullptr;
}

}  // namespace

//===================== shared state =====================

zuCaelixGlobalState::zuCaelixGlobalState() {
  atmosphereType = declManager->GetDeclTypeHandle("atmosphere");
  cubeMapType = declManager->GetDeclTypeHandle("ambientCubeMap");
  // The third argument of the index lookup and the parse below are both about having a usable
  // declaration at once: windows read the current atmosphere as soon as they open.
  kyDecl* first = declManager->GetNumDecls(atmosphereType) > 0 ? declManager->DeclByIndex(atmosphereType, 0, true)
                                                                : declManager->CreateNewDecl(
                                                                      atmosphereType, "new_atmosphere",
                                                                      "atmosphere/editor.atm");
  if (first) first->EnsureParsed();
  current = static_cast<zuDeclAtmosphere*>(first);
}

int zuCaelixGlobalState::SelectAtmosphere(const char* name) {
  kyDecl* found = declManager->FindType(atmosphereType, name, false);
  int result = 1;
  if (!found) {
    char path[256];
    // Cancel leaves before anything is invalidated, so the current atmosphere keeps its unsaved
    // edits.
    if (!ChooseAtmFile(name, path, sizeof(path))) {
      return 2;
    }
    found = declManager->CreateNewDecl(atmosphereType, name, path);
    result = 0;
  }
  // The switch happens: only now does the old atmosphere give up its unsaved edits.
  if (current) current->Invalidate();
  // Parsing must follow the invalidation. When the name is that of the current atmosphere, found
  // and current are the same object, and this line reads its text again after the edits were
  // dropped.
  if (found) found->EnsureParsed();
  current = static_cast<zuDeclAtmosphere*>(found);
  for (int i = 0; i < listeners.Num(); i++) {
    listeners[i]->AtmosphereChanged();
  }
  return result;
}

// The pointer stays the same and no listener is called, so a caller that shows the atmosphere's
// values must refresh its controls itself.
void zuCaelixGlobalState::DropEdits() {
  if (!current) return;
  current->Invalidate();
  current->EnsureParsed();
}

//===================== application =====================

BOOL CCaelixApp::InitInstance() { return CWinApp::InitInstance(); }

int CCaelixApp::Run() {
  zuEdKitModuleGuard guard(GetModule());
  MSG peek;
  // Idle rounds count up from 0 and end as soon as a message waits or OnIdle has no more to do.
  // The message is only peeked at here; the loop below takes it from the queue.
  for (LONG count = 0; !PeekMessage(&peek, nullptr, 0, 0, PM_NOREMOVE); count++) {
    if (!OnIdle(count)) break;
    // The window is fetched anew each round, and its handle is tested because the window can be
    // destroyed while its object still exists.
    if (CWnd* window = caelixEditor.ToolWindow()) {
      if (IsWindow(window->GetSafeHwnd())) window->SendMessage(WM_KICKIDLE, 0, count);
    }
  }
  do {
    // PumpMessage returns false on WM_QUIT, which ends the application's run instead of the pass.
    if (!PumpMessage()) return ExitInstance();
    IsIdleMessage(&m_msgCur);
  } while (PeekMessage(&peek, nullptr, 0, 0, PM_NOREMOVE));
  return 0;
}

//===================== the tool =====================

const toolCommand_s* zuCaelixEditor::GetCommand(int index) const {
  // The bound must match both the table above and GetNumCommands; any other index gives null.
  return index >= 0 && index < 2 ? &commands[index] : nullptr;
}

// The steps build on each other: module state, resources, shared state, application, then the
// window. Creating a dialog looks up its resource by number, and its OnInitDialog already uses
// caelixState, so neither may come later than the dialog.
zuGameTool::eToolInitResult zuCaelixEditor::Init(const kyCmdArgs& args) {
  const eToolInitResult base = zuWindowedGameTool::Init(args, zuToolLib::import);
  if (base != TOOL_INIT_ACTIVE) {
    return base;
  }
  AFX_MANAGE_STATE(GetModuleState());
  fileSystem = zuToolLib::import.fileSystem;
  imageManager = zuToolLib::import.imageManager;
  renderModelManager = zuToolLib::import.renderModelManager;
  InstallCaelixResources();
  caelixState = new zuCaelixGlobalState;
  app = new CCaelixApp;
  AfxWinInit(nullptr, nullptr, "", SW_SHOW);
  app->InitInstance();
  QGL_Init(zuToolLib::import.hostServices);
  // The host says where the tool's own arguments begin; without an editor interface they begin at
  // 1. With two arguments, the second being "Ambient", Argc() 2 > 1 holds and the comparison,
  // which ignores case, picks the ambient light window.
  const int first = zuToolLib::import.editor ? zuToolLib::import.editor->GetFirstToolArgument() : 1;
  const bool ambient = args.Argc() > first && strcasecmp(args.Argv(first), "ambient") == 0;
  CDialog* dialog = nullptr;
  bool created = false;
  // toolWindow is set before Create, so a window whose creation fails or raises an engine error is
  // still found and deleted by Shutdown. After such an error created is still false.
  CaelixGuard([&] {
    if (ambient) {
      auto* d = new CAmbientLightDialog(this);
      dialog = toolWindow = d;
      created = d->Create(1004, nullptr) != FALSE;
    } else {
      auto* d = new CCaelixMainDialog(this);
      dialog = toolWindow = d;
      created = d->Create(1000, nullptr) != FALSE;
    }
  });
  // userInterfaceCreated is still false here, so Shutdown frees the objects without telling the
  // host that a running tool has closed.
  if (!created) {
    // Nothing of the start stays: the next start begins again.
    Shutdown();
    return TOOL_INIT_FAILED;
  }
  // The value passed as an icon handle is a resource number, 102 for the ambient window and 101
  // for the main one.
  const uintptr_t icon = ambient ? 102 : 101;
  dialog->SetIcon(reinterpret_cast<HICON>(icon), TRUE);
  dialog->SetIcon(reinterpret_cast<HICON>(icon), FALSE);
  app->m_pMainWnd = dialog;
  SetAppMainWindow(dialog->GetSafeHwnd());
  dialog->ShowWindow(SW_SHOW);
  dialog->SetFocus();
  if (ambient) {
    // SendMessage runs the command's handler before Init goes on; the guard shows an engine error
    // from it and the tool still starts.
    CaelixGuard([&] { dialog->SendMessage(WM_COMMAND, MAKEWPARAM(32817, 0), 0); });
  }
  // Set last, so that Shutdown notifies the host only after a complete start.
  userInterfaceCreated = true;
  return TOOL_INIT_ACTIVE;
}

// Also called by Init after a failed start, so every step copes with parts that were never made,
// and the pointers are cleared so a second call does nothing to them. The inner block ends the
// switch to this module's state before the base class shuts down.
bool zuCaelixEditor::Shutdown() {
  {
    AFX_MANAGE_STATE(GetModuleState());
    if (GetModuleState()) ShutdownUI();
    // The window goes before the application and the shared state, so its teardown can still reach
    // both.
    if (toolWindow) {
      toolWindow->DestroyWindow();
      delete toolWindow;
      toolWindow = nullptr;
    }
    delete app;
    app = nullptr;
    if (userInterfaceCreated) {
      if (zuToolLib::import.hostServices) zuToolLib::import.hostServices->NotifyToolShutdown();
      if (CVars()) CVars()->SetCVarString("r_showAmbientLights", "");
      userInterfaceCreated = false;
    }
    // A colour arriving from a picker after this point is dropped by the callback's null test.
    colorListener = nullptr;
  }
  delete caelixState;
  caelixState = nullptr;
  return zuWindowedGameTool::Shutdown();
}

bool zuCaelixEditor::Frame() {
  // Before Init and after Shutdown there is no application to run, and the frame still counts as
  // handled.
  if (!GetModuleState() || !app) return true;
  AFX_MANAGE_STATE(GetModuleState());
  // An engine error raised in a handler ends only this pass; the next frame pumps again.
  CaelixGuard([this] { app->Run(); });
  return true;
}

bool zuCaelixEditor::PreTranslateMessage(void* message) {
  if (!app || !message) return false;
  AFX_MANAGE_STATE(GetModuleState());
  return app->PreTranslateMessage(static_cast<MSG*>(message)) == 1;
}

ZU_DEFINE_TOOL_ENTRY(caelixEditor)

//===================== shared helpers =====================

void OpenColorPicker(zuCaelixColorPickerListener* listener, const kyVec3& color) {
  colorPickerInfo_t request;
  request.color = zuColor4{color.x, color.y, color.z, 1.0f};
  request.value = 1.0f;
  request.changed = new zuFunctions::zuCallableCaller2<void, zuColor4, float>(&ColorPickerCallback);
  request.second = nullptr;
  request.tool = &caelixEditor;
  // Set before the picker is shown, so a colour it reports while opening goes to the new listener.
  colorListener = listener;
  if (CDialogColorPicker* open = CDialogColorPicker::Current()) {
    // The open picker keeps the colour it shows; its later colours go to the new listener.
    open->ShowWindow(SW_SHOWNORMAL);
    open->SetFocus();
  } else {
    CDialogColorPicker::DoColor(request);
  }
  // Reached on both paths, so the callable made above is also released when an open picker had no
  // use for the request.
  request.changed->Destroy();
}

zuCaelixColorPickerListener* CurrentColorListener() { return colorListener; }

void ForgetColorListener(zuCaelixColorPickerListener* listener) {
  // Only the present receiver is cleared: a page that closes after another window took over the
  // picker must not cut that window off.
  if (colorListener == listener) colorListener = nullptr;
}

void ShowAboutBox() {
  CPreferencesDialog dialog(&caelixEditor);
  dialog.AddPage(new CPrefsAbout(&caelixEditor), "Help", "About");
  dialog.DoModal();
}

void ShowEngineError(const char* text) {
  MessageBox(HostMainWindow(), text, "Error detected", MB_OK | MB_ICONERROR);
  // The text goes in as an argument, never as the format, so a '%' in an error message is printed
  // as it is.
  if (kyLib::common) kyLib::common->Warning("%s", text);
}

void CaelixGuard(const std::function<void()>& handler) {
  // The handler runs to its end before this returns, which is why callers may capture their locals
  // by reference. Only kyException is caught; other exceptions pass through to the caller.
  try {
    handler();
  } catch (const kyException& e) {
    ShowEngineError(e.GetError());
  }
}

bool AcceptableName(CDialog* owner, const char* name) {
  // An empty name passes, since it holds none of the characters; a null name is refused.
  // "sky;quit" is refused because the console would read two commands.
  if (name && !std::strpbrk(name, ";\"{}\r\n")) {
    return true;
  }
  const std::string text = std::string("The name '") + (name ? name : "") +
                           "' cannot be used: it must not hold ';', '\"', braces or line breaks.";
  MessageBox(owner ? owner->GetSafeHwnd() : nullptr, text.c_str(), "Atmosphere & Weather Editor",
             MB_OK | MB_ICONWARNING);
  return false;
}

void SpacesToUnderscores(char* name) {
  for (char* c = name; c && *c; c++) {
    if (*c == ' ') *c = '_';
  }
}

bool AskDeclarationName(CDialog* owner, const char* title, const char* preset, char* name, int size) {
  CDialogName dialog(title, preset, owner);
  if (dialog.DoModal() != IDOK) return false;
  // The name is cut to the buffer and its spaces replaced before the check, so the check sees
  // exactly what the caller gets. A refused name stays in the buffer: rely on the return value.
  kyStr::Copynz(name, dialog.m_name, size);
  SpacesToUnderscores(name);
  return AcceptableName(owner, name);
}

void RequestHostUpdate() {
  if (zuToolLib::import.editor) zuToolLib::import.editor->RequestUpdate(0, true, 0);
}

kyCVarSystem* CVars() { return zuToolLib::import.cvarSystem; }

void QueueCommand(const char* text) {
  // Appended text runs when the command buffer is next executed, so its effect is not there yet
  // when this returns.
  if (zuToolLib::import.cmdSystem) zuToolLib::import.cmdSystem->BufferCommandText(CMD_EXEC_APPEND, text);
}

bool ChooseAtmFile(const char* name, char* path, int size) {
  CFileSystemBrowser browser;
  browser.SetMode(CFileSystemBrowser::MODE_SAVE);
  browser.ClearFlag(2);
  browser.AddFileFilter("atm", "ZEKT Atmosphere");
  browser.SetInitialFolder("atmosphere");
  browser.SetTitle((std::string("Choose a file to save '") + name + "' to").c_str());
  if (browser.DoModal() != IDOK) {
    return false;
  }
  kyStr chosen(browser.GetFileName().Str().c_str());
  // The extension is set before the copy, which cuts a path that does not fit the caller's buffer.
  // On Cancel the buffer is not touched.
  chosen.SetFileExtension(".atm");
  kyStr::Copynz(path, chosen.c_str(), size);
  return true;
}
