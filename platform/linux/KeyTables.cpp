// The platform's key lists: every keyboard key, mouse button and controller button registered with
// the key input manager, and the tables from a platform code to the registered key.
#include <cstdio>

#include "corelib/text/Str.h"
#include "corelib/text/WStr.h"
#include "framework/input/KeyCodes.h"
#include "corelib/host/ControllerManager.h"

// Turns platform key codes into registered keys. The start-up functions pass each name to
// Key_RegisterKey and store the number it returns in a table indexed by platform code; the lookups
// at the end go from code to number to key. SDL keysyms first go through Sys_KeyCodeForSDLKeysym,
// which yields codes in the numbering of the list below. Controller buttons have no code table
// here: their keys are registered under names built from slot and button. The keyboard and mouse
// tables hold -1 until their start-up function has run.
const keyListRow_t keyboardKeyList[NUM_KEYBOARD_KEY_ROWS] = {
    {"BACKSPACE", 8, "engine/keys/backspace"},
    {"TAB", 9, "engine/keys/tab"},
    {"ENTER", 13, "engine/keys/enter"},
    {"ESCAPE", 27, "engine/keys/escape"},
    {"SPACE", 32, "engine/keys/space"},
    {"!", 33, nullptr},
    {"#", 35, nullptr},
    {"$", 36, nullptr},
    {"&", 38, nullptr},
    {"APOSTROPHE", 39, "engine/keys/apostrophe"},
    {"(", 40, nullptr},
    {")", 41, nullptr},
    {"*", 42, nullptr},
    {"+", 43, nullptr},
    {",", 44, nullptr},
    {"-", 45, nullptr},
    {".", 46, nullptr},
    {"/", 47, nullptr},
    {"0", 48, nullptr},
    {"1", 49, nullptr},
    {"2", 50, nullptr},
    {"3", 51, nullptr},
    {"4", 52, nullptr},
    {"5", 53, nullptr},
    {"6", 54, nullptr},
    {"7", 55, nullptr},
    {"8", 56, nullptr},
    {"9", 57, nullptr},
    {"SEMICOLON", 59, "engine/keys/semicolon"},
    {"=", 61, nullptr},
    {"[", 91, nullptr},
    {"\\", 92, nullptr},
    {"]", 93, nullptr},
    {"`", 96, nullptr},
    {"a", 97, nullptr},
    {"b", 98, nullptr},
    {"c", 99, nullptr},
    {"d", 100, nullptr},
    {"e", 101, nullptr},
    {"f", 102, nullptr},
    {"g", 103, nullptr},
    {"h", 104, nullptr},
    {"i", 105, nullptr},
    {"j", 106, nullptr},
    {"k", 107, nullptr},
    {"l", 108, nullptr},
    {"m", 109, nullptr},
    {"n", 110, nullptr},
    {"o", 111, nullptr},
    {"p", 112, nullptr},
    {"q", 113, nullptr},
    {"r", 114, nullptr},
    {"s", 115, nullptr},
    {"t", 116, nullptr},
    {"u", 117, nullptr},
    {"v", 118, nullptr},
    {"w", 119, nullptr},
    {"x", 120, nullptr},
    {"y", 121, nullptr},
    {"z", 122, nullptr},
    {"CAPSLOCK", 129, "engine/keys/capslock"},
    {"SCROLL", 130, "engine/keys/scroll"},
    {"PAUSE", 131, "engine/keys/pause"},
    {"UPARROW", 133, "engine/keys/uparrow"},
    {"DOWNARROW", 134, "engine/keys/downarrow"},
    {"LEFTARROW", 135, "engine/keys/leftarrow"},
    {"RIGHTARROW", 136, "engine/keys/rightarrow"},
    {"LWIN", 137, "engine/keys/lwin"},
    {"RWIN", 138, "engine/keys/rwin"},
    {"MENU", 139, "engine/keys/menu"},
    {"ALT", 140, "engine/keys/alt"},
    {"CTRL", 141, "engine/keys/ctrl"},
    {"SHIFT", 142, "engine/keys/shift"},
    {"INS", 143, "engine/keys/ins"},
    {"DEL", 144, "engine/keys/del"},
    {"PGDN", 145, "engine/keys/pgdn"},
    {"PGUP", 146, "engine/keys/pgup"},
    {"HOME", 147, "engine/keys/home"},
    {"END", 148, "engine/keys/end"},
    {"F1", 149, "engine/keys/f1"},
    {"F2", 150, "engine/keys/f2"},
    {"F3", 151, "engine/keys/f3"},
    {"F4", 152, "engine/keys/f4"},
    {"F5", 153, "engine/keys/f5"},
    {"F6", 154, "engine/keys/f6"},
    {"F7", 155, "engine/keys/f7"},
    {"F8", 156, "engine/keys/f8"},
    {"F9", 157, "engine/keys/f9"},
    {"F10", 158, "engine/keys/f10"},
    {"F11", 159, "engine/keys/f11"},
    {"F12", 160, "engine/keys/f12"},
    {"F13", 161, "engine/keys/f13"},
    {"F14", 162, "engine/keys/f14"},
    {"F15", 163, "engine/keys/f15"},
    {"F16", 164, "engine/keys/f16"},
    {"KP_HOME", 165, "engine/keys/kp_home"},
    {"KP_UPARROW", 166, "engine/keys/kp_uparrow"},
    {"KP_PGUP", 167, "engine/keys/kp_pgup"},
    {"KP_LEFTARROW", 168, "engine/keys/kp_leftarrow"},
    {"KP_5", 169, "engine/keys/kp_5"},
    {"KP_RIGHTARROW", 170, "engine/keys/kp_rightarrow"},
    {"KP_END", 171, "engine/keys/kp_end"},
    {"KP_DOWNARROW", 172, "engine/keys/kp_downarrow"},
    {"KP_PGDN", 173, "engine/keys/kp_pgdn"},
    {"KP_ENTER", 174, "engine/keys/kp_enter"},
    {"KP_INS", 175, "engine/keys/kp_ins"},
    {"KP_DEL", 176, "engine/keys/kp_del"},
    {"KP_SLASH", 177, "engine/keys/kp_slash"},
    {"KP_MINUS", 178, "engine/keys/kp_minus"},
    {"KP_PLUS", 179, "engine/keys/kp_plus"},
    {"KP_NUMLOCK", 180, "engine/keys/kp_numlock"},
    {"KP_STAR", 181, "engine/keys/kp_star"},
    {"KP_EQUALS", 182, "engine/keys/kp_equals"},
    {"PRINTSCREEN", 250, "engine/keys/printscr"},
    {"RIGHTALT", 251, "engine/keys/rightalt"},
    {"RIGHTSHIFT", 252, "engine/keys/rightshift"},
    {"RIGHTCTRL", 253, "engine/keys/rightctrl"},
    {"COMMAND", 128, "engine/keys/command"},
    {"OEM102", 225, "engine/keys/oem102"},
    {"AUX1", 230, "engine/keys/aux1"},
    {"AUX2", 233, "engine/keys/aux2"},
    {"AUX3", 234, "engine/keys/aux3"},
    {"AUX4", 235, "engine/keys/aux4"},
    {"AUX5", 237, "engine/keys/aux5"},
    {"AUX6", 238, "engine/keys/aux6"},
    {"AUX7", 239, "engine/keys/aux7"},
    {"AUX8", 240, "engine/keys/aux8"},
    {"AUX9", 243, "engine/keys/aux9"},
    {"AUX10", 244, "engine/keys/aux10"},
};

