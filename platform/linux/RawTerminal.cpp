// The raw terminal console: typed bytes become edits of the input line, history browsing and
// completed command lines; unknown escape sequences are reported and dropped.
#include "platform/linux/RawTerminal.h"

#include <errno.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "corelib/text/Str.h"
#include "framework/input/KeyCodes.h"

// Runs an editable input line on a terminal that other output shares. ReadInput takes bytes one at
// a time and applies them to the edit field, while Hide and Show take the line off the screen and
// put it back around every change or print. Both work out what is on screen from the edit field
// itself, so the field may change only between a Hide and its Show. hideDepth counts the nesting,
// and each path out of ReadInput has to bring it back to where it was on entry.
kyRawTerminal rawTerminal;

// The descriptors are only borrowed; nothing here closes them.
void kyRawTerminal::Attach(int in, int out) {
  inFd = in;
  outFd = out;
}

// Nothing is written to the terminal, and the descriptors and the active flag stay as they are.
void kyRawTerminal::Reset() {
  input.Reset();
  savedInput.Reset();
  memset(history, 0, sizeof(history));
  historyCount = 0;
  historyOldest = 0;
  historyBrowse = 0;
  hideDepth = 0;
  line[0] = '\0';
}

// Short writes continue where they stopped, so an escape sequence is not cut in half by one; any
// other error, or a write of 0 bytes, gives up the rest.
void kyRawTerminal::Write(const char* text, int length) {
  while (length > 0) {
    ssize_t n = write(outFd, text, static_cast<size_t>(length));
    if (n > 0) {
      text += n;
      length -= static_cast<int>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // A full terminal only delays the redraw.
      struct pollfd p = {outFd, POLLOUT, 0};
      poll(&p, 1, 100);
    } else {
      return;
    }
  }
}

void kyRawTerminal::Hide() {
  if (!active) {
    return;
  }
  if (hideDepth > 0) {
    hideDepth++;
    return;
  }
  const int length = static_cast<int>(strlen(input.GetBuffer()));
  // Erasing works backwards from the end of the line, so the cursor goes there first. For "status"
  // with the cursor at 2 that is 4 steps right, then 6 characters rubbed out.
  for (int i = input.GetCursor(); i < length; i++) {
    Write("\x1b[C", 3);
  }
  for (int i = 0; i < length; i++) {
    Write("\b \b", 3);
  }
  hideDepth = 1;
}

void kyRawTerminal::Show() {
  if (!active) {
    return;
  }
  if (hideDepth <= 0) {
    char warning[64];
    int n = snprintf(warning, sizeof(warning), "Warning: tty_Show with input_hide %d\n", hideDepth);
    Write(warning, n);
    return;
  }
  if (--hideDepth > 0) {
    return;
  }
  const char* text = input.GetBuffer();
  const int length = static_cast<int>(strlen(text));
  Write(text, length);
  // The text was drawn to its end; backspaces return the cursor to its editing position without
  // erasing.
  for (int i = input.GetCursor(); i < length; i++) {
    Write("\b", 1);
  }
}

void kyRawTerminal::Print(const char* text) {
  Hide();
  Write(text, static_cast<int>(strlen(text)));
  Show();
}

// Gives -1 when nothing is waiting, at the end of input and on errors alike. Callers read until
// -1, so the descriptor must be set up so that read does not wait.
int kyRawTerminal::NextByte() {
  unsigned char c;
  for (;;) {
    ssize_t n = read(inFd, &c, 1);
    if (n == 1) {
      return c;
    }
    if (n < 0 && errno == EINTR) {
      continue;
    }
    return -1;
  }
}

// Expects the line to be hidden once by ReadInput. The Print calls nest inside that, so they write
// without redrawing, and the final Show redraws the line. All bytes still waiting are consumed and
// listed, including any typed after the unknown sequence.
const char* kyRawTerminal::DropSequence(const char* message) {
  Print(message);
  char number[16];
  for (int c = NextByte(); c != -1; c = NextByte()) {
    snprintf(number, sizeof(number), "'%d' ", c);
    Print(number);
  }
  Print("\n");
  Show();
  return nullptr;
}

void kyRawTerminal::AddHistory(const char* text) {
  if (historyCount < HISTORY) {
    kyStr::Copynz(history[historyCount], text, MAX_EDIT_LINE);
    historyCount++;
  } else {
    kyStr::Copynz(history[historyOldest], text, MAX_EDIT_LINE);
    // When all 64 slots are used the oldest is overwritten, and the next one becomes the oldest.
    historyOldest = (historyOldest + 1) % HISTORY;
  }
}

void kyRawTerminal::BrowseHistory(int step) {
  const int n = historyCount < HISTORY ? historyCount : HISTORY;
  // Position 0 is the line being typed; it is saved on leaving so that browsing back restores it.
  if (historyBrowse == 0) {
    savedInput = input;
  }
  historyBrowse += step;
  // Positions run from 0 to n and wrap both ways: down from 0 goes to the oldest entry, up from n
  // returns to the typed line. With no history n is 0, and the position stays 0.
  if (historyBrowse < 0) {
    historyBrowse = n;
  } else {
    historyBrowse %= n + 1;
  }
  if (historyBrowse == 0) {
    input = savedInput;
  } else {
    // Position 1 is the newest entry. With 3 entries it gives (3 + 0 - 1) % 64 = 2; with a full
    // table whose oldest is 5, (64 + 5 - 1) % 64 = 4, the slot just before the oldest.
    input.SetBuffer(history[(n + historyOldest - historyBrowse) % HISTORY]);
  }
  Show();
}

