// The console: text ring with colours and word wrap, notify lines, the sliding panel, scroll-back,
// command history and the "clear" and "conDump" commands.
#include "framework/console/ConsoleLocal.h"

#include <cstring>

#include "corelib/Lib.h"
#include "corelib/math/Vector.h"
#include "corelib/parse/CmdArgs.h"
#include "corelib/text/Str.h"
#include "corelib/host/CVar.h"
#include "framework/commands/CmdSystem.h"
#include "framework/common/CommonLocal.h"
#include "framework/common/EventLoop.h"
#include "framework/input/KeyCodes.h"
#include "framework/input/KeyInputManagerLocal.h"
#include "framework/session/Session.h"
#include "framework/console/StatOverlays.h"
#include "corelib/host/FileSystem.h"
#include "corelib/host/Input.h"
#include "corelib/host/Sys.h"
#include "renderer/DeviceContext.h"
#include "renderer/Material.h"
#include "renderer/RenderSystem.h"

// Keeps printed text as coloured cells in a ring of 78-column lines and draws it as a sliding
// panel or as brief notify lines. Print fills the line numbered current and Linefeed moves on to
// the next; line numbers keep growing and are wrapped only when a slot is addressed. ProcessEvent
// opens the panel by setting finalFraction and passes keys to KeyDownEvent and characters to the
// edit field, while Draw moves displayFraction towards that target. LoadGraphics or SetMaterials
// has to supply the character set first, since Draw does nothing without it.
kyCVar con_speed("con_speed", "3", CVF_FLOAT | CVF_SYSTEM | CVF_NOCHEAT, "speed at which the console moves up and down");
kyCVar con_notifyTime("con_notifyTime", "3", CVF_FLOAT | CVF_SYSTEM | CVF_NOCHEAT,
                      "time messages are displayed onscreen when console is pulled up");
kyCVar con_noPrint("con_noPrint", "1", CVF_BOOL | CVF_SYSTEM | CVF_NOCHEAT,
                   "print on the console but not onscreen when console is pulled up");

extern kyCVar com_allowConsole;
extern kyCVar developer;

static constexpr int SCREEN_WIDTH = 640;
static constexpr int SCREEN_HEIGHT = 480;
static constexpr int SMALLCHAR_WIDTH = 8;
static constexpr int SMALLCHAR_HEIGHT = 16;
static constexpr int CON_DEFAULT_COLOR = 5;
static constexpr const char* CHARSET_MATERIAL = "textures/bigchars";

kyConsoleLocal consoleLocal;
kyConsole* console = &consoleLocal;

static kyVec4 ColorVec(const float (&c)[4]) { return kyVec4(c[0], c[1], c[2], c[3]); }
static kyVec4 EscapeColor(int index) {
  const kyStrColor& c = kyStr::ColorForIndex(index);
  return kyVec4(c.r, c.g, c.b, c.a);
}
static int FrameTime() { return commonLocal.frameTime; }

// Zeroed cells read as blank just like CON_EMPTY_CELL, so text may be printed before Init runs.
// Init leaves the ring alone and so keeps that text.
kyConsoleLocal::kyConsoleLocal() {
  memset(text, 0, sizeof(text));
  for (kyEditField& line : historyEditLines) {
    line.SetWidthInChars(CON_LINE_WIDTH);
  }
  consoleField.SetWidthInChars(CON_LINE_WIDTH);
}

// ---------------------------------------------------------------------------------------------
// Text ring

void kyConsoleLocal::Linefeed() {
  // The line being left gets its stamp here, because Print itself stamps only the line it ends on.
  // Without this, the earlier lines of a multi-line text would not show as notify lines.
  if (current >= 0) {
    notifyTimes[current % CON_NUM_NOTIFY] = FrameTime();
  }
  x = 0;
  if (display == current) {
    display++;
  }
  current++;
  // The ring has 0x30000 / 78 = 2520 lines, so this slot may still hold the line from 2520 lines
  // earlier. Blanking it keeps old text from showing behind a shorter new line.
  int16_t* line = text + (current % CON_TOTAL_LINES) * CON_LINE_WIDTH;
  for (int i = 0; i < CON_LINE_WIDTH; i++) {
    line[i] = CON_EMPTY_CELL;
  }
}

