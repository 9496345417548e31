// The dictionary, its two shared string pools, the binary and text file forms and the pool reports.
#include "corelib/data/Dict.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "corelib/Lib.h"
#include "corelib/hashing/CRC32.h"
#include "corelib/math/Random.h"
#include "corelib/math/Vector.h"

namespace {

// Keeps key and value pairs whose texts are counted strings in two pools shared by all
// dictionaries; the pools made here ignore case for keys and respect it for values. A lookup
// hashes the key with capitals folded, walks that hash's chain in keyIndex and compares texts. The
// chain holds positions in pairs, so the two must change together. Storing a pair takes one
// reference in each pool, and replacing, deleting or clearing gives it back. Init or
// SetStringPools must supply both pools before the first pair is stored.
kyStrPool* globalKeys = nullptr;
kyStrPool* globalValues = nullptr;
// Pools handed in by another module belong to it: Shutdown lets them go without deleting them.
// Each pool has its own mark, so a pool this module created beside an adopted one is still freed.
bool keysAdopted = false;
bool valuesAdopted = false;

// Deletes the pool when this module created it; clears the pointer and the mark either way.
void ReleasePool(kyStrPool*& pool, bool& adopted) {
  if (pool && !adopted) {
    pool->Clear();
    delete pool;
  }
  pool = nullptr;
  adopted = false;
}

constexpr int DICT_GRANULARITY = 16;
constexpr int DICT_HASH_SIZE = 128;
constexpr int POOL_GRANULARITY = 1024;
constexpr int MAX_RANDOM_MATCHES = 2048;

// The pools' string hash, sum of (119 + i) * byte with the bytes signed, and the text's length.
inline int HashText(const char* text, bool caseSensitive, int& length) {
  length = static_cast<int>(std::strlen(text));
  return caseSensitive ? kyStr::Hash(text, length) : kyStr::HashNoCase(text, length);
}

// Keys hash with capitals folded.
inline int KeyHash(const char* text, int& length) { return HashText(text, false, length); }

// Equality of a pooled text and a text of known length, as kyStr::Compare decides it.
inline bool SameText(const kyPoolStr* str, const char* text, int length) {
  // The length test rejects "ab" against "abc" before the characters are compared.
  return str->Length() == length && kyStr::EqualN(str->c_str(), text, length);
}

// Equality without regard to ASCII case, as kyStr::CompareNoCase decides it, for texts of known length.
inline bool SameKey(const kyPoolStr* key, const char* text, int length) {
  return key->Length() == length && kyStr::EqualNoCaseN(key->c_str(), text, length);
}

}  // namespace

// ---------------------------------------------------------------- pools

kyStrPool::kyStrPool(bool exactCase_) : exactCase(exactCase_), strings(POOL_GRANULARITY), stringIndex(1024, 0) {
  stringIndex.SetGranularity(POOL_GRANULARITY);
}

int kyStrPool::Hash(const char* text, bool caseSensitive) {
  int length;
  return HashText(text, caseSensitive, length);
}

const kyPoolStr* kyStrPool::AllocString(const char* text) {
  if (!text) {
    text = "";
  }
  int length;
  int hash = HashText(text, exactCase, length);
  return AllocString(text, length, hash);
}

// The hash must be the one this pool computes for the text, with or without case. FreeString
// rebuilds it from the stored text, so a string filed under another hash would not be found again.
const kyPoolStr* kyStrPool::AllocString(const char* text, int length, int hash) {
  for (int i = stringIndex.First(hash); i != -1; i = stringIndex.Next(i)) {
    kyPoolStr* str = strings[i];
    if (exactCase ? SameText(str, text, length) : SameKey(str, text, length)) {
      // A pool that ignores case keeps the first spelling: after "Origin", a request for "origin"
      // returns the string "Origin" with a count of 2.
      str->userCount++;
      return str;
    }
  }
  kyPoolStr* str = new kyPoolStr;
  str->text.Append(text, length);
  str->owner = this;
  str->userCount = 1;
  stringIndex.Add(hash, strings.Append(str));
  return str;
}

