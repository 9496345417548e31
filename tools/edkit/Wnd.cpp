// Command tables and the retained window tree.
#include "tools/edkit/Wnd.h"

#include <algorithm>

#include "tools/edkit/Menu.h"
#include "tools/edkit/Module.h"
#include "tools/edkit/WinApp.h"

// ---------------------------------------------------------------------------------------------
// Command targets

BOOL CCmdUI::DoUpdate(CCmdTarget* target) { return target ? target->OnCmdMsg(m_nID, CN_UPDATE_COMMAND_UI, this) : FALSE; }

CCmdTarget::~CCmdTarget() = default;

// Inserting at the front lets the front-to-back scans in OnCmdMsg and HasCommand meet the newest
// range first. With 100..200 mapped and then 150 alone, id 150 runs the second handler and 151
// still runs the first.
void CCmdTarget::MapCommand(UINT first, UINT last, commandHandler_t handler) {
  commands.insert(commands.begin(), command_t{first, last, std::move(handler)});
}

void CCmdTarget::MapCommand(UINT id, std::function<void()> handler) {
  MapCommand(id, id, [handler](UINT) { handler(); });
}

void CCmdTarget::MapUpdate(UINT first, UINT last, updateHandler_t handler) {
  updates.insert(updates.begin(), update_t{first, last, std::move(handler)});
}

void CCmdTarget::MapNotify(int code, UINT first, UINT last, notifyHandler_t handler) {
  notifies.insert(notifies.begin(), notify_t{code, first, last, std::move(handler)});
}

void CCmdTarget::MapNotify(int code, UINT id, std::function<void()> handler) {
  MapNotify(code, id, id, [handler](NMHDR*, LRESULT*) { handler(); });
}

// Unlike the range tables, this keeps one handler per message: mapping the same message again
// replaces the earlier handler.
void CCmdTarget::MapMessage(UINT message, messageHandler_t handler) { messages[message] = std::move(handler); }

// Looks only in this target's own tables. A code other than CN_UPDATE_COMMAND_UI is taken as a
// command, and extra is then unused; for an update, extra must point to a CCmdUI.
BOOL CCmdTarget::OnCmdMsg(UINT id, int code, void* extra) {
  if (code == CN_UPDATE_COMMAND_UI) {
    for (const update_t& u : updates) {
      if (id >= u.first && id <= u.last) {
        // A copy: the handler may change the table.
        updateHandler_t handler = u.handler;
        handler(static_cast<CCmdUI*>(extra));
        return TRUE;
      }
    }
    return FALSE;
  }
  for (const command_t& c : commands) {
    if (id >= c.first && id <= c.last) {
      commandHandler_t handler = c.handler;
      handler(id);
      return TRUE;
    }
  }
  return FALSE;
}

bool CCmdTarget::HasCommand(UINT id) const {
  for (const command_t& c : commands) {
    if (id >= c.first && id <= c.last) return true;
  }
  return false;
}

bool CCmdTarget::RunNotify(int code, UINT id, NMHDR* header, LRESULT* result) {
  for (const notify_t& n : notifies) {
    if (n.code == code && id >= n.first && id <= n.last) {
      notifyHandler_t handler = n.handler;
      // Gives the handler somewhere to write when the caller has no result, as when OnCommand
      // passes on a WM_COMMAND code.
      LRESULT ignored = 0;
      handler(header, result ? result : &ignored);
      return true;
    }
  }
  return false;
}

bool CCmdTarget::RunMessage(UINT message, WPARAM w, LPARAM l, LRESULT& result) {
  auto it = messages.find(message);
  if (it == messages.end()) {
    return false;
  }
  // A copy again: a handler that maps its own message anew would otherwise replace the function
  // object while it runs.
  messageHandler_t handler = it->second;
  result = handler(w, l);
  return true;
}

