// The test interface and the JSON form of the window tree.
#include "tools/edkit/EdKitTest.h"

#include <cstdio>

#include "tools/edkit/Dialog.h"
#include "tools/edkit/Frame.h"
#include "tools/edkit/Layout.h"
#include "tools/edkit/Module.h"
#include "tools/edkit/PropertyDialog.h"
#include "tools/edkit/ToolDialogs.h"
#include "tools/edkit/WindowedGameTool.h"

namespace {

// A JSON string of the bytes: quotes, backslashes and control bytes escaped, every other byte kept.
void Quote(std::string& out, const std::string& s) {
  out += '"';
  // Bytes are read as unsigned so that 0x80 to 0xFF do not come out negative where char is signed
  // and fall into the c < 0x20 branch. The byte 0xE9 is copied as it stands.
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char buffer[8];
      std::snprintf(buffer, sizeof(buffer), "\\u%04x", c);
      out += buffer;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
}

// Writes its comma first, so it may only follow an earlier member of the same object. The key is
// not escaped and has to be a plain name.
void Bool(std::string& out, const char* key, bool v) {
  out += ",\"";
  out += key;
  out += v ? "\":true" : "\":false";
}

// Leads with a comma as Bool does: the key "z" with 2 appends ,"z":2.
void Int(std::string& out, const char* key, long v) {
  out += ",\"";
  out += key;
  out += "\":" + std::to_string(v);
}

// Calls itself for a popup, so a submenu becomes an "items" array inside its own entry; an entry
// without a popup has no "items" key. An empty menu gives [].
void Menu(std::string& out, const CMenu& menu) {
  out += '[';
  bool first = true;
  for (const CMenu::item_t& i : menu.Items()) {
    if (!first) out += ',';
    first = false;
    out += "{\"id\":" + std::to_string(i.id) + ",\"text\":";
    Quote(out, i.text);
    Bool(out, "separator", i.separator);
    Bool(out, "enabled", i.enabled);
    Int(out, "checked", i.checked);
    if (i.popup) {
      out += ",\"items\":";
      Menu(out, *i.popup);
    }
    out += '}';
  }
  out += ']';
}

// Appends one window and its whole subtree, depth first. z is the window's index in the list it
// was reached through: its parent's children or the module's top-level windows.
void Window(std::string& out, CWnd* w, int z) {
  RECT r;
  w->GetWindowRect(&r);
  out += "{\"id\":" + std::to_string(w->GetDlgCtrlID()) + ",\"class\":";
  Quote(out, w->GetClassName());
  out += ",\"text\":";
  Quote(out, w->Text());
  out += ",\"rect\":[" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom) + "]";
  Bool(out, "enabled", w->IsWindowEnabled() != 0);
  Bool(out, "visible", w->IsShown());
  // From here to "position" the values come from fields that any CWnd has, so they are written for
  // every class, also where a control makes no use of them.
  Int(out, "checked", w->checked);
  out += ",\"items\":[";
  for (size_t i = 0; i < w->items.size(); i++) {
    if (i) out += ',';
    Quote(out, w->items[i]);
  }
  out += ']';
  Int(out, "selection", w->selection);
  out += ",\"range\":[" + std::to_string(w->rangeMin) + "," + std::to_string(w->rangeMax) + "]";
  Int(out, "position", w->position);
  Int(out, "z", z);
  if (w->GetMenu()) {
    out += ",\"menu\":";
    Menu(out, *w->GetMenu());
  }
  // The buttons keep the bar's order, with separators listed as id 0.
  if (CToolBar* bar = dynamic_cast<CToolBar*>(w)) {
    out += ",\"buttons\":[";
    bool first = true;
    for (const CToolBar::button_t& b : bar->Buttons()) {
      if (!first) out += ',';
      first = false;
      out += "{\"id\":" + std::to_string(b.id);
      Bool(out, "enabled", b.enabled);
      Int(out, "checked", b.checked);
      out += '}';
    }
    out += ']';
  }
  out += ",\"children\":[";
  for (size_t i = 0; i < w->GetChildren().size(); i++) {
    if (i) out += ',';
    Window(out, w->GetChildren()[i], static_cast<int>(i));
  }
  out += "]}";
}

// Tests the window itself before its children and stops at the first match. A criterion left out
// (negative id, null cls or text) passes, so with all three left out the result is w.
CWnd* Search(CWnd* w, int id, const char* cls, const char* text) {
  // The sign is tested before the cast, which would turn -1 into the largest UINT instead of
  // "any".
  const bool match = (id < 0 || w->GetDlgCtrlID() == static_cast<UINT>(id)) && (!cls || w->GetClassName() == cls) &&
                     (!text || w->Text() == text);
  if (match) return w;
  for (CWnd* c : w->GetChildren()) {
    if (CWnd* found = Search(c, id, cls, text)) return found;
  }
  return nullptr;
}

