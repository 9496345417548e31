// The terminal console: printing around the input line, the set-up and restore of the terminal's
// raw mode, and line-mode command input when raw mode is off.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/select.h>
#include <termios.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "corelib/host/CVar.h"
#include "corelib/host/Common.h"
#include "corelib/host/Sys.h"
#include "platform/linux/PlatformLocal.h"
#include "platform/linux/RawTerminal.h"

kyCVar in_tty("in_tty", "1", CVF_BOOL | CVF_SYSTEM | CVF_INIT, "terminal tab-completion and history");

static bool ttyActive = false;
static struct termios ttySaved;
static int stdinFlagsSaved = -1;
static kyLineAssembler lineInput;
static bool inputEnded = false;

// Output from several threads is serialised so lines never interleave, and none lands in the
// middle of an input-line redraw. Recursive: completion prints while the reader holds it.
static pthread_mutex_t printLock = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;

bool Sys_TTYActive() { return ttyActive; }

void tty_Hide() {
  pthread_mutex_lock(&printLock);
  rawTerminal.Hide();
  pthread_mutex_unlock(&printLock);
}

void tty_Show() {
  pthread_mutex_lock(&printLock);
  rawTerminal.Show();
  pthread_mutex_unlock(&printLock);
}

// Writes all of the text to standard output: a signal or a full non-blocking terminal only delays
// it, a short write goes on with the rest. Gives up only on a real error (a closed pipe, say).
static void WriteAll(const char* text, size_t length) {
  while (length > 0) {
    const ssize_t n = write(STDOUT_FILENO, text, length);
    if (n > 0) {
      text += n;
      length -= static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      struct pollfd p = {STDOUT_FILENO, POLLOUT, 0};
      poll(&p, 1, 100);
      continue;
    }
    return;
  }
}

void Sys_VPrintf(const char* fmt, va_list args) {
  char small[4096];
  va_list copy;
  va_copy(copy, args);
  const int length = vsnprintf(small, sizeof(small), fmt, copy);
  va_end(copy);
  if (length < 0) {
    return;
  }
  char* text = small;
  if (static_cast<size_t>(length) >= sizeof(small)) {
    text = static_cast<char*>(malloc(static_cast<size_t>(length) + 1));
    if (!text) {
      return;
    }
    vsnprintf(text, static_cast<size_t>(length) + 1, fmt, args);
  }
  pthread_mutex_lock(&printLock);
  rawTerminal.Hide();
  fflush(stdout);  // anything printed through stdio goes first
  WriteAll(text, static_cast<size_t>(length));
  rawTerminal.Show();
  pthread_mutex_unlock(&printLock);
  if (text != small) {
    free(text);
  }
}

void Sys_Printf(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  Sys_VPrintf(fmt, args);
  va_end(args);
}

void Sys_DebugPrintf(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  Sys_VPrintf(fmt, args);
  va_end(args);
}

// Terminal types whose cursor movement and erasing the raw mode relies on.
static bool KnownTerminal(const char* term) {
  static const char* const prefixes[] = {"xterm", "screen", "tmux", "rxvt"};
  for (const char* prefix : prefixes) {
    if (strncmp(term, prefix, strlen(prefix)) == 0) {
      return true;
    }
  }
  static const char* const names[] = {"linux", "vt100", "vt102", "vt220"};
  for (const char* name : names) {
    if (strcmp(term, name) == 0) {
      return true;
    }
  }
  return false;
}

bool Sys_IsKnownTerminal(const char* term) { return KnownTerminal(term); }

void Sys_StartTTY() {
  if (!in_tty.GetBool()) {
    Sys_Printf("terminal support disabled\n");
    return;
  }
  if (!isatty(STDIN_FILENO)) {
    Sys_Printf("terminal support disabled: stdin is not a tty\n");
    in_tty.SetBool(false);
    return;
  }
  // The input line is drawn on standard output: into a log file or a pipe it would only scatter
  // editing bytes through the text while the operator typed blind.
  if (!isatty(STDOUT_FILENO)) {
    Sys_Printf("terminal support disabled: stdout is not a tty\n");
    in_tty.SetBool(false);
    return;
  }
  if (tcgetattr(STDIN_FILENO, &ttySaved) == -1) {
    Sys_Printf("tcgetattr failed. disabling terminal support: %s\n", strerror(errno));
    in_tty.SetBool(false);
    return;
  }
  // From here on the exit path puts the saved settings back, whatever fails below.
  stdinFlagsSaved = fcntl(STDIN_FILENO, F_GETFL, 0);
  ttyActive = true;
  struct termios raw = ttySaved;
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON);
  raw.c_iflag &= ~static_cast<tcflag_t>(INPCK | ISTRIP);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(STDIN_FILENO, TCSADRAIN, &raw) == -1) {
    Sys_Printf("tcsetattr failed: %s\n", strerror(errno));
    Sys_Printf("terminal support may not work correctly. Use +set in_tty 0 to disable it\n");
  }
  if (stdinFlagsSaved == -1 || fcntl(STDIN_FILENO, F_SETFL, stdinFlagsSaved | O_NONBLOCK) == -1) {
    Sys_Printf("fcntl non blocking failed: %s\n", strerror(errno));
  }
  rawTerminal.Attach(STDIN_FILENO, STDOUT_FILENO);
  pthread_mutex_lock(&printLock);
  rawTerminal.SetActive(true);
  pthread_mutex_unlock(&printLock);
  const char* term = getenv("TERM");
  if (term && !KnownTerminal(term)) {
    Sys_Printf("WARNING: terminal type '%s' is unknown. terminal support may not work correctly\n", term);
  }
  Sys_Printf("terminal support enabled ( use +set in_tty 0 to disabled )\n");
}

