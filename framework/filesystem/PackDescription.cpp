// The description files of packs: a lexer over the whole text whose errors are warnings, so a
// malformed description drops the description and never the pack loading around it.
#include "framework/filesystem/PackDescription.h"

#include <cstdint>

#include "corelib/data/Dict.h"
#include "corelib/parse/Lexer.h"
#include "corelib/parse/Token.h"

namespace {

// The declaration lexer's flags, with errors turned into warnings.
constexpr int DESCRIPTION_LEXER_FLAGS = DECL_LEXER_FLAGS | LEXER_SOFT_ERRORS;

// Gives -1 for the terminating NUL too, so the digit loops in ParseChecksum stop at the end of the
// text.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

// Hexadecimal digits with or without "0x"; what follows the digits is ignored. Values past 32 bits
// saturate.
bool ParseChecksum(const char* text, uint32_t& value) {
  while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r') {
    text++;
  }
  // The prefix is skipped only when a digit follows it. A bare "0x" therefore still parses, as the
  // single digit 0.
  if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X') && HexDigit(text[2]) >= 0) {
    text += 2;
  }
  if (HexDigit(*text) < 0) {
    return false;
  }
  uint64_t v = 0;
  for (; HexDigit(*text) >= 0; text++) {
    v = v * 16 + static_cast<uint64_t>(HexDigit(*text));
    // Pinning v just above 32 bits keeps the 64-bit product from wrapping, however many digits
    // follow: "100000000" and anything longer without leading zeros end as 0xFFFFFFFF.
    if (v > 0xFFFFFFFFull) {
      v = 0xFFFFFFFFull + 1;
    }
  }
  value = v > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(v);
  return true;
}

// Leaves the lexer just past the closing brace, where ParseMetaData picks up the first metadata
// type.
bool ParseDependencies(kyLexer& src, pakDescription_t& description) {
  if (!src.SkipUntilString("addonDef")) {
    if (!src.HadError()) {
      src.Warning("ParseAddonDef: no addonDef");
    }
    return false;
  }
  kyToken token;
  if (!src.ReadToken(&token)) {
    src.Warning("Expected {");
    return false;
  }
  for (;;) {
    if (!src.ReadToken(&token)) {
      return false;  // the text ended inside the block
    }
    if (token.CompareNoCase("}") == 0) {
      return true;
    }
    if (token.type != TOKEN_STRING) {
      src.Warning("Expected quoted string, but found '%s'", token.c_str());
      return false;
    }
    uint32_t checksum;
    if (!ParseChecksum(token.c_str(), checksum)) {
      src.Warning("Could not parse checksum '%s'", token.c_str());
      return false;
    }
    // Stored signed, so 0xFFFFFFFF becomes -1; cast back to uint32_t before comparing with a
    // pack's checksum.
    description.depends.Append(static_cast<int>(checksum));
  }
}

// Reads repeated groups of type, name and dictionary block until the tokens run out. A text with
// no groups succeeds and adds nothing.
bool ParseMetaData(kyLexer& src, pakDescription_t& description) {
  kyToken type, name;
  while (src.ReadToken(&type)) {
    if (!src.ReadToken(&name) || name.Length() == 0 || name == "{") {
      src.Warning("Expected metaData name");
      return false;
    }
    kyDict* dict = new kyDict;
    dict->Set("metadata_name", name.c_str());
    bool parsed = dict->Parse(src) && !src.HadError();
    if (!parsed) {
      // The description does not own the dictionary until AddMetaData, so a failed block has to be
      // freed here.
      delete dict;
      src.Warning("Failed to parse metaData info");
      return false;
    }
    description.AddMetaData(type.c_str(), dict);
  }
  return !src.HadError();  // a malformed token ends the reading as well
}

}  // namespace

pakDescription_t::~pakDescription_t() {
  for (auto& type : metaData) {
    for (kyDict* dict : type.second) {
      delete dict;
    }
  }
}

// The result points into metaData: adding a new type may reallocate that vector and leave the
// pointer dangling.
const std::vector<kyDict*>* pakDescription_t::MetaData(const char* type) const {
  if (!type) {
    return nullptr;
  }
  auto it = typeIndex.find(type);
  return it == typeIndex.end() ? nullptr : &metaData[it->second].second;
}

void pakDescription_t::AddMetaData(const char* type, kyDict* dict) {
  auto it = typeIndex.find(type);
  if (it == typeIndex.end()) {
    // The size is taken before the append, so it is the new element's position: with two types
    // present, the third gets 2. Positions, unlike pointers, survive the vector's growth.
    it = typeIndex.emplace(type, metaData.size()).first;
    metaData.emplace_back(type, std::vector<kyDict*>());
  }
  metaData[it->second].second.push_back(dict);
}

pakDescription_t* ParsePackDescription(const char* text, int length, bool metadataOnly) {
  kyLexer src(text, length, "<addon.conf>", DESCRIPTION_LEXER_FLAGS);
  pakDescription_t* description = new pakDescription_t;
  // Both parsers share one lexer, so the dependencies must be consumed first.
  if ((!metadataOnly && !ParseDependencies(src, *description)) || !ParseMetaData(src, *description)) {
    delete description;
    return nullptr;
  }
  return description;
}

int ParseBinaryConf(const char* text, int length, const char* name) {
  kyLexer src(text, length, name, LEXER_SOFT_ERRORS);
  int mask = 0;
  kyToken token;
  while (src.ReadToken(&token)) {
    if (!token.IsNumeric()) {
      continue;
    }
    int os = token.type == TOKEN_NUMBER ? token.GetIntValue() : 0;
    // The range check also keeps the shift valid. Tokens 0, 2 and 9 give 1 | 4 = 5, and repeats
    // change nothing.
    if (os >= 0 && os < 6) {
      mask |= 1 << os;
    }
  }
  // A lexer error discards even the bits gathered before it.
  return src.HadError() ? 0 : mask;
}
