// The lexer's reading helpers: expecting, checking, skipping, typed numbers, matrices and text runs.
#include "corelib/parse/Lexer.h"
#include "corelib/parse/TokenReading.h"

#include <cstring>

namespace {

// Collects braced-section text in steps of 512 bytes and hands it over once at the end.
class SectionText {
public:
  void Append(const char* text, int len) {
    for (int i = 0; i < len; i++) {
      Append(text[i]);
    }
  }
  void Append(const char* text) { Append(text, static_cast<int>(std::strlen(text))); }
  void Append(char c) {
    // One slot stays free for the terminator: at count 511 of 512 the buffer grows to 1024 first,
    // so buffer[count] below stays inside it.
    if (count + 1 >= buffer.Num()) {
      buffer.SetNum(buffer.Num() + 512);
    }
    buffer[count++] = c;
    buffer[count] = '\0';
  }
  const char* c_str() {
    // Before the first Append the list has no element to point at, so an empty literal stands in.
    if (buffer.Num() == 0) {
      return "";
    }
    return &buffer[0];
  }

private:
  kyList<char> buffer;
  int count = 0;
};

}  // namespace

namespace ktr = kyTokenReading;

bool kyLexer::ExpectAnyToken(kyToken* token) { return ktr::ExpectAnyToken(*this, token); }

bool kyLexer::ExpectTokenString(const char* string) { return ktr::ExpectTokenString(*this, string, nullptr); }

bool kyLexer::ExpectTokenType(int type, int subtype, kyToken* token) {
  return ktr::ExpectTokenType(*this, type, subtype, token, false, [this](int id) { return GetPunctuationFromId(id); });
}

bool kyLexer::CheckTokenString(const char* string) { return ktr::CheckTokenString(*this, string); }

bool kyLexer::CheckTokenType(int type, int subtype, kyToken* token) {
  return ktr::MatchTokenType(*this, type, subtype, token, false);
}

bool kyLexer::NextTokenIs(const char* string) { return ktr::NextTokenIs(*this, string); }

bool kyLexer::PeekTokenType(int type, int subtype, kyToken* token) {
  return ktr::MatchTokenType(*this, type, subtype, token, true);
}

bool kyLexer::ReadTokenOnLine(kyToken* token) { return ktr::ReadTokenOnLine(*this, token); }

bool kyLexer::SkipUntilString(const char* string, kyToken* token) { return ktr::SkipUntilString(*this, string, token); }

bool kyLexer::SkipRestOfLine() { return ktr::SkipRestOfLine(*this); }

bool kyLexer::SkipBracedSection(bool parseFirstBrace) { return ktr::SkipBracedSection(*this, parseFirstBrace); }

// Finds the closing brace by counting raw characters, not tokens, so braces in quotes or comments
// count too; the unnamed first argument has no effect. In "a { b } c }" the depth goes 1, 2, 1, 0
// and script_p ends just after the last brace.
bool kyLexer::SkipBracedSectionExact(int, bool parseFirstBrace) {
  if (parseFirstBrace && !ExpectTokenString("{")) {
    return false;
  }
  if (binary.IsActive() || !script_p) {
    return false;
  }
  int depth = 1;
  while (depth) {
    char c = *script_p;
    // Tested before the pointer moves, so script_p never passes the terminator; an unclosed
    // section leaves it there.
    if (!c) {
      return false;
    }
    script_p++;
    if (c == '{') {
      depth++;
    } else if (c == '}') {
      depth--;
    } else if (c == '\n') {
      line++;
    }
  }
  return true;
}

int kyLexer::ParseInt() { return ktr::ParseInt(*this); }

bool kyLexer::ParseBool() { return ktr::ParseBool(*this); }

// a flagged failure is only a warning; a lone "-" gives negative zero
float kyLexer::ParseFloat(bool* errorFlag) { return ktr::ParseFloat(*this, errorFlag, {true, -0.0f}); }

bool kyLexer::Parse1DMatrix(int x, float* m, bool commas) { return ktr::Parse1DMatrix(*this, x, m, commas); }

bool kyLexer::Parse2DMatrix(int y, int x, float* m) { return ktr::Parse2DMatrix(*this, y, x, m); }

bool kyLexer::Parse3DMatrix(int z, int y, int x, float* m) { return ktr::Parse3DMatrix(*this, z, y, x, m); }