// Only async-signal-safe calls, so the fault handlers share it with the orderly exit. The
// descriptor flags are shared with the shell that started us: non-blocking input left behind
// would break it.
static void RestoreSavedSettings() {
  tcsetattr(STDIN_FILENO, TCSADRAIN, &ttySaved);
  if (stdinFlagsSaved != -1) {
    fcntl(STDIN_FILENO, F_SETFL, stdinFlagsSaved);
  }
}

void Sys_ShutdownTTY() {
  if (!ttyActive) {
    return;
  }
  pthread_mutex_lock(&printLock);
  rawTerminal.Hide();
  rawTerminal.SetActive(false);
  pthread_mutex_unlock(&printLock);
  RestoreSavedSettings();
  ttyActive = false;
  Sys_Printf("shutdown terminal support\n");
}

void Sys_RestoreTTYSignalSafe() {
  if (ttyActive) {
    RestoreSavedSettings();
  }
}

namespace {

bool IsDroppedControl(unsigned char c) { return (c < 32 && c != '\t' && c != '\n') || c == 127; }

}  // namespace

void Sys_StripControlBytes(char* text) {
  char* out = text;
  for (const char* in = text; *in; in++) {
    if (!IsDroppedControl(static_cast<unsigned char>(*in))) {
      *out++ = *in;
    }
  }
  *out = '\0';
}

// Adds a line to lines joined by '\n'; any tells whether one is already there.
static void AppendLine(std::string& lines, bool& any, const std::string& line) {
  if (any) {
    lines += '\n';
  }
  lines += line;
  any = true;
}

const char* kyLineAssembler::Feed(const char* bytes, int count, bool endOfInput) {
  completed.clear();
  bool any = false;
  for (int i = 0; i < count; i++) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c == '\n') {
      if (!discarding) {
        AppendLine(completed, any, partial);
      }
      discarding = false;
      partial.clear();
    } else if (discarding || IsDroppedControl(c)) {
      continue;
    } else if (static_cast<int>(partial.size()) == LINE_MAX) {
      // Too long for one command: the whole line goes, up to its newline.
      discarding = true;
      dropped++;
      partial.clear();
    } else {
      partial += static_cast<char>(c);
    }
  }
  if (endOfInput) {
    if (!discarding && !partial.empty()) {
      AppendLine(completed, any, partial);
    }
    discarding = false;
    partial.clear();
  }
  return any ? completed.c_str() : nullptr;
}

void Sys_ResetConsoleInput() {
  lineInput = kyLineAssembler();
  inputEnded = false;
}

// At most this much input is taken each frame, so a flood of pasted or piped text neither stalls a
// frame nor overflows the command buffer; the rest waits for the next frame, in order.
static const int CONSOLE_READ_BUDGET = 32 * 1024;

const char* Sys_ConsoleInput() {
  if (ttyActive) {
    pthread_mutex_lock(&printLock);
    const char* typed = rawTerminal.ReadInput();
    pthread_mutex_unlock(&printLock);
    return typed;
  }
  if (inputEnded) {
    return nullptr;
  }
  static std::string lines;
  lines.clear();
  char buffer[4096];
  int budget = CONSOLE_READ_BUDGET;
  bool any = false;
  while (budget > 0) {
    fd_set fds;
    FD_ZERO(&fds);
    FD_SET(STDIN_FILENO, &fds);
    struct timeval timeout = {0, 0};
    if (select(STDIN_FILENO + 1, &fds, nullptr, nullptr, &timeout) <= 0 || !FD_ISSET(STDIN_FILENO, &fds)) {
      break;
    }
    const size_t want = static_cast<size_t>(budget) < sizeof(buffer) ? static_cast<size_t>(budget) : sizeof(buffer);
    const ssize_t n = read(STDIN_FILENO, buffer, want);
    if (n < 0) {
      if (errno != EAGAIN && errno != EINTR) {
        Sys_Printf("read failed: %s\n", strerror(errno));
      }
      break;
    }
    if (n == 0 && isatty(STDIN_FILENO)) {
      break;  // Ctrl-D on a terminal only ends what was typed so far: reading goes on
    }
    const bool end = n == 0;  // a pipe or file has ended
    inputEnded = end;
    const char* got = lineInput.Feed(buffer, static_cast<int>(n), end);
    if (got) {
      AppendLine(lines, any, got);
    }
    if (end) {
      break;
    }
    budget -= static_cast<int>(n);
  }
  if (const int dropped = lineInput.TakeDropped()) {
    common->Warning("%d console line(s) longer than %d bytes dropped", dropped, kyLineAssembler::LINE_MAX);
  }
  return any ? lines.c_str() : nullptr;
}

void Sys_PollConsoleInput() {
  const char* line = Sys_ConsoleInput();
  if (!line) {
    return;
  }
  size_t length = strlen(line);
  char* copy = static_cast<char*>(Sys_MemAlloc(length + 1));
  memcpy(copy, line, length + 1);
  // Whichever way the line was read, control bytes never reach the commands or their messages.
  Sys_StripControlBytes(copy);
  length = strlen(copy);
  sys->QueueEvent(SE_CONSOLE, 0, 0, static_cast<int>(length + 1), copy);
}
