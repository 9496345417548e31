// Command arguments: splitting, the argument limit, console variables and joining.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corelib/parse/CmdArgs.h"
#include "tests/corelib/parse/ParseTestEnv.h"

namespace {

// Copies each argument into a std::string, because args and the text its pointers refer to end
// with this function.
std::vector<std::string> Split(const char* text, bool keepAsStrings = false, bool expandCVars = true) {
  kyCmdArgs args;
  args.TokenizeString(text, keepAsStrings, expandCVars);
  std::vector<std::string> out;
  for (int i = 0; i < args.Argc(); i++) {
    out.push_back(args.Argv(i));
  }
  return out;
}

class CmdArgs : public ParseTest {
protected:
  // Clears the variables before setting its own two, so values set by earlier tests cannot affect
  // an expansion.
  void SetUp() override {
    ParseTest::SetUp();
    kyTestEnv::cvars.Clear();
    kyTestEnv::cvars.Set("g_name", "Player One");
    kyTestEnv::cvars.Set("password", "secret");
  }
};

TEST_F(CmdArgs, SplitsLikeTheConsole) {
  // With keep false, "- 5" joins to "-5" and "+attack" splits in two. "08" splits because 8 is no
  // octal digit. A number such as 1.2.3 ends the split, so the "c" after it is lost too. An
  // unknown variable still yields an argument, an empty one.
  struct Case {
    const char* text;
    bool keep;
    std::vector<std::string> args;
  } cases[] = {
      {"set r_mode 3", false, {"set", "r_mode", "3"}},
      {"say \"hello there\" now", false, {"say", "hello there", "now"}},
      {"exec configs/my.cfg", false, {"exec", "configs/my.cfg"}},
      {"connect 1.2.3.4:28000", false, {"connect", "1.2.3.4:28000"}},
      {"give - 5", false, {"give", "-5"}},
      {"give - 5", true, {"give", "-", "5"}},
      {"bind x +attack", false, {"bind", "x", "+", "attack"}},
      {"bind x +attack", true, {"bind", "x", "+attack"}},
      {"08", false, {"0", "8"}},
      {"a b 1.2.3 c", false, {"a", "b"}},
      {"path \"c:\\dir\\f\"", false, {"path", "c:\\dir\\f"}},
      {"", false, {}},
      {"echo $g_name", false, {"echo", "Player One"}},
      {"echo $ g_name", false, {"echo", "Player One"}},
      {"echo $g_name", true, {"echo", "$g_name"}},
      {"echo $missing", false, {"echo", ""}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Split(c.text, c.keep), c.args) << c.text;
  }
  kyCmdArgs none;
  none.TokenizeString(nullptr, false);
  EXPECT_EQ(none.Argc(), 0);
  // An index past the last argument gives an empty string, not null.
  EXPECT_STREQ(none.Argv(0), "");
  EXPECT_TRUE(Warnings().empty());
}

TEST_F(CmdArgs, TextFromPeersDoesNotReadConsoleVariables) {
  EXPECT_EQ(Split("say $password", false, false), (std::vector<std::string>{"say", "$", "password"}));
  kyCVarSystem* saved = kyLib::cvarSystem;
  kyLib::cvarSystem = nullptr;
  EXPECT_EQ(Split("echo $g_name"), (std::vector<std::string>{"echo", "<unknown>"}));
  // The pointer is global, so it must be put back for later tests. The check above is an EXPECT,
  // which carries on to this line even when it fails.
  kyLib::cvarSystem = saved;
}

TEST_F(CmdArgs, SixtyFourArgumentsAtMost) {
  std::string line64;
  for (int i = 0; i < 64; i++) {
    line64 += "w" + std::to_string(i) + " ";
  }
  EXPECT_EQ(Split(line64.c_str()).size(), 64u);
  // exactly 64 arguments are no reason to warn
  EXPECT_TRUE(Warnings().empty());

  std::string line70 = line64 + "a b c d e f";
  std::vector<std::string> args = Split(line70.c_str());
  ASSERT_EQ(args.size(), 64u);
  EXPECT_EQ(args[63], "w63");
  // Six arguments are dropped but a single warning is expected, not one for each.
  EXPECT_EQ(Warnings(), std::vector<std::string>{"kyCmdArgs::TokenizeString : MAX_COMMAND_ARGS hit"});
}

TEST_F(CmdArgs, TextBeyondTheBufferStopsTheSplit) {
  std::string big(1500, 'a');
  std::string line = big + " " + big + " tail";
  std::vector<std::string> args = Split(line.c_str());
  // The second word does not fit and is not cut to size; the split ends there, so "tail" is lost
  // as well.
  ASSERT_EQ(args.size(), 1u);
  EXPECT_EQ(args[0].size(), 1500u);
}

TEST_F(CmdArgs, JoinArgs) {
  kyCmdArgs args("a b c", false);
  // The end index is inclusive and -1 means the last argument. An end past the last argument is
  // accepted, and a start beyond the end gives empty text, or just the two quotes when escaping.
  EXPECT_STREQ(args.JoinArgs(1, -1, false), "b c");
  EXPECT_STREQ(args.JoinArgs(1, -1, true), "\"b\" \"c\"");
  EXPECT_STREQ(args.JoinArgs(0, 0, false), "a");
  EXPECT_STREQ(args.JoinArgs(2, 1, true), "\"\"");
  kyCmdArgs slash("x \"a\\b\"", false);
  EXPECT_STREQ(slash.JoinArgs(1, 5, true), "\"a\\\\b\"");

  // a joined text never passes its buffer
  std::string line;
  for (int i = 0; i < 60; i++) {
    // Stored, the 60 arguments take 60 * 31 = 1860 bytes. Escaping doubles the backslashes and
    // adds quotes, so the joined text would need 60 * 62 + 59 = 3779 characters and is cut at
    // 2047.
    line += "\"" + std::string(30, '\\') + "\" ";
  }
  kyCmdArgs many(line.c_str(), false);
  EXPECT_EQ(std::string(many.JoinArgs(0, -1, true)).size(), 2047u);
}

TEST_F(CmdArgs, AppendAndAssign) {
  kyCmdArgs args;
  args.AppendArg("one");
  args.AppendArg("two");
  EXPECT_EQ(args.Argc(), 2);
  EXPECT_STREQ(args.Argv(1), "two");

  kyCmdArgs copy;
  copy = args;
  // Reusing the source shows that the copy holds its own text and does not point into args.
  args.TokenizeString("changed entirely", false);
  EXPECT_STREQ(copy.Argv(0), "one");
  EXPECT_STREQ(copy.Argv(1), "two");
  int count;
  const char** argv = copy.GetArgs(&count);
  EXPECT_EQ(count, 2);
  EXPECT_STREQ(argv[0], "one");

  kyCmdArgs full;
  for (int i = 0; i < 70; i++) {
    // Each argument takes 41 bytes with its terminator, so 49 use 2009 of 2048. The 39 left hold
    // 38 characters and a terminator, which is why the count stops at 50, below the limit of 64.
    full.AppendArg(std::string(40, 'x').c_str());
  }
  // 49 whole arguments, then one cut to the room left, then nothing
  EXPECT_EQ(full.Argc(), 50);
  EXPECT_EQ(std::string(full.Argv(49)).size(), 38u);
}

}  // namespace
