// The token cache and the binary token stream: adding tokens, the "LEXB01" form and reading it back.
#include "corelib/parse/LexerBinary.h"

#include <cstring>
#include <utility>

#include "corelib/Lib.h"
#include "corelib/host/Common.h"
#include "corelib/host/File.h"
#include "corelib/parse/Lexer.h"
#include "corelib/text/Str.h"

namespace {

constexpr int DEFAULT_HASH_SIZE = 256;
constexpr int DEFAULT_GRANULARITY = 128;
constexpr uint16_t END_OF_CHAIN = 0xFFFF;
// text length, type, subtype, lines crossed, flags, whitespace byte
constexpr int MIN_TOKEN_RECORD = 4 + 1 + 4 + 4 + 4 + 1;
constexpr int MAX_HASH_ARRAY = 0x10000;
// sizes of the blocks that hold long cached texts: doubling from the first to the largest
constexpr int FIRST_TEXT_BLOCK = 4096;
constexpr int MAX_TEXT_BLOCK = 256 * 1024;

// The form's own limit on what a 16-bit index can refer to decides the chain size too.
bool IsPowerOfTwo(int x) { return x > 0 && (x & (x - 1)) == 0; }

int RoundUp(int value, int granularity) { return value + granularity - 1 - (value + granularity - 1) % granularity; }

// Bytes left to read in a file that knows its length; a count from the data is checked against it.
int BytesLeft(kyFile* file) {
  int length = file->Length();
  int pos = file->Tell();
  return (pos >= 0 && pos <= length) ? length - pos : 0;
}

// The length of a stored text of n bytes: up to its first zero byte, as a text read through a file
// ends there. Eight bytes at a time; the lowest marked byte of a word is its first zero. A record
// holds at least MIN_TOKEN_RECORD - 4 bytes after its text, so reading a whole word past a short
// text stays inside the record.
int StoredTextLength(const uint8_t* text, int n) {
  constexpr uint64_t ONES = 0x0101010101010101ULL;
  constexpr uint64_t HIGHS = 0x8080808080808080ULL;
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    std::memcpy(&w, text + i, 8);
    uint64_t zero = (w - ONES) & ~w & HIGHS;
    if (zero) {
      return i + (__builtin_ctzll(zero) >> 3);
    }
  }
  if (i < n) {
    uint64_t w;
    std::memcpy(&w, text + i, 8);
    uint64_t zero = (w - ONES) & ~w & HIGHS & ((1ULL << ((n - i) * 8)) - 1);
    if (zero) {
      return i + (__builtin_ctzll(zero) >> 3);
    }
  }
  return n;
}
static_assert(MIN_TOKEN_RECORD - 4 >= 8, "a short text's word read must stay inside its record");

// The stored form read through a file.
class FileSource {
public:
  explicit FileSource(kyFile* file) : file(file) {}
  void ReadInt(int& v) { file->ReadInt(v); }
  void ReadChar(char& v) { file->ReadChar(v); }
  void ReadString(kyStr& s) { file->ReadString(s); }
  int Read(void* dst, int n) { return file->Read(dst, n); }
  int BytesLeft() { return ::BytesLeft(file); }
  // Token texts are read one by one into the tokens' own storage.
  void UseTextBlocks(char**) {}
  const uint8_t* WholeRecord(int&) { return nullptr; }
  void Skip(int) {}
  char* TakeText(int) { return nullptr; }
  const char* GetName() { return file->GetName(); }

private:
  kyFile* file;
};

