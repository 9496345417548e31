// The retained window tree of the window-library stand-in: command targets with their command,
// update and notification tables, and CWnd, whose state (identifier, class, text, rectangle, flags,
// items, selection, range and position, children in z-order) is what the host dumps and tests read.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tools/edkit/Messages.h"

class CWnd;
class CMenu;
class zuEdKitModule;

// A text of the window library: bytes, kept as they are (Windows-1252 text stays Windows-1252).
class EDKIT_API CString {
public:
  CString() = default;
  CString(const char* text) : s(text ? text : "") {}
  CString(const std::string& text) : s(text) {}
  operator const char*() const { return s.c_str(); }
  const char* GetString() const { return s.c_str(); }
  int GetLength() const { return static_cast<int>(s.size()); }
  bool IsEmpty() const { return s.empty(); }
  const std::string& Str() const { return s; }
  bool operator==(const char* o) const { return s == (o ? o : ""); }

private:
  std::string s;
};

// What an update handler sets for one command of a menu, a tool bar or an accelerator.
class EDKIT_API CCmdUI {
public:
  virtual ~CCmdUI() = default;
  virtual void Enable(BOOL on = TRUE) {
    enabled = on != 0;
    enableChanged = true;
  }
  virtual void SetCheck(int check = 1) { checked = check; }
  virtual void SetText(const char* text) {
    this->text = text ? text : "";
    textChanged = true;
  }
  // Runs the update handler of the target's table for m_nID; false when none handled it.
  BOOL DoUpdate(class CCmdTarget* target);

  UINT m_nID = 0;
  bool enabled = true;
  bool enableChanged = false;
  int checked = 0;
  std::string text;
  bool textChanged = false;
};

// Command routing codes of OnCmdMsg.
enum : int { CN_COMMAND = 0, CN_UPDATE_COMMAND_UI = -1 };

class EDKIT_API CCmdTarget {
public:
  typedef std::function<void(UINT id)> commandHandler_t;
  typedef std::function<void(CCmdUI* ui)> updateHandler_t;
  typedef std::function<void(NMHDR* header, LRESULT* result)> notifyHandler_t;
  typedef std::function<LRESULT(WPARAM, LPARAM)> messageHandler_t;

  virtual ~CCmdTarget();

  // The tables, filled by a class's constructor; a later entry for the same range is looked up
  // first, so a derived class's entry wins over its base's.
  void MapCommand(UINT first, UINT last, commandHandler_t handler);
  void MapCommand(UINT id, std::function<void()> handler);
  void MapUpdate(UINT first, UINT last, updateHandler_t handler);
  // A control's notification: WM_NOTIFY codes and the WM_COMMAND codes of the older controls
  // (EN_CHANGE, CBN_SELCHANGE, LBN_SELCHANGE, BN_CLICKED) from controls first .. last.
  void MapNotify(int code, UINT first, UINT last, notifyHandler_t handler);
  void MapNotify(int code, UINT id, std::function<void()> handler);
  void MapMessage(UINT message, messageHandler_t handler);

  // Runs the command (CN_COMMAND) or its update handler (CN_UPDATE_COMMAND_UI, extra = CCmdUI*);
  // true when a handler of this target ran. Windows route further (CWnd::OnCmdMsg).
  virtual BOOL OnCmdMsg(UINT id, int code, void* extra);
  bool HasCommand(UINT id) const;

protected:
  bool RunNotify(int code, UINT id, NMHDR* header, LRESULT* result);
  bool RunMessage(UINT message, WPARAM w, LPARAM l, LRESULT& result);

private:
  struct command_t {
    UINT first, last;
    commandHandler_t handler;
  };
  struct update_t {
    UINT first, last;
    updateHandler_t handler;
  };
  struct notify_t {
    int code;
    UINT first, last;
    notifyHandler_t handler;
  };
  std::vector<command_t> commands;
  std::vector<update_t> updates;
  std::vector<notify_t> notifies;
  std::map<UINT, messageHandler_t> messages;
};