// The colour is local to one call: each Print starts in colour 5, whatever the text before it
// ended in. A cell packs colour << 8 | character, so 'A' in colour 8 is stored as 0x0841.
void kyConsoleLocal::Print(const char* txt) {
  if (!txt) {
    return;
  }
  int color = CON_DEFAULT_COLOR;
  while (*txt) {
    if (kyStr::IsColor(txt)) {
      color = txt[1] == '0' ? CON_DEFAULT_COLOR : ((txt[1] - '0') & 31);
      txt += 2;
      continue;
    }
    const unsigned char c = static_cast<unsigned char>(*txt);
    int16_t* line = text + (current % CON_TOTAL_LINES) * CON_LINE_WIDTH;
    // A word that would not fit moves to the next line; one as long as the line is broken at it.
    if (c > ' ' && (x == 0 || (line[x - 1] & 0xff) <= ' ')) {
      // A word is measured once, at its first character. At column 70 an 8-letter word already
      // moves down, since 70 + 8 reaches 78. A word of 78 or more characters stops the count at 78
      // and is not moved, as no line could hold it.
      int l = 0;
      while (l < CON_LINE_WIDTH && static_cast<unsigned char>(txt[l]) >= 33 &&
             static_cast<unsigned char>(txt[l]) <= 127) {
        l++;
      }
      if (l < CON_LINE_WIDTH && x + l >= CON_LINE_WIDTH) {
        Linefeed();
        line = text + (current % CON_TOTAL_LINES) * CON_LINE_WIDTH;
      }
    }
    txt++;
    switch (c) {
      case '\n':
        Linefeed();
        break;
      case '\r':
        x = 0;
        break;
      case '\t':
        // Writes at least one space, then goes on to the next multiple of 4: from column 5 it
        // writes three and stops at 8. As 78 is no multiple of 4, the loop also has to watch for
        // the line's end; from column 76 it ends after two cells.
        do {
          line[x] = static_cast<int16_t>((color << 8) | ' ');
          x++;
          if (x >= CON_LINE_WIDTH) {
            Linefeed();
            break;
          }
        } while (x % 4 != 0);
        break;
      default:
        line[x] = static_cast<int16_t>((color << 8) | c);
        x++;
        // Leaving a full line at once keeps x below 78, so the next write to line[x] stays inside
        // its own line.
        if (x >= CON_LINE_WIDTH) {
          Linefeed();
        }
        break;
    }
  }
  if (current >= 0) {
    notifyTimes[current % CON_NUM_NOTIFY] = FrameTime();
  }
}

// The result lives in one static buffer that the next call overwrites, so use or copy it before
// asking for another line. Zero cells between characters come out as spaces.
const char* kyConsoleLocal::LineText(int lineNumber) const {
  static char buffer[CON_LINE_WIDTH + 1];
  const int16_t* line = Line(lineNumber);
  int n = CON_LINE_WIDTH;
  while (n > 0 && (line[n - 1] & 0xff) < 33) {
    n--;
  }
  for (int i = 0; i < n; i++) {
    char c = static_cast<char>(line[i] & 0xff);
    buffer[i] = c ? c : ' ';
  }
  buffer[n] = '\0';
  return buffer;
}

void kyConsoleLocal::Clear() {
  for (int16_t& cell : text) {
    cell = CON_EMPTY_CELL;
  }
  Bottom();
}

void kyConsoleLocal::Dump(const char* fileName) {
  int first = current - (CON_TOTAL_LINES - 1);
  if (first < 0) {
    first = 0;
  }
  // Leading blank lines are left out.
  for (; first <= current; first++) {
    const int16_t* line = Line(first);
    bool blank = true;
    for (int j = 0; j < CON_LINE_WIDTH && blank; j++) {
      blank = (line[j] & 0xff) <= ' ';
    }
    if (!blank) {
      break;
    }
  }
  kyStr out;
  for (int n = first; n <= current; n++) {
    out += LineText(n);
    out += "\r\n";
  }
  if (fileSystem->WriteFile(fileName, out.c_str(), out.Length(), "fs_userpath") < 0) {
    common->Warning("couldn't open %s", fileName);
  }
}

