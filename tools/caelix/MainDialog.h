// The atmosphere editor's main window: chooses, creates, reverts and saves atmospheres, hosts the
// five editing pages in a tab control and re-applies the current atmosphere to the running map
// every 50 ms.
#pragma once

#include "tools/caelix/CaelixEditor.h"
#include "tools/edkit/Dialog.h"
#include "tools/edkit/Frame.h"
#include "tools/edkit/Layout.h"

class CCaelixTabControl : public CTabCtrl {
public:
  static constexpr int NUM_PAGES = 5;
  static const UINT pageResources[NUM_PAGES];
  static const char* const pageTitles[NUM_PAGES];

  explicit CCaelixTabControl(zuWindowedGameTool* tool);
  ~CCaelixTabControl() override;
  CCaelixTabControl(const CCaelixTabControl&) = delete;
  CCaelixTabControl& operator=(const CCaelixTabControl&) = delete;

  // Creates each page as a child of the dialog, hidden, with its tab; then shows the selected one.
  void InitPages(CWnd* dialog);
  void ShowSelectedPage();
  CDialog* Page(int index) const { return index >= 0 && index < NUM_PAGES ? pages[index] : nullptr; }

private:
  CDialog* pages[NUM_PAGES] = {};
  CDialog* shown = nullptr;
};

class CCaelixMainDialog : public CSnappedDialog, public zuCaelixGlobalStateListener {
public:
  explicit CCaelixMainDialog(zuWindowedGameTool* tool);
  ~CCaelixMainDialog() override;

  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG* msg) override;
  void AtmosphereChanged() override;

  CCaelixTabControl& Tabs() { return tabs; }

protected:
  void OnTimer(UINT_PTR timerId) override;
  void OnClose() override;
  void OnDestroy() override;

private:
  void SelectFromCombo();
  void OnNewAtmosphere();
  void OnRevertAtmosphere();
  void OnSaveAtmosphere();
  void OnSaveAtmosphereAs();
  void IdleUpdate();
  void FillCombo();
  // While the current atmosphere holds unsaved edits, asks whether to save them: Yes saves, No
  // drops them, Cancel keeps everything (false).
  bool ConfirmLeave();

  CCaelixTabControl tabs;
  CXPMenu menu;
  CToolBar toolbar;
  UINT_PTR timer = 0;
};