// Keeps no state of its own: what it reads and changes belongs to the module. Methods given a null
// module do nothing and return null, -1, 0, false or an empty result, and DumpJSON gives an empty
// array.
class zuEdKitTestLocal final : public zuEdKitTest {
public:
  zuEdKitModule* FindModule(const char* toolName) override { return zuEdKitModule::Find(toolName); }

  std::string DumpJSON(zuEdKitModule* m) override {
    std::string out = "[";
    if (m) {
      const std::vector<CWnd*> top = m->TopLevel();
      for (size_t i = 0; i < top.size(); i++) {
        if (i) out += ',';
        Window(out, top[i], static_cast<int>(i));
      }
    }
    return out + "]";
  }
  // A handle the module does not know gives an empty string, which is not valid JSON, so test for
  // it before parsing. The window asked for has z 0, whatever its place among its siblings.
  std::string DumpWindowJSON(zuEdKitModule* m, HWND h) override {
    std::string out;
    if (CWnd* w = m ? m->FromHandle(h) : nullptr) Window(out, w, 0);
    return out;
  }
  HWND FindWindow(zuEdKitModule* m, int id, const char* cls, const char* text) override {
    if (!m) return nullptr;
    // One top-level window's tree is searched to the end before the next, so a match deep in the
    // first window wins over the second window itself.
    for (CWnd* w : m->TopLevel()) {
      if (CWnd* found = Search(w, id, cls, text)) return found->GetSafeHwnd();
    }
    return nullptr;
  }
  std::string WindowText(zuEdKitModule* m, HWND h) override {
    CWnd* w = m ? m->FromHandle(h) : nullptr;
    return w ? w->Text() : std::string();
  }
  // Compares whole texts and returns the first of equal rows: for "A", "B", "A" the text "A" gives
  // 0.
  int FindItem(zuEdKitModule* m, HWND h, const char* text) override {
    CWnd* w = m ? m->FromHandle(h) : nullptr;
    if (!w || !text) return -1;
    for (size_t i = 0; i < w->items.size(); i++) {
      if (w->items[i] == text) return static_cast<int>(i);
    }
    return -1;
  }
  HWND MainWindow(zuEdKitModule* m) override { return m && m->tool ? m->tool->GetAppMainWindow() : nullptr; }
  bool Post(zuEdKitModule* m, HWND h, UINT message, WPARAM w, LPARAM l) override {
    // A null handle is let through and queued without a window; any other must belong to the
    // module, or nothing is queued. True means queued, not yet handled.
    if (!m || (h && !m->FromHandle(h))) return false;
    m->Post(MSG{h, message, w, l, 0, {0, 0}});
    return true;
  }
  // Runs the handler before returning, without the queue. 0 is also the result for an unknown
  // window, so it does not tell the two cases apart.
  LRESULT Send(zuEdKitModule* m, HWND h, UINT message, WPARAM w, LPARAM l) override {
    CWnd* wnd = m ? m->FromHandle(h) : nullptr;
    return wnd ? wnd->SendMessage(message, w, l) : 0;
  }
  bool PostCommand(zuEdKitModule* m, HWND h, UINT command) override {
    // The command goes in the low word, so only its low 16 bits arrive; the zero lParam says that
    // no control sent it.
    return Post(m, h, WM_COMMAND, MAKEWPARAM(command, 0), 0);
  }
  bool SetText(zuEdKitModule* m, HWND h, const char* text) override {
    CWnd* w = m ? m->FromHandle(h) : nullptr;
    if (!w) return false;
    zuEdKitModuleGuard guard(m);
    w->SetWindowText(text);
    return true;
  }
  bool Choose(zuEdKitModule* m, HWND h, int index) override {
    CWnd* w = m ? m->FromHandle(h) : nullptr;
    if (!w) return false;
    zuEdKitModuleGuard guard(m);
    // Combo boxes and list views derive from CListBox and are handled by this branch too. For a
    // slider the index is the new position. True says the control is of a kind that can choose,
    // not that the index was in range.
    if (CListBox* list = dynamic_cast<CListBox*>(w)) {
      list->Choose(index);
    } else if (CTabCtrl* tabs = dynamic_cast<CTabCtrl*>(w)) {
      tabs->Choose(index);
    } else if (CSliderCtrl* slider = dynamic_cast<CSliderCtrl*>(w)) {
      slider->Slide(index);
    } else {
      return false;
    }
    return true;
  }
  bool Click(zuEdKitModule* m, HWND h, UINT button) override {
    CWnd* w = m ? m->FromHandle(h) : nullptr;
    if (!w) return false;
    zuEdKitModuleGuard guard(m);
    if (CToolBar* bar = dynamic_cast<CToolBar*>(w)) {
      // FindButton does not match id 0, so a separator cannot be clicked. A disabled button is
      // found and gives true, though CToolBar::Click then sends nothing.
      if (!bar->FindButton(button)) return false;
      bar->Click(button);
    } else if (CButton* b = dynamic_cast<CButton*>(w)) {
      b->Click();
    } else {
      return false;
    }
    return true;
  }
  bool EditItem(zuEdKitModule* m, HWND h, const char* url, const char* text) override {
    // A dynamic_cast of null gives null, so the one test below covers a null module, an unknown
    // handle and a window that is no option tree.
    COptionTree* tree = dynamic_cast<COptionTree*>(m ? m->FromHandle(h) : nullptr);
    if (!tree) return false;
    zuEdKitModuleGuard guard(m);
    return tree->EditItem(url, text);
  }
  void Answer(zuEdKitModule* m, int button, const char* text) override {
    if (m) m->Answer(button, text);
  }
  void QueueColor(zuEdKitModule* m, float r, float g, float b, float a) override {
    if (m) m->colors.push_back(zuColor4{r, g, b, a});
  }
  bool PickColor(zuEdKitModule* m, float r, float g, float b, float a) override {
    if (!m || !m->colorPicker) return false;
    zuEdKitModuleGuard guard(m);
    // The cast is unchecked: colorPicker may only be set to a CDialogColorPicker.
    static_cast<CDialogColorPicker*>(m->colorPicker)->Pick(zuColor4{r, g, b, a});
    return true;
  }
  // Changes state only and sends no message. CFrameWnd::PreTranslateMessage reads the modifiers
  // from this set, so for a Ctrl+S accelerator hold VK_CONTROL here first, then post WM_KEYDOWN
  // with 'S', and release the key only once that message was handled.
  void SetKeyDown(zuEdKitModule* m, int key, bool down) override {
    if (!m) return;
    if (down) {
      m->keysDown.insert(key);
    } else {
      m->keysDown.erase(key);
    }
  }
  void CancelTasks(zuEdKitModule* m, bool cancel) override {
    if (m) m->cancelTasks = cancel;
  }
  std::vector<std::string> TakeRecord(zuEdKitModule* m) override {
    std::vector<std::string> out;
    // The swap hands over the entries and leaves the module's list empty, so the next call returns
    // only what was added since.
    if (m) out.swap(m->record);
    return out;
  }
  std::vector<std::string> TakePrinted(zuEdKitModule* m) override {
    std::vector<std::string> out;
    if (m) out.swap(m->printed);
    return out;
  }
  HDC WindowDC(zuEdKitModule* m, HWND h) override {
    CWnd* w = m ? m->FromHandle(h) : nullptr;
    CDC* dc = w ? w->GetDC() : nullptr;
    return dc ? dc->m_hDC : nullptr;
  }
  // Looks through every module because the caller has nothing but the handle. On false, width and
  // height are left as they were.
  bool WindowSizeOfDC(const void* deviceContext, int& width, int& height) override {
    for (zuEdKitModule* m : zuEdKitModule::All()) {
      if (CWnd* w = m->FromDC(static_cast<HDC>(const_cast<void*>(deviceContext)))) {
        RECT r;
        w->GetClientRect(&r);
        // A client rectangle starts at 0, 0, so its right and bottom are the width and height.
        width = r.right;
        height = r.bottom;
        return true;
      }
    }
    return false;
  }
  HWND FindWindowIn(zuEdKitModule* m, HWND parent, int id, const char* cls) override {
    CWnd* w = m ? m->FromHandle(parent) : nullptr;
    // The parent is tested first: with id -1 and a null class the result is the parent itself.
    CWnd* found = w ? Search(w, id, cls, nullptr) : nullptr;
    return found ? found->GetSafeHwnd() : nullptr;
  }
  HWND LastMessageBoxOwner(zuEdKitModule* m) override { return m ? m->lastMessageBoxOwner : nullptr; }
  void SetFocus(zuEdKitModule* m, HWND window) override {
    // The handle is stored without a lookup, since it may be a window of the host's.
    if (m) m->focus = window;
  }
  void SetCursorPos(zuEdKitModule* m, int x, int y) override {
    if (m) m->cursor = POINT{x, y};
  }
};

}  // namespace

zuEdKitTest* zuEdKit_GetTestInterface() {
  // Made on the first call and shared by all callers, who cannot delete it through the interface
  // because its destructor is protected.
  static zuEdKitTestLocal test;
  return &test;
}