const kyPoolStr* kyStrPool::CopyString(const kyPoolStr* str) {
  // The pool's own string only gains a user; one from another pool is looked up here by its text,
  // and added if absent.
  if (str->owner == this) {
    const_cast<kyPoolStr*>(str)->userCount++;
    return str;
  }
  return AllocString(str->c_str());
}

void kyStrPool::FreeString(const kyPoolStr* s) {
  kyPoolStr* str = const_cast<kyPoolStr*>(s);
  str->userCount--;
  if (str->userCount > 0) {
    return;
  }
  const int hash = exactCase ? kyStr::Hash(str->c_str(), str->Length()) : kyStr::HashNoCase(str->c_str(), str->Length());
  for (int i = stringIndex.First(hash); i != -1; i = stringIndex.Next(i)) {
    // Compared by address, not by text, so an equal text owned by another pool is not freed here.
    if (strings[i] == str) {
      delete str;
      strings.RemoveIndex(i);
      stringIndex.RemoveIndex(hash, i);
      return;
    }
  }
  // Not found under its hash: the string belongs to another pool. Keep it rather than free twice.
  KY_ASSERT(false);
}

// Deletes the strings whatever their counts, so pointers still held by a dictionary are dead
// afterwards. That is why kyDict::Clear tests for the pools before it releases anything.
void kyStrPool::Clear() {
  for (int i = 0; i < strings.Num(); i++) {
    strings[i]->userCount = 0;
    delete strings[i];
  }
  strings.Clear();
  stringIndex.Free();
}

size_t kyStrPool::Size() const {
  size_t size = sizeof(strings) + sizeof(stringIndex) + strings.Allocated() + stringIndex.Allocated();
  for (int i = 0; i < strings.Num(); i++) {
    size += sizeof(kyPoolStr) + static_cast<size_t>(strings[i]->Allocated());
  }
  return size;
}

// Creates only the pools that are missing, so a second call, or one after SetStringPools, leaves
// the existing pools in place.
void kyDict::Init() {
  if (!globalKeys) {
    globalKeys = new kyStrPool(false);
  }
  if (!globalValues) {
    globalValues = new kyStrPool(true);
  }
}

void kyDict::Shutdown() {
  ReleasePool(globalKeys, keysAdopted);
  ReleasePool(globalValues, valuesAdopted);
}

void kyDict::SetStringPools(kyStrPool* keys, kyStrPool* values) {
  // Pools are accepted only while this module has none, so the call must come before Init. If just
  // one is handed in, Init creates the other and Shutdown deletes only that one.
  if (globalKeys || globalValues) {
    return;
  }
  globalKeys = keys;
  globalValues = values;
  keysAdopted = keys != nullptr;
  valuesAdopted = values != nullptr;
}

void kyDict::GetStringPools(kyStrPool*& keys, kyStrPool*& values) {
  keys = globalKeys;
  values = globalValues;
}

// ---------------------------------------------------------------- lifetime

kyDict::kyDict() : pairs(DICT_GRANULARITY), keyIndex(DICT_HASH_SIZE, DICT_GRANULARITY) {
  keyIndex.SetGranularity(DICT_GRANULARITY);
}

kyDict::kyDict(const kyDict& other) : kyDict() { *this = other; }

kyDict::~kyDict() { Clear(); }

kyDict& kyDict::operator=(const kyDict& other) {
  if (this == &other) {
    return *this;
  }
  // The old references go back before pairs is overwritten; afterwards their pointers would be
  // lost and the counts would never drop.
  Clear();
  pairs = other.pairs;
  keyIndex = other.keyIndex;
  // The copied pairs still point at strings counted for other alone. Each one needs a reference of
  // its own, or clearing either dictionary would take strings from the other. The positions are
  // unchanged, so keyIndex is copied as it stands.
  for (int i = 0; i < pairs.Num(); i++) {
    pairs[i].key = globalKeys->CopyString(pairs[i].key);
    pairs[i].value = globalValues->CopyString(pairs[i].value);
  }
  return *this;
}

