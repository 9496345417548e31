// The console: a ring of coloured text cells fed by every print, drawn as a sliding panel or as
// notify lines, with the command line, its history and scroll-back.
#pragma once

#include <cstdint>

#include "framework/console/Console.h"
#include "framework/console/EditField.h"

class kyMaterial;

constexpr int CON_TEXTSIZE = 0x30000;
constexpr int CON_LINE_WIDTH = 78;
constexpr int CON_TOTAL_LINES = CON_TEXTSIZE / CON_LINE_WIDTH;
constexpr int CON_NUM_NOTIFY = 4;
constexpr int CON_HISTORY = 64;
constexpr int16_t CON_EMPTY_CELL = 0x0520;  // a space in colour 5

class kyConsoleLocal : public kyConsole {
public:
  kyConsoleLocal();

  void Init() override;
  void Shutdown() override;
  void LoadGraphics() override;
  bool ProcessEvent(const sysEvent_t* event, bool force) override;
  bool Active() override { return open; }
  void ClearNotifyLines() override;
  void Close() override;
  void Draw(bool forceFullScreen) override;
  void Print(const char* text) override;

  // Every cell empty, the view at the newest line.
  void Clear();
  // Writes the text of the last lines to a file under "fs_userpath".
  void Dump(const char* fileName);

  // The cells of a line (78 of them); line numbers wrap around the ring.
  const int16_t* Line(int lineNumber) const { return text + (lineNumber % CON_TOTAL_LINES) * CON_LINE_WIDTH; }
  // The line's characters with trailing blanks removed.
  const char* LineText(int lineNumber) const;
  int Current() const { return current; }
  int Column() const { return x; }
  int Display() const { return display; }
  float FinalFraction() const { return finalFraction; }
  float DisplayFraction() const { return displayFraction; }
  int NotifyTime(int lineNumber) const { return notifyTimes[lineNumber % CON_NUM_NOTIFY]; }
  kyEditField& InputLine() { return consoleField; }
  // Materials found by LoadGraphics; tests hand in their own.
  void SetMaterials(const kyMaterial* charSet, const kyMaterial* white, const kyMaterial* background) {
    charSetMaterial = charSet;
    whiteMaterial = white;
    consoleMaterial = background;
  }

private:
  void Linefeed();
  void KeyDownEvent(int key);
  void PageUp();
  void PageDown();
  void Top() { display = 0; }
  void Bottom() { display = current; }
  void Scroll();
  void UpdateDisplayFraction();
  void DrawSolidConsole(float fraction);
  void DrawInput();
  void DrawNotify();
  void DrawLineCells(int lineNumber, int y, int& color);

  const kyMaterial* charSetMaterial = nullptr;
  const kyMaterial* whiteMaterial = nullptr;
  const kyMaterial* consoleMaterial = nullptr;
  bool open = false;
  int16_t text[CON_TEXTSIZE];
  int32_t current = 0;
  int32_t x = 0;
  int32_t display = 0;
  int32_t lastKeyEvent = -1;
  float displayFraction = 0.0f;
  float finalFraction = 0.0f;
  int32_t fractionTime = 0;
  int32_t visLines = 0;
  int32_t notifyTimes[CON_NUM_NOTIFY] = {};
  kyEditField historyEditLines[CON_HISTORY];
  int32_t nextHistoryLine = 0;
  int32_t historyLine = 0;
  kyEditField consoleField;
};

extern kyConsoleLocal consoleLocal;
