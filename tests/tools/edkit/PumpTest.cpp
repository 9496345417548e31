// The message pump: idle phase and dispatch in one pass that never waits, the quit message's exit
// code, timers on the host's clock, command routing with update handlers, accelerators and the
// controls' notifications.
#include <string>
#include <vector>

#include "tests/tools/edkit/EdKitFixture.h"
#include "tools/edkit/Dialog.h"
#include "tools/edkit/Frame.h"
#include "tools/edkit/Layout.h"
#include "tools/edkit/Module.h"
#include "tools/edkit/WinApp.h"

namespace {

// An application whose pass is the stamp editor's: the idle handler and the tool's KickIdle while
// nothing waits, then every waiting message.
class PumpApp : public CWinApp {
public:
  explicit PumpApp(zuWindowedGameTool& t) : tool(t) {}
  // Notes the round before the base class does its idle work. The base's answer, passed on
  // unchanged, decides whether a round with the next count follows.
  BOOL OnIdle(LONG count) override {
    idleCounts.push_back(count);
    return CWinApp::OnIdle(count);
  }
  int Run() override { return RunPass(&tool); }
  zuWindowedGameTool& tool;
  std::vector<LONG> idleCounts;
};

// Writes what reaches the window into one list, so a test can check the order of handling as well
// as the content.
class LogWnd : public CFrameWnd {
public:
  std::vector<std::string> log;

protected:
  void OnTimer(UINT_PTR id) override { log.push_back("timer " + std::to_string(id)); }
  void OnLButtonDown(UINT, CPoint p) override { log.push_back("down " + std::to_string(p.x) + "," + std::to_string(p.y)); }
  void OnPaint() override {
    log.push_back("paint");
    Default();
  }
};

}  // namespace

TEST_F(EdKitTest, APassOverAnEmptyQueueIdlesAndReturnsWithoutWaiting) {
  Start();
  AFX_MANAGE_STATE(module);
  PumpApp app(tool);
  EXPECT_EQ(app.Run(), 0);
  EXPECT_EQ(app.idleCounts, (std::vector<LONG>{0, 1})) << "count 0 asks for more, count 1 ends the idle phase";
  EXPECT_EQ(tool.NumKickIdles(), 2);

  // A message that arrives later is handled by the next pass, after its idle phase.
  LogWnd wnd;
  ASSERT_TRUE(wnd.Create(nullptr, "log", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0));
  ASSERT_TRUE(test->Post(module, wnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 4)));
  app.idleCounts.clear();
  EXPECT_EQ(app.Run(), 0);
  EXPECT_TRUE(app.idleCounts.empty()) << "a waiting message skips the idle phase";
  EXPECT_EQ(wnd.log, (std::vector<std::string>{"down 3,4"}));
  EXPECT_FALSE(module->HasQueued());
}

TEST_F(EdKitTest, AQuitMessageEndsRunWithItsExitCode) {
  Start();
  AFX_MANAGE_STATE(module);
  PumpApp app(tool);
  LogWnd wnd;
  ASSERT_TRUE(wnd.Create(nullptr, "log", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0));
  wnd.PostMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(1, 1));
  // The quit message keeps its place between the two clicks: the pass dispatches the first, meets
  // the quit and returns 7 before it gets to the click at 2,2.
  PostQuitMessage(7);
  wnd.PostMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(2, 2));
  EXPECT_EQ(app.Run(), 7);
  EXPECT_EQ(wnd.log, (std::vector<std::string>{"down 1,1"}));
  EXPECT_TRUE(module->HasQueued()) << "what follows the quit message waits";
}

