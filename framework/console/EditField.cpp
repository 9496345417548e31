// The edit line: typing, cursor movement, paste, drawing and name completion.
#include "framework/console/EditField.h"

#include <cstring>

#include "corelib/Lib.h"
#include "corelib/math/Vector.h"
#include "corelib/parse/CmdArgs.h"
#include "corelib/text/Str.h"
#include "corelib/host/CVar.h"
#include "corelib/host/CVarSystem.h"
#include "framework/commands/CmdSystem.h"
#include "framework/common/CommonLocal.h"
#include "framework/input/KeyCodes.h"
#include "framework/input/KeyInputManagerLocal.h"
#include "corelib/host/Sys.h"
#include "renderer/RenderSystem.h"

// The completion callbacks receive only the candidate; the field being completed lends them its
// completion record for the length of one enumeration.
static autoComplete_t* globalAutoComplete = nullptr;

static bool StartsWithNoCase(const char* candidate, const char* prefix) {
  return kyStr::CompareNoCaseN(candidate, prefix, static_cast<int>(strlen(prefix))) == 0;
}

// Counts the matches and cuts currentMatch down to the start they all share, ignoring case:
// com_speeds followed by com_showFPS leaves com_s. matchCount has to be zero before a new search,
// since the first match is the one that replaces the old text.
static void FindMatches(const char* s) {
  autoComplete_t* ac = globalAutoComplete;
  if (!StartsWithNoCase(s, ac->completionString)) {
    return;
  }
  ac->matchCount++;
  if (ac->matchCount == 1) {
    kyStr::Copynz(ac->currentMatch, s, sizeof(ac->currentMatch));
    return;
  }
  int i = 0;
  for (; s[i] && ac->currentMatch[i]; i++) {
    if (kyStr::ToLower(s[i]) != kyStr::ToLower(ac->currentMatch[i])) {
      break;
    }
  }
  ac->currentMatch[i] = '\0';
}

// Numbers the matches in the order they are enumerated and copies the one whose number is
// matchIndex. findMatchIndex is zeroed once before the whole series of enumerations, so the
// numbers run on from commands to cvars.
static void FindIndexedMatch(const char* s) {
  autoComplete_t* ac = globalAutoComplete;
  if (!StartsWithNoCase(s, ac->completionString)) {
    return;
  }
  if (ac->findMatchIndex == ac->matchIndex) {
    kyStr::Copynz(ac->currentMatch, s, sizeof(ac->currentMatch));
  }
  ac->findMatchIndex++;
}

// Compares with currentMatch, not with the typed text, so it has to run after FindMatches has
// settled the common start.
static void PrintMatches(const char* s) {
  if (StartsWithNoCase(s, globalAutoComplete->currentMatch)) {
    common->Printf("\t^8%s^0\n", s);
  }
}

static void PrintCvarMatches(const char* s) {
  if (StartsWithNoCase(s, globalAutoComplete->currentMatch)) {
    common->Printf("\t^8%s\t^7 = ^5\"%s\"^0\n", s, cvarSystem->GetCVarString(s));
  }
}

// Runs one enumeration over a field's completion record.
namespace {
// The destructor puts the previous record back, so each early return in AutoComplete ends the loan
// as well.
struct lendCompletion_t {
  explicit lendCompletion_t(autoComplete_t& ac) : previous(globalAutoComplete) { globalAutoComplete = &ac; }
  ~lendCompletion_t() { globalAutoComplete = previous; }
  autoComplete_t* previous;
};
}  // namespace

// Leaves widthInChars alone, so a cleared field stays usable. Reset zeroes it, and the width has
// to be set again afterwards.
void kyEditField::Clear() {
  buffer[0] = '\0';
  cursor = 0;
  scroll = 0;
  autoComplete.length = 0;
  autoComplete.valid = false;
}

void kyEditField::Reset() {
  memset(&autoComplete, 0, sizeof(autoComplete));
  widthInChars = 0;
  Clear();
}

