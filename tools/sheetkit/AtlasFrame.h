// CAtlasFrame: the sheet editor's main frame, with its menu, tool bar, status bar and the docked
// bar of document tabs. It registers the "preferences" declarations of the editor's folder while
// it lives and keeps the recent-file list in the preferences.
#pragma once

#include "tools/edkit/Frame.h"
#include "tools/edkit/Layout.h"

class CDialogBarWindowTab;

class CAtlasFrame : public CXPFrameWnd {
public:
  // Registers the preferences declarations and creates the window ("Atlas Texture Sheet Editor").
  CAtlasFrame();
  ~CAtlasFrame() override;

  // The caption: "%s - Atlas Texture Sheet Editor" with the active document's file name,
  // "Untitled - ..." for one without a name, the bare caption without an active document.
  void RefreshTitleAndTabs();

  CDialogBarWindowTab* GetTabBar() const { return tabBar; }
  CToolBar& GetToolBar() { return toolbar; }

protected:
  int OnCreate(CREATESTRUCT* cs) override;
  void OnDestroy() override;
  void OnClose() override;
  void OnSize(UINT type, int cx, int cy) override;
  void OnSizing(UINT side, RECT* rect) override;
  void OnMoving(UINT side, RECT* rect) override;
  void OnEnterSizeMove() override;
  // The frame goes with its window.
  void PostNcDestroy() override { delete this; }
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
  void MapCommands();
  // Each item of the menu takes the state its update handler gives (enabled, marked, text).
  void UpdateMenu(CMenu& menu);
  void ShowPreferences();
  void ShowAbout();

  CSnapWindow snap;
  CStatusBar statusBar;
  CToolBar toolbar;
  CDialogBarWindowTab* tabBar = nullptr;
  CMRU mru;
  int mruHandle = -1;
};
