// Platform key codes (keyboard 0-254, mouse 1-14), the tables from a code to the registered key,
// and the key names of the controller slots; the platform registers these keys with the key input
// manager at its start-up.
#pragma once

class kyStr;
struct zuKey;

// Keyboard codes: printable keys use their ASCII code, named keys these values.
enum keyCode_t {
  K_NONE = -1,
  K_BACKSPACE = 8,
  K_TAB = 9,
  K_ENTER = 13,
  K_ESCAPE = 27,
  K_SPACE = 32,
  K_APOSTROPHE = 39,
  K_SEMICOLON = 59,
  K_GRAVE = 96,
  K_COMMAND = 128,
  K_CAPSLOCK = 129,
  K_SCROLL = 130,
  K_PAUSE = 131,
  K_UPARROW = 133,
  K_DOWNARROW = 134,
  K_LEFTARROW = 135,
  K_RIGHTARROW = 136,
  K_LWIN = 137,
  K_RWIN = 138,
  K_MENU = 139,
  K_ALT = 140,
  K_CTRL = 141,
  K_SHIFT = 142,
  K_INS = 143,
  K_DEL = 144,
  K_PGDN = 145,
  K_PGUP = 146,
  K_HOME = 147,
  K_END = 148,
  K_F1 = 149,
  K_F12 = 160,
  K_F16 = 164,
  K_KP_HOME = 165,
  K_KP_UPARROW = 166,
  K_KP_PGUP = 167,
  K_KP_LEFTARROW = 168,
  K_KP_5 = 169,
  K_KP_RIGHTARROW = 170,
  K_KP_END = 171,
  K_KP_DOWNARROW = 172,
  K_KP_PGDN = 173,
  K_KP_ENTER = 174,
  K_KP_INS = 175,
  K_KP_DEL = 176,
  K_KP_SLASH = 177,
  K_KP_MINUS = 178,
  K_KP_PLUS = 179,
  K_KP_NUMLOCK = 180,
  K_KP_STAR = 181,
  K_KP_EQUALS = 182,
  K_OEM102 = 225,
  K_AUX1 = 230,
  K_AUX2 = 233,
  K_AUX3 = 234,
  K_AUX4 = 235,
  K_AUX5 = 237,
  K_AUX6 = 238,
  K_AUX7 = 239,
  K_AUX8 = 240,
  K_AUX9 = 243,
  K_AUX10 = 244,
  K_PRINTSCREEN = 250,
  K_RIGHTALT = 251,
  K_RIGHTSHIFT = 252,
  K_RIGHTCTRL = 253,
  K_LAST_KEYCODE = 254,
};

// Mouse codes: buttons MOUSE1-MOUSE12 are 1-12.
enum mouseCode_t {
  M_MOUSE1 = 1,
  M_MOUSE2 = 2,
  M_MOUSE3 = 3,
  M_MOUSE12 = 12,
  M_MWHEELDOWN = 13,
  M_MWHEELUP = 14,
  M_LAST_MOUSECODE = 14,
};

constexpr int NUM_KEYBOARD_CODES = 255;
constexpr int NUM_MOUSE_CODES = 15;  // index 0 unused
constexpr int NUM_KEYBOARD_KEY_ROWS = 129;
constexpr int NUM_MOUSE_KEY_ROWS = 14;

// One row of the platform's key lists; locKey is null for the single-character keys.
struct keyListRow_t {
  const char* name;
  int code;
  const char* locKey;
};

// The keyboard key list in registration order (ascending codes up to KP_EQUALS, then the
// print-screen, right-hand modifier, command, OEM and auxiliary keys).
extern const keyListRow_t keyboardKeyList[NUM_KEYBOARD_KEY_ROWS];
extern const keyListRow_t mouseKeyList[NUM_MOUSE_KEY_ROWS];

// The keyboard code of an SDL 1.2 keysym; -1 when it has none (keysyms above 254 without a table
// entry).
int Sys_KeyCodeForSDLKeysym(int keysym);

// Registers every keyboard key and fills the keyboard code table; codes without a named key get a
// "0x%02x" key, so every code 0-254 has one.
void Sys_InitKeyCodeTable();
void Sys_InitMouseKeyTable();
// Registers the keys of controller slots 1-4, buttons 0-37 each.
void Sys_InitControllerKeys();
// Null before the tables are filled or for a code out of range.
zuKey* Sys_GetKeyForKeyCode(int keyCode);
zuKey* Sys_GetKeyForMouseCode(int mouseCode);

// The key input manager's key register, which the tables above fill. Key_RegisterKey answers the
// number of an existing key of that name (ignoring case), else a new key's number;
// Key_GetKeyByNumber answers null for a number that no key has.
int Key_RegisterKey(const char* name, const char* locKey, const wchar_t* displayName);
zuKey* Key_GetKeyByNumber(int number);

constexpr int MAX_CONTROLLER_SLOTS = 4;
constexpr int MAX_CONTROLLER_BUTTONS = 38;
constexpr int FIRST_NAMED_CONTROLLER_BUTTON = 32;
// Names of controller buttons 32-37.
extern const char* const controllerButtonNames[MAX_CONTROLLER_BUTTONS - FIRST_NAMED_CONTROLLER_BUTTON];

// The key name ("joy1_3", "joy2_DPAD_DOWN") and localisation key of a slot's button; false and both
// left empty for a button outside 0-37.
bool Sys_ControllerKeyName(int slot, int button, kyStr& name, kyStr& locKey);
// The key number a connected controller of that device hash stores for a button; -1 when no
// controller has the hash or the button is not mapped.
int Sys_ControllerKeyNumber(int deviceHash, int button);
