// The zekt program run as a dedicated server process with the sample game module: start-up
// output and order, exit statuses, signals, the pid lock and console input.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/ScratchDir.h"
#include "tests/support/ZektProcess.h"

namespace {

// Each test starts the built program through ZektProcess with a command line and a home folder,
// then judges it by exit status and collected output. Runs driven from the command line end in
// +quit and go straight to Wait; runs driven by console input or signals first wait for a printed
// text that shows the program is up, because anything sent earlier would test start-up instead.
// Home folders carry the lock, configuration and journal from one run to the next, so a test
// shares one only where a later run must meet what an earlier one left. The client tests also turn
// printed counts back into numbers to check timing.
const std::string binDir = ZEKT_BIN_DIR;

// The dedicated switch goes first and extra follows in its given order, so ServerArgs({"+quit"})
// gives +set net_serverDedicated 1 +quit. The program's own path is not part of the list.
std::vector<std::string> ServerArgs(std::vector<std::string> extra = {}) {
  std::vector<std::string> args = {"+set", "net_serverDedicated", "1"};
  args.insert(args.end(), extra.begin(), extra.end());
  return args;
}

void CopyFile(const std::string& from, const std::string& to) {
  std::ifstream in(from, std::ios::binary);
  std::ofstream out(to, std::ios::binary);
  out << in.rdbuf();
  out.close();
  // A file made by ofstream has no execute permission, so the copied program could not be started
  // without this.
  chmod(to.c_str(), 0755);
}

}  // namespace

TEST(ZektProgram, DedicatedServerStartsUpInOrderAndQuitsWithStatus0) {
  std::string home = MakeTempDir();
  ZektProcess p(ServerArgs({"+set", "developer", "1", "+quit"}), home, false);
  // Wait comes before the output checks, so that the shutdown line and the removal of the lock
  // file are already behind us.
  int status = p.Wait();
  EXPECT_EQ(status, 0) << p.output;
  ExpectInOrder(p.output, {"ZEKT 1.4.12343.12343  linux-x86 ", "Loading game DLL: '" + binDir + "/gamex86.so'",
                           "samplegame: Init", "------------- Initialized in ", "--- Common Initialization Complete ---",
                           "terminal support disabled: stdin is not a tty\n", "pid: ", " MHz CPU\n",
                           " MB System Memory\n", " MB Video Memory\n", "Async thread started\n",
                           "samplegame: Shutdown after "});
  // Zero is no child's process identifier, so a failed scan cannot pass the comparison below by
  // chance.
  int pid = 0;
  size_t at = p.output.find("pid: ");
  // This must end the test on failure: npos added to the buffer pointer below would point far
  // outside the text.
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(sscanf(p.output.c_str() + at, "pid: %d", &pid), 1);
  EXPECT_EQ(pid, p.pid) << "com_pid holds the process identifier";
  struct stat st;
  EXPECT_NE(stat((home + "/.zektcl/zekt.pid").c_str(), &st), 0) << "the lock file is removed at exit";
}

// A copy of the program in a folder of its own, beside the given module (or none).
std::string ProgramWithModule(const char* variant) {
  // A new folder for each call keeps the module of one variant from being found by the program
  // copy of another.
  std::string dir = MakeTempDir();
  CopyFile(binDir + "/zekt", dir + "/zekt");
  // With a null variant the executable stands alone in its folder, which is how the missing-module
  // case is made.
  if (variant) {
    CopyFile(binDir + "/samplegame/" + variant + "/gamex86.so", dir + "/gamex86.so");
  }
  return dir + "/zekt";
}

