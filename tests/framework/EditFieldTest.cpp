// The edit line: typing limits, cursor keys, completion against commands and cvars, drawing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include <string>
#include <vector>

#include "framework/console/EditField.h"
#include "framework/input/KeyCodes.h"
#include "framework/input/KeyInputManagerLocal.h"
#include "renderer/RenderSystem.h"
#include "tests/framework/FrameworkTestEnv.h"
#include "tests/support/DrawnText.h"
#include "tests/support/TestDoubles.h"

extern kyCVar con_speed;
extern kyCVar con_notifyTime;
extern kyCVar con_noPrint;
extern kyCVar in_freeLook;

namespace {

class EditField : public ::testing::Test {
protected:
  EditField() {
    keyInputManagerLocal.Init();
    field.SetWidthInChars(78);
  }
  ~EditField() override {
    zuKeyInputManagerLocal::SetOverstrikeMode(false);
    keyInputManagerLocal.Shutdown();
  }
  void Type(const char* text) {
    for (const char* c = text; *c; c++) {
      field.CharEvent(static_cast<unsigned char>(*c));
    }
  }
  void Hold(const char* key, bool down) {
    zuKeyInputManagerLocal::SetKeyDown(keyInputManagerLocal.GetKeyForName(key), down);
  }
  kyFrameworkTestEnv env;
  kyEditField field;
};

TEST_F(EditField, TypingStopsAt255Characters) {
  std::string full(255, 'x');
  Type(full.c_str());
  EXPECT_EQ(std::string(field.GetBuffer()), full);
  field.CharEvent('y');  // insert mode: a full line takes nothing more
  EXPECT_EQ(std::string(field.GetBuffer()), full);
  zuKeyInputManagerLocal::SetOverstrikeMode(true);
  field.SetCursor(254);
  field.CharEvent('z');  // overstrike replaces the last character, then the cursor is at 255
  field.CharEvent('w');
  EXPECT_EQ(std::string(field.GetBuffer()), std::string(254, 'x') + "z");
  EXPECT_EQ(field.GetCursor(), 255);
}

TEST_F(EditField, EditingKeys) {
  Type("ab");
  field.KeyEvent(K_LEFTARROW);
  Type("c");
  EXPECT_STREQ(field.GetBuffer(), "acb");
  field.SetCursor(0);
  field.CharEvent('\b');  // backspace at 0 does nothing
  EXPECT_STREQ(field.GetBuffer(), "acb");
  field.KeyEvent(K_END);
  field.KeyEvent(K_DEL);  // DEL at the end does nothing
  EXPECT_STREQ(field.GetBuffer(), "acb");
  field.CharEvent('\b');
  EXPECT_STREQ(field.GetBuffer(), "ac");
  field.KeyEvent(K_HOME);
  field.KeyEvent(K_DEL);
  EXPECT_STREQ(field.GetBuffer(), "c");
  field.CharEvent(3);  // Ctrl-C empties the line
  EXPECT_STREQ(field.GetBuffer(), "");
  EXPECT_TRUE(field.KeyEvent(K_INS));
  EXPECT_TRUE(zuKeyInputManagerLocal::GetOverstrikeMode());
  EXPECT_FALSE(field.KeyEvent(K_SHIFT));
  EXPECT_FALSE(field.KeyEvent(K_ESCAPE));
}

TEST_F(EditField, CtrlArrowsMoveByWords) {
  field.SetBuffer("one two three");
  Hold("CTRL", true);
  const int left[] = {8, 4, 0, 0};
  for (int expected : left) {
    field.KeyEvent(K_LEFTARROW);
    EXPECT_EQ(field.GetCursor(), expected);
  }
  const int right[] = {4, 8, 13, 13};
  for (int expected : right) {
    field.KeyEvent(K_RIGHTARROW);
    EXPECT_EQ(field.GetCursor(), expected);
  }
  Hold("CTRL", false);
}

TEST_F(EditField, CompletionCyclesThroughSharedPrefix) {
  env.Use(con_speed);
  env.Use(con_notifyTime);
  env.Use(con_noPrint);
  field.SetBuffer("con_");
  field.AutoComplete();
  EXPECT_STREQ(field.GetBuffer(), "con_");
  EXPECT_TRUE(field.IsAutoCompleteValid());
  EXPECT_EQ(env.Take(),
            "]con_\n"
            "\t^8con_speed\t^7 = ^5\"3\"^0\n"
            "\t^8con_notifyTime\t^7 = ^5\"3\"^0\n"
            "\t^8con_noPrint\t^7 = ^5\"1\"^0\n");
  // Each further TAB moves one match on, wrapping after the last; the cursor follows the line's end
  // and the typed part stays marked.
  const char* cycle[] = {"con_notifyTime", "con_noPrint", "con_speed", "con_notifyTime"};
  for (const char* expected : cycle) {
    field.AutoComplete();
    EXPECT_STREQ(field.GetBuffer(), expected);
    EXPECT_EQ(field.GetCursor(), static_cast<int>(strlen(expected)));
    EXPECT_EQ(field.GetAutoCompleteLength(), 4);
  }
  field.ClearAutoComplete();
  EXPECT_STREQ(field.GetBuffer(), "con_notifyTime");
  field.SetBuffer("CON_NOP");
  field.AutoComplete();
  EXPECT_STREQ(field.GetBuffer(), "con_noPrint ");
  EXPECT_FALSE(field.IsAutoCompleteValid());
}

// Whatever key follows a cycled completion works on the line shown, never on what was typed.
TEST_F(EditField, EditingAfterCyclingWorksOnTheLineShown) {
  env.Use(con_speed);
  env.Use(con_notifyTime);
  env.Use(con_noPrint);
  struct Case {
    const char* name;
    std::vector<int> keys;  // key events first, as the console sends them
    const char* typed;      // then these characters
    const char* line;
    int cursor;
  };
  const Case cases[] = {
      {"typing", {' '}, " 0", "con_notifyTime 0", 16},
      {"backspace", {K_BACKSPACE}, "\b", "con_notifyTim", 13},
      {"left", {K_LEFTARROW}, "", "con_notifyTime", 13},
      {"left then DEL", {K_LEFTARROW, K_DEL}, "", "con_notifyTim", 13},
      {"home then type", {K_HOME, 'x'}, "x", "xcon_notifyTime", 1},
      {"end then type", {K_END, 's'}, "s", "con_notifyTimes", 15},
  };
  for (const Case& c : cases) {
    field.SetBuffer("con_");
    field.AutoComplete();
    field.AutoComplete();
    ASSERT_STREQ(field.GetBuffer(), "con_notifyTime");
    for (int key : c.keys) {
      field.KeyEvent(key);
    }
    Type(c.typed);
    EXPECT_STREQ(field.GetBuffer(), c.line) << c.name;
    EXPECT_EQ(field.GetCursor(), c.cursor) << c.name;
    EXPECT_FALSE(field.IsAutoCompleteValid()) << c.name;
  }
  env.Take();
}

TEST_F(EditField, CompletionOfArguments) {
  keyInputManagerLocal.Shutdown();
  keyInputManagerLocal.Init();
  env.Use(in_freeLook);
  env.Take();
  // A partial name completes first, keeping what follows; then its argument completes.
  field.SetBuffer("bi MWHEELU");
  field.AutoComplete();
  EXPECT_STREQ(field.GetBuffer(), "bind MWHEELU");
  EXPECT_EQ(env.Take(), "");
  field.AutoComplete();
  EXPECT_STREQ(field.GetBuffer(), "bind MWHEELUP");
  EXPECT_EQ(env.Take(), "]bind MWHEELUP\n\t^8bind MWHEELUP^0\n");
  // No argument matches: the full name, a space and the typed rest; nothing listed.
  env.Take();
  field.SetBuffer("listBi nothing");
  field.AutoComplete();
  EXPECT_STREQ(field.GetBuffer(), "listBinds nothing");
  EXPECT_FALSE(field.IsAutoCompleteValid());
  EXPECT_EQ(env.Take(), "");
  // A boolean cvar offers its two values once its name is complete.
  field.SetBuffer("in_freel");
  field.AutoComplete();
  EXPECT_STREQ(field.GetBuffer(), "in_freeLook ");
  EXPECT_EQ(env.Take(), "");
  field.AutoComplete();
  EXPECT_STREQ(field.GetBuffer(), "in_freeLook ");
  EXPECT_EQ(env.Take(), "]in_freeLook \n\t^8in_freeLook 0^0\n\t^8in_freeLook 1^0\n");
  field.AutoComplete();
  EXPECT_STREQ(field.GetBuffer(), "in_freeLook 1");
}

TEST_F(EditField, DrawShowsTheScrolledTextAndTheCursorPastColourEscapes) {
  std::vector<std::string> log;
  R_SetDrawLog(&log);
  field.SetBuffer("^1red");
  field.Draw(16, 100, true, nullptr);
  R_SetDrawLog(nullptr);
  // Drawn red; the cursor (character 10) after "red" stands behind the third visible character.
  EXPECT_NE(std::find(log.begin(), log.end(), "color 1 0 0 1"), log.end());
  EXPECT_EQ(kyDrawnText(log), (std::vector<std::string>{"16 100 8 16 \"red<10>\" (null)"}));

  log.clear();
  R_SetDrawLog(&log);
  kyEditField narrow;
  narrow.SetWidthInChars(4);
  for (const char* c = "abcdefgh"; *c; c++) {
    narrow.CharEvent(*c);
  }
  narrow.Draw(0, 0, false, nullptr);
  R_SetDrawLog(nullptr);
  EXPECT_EQ(kyDrawnText(log), (std::vector<std::string>{"0 0 8 16 \"fgh\" (null)"}));
}

TEST_F(EditField, AWidthPastTheBufferIsAnError) {
  kyEditField wide;
  wide.SetWidthInChars(300);
  wide.SetBuffer(std::string(255, 'w').c_str());
  kyRecordingCommon recording;
  kyCommon* previous = common;
  common = &recording;
  EXPECT_THROW(wide.Draw(0, 0, false, nullptr), kyException);
  common = previous;
  ASSERT_EQ(recording.errors.size(), 1u);
  EXPECT_EQ(recording.errors[0], "drawLen >= MAX_EDIT_LINE");
}

}  // namespace
