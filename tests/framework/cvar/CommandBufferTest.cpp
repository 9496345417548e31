// Command system: aliases, exec and vstr nesting, listings, completion, deferred lines, queued
// argument sets and the reload hand-over.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/commands/CmdSystemLocal.h"
#include "tests/framework/cvar/CvarTestFiles.h"

namespace {
// Shared by the completion checks, which clear it before each collection because Collect only
// appends.
std::vector<std::string> offered;
void Collect(const char* text) { offered.push_back(text); }
// A handler for commands that are registered just to be listed and are never run.
void Noop(const kyCmdArgs&) {}
kyCVar test_flagComplete("test_flagComplete", "0", CVF_BOOL, "a flag");
}  // namespace

TEST(CmdSystemLocal, AliasExpandsOneLevelWithTheFurtherArguments) {
  kyFrameworkTestEnv env;
  cmdSystemLocal.AddAlias("greet", "echo hello");
  // The further argument goes behind the alias text, giving "echo hello world". Echo prints a
  // blank after each argument, hence the one before the newline.
  env.Run("greet world\n");
  EXPECT_EQ(env.Take(), "hello world \n");
  // Alias names are compared without regard to case, and the first definition stays.
  cmdSystemLocal.AddAlias("GREET", "echo other");
  EXPECT_EQ(env.Take(), "kyCmdSystemLocal::AddAlias: GREET already defined\n");
  // The lookup by value ignores case and the number of blanks, but needs the whole text to match.
  // When nothing matches it returns an empty string, not null.
  EXPECT_STREQ(cmdSystemLocal.FindAliasForValue("ECHO   Hello"), "greet");
  EXPECT_STREQ(cmdSystemLocal.FindAliasForValue("echo hello there"), "");
  // An alias naming an alias is not expanded again.
  cmdSystemLocal.AddAlias("outer", "greet");
  env.Run("outer\n");
  EXPECT_EQ(env.Take(), "Unknown command 'outer'\n");
  // Arguments reach the aliased command as they were split, never expanded again.
  env.Run("set secret hidden\n");
  kyCmdArgs fromPeer;
  fromPeer.AppendArg("greet");
  fromPeer.AppendArg("$secret");
  fromPeer.AppendArg("two words");
  // Runs at once, without a pass over the buffer. The cvar named secret exists, so an expansion
  // would show up as "hidden" in the output.
  cmdSystemLocal.BufferCommandArgs(CMD_EXEC_NOW, fromPeer);
  EXPECT_EQ(env.Take(), "hello $secret two words \n");
  cmdSystemLocal.RemoveAlias("Greet");
  env.Run("greet\n");
  EXPECT_EQ(env.Take(), "Unknown command 'greet'\n");
}

TEST(CmdSystemLocal, ExecRunsAFileAndNamesAMissingOne) {
  kyFrameworkTestEnv env;
  kyScratchFiles files(env);
  // The last line has no newline on purpose: it must still be ended before the next exec that
  // follows it in the buffer.
  files.Write("a.cfg", "echo from a\necho again");
  files.Write("b.txt", "echo from b\n");
  // A name without an extension finds the .cfg file, and the messages repeat the name as it was
  // typed.
  env.Run("exec a\nexec b.txt\nexec nosuch\nexec\n");
  EXPECT_EQ(env.Take(),
            "execing 'a'\nfrom a \nagain \nexecing 'b.txt'\nfrom b \ncouldn't exec 'nosuch'\n"
            "exec <filename> : execute a script file\n");
}

TEST(CmdSystemLocal, SelfRunningConfigsAndCvarsEndWithAWarning) {
  kyFrameworkTestEnv env;
  kyScratchFiles files(env);
  files.Write("loop.cfg", "exec loop\n");
  // Each run of the file inserts its own text again, one level deeper, until the limit stops the
  // chain. The line after the exec is not part of that chain and must still run.
  env.Run("exec loop\necho after\n");
  std::string out = env.Take();
  EXPECT_NE(out.find("^3WARNING: ^1exec: nested more than 64 levels deep, not run; command chain stopped\n"), std::string::npos);
  EXPECT_EQ(out.substr(out.size() - 7), "after \n");

  // A file cannot end its own insertion level early with the marker line.
  files.Write("sneaky.cfg", "\x1f_endInsert\nexec sneaky\n");
  env.Run("exec sneaky\n");
  EXPECT_NE(env.Take().find("^3WARNING: ^1exec: nested more than 64 levels deep, not run; command chain stopped\n"), std::string::npos);

  // The same recursion without a file: the value of spin is the command that inserts it.
  env.Run("set spin \"vstr spin\"\nvstr spin\necho done\n");
  out = env.Take();
  EXPECT_NE(out.find("^3WARNING: ^1vstr: nested more than 64 levels deep, not run; command chain stopped\n"), std::string::npos);
  EXPECT_EQ(out.substr(out.size() - 6), "done \n");
}

