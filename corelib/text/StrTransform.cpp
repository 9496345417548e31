// kyStr's whole-text transforms and tests: wildcard filters, comment stripping, replacing, quoting,
// newline and tab clean-up, brace re-indentation, and the numeric and e-mail address tests.
#include <cstring>

#include "corelib/Lib.h"
#include "corelib/text/Str.h"
#include "corelib/text/StrTempBuffers.h"

namespace {

// Tests text against simple grammars and rewrites whole strings. The tests walk the characters
// once and give up at the first one that breaks a rule. Replacing and brace re-indentation build a
// second string and assign it at the end, while StripLineTabs and comment stripping shorten the
// text in place. Quoting and unquoting return rotating buffers from separate sets, so calls to one
// do not use up the results of the other.
KY_PER_THREAD kyStrTempBuffers quoteBuffers;
KY_PER_THREAD kyStrTempBuffers unquoteBuffers;

char Fold(char c, bool caseSensitive) { return caseSensitive ? c : kyStr::ToUpper(c); }

// Inside a set, "]]" stands for a literal ']', so only a single one closes it.
bool IsClosingBracket(const char* f) { return f[0] == ']' && f[1] != ']'; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Tests

bool kyStr::IsNumeric(const char* text) {
  if (!text) {
    return false;
  }
  // One leading minus and one dot are allowed; a plus sign, an exponent or a blank makes the text
  // non-numeric. No digit is required, so an empty text passes.
  if (*text == '-') {
    text++;
  }
  bool dot = false;
  for (; *text; text++) {
    if (*text >= '0' && *text <= '9') {
      continue;
    }
    if (*text == '.' && !dot) {
      dot = true;
      continue;
    }
    return false;
  }
  return true;
}

bool kyStr::IsValidEmailAddress(const char* text) {
  if (!text || !*text) {
    return false;
  }
  static const char specials[] = "()<>,;:[]\\\"";
  const char* p = text;
  for (;;) {
    char c = *p;
    if (c == '\0') {
      return false;
    }
    // A quote may open only at the start or after a dot; anywhere else it falls through to the
    // list of specials and is refused.
    if (c == '"' && (p == text || p[-1] == '.')) {
      // A quoted part runs to the next double quote and must be followed by the at sign.
      for (p++; *p != '"'; p++) {
        if (*p == '\0') {
          return false;
        }
        // A backslash lets the next character be a space, a quote or another backslash. A space
        // without one is refused by the range test below.
        if (*p == '\\') {
          p++;
          if (*p == '\0' || (*p != ' ' && (*p < '!' || *p > '~'))) {
            return false;
          }
          continue;
        }
        if (*p < '!' || *p > '~') {
          return false;
        }
      }
      p++;
      if (*p != '@') {
        return false;
      }
      break;
    }
    if (c == '@') {
      break;
    }
    if (c < '!' || c > '~' || std::strchr(specials, c)) {
      return false;
    }
    p++;
  }
  // All ways out of the loop that get here leave p on the at sign. The part before it must not be
  // empty or end in a dot.
  if (p == text || p[-1] == '.') {
    return false;
  }
  const char* domain = p + 1;
  if (*domain == '\0' || *domain == '.') {
    return false;
  }
  bool hasDot = false;
  for (const char* d = domain; *d; d++) {
    char c = *d;
    if (c < '!' || c > '~' || c == '@' || std::strchr(specials, c)) {
      return false;
    }
    if (c == '.') {
      // Looking one character ahead refuses both an empty label, as in "a..b", and a dot at the
      // end. At least one dot is needed, so "user@host" fails.
      if (d[1] == '.' || d[1] == '\0') {
        return false;
      }
      hasDot = true;
    }
  }
  return hasDot;
}

// Walks filter and name together. '*' skips ahead to the next literal run, '?' takes one
// character, "[a-z]" takes one from a set and "[[" is a literal '['. The walk ends with the
// filter, so name characters left over do not matter: "ab" accepts "abc".
bool kyStr::MatchesFilter(const char* filter, const char* name, bool caseSensitive) {
  if (!filter || !name) {
    return false;
  }
  kyStr run;
  while (*filter) {
    if (*filter == '*') {
      filter++;
      if (!*filter) {
        return true;
      }
      if (*filter == '*' || *filter == '?') {
        continue;
      }
      run.Assign("");
      while (*filter && *filter != '*' && *filter != '?') {
        if (*filter == '[') {
          // A single '[' opens a set and so ends the literal run; of a doubled one the first is
          // skipped and the second is added to the run.
          if (filter[1] != '[') {
            break;
          }
          filter++;
        }
        run.Append(*filter++);
      }
      int p = FindText(name, run.c_str(), caseSensitive);
      if (p < 0) {
        return false;
      }
      // The first place where the run occurs is taken and not revisited if a later part of the
      // filter fails.
      name += p + run.Length();
    } else if (*filter == '?') {
      // Nothing left to skip: the name is too short.
      if (!*name) {
        return false;
      }
      filter++;
      name++;
    } else if (*filter == '[' && filter[1] == '[') {
      if (*name != '[') {
        return false;
      }
      filter += 2;
      name++;
    } else if (*filter == '[') {
      filter++;
      bool found = false;
      char n = Fold(*name, caseSensitive);
      while (*filter && !IsClosingBracket(filter)) {
        char first;
        if (filter[0] == ']' && filter[1] == ']') {
          first = ']';
          filter += 2;
        } else {
          first = *filter++;
        }
        // A '-' makes a range only when something other than the closing bracket follows, so in
        // "[a-]" it is an ordinary member of the set.
        if (filter[0] == '-' && filter[1] && !IsClosingBracket(filter + 1)) {
          char last;
          if (filter[1] == ']' && filter[2] == ']') {
            last = ']';
            filter += 3;
          } else {
            last = filter[1];
            filter += 2;
          }
          // The scan goes on after a hit, because filter has to end up behind the closing bracket.
          if (n >= Fold(first, caseSensitive) && n <= Fold(last, caseSensitive)) {
            found = true;
          }
        } else if (n == Fold(first, caseSensitive)) {
          found = true;
        }
      }
      if (*filter == ']') {
        filter++;
      }
      // Tested only after the set has been read: an exhausted name has no character to match,
      // whatever found says.
      if (!*name || !found) {
        return false;
      }
      name++;
    } else {
      if (Fold(*filter, caseSensitive) != Fold(*name, caseSensitive)) {
        return false;
      }
      filter++;
      name++;
    }
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Transforms

void kyStr::Replace(const char* oldText, const char* newText) {
  // An empty search text would match everywhere without moving i forward, so the loop would not
  // end.
  if (!oldText || !*oldText) {
    return;
  }
  if (!newText) {
    newText = "";
  }
  int oldLength = static_cast<int>(std::strlen(oldText));
  kyStr result;
  int i = 0;
  bool changed = false;
  while (i < length) {
    if (i <= length - oldLength && std::strncmp(data + i, oldText, static_cast<size_t>(oldLength)) == 0) {
      // Inserted text is not searched again, so replacing "a" with "aa" ends. Matches do not
      // overlap: "aaa" with "aa" replaced by "b" gives "ba".
      result.Append(newText);
      i += oldLength;
      changed = true;
    } else {
      result.Append(data[i++]);
    }
  }
  if (changed) {
    // This string is untouched until here, so both arguments may point into it.
    Assign(result.c_str());
  }
}

void kyStr::ReplaceFirst(const char* oldText, const char* newText) {
  if (!oldText || !*oldText) {
    return;
  }
  int p = FindText(oldText);
  if (p < 0) {
    return;
  }
  kyStr result(data, 0, p);
  result.Append(newText);
  result.Append(data + p + std::strlen(oldText));
  Assign(result.c_str());
}

void StripCommentsFromString(kyStr& text) {
  // Line comments first.
  for (;;) {
    int start = text.FindText("//");
    if (start < 0) {
      break;
    }
    int end = text.FindChar('\n', start + 2);
    if (end < 0) {
      break;
    }
    int before = text.Length();
    // The newline itself stays, so removing a line comment does not join two lines.
    text.Remove(start, end - start);
    if (text.Length() >= before) {
      kyLib::Warning("StripCommentsFromString: Couldn't strip comments");
      break;
    }
  }
  // Then block comments.
  bool first = true;
  for (;;) {
    int start = text.FindText("/*");
    int end = text.FindText("*/", true, start < 0 ? 1 : start + 2);
    if (start < 0 || end < 0) {
      // Only the first pass warns about an unpaired mark; after a block has been removed, a
      // leftover one ends the loop quietly.
      if (first && (start >= 0) != (end >= 0)) {
        kyLib::Warning("StripCommentsFromString: mismatched /* */ comment");
      }
      return;
    }
    first = false;
    int before = text.Length();
    text.Remove(start, end + 2 - start);
    if (text.Length() >= before) {
      kyLib::Warning("StripCommentsFromString: Couldn't strip comments");
      return;
    }
  }
}

void kyStr::StripLineTabs() {
  int out = 0;
  char previous = '\0';
  int i = 0;
  while (i < length) {
    if (data[i] != '\t') {
      previous = data[i];
      data[out++] = data[i++];
      continue;
    }
    int end = i;
    while (end < length && data[end] == '\t') {
      end++;
    }
    bool afterNewline = previous == '\n';
    bool beforeNewline = data[end] == '\r' || data[end] == '\n';
    // Only tabs next to a line end are dropped: "a\n\tb\tc\t\n" becomes "a\nb\tc\n". Tabs at the
    // very start of the text follow no newline and are kept.
    if (!afterNewline && !beforeNewline) {
      for (int k = i; k < end; k++) {
        data[out++] = '\t';
      }
    }
    previous = '\t';
    i = end;
  }
  length = out;
  data[length] = '\0';
}

void kyStr::ReindentBraces() {
  // Line ends to "\n" alone, then no tabs at the starts of lines.
  Replace("\r\n", "\n");
  // Must follow the replacement above: what is left now are carriage returns without a newline,
  // which are simply dropped.
  RemoveChar('\r');
  kyStr source;
  for (int i = 0; i < length; i++) {
    source.Append(data[i]);
    if (data[i] == '\n') {
      while (i + 1 < length && data[i + 1] == '\t') {
        i++;
      }
    }
  }
  kyStr out;
  int depth = 0;
  const char* s = source.c_str();
  const char* end = s + source.Length();
  while (s < end) {
    if (s[0] == '/' && s[1] == '/') {
      // Comments are copied without counting their braces. The newline that ends a line comment is
      // left for the code below, so the next line still gets its indent.
      while (s < end && *s != '\n') {
        out.Append(*s++);
      }
      if (s >= end) {
        break;
      }
    } else if (s[0] == '/' && s[1] == '*') {
      const char* close = std::strstr(s + 2, "*/");
      if (!close) {
        out.Append(s);
        break;
      }
      out.Append(s, static_cast<int>(close - s));
      s = close;
    }
    char c = *s++;
    if (c == '{') {
      depth++;
    } else if (c == '}') {
      depth--;
      // The newline before this brace has already written tabs for the inner depth, so one is
      // taken back. "{\na\n}" becomes "{\n\ta\n}", with the closing brace level with the opening
      // one.
      if (out.Length() > 0 && out[out.Length() - 1] == '\t') {
        out.CapLength(out.Length() - 1);
      }
    }
    out.Append(c);
    // depth can fall below zero when closing braces outnumber opening ones; no tabs are written
    // then.
    if (c == '\n' && depth > 0) {
      out.AppendRepeated(depth, '\t');
    }
  }
  Assign(out.c_str());
}

namespace {

// The character each two-character escape stands for, and back.
const char escapeLetters[] = "abtnvfr\"'?\\";
// The two arrays are paired by index, for example 't' and the tab both at 2, so a new escape has
// to go in the same place in both.
const char escapeValues[] = "\a\b\t\n\v\f\r\"'?\\";

}  // namespace

const char* kyStr::QuoteAndEscape(const char* text) {
  char* buffer = quoteBuffers.Next();
  // Room for the closing quote and the terminator always stays.
  const int limit = TEMP_BUFFER_SIZE - 2;
  int pos = 0;
  buffer[pos++] = '"';
  for (const char* p = text ? text : ""; *p; p++) {
    const char* e = std::strchr(escapeValues, *p);
    if (e) {
      // An escape is written whole or not at all, so cut text cannot end in a lone backslash that
      // would swallow the closing quote.
      if (pos + 2 > limit) {
        break;
      }
      buffer[pos++] = '\\';
      buffer[pos++] = escapeLetters[e - escapeValues];
    } else {
      if (pos + 1 > limit) {
        break;
      }
      buffer[pos++] = *p;
    }
  }
  buffer[pos++] = '"';
  buffer[pos] = '\0';
  return buffer;
}

const char* kyStr::UnquoteAndUnescape(const char* text) {
  char* buffer = unquoteBuffers.Next();
  if (!text) {
    return buffer;
  }
  int l = static_cast<int>(std::strlen(text));
  if (l < 2) {
    return buffer;
  }
  // The first and last characters are dropped without checking that they are quotes; the caller
  // must pass quoted text.
  const char* p = text + 1;
  const char* end = text + l - 1;
  const int limit = TEMP_BUFFER_SIZE - 2;
  int pos = 0;
  while (p < end && pos < limit) {
    // A backslash directly before the last character has nothing left to escape and is copied as
    // it is.
    if (*p == '\\' && p + 1 < end) {
      const char* e = std::strchr(escapeLetters, p[1]);
      // An unknown escape keeps the character after the backslash.
      buffer[pos++] = e ? escapeValues[e - escapeLetters] : p[1];
      p += 2;
    } else {
      buffer[pos++] = *p++;
    }
  }
  buffer[pos] = '\0';
  return buffer;
}

// The count is the number of bytes NewlinesToCRLF adds, so its output needs the text length plus
// this count plus one. "a\nb" has one, which makes 5 bytes.
int kyStr::CountBareNewlines(const char* text) {
  int count = 0;
  for (int i = 0; text && text[i]; i++) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) {
      count++;
    }
  }
  return count;
}

bool kyStr::NewlinesToCRLF(const char* text, char* out, int outSize) {
  if (!out || outSize < 1) {
    return false;
  }
  int pos = 0;
  for (int i = 0; text && text[i]; i++) {
    bool bare = text[i] == '\n' && (i == 0 || text[i - 1] != '\r');
    int need = bare ? 2 : 1;
    // A newline pair is checked as a unit, so it is not split at the end of the buffer, and one
    // byte is kept for the terminator. out must not overlap text, since writing runs ahead of
    // reading.
    if (pos + need > outSize - 1) {
      // Every cut is reported, not only a cut newline pair.
      out[pos] = '\0';
      return false;
    }
    if (bare) {
      out[pos++] = '\r';
    }
    out[pos++] = text[i];
  }
  // A null text arrives here at once and gives an empty result that counts as success.
  out[pos] = '\0';
  return true;
}