// ---------------------------------------------------------------------------------------------
// Commands

static void Clear_f(const kyCmdArgs&) { consoleLocal.Clear(); }

static void ConDump_f(const kyCmdArgs& args) {
  if (args.Argc() != 2) {
    common->Printf("usage: conDump <filename>\n");
    return;
  }
  kyStr fileName(args.Argv(1));
  // Only the file's own name counts: a dot in a folder name is no extension.
  const char* slash = strrchr(fileName.c_str(), '/');
  if (!strchr(slash ? slash + 1 : fileName.c_str(), '.')) {
    fileName += ".txt";
  }
  common->Printf("Dumped console text to %s.\n", fileName.c_str());
  consoleLocal.Dump(fileName.c_str());
}

void kyConsoleLocal::Init() {
  lastKeyEvent = -1;
  open = false;
  for (kyEditField& line : historyEditLines) {
    line.Clear();
    line.SetWidthInChars(CON_LINE_WIDTH);
  }
  consoleField.Clear();
  consoleField.SetWidthInChars(CON_LINE_WIDTH);
  cmdSystem->AddCommand("clear", Clear_f, CMDF_SYSTEM, "clears the console");
  cmdSystem->AddCommand("conDump", ConDump_f, CMDF_SYSTEM, "dumps the console text to a file");
}

void kyConsoleLocal::Shutdown() {
  cmdSystem->RemoveCommand("clear");
  cmdSystem->RemoveCommand("conDump");
}

void kyConsoleLocal::LoadGraphics() {
  // Without its character set the console's text would be blank quads: say so once, by name, and
  // load its image now, so that a missing picture is reported at start-up too.
  kyMaterial* charSet = R_FindMaterial(CHARSET_MATERIAL, true);
  if (renderSystem->IsOpenGLRunning()) {
    if (!charSet || charSet->GetState() == DS_DEFAULTED) {
      common->Warning("Couldn't find the console's character set: no material %s in materials/*.mtr",
                      CHARSET_MATERIAL);
    } else {
      charSet->GetEditorImage();
    }
  }
  charSetMaterial = charSet;
  whiteMaterial = R_FindMaterial("_whiteVertexColor", true);
  consoleMaterial = R_FindMaterial("console", true);
}

void kyConsoleLocal::ClearNotifyLines() {
  for (int32_t& t : notifyTimes) {
    t = 0;
  }
}

void kyConsoleLocal::Close() {
  // Both fractions drop to zero together, so the panel vanishes at once instead of sliding up. The
  // typed line survives this; ProcessEvent clears it when the console key opens the panel again.
  open = false;
  finalFraction = 0.0f;
  displayFraction = 0.0f;
  fractionTime = FrameTime();
  ClearNotifyLines();
}

// ---------------------------------------------------------------------------------------------
// Input

void kyConsoleLocal::PageUp() {
  display -= zuKeyInputManagerLocal::IsShiftDown() ? 8 : 2;
  if (current - display >= CON_TOTAL_LINES) {
    display = current - CON_TOTAL_LINES + 1;
  }
}

void kyConsoleLocal::PageDown() {
  display += zuKeyInputManagerLocal::IsShiftDown() ? 8 : 2;
  if (display > current) {
    display = current;
  }
}

void kyConsoleLocal::Scroll() {
  // Draw calls this once a frame, so a held page key moves the view every frame, but only from 200
  // ms after the last page key press that KeyDownEvent recorded.
  if (lastKeyEvent == -1 || eventLoop->Milliseconds() - lastKeyEvent < 200) {
    return;
  }
  if (keyInputManagerLocal.IsKeyCodeDown(K_PGUP)) {
    PageUp();
  } else if (keyInputManagerLocal.IsKeyCodeDown(K_PGDN)) {
    PageDown();
  }
}