TEST_F(EdKitTest, TimersFireOnTheHostsClockOnlyWhenTheQueueIsEmpty) {
  Start();
  AFX_MANAGE_STATE(module);
  PumpApp app(tool);
  LogWnd wnd;
  ASSERT_TRUE(wnd.Create(nullptr, "log", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0));
  wnd.SetTimer(1000, 500);
  // The test moves the host's clock by hand, so it need not wait. At 499 of 500 milliseconds the
  // timer is not yet due.
  kyTestEnv::sys.milliseconds += 499;
  app.Run();
  EXPECT_TRUE(wnd.log.empty());
  kyTestEnv::sys.milliseconds += 1;
  // Restarting the timer before it fires moves it on: the filter's way of waiting for the last key.
  wnd.SetTimer(1000, 500);
  // 500 milliseconds have passed since the first SetTimer, but the second call with the same id
  // replaced it, and its own 500 have only begun.
  app.Run();
  EXPECT_TRUE(wnd.log.empty());
  kyTestEnv::sys.milliseconds += 500;
  app.Run();
  EXPECT_EQ(wnd.log, (std::vector<std::string>{"timer 1000"}));
  // KillTimer succeeds although the timer has fired, so a timer stays set until it is killed.
  // Without this call the 5000 milliseconds below would make it due again.
  EXPECT_TRUE(wnd.KillTimer(1000));
  kyTestEnv::sys.milliseconds += 5000;
  app.Run();
  EXPECT_EQ(wnd.log.size(), 1u);
}

TEST_F(EdKitTest, PaintsComeWhenNothingElseWaitsAndOncePerInvalidation) {
  Start();
  AFX_MANAGE_STATE(module);
  PumpApp app(tool);
  LogWnd wnd;
  ASSERT_TRUE(wnd.Create(nullptr, "log", WS_POPUP | WS_VISIBLE, CRect(0, 0, 10, 10), nullptr, 0));
  // The new visible window already needs a paint when the click is posted, yet the click is
  // handled first.
  wnd.PostMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(5, 6));
  app.Run();
  EXPECT_EQ(wnd.log, (std::vector<std::string>{"down 5,6", "paint"}));
  app.Run();
  EXPECT_EQ(wnd.log.size(), 2u);
  wnd.RedrawWindow();
  EXPECT_EQ(wnd.log.back(), "paint") << "a redraw at once paints without the pump";

  // A visible child of a hidden window waits until its parent is shown.
  LogWnd hidden, child;
  ASSERT_TRUE(hidden.Create(nullptr, "hidden", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0));
  ASSERT_TRUE(child.Create(nullptr, "child", WS_CHILD | WS_VISIBLE, CRect(0, 0, 5, 5), &hidden, 1));
  app.Run();
  EXPECT_TRUE(child.log.empty());
  // Only the parent is shown. The child's paint, held back since its creation, then comes exactly
  // once.
  hidden.ShowWindow(SW_SHOW);
  app.Run();
  EXPECT_EQ(child.log, (std::vector<std::string>{"paint"}));
}

TEST_F(EdKitTest, CommandsRouteThroughTheirUpdateHandlersAndAccelerators) {
  Start();
  AFX_MANAGE_STATE(module);
  PumpApp app(tool);
  // The first flag after the key asks for Ctrl, as the two key presses below show. The entry sends
  // the same command number that the frame maps to "save".
  module->accelerators[2001] = {{'S', true, false, false, 57603}};
  LogWnd frame;
  bool haveFile = false;
  frame.MapCommand(57603, [&] { frame.log.push_back("save"); });
  // The handler reads haveFile by reference, so setting the variable later enables the command
  // without mapping it again.
  frame.MapUpdate(57603, 57603, [&](CCmdUI* ui) { ui->Enable(haveFile); });
  frame.MapCommand(30000, 30009, [&](UINT id) { frame.log.push_back("recent " + std::to_string(id)); });
  ASSERT_TRUE(frame.Create(nullptr, "frame", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0));
  ASSERT_TRUE(frame.LoadAccelTable(2001));
  app.m_pMainWnd = &frame;

  test->PostCommand(module, frame, 57603);
  app.Run();
  EXPECT_TRUE(frame.log.empty()) << "a disabled command is ignored";
  haveFile = true;
  test->PostCommand(module, frame, 57603);
  // 30004 lies in the mapped range 30000 to 30009, and the handler gets the number itself. This
  // command has no update handler and runs without one.
  test->PostCommand(module, frame, 30004);
  app.Run();
  EXPECT_EQ(frame.log, (std::vector<std::string>{"save", "recent 30004"}));

  frame.log.clear();
  test->Post(module, frame, WM_KEYDOWN, 'S', 0);
  app.Run();
  EXPECT_TRUE(frame.log.empty()) << "without Ctrl the key is no accelerator";
  // The modifier is taken from the key state, not from the message: both key presses post the same
  // WM_KEYDOWN. haveFile is still true, so the update handler lets the command through.
  test->SetKeyDown(module, VK_CONTROL, true);
  test->Post(module, frame, WM_KEYDOWN, 'S', 0);
  app.Run();
  EXPECT_EQ(frame.log, (std::vector<std::string>{"save"}));
}

