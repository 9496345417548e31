// The document tab bar: one tab a open sheet under the frame's tool bar. Choosing a tab activates
// its document, the right button offers the tab's popup menu, the middle button closes the active
// document. The frame writes the tabs (RefreshTitleAndTabs).
#pragma once

#include "tools/edkit/Dialog.h"
#include "tools/edkit/Frame.h"

class CAtlasFrame;
class CSheetWnd;

// Each tab's data is the document window it stands for.
class CWindowTabControl : public CTabCtrl {
public:
  CSheetWnd* GetDocument(int index) const { return reinterpret_cast<CSheetWnd*>(GetItemData(index)); }

protected:
  // Tells the parent (code -1) without waiting.
  void OnMButtonUp(UINT flags, CPoint point) override;
  // As the common control does: the parent hears NM_RCLICK.
  void OnRButtonUp(UINT flags, CPoint point) override;
};

class CDialogBarWindowTab : public CDialogBar {
public:
  CDialogBarWindowTab();
  // The bar of resource 7206 at the top of the frame, titled "Windows".
  BOOL Create(CAtlasFrame* frame);

  CWindowTabControl& Tabs() { return tabs; }
  // Set while the bar changes its own selection: the frame then rewrites no tab.
  bool IsChangingSelection() const { return changingSelection; }
  void SetChangingSelection(bool on) { changingSelection = on; }

private:
  // The tab under the cursor; -1 outside every tab.
  int TabUnderCursor() const;
  void ActivateSelected();

  CWindowTabControl tabs;
  CAtlasFrame* frame = nullptr;
  bool changingSelection = false;
};
