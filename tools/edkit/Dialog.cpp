// Dialogs from resources, and the controls.
#include "tools/edkit/Dialog.h"

#include <strings.h>

#include <algorithm>

#include "tools/edkit/ToolDialogs.h"

// Names are compared exactly, case included, and an unknown one gives a CStatic, so the result is
// never null. Check boxes and group boxes share CButton, which tells them apart by className. The
// caller owns the control.
CWnd* CreateControlOfClass(const std::string& cls) {
  if (cls == "Edit") return new CEdit;
  if (cls == "Button" || cls == "CheckBox" || cls == "GroupBox") return new CButton;
  if (cls == "ListBox") return new CListBox;
  if (cls == "ComboBox") return new CComboBox;
  if (cls == "ListView") return new CListCtrl;
  if (cls == "TabControl" || cls == "SysTabControl32") return new CTabCtrl;
  if (cls == "Slider") return new CSliderCtrl;
  if (cls == "ScrollBar") return new CScrollBar;
  if (cls == "ColorMarker") return new CColorMarker;
  return new CStatic;
}

// Multiplies before dividing and drops the fraction: 100 by 50 units give 150 by 81. Each edge is
// mapped by itself, so a width can differ from the mapped width: edges 1 and 4 become 1 and 6, 5
// wide, while a width of 3 alone maps to 4.
RECT CDialog::MapDialogRect(const RECT& u) {
  return RECT{u.left * 6 / 4, u.top * 13 / 8, u.right * 6 / 4, u.bottom * 13 / 8};
}

BOOL CDialog::Create(UINT resource, CWnd* parentWnd) {
  zuEdKitModule* m = parentWnd && parentWnd->GetModule() ? parentWnd->GetModule() : zuEdKitModule::Current();
  if (!m) return FALSE;
  // Stored before anything can fail, and likewise the owner, so both stay set when no template is
  // found.
  templateId = resource;
  if (parentWnd) owner = parentWnd;
  auto it = m->dialogs.find(resource);
  if (it == m->dialogs.end()) {
    return FALSE;
  }
  const dialogTemplate_t& t = it->second;
  const RECT size = MapDialogRect(RECT{0, 0, t.width, t.height});
  zuEdKitModuleGuard guard(m);
  if (!CWnd::CreateEx(0, className.c_str(), t.title.c_str(), parentWnd ? WS_CHILD : WS_POPUP, size, owner, resource)) {
    return FALSE;
  }
  // All controls are created before WM_INITDIALOG is sent, so OnInitDialog can already reach them.
  // The dialog keeps them in resourceControls and its destructor deletes them.
  for (const dialogItem_t& item : t.items) {
    CWnd* control = CreateControlOfClass(item.className);
    // x, y, width, height in the resource.
    const RECT r = MapDialogRect(RECT{item.rect.left, item.rect.top, item.rect.left + item.rect.right,
                                      item.rect.top + item.rect.bottom});
    control->CreateEx(0, item.className.c_str(), item.text.c_str(), WS_CHILD | WS_VISIBLE, r, this, item.id);
    resourceControls.push_back(control);
  }
  SendMessage(WM_INITDIALOG, 0, 0);
  return TRUE;
}

LRESULT CDialog::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: return OnInitDialog();
    // The low word is the control's id and the high word the notification code. Only code 0 counts
    // as a press of OK or Cancel; every other command ends here with 0 unless a handler took it
    // earlier.
    case WM_COMMAND:
      // The default buttons of every dialog.
      if (LOWORD(wParam) == IDOK && HIWORD(wParam) == 0) {
        OnOK();
        return 0;
      }
      if (LOWORD(wParam) == IDCANCEL && HIWORD(wParam) == 0) {
        OnCancel();
        return 0;
      }
      return 0;
    case WM_CLOSE:
      // A modal dialog treats closing as Cancel and leaves the destruction to DoModal; a modeless
      // one goes on to the base class.
      if (modal) {
        OnCancel();
        return 0;
      }
      break;
    case WM_NCDESTROY:
      break;
    default: break;
  }
  return CWnd::DefWindowProc(message, wParam, lParam);
}

// The window goes first, while the control objects still exist. The derived class is already
// destroyed here, so virtual calls made on the way end in CDialog or its bases.
CDialog::~CDialog() {
  if (m_hWnd) {
    DestroyWindow();
  }
  for (CWnd* c : resourceControls) delete c;
}