TEST(CmdSystemLocal, AFanningOutChainStopsWholeAndTheNextOneRuns) {
  kyFrameworkTestEnv env;
  const std::string depth = "^3WARNING: ^1vstr: nested more than 64 levels deep, not run; command chain stopped\n";
  const std::string breadth =
      "^3WARNING: ^1vstr: command chain expanded past 4194304 bytes, not run; command chain stopped\n";
  // Ten levels of distinct values, each running the next sixteen times: within the depth limit,
  // 16^10 insertions without the bound on the chain's expansion.
  std::string wide = "set w10 \"echo leaf\"\n";
  // Value i holds "vstr w(i+1);" sixteen times, about 128 bytes. The chain is only ten levels
  // deep, so the depth limit of 64 never applies. The byte limit ends it instead, after roughly
  // 4194304 / 128 = 32768 insertions.
  for (int i = 0; i < 10; i++) {
    std::string value;
    for (int j = 0; j < 16; j++) {
      value += "vstr w" + std::to_string(i + 1) + ";";
    }
    wide += "set w" + std::to_string(i) + " \"" + value + "\"\n";
  }
  env.Run(wide.c_str());
  env.Take();
  struct Case {
    const char* text;
    std::string warning;
  };
  // The first chain runs into the depth limit. Dropping only the deepest insertion would let the
  // second vstr of each level go on, doubling the work per level, so the whole chain has to go.
  const Case cases[] = {
      {"set twice \"vstr twice; vstr twice\"\nvstr twice; echo same line\necho after\n", depth},
      {"vstr w0; echo same line\necho after\n", breadth},
  };
  for (const Case& c : cases) {
    // Twice: a stopped chain leaves nothing behind that would cut the next one short.
    for (int run = 0; run < 2; run++) {
      env.Run(c.text);
      std::string out = env.Take();
      size_t at = out.find(c.warning);
      // The position is used to cut the output below, so the test cannot continue without it.
      ASSERT_NE(at, std::string::npos) << c.text;
      // Only the inserted text is dropped: what followed the first vstr was not part of its chain.
      EXPECT_EQ(out.substr(at + c.warning.size()), "same line \nafter \n") << c.text;
      // Nothing may be left waiting either, since the second run starts on the same buffer.
      EXPECT_EQ(cmdSystemLocal.BufferedLength(), 0);
    }
  }
}

TEST(CmdSystemLocal, ManyExecsInARowAreNotNesting) {
  kyFrameworkTestEnv env;
  kyScratchFiles files(env);
  files.Write("one.cfg", "set count 1\n");
  files.Write("inner.cfg", "exec one\n");
  std::string text;
  // The real nesting is three files deep: many, inner and one. There are 400 execs below the
  // first, so a level that was not closed at the end of its file would add up past 64 and bring
  // the warning.
  for (int i = 0; i < 200; i++) {
    text += "exec inner\n";
  }
  text += "echo end\n";
  files.Write("many.cfg", text);
  env.Run("exec many\n");
  std::string out = env.Take();
  EXPECT_EQ(out.find("WARNING"), std::string::npos);
  EXPECT_EQ(out.substr(out.size() - 5), "end \n");
}

TEST(CmdSystemLocal, VstrInsertsTheValueAheadOfTheRest) {
  kyFrameworkTestEnv env;
  // The quotes keep the semicolon in the value, so vstr inserts two commands, and both run before
  // "echo c" from the same line. Without a name vstr prints its usage; with an unknown cvar it
  // prints nothing.
  env.Run("set say \"echo a; echo b\"\nvstr say; echo c\nvstr\nvstr unknownCvar\n");
  EXPECT_EQ(env.Take(), "a \nb \nc \nvstr <variablename> : execute a variable command\n");
}

TEST(CmdSystemLocal, ListCommandsFiltersByFlagsAndPatternSortedByName) {
  kyFrameworkTestEnv env;
  cmdSystemLocal.AddCommand("zz_render", Noop, CMDF_RENDERER, "draws");
  cmdSystemLocal.AddCommand("ZZ_Beta", Noop, CMDF_RENDERER | CMDF_CHEAT, "second");
  cmdSystemLocal.AddCommand("zz_alpha", Noop, CMDF_GAME, "first");
  // Sorting ignores case: by character codes ZZ_Beta would come before zz_alpha.
  env.Run("listCmds zz_*\n");
  EXPECT_EQ(env.Take(), "  zz_alpha              first\n  ZZ_Beta               second\n  zz_render             draws\n3 commands\n");
  // The arguments are joined without blanks, so this is the pattern zz_*. ZZ_Beta carries two
  // flags, and having the one asked for is enough.
  env.Run("listRendererCmds z z_ *\n");
  EXPECT_EQ(env.Take(), "  ZZ_Beta               second\n  zz_render             draws\n2 commands\n");
  env.Run("listGameCmds nomatch*\n");
  EXPECT_EQ(env.Take(), "0 commands\n");
}

