// The retained window tree as the host dumps it, and its life: destroying windows, their objects
// going first, a tool's stop taking what it left behind.
#include <string>

#include "tests/tools/edkit/EdKitFixture.h"
#include "tools/edkit/Dialog.h"
#include "tools/edkit/Frame.h"
#include "tools/edkit/Module.h"
#include "tools/edkit/WinApp.h"

TEST_F(EdKitTest, TheDumpShowsEveryWindowsStateWithItsTextBytesKept) {
  Start();
  AFX_MANAGE_STATE(module);
  // An entry with id 0 and no text comes out of the dump as a separator. The 0 in the toolbar row
  // below keeps its place there as a button with id 0.
  module->menus[2000] = {{0, "&File", {{57600, "New", {}}, {0, "", {}}, {32780, "&Exit...\tAlt+F4", {}}}}};
  module->toolbars[2006] = {57600, 0, 57603};
  // The template gives position and size in dialog units, the dump gives edges in pixels. The
  // expected numbers fit a scale of 1.5 across and 1.625 down, cut to whole numbers: the edit box
  // {1, 2, 10, 4} has its right edge at 11 * 1.5 = 16.5, so 16, and its bottom at 6 * 1.625 =
  // 9.75, so 9.
  module->dialogs[2004] = {"", 20, 20, {{2002, "Edit", "", {1, 2, 10, 4}}, {2003, "ComboBox", "", {1, 8, 10, 4}}}};

  CXPFrameWnd frame;
  ASSERT_TRUE(frame.CreateEx(WS_EX_APPWINDOW, nullptr, "", WS_POPUP | WS_VISIBLE, CRect(5, 5, 300, 400), nullptr, 0));
  // 0xB0 alone is not valid UTF-8. The dump must pass this byte through as it is, while it escapes
  // the menu text's tab and the combo entry's quotes.
  frame.SetWindowText("Angle 90\xB0");
  ASSERT_TRUE(frame.m_menu.LoadMenuA(2000));
  frame.SetMenu(&frame.m_menu);
  CToolBar bar;
  ASSERT_TRUE(bar.Create(&frame, WS_CHILD | WS_VISIBLE, 2006));
  ASSERT_TRUE(bar.LoadToolBar(2006));
  // Mapping the handler does not yet change the button. The idle call below runs it, and the dump
  // then shows 57603 disabled.
  frame.MapUpdate(57603, 57603, [](CCmdUI* ui) { ui->Enable(FALSE); });
  CDialog dialog;
  ASSERT_TRUE(dialog.Create(2004, &frame));
  dialog.ShowWindow(SW_SHOW);
  auto* combo = static_cast<CComboBox*>(dialog.GetDlgItem(2003));
  combo->AddString("a \"b\"");
  combo->SetCurSel(0);
  dialog.GetDlgItem(2002)->EnableWindow(FALSE);
  // The idle phase updates the bars.
  CWinApp app;
  app.OnIdle(0);

  // In the dump z counts from 0 among siblings: the bar is 0, the dialog 1. The combo box's text
  // stays empty although its entry 0 is selected.
  const std::string expected =
      "[{\"id\":0,\"class\":\"XPFrame\",\"text\":\"Angle 90\xB0\",\"rect\":[5,5,300,400],\"enabled\":true,"
      "\"visible\":true,\"checked\":0,\"items\":[],\"selection\":-1,\"range\":[0,0],\"position\":0,\"z\":0,"
      "\"menu\":[{\"id\":0,\"text\":\"&File\",\"separator\":false,\"enabled\":true,\"checked\":0,\"items\":["
      "{\"id\":57600,\"text\":\"New\",\"separator\":false,\"enabled\":true,\"checked\":0},"
      "{\"id\":0,\"text\":\"\",\"separator\":true,\"enabled\":true,\"checked\":0},"
      "{\"id\":32780,\"text\":\"&Exit...\\u0009Alt+F4\",\"separator\":false,\"enabled\":true,\"checked\":0}]}],"
      "\"children\":["
      "{\"id\":2006,\"class\":\"ToolBar\",\"text\":\"\",\"rect\":[0,0,0,0],\"enabled\":true,\"visible\":true,"
      "\"checked\":0,\"items\":[],\"selection\":-1,\"range\":[0,0],\"position\":0,\"z\":0,\"buttons\":["
      "{\"id\":57600,\"enabled\":true,\"checked\":0},{\"id\":0,\"enabled\":true,\"checked\":0},"
      "{\"id\":57603,\"enabled\":false,\"checked\":0}],\"children\":[]},"
      "{\"id\":2004,\"class\":\"Dialog\",\"text\":\"\",\"rect\":[0,0,30,32],\"enabled\":true,\"visible\":true,"
      "\"checked\":0,\"items\":[],\"selection\":-1,\"range\":[0,0],\"position\":0,\"z\":1,\"children\":["
      "{\"id\":2002,\"class\":\"Edit\",\"text\":\"\",\"rect\":[1,3,16,9],\"enabled\":false,\"visible\":true,"
      "\"checked\":0,\"items\":[],\"selection\":-1,\"range\":[0,0],\"position\":0,\"z\":0,\"children\":[]},"
      "{\"id\":2003,\"class\":\"ComboBox\",\"text\":\"\",\"rect\":[1,13,16,19],\"enabled\":true,\"visible\":true,"
      "\"checked\":0,\"items\":[\"a \\\"b\\\"\"],\"selection\":0,\"range\":[0,0],\"position\":0,\"z\":1,"
      "\"children\":[]}]}]}]";
  EXPECT_EQ(test->DumpJSON(module), expected);
  EXPECT_EQ(test->FindWindow(module, 2003, "ComboBox", nullptr), combo->GetSafeHwnd());
  // An id of -1 and a null class leave those conditions open, so the frame is found by its text
  // alone.
  EXPECT_EQ(test->FindWindow(module, -1, nullptr, "Angle 90\xB0"), frame.GetSafeHwnd());
}