// Borrows the handle of the window's kept context and owns nothing. Without a window, or before
// the window is created, m_hDC is null.
CClientDC::CClientDC(CWnd* wnd) {
  window = wnd;
  CDC* kept = wnd ? wnd->GetDC() : nullptr;
  m_hDC = kept ? kept->m_hDC : nullptr;
}

CPaintDC::CPaintDC(CWnd* wnd) {
  window = wnd;
  CDC* kept = wnd ? wnd->GetDC() : nullptr;
  m_hDC = kept ? kept->m_hDC : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Windows

CWnd::CWnd() = default;

// When this runs, the derived parts are already gone, so the virtual calls made by DestroyWindow
// reach CWnd's own handlers and not a derived OnDestroy. A class that needs its override to run
// must destroy the window before the object.
CWnd::~CWnd() {
  if (m_hWnd) {
    // The object goes with its window: no PostNcDestroy, which could delete it a second time.
    destroying = true;
    DestroyWindow();
  }
  // Still set only if DestroyWindow did not run to its end, since that clears the link itself.
  if (parent) {
    auto& list = parent->children;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
  }
  // Child objects are not owned: they are cut loose here, not deleted.
  for (CWnd* child : children) {
    child->parent = nullptr;
  }
}

// Registers the window and links it into the tree before WM_CREATE goes out, so a create handler
// can already send messages, make children and use GetDC. Fails without a module or when the
// object already has a window.
BOOL CWnd::CreateEx(DWORD ex, const char* cls, const char* windowName, DWORD windowStyle, const RECT& r, CWnd* parentWnd,
                    UINT controlId) {
  // A child joins its parent's module, whichever module is current; only a window without such a
  // parent takes the current one.
  zuEdKitModule* m = parentWnd && parentWnd->module ? parentWnd->module : zuEdKitModule::Current();
  if (!m || m_hWnd) {
    return FALSE;
  }
  module = m;
  m_hWnd = m->Register(this);
  if (cls && cls[0]) className = cls;
  text = windowName ? windowName : "";
  style = windowStyle;
  exStyle = ex;
  rect = r;
  id = controlId;
  parent = parentWnd;
  if (parent) parent->children.push_back(this);
  visible = (style & WS_VISIBLE) != 0;
  invalid = visible;
  // The strings point into this object's members and the struct lives on the stack, so a handler
  // must not keep either pointer past WM_CREATE.
  CREATESTRUCT cs{className.c_str(), text.c_str(), style, exStyle, rect, parent ? parent->m_hWnd : nullptr, id};
  if (WindowProc(WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    // This takes the full way out, PostNcDestroy included. An override of that may delete the
    // object, so no member is touched after it.
    DestroyWindow();
    return FALSE;
  }
  return TRUE;
}

BOOL CWnd::Create(const char* cls, const char* windowName, DWORD windowStyle, const RECT& r, CWnd* parentWnd, UINT controlId) {
  return CreateEx(0, cls, windowName, windowStyle, r, parentWnd, controlId);
}

// Order matters here: WM_DESTROY comes while the handle, parent and children are all still in
// place, then the children go, then the links, the device context and the registration. A second
// call finds no handle and returns FALSE.
BOOL CWnd::DestroyWindow() {
  if (!m_hWnd || !module) {
    return FALSE;
  }
  zuEdKitModuleGuard guard(module);
  WindowProc(WM_DESTROY, 0, 0);
  // Children after their parent, last created first.
  while (!children.empty()) {
    CWnd* child = children.back();
    if (child->m_hWnd) {
      child->DestroyWindow();
    }
    // A child whose PostNcDestroy deleted it has left the list already.
    if (!children.empty() && children.back() == child) {
      // Drops a child that is still listed, such as one without a handle; if it stayed, the loop
      // would never end.
      children.pop_back();
      child->parent = nullptr;
    }
  }
  if (parent) {
    auto& list = parent->children;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    parent = nullptr;
  }
  if (keptDC) {
    module->FreeDC(keptDC->m_hDC);
    delete keptDC;
    keptDC = nullptr;
  }
  module->Unregister(this);
  m_hWnd = nullptr;
  // Keeps the application from holding a main window that is gone, and must come before
  // PostNcDestroy, which may delete this object.
  if (module->app && module->app->m_pMainWnd == this) {
    module->app->m_pMainWnd = nullptr;
  }
  if (!destroying) {
    PostNcDestroy();
  }
  return TRUE;
}

// Copies everything it needs from the old control first, because destroying that control may
// delete its object. The widget state is set before CreateEx, so this object's WM_CREATE handler
// already sees the items, selection and range.
BOOL CWnd::SubclassDlgItem(UINT controlId, CWnd* parentWnd) {
  CWnd* old = parentWnd ? parentWnd->GetDlgItem(controlId) : nullptr;
  if (!old || old == this || m_hWnd) return FALSE;
  auto& siblings = parentWnd->children;
  const size_t place = static_cast<size_t>(std::find(siblings.begin(), siblings.end(), old) - siblings.begin());
  const std::string oldClass = old->className, oldText = old->text;
  const CRect oldRect = old->rect;
  const DWORD oldStyle = old->style, oldEx = old->exStyle;
  const bool wasVisible = old->visible, wasEnabled = old->enabled;
  checked = old->checked;
  items = old->items;
  selection = old->selection;
  rangeMin = old->rangeMin;
  rangeMax = old->rangeMax;
  position = old->position;
  old->DestroyWindow();
  if (!CreateEx(oldEx, oldClass.c_str(), oldText.c_str(), oldStyle, oldRect, parentWnd, controlId)) return FALSE;
  // CreateEx derived visibility from the style bits; the old control may have been shown, hidden
  // or disabled since, so its actual flags are put back.
  visible = wasVisible;
  enabled = wasEnabled;
  // CreateEx appended this window at the end. Replacing B in A, B, C gives place 1 and the list A,
  // C, this; since 1 < 2 it is moved to give A, this, C. For the last control, place 2 is not
  // below 2 and nothing moves.
  if (place < siblings.size() - 1) {
    siblings.pop_back();
    siblings.insert(siblings.begin() + static_cast<std::ptrdiff_t>(place), this);
  }
  return TRUE;
}

// Tries the current module first, then every module, so a handle from another tool's window is
// found too. Null when no module knows it.
CWnd* CWnd::FromHandle(HWND hwnd) {
  if (zuEdKitModule* m = zuEdKitModule::Current()) {
    if (CWnd* w = m->FromHandle(hwnd)) return w;
  }
  for (zuEdKitModule* m : zuEdKitModule::All()) {
    if (CWnd* w = m->FromHandle(hwnd)) return w;
  }
  return nullptr;
}

// Offers a message to the mapped table first, then to the virtual handlers, then to the default
// handling. The first that takes it ends the search, so a MapMessage entry hides the matching
// On... handler unless it calls that itself.
LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // Handlers often send further messages to the same window. Saving and restoring the current one
  // keeps Default() on the outer message after a nested call returns.
  const current_t saved = current;
  current = current_t{message, wParam, lParam};
  LRESULT result = 0;
  if (!RunMessage(message, wParam, lParam, result)) {
    bool handled = true;
    result = OnWndMsg(message, wParam, lParam, handled);
    if (!handled) {
      result = DefWindowProc(message, wParam, lParam);
    }
  }
  current = saved;
  return result;
}

// The caller sets handled to true; it is cleared here only when the default handling should still
// run. The point is unpacked for every message but means something only for the mouse ones.
LRESULT CWnd::OnWndMsg(UINT message, WPARAM w, LPARAM l, bool& handled) {
  const CPoint point(GET_X_LPARAM(l), GET_Y_LPARAM(l));
  switch (message) {
    case WM_CREATE: return OnCreate(reinterpret_cast<CREATESTRUCT*>(l));
    case WM_DESTROY: OnDestroy(); return 0;
    case WM_CLOSE: OnClose(); return 0;
    case WM_SIZE: OnSize(static_cast<UINT>(w), LOWORD(static_cast<uintptr_t>(l)), HIWORD(static_cast<uintptr_t>(l))); return 0;
    // The rectangle is passed by pointer, so a handler can change the proposed size in place; the
    // same holds for WM_MOVING.
    case WM_SIZING: OnSizing(static_cast<UINT>(w), reinterpret_cast<RECT*>(l)); return TRUE;
    case WM_MOVING: OnMoving(static_cast<UINT>(w), reinterpret_cast<RECT*>(l)); return TRUE;
    case WM_ENTERSIZEMOVE: OnEnterSizeMove(); return 0;
    case WM_PAINT: OnPaint(); return 0;
    case WM_ERASEBKGND: return OnEraseBkgnd(GetDC());
    case WM_TIMER: OnTimer(w); return 0;
    case WM_LBUTTONDOWN: OnLButtonDown(static_cast<UINT>(w), point); return 0;
    case WM_LBUTTONUP: OnLButtonUp(static_cast<UINT>(w), point); return 0;
    case WM_LBUTTONDBLCLK: OnLButtonDblClk(static_cast<UINT>(w), point); return 0;
    case WM_RBUTTONDOWN: OnRButtonDown(static_cast<UINT>(w), point); return 0;
    case WM_RBUTTONUP: OnRButtonUp(static_cast<UINT>(w), point); return 0;
    case WM_MBUTTONDOWN: OnMButtonDown(static_cast<UINT>(w), point); return 0;
    case WM_MBUTTONUP: OnMButtonUp(static_cast<UINT>(w), point); return 0;
    case WM_MOUSEMOVE: OnMouseMove(static_cast<UINT>(w), point); return 0;
    case WM_MOUSEWHEEL:
      // The cast keeps the sign of the high word: 0xFF88 arrives as -120, one notch towards the
      // user.
      return OnMouseWheel(LOWORD(w), static_cast<short>(GET_WHEEL_DELTA_WPARAM(w)), point);
    case WM_VSCROLL: OnVScroll(LOWORD(w), HIWORD(w), FromHandle(reinterpret_cast<HWND>(l))); return 0;
    case WM_HSCROLL: OnHScroll(LOWORD(w), HIWORD(w), FromHandle(reinterpret_cast<HWND>(l))); return 0;
    case WM_KEYDOWN: OnKeyDown(static_cast<UINT>(w), LOWORD(static_cast<uintptr_t>(l)), HIWORD(static_cast<uintptr_t>(l))); return 0;
    case WM_CHAR: OnChar(static_cast<UINT>(w), LOWORD(static_cast<uintptr_t>(l)), HIWORD(static_cast<uintptr_t>(l))); return 0;
    case WM_SETFOCUS: OnSetFocus(FromHandle(reinterpret_cast<HWND>(w))); return 0;
    case WM_KILLFOCUS: OnKillFocus(FromHandle(reinterpret_cast<HWND>(w))); return 0;
    case WM_ACTIVATE: OnActivate(LOWORD(w), FromHandle(reinterpret_cast<HWND>(l)), HIWORD(w)); return 0;
    case WM_SHOWWINDOW: OnShowWindow(static_cast<BOOL>(w), static_cast<UINT>(l)); return 0;
    case WM_COMMAND: {
      if (OnCommand(w, l)) return 0;
      handled = false;
      return 0;
    }
    case WM_NOTIFY: {
      LRESULT result = 0;
      if (OnNotify(w, l, &result)) return result;
      handled = false;
      return 0;
    }
    case WM_SETTEXT:
      text = l ? reinterpret_cast<const char*>(l) : "";
      OnTextSet();
      return TRUE;
    default: handled = false; return 0;
  }
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM, LPARAM) {
  switch (message) {
    case WM_CLOSE: DestroyWindow(); return 0;
    case WM_PAINT: invalid = false; return 0;
    case WM_ERASEBKGND: return 1;
    default: return 0;
  }
}

LRESULT CWnd::Default() { return DefWindowProc(current.message, current.wParam, current.lParam); }

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (!m_hWnd) return 0;
  zuEdKitModuleGuard guard(module);
  return WindowProc(message, wParam, lParam);
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (!m_hWnd || !module) return FALSE;
  module->Post(MSG{m_hWnd, message, wParam, lParam, 0, {0, 0}});
  return TRUE;
}

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

