// The sheet editor's resources as the window library holds them: the frame's menu, accelerators,
// tool bar and string table, the popup menu of the document tabs, and the dialogs of the tab bar
// and the property editor.
#pragma once

#include "tools/edkit/Messages.h"

class zuEdKitModule;

namespace zuAtlasResources {

enum : UINT {
  IDR_MAINFRAME = 2000,  // menu
  IDR_ACCELERATORS = 2001,
  IDR_TOOLBAR = 2006,
  IDI_ATLAS = 101,
  IDD_PROPERTY_EDITOR = 2002,
  IDC_OPTION_PLACEHOLDER = 2000,
  IDD_WINDOW_TABS = 7206,
  IDR_TAB_POPUP = 7207,
  IDC_WINDOW_TABS = 7703,
  IDC_STATUS_BAR = 59393,
};

// Commands of the menus, tool bar and accelerators.
enum : UINT {
  ID_FILE_NEW = 57600,
  ID_FILE_OPEN = 57601,
  ID_FILE_CLOSE = 57602,
  ID_FILE_SAVE = 57603,
  ID_FILE_SAVE_AS = 32773,
  ID_FILE_EXIT = 32774,
  ID_FILE_MRU_FIRST = 30000,
  ID_EDIT_UNDO = 57643,
  ID_EDIT_REDO = 57644,
  ID_EDIT_COPY = 57634,
  ID_EDIT_CUT = 57635,
  ID_EDIT_PASTE = 57637,
  ID_EDIT_CLEAR = 57636,  // shown in the Edit menu, handled by no one: deleting is ID_DELETE
  ID_DELETE = 32792,
  ID_DOCUMENT_PROPERTIES = 32788,
  ID_PREFERENCES = 32873,
  ID_GRID_1 = 32806,
  ID_GRID_2 = 32823,
  ID_GRID_4 = 32824,
  ID_GRID_8 = 32825,
  ID_GRID_16 = 32826,
  ID_GRID_32 = 32827,
  ID_SHOW_GRID = 32815,
  ID_SHOW_GRID_NUMBERS = 32816,
  ID_DESELECT_ALL = 32821,
  ID_NUDGE_UP = 32817,
  ID_NUDGE_DOWN = 32822,
  ID_NUDGE_LEFT = 32819,
  ID_NUDGE_RIGHT = 32820,
  ID_ROTATE_CW = 32846,
  ID_ROTATE_CCW = 32847,
  ID_FLIP_VERTICAL = 32848,
  ID_FLIP_HORIZONTAL = 32849,
  ID_SORT_FRONT = 32856,
  ID_SORT_BACK = 32857,
  ID_SNAP_TO_GRID = 32805,
  ID_HIDE = 32853,
  ID_UNHIDE = 32855,
  ID_NEW_IMAGE = 32812,
  ID_NEW_SURFACETYPE = 32813,
  ID_IMPORT_MATERIAL = 32851,
  ID_COMPILE = 32789,
  ID_COMPILE_SURFACETYPES = 32801,
  ID_COMPILE_ALL = 32870,
  ID_COMPILE_ALL_SURFACETYPES = 32871,
  ID_ABOUT = 32872,
  ID_CLOSE_ALL_EXCEPT = 27513,  // the tab popup's, handled by no one
};

// Puts every resource into the module (the current one when null).
void Load(zuEdKitModule* module);

}  // namespace zuAtlasResources
