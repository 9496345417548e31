// The terminal console's raw mode: an input line with cursor editing, history and completion,
// kept intact on screen around everything the engine prints.
#pragma once

#include "framework/console/EditField.h"

class kyRawTerminal {
public:
  static constexpr int HISTORY = 64;

  // Works on the two descriptors (standard input and output for the program's console).
  void Attach(int inFd, int outFd);
  void SetActive(bool on) { active = on; }
  bool IsActive() const { return active; }

  // Erase and redraw the input line; nested, only the outermost pair writes.
  void Hide();
  void Show();
  // Writes text above the input line.
  void Print(const char* text);

  // Reads every byte waiting; the completed line, or null. The line stays valid until the next
  // call.
  const char* ReadInput();

  const kyEditField& InputLine() const { return input; }
  // Forgets the history and the line being typed.
  void Reset();

private:
  int NextByte();
  const char* DropSequence(const char* message);
  void Write(const char* text, int length);
  void BrowseHistory(int step);
  void AddHistory(const char* line);

  int inFd = 0;
  int outFd = 1;
  bool active = false;
  int hideDepth = 0;
  kyEditField input;
  kyEditField savedInput;
  char history[HISTORY][MAX_EDIT_LINE] = {};
  int historyCount = 0;
  int historyOldest = 0;
  int historyBrowse = 0;
  char line[MAX_EDIT_LINE] = {};
};

// The program's terminal console on standard input and output.
extern kyRawTerminal rawTerminal;
