// One loaded ".pk4" zip pack: its entry table, its name index and the checksum of its contents.
// The zip reader itself stays inside Pack.cpp and FileInZip.cpp.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "corelib/text/Str.h"

struct pakDescription_t;
struct packSource_t;

// An entry's name, held in its pack's one block of names.
class packEntryName_t {
public:
  const char* c_str() const { return text; }
  int Length() const { return length; }
  char operator[](int i) const { return text[i]; }
  bool operator==(const packEntryName_t& other) const {
    return length == other.length && std::memcmp(text, other.text, static_cast<size_t>(length)) == 0;
  }
  bool operator==(const char* other) const { return std::strcmp(text, other) == 0; }
  void Point(const char* at, int count) {
    text = at;
    length = count;
  }

private:
  const char* text = "";
  int length = 0;
};

// One file of a pack.
struct pakFileEntry_t {
  packEntryName_t name;    // lower case, forward slashes; a folder entry keeps its trailing "/"
  unsigned long zipPosition = 0;  // the entry's central-directory offset, as the zip reader reports it
  uint32_t nameHash = 0;   // PackPathHash of the name
  int size = 0;            // uncompressed bytes
  // False for entries whose size, name or path cannot be trusted: they are never found, opened or listed.
  bool readable = true;
};

// How a pack stands against a pure list; classified once by the pure-list code.
enum pureStatus_t {
  PURE_UNCHECKED = 0,
  PURE_IF_REFERENCED = 1,  // on a server's pure list once a file was opened from it
  PURE_MANDATORY = 2,      // always on a server's pure list
  PURE_EXEMPT = 3,         // only files every client may differ in: never listed, always searched
};

struct pakFile_t {
  kyStr osPath;
  void* handle = nullptr;  // the zip reader's handle over the pack's own stream
  uint32_t checksum = 0;
  int fileCount = 0;       // entries read from the zip directory
  int fileSize = 0;        // bytes of the pack file
  bool referenced = false;
  int gameCodeStatus = 0;  // 0 not yet examined, 1 holds "binary.conf", 2 does not
  bool isAddon = false;    // holds "addon.conf"
  bool addonSearched = false;
  pakDescription_t* description = nullptr;  // from "addon.conf" or "pakmeta.conf", owned
  int pureStatus = PURE_UNCHECKED;
  bool newlyDownloaded = false;
  std::vector<pakFileEntry_t> entries;  // in zip-directory order
  std::unique_ptr<char[]> names;        // every entry's name with its NUL, in entry order

  ~pakFile_t();

  // The readable entry stored under the path (case and slash kind ignored; hash from PackPathHash),
  // or null. When a pack holds one name twice the later one in the directory wins.
  const pakFileEntry_t* Find(const char* path, uint32_t hash) const;
  const pakFileEntry_t* Find(const char* path) const;

  // The shared source that every in-pack file of this pack reads through (kept alive by open files).
  std::shared_ptr<packSource_t> source;
  // The entries below each folder, made by the pack's first listing (FileSystemListing.cpp).
  std::shared_ptr<struct packFolderIndex_t> folderIndex;

  // Slots of the open-addressed name index: the full name hash and the entry's position, -1 free.
  struct indexSlot_t {
    uint32_t hash;
    int32_t entry;
  };
  std::vector<indexSlot_t> fileHash;
};

// Hash of a relative path with A-Z folded to lower case and "\" and ":" taken as "/", so every
// spelling that FilenameCompare calls equal hashes alike.
uint32_t PackPathHash(const char* path);

// The short name hash (0..1023) over the part before the first period.
int PackNameHash(const char* path);

// 0 when the two paths are the same file name (case ignored, "\" and ":" equal to "/"), 1 otherwise.
int FS_FilenameCompare(const char* a, const char* b);

// Loads the pack's directory, index and checksum; null when the file cannot be opened or is not a
// zip. Entries that cannot be trusted are kept unreadable with a warning.
pakFile_t* LoadPackFile(const char* osPath);
void FreePackFile(pakFile_t* pack);

// Every readable entry of a list of packs by name, in the order the packs were added: one probe
// tells which packs hold a name, so a walk of the search list need not probe each pack's index.
class kyPackIndex {
public:
  struct hit_t {
    pakFile_t* pack;
    const pakFileEntry_t* entry;
    int next;  // the next pack holding the name, -1 at the end
  };

  void Clear();
  // Adds the pack's readable entries after those of the packs added before.
  void Add(pakFile_t* pack);
  // The first hit for the name (hash from PackPathHash), -1 when no pack holds it.
  int First(const char* path, uint32_t hash) const;
  // The pack's entry for the name along the chain from First, or null.
  const pakFileEntry_t* EntryIn(int first, const pakFile_t* pack) const {
    for (int i = first; i >= 0; i = hits[i].next) {
      if (hits[i].pack == pack) {
        return hits[i].entry;
      }
    }
    return nullptr;
  }
  const hit_t& Hit(int index) const { return hits[index]; }

private:
  struct slot_t {
    uint32_t hash;
    int32_t first;
    int32_t last;
  };
  void Grow();

  std::vector<slot_t> slots;
  std::vector<hit_t> hits;
  size_t names = 0;
};
