// The sheet editor's resources.
#include "tools/sheetkit/AtlasResources.h"

#include "tools/edkit/Module.h"

namespace zuAtlasResources {

namespace {

// Builds the editor's menus, accelerators, tool bar, prompts and dialogs as tables and stores them
// in a module's maps under their resource ids. Load is the way in: it picks the module, calls
// MainMenu and Accelerators for the larger tables, copies STRINGS row by row and writes the small
// ones in place. A command id ties the tables together, so one command can be a menu entry, a key,
// a button and a prompt. Key names inside menu labels are display text; the keys themselves are
// bound in Accelerators, so the two have to be changed together.
typedef zuEdKitModule::menuItem_t item_t;

// Copied into each list that names it. Submenu headings carry id 0 as well, so the id alone does
// not mark a separator; a heading differs by its nested entries.
const item_t SEPARATOR = {0, "", {}};

// The outer entries are the headings of the menu bar, in order, with id 0 because they open a list
// instead of sending a command. In the Grid menu the key is the position and not the size: key n
// picks 2^(n-1) units, so key 3 gives 4 units and key 5 gives 16.
std::vector<item_t> MainMenu() {
  return {
      {0, "&File",
       {{ID_FILE_NEW, "&New\tCtrl+N", {}},
        {ID_FILE_OPEN, "&Open...\tCtrl+O", {}},
        {ID_FILE_SAVE, "&Save\tCtrl+S", {}},
        {ID_FILE_SAVE_AS, "Save &as...\tCtrl+Shift+S", {}},
        {ID_FILE_CLOSE, "&Close\tCtrl+F4", {}},
        SEPARATOR,
        // The recent-file list replaces the placeholder.
        {0, "&Recent files", {{ID_FILE_MRU_FIRST, "Recent File", {}}}},
        SEPARATOR,
        {ID_FILE_EXIT, "E&xit\tAlt+F4", {}}}},
      {0, "&Edit",
       {{ID_EDIT_UNDO, "Undo\tCtrl+Z", {}},
        {ID_EDIT_REDO, "Redo\tCtrl+Y", {}},
        SEPARATOR,
        {ID_EDIT_CUT, "Cu&t\tCtrl+X", {}},
        {ID_EDIT_COPY, "&Copy\tCtrl+C", {}},
        {ID_EDIT_PASTE, "&Paste\tCtrl+V", {}},
        {ID_EDIT_CLEAR, "&Delete\tDelete", {}},
        SEPARATOR,
        {ID_DOCUMENT_PROPERTIES, "Document &Properties\tAlt+Enter", {}},
        {ID_PREFERENCES, "P&references...", {}}}},
      {0, "&Grid",
       {{ID_GRID_1, "&1 Unit\t1", {}},
        {ID_GRID_2, "&2 Units\t2", {}},
        {ID_GRID_4, "&4 Units\t3", {}},
        {ID_GRID_8, "&8 Units\t4", {}},
        {ID_GRID_16, "1&6 Units\t5", {}},
        {ID_GRID_32, "&32 Units\t6", {}},
        SEPARATOR,
        {ID_SHOW_GRID, "Show &Grid\t0", {}},
        {ID_SHOW_GRID_NUMBERS, "Show Grid &Numbers\t-", {}}}},
      {0, "&Selection",
       {{ID_DESELECT_ALL, "&Deselect All\tEsc", {}},
        {ID_SNAP_TO_GRID, "&Snap to grid\tCtrl+G", {}},
        SEPARATOR,
        {ID_ROTATE_CW, "90 &Clockwise", {}},
        {ID_ROTATE_CCW, "90 C&ounterclockwise", {}},
        {ID_FLIP_VERTICAL, "Flip &Vertical", {}},
        {ID_FLIP_HORIZONTAL, "Flip &Horizontal", {}},
        SEPARATOR,
        {ID_SORT_FRONT, "Sort to &Front\tPage Up", {}},
        {ID_SORT_BACK, "Sort to &Back\tPage Down", {}}}},
      {0, "&View", {{ID_HIDE, "&Hide\tH", {}}, {ID_UNHIDE, "&Unhide\tShift+H", {}}}},
      {0, "&Action",
       {{ID_NEW_IMAGE, "New &Image\tEnter", {}},
        {ID_NEW_SURFACETYPE, "New &SurfaceType\tCtrl+Enter", {}},
        {ID_IMPORT_MATERIAL, "Import From &Material...", {}},
        SEPARATOR,
        {ID_COMPILE, "&Compile...\tF5", {}},
        {ID_COMPILE_SURFACETYPES, "Compile &SurfaceTypes...\tCtrl+F5", {}}}},
      {0, "&Tools",
       {{ID_COMPILE_ALL, "Compile &All", {}}, {ID_COMPILE_ALL_SURFACETYPES, "Compile All Surface&Types", {}}}},
      {0, "&Help", {{ID_ABOUT, "&About...", {}}}},
  };
}

// Windows virtual-key codes for keys without a letter or digit. Letters and digits need no entry,
// since their code equals the upper-case character, as 'N' does.
enum : int {
  KEY_RETURN = 0x0D,
  KEY_ESCAPE = 0x1B,
  KEY_PRIOR = 0x21,
  KEY_NEXT = 0x22,
  KEY_LEFT = 0x25,
  KEY_UP = 0x26,
  KEY_RIGHT = 0x27,
  KEY_DOWN = 0x28,
  KEY_DELETE = 0x2E,
  KEY_F4 = 0x73,
  KEY_F5 = 0x74,
  // The minus key of the main block; the numeric keypad's minus has a different code.
  KEY_MINUS = 0xBD,
};

// Letters must stay upper case: 'N' is 0x4E, the N key, while 'n' is 0x6E, the keypad's decimal
// point. No combination of key and modifiers occurs twice, and the flags alone separate rows such
// as Ctrl+S and Ctrl+Shift+S. Delete has two rows, plain and with Ctrl, for the same command.
std::vector<zuEdKitModule::accel_t> Accelerators() {
  // key, ctrl, shift, alt, command
  return {
      {'N', true, false, false, ID_FILE_NEW},
      {'O', true, false, false, ID_FILE_OPEN},
      {'S', true, false, false, ID_FILE_SAVE},
      {'S', true, true, false, ID_FILE_SAVE_AS},
      {KEY_F4, true, false, false, ID_FILE_CLOSE},
      {KEY_F4, false, false, true, ID_FILE_EXIT},
      {'Z', true, false, false, ID_EDIT_UNDO},
      {'Y', true, false, false, ID_EDIT_REDO},
      {'C', true, false, false, ID_EDIT_COPY},
      {'X', true, false, false, ID_EDIT_CUT},
      {'V', true, false, false, ID_EDIT_PASTE},
      {KEY_DELETE, false, false, false, ID_DELETE},
      {KEY_DELETE, true, false, false, ID_DELETE},
      {KEY_RETURN, false, false, true, ID_DOCUMENT_PROPERTIES},
      {KEY_RETURN, false, false, false, ID_NEW_IMAGE},
      {KEY_RETURN, true, false, false, ID_NEW_SURFACETYPE},
      {KEY_ESCAPE, false, false, false, ID_DESELECT_ALL},
      {KEY_UP, false, false, false, ID_NUDGE_UP},
      {KEY_DOWN, false, false, false, ID_NUDGE_DOWN},
      {KEY_LEFT, false, false, false, ID_NUDGE_LEFT},
      {KEY_RIGHT, false, false, false, ID_NUDGE_RIGHT},
      {'G', true, false, false, ID_SNAP_TO_GRID},
      {KEY_PRIOR, false, false, false, ID_SORT_FRONT},
      {KEY_NEXT, false, false, false, ID_SORT_BACK},
      {'H', false, false, false, ID_HIDE},
      {'H', false, true, false, ID_UNHIDE},
      {KEY_F5, false, false, false, ID_COMPILE},
      {KEY_F5, true, false, false, ID_COMPILE_SURFACETYPES},
      {'0', false, false, false, ID_SHOW_GRID},
      {KEY_MINUS, false, false, false, ID_SHOW_GRID_NUMBERS},
      {'1', false, false, false, ID_GRID_1},
      {'2', false, false, false, ID_GRID_2},
      {'3', false, false, false, ID_GRID_4},
      {'4', false, false, false, ID_GRID_8},
      {'5', false, false, false, ID_GRID_16},
      {'6', false, false, false, ID_GRID_32},
  };
}

// Status-bar prompt, then after the line break the tool tip.
const struct {
  // Each id has one row; in a repeated one the later text would win in Load. Grid sizes and nudges
  // have no row and so get no string.
  UINT id;
  // One line break per row: "Quit the editor\nExit" gives the prompt "Quit the editor" and the tip
  // "Exit".
  const char* text;
} STRINGS[] = {
    {ID_FILE_NEW, "Create a new Sheet\nNew Sheet"},
    {ID_FILE_OPEN, "Open an existing Sheet\nOpen Sheet"},
    {ID_FILE_SAVE, "Save the current Sheet\nSave Sheet"},
    {ID_FILE_SAVE_AS, "Save the current Sheet under a new name\nSave Sheet As"},
    {ID_FILE_CLOSE, "Close the current Sheet\nClose Sheet"},
    {ID_FILE_EXIT, "Quit the editor\nExit"},
    {ID_EDIT_UNDO, "Undo the last action\nUndo"},
    {ID_EDIT_REDO, "Redo the previously undone action\nRedo"},
    {ID_EDIT_CUT, "Cut the selection and put it on the Clipboard\nCut"},
    {ID_EDIT_COPY, "Copy the selection and put it on the Clipboard\nCopy"},
    {ID_EDIT_PASTE, "Insert Clipboard contents\nPaste"},
    {ID_EDIT_CLEAR, "Erase the selection\nDelete"},
    {ID_DOCUMENT_PROPERTIES, "Edit the properties of the current Sheet\nDocument Properties"},
    {ID_PREFERENCES, "Edit the editor's preferences\nPreferences"},
    {ID_SHOW_GRID, "Show or hide the grid\nShow Grid"},
    {ID_SHOW_GRID_NUMBERS, "Show or hide the grid numbers\nShow Grid Numbers"},
    {ID_DESELECT_ALL, "Deselect everything\nDeselect All"},
    {ID_SNAP_TO_GRID, "Snap the selection to the grid\nSnap to grid"},
    {ID_ROTATE_CW, "Rotate the selection 90 degrees clockwise\n90 Clockwise"},
    {ID_ROTATE_CCW, "Rotate the selection 90 degrees counterclockwise\n90 Counterclockwise"},
    {ID_FLIP_VERTICAL, "Flip the selection vertically\nFlip Vertical"},
    {ID_FLIP_HORIZONTAL, "Flip the selection horizontally\nFlip Horizontal"},
    {ID_SORT_FRONT, "Move the selection to the front\nSort to Front"},
    {ID_SORT_BACK, "Move the selection to the back\nSort to Back"},
    {ID_HIDE, "Hide the selection\nHide"},
    {ID_UNHIDE, "Show every hidden shape\nUnhide"},
    {ID_NEW_IMAGE, "Add a new Image shape\nNew Image"},
    {ID_NEW_SURFACETYPE, "Add a new SurfaceType shape\nNew SurfaceType"},
    {ID_IMPORT_MATERIAL, "Add an Image shape with the textures of a material\nImport From Material"},
    {ID_COMPILE, "Compile the current Sheet\nCompile"},
    {ID_COMPILE_SURFACETYPES, "Compile the SurfaceTypes of the current Sheet\nCompile SurfaceTypes"},
    {ID_COMPILE_ALL, "Compile every Sheet\nCompile All"},
    {ID_COMPILE_ALL_SURFACETYPES, "Compile the SurfaceTypes of every Sheet\nCompile All SurfaceTypes"},
    {ID_ABOUT, "Display program information\nAbout"},
};

}  // namespace

// With neither an argument nor a current module it returns silently and nothing is loaded. A
// second call overwrites the entries under the same ids.
void Load(zuEdKitModule* module) {
  zuEdKitModule* m = module ? module : zuEdKitModule::Current();
  if (!m) {
    return;
  }
  m->menus[IDR_MAINFRAME] = MainMenu();
  // Same shape as a menu bar with a single heading, so the popup's entries lie one level below the
  // stored list. Save and Close reuse the File menu's command ids.
  m->menus[IDR_TAB_POPUP] = {{0, "Tabs",
                              {{ID_FILE_SAVE, "Save", {}},
                               {ID_FILE_CLOSE, "Close...", {}},
                               SEPARATOR,
                               {ID_CLOSE_ALL_EXCEPT, "Close All Except This...", {}}}}};
  m->accelerators[IDR_ACCELERATORS] = Accelerators();
  // Buttons from left to right, with 0 as the gap between groups. Each of the 20 commands has a
  // row in STRINGS, which supplies its tool tip; a new button needs one too.
  m->toolbars[IDR_TOOLBAR] = {ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_SAVE, 0, ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_PASTE, 0,
                              ID_COMPILE, ID_COMPILE_SURFACETYPES, 0, ID_DOCUMENT_PROPERTIES, 0, ID_NEW_IMAGE,
                              ID_NEW_SURFACETYPE, ID_IMPORT_MATERIAL, 0, ID_ROTATE_CW, ID_ROTATE_CCW,
                              ID_FLIP_HORIZONTAL, ID_FLIP_VERTICAL, 0, ID_SORT_FRONT, ID_SORT_BACK, 0, ID_HIDE,
                              ID_UNHIDE};
  for (const auto& s : STRINGS) {
    m->strings[s.id] = s.text;
  }
  // The group box keeps a margin of 7 on each side: 7 + 218 + 7 = 232 across and 7 + 243 + 7 = 257
  // down. Resizing the dialog means resizing the box.
  m->dialogs[IDD_PROPERTY_EDITOR] = {"Property Editor", 232, 257,
                                     {{IDC_OPTION_PLACEHOLDER, "GroupBox", "", {7, 7, 218, 243}}}};
  // The tab control spans the width less 7 at both ends: 7 + 272 + 7 = 286.
  m->dialogs[IDD_WINDOW_TABS] = {"", 286, 20, {{IDC_WINDOW_TABS, "SysTabControl32", "", {7, 4, 272, 13}}}};
}

}  // namespace zuAtlasResources
