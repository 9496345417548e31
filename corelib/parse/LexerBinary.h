// Binary token streams ("LEXB01"): a cache of distinct tokens and a list of 16-bit indexes into it.
#pragma once

#include <cstdint>
#include <cstring>

#include "corelib/containers/List.h"
#include "corelib/parse/Token.h"

class kyFile;

// One cache holds at most this many distinct tokens; 0xFFFF ends the hash chains.
#define MAX_TOKEN_CACHE_TOKENS 0xFFFF

// The distinct tokens of one or more streams, found by the hash of their text.
class kyTokenCache {
  friend class kyLexer;
  friend class kyLexerBinary;

public:
  kyTokenCache();
  ~kyTokenCache();
  kyTokenCache(const kyTokenCache&) = delete;
  kyTokenCache& operator=(const kyTokenCache&) = delete;

  // The index of an equal token, adding a copy when there is none. Returns MAX_TOKEN_CACHE_TOKENS
  // (and warns) when the cache is full.
  unsigned short FindOrAddToken(const kyToken& token);
  int Num() const { return tokens.Num(); }
  const kyToken& operator[](int index) const { return tokens[index]; }

  bool Write(kyFile* file);
  // Replaces the contents with the stored form. A short or inconsistent form raises the common error.
  bool Read(kyFile* file);
  bool ReadBuffer(const uint8_t* buffer, int length);

  // Drops every token and fills the hash arrays with 0xFFFF, keeping them allocated.
  void Clear();
  void Swap(kyTokenCache& other);

  static int TextHash(const char* text, int length);
  // Entries of the two 16-bit hash arrays.
  int HashSize() const { return hashSize; }
  int IndexSize() const { return indexSize; }

private:
  // The stored form from a file or straight from a buffer (both defined beside Read).
  template <typename Source>
  void ReadFrom(Source& in);
  bool Equal(const kyToken& a, const kyToken& b) const;
  void AddHash(int key, int index);
  void Rebuild();
  void FreeHash();
  void FreeTextBlocks();

  kyList<kyToken> tokens;
  // The texts too long for a token's own buffer, when read from a buffer: a chain of blocks, each
  // starting with the link to the one made before it. The tokens use them without owning them.
  char* textBlock = nullptr;
  // 16-bit hash index over the token texts
  int hashSize;
  uint16_t* hash;
  int indexSize;
  uint16_t* indexChain;
  int granularity;
  int hashMask;
};

// The binary token stream that every lexer carries.
class kyLexerBinary {
  friend class kyLexer;

public:
  kyLexerBinary();

  bool IsActive() const { return active; }
  void SetActive(bool a) { active = a; }
  // false when the cache in use has no room for another distinct token.
  bool AddToken(const kyToken& token, kyTokenCache* cache = nullptr);
  // Writes the own cache and own index list as "LEXB01", then makes the stream active.
  bool Write(kyFile* file);
  // false for a wrong magic or a truncated or inconsistent stream (reported as a warning); a stream
  // that fails to read is left empty, never partial.
  bool ReadFile(kyFile* file);
  bool ReadBuffer(const uint8_t* buffer, int length);
  // false at the end of the stream or at an index outside the cache in use (reported).
  bool ReadToken(kyToken* token) {
    if (!active) {
      return false;
    }
    const kyList<unsigned short>& list = GetIndexes();
    if (readPos >= list.Num()) {
      return false;
    }
    const kyTokenCache& cache = GetCache();
    int index = list[readPos];
    if (index >= cache.Num()) {
      return IndexOutsideCache(index);
    }
    CopyCachedToken(cache.tokens[index], static_cast<unsigned short>(index), token);
    readPos++;
    return true;
  }
  bool EndOfFile() const { return readPos >= GetIndexes().Num(); }
  void Rewind() { readPos = 0; }
  // Reads the indexes against an outside cache from now on (null: the own cache).
  void SetExternalCache(const kyTokenCache* cache);
  void Clear();

  int NumIndexes() const { return GetIndexes().Num(); }
  const kyList<unsigned short>& GetIndexes() const { return *readIndexes; }
  const kyTokenCache& GetCache() const { return *readCache; }
  // false (with a warning) when an index of the list in use lies outside the cache in use.
  bool CheckIndexes() const;

private:
  template <typename Source>
  bool ReadFrom(Source& in);
  // Reports the index, ends the stream and returns false.
  bool IndexOutsideCache(int index);
  static void CopyCachedToken(const kyToken& src, unsigned short index, kyToken* token);
  // Sets the index list and token cache in use to outside ones (null: the own ones).
  void SetOutside(const kyList<unsigned short>* list, const kyTokenCache* cache);

  bool active;
  int readPos;
  kyTokenCache tokenCache;
  kyList<unsigned short> indexes;
  // The index list and token cache in use: the own ones or outside ones, chosen when set so that a
  // read does not choose between them each time.
  const kyList<unsigned short>* readIndexes;
  const kyTokenCache* readCache;
};

// The cached token becomes the result, field by field. Cached texts shorter than a token's own
// buffer sit in the cached token's buffer, so that buffer is copied whole at a fixed size; longer
// texts are copied when they fit the caller's storage, and only otherwise assigned.
inline void kyLexerBinary::CopyCachedToken(const kyToken& src, unsigned short index, kyToken* token) {
  const int length = src.length;
  if (src.data == src.baseBuffer && token->Capacity() >= kyStr::INLINE_SIZE) {
    std::memcpy(token->data, src.baseBuffer, kyStr::INLINE_SIZE);
    token->length = length;
  } else if (length < token->Capacity()) {
    std::memcpy(token->data, src.data, static_cast<size_t>(length) + 1);
    token->length = length;
  } else {
    token->kyStr::operator=(src);
  }
  const int type = src.type;
  token->type = type;
  token->subtype = type == TOKEN_NUMBER ? (src.subtype & ~NUMBER_VALUES_VALID) : src.subtype;
  token->line = 0;
  token->linesCrossed = src.linesCrossed;
  token->flags = src.flags;
  // The number values are left alone: the subtype above marks them to be computed again. What a
  // cached token never holds (positions, links, expansion depth) is written, not copied.
  token->whiteSpaceStart_p = nullptr;
  token->whiteSpaceEnd_p = src.whiteSpaceEnd_p;
  token->next = nullptr;
  token->cacheIndex = index;
  token->expansionDepth = 0;
}
