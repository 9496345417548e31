// The precompiler's reading operations: expecting, checking, skipping, typed values, matrices
// and whole-text reads over preprocessed tokens.
#include "corelib/parse/Parser.h"

bool kyParser::ExpectAnyToken(kyToken* token) {
  if (!ReadToken(token)) {
    Error("couldn't read expected token");
    return false;
  }
  return true;
}

bool kyParser::ExpectTokenString(const char* string, kyToken* token) {
  kyToken own;
  kyToken* tok = token ? token : &own;
  if (!ReadToken(tok)) {
    Error("couldn't find expected '%s'", string);
    return false;
  }
  if (tok->Compare(string) != 0) {
    Error("expected '%s' but found '%s'", string, tok->c_str());
    return false;
  }
  return true;
}

bool kyParser::ExpectTokenType(int type, int subtype, kyToken* token) {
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
      if (subtype & NUMBER_DECIMAL) str = "decimal ";
      if (subtype & NUMBER_HEX) str = "hex ";
      if (subtype & NUMBER_OCTAL) str = "octal ";
      if (subtype & NUMBER_BINARY) str = "binary ";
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
      Error("expected '%s' but found '%s'", scriptstack ? scriptstack->GetPunctuationFromId(subtype) : PunctuationText(subtype),
            token->c_str());
      return false;
    }
  }
  return true;
}

bool kyParser::CheckTokenString(const char* string) {
  kyToken tok;
  if (!ReadToken(&tok)) {
    return false;
  }
  if (tok.Compare(string) == 0) {
    return true;
  }
  UnreadSourceToken(&tok);
  return false;
}

bool kyParser::CheckTokenType(int type, int subtype, kyToken* token) {
  kyToken tok;
  if (!ReadToken(&tok)) {
    return false;
  }
  if (tok.type == type && (tok.subtype & subtype) == subtype) {
    *token = tok;
    return true;
  }
  UnreadSourceToken(&tok);
  return false;
}

bool kyParser::NextTokenIs(const char* string) {
  kyToken tok;
  if (!ReadToken(&tok)) {
    return false;
  }
  UnreadSourceToken(&tok);
  return tok.Compare(string) == 0;
}

bool kyParser::PeekTokenType(int type, int subtype, kyToken* token) {
  kyToken tok;
  if (!ReadToken(&tok)) {
    return false;
  }
  UnreadSourceToken(&tok);
  if (tok.type == type && (tok.subtype & subtype) == subtype) {
    *token = tok;
    return true;
  }
  return false;
}

bool kyParser::ReadTokenOnLine(kyToken* token) {
  kyToken tok;
  if (!ReadToken(&tok)) {
    return false;
  }
  if (tok.linesCrossed == 0) {
    *token = tok;
    return true;
  }
  UnreadSourceToken(&tok);
  token->Clear();
  return false;
}

bool kyParser::SkipUntilString(const char* string, kyToken* token) {
  kyToken own;
  kyToken* tok = token ? token : &own;
  while (ReadToken(tok)) {
    if (tok->Compare(string) == 0) {
      return true;
    }
  }
  return false;
}

bool kyParser::SkipRestOfLine() {
  kyToken token;
  while (ReadToken(&token)) {
    if (token.linesCrossed) {
      UnreadSourceToken(&token);
      return true;
    }
  }
  return false;
}

bool kyParser::SkipBracedSection(bool parseFirstBrace) {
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

int kyParser::ParseInt() {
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

bool kyParser::ParseBool() {
  kyToken token;
  if (!ExpectTokenType(TOKEN_NUMBER, 0, &token)) {
    Error("couldn't read expected boolean");
    return false;
  }
  return token.GetIntValue() != 0;
}

float kyParser::ParseFloat(bool* errorFlag) {
  kyToken token;
  if (errorFlag) {
    *errorFlag = false;
  }
  if (!ReadToken(&token)) {
    if (errorFlag) {
      *errorFlag = true;
    }
    Error("couldn't read expected floating point number");
    return 0;
  }
  if (token.type == TOKEN_PUNCTUATION && token.Compare("-") == 0) {
    ExpectTokenType(TOKEN_NUMBER, 0, &token);
    if (token.type != TOKEN_NUMBER) {
      return 0;
    }
    return -token.GetFloatValue();
  }
  if (token.type != TOKEN_NUMBER) {
    if (errorFlag) {
      *errorFlag = true;
    }
    Error("expected float value, found '%s'", token.c_str());
    return 0;
  }
  return token.GetFloatValue();
}

bool kyParser::Parse1DMatrix(int x, float* m) {
  if (!ExpectTokenString("(")) {
    return false;
  }
  for (int i = 0; i < x; i++) {
    m[i] = ParseFloat();
  }
  return ExpectTokenString(")");
}

bool kyParser::Parse2DMatrix(int y, int x, float* m) {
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

bool kyParser::Parse3DMatrix(int z, int y, int x, float* m) {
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

const char* kyParser::ParseRestOfLine(kyStr& out) {
  out.Clear();
  kyToken token;
  while (ReadToken(&token)) {
    if (token.linesCrossed) {
      UnreadSourceToken(&token);
      break;
    }
    if (out.Length()) {
      out.Append(' ');
    }
    out.Append(token.c_str(), token.Length());
  }
  return out.c_str();
}

const char* kyParser::ParseBracedSection(kyStr& out, int tabs, bool parseFirstBrace, char intro, char outro) {
  char temp[2] = {intro, '\0'};
  out.Clear();
  if (parseFirstBrace) {
    if (!ExpectTokenString(temp)) {
      return out.c_str();
    }
    out = temp;
  }
  bool doTabs = tabs >= 0;
  int depth = 1;
  kyToken token;
  while (depth > 0) {
    if (!ReadToken(&token)) {
      Error("missing closing brace");
      break;
    }
    for (int i = 0; i < token.linesCrossed; i++) {
      out.Append("\r\n");
    }
    if (doTabs && token.linesCrossed) {
      int n = tabs;
      if (token[0] == outro && n > 0) {
        n--;
      }
      out.AppendRepeated(n, '\t');
    }
    if (token.type == TOKEN_STRING) {
      out.Append('\"');
      out.Append(token.c_str(), token.Length());
      out.Append('\"');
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
      out.Append(token.c_str(), token.Length());
    }
    out.Append(' ');
  }
  return out.c_str();
}

int kyParser::LastWhiteSpace(kyStr& whiteSpace) const {
  if (scriptstack) {
    return scriptstack->GetLastWhiteSpace(whiteSpace);
  }
  whiteSpace.Clear();
  return 0;
}

int kyParser::NextWhiteSpace(kyStr& whiteSpace, bool currentLineOnly) {
  if (scriptstack) {
    return scriptstack->GetNextWhiteSpace(whiteSpace, currentLineOnly);
  }
  whiteSpace.Clear();
  return 0;
}

int kyParser::PunctuationId(const char* p) const {
  const punctuation_t* table = punctuations ? punctuations : kyLexer::DefaultPunctuations();
  for (int i = 0; table[i].p; i++) {
    if (!kyStr::Compare(table[i].p, p)) {
      return table[i].n;
    }
  }
  return 0;
}

const char* kyParser::PunctuationText(int id) const {
  const punctuation_t* table = punctuations ? punctuations : kyLexer::DefaultPunctuations();
  for (int i = 0; table[i].p; i++) {
    if (table[i].n == id) {
      return table[i].p;
    }
  }
  return "unkown punctuation";
}
