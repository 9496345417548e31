// Loading a pack: the zip directory in one pass, the name index and the pack checksum.
#include "framework/filesystem/Pack.h"

#include <algorithm>
#include <cstring>

#include "corelib/Lib.h"
#include "corelib/hashing/MD4.h"
#include "framework/filesystem/PackDescription.h"
#include "framework/filesystem/PackSource.h"
#include "framework/filesystem/SafePath.h"
#include "framework/filesystem/ZipDirectory.h"

namespace {

// Names longer than this (the zip allows 65535) are refused rather than cut.
constexpr int MAX_ENTRY_NAME = 2048;
// Whole-file reads allocate an entry's size and one byte more in an int.
constexpr uint64_t MAX_ENTRY_SIZE = 0x7ffffffe;
// Deflate makes at most 1032 bytes of each compressed byte (258-byte matches in two bits).
constexpr uint64_t MAX_DEFLATE_RATIO = 1032;
constexpr uint16_t METHOD_STORED = 0;
constexpr uint16_t METHOD_DEFLATED = 8;

// Folding to lower case with "\" and ":" as "/", the spelling every lookup compares in.
struct normalizedChars_t {
  char map[256];
  constexpr normalizedChars_t() : map{} {
    for (int c = 0; c < 256; c++) {
      map[c] = static_cast<char>(c);
    }
    for (int c = 'A'; c <= 'Z'; c++) {
      map[c] = static_cast<char>(c + ('a' - 'A'));
    }
    map[static_cast<unsigned char>('\\')] = '/';
    map[static_cast<unsigned char>(':')] = '/';
  }
};
constexpr normalizedChars_t normalized;

inline char NormalizedChar(char c) { return normalized.map[static_cast<unsigned char>(c)]; }

// The stored form of an entry name: lower case with forward slashes (a ":" stays, and makes the
// entry unreadable).
struct storedChars_t {
  char map[256];
  constexpr storedChars_t() : map{} {
    for (int c = 0; c < 256; c++) {
      map[c] = c == ':' ? ':' : normalized.map[c];
    }
  }
};
constexpr storedChars_t stored;

// Why an entry cannot be trusted, or null. The stated size is checked against what the pack can
// hold before anything is allocated for it.
const char* EntryProblem(const char* name, size_t length, bool plain, const zipRecord_t& record, uint64_t packSize) {
  if (record.nameLength >= static_cast<uint32_t>(MAX_ENTRY_NAME)) {
    return "name too long";
  }
  if (length != record.nameLength) {
    return "NUL character in its name";
  }
  if (record.uncompressedSize > MAX_ENTRY_SIZE) {
    return "size too large";
  }
  if (record.compressedSize > packSize) {
    return "compressed size larger than the pack";
  }
  if (record.method == METHOD_STORED && record.compressedSize != record.uncompressedSize) {
    return "stored with a size other than its stated size";
  }
  if (record.method == METHOD_DEFLATED && record.uncompressedSize > record.compressedSize * MAX_DEFLATE_RATIO) {
    return "stated size more than its compressed data can inflate to";
  }
  // a folder entry is checked without its one trailing separator
  if (length > 0 && (name[length - 1] == '/' || name[length - 1] == '\\')) {
    length--;
  }
  if (!plain && !IsSafeRelativePath(name, length)) {
    return "unsafe path";
  }
  return nullptr;
}

// Eight folded characters to a multiply, so the multiplies' latency is not paid per character.
constexpr uint64_t HASH_START = 0x243f6a8885a308d3ull;
inline uint64_t MixHashWord(uint64_t hash, uint64_t word) {
  hash = (hash ^ word) * 0x9e3779b97f4a7c15ull;
  return hash ^ (hash >> 29);
}
inline uint32_t FinishHash(uint64_t hash) {
  hash *= 0xbf58476d1ce4e5b9ull;
  return static_cast<uint32_t>(hash ^ (hash >> 32));
}

constexpr uint64_t ONES = 0x0101010101010101ull;
constexpr uint64_t HIGH_BITS = 0x8080808080808080ull;

// The top bit of every byte of the word that equals b.
inline uint64_t BytesEqual(uint64_t word, unsigned char b) {
  uint64_t x = word ^ (ONES * b);
  return ~(((x & ~HIGH_BITS) + ~HIGH_BITS) | x) & HIGH_BITS;
}

// What one pass over an entry's stored name gives.
struct scannedName_t {
  size_t length;  // up to its first NUL
  uint32_t hash;  // PackPathHash of the name
  // No leading "/", no ":", no "//" and no "..": none of what can make a path unsafe, so the
  // safe-path rule need not be asked. A name that is not plain is put to the rule, which decides.
  bool plain;
};

// Copies an entry name up to its first NUL (at most limit bytes) into its stored form: lower case
// with forward slashes, terminated. Plain ASCII goes eight characters at a time.
scannedName_t ScanName(const char* text, size_t limit, char* out) {
  uint64_t hash = HASH_START;
  uint64_t found = 0;
  uint64_t slashBefore = 0;  // the previous word ended in a "/" (and in a "." for dotBefore)
  uint64_t dotBefore = 0;
  size_t i = 0;
  for (; i + 8 <= limit; i += 8) {
    uint64_t w;
    std::memcpy(&w, text + i, sizeof(w));
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    w = __builtin_bswap64(w);  // the first character is the low byte, as PackPathHash builds it
#endif
    if ((w & HIGH_BITS) || BytesEqual(w, 0)) {
      break;  // past ASCII, or the name ends in this word
    }
    uint64_t upper = (w + ONES * (0x80 - 'A')) & ~(w + ONES * (0x7f - 'Z')) & HIGH_BITS;
    uint64_t storedWord = (w | upper >> 2) ^ (BytesEqual(w, '\\') >> 7) * ('\\' ^ '/');
    uint64_t colon = BytesEqual(storedWord, ':');
    uint64_t slash = BytesEqual(storedWord, '/');
    uint64_t dot = BytesEqual(storedWord, '.');
    found |= colon | (slash & (slash << 8 | slashBefore)) | (dot & (dot << 8 | dotBefore));
    slashBefore = slash >> 56;
    dotBefore = dot >> 56;
    hash = MixHashWord(hash, storedWord ^ (colon >> 7) * (':' ^ '/'));
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    storedWord = __builtin_bswap64(storedWord);
#endif
    std::memcpy(out + i, &storedWord, sizeof(storedWord));
  }
  // the rest a character at a time, in words of eight for the hash as PackPathHash builds them
  uint64_t word = 0;
  char previous = i ? out[i - 1] : '\0';
  for (; i < limit && text[i]; i++) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    char storedChar = stored.map[c];
    out[i] = storedChar;
    found |= storedChar == ':' || (storedChar == '/' && previous == '/') || (storedChar == '.' && previous == '.');
    previous = storedChar;
    word |= static_cast<uint64_t>(static_cast<unsigned char>(normalized.map[c])) << (8 * (i % 8));
    if (i % 8 == 7) {
      hash = MixHashWord(hash, word);
      word = 0;
    }
  }
  out[i] = '\0';
  return {i, FinishHash(MixHashWord(hash, word)), i > 0 && out[0] != '/' && found == 0};
}

