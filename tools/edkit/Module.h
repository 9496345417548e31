// One plug-in's share of the window-library stand-in (its "module state"): its windows, its message
// queue and timers, the script its modal dialogs answer from and the record of what they showed.
// Every window operation runs with the plug-in's module current (AFX_MANAGE_STATE).
#pragma once

#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tools/common/Color.h"
#include "tools/edkit/Messages.h"

// One control of a dialog resource; rectangles in dialog units.
struct dialogItem_t {
  UINT id;
  std::string className;  // "Static", "Edit", "Button", "GroupBox", "ListView", "ListBox", "ComboBox", ...
  std::string text;
  RECT rect;
};

struct dialogTemplate_t {
  std::string title;
  int width = 0;  // dialog units
  int height = 0;
  std::vector<dialogItem_t> items;
};

class CWinApp;
class CWnd;
class kySys;
class zuWindowedGameTool;

class EDKIT_API zuEdKitModule {
public:
  explicit zuEdKitModule(const char* name);
  ~zuEdKitModule();
  zuEdKitModule(const zuEdKitModule&) = delete;
  zuEdKitModule& operator=(const zuEdKitModule&) = delete;

  // The module whose windows the current operation touches; null outside every tool operation.
  static zuEdKitModule* Current();
  static zuEdKitModule* Find(const char* name);
  static const std::vector<zuEdKitModule*>& All();

  const std::string& Name() const { return name; }
  // Milliseconds of the host's clock (the system interface the tool was given), 0 without one.
  int Now() const;

  // The queue. Peek takes timer and paint messages only when nothing else waits, as a window
  // system does; it never waits.
  void Post(const MSG& msg);
  bool Peek(MSG* out, bool remove);
  void PostQuit(int exitCode);
  bool HasQueued() const { return !queue.empty(); }
  // Drops what is queued for a window that goes.
  void Forget(CWnd* wnd);

  // Live windows.
  HWND Register(CWnd* wnd);
  void Unregister(CWnd* wnd);
  CWnd* FromHandle(HWND hwnd) const;
  CWnd* FromDC(HDC dc) const;
  HDC MakeDC(CWnd* wnd);
  void FreeDC(HDC dc);
  const std::vector<CWnd*>& Windows() const { return windows; }
  // Top-level windows in creation order.
  std::vector<CWnd*> TopLevel() const;

  struct timer_t {
    HWND hwnd;
    UINT_PTR id;
    int elapse;
    int due;
  };
  void SetTimer(HWND hwnd, UINT_PTR id, int elapse);
  bool KillTimer(HWND hwnd, UINT_PTR id);
  const std::vector<timer_t>& Timers() const { return timers; }

  // The script: answers of modal dialogs in order (a button and, for name and file dialogs, a
  // text), colours for the colour picker, keys held down, and whether tasks are cancelled.
  struct answer_t {
    int button;
    std::string text;
  };
  void Answer(int button, const char* text = "") { answers.push_back({button, text ? text : ""}); }
  // The next answer; without one, Cancel (OK for a box that has nothing else).
  answer_t TakeAnswer(int fallback);
  std::deque<zuColor4> colors;
  std::set<int> keysDown;
  bool cancelTasks = false;

  // What the dialogs, tasks, layouts, docking and utilities were asked, one line a call, fields
  // separated by " | ".
  void Record(const std::string& line) { record.push_back(line); }
  std::vector<std::string> record;
  // The owner the last message box was given (null for none).
  HWND lastMessageBoxOwner = nullptr;
  // Every text PrintString drew.
  std::vector<std::string> printed;

  // Resources of the plug-in: menus, tool bars, accelerators and strings by identifier.
  struct menuItem_t {
    UINT id;  // 0: separator; a submenu has items
    std::string text;
    std::vector<menuItem_t> items;
  };
  struct accel_t {
    int key;
    bool ctrl, shift, alt;
    UINT command;
  };
  std::map<UINT, std::vector<menuItem_t>> menus;
  std::map<UINT, std::vector<UINT>> toolbars;  // button commands, 0 for a separator
  std::map<UINT, std::vector<accel_t>> accelerators;
  std::map<UINT, std::string> strings;
  std::map<UINT, dialogTemplate_t> dialogs;

  CWinApp* app = nullptr;
  zuWindowedGameTool* tool = nullptr;
  kySys* sys = nullptr;
  CWnd* colorPicker = nullptr;
  HWND focus = nullptr;
  HWND capture = nullptr;
  int cursorShown = 0;  // below 0: hidden
  int waitCursor = 0;
  POINT cursor{0, 0};

private:
  std::string name;
  std::deque<MSG> queue;
  std::vector<timer_t> timers;
  std::vector<CWnd*> windows;
  std::map<HWND, CWnd*> handles;
  std::map<HDC, CWnd*> dcs;
  std::deque<answer_t> answers;
  uintptr_t nextHandle = 0x1000;
};

// Makes a module current for a scope and restores the previous one after.
class EDKIT_API zuEdKitModuleGuard {
public:
  explicit zuEdKitModuleGuard(zuEdKitModule* module);
  ~zuEdKitModuleGuard();
  zuEdKitModuleGuard(const zuEdKitModuleGuard&) = delete;
  zuEdKitModuleGuard& operator=(const zuEdKitModuleGuard&) = delete;

private:
  zuEdKitModule* previous;
};

#define EDKIT_CONCAT2(a, b) a##b
#define EDKIT_CONCAT(a, b) EDKIT_CONCAT2(a, b)
#define AFX_MANAGE_STATE(module) zuEdKitModuleGuard EDKIT_CONCAT(edkitState_, __LINE__)(module)

// The queue functions of the current module.
EDKIT_API BOOL PeekMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeMsg);
EDKIT_API BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
EDKIT_API LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
EDKIT_API void PostQuitMessage(int exitCode);
EDKIT_API LRESULT DispatchMessage(const MSG* msg);
EDKIT_API BOOL IsWindow(HWND hwnd);
EDKIT_API int ShowCursor(BOOL show);
EDKIT_API void BeginWaitCursor();
EDKIT_API void EndWaitCursor();
EDKIT_API BOOL SetCursorPos(int x, int y);
EDKIT_API BOOL GetCursorPos(POINT* out);
// The handle of the window with the keyboard focus: one of the module's, or a host window the
// script gave the focus to; null when none.
EDKIT_API HWND GetFocus();
enum : UINT { PM_NOREMOVE = 0, PM_REMOVE = 1 };

// A modal message box owned by a window (or none): answers from the script and records
// "MessageBox | text | caption | icon | buttons | answer".
EDKIT_API int MessageBox(HWND owner, const char* text, const char* caption, UINT type);
EDKIT_API int AfxMessageBox(const char* text, UINT type = MB_OK);
