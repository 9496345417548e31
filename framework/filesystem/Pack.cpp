// Loading a pack: the zip directory walk, the name index and the pack checksum.
#include "framework/filesystem/Pack.h"

#include <cstring>

#include "corelib/Lib.h"
#include "corelib/hashing/MD4.h"
#include "framework/filesystem/PackDescription.h"
#include "framework/filesystem/PackSource.h"
#include "framework/filesystem/SafePath.h"

namespace {

// Names longer than this (the zip allows 65535) are refused rather than cut.
constexpr int MAX_ENTRY_NAME = 2048;

char NormalizedChar(char c) {
  if (c >= 'A' && c <= 'Z') {
    return static_cast<char>(c + ('a' - 'A'));
  }
  if (c == '\\' || c == ':') {
    return '/';
  }
  return c;
}

// Why an entry cannot be trusted, or null.
const char* EntryProblem(const char* name, unsigned long nameLength, unsigned long size) {
  if (nameLength >= static_cast<unsigned long>(MAX_ENTRY_NAME)) {
    return "name too long";
  }
  if (std::strlen(name) != nameLength) {
    return "NUL character in its name";
  }
  if (size >= 0x80000000ul) {
    return "size too large";
  }
  // a folder entry is checked without its one trailing separator
  kyStr path(name);
  if (path.Length() > 0 && (path[path.Length() - 1] == '/' || path[path.Length() - 1] == '\\')) {
    path.CapLength(path.Length() - 1);
  }
  if (!IsSafeRelativePath(path.c_str())) {
    return "unsafe path";
  }
  return nullptr;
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
  uint32_t hash = 2166136261u;
  for (const char* p = path; *p; p++) {
    hash ^= static_cast<unsigned char>(NormalizedChar(*p));
    hash *= 16777619u;
  }
  return hash;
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
    if (s.hash == hash && FS_FilenameCompare(entries[s.entry].name.c_str(), path) == 0) {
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
  unzFile uf = OpenPackHandle(source, osPath);
  if (!uf) {
    return nullptr;
  }
  unz_global_info gi;
  if (unzGetGlobalInfo(uf, &gi) != UNZ_OK) {
    unzClose(uf);
    return nullptr;
  }
  pakFile_t* pack = new pakFile_t;
  pack->osPath = osPath;
  pack->handle = uf;
  pack->source = source;
  pack->fileSize = source->size > 0x7fffffffu ? 0x7fffffff : static_cast<int>(source->size);

  // The stated count is not trusted for the allocation: entries are kept as they are read.
  std::vector<uint32_t> crcs;
  char name[MAX_ENTRY_NAME];
  int status = unzGoToFirstFile(uf);
  for (unsigned long i = 0; i < gi.number_entry && status == UNZ_OK; i++) {
    unz_file_info info;
    std::memset(name, 0, sizeof(name));
    if (unzGetCurrentFileInfo(uf, &info, name, sizeof(name) - 1, nullptr, 0, nullptr, 0) != UNZ_OK) {
      break;
    }
    pack->entries.emplace_back();
    pakFileEntry_t& entry = pack->entries.back();
    for (char* p = name; *p; p++) {
      *p = *p == '\\' ? '/' : kyStr::ToLower(*p);
    }
    entry.name = name;
    entry.nameHash = PackPathHash(name);
    entry.zipPosition = unzGetOffset(uf);
    entry.size = info.uncompressed_size >= 0x80000000ul ? 0 : static_cast<int>(info.uncompressed_size);
    if (const char* problem = EntryProblem(name, info.size_filename, info.uncompressed_size)) {
      kyLib::Warning("%s: entry %lu (%s) cannot be read: %s", osPath, i, name, problem);
      entry.readable = false;
    }
    if (info.uncompressed_size != 0) {
      crcs.push_back(static_cast<uint32_t>(LittleLong(static_cast<int32_t>(info.crc))));
    }
    status = unzGoToNextFile(uf);
  }
  pack->fileCount = static_cast<int>(pack->entries.size());
  if (pack->fileCount == 0 && gi.number_entry > 0) {
    delete pack;  // not one record of the directory could be read
    return nullptr;
  }
  if (static_cast<unsigned long>(pack->fileCount) < gi.number_entry) {
    kyLib::Warning("%s: zip directory ends after %d of %lu entries", osPath, pack->fileCount, gi.number_entry);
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