// Codes start at 1, so entry 0 of the mouse table stays -1 and Sys_GetKeyForMouseCode refuses 0.
// The two wheel directions are listed as keys like the buttons.
const keyListRow_t mouseKeyList[NUM_MOUSE_KEY_ROWS] = {
    {"MOUSE1", 1, "engine/keys/mouse1"},    {"MOUSE2", 2, "engine/keys/mouse2"},
    {"MOUSE3", 3, "engine/keys/mouse3"},    {"MOUSE4", 4, "engine/keys/mouse4"},
    {"MOUSE5", 5, "engine/keys/mouse5"},    {"MOUSE6", 6, "engine/keys/mouse6"},
    {"MOUSE7", 7, "engine/keys/mouse7"},    {"MOUSE8", 8, "engine/keys/mouse8"},
    {"MOUSE9", 9, "engine/keys/mouse9"},    {"MOUSE10", 10, "engine/keys/mouse10"},
    {"MOUSE11", 11, "engine/keys/mouse11"}, {"MOUSE12", 12, "engine/keys/mouse12"},
    {"MWHEELDOWN", 13, "engine/keys/mwheeldown"}, {"MWHEELUP", 14, "engine/keys/mwheelup"},
};

// Indexed by button minus FIRST_NAMED_CONTROLLER_BUTTON, so the order here decides which button
// gets which name. The lower-cased form also ends the localisation key, so renaming an entry
// changes both strings.
const char* const controllerButtonNames[MAX_CONTROLLER_BUTTONS - FIRST_NAMED_CONTROLLER_BUTTON] = {
    "LEFT_TRIGGER", "RIGHT_TRIGGER", "DPAD_UP", "DPAD_DOWN", "DPAD_LEFT", "DPAD_RIGHT",
};