int kyEditField::Length() const { return static_cast<int>(strlen(buffer)); }

void kyEditField::SetBuffer(const char* text) {
  // Clear empties buffer before the copy, so text must not point into this field's own buffer.
  // AutoComplete builds its line in a separate kyStr first.
  Clear();
  kyStr::Copynz(buffer, text ? text : "", sizeof(buffer));
  SetCursor(Length());
}

// A completion, once shown, is the text that runs and is edited: ending the completion keeps it.
void kyEditField::ClearAutoComplete() {
  autoComplete.length = 0;
  autoComplete.valid = false;
}

// The first Tab completes the line and lists the candidates; while valid stays set, further Tabs
// step through them. ClearAutoComplete, Clear or SetBuffer ends that, and the next Tab starts
// afresh from the text in the line.
void kyEditField::AutoComplete() {
  lendCompletion_t lend(autoComplete);
  if (!autoComplete.valid) {
    kyCmdArgs args;
    args.TokenizeString(buffer, false);
    kyStr::Copynz(autoComplete.completionString, args.Argv(0), sizeof(autoComplete.completionString));
    char rest[MAX_EDIT_LINE];
    kyStr::Copynz(rest, args.JoinArgs(1), sizeof(rest));
    autoComplete.matchCount = 0;
    autoComplete.matchIndex = 0;
    autoComplete.currentMatch[0] = '\0';
    if (autoComplete.completionString[0] == '\0') {
      return;
    }

    cmdSystem->CommandCompletion(FindMatches);
    cvarSystem->CommandCompletion(FindMatches);
    if (autoComplete.matchCount == 0) {
      return;
    }

    // With a single name found, or something typed after it, the argument is completed next.
    // currentMatch is kept on purpose: if no argument matches, it still holds the completed name,
    // so noc with the only match noclip becomes noclip and a space.
    if (autoComplete.matchCount == 1 || rest[0] != '\0') {
      kyStr completion(autoComplete.completionString);
      completion += " ";
      completion += rest;
      kyStr::Copynz(autoComplete.completionString, completion.c_str(), sizeof(autoComplete.completionString));
      autoComplete.matchCount = 0;
      cmdSystem->ArgCompletion(autoComplete.completionString, FindMatches);
      cvarSystem->ArgCompletion(autoComplete.completionString, FindMatches);
      SetBuffer(autoComplete.currentMatch);
      if (autoComplete.matchCount == 0) {
        // Nothing completes the argument: keep the name with what was typed after it.
        kyStr line(buffer);
        line += " ";
        line += rest;
        SetBuffer(line.c_str());
        return;
      }
    } else {
      SetBuffer(autoComplete.currentMatch);
    }

    // Must follow SetBuffer, whose Clear zeroes length and valid. Several matches set valid, so
    // the next Tab cycles; a single match leaves nothing to cycle through.
    autoComplete.length = Length();
    cursor = autoComplete.length;
    autoComplete.valid = autoComplete.matchCount != 1;

    common->Printf("]%s\n", buffer);
    cmdSystem->CommandCompletion(PrintMatches);
    cmdSystem->ArgCompletion(autoComplete.completionString, PrintMatches);
    cvarSystem->CommandCompletion(PrintCvarMatches);
    cvarSystem->ArgCompletion(autoComplete.completionString, PrintMatches);
    return;
  }

  if (autoComplete.matchCount == 1) {
    return;
  }
  // With three matches the index runs 1, 2, 0, 1 from one Tab to the next.
  autoComplete.matchIndex++;
  if (autoComplete.matchIndex >= autoComplete.matchCount) {
    autoComplete.matchIndex = 0;
  }
  autoComplete.findMatchIndex = 0;
  cmdSystem->CommandCompletion(FindIndexedMatch);
  cmdSystem->ArgCompletion(autoComplete.completionString, FindIndexedMatch);
  cvarSystem->CommandCompletion(FindIndexedMatch);
  cvarSystem->ArgCompletion(autoComplete.completionString, FindIndexedMatch);
  // Copied straight into buffer, because the Clear inside SetBuffer would end the cycle.
  kyStr::Copynz(buffer, autoComplete.currentMatch, sizeof(buffer));
  // The typed length keeps marking the completed part; editing goes on at the line's end.
  if (autoComplete.length > Length()) {
    autoComplete.length = Length();
  }
  cursor = Length();
}

