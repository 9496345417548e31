// The vector font the debug texts and the debug displays write with.
#pragma once

enum {
  SIMPLEX_FIRST_CHAR = 32,  // the blank; the glyphs run in character order to 126
  SIMPLEX_GLYPHS = 95,
  SIMPLEX_GLYPH_INTS = 112,
  SIMPLEX_LINE_HEIGHT = 36,  // font units between lines of text
};

// Per glyph: [0] the point count (pen lifts included, at most 55), [1] the advance width, then
// that many (x, y) pairs in font units, x from the glyph's left edge and y up from the baseline;
// (-1, -1) lifts the pen and every int past the points is -1.
extern const int (&simplexFont)[SIMPLEX_GLYPHS][SIMPLEX_GLYPH_INTS];