// Registered key numbers by platform code; -1 until the key input manager's start-up fills them.
static int keyboardCodeTable[NUM_KEYBOARD_CODES];
static int mouseCodeTable[NUM_MOUSE_CODES];
// Static storage starts as zero, which would read as a key number; this initialiser puts -1 in
// both tables during static initialisation, ahead of the start-up functions.
static bool codeTablesCleared = [] {
  for (int& k : keyboardCodeTable) k = -1;
  for (int& k : mouseCodeTable) k = -1;
  return true;
}();

namespace {
// SDL 1.2 keysyms that do not map to themselves; 0 = no entry.
struct sdlKeyTable_t {
  // Covers keysyms 0 to 322. Zero marks a gap, so no keysym can be mapped to code 0 through this
  // table.
  unsigned char code[323] = {};
  sdlKeyTable_t() {
    code[8] = K_BACKSPACE;
    code[19] = K_PAUSE;
    code[127] = K_DEL;
    // Ordered by keypad digit: SDL numbers keypad 0 to 9 as 256 to 263 and on to 265, so keypad 7
    // is 263 and becomes K_KP_HOME. The codes carry the navigation names whatever the Num Lock
    // state.
    const unsigned char keypad[10] = {K_KP_INS, K_KP_END, K_KP_DOWNARROW, K_KP_PGDN, K_KP_LEFTARROW,
                                      K_KP_5, K_KP_RIGHTARROW, K_KP_HOME, K_KP_UPARROW, K_KP_PGUP};
    for (int i = 0; i < 10; i++) code[256 + i] = keypad[i];
    code[266] = K_KP_DEL;
    code[267] = K_KP_SLASH;
    code[268] = K_KP_STAR;
    code[269] = K_KP_MINUS;
    code[270] = K_KP_PLUS;
    code[271] = K_KP_ENTER;
    code[272] = K_KP_EQUALS;
    code[273] = K_UPARROW;
    code[274] = K_DOWNARROW;
    code[275] = K_RIGHTARROW;
    code[276] = K_LEFTARROW;
    code[277] = K_INS;
    code[278] = K_HOME;
    code[279] = K_END;
    code[280] = K_PGUP;
    code[281] = K_PGDN;
    // Relies on the function key codes being consecutive, as they are in the key list: F1 is 149
    // and F16 is 164. The last pass, i = 15, fills keysym 297.
    for (int i = 0; i < 16; i++) code[282 + i] = static_cast<unsigned char>(K_F1 + i);  // F1-F15, then 297
    code[300] = K_KP_NUMLOCK;
    code[301] = K_CAPSLOCK;
    code[302] = K_SCROLL;
    // Right-hand Shift, Ctrl and Alt get codes of their own, while the left-hand ones take the
    // plain K_SHIFT, K_CTRL and K_ALT.
    code[303] = K_RIGHTSHIFT;
    code[304] = K_SHIFT;
    code[305] = K_RIGHTCTRL;
    code[306] = K_CTRL;
    code[307] = K_RIGHTALT;
    code[308] = K_ALT;
    // SDL 1.2 has both a Meta pair (309 right, 310 left) and a Super pair (311 left, 312 right).
    // Both land on the same two Windows key codes, and the sides run in opposite order.
    code[309] = K_RWIN;
    code[310] = K_LWIN;
    code[311] = K_LWIN;
    code[312] = K_RWIN;
    code[316] = K_PRINTSCREEN;
    code[319] = K_MENU;
  }
};
const sdlKeyTable_t sdlKeyTable;
}  // namespace

// Gives the key code for an SDL 1.2 keysym, or -1 when there is none. Keysym 273 is found in the
// table and gives K_UPARROW; 97 has no entry and stays 97, the code of "a" in the key list.
int Sys_KeyCodeForSDLKeysym(int keysym) {
  if (keysym < 0) {
    return -1;
  }
  // The range test has to come first, as it keeps larger keysyms from indexing past the table.
  if (keysym < 323 && sdlKeyTable.code[keysym] != 0) {
    return sdlKeyTable.code[keysym];
  }
  return keysym <= K_LAST_KEYCODE ? keysym : -1;
}

