// The text form of a tool's preferences file: one "preferences" declaration a dictionary, which the
// declaration manager reads as it reads any declaration file:
//   preferences <name>
//   {
//   	"key"	"value"
//   }
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "corelib/data/Dict.h"

namespace zuPreferences {

typedef std::vector<std::pair<std::string, kyDict>> dictionaries_t;

// Reads the whole text; false with "line %d: ..." in error, and out left empty, when any part of it
// is damaged. Bytes of the values are kept as they are.
bool ParsePreferenceText(const char* text, int length, dictionaries_t& out, std::string& error);

// A name a declaration can carry bare: letters, digits, '_', '-', '.' and '/'.
bool IsPreferenceName(const char* name);

// The file text; pairs whose key or value hold a double quote or a line break, or end in a
// backslash, cannot be carried and are named in dropped ("name/key") instead.
std::string WritePreferenceText(const dictionaries_t& dictionaries, std::vector<std::string>* dropped);

}  // namespace zuPreferences
