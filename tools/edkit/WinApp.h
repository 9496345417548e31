// The application object of a plug-in's windows: its message pump, idle handling and exit code.
// A pump pass never waits: the host delivers its own events frame by frame, so an empty queue ends
// the pass where a window system would wait for the next message.
#pragma once

#include "tools/edkit/Wnd.h"

class zuWindowedGameTool;

class EDKIT_API CWinApp : public CCmdTarget {
public:
  // Joins the current module as its application.
  explicit CWinApp(const char* appName = nullptr);
  ~CWinApp() override;

  virtual BOOL InitInstance() { return TRUE; }
  // The exit code: the quit message's.
  virtual int ExitInstance() { return static_cast<int>(m_msgCur.wParam); }
  // One pass: the idle phase while nothing waits, then every waiting message; the exit handling's
  // result once the quit message comes, else 0.
  virtual int Run();
  // The same pass with the tool's KickIdle after every idle call (the stamp editor's pump): the idle
  // handler, then KickIdle, until the first idle call that asks for no more.
  int RunPass(zuWindowedGameTool* kickIdleTool);
  // Handles one message; FALSE for the quit message. With none queued it returns TRUE at once.
  virtual BOOL PumpMessage();
  // Count 0 updates the command state of every window's bars and asks for more; later counts
  // have nothing to do.
  virtual BOOL OnIdle(LONG count);
  // Whether a message ends an idle time: not the paints, timers of the system, or mouse moves that
  // did not move.
  virtual BOOL IsIdleMessage(MSG* msg);
  // The message's window and its parents, then the main window, may translate it (accelerators).
  virtual BOOL PreTranslateMessage(MSG* msg);

  CWnd* m_pMainWnd = nullptr;
  HINSTANCE m_hInstance = nullptr;
  int m_nCmdShow = SW_SHOW;
  MSG m_msgCur{};
  const char* m_pszAppName = "";
  zuEdKitModule* GetModule() const { return module; }

private:
  zuEdKitModule* module = nullptr;
  POINT lastMouse{-1, -1};
  UINT lastMouseMessage = 0;
};

EDKIT_API CWinApp* AfxGetApp();
// Readies the current module's application (instance, command line, show state); FALSE without one.
EDKIT_API BOOL AfxWinInit(HINSTANCE instance, HINSTANCE previous, const char* commandLine, int show);
