// A plug-in's windows, queue, timers, script and record.
#include "tools/edkit/Module.h"

#include <algorithm>

#include "corelib/host/Sys.h"
#include "tools/edkit/Wnd.h"

namespace {

// Keeps a window system's state per module and lets free functions such as PeekMessage and
// MessageBox act on the current module, which zuEdKitModuleGuard sets for a scope. Register gives
// a window its handle, and messages carry that handle, not a pointer. Post queues a message, Peek
// hands it out, and DispatchMessage finds the window again and calls its WindowProc. Message boxes
// do not wait for a user: they take the next scripted answer and record it. Without a current
// module the free functions change nothing and return FALSE, 0, null or the fallback answer.
zuEdKitModule* current = nullptr;

std::vector<zuEdKitModule*>& Modules() {
  // Created on first use, so a module that is itself a static object can register whatever the
  // order of initialization.
  static std::vector<zuEdKitModule*> modules;
  return modules;
}

const char* IconName(UINT type) {
  // The icon is in the second nibble and the buttons in the first: type 0x24 gives 0x20,
  // "question", here and 0x04, "yesno", in ButtonsName.
  switch (type & 0xF0) {
    case MB_ICONERROR: return "error";
    case MB_ICONQUESTION: return "question";
    case MB_ICONWARNING: return "warning";
    case MB_ICONINFORMATION: return "information";
    default: return "none";
  }
}

const char* ButtonsName(UINT type) {
  switch (type & 0x0F) {
    case MB_OKCANCEL: return "okcancel";
    case MB_YESNOCANCEL: return "yesnocancel";
    case MB_YESNO: return "yesno";
    default: return "ok";
  }
}

}  // namespace

zuEdKitModule::zuEdKitModule(const char* moduleName) : name(moduleName ? moduleName : "") {
  Modules().push_back(this);
}

zuEdKitModule::~zuEdKitModule() {
  // Windows still alive lose their handles; their objects belong to the plug-in.
  for (CWnd* w : windows) {
    // The window objects outlive the module, so both links are cleared; otherwise they would point
    // at a destroyed module.
    w->m_hWnd = nullptr;
    w->module = nullptr;
  }
  auto& all = Modules();
  all.erase(std::remove(all.begin(), all.end(), this), all.end());
  // Keeps the free functions from reaching a module that is gone.
  if (current == this) {
    current = nullptr;
  }
}

zuEdKitModule* zuEdKitModule::Current() { return current; }

zuEdKitModule* zuEdKitModule::Find(const char* moduleName) {
  for (zuEdKitModule* m : Modules()) {
    // The first module made with that name wins; a null name finds nothing.
    if (moduleName && m->name == moduleName) return m;
  }
  return nullptr;
}

const std::vector<zuEdKitModule*>& zuEdKitModule::All() { return Modules(); }

int zuEdKitModule::Now() const { return sys ? sys->Milliseconds() : 0; }

void zuEdKitModule::Post(const MSG& msg) {
  MSG m = msg;
  // Time and cursor are stamped when the message is posted, not when it is read, and replace
  // whatever the caller put there.
  m.time = static_cast<DWORD>(Now());
  m.pt = cursor;
  queue.push_back(m);
}

bool zuEdKitModule::Peek(MSG* out, bool remove) {
  // Posted messages come first, then timers, then paints, so a timer or paint is seen only when
  // the queue is empty.
  if (queue.empty()) {
    // A due timer comes before a paint, and only one at a time, as late as it may be.
    const int now = Now();
    for (timer_t& t : timers) {
      // The earliest entry in the list that is due wins, not the one overdue the longest.
      if (now - t.due >= 0) {
        MSG m{t.hwnd, WM_TIMER, t.id, 0, static_cast<DWORD>(now), cursor};
        if (remove) {
          // Counted from now, so missed ticks are not made up: a 100 ms timer due at 100 and read
          // at 350 fires once and is next due at 450. Without remove it stays due.
          t.due = now + t.elapse;
        }
        *out = m;
        return true;
      }
    }
    for (CWnd* w : windows) {
      // A window inside a hidden one is not painted; it is once shown.
      if (w->m_hWnd && w->invalid && w->IsWindowVisible()) {
        MSG m{w->m_hWnd, WM_PAINT, 0, 0, static_cast<DWORD>(now), cursor};
        // Only looking leaves the window invalid, so the same paint is found again next time.
        if (remove) {
          // The paint handler validates; a window that does not is still painted once.
          w->invalid = false;
        }
        *out = m;
        return true;
      }
    }
    return false;
  }
  *out = queue.front();
  if (remove) {
    queue.pop_front();
  }
  return true;
}