void kyEditField::CharEvent(int c) {
  int len = Length();
  switch (c) {
    case 'v' - 'a' + 1:
      Paste();
      return;
    case 'c' - 'a' + 1:
      Clear();
      return;
    case '\b':
      if (cursor > 0) {
        // The count includes the terminator: in abcd with the cursor at 2, the three bytes c, d
        // and zero move down one place and leave acd.
        memmove(buffer + cursor - 1, buffer + cursor, static_cast<size_t>(len + 1 - cursor));
        cursor--;
        if (cursor < scroll) {
          scroll--;
        }
      }
      return;
    case 'a' - 'a' + 1:
      cursor = 0;
      scroll = 0;
      return;
    case 'e' - 'a' + 1:
      cursor = len;
      scroll = len - widthInChars > 0 ? len - widthInChars : 0;
      return;
    default:
      break;
  }
  if (c <= 31 || c > 255) {
    return;
  }
  // Overstriking in mid-line does not lengthen the text, so only the cursor is checked; inserting
  // always does, so the length is. Both keep the last byte of buffer for the terminator.
  if (zuKeyInputManagerLocal::GetOverstrikeMode()) {
    if (cursor >= MAX_EDIT_LINE - 1) {
      return;
    }
  } else {
    if (len >= MAX_EDIT_LINE - 1) {
      return;
    }
    memmove(buffer + cursor + 1, buffer + cursor, static_cast<size_t>(len + 1 - cursor));
  }
  buffer[cursor] = static_cast<char>(c);
  cursor++;
  if (cursor >= widthInChars) {
    scroll++;
  }
  // Overstriking at the end of the text replaces the terminator, so a new one is written behind
  // the character.
  if (cursor > len) {
    buffer[cursor] = '\0';
  }
}

bool kyEditField::KeyEvent(int key) {
  const bool ctrl = zuKeyInputManagerLocal::IsCtrlDown();
  const bool shift = zuKeyInputManagerLocal::IsShiftDown();
  const int len = Length();

  // Has to come before the switch, where Ins without Shift toggles overstrike mode.
  if ((key == K_INS || key == K_KP_INS) && shift) {
    ClearAutoComplete();
    Paste();
    return true;
  }
  if ((key == 'a' && ctrl) || key == K_HOME) {
    cursor = 0;
    scroll = 0;
    ClearAutoComplete();
    return true;
  }
  switch (key) {
    case K_END:
      cursor = len;
      // Scrolls just far enough to show the cursor in the last column: a length of 100 and a width
      // of 78 give scroll 23 and column 77.
      if (cursor >= widthInChars + scroll) {
        scroll = len - widthInChars + 1;
      }
      ClearAutoComplete();
      return true;
    case K_LEFTARROW:
      if (ctrl) {
        // Passes the spaces first and then the word, so the cursor lands on a word's first letter:
        // in map test it goes from 8 to 4, then to 0.
        while (cursor > 0 && buffer[cursor - 1] == ' ') {
          cursor--;
        }
        while (cursor > 0 && buffer[cursor - 1] != ' ') {
          cursor--;
        }
      } else {
        cursor--;
      }
      if (cursor < 0) {
        cursor = 0;
      }
      if (cursor < scroll) {
        scroll = cursor;
      }
      ClearAutoComplete();
      return true;
    case K_RIGHTARROW:
      if (ctrl) {
        while (cursor < len && buffer[cursor] != ' ') {
          cursor++;
        }
        while (cursor < len && buffer[cursor] == ' ') {
          cursor++;
        }
      } else {
        cursor++;
      }
      if (cursor > len) {
        cursor = len;
      }
      if (cursor >= widthInChars + scroll) {
        scroll = cursor - widthInChars + 1;
      }
      ClearAutoComplete();
      return true;
    case K_DEL:
      ClearAutoComplete();
      if (cursor < len) {
        memmove(buffer + cursor, buffer + cursor + 1, static_cast<size_t>(len - cursor));
      }
      return true;
    case K_ESCAPE:
    case K_CAPSLOCK:
    case K_ALT:
    case K_CTRL:
    case K_SHIFT:
    case K_RIGHTALT:
    case K_RIGHTCTRL:
    case K_RIGHTSHIFT:
      return false;
    case K_INS:
      zuKeyInputManagerLocal::SetOverstrikeMode(!zuKeyInputManagerLocal::GetOverstrikeMode());
      return true;
    default:
      // An ordinary key only ends the completion here; its character arrives separately through
      // CharEvent.
      ClearAutoComplete();
      return true;
  }
}