class EDKIT_API CDC {
public:
  CDC() = default;
  virtual ~CDC() = default;
  HDC GetSafeHdc() const { return m_hDC; }
  HDC m_hDC = nullptr;
  CWnd* window = nullptr;
};

// A window's own device context, kept for its lifetime; its handle is what the GL windows give the
// host's window services.
class EDKIT_API CClientDC : public CDC {
public:
  explicit CClientDC(CWnd* wnd);
};

class EDKIT_API CPaintDC : public CDC {
public:
  explicit CPaintDC(CWnd* wnd);
};

class EDKIT_API CWnd : public CCmdTarget {
public:
  CWnd();
  ~CWnd() override;
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;

  // Creates the window in the current module's tree and sends WM_CREATE; false (no window) when the
  // handler returns -1.
  virtual BOOL CreateEx(DWORD exStyle, const char* className, const char* windowName, DWORD style, const RECT& rect,
                        CWnd* parent, UINT id);
  virtual BOOL Create(const char* className, const char* windowName, DWORD style, const RECT& rect, CWnd* parent,
                      UINT id);
  // Sends WM_DESTROY to the window and its children, takes it out of the tree, then PostNcDestroy.
  virtual BOOL DestroyWindow();
  virtual void PostNcDestroy() {}
  static CWnd* FromHandle(HWND hwnd);
  // Takes the place of the parent's control of that identifier (a resource control the plug-in has
  // a class of its own for): the control's window goes, this object becomes the window with its
  // class, text, rectangle, style, state and place among the siblings. False without such a control
  // or when this object has a window already.
  BOOL SubclassDlgItem(UINT controlId, CWnd* parentWnd);
  HWND GetSafeHwnd() const { return m_hWnd; }
  operator HWND() const { return m_hWnd; }

  // Messages
  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  virtual BOOL PreTranslateMessage(MSG* msg);
  // The default handling of the message being handled (or of any message).
  LRESULT Default();
  virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  // Window, then its parent chain, then the application.
  BOOL OnCmdMsg(UINT id, int code, void* extra) override;
  // Asks the update handlers; a command they disable is not run.
  bool IsCommandEnabled(UINT id);

  // Tree and geometry
  UINT GetDlgCtrlID() const { return id; }
  void SetDlgCtrlID(UINT value) { id = value; }
  CWnd* GetDlgItem(UINT childId) const;
  CWnd* GetParent() const { return parent; }
  CWnd* GetTopLevelParent() const;
  const std::vector<CWnd*>& GetChildren() const { return children; }
  const std::string& GetClassName() const { return className; }
  void SetWindowText(const char* text);
  void GetWindowText(CString& out) const { out = text; }
  CString GetWindowText() const { return text; }
  const std::string& Text() const { return text; }
  // In the parent's client coordinates (a top-level window: the screen's).
  void GetWindowRect(RECT* out) const { *out = rect; }
  void GetClientRect(RECT* out) const { *out = RECT{0, 0, rect.right - rect.left, rect.bottom - rect.top}; }
  void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE);
  void MoveWindow(const RECT& r, BOOL repaint = TRUE) { MoveWindow(r.left, r.top, r.right - r.left, r.bottom - r.top, repaint); }
  void ScreenToClient(RECT* r) const;
  void ClientToScreen(POINT* p) const;
  void ScreenToClient(POINT* p) const;
  BOOL ShowWindow(int command);
  BOOL IsWindowVisible() const;
  bool IsShown() const { return visible; }
  BOOL EnableWindow(BOOL enable = TRUE);
  BOOL IsWindowEnabled() const { return enabled; }
  void Invalidate(BOOL erase = TRUE);
  bool IsInvalid() const { return invalid; }
  // Paints at once when the window needs it.
  void UpdateWindow();
  void RedrawWindow();
  CWnd* SetFocus();
  static CWnd* GetFocus();
  CWnd* SetCapture();
  static BOOL ReleaseCapture();
  static CWnd* GetCapture();
  // Timers run on the host's clock; WM_TIMER comes when the queue is empty and a timer is due.
  UINT_PTR SetTimer(UINT_PTR timerId, UINT elapse, void* unused = nullptr);
  BOOL KillTimer(UINT_PTR timerId);
  void SetIcon(HICON icon, BOOL big);
  BOOL SetMenu(CMenu* menu);
  CMenu* GetMenu() const { return menu; }
  int SetScrollPos(int bar, int pos, BOOL redraw = TRUE);
  int GetScrollPos(int bar) const { return bar == SB_VERT ? vScroll.pos : hScroll.pos; }
  void SetScrollRange(int bar, int minPos, int maxPos, BOOL redraw = TRUE);
  void GetScrollRange(int bar, int* minPos, int* maxPos) const;
  void ShowScrollBar(int bar, BOOL show = TRUE);
  CDC* GetDC();
  int ReleaseDC(CDC* dc);
  DWORD GetStyle() const { return style; }
  DWORD GetExStyle() const { return exStyle; }
  void ModifyStyle(DWORD remove, DWORD add) { style = (style & ~remove) | add; }
  zuEdKitModule* GetModule() const { return module; }

  // Widget state the controls keep and the dump shows.
  int checked = 0;
  std::vector<std::string> items;
  int selection = -1;
  int rangeMin = 0;
  int rangeMax = 0;
  int position = 0;
  // Handles the module hands out: one per window, and per kept device context.
  HWND m_hWnd = nullptr;