// The cases cover a module with the wrong version, one without the entry point and none at all.
// The +quit at the end of the command line matters although it should not be reached: a program
// that wrongly accepted the module would end with status 0 and fail the check instead of running
// on.
TEST(ZektProgram, GameModuleFailuresAreFatalWithStatus1) {
  struct Case {
    const char* module;
    const char* message;
  };
  const Case cases[] = {
      {"version7",
       "********************\nFATAL ERROR: Wrong Game DLL API version (expected '9' but found '7').\nYou will need to "
       "obtain an updated version of this mod.\n********************\n"},
      {"noentry", "FATAL ERROR: couldn't find game DLL API\n"},
      {nullptr, "FATAL ERROR: couldn't find game dynamic library\n"},
  };
  for (const Case& c : cases) {
    std::string home = MakeTempDir();
    // The base path is an empty folder, so it cannot supply a module in place of the one under
    // test.
    std::string empty = MakeTempDir();
    if (!c.module) {
      // A module in the save path is never loaded.
      mkdir((home + "/.zektcl").c_str(), 0755);
      // mkdir makes one level only, so the parent folder has to come first.
      mkdir((home + "/.zektcl/base").c_str(), 0755);
      // This is the working module, put both in the save folder and in its base folder. If either
      // copy were loaded, start-up would succeed and the run would end with 0 instead of 1.
      CopyFile(binDir + "/gamex86.so", home + "/.zektcl/gamex86.so");
      CopyFile(binDir + "/gamex86.so", home + "/.zektcl/base/gamex86.so");
    }
    ZektProcess p(ServerArgs({"+set", "fs_basepath", empty, "+quit"}), home, false, ProgramWithModule(c.module));
    EXPECT_EQ(p.Wait(), 1) << p.output;
    EXPECT_NE(p.output.find(c.message), std::string::npos) << p.output;
  }
}

TEST(ZektProgram, TheServerLoadsTheSampleGamePackAndItsMarker) {
  std::string home = MakeTempDir();
  std::string base = SamplePackBase();
  std::string pack = base + "/base/pak000.pk4";
  // no marker in the save path: the one in the pack lets the file system start
  ZektProcess p(ServerArgs({"+set", "fs_basepath", base, "+quit"}), home, false, binDir + "/zekt", false);
  EXPECT_EQ(p.Wait(), 0) << p.output;
  // The match stops after 0x because the checksum depends on the pack's contents; only the path
  // and the fact of loading are fixed.
  EXPECT_NE(p.output.find("Loaded pk4 " + pack + " with checksum 0x"), std::string::npos) << p.output;
  EXPECT_NE(p.output.find("--- Common Initialization Complete ---"), std::string::npos) << p.output;
  // EXPECT checks do not leave the test, so the folders are removed even after one of them has
  // failed.
  std::system(("rm -rf " + home + " " + base).c_str());
}

TEST(ZektProgram, NullGameObjectRuns) {
  std::string home = MakeTempDir();
  ZektProcess p(ServerArgs({"+quit"}), home, false, ProgramWithModule("nullgame"));
  EXPECT_EQ(p.Wait(), 0) << p.output;
  // Start-up has to reach its end without a single line from the sample game, which shows that the
  // engine does not depend on a game object answering.
  EXPECT_EQ(p.output.find("samplegame:"), std::string::npos);
  EXPECT_NE(p.output.find("--- Common Initialization Complete ---"), std::string::npos);
}

TEST(ZektProgram, GameCountsFramesAndTicsAndConsoleLinesRunWhole) {
  std::string home = MakeTempDir();
  ZektProcess p(ServerArgs(), home, true);
  ASSERT_TRUE(p.WaitFor("Async thread started\n")) << p.output;
  // One command split across two writes still runs as one line.
  p.Send("echo hel");
  // The pause gives the running program time to read the first half by itself. Without it both
  // writes could arrive in one read and the split would not be tested.
  usleep(200 * 1000);
  // The first newline completes "echo hello world". The wait then holds back quit for 20 frames,
  // which gives the frame count below its lower bound.
  p.Send("lo world\nwait 20; quit\n");
  EXPECT_EQ(p.Wait(), 0) << p.output;
  // The space before the newline is part of what echo prints, so the other echo checks expect it
  // too.
  EXPECT_NE(p.output.find("hello world \n"), std::string::npos) << p.output;
  size_t at = p.output.find("samplegame: Shutdown after ");
  ASSERT_NE(at, std::string::npos) << p.output;
  int frames = 0, tics = 0;
  // Both numbers must be read before they are compared, since a tic count left at its initial 0
  // would pass the last check.
  ASSERT_EQ(sscanf(p.output.c_str() + at, "samplegame: Shutdown after %d frames and %d tics", &frames, &tics), 2);
  EXPECT_GE(frames, 20);
  EXPECT_EQ(tics, 0) << "no map runs on a dedicated server until the network server spawns one";
}