const char* kyRawTerminal::ReadInput() {
  bool hidden = false;
  char message[64];
  for (;;) {
    const int key = NextByte();
    if (key == -1) {
      if (hidden) {
        Show();
      }
      return nullptr;
    }
    // Hiding waits for the first byte, so a call with no input writes nothing to the terminal.
    if (!hidden) {
      Hide();
      hidden = true;
    }
    switch (key) {
      case 1:
        input.SetCursor(0);
        continue;
      case 5:
        input.SetCursor(static_cast<int>(strlen(input.GetBuffer())));
        continue;
      case 8:
      case 127:
        input.ClearAutoComplete();
        input.CharEvent('\b');
        continue;
      case 9:
        input.AutoComplete();
        continue;
      case 10: {
        // The text is copied out because the field is cleared before returning. Show comes before
        // Clear so that the entered command stays visible above the new line. Bytes after the
        // newline are left for the next call.
        kyStr::Copynz(line, input.GetBuffer(), sizeof(line));
        Show();
        Write("\n", 1);
        input.Clear();
        AddHistory(line);
        historyBrowse = 0;
        return line;
      }
      case 27:
        break;
      default:
        if (key >= 32 && key <= 126) {
          input.ClearAutoComplete();
          input.CharEvent(key);
          continue;
        }
        snprintf(message, sizeof(message), "dropping sequence: '%d' ", key);
        return DropSequence(message);
    }

    // Escape sequences.
    const int b1 = NextByte();
    // No partial sequence is kept between calls, so a lone Escape key, or one whose remaining
    // bytes have not arrived, is dropped here.
    if (b1 == -1) {
      return DropSequence("dropping sequence: '27' ");
    }
    if (b1 == 'O') {
      const int b2 = NextByte();
      if (b2 == 'F') {
        input.SetCursor(static_cast<int>(strlen(input.GetBuffer())));
        continue;
      }
      if (b2 == 'H') {
        input.SetCursor(0);
        continue;
      }
      if (b2 == -1) {
        return DropSequence("dropping sequence: '27' '79' ");
      }
      snprintf(message, sizeof(message), "dropping sequence: '27' '79' '%d' ", b2);
      return DropSequence(message);
    }
    if (b1 != '[') {
      snprintf(message, sizeof(message), "dropping sequence: '27' '%d' ", b1);
      return DropSequence(message);
    }
    const int b2 = NextByte();
    switch (b2) {
      case -1:
        return DropSequence("dropping sequence: '27' '91' ");
      case '1':
      case '2':
      case '4': {
        const int b3 = NextByte();
        if (b3 == -1) {
          snprintf(message, sizeof(message), "dropping sequence: '27' '91' '%d' ", b2);
          return DropSequence(message);
        }
        if (b3 != '~') {
          snprintf(message, sizeof(message), "dropping sequence: '27' '91' '%d' '%d' ", b2, b3);
          return DropSequence(message);
        }
        if (b2 == '1') {
          input.SetCursor(0);
        } else if (b2 == '2') {
          input.KeyEvent(K_INS);
        } else {
          input.SetCursor(static_cast<int>(strlen(input.GetBuffer())));
        }
        continue;
      }
      case '3': {
        const int b3 = NextByte();
        if (b3 == '~') {
          input.KeyEvent(K_DEL);
          continue;
        }
        if (b3 == -1) {
          return DropSequence("dropping sequence: '27' '91' '51' ");
        }
        snprintf(message, sizeof(message), "dropping sequence: '27' '91' '51' '%d'", b3);
        return DropSequence(message);
      }
      case '5':
      case '6': {
        const int b3 = NextByte();
        if (b3 == '~') {
          // The line is already hidden, so this only adds the message; the redraw comes when
          // ReadInput finishes.
          Print("PgUp/PgDown not supported in dedicated console\n");
          continue;
        }
        if (b3 == -1) {
          snprintf(message, sizeof(message), "dropping sequence: '27' '91' '%d' ", b2);
        } else {
          snprintf(message, sizeof(message), "dropping sequence: '27' '91' '%d' '%d'", b2, b3);
        }
        return DropSequence(message);
      }
      case 'A':
        // BrowseHistory has already matched the Hide with its Show, so the loop cannot go on: a
        // second Show on the way out would print the nesting warning. Null here does not mean the
        // input is used up.
        BrowseHistory(1);
        return nullptr;
      case 'B':
        BrowseHistory(-1);
        return nullptr;
      case 'C':
        input.KeyEvent(K_RIGHTARROW);
        continue;
      case 'D':
        input.KeyEvent(K_LEFTARROW);
        continue;
      default:
        snprintf(message, sizeof(message), "dropping sequence: '27' '91' '%d' ", b2);
        return DropSequence(message);
    }
  }
}