// Gives the rest of the current line without its newline, which stays unread. For "  abc  " out
// becomes "abc" and script_p stops just after the c; a blank line gives an empty string. In both
// scans bytes above 127 are negative as signed char and so count as whitespace.
const char* kyLexer::ReadRestOfLine(kyStr& out) {
  out.Clear();
  if (binary.IsActive() || !script_p) {
    return out.c_str();
  }
  // leading whitespace on this line is skipped, trailing whitespace is left to the next read
  while (*script_p && *script_p != '\n' && static_cast<signed char>(*script_p) <= ' ') {
    script_p++;
  }
  const char* start = script_p;
  const char* lastNonWhite = script_p;
  while (*script_p && *script_p != '\n') {
    if (static_cast<signed char>(*script_p) > ' ') {
      lastNonWhite = script_p + 1;
    }
    script_p++;
  }
  out.Append(start, static_cast<int>(lastNonWhite - start));
  script_p = lastNonWhite;
  return out.c_str();
}

// Unlike ReadRestOfLine, this consumes the newline and keeps it in out. A blank line therefore
// gives "\n", and an empty result means that no text is left or none can be read.
const char* kyLexer::ReadLine(kyStr& out) {
  out.Clear();
  if (binary.IsActive() || !script_p) {
    return out.c_str();
  }
  const char* start = script_p;
  while (*script_p) {
    if (*script_p == '\n') {
      script_p++;
      line++;
      break;
    }
    script_p++;
  }
  out.Append(start, static_cast<int>(script_p - start));
  return out.c_str();
}

// Copies the section character by character. With tabs of 0 or more, the leading blanks of a line
// are replaced by tabs for its depth; a negative value keeps the text as it is. The text is
// gathered apart from out, which stays empty on failure.
bool kyLexer::ParseBracedSectionExact(kyStr& out, int tabs, bool parseFirstBrace) {
  out.Clear();
  SectionText text;
  if (parseFirstBrace) {
    if (!ExpectTokenString("{")) {
      return false;
    }
    text.Append('{');
  }
  if (binary.IsActive() || !script_p) {
    return false;
  }
  int depth = 1;
  int indent = tabs;
  bool doTabs = false;
  do {
    char c = *script_p;
    if (!c) {
      out.Clear();
      return false;
    }
    script_p++;
    switch (c) {
      case '\t':
      case ' ':
        if (doTabs) {
          // Inside the switch this goes on to the loop test, which holds because a blank does not
          // change depth.
          continue;
        }
        break;
      case '\n':
        // later reports print the line counter, so it follows the copied text in every mode
        line++;
        if (tabs >= 0) {
          doTabs = true;
        }
        break;
      case '{':
        depth++;
        indent++;
        break;
      case '}':
        depth--;
        indent--;
        break;
    }
    if (doTabs && c != '\n') {
      // Both braces line up with the outer level: '}' has already lowered indent, while '{' has
      // already raised it and needs one taken off. With tabs at 1, text directly in the section
      // gets one tab, text one block deeper gets two, and the closing brace of the section none.
      int n = c == '{' ? indent - 1 : indent;
      for (int i = 0; i < n; i++) {
        text.Append('\t');
      }
      doTabs = false;
    }
    text.Append(c);
  } while (depth);
  out = text.c_str();
  return true;
}

// Rebuilds the section from tokens: line breaks come from linesCrossed, and other spacing is made
// anew. If the source ends first, out holds what was gathered up to there.
const char* kyLexer::ParseBracedSection(kyStr& out, int tabs, bool parseFirstBrace, char intro, char outro) {
  char temp[2] = {intro, '\0'};
  out.Clear();
  SectionText text;
  if (parseFirstBrace) {
    if (!ExpectTokenString(temp)) {
      return out.c_str();
    }
    text.Append(intro);
  }
  bool doTabs = tabs >= 0;
  int depth = 1;
  kyToken token;
  do {
    if (!ReadToken(&token)) {
      Error("missing closing brace");
      out = text.c_str();
      return out.c_str();
    }
    for (int i = 0; i < token.linesCrossed; i++) {
      text.Append("\r\n");
    }
    if (doTabs && token.linesCrossed) {
      int n = tabs;
      if (token[0] == '}' && n > 0) {
        n--;
      }
      for (int i = 0; i < n; i++) {
        text.Append('\t');
      }
    }
    // Strings get their quotes back and bypass the brace tests, so a quoted "}" does not end the
    // section.
    if (token.type == TOKEN_STRING) {
      if (text.c_str()[0] != '\0') {
        text.Append(' ');
      }
      text.Append('\"');
      text.Append(token.c_str(), token.Length());
      text.Append('\"');
    } else {
      if (token[0] == intro) {
        depth++;
        if (doTabs) {
          tabs++;
        }
      } else if (token[0] == outro) {
        depth--;
        if (doTabs) {
          tabs--;
        }
      }
      if (text.c_str()[0] != '\0') {
        text.Append(' ');
      }
      text.Append(token.c_str(), token.Length());
    }
  } while (depth);
  out = text.c_str();
  return out.c_str();
}