TEST_F(EdKitTest, ControlsTellTheirParentOfAUsersChange) {
  Start();
  AFX_MANAGE_STATE(module);
  module->dialogs[100] = {"Controls", 100, 100,
                          {{1, "Edit", "", {0, 0, 50, 10}},
                           {2, "ComboBox", "", {0, 10, 50, 10}},
                           {3, "ListBox", "", {0, 20, 50, 10}},
                           {4, "TabControl", "", {0, 30, 50, 10}},
                           {5, "Slider", "", {0, 40, 50, 10}},
                           {6, "Button", "Go", {0, 50, 50, 10}}}};
  std::vector<std::string> log;
  CDialog dialog;
  dialog.MapNotify(EN_CHANGE, 1, [&] { log.push_back("edit " + dialog.GetDlgItem(1)->Text()); });
  dialog.MapNotify(CBN_SELCHANGE, 2, [&] { log.push_back("combo"); });
  dialog.MapNotify(LBN_SELCHANGE, 3, [&] { log.push_back("list"); });
  dialog.MapNotify(TCN_SELCHANGE, 4, [&] { log.push_back("tab"); });
  // The slider reports through WM_HSCROLL rather than a notification code, and the handler reads
  // the position from the control.
  dialog.MapMessage(WM_HSCROLL, [&](WPARAM, LPARAM) -> LRESULT {
    log.push_back("slider " + std::to_string(dialog.GetDlgItem(5)->position));
    return 0;
  });
  dialog.MapCommand(6, [&] { log.push_back("button"); });
  ASSERT_TRUE(dialog.Create(100));
  // The lists and tabs need entries before one can be chosen by index. Filling them from code
  // notifies nobody: the log below holds only the six user actions.
  static_cast<CComboBox*>(dialog.GetDlgItem(2))->AddString("a");
  static_cast<CListBox*>(dialog.GetDlgItem(3))->AddString("b");
  static_cast<CTabCtrl*>(dialog.GetDlgItem(4))->InsertItem(0, "one");
  static_cast<CTabCtrl*>(dialog.GetDlgItem(4))->InsertItem(1, "two");
  static_cast<CSliderCtrl*>(dialog.GetDlgItem(5))->SetRange(0, 10);

  EXPECT_TRUE(test->SetText(module, *dialog.GetDlgItem(1), "grass"));
  EXPECT_TRUE(test->Choose(module, *dialog.GetDlgItem(2), 0));
  EXPECT_TRUE(test->Choose(module, *dialog.GetDlgItem(3), 0));
  EXPECT_TRUE(test->Choose(module, *dialog.GetDlgItem(4), 1));
  // 42 lies outside the range 0 to 10 and is held to 10, which is what the handler logs.
  EXPECT_TRUE(test->Choose(module, *dialog.GetDlgItem(5), 42));
  EXPECT_TRUE(test->Click(module, *dialog.GetDlgItem(6), 0));
  // No pass runs in this test: the notifications reach the dialog without the pump.
  EXPECT_EQ(log, (std::vector<std::string>{"edit grass", "combo", "list", "tab", "slider 10", "button"}));
  EXPECT_EQ(dialog.GetDlgItem(4)->selection, 1);
}