// The stored form read straight from a buffer through a bounds-checked cursor: the same values and
// the same messages as reading it through a memory file, without a call per field.
class BufferSource {
public:
  BufferSource(const uint8_t* data, int length, const char* name) : p(data), left(length > 0 ? length : 0), name(name) {}
  void ReadInt(int& v) { ReadValue(v, "kyFile::ReadInt"); }
  void ReadChar(char& v) { ReadValue(v, "kyFile::ReadChar"); }
  void ReadString(kyStr& s) {
    int len;
    ReadInt(len);
    if (len < 0) {
      return;
    }
    if (len > left) {
      Short("kyFile::ReadString");
    }
    if (s.Capacity() < len + 1) {
      if (char* text = TakeText(len + 1)) {
        s.UseExternalBuffer(text, len + 1);
      } else {
        s.Reallocate(len + 1, false);
      }
    }
    std::memcpy(s.Data(), p, len);
    s.Data()[len] = '\0';
    s.SetLengthFromText();
    p += len;
    left -= len;
  }
  // The next token record when it lies wholly inside the buffer with a text length of 0 or more,
  // its text length in textLength; otherwise null, and the field-by-field read reports the fault.
  const uint8_t* WholeRecord(int& textLength) const {
    if (left < MIN_TOKEN_RECORD) {
      return nullptr;
    }
    std::memcpy(&textLength, p, 4);
    if (textLength < 0 || textLength > left - MIN_TOKEN_RECORD) {
      return nullptr;
    }
    return p;
  }
  void Skip(int n) {
    p += n;
    left -= n;
  }
  // size bytes for a text that is still to be read from the buffer (so size <= BytesLeft() + 1), from
  // the current text block or from a new one linked into the chain; null without a chain.
  char* TakeText(int size) {
    if (!chain) {
      return nullptr;
    }
    if (size > blockLeft) {
      // Blocks grow to a bound, and none is larger than what the rest of the data could need.
      int bytes = nextBlockBytes < left + 1 ? nextBlockBytes : left + 1;
      bytes = bytes > size ? bytes : size;
      if (nextBlockBytes < MAX_TEXT_BLOCK) {
        nextBlockBytes *= 2;
      }
      char* fresh = new char[sizeof(char*) + static_cast<size_t>(bytes)];
      std::memcpy(fresh, chain, sizeof(char*));
      *chain = fresh;
      block = fresh + sizeof(char*);
      blockLeft = bytes;
    }
    char* text = block;
    block += size;
    blockLeft -= size;
    return text;
  }
  int Read(void* dst, int n) {
    if (n <= 0) {
      return 0;
    }
    if (n > left) {
      n = left;
    }
    std::memcpy(dst, p, n);
    p += n;
    left -= n;
    return n;
  }
  int BytesLeft() const { return left; }
  const char* GetName() const { return name; }

  // Long texts go into the blocks of this chain (see kyTokenCache::textBlock).
  void UseTextBlocks(char** blocks) { chain = blocks; }

private:
  template <typename T>
  void ReadValue(T& v, const char* operation) {
    if (left < static_cast<int>(sizeof(T))) {
      Short(operation);
    }
    std::memcpy(&v, p, sizeof(T));
    p += sizeof(T);
    left -= static_cast<int>(sizeof(T));
  }
  [[noreturn]] void Short(const char* operation) {
    kyLib::Error("%s: Read() on '%s' did not read sufficient data!", operation, name);
  }

