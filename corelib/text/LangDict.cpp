// Language string tables: loading ".lang" files through the wide lexer, lookups by identifier number
// and handing out new identifiers.
#include "corelib/text/LangDict.h"

#include "corelib/Lib.h"
#include "corelib/host/File.h"
#include "corelib/host/FileSystem.h"
#include "corelib/text/UTF8.h"
#include "corelib/text/WLexer.h"

namespace {
constexpr int LANG_BUCKETS = 4096;
constexpr int LANG_INDEX = 8192;
constexpr int LANG_GRANULARITY = 256;
}  // namespace

kyLangDict::kyLangDict() : entries(LANG_GRANULARITY), index(LANG_BUCKETS, LANG_INDEX), baseNumber(0) {
  index.SetGranularity(LANG_GRANULARITY);
}

kyLangDict::~kyLangDict() {
  Clear();
  index.Free();
}

void kyLangDict::Clear() {
  entries.Clear();
  // Same sizes; the arrays come back with the next entry.
  index.Clear(index.GetHashSize(), index.GetIndexSize());
}

int kyLangDict::IdNumber(const char* id) {
  uint32_t n = 0;
  int len = static_cast<int>(std::strlen(id));
  for (int i = 5; i < len; i++) {
    n = n * 10 + static_cast<uint32_t>(id[i] - '0');
  }
  return static_cast<int>(n);
}

const kyLangEntry* kyLangDict::FindKeyValue(const char* id) const {
  if (!id || !id[0] || !index.IsAllocated()) {
    return nullptr;
  }
  int key = IdNumber(id) & (LANG_BUCKETS - 1);
  for (int i = index.First(key); i != -1; i = index.Next(i)) {
    if (kyStr::Compare(entries[i].key.c_str(), id) == 0) {
      return &entries[i];
    }
  }
  return nullptr;
}

const kyWChar* kyLangDict::GetString(const char* id) const {
  if (!id || !id[0]) {
    return KY_WTEXT("");
  }
  const kyLangEntry* e = FindKeyValue(id);
  if (e) {
    return e->text.c_str();
  }
  kyLib::Warning("Unknown String ID '%s'", id);
  kyWStr wide;
  kyWStr::FromUTF8(id, wide);
  return kyWStr::FormatTemp(KY_WTEXT("###Bad String %ls###"), wide.c_str());
}

void kyLangDict::AddKeyVal(const char* key, const kyWChar* text) {
  kyLangEntry& e = entries.Alloc();
  e.key = key;
  e.text = text;
  // Filed in front of its bucket's chain: of two equal identifiers the later one is found.
  index.Add(IdNumber(key) & (LANG_BUCKETS - 1), entries.Num() - 1);
}

bool kyLangDict::ExcludeString(const kyWChar* text) {
  if (!text || !text[0] || !text[1]) {
    return true;
  }
  if (kyWStr::CompareN(text, KY_WTEXT("#str_"), 5) == 0) {
    return true;
  }
  if (kyWStr::CompareNoCaseN(text, KY_WTEXT("gui::"), 5) == 0) {
    return true;
  }
  if (text[0] == '$') {
    return true;
  }
  // Letters are the ASCII ones; other characters do not make a text translatable.
  for (const kyWChar* p = text; *p; p++) {
    if ((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z')) {
      return false;
    }
  }
  return true;
}

int kyLangDict::GetNextId() const {
  if (entries.Num() == 0) {
    return baseNumber;
  }
  int highest = baseNumber - 1;
  for (int i = 0; i < entries.Num(); i++) {
    const char* p = entries[i].key.c_str();
    while (std::strncmp(p, "#str_", 5) == 0) {
      p += 5;
    }
    // Saturated: an absurdly long number must not wrap into a small or negative one.
    long long n = 0;
    while (*p >= '0' && *p <= '9') {
      n = n * 10 + (*p - '0');
      if (n > 0x7FFFFFFE) {
        n = 0x7FFFFFFE;
      }
      p++;
    }
    if (n > highest) {
      highest = static_cast<int>(n);
    }
  }
  return highest + 1;
}

const char* kyLangDict::AddString(const kyWChar* text) {
  if (ExcludeString(text)) {
    return "###Excluded String###";
  }
  for (int i = 0; i < entries.Num(); i++) {
    if (kyWStr::Compare(entries[i].text.c_str(), text) == 0) {
      return entries[i].key.c_str();
    }
  }
  AddKeyVal(kyStr::FormatTemp("#str_%05i", GetNextId()), text);
  return entries[entries.Num() - 1].key.c_str();
}

bool kyLangDict::Load(const char* fileName, bool clear) {
  if (clear) {
    Clear();
  }
  kyFile* file = kyLib::fileSystem ? kyLib::fileSystem->OpenFileReadDefault(fileName, true, nullptr, true) : nullptr;
  if (!file) {
    return false;
  }
  kyUTF8Buffer utf8(file);
  kyLib::fileSystem->CloseFile(file);

  // A byte-order mark is not text; a malformed byte is reported where it stands and replaced, so the
  // pairs after it still load.
  int start = utf8.HasByteOrderMark() ? 3 : 0;
  kyWChar* text = new kyWChar[static_cast<size_t>(utf8.DecodedLength()) + 1];
  int bad;
  int length = utf8.DecodeToWideReplacing(text, start, bad);
  if (bad >= 0) {
    kyLib::Warning("kyLangDict::Load: malformed UTF-8 at offset %d in %s", bad, fileName);
  }

  kyWLexer lexer(text, length, fileName, 1);
  lexer.ExpectTokenString(KY_WTEXT("{"));
  kyWToken id, value;
  while (lexer.ReadToken(&id)) {
    if (kyWStr::Compare(id.c_str(), KY_WTEXT("}")) == 0) {
      break;
    }
    if (!lexer.ReadToken(&value)) {
      continue;
    }
    if (kyWStr::Compare(value.c_str(), KY_WTEXT("}")) == 0) {
      break;
    }
    kyStr key;
    kyWStr::ToUTF8(id.c_str(), key);
    if (kyStr::CompareN(key.c_str(), "#str_", 5) != 0) {
      lexer.Warning("Bad string id '%s' found", key.c_str());
      lexer.SkipRestOfLine();
      continue;
    }
    if (FindKeyValue(key.c_str())) {
      lexer.Warning("Duplicate string id '%s' found", key.c_str());
    }
    AddKeyVal(key.c_str(), value.c_str());
  }
  kyLib::Printf("%i strings read from %s\n", entries.Num(), fileName);
  lexer.FreeSource();
  delete[] text;
  return true;
}
