// The raw terminal's byte handling: editing keys, history browsing, dropped sequences and the
// input line kept intact around printed text. Bytes go in and out through pipes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <string>

#include "framework/input/KeyInputManagerLocal.h"
#include "platform/linux/PlatformLocal.h"
#include "platform/linux/RawTerminal.h"

namespace {

// Two pipes take the place of the terminal: Lines writes keystrokes into one and calls ReadInput
// until nothing is left, and Output empties the other, giving what was printed since its last
// call. A test therefore feeds bytes first and reads the output after, or calls Output to discard
// echoes it does not want to compare. The typed line, cursor and history live in the terminal
// object and carry over between calls within a test. The table of terminal names is tested apart,
// without the fixture.
class RawTerminal : public ::testing::Test {
protected:
  RawTerminal() {
    // Non-blocking ends let a read from an empty pipe return at once; otherwise the loop in Output
    // would hang.
    EXPECT_EQ(pipe2(in, O_NONBLOCK | O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(out, O_NONBLOCK | O_CLOEXEC), 0);
    keyInputManagerLocal.Init();
    term = new kyRawTerminal;
    // The terminal reads from the first pipe and writes to the second, while the test keeps the
    // opposite ends.
    term->Attach(in[0], out[1]);
    term->SetActive(true);
  }
  ~RawTerminal() override {
    // Taken down in the reverse order of the set-up: the terminal goes while the key input manager
    // and the descriptors still exist.
    delete term;
    keyInputManagerLocal.Shutdown();
    for (int fd : {in[0], in[1], out[0], out[1]}) {
      close(fd);
    }
  }
  // Feeds the bytes and collects every line they complete, separated by '|'.
  std::string Lines(const std::string& bytes) {
    EXPECT_EQ(write(in[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    std::string lines;
    // The bound keeps a terminal that never empties its input from hanging the test.
    for (int i = 0; i < 200; i++) {
      const char* line = term->ReadInput();
      if (line) {
        lines += std::string(line) + "|";
      } else if (!Waiting()) {
        break;
      }
    }
    return lines;
  }
  bool Waiting() {
    struct pollfd p = {in[0], POLLIN, 0};
    // The zero timeout makes this a question about the present moment and not a wait.
    return poll(&p, 1, 0) == 1;
  }
  std::string Output() {
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(out[0], buffer, sizeof(buffer))) > 0) {
      text.append(buffer, static_cast<size_t>(n));
    }
    return text;
  }
  int in[2] = {-1, -1};
  int out[2] = {-1, -1};
  kyRawTerminal* term = nullptr;
};

TEST_F(RawTerminal, EditingKeys) {
  struct Case {
    const char* bytes;
    const char* lines;
  } cases[] = {
      {"ab\x1b[Dc\n", "acb|"},          // left arrow
      {"ab\x1b[D\x1b[Cc\n", "abc|"},    // right arrow
      {"xy\x01z\n", "zxy|"},            // Ctrl-A
      {"xy\x01\x05z\n", "xyz|"},        // Ctrl-E
      {"xy\x1bOHz\n", "zxy|"},          // Home
      {"xy\x1b[1~z\x1bOFw\n", "zxyw|"}, // Home, End
      {"xy\x1b[1~\x1b[4~z\n", "xyz|"},
      {"abc\x7f\x08\n", "a|"},          // delete and backspace remove before the cursor
      {"abc\x1b[1~\x1b[3~\n", "bc|"},   // DEL removes at the cursor
      {"one\ntwo\n", "one|two|"},
  };
  // The cases share one terminal, which works because each ends in a newline and so leaves an
  // empty line for the next.
  for (const Case& c : cases) {
    EXPECT_EQ(Lines(c.bytes), c.lines) << c.bytes;
  }
  // Insert toggles overstrike.
  EXPECT_EQ(Lines("abc\x1b[1~\x1b[2~XY\n"), "XYc|");
  // The mode is static and would otherwise stay on for the tests that follow.
  zuKeyInputManagerLocal::SetOverstrikeMode(false);
}

TEST_F(RawTerminal, UnknownSequencesAreDroppedWithWhatWaitsBehindThem) {
  struct Case {
    const char* bytes;
    const char* message;
  } cases[] = {
      {"\x04", "dropping sequence: '4' \n"},
      {"\xc3\xa9", "dropping sequence: '195' '169' \n"},
      {"\x1b", "dropping sequence: '27' \n"},
      {"\x1bx", "dropping sequence: '27' '120' \n"},
      {"\x1bO", "dropping sequence: '27' '79' \n"},
      {"\x1bOx", "dropping sequence: '27' '79' '120' \n"},
      {"\x1b[", "dropping sequence: '27' '91' \n"},
      {"\x1b[Zab", "dropping sequence: '27' '91' '90' '97' '98' \n"},
      {"\x1b[1x", "dropping sequence: '27' '91' '49' '120' \n"},
      {"\x1b[2x", "dropping sequence: '27' '91' '50' '120' \n"},
      {"\x1b[4x", "dropping sequence: '27' '91' '52' '120' \n"},
      {"\x1b[3", "dropping sequence: '27' '91' '51' \n"},
      {"\x1b[3x", "dropping sequence: '27' '91' '51' '120'\n"},
      {"\x1b[5x", "dropping sequence: '27' '91' '53' '120'\n"},
      {"\x1b[6~", "PgUp/PgDown not supported in dedicated console\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Lines(c.bytes), "") << c.bytes;
    // Lines has to run first, since reading the bytes is what prints the message. Each byte is
    // listed in decimal, and the match is exact down to the space before the newline, which some
    // messages have and others lack.
    EXPECT_EQ(Output(), c.message) << c.bytes;
  }
  // What was typed before the sequence stays on the line.
  EXPECT_EQ(Lines("ab\x1b[Z"), "");
  EXPECT_EQ(Lines("c\n"), "abc|");
}

TEST_F(RawTerminal, HistoryBrowsesTheLast64Lines) {
  EXPECT_EQ(Lines("typing\x1b[A"), "");  // empty history: the typed line stays
  EXPECT_STREQ(term->InputLine().GetBuffer(), "typing");
  // Home and six deletions clear the six letters of "typing", so that they do not end up in the
  // first stored line.
  Lines("\x1b[1~\x1b[3~\x1b[3~\x1b[3~\x1b[3~\x1b[3~\x1b[3~");
  for (int i = 1; i <= 70; i++) {
    Lines("line " + std::to_string(i) + "\n");
  }
  Lines("half");
  Lines("\x1b[A");
  EXPECT_STREQ(term->InputLine().GetBuffer(), "line 70");
  for (int i = 0; i < 63; i++) {
    Lines("\x1b[A");
  }
  EXPECT_STREQ(term->InputLine().GetBuffer(), "line 7");
  Lines("\x1b[A");
  EXPECT_STREQ(term->InputLine().GetBuffer(), "half");
  Lines("\x1b[B");
  EXPECT_STREQ(term->InputLine().GetBuffer(), "line 7");
  EXPECT_EQ(Lines("\n"), "line 7|");
}

TEST_F(RawTerminal, PrintedTextGoesAboveTheHalfTypedLine) {
  // Two steps left put the cursor behind the "a", which accounts for the two moves right and the
  // two steps back expected below.
  Lines("abc\x1b[D\x1b[D");
  Output();
  term->Print("msg\n");
  // To the end of the line, erase it, print, redraw it and step back to the cursor.
  EXPECT_EQ(Output(), "\x1b[C\x1b[C\b \b\b \b\b \bmsg\nabc\b\b");
  // Hides are counted: the line is erased once, and only the second Show brings it back.
  term->Hide();
  term->Hide();
  term->Show();
  EXPECT_EQ(Output(), "\x1b[C\x1b[C\b \b\b \b\b \b");
  term->Show();
  EXPECT_EQ(Output(), "abc\b\b");
  term->Show();
  EXPECT_EQ(Output(), "Warning: tty_Show with input_hide 0\n");
}

TEST(TerminalTypes, TheCommonFamiliesAreKnown) {
  for (const char* known : {"linux", "xterm", "xterm-color", "xterm-256color", "screen", "screen-256color", "tmux",
                            "tmux-256color", "rxvt-unicode", "vt100", "vt220"}) {
    EXPECT_TRUE(Sys_IsKnownTerminal(known)) << known;
  }
  // "Xterm" shows that case matters, and "vt52" that belonging to the vt family by name is not
  // enough.
  for (const char* unknown : {"dumb", "", "emacs", "Xterm", "vt52"}) {
    EXPECT_FALSE(Sys_IsKnownTerminal(unknown)) << unknown;
  }
}

}  // namespace