void kyConsoleLocal::KeyDownEvent(int key) {
  const bool ctrl = zuKeyInputManagerLocal::IsCtrlDown();
  if (key == K_ENTER || key == K_KP_ENTER) {
    common->Printf("]%s\n", consoleField.GetBuffer());
    cmdSystem->BufferCommandText(CMD_EXEC_APPEND, consoleField.GetBuffer());
    cmdSystem->BufferCommandText(CMD_EXEC_APPEND, "\n");
    // nextHistoryLine only grows and is wrapped at each access, so the 65th line replaces the
    // first. Setting historyLine equal to it puts browsing just past the newest entry, and the
    // next Up brings back the line just entered.
    historyEditLines[nextHistoryLine % CON_HISTORY] = consoleField;
    nextHistoryLine++;
    historyLine = nextHistoryLine;
    consoleField.Clear();
    consoleField.SetWidthInChars(CON_LINE_WIDTH);
    gameSession->UpdateScreen(true);  // show the line at once, outside the frame
    return;
  }
  if (key == 'l' && ctrl) {
    Clear();
    return;
  }
  if (key >= K_F1 && key <= K_F12) {
    zuKey* k = Sys_GetKeyForKeyCode(key);
    zuBoundCommand* bound =
        k ? zuKeyInputManagerLocal::GetEffectiveBinding(zuKeyInputManagerLocal::FindBindContext("default"), k->number)
          : nullptr;
    if (bound && bound->kind == zuBoundCommand::CONSOLE_COMMAND) {
      zuKeyInputManagerLocal::ExecuteBoundCommand(*bound);
    }
    return;
  }
  if (key == K_TAB) {
    consoleField.AutoComplete();
    return;
  }
  if (key == K_UPARROW || (key == 'p' && ctrl)) {
    // Goes back 64 entries at most. With nextHistoryLine at 100 the oldest is 36, because slot 35
    // already holds entry 99.
    if (nextHistoryLine - historyLine < CON_HISTORY && historyLine > 0) {
      historyLine--;
    }
    consoleField = historyEditLines[historyLine % CON_HISTORY];
    return;
  }
  if (key == K_DOWNARROW || (key == 'n' && ctrl)) {
    if (historyLine == nextHistoryLine) {
      return;
    }
    historyLine++;
    consoleField = historyEditLines[historyLine % CON_HISTORY];
    return;
  }
  if (key == K_PGUP) {
    PageUp();
    lastKeyEvent = eventLoop->Milliseconds();
    return;
  }
  if (key == K_PGDN) {
    PageDown();
    lastKeyEvent = eventLoop->Milliseconds();
    return;
  }
  if (key == K_HOME && ctrl) {
    Top();
    return;
  }
  if (key == K_END && ctrl) {
    Bottom();
    return;
  }
  if (key == K_ESCAPE) {
    Close();
    return;
  }
  consoleField.KeyEvent(key);
}

bool kyConsoleLocal::ProcessEvent(const sysEvent_t* event, bool force) {
  if (!event) {
    return false;
  }
  bool consoleKey = (event->evType == SE_KEY || event->evType == SE_CHAR) && sys->GetKeyboard()->IsConsoleKey(*event);
  // While the panel is closed and neither cvar is set, the console key counts only together with
  // Ctrl and Alt. Once the panel is open, the key alone closes it.
  if (consoleKey && !open && !com_allowConsole.GetBool() && !developer.GetBool()) {
    consoleKey = zuKeyInputManagerLocal::IsCtrlDown() && zuKeyInputManagerLocal::IsAltDown();
  }
  if (!force) {
    if (event->evType == SE_KEY && consoleKey) {
      if (event->evValue2 & 1) {
        consoleField.ClearAutoComplete();
        if (open) {
          Close();
          sys->GetMouse()->GrabMouse(true);
        } else {
          consoleField.Clear();
          open = true;
          finalFraction = zuKeyInputManagerLocal::IsShiftDown() ? 0.2f : 0.5f;
          fractionTime = FrameTime();
          // Keys held at this moment are released now, because their key-up events will be
          // consumed by the open console.
          zuKeyInputManagerLocal::ReleaseAllKeys();
        }
      }
      return true;
    }
    if (!open) {
      return false;
    }
  }
  switch (event->evType) {
    case SE_KEY:
      if (event->evValue2 & 1) {
        KeyDownEvent(event->evValue);
      }
      return true;
    case SE_MOUSE_BUTTON:
      if (event->evValue2 & 1) {
        if (event->evValue == M_MWHEELUP) {
          PageUp();
        } else if (event->evValue == M_MWHEELDOWN) {
          PageDown();
        } else {
          consoleField.KeyEvent(0);
        }
      }
      return true;
    case SE_CHAR:
      // The console key can produce a character too; it is dropped here so that it does not land
      // on the input line.
      if (!consoleKey) {
        consoleField.CharEvent(event->evValue2);
      }
      return true;
    default:
      return false;
  }
}

