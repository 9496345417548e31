// kyLangDict: the texts shown in the player's language under "#str_" identifiers, read from UTF-8
// ".lang" files, looked up by identifier and extended with new identifiers for tools.
#pragma once

#include "corelib/containers/HashIndex.h"
#include "corelib/containers/List.h"
#include "corelib/text/Str.h"
#include "corelib/text/WStr.h"

class kyLangEntry {
public:
  kyStr key;
  kyWStr text;
};

class kyLangDict {
public:
  kyLangDict();
  ~kyLangDict();

  void Clear();
  // Adds one file's pairs (after Clear when clear is set); false when the file cannot be opened.
  bool Load(const char* fileName, bool clear = true);
  // Never null: an empty identifier gives "", an unknown one a warning and "###Bad String ...###"
  // in a rotating wide buffer.
  const kyWChar* GetString(const char* id) const;
  const kyLangEntry* FindKeyValue(const char* id) const;
  // The identifier of text, appending an entry when no entry has that text.
  const char* AddString(const kyWChar* text);
  void AddKeyVal(const char* key, const kyWChar* text);
  static bool ExcludeString(const kyWChar* text);
  int GetNextId() const;
  int GetNumKeyVals() const { return entries.Num(); }
  const kyLangEntry* GetKeyVal(int i) const { return &entries[i]; }
  void SetBaseNumber(int n) { baseNumber = n; }
  int GetBaseNumber() const { return baseNumber; }

  // The bucket number of an identifier: the characters after "#str_" as decimal digits.
  static int IdNumber(const char* id);

private:
  kyList<kyLangEntry> entries;
  kyHashIndex index;
  int32_t baseNumber;
};
