// The sheet editor's property window.
#include "tools/sheetkit/PropertyEditor.h"

#include "tools/edkit/Preferences.h"
#include "tools/sheetkit/AtlasResources.h"
#include "tools/sheetkit/AtlasTool.h"

// Keeps the property window's placement and its snapping in step with the window's life. The
// constructor creates the window, then restores the placement that OnDestroy stored under the same
// "PropertyEditor" key. Create runs in the body, so snap already exists when OnCreate hands it the
// window.
CPropertyEditor::CPropertyEditor(CWnd* parent)
    : CPropertyDialog(zuAtlasResources::IDC_OPTION_PLACEHOLDER, zuAtlasResources::IDD_PROPERTY_EDITOR, &atlasTool,
                      parent),
      snap(&atlasTool) {
  Create(zuAtlasResources::IDD_PROPERTY_EDITOR, parent);
  if (zuPreferences::zuPreferenceManager* prefs = atlasTool.GetPreferences()) {
    prefs->RestoreWindowPlacement(this, atlasTool.GetWindowPlacementHandle(), "PropertyEditor");
  }
  GetOptionTree()->SetNotify(parent != nullptr, parent);
}

void CPropertyEditor::EndChanges() {
  CPropertyDialog::EndChanges();
  // Nested groups still hold the lock here, so the reload happens once, at the end of the
  // outermost group.
  if (!IsLocked()) {
    CPropertyDialog::LoadChangesFromObjects();
  }
}

int CPropertyEditor::OnCreate(CREATESTRUCT* cs) {
  if (CPropertyDialog::OnCreate(cs) == -1) {
    return -1;
  }
  snap.OnCreate(this);
  return 0;
}

void CPropertyEditor::OnDestroy() {
  // snap and the stored placement both need the window, so the base handler comes last.
  snap.OnDestroy();
  if (zuPreferences::zuPreferenceManager* prefs = atlasTool.GetPreferences()) {
    prefs->StoreWindowPlacement(this, atlasTool.GetWindowPlacementHandle(), "PropertyEditor");
  }
  CPropertyDialog::OnDestroy();
}

void CPropertyEditor::OnSizing(UINT side, RECT* rect) {
  CPropertyDialog::OnSizing(side, rect);
  snap.OnSizing(side, rect);
}

void CPropertyEditor::OnMoving(UINT side, RECT* rect) {
  CPropertyDialog::OnMoving(side, rect);
  snap.OnMoving(side, rect);
}

void CPropertyEditor::OnEnterSizeMove() { snap.OnEnterSizeMove(); }
