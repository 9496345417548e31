// Token-level reading helpers written once for every token source (the lexer and the precompiler):
// each needs only the source's ReadToken, UnreadToken, Error and Warning.
#pragma once

#include "corelib/parse/Token.h"
#include "corelib/text/Str.h"

namespace kyTokenReading {

// How a failed ParseFloat reports itself where the two sources have always differed.
struct FloatPolicy {
  bool warnWhenFlagged;  // with an error flag: a warning in place of an error
  float failedNegative;  // returned when "-" is not followed by a number
};

// The default gives unknown types printable text too, as the result goes straight into a %s.
inline const char* TypeName(int type) {
  switch (type) {
    case TOKEN_STRING: return "string";
    case TOKEN_LITERAL: return "literal";
    case TOKEN_NUMBER: return "number";
    case TOKEN_NAME: return "name";
    case TOKEN_PUNCTUATION: return "punctuation";
    default: return "unknown type";
  }
}

// The words for a number subtype. With replaceBase each base word replaces what was written before
// it rather than adding to it, so only the last named base is kept.
inline kyStr NumberSubtypeNames(int subtype, bool replaceBase) {
  // The bases come first in the table, so a replacing base cannot wipe out a modifier such as
  // "unsigned". Decimal, hex and integer bits together give "hex integer" with replaceBase and
  // "decimal hex integer" without.
  static const struct {
    int bit;
    const char* word;
    bool base;
  } words[] = {{NUMBER_DECIMAL, "decimal ", true}, {NUMBER_HEX, "hex ", true},
               {NUMBER_OCTAL, "octal ", true},     {NUMBER_BINARY, "binary ", true},
               {NUMBER_UNSIGNED, "unsigned ", false}, {NUMBER_LONG, "long ", false},
               {NUMBER_FLOAT, "float ", false},   {NUMBER_INTEGER, "integer ", false}};
  kyStr str;
  for (const auto& w : words) {
    if (subtype & w.bit) {
      if (w.base && replaceBase) {
        str = w.word;
      } else {
        str.Append(w.word);
      }
    }
  }
  // Each word carries its own separator, which leaves one space too many at the end.
  str.StripTrailingChar(' ');
  return str;
}

// Any token satisfies this, so it fails just when ReadToken does.
template <class Source>
bool ExpectAnyToken(Source& src, kyToken* token) {
  if (!src.ReadToken(token)) {
    src.Error("couldn't read expected token");
    return false;
  }
  return true;
}

// token may be null; the token read is then dropped.
template <class Source>
bool ExpectTokenString(Source& src, const char* string, kyToken* token) {
  kyToken own;
  kyToken* tok = token ? token : &own;
  if (!src.ReadToken(tok)) {
    src.Error("couldn't find expected '%s'", string);
    return false;
  }
  // Only the text is compared, not the type. A token that does not match is not put back, so the
  // source has moved past it when the error is reported.
  if (tok->Compare(string) != 0) {
    src.Error("expected '%s' but found '%s'", string, tok->c_str());
    return false;
  }
  return true;
}

// punctuationText(id) names a punctuation of the source's table.
template <class Source, class PunctuationText>
bool ExpectTokenType(Source& src, int type, int subtype, kyToken* token, bool replaceBase,
                     PunctuationText punctuationText) {
  if (!src.ReadToken(token)) {
    src.Error("couldn't read expected token");
    return false;
  }
  // On a mismatch the token read stays in *token; ParseInt and ParseFloat look at its type after a
  // failed call.
  if (token->type != type) {
    src.Error("expected a %s but found '%s'", TypeName(type), token->c_str());
    return false;
  }
  if (token->type == TOKEN_NUMBER) {
    // Every requested bit must be present and extra bits are allowed, so a subtype of 0 accepts
    // any number.
    if ((token->subtype & subtype) != subtype) {
      kyStr str = NumberSubtypeNames(subtype, replaceBase);
      src.Error("expected %s but found '%s'", str.c_str(), token->c_str());
      return false;
    }
  } else if (token->type == TOKEN_PUNCTUATION) {
    if (subtype < 0) {
      src.Error("BUG: wrong punctuation subtype");
      return false;
    }
    // A punctuation subtype is an identifier rather than a set of bits, so it has to be equal.
    if (token->subtype != subtype) {
      src.Error("expected '%s' but found '%s'", punctuationText(subtype), token->c_str());
      return false;
    }
  }
  return true;
}

// Consumes the token on a match and puts it back otherwise, which lets a caller try several
// alternatives in turn.
template <class Source>
bool CheckTokenString(Source& src, const char* string) {
  kyToken tok;
  if (!src.ReadToken(&tok)) {
    return false;
  }
  if (tok.Compare(string) == 0) {
    return true;
  }
  src.UnreadToken(&tok);
  return false;
}

// peek leaves the token in the source whether it matches or not.
template <class Source>
bool MatchTokenType(Source& src, int type, int subtype, kyToken* token, bool peek) {
  // Read into a local so that the caller's token changes only on a match.
  kyToken tok;
  if (!src.ReadToken(&tok)) {
    return false;
  }
  bool match = tok.type == type && (tok.subtype & subtype) == subtype;
  if (peek || !match) {
    src.UnreadToken(&tok);
  }
  if (match) {
    *token = tok;
  }
  return match;
}

// Looks ahead without consuming; a failed read counts as no match.
template <class Source>
bool NextTokenIs(Source& src, const char* string) {
  kyToken tok;
  if (!src.ReadToken(&tok)) {
    return false;
  }
  src.UnreadToken(&tok);
  return tok.Compare(string) == 0;
}

// The two false results differ: when nothing could be read *token is untouched, while a token on a
// later line is put back and *token is emptied.
template <class Source>
bool ReadTokenOnLine(Source& src, kyToken* token) {
  kyToken tok;
  if (!src.ReadToken(&tok)) {
    return false;
  }
  if (tok.linesCrossed == 0) {
    *token = std::move(tok);
    return true;
  }
  src.UnreadToken(&tok);
  token->Clear();
  return false;
}

// The matching token is consumed, so reading continues after it. Without a match, everything up to
// the failed read has been consumed, and a token passed in is overwritten along the way.
template <class Source>
bool SkipUntilString(Source& src, const char* string, kyToken* token) {
  kyToken own;
  kyToken* tok = token ? token : &own;
  while (src.ReadToken(tok)) {
    if (tok->Compare(string) == 0) {
      return true;
    }
  }
  return false;
}

template <class Source>
bool SkipRestOfLine(Source& src) {
  kyToken token;
  while (src.ReadToken(&token)) {
    // linesCrossed counts the line breaks before a token, so a nonzero value marks the first one
    // on a later line. It goes back to the source, and the next read starts there.
    if (token.linesCrossed) {
      src.UnreadToken(&token);
      return true;
    }
  }
  return false;
}

template <class Source>
bool SkipBracedSection(Source& src, bool parseFirstBrace) {
  kyToken token;
  // With parseFirstBrace the opening brace is still to come and raises the depth from 0, which is
  // why the loop tests at the bottom. For "{ a { b } }" the depth goes 1, 2, 1, 0 and reading
  // stops after the last brace.
  int depth = parseFirstBrace ? 0 : 1;
  do {
    if (!src.ReadToken(&token)) {
      return false;
    }
    // Braces count only as punctuation, so one inside a quoted string does not disturb the depth.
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

template <class Source>
int ParseInt(Source& src) {
  kyToken token;
  if (!src.ReadToken(&token)) {
    src.Error("couldn't read expected integer");
    return 0;
  }
  // A minus sign arrives as its own punctuation token, so the number after it is read separately
  // and negated here.
  if (token.type == TOKEN_PUNCTUATION && token.Compare("-") == 0) {
    src.ExpectTokenType(TOKEN_NUMBER, NUMBER_INTEGER, &token);
    // ExpectTokenType has already reported the problem, so no second message is added.
    if (token.type != TOKEN_NUMBER) {
      return 0;
    }
    // Negating in unsigned arithmetic avoids signed overflow: for "-2147483648" the subtraction
    // gives 2147483648, which converts to the lowest int.
    return static_cast<int>(0u - token.GetUnsignedIntValue());
  }
  if (token.type != TOKEN_NUMBER) {
    src.Error("expected integer value, found '%s'", token.c_str());
    return 0;
  }
  return token.GetIntValue();
}

// Takes a number, not a word: zero is false and other integers are true. The test uses the
// truncated integer value, so 0.5 counts as false.
template <class Source>
bool ParseBool(Source& src) {
  kyToken token;
  if (!src.ExpectTokenType(TOKEN_NUMBER, 0, &token)) {
    src.Error("couldn't read expected boolean");
    return false;
  }
  return token.GetIntValue() != 0;
}

template <class Source>
float ParseFloat(Source& src, bool* errorFlag, const FloatPolicy& policy) {
  kyToken token;
  // Cleared up front so that a flag left over from an earlier call cannot be mistaken for a
  // failure of this one.
  if (errorFlag) {
    *errorFlag = false;
  }
  // Shared exit for failures: it raises the flag if there is one, picks warning or error by the
  // policy, and supplies the zero that is returned.
  auto fail = [&](const char* fmt, const char* text) {
    if (errorFlag) {
      *errorFlag = true;
    }
    if (errorFlag && policy.warnWhenFlagged) {
      src.Warning(fmt, text);
    } else {
      src.Error(fmt, text);
    }
    return 0.0f;
  };
  if (!src.ReadToken(&token)) {
    return fail("%s", "couldn't read expected floating point number");
  }
  if (token.type == TOKEN_PUNCTUATION && token.Compare("-") == 0) {
    src.ExpectTokenType(TOKEN_NUMBER, 0, &token);
    if (token.type != TOKEN_NUMBER) {
      return policy.failedNegative;
    }
    return -token.GetFloatValue();
  }
  if (token.type != TOKEN_NUMBER) {
    return fail("expected float value, found '%s'", token.c_str());
  }
  return token.GetFloatValue();
}

// Reads x values between parentheses into m, which must have room for them. With commas, a
// separator is expected after each value but the last, so x = 3 reads "( 1 , 2 , 3 )".
template <class Source>
bool Parse1DMatrix(Source& src, int x, float* m, bool commas) {
  if (!src.ExpectTokenString("(")) {
    return false;
  }
  for (int i = 0; i < x; i++) {
    m[i] = src.ParseFloat();
    if (commas && i < x - 1 && !src.ExpectTokenString(",")) {
      return false;
    }
  }
  return src.ExpectTokenString(")");
}

template <class Source>
bool Parse2DMatrix(Source& src, int y, int x, float* m) {
  if (!src.ExpectTokenString("(")) {
    return false;
  }
  for (int i = 0; i < y; i++) {
    // Rows are stored one after another: with y = 2 and x = 3 they start at m and m + 3. The call
    // goes through the source's own Parse1DMatrix, so its choice about commas applies to each row.
    if (!src.Parse1DMatrix(x, m + i * x)) {
      return false;
    }
  }
  return src.ExpectTokenString(")");
}

template <class Source>
bool Parse3DMatrix(Source& src, int z, int y, int x, float* m) {
  if (!src.ExpectTokenString("(")) {
    return false;
  }
  for (int i = 0; i < z; i++) {
    // Each plane takes x * y floats: with y = 3 and x = 4 the second starts at m + 12. After a
    // failure, planes already read stay in m.
    if (!src.Parse2DMatrix(y, x, m + i * x * y)) {
      return false;
    }
  }
  return src.ExpectTokenString(")");
}

}  // namespace kyTokenReading
