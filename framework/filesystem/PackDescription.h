// What a pack says about itself in "addon.conf" (the packs an addon depends on, then metadata
// blocks) or "pakmeta.conf" (metadata blocks only), and the parser of both.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "corelib/containers/List.h"

class kyDict;

struct pakDescription_t {
  pakDescription_t() = default;
  ~pakDescription_t();
  pakDescription_t(const pakDescription_t&) = delete;
  pakDescription_t& operator=(const pakDescription_t&) = delete;

  // The blocks of a metadata type (case-sensitive) in file order, or null.
  const std::vector<kyDict*>* MetaData(const char* type) const;
  // Takes the dictionary.
  void AddMetaData(const char* type, kyDict* dict);

  kyList<int> depends;  // checksums of the packs an addon depends on, in file order

private:
  std::vector<std::pair<std::string, std::vector<kyDict*>>> metaData;  // types in first-seen order
  std::unordered_map<std::string, size_t> typeIndex;
};

// Parses a description text of length characters (terminated after them): "addon.conf" unless
// metadataOnly. Null with a warning naming "<addon.conf>" and the line when the text is malformed;
// nothing partial survives, and no malformed text raises an error.
pakDescription_t* ParsePackDescription(const char* text, int length, bool metadataOnly);

// The operating-system numbers 0 to 5 that a game-code pack's "binary.conf" names, as bits: every
// numeric token names one (a quoted string of digits counts as 0); others are ignored. 0 with a
// warning for a malformed text.
int ParseBinaryConf(const char* text, int length, const char* name);