// The qualified call asks each window's own tables only. A virtual call would make every parent
// start the whole walk again; in turn, a parent's OnCmdMsg override is not consulted here.
BOOL CWnd::OnCmdMsg(UINT cmd, int code, void* extra) {
  for (CWnd* w = this; w; w = w->parent) {
    if (w->CCmdTarget::OnCmdMsg(cmd, code, extra)) return TRUE;
  }
  if (module && module->app && module->app->CCmdTarget::OnCmdMsg(cmd, code, extra)) {
    return TRUE;
  }
  return FALSE;
}

// A command counts as enabled when no update handler covers it, or when the handler runs without
// calling Enable.
bool CWnd::IsCommandEnabled(UINT cmd) {
  CCmdUI ui;
  ui.m_nID = cmd;
  if (!OnCmdMsg(cmd, CN_UPDATE_COMMAND_UI, &ui)) {
    return true;
  }
  return ui.enabled;
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT cmd = LOWORD(wParam);
  const UINT code = HIWORD(wParam);
  // A non-zero lParam marks a control's message. An EN_CHANGE ends here or is refused below, while
  // a button click without a notification entry goes on as a command. A mapped notification runs
  // without the enabled check.
  if (lParam && RunNotify(static_cast<int>(code), cmd, nullptr, nullptr)) {
    return TRUE;
  }
  // Menus (0), accelerators (1) and clicked buttons (0) run commands; other control codes only
  // reach the notification table above.
  if (code > 1) {
    return FALSE;
  }
  // A disabled command is ignored, whoever sent it.
  if (!IsCommandEnabled(cmd)) {
    // TRUE means handled, so the ignored command gets no default handling either.
    return TRUE;
  }
  return OnCmdMsg(cmd, CN_COMMAND, nullptr);
}