void kyDict::Clear() {
  if (!globalKeys || !globalValues) {
    // The pools were shut down and took every string with them (a static dictionary at exit).
    pairs.Clear();
    keyIndex.Free();
    return;
  }
  for (int i = 0; i < pairs.Num(); i++) {
    globalKeys->FreeString(pairs[i].key);
    globalValues->FreeString(pairs[i].value);
  }
  pairs.Clear();
  keyIndex.Free();
}

// Moves the pairs without touching a count in the pools: the old content of this dictionary is
// released, and other ends up empty but usable.
void kyDict::TransferKeyValues(kyDict& other) {
  if (this == &other) {
    return;
  }
  Clear();
  pairs.Resize(other.pairs.Num());
  for (int i = 0; i < other.pairs.Num(); i++) {
    pairs.Append(other.pairs[i]);
  }
  keyIndex = other.keyIndex;
  // The references moved with the pairs: other must not release them.
  other.pairs.Clear();
  other.keyIndex.Free();
}

// ---------------------------------------------------------------- lookup

const kyKeyValue* kyDict::FindKey(const char* key) const {
  if (!key || !key[0]) {
    kyLib::Warning("kyDict::FindKey: empty key");
    return nullptr;
  }
  int i = FindKeyIndex(key);
  // The result points into pairs, so do not keep it across calls that add or remove pairs.
  return i < 0 ? nullptr : &pairs[i];
}

int kyDict::FindKeyIndex(const char* key) const {
  if (!key || !keyIndex.IsAllocated()) {
    return -1;
  }
  int length;
  int hash = KeyHash(key, length);
  for (int i = keyIndex.First(hash); i != -1; i = keyIndex.Next(i)) {
    if (SameKey(pairs[i].key, key, length)) {
      return i;
    }
  }
  return -1;
}

// Walks the matches in pair order, one per call. With the keys target, name, target2 and the
// prefix "target", a null lastMatch gives target, passing that back gives target2, and passing
// that back gives null. Case is ignored, and prefix must not be null.
const kyKeyValue* kyDict::MatchPrefix(const char* prefix, const kyKeyValue* lastMatch) const {
  int len = static_cast<int>(std::strlen(prefix));
  int start = 0;
  if (lastMatch) {
    start = 1;
    for (int i = 0; i < pairs.Num(); i++) {
      if (pairs[i] == *lastMatch) {
        start = i + 1;
        break;
      }
    }
  }
  for (int i = start; i < pairs.Num(); i++) {
    if (kyStr::CompareNoCaseN(pairs[i].key->c_str(), prefix, len) == 0) {
      return &pairs[i];
    }
  }
  return nullptr;
}

const char* kyDict::RandomPrefixValue(const char* prefix, kyRandom& random) const {
  int len = static_cast<int>(std::strlen(prefix));
  const char* found[MAX_RANDOM_MATCHES];
  int count = 0;
  // Only the first 2048 matches, in pair order, take part in the draw; this bound keeps the fixed
  // array from overrunning.
  for (int i = 0; i < pairs.Num() && count < MAX_RANDOM_MATCHES; i++) {
    if (kyStr::CompareNoCaseN(pairs[i].key->c_str(), prefix, len) == 0) {
      found[count++] = pairs[i].value->c_str();
    }
  }
  if (count == 0) {
    return "";
  }
  return found[random.NextInt() % count];
}

// ---------------------------------------------------------------- getters

const char* kyDict::ValueOrDefault(const char* key, const char* defaultText, bool& found) const {
  // FindKey's rules, with the position looked up straight away.
  if (!key || !key[0]) {
    kyLib::Warning("kyDict::FindKey: empty key");
    found = false;
    return defaultText;
  }
  const int i = FindKeyIndex(key);
  found = i >= 0;
  // The text is not copied: it is either the pool's string, good only while something still holds
  // a reference to it, or the caller's own default.
  return found ? pairs[i].value->c_str() : defaultText;
}

