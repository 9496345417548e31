// CAtlasFrame: the sheet editor's main frame, around any number of open sheet documents (each a
// CSheetWnd) with its menu, tool bar, status bar and the docked bar of document tabs. It owns the
// documents and knows the active one, opens, saves, closes and compiles them, runs the batch
// compiles and hands the editing commands to the active document. It registers the "preferences"
// declarations of the editor's folder while it lives and keeps the recent-file list.
#pragma once

#include "corelib/containers/List.h"
#include "tools/edkit/Frame.h"
#include "tools/edkit/Layout.h"
#include "tools/sheets/SheetWnd.h"

class CDialogBarWindowTab;

class CAtlasFrame : public CXPFrameWnd, public zuSheetFrameHooks {
public:
  // Registers the preferences declarations and creates the window ("Atlas Texture Sheet Editor").
  CAtlasFrame();
  ~CAtlasFrame() override;

  // A new window on the file, loaded, active, first in the recent files. A file that did not read
  // completely is named in a box: saving over it asks first.
  CSheetWnd* OpenDocument(const char* path);
  void SetActiveDocument(CSheetWnd* document);
  CSheetWnd* GetActiveDocument() const { return active; }
  // The caption: "%s - Atlas Texture Sheet Editor" with the active document's file name,
  // "Untitled - ..." for one without a name, the bare caption without an active document; then
  // one tab a document ("unnamed" without a name, "*" when modified) and the active one selected.
  void RefreshTitleAndTabs();
  // False when the file was not written, its name not chosen, or the user kept a file that was not
  // read completely.
  bool SaveDocument(CSheetWnd* document);
  bool SaveDocumentAs(CSheetWnd* document);
  // False, with the document still open, when the user cancelled or its save failed.
  bool CloseDocument(CSheetWnd* document);
  bool CloseAllDocuments();
  const kyList<CSheetWnd*>& Documents() const { return documents; }

  CDialogBarWindowTab* GetTabBar() const { return tabBar; }

  // zuSheetFrameHooks
  void OnSheetActivated(CSheetWnd* sheet) override { SetActiveDocument(sheet); }
  // Later, from the frame's queue: the window asking is inside its own close handler.
  void OnSheetClose(CSheetWnd* sheet) override;
  void RefreshTitle() override { RefreshTitleAndTabs(); }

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
  void MapDocumentCommands();
  // Each item of the menu takes the state its update handler gives (enabled, marked, text).
  void UpdateMenu(CMenu& menu);
  CSheetWnd* NewDocument();
  void OpenWithBrowser();
  void Transform(const kyMat2& m, const char* name);
  void BatchCompile(int flags);
  void ImportFromMaterial();
  void ShowPreferences();
  void ShowAbout();
  void OnPropertyEdited(NMHDR* header);

  CSnapWindow snap;
  kyList<CSheetWnd*> documents{16};
  CSheetWnd* active = nullptr;
  zuSheetClassMap clipboard;
  CStatusBar statusBar;
  CToolBar toolbar;
  CDialogBarWindowTab* tabBar = nullptr;
  CMRU mru;
  int mruHandle = -1;
};