// ---------------------------------------------------------------------------------------------
// Drawing

void kyConsoleLocal::UpdateDisplayFraction() {
  if (con_speed.GetFloat() <= 0.1f) {
    if (displayFraction != finalFraction) {
      displayFraction = finalFraction;
      fractionTime = FrameTime();
    }
    return;
  }
  // With con_speed 3 and a 16 ms frame the step is 3 * 16 * 0.001 = 0.048, so a half-height panel
  // opens in about 170 ms. fractionTime stands still while the two fractions agree, so code that
  // changes finalFraction must reset it, or the first step covers all the idle time.
  float step = con_speed.GetFloat() * (FrameTime() - fractionTime) * 0.001f;
  if (finalFraction < displayFraction) {
    displayFraction -= step;
    if (displayFraction < finalFraction) {
      displayFraction = finalFraction;
    }
    fractionTime = FrameTime();
  } else if (finalFraction > displayFraction) {
    displayFraction += step;
    if (displayFraction > finalFraction) {
      displayFraction = finalFraction;
    }
    fractionTime = FrameTime();
  }
}

// One line's characters at (j + 1) * 8, y; the colour changes only where the cells' colour does.
void kyConsoleLocal::DrawLineCells(int lineNumber, int y, int& color) {
  const int16_t* line = Line(lineNumber);
  for (int j = 0; j < CON_LINE_WIDTH; j++) {
    int c = line[j] & 0xff;
    if (c == ' ' || c == 0) {
      continue;
    }
    int cellColor = (line[j] >> 8) & 31;
    // color carries the device's current colour from row to row. The caller has to set the device
    // and this variable to the same colour first, or the first cells may be drawn in the wrong
    // one.
    if (cellColor != color) {
      color = cellColor;
      deviceContext->SetColor(EscapeColor(color));
    }
    renderSystem->DrawSmallChar((j + 1) * SMALLCHAR_WIDTH, y, c, charSetMaterial);
  }
}

void kyConsoleLocal::DrawInput() {
  int y = visLines - SMALLCHAR_HEIGHT * 2;
  int typed = consoleField.GetAutoCompleteLength();
  int len = static_cast<int>(strlen(consoleField.GetBuffer()));
  // Marks what completion added beyond the recorded length. With a length of 5 in a line of 8
  // characters the box starts at 5 * 8 + 16 = 56 and is 24 wide; the 16 covers the margin and the
  // prompt.
  if (typed != 0 && len > typed) {
    deviceContext->SetColorRGBA(0.8f, 0.2f, 0.2f, 0.45f);
    deviceContext->DrawMaterial(static_cast<float>(typed * SMALLCHAR_WIDTH + 2 * SMALLCHAR_WIDTH),
                                static_cast<float>(y + 2), static_cast<float>((len - typed) * SMALLCHAR_WIDTH), 14.0f,
                                0, 0, 0, 0, whiteMaterial, 0);
  }
  deviceContext->SetColor(EscapeColor(CON_DEFAULT_COLOR));
  renderSystem->DrawSmallChar(SMALLCHAR_WIDTH, y, ']', charSetMaterial);
  consoleField.Draw(2 * SMALLCHAR_WIDTH, y, true, charSetMaterial);
}

