// The lexer's reading helpers: expecting, checking, skipping, typed numbers, matrices and text runs.
#include "corelib/parse/Lexer.h"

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
    if (count + 1 >= buffer.Num()) {
      buffer.SetNum(buffer.Num() + 512);
    }
    buffer[count++] = c;
    buffer[count] = '\0';
  }
  const char* c_str() {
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

bool kyLexer::ExpectAnyToken(kyToken* token) {
  if (!ReadToken(token)) {
    Error("couldn't read expected token");
    return false;
  }
  return true;
}

bool kyLexer::ExpectTokenString(const char* string) {
  kyToken token;
  if (!ReadToken(&token)) {
    Error("couldn't find expected '%s'", string);
    return false;
  }
  if (token.Compare(string) != 0) {
    Error("expected '%s' but found '%s'", string, token.c_str());
    return false;
  }
  return true;
}

bool kyLexer::ExpectTokenType(int type, int subtype, kyToken* token) {
  if (!ReadToken(token)) {
    Error("couldn't read expected token");
    return false;
  }
  if (token->type != type) {
    const char* str;
    switch (type) {
      case TOKEN_STRING: str = "string"; break;
      case TOKEN_LITERAL: str = "literal"; break;
      case TOKEN_NUMBER: str = "number"; break;
      case TOKEN_NAME: str = "name"; break;
      case TOKEN_PUNCTUATION: str = "punctuation"; break;
      default: str = "unknown type"; break;
    }
    Error("expected a %s but found '%s'", str, token->c_str());
    return false;
  }
  if (token->type == TOKEN_NUMBER) {
    if ((token->subtype & subtype) != subtype) {
      kyStr str;
      if (subtype & NUMBER_DECIMAL) str.Append("decimal ");
      if (subtype & NUMBER_HEX) str.Append("hex ");
      if (subtype & NUMBER_OCTAL) str.Append("octal ");
      if (subtype & NUMBER_BINARY) str.Append("binary ");
      if (subtype & NUMBER_UNSIGNED) str.Append("unsigned ");
      if (subtype & NUMBER_LONG) str.Append("long ");
      if (subtype & NUMBER_FLOAT) str.Append("float ");
      if (subtype & NUMBER_INTEGER) str.Append("integer ");
      str.StripTrailingChar(' ');
      Error("expected %s but found '%s'", str.c_str(), token->c_str());
      return false;
    }
  } else if (token->type == TOKEN_PUNCTUATION) {
    if (subtype < 0) {
      Error("BUG: wrong punctuation subtype");
      return false;
    }
    if (token->subtype != subtype) {
      Error("expected '%s' but found '%s'", GetPunctuationFromId(subtype), token->c_str());
      return false;
    }
  }
  return true;
}

bool kyLexer::CheckTokenString(const char* string) {
  kyToken tok;
  if (!ReadToken(&tok)) {
    return false;
  }
  if (tok.Compare(string) == 0) {
    return true;
  }
  UnreadToken(&tok);
  return false;
}

bool kyLexer::CheckTokenType(int type, int subtype, kyToken* token) {
  kyToken tok;
  if (!ReadToken(&tok)) {
    return false;
  }
  if (tok.type == type && (tok.subtype & subtype) == subtype) {
    *token = tok;
    return true;
  }
  UnreadToken(&tok);
  return false;
}

bool kyLexer::NextTokenIs(const char* string) {
  kyToken tok;
  if (!ReadToken(&tok)) {
    return false;
  }
  UnreadToken(&tok);
  return tok.Compare(string) == 0;
}

bool kyLexer::PeekTokenType(int type, int subtype, kyToken* token) {
  kyToken tok;
  if (!ReadToken(&tok)) {
    return false;
  }
  UnreadToken(&tok);
  if (tok.type == type && (tok.subtype & subtype) == subtype) {
    *token = tok;
    return true;
  }
  return false;
}

bool kyLexer::ReadTokenOnLine(kyToken* token) {
  kyToken tok;
  if (!ReadToken(&tok)) {
    return false;
  }
  if (tok.linesCrossed == 0) {
    *token = tok;
    return true;
  }
  UnreadToken(&tok);
  token->Clear();
  return false;
}

bool kyLexer::SkipUntilString(const char* string, kyToken* token) {
  kyToken own;
  kyToken* tok = token ? token : &own;
  while (ReadToken(tok)) {
    if (tok->Compare(string) == 0) {
      return true;
    }
  }
  return false;
}

bool kyLexer::SkipRestOfLine() {
  kyToken token;
  while (ReadToken(&token)) {
    if (token.linesCrossed) {
      UnreadToken(&token);
      return true;
    }
  }
  return false;
}

bool kyLexer::SkipBracedSection(bool parseFirstBrace) {
  kyToken token;
  int depth = parseFirstBrace ? 0 : 1;
  do {
    if (!ReadToken(&token)) {
      return false;
    }
    if (token.type == TOKEN_PUNCTUATION) {
      if (token.Compare("{") == 0) {
        depth++;
      } else if (token.Compare("}") == 0) {
        depth--;
      }
    }
  } while (depth);
  return true;
}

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

int kyLexer::ParseInt() {
  kyToken token;
  if (!ReadToken(&token)) {
    Error("couldn't read expected integer");
    return 0;
  }
  if (token.type == TOKEN_PUNCTUATION && token.Compare("-") == 0) {
    ExpectTokenType(TOKEN_NUMBER, NUMBER_INTEGER, &token);
    if (token.type != TOKEN_NUMBER) {
      return 0;
    }
    return static_cast<int>(0u - token.GetUnsignedIntValue());
  }
  if (token.type != TOKEN_NUMBER) {
    Error("expected integer value, found '%s'", token.c_str());
    return 0;
  }
  return token.GetIntValue();
}

bool kyLexer::ParseBool() {
  kyToken token;
  if (!ExpectTokenType(TOKEN_NUMBER, 0, &token)) {
    Error("couldn't read expected boolean");
    return false;
  }
  return token.GetIntValue() != 0;
}

float kyLexer::ParseFloat(bool* errorFlag) {
  kyToken token;
  if (errorFlag) {
    *errorFlag = false;
  }
  if (!ReadToken(&token)) {
    if (errorFlag) {
      Warning("couldn't read expected floating point number");
      *errorFlag = true;
    } else {
      Error("couldn't read expected floating point number");
    }
    return 0;
  }
  if (token.type == TOKEN_PUNCTUATION && token.Compare("-") == 0) {
    ExpectTokenType(TOKEN_NUMBER, 0, &token);
    if (token.type != TOKEN_NUMBER) {
      return -0.0f;
    }
    return -token.GetFloatValue();
  }
  if (token.type != TOKEN_NUMBER) {
    if (errorFlag) {
      Warning("expected float value, found '%s'", token.c_str());
      *errorFlag = true;
    } else {
      Error("expected float value, found '%s'", token.c_str());
    }
    return 0;
  }
  return token.GetFloatValue();
}

bool kyLexer::Parse1DMatrix(int x, float* m, bool commas) {
  if (!ExpectTokenString("(")) {
    return false;
  }
  for (int i = 0; i < x; i++) {
    m[i] = ParseFloat();
    if (commas && i < x - 1 && !ExpectTokenString(",")) {
      return false;
    }
  }
  return ExpectTokenString(")");
}

bool kyLexer::Parse2DMatrix(int y, int x, float* m) {
  if (!ExpectTokenString("(")) {
    return false;
  }
  for (int i = 0; i < y; i++) {
    if (!Parse1DMatrix(x, m + i * x)) {
      return false;
    }
  }
  return ExpectTokenString(")");
}

bool kyLexer::Parse3DMatrix(int z, int y, int x, float* m) {
  if (!ExpectTokenString("(")) {
    return false;
  }
  for (int i = 0; i < z; i++) {
    if (!Parse2DMatrix(y, x, m + i * x * y)) {
      return false;
    }
  }
  return ExpectTokenString(")");
}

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