void kyEditField::Paste() {
  kyWStr text = sys->GetClipboardData();
  for (int i = 0; i < text.Length(); i++) {
    wchar_t c = text[i];
    if (c == L'\n' || c == L'\r' || c == L'\b') {
      break;
    }
    // Going through CharEvent applies the length limit and overstrike mode to pasted text just as
    // to typing.
    CharEvent(c < 256 ? static_cast<int>(c) : '?');
  }
}

void kyEditField::Draw(int x, int y, bool showCursor, const kyMaterial* material) {
  const int len = Length();
  const int size = len + 1;
  int prestep = 0;
  if (size > widthInChars) {
    // After deletions the window may reach past the text, so it is pulled back: size 90, width 78
    // and scroll 20 give scroll 12.
    if (size < widthInChars + scroll) {
      scroll = size - widthInChars > 0 ? size - widthInChars : 0;
    }
    prestep = scroll;
    if (prestep < len && kyStr::IsColor(buffer + prestep)) {
      prestep += 2;
    }
    // Never start inside a colour escape.
    if (prestep > 0 && prestep <= len && buffer[prestep - 1] == C_COLOR_ESCAPE && buffer[prestep] != '\0' &&
        buffer[prestep] != ' ') {
      prestep++;
    }
  }
  if (prestep > len) {
    prestep = len;
  }
  int drawLen = size - prestep < widthInChars ? size - prestep : widthInChars;
  if (drawLen >= MAX_EDIT_LINE) {
    common->Error("drawLen >= MAX_EDIT_LINE");
  }
  if (drawLen < 0) {
    drawLen = 0;
  }
  char shown[MAX_EDIT_LINE];
  memcpy(shown, buffer + prestep, static_cast<size_t>(drawLen));
  shown[drawLen] = '\0';
  renderSystem->DrawSmallStringExt(x, y, shown, kyVec4(colorWhite[0], colorWhite[1], colorWhite[2], colorWhite[3]),
                                   false, material);

  if (!showCursor || (commonLocal.TicNumber() & 16) != 0) {
    return;
  }
  int cursorChar = zuKeyInputManagerLocal::GetOverstrikeMode() ? 11 : 10;
  // Starts at prestep to discount the text scrolled off, then adds two for each colour escape
  // before the cursor, as escapes take no room on screen. In ^1abc with the cursor at 5 it is
  // drawn 3 * 8 = 24 units in.
  int escapes = prestep;
  for (int i = prestep; i < cursor && i < len; i++) {
    if (kyStr::IsColor(buffer + i)) {
      escapes += 2;
      i++;
    }
  }
  renderSystem->DrawSmallChar(x + (cursor - escapes) * 8, y, cursorChar, material);
}