TEST(CmdSystemLocal, CompletionOffersNamesAndEachOwnersArguments) {
  kyFrameworkTestEnv env;
  env.Use(test_flagComplete);
  offered.clear();
  // The name is typed with a small c and still finds the cvar. A bool offers its two values.
  cvarSystemLocal.ArgCompletion("test_flagcomplete", Collect);
  EXPECT_EQ(offered, (std::vector<std::string>{"test_flagcomplete 0", "test_flagcomplete 1"}));  // as typed

  offered.clear();
  cmdSystemLocal.CommandCompletion(Collect);
  EXPECT_NE(std::find(offered.begin(), offered.end(), "listToolCmds"), offered.end());

  kyScratchFiles files(env);
  files.Write("game.cfg", "");
  files.Write("notes.txt", "");
  files.Write("sub/deep.cfg", "");
  offered.clear();
  cmdSystemLocal.ArgCompletion("exec ", Collect);
  // Folders come first and end in a slash, so that completion can go on inside them. The .txt file
  // is not offered to exec.
  EXPECT_EQ(offered, (std::vector<std::string>{"exec sub/", "exec game.cfg"}));
  offered.clear();
  cmdSystemLocal.ArgCompletion("exec sub/", Collect);
  EXPECT_EQ(offered, (std::vector<std::string>{"exec sub/deep.cfg"}));
  // Every extension up to the null is listed, the first one named and the rest variable.
  offered.clear();
  kyCmdArgs demo("demo ", false);
  // The extensions are variable arguments with no count, so the null has to end them, and it is
  // cast because such a call does not convert it to the expected pointer type. The files come out
  // in the order of the extensions, the .txt one first.
  cmdSystemLocal.ArgCompletion_FolderExtension(demo, Collect, "/", true, ".txt", ".cfg", static_cast<const char*>(nullptr));
  EXPECT_EQ(offered, (std::vector<std::string>{"demo sub/", "demo notes.txt", "demo game.cfg"}));
}

TEST(CmdSystemLocal, QueuedArgumentSetsRunInOrderUnsplit) {
  kyFrameworkTestEnv env;
  kyCmdArgs first;
  first.AppendArg("echo");
  // One argument with a semicolon and quotes in it. Turned back into command text it would be
  // split at the semicolon and lose its quotes.
  first.AppendArg("a;b \"q\"");
  kyCmdArgs second("echo two", false);
  cmdSystemLocal.BufferCommandArgs(CMD_EXEC_APPEND, first);
  cmdSystemLocal.BufferCommandArgs(CMD_EXEC_APPEND, second);
  cmdSystemLocal.ExecuteCommandBuffer(true);
  EXPECT_EQ(env.Take(), "a;b \"q\" \ntwo \n");
  // Typed by hand with nothing queued it does nothing.
  env.Run("_execTokenized\n");
  EXPECT_EQ(env.Take(), "");
}

TEST(CmdSystemLocal, ReloadKeepsItsArgumentsForAfterTheReload) {
  kyFrameworkTestEnv env;
  // With no arguments there is nothing to keep, so the later call returns false. The reload
  // command itself is queued all the same, and is unknown in this environment.
  cmdSystemLocal.SetupReloadEngine(kyCmdArgs());
  EXPECT_FALSE(cmdSystemLocal.PostReloadEngine());
  cmdSystemLocal.ExecuteCommandBuffer(true);
  EXPECT_EQ(env.Take(), "Unknown command 'reloadEngine'\n");

  cmdSystemLocal.SetupReloadEngine(kyCmdArgs("echo back", false));
  cmdSystemLocal.BufferCommandText(CMD_EXEC_NOW, "");  // keeps the main buffer
  // Only the reload command is in the buffer. The text "echo back" is held apart from it until
  // PostReloadEngine puts it in the queue.
  EXPECT_EQ(cmdSystemLocal.BufferedLength(), static_cast<int>(strlen("reloadEngine\n")));
  cmdSystemLocal.ExecuteCommandBuffer(true);
  env.Take();
  EXPECT_TRUE(cmdSystemLocal.PostReloadEngine());
  cmdSystemLocal.ExecuteCommandBuffer(true);
  EXPECT_EQ(env.Take(), "back \n");
  // The kept arguments are handed over once, so a second call finds none.
  EXPECT_FALSE(cmdSystemLocal.PostReloadEngine());
}

