// Frames, bars and the picture menu.
#include "tools/edkit/Frame.h"

#include <algorithm>
#include <cstring>

#include "tools/edkit/Dialog.h"
#include "tools/edkit/Module.h"

// Ties bars to their frames, turns key presses and button clicks into WM_COMMAND, and fills bars
// and menus from the resource tables of the module. A bar joins its frame's list once its window
// is made and leaves it on WM_DESTROY or in its destructor; at idle the frame walks that list to
// refresh the buttons. Docking and layout calls move no window here: they set fields and add lines
// to the module's record.
int CXPMenu::originalDrawMode = 0;
int CXPMenu::xpDrawMode = 0;

namespace {

bool KeyHeld(zuEdKitModule* m, int key) { return m && m->keysDown.count(key) != 0; }

}  // namespace

// Keeps only the resource number; the table is looked up again at each key press. On FALSE an
// earlier table stays in use.
BOOL CFrameWnd::LoadAccelTable(UINT resource) {
  if (!module || !module->accelerators.count(resource)) return FALSE;
  accelerators = resource;
  haveAccelerators = true;
  return TRUE;
}

void CFrameWnd::EnableDocking(DWORD sides) {
  dockingSides = sides;
  if (module) module->Record("EnableDocking | " + std::to_string(id) + " | " + std::to_string(sides));
}

// The side goes into the record only; the bar remembers just that it is docked.
void CFrameWnd::DockControlBar(CControlBar* bar, UINT side) {
  if (!bar) return;
  bar->docked = true;
  if (module) module->Record("DockControlBar | " + std::to_string(bar->GetDlgCtrlID()) + " | " + std::to_string(side));
}

void CFrameWnd::ShowControlBar(CControlBar* bar, BOOL show, BOOL) {
  if (bar) bar->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

void CFrameWnd::RecalcLayout(BOOL) {
  if (module) module->Record("RecalcLayout | " + std::to_string(id));
}

BOOL CFrameWnd::PreTranslateMessage(MSG* msg) {
  if (!haveAccelerators || !module || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) {
    return FALSE;
  }
  const bool ctrl = KeyHeld(module, VK_CONTROL);
  const bool shift = KeyHeld(module, VK_SHIFT);
  // Windows sends WM_SYSKEYDOWN for a key pressed with Alt, so the message counts as Alt even when
  // VK_MENU is not in keysDown.
  const bool alt = KeyHeld(module, VK_MENU) || msg->message == WM_SYSKEYDOWN;
  for (const auto& a : module->accelerators[accelerators]) {
    // Modifiers must match exactly: an entry for Ctrl+S does not fire on Ctrl+Shift+S. The first
    // matching entry wins.
    if (a.key == static_cast<int>(msg->wParam) && a.ctrl == ctrl && a.shift == shift && a.alt == alt) {
      // The 1 in the high word marks an accelerator, where a menu has 0. The key press counts as
      // used whatever the handler returns.
      SendMessage(WM_COMMAND, MAKEWPARAM(a.command, 1), 0);
      return TRUE;
    }
  }
  return FALSE;
}

void CFrameWnd::OnSize(UINT, int, int) { RecalcLayout(); }

LRESULT CFrameWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_IDLEUPDATECMDUI) {
    // Walks the live list, so an update handler must not create or destroy a bar of this frame.
    for (CControlBar* bar : bars) {
      if (bar->GetSafeHwnd()) bar->UpdateCmdUI(this);
    }
    return 0;
  }
  return CWnd::DefWindowProc(message, wParam, lParam);
}

CControlBar::~CControlBar() {
  if (CFrameWnd* frame = dynamic_cast<CFrameWnd*>(parent)) {
    // Finds nothing to erase when WM_DESTROY already took the bar out.
    frame->bars.erase(std::remove(frame->bars.begin(), frame->bars.end(), this), frame->bars.end());
  }
}