const char* kyDict::GetString(const char* key, const char* defaultText) const {
  bool found;
  return ValueOrDefault(key, defaultText, found);
}

bool kyDict::GetString(const char* key, const char* defaultText, const char** out) const {
  bool found;
  *out = ValueOrDefault(key, defaultText, found);
  return found;
}

bool kyDict::GetString(const char* key, const char* defaultText, kyStr& out) const {
  bool found;
  out = ValueOrDefault(key, defaultText, found);
  return found;
}

bool kyDict::GetFloat(const char* key, const char* defaultText, float& out) const {
  bool found;
  // A null default becomes "0", so atof always has a text to parse. The result tells whether the
  // key exists, not whether its value is a number: "abc" gives 0 and true.
  const char* s = ValueOrDefault(key, defaultText ? defaultText : "0", found);
  out = static_cast<float>(std::atof(s));
  return found;
}

bool kyDict::GetInt(const char* key, const char* defaultText, int& out) const {
  bool found;
  const char* s = ValueOrDefault(key, defaultText ? defaultText : "0", found);
  // Base 10 only, and parsing stops at the first other character: "12abc" gives 12 and "0x10"
  // gives 0.
  out = static_cast<int>(std::strtol(s, nullptr, 10));
  return found;
}

bool kyDict::GetBool(const char* key, const char* defaultText, bool& out) const {
  int i;
  bool found = GetInt(key, defaultText, i);
  // Goes through the integer parser, so "2" is true while the word "true" parses as 0 and is
  // false.
  out = i != 0;
  return found;
}

float kyDict::GetFloat(const char* key, const char* defaultText) const {
  float f;
  GetFloat(key, defaultText, f);
  return f;
}

int kyDict::GetInt(const char* key, const char* defaultText) const {
  int i;
  GetInt(key, defaultText, i);
  return i;
}

bool kyDict::GetBool(const char* key, const char* defaultText) const {
  bool b;
  GetBool(key, defaultText, b);
  return b;
}

bool kyDict::GetVec2(const char* key, const char* defaultText, kyVec2& out) const {
  bool found;
  const char* s = ValueOrDefault(key, defaultText ? defaultText : "0 0", found);
  // sscanf leaves components it cannot parse untouched, so they are zeroed first: "3" gives (3,
  // 0). GetVector and GetVec4 rely on the same step.
  out.x = out.y = 0.0f;
  std::sscanf(s, "%f %f", &out.x, &out.y);
  return found;
}

bool kyDict::GetVector(const char* key, const char* defaultText, kyVec3& out) const {
  bool found;
  const char* s = ValueOrDefault(key, defaultText ? defaultText : "0 0 0", found);
  out.Zero();
  std::sscanf(s, "%f %f %f", &out.x, &out.y, &out.z);
  return found;
}

bool kyDict::GetVec4(const char* key, const char* defaultText, kyVec4& out) const {
  bool found;
  const char* s = ValueOrDefault(key, defaultText ? defaultText : "0 0 0 0", found);
  out.x = out.y = out.z = out.w = 0.0f;
  std::sscanf(s, "%f %f %f %f", &out.x, &out.y, &out.z, &out.w);
  return found;
}

// ---------------------------------------------------------------- changing

int kyDict::AppendPair(const char* key, int keyLength, const char* value, int hash) {
  kyKeyValue kv;
  // The key's hash is the key pool's own when that pool ignores case, as the shared one does.
  kv.key = globalKeys->IsCaseSensitive() ? globalKeys->AllocString(key) : globalKeys->AllocString(key, keyLength, hash);
  kv.value = globalValues->AllocString(value);
  int index = pairs.Append(kv);
  keyIndex.Add(hash, index);
  return index;
}

void kyDict::AppendCopy(const kyKeyValue& other) {
  kyKeyValue kv;
  kv.key = globalKeys->CopyString(other.key);
  kv.value = globalValues->CopyString(other.value);
  // Has to be the same folded hash that KeyHash gives, or later lookups would miss the pair.
  keyIndex.Add(kyStr::HashNoCase(kv.key->c_str(), kv.key->Length()), pairs.Append(kv));
}