// Registers the keyboard in two passes: the listed keys first, then a generic key for each code
// still without one. Afterwards codes the list doesn't mention have a key to look up too.
void Sys_InitKeyCodeTable() {
  (void)codeTablesCleared;
  // The second pass skips entries that aren't -1, so numbers left from an earlier run would keep
  // their codes from being registered again.
  for (int& k : keyboardCodeTable) k = -1;
  for (const keyListRow_t& row : keyboardKeyList) {
    int number;
    // A row with a localisation key passes that and no display text; the others show their own
    // name, such as "a" or "[".
    if (row.locKey) {
      number = Key_RegisterKey(row.name, row.locKey, nullptr);
    } else {
      kyWStr display;
      for (const char* c = row.name; *c; c++) {
        // Going through unsigned char keeps a byte above 127 from being sign-extended when it is
        // widened.
        display.Append(static_cast<wchar_t>(static_cast<unsigned char>(*c)));
      }
      number = Key_RegisterKey(row.name, nullptr, display.c_str());
    }
    keyboardCodeTable[row.code] = number;
  }
  for (int code = 0; code < NUM_KEYBOARD_CODES; code++) {
    if (keyboardCodeTable[code] != -1) {
      continue;
    }
    char name[8];
    wchar_t display[8];
    // Code 127 isn't in the list, so its name becomes "0x7f" and its display text "0x7F". The size
    // given to swprintf counts wide characters, not bytes.
    snprintf(name, sizeof(name), "0x%02x", code);
    swprintf(display, 8, L"0x%02X", code);
    keyboardCodeTable[code] = Key_RegisterKey(name, nullptr, display);
  }
}

// Fills only the codes in the mouse list. There is no second pass as for the keyboard, so an
// unlisted code keeps -1.
void Sys_InitMouseKeyTable() {
  for (int& k : mouseCodeTable) k = -1;
  for (const keyListRow_t& row : mouseKeyList) {
    mouseCodeTable[row.code] = Key_RegisterKey(row.name, row.locKey, nullptr);
  }
}

// Builds the key name and localisation key for one button. Both outputs are emptied first, so a
// button out of range returns false with two empty strings. The slot is not checked, only printed.
bool Sys_ControllerKeyName(int slot, int button, kyStr& name, kyStr& locKey) {
  name.Empty();
  locKey.Empty();
  if (button < 0 || button >= MAX_CONTROLLER_BUTTONS) {
    return false;
  }
  if (button < FIRST_NAMED_CONTROLLER_BUTTON) {
    // Buttons count from 0 but are named from 1: slot 1, button 0 gives "joy1_1" and
    // "engine/keys/controller/1/button1".
    name = kyStr::FormatTemp("joy%d_%d", slot, button + 1);
    locKey = kyStr::FormatTemp("engine/keys/controller/%d/button%d", slot, button + 1);
  } else {
    const char* buttonName = controllerButtonNames[button - FIRST_NAMED_CONTROLLER_BUTTON];
    name = kyStr::FormatTemp("joy%d_%s", slot, buttonName);
    // The name keeps its capitals while the localisation key is lower case: "joy2_DPAD_UP" goes
    // with "engine/keys/controller/2/dpad_up".
    kyStr lower(buttonName);
    lower.ToLower();
    locKey = kyStr::FormatTemp("engine/keys/controller/%d/%s", slot, lower.c_str());
  }
  return true;
}

void Sys_InitControllerKeys() {
  Sys_RegisterDeviceMappingCallback();
  kyStr name;
  kyStr locKey;
  // Slots count from 1 and buttons from 0, matching what Sys_ControllerKeyName expects. Its result
  // can be ignored because the loop stays within the button range.
  for (int slot = 1; slot <= MAX_CONTROLLER_SLOTS; slot++) {
    for (int button = 0; button < MAX_CONTROLLER_BUTTONS; button++) {
      Sys_ControllerKeyName(slot, button, name, locKey);
      Key_RegisterKey(name.c_str(), locKey.c_str(), nullptr);
    }
  }
}

// Codes outside the table give null. Before Sys_InitKeyCodeTable has run, the number passed on is
// the -1 filler.
zuKey* Sys_GetKeyForKeyCode(int keyCode) {
  if (keyCode < 0 || keyCode >= NUM_KEYBOARD_CODES) {
    return nullptr;
  }
  return Key_GetKeyByNumber(keyboardCodeTable[keyCode]);
}

zuKey* Sys_GetKeyForMouseCode(int mouseCode) {
  if (mouseCode < 1 || mouseCode >= NUM_MOUSE_CODES) {
    return nullptr;
  }
  return Key_GetKeyByNumber(mouseCodeTable[mouseCode]);
}