TEST(ZektProgram, ConsoleLinesRunWholeOrNotAtAllAndNulBytesHideNothing) {
  std::string home = MakeTempDir();
  ZektProcess p(ServerArgs(), home, true);
  ASSERT_TRUE(p.WaitFor("Async thread started\n")) << p.output;
  // 1029 bytes once ran as a 1024-byte line and then "quit" on its own; past the command limit a
  // line is dropped whole with a warning.
  p.Send("echo " + std::string(1020, 'x') + "quit\n");
  // This line has 5 + 3000 + 4 = 3009 characters, beyond the limit of 2047. If its tail ran alone,
  // the "quit" would end the program and "still up" would never be printed.
  p.Send("echo " + std::string(3000, 'y') + "quit\n");
  // The length is given because a string built from the bare literal would stop at the leading NUL
  // and be empty. The count is 1 for the NUL, 13 for the text and 1 for the newline.
  p.Send(std::string("\0echo nul gone\n", 15));
  p.Send("echo still up\n");
  // Input runs in order, so once this last echo appears the three lines before it have been dealt
  // with and their output can be checked.
  ASSERT_TRUE(p.WaitFor("still up \n", 20000)) << p.output;
  EXPECT_NE(p.output.find(std::string(1020, 'x') + "quit \n"), std::string::npos);
  // The count of 1 also proves that the 1029-byte line was not among those dropped.
  EXPECT_NE(p.output.find("WARNING: 1 console line(s) longer than 2047 bytes dropped"), std::string::npos) << p.output;
  // The newline in front shows that the echoed text starts a line of its own, so the command ran
  // and was not glued to something else.
  EXPECT_NE(p.output.find("\nnul gone \n"), std::string::npos) << p.output;
  p.Send("quit\n");
  EXPECT_EQ(p.Wait(), 0) << p.output;
}

TEST(ZektProgram, PastedInputIsTakenInBulkEachFrame) {
  // 1 MB of comment lines: at 256 bytes a frame this took over two minutes.
  std::string home = MakeTempDir();
  ZektProcess p(ServerArgs(), home, true);
  ASSERT_TRUE(p.WaitFor("Async thread started\n")) << p.output;
  std::string paste;
  // Each line is 3 + 60 + 1 = 64 bytes, so the loop stops at exactly 1048576 bytes, or 16384
  // lines. At 256 bytes a frame that would take 4096 frames.
  const std::string comment = "// " + std::string(60, '-') + "\n";
  while (paste.size() < 1024 * 1024) {
    paste += comment;
  }
  // The echo stands behind the whole paste, so its answer appears only after all comment lines
  // have been taken in.
  p.Send(paste + "echo pasted\n");
  // The limit is what makes this a speed test: input taken in small pieces per frame would run
  // past it. A failure shows only the first 4000 characters to keep the report readable.
  ASSERT_TRUE(p.WaitFor("pasted \n", 60000)) << p.output.substr(0, 4000);
  p.Send("quit\n");
  EXPECT_EQ(p.Wait(), 0);
}

TEST(ZektProgram, EndOfInputRunsTheLastLineWithoutNewline) {
  std::string home = MakeTempDir();
  ZektProcess p(ServerArgs(), home, true);
  ASSERT_TRUE(p.WaitFor("Async thread started\n")) << p.output;
  p.Send("echo last; quit");
  // Closing the input is the only thing that ends the line here. Both commands on it must run:
  // echo for the text and quit for the status.
  p.CloseInput();
  EXPECT_EQ(p.Wait(), 0) << p.output;
  EXPECT_NE(p.output.find("last \n"), std::string::npos) << p.output;
}

// The first run takes the signal with default settings and must still shut the game down and exit
// with 0, not die from the signal. The second sets sys_nohup and must go on taking commands.
TEST(ZektProgram, HangupQuitsInOrderUnlessNohupIsSet) {
  {
    std::string home = MakeTempDir();
    ZektProcess p(ServerArgs(), home, true);
    ASSERT_TRUE(p.WaitFor("Async thread started\n")) << p.output;
    p.Signal(SIGHUP);
    EXPECT_EQ(p.Wait(), 0) << p.output;
    ExpectInOrder(p.output, {"received SIGHUP - shutting down as requested (parent process exited?)\n",
                             "Trying to exit gracefully..\n", "samplegame: Shutdown after "});
  }
  {
    std::string home = MakeTempDir();
    ZektProcess p(ServerArgs({"+set", "sys_nohup", "1"}), home, true);
    ASSERT_TRUE(p.WaitFor("Async thread started\n")) << p.output;
    p.Signal(SIGHUP);
    // The text is matched letter for letter, spelling included, so it has to change together with
    // the program's message.
    ASSERT_TRUE(p.WaitFor("recevied SIGHUP - sys_nohup is on, ignoring\n")) << p.output;
    // The second signal is sent only after the first was reported, so the two cannot merge into
    // one. It shows that ignoring is lasting and not spent on the first signal.
    p.Signal(SIGHUP);
    p.Send("echo still running\nquit\n");
    EXPECT_EQ(p.Wait(), 0) << p.output;
    EXPECT_NE(p.output.find("still running"), std::string::npos) << p.output;
  }
}

