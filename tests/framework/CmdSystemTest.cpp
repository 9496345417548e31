// The command buffer: line splitting, execution modes, limits, wait, and unknown commands.
#include <gtest/gtest.h>

#include <string>

#include "tests/framework/FrameworkTestEnv.h"

// Command text is put into the global cmdSystemLocal, executed, and judged by what it prints.
// Run() buffers text and executes the buffer once, so anything held back by a wait needs a further
// ExecuteCommandBuffer(), while Take() empties the printed output between steps. Other tests queue
// ready-made arguments, fill the buffer to its limit, or register commands of their own.
TEST(CmdSystem, BufferedTextSplitsIntoCommandLines) {
  struct Case {
    const char* text;
    const char* printed;
  };
  const Case cases[] = {
      {"echo \"a;b\" c\n", "a;b c \n"},
      {"echo a;echo b\n", "a \nb \n"},
      {"echo x\r\necho y\n", "x \ny \n"},
      {"echo last", "last \n"},
      {"\n\n;;", ""},
      {"nosuch 1 2\n", "Unknown command 'nosuch'\n"},
      {"ECHO upper\n", "upper \n"},
      {"parse a \"b c\"\n", "0: parse\n1: a\n2: b c\n"},
  };
  // A semicolon inside quotes does not split the line, and echo puts a space after each argument,
  // hence "a;b c " for two of them. The last line runs without a line break, and empty lines print
  // nothing.
  for (const Case& c : cases) {
    kyFrameworkTestEnv env;
    env.Run(c.text);
    EXPECT_EQ(env.Take(), c.printed) << c.text;
  }
}

TEST(CmdSystem, InsertGoesInFrontOfBufferedText) {
  kyFrameworkTestEnv env;
  cmdSystemLocal.BufferCommandText(CMD_EXEC_APPEND, "echo second\n");
  // Has no line break of its own, yet must not run together with the text behind it.
  cmdSystemLocal.BufferCommandText(CMD_EXEC_INSERT, "echo first");
  cmdSystemLocal.ExecuteCommandBuffer(true);
  EXPECT_EQ(env.Take(), "first \nsecond \n");
}

TEST(CmdSystem, BufferLimitsRefuseTextWholeAndKeepRoomForTheTerminator) {
  kyFrameworkTestEnv env;
  // One byte less than the buffer, as the terminating zero needs the last one.
  std::string full(kyCmdSystemLocal::MAX_CMD_BUFFER - 1, ' ');
  cmdSystemLocal.BufferCommandText(CMD_EXEC_APPEND, full.c_str());
  EXPECT_EQ(cmdSystemLocal.BufferedLength(), kyCmdSystemLocal::MAX_CMD_BUFFER - 1);
  cmdSystemLocal.BufferCommandText(CMD_EXEC_APPEND, ";");
  EXPECT_EQ(env.Take(), "^3WARNING: ^1kyCmdSystemLocal::AppendText: buffer overflow\n");
  // Even empty text is too much for a full buffer, since an insert also needs room for the break
  // that separates it from what follows.
  cmdSystemLocal.BufferCommandText(CMD_EXEC_INSERT, "");
  EXPECT_EQ(env.Take(), "^3WARNING: ^1kyCmdSystemLocal::InsertText: buffer overflow\n");
  EXPECT_EQ(cmdSystemLocal.BufferedLength(), kyCmdSystemLocal::MAX_CMD_BUFFER - 1);
  cmdSystemLocal.ExecuteCommandBuffer(true);
  EXPECT_EQ(cmdSystemLocal.BufferedLength(), 0);
}

TEST(CmdSystem, WaitDelaysTheRestToLaterFrames) {
  kyFrameworkTestEnv env;
  // A wait without a number holds the rest back for one execution of the buffer.
  env.Run("wait; echo one\n");
  EXPECT_EQ(env.Take(), "");
  cmdSystemLocal.ExecuteCommandBuffer(true);
  EXPECT_EQ(env.Take(), "one \n");
  env.Run("wait 0; echo now\n");
  EXPECT_EQ(env.Take(), "now \n");
  env.Run("wait -5; echo negative\n");
  EXPECT_EQ(env.Take(), "negative \n") << "a negative count never stalls the buffer";
}

TEST(CmdSystem, TokenizedArgumentsRunInOrderAndAStrayMarkerDoesNothing) {
  kyFrameworkTestEnv env;
  kyCmdArgs a;
  a.AppendArg("echo");
  // Added as a finished argument, so the semicolon is plain text and does not start a new command.
  a.AppendArg("a;b");
  kyCmdArgs b("echo \"c d\"", false);
  cmdSystemLocal.BufferCommandArgs(CMD_EXEC_APPEND, a);
  cmdSystemLocal.BufferCommandArgs(CMD_EXEC_APPEND, b);
  cmdSystemLocal.ExecuteCommandBuffer(true);
  EXPECT_EQ(env.Take(), "a;b \nc d \n");
  // The marker typed by hand has no queued arguments behind it; it must neither print nor count as
  // an unknown command.
  env.Run("_execTokenized\n");
  EXPECT_EQ(env.Take(), "");
}

namespace {
int calls = 0;
void Count(const kyCmdArgs&) { calls++; }
void Other(const kyCmdArgs&) {}
}  // namespace

TEST(CmdSystem, RegistrationIsCaseSensitiveButLookupIsNot) {
  kyFrameworkTestEnv env;
  // The counter is shared by the whole file, so it is reset before use.
  calls = 0;
  cmdSystemLocal.AddCommand("CountMe", Count, CMDF_GAME, "counts");
  cmdSystemLocal.AddCommand("CountMe", Count, CMDF_GAME, "counts");
  EXPECT_EQ(env.Take(), "") << "the same function again is silent";
  cmdSystemLocal.AddCommand("CountMe", Other, CMDF_GAME, "other");
  EXPECT_EQ(env.Take(), "^3WARNING: ^1kyCmdSystemLocal::AddCommand: CountMe already defined\n");
  // The second function was refused, so the first one is still the one that runs and counts.
  env.Run("countme\n");
  EXPECT_EQ(calls, 1);
  // The name differs in case, so nothing is removed and the next call still counts.
  cmdSystemLocal.RemoveCommand("countme");
  env.Run("countme\n");
  EXPECT_EQ(calls, 2);
  cmdSystemLocal.RemoveCommand("CountMe");
  env.Run("countme\n");
  EXPECT_EQ(env.Take(), "Unknown command 'countme'\n");
}

TEST(CmdSystem, NowRunsBeforeReturningAndLeavesTheMainBufferAlone) {
  kyFrameworkTestEnv env;
  cmdSystemLocal.BufferCommandText(CMD_EXEC_APPEND, "echo later\n");
  // The wait inside this text does not hold back the second echo: all of it has run when the call
  // returns.
  cmdSystemLocal.BufferCommandText(CMD_EXEC_NOW, "echo now; wait; echo also\n");
  EXPECT_EQ(env.Take(), "now \nalso \n");
  EXPECT_GT(cmdSystemLocal.BufferedLength(), 0);
}