void zuEdKitModule::PostQuit(int exitCode) {
  MSG m{nullptr, WM_QUIT, static_cast<WPARAM>(exitCode), 0, 0, cursor};
  // WM_QUIT waits its turn behind the messages already queued. It has no window, so Forget does
  // not drop it.
  Post(m);
}

void zuEdKitModule::Forget(CWnd* wnd) {
  const HWND h = wnd->m_hWnd;
  // Messages for the window are dropped with it, so none is delivered after its end. Those without
  // a window stay, as the test on h ensures.
  queue.erase(std::remove_if(queue.begin(), queue.end(), [h](const MSG& m) { return h && m.hwnd == h; }),
              queue.end());
  timers.erase(std::remove_if(timers.begin(), timers.end(), [h](const timer_t& t) { return t.hwnd == h; }),
               timers.end());
  if (focus == h) focus = nullptr;
  if (capture == h) capture = nullptr;
}

HWND zuEdKitModule::Register(CWnd* wnd) {
  const HWND h = reinterpret_cast<HWND>(nextHandle);
  // Numbers are not handed out again, so an old handle finds no window instead of a newer one.
  nextHandle += 0x10;
  windows.push_back(wnd);
  handles[h] = wnd;
  return h;
}

void zuEdKitModule::Unregister(CWnd* wnd) {
  // The window must still have its handle here: Forget and the erase from handles both look it up
  // by that value.
  Forget(wnd);
  windows.erase(std::remove(windows.begin(), windows.end(), wnd), windows.end());
  handles.erase(wnd->m_hWnd);
  for (auto it = dcs.begin(); it != dcs.end();) {
    // The device contexts still open on the window go too, so FromDC cannot return a window that
    // has left.
    it = it->second == wnd ? dcs.erase(it) : std::next(it);
  }
}

CWnd* zuEdKitModule::FromHandle(HWND hwnd) const {
  auto it = handles.find(hwnd);
  return it == handles.end() ? nullptr : it->second;
}

CWnd* zuEdKitModule::FromDC(HDC dc) const {
  auto it = dcs.find(dc);
  return it == dcs.end() ? nullptr : it->second;
}

HDC zuEdKitModule::MakeDC(CWnd* wnd) {
  // The offset of 8 keeps device contexts and windows apart although they share a counter: from
  // 0x100, a context gets 0x108 and the next window 0x110.
  const HDC dc = reinterpret_cast<HDC>(nextHandle + 8);
  nextHandle += 0x10;
  dcs[dc] = wnd;
  return dc;
}

void zuEdKitModule::FreeDC(HDC dc) { dcs.erase(dc); }

std::vector<CWnd*> zuEdKitModule::TopLevel() const {
  std::vector<CWnd*> top;
  for (CWnd* w : windows) {
    if (!w->GetParent()) top.push_back(w);
  }
  return top;
}

void zuEdKitModule::SetTimer(HWND hwnd, UINT_PTR id, int elapse) {
  // A window has one timer per id; setting it again replaces the old one and starts the interval
  // afresh.
  KillTimer(hwnd, id);
  timers.push_back({hwnd, id, elapse, Now() + elapse});
}

bool zuEdKitModule::KillTimer(HWND hwnd, UINT_PTR id) {
  const size_t before = timers.size();
  timers.erase(std::remove_if(timers.begin(), timers.end(),
                              [&](const timer_t& t) { return t.hwnd == hwnd && t.id == id; }),
               timers.end());
  return timers.size() != before;
}

zuEdKitModule::answer_t zuEdKitModule::TakeAnswer(int fallback) {
  if (answers.empty()) {
    // A script that has run out is no error: the caller gets its own fallback with an empty text.
    return {fallback, ""};
  }
  answer_t a = answers.front();
  answers.pop_front();
  return a;
}