TEST(ZektProgram, TerminationSignalQuitsInOrderAndAFaultEndsWith128PlusSignal) {
  {
    std::string home = MakeTempDir();
    ZektProcess p(ServerArgs(), home, true);
    ASSERT_TRUE(p.WaitFor("Async thread started\n")) << p.output;
    p.Signal(SIGTERM);
    EXPECT_EQ(p.Wait(), 0) << p.output;
    EXPECT_NE(p.output.find("samplegame: Shutdown after "), std::string::npos) << p.output;
  }
  {
    std::string home = MakeTempDir();
    ZektProcess p(ServerArgs({"+set", "developer", "1", "+crash"}), home, false);
    // SIGSEGV is 11 on Linux, so the expected status is 139, the value by which a shell also
    // reports a process ended by that signal.
    EXPECT_EQ(p.Wait(), 128 + SIGSEGV) << p.output;
    // The si_code number is left out of the match, as only the signal's name matters here.
    EXPECT_NE(p.output.find("signal caught: 'SIGSEGV', si_code "), std::string::npos) << p.output;
    struct stat st;
    EXPECT_NE(stat((home + "/.zektcl/zekt.pid").c_str(), &st), 0) << "a fault still removes the lock file";
  }
}

TEST(ZektProgram, PidLockRefusesASecondInstanceAndReplacesAStaleOne) {
  std::string home = MakeTempDir();
  {
    ZektProcess first(ServerArgs(), home, true);
    // The second instance may start only when the first is fully up, or the lock might not be
    // there yet.
    ASSERT_TRUE(first.WaitFor("Async thread started\n")) << first.output;
    // The same home folder means the same lock file. The refused instance must fail without
    // disturbing the first, which afterwards still obeys quit.
    ZektProcess second(ServerArgs({"+quit"}), home, false);
    EXPECT_EQ(second.Wait(), 1) << second.output;
    EXPECT_NE(second.output.find("is locked by another instance (pid "), std::string::npos) << second.output;
    first.Send("quit\n");
    EXPECT_EQ(first.Wait(), 0) << first.output;
  }
  // A lock left by a process that no longer exists.
  pid_t gone = fork();
  if (gone == 0) {
    // _exit leaves the child at once, without running exit handlers or writing out buffers copied
    // from the test process.
    _exit(0);
  }
  // Until it is waited for, an ended child remains a zombie whose identifier still counts as
  // existing. Only after this call is the lock truly stale.
  waitpid(gone, nullptr, 0);
  std::string pidText = std::to_string(gone);
  // The record is a four-byte length, lowest byte first, followed by the identifier in digits. For
  // 12345 it is 5, 0, 0, 0 and then "12345". One byte is enough for the length because an
  // identifier has only a few digits.
  std::string record(4, '\0');
  record[0] = static_cast<char>(pidText.size());
  record += pidText;
  // The unnamed stream is destroyed at the end of this statement, so the file is written and
  // closed before the third run starts. Its folder exists from the runs above.
  std::ofstream(home + "/.zektcl/zekt.pid", std::ios::binary) << record;
  ZektProcess third(ServerArgs({"+quit"}), home, false);
  EXPECT_EQ(third.Wait(), 0) << third.output;
  EXPECT_NE(third.output.find("Removing stale lock file (" + home + "/.zektcl/zekt.pid)"), std::string::npos)
      << third.output;
}

