// Dialogs built from the plug-in's dialog resources, and the controls they and the windows hold:
// statics, buttons, edit boxes, list and combo boxes, list views, tab controls and sliders. A test
// (or the plug-in) changing a control's text or selection sends the notification a user's change
// would.
#pragma once

#include <string>
#include <vector>

#include "tools/edkit/Module.h"
#include "tools/edkit/Wnd.h"

class EDKIT_API CDialog : public CWnd {
public:
  CDialog() { className = "Dialog"; }
  explicit CDialog(UINT resource, CWnd* parentWnd = nullptr) : templateId(resource), owner(parentWnd) {
    className = "Dialog";
  }
  ~CDialog() override;
  // Modeless: the window and its controls from the resource, then WM_INITDIALOG.
  virtual BOOL Create(UINT resource, CWnd* parentWnd = nullptr);
  // Modal: as Create, then the script's answer (IDOK runs OnOK, another button OnCancel); records
  // "Dialog | title | answer". The answer, or -1 when the window could not be made.
  virtual int DoModal();
  virtual BOOL OnInitDialog() { return TRUE; }
  virtual void OnOK() { EndDialog(IDOK); }
  virtual void OnCancel() { EndDialog(IDCANCEL); }
  void EndDialog(int result);
  // A top-level dialog takes Return and Escape pressed in it (or in a control of it) as its OK and
  // Cancel buttons, as the window system's dialog navigation does.
  BOOL PreTranslateMessage(MSG* msg) override;
  // Dialog units to pixels (the dialog font's average character of 6 × 13 pixels).
  static RECT MapDialogRect(const RECT& units);
  UINT templateId = 0;

protected:
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  CWnd* owner = nullptr;
  int modalResult = 0;
  bool modal = false;
  // The controls made from the resource, owned.
  std::vector<CWnd*> resourceControls;
};

// A control the dialog made from its resource, or the plug-in with Create.
class EDKIT_API CStatic : public CWnd {
public:
  CStatic() { className = "Static"; }
};

class EDKIT_API CButton : public CWnd {
public:
  CButton() { className = "Button"; }
  void SetCheck(int check) { checked = check; }
  int GetCheck() const { return checked; }
  // A click: checks a check box and tells the parent (BN_CLICKED).
  void Click();
};

class EDKIT_API CEdit : public CWnd {
public:
  CEdit() { className = "Edit"; }

protected:
  void OnTextSet() override;
};

class EDKIT_API CScrollBar : public CWnd {
public:
  CScrollBar() { className = "ScrollBar"; }
};

// List and combo boxes keep their strings as items and the selection as the index (-1: none).
class EDKIT_API CListBox : public CWnd {
public:
  CListBox() { className = "ListBox"; }
  int AddString(const char* item);
  int InsertString(int index, const char* item);
  int DeleteString(int index);
  void ResetContent();
  int GetCount() const { return static_cast<int>(items.size()); }
  int GetCurSel() const { return selection; }
  int SetCurSel(int index);
  void GetText(int index, CString& out) const;
  int FindStringExact(int start, const char* item) const;
  void SetItemData(int index, uintptr_t data);
  uintptr_t GetItemData(int index) const;
  // A user's choice: sets the selection and tells the parent (LBN_SELCHANGE / CBN_SELCHANGE).
  virtual void Choose(int index);

protected:
  virtual UINT SelChangeCode() const { return LBN_SELCHANGE; }
  std::vector<uintptr_t> data;
};

class EDKIT_API CComboBox : public CListBox {
public:
  CComboBox() { className = "ComboBox"; }

protected:
  UINT SelChangeCode() const override { return CBN_SELCHANGE; }
};

// A list view of rows of text: the first column is the item, further columns are not kept.
class EDKIT_API CListCtrl : public CListBox {
public:
  CListCtrl() { className = "ListView"; }
  int InsertItem(int index, const char* item) { return InsertString(index, item); }
  int GetItemCount() const { return GetCount(); }
  BOOL DeleteAllItems() {
    ResetContent();
    return TRUE;
  }
  CString GetItemText(int index, int) const;
  int GetNextItem(int, int) const { return selection; }
  BOOL SetItemState(int index, UINT, UINT) { return SetCurSel(index) >= 0 || index < 0; }
};

// Tabs as items, the selected tab as the selection; a change of tab sends TCN_SELCHANGE.
class EDKIT_API CTabCtrl : public CWnd {
public:
  CTabCtrl() { className = "TabControl"; }
  // Tabs lie side by side from the control's left edge, each TAB_WIDTH pixels wide and as tall as
  // the control.
  enum : int { TAB_WIDTH = 96 };
  int InsertItem(int index, const char* label, uintptr_t data = 0);
  int GetItemCount() const { return static_cast<int>(items.size()); }
  int GetCurSel() const { return selection; }
  int SetCurSel(int index);
  BOOL DeleteAllItems() {
    items.clear();
    data.clear();
    selection = -1;
    return TRUE;
  }
  BOOL SetItemText(int index, const char* label);
  // 0 for an index out of range.
  uintptr_t GetItemData(int index) const;
  BOOL GetItemRect(int index, RECT* out) const;
  // The tab under a point of the control's client area; -1 outside every tab.
  int HitTest(const POINT& point) const;
  // A user's click on a tab.
  void Choose(int index);

private:
  std::vector<uintptr_t> data;
};

// Range and position; a user's move sends WM_HSCROLL to the parent.
class EDKIT_API CSliderCtrl : public CWnd {
public:
  CSliderCtrl() { className = "Slider"; }
  void SetRange(int minPos, int maxPos, BOOL redraw = FALSE);
  int GetRangeMin() const { return rangeMin; }
  int GetRangeMax() const { return rangeMax; }
  void SetPos(int pos);
  int GetPos() const { return position; }
  void SetTicFreq(int) {}
  // A user's drag to pos.
  void Slide(int pos);
};

// The window class of a resource control.
EDKIT_API CWnd* CreateControlOfClass(const std::string& className);
