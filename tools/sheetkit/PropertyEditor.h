// CPropertyEditor: the sheet editor's property window, the property dialog over the selected
// windings (or the document's properties) that snaps to the other tool windows, keeps its
// placement across starts and shows the stored values after every group of changes.
#pragma once

#include "tools/edkit/Layout.h"
#include "tools/edkit/PropertyDialog.h"

class CPropertyEditor : public CPropertyDialog {
public:
  // Creates the window from its dialog resource, placed where it was last time; the option tree
  // tells the parent of every edit.
  explicit CPropertyEditor(CWnd* parent);

  // Then, outside every outer group, the values as the objects stored them (a refused or clamped
  // edit shows what was kept).
  void EndChanges() override;

protected:
  int OnCreate(CREATESTRUCT* cs) override;
  void OnDestroy() override;
  void OnSizing(UINT side, RECT* rect) override;
  void OnMoving(UINT side, RECT* rect) override;
  void OnEnterSizeMove() override;

private:
  CSnapWindow snap;
};
