// The document tab bar.
#include "tools/sheetkit/WindowTabBar.h"

#include "tools/edkit/Module.h"
#include "tools/sheetkit/AtlasFrame.h"
#include "tools/sheetkit/AtlasResources.h"

using namespace zuAtlasResources;

void CWindowTabControl::OnMButtonUp(UINT, CPoint) {
  if (CWnd* owner = GetParent()) {
    NMHDR header{GetSafeHwnd(), GetDlgCtrlID(), NM_OUTOFMEMORY};
    owner->SendMessage(WM_NOTIFY, GetDlgCtrlID(), reinterpret_cast<LPARAM>(&header));
  }
}

CDialogBarWindowTab::CDialogBarWindowTab() = default;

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
  tabs.ScreenToClient(&cursor);
  return tabs.HitTest(cursor);
}
