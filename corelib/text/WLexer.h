// kyWLexer: a small tokenizer over zero-terminated wide text with the narrow lexer's white-space,
// comment, punctuation and number rules, but no flags, files, unread tokens or precompiler.
// kyWToken is its token.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "corelib/text/Str.h"
#include "corelib/text/WStr.h"

// The token types and number bits are the narrow lexer's.
class kyWToken : public kyWStr {
  friend class kyWLexer;

public:
  static constexpr int TYPE_STRING = 1;
  static constexpr int TYPE_LITERAL = 2;
  static constexpr int TYPE_NUMBER = 3;
  static constexpr int TYPE_NAME = 4;
  static constexpr int TYPE_PUNCTUATION = 5;

  int type = 0;
  // strings, names: the length; literals: the first character; punctuation: its number; numbers: bits
  int subtype = 0;
  int line = 0;
  int linesCrossed = 0;
  int flags = 0;

  kyWToken() = default;
  kyWToken& operator=(const kyWChar* text) {
    kyWStr::operator=(text);
    return *this;
  }

  // Fills both number values and marks them computed.
  void ComputeNumberValue();
  unsigned int GetUnsignedIntValue() {
    if (type == TYPE_NUMBER && !(subtype & 0x10000)) ComputeNumberValue();
    return intvalue;
  }
  double GetDoubleValue() {
    if (type == TYPE_NUMBER && !(subtype & 0x10000)) ComputeNumberValue();
    return floatvalue;
  }
  void ClearWhiteSpace() {
    whiteSpaceStart_p = nullptr;
    whiteSpaceEnd_p = nullptr;
    linesCrossed = 0;
  }
  const kyWChar* WhiteSpaceStart() const { return whiteSpaceStart_p; }
  const kyWChar* WhiteSpaceEnd() const { return whiteSpaceEnd_p; }

private:
  uint32_t intvalue = 0;
  double floatvalue = 0.0;
  const kyWChar* whiteSpaceStart_p = nullptr;
  const kyWChar* whiteSpaceEnd_p = nullptr;
};

struct wpunctuation_t {
  const kyWChar* p;
  int n;
};

class kyWLexer {
public:
  kyWLexer();
  // The text must end with a zero character and outlive the lexer.
  kyWLexer(const kyWChar* text, int length, const char* name, int startLine = 1);
  ~kyWLexer();
  kyWLexer(const kyWLexer&) = delete;
  kyWLexer& operator=(const kyWLexer&) = delete;

  // Raises an error when a script is already loaded.
  bool LoadMemory(const kyWChar* text, int length, const char* name, int startLine = 1);
  void FreeSource();
  bool IsLoaded() const { return loaded; }
  // Null selects the default set.
  void SetPunctuations(const wpunctuation_t* table);

  bool ReadToken(kyWToken* token);
  bool ExpectAnyToken(kyWToken* token);
  bool ExpectTokenString(const kyWChar* text);
  // Reads up to the first token on a later line and leaves it to be read again.
  bool SkipRestOfLine();
  bool SkipBracedSection(bool parseFirstBrace = true);
  // Counts raw '{' and '}' characters, inside strings and comments too.
  bool SkipBracedSectionExact(bool parseFirstBrace = true);

  // Printed through the common warning as "file %s, line %d: %s"; they never interrupt the caller.
  void Error(const char* fmt, ...) KY_PRINTF_FMT(2, 3);
  void Warning(const char* fmt, ...) KY_PRINTF_FMT(2, 3);
  bool HadError() const { return hadError; }
  bool HadWarning() const { return hadWarning; }

  const char* GetFileName() const { return fileName.c_str(); }
  int GetLineNum() const { return line; }
  const kyWChar* GetScriptPosition() const { return script_p; }

private:
  // Formats into at most limit characters, sets the flag and prints "file %s, line %d: %s".
  void Report(bool& flag, int limit, const char* fmt, va_list args);
  bool ReadWhiteSpace();
  bool ReadString(kyWToken* token, kyWChar quote);
  bool ReadName(kyWToken* token);
  bool ReadNumber(kyWToken* token);
  bool ReadPunctuation(kyWToken* token);
  bool ReadEscapeCharacter(kyWChar* ch);

  bool loaded = false;
  kyStr fileName;
  int32_t ownsBuffer = 0;
  const kyWChar* buffer = nullptr;
  const kyWChar* script_p = nullptr;
  const kyWChar* end_p = nullptr;
  const kyWChar* lastScript_p = nullptr;
  const kyWChar* whiteSpaceStart_p = nullptr;
  const kyWChar* whiteSpaceEnd_p = nullptr;
  int line = 0;
  int lastline = 0;
  const wpunctuation_t* punctuations = nullptr;
  int* punctuationtable = nullptr;
  int* nextpunctuation = nullptr;
  bool hadError = false;
  bool hadWarning = false;
};