// FS_FilenameCompare against a readable entry's name, which is stored folded already (a name with
// ":" is never readable), so only the asked path needs folding.
bool IsStoredName(const char* stored, const char* path) {
  for (;; stored++, path++) {
    char c = NormalizedChar(*path);
    if (*stored != c) {
      return false;
    }
    if (!c) {
      return true;
    }
  }
}

void BuildIndex(pakFile_t& pack) {
  size_t capacity = 16;
  while (capacity < pack.entries.size() * 2) {
    capacity <<= 1;
  }
  pack.fileHash.assign(capacity, pakFile_t::indexSlot_t{0, -1});
  size_t mask = capacity - 1;
  for (size_t i = 0; i < pack.entries.size(); i++) {
    const pakFileEntry_t& entry = pack.entries[i];
    if (!entry.readable) {
      continue;
    }
    for (size_t slot = entry.nameHash & mask;; slot = (slot + 1) & mask) {
      pakFile_t::indexSlot_t& s = pack.fileHash[slot];
      if (s.entry < 0) {
        s = {entry.nameHash, static_cast<int32_t>(i)};
        break;
      }
      if (s.hash == entry.nameHash && pack.entries[s.entry].name == entry.name) {
        s.entry = static_cast<int32_t>(i);  // the later of two equal names wins
        break;
      }
    }
  }
}

}  // namespace

