// The stored forms: binary declaration files ("DCLB", version 3) and the global token cache
// file ("DBCH", version 2). Readers check every count, offset and size against the file.
#pragma once

#include <cstdint>

#include "corelib/containers/List.h"
#include "corelib/text/Str.h"

class kyFile;
class kyFile_Memory;
class kyDeclLocal;
class kyTokenCache;

#define DECL_BINARY_FOLDER "generated/declb/"
#define DECL_TOKEN_CACHE_FILE "generated/declb/globaltokens.cacheb"
constexpr int32_t DECL_BINARY_MAGIC = 0x424C4344;  // "DCLB" in file order
constexpr int32_t DECL_BINARY_VERSION = 3;
constexpr int32_t DECL_TOKEN_CACHE_MAGIC = 0x48434244;  // "DBCH" in file order
constexpr int32_t DECL_TOKEN_CACHE_VERSION = 2;
// Adaptive Huffman codes a byte in at least one bit; a larger unpacked size is a damaged file.
constexpr uint32_t DECL_MAX_UNPACK_RATIO = 8;
constexpr uint32_t DECL_MAX_UNPACKED = 64u << 20;

struct declBinaryEntry_t {
  kyStr typeName;
  kyStr declName;
  bool isText = false;
  uint32_t offset = 0;
};

// "generated/declb/" + path with "b" after its extension (".b" without one).
kyStr Decl_BinaryName(const char* path);
// The stored checksum, or -1 (with the warning) for a wrong magic or version or a directory that
// does not fit the file; the directory is empty then.
int32_t Decl_ReadBinaryDirectory(kyFile* file, kyList<declBinaryEntry_t>& directory);
// Reads the block header at the entry's offset; size is the unpacked size (text: length + 1),
// stored the bytes that follow. A text block's text goes to text; a stream block leaves the file
// at its packed data. False (with a warning) when the block does not fit the file or a text lacks
// its zero byte.
bool Decl_ReadBinaryBlock(kyFile* file, const declBinaryEntry_t& entry, uint32_t& size, kyStr* text,
                          uint32_t* stored = nullptr);
// Header, directory and one block per record (a stream when it holds one, else its text).
void Decl_WriteBinaryFile(kyFile* out, int32_t checksum, const kyList<declBinaryEntry_t>& directory,
                          const kyList<const kyDeclLocal*>& records);
// Reads the cache file's header and copies its packed bytes into packed; false with the reason.
bool Decl_ReadTokenCacheHeader(kyFile* file, kyFile_Memory& packed, int32_t& unpackedSize, kyStr& problem);
// What the cache holds in memory: 80 bytes a token and its two index arrays.
int Decl_TokenCacheBytes(const kyTokenCache& cache);
