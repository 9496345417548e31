// What every declaration type's Parse builds first: it loads the declaration's text or stored
// binary token stream into the type's parser, and records the binary stream when asked.
#pragma once

#include <cstdint>

class kyDecl;
class kyDeclTypeInterface;
class kyFile_Memory;
class kyParser;

class zuDeclParseHelper {
public:
  // parser is the caller's, set to the declaration lexer flags (DECL_LEXER_FLAGS) and not loaded.
  zuDeclParseHelper(kyDecl* decl, const char* text, int textLength, kyParser& parser);
  // Stores the recorded stream and the parser's dependencies; runs on errors too.
  ~zuDeclParseHelper();
  zuDeclParseHelper(const zuDeclParseHelper&) = delete;
  zuDeclParseHelper& operator=(const zuDeclParseHelper&) = delete;

private:
  kyParser* parser;
  kyFile_Memory* binaryOut = nullptr;
  kyDecl* decl;
  kyDeclTypeInterface* type;
  uint8_t* binaryBuffer = nullptr;
  int32_t binarySize = 0;
};