BOOL CWnd::OnNotify(WPARAM, LPARAM lParam, LRESULT* result) {
  NMHDR* header = reinterpret_cast<NMHDR*>(lParam);
  if (!header) return FALSE;
  return RunNotify(header->code, static_cast<UINT>(header->idFrom), header, result) ? TRUE : FALSE;
}

// Searches direct children only; of two with the same identifier, the one earlier in the list is
// returned.
CWnd* CWnd::GetDlgItem(UINT childId) const {
  for (CWnd* c : children) {
    if (c->id == childId) return c;
  }
  return nullptr;
}

CWnd* CWnd::GetTopLevelParent() const {
  const CWnd* w = this;
  while (w->parent) w = w->parent;
  return const_cast<CWnd*>(w);
}

// With a window, the text goes through WM_SETTEXT so that OnTextSet runs. Before creation it is
// merely stored, and CreateEx then overwrites it with its windowName.
void CWnd::SetWindowText(const char* value) {
  if (m_hWnd) {
    SendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(value ? value : ""));
  } else {
    text = value ? value : "";
  }
}

void CWnd::MoveWindow(int x, int y, int width, int height, BOOL repaint) {
  const bool resized = width != rect.Width() || height != rect.Height();
  // Stored before WM_SIZE is sent, so a handler that calls GetClientRect gets the new size. A pure
  // move sends no WM_SIZE.
  rect = CRect(x, y, x + width, y + height);
  if (resized && m_hWnd) {
    SendMessage(WM_SIZE, 0, MAKELPARAM(width, height));
  }
  if (repaint) Invalidate();
}