bool kyDict::SetValueOfPair(kyKeyValue& kv, const char* value) {
  const int length = static_cast<int>(std::strlen(value));
  // An identical value reports no change and leaves the counts alone. The test respects case, so
  // "On" to "on" is a change.
  if (SameText(kv.value, value, length)) {
    return false;
  }
  const kyPoolStr* old = kv.value;
  kv.value = globalValues->IsCaseSensitive() ? globalValues->AllocString(value, length, kyStr::Hash(value, length))
                                             : globalValues->AllocString(value);
  // Released last because value may point into the old string's text, for example a part of what
  // GetString returned; it must stay readable until the new string is made.
  globalValues->FreeString(old);
  return true;
}

// Returns true when a pair was added or its value changed. An existing key keeps its stored
// spelling, and a null value is stored as empty text.
bool kyDict::Set(const char* key, const char* value) {
  if (!key) {
    kyLib::Warning("kyDict::Set: NULL key");
    return false;
  }
  if (!value) {
    value = "";
  }
  int length;
  int hash = KeyHash(key, length);
  for (int i = keyIndex.First(hash); i != -1; i = keyIndex.Next(i)) {
    if (SameKey(pairs[i].key, key, length)) {
      return SetValueOfPair(pairs[i], value);
    }
  }
  AppendPair(key, length, value, hash);
  return true;
}

bool kyDict::SetInt(const char* key, int value) {
  char text[32];
  std::snprintf(text, sizeof(text), "%i", value);
  return Set(key, text);
}

bool kyDict::SetFloat(const char* key, float value) {
  char text[64];
  // Six decimals are kept, so 0.0000001 is stored as "0.000000". The largest float needs 47
  // characters with its sign, which fits.
  std::snprintf(text, sizeof(text), "%f", value);
  return Set(key, text);
}

bool kyDict::SetValueAt(int index, const char* value) {
  if (index < 0 || index >= pairs.Num()) {
    return false;
  }
  return SetValueOfPair(pairs[index], value ? value : "");
}

int kyDict::FindOrAddKey(const char* key) {
  int i = FindKeyIndex(key);
  if (i != -1) {
    return i;
  }
  if (!key) {
    key = "";
  }
  int length;
  int hash = KeyHash(key, length);
  // A new key starts with an empty value; the returned position can be given to SetValueAt until a
  // pair is removed.
  return AppendPair(key, length, "", hash);
}

void kyDict::Delete(const char* key) {
  if (!key || !keyIndex.IsAllocated()) {
    return;
  }
  int length;
  int hash = KeyHash(key, length);
  for (int i = keyIndex.First(hash); i != -1; i = keyIndex.Next(i)) {
    if (SameKey(pairs[i].key, key, length)) {
      // The strings are released while pairs[i] is still this pair; after RemoveIndex that
      // position no longer stands for it. The key argument may be the pair's own text, and it is
      // not read again after this.
      globalKeys->FreeString(pairs[i].key);
      globalValues->FreeString(pairs[i].value);
      // Both removals take the same position, which keeps the chains in keyIndex in line with
      // pairs.
      pairs.RemoveIndex(i);
      keyIndex.RemoveIndex(hash, i);
      return;
    }
  }
}

void kyDict::Copy(const kyDict& other) {
  if (this == &other) {
    return;
  }
  // With nothing to replace, the lookups are skipped and the pairs are appended as they come.
  if (pairs.Num() == 0) {
    for (int i = 0; i < other.pairs.Num(); i++) {
      AppendCopy(other.pairs[i]);
    }
    return;
  }
  // Positions first, before anything moves.
  std::vector<int> found(static_cast<size_t>(other.pairs.Num()));
  for (int i = 0; i < other.pairs.Num(); i++) {
    found[i] = FindKeyIndex(other.pairs[i].key->c_str());
  }
  // The other dictionary wins: {a=1, b=2} with {b=3, c=4} copied in becomes {a=1, b=3, c=4}.
  // SetDefaults would leave b at 2.
  for (int i = 0; i < other.pairs.Num(); i++) {
    if (found[i] != -1) {
      const kyPoolStr* old = pairs[found[i]].value;
      pairs[found[i]].value = globalValues->CopyString(other.pairs[i].value);
      globalValues->FreeString(old);
    } else {
      AppendCopy(other.pairs[i]);
    }
  }
}

