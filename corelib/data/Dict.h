// kyDict: an ordered list of key/value pairs with case-insensitive keys found through a hash index.
// Every key and value text lives once in one of two process-wide pools of reference-counted strings,
// so copying a dictionary copies pointers. All dictionary work happens on one thread at a time.
#pragma once

#include "corelib/containers/HashIndex.h"
#include "corelib/containers/List.h"
#include "corelib/text/Str.h"

class kyStrPool;
class kyFile;
class kyLexer;
class kyParser;
class kyRandom;
class kyVec2;
class kyVec3;
class kyVec4;
class kyMat3;
class kyAngles;
class kyCmdArgs;

// One distinct text of a pool and the number of pairs that use it.
class kyPoolStr {
public:
  const char* c_str() const { return text.c_str(); }
  int Length() const { return text.Length(); }
  const kyStr& GetText() const { return text; }
  const kyStrPool* GetPool() const { return owner; }
  int GetUserCount() const { return userCount; }
  // Bytes of heap text (0 while the text is inside the string object).
  int Allocated() const { return text.Allocated(); }

private:
  friend class kyStrPool;
  kyStr text;
  kyStrPool* owner = nullptr;
  int32_t userCount = 0;
};

class kyStrPool {
public:
  // exactCase false: texts compare and hash without regard to ASCII case.
  explicit kyStrPool(bool exactCase = true);
  ~kyStrPool() { Clear(); }

  void SetCaseSensitive(bool exact) { exactCase = exact; }
  bool IsCaseSensitive() const { return exactCase; }

  int Num() const { return strings.Num(); }
  const kyPoolStr* operator[](int index) const { return strings[index]; }

  // The pooled string for text, with one more user.
  const kyPoolStr* AllocString(const char* text);
  // The same for a text of known length and its hash under this pool's case rule.
  const kyPoolStr* AllocString(const char* text, int length, int hash);
  // One more user of str when it belongs here; otherwise its text is interned here.
  const kyPoolStr* CopyString(const kyPoolStr* str);
  // One user less; the string leaves the pool with its last user.
  void FreeString(const kyPoolStr* str);
  // Deletes every string whatever its users; pairs that still point at them must not be used.
  void Clear();

  // Bytes of the pool and its strings, for the memory report.
  size_t Size() const;

  // The dictionary's string hash: sum of (119 + i) * byte, bytes signed, capitals folded when asked.
  static int Hash(const char* text, bool caseSensitive);

private:
  bool exactCase;
  kyList<kyPoolStr*> strings;
  kyHashIndex stringIndex;
};

class kyKeyValue {
public:
  const kyStr& GetKey() const { return key->GetText(); }
  const kyStr& GetValue() const { return value->GetText(); }
  const kyPoolStr* GetKeyString() const { return key; }
  const kyPoolStr* GetValueString() const { return value; }
  bool operator==(const kyKeyValue& kv) const { return key == kv.key && value == kv.value; }

private:
  friend class kyDict;
  const kyPoolStr* key;
  const kyPoolStr* value;
};

class kyDict {
public:
  kyDict();
  kyDict(const kyDict& other);
  ~kyDict();
  kyDict& operator=(const kyDict& other);

  // ---- the two shared pools
  // Creates each pool whose pointer is still null.
  static void Init();
  // Deletes both pools and every string in them (adopted pools are only let go, their owner frees
  // them); no dictionary may be used afterwards.
  static void Shutdown();
  // Adopts another module's pools; ignored once either pool is set, so it must come before Init.
  static void SetStringPools(kyStrPool* keys, kyStrPool* values);
  static void GetStringPools(kyStrPool*& keys, kyStrPool*& values);

  // ---- pairs
  int GetNumKeyVals() const { return pairs.Num(); }
  const kyKeyValue* GetKeyVal(int index) const {
    return (index >= 0 && index < pairs.Num()) ? &pairs[index] : nullptr;
  }
  // A null or empty key warns "kyDict::FindKey: empty key" and finds nothing.
  const kyKeyValue* FindKey(const char* key) const;
  // -1 when absent; no warning.
  int FindKeyIndex(const char* key) const;
  // The next pair after lastMatch whose key starts with prefix (case-insensitive); null at the end.
  const kyKeyValue* MatchPrefix(const char* prefix, const kyKeyValue* lastMatch = nullptr) const;
  // The value of one matching pair drawn with random; "" when none matches.
  const char* RandomPrefixValue(const char* prefix, kyRandom& random) const;

