// A windowed test plug-in on the window library ("edkittestx86.so"): "editTest" opens a frame
// with a menu, a tool bar, a dialog with a filter box that filters 500 ms after the last change, and
// a GL child window that paints through the host's window services (a grey clear, a red outline,
// a white name). Its pump is one pass a host frame; closing the frame queues "editTest quit".
#include <string>

#include "framework/commands/CmdSystem.h"
#include "corelib/parse/CmdArgs.h"
#include "tools/common/QGL.h"
#include "tools/common/ToolLib.h"
#include "tools/edkit/Dialog.h"
#include "tools/edkit/Frame.h"
#include "tools/edkit/GLUtility.h"
#include "tools/edkit/Module.h"
#include "tools/edkit/WinApp.h"
#include "tools/edkit/WindowedGameTool.h"

namespace {

constexpr unsigned int COLOR_BUFFER_BIT = 0x4000;
constexpr unsigned int LINES_PROJECTION = 0x1701;
constexpr unsigned int LINES_MODELVIEW = 0x1700;
constexpr unsigned int TEXTURE_2D = 0x0DE1;

class zuEdKitTestTool;
extern zuEdKitTestTool edkitTestTool;

class CTestGLWnd : public CWnd {
public:
  unsigned int font = 0;
  int paints = 0;

protected:
  int OnCreate(CREATESTRUCT* cs) override {
    if (CWnd::OnCreate(cs) == -1) return -1;
    zuToolLib::import.hostServices->PrepareWindowGL(GetDC()->m_hDC);
    font = zuUtility::GL::SetupFont(zuUtility::GL::CreateFontA(GetDC(), "system font,14,bold"));
    return 0;
  }
  void OnPaint() override {
    CPaintDC dc(this);
    zuToolHostServices* host = zuToolLib::import.hostServices;
    host->MakeCurrentGL(dc.m_hDC);
    RECT r;
    GetClientRect(&r);
    const auto& gl = qgl.gl;
    gl.glViewport(0, 0, r.right, r.bottom);
    gl.glDisable(TEXTURE_2D);
    gl.glClearColor(0.2f, 0.2f, 0.2f, 1.0f);
    gl.glClear(COLOR_BUFFER_BIT);
    gl.glMatrixMode(LINES_PROJECTION);
    gl.glLoadIdentity();
    gl.glOrtho(0, r.right, 0, r.bottom, -100, 100);
    gl.glMatrixMode(LINES_MODELVIEW);
    gl.glLoadIdentity();
    gl.glColor3f(1.0f, 0.0f, 0.0f);
    gl.glLineWidth(3.0f);
    const float box[] = {10.5f, 10.5f, 60.5f, 10.5f, 60.5f, 50.5f, 10.5f, 50.5f};
    zuUtility::GL::Winding(box, 4);
    gl.glLineWidth(1.0f);
    gl.glColor3f(1.0f, 1.0f, 1.0f);
    zuUtility::GL::PrintString(font, 8.0f, 60.0f, "grass 90\xB0");
    host->FinishGL();
    host->MakeCurrentGL(host->GetHostDC());
    paints++;
  }
};

class CTestDialog : public CDialog {
public:
  std::string filter;
  int filterChanges = 0;
  CTestDialog() {
    MapNotify(EN_CHANGE, 2002, [this] {
      KillTimer(1000);
      SetTimer(1000, 500);
    });
  }

protected:
  void OnTimer(UINT_PTR id) override {
    if (id != 1000) return;
    KillTimer(1000);
    filter = GetDlgItem(2002)->Text();
    filterChanges++;
    SetWindowText(("filter " + filter + " " + std::to_string(filterChanges)).c_str());
  }
};

class CTestFrame : public CXPFrameWnd {
public:
  CTestDialog dialog;
  CTestGLWnd view;
  CToolBar toolbar;
  CTestFrame() {
    MapCommand(32780, [this] { SendMessage(WM_CLOSE); });
  }

protected:
  int OnCreate(CREATESTRUCT* cs) override {
    if (CXPFrameWnd::OnCreate(cs) == -1) return -1;
    m_menu.LoadMenuA(2000);
    SetMenu(&m_menu);
    toolbar.Create(this, WS_CHILD | WS_VISIBLE, 2006);
    toolbar.LoadToolBar(2006);
    dialog.Create(2004, this);
    dialog.ShowWindow(SW_SHOW);
    view.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 96, 80), this, 2001);
    return 0;
  }
  void OnClose() override { zuToolLib::import.cmdSystem->BufferCommandText(CMD_EXEC_APPEND, "editTest quit\n"); }
};

class CTestApp : public CWinApp {
public:
  explicit CTestApp(zuWindowedGameTool& t) : tool(t) {}
  int Run() override { return RunPass(&tool); }
  zuWindowedGameTool& tool;
};

class zuEdKitTestTool final : public zuWindowedGameTool {
public:
  int GetNumCommands() const override { return 1; }
  const toolCommand_s* GetCommand(int index) const override { return index == 0 ? &command : nullptr; }
  eToolInitResult Init(const kyCmdArgs& args) override {
    const eToolInitResult base = zuWindowedGameTool::Init(args, zuToolLib::import);
    if (base != TOOL_INIT_ACTIVE) return base;
    AFX_MANAGE_STATE(GetModuleState());
    zuEdKitModule* m = GetModuleState();
    m->menus[2000] = {{0, "&File", {{57600, "New", {}}, {32780, "&Exit...\tAlt+F4", {}}}}};
    m->toolbars[2006] = {57600, 0, 57603};
    m->dialogs[2004] = {"Stamp Browser", 100, 40, {{2002, "Edit", "", {49, 7, 40, 14}}, {-1u, "Static", "Filter", {10, 10, 30, 8}}}};
    app = new CTestApp(*this);
    AfxWinInit(nullptr, nullptr, "", SW_SHOW);
    if (!QGL_Init(zuToolLib::import.hostServices)) return TOOL_INIT_FAILED;
    frame = new CTestFrame;
    frame->CreateEx(WS_EX_APPWINDOW, nullptr, "Test Frame", WS_POPUP | WS_OVERLAPPEDWINDOW, CRect(5, 5, 300, 400),
                    nullptr, 0);
    frame->ShowWindow(SW_SHOWNORMAL);
    app->m_pMainWnd = frame;
    SetAppMainWindow(*frame);
    return TOOL_INIT_ACTIVE;
  }
  bool Frame() override {
    AFX_MANAGE_STATE(GetModuleState());
    if (app) app->Run();
    return true;
  }
  bool Shutdown() override {
    if (GetModuleState()) {
      AFX_MANAGE_STATE(GetModuleState());
      if (frame) frame->DestroyWindow();
      delete frame;
      frame = nullptr;
      delete app;
      app = nullptr;
      zuToolLib::import.hostServices->NotifyToolShutdown();
    }
    return zuWindowedGameTool::Shutdown();
  }
  const char* GetToolName() const override { return "zuEdKitTestTool"; }
  const char* GetPreferencesFile() const override { return "tools/edittest/tool.prefs"; }
  const char* GetToolFolder() const override { return "tools/edittest"; }
  const char* GetWindowPlacementKey() const override { return "editTestWindowPlacement"; }

private:
  const toolCommand_s command = {"editTest", "", "opens the window library's test frame", ""};
  CTestFrame* frame = nullptr;
  CTestApp* app = nullptr;
};

zuEdKitTestTool edkitTestTool;

}  // namespace

ZU_DEFINE_TOOL_ENTRY(edkitTestTool)
