// The text form of a tool's preferences file: one "preferences" declaration a dictionary, which the
// declaration manager reads as it reads any declaration file:
//   preferences <name>
//   {
//   	"key"	"value"
//   }
#pragma once

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "corelib/data/Dict.h"

namespace zuPreferences {

// A deque: a dictionary stays where it is while others are added, so a caller's reference to one
// holds across FindHandle.
typedef std::deque<std::pair<std::string, kyDict>> dictionaries_t;

// Reads the whole text; false with "line %d: ..." in error, and out left empty, when any part of it
// is damaged. Bytes of the values are kept as they are.
bool ParsePreferenceText(const char* text, int length, dictionaries_t& out, std::string& error);

// A name a declaration can carry bare: letters, digits, '_', '-', '.' and '/'.
bool IsPreferenceName(const char* name);

// The file text; pairs whose key or value hold a double quote or a line break, or end in a
// backslash, cannot be carried and are named in dropped ("name/key") instead.
std::string WritePreferenceText(const dictionaries_t& dictionaries, std::vector<std::string>* dropped);

// One pair of an object's "propertyTable" block: the value's text (a parenthesised list joined with
// single spaces) and whether it was quoted.
struct propertyPair_t {
  std::string key;
  std::string value;
  bool quoted;
};

// Reads "<class name> propertyTable { "key" value ... }"; false when the text has another form.
bool ParsePropertyBlock(const char* text, int length, std::string& className, std::vector<propertyPair_t>& out);

}  // namespace zuPreferences