TEST(ZektProgram, WarningsAndErrorsPrintWithoutColoursAndAStormBecomesFatal) {
  {
    std::string home = MakeTempDir();
    // The commands after +error must still run: the unknown command is reported and +quit gives
    // status 0, so a single error on a server drops back and does not end the program.
    ZektProcess p(ServerArgs({"+set", "developer", "1", "+testWarning", "+error", "+nosuchcommand", "+quit"}),
                  home, false);
    EXPECT_EQ(p.Wait(), 0) << p.output;
    ExpectInOrder(p.output, {"WARNING: Test Warning!\n", "********************\nERROR: Testing drop error\n",
                             "Unknown command 'nosuchcommand'\n"});
    EXPECT_EQ(p.output.find("^3"), std::string::npos) << "colour escapes are stripped on the terminal";
  }
  {
    std::string home = MakeTempDir();
    // One error was survived above; five in a row are not. Status 1 shows that the run ended in
    // the fatal error and not at +quit.
    ZektProcess p(ServerArgs({"+set", "developer", "1", "+error", "+error", "+error", "+error", "+error",
                                      "+quit"}),
                  home, false);
    EXPECT_EQ(p.Wait(), 1) << p.output;
    EXPECT_NE(p.output.find("Sys_Error: Testing drop error\n"), std::string::npos) << p.output;
  }
  {
    // A client that skips the renderer has no GL running: the error cannot drop back to a menu
    // and is fatal (with a window the error drops; see the window program tests).
    std::string home = MakeTempDir();
    // ServerArgs is left out on purpose, so this runs as a client. Here a single +error is enough
    // to end it.
    ZektProcess p({"+set", "com_skipRenderer", "1", "+set", "developer", "1", "+error", "+quit"}, home, false);
    EXPECT_EQ(p.Wait(), 1) << p.output;
    // The order shows that the game is shut down after the error is printed and before the final
    // message.
    ExpectInOrder(p.output, {"********************\nERROR: Testing drop error\n", "samplegame: Shutdown",
                             "Sys_Error: Testing drop error\n"});
  }
}

TEST(ZektProgram, JournalReplaysRecordedConfigurationAndRefusesAShortRecord) {
  std::string home = MakeTempDir();
  std::string config = home + "/.zektcl/base/my.cfg";
  // The folders are made by hand because the configuration has to be on disk before the program's
  // first run.
  mkdir((home + "/.zektcl").c_str(), 0755);
  mkdir((home + "/.zektcl/base").c_str(), 0755);
  std::ofstream(config) << "echo recorded text\n";
  {
    // Journal mode 1 records the contents of my.cfg as they are read, leaving the journal in the
    // home folder for the runs below.
    ZektProcess p(ServerArgs({"+set", "com_journal", "1", "+exec", "my", "+quit"}), home, false);
    EXPECT_EQ(p.Wait(), 0) << p.output;
    EXPECT_NE(p.output.find("Journaling events\n"), std::string::npos) << p.output;
  }
  // Opening the file again replaces its contents, so "recorded text" can from now on come only
  // from the journal.
  std::ofstream(config) << "echo changed on disk\n";
  {
    // Only one read of my.cfg was recorded but two are asked for. The first replays the recorded
    // text; the second finds no record and must fail instead of falling back to the changed file.
    ZektProcess p(ServerArgs({"+set", "com_journal", "2", "+exec", "my", "+exec", "my", "+quit"}), home,
                  false);
    EXPECT_EQ(p.Wait(), 0) << p.output;
    ExpectInOrder(p.output, {"Replaying journaled events\n", "recorded text \n", "couldn't exec 'my'\n"});
    EXPECT_EQ(p.output.find("changed on disk"), std::string::npos) << p.output;
  }
  // A record whose length runs past the end of the file.
  std::string bad("\xe8\x03\0\0abc", 7);
  // The first four bytes, lowest first, give a length of 0x3e8 = 1000, while only the three bytes
  // "abc" follow. The explicit 7 above keeps the zero bytes in the string.
  std::ofstream(home + "/.zektcl/journaldata.dat", std::ios::binary) << bad;
  {
    ZektProcess p(ServerArgs({"+set", "com_journal", "2", "+exec", "my", "+quit"}), home, false);
    EXPECT_EQ(p.Wait(), 1) << p.output;
    EXPECT_NE(p.output.find("FATAL ERROR: Read from journalDataFile failed\n"), std::string::npos) << p.output;
  }
}

