// zuUtility::GL: what the windowed tools draw with in immediate mode (windings, textured windings,
// text in a built-in bitmap font, every text recorded), and zuSystemUtilities: the keyboard state,
// the beep and the pop-up menu, from and into the module's script and record.
#pragma once

#include <string>

#include "tools/edkit/Messages.h"

class CDC;
class CMenu;
class CWnd;

namespace zuUtility {

class EDKIT_API GL {
public:
  // A font description from "<face>,<pixel height>[,bold]"; the library keeps it.
  static void* CreateFontA(CDC* dc, const char* spec);
  // The font handle PrintString takes (never 0); 0 for no description.
  static unsigned int SetupFont(void* font);
  static unsigned int SetupFont(CDC* dc, const char* spec) { return SetupFont(CreateFontA(dc, spec)); }
  // The cell of one character: the built-in 5 × 7 glyphs scaled to the font's height.
  static int CharWidth(unsigned int font);
  static int CharHeight(unsigned int font);
  // The text in the current colour, its baseline at y (glyphs rise towards larger y) and its left
  // edge at x; recorded in the module's printed texts.
  static void PrintString(unsigned int font, float x, float y, const char* text);
  // An outline (GL line loop) or, filled, a polygon through count points (x, y pairs).
  static void Winding(const float* xy, int count, bool filled = false);
  // A polygon with a texture coordinate (s, t) for each point.
  static void WindingTextured(const float* xy, const float* st, int count);
};

}  // namespace zuUtility

class EDKIT_API zuSystemUtilities {
public:
  // Whether the script holds the key down (VK_ codes; VK_MENU for Alt).
  static bool KeyDownSync(int virtualKey);
  // Recorded as "Beep".
  static void Beep();
  // Recorded as "HandlePopup | <window id> | x y | <items>"; the script's answer is the command
  // chosen (0: none).
  static UINT HandlePopup(CWnd* window, CMenu* menu, int x, int y);
};
