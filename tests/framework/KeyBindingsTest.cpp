// Registered keys, the platform key tables, binding contexts and modifiers, the binding commands
// and the bindings file form.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "corelib/host/CVarSystem.h"
#include "corelib/host/Sys.h"
#include "framework/common/EventLoop.h"
#include "framework/input/KeyCodes.h"
#include "framework/input/KeyInputManagerLocal.h"
#include "framework/input/UsercmdGen.h"
#include "tests/framework/FrameworkTestEnv.h"
#include "tests/support/TestDoubles.h"

namespace {

// Exercises the key input manager mostly as a player's console would: the tests run bind, unbind
// and listBinds lines through the test environment, read back what was printed, and compare it
// with the manager's own answers. A key is looked up by name, and its bindings hang on a context,
// a key and an optional modifier. The written file form is treated as a command script, so running
// it again has to give the same bindings. The manager is one global object, so the fixture starts
// and shuts it down around each test. The code translation tests at the file's middle need no
// manager and use no fixture.
class KeyBindings : public ::testing::Test {
protected:
  // The env member is fully built before this body runs and is destroyed after the destructor's
  // body, so the manager starts and stops while the environment exists.
  KeyBindings() { keyInputManagerLocal.Init(); }
  ~KeyBindings() override { keyInputManagerLocal.Shutdown(); }
  // Gives null for a name that isn't registered, so tests that follow the pointer must use names
  // from the key lists.
  zuKey* Key(const char* name) { return keyInputManagerLocal.GetKeyForName(name); }
  // The return value is a std::string copy, because the text in out dies with this function.
  std::string Written() {
    kyStr out;
    keyInputManagerLocal.WriteBindings(out);
    return out.c_str();
  }
  kyFrameworkTestEnv env;
};

TEST_F(KeyBindings, KeyboardMouseAndControllerKeysRegisterInListOrder) {
  // Keyboard rows first (129), the unnamed codes next, then the mouse, then four controller slots.
  EXPECT_EQ(Key("BACKSPACE")->number, 0);
  // With 129 named rows counted from 0, the last row gets number 128.
  EXPECT_EQ(Key("AUX10")->number, NUM_KEYBOARD_KEY_ROWS - 1);
  // The mouse starts after all the keyboard codes, not after the named rows, because the unnamed
  // codes take numbers too.
  EXPECT_EQ(Key("MOUSE1")->number, NUM_KEYBOARD_CODES);
  EXPECT_EQ(Key("MWHEELUP")->number, NUM_KEYBOARD_CODES + NUM_MOUSE_KEY_ROWS - 1);
  EXPECT_EQ(Key("joy1_1")->number, NUM_KEYBOARD_CODES + NUM_MOUSE_KEY_ROWS);
  // Each controller slot adds 38 keys: buttons 0 to 31 with numbered names and 32 to 37 with names
  // such as LEFT_TRIGGER, so four slots add 152.
  EXPECT_EQ(zuKeyInputManagerLocal::NumKeys(), NUM_KEYBOARD_CODES + NUM_MOUSE_KEY_ROWS + 4 * 38);
  // Registering a name again (any case) answers the existing key.
  EXPECT_EQ(zuKeyInputManagerLocal::RegisterKey("enter", nullptr, nullptr), Key("ENTER")->number);
  EXPECT_EQ(Key("eNtEr"), Key("ENTER"));
  EXPECT_EQ(Key("no such key"), nullptr);
}

TEST_F(KeyBindings, CodeTablesRoundTrip) {
  // Each row has either a localization key or a display text, with the other empty. A code without
  // a name of its own is called by its hexadecimal value, lower case in the name and upper case in
  // the display: 31 gives "0x1f" and L"0x1F".
  struct Case {
    int code;
    const char* name;
    const char* locKey;
    const wchar_t* display;
  } cases[] = {
      {8, "BACKSPACE", "engine/keys/backspace", L""},
      {97, "a", "", L"a"},
      {92, "\\", "", L"\\"},
      {31, "0x1f", "", L"0x1F"},
      {0, "0x00", "", L"0x00"},
      {K_PRINTSCREEN, "PRINTSCREEN", "engine/keys/printscr", L""},
      {K_KP_EQUALS, "KP_EQUALS", "engine/keys/kp_equals", L""},
      {K_COMMAND, "COMMAND", "engine/keys/command", L""},
      {K_AUX9, "AUX9", "engine/keys/aux9", L""},
      {254, "0xfe", "", L"0xFE"},
  };
  for (const Case& c : cases) {
    zuKey* key = Sys_GetKeyForKeyCode(c.code);
    ASSERT_NE(key, nullptr) << c.code;
    EXPECT_STREQ(key->name.c_str(), c.name) << c.code;
    EXPECT_STREQ(key->locKey.c_str(), c.locKey) << c.code;
    EXPECT_STREQ(key->displayName.c_str(), c.display) << c.code;
    // Compares pointers: looking up by code and by name must lead to the same key object, or state
    // set through one would be missed through the other.
    EXPECT_EQ(key, Key(c.name));
  }
  for (const keyListRow_t& row : keyboardKeyList) {
    EXPECT_STREQ(Sys_GetKeyForKeyCode(row.code)->name.c_str(), row.name);
  }
  // Key codes run from 0 to 254. Code 254 resolves in the table above, while the neighbours
  // outside the range, -1 and 255, give null.
  EXPECT_EQ(Sys_GetKeyForKeyCode(-1), nullptr);
  EXPECT_EQ(Sys_GetKeyForKeyCode(255), nullptr);
  EXPECT_STREQ(Sys_GetKeyForMouseCode(M_MOUSE2)->name.c_str(), "MOUSE2");
  EXPECT_STREQ(Sys_GetKeyForMouseCode(M_MWHEELDOWN)->locKey.c_str(), "engine/keys/mwheeldown");
  EXPECT_EQ(Sys_GetKeyForMouseCode(0), nullptr);
  EXPECT_EQ(Sys_GetKeyForMouseCode(15), nullptr);
}

// The translation isn't one to one: keysyms 310 and 311 both become K_LWIN, while 160 and 254 pass
// through unchanged. A result of -1 means no key, as for 255, 298, 400 and the negative input.
TEST(KeyCodes, SDLKeysymsTranslate) {
  struct Case {
    int keysym;
    int code;
  } cases[] = {
      {8, K_BACKSPACE}, {19, K_PAUSE},       {97, 97},          {127, K_DEL},      {160, 160},
      {254, 254},       {255, -1},           {263, K_KP_HOME},  {256, K_KP_INS},   {271, K_KP_ENTER},
      {273, K_UPARROW}, {276, K_LEFTARROW},  {282, K_F1},       {296, 163},        {297, K_F16},
      {298, -1},        {304, K_SHIFT},      {303, K_RIGHTSHIFT}, {310, K_LWIN},   {311, K_LWIN},
      {312, K_RWIN},    {316, K_PRINTSCREEN}, {319, K_MENU},    {400, -1},         {-5, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Sys_KeyCodeForSDLKeysym(c.keysym), c.code) << c.keysym;
  }
}

TEST(KeyCodes, ControllerSlotButtonNames) {
  // Buttons count from 0 but numbered names count from 1, so button 31 is "joy1_32". From 32 on
  // the name is a word, which the localization key repeats in lower case.
  struct Case {
    int slot, button;
    const char* name;
    const char* locKey;
  } cases[] = {
      {1, 0, "joy1_1", "engine/keys/controller/1/button1"},
      {1, 31, "joy1_32", "engine/keys/controller/1/button32"},
      {1, 32, "joy1_LEFT_TRIGGER", "engine/keys/controller/1/left_trigger"},
      {2, 35, "joy2_DPAD_DOWN", "engine/keys/controller/2/dpad_down"},
      {2, 0, "joy2_1", "engine/keys/controller/2/button1"},
      {4, 37, "joy4_DPAD_RIGHT", "engine/keys/controller/4/dpad_right"},
  };
  kyStr name, locKey;
  for (const Case& c : cases) {
    EXPECT_TRUE(Sys_ControllerKeyName(c.slot, c.button, name, locKey));
    EXPECT_STREQ(name.c_str(), c.name);
    EXPECT_STREQ(locKey.c_str(), c.locKey);
  }
  // Button 37 is the last one. The strings still hold the names from the table's last row, so
  // finding them empty shows that a refused button clears both outputs.
  EXPECT_FALSE(Sys_ControllerKeyName(1, 38, name, locKey));
  EXPECT_TRUE(name.IsEmpty() && locKey.IsEmpty());
}

TEST_F(KeyBindings, BindCommandMessages) {
  env.Run("bind\n");
  EXPECT_EQ(env.Take(), "bind <key> [command] [modifier] [context]: attach a command to a key\n");
  env.Run("bind nokey x\n");
  EXPECT_EQ(env.Take(), "\"nokey\" isn't a valid key\n");
  // The modifier is looked up as a key as well, so a bad one gets the same message as a bad key.
  env.Run("bind a x nomod\n");
  EXPECT_EQ(env.Take(), "\"nomod\" isn't a valid key\n");
  env.Run("bind a\n");
  EXPECT_EQ(env.Take(), "\"a\" is not bound\n");
  env.Run("bind a \"echo hi\"\n");
  // The output isn't taken after the bind before this, so the exact match below also shows that a
  // successful bind prints nothing.
  env.Run("bind a\n");
  EXPECT_EQ(env.Take(), "\"a\" = \"echo hi\"\n");
  // An empty command clears the main command; the record stays.
  env.Run("bind a \"\"\n");
  env.Run("bind a\n");
  EXPECT_EQ(env.Take(), "\"a\" = \"\"\n");
  env.Run("unbind\n");
  EXPECT_EQ(env.Take(), "unbind <key> [modifier] [context]: remove commands from a key\n");
  env.Run("unbind nokey\n");
  EXPECT_EQ(env.Take(), "Unknown Key 'nokey'\n");
  env.Run("unbind a nomod\n");
  EXPECT_EQ(env.Take(), "Unknown Key 'nomod'\n");
}

TEST_F(KeyBindings, ModifiersSelectTheEffectiveBinding) {
  // The modifier binding is made before the main one, which shows that the main binding neither
  // replaces it nor depends on being set first.
  env.Run("bind MOUSE1 \"shifted\" SHIFT\nbind MOUSE1 plain\n");
  zuBindContext* def = zuKeyInputManagerLocal::FindBindContext("default");
  zuKey* mouse1 = Key("MOUSE1");
  EXPECT_STREQ(keyInputManagerLocal.GetBindingRecord(def, mouse1)->command.c_str(), "plain");
  // GetBindingRecord chooses by the modifier keys held at the moment, so the test changes the key
  // state. GetBinding, used further down, takes the modifier as an argument and needs no held key.
  zuKeyInputManagerLocal::SetKeyDown(Key("SHIFT"), true);
  EXPECT_STREQ(keyInputManagerLocal.GetBindingRecord(def, mouse1)->command.c_str(), "shifted");
  zuKeyInputManagerLocal::SetKeyDown(Key("SHIFT"), false);
  // The listing shows every binding, whatever is held, modifier bindings with their modifier.
  env.Run("bind MOUSE1 ctrled CTRL\nlistBinds\n");
  EXPECT_EQ(env.Take(), "MOUSE1 \"plain\"\nMOUSE1 \"shifted\" SHIFT\nMOUSE1 \"ctrled\" CTRL\n");
  env.Run("unbind MOUSE1 CTRL\n");
  EXPECT_STREQ(keyInputManagerLocal.GetBinding(def, mouse1, Key("SHIFT")), "shifted");
  // With its own binding gone, CTRL falls back to the main command, while the SHIFT binding stays
  // in place.
  EXPECT_STREQ(keyInputManagerLocal.GetBinding(def, mouse1, Key("CTRL")), "plain");
  env.Run("unbind MOUSE1 SHIFT\n");
  EXPECT_STREQ(keyInputManagerLocal.GetBinding(def, mouse1, Key("SHIFT")), "plain");
  // A null context gives an empty string rather than a null pointer.
  EXPECT_STREQ(keyInputManagerLocal.GetBinding(nullptr, mouse1, nullptr), "");
}

TEST_F(KeyBindings, NinthModifierDisplacesTheOldest) {
  const char* mods[] = {"a", "b", "c", "d", "e", "f", "g", "h", "i"};
  for (const char* m : mods) {
    env.Run(kyStr::FormatTemp("bind ENTER cmd_%s %s\n", m, m));
  }
  std::string expected = "unbindall\n";
  // A key holds eight modifier bindings. Binding the ninth, "i", drops "a", so the expected lines
  // start at index 1 and run from "b" to "i" in the order they were bound.
  for (int i = 1; i < 9; i++) {
    expected += std::string("bind \"ENTER\" \"cmd_") + mods[i] + "\" \"" + mods[i] + "\" \"default\"\n";
  }
  EXPECT_EQ(Written(), expected);  // a key bound only through modifiers writes no main line
}

TEST_F(KeyBindings, BindingsFileFormRebuildsTheSameBindings) {
  // The quotes keep the semicolon inside one command. The empty modifier for x is a placeholder,
  // needed to reach the context argument after it.
  env.Run("bind a \"echo hi; echo there\"\nbind b second\nbind a modded CTRL\nbind x menucmd \"\" Menu\n");
  const std::string expected =
      "unbindall\n"
      "bind \"a\" \"echo hi; echo there\" \"\" \"default\"\n"
      "bind \"a\" \"modded\" \"CTRL\" \"default\"\n"
      "bind \"b\" \"second\" \"\" \"default\"\n"
      "bind \"x\" \"menucmd\" \"\" \"Menu\"\n";
  // Lines are grouped by key, not by time of binding: the CTRL binding of a was made after b, yet
  // stands next to the main line of a.
  EXPECT_EQ(Written(), expected);
  env.Run("unbindall\n");
  EXPECT_EQ(Written(), "unbindall\n");
  // The written text starts with unbindall, so running it replaces the bindings instead of adding
  // to them.
  env.Run(expected.c_str());
  EXPECT_EQ(Written(), expected);
  EXPECT_EQ(env.Take(), "");
}

// Every change to the bindings is saved at the next configuration write, removals as well.
TEST_F(KeyBindings, EveryChangeMarksTheBindingsForSaving) {
  // Gives each removal below something to remove. The bind of b in the list then leaves one
  // binding for the final unbindall.
  env.Run("bind a first\nbind a second CTRL\n");
  const char* changes[] = {"bind b x\n", "unbind a CTRL\n", "unbind a\n", "unbindall\n"};
  for (const char* change : changes) {
    // Cleared before each command, so a flag set by an earlier change can't satisfy the check.
    cvarSystem->ClearModifiedFlags(CVF_ARCHIVE);
    env.Run(change);
    EXPECT_NE(cvarSystem->GetModifiedFlags() & CVF_ARCHIVE, 0) << change;
  }
}

TEST_F(KeyBindings, ContextNamesIgnoreCase) {
  env.Run("bind x first \"\" Menu\nbind y second \"\" MENU\n");
  EXPECT_EQ(keyInputManagerLocal.GetBindContext("menu"), keyInputManagerLocal.GetBindContext("Menu"));
  env.Run("listBinds mEnU\n");
  EXPECT_EQ(env.Take(), "x \"first\"\ny \"second\"\n");
  // Unknown contexts fall back to "default" for unbind and listBinds.
  env.Run("bind z indefault\nunbind x \"\" nowhere\nlistBinds nowhere\n");
  // The unbind applied to "default", where x has no binding, and the listing shows that same
  // context, so z is the single line.
  EXPECT_EQ(env.Take(), "z \"indefault\"\n");
}

TEST_F(KeyBindings, TextsThatWouldBreakTheBindLineAreNotWritten) {
  zuBindContext* def = zuKeyInputManagerLocal::FindBindContext("");
  // Set directly, since a console line would be split at these characters. Written out, the quote
  // would end the argument and the line break would start a new command, so the writer skips the
  // binding and warns.
  keyInputManagerLocal.SetBinding(def, Key("a"), "echo x\" \"\" \"default\"\nquit", nullptr);
  keyInputManagerLocal.SetBinding(def, Key("b"), "echo ok; echo fine", nullptr);
  // The context name is part of the written line too, so a carriage return in it also keeps the
  // binding out.
  keyInputManagerLocal.SetBinding(keyInputManagerLocal.GetBindContext("bad\rctx"), Key("c"), "echo", nullptr);
  EXPECT_EQ(Written(), "unbindall\nbind \"b\" \"echo ok; echo fine\" \"\" \"default\"\n");
  std::string warnings = env.Take();
  EXPECT_NE(warnings.find("binding of key 'a' not written"), std::string::npos) << warnings;
  EXPECT_NE(warnings.find("binding of key 'c' not written"), std::string::npos) << warnings;
}

TEST_F(KeyBindings, KeysForACommand) {
  env.Run("bind a jump\nbind SPACE jump\nbind MOUSE2 jump\nbind b other\n");
  zuBindContext* def = zuKeyInputManagerLocal::FindBindContext("default");
  int count = 0;
  zuKey* found[4] = {};
  // The command matches without regard to case, and the keys come in key-list order: SPACE was
  // bound after a but is found first.
  keyInputManagerLocal.GetKeysForCommand(def, "JUMP", count, found);
  ASSERT_EQ(count, 3);
  EXPECT_EQ(found[0], Key("SPACE"));
  EXPECT_EQ(found[1], Key("a"));
  EXPECT_EQ(found[2], Key("MOUSE2"));
  kyWStr text;
  keyInputManagerLocal.GetKeysTextForCommand(def, "other", false, text);
  EXPECT_STREQ(text.c_str(), L"b");
  // With true, a command without keys gives its own name in angle brackets; with false, as used
  // below, the text comes from the localization.
  keyInputManagerLocal.GetKeysTextForCommand(def, "nothing", true, text);
  EXPECT_STREQ(text.c_str(), L"<nothing>");
  // Three keys: the first two in key-list order fill the language's dual-bind text, which is
  // never taken as a format.
  struct Localizing : kyRecordingCommon {
    kyWStr LocalizeText(const char* name, const kyList<kyWStr>&) override {
      if (strcmp(name, "engine/keys/dualbind") == 0) return kyWStr(L"%ls or %hs %n%d%");
      return kyWStr(strcmp(name, "engine/keys/space") == 0 ? L"Space bar" : L"[empty]");
    }
  } localizing;
  kyCommon* previous = common;
  common = &localizing;
  keyInputManagerLocal.GetKeysTextForCommand(def, "jump", false, text);
  // Key a has no localization key, so its display text fills the second place. The other percent
  // signs come through untouched.
  EXPECT_STREQ(text.c_str(), L"Space bar or a %n%d%");
  keyInputManagerLocal.GetKeysTextForCommand(def, "nothing", false, text);
  EXPECT_STREQ(text.c_str(), L"[empty]");
  // Restored before localizing goes out of scope, since common would otherwise point at a dead
  // object for the tests that follow.
  common = previous;
  keyInputManagerLocal.RemoveBindingsForCommand(def, "Jump");
  // A null array asks for the count alone.
  keyInputManagerLocal.GetKeysForCommand(def, "jump", count, nullptr);
  EXPECT_EQ(count, 0);
}

TEST_F(KeyBindings, KeyStateAndEvents) {
  sysEvent_t ev = {};
  ev.evType = SE_KEY;
  ev.evValue = K_ENTER;
  ev.evValue2 = 1;
  bool down = false;
  EXPECT_EQ(keyInputManagerLocal.GetKeyForEvent(ev, down), Key("ENTER"));
  EXPECT_TRUE(down);
  ev.evType = SE_MOUSE_BUTTON;
  ev.evValue = M_MWHEELUP;
  ev.evValue2 = 0;
  EXPECT_EQ(keyInputManagerLocal.GetKeyForEvent(ev, down), Key("MWHEELUP"));
  EXPECT_FALSE(down);
  ev.evType = SE_CHAR;
  EXPECT_EQ(keyInputManagerLocal.GetKeyForEvent(ev, down), nullptr);
  ev.evType = SE_CONTROLLER_BUTTON;  // no controller has the hash
  // The value carries the controller's hash times two, with the pressed state in the lowest bit.
  ev.evValue2 = 43068 * 2 + 1;
  EXPECT_EQ(keyInputManagerLocal.GetKeyForEvent(ev, down), nullptr);
  EXPECT_FALSE(down);

  EXPECT_FALSE(keyInputManagerLocal.AnyKeyDown());
  zuKeyInputManagerLocal::SetKeyDown(Key("RIGHTCTRL"), true);
  EXPECT_TRUE(keyInputManagerLocal.IsKeyCodeDown(K_RIGHTCTRL));
  EXPECT_TRUE(zuKeyInputManagerLocal::IsCtrlDown());
  EXPECT_FALSE(keyInputManagerLocal.IsKeyCodeDown(0));
  EXPECT_TRUE(keyInputManagerLocal.AnyKeyDown());
  zuKeyInputManagerLocal::ReleaseAllKeys();
  EXPECT_FALSE(keyInputManagerLocal.AnyKeyDown());
}

TEST_F(KeyBindings, TheEventLoopUpdatesKeyStateAfterTheSession) {
  struct Case {
    int type, value, value2;
    const char* key;
    bool down;
  } cases[] = {
      {SE_KEY, K_SHIFT, 1, "SHIFT", true},
      {SE_MOUSE_BUTTON, M_MOUSE2, 1, "MOUSE2", true},
      {SE_KEY, K_SHIFT, 0, "SHIFT", false},
      {SE_MOUSE_BUTTON, M_MOUSE2, 0, "MOUSE2", false},
  };
  for (const Case& c : cases) {
    sysEvent_t ev = {};
    ev.evType = c.type;
    ev.evValue = c.value;
    ev.evValue2 = c.value2;
    eventLoop->ProcessEvent(&ev);
    EXPECT_EQ(Key(c.key)->down, c.down) << c.key;
  }
  // A controller no one has changes no key; character events touch no key state.
  sysEvent_t ev = {};
  ev.evType = SE_CONTROLLER_BUTTON;
  ev.evValue = 0;
  ev.evValue2 = 12345 * 2 + 1;
  eventLoop->ProcessEvent(&ev);
  ev.evType = SE_CHAR;
  ev.evValue = 'a';
  ev.evValue2 = 1;
  eventLoop->ProcessEvent(&ev);
  // Both keys pressed in the table were released there, so a key still down would come from the
  // last two events.
  EXPECT_FALSE(keyInputManagerLocal.AnyKeyDown());
}

TEST_F(KeyBindings, ReleasingAKeyLetsGoOfWhatItsPressActivated) {
  zuBoundCommand bound;
  bound.kind = zuBoundCommand::BUTTON;
  bound.buttonIndex = 4;
  zuKey* w = Key("w");
  zuKeyInputManagerLocal::SetKeyDown(w, true);
  // Stands in for the press: the key remembers the command it activated. On release, SetKeyDown
  // uses this pointer to end the command and then clears it, so it doesn't outlive the local
  // bound.
  w->active = &bound;
  usercmdGen->ButtonEvent(&bound, true);
  EXPECT_EQ(usercmdGen->MakeUsercmd(false).forwardmove, 127);
  zuKeyInputManagerLocal::SetKeyDown(w, false);
  EXPECT_EQ(w->active, nullptr);
  EXPECT_EQ(usercmdGen->MakeUsercmd(false).forwardmove, 0);
}

}  // namespace
