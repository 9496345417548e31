// The dictionary's braced text syntax, read from a lexer or the precompiler.
#include "corelib/data/Dict.h"
#include "corelib/parse/Lexer.h"
#include "corelib/parse/Parser.h"
#include "corelib/parse/Token.h"

// Reads a braced list of quoted keys and their values through either reader, setting each pair as
// soon as it is read. Pairs read before an error therefore stay, and past the opening brace the
// result reflects duplicates alone.
template <typename Reader>
bool kyDict::ParseWith(Reader& reader) {
  if (!reader.ExpectTokenString("{")) {
    return false;
  }
  bool noDuplicates = true;
  kyToken key, value;
  if (!reader.ReadToken(&key)) {
    reader.Error("Unexpected end of file");
    return noDuplicates;
  }
  for (;;) {
    // The type is checked too, so a quoted "}" is taken as a key.
    if (key.type == TOKEN_PUNCTUATION && key == "}") {
      break;
    }
    if (key.type != TOKEN_STRING) {
      reader.Error("Expected quoted string, but found '%s'", key.c_str());
      break;
    }
    if (!reader.ReadToken(&value)) {
      reader.Error("Unexpected end of file");
      break;
    }
    // Nothing is cleared first, so keys set before the parse count as well.
    if (FindKey(key.c_str())) {
      reader.Warning("'%s' already defined", key.c_str());
      noDuplicates = false;
    }
    Set(key.c_str(), value.c_str());
    if (!reader.ReadToken(&key)) {
      reader.Error("Unexpected end of file");
      break;
    }
  }
  return noDuplicates;
}

bool kyDict::Parse(kyParser& parser) { return ParseWith(parser); }

bool kyDict::Parse(kyLexer& lexer) { return ParseWith(lexer); }