// Turns Enter and Escape into the OK and Cancel commands, but only when the key's window is this
// dialog or lies inside it. A child dialog declines, which leaves the key to others.
BOOL CDialog::PreTranslateMessage(MSG* msg) {
  if (!msg || msg->message != WM_KEYDOWN || (style & WS_CHILD) || !m_hWnd) return FALSE;
  if (msg->wParam != VK_RETURN && msg->wParam != VK_ESCAPE) return FALSE;
  CWnd* target = module ? module->FromHandle(msg->hwnd) : nullptr;
  while (target && target != this) target = target->GetParent();
  if (!target) return FALSE;
  SendMessage(WM_COMMAND, MAKEWPARAM(msg->wParam == VK_RETURN ? IDOK : IDCANCEL, 0), 0);
  return TRUE;
}

// While modal it only notes the result, because DoModal still uses the window and destroys it
// itself.
void CDialog::EndDialog(int result) {
  modalResult = result;
  if (!modal) {
    DestroyWindow();
  }
}

// Runs no message loop: the module supplies the answer at once, and OnOK or OnCancel is called as
// if the user had pressed the button. Returns -1 when there is no module or no window could be
// made.
int CDialog::DoModal() {
  zuEdKitModule* m = owner && owner->GetModule() ? owner->GetModule() : zuEdKitModule::Current();
  if (!m) return -1;
  zuEdKitModuleGuard guard(m);
  modal = true;
  if (!Create(templateId, nullptr)) {
    // A dialog without a resource of its own still runs from the script.
    if (!CWnd::CreateEx(0, className.c_str(), text.c_str(), WS_POPUP, RECT{0, 0, 0, 0}, owner, templateId)) {
      modal = false;
      return -1;
    }
    SendMessage(WM_INITDIALOG, 0, 0);
  }
  const int answer = m->TakeAnswer(IDCANCEL).button;
  // Set before the handler runs, so a handler calling EndDialog(5) makes DoModal return 5, and one
  // that sets nothing leaves the answer itself.
  modalResult = answer;
  if (answer == IDOK) {
    OnOK();
  } else {
    OnCancel();
  }
  m->Record("Dialog | " + text + " | " + std::to_string(modalResult));
  DestroyWindow();
  modal = false;
  return modalResult;
}

// The check mark flips before the parent is told, so its handler reads the new state.
void CButton::Click() {
  if (!enabled || !m_hWnd) return;
  if (className == "CheckBox") checked = checked ? 0 : 1;
  if (parent) parent->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(m_hWnd));
}

// Without a parent or a window nothing is sent, so text set before the window exists raises no
// EN_CHANGE.
void CEdit::OnTextSet() {
  if (parent && m_hWnd) parent->SendMessage(WM_COMMAND, MAKEWPARAM(id, EN_CHANGE), reinterpret_cast<LPARAM>(m_hWnd));
}

int CListBox::AddString(const char* item) { return InsertString(-1, item); }

// An index of -1 or past the end appends. The parallel items and data lists grow together, and the
// selection stays on its item: with 2 selected, inserting at 1 moves it to 3, inserting at 3
// leaves it.
int CListBox::InsertString(int index, const char* item) {
  if (index < 0 || index > GetCount()) index = GetCount();
  items.insert(items.begin() + index, item ? item : "");
  data.insert(data.begin() + index, 0);
  if (selection >= index) selection++;
  return index;
}

// Returns the number of items left, or -1 for a bad index. Deleting the selected item clears the
// selection; with 3 selected, deleting 1 moves it to 2.
int CListBox::DeleteString(int index) {
  if (index < 0 || index >= GetCount()) return -1;
  items.erase(items.begin() + index);
  data.erase(data.begin() + index);
  if (selection == index) selection = -1;
  else if (selection > index) selection--;
  return GetCount();
}

void CListBox::ResetContent() {
  items.clear();
  data.clear();
  selection = -1;
}

// An index out of range clears the selection as -1 does, and both return -1. The parent is not
// notified; Choose does that.
int CListBox::SetCurSel(int index) {
  if (index < -1 || index >= GetCount()) {
    selection = -1;
    return -1;
  }
  selection = index;
  return index;
}

void CListBox::GetText(int index, CString& out) const {
  out = index >= 0 && index < GetCount() ? items[static_cast<size_t>(index)].c_str() : "";
}