uint32_t PackPathHash(const char* path) {
  uint64_t hash = HASH_START;
  for (int n = 8; n == 8; path += 8) {
    uint64_t word = 0;
    for (n = 0; n < 8 && path[n]; n++) {
      word |= static_cast<uint64_t>(static_cast<unsigned char>(NormalizedChar(path[n]))) << (8 * n);
    }
    hash = MixHashWord(hash, word);
  }
  return FinishHash(hash);
}

int PackNameHash(const char* path) {
  int hash = 0;
  for (int i = 0; path[i] && path[i] != '.'; i++) {
    char c = path[i] == '\\' ? '/' : kyStr::ToLower(path[i]);
    hash += static_cast<int>(c) * (119 + i);
  }
  return hash & 1023;
}

int FS_FilenameCompare(const char* a, const char* b) {
  for (;; a++, b++) {
    char c1 = NormalizedChar(*a);
    char c2 = NormalizedChar(*b);
    if (c1 != c2) {
      return 1;
    }
    if (!c1) {
      return 0;
    }
  }
}

const pakFileEntry_t* pakFile_t::Find(const char* path, uint32_t hash) const {
  if (fileHash.empty()) {
    return nullptr;
  }
  size_t mask = fileHash.size() - 1;
  for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    const indexSlot_t& s = fileHash[slot];
    if (s.entry < 0) {
      return nullptr;
    }
    if (s.hash == hash && IsStoredName(entries[s.entry].name.c_str(), path)) {
      return &entries[s.entry];
    }
  }
}

const pakFileEntry_t* pakFile_t::Find(const char* path) const { return Find(path, PackPathHash(path)); }

pakFile_t::~pakFile_t() {
  delete description;
  if (handle) {
    unzClose(static_cast<unzFile>(handle));
  }
}

pakFile_t* LoadPackFile(const char* osPath) {
  std::shared_ptr<packSource_t> source = packSource_t::Open(osPath);
  if (!source) {
    return nullptr;
  }
  // The zip reader serves the entries, so a pack it does not accept is no pack.
  unzFile uf = OpenPackHandle(source, osPath);
  if (!uf) {
    return nullptr;
  }
  unz_global_info64 gi;
  if (unzGetGlobalInfo64(uf, &gi) != UNZ_OK) {
    unzClose(uf);
    return nullptr;
  }
  // The directory is walked here in one read; the reader's own view of where it starts and how
  // many records it states must agree, since the reader opens the entries at these positions.
  kyZipDirectory directory;
  uint64_t firstPosition = unzGetOffset64(uf);
  if (!directory.Read(*source) || directory.StatedCount() != gi.number_entry ||
      (firstPosition != 0 && firstPosition != directory.FirstPosition())) {
    kyLib::Warning("%s: the zip directory cannot be read", osPath);
    unzClose(uf);
    return nullptr;
  }
  pakFile_t* pack = new pakFile_t;
  pack->osPath = osPath;
  pack->handle = uf;
  pack->source = source;
  pack->fileSize = source->size > 0x7fffffffu ? 0x7fffffff : static_cast<int>(source->size);

  // The stated count is not trusted for the allocation: no record is smaller than its fixed part.
  size_t fits = static_cast<size_t>(std::min<uint64_t>(gi.number_entry, source->size / 46));
  pack->entries.reserve(fits);
  std::vector<uint32_t> crcs;
  crcs.reserve(fits);
  // Names go into one block as they are read (each record is larger than its name with a NUL),
  // which is then cut to what they took.
  std::unique_ptr<char[]> block(new char[directory.Length() + 1]);
  std::vector<uint32_t> nameAt;
  nameAt.reserve(fits);
  size_t used = 0;
  zipRecord_t record;
  for (uint64_t i = 0; i < gi.number_entry && directory.Next(record, MAX_ENTRY_NAME - 1); i++) {
    char* name = block.get() + used;
    scannedName_t scanned = ScanName(record.name, std::min<uint32_t>(record.nameLength, MAX_ENTRY_NAME - 1), name);
    size_t length = scanned.length;
    nameAt.push_back(static_cast<uint32_t>(used));
    used += length + 1;
    pack->entries.emplace_back();
    pakFileEntry_t& entry = pack->entries.back();
    entry.name.Point(name, static_cast<int>(length));
    entry.nameHash = scanned.hash;
    entry.zipPosition = static_cast<unsigned long>(record.position);
    entry.size = record.uncompressedSize > MAX_ENTRY_SIZE ? 0 : static_cast<int>(record.uncompressedSize);
    if (const char* problem = EntryProblem(name, length, scanned.plain, record, source->size)) {
      kyLib::Warning("%s: entry %lu (%s) cannot be read: %s", osPath, static_cast<unsigned long>(i), name, problem);
      entry.readable = false;
    }
    if (record.uncompressedSize != 0) {
      crcs.push_back(static_cast<uint32_t>(LittleLong(static_cast<int32_t>(record.crc))));
    }
  }
  pack->names.reset(new char[used]);
  std::memcpy(pack->names.get(), block.get(), used);
  for (size_t i = 0; i < pack->entries.size(); i++) {
    pakFileEntry_t& entry = pack->entries[i];
    entry.name.Point(pack->names.get() + nameAt[i], entry.name.Length());
  }
  pack->fileCount = static_cast<int>(pack->entries.size());
  if (pack->fileCount == 0 && gi.number_entry > 0) {
    delete pack;  // not one record of the directory could be read
    return nullptr;
  }
  if (static_cast<uint64_t>(pack->fileCount) < gi.number_entry) {
    kyLib::Warning("%s: zip directory ends after %d of %lu entries", osPath, pack->fileCount,
                   static_cast<unsigned long>(gi.number_entry));
  }
  BuildIndex(*pack);
  pack->isAddon = pack->Find("addon.conf") != nullptr;
  static const uint32_t none = 0;
  const void* words = crcs.empty() ? &none : static_cast<const void*>(crcs.data());
  pack->checksum = static_cast<uint32_t>(
      LittleLong(static_cast<int32_t>(MD4_BlockChecksum(words, static_cast<int>(crcs.size() * 4)))));
  return pack;
}

