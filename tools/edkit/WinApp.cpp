// The application object and its pump.
#include "tools/edkit/WinApp.h"

#include "tools/edkit/Module.h"
#include "tools/edkit/WindowedGameTool.h"

// Registers the application with the current module and runs its message pump one pass at a time.
// A pass does idle work while the queue is empty, then takes messages one by one, offering each to
// the windows for translation before dispatching it. The current message stays in m_msgCur, from
// which ExitInstance reads the exit code. The object has to be constructed while its module is
// current, or it joins none or the wrong one.
CWinApp::CWinApp(const char* appName) : m_pszAppName(appName ? appName : ""), module(zuEdKitModule::Current()) {
  if (module) module->app = this;
}

CWinApp::~CWinApp() {
  // A newer application may have taken the module's slot, and that one must stay registered.
  if (module && module->app == this) module->app = nullptr;
}

int CWinApp::Run() { return RunPass(nullptr); }

int CWinApp::RunPass(zuWindowedGameTool* kickIdleTool) {
  zuEdKitModuleGuard guard(module);
  MSG peek;
  // With an empty queue OnIdle(0) returns TRUE and OnIdle(1) FALSE, so the tool gets KickIdle
  // twice before the loop ends.
  for (LONG count = 0; !PeekMessage(&peek, nullptr, 0, 0, PM_NOREMOVE);) {
    const BOOL more = OnIdle(count++);
    if (kickIdleTool) kickIdleTool->KickIdle();
    if (!more) break;
  }
  // The queue is tested after each message, so messages posted by a handler are still handled in
  // this pass.
  do {
    if (!PumpMessage()) return ExitInstance();
    IsIdleMessage(&m_msgCur);
  } while (PeekMessage(&peek, nullptr, 0, 0, PM_NOREMOVE));
  return 0;
}

BOOL CWinApp::PumpMessage() {
  zuEdKitModuleGuard guard(module);
  if (!PeekMessage(&m_msgCur, nullptr, 0, 0, PM_REMOVE)) {
    // Cleared so that the caller does not see the previous message again.
    m_msgCur = MSG{};
    return TRUE;
  }
  // Tested before translation, so no window receives it; its wParam stays in m_msgCur, and a quit
  // with 3 makes Run return 3.
  if (m_msgCur.message == WM_QUIT) {
    return FALSE;
  }
  if (!PreTranslateMessage(&m_msgCur)) {
    DispatchMessage(&m_msgCur);
  }
  return TRUE;
}

BOOL CWinApp::OnIdle(LONG count) {
  if (count > 0 || !module) {
    return FALSE;
  }
  // A copy: an update handler may create or destroy windows.
  const std::vector<CWnd*> windows = module->Windows();
  for (CWnd* w : windows) {
    if (IsWindow(w->GetSafeHwnd())) w->SendMessage(WM_IDLEUPDATECMDUI, TRUE, 0);
  }
  return TRUE;
}

BOOL CWinApp::IsIdleMessage(MSG* msg) {
  if (!msg) return FALSE;
  if (msg->message == WM_MOUSEMOVE || msg->message == WM_NCMOUSEMOVE) {
    const bool same = msg->message == lastMouseMessage && msg->pt.x == lastMouse.x && msg->pt.y == lastMouse.y &&
                      msg->lParam == m_msgCur.lParam;
    lastMouse = msg->pt;
    lastMouseMessage = msg->message;
    return same ? FALSE : TRUE;
  }
  return msg->message != WM_PAINT && msg->message != WM_SYSTIMER;
}

BOOL CWinApp::PreTranslateMessage(MSG* msg) {
  if (!module || !msg) return FALSE;
  for (CWnd* w = module->FromHandle(msg->hwnd); w; w = w->GetParent()) {
    if (w->PreTranslateMessage(msg)) return TRUE;
    // The main window has just declined, so returning here keeps it from being asked again below.
    if (w == m_pMainWnd) return FALSE;
  }
  return m_pMainWnd && IsWindow(m_pMainWnd->GetSafeHwnd()) && m_pMainWnd->PreTranslateMessage(msg);
}

CWinApp* AfxGetApp() {
  zuEdKitModule* m = zuEdKitModule::Current();
  return m ? m->app : nullptr;
}

BOOL AfxWinInit(HINSTANCE instance, HINSTANCE, const char*, int show) {
  CWinApp* app = AfxGetApp();
  if (!app) return FALSE;
  app->m_hInstance = instance;
  app->m_nCmdShow = show;
  return TRUE;
}
