// Line-mode console input: lines are delivered whole, however the bytes arrive.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/linux/PlatformLocal.h"
#include "corelib/host/Sys.h"

namespace {
std::string Feed(kyLineAssembler& in, const std::string& bytes, bool end = false) {
  const char* line = in.Feed(bytes.data(), static_cast<int>(bytes.size()), end);
  return line ? std::string(line) : std::string("<none>");
}
}  // namespace

TEST(LineAssembler, ALineSplitAcrossReadsWaitsForItsNewline) {
  kyLineAssembler in;
  EXPECT_EQ(Feed(in, "ec"), "<none>");
  EXPECT_EQ(Feed(in, "ho hel"), "<none>");
  // This read ends one line and begins another: "se" stays pending and joins the next bytes.
  EXPECT_EQ(Feed(in, "lo\nse"), "echo hello");
  EXPECT_EQ(Feed(in, "t a 1\n"), "set a 1");
}

TEST(LineAssembler, SeveralLinesInOneReadArriveTogether) {
  kyLineAssembler in;
  // Everything up to the last newline comes as one text, the inner newline kept and the last one
  // removed.
  EXPECT_EQ(Feed(in, "a\nb\nc"), "a\nb");
  EXPECT_EQ(Feed(in, "", true), "c") << "end of input ends the last line";
  EXPECT_FALSE(in.HasPending());
}

TEST(LineAssembler, ALineLongerThanACommandIsDroppedWholeNeverSplit) {
  // A line past the limit once ran in pieces, each a command of its own ("...quit" quit).
  kyLineAssembler in;
  // Nine characters past the limit: "echo " adds five and "quit" four.
  const std::string longLine = "echo " + std::string(kyLineAssembler::LINE_MAX, 'x') + "quit";
  EXPECT_EQ(Feed(in, longLine.substr(0, 1000)), "<none>");
  EXPECT_EQ(Feed(in, longLine.substr(1000) + "\necho next\n"), "echo next");
  EXPECT_EQ(in.TakeDropped(), 1);
  EXPECT_EQ(Feed(in, longLine, true), "<none>") << "also as the last line of the input";
  EXPECT_EQ(in.TakeDropped(), 1);
  // A line of exactly the limit is kept whole.
  const std::string full(kyLineAssembler::LINE_MAX, 'y');
  EXPECT_EQ(Feed(in, full + "\n"), full);
  EXPECT_EQ(in.TakeDropped(), 0);
}

TEST(LineAssembler, NulAndControlBytesAreRemovedButTabsKept) {
  kyLineAssembler in;
  // The explicit length keeps the leading NUL, where a plain literal would end at once.
  EXPECT_EQ(Feed(in, std::string("\0quit\n", 6)), "quit") << "a NUL no longer hides the rest of the line";
  // Of the cursor key's sequence only the escape byte goes; the printable "[A" stays.
  EXPECT_EQ(Feed(in, "ec\x01ho\ta\x1b[A\x7f\r\n"), "echo\ta[A");
  // The literal is split so that the b is not read as another hex digit of \x02.
  char text[] = "a\x02" "b\tc\x7f\nd";
  Sys_StripControlBytes(text);
  EXPECT_STREQ(text, "ab\tc\nd");
}

namespace {
void NoOpHandler(int) {}
}  // namespace

TEST(ConsolePrint, SignalsDuringABlockedWriteLoseNoOutput) {
  // A child prints 300 KB into a pipe nobody reads yet, so its writes block; signals without
  // SA_RESTART interrupt them. Every byte must still arrive, in order.
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  struct sigaction action = {}, previous;
  action.sa_handler = NoOpHandler;
  sigemptyset(&action.sa_mask);
  sigaction(SIGUSR1, &action, &previous);  // the child starts with it
  const pid_t child = fork();
  if (child == 0) {
    close(out[0]);
    dup2(out[1], STDOUT_FILENO);
    std::string line(99, 'x');
    for (int i = 0; i < 3000; i++) {
      // Four digits, 95 x's and a newline make 100 bytes, so line i starts at byte i * 100.
      Sys_Printf("%04d%s\n", i % 10000, line.c_str() + 4);
    }
    // _exit flushes no stdio buffers, so text still held in one would be missing from the total.
    _exit(0);
  }
  sigaction(SIGUSR1, &previous, nullptr);
  // While the parent held a write end, read would never report the end and the loop would not
  // finish.
  close(out[1]);
  std::string got;
  char buffer[2048];
  for (;;) {
    // The child is reaped only after the loop, so its pid stays valid here even once it has
    // exited.
    kill(child, SIGUSR1);
    usleep(100);
    const ssize_t n = read(out[0], buffer, sizeof(buffer));
    if (n <= 0) {
      break;
    }
    got.append(buffer, static_cast<size_t>(n));
  }
  close(out[0]);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_EQ(got.size(), 3000u * 100u);
  for (int i = 0; i < 3000; i += 500) {
    char head[8];
    snprintf(head, sizeof(head), "%04d", i);
    EXPECT_EQ(got.substr(static_cast<size_t>(i) * 100, 4), head);
  }
}

TEST(SysSignals, HandlersRestartCallsAndAFileSizeLimitIsAnError) {
  // The handlers are installed in a child, which leaves the test process's own signal handling
  // alone.
  const pid_t child = fork();
  if (child == 0) {
    Sys_InitSignals();
    struct sigaction action;
    int bad = 0;
    for (int sig : {SIGHUP, SIGINT, SIGTERM, SIGQUIT, SIGPIPE}) {
      sigaction(sig, nullptr, &action);
      // Each failed check adds one, and the sum becomes the exit status, so 0 means that all six
      // signals passed.
      bad += (action.sa_flags & SA_RESTART) == 0;
    }
    sigaction(SIGXFSZ, nullptr, &action);
    // With SIGXFSZ ignored, a write past the file size limit fails with an error instead of ending
    // the process.
    bad += action.sa_handler != SIG_IGN;
    _exit(bad);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}