TEST(ZektProgram, ReloadEngineRestartsTheGameModule) {
  std::string home = MakeTempDir();
  ZektProcess p(ServerArgs({"+reloadEngine", "bogus", "+quit"}), home, false);
  EXPECT_EQ(p.Wait(), 0) << p.output;
  // An unknown parameter only warns, and the restart still goes through. The game lines come in
  // two pairs, one for each life of the module, while the lock message shows that the process
  // keeps its lock throughout.
  ExpectInOrder(p.output, {"samplegame: Init", "WARNING: Unknown reloadEngine parameter 'bogus'\n",
                           "============= ReloadEngine start =============\n", "samplegame: Shutdown",
                           ".pid lock already setup\n", "samplegame: Init",
                           "============= ReloadEngine end ===============\n", "samplegame: Shutdown"});
}

TEST(ZektProgram, DedicatedServerStartsTheSessionButLoadsNoMapWithoutOpenGL) {
  std::string home = MakeTempDir();
  ZektProcess p(ServerArgs({"+devmap", "test", "+quit"}), home, false);
  // The refused map is no error for the process: it goes on to +quit and ends with 0.
  EXPECT_EQ(p.Wait(), 0) << p.output;
  ExpectInOrder(p.output, {"-------- Initializing Session --------\n", "session initialized\n",
                           "--- Common Initialization Complete ---",
                           "OpenGL Not Running, use spawnServer on a dedicated server."});
  EXPECT_EQ(p.output.find("Map Initialization"), std::string::npos) << p.output;
}

namespace {

// One answer of the game: tics is a running total, so a rate needs the difference of two answers,
// and lastMsec is the length of the latest tic alone.
struct gameStats_t {
  int tics = 0;
  int lastMsec = 0;
  std::chrono::steady_clock::time_point when;
};

// Asks the sample game for its counts and reads the answer.
gameStats_t ReadGameStats(ZektProcess& p) {
  // Only output after this point counts, otherwise the answer to an earlier request would match at
  // once.
  size_t from = p.output.size();
  p.Send("sampleGameStats\n");
  gameStats_t stats;
  EXPECT_TRUE(p.WaitFor(" msec in all\n", 60000, from)) << p.output;
  // The time is taken as soon as the answer is in, before any parsing, so that it belongs to the
  // tic count it is stored with.
  stats.when = std::chrono::steady_clock::now();
  size_t at = p.output.find(" msec in all\n", from);
  // The search goes backwards from the end of the answer to the nearest prefix, which skips other
  // game lines printed since the request.
  at = p.output.rfind("samplegame: ", at);
  long long total = 0;
  EXPECT_EQ(sscanf(p.output.c_str() + at, "samplegame: %d tics, %d msec in the last, %lld msec in all",
                   &stats.tics, &stats.lastMsec, &total),
            3)
      << p.output.substr(from);
  return stats;
}

// Every integer printed between the two marker texts (after from).
std::vector<int> NumbersBetween(const std::string& text, size_t from, const std::string& begin,
                                const std::string& end) {
  std::vector<int> numbers;
  size_t start = text.find(begin, from);
  // If the first marker is missing, start is npos and this search fails as well, so the result is
  // an empty list.
  size_t stop = text.find(end, start);
  if (start == std::string::npos || stop == std::string::npos) {
    return numbers;
  }
  std::string part = text.substr(start + begin.size(), stop - start - begin.size());
  for (size_t i = 0; i < part.size();) {
    // The cast is needed because isdigit is undefined for negative values, which bytes above 127
    // can be as plain char.
    if (isdigit(static_cast<unsigned char>(part[i]))) {
      // atoi reads the whole run of digits and the loop below steps over it, so "12" gives 12 and
      // not 12 and 2. Signs and decimal points only separate numbers.
      numbers.push_back(atoi(part.c_str() + i));
      while (i < part.size() && isdigit(static_cast<unsigned char>(part[i]))) i++;
    } else {
      i++;
    }
  }
  return numbers;
}

}  // namespace

