// The property dialog and its option tree: one item a published property of the selected editable
// objects (their descriptors and metadata), with its path, label, value text and lock. An item
// edited by the user tells the tree's listener with OTN_ITEMCHANGED; the dialog then writes the
// item back to every selected object (SaveChangesToObjects).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tools/edkit/Dialog.h"

namespace zuUtility {
class zuEditable;
class zuPropertyInfo;
}  // namespace zuUtility
class zuWindowedGameTool;

class EDKIT_API COptionTreeItem {
public:
  // The descriptor's path ("User Interface/Close engine on exit").
  const std::string& GetFullURL() const { return url; }
  const std::string& GetLabel() const { return label; }
  void SetLabel(const char* text) { label = text ? text : ""; }
  // The value as text; empty while the selected objects differ.
  const std::string& GetText() const { return text; }
  void SetText(const char* value) { text = value ? value : ""; }
  bool IsLocked() const { return locked; }
  // A lock the plug-in sets stays over the reloads of the items' values.
  void SetLocked(bool lock) { locked = userLocked = lock; }
  const char* GetWidget() const;
  const char* GetHelp() const;
  const char* GetMetaData(const char* key) const;
  zuUtility::zuPropertyInfo* Info() const { return info; }

private:
  friend class COptionTree;
  friend class CPropertyDialog;
  std::string url;
  std::string label;
  std::string text;
  bool locked = false;
  bool userLocked = false;
  zuUtility::zuPropertyInfo* info = nullptr;
};

// The notification's record: the header and the edited item.
struct NMOPTIONTREE {
  NMHDR hdr;
  COptionTreeItem* item;
};

class EDKIT_API COptionTree : public CWnd {
public:
  COptionTree() { className = "OptionTree"; }
  // Null for a path no item has.
  COptionTreeItem* FindItem(const char* url) const;
  const std::vector<std::unique_ptr<COptionTreeItem>>& Items() const { return treeItems; }
  void DeleteAllItems();
  // Edits go to this window (default: the tree's parent) when on.
  void SetNotify(BOOL on, CWnd* target);
  void ShowInfoWindow(BOOL show) { infoWindow = show != 0; }
  // A user's edit: the text set, then OTN_ITEMCHANGED; false for a missing or locked item.
  bool EditItem(const char* url, const char* value);
  // The items as "url = text" lines in the dump, with " (locked)" and, for a label the plug-in
  // changed, " [label]" after them.
  void Refresh();

private:
  friend class CPropertyDialog;
  COptionTreeItem* Add(zuUtility::zuPropertyInfo* info);
  std::vector<std::unique_ptr<COptionTreeItem>> treeItems;
  CWnd* notifyTarget = nullptr;
  bool notify = true;
  bool infoWindow = true;
};

class EDKIT_API CPropertyDialog : public CDialog {
public:
  enum : UINT { TREE_ID = 11306 };
  // placeholder: the control the tree replaces; resource: the dialog.
  CPropertyDialog(UINT placeholder, UINT resource, zuWindowedGameTool* tool, CWnd* parentWnd);
  ~CPropertyDialog() override;
  BOOL OnInitDialog() override;

  // Changes between Begin and End rebuild the items once, at the end.
  void BeginChanges();
  // The items are rebuilt when the outermost group of changes ends.
  virtual void EndChanges();
  // Inside a group of changes.
  bool IsLocked() const { return changes > 0; }
  void SelectObject(zuUtility::zuEditable* object);
  void DeselectObject(zuUtility::zuEditable* object);
  bool IsItemSelected(const zuUtility::zuEditable* object) const;
  // Forgets the objects and the items.
  void DeleteAllItems();
  // The items' texts from the objects.
  void LoadChangesFromObjects();
  // The item's text into that property of every selected object (through its setter: locks,
  // validators and listeners obeyed); false for an unknown path or a text of the wrong form.
  bool SaveChangesToObjects(const char* url);
  COptionTree* GetOptionTree() { return &tree; }
  const std::vector<zuUtility::zuEditable*>& Selected() const { return selected; }
  void OnSizing(UINT side, RECT* rect) override;
  BOOL OnEraseBkgnd(CDC* dc) override;

private:
  void Rebuild();
  COptionTree tree;
  std::vector<zuUtility::zuEditable*> selected;
  UINT placeholder;
  zuWindowedGameTool* tool;
  int changes = 0;
};
