// The sheet editor's tool and application: start, per-frame pump, stop, and the host's messages.
#include "tools/sheetkit/AtlasTool.h"

#include "corelib/host/Common.h"
#include "corelib/host/Input.h"
#include "corelib/host/Sys.h"
#include "framework/decls/DeclManager.h"
#include "tools/common/QGL.h"
#include "tools/common/ToolLib.h"
#include "tools/edkit/Module.h"
#include "tools/edkit/Preferences.h"
#include "tools/sheetkit/AtlasFrame.h"
#include "tools/sheetkit/AtlasPreferences.h"
#include "tools/sheetkit/AtlasResources.h"
#include "tools/sheetkit/PropertyEditor.h"
#include "tools/sheets/SheetWnd.h"

using zuUtility::zuAtlasPreferences;

// Runs the sheet editor as a tool inside a host program. Init loads the resources, creates the
// application, frame and property editor and publishes them in CSheetWnd::editor, through which
// the sheet windows reach them; Frame then pumps messages through Run until Shutdown takes
// everything down. Code that touches the windows first switches to the module's own MFC state.
// Errors thrown while starting, pumping, closing or stopping are caught here and shown by
// ShowError.
int CAtlasApp::Run() {
  zuToolHostServices* host = zuToolLib::import.hostServices;
  const HWND hostWindow = host ? static_cast<HWND>(host->GetMainWindow()) : nullptr;
  // With the focus on the host's window nothing is pumped. The null test matters: GetFocus may
  // return null too, and two nulls would pass for a match.
  if (hostWindow && ::GetFocus() == hostWindow) {
    return 0;
  }
  return CWinApp::Run();
}

BOOL CAtlasApp::IsIdleMessage(MSG* msg) {
  if (!CWinApp::IsIdleMessage(msg)) {
    return FALSE;
  }
  const UINT m = msg->message;
  const bool mouse = m >= WM_MOUSEMOVE && m <= 525;
  const bool nonClientMouse = m >= WM_NCMOUSEMOVE && m <= 169;
  // Mouse and timer messages do not restart idle work, which would otherwise run on every mouse
  // move. WM_LBUTTONDOWN, 513, lies between 512 and 525 and gives FALSE; WM_KEYDOWN, 256, gives
  // TRUE.
  return mouse || nonClientMouse || m == WM_TIMER ? FALSE : TRUE;
}

void zuAtlasTool::ShowError(const kyException& error) {
  zuToolHostServices* host = Import().hostServices;
  MessageBox(host ? static_cast<HWND>(host->GetMainWindow()) : nullptr, error.GetError(), "Error detected",
             MB_OK | MB_ICONERROR);
  if (Import().common) {
    // Passed as an argument, so a percent sign in the text is not read as a format.
    Import().common->Warning("%s", error.GetError());
  }
}

void zuAtlasTool::ReleaseMouse() {
  if (kyMouse* mouse = Import().sys ? Import().sys->GetMouse() : nullptr) {
    mouse->GrabMouse(false);
  }
}

// An error after the base start still returns TOOL_INIT_ACTIVE, but leaves uiCreated false;
// Shutdown then removes whatever was created.
zuGameTool::eToolInitResult zuAtlasTool::Init(const kyCmdArgs& args) {
  const eToolInitResult base = zuWindowedGameTool::Init(args, zuToolLib::import);
  if (base != TOOL_INIT_ACTIVE) {
    return base;
  }
  AFX_MANAGE_STATE(GetModuleState());
  try {
    zuAtlasResources::Load(GetModuleState());
    app = new CAtlasApp;
    AfxWinInit(nullptr, nullptr, "", SW_SHOW);
    app->InitInstance();
    if (!QGL_Init(Import().hostServices)) {
      Import().common->Warning("zuAtlasTool::Init: the host's GL lacks entry points; the sheets draw nothing");
    }
    frame = new CAtlasFrame();
    app->m_pMainWnd = frame;
    SetAppMainWindow(frame->GetSafeHwnd());
    CSheetWnd::editor.tool = this;
    CSheetWnd::editor.frame = frame;
    propertyEditor = new CPropertyEditor(frame);
    CSheetWnd::editor.propertyEditor = propertyEditor;
    propertyEditor->ShowWindow(SW_SHOW);
    frame->ShowWindow(SW_SHOWNORMAL);
    surfaceTypeMapType = declManager ? declManager->GetDeclTypeHandle("surfaceTypeMap") : -1;
    // The compiles write their surface-type maps through it.
    CSheetWnd::editor.surfaceTypeMapType = surfaceTypeMapType;
    zuUtility::zuClass::InitTypeTree();
    Import().hostServices->NotifyToolStarted();
    uiCreated = true;
    ReleaseMouse();
  } catch (const kyException& e) {
    ShowError(e);
  }
  return TOOL_INIT_ACTIVE;
}