  const uint8_t* p;
  int left;
  const char* name;
  char** chain = nullptr;
  char* block = nullptr;
  int blockLeft = 0;
  int nextBlockBytes = FIRST_TEXT_BLOCK;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// token cache

kyTokenCache::kyTokenCache()
    : hashSize(DEFAULT_HASH_SIZE),
      hash(nullptr),
      indexSize(0),
      indexChain(nullptr),
      granularity(DEFAULT_GRANULARITY),
      hashMask(DEFAULT_HASH_SIZE - 1) {
  tokens.SetGranularity(128);
}

kyTokenCache::~kyTokenCache() {
  FreeHash();
  tokens.Clear();
  FreeTextBlocks();
}

void kyTokenCache::FreeTextBlocks() {
  while (textBlock) {
    char* previous;
    std::memcpy(&previous, textBlock, sizeof(char*));
    delete[] textBlock;
    textBlock = previous;
  }
}

void kyTokenCache::FreeHash() {
  delete[] hash;
  delete[] indexChain;
  hash = nullptr;
  indexChain = nullptr;
}

int kyTokenCache::TextHash(const char* text, int length) { return kyStr::Hash(text, length); }

bool kyTokenCache::Equal(const kyToken& a, const kyToken& b) const {
  if (a.type != b.type) {
    return false;
  }
  int sa = a.subtype;
  int sb = b.subtype;
  if (a.type == TOKEN_NUMBER) {
    sa &= ~NUMBER_VALUES_VALID;
    sb &= ~NUMBER_VALUES_VALID;
  }
  return sa == sb && a.linesCrossed == b.linesCrossed && a.flags == b.flags &&
         a.WhiteSpaceBeforeToken() == b.WhiteSpaceBeforeToken() && a.Length() == b.Length() &&
         kyStr::Compare(a.c_str(), b.c_str()) == 0;
}

void kyTokenCache::AddHash(int key, int index) {
  if (!hash) {
    int size = indexSize > index ? indexSize : index + 1;
    size = RoundUp(size, granularity);
    delete[] indexChain;
    hash = new uint16_t[hashSize];
    indexChain = new uint16_t[size];
    std::memset(hash, 0xFF, hashSize * sizeof(uint16_t));
    std::memset(indexChain, 0xFF, size * sizeof(uint16_t));
    indexSize = size;
    hashMask = hashSize - 1;
  } else if (index >= indexSize) {
    int size = RoundUp(index + 1, granularity);
    uint16_t* chain = new uint16_t[size];
    if (indexChain) {
      std::memcpy(chain, indexChain, indexSize * sizeof(uint16_t));
    }
    std::memset(chain + indexSize, 0xFF, (size - indexSize) * sizeof(uint16_t));
    delete[] indexChain;
    indexChain = chain;
    indexSize = size;
  }
  int bucket = key & hashMask;
  indexChain[index] = hash[bucket];
  hash[bucket] = static_cast<uint16_t>(index);
}

unsigned short kyTokenCache::FindOrAddToken(const kyToken& token) {
  int key = TextHash(token.c_str(), token.Length());
  if (hash) {
    // the walk is bounded, so chains read from a file cannot loop
    int steps = 0;
    for (int i = hash[key & hashMask]; i != END_OF_CHAIN && i < tokens.Num() && i < indexSize && steps <= tokens.Num();
         i = indexChain[i], steps++) {
      if (Equal(tokens[i], token)) {
        return static_cast<unsigned short>(i);
      }
    }
  }
  if (tokens.Num() >= MAX_TOKEN_CACHE_TOKENS) {
    kyLib::Warning("kyTokenCache::FindOrAddToken: more than %d distinct tokens", MAX_TOKEN_CACHE_TOKENS);
    return MAX_TOKEN_CACHE_TOKENS;
  }
  kyToken copy = token;
  // The cache keeps what the form stores: no line, positions or links into a script's text.
  copy.line = 0;
  copy.next = nullptr;
  copy.cacheIndex = 0;
  copy.whiteSpaceEnd_p = token.WhiteSpaceBeforeToken() ? reinterpret_cast<const char*>(1) : nullptr;
  copy.whiteSpaceStart_p = nullptr;
  copy.expansionDepth = 0;
  // past the first block the list doubles, so that filling a large cache stays linear
  if (tokens.Num() >= 128 && tokens.Num() == tokens.NumAllocated()) {
    tokens.Resize(tokens.Num() * 2);
  }
  int index = tokens.Append(copy);
  AddHash(key, index);
  return static_cast<unsigned short>(index);
}

void kyTokenCache::Clear() {
  tokens.Clear();
  FreeTextBlocks();
  if (hash) {
    std::memset(hash, 0xFF, hashSize * sizeof(uint16_t));
  }
  if (indexChain) {
    std::memset(indexChain, 0xFF, indexSize * sizeof(uint16_t));
  }
}

void kyTokenCache::Swap(kyTokenCache& other) {
  tokens.Swap(other.tokens);
  std::swap(textBlock, other.textBlock);
  std::swap(hashSize, other.hashSize);
  std::swap(hash, other.hash);
  std::swap(indexSize, other.indexSize);
  std::swap(indexChain, other.indexChain);
  std::swap(granularity, other.granularity);
  std::swap(hashMask, other.hashMask);
}

void kyTokenCache::Rebuild() {
  FreeHash();
  hashSize = DEFAULT_HASH_SIZE;
  hashMask = DEFAULT_HASH_SIZE - 1;
  granularity = DEFAULT_GRANULARITY;
  indexSize = 0;
  for (int i = 0; i < tokens.Num(); i++) {
    AddHash(TextHash(tokens[i].c_str(), tokens[i].Length()), i);
  }
}

bool kyTokenCache::Write(kyFile* file) {
  file->WriteInt(tokens.Num());
  for (int i = 0; i < tokens.Num(); i++) {
    const kyToken& t = tokens[i];
    file->WriteString(t.c_str());
    file->WriteChar(static_cast<char>(t.type));
    file->WriteInt(t.type == TOKEN_NUMBER ? (t.subtype & ~NUMBER_VALUES_VALID) : t.subtype);
    file->WriteInt(t.linesCrossed);
    file->WriteInt(t.flags);
    file->WriteChar(t.WhiteSpaceBeforeToken() ? 1 : 0);
  }
  file->WriteInt(hashSize);
  file->WriteChar(hash ? 1 : 0);
  if (hash) {
    file->Write(hash, hashSize * static_cast<int>(sizeof(uint16_t)));
  }
  file->WriteInt(indexSize);
  file->WriteChar(indexChain ? 1 : 0);
  if (indexChain) {
    file->Write(indexChain, indexSize * static_cast<int>(sizeof(uint16_t)));
  }
  file->WriteInt(granularity);
  file->WriteInt(hashMask);
  return true;
}

bool kyTokenCache::Read(kyFile* file) {
  FileSource in(file);
  ReadFrom(in);
  return true;
}

template <typename Source>
void kyTokenCache::ReadFrom(Source& file) {
  kyTokenCache fresh;
  int num;
  file.ReadInt(num);
  if (num > 0) {
    if (num > MAX_TOKEN_CACHE_TOKENS || num > file.BytesLeft() / MIN_TOKEN_RECORD) {
      kyLib::Error("kyTokenCache::Read: %d tokens do not fit in the %d bytes left of '%s'", num, file.BytesLeft(), file.GetName());
    }
    file.UseTextBlocks(&fresh.textBlock);
    fresh.tokens.SetNum(num);
    for (int i = 0; i < num; i++) {
      kyToken& token = fresh.tokens[i];
      char type;
      int subtype;
      int linesCrossed;
      int flags;
      char whiteSpace;
      int textLength;
      if (const uint8_t* record = file.WholeRecord(textLength)) {
        // The common case: the record lies inside the data, so its fields need no checks of their own.
        const uint8_t* text = record + 4;
        char* dst = token.baseBuffer;
        if (textLength >= kyStr::INLINE_SIZE) {
          dst = file.TakeText(textLength + 1);
          if (dst) {
            token.data = dst;
            token.allocated = -(textLength + 1);
          } else {
            token.Reallocate(textLength + 1, false);
            dst = token.data;
          }
        }
        if (textLength < kyStr::INLINE_SIZE && file.BytesLeft() >= 4 + kyStr::INLINE_SIZE) {
          // the whole inline buffer at once; what lies past the terminator is never read
          std::memcpy(dst, text, kyStr::INLINE_SIZE);
        } else {
          std::memcpy(dst, text, static_cast<size_t>(textLength));
        }
        dst[textLength] = '\0';
        token.length = StoredTextLength(text, textLength);
        const uint8_t* fields = text + textLength;
        type = static_cast<char>(fields[0]);
        std::memcpy(&subtype, fields + 1, 4);
        std::memcpy(&linesCrossed, fields + 5, 4);
        std::memcpy(&flags, fields + 9, 4);
        whiteSpace = static_cast<char>(fields[13]);
        file.Skip(MIN_TOKEN_RECORD + textLength);
      } else {
        file.ReadString(token);
        file.ReadChar(type);
        file.ReadInt(subtype);
        file.ReadInt(linesCrossed);
        file.ReadInt(flags);
        file.ReadChar(whiteSpace);
      }
      if (type < TOKEN_STRING || type > TOKEN_PUNCTUATION) {
        kyLib::Error("kyTokenCache::Read: token %d of '%s' has the unknown type %d", i, file.GetName(), type);
      }
      token.type = type;
      token.subtype = type == TOKEN_NUMBER ? (subtype & ~NUMBER_VALUES_VALID) : subtype;
      token.linesCrossed = linesCrossed;
      token.flags = flags;
      token.whiteSpaceStart_p = nullptr;
      token.whiteSpaceEnd_p = whiteSpace ? reinterpret_cast<const char*>(1) : nullptr;
    }
  }

  int size;
  char present;
  file.ReadInt(size);
  file.ReadChar(present);
  bool consistent = true;
  if (present) {
    if (size <= 0 || size > MAX_HASH_ARRAY || size * 2 > file.BytesLeft()) {
      kyLib::Error("kyTokenCache::Read: hash table of %d entries does not fit in '%s'", size, file.GetName());
    }
    fresh.hash = new uint16_t[size];
    fresh.hashSize = size;
    if (file.Read(fresh.hash, size * 2) != size * 2) {
      kyLib::Error("kyTokenCache::Read: Read() on '%s' did not read sufficient data!", file.GetName());
    }
  } else {
    fresh.hashSize = (IsPowerOfTwo(size) && size <= MAX_HASH_ARRAY) ? size : DEFAULT_HASH_SIZE;
  }
  file.ReadInt(size);
  file.ReadChar(present);
  if (present) {
    if (size <= 0 || size > MAX_HASH_ARRAY || size * 2 > file.BytesLeft()) {
      kyLib::Error("kyTokenCache::Read: index chain of %d entries does not fit in '%s'", size, file.GetName());
    }
    fresh.indexChain = new uint16_t[size];
    fresh.indexSize = size;
    if (file.Read(fresh.indexChain, size * 2) != size * 2) {
      kyLib::Error("kyTokenCache::Read: Read() on '%s' did not read sufficient data!", file.GetName());
    }
  } else {
    fresh.indexSize = (size >= 0 && size <= MAX_HASH_ARRAY) ? size : 0;
  }
  int gran;
  int mask;
  file.ReadInt(gran);
  file.ReadInt(mask);
  fresh.granularity = (gran > 0 && gran <= MAX_HASH_ARRAY) ? gran : DEFAULT_GRANULARITY;
  fresh.hashMask = mask;

  // Stored arrays that do not describe the tokens are rebuilt from them rather than trusted.
  if (!IsPowerOfTwo(fresh.hashSize) || fresh.hashMask != fresh.hashSize - 1 || (fresh.hash == nullptr) != (fresh.indexChain == nullptr) ||
      (fresh.hash == nullptr && fresh.tokens.Num() > 0) || (fresh.indexChain && fresh.indexSize < fresh.tokens.Num())) {
    consistent = false;
  }
  if (consistent && fresh.hash) {
    for (int i = 0; i < fresh.hashSize && consistent; i++) {
      consistent = fresh.hash[i] == END_OF_CHAIN || fresh.hash[i] < fresh.tokens.Num();
    }
    for (int i = 0; i < fresh.indexSize && consistent; i++) {
      consistent = fresh.indexChain[i] == END_OF_CHAIN || fresh.indexChain[i] < fresh.tokens.Num();
    }
  }
  if (!consistent) {
    fresh.Rebuild();
  }
  Swap(fresh);
}

bool kyTokenCache::ReadBuffer(const uint8_t* buffer, int length) {
  // A short form raises the common error.
  BufferSource in(buffer, length, "kyTokenCache::ReadBuffer");
  ReadFrom(in);
  return true;
}

// ---------------------------------------------------------------------------------------------
// binary stream

kyLexerBinary::kyLexerBinary()
    : active(false), readPos(0), readIndexes(&indexes), readCache(&tokenCache) {
  indexes.SetGranularity(256);
}

bool kyLexerBinary::AddToken(const kyToken& token, kyTokenCache* cache) {
  kyTokenCache* c = cache ? cache : &tokenCache;
  unsigned short index = c->FindOrAddToken(token);
  if (index == MAX_TOKEN_CACHE_TOKENS) {
    return false;
  }
  if (indexes.Num() >= 256 && indexes.Num() == indexes.NumAllocated()) {
    indexes.Resize(indexes.Num() * 2);
  }
  indexes.Append(index);
  return true;
}

void kyLexerBinary::SetExternalCache(const kyTokenCache* cache) { readCache = cache ? cache : &tokenCache; }

void kyLexerBinary::SetOutside(const kyList<unsigned short>* list, const kyTokenCache* cache) {
  readIndexes = list ? list : &indexes;
  readCache = cache ? cache : &tokenCache;
}

bool kyLexerBinary::Write(kyFile* file) {
  file->WriteString("LEXB01");
  tokenCache.Write(file);
  file->WriteInt(indexes.Num());
  if (indexes.Num() > 0) {
    file->Write(&indexes[0], indexes.Num() * static_cast<int>(sizeof(unsigned short)));
  }
  active = true;
  return true;
}

bool kyLexerBinary::ReadFile(kyFile* file) {
  FileSource in(file);
  return ReadFrom(in);
}

template <typename Source>
bool kyLexerBinary::ReadFrom(Source& file) {
  try {
    kyStr magic;
    file.ReadString(magic);
    if (magic.Compare("LEXB01") != 0) {
      kyLib::Warning("kyLexerBinary::ReadFile: expected 'LEXB01' but found '%s'", magic.c_str());
      return false;
    }
    kyTokenCache fresh;
    fresh.ReadFrom(file);
    int num;
    file.ReadInt(num);
    if (num < 0 || num > file.BytesLeft() / 2) {
      kyLib::Error("kyLexerBinary::ReadFile: %d indexes do not fit in the %d bytes left of '%s'", num, file.BytesLeft(), file.GetName());
    }
    kyList<unsigned short> list;
    list.SetGranularity(256);
    if (num > 0) {
      list.SetNum(num);
      if (file.Read(&list[0], num * 2) != num * 2) {
        kyLib::Error("kyLexerBinary::ReadFile: Read() on '%s' did not read sufficient data!", file.GetName());
      }
    }
    // Indexes into a cache of its own must stay inside it; a stream with no tokens of its own
    // refers to an outside cache, checked when that cache is known.
    if (fresh.Num() > 0 && num > 0) {
      // the largest index first (a loop the compiler can widen), the offender only when there is one
      const unsigned short* read = &list[0];
      unsigned short largest = 0;
      for (int i = 0; i < num; i++) {
        largest = read[i] > largest ? read[i] : largest;
      }
      if (largest >= fresh.Num()) {
        for (int i = 0; i < num; i++) {
          if (read[i] >= fresh.Num()) {
            kyLib::Error("kyLexerBinary::ReadFile: index %d outside the %d cached tokens of '%s'", read[i], fresh.Num(), file.GetName());
          }
        }
      }
    }
    tokenCache.Swap(fresh);
    indexes.Swap(list);
    readPos = 0;
    active = true;
    return true;
  } catch (kyException& ex) {
    kyLib::Warning("%s", ex.GetError());
    tokenCache.Clear();
    indexes.Clear();
    readPos = 0;
    active = false;
    return false;
  }
}

bool kyLexerBinary::ReadBuffer(const uint8_t* buffer, int length) {
  BufferSource in(buffer, length, "kyLexerBinary::ReadBuffer");
  return ReadFrom(in);
}

bool kyLexerBinary::CheckIndexes() const {
  const kyList<unsigned short>& list = GetIndexes();
  int count = GetCache().Num();
  for (int i = 0; i < list.Num(); i++) {
    if (list[i] >= count) {
      kyLib::Warning("kyLexerBinary: index %d outside the token cache of %d tokens", list[i], count);
      return false;
    }
  }
  return true;
}

bool kyLexerBinary::IndexOutsideCache(int index) {
  kyLib::Warning("kyLexerBinary: index %d outside the token cache of %d tokens", index, GetCache().Num());
  readPos = GetIndexes().Num();
  return false;
}

void kyLexerBinary::Clear() {
  active = false;
  readPos = 0;
  indexes.Clear();
  tokenCache.Clear();
  SetOutside(nullptr, nullptr);
}

// ---------------------------------------------------------------------------------------------
// lexer loading of streams

// A token stream has no text: every text position is cleared and lines count from 0.
void kyLexer::LoadStreamState(const char* name) {
  filename = name;
  filename.ResolveParentFolders();
  buffer = nullptr;
  script_p = nullptr;
  end_p = nullptr;
  lastScript_p = nullptr;
  whiteSpaceStart_p = nullptr;
  whiteSpaceEnd_p = nullptr;
  length = 0;
  fileTime = 0;
  unreadTokens.Clear();
  line = 0;
  lastline = 0;
  allocated = false;
  loaded = true;
}

bool kyLexer::LoadMemoryBinary(const uint8_t* ptr, int len, const char* name, kyTokenCache* cache) {
  if (loaded) {
    kyLib::Error("kyLexer::LoadMemoryBinary: another script already loaded");
  }
  if (!ptr || len <= 0) {
    return false;
  }
  LoadStreamState(name);

  BufferSource in(ptr, len, name);
  bool result = binary.ReadFrom(in);
  binary.SetOutside(nullptr, cache);
  binary.active = true;
  // A stream read against its own tokens had every index checked while it was read.
  bool checked = cache == nullptr && binary.tokenCache.Num() > 0;
  if (result && !checked && !binary.CheckIndexes()) {
    binary.indexes.Clear();
    binary.tokenCache.Clear();
    result = false;
  }
  return result;
}

bool kyLexer::LoadTokenStream(const kyList<unsigned short>& list, const kyTokenCache& cache, const char* name) {
  if (loaded) {
    kyLib::Error("kyLexer::LoadTokenStream: another script already loaded");
  }
  LoadStreamState(name);
  binary.indexes.Clear();
  binary.tokenCache.Clear();
  binary.SetOutside(&list, &cache);
  binary.readPos = 0;
  binary.active = true;
  return true;
}