void kyDict::SetDefaults(const kyDict& other) {
  for (int i = 0; i < other.pairs.Num(); i++) {
    if (FindKey(other.pairs[i].key->c_str())) {
      continue;
    }
    AppendCopy(other.pairs[i]);
  }
}

// ---------------------------------------------------------------- files

unsigned int kyDict::Checksum() const {
  std::vector<const kyKeyValue*> sorted;
  sorted.reserve(static_cast<size_t>(pairs.Num()));
  for (int i = 0; i < pairs.Num(); i++) {
    sorted.push_back(&pairs[i]);
  }
  // Sorting by key makes the result independent of the order in which pairs were added. Pointers
  // are sorted rather than pairs, because moving the pairs would invalidate keyIndex.
  std::sort(sorted.begin(), sorted.end(), [](const kyKeyValue* a, const kyKeyValue* b) {
    return kyStr::Compare(a->key->c_str(), b->key->c_str()) < 0;
  });
  uint32_t crc;
  CRC32_InitChecksum(crc);
  for (const kyKeyValue* kv : sorted) {
    CRC32_UpdateChecksum(crc, kv->key->c_str(), kv->key->Length());
    CRC32_UpdateChecksum(crc, kv->value->c_str(), kv->value->Length());
  }
  CRC32_FinishChecksum(crc);
  return crc;
}

void kyDict::Print() const {
  for (int i = 0; i < pairs.Num(); i++) {
    kyLib::Printf("%s = %s\n", pairs[i].key->c_str(), pairs[i].value->c_str());
  }
}

size_t kyDict::Allocated() const {
  size_t size = keyIndex.Allocated() + pairs.Allocated();
  for (int i = 0; i < pairs.Num(); i++) {
    // A pooled string is counted in every dictionary that uses it, so adding up several
    // dictionaries can give more than the pools really hold.
    size += sizeof(kyKeyValue) + 2 * sizeof(kyPoolStr) + static_cast<size_t>(pairs[i].key->Allocated()) +
            static_cast<size_t>(pairs[i].value->Allocated());
  }
  return size;
}

// ---------------------------------------------------------------- console reports

void kyDict::ShowMemoryUsage_f(const kyCmdArgs&) {
  if (globalKeys) {
    kyLib::Printf("%5d KB in %d keys\n", static_cast<int>(globalKeys->Size() >> 10), globalKeys->Num());
  }
  if (globalValues) {
    kyLib::Printf("%5d KB in %d values\n", static_cast<int>(globalValues->Size() >> 10), globalValues->Num());
  }
}

namespace {

void ListPool(const kyStrPool* pool, const char* what) {
  if (!pool) {
    return;
  }
  // A separate list is sorted because the pool's stringIndex refers to its strings by position;
  // reordering the pool itself would break its lookups.
  kyList<const kyPoolStr*> list(16);
  for (int i = 0; i < pool->Num(); i++) {
    list.Append((*pool)[i]);
  }
  std::sort(list.begin(), list.end(),
            [](const kyPoolStr* a, const kyPoolStr* b) { return kyStr::CompareNoCase(a->c_str(), b->c_str()) < 0; });
  for (int i = 0; i < list.Num(); i++) {
    kyLib::Printf("%s\n", list[i]->c_str());
  }
  kyLib::Printf("%5d %s\n", list.Num(), what);
}

}  // namespace

void kyDict::ListKeys_f(const kyCmdArgs&) { ListPool(globalKeys, "keys"); }

void kyDict::ListValues_f(const kyCmdArgs&) { ListPool(globalValues, "values"); }