zuEdKitModuleGuard::zuEdKitModuleGuard(zuEdKitModule* module) : previous(current) {
  // A null module leaves the current one in place. Guards can be nested, as each puts back what it
  // found.
  if (module) current = module;
}

zuEdKitModuleGuard::~zuEdKitModuleGuard() { current = previous; }

BOOL PeekMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeMsg) {
  zuEdKitModule* m = zuEdKitModule::Current();
  // The plug-ins peek the whole queue; a filter is not supported and gives nothing.
  if (!m || !msg || hwnd || filterMin || filterMax) {
    return FALSE;
  }
  return m->Peek(msg, (removeMsg & PM_REMOVE) != 0) ? TRUE : FALSE;
}

BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  zuEdKitModule* m = zuEdKitModule::Current();
  // A null handle is accepted and queued as a message for no window; DispatchMessage later returns
  // 0 for it. A handle the module does not know is refused.
  if (!m || (hwnd && !m->FromHandle(hwnd))) {
    return FALSE;
  }
  m->Post(MSG{hwnd, message, wParam, lParam, 0, {0, 0}});
  return TRUE;
}

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  zuEdKitModule* m = zuEdKitModule::Current();
  CWnd* w = m ? m->FromHandle(hwnd) : nullptr;
  // Runs at once, ahead of everything in the queue.
  return w ? w->SendMessage(message, wParam, lParam) : 0;
}

void PostQuitMessage(int exitCode) {
  if (zuEdKitModule* m = zuEdKitModule::Current()) m->PostQuit(exitCode);
}

LRESULT DispatchMessage(const MSG* msg) {
  zuEdKitModule* m = zuEdKitModule::Current();
  CWnd* w = m && msg ? m->FromHandle(msg->hwnd) : nullptr;
  if (!w) {
    return 0;
  }
  return w->WindowProc(msg->message, msg->wParam, msg->lParam);
}

BOOL IsWindow(HWND hwnd) {
  zuEdKitModule* m = zuEdKitModule::Current();
  return m && m->FromHandle(hwnd) ? TRUE : FALSE;
}

int ShowCursor(BOOL show) {
  zuEdKitModule* m = zuEdKitModule::Current();
  if (!m) return 0;
  // A counter, not a switch: two hides need two shows, and the value can go below zero.
  m->cursorShown += show ? 1 : -1;
  return m->cursorShown;
}

void BeginWaitCursor() {
  if (zuEdKitModule* m = zuEdKitModule::Current()) m->waitCursor++;
}

void EndWaitCursor() {
  // Stops at 0, so an extra end does not cancel a later begin.
  if (zuEdKitModule* m = zuEdKitModule::Current()) m->waitCursor = m->waitCursor > 0 ? m->waitCursor - 1 : 0;
}

BOOL SetCursorPos(int x, int y) {
  zuEdKitModule* m = zuEdKitModule::Current();
  if (!m) return FALSE;
  m->cursor = POINT{x, y};
  return TRUE;
}

BOOL GetCursorPos(POINT* out) {
  zuEdKitModule* m = zuEdKitModule::Current();
  if (!m || !out) return FALSE;
  *out = m->cursor;
  return TRUE;
}

HWND GetFocus() {
  zuEdKitModule* m = zuEdKitModule::Current();
  return m ? m->focus : nullptr;
}

int MessageBox(HWND owner, const char* text, const char* caption, UINT type) {
  zuEdKitModule* m = zuEdKitModule::Current();
  // The answer used when the script has none: OK for a box with only that button, cancel for the
  // other button sets.
  const int fallback = (type & 0x0F) == MB_OK ? IDOK : IDCANCEL;
  if (!m) {
    return fallback;
  }
  m->lastMessageBoxOwner = owner;
  const int answer = m->TakeAnswer(fallback).button;
  // Written after the answer is taken, so the line can end with it: "MessageBox | Save? | Edit |
  // question | yesno | 6" for a scripted IDYES.
  m->Record(std::string("MessageBox | ") + (text ? text : "") + " | " + (caption ? caption : "") + " | " +
            IconName(type) + " | " + ButtonsName(type) + " | " + std::to_string(answer));
  return answer;
}

int AfxMessageBox(const char* text, UINT type) { return MessageBox(nullptr, text, "", type); }
