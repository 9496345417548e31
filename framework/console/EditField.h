// One editable command line: cursor, horizontal scroll, insert and overstrike typing, paste and
// completion of command and console-variable names and their arguments.
#pragma once

#include <cstdint>

class kyMaterial;

constexpr int MAX_EDIT_LINE = 256;

struct autoComplete_t {
  bool valid;
  int32_t length;  // what the user typed before completing; 0 = no completion in progress
  char completionString[MAX_EDIT_LINE];
  char currentMatch[MAX_EDIT_LINE];
  int32_t matchCount;
  int32_t matchIndex;
  int32_t findMatchIndex;
};

class kyEditField {
public:
  kyEditField() { Reset(); }

  // Empty line, cursor and scroll 0, completion cancelled; the width stays.
  void Clear();
  // As Clear, and width 0.
  void Reset();
  void SetWidthInChars(int width) { widthInChars = width; }
  int GetWidthInChars() const { return widthInChars; }
  void SetCursor(int c) { cursor = c; }
  int GetCursor() const { return cursor; }
  const char* GetBuffer() const { return buffer; }
  int GetAutoCompleteLength() const { return autoComplete.length; }
  bool IsAutoCompleteValid() const { return autoComplete.valid; }
  // Copies at most 255 characters; the cursor goes to the end and completion is cancelled.
  void SetBuffer(const char* text);
  // Ends the completion under way; the line keeps the completion shown.
  void ClearAutoComplete();
  // Completes the word under way against command and variable names and their arguments; a
  // further call cycles through several matches. Prints the candidates.
  void AutoComplete();
  void CharEvent(int c);
  // Editing keys by keyboard code; false for keys the line leaves to its owner.
  bool KeyEvent(int keyCode);
  void Paste();
  // Draws the line at (x, y) in 8 x 16 characters; the cursor blinks with the tics.
  void Draw(int x, int y, bool showCursor, const kyMaterial* material);

private:
  int Length() const;

  int32_t cursor;
  int32_t scroll;
  int32_t widthInChars;
  char buffer[MAX_EDIT_LINE];
  autoComplete_t autoComplete;
};