void CWnd::ScreenToClient(RECT* r) const {
  POINT a{r->left, r->top};
  POINT b{r->right, r->bottom};
  ScreenToClient(&a);
  ScreenToClient(&b);
  *r = RECT{a.x, a.y, b.x, b.y};
}

// Adds up the rectangle origins along the parent chain. A child at (10, 20) in a top-level window
// at (100, 50) maps its point (1, 2) to (111, 72).
void CWnd::ClientToScreen(POINT* p) const {
  for (const CWnd* w = this; w; w = w->parent) {
    p->x += w->rect.left;
    p->y += w->rect.top;
  }
}

void CWnd::ScreenToClient(POINT* p) const {
  for (const CWnd* w = this; w; w = w->parent) {
    p->x -= w->rect.left;
    p->y -= w->rect.top;
  }
}

BOOL CWnd::ShowWindow(int command) {
  const bool was = visible;
  visible = command != SW_HIDE;
  if (m_hWnd && was != visible) {
    SendMessage(WM_SHOWWINDOW, visible ? 1 : 0, 0);
  }
  if (visible) Invalidate();
  return was ? TRUE : FALSE;
}

BOOL CWnd::IsWindowVisible() const {
  for (const CWnd* w = this; w; w = w->parent) {
    if (!w->visible) return FALSE;
  }
  return m_hWnd ? TRUE : FALSE;
}

