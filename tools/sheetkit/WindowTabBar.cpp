// The document tab bar.
#include "tools/sheetkit/WindowTabBar.h"

#include "tools/edkit/GLUtility.h"
#include "tools/edkit/Module.h"
#include "tools/sheetkit/AtlasFrame.h"
#include "tools/sheetkit/AtlasResources.h"

using namespace zuAtlasResources;

// Turns mouse input on the tab control into actions on the frame. The control sends its parent
// WM_NOTIFY, with NM_OUTOFMEMORY standing for the middle button, and the handlers mapped in the
// bar's constructor look up the tab, then activate its document or send the frame WM_COMMAND.
// changingSelection is set during an activation, so a TCN_SELCHANGE arriving meanwhile starts no
// second one.
void CWindowTabControl::OnMButtonUp(UINT, CPoint) {
  if (CWnd* owner = GetParent()) {
    NMHDR header{GetSafeHwnd(), GetDlgCtrlID(), NM_OUTOFMEMORY};
    owner->SendMessage(WM_NOTIFY, GetDlgCtrlID(), reinterpret_cast<LPARAM>(&header));
  }
}

void CWindowTabControl::OnRButtonUp(UINT, CPoint) {
  if (CWnd* owner = GetParent()) {
    NMHDR header{GetSafeHwnd(), GetDlgCtrlID(), NM_RCLICK};
    owner->SendMessage(WM_NOTIFY, GetDlgCtrlID(), reinterpret_cast<LPARAM>(&header));
  }
}

CDialogBarWindowTab::CDialogBarWindowTab() {
  MapNotify(TCN_SELCHANGE, IDC_WINDOW_TABS, IDC_WINDOW_TABS, [this](NMHDR*, LRESULT* result) {
    *result = 0;
    if (!changingSelection) {
      ActivateSelected();
    }
  });
  MapNotify(NM_RCLICK, IDC_WINDOW_TABS, IDC_WINDOW_TABS, [this](NMHDR*, LRESULT* result) {
    *result = 0;
    // NMHDR carries no position, so the tab is found from the cursor.
    const int tab = TabUnderCursor();
    if (tab < 0) {
      return;
    }
    // SetCurSel sends no TCN_SELCHANGE, so the activation is called by hand, after the selection
    // it reads is set.
    tabs.SetCurSel(tab);
    ActivateSelected();
    CXPMenu popup;
    if (!popup.LoadMenuA(IDR_TAB_POPUP)) {
      return;
    }
    popup.LoadToolbar(IDR_TOOLBAR);
    POINT cursor{0, 0};
    GetCursorPos(&cursor);
    // The popup's commands go to the frame.
    const UINT command = zuSystemUtilities::HandlePopup(frame, popup.GetSubMenu(0), cursor.x, cursor.y);
    if (command && frame) {
      frame->SendMessage(WM_COMMAND, MAKEWPARAM(command, 0), 0);
    }
  });
  // The middle button's release over a tab closes the active document, whichever tab it was.
  MapNotify(NM_OUTOFMEMORY, IDC_WINDOW_TABS, IDC_WINDOW_TABS, [this](NMHDR*, LRESULT* result) {
    *result = 0;
    if (TabUnderCursor() >= 0 && frame) {
      frame->SendMessage(WM_COMMAND, MAKEWPARAM(ID_FILE_CLOSE, 0), 0);
    }
  });
}

BOOL CDialogBarWindowTab::Create(CAtlasFrame* owner) {
  frame = owner;
  BindControl(IDC_WINDOW_TABS, &tabs);
  if (!CDialogBar::Create(owner, IDD_WINDOW_TABS, WS_CHILD | WS_VISIBLE | CBRS_TOP, IDD_WINDOW_TABS)) {
    return FALSE;
  }
  SetWindowText("Windows");
  return TRUE;
}

int CDialogBarWindowTab::TabUnderCursor() const {
  POINT cursor{0, 0};
  GetCursorPos(&cursor);
  // GetCursorPos gives screen coordinates, while the hit test works in the control's own.
  tabs.ScreenToClient(&cursor);
  return tabs.HitTest(cursor);
}

void CDialogBarWindowTab::ActivateSelected() {
  const int selected = tabs.GetCurSel();
  if (selected < 0 || !frame) {
    return;
  }
  CSheetWnd* document = tabs.GetDocument(selected);
  changingSelection = true;
  BeginWaitCursor();
  frame->SetActiveDocument(document);
  EndWaitCursor();
  changingSelection = false;
}