protected:
  // Handlers of the standard messages; each default passes the message to Default().
  virtual int OnCreate(CREATESTRUCT* cs);
  virtual void OnDestroy();
  virtual void OnClose();
  virtual void OnSize(UINT type, int cx, int cy);
  virtual void OnSizing(UINT side, RECT* rect);
  virtual void OnMoving(UINT side, RECT* rect);
  virtual void OnEnterSizeMove();
  virtual void OnPaint();
  virtual BOOL OnEraseBkgnd(CDC* dc);
  virtual void OnTimer(UINT_PTR timerId);
  virtual void OnLButtonDown(UINT flags, CPoint point);
  virtual void OnLButtonUp(UINT flags, CPoint point);
  virtual void OnLButtonDblClk(UINT flags, CPoint point);
  virtual void OnRButtonDown(UINT flags, CPoint point);
  virtual void OnRButtonUp(UINT flags, CPoint point);
  virtual void OnMButtonDown(UINT flags, CPoint point);
  virtual void OnMButtonUp(UINT flags, CPoint point);
  virtual void OnMouseMove(UINT flags, CPoint point);
  virtual BOOL OnMouseWheel(UINT flags, short delta, CPoint point);
  virtual void OnVScroll(UINT code, UINT pos, CWnd* bar);
  virtual void OnHScroll(UINT code, UINT pos, CWnd* bar);
  virtual void OnKeyDown(UINT key, UINT repeat, UINT flags);
  virtual void OnChar(UINT key, UINT repeat, UINT flags);
  virtual void OnSetFocus(CWnd* old);
  virtual void OnKillFocus(CWnd* next);
  virtual void OnActivate(UINT state, CWnd* other, BOOL minimized);
  virtual void OnShowWindow(BOOL show, UINT status);
  // WM_COMMAND: a control's notification goes to the control's parent table, a command through
  // OnCmdMsg; true when handled.
  virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
  virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result);
  // The state a control keeps when the test or the plug-in sets its text (edit boxes send EN_CHANGE).
  virtual void OnTextSet() {}

  LRESULT OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);

  std::string className = "Window";
  std::string text;
  CRect rect;
  UINT id = 0;
  DWORD style = 0;
  DWORD exStyle = 0;
  bool enabled = true;
  bool visible = false;
  bool invalid = false;
  CWnd* parent = nullptr;
  std::vector<CWnd*> children;
  CMenu* menu = nullptr;
  zuEdKitModule* module = nullptr;
  struct scroll_t {
    int minPos = 0, maxPos = 0, pos = 0;
    bool shown = false;
  } vScroll, hScroll;
  HICON bigIcon = nullptr;
  HICON smallIcon = nullptr;
  CDC* keptDC = nullptr;

private:
  friend class zuEdKitModule;
  // The message being handled, for Default().
  struct current_t {
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
  } current;
  bool destroying = false;
};