// The start position is ignored: the search runs from the top, without regard to case, and returns
// the first match. A null text matches nothing.
int CListBox::FindStringExact(int, const char* item) const {
  for (int i = 0; i < GetCount(); i++) {
    if (item && strcasecmp(items[static_cast<size_t>(i)].c_str(), item) == 0) return i;
  }
  return -1;
}

void CListBox::SetItemData(int index, uintptr_t value) {
  if (index >= 0 && index < GetCount()) data[static_cast<size_t>(index)] = value;
}

// 0 means either a bad index or an item whose value was never set.
uintptr_t CListBox::GetItemData(int index) const {
  return index >= 0 && index < GetCount() ? data[static_cast<size_t>(index)] : 0;
}

// Acts as the user's pick: the selection is set first, so the parent's handler sees the new one.
void CListBox::Choose(int index) {
  if (!enabled) return;
  SetCurSel(index);
  if (parent && m_hWnd) {
    parent->SendMessage(WM_COMMAND, MAKEWPARAM(id, SelChangeCode()), reinterpret_cast<LPARAM>(m_hWnd));
  }
}

// The column is ignored, so each column gives the same text.
CString CListCtrl::GetItemText(int index, int) const {
  CString out;
  GetText(index, out);
  return out;
}

int CTabCtrl::InsertItem(int index, const char* label, uintptr_t itemData) {
  if (index < 0 || index > GetItemCount()) index = GetItemCount();
  items.insert(items.begin() + index, label ? label : "");
  data.insert(data.begin() + index, itemData);
  // The first tab added becomes the current one, without a notification.
  if (selection < 0) selection = 0;
  return index;
}

BOOL CTabCtrl::SetItemText(int index, const char* label) {
  if (index < 0 || index >= GetItemCount()) return FALSE;
  items[static_cast<size_t>(index)] = label ? label : "";
  return TRUE;
}

uintptr_t CTabCtrl::GetItemData(int index) const {
  return index >= 0 && index < GetItemCount() ? data[static_cast<size_t>(index)] : 0;
}

// Tabs are equally wide and as high as the control: tab 2 spans 2 * TAB_WIDTH to 3 * TAB_WIDTH.
BOOL CTabCtrl::GetItemRect(int index, RECT* out) const {
  if (!out || index < 0 || index >= GetItemCount()) return FALSE;
  *out = RECT{index * TAB_WIDTH, 0, (index + 1) * TAB_WIDTH, rect.Height()};
  return TRUE;
}

int CTabCtrl::HitTest(const POINT& p) const {
  for (int i = 0; i < GetItemCount(); i++) {
    RECT r;
    if (GetItemRect(i, &r) && CRect(r).PtInRect(p)) return i;
  }
  return -1;
}

// Returns the previous selection. Unlike in the list box, a bad index leaves the selection as it
// was.
int CTabCtrl::SetCurSel(int index) {
  const int old = selection;
  if (index >= 0 && index < GetItemCount()) selection = index;
  return old;
}

// The parent hears TCN_SELCHANGING while the old tab is still selected and TCN_SELCHANGE once the
// new one is, so it can put away one page and then show the other. Both headers live on the stack,
// so a handler must not keep the pointer.
void CTabCtrl::Choose(int index) {
  if (!enabled || index < 0 || index >= GetItemCount() || !parent) return;
  NMHDR changing{m_hWnd, id, TCN_SELCHANGING};
  parent->SendMessage(WM_NOTIFY, id, reinterpret_cast<LPARAM>(&changing));
  selection = index;
  NMHDR changed{m_hWnd, id, TCN_SELCHANGE};
  parent->SendMessage(WM_NOTIFY, id, reinterpret_cast<LPARAM>(&changed));
}

// Pulls the position into the new range: 80 becomes 50 under 0 to 50. If the minimum exceeds the
// maximum, the minimum wins.
void CSliderCtrl::SetRange(int minPos, int maxPos, BOOL) {
  rangeMin = minPos;
  rangeMax = maxPos;
  position = std::max(rangeMin, std::min(position, rangeMax));
}

void CSliderCtrl::SetPos(int pos) { position = std::max(rangeMin, std::min(pos, rangeMax)); }

void CSliderCtrl::Slide(int pos) {
  if (!enabled) return;
  SetPos(pos);
  if (parent && m_hWnd) {
    // Sends the clamped position, of which the high word holds only 16 bits: 70000 would arrive as
    // 4464.
    parent->SendMessage(WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, static_cast<unsigned>(position)),
                        reinterpret_cast<LPARAM>(m_hWnd));
  }
}