void FreePackFile(pakFile_t* pack) { delete pack; }

void kyPackIndex::Clear() {
  slots.clear();
  hits.clear();
  names = 0;
}

void kyPackIndex::Grow() {
  std::vector<slot_t> old;
  old.swap(slots);
  slots.assign(old.empty() ? 1024 : old.size() * 2, slot_t{0, -1, -1});
  size_t mask = slots.size() - 1;
  for (const slot_t& s : old) {
    if (s.first < 0) {
      continue;
    }
    size_t i = s.hash & mask;
    while (slots[i].first >= 0) {
      i = (i + 1) & mask;
    }
    slots[i] = s;
  }
}

void kyPackIndex::Add(pakFile_t* pack) {
  for (const pakFileEntry_t& entry : pack->entries) {
    // of two equal names in one pack only the one its own index serves is added
    if (!entry.readable || pack->Find(entry.name.c_str(), entry.nameHash) != &entry) {
      continue;
    }
    if ((names + 1) * 2 > slots.size()) {
      Grow();
    }
    size_t mask = slots.size() - 1;
    size_t i = entry.nameHash & mask;
    while (slots[i].first >= 0 &&
           (slots[i].hash != entry.nameHash ||
            FS_FilenameCompare(hits[slots[i].first].entry->name.c_str(), entry.name.c_str()) != 0)) {
      i = (i + 1) & mask;
    }
    int hit = static_cast<int>(hits.size());
    hits.push_back({pack, &entry, -1});
    if (slots[i].first < 0) {
      slots[i] = {entry.nameHash, hit, hit};
      names++;
    } else {
      hits[slots[i].last].next = hit;
      slots[i].last = hit;
    }
  }
}

int kyPackIndex::First(const char* path, uint32_t hash) const {
  if (slots.empty()) {
    return -1;
  }
  size_t mask = slots.size() - 1;
  for (size_t i = hash & mask; slots[i].first >= 0; i = (i + 1) & mask) {
    if (slots[i].hash == hash && FS_FilenameCompare(hits[slots[i].first].entry->name.c_str(), path) == 0) {
      return slots[i].first;
    }
  }
  return -1;
}