TEST(ZektProgram, ClientLoadsTheTestMapAndRunsGameTicsAtTheTicRate) {
  std::string home = MakeTempDir();
  std::string base = MakeTempDir();
  mkdir((base + "/base").c_str(), 0755);
  mkdir((base + "/base/maps").c_str(), 0755);
  std::ofstream(base + "/base/maps/test.world") << "a test map\n";
  // The map's render geometry: one empty area model.
  std::ofstream(base + "/base/maps/test.proc") << "mapProcFile010\nmodel { \"_area0\" 0 0 }\n";
  // A client opens its window, so it runs on a virtual X server of its own.
  ZektProcess p({binDir + "/zekt", "+set", "fs_basepath", base, "+devmap", "test"}, home, true, XVFB_TEST_RUNNER);
  // The time between the two texts varies, so the line is awaited in two parts; its end may arrive
  // later than its beginning.
  ASSERT_TRUE(p.WaitFor("Loaded map in ")) << p.output;
  ASSERT_TRUE(p.WaitFor(" seconds\n")) << p.output;
  ExpectInOrder(p.output, {"samplegame: begin loading maps/test.world\n", "--------- Map Initialization ---------\n",
                           "Map: maps/test.world\n", "samplegame: entities of maps/test.world\n",
                           "-----------------------------------\n", " msec to load maps/test.world\n",
                           "samplegame: map loaded\n", "Loaded map in ", " seconds\n"});
  // The value -1 stays if the scan fails and is caught by the lower bound below.
  int loadMsec = -1;
  // Searching back from the fixed text finds the newline before it, so line + 1 is where the
  // padded number's line begins.
  size_t line = p.output.rfind('\n', p.output.find(" msec to load maps/test.world\n"));
  EXPECT_EQ(sscanf(p.output.c_str() + line + 1, "%6d msec", &loadMsec), 1);
  EXPECT_GE(loadMsec, 0);

  // About 30.3 tics a second; a loaded machine delays frames, which then catch up.
  gameStats_t first = ReadGameStats(p);
  // Five seconds at 33 msec a tic make about 151 tics. The bounds of 10 and 40 a second are wide
  // enough for a busy machine but still catch a stopped or runaway game.
  usleep(5 * 1000 * 1000);
  gameStats_t second = ReadGameStats(p);
  double seconds = std::chrono::duration<double>(second.when - first.when).count();
  double rate = (second.tics - first.tics) / seconds;
  EXPECT_GT(rate, 10.0) << second.tics - first.tics << " tics in " << seconds << " s";
  EXPECT_LT(rate, 40.0) << second.tics - first.tics << " tics in " << seconds << " s";
  EXPECT_EQ(second.lastMsec, 33);

  // Half of 33 msec is 16.5, cut to 16. The wait holds back the statistics command sent next, so
  // the tic it reports has already run at the new scale.
  p.Send("timescale 0.5\nwait 5\n");
  EXPECT_EQ(ReadGameStats(p).lastMsec, 16);
  p.Send("timescale 1\n");

  // One timing line per frame, numbered without gaps.
  size_t from = p.output.size();
  p.Send("com_speeds 1\nwait 10\ncom_speeds 0\necho speeds off\n");
  ASSERT_TRUE(p.WaitFor("speeds off", 60000, from)) << p.output;
  std::vector<int> frames;
  for (size_t at = p.output.find(":", from); at != std::string::npos; at = p.output.find(":", at + 1)) {
    // A frame number follows "frame:" or "hitch:", so the five characters before each colon decide
    // whether it starts a timing line.
    if ((p.output.compare(at - 5, 5, "frame") == 0 || p.output.compare(at - 5, 5, "hitch") == 0) &&
        p.output.find(" all:", at) != std::string::npos) {
      frames.push_back(atoi(p.output.c_str() + at + 1));
    }
  }
  // At least five lines are asked for, though ten frames are waited for, which leaves some room at
  // the edges of the switch.
  ASSERT_GE(frames.size(), 5u) << p.output.substr(from);
  for (size_t i = 1; i < frames.size(); i++) {
    EXPECT_EQ(frames[i], frames[i - 1] + 1) << p.output.substr(from);
  }

  // A one-second hitch is caught up by at most ten tics in a frame.
  from = p.output.size();
  // One second is about 30 tics of 33 msec. At ten a frame the catching up needs three or more
  // frames, and the wait of 20 leaves enough of them.
  p.Send("echo hitch start\ncom_showTics 1\nhitch 1000\nwait 20\ncom_showTics 0\necho\necho hitch end\n");
  ASSERT_TRUE(p.WaitFor("hitch end", 60000, from)) << p.output;
  // Every number between the markers is taken for a tic count, so nothing else with digits may be
  // printed there.
  std::vector<int> tics = NumbersBetween(p.output, from, "hitch start", "hitch end");
  ASSERT_FALSE(tics.empty()) << p.output.substr(from);
  int most = 0;
  for (int n : tics) most = std::max(most, n);
  EXPECT_LE(most, 10) << p.output.substr(from);
  // A frame that keeps pace runs about one tic, so two or more show that missed time was made up
  // and not thrown away.
  EXPECT_GE(most, 2) << "the stalled tics are caught up\n" << p.output.substr(from);

  p.Send("quit\n");
  EXPECT_EQ(p.Wait(), 0) << p.output;
}