// Placement is stored while the frame's window still exists, and the application goes after the
// windows.
void zuAtlasTool::DestroyWindows(bool storeState) {
  if (propertyEditor) {
    CSheetWnd::editor.propertyEditor = nullptr;
    propertyEditor->DestroyWindow();
    delete propertyEditor;
    propertyEditor = nullptr;
  }
  if (frame) {
    if (storeState) {
      zuPreferences::zuPreferenceManager* prefs = GetPreferences();
      prefs->StoreWindowPlacement(frame, GetWindowPlacementHandle(), "MainWindow");
      prefs->StoreBarState(frame, GetWindowPlacementHandle(), "Toolbars");
    }
    // The frame deletes itself once its window is gone.
    CAtlasFrame* going = frame;
    // Cleared first, because the object may be gone when DestroyWindow returns.
    frame = nullptr;
    going->DestroyWindow();
  }
  SetAppMainWindow(nullptr);
  delete app;
  app = nullptr;
  CSheetWnd::editor = zuSheetEditorContext();
}

bool zuAtlasTool::Shutdown() {
  if (GetModuleState()) {
    AFX_MANAGE_STATE(GetModuleState());
    ShutdownUI();
    try {
      // A start that met an error leaves windows too: they go, but only a started editor stores its
      // placement and tells the class system.
      DestroyWindows(uiCreated);
      if (uiCreated) {
        zuUtility::zuClass::ShutdownTypeTree();
      }
    } catch (const kyException& e) {
      ShowError(e);
    }
    uiCreated = false;
  }
  // Runs even without a module state, and after DestroyWindows, which still needs the preferences.
  const bool result = zuWindowedGameTool::Shutdown();
  if (Import().hostServices) {
    Import().hostServices->NotifyToolShutdown();
  }
  return result;
}

bool zuAtlasTool::Frame() {
  if (!GetModuleState()) {
    return true;
  }
  AFX_MANAGE_STATE(GetModuleState());
  try {
    if (app) {
      app->Run();
    }
  } catch (const kyException& e) {
    ShowError(e);
  }
  return true;
}

int zuAtlasTool::SendToolMessage(int message, int argument, void* data) {
  if (message == TOOL_MESSAGE_IS_TYPE) {
    return zuToolLib::LibraryMessage(message, argument, data);
  }
  if (message != 1) {
    return zuWindowedGameTool::SendToolMessage(message, argument, data);
  }
  ReleaseMouse();
  if (!frame || !GetModuleState()) {
    return 1;
  }
  AFX_MANAGE_STATE(GetModuleState());
  try {
    // Gives 3 when the documents did not all close, the same answer as after an error; with no
    // frame there is nothing to close and the answer is 1.
    return frame->CloseAllDocuments() ? 1 : 3;
  } catch (const kyException& e) {
    ShowError(e);
    return 3;
  }
}

bool zuAtlasTool::PreTranslateMessage(void* message) {
  if (!app || !GetModuleState()) {
    return false;
  }
  AFX_MANAGE_STATE(GetModuleState());
  return app->PreTranslateMessage(static_cast<MSG*>(message)) == 1;
}

// The caller owns the object and hands it back through FreePreferencesSource.
zuUtility::zuSerializable* zuAtlasTool::AcquirePreferencesSource() {
  zuAtlasPreferences* prefs = new zuAtlasPreferences();
  prefs->RunPostCreate();
  // The preference manager reads the stored values over the defaults.
  prefs->Reset();
  return prefs;
}

void zuAtlasTool::FreePreferencesSource(zuUtility::zuSerializable* object) { delete object; }

zuAtlasPreferences* zuAtlasTool::GetProperties() {
  zuUtility::zuSerializable* object = zuWindowedGameTool::GetProperties();
  // Null when there is no object or it is of another type, so the cast is reached only for a
  // matching one.
  return object && object->IsType(zuAtlasPreferences::Type) ? static_cast<zuAtlasPreferences*>(object) : nullptr;
}