TEST_F(EdKitTest, DestroyingAWindowTakesItsChildrenAndItsQueuedMessages) {
  Start();
  AFX_MANAGE_STATE(module);
  std::vector<std::string> log;
  CWnd parent, child;
  parent.MapMessage(WM_DESTROY, [&](WPARAM, LPARAM) -> LRESULT {
    log.push_back("parent");
    return 0;
  });
  child.MapMessage(WM_DESTROY, [&](WPARAM, LPARAM) -> LRESULT {
    log.push_back("child");
    return 0;
  });
  ASSERT_TRUE(parent.Create(nullptr, "p", WS_POPUP, CRect(), nullptr, 0));
  ASSERT_TRUE(child.Create(nullptr, "c", WS_CHILD, CRect(), &parent, 1));
  const HWND childHandle = child.GetSafeHwnd();
  // The child gets a waiting message and a running timer, and no pass handles either. Destroying
  // the parent alone has to clear both.
  child.PostMessage(WM_LBUTTONDOWN);
  child.SetTimer(1, 10);
  ASSERT_TRUE(parent.DestroyWindow());
  EXPECT_EQ(log, (std::vector<std::string>{"parent", "child"}));
  EXPECT_FALSE(IsWindow(childHandle));
  EXPECT_FALSE(module->HasQueued());
  EXPECT_TRUE(module->Timers().empty());
  EXPECT_EQ(test->DumpJSON(module), "[]");
}

TEST_F(EdKitTest, AChildObjectThatGoesFirstLeavesItsParentWhole) {
  Start();
  AFX_MANAGE_STATE(module);
  CWnd parent;
  ASSERT_TRUE(parent.Create(nullptr, "p", WS_POPUP, CRect(), nullptr, 0));
  {
    // The inner scope ends the child object while its parent lives. Its window must go with it and
    // leave the parent's list of children.
    CWnd child;
    ASSERT_TRUE(child.Create(nullptr, "c", WS_CHILD, CRect(), &parent, 1));
  }
  EXPECT_TRUE(parent.GetChildren().empty());
  EXPECT_EQ(module->Windows().size(), 1u);
}

TEST_F(EdKitTest, StoppingTheToolDestroysTheWindowsItLeft) {
  Start();
  auto* left = new CWnd;
  {
    // The module state is switched only inside this scope, so it is restored before Shutdown takes
    // the module away.
    AFX_MANAGE_STATE(module);
    ASSERT_TRUE(left->Create(nullptr, "left", WS_POPUP, CRect(), nullptr, 0));
  }
  EXPECT_NE(test->FindModule("zuTestWindowedTool"), nullptr);
  tool.Shutdown();
  // Shutdown destroys the window and clears the object's handle but leaves the object itself,
  // which the test still owns and deletes.
  EXPECT_EQ(left->GetSafeHwnd(), nullptr);
  EXPECT_EQ(test->FindModule("zuTestWindowedTool"), nullptr);
  delete left;
}