// A parent that is no frame is accepted too; the bar then gets no idle updates. Duplicates are not
// checked, so call it once for each window made.
BOOL CControlBar::JoinFrame(CWnd* parentWnd) {
  if (CFrameWnd* frame = dynamic_cast<CFrameWnd*>(parentWnd)) frame->bars.push_back(this);
  return TRUE;
}

void CControlBar::UpdateCmdUI(CWnd*) {}

LRESULT CControlBar::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // The bar object can outlive its window, so it leaves the list here and not only in the
  // destructor; creating it again adds it again.
  if (message == WM_DESTROY) {
    if (CFrameWnd* frame = dynamic_cast<CFrameWnd*>(parent)) {
      frame->bars.erase(std::remove(frame->bars.begin(), frame->bars.end(), this), frame->bars.end());
    }
  }
  return CWnd::DefWindowProc(message, wParam, lParam);
}

BOOL CToolBar::CreateEx(CWnd* parentWnd, DWORD ctrlStyle, DWORD windowStyle, RECT, UINT barId) {
  barStyle = ctrlStyle | windowStyle;
  if (!CWnd::Create("ToolBar", "", windowStyle | WS_CHILD, RECT{0, 0, 0, 0}, parentWnd, barId)) return FALSE;
  return JoinFrame(parentWnd);
}

BOOL CToolBar::Create(CWnd* parentWnd, DWORD windowStyle, UINT barId) { return CreateEx(parentWnd, 0, windowStyle, RECT{0, 0, 0, 0}, barId); }

void CToolBar::CreateMainToolBar(CFrameWnd* frame, UINT res) {
  CreateEx(frame, 0, WS_CHILD | WS_VISIBLE | CBRS_TOP, RECT{0, 0, 0, 0}, res);
  LoadToolBar(res);
  ShowWindow(SW_SHOW);
  // SetBarStyle replaces the whole style, so the bits set by CreateEx are read back and kept.
  SetBarStyle(GetBarStyle() | CBRS_TOOLTIPS | CBRS_FLYBY | CBRS_SIZE_DYNAMIC);
  EnableDocking(CBRS_ALIGN_ANY);
  frame->DockControlBar(this);
  SetWindowText("Main toolbar");
}

BOOL CToolBar::LoadToolBar(UINT res) {
  zuEdKitModule* m = module ? module : zuEdKitModule::Current();
  if (!m || !m->toolbars.count(res)) return FALSE;
  resource = res;
  // Cleared only once the resource is found, so a failed load keeps the old buttons. A successful
  // one starts each button enabled and unchecked.
  buttons.clear();
  for (UINT cmd : m->toolbars[res]) {
    button_t b;
    b.id = cmd;
    buttons.push_back(b);
  }
  return TRUE;
}

CToolBar::button_t* CToolBar::FindButton(UINT cmd) {
  for (button_t& b : buttons) {
    // Separators share id 0 and are never returned. The pointer is good only until LoadToolBar
    // refills the vector.
    if (b.id == cmd && cmd != 0) return &b;
  }
  return nullptr;
}

void CToolBar::Click(UINT cmd) {
  button_t* b = FindButton(cmd);
  CWnd* owner = parent;
  // Both the button and the bar as a whole must be enabled.
  if (!b || !b->enabled || !owner || !enabled) return;
  owner->SendMessage(WM_COMMAND, MAKEWPARAM(cmd, BN_CLICKED), reinterpret_cast<LPARAM>(m_hWnd));
}

void CToolBar::UpdateCmdUI(CWnd* target) {
  for (button_t& b : buttons) {
    if (!b.id) continue;
    CCmdUI ui;
    ui.m_nID = b.id;
    ui.enabled = b.enabled;
    ui.checked = b.checked;
    // The handler starts from the button's present state, and its answer is copied back only if
    // the target handled the command; otherwise the button stays as it was.
    if (target && target->OnCmdMsg(b.id, CN_UPDATE_COMMAND_UI, &ui)) {
      b.enabled = ui.enabled;
      b.checked = ui.checked;
    }
  }
}