// Returns TRUE if the window was disabled before, not whether the call succeeded. WM_ENABLE has no
// On... handler, so only a mapped one sees it.
BOOL CWnd::EnableWindow(BOOL enable) {
  const bool was = enabled;
  enabled = enable != 0;
  if (m_hWnd && was != enabled) SendMessage(WM_ENABLE, enabled ? 1 : 0, 0);
  return was ? FALSE : TRUE;
}

void CWnd::Invalidate(BOOL) {
  invalid = true;
  for (CWnd* c : children) c->Invalidate();
}

void CWnd::UpdateWindow() {
  if (m_hWnd && invalid && IsWindowVisible()) {
    // Cleared before painting, so an Invalidate made by a paint handler that skips the default
    // handling leaves the window due for another paint.
    invalid = false;
    SendMessage(WM_PAINT);
  }
}

void CWnd::RedrawWindow() {
  Invalidate();
  UpdateWindow();
}

CWnd* CWnd::SetFocus() {
  if (!module || !m_hWnd) return nullptr;
  CWnd* old = module->FromHandle(module->focus);
  if (old == this) return old;
  // Set before either message goes out, so both focus handlers already see the new owner through
  // GetFocus.
  module->focus = m_hWnd;
  if (old) old->SendMessage(WM_KILLFOCUS, reinterpret_cast<WPARAM>(m_hWnd), 0);
  SendMessage(WM_SETFOCUS, reinterpret_cast<WPARAM>(old ? old->m_hWnd : nullptr), 0);
  return old;
}

CWnd* CWnd::GetFocus() {
  zuEdKitModule* m = zuEdKitModule::Current();
  return m ? m->FromHandle(m->focus) : nullptr;
}

CWnd* CWnd::SetCapture() {
  if (!module) return nullptr;
  CWnd* old = module->FromHandle(module->capture);
  module->capture = m_hWnd;
  return old;
}

// Drops the capture of the current module, whichever of its windows holds it.
BOOL CWnd::ReleaseCapture() {
  zuEdKitModule* m = zuEdKitModule::Current();
  if (!m) return FALSE;
  m->capture = nullptr;
  return TRUE;
}

CWnd* CWnd::GetCapture() {
  zuEdKitModule* m = zuEdKitModule::Current();
  return m ? m->FromHandle(m->capture) : nullptr;
}

UINT_PTR CWnd::SetTimer(UINT_PTR timerId, UINT elapse, void*) {
  if (!module || !m_hWnd) return 0;
  module->SetTimer(m_hWnd, timerId, static_cast<int>(elapse));
  return timerId;
}

