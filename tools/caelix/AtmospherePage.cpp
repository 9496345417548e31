// The pages' shared behaviour.
#include "tools/caelix/AtmospherePage.h"

#include "tools/caelix/PageControls.h"
#include "tools/edkit/ToolDialogs.h"

CAtmospherePage::CAtmospherePage(UINT resource, std::vector<UINT> buttons)
    : CDialog(resource, nullptr), colorButtons(std::move(buttons)) {}

// Unhooking comes first, so a colour sent while the window is being destroyed no longer reaches
// this page.
CAtmospherePage::~CAtmospherePage() {
  ForgetColorListener(this);
  if (m_hWnd) DestroyWindow();
}

BOOL CAtmospherePage::OnInitDialog() {
  CDialog::OnInitDialog();
  PrepareControls();
  // Listeners hear only of later switches, so the page calls AtmosphereChanged itself once, after
  // PrepareControls has set the ranges that refresh relies on.
  caelixState->AddListener(this);
  AtmosphereChanged();
  for (UINT id : colorButtons) CXPButton::DrawAsToolbar(GetDlgItem(id), 1, 1);
  ControlsReady();
  return TRUE;
}

void CAtmospherePage::OnHScroll(UINT code, UINT pos, CWnd* bar) {
  zuDeclAtmosphere* a = CurrentAtmosphere();
  // A scroll message without a control gives id 0: nothing is stored, but the texts are still
  // written.
  const UINT id = bar ? bar->GetDlgCtrlID() : 0;
  if (a && id) StoreSlider(*a, id, zuCaelixControls::Pos(this, id));
  WriteTexts();
  CDialog::OnHScroll(code, pos, bar);
  RequestHostUpdate();
}

bool CAtmospherePage::Browse(const char* title, int source, const char* folder, const char* filter,
                             const char* filterText, CString& chosen) {
  CFileSystemBrowser browser;
  browser.SetMode(CFileSystemBrowser::MODE_OPEN);
  browser.SetTitle(title);
  browser.SetSource(source);
  if (folder) browser.SetInitialFolder(folder);
  if (filter) browser.AddFileFilter(filter, filterText);
  // Cancel leaves the caller's string as it was.
  if (browser.DoModal() != IDOK) return false;
  chosen = browser.GetFileName();
  return true;
}