BOOL CStatusBar::Create(CWnd* parentWnd, DWORD windowStyle, UINT barId) {
  barStyle = windowStyle;
  if (!CWnd::Create("StatusBar", "", windowStyle | WS_CHILD, RECT{0, 0, 0, 0}, parentWnd, barId)) return FALSE;
  return JoinFrame(parentWnd);
}

BOOL CStatusBar::SetIndicators(const UINT*, int count) {
  // Only the count matters: 3 gives three empty panes, and earlier texts are dropped. A negative
  // count is made 0 before the cast, which would otherwise ask for an enormous vector.
  items.assign(static_cast<size_t>(count > 0 ? count : 0), std::string());
  return TRUE;
}

BOOL CStatusBar::SetPaneText(int index, const char* value) {
  if (index < 0 || index >= static_cast<int>(items.size())) return FALSE;
  items[static_cast<size_t>(index)] = value ? value : "";
  return TRUE;
}

void CStatusBar::SetPaneInfo(int index, UINT, UINT, int) {
  if (module) module->Record("SetPaneInfo | " + std::to_string(index));
}

BOOL CXPMenu::LoadToolbar(UINT res) {
  zuEdKitModule* m = zuEdKitModule::Current();
  if (!m || !m->toolbars.count(res)) return FALSE;
  for (UINT cmd : m->toolbars[res]) {
    // Adds to the commands already there, so several tool bars can be loaded in turn; separators
    // have no picture and are skipped.
    if (cmd) pictured.push_back(cmd);
  }
  return TRUE;
}

CMenu* CXPMenu::GetSubMenu(const char* text) const {
  for (int i = 0; i < GetMenuItemCount(); i++) {
    // The text must match whole, ampersand included, and an entry without a popup is passed over
    // even if its text matches.
    if (Items()[static_cast<size_t>(i)].popup && text && Items()[static_cast<size_t>(i)].text == text) {
      return CMenu::GetSubMenu(i);
    }
  }
  return nullptr;
}

CDialogBar::~CDialogBar() {
  // The window goes first, while its controls still exist. Only the controls made here are
  // deleted; bound ones stay the caller's.
  if (m_hWnd) DestroyWindow();
  for (CWnd* c : made) delete c;
}

void CDialogBar::BindControl(UINT controlId, CWnd* control) { bound.emplace_back(controlId, control); }

BOOL CDialogBar::Create(CWnd* parentWnd, UINT res, DWORD style, UINT barId) {
  zuEdKitModule* m = parentWnd && parentWnd->GetModule() ? parentWnd->GetModule() : zuEdKitModule::Current();
  if (!m || !m->dialogs.count(res)) return FALSE;
  const dialogTemplate_t& t = m->dialogs[res];
  zuEdKitModuleGuard guard(m);
  barStyle = style;
  // The template's size is in dialog units: 200 by 80 becomes 300 by 130 pixels.
  if (!CWnd::Create("DialogBar", t.title.c_str(), style | WS_CHILD, CDialog::MapDialogRect(RECT{0, 0, t.width, t.height}),
                    parentWnd, barId)) {
    return FALSE;
  }
  for (const dialogItem_t& item : t.items) {
    CWnd* control = nullptr;
    for (const auto& b : bound) {
      // No break, so of two controls bound to one id the later is used.
      if (b.first == item.id) control = b.second;
    }
    if (!control) {
      control = CreateControlOfClass(item.className);
      made.push_back(control);
    }
    // The template keeps width and height in right and bottom: 10, 20, 50, 14 becomes the corners
    // 10, 20, 60, 34 before mapping to pixels.
    const RECT r = CDialog::MapDialogRect(RECT{item.rect.left, item.rect.top, item.rect.left + item.rect.right,
                                              item.rect.top + item.rect.bottom});
    control->CreateEx(0, item.className.c_str(), item.text.c_str(), WS_CHILD | WS_VISIBLE, r, this, item.id);
  }
  // Joined last, so a bar whose window could not be made never enters the frame's list.
  return JoinFrame(parentWnd);
}