BOOL CWnd::KillTimer(UINT_PTR timerId) {
  return module && m_hWnd && module->KillTimer(m_hWnd, timerId) ? TRUE : FALSE;
}

void CWnd::SetIcon(HICON icon, BOOL big) { (big ? bigIcon : smallIcon) = icon; }

BOOL CWnd::SetMenu(CMenu* newMenu) {
  menu = newMenu;
  return TRUE;
}

int CWnd::SetScrollPos(int bar, int pos, BOOL redraw) {
  scroll_t& s = bar == SB_VERT ? vScroll : hScroll;
  const int old = s.pos;
  // Clamped to the range, which starts as 0..0, so set the range first or the position becomes 0.
  // With 0..100, a request for 150 stores 100.
  s.pos = std::max(s.minPos, std::min(pos, s.maxPos));
  if (redraw) Invalidate();
  return old;
}

void CWnd::SetScrollRange(int bar, int minPos, int maxPos, BOOL redraw) {
  scroll_t& s = bar == SB_VERT ? vScroll : hScroll;
  s.minPos = minPos;
  s.maxPos = maxPos;
  s.pos = std::max(minPos, std::min(s.pos, maxPos));
  if (redraw) Invalidate();
}

void CWnd::GetScrollRange(int bar, int* minPos, int* maxPos) const {
  const scroll_t& s = bar == SB_VERT ? vScroll : hScroll;
  if (minPos) *minPos = s.minPos;
  if (maxPos) *maxPos = s.maxPos;
}

void CWnd::ShowScrollBar(int bar, BOOL show) { (bar == SB_VERT ? vScroll : hScroll).shown = show != 0; }

// Made on first use and then shared by all callers until DestroyWindow frees it, which is why
// ReleaseDC has nothing to do.
CDC* CWnd::GetDC() {
  if (!keptDC && module && m_hWnd) {
    keptDC = new CDC;
    keptDC->window = this;
    keptDC->m_hDC = module->MakeDC(this);
  }
  return keptDC;
}

int CWnd::ReleaseDC(CDC*) { return 1; }

// Default() works from the stored message, not from these parameters: an override that passes
// changed values to its base does not alter what the default handling sees. The result here is 0,
// so creation goes on.
int CWnd::OnCreate(CREATESTRUCT*) { return static_cast<int>(Default()); }
void CWnd::OnDestroy() { Default(); }
// The default destroys the window; an override that does not call it keeps the window open.
void CWnd::OnClose() { Default(); }
void CWnd::OnSize(UINT, int, int) { Default(); }
void CWnd::OnSizing(UINT, RECT*) { Default(); }
void CWnd::OnMoving(UINT, RECT*) { Default(); }
void CWnd::OnEnterSizeMove() { Default(); }
void CWnd::OnPaint() { Default(); }
BOOL CWnd::OnEraseBkgnd(CDC*) { return static_cast<BOOL>(Default()); }
void CWnd::OnTimer(UINT_PTR) { Default(); }
void CWnd::OnLButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnLButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnRButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnRButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnMButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnMButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnMouseMove(UINT, CPoint) { Default(); }
BOOL CWnd::OnMouseWheel(UINT, short, CPoint) { return static_cast<BOOL>(Default()); }
void CWnd::OnVScroll(UINT, UINT, CWnd*) { Default(); }
void CWnd::OnHScroll(UINT, UINT, CWnd*) { Default(); }
void CWnd::OnKeyDown(UINT, UINT, UINT) { Default(); }
void CWnd::OnChar(UINT, UINT, UINT) { Default(); }
void CWnd::OnSetFocus(CWnd*) { Default(); }
void CWnd::OnKillFocus(CWnd*) { Default(); }
void CWnd::OnActivate(UINT, CWnd*, BOOL) { Default(); }
void CWnd::OnShowWindow(BOOL, UINT) { Default(); }
