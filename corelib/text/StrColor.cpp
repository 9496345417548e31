// The colour-escape table ("^" and one character select one of 32 colours) and kyStr's
// operations on colour escapes.
#include <cstring>

#include "corelib/text/Str.h"

namespace {

// The escape holds the caret, the selecting character and a terminator, so it can be handed out as
// an ordinary C string.
struct ColorEntry {
  kyStrColor color;
  char escape[3];
};

// Filled at static initialisation and never changed.
const ColorEntry colorTable[32] = {
    {{0.0f, 0.0f, 0.0f, 1.0f}, "^0"},    {{1.0f, 0.0f, 0.0f, 1.0f}, "^1"},    {{0.0f, 1.0f, 0.0f, 1.0f}, "^2"},
    {{1.0f, 1.0f, 0.0f, 1.0f}, "^3"},    {{0.0f, 0.0f, 1.0f, 1.0f}, "^4"},    {{0.0f, 1.0f, 1.0f, 1.0f}, "^5"},
    {{1.0f, 0.0f, 1.0f, 1.0f}, "^6"},    {{1.0f, 1.0f, 1.0f, 1.0f}, "^7"},    {{0.5f, 0.5f, 0.5f, 1.0f}, "^8"},
    {{0.15f, 0.15f, 0.15f, 1.0f}, "^9"}, {{0.75f, 0.75f, 0.75f, 1.0f}, "^:"}, {{0.25f, 0.25f, 0.25f, 1.0f}, "^;"},
    {{0.0f, 0.5f, 0.0f, 1.0f}, "^<"},    {{0.5f, 0.5f, 0.0f, 1.0f}, "^="},    {{0.0f, 0.0f, 0.5f, 1.0f}, "^>"},
    {{0.5f, 0.0f, 0.0f, 1.0f}, "^?"},    {{0.5f, 0.25f, 0.0f, 1.0f}, "^@"},   {{1.0f, 0.6f, 0.1f, 1.0f}, "^A"},
    {{0.0f, 0.5f, 0.5f, 1.0f}, "^B"},    {{0.5f, 0.0f, 0.5f, 1.0f}, "^C"},    {{1.0f, 0.5f, 0.0f, 1.0f}, "^D"},
    {{0.5f, 0.0f, 1.0f, 1.0f}, "^E"},    {{0.2f, 0.6f, 0.8f, 1.0f}, "^F"},    {{0.8f, 1.0f, 0.8f, 1.0f}, "^G"},
    {{0.0f, 0.4f, 0.2f, 1.0f}, "^H"},    {{1.0f, 0.0f, 0.2f, 1.0f}, "^I"},    {{0.7f, 0.1f, 0.1f, 1.0f}, "^J"},
    {{0.6f, 0.2f, 0.0f, 1.0f}, "^K"},    {{0.8f, 0.6f, 0.2f, 1.0f}, "^L"},    {{0.6f, 0.6f, 0.2f, 1.0f}, "^M"},
    {{1.0f, 1.0f, 0.75f, 1.0f}, "^N"},   {{1.0f, 1.0f, 0.5f, 1.0f}, "^O"},
};

}  // namespace

// The mask wraps any index into the 32 entries: 32 gives entry 0 and -1 gives entry 31.
const kyStrColor& kyStr::ColorForIndex(int index) { return colorTable[index & 31].color; }

// Entries follow character order from '0', so 'A' (65 - 48 = 17) finds "^A"; 'a' (49 & 31 = 17)
// finds the same entry.
const kyStrColor& kyStr::ColorForChar(int c) { return colorTable[(c - '0') & 31].color; }

const char* kyStr::ColorEscapeForIndex(int index) { return colorTable[index & 31].escape; }

// Compacts in place, which works because out never passes in. A caret before a space or the
// terminator is kept as text.
char* kyStr::RemoveColors(char* text) {
  if (!text) {
    return text;
  }
  char* out = text;
  for (const char* in = text; *in;) {
    if (IsColor(in)) {
      in += 2;
      continue;
    }
    *out++ = *in++;
  }
  *out = '\0';
  return text;
}

kyStr& kyStr::RemoveColors() {
  RemoveColors(data);
  // The static form shortens only the characters, so the length field must be measured again.
  length = static_cast<int>(std::strlen(data));
  return *this;
}

int kyStr::LengthWithoutColors(const char* text) {
  if (!text) {
    return 0;
  }
  int l = 0;
  while (*text) {
    if (IsColor(text)) {
      // IsColor has ruled out a terminator in the second character, so this step can't jump past
      // the end.
      text += 2;
      continue;
    }
    text++;
    l++;
  }
  return l;
}

// "^1^2x" becomes "^2x", while "^1a^1b" stays whole because text separates its escapes.
void kyStr::StripRedundantColors() {
  int out = 0;
  int i = 0;
  while (i < length) {
    if (IsColor(data + i)) {
      // Keep only the last escape of a run that follows each other directly.
      int last = i;
      while (last + 2 < length && IsColor(data + last + 2)) {
        last += 2;
      }
      data[out++] = data[last];
      data[out++] = data[last + 1];
      i = last + 2;
      continue;
    }
    data[out++] = data[i++];
  }
  length = out;
  data[length] = '\0';
}

// Compares visible characters only: "^1Abc" equals "a^2BC". A null sorts before any text, and two
// nulls are equal.
int kyStr::CompareNoCaseNoColor(const char* a, const char* b) {
  if (!a || !b) {
    return (a ? 1 : 0) - (b ? 1 : 0);
  }
  for (;;) {
    // Skipping whole runs before the end test lets "a^1" equal "a".
    while (IsColor(a)) {
      a += 2;
    }
    while (IsColor(b)) {
      b += 2;
    }
    // Signed comparison puts bytes above 127 before ASCII, whatever the platform's plain char is.
    signed char c1 = static_cast<signed char>(ToLower(*a));
    signed char c2 = static_cast<signed char>(ToLower(*b));
    if (c1 != c2) {
      return c1 < c2 ? -1 : 1;
    }
    if (!c1) {
      return 0;
    }
    a++;
    b++;
  }
}
