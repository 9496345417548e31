// The precompiler's reading operations: expecting, checking, skipping, typed values, matrices
// and whole-text reads over preprocessed tokens.
#include "corelib/parse/Parser.h"
#include "corelib/parse/TokenReading.h"

namespace ktr = kyTokenReading;

// Reads the parser's token stream at three levels: single tokens, typed values and matrices, and
// whole stretches of text rebuilt into a kyStr. Most methods hand the parser to the shared
// templates in kyTokenReading, which call back into its ReadToken, Error and the other public
// readers. A token that turns out not to be wanted is pushed back, so the next read sees it again.
// The whitespace queries and the error wording ask the current script when scriptstack is set, and
// otherwise use a fallback here.
bool kyParser::ExpectAnyToken(kyToken* token) { return ktr::ExpectAnyToken(*this, token); }

bool kyParser::ExpectTokenString(const char* string, kyToken* token) {
  return ktr::ExpectTokenString(*this, string, token);
}

// a number subtype naming several bases names only the last of them
bool kyParser::ExpectTokenType(int type, int subtype, kyToken* token) {
  // The lambda runs when a punctuation mismatch has to be worded, turning the wanted id into text
  // through the open script's table, or through this parser's own when no script is open.
  return ktr::ExpectTokenType(*this, type, subtype, token, true, [this](int id) {
    return scriptstack ? scriptstack->GetPunctuationFromId(id) : PunctuationText(id);
  });
}

bool kyParser::CheckTokenString(const char* string) { return ktr::CheckTokenString(*this, string); }

// A match is consumed and copied to token. Otherwise the token goes back to the source and the
// caller's token is left as it was.
bool kyParser::CheckTokenType(int type, int subtype, kyToken* token) {
  return ktr::MatchTokenType(*this, type, subtype, token, false);
}

bool kyParser::NextTokenIs(const char* string) { return ktr::NextTokenIs(*this, string); }

// Same test as CheckTokenType, but the token goes back to the source even on a match, so a later
// read returns it again.
bool kyParser::PeekTokenType(int type, int subtype, kyToken* token) {
  return ktr::MatchTokenType(*this, type, subtype, token, true);
}

bool kyParser::ReadTokenOnLine(kyToken* token) {
  // Read into the parser's own token, whose text block serves one word after another, and copied
  // out only when the token is on the line.
  if (!ReadToken(&lineToken)) {
    return false;
  }
  if (lineToken.linesCrossed == 0) {
    *token = lineToken;
    return true;
  }
  // The token belongs to a later line, so it is returned to the source for whoever reads next.
  UnreadSourceToken(&lineToken);
  // Emptied, keeping a block it has for the next word read into it.
  token->CapLength(0);
  return false;
}

bool kyParser::SkipUntilString(const char* string, kyToken* token) { return ktr::SkipUntilString(*this, string, token); }

bool kyParser::SkipRestOfLine() { return ktr::SkipRestOfLine(*this); }

bool kyParser::SkipBracedSection(bool parseFirstBrace) { return ktr::SkipBracedSection(*this, parseFirstBrace); }

int kyParser::ParseInt() { return ktr::ParseInt(*this); }

bool kyParser::ParseBool() { return ktr::ParseBool(*this); }

// a flagged failure is still an error; a lone "-" gives zero
float kyParser::ParseFloat(bool* errorFlag) { return ktr::ParseFloat(*this, errorFlag, {false, 0.0f}); }

// The false turns comma separators off, so the values are written as "( 1 2 3 )".
bool kyParser::Parse1DMatrix(int x, float* m) { return ktr::Parse1DMatrix(*this, x, m, false); }

bool kyParser::Parse2DMatrix(int y, int x, float* m) { return ktr::Parse2DMatrix(*this, y, x, m); }

bool kyParser::Parse3DMatrix(int z, int y, int x, float* m) { return ktr::Parse3DMatrix(*this, z, y, x, m); }

// Joins the remaining tokens of the line with single spaces, so the original spacing is lost. If
// the next token is already on another line, out stays empty. The returned pointer is out's own
// text and lasts as long as out is left unchanged.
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

// Rebuilds a section as text, with a space after each token read in the loop. With tabs 1 and
// parseFirstBrace set, "{ a", a line break and "}" give "{a ", then "\r\n", then "} ": the closing
// brace is indented one tab less than tabs, here zero. A negative tabs turns indenting off.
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
  // The opening brace is already behind us, read either just above or by the caller, so counting
  // starts inside it.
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
    // Strings get their quotes back and skip the brace counting, so a brace inside quotes cannot
    // end the section.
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

// Entries are searched in order up to the one with a null p, so the first match wins; 0 means the
// text is not in the table.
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
