// Menus from the plug-in's resources.
#include "tools/edkit/Menu.h"

#include "tools/edkit/Module.h"

namespace {

// Builds a menu tree from the module's resource entries and then lets callers look up and change
// its items. An entry with sub-entries becomes a submenu whatever its id, one with id 0 a
// separator, the rest commands. New items all pass through InsertMenu, which decodes the flags.
// Lookups by position stay in this menu, while lookups by command also search the submenus, depth
// first. Each menu owns its submenus, so removing an item frees the tree under it.
void Fill(CMenu& menu, const std::vector<zuEdKitModule::menuItem_t>& source) {
  for (const auto& s : source) {
    if (!s.items.empty()) {
      auto* popup = new CMenu;
      Fill(*popup, s.items);
      menu.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(popup), s.text.c_str());
    } else if (s.id == 0) {
      menu.AppendMenu(MF_SEPARATOR);
    } else {
      menu.AppendMenu(MF_STRING, s.id, s.text.c_str());
    }
  }
}

}  // namespace

BOOL CMenu::LoadMenu(UINT resource) {
  zuEdKitModule* m = zuEdKitModule::Current();
  if (!m) return FALSE;
  auto it = m->menus.find(resource);
  if (it == m->menus.end()) return FALSE;
  // The old items go only once the resource is found, so a failed load leaves the menu as it was.
  items.clear();
  Fill(*this, it->second);
  return TRUE;
}

BOOL CMenu::AppendMenu(UINT flags, UINT_PTR idOrPopup, const char* text) {
  return InsertMenu(static_cast<UINT>(items.size()), flags | MF_BYPOSITION, idOrPopup, text);
}

BOOL CMenu::InsertMenu(UINT position, UINT flags, UINT_PTR idOrPopup, const char* text) {
  item_t item;
  item.text = text ? text : "";
  item.separator = (flags & MF_SEPARATOR) != 0;
  item.enabled = (flags & (MF_GRAYED | MF_DISABLED)) == 0;
  item.checked = (flags & MF_CHECKED) ? 1 : 0;
  // With MF_POPUP the number is really a CMenu pointer. It must come from new, and the caller must
  // not delete it, as the item's unique_ptr will.
  if (flags & MF_POPUP) {
    // The menu takes the submenu over.
    item.popup.reset(reinterpret_cast<CMenu*>(idOrPopup));
  } else if (!item.separator) {
    item.id = static_cast<UINT>(idOrPopup);
  }
  size_t at = items.size();
  if (flags & MF_BYPOSITION) {
    // A position past the end appends; AppendMenu relies on this end position.
    at = position < items.size() ? position : items.size();
  } else {
    // By command, the new item goes before the match. Only this level is searched, and without a
    // match the item is appended.
    for (size_t i = 0; i < items.size(); i++) {
      if (items[i].id == position && !items[i].separator) {
        at = i;
        break;
      }
    }
  }
  // Inserting can move the items, so an item_t pointer from FindCommand is no longer valid
  // afterwards. Submenu pointers stay good.
  items.insert(items.begin() + static_cast<std::ptrdiff_t>(at), std::move(item));
  return TRUE;
}

CMenu::item_t* CMenu::Find(UINT item, UINT flags) {
  if (flags & MF_BYPOSITION) {
    return item < items.size() ? &items[item] : nullptr;
  }
  return FindCommand(item);
}

CMenu::item_t* CMenu::FindCommand(UINT id) {
  for (item_t& i : items) {
    // Separators and submenus carry id 0 and are excluded, so looking for command 0 does not hit
    // them.
    if (!i.separator && !i.popup && i.id == id) return &i;
    if (i.popup) {
      if (item_t* found = i.popup->FindCommand(id)) return found;
    }
  }
  return nullptr;
}

BOOL CMenu::DeleteMenu(UINT position, UINT flags) {
  item_t* item = Find(position, flags);
  if (!item) return FALSE;
  // Find may have returned an item of a submenu. Comparing addresses shows whether it is one of
  // ours before anything is erased.
  for (size_t i = 0; i < items.size(); i++) {
    if (&items[i] == item) {
      items.erase(items.begin() + static_cast<std::ptrdiff_t>(i));
      return TRUE;
    }
  }
  // A command of a submenu: removed there.
  for (item_t& i : items) {
    if (i.popup && i.popup->DeleteMenu(position, flags)) return TRUE;
  }
  return FALSE;
}

UINT CMenu::EnableMenuItem(UINT item, UINT flags) {
  item_t* i = Find(item, flags);
  if (!i) return static_cast<UINT>(-1);
  // The former state is returned, so a caller can restore it; -1 means no such item.
  const UINT was = i->enabled ? MF_ENABLED : MF_GRAYED;
  i->enabled = (flags & (MF_GRAYED | MF_DISABLED)) == 0;
  return was;
}

UINT CMenu::CheckMenuItem(UINT item, UINT flags) {
  item_t* i = Find(item, flags);
  if (!i) return static_cast<UINT>(-1);
  const UINT was = i->checked ? MF_CHECKED : MF_UNCHECKED;
  i->checked = (flags & MF_CHECKED) ? 1 : 0;
  return was;
}

UINT CMenu::GetMenuItemID(int position) const {
  if (position < 0 || position >= GetMenuItemCount()) return static_cast<UINT>(-1);
  const item_t& i = items[static_cast<size_t>(position)];
  return i.popup ? static_cast<UINT>(-1) : i.id;
}

int CMenu::GetMenuString(UINT item, std::string& out, UINT flags) const {
  // The cast is only needed because Find is not const; nothing is changed through it.
  const item_t* i = const_cast<CMenu*>(this)->Find(item, flags);
  out = i ? i->text : "";
  return static_cast<int>(out.size());
}

CMenu* CMenu::GetSubMenu(int position) const {
  if (position < 0 || position >= GetMenuItemCount()) return nullptr;
  // The pointer is borrowed from the item, and null when the item has no submenu.
  return items[static_cast<size_t>(position)].popup.get();
}
