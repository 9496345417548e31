// Frames and their bars: CFrameWnd with its accelerators and docked bars, tool bars and status
// bars, and the tool-support library's frame base and menu with pictures.
#pragma once

#include <string>
#include <vector>

#include "tools/edkit/Menu.h"
#include "tools/edkit/Wnd.h"

class CControlBar;

enum : DWORD {
  CBRS_ALIGN_TOP = 0x1000,
  CBRS_ALIGN_BOTTOM = 0x4000,
  CBRS_ALIGN_LEFT = 0x2000,
  CBRS_ALIGN_RIGHT = 0x8000,
  CBRS_ALIGN_ANY = 0xF000,
  CBRS_TOP = CBRS_ALIGN_TOP,
  CBRS_BOTTOM = CBRS_ALIGN_BOTTOM,
  CBRS_TOOLTIPS = 0x0010,
  CBRS_FLYBY = 0x0020,
  CBRS_SIZE_DYNAMIC = 0x0040,
};

class EDKIT_API CFrameWnd : public CWnd {
public:
  CFrameWnd() { className = "Frame"; }
  // The plug-in's accelerator table of that resource translates key presses into commands.
  BOOL LoadAccelTable(UINT resource);
  void EnableDocking(DWORD sides);
  void DockControlBar(CControlBar* bar, UINT side = 0);
  void ShowControlBar(CControlBar* bar, BOOL show, BOOL delay);
  void RecalcLayout(BOOL notify = TRUE);
  const std::vector<CControlBar*>& ControlBars() const { return bars; }
  // Takes a key press with the held modifiers to the command of an accelerator.
  BOOL PreTranslateMessage(MSG* msg) override;
  DWORD dockingSides = 0;

protected:
  void OnSize(UINT type, int cx, int cy) override;
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
  friend class CControlBar;
  std::vector<CControlBar*> bars;
  UINT accelerators = 0;
  bool haveAccelerators = false;
};

class EDKIT_API CControlBar : public CWnd {
public:
  ~CControlBar() override;
  void EnableDocking(DWORD sides) { dockingSides = sides; }
  void SetBarStyle(DWORD barStyle) { this->barStyle = barStyle; }
  DWORD GetBarStyle() const { return barStyle; }
  // Runs the update handlers of the bar's owner for every button; called at idle.
  virtual void UpdateCmdUI(CWnd* target);
  DWORD dockingSides = 0;
  bool docked = false;

protected:
  BOOL JoinFrame(CWnd* parent);
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  DWORD barStyle = 0;
};

class EDKIT_API CToolBar : public CControlBar {
public:
  struct button_t {
    UINT id = 0;  // 0: separator
    bool enabled = true;
    int checked = 0;
  };
  CToolBar() { className = "ToolBar"; }
  BOOL CreateEx(CWnd* parent, DWORD ctrlStyle, DWORD windowStyle, RECT borders = RECT{0, 0, 0, 0}, UINT id = 0xE800);
  BOOL Create(CWnd* parent, DWORD windowStyle, UINT id = 0xE800);
  // The plug-in's tool bar of that resource; FALSE when it has none.
  BOOL LoadToolBar(UINT resource);
  // A frame's main tool bar: that resource's buttons (the bar's id too) at the top with tool tips,
  // docked and titled "Main toolbar". The frame enables docking first.
  void CreateMainToolBar(CFrameWnd* frame, UINT resource);
  const std::vector<button_t>& Buttons() const { return buttons; }
  button_t* FindButton(UINT id);
  // Sends the button's command to the bar's owner as a click would; nothing for a disabled button.
  void Click(UINT id);
  void UpdateCmdUI(CWnd* target) override;
  UINT resource = 0;

private:
  std::vector<button_t> buttons;
};

class EDKIT_API CStatusBar : public CControlBar {
public:
  CStatusBar() { className = "StatusBar"; }
  BOOL Create(CWnd* parent, DWORD windowStyle = WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, UINT id = 59393);
  BOOL SetIndicators(const UINT* ids, int count);
  BOOL SetPaneText(int index, const char* text);
  void SetPaneInfo(int index, UINT id, UINT paneStyle, int width);
  const std::vector<std::string>& Panes() const { return items; }
};

// A bar holding the controls of one of the plug-in's dialog resources; a control a class binds
// before Create (its own window class for one of them) is made in place of the resource's.
class EDKIT_API CDialogBar : public CControlBar {
public:
  CDialogBar() { className = "DialogBar"; }
  ~CDialogBar() override;
  // FALSE without that dialog resource.
  virtual BOOL Create(CWnd* parent, UINT resource, DWORD barStyle, UINT id);
  void BindControl(UINT controlId, CWnd* control);

private:
  std::vector<std::pair<UINT, CWnd*>> bound;
  std::vector<CWnd*> made;
};

// The tool-support library's menu: loaded from the plug-in's menu, with the pictures of a tool bar.
class EDKIT_API CXPMenu : public CMenu {
public:
  BOOL LoadMenuA(UINT resource) { return LoadMenu(resource); }
  // The pictures of that tool bar's buttons show beside the same commands; FALSE without it.
  BOOL LoadToolbar(UINT resource);
  // The submenu of that text ("&File"); null when none.
  CMenu* GetSubMenu(const char* text) const;
  using CMenu::GetSubMenu;
  void UpdateTextFromBaseMenu() {}
  std::vector<UINT> pictured;
  static int originalDrawMode;
  static int xpDrawMode;
};

// The tool-support library's frame base; its menu is the frame's CXPMenu.
class EDKIT_API CXPFrameWnd : public CFrameWnd {
public:
  CXPFrameWnd() { className = "XPFrame"; }
  CXPMenu m_menu;
};
