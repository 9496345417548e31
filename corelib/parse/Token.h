// The lexer's token: its text with type, subtype, position and lazily computed number values.
#pragma once

#include <cstdint>

#include "corelib/text/Str.h"

// token types
#define TOKEN_STRING 1
#define TOKEN_LITERAL 2
#define TOKEN_NUMBER 3
#define TOKEN_NAME 4
#define TOKEN_PUNCTUATION 5

// number subtype bits
#define NUMBER_INTEGER 0x00001
#define NUMBER_DECIMAL 0x00002
#define NUMBER_HEX 0x00004
#define NUMBER_OCTAL 0x00008
#define NUMBER_BINARY 0x00010
#define NUMBER_LONG 0x00020
#define NUMBER_UNSIGNED 0x00040
#define NUMBER_FLOAT 0x00080
#define NUMBER_SINGLE 0x00100
#define NUMBER_DOUBLE 0x00200
#define NUMBER_EXTENDED 0x00400
#define NUMBER_INFINITE 0x00800
#define NUMBER_INDEFINITE 0x01000
#define NUMBER_NAN 0x02000
#define NUMBER_IP_ADDRESS 0x04000
#define NUMBER_IP_PORT 0x08000
#define NUMBER_VALUES_VALID 0x10000

// The precompiler's mark on a name inside a define body that names the define itself.
#define TOKEN_FLAG_RECURSIVE 0x1

class kyLexer;
class kyLexerBinary;
class kyTokenCache;
class kyParser;

class kyToken : public kyStr {
  friend class kyLexer;
  friend class kyLexerBinary;
  friend class kyTokenCache;
  friend class kyParser;

public:
  int type = 0;
  // names, strings: the length; literals: the first character; numbers: NUMBER_* bits;
  // punctuation: its identifier
  int subtype = 0;
  int line = 0;
  int linesCrossed = 0;
  int flags = 0;

  kyToken() = default;
  kyToken(const kyToken& other) = default;
  kyToken& operator=(const kyToken& other) = default;
  // A token about to be dropped hands over its heap text instead of having it copied.
  kyToken(kyToken&& other) noexcept = default;
  kyToken& operator=(kyToken&& other) noexcept = default;
  kyToken& operator=(const char* text) {
    kyStr::operator=(text);
    return *this;
  }

  // Number values, computed from the text on first use.
  double GetDoubleValue();
  float GetFloatValue();
  unsigned int GetUnsignedIntValue();
  int GetIntValue() { return static_cast<int>(GetUnsignedIntValue()); }

  // True when whitespace or comments came before the token.
  bool WhiteSpaceBeforeToken() const { return whiteSpaceEnd_p > whiteSpaceStart_p; }
  void ClearTokenWhiteSpace();
  void ComputeNumberValue();

  unsigned short GetCacheIndex() const { return cacheIndex; }

  // Raw memory for one token from the token pool, and its release (null is ignored). The caller
  // constructs into it with placement new and runs the destructor before Free.
  static void* Alloc();
  static void Free(void* memory);

private:
  unsigned int intvalue = 0;
  double floatvalue = 0.0;
  const char* whiteSpaceStart_p = nullptr;
  const char* whiteSpaceEnd_p = nullptr;
  kyToken* next = nullptr;
  unsigned short cacheIndex = 0;
  // how many define expansions produced this token; bounds defines that expand into each other
  int expansionDepth = 0;
};
