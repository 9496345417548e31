// Menus of the window-library stand-in: a retained list of items (command, text, enabled, checked)
// with submenus, loaded from the plug-in's menu resources.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tools/edkit/Messages.h"

class CWnd;

enum : UINT {
  MF_BYCOMMAND = 0x0000,
  MF_BYPOSITION = 0x0400,
  MF_STRING = 0x0000,
  MF_SEPARATOR = 0x0800,
  MF_POPUP = 0x0010,
  MF_ENABLED = 0x0000,
  MF_GRAYED = 0x0001,
  MF_DISABLED = 0x0002,
  MF_CHECKED = 0x0008,
  MF_UNCHECKED = 0x0000,
};

class EDKIT_API CMenu {
public:
  CMenu() = default;
  virtual ~CMenu() = default;
  CMenu(const CMenu&) = delete;
  CMenu& operator=(const CMenu&) = delete;

  struct item_t {
    UINT id = 0;  // 0 for a separator or a submenu
    std::string text;
    bool separator = false;
    bool enabled = true;
    int checked = 0;
    std::unique_ptr<CMenu> popup;
  };

  // False when the plug-in has no menu of that identifier.
  BOOL LoadMenu(UINT resource);
  BOOL CreatePopupMenu() { return TRUE; }
  BOOL AppendMenu(UINT flags, UINT_PTR idOrPopup = 0, const char* text = nullptr);
  BOOL InsertMenu(UINT position, UINT flags, UINT_PTR idOrPopup = 0, const char* text = nullptr);
  BOOL DeleteMenu(UINT position, UINT flags);
  BOOL RemoveMenu(UINT position, UINT flags) { return DeleteMenu(position, flags); }
  UINT EnableMenuItem(UINT item, UINT flags);
  UINT CheckMenuItem(UINT item, UINT flags);
  int GetMenuItemCount() const { return static_cast<int>(items.size()); }
  // The command of an item; 0 for a separator, -1 for a submenu or a position out of range.
  UINT GetMenuItemID(int position) const;
  int GetMenuString(UINT item, std::string& out, UINT flags) const;
  CMenu* GetSubMenu(int position) const;
  const std::vector<item_t>& Items() const { return items; }
  // The item of a command anywhere below this menu; null when none.
  item_t* FindCommand(UINT id);

private:
  item_t* Find(UINT item, UINT flags);
  std::vector<item_t> items;
};