// The sample game's own pack as the scripts make it: the client starts and loads its map "test"
// with the models standing in it without a warning and runs game tics; a dedicated server still
// loads no map.
TEST(ZektProgram, TheSamplePackStartsTheClientAndItsMapWithoutWarnings) {
  const std::string base = SamplePackBase();
  // Sound into the library's null PCM: without a sound card the default one fails with a warning.
  ZektProcess client({binDir + "/zekt", "+set", "fs_basepath", base, "+set", "s_alsa_pcm", "null", "+devmap", "test"},
                     MakeTempDir(), true, XVFB_TEST_RUNNER);
  ASSERT_TRUE(client.WaitFor("samplegame: map loaded\n")) << client.output;
  const int first = ReadGameStats(client).tics;
  usleep(500 * 1000);
  // Half a second is about 15 tics, but any growth will do: this only shows that the game is
  // running.
  EXPECT_GT(ReadGameStats(client).tics, first);
  // The game renders its map every frame: the map's world is the one the list commands read.
  const size_t from = client.output.size();
  client.Send("listRenderEntityDefs\necho listed\n");
  ASSERT_TRUE(client.WaitFor("listed", 60000, from)) << client.output;
  // The map's one area and the models standing in it, read from their OBJ, LightWave and ASE files.
  for (const char* model : {"models/sample/pyramid.obj", "models/sample/column.lwo", "models/sample/block.ase"}) {
    // Placement is printed while the map loads, so the whole output is searched; the entity list
    // is searched only from the command onwards.
    EXPECT_NE(client.output.find("samplegame: placed model " + std::string(model) + " (1 surfaces)\n"), std::string::npos)
        << client.output;
    EXPECT_NE(client.output.find("refs " + std::string(model) + "\n", from), std::string::npos) << client.output.substr(from);
  }
  // The skinned arm, posed by the game in its default pose, keeps its meshes out of the base surfaces.
  EXPECT_NE(client.output.find("samplegame: placed model models/sample/arm.md5mesh (0 surfaces)\n"), std::string::npos)
      << client.output;
  EXPECT_NE(client.output.find("refs models/sample/arm.md5mesh\n", from), std::string::npos) << client.output.substr(from);
  // The vertex-animated diamond, instantiated per entity: its surfaces are the instance's.
  EXPECT_NE(client.output.find("samplegame: placed model models/sample/diamond.md3 (0 surfaces)\n"), std::string::npos)
      << client.output;
  EXPECT_NE(client.output.find("refs models/sample/diamond.md3\n", from), std::string::npos) << client.output.substr(from);
  // The clutter patch: its stones and tufts are drawn from the instance the view fills.
  EXPECT_NE(client.output.find("Loaded 'models/sample/patch.clust' in "), std::string::npos) << client.output;
  EXPECT_NE(client.output.find("refs models/sample/patch.clust\n", from), std::string::npos) << client.output.substr(from);
  EXPECT_NE(client.output.find("   0:   0 intr  1 refs _area0\n", from), std::string::npos) << client.output.substr(from);
  // The seven are the area model and the six placed ones: pyramid, column, block, arm, diamond and
  // patch.
  EXPECT_NE(client.output.find("total active: 7\n", from), std::string::npos) << client.output.substr(from);
  client.Send("quit\n");
  EXPECT_EQ(client.Wait(), 0) << client.output;
  // Checked after the exit, so that warnings printed during shutdown count too.
  EXPECT_EQ(client.output.find("WARNING:"), std::string::npos) << client.output;
  EXPECT_EQ(client.output.find("Couldn't"), std::string::npos) << client.output;

  ZektProcess server(ServerArgs({"+set", "fs_basepath", base, "+devmap", "test", "+quit"}), MakeTempDir(), false);
  EXPECT_EQ(server.Wait(), 0) << server.output;
  EXPECT_NE(server.output.find("OpenGL Not Running, use spawnServer on a dedicated server."), std::string::npos)
      << server.output;
  EXPECT_EQ(server.output.find("Map Initialization"), std::string::npos) << server.output;
}