  // ---- typed getters: true when the key exists; the default text is parsed otherwise
  const char* GetString(const char* key, const char* defaultText = "") const;
  bool GetString(const char* key, const char* defaultText, const char** out) const;
  bool GetString(const char* key, const char* defaultText, kyStr& out) const;
  bool GetFloat(const char* key, const char* defaultText, float& out) const;
  bool GetInt(const char* key, const char* defaultText, int& out) const;
  bool GetBool(const char* key, const char* defaultText, bool& out) const;
  bool GetVec2(const char* key, const char* defaultText, kyVec2& out) const;
  bool GetVector(const char* key, const char* defaultText, kyVec3& out) const;
  // Fills the three angles as GetVector fills its vector.
  bool GetTriple(const char* key, const char* defaultText, kyAngles& out) const;
  bool GetVec4(const char* key, const char* defaultText, kyVec4& out) const;
  // The identity, then nine floats row by row.
  bool GetMatrix(const char* key, const char* defaultText, kyMat3& out) const;

  float GetFloat(const char* key, const char* defaultText = "0") const;
  int GetInt(const char* key, const char* defaultText = "0") const;
  bool GetBool(const char* key, const char* defaultText = "0") const;

  // ---- changing
  // True when the dictionary changed. Values compare exactly: a change of case is a change.
  bool Set(const char* key, const char* value);
  bool SetInt(const char* key, int value);
  bool SetFloat(const char* key, float value);
  bool SetBool(const char* key, bool value) { return Set(key, value ? "1" : "0"); }
  bool SetValueAt(int index, const char* value);
  int FindOrAddKey(const char* key);
  void Delete(const char* key);
  void Clear();
  // Every pair of other is set here; keys present here take other's value.
  void Copy(const kyDict& other);
  // Adds the pairs of other whose keys are absent here.
  void SetDefaults(const kyDict& other);
  // Takes other's pairs; other becomes empty. No user count changes.
  void TransferKeyValues(kyDict& other);

  // ---- text and files
  // True when no key was defined twice; errors stop reading (the reader records them).
  bool Parse(kyParser& parser);
  bool Parse(kyLexer& lexer);
  // Writes the braced text form through the indented text writer. A key or value holding a double
  // quote or a line break, or ending in a backslash, cannot be read back intact: that pair is left
  // out with a warning and the result is false.
  bool WriteToTextFile(kyFile* file, bool indentFirstLine) const;
  // Binary form: the pair count, then each key and value zero-terminated; texts of 1023 characters or
  // more are an error.
  void WriteToFileHandle(kyFile* file) const;
  void ReadFromFileHandle(kyFile* file);

  // The CRC-32 of key1 value1 key2 value2 ... in case-sensitive key order.
  unsigned int Checksum() const;
  void Print() const;
  // Bytes held by this dictionary, its pairs' share of the pools included.
  size_t Allocated() const;
  size_t Size() const { return sizeof(*this) + Allocated(); }

  // ---- console command bodies; the framework registers them as "showDictMemory" (flags 2, "shows
  // memory used by dictionaries"), "listDictKeys" (flags 3, "lists all keys used by dictionaries")
  // and "listDictValues" (flags 3, "lists all values used by dictionaries")
  static void ShowMemoryUsage_f(const kyCmdArgs& args);
  static void ListKeys_f(const kyCmdArgs& args);
  static void ListValues_f(const kyCmdArgs& args);

private:
  template <typename Reader>
  bool ParseWith(Reader& reader);
  bool SetValueOfPair(kyKeyValue& kv, const char* value);
  // hash is the key's case-folded hash.
  int AppendPair(const char* key, int keyLength, const char* value, int hash);
  // Appends other's key and value with references of their own.
  void AppendCopy(const kyKeyValue& other);
  const char* ValueOrDefault(const char* key, const char* defaultText, bool& found) const;

  kyList<kyKeyValue> pairs;
  kyHashIndex keyIndex;
};
