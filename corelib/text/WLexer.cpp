// The wide lexer: white space and comments, names, quoted text, numbers and punctuation of wide text.
#include "corelib/text/WLexer.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "corelib/Lib.h"

namespace {

// The narrow lexer's set, in its order and with its numbers.
const wpunctuation_t default_wpunctuations[] = {
    {KY_WTEXT(">>="), 1}, {KY_WTEXT("<<="), 2}, {KY_WTEXT("..."), 3}, {KY_WTEXT("->*"), 27}, {KY_WTEXT("##"), 4},
    {KY_WTEXT("&&"), 5},  {KY_WTEXT("||"), 6},  {KY_WTEXT(">="), 7},  {KY_WTEXT("<="), 8},   {KY_WTEXT("=="), 9},
    {KY_WTEXT("!="), 10}, {KY_WTEXT("*="), 11}, {KY_WTEXT("/="), 12}, {KY_WTEXT("%="), 13},  {KY_WTEXT("+="), 14},
    {KY_WTEXT("-="), 15}, {KY_WTEXT("++"), 16}, {KY_WTEXT("--"), 17}, {KY_WTEXT("&="), 18},  {KY_WTEXT("|="), 19},
    {KY_WTEXT("^="), 20}, {KY_WTEXT(">>"), 21}, {KY_WTEXT("<<"), 22}, {KY_WTEXT("->"), 25},  {KY_WTEXT("::"), 23},
    {KY_WTEXT(".*"), 26}, {KY_WTEXT("*"), 28},  {KY_WTEXT("/"), 29},  {KY_WTEXT("%"), 30},   {KY_WTEXT("+"), 31},
    {KY_WTEXT("-"), 32},  {KY_WTEXT("="), 33},  {KY_WTEXT("&"), 34},  {KY_WTEXT("|"), 35},   {KY_WTEXT("^"), 36},
    {KY_WTEXT("~"), 37},  {KY_WTEXT("!"), 38},  {KY_WTEXT(">"), 39},  {KY_WTEXT("<"), 40},   {KY_WTEXT("."), 24},
    {KY_WTEXT(","), 41},  {KY_WTEXT(";"), 42},  {KY_WTEXT(":"), 43},  {KY_WTEXT("?"), 44},   {KY_WTEXT("("), 45},
    {KY_WTEXT(")"), 46},  {KY_WTEXT("{"), 47},  {KY_WTEXT("}"), 48},  {KY_WTEXT("["), 49},   {KY_WTEXT("]"), 50},
    {KY_WTEXT("\\"), 51}, {KY_WTEXT("#"), 52},  {KY_WTEXT("$"), 53},  {nullptr, 0},
};
// Minus one for the null entry that ends the set, so default_next has one link for each
// punctuation.
constexpr int NUM_DEFAULT = sizeof(default_wpunctuations) / sizeof(default_wpunctuations[0]) - 1;
// Shared by the lexers that use the default set and filled once by SetPunctuations; a lexer must
// not delete or rebuild it or default_next.
int default_table[256];
int default_next[NUM_DEFAULT];
bool default_built = false;

// Builds one chain for each first character: table[c] is the index of its first punctuation,
// next[i] the one to try after i, and -1 the end. Chains run from longest to shortest, which lets
// ReadPunctuation take the first match. For '>' the default set gives ">>=", ">=", ">>", ">".
void BuildTables(const wpunctuation_t* punctuations, int* table, int* next) {
  for (int i = 0; i < 256; i++) {
    table[i] = -1;
  }
  int count = 0;
  while (punctuations[count].p) {
    next[count++] = -1;
  }
  for (int i = 0; i < count; i++) {
    const kyWChar* text = punctuations[i].p;
    unsigned c = static_cast<unsigned>(text[0]);
    if (c > 255) {
      continue;  // cannot be found
    }
    size_t len = std::char_traits<kyWChar>::length(text);
    if (table[c] == -1) {
      table[c] = i;
      continue;
    }
    int last = -1;
    int n;
    for (n = table[c]; n >= 0; n = next[n]) {
      // An entry goes in front of the first strictly shorter one, so equal lengths keep the order
      // of the set.
      if (std::char_traits<kyWChar>::length(punctuations[n].p) < len) {
        next[i] = n;
        if (last >= 0) {
          next[last] = i;
        } else {
          table[c] = i;
        }
        break;
      }
      last = n;
    }
    // Nothing shorter was found, so the entry ends the chain. last is valid because an empty chain
    // was handled above.
    if (n < 0) {
      next[i] = -1;
      next[last] = i;
    }
  }
}

inline bool IsDigit(kyWChar c) { return c >= '0' && c <= '9'; }
inline bool IsAlpha(kyWChar c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool IsHexDigit(kyWChar c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// The cast makes a negative wide character a large number, so it does not count as white space.
inline bool Above32(kyWChar c) { return static_cast<uint32_t>(c) > 32; }

// Messages name characters in UTF-8, which the narrow formatter cannot do without a locale.
kyStr CharText(kyWChar c) {
  kyWChar s[2] = {c, 0};
  kyStr out;
  kyWStr::ToUTF8(s, out);
  return out;
}

kyStr WideText(const kyWChar* s) {
  kyStr out;
  kyWStr::ToUTF8(s, out);
  return out;
}

}  // namespace

// ---------------------------------------------------------------- tokens

void kyWToken::ComputeNumberValue() {
  // Works from the token's text and the subtype bits left by ReadNumber, which sets both values to
  // 0 itself. Prefixes such as "0x" are part of the text, suffixes are not, so the integer loops
  // can run to the terminator.
  intvalue = 0;
  floatvalue = 0.0;
  if (type != TYPE_NUMBER) {
    return;
  }
  const kyWChar* p = c_str();
  // Tested first because a floating-point token carries the decimal bit 0x2 as well.
  if (subtype & 0x80) {
    if (subtype & 0x800) {
      floatvalue = std::numeric_limits<double>::infinity();
    } else if (subtype & 0x1000) {
      floatvalue = -std::numeric_limits<double>::quiet_NaN();
    } else if (subtype & 0x2000) {
      floatvalue = std::numeric_limits<double>::quiet_NaN();
    } else {
      // "12.5e2" goes 12, then 12 + 5 * 0.1 = 12.5, then two multiplications by ten, 1250.
      double value = 0.0;
      while (*p && *p != '.' && *p != 'e') {
        value = value * 10.0 + static_cast<double>(*p - '0');
        p++;
      }
      if (*p == '.') {
        p++;
        double m = 0.1;
        while (*p && *p != 'e') {
          value += static_cast<double>(*p - '0') * m;
          m *= 0.1;
          p++;
        }
      }
      if (*p == 'e') {
        p++;
        bool negative = false;
        if (*p == '-') {
          negative = true;
          p++;
        } else if (*p == '+') {
          p++;
        }
        int n = 0;
        // The limit keeps n from overflowing; it ends at 999999 at the most.
        while (*p && n < 100000) {
          n = n * 10 + static_cast<int>(*p - '0');
          p++;
        }
        // Stops early once the value is infinite or zero, since further steps would not change it.
        for (int i = 0; i < n && std::isfinite(value) && value != 0.0; i++) {
          value = negative ? value / 10.0 : value * 10.0;
        }
      }
      floatvalue = value;
    }
    // The integer is taken from the float, so it has float precision only: 16777217.0 gives
    // 16777216.
    float f = static_cast<float>(floatvalue);
    // Only values an unsigned 32-bit integer holds convert; infinities and NaNs give 0.
    intvalue = (std::isfinite(f) && f >= 0.0f && f < 4294967296.0f) ? static_cast<uint32_t>(f) : 0;
  } else if (subtype & 0x2) {
    // intvalue wraps modulo 2^32 while floatvalue keeps growing: 4294967296 gives 0 and
    // 4294967296.0.
    for (; *p; p++) {
      intvalue = intvalue * 10 + static_cast<uint32_t>(*p - '0');
      floatvalue = floatvalue * 10.0 + static_cast<double>(*p - '0');
    }
  } else if (subtype & 0x8) {
    // Skips the leading 0. "017" gives 1 * 8 + 7 = 15, and a lone "0" leaves nothing to read and
    // gives 0.
    for (p += 1; *p; p++) {
      intvalue = (intvalue << 3) + static_cast<uint32_t>(*p - '0');
    }
    floatvalue = intvalue;
  } else if (subtype & 0x4) {
    // Skips "0x"; "0x1F" gives 1 * 16 + 15 = 31.
    for (p += 2; *p; p++) {
      uint32_t d = (*p >= 'a' && *p <= 'f') ? static_cast<uint32_t>(*p - 'a' + 10)
                   : (*p >= 'A' && *p <= 'F') ? static_cast<uint32_t>(*p - 'A' + 10)
                                                 : static_cast<uint32_t>(*p - '0');
      intvalue = (intvalue << 4) + d;
    }
    floatvalue = intvalue;
  } else if (subtype & 0x10) {
    // Skips "0b"; "0b101" goes 1, 2, 5.
    for (p += 2; *p; p++) {
      intvalue = (intvalue << 1) + static_cast<uint32_t>(*p - '0');
    }
    floatvalue = intvalue;
  }
  subtype |= 0x10000;
}

// ---------------------------------------------------------------- lexer lifetime

kyWLexer::kyWLexer() { SetPunctuations(nullptr); }

// Delegating first puts the default punctuation set in place before the text is loaded.
kyWLexer::kyWLexer(const kyWChar* text, int length, const char* name, int startLine) : kyWLexer() {
  LoadMemory(text, length, name, startLine);
}

kyWLexer::~kyWLexer() {
  FreeSource();
  // The default arrays are static and shared, so only arrays allocated by SetPunctuations are
  // deleted.
  if (punctuationtable && punctuationtable != default_table) {
    delete[] punctuationtable;
  }
  if (nextpunctuation && nextpunctuation != default_next) {
    delete[] nextpunctuation;
  }
}

// Null selects the default set. Any other table must end with an entry whose p is null; it is kept
// by pointer, so it has to live as long as this lexer uses it.
void kyWLexer::SetPunctuations(const wpunctuation_t* table) {
  if (!table) {
    if (!default_built) {
      BuildTables(default_wpunctuations, default_table, default_next);
      default_built = true;
    }
    if (punctuationtable && punctuationtable != default_table) {
      delete[] punctuationtable;
    }
    if (nextpunctuation && nextpunctuation != default_next) {
      delete[] nextpunctuation;
    }
    punctuations = default_wpunctuations;
    punctuationtable = default_table;
    nextpunctuation = default_next;
    return;
  }
  int count = 0;
  while (table[count].p) {
    count++;
  }
  // The first-character table has a fixed size and is reused from one custom set to the next,
  // while the links depend on the number of entries and are allocated anew.
  if (!punctuationtable || punctuationtable == default_table) {
    punctuationtable = new int[256];
  }
  if (nextpunctuation && nextpunctuation != default_next) {
    delete[] nextpunctuation;
  }
  nextpunctuation = new int[count > 0 ? count : 1];
  BuildTables(table, punctuationtable, nextpunctuation);
  punctuations = table;
}

// Borrows the text without copying it, so the caller must keep it alive while the lexer reads. It
// must end in a zero: the reading methods stop there and do not look at end_p.
bool kyWLexer::LoadMemory(const kyWChar* text, int length, const char* name, int startLine) {
  if (loaded) {
    kyLib::Error("kyWLexer::LoadMemory: another script already loaded");
  }
  fileName = name ? name : "";
  fileName.ResolveParentFolders();
  buffer = text;
  script_p = text;
  lastScript_p = text;
  end_p = text + length;
  ownsBuffer = 0;
  loaded = true;
  line = startLine;
  lastline = startLine;
  whiteSpaceStart_p = nullptr;
  whiteSpaceEnd_p = nullptr;
  return true;
}

void kyWLexer::FreeSource() {
  // Text given to LoadMemory is not owned and stays with the caller.
  if (ownsBuffer && buffer) {
    delete[] buffer;
  }
  buffer = nullptr;
  ownsBuffer = 0;
  loaded = false;
}

// ---------------------------------------------------------------- messages

void kyWLexer::Report(bool& flag, int limit, const char* fmt, va_list args) {
  char text[4096];
  // limit counts the terminator; a longer message is cut.
  std::vsnprintf(text, static_cast<size_t>(limit < 4096 ? limit : 4096), fmt, args);
  flag = true;
  // Errors and warnings both go out this way and return to the caller; the flag is what tells them
  // apart afterwards.
  kyLib::Warning("file %s, line %d: %s", fileName.c_str(), line, text);
}

void kyWLexer::Error(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  Report(hadError, 1024, fmt, args);
  va_end(args);
}

void kyWLexer::Warning(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  Report(hadWarning, 4096, fmt, args);
  va_end(args);
}

// ---------------------------------------------------------------- reading

bool kyWLexer::ReadWhiteSpace() {
  // Moves script_p to the next character that is neither white space nor part of a comment,
  // counting lines on the way; false at the terminating zero. The outer loop is needed because a
  // comment can be followed by more white space or another comment.
  for (;;) {
    while (!Above32(*script_p)) {
      if (!*script_p) {
        return false;
      }
      if (*script_p == '\n') {
        line++;
      }
      script_p++;
    }
    if (*script_p == '/') {
      if (script_p[1] == '/') {
        script_p++;
        do {
          script_p++;
          if (!*script_p) {
            return false;
          }
        } while (*script_p != '\n');
        // The newline is left for the white-space loop, which counts it; counting it here as well
        // would put line one too far.
        continue;
      }
      if (script_p[1] == '*') {
        script_p++;
        for (;;) {
          script_p++;
          if (!*script_p) {
            return false;
          }
          if (*script_p == '\n') {
            line++;
          } else if (*script_p == '/') {
            if (script_p[-1] == '*') {
              break;
            }
            if (script_p[1] == '*') {
              Warning("nested comment");
            }
          }
        }
        script_p++;
        continue;
      }
    }
    return true;
  }
}

bool kyWLexer::ReadToken(kyWToken* token) {
  if (!loaded) {
    kyLib::Error("kyWLexer::ReadToken: no file loaded");
  }
  // Saved from before the white space, so SkipRestOfLine can put the token back and the next read
  // finds the same linesCrossed.
  lastScript_p = script_p;
  lastline = line;
  token->Empty();
  token->type = 0;
  token->subtype = 0;
  whiteSpaceStart_p = script_p;
  token->whiteSpaceStart_p = script_p;
  // At the end of the text the token stays empty, with type 0.
  if (!ReadWhiteSpace()) {
    return false;
  }
  whiteSpaceEnd_p = script_p;
  token->whiteSpaceEnd_p = script_p;
  token->line = line;
  // Newlines passed since the previous token, those inside comments included; 0 means the same
  // line.
  token->linesCrossed = line - lastline;
  token->flags = 0;

  kyWChar c = *script_p;
  // Must come before punctuation, because "." is in the default set too: ".5" is a number, "..."
  // is not.
  if (IsDigit(c) || (c == '.' && IsDigit(script_p[1]))) {
    return ReadNumber(token);
  }
  if (c == '"' || c == '\'') {
    return ReadString(token, c);
  }
  if (IsAlpha(c) || c == '_') {
    return ReadName(token);
  }
  return ReadPunctuation(token);
}

// Expects script_p on the backslash and steps past the pair. For an unsupported character, the
// terminating zero included, script_p stays on it, so the text's end is not overrun.
bool kyWLexer::ReadEscapeCharacter(kyWChar* ch) {
  script_p++;  // the backslash
  switch (*script_p) {
    case '"': *ch = '"'; break;
    case '\'': *ch = '\''; break;
    case '?': *ch = '?'; break;
    case '\\': *ch = '\\'; break;
    case 'a': *ch = 7; break;
    case 'b': *ch = 8; break;
    case 'f': *ch = 12; break;
    case 'n': *ch = 10; break;
    case 'r': *ch = 13; break;
    case 't': *ch = 9; break;
    case 'v': *ch = 11; break;
    default:
      Error("unsupported escape character");
      return false;
  }
  script_p++;
  return true;
}

// Collects the text without its quotes and with escapes resolved. On failure the token keeps what
// was read so far.
bool kyWLexer::ReadString(kyWToken* token, kyWChar quote) {
  token->type = quote == '"' ? kyWToken::TYPE_STRING : kyWToken::TYPE_LITERAL;
  script_p++;
  for (;;) {
    kyWChar c = *script_p;
    if (c == '\\') {
      kyWChar e;
      if (!ReadEscapeCharacter(&e)) {
        return false;
      }
      token->Append(e);
      continue;
    }
    if (c == 0) {
      Error("missing trailing quote");
      return false;
    }
    if (c == '\n') {
      Error("newline inside string");
      return false;
    }
    // The other kind of quote is ordinary text, so "it's" needs no escape.
    if (c == quote) {
      script_p++;
      break;
    }
    token->Append(c);
    script_p++;
  }
  // The subtype is a string's length after escapes, or a literal's first character: 'A' gives 65.
  token->subtype = token->type == kyWToken::TYPE_STRING ? token->Length() : (*token)[0];
  return true;
}

bool kyWLexer::ReadName(kyWToken* token) {
  token->type = kyWToken::TYPE_NAME;
  // ReadToken has already tested the first character, so it is taken as it is; digits are allowed
  // from the second on.
  do {
    token->Append(*script_p++);
  } while (IsAlpha(*script_p) || IsDigit(*script_p) || *script_p == '_');
  token->subtype = token->Length();
  return true;
}

// The prefix picks the form, which subtype records: 0x4 hexadecimal, 0x10 binary, 0x8 octal, 0x2
// decimal, with 0x1 for integers and 0x80 for floating point. The values stay 0 until
// ComputeNumberValue runs.
bool kyWLexer::ReadNumber(kyWToken* token) {
  token->type = kyWToken::TYPE_NUMBER;
  token->subtype = 0;
  token->intvalue = 0;
  token->floatvalue = 0.0;
  kyWChar c = script_p[0];
  kyWChar c2 = script_p[1];
  if (c == '0' && (c2 == 'x' || c2 == 'X')) {
    token->Append(*script_p++);
    token->Append(*script_p++);
    while (IsHexDigit(*script_p)) {
      token->Append(*script_p++);
    }
    token->subtype = 0x4 | 0x1;
  } else if (c == '0' && (c2 == 'b' || c2 == 'B')) {
    token->Append(*script_p++);
    token->Append(*script_p++);
    while (*script_p == '0' || *script_p == '1') {
      token->Append(*script_p++);
    }
    token->subtype = 0x10 | 0x1;
  } else if (c == '0' && c2 != '.') {
    // A lone "0" is read here, as octal; "0.5" is kept out by the test for a dot.
    token->Append(*script_p++);
    while (*script_p >= '0' && *script_p <= '7') {
      token->Append(*script_p++);
    }
    token->subtype = 0x8 | 0x1;
  } else {
    int dots = 0;
    while (IsDigit(*script_p) || *script_p == '.') {
      if (*script_p == '.') {
        dots++;
      }
      token->Append(*script_p++);
    }
    // One dot or an 'e' makes the number floating point: "1.5" and "1e5" are, "15" is not.
    if (dots == 1 || *script_p == 'e') {
      token->subtype = 0x80 | 0x2;
      if (*script_p == 'e') {
        token->Append(*script_p++);
        if (*script_p == '-' || *script_p == '+') {
          token->Append(*script_p++);
        }
        while (IsDigit(*script_p)) {
          token->Append(*script_p++);
        }
      } else if (*script_p == '#') {
        // Handles forms such as "1.#INF", which some C libraries print for values that are not
        // finite. They are reported through Error, yet the token is still returned, with the bit
        // that ComputeNumberValue turns into the value.
        token->Append(*script_p++);
        static const struct {
          const kyWChar* name;
          int bit;
        } specials[] = {{KY_WTEXT("INF"), 0x800},
                        {KY_WTEXT("IND"), 0x1000},
                        {KY_WTEXT("NAN"), 0x2000},
                        {KY_WTEXT("QNAN"), 0x2000},
                        {KY_WTEXT("SNAN"), 0x2000}};
        for (const auto& s : specials) {
          size_t n = std::char_traits<kyWChar>::length(s.name);
          if (kyWStr::CompareN(script_p, s.name, static_cast<int>(n)) == 0) {
            token->Append(s.name);
            script_p += n;
            token->subtype |= s.bit;
            break;
          }
        }
        // Takes digits that pad the name, as in "1.#INF00".
        while (IsDigit(*script_p)) {
          token->Append(*script_p++);
        }
        kyStr text = WideText(token->c_str());
        Error("parsed %s", text.c_str());
      }
      // A suffix is stepped over and recorded as a bit, not appended, which keeps it out of
      // ComputeNumberValue's loops.
      if (Above32(*script_p) && (*script_p == 'f' || *script_p == 'F')) {
        token->subtype |= 0x100;
        script_p++;
      } else if (Above32(*script_p) && (*script_p == 'l' || *script_p == 'L')) {
        token->subtype |= 0x400;
        script_p++;
      } else {
        token->subtype |= 0x200;
      }
    } else if (dots > 1) {
      // The token is still delivered, but with subtype 0, for which ComputeNumberValue leaves both
      // values 0.
      Error("more than one dot in number");
      return true;
    } else {
      token->subtype = 0x2 | 0x1;
    }
  }
  if (token->subtype & 0x1) {
    // Up to two suffix letters, in either order and case: "10ul" ends with 0x1 | 0x2 | 0x20 | 0x40
    // = 0x63.
    for (int i = 0; i < 2 && Above32(*script_p); i++) {
      if (*script_p == 'l' || *script_p == 'L') {
        token->subtype |= 0x20;
      } else if (*script_p == 'u' || *script_p == 'U') {
        token->subtype |= 0x40;
      } else {
        break;
      }
      script_p++;
    }
  }
  return true;
}

bool kyWLexer::ReadPunctuation(kyWToken* token) {
  kyWChar c = *script_p;
  // Keeps the index inside the 256-entry table; the cast makes a negative wide character large, so
  // it is refused too.
  if (static_cast<uint32_t>(c) <= 254) {
    for (int n = punctuationtable[static_cast<uint32_t>(c)]; n >= 0; n = nextpunctuation[n]) {
      const kyWChar* p = punctuations[n].p;
      int i = 0;
      // The terminating zero of the text differs from any character of p, so the comparison cannot
      // run past the end.
      while (p[i] && script_p[i] == p[i]) {
        i++;
      }
      if (!p[i]) {
        *token = p;
        script_p += i;
        token->type = kyWToken::TYPE_PUNCTUATION;
        token->subtype = punctuations[n].n;
        return true;
      }
    }
  }
  kyStr text = CharText(c);
  // script_p has not moved, so another read would meet the same character.
  Error("unknown punctuation %s", text.c_str());
  return false;
}

// Compares the text alone, not the token's type. The token is consumed even when it does not
// match.
bool kyWLexer::ExpectTokenString(const kyWChar* text) {
  kyWToken token;
  if (!ReadToken(&token)) {
    kyStr t = WideText(text);
    Error("couldn't find expected '%s'", t.c_str());
    return false;
  }
  if (kyWStr::Compare(token.c_str(), text) != 0) {
    kyStr t = WideText(text);
    kyStr found = WideText(token.c_str());
    Error("expected '%s' but found '%s'", t.c_str(), found.c_str());
    return false;
  }
  return true;
}

bool kyWLexer::ExpectAnyToken(kyWToken* token) {
  if (!ReadToken(token)) {
    Error("couldn't read expected token");
    return false;
  }
  return true;
}

// Reads until a token lies on a later line, then puts it back by returning to the position before
// its white space. False means that reading ended or failed first.
bool kyWLexer::SkipRestOfLine() {
  kyWToken token;
  while (ReadToken(&token)) {
    if (token.linesCrossed) {
      script_p = lastScript_p;
      line = lastline;
      return true;
    }
  }
  return false;
}

bool kyWLexer::SkipBracedSection(bool parseFirstBrace) {
  int depth = parseFirstBrace ? 0 : 1;
  kyWToken token;
  // Tested at the end because depth is still 0 when the opening brace has yet to be read.
  do {
    if (!ReadToken(&token)) {
      return false;
    }
    if (token.type == kyWToken::TYPE_PUNCTUATION) {
      // 47 and 48 are the numbers of "{" and "}" in the default set; a custom set must use the
      // same ones for this count to work. Braces in quoted text or comments are not punctuation
      // tokens and do not count.
      if (token.subtype == 47) {
        depth++;
      } else if (token.subtype == 48) {
        depth--;
      }
    }
  } while (depth);
  return true;
}

// Walks characters instead of tokens, so braces in quoted text and comments count as well, and
// script_p ends right behind the matching brace. Pass false when the opening brace has already
// been read.
bool kyWLexer::SkipBracedSectionExact(bool parseFirstBrace) {
  if (parseFirstBrace && !ExpectTokenString(KY_WTEXT("{"))) {
    return false;
  }
  int depth = 1;
  while (depth) {
    if (!*script_p) {
      return false;
    }
    if (*script_p == '{') {
      depth++;
    } else if (*script_p == '}') {
      depth--;
    }
    script_p++;
  }
  return true;
}