void kyConsoleLocal::DrawSolidConsole(float fraction) {
  int lines = static_cast<int>(fraction * SCREEN_HEIGHT);
  if (lines <= 0) {
    return;
  }
  float width = SCREEN_WIDTH / deviceContext->GetAspectRatioScale();
  int lineY = 0;
  // At half height lines is 240: the background takes 238 units and the cyan edge the last 2. A
  // panel only one or two units high has no background.
  if (lines - 2 >= 1) {
    deviceContext->SetColor(ColorVec(colorWhite));
    deviceContext->DrawMaterial(0, 0, width, static_cast<float>(lines - 2), 0, 1.0f - displayFraction, 1, 1,
                                consoleMaterial, 0);
    lineY = lines - 2;
  }
  deviceContext->SetColor(ColorVec(colorCyan));
  deviceContext->DrawMaterial(0, static_cast<float>(lineY), width, 2, 0, 0, 0, 0, whiteMaterial, 0);

  visLines = lines < SCREEN_HEIGHT ? lines : SCREEN_HEIGHT;
  const char* version = kyStr::FormatTemp("%s %d.%d.%d.%d", "ZEKT", 1, 4, 12343, 12343);
  int versionLength = static_cast<int>(strlen(version));
  deviceContext->SetColor(EscapeColor(CON_DEFAULT_COLOR));
  for (int i = 0; i < versionLength; i++) {
    int vx = static_cast<int>(width) - 2 - (versionLength - i) * 7;
    renderSystem->DrawChar(7, 12, vx, visLines - 18, version[i], charSetMaterial);
  }

  int rows = (visLines - 8) / 8;
  int y = visLines - 48;
  // When the view is scrolled back, the lowest row shows ^ marks instead of text, and the text
  // starts one row higher.
  if (display != current) {
    deviceContext->SetColor(EscapeColor(CON_DEFAULT_COLOR));
    for (int cx = 0; cx < 78; cx += 4) {
      renderSystem->DrawSmallChar((cx + 1) * SMALLCHAR_WIDTH, y, '^', charSetMaterial);
    }
    y -= SMALLCHAR_HEIGHT;
    rows--;
  }
  int color = 7;
  deviceContext->SetColor(EscapeColor(color));
  for (int row = display; rows > 0 && row >= 0; rows--, row--, y -= SMALLCHAR_HEIGHT) {
    if (current - row < CON_TOTAL_LINES) {
      DrawLineCells(row, y, color);
    }
  }
  DrawInput();
  deviceContext->SetColor(ColorVec(colorCyan));
}

void kyConsoleLocal::DrawNotify() {
  int y = 0;
  int color = 7;
  deviceContext->SetColor(EscapeColor(color));
  // Four lines match the four stamps in notifyTimes; with a longer range two lines would share one
  // stamp.
  for (int i = current - 3; i <= current; i++) {
    if (i < 0) {
      continue;
    }
    int time = notifyTimes[i % CON_NUM_NOTIFY];
    // A stamp of 0 means hidden. y advances only for lines that are drawn, so the remaining ones
    // close up at the top.
    if (time == 0 || FrameTime() - time > con_notifyTime.GetFloat() * 1000.0f) {
      continue;
    }
    DrawLineCells(i, y, color);
    y += SMALLCHAR_HEIGHT;
  }
  deviceContext->SetColor(ColorVec(colorCyan));
}

void kyConsoleLocal::Draw(bool forceFullScreen) {
  if (!charSetMaterial) {
    return;
  }
  if (forceFullScreen) {
    // Close resets the slide and the notify stamps, and open is set again so that input still
    // reaches the console. When forcing ends, displayFraction is 0 and no panel slides away.
    Close();
    open = true;
  }
  Scroll();
  UpdateDisplayFraction();
  if (forceFullScreen) {
    DrawSolidConsole(1.0f);
  } else if (displayFraction != 0.0f) {
    DrawSolidConsole(displayFraction);
  } else if (!con_noPrint.GetBool()) {
    DrawNotify();
  }
  Con_DrawStatisticOverlays(charSetMaterial);
}