namespace {
// Queues a new line from inside the handler. If the running pass took such lines too, it would
// never end.
struct Recorder : kyCmdLineHandler {
  std::vector<std::string> lines;
  void Handle(const kyCmdArgs& args) override {
    lines.push_back(args.JoinArgs(0, -1, false));
    cmdSystemLocal.QueueCommandLine("queued while running");
  }
};
}  // namespace

TEST(CmdSystemLocal, DeferredLinesRunOnceWithoutCvarExpansion) {
  kyFrameworkTestEnv env;
  env.Run("set secret hidden\n");
  cmdSystemLocal.QueueCommandLine("say $secret");
  cmdSystemLocal.QueueCommandLine("kick 3");
  Recorder recorder;
  cmdSystemLocal.RunQueuedCommandLines(recorder);
  // The dollar sign is split off as an argument of its own and joined again with a blank. With
  // expansion the line would hold "hidden" instead.
  EXPECT_EQ(recorder.lines, (std::vector<std::string>{"say $ secret", "kick 3"}));
  recorder.lines.clear();
  cmdSystemLocal.RunQueuedCommandLines(recorder);
  // The first pass handled two lines and each queued one, so this pass sees exactly two.
  EXPECT_EQ(recorder.lines, (std::vector<std::string>{"queued while running", "queued while running"}));
}

TEST(CmdSystemLocal, LinesAreConsumedInPlaceAcrossInsertsAndAppends) {
  kyFrameworkTestEnv env;
  // Fill most of the buffer, run part of it, then add more than the consumed room at both ends.
  std::string text;
  for (int i = 0; i < 3000; i++) {
    text += "set v" + std::to_string(i % 10) + " " + std::to_string(i) + "\n";
  }
  cmdSystemLocal.BufferCommandText(CMD_EXEC_APPEND, text.c_str());
  // The wait ends this pass, which leaves "echo tail" in the buffer behind the space of the
  // consumed lines.
  cmdSystemLocal.BufferCommandText(CMD_EXEC_APPEND, "wait\necho tail\n");
  cmdSystemLocal.ExecuteCommandBuffer(true);
  EXPECT_EQ(std::string(cvarSystemLocal.GetCVarString("v9")), "2999");
  // Blanks run no command but take up nearly as much room as the consumed text. The insert then
  // has to fit in front of what is left.
  std::string more(text.size() - 20, ' ');
  cmdSystemLocal.BufferCommandText(CMD_EXEC_APPEND, more.c_str());
  // The inserted text has no newline of its own and must still stay apart from "echo tail" behind
  // it.
  cmdSystemLocal.BufferCommandText(CMD_EXEC_INSERT, "echo head");
  cmdSystemLocal.ExecuteCommandBuffer(true);
  EXPECT_EQ(env.Take(), "head \ntail \n");
  EXPECT_EQ(cmdSystemLocal.BufferedLength(), 0);
}

TEST(CmdSystemLocal, FilesLongerThanTheBufferRunInParts) {
  kyFrameworkTestEnv env;
  kyScratchFiles files(env);
  std::string inner;
  for (int i = 0; i < 3000; i++) {
    inner += "seta inner_value" + std::to_string(i) + " \"" + std::to_string(i) + "\"\n";
  }
  files.Write("inner.cfg", inner + "echo inner done\n");
  // The inner file starts while most of the outer one is still to be run, so the rest of the outer
  // file has to wait and go on at the right place.
  std::string outer = "echo outer start\nexec inner\necho outer middle\n";
  for (int i = 0; i < 3000; i++) {
    outer += "set outer" + std::to_string(i) + " " + std::to_string(i) + "\n";
  }
  files.Write("outer.cfg", outer + "echo outer done\n");
  // Checks the premise: if the buffer were made larger than this file, the test would no longer
  // cover loading in parts.
  ASSERT_GT(inner.size(), static_cast<size_t>(kyCmdSystemLocal::MAX_CMD_BUFFER));
  env.Run("exec outer; echo after\n");
  EXPECT_EQ(env.Take(), "execing 'outer'\nouter start \nexecing 'inner'\ninner done \nouter middle \nouter done \nafter \n");
  EXPECT_STREQ(cvarSystemLocal.GetCVarString("inner_value2999"), "2999");
  EXPECT_STREQ(cvarSystemLocal.GetCVarString("outer2999"), "2999");

  // A single line longer than the buffer cannot be split into parts. It is dropped with a warning,
  // and the commands after the exec still run.
  files.Write("huge.cfg", "echo " + std::string(kyCmdSystemLocal::MAX_CMD_BUFFER, 'x') + "\n");
  env.Run("exec huge\necho next\n");
  EXPECT_EQ(env.Take(), "execing 'huge'\n^3WARNING: ^1kyCmdSystemLocal::InsertText: buffer overflow\nnext \n");
}
