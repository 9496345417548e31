// The zekt program on a pseudo-terminal: raw-mode line editing, history, completion, dropped
// escape sequences, Ctrl-D in both modes, and the terminal settings put back at exit.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/ScratchDir.h"
#include "tests/support/ZektProcess.h"

namespace {

const std::string binDir = ZEKT_BIN_DIR;

std::string Stty(const std::string& device) { return CommandOutput("stty -a < " + device + " 2>&1"); }

// zekt with its standard input, output and error on the slave side of a new pseudo-terminal.
class PtyZekt {
public:
  // With outputToPipe the program's standard output and error go to a pipe instead.
  // A given home is kept for the next run; otherwise a fresh one is made and removed.
  explicit PtyZekt(const std::vector<std::string>& extra, bool outputToPipe = false, const std::string& home = "")
      : keepHome(!home.empty()) {
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    EXPECT_GE(master, 0);
    outputFd = master;
    EXPECT_EQ(grantpt(master), 0);
    EXPECT_EQ(unlockpt(master), 0);
    slaveName = ptsname(master);
    slave = open(slaveName.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    EXPECT_GE(slave, 0);
    sttyBefore = Stty(slaveName);
    flagsBefore = fcntl(slave, F_GETFL);
    int out[2] = {-1, -1};
    if (outputToPipe) {
      EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
    }
    homeDir = keepHome ? home : kyMakeScratchDir("zektpty");
    // the file system starts only where it finds its marker: here in the save path
    std::system(("mkdir -p " + homeDir + "/.zektcl/base && touch " + homeDir + "/.zektcl/base/fs.chk").c_str());
    pid = fork();
    if (pid == 0) {
      setsid();
      ioctl(slave, TIOCSCTTY, 0);  // Ctrl-C reaches the program as SIGINT
      dup2(slave, STDIN_FILENO);
      dup2(outputToPipe ? out[1] : slave, STDOUT_FILENO);
      dup2(outputToPipe ? out[1] : slave, STDERR_FILENO);
      setenv("HOME", homeDir.c_str(), 1);
      setenv("TERM", "xterm-256color", 1);
      std::string exe = binDir + "/zekt";
      std::vector<std::string> args = {exe, "+set", "net_serverDedicated", "1"};
      args.insert(args.end(), extra.begin(), extra.end());
      std::vector<char*> argv;
      for (std::string& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
      }
      argv.push_back(nullptr);
      execv(exe.c_str(), argv.data());
      _exit(126);
    }
    if (outputToPipe) {
      close(out[1]);
      outputFd = out[0];
    }
  }
  ~PtyZekt() {
    if (pid > 0 && !exited) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    close(master);
    close(slave);
    if (outputFd != master) {
      close(outputFd);
    }
    if (!keepHome) {
      kyRemoveTree(homeDir);
    }
  }

  // Reads output until the text appears after what was seen before (true) or time runs out.
  bool WaitFor(const std::string& text, int timeoutMs = 60000) { return WaitForAll({text}, timeoutMs); }
  // The same for several texts in any order.
  bool WaitForAll(const std::vector<std::string>& texts, int timeoutMs = 60000) {
    auto start = std::chrono::steady_clock::now();
    for (;;) {
      size_t end = seen;
      bool all = true;
      for (const std::string& t : texts) {
        size_t found = output.find(t, seen);
        if (found == std::string::npos) {
          all = false;
          break;
        }
        end = found + t.size() > end ? found + t.size() : end;
      }
      if (all) {
        seen = end;
        return true;
      }
      int left = timeoutMs - static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                   std::chrono::steady_clock::now() - start)
                                                   .count());
      if (left <= 0 || !ReadSome(left)) {
        return false;
      }
    }
  }
  void Send(const std::string& keys) {
    ASSERT_EQ(write(master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }
  int Wait() {
    // The slave stays open on our side, so the end of the output is the child's exit.
    int status = 0;
    auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(60)) {
      if (!ReadSome(100)) {
        usleep(10000);  // a closed pipe answers at once
      }
      if (waitpid(pid, &status, WNOHANG) == pid) {
        exited = true;
        while (ReadSome(0)) {
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
    }
    return -1;
  }

  std::string output;
  std::string slaveName;
  std::string homeDir;  // the program's HOME, removed with the object
  std::string sttyBefore;
  int flagsBefore = -1;
  int slave = -1;

private:
  bool ReadSome(int timeoutMs) {
    struct pollfd p = {outputFd, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) {
      return false;
    }
    char buffer[4096];
    ssize_t n = read(outputFd, buffer, sizeof(buffer));
    if (n <= 0) {
      return false;
    }
    output.append(buffer, static_cast<size_t>(n));
    return true;
  }

  bool keepHome;
  int master = -1;
  int outputFd = -1;
  pid_t pid = -1;
  bool exited = false;
  size_t seen = 0;
};

TEST(Terminal, RawModeEditsCompletesAndRestoresTheTerminal) {
  PtyZekt z({});
  ASSERT_TRUE(z.WaitFor("terminal support enabled ( use +set in_tty 0 to disabled )\r\n")) << z.output;
  EXPECT_EQ(z.output.find("may not work correctly"), std::string::npos) << z.output;
  ASSERT_TRUE(z.WaitFor("Async thread started")) << z.output;

  // Cursor keys: "echo ab", left, "X" runs "echo aXb".
  // (The command's output starts a line; the redrawn input line shows "echo aXb".)
  z.Send("echo ab\x1b[DX\n");
  ASSERT_TRUE(z.WaitFor("\r\naXb")) << z.output;
  // Up arrow brings the line back; Enter runs it again.
  z.Send("\x1b[A");
  ASSERT_TRUE(z.WaitFor("echo aXb")) << z.output;
  z.Send("\n");
  ASSERT_TRUE(z.WaitFor("\r\naXb")) << z.output;

  // TAB completes the shared prefix and lists the matches with their values.
  z.Send("con_no\t");
  ASSERT_TRUE(z.WaitFor("]con_no\r\n")) << z.output;
  ASSERT_TRUE(z.WaitForAll({"\tcon_noPrint\t = \"1\"", "\tcon_notifyTime\t = \"3\""})) << z.output;
  // Further TABs cycle through the names; the line is then edited down and run.
  z.Send("\t");
  ASSERT_TRUE(z.WaitFor("con_no")) << z.output;
  z.Send("\x1bOF" + std::string(20, '\x7f'));
  z.Send("echo done\n");
  ASSERT_TRUE(z.WaitFor("\r\ndone")) << z.output;

  // Unknown escapes and Ctrl-D are reported and dropped with whatever waits behind them (so each
  // waits for the line end of the report); the console goes on.
  z.Send("\x1b[Z");
  ASSERT_TRUE(z.WaitFor("dropping sequence: '27' '91' '90' \r\n")) << z.output;
  z.Send("\x04");
  ASSERT_TRUE(z.WaitFor("dropping sequence: '4' \r\n")) << z.output;
  z.Send("\x1b[5~");
  ASSERT_TRUE(z.WaitFor("PgUp/PgDown not supported in dedicated console")) << z.output;

  z.Send("quit\n");
  EXPECT_EQ(z.Wait(), 0) << z.output;
  EXPECT_NE(z.output.find("shutdown terminal support"), std::string::npos) << z.output;
  EXPECT_EQ(Stty(z.slaveName), z.sttyBefore);
  EXPECT_EQ(fcntl(z.slave, F_GETFL), z.flagsBefore) << "non-blocking input must not outlive the program";
}

// After TAB cycling the line that runs and is edited is the line shown.
TEST(Terminal, TheCycledCompletionIsTheLineThatRuns) {
  PtyZekt z({});
  ASSERT_TRUE(z.WaitFor("Async thread started")) << z.output;
  z.Send("con_no\t\t");
  ASSERT_TRUE(z.WaitFor("con_notifyTime")) << z.output;
  z.Send(" 0\ncon_notifyTime\n");
  ASSERT_TRUE(z.WaitFor("\"con_notifyTime\" is:\"0\"")) << z.output;
  z.Send("listC\t\t\x7f\n");
  ASSERT_TRUE(z.WaitFor("Unknown command 'listCVar'")) << z.output;
  z.Send("quit\n");
  EXPECT_EQ(z.Wait(), 0) << z.output;
}

// Binding changes, removals among them, are what the next start comes up with.
TEST(Terminal, BindingChangesOutliveARestart) {
  const std::string home = kyScratchDirForRun("zektbinds");
  const std::string runs[][2] = {
      // what is typed, what listBinds then shows
      {"bind x \"echo a\" ALT\nbind y \"echo b\"\nunbind y\n", "x \"echo a\" ALT\r\n"},
      {"", "x \"echo a\" ALT\r\n"},
      {"unbindall\n", ""},
      {"", ""},
  };
  for (const auto& run : runs) {
    PtyZekt z({}, false, home);
    ASSERT_TRUE(z.WaitFor("Async thread started")) << z.output;
    z.Send(run[0] + "listBinds\necho listed\n");
    ASSERT_TRUE(z.WaitFor("\r\nlisted")) << z.output;
    // Between the echoed "listBinds" and the next typed line: the answer, and the input line
    // redrawn between answer lines.
    const size_t from = z.output.rfind("listBinds") + 9;
    std::string listing = z.output.substr(from, z.output.rfind("echo listed") - from);
    std::string lines;
    for (size_t at = 0, end; (end = listing.find("\r\n", at)) != std::string::npos; at = end + 2) {
      const std::string line = listing.substr(at, end + 2 - at);
      if (line.find('"') != std::string::npos) lines += line;
    }
    EXPECT_EQ(lines, run[1]) << "after typing: " << run[0] << "\n" << z.output;
    z.Send("quit\n");
    EXPECT_EQ(z.Wait(), 0) << z.output;
  }
}

TEST(Terminal, LineModeOnATerminalKeepsReadingAfterCtrlD) {
  PtyZekt z({"+set", "in_tty", "0"});
  ASSERT_TRUE(z.WaitFor("terminal support disabled\r\n")) << z.output;
  ASSERT_TRUE(z.WaitFor("Async thread started")) << z.output;
  z.Send("\x04");  // Ctrl-D on an empty line: a zero-byte read
  z.Send("echo still here\n");
  ASSERT_TRUE(z.WaitFor("\r\nstill here")) << z.output;  // the output, not the echo of the typed line
  z.Send("\x04");
  z.Send("quit\n");
  EXPECT_EQ(z.Wait(), 0) << z.output;
  EXPECT_EQ(Stty(z.slaveName), z.sttyBefore);
}

TEST(Terminal, SignalRestoresTheTerminal) {
  PtyZekt z({});
  ASSERT_TRUE(z.WaitFor("terminal support enabled")) << z.output;
  ASSERT_TRUE(z.WaitFor("Async thread started")) << z.output;
  EXPECT_NE(Stty(z.slaveName), z.sttyBefore) << "raw mode is on while the program runs";
  z.Send("\x03");  // Ctrl-C: SIGINT through the terminal, then the orderly quit
  z.Wait();
  EXPECT_EQ(Stty(z.slaveName), z.sttyBefore) << z.output;
  EXPECT_EQ(fcntl(z.slave, F_GETFL), z.flagsBefore);
}

TEST(Terminal, OutputIntoAPipeKeepsLineMode) {
  PtyZekt z({}, true);
  ASSERT_TRUE(z.WaitFor("terminal support disabled: stdout is not a tty\n")) << z.output;
  ASSERT_TRUE(z.WaitFor("Async thread started")) << z.output;
  z.Send("echo piped\n");
  ASSERT_TRUE(z.WaitFor("\npiped")) << z.output;
  z.Send("quit\n");
  EXPECT_EQ(z.Wait(), 0) << z.output;
  EXPECT_EQ(z.output.find("\x1b["), std::string::npos) << "no editing bytes in the output";
  EXPECT_EQ(Stty(z.slaveName), z.sttyBefore);
}

}  // namespace
