// Opening and reading files by relative path through the search list: loose-file and pure rules,
// copying from the CD path, the case fix-up of OS names, whole-file reads with the event journal.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "corelib/Lib.h"
#include "corelib/host/CVar.h"
#include "corelib/host/CVarSystem.h"
#include "corelib/host/Common.h"
#include "corelib/host/Sys.h"
#include "corelib/memory/Heap.h"
#include "framework/common/EventLoop.h"
#include "framework/filesystem/File.h"
#include "framework/filesystem/FileInZip.h"
#include "framework/filesystem/FileSystemLocal.h"
#include "framework/filesystem/Pack.h"

// Turns relative paths into open files by walking the search list in order, where the first folder
// or pack that can deliver the path wins. While a pure list is set, folders give out only the
// permitted kinds of loose file and packs must pass PureListAllows. Opening also leaves marks that
// the pure code reads later: packs become referenced, and a loose file outside the permitted kinds
// sets loadedFromDirectory. ReadFile builds on this to load a file whole into a buffer that
// FreeFile must give back, and it can record or replay config files through the event journal.
extern kyCVar fs_debug;
extern kyCVar fs_copyfiles;
extern kyCVar fs_basepath;
extern kyCVar fs_savepath;
extern kyCVar fs_cdpath;
extern kyCVar fs_caseSensitiveOS;

namespace {

// Whole-file reads allocate the length and a terminating byte in an int.
constexpr int MAX_READ_FILE_SIZE = 0x7fffffff;
// The first buffer of a deflated pack entry read whole; it doubles while the entry delivers.
constexpr int FIRST_INFLATE_BLOCK = 1 << 20;

// Case matters here, and the text must be longer than the ending, so ".cfg" alone does not match.
bool EndsWith(const char* text, int length, const char* ending) {
  int n = static_cast<int>(std::strlen(ending));
  return length > n && std::strcmp(text + length - n, ending) == 0;
}

bool BeginsWith(const char* text, const char* start) { return std::strncmp(text, start, std::strlen(start)) == 0; }

}  // namespace

// Rejects a dot followed by another dot or a separator, two separators in a row, and a double
// colon. So "../a", "maps/./a", "maps//a" and "a..b" are refused, while "maps/a.map" passes.
// Callers strip one leading separator first.
bool kyFileSystemLocal::IsUnsafePath(const char* relativePath) {
  for (const char* p = relativePath; *p; p++) {
    bool separator = p[0] == '/' || p[0] == '\\';
    if (p[0] == '.' && (p[1] == '.' || p[1] == '/' || p[1] == '\\')) {
      return true;
    }
    if (separator && (p[1] == '/' || p[1] == '\\')) {
      return true;
    }
    if (p[0] == ':' && p[1] == ':') {
      return true;
    }
  }
  return false;
}

// Serves two purposes in OpenFileRead: under a pure list it decides which files may come from
// folders, and without one it decides whether a loose read forces a later switch to pure mode to
// restart.
bool kyFileSystemLocal::IsLooseFileAllowed(const char* relativePath) {
  // the start-up marker is read from wherever it lies and says nothing about the game's data
  if (std::strcmp(relativePath, "fs.chk") == 0) {
    return true;
  }
  int length = static_cast<int>(std::strlen(relativePath));
  for (const char* ending : {".cfg", ".dat", ".dll", ".so", ".dylib", ".scriptcfg"}) {
    if (EndsWith(relativePath, length, ending)) {
      return true;
    }
  }
  struct Rule {
    const char* start;
    const char* end;
  } static const rules[] = {
      {"vonotextures", ".vono"}, {"screenshots", ".tga"}, {"massive/textures", ".dds"},
      {"demos", ".ndm"},         {"demos", ".ucmd"},      {"video", ".bik"},
  };
  // Both parts must match: "demos/run.ndm" is permitted, "maps/run.ndm" is not. The endings in the
  // loop above count in whatever folder they lie.
  for (const Rule& r : rules) {
    if (BeginsWith(relativePath, r.start) && EndsWith(relativePath, length, r.end)) {
      return true;
    }
  }
  return false;
}

// Measures by seeking to the end and then restores the position, so it can be called in the middle
// of reading. Lengths beyond the int range are cut to 0x7fffffff.
int kyFileSystemLocal::SystemFileLength(FILE* stream) {
  long pos = std::ftell(stream);
  std::fseek(stream, 0, SEEK_END);
  long end = std::ftell(stream);
  std::fseek(stream, pos, SEEK_SET);
  return end > 0x7fffffffL ? 0x7fffffff : static_cast<int>(end);
}

// Opens an OS path and, when fs_caseSensitiveOS is on and the exact name fails, searches the
// folder for a name that differs only in case. The folder part must already be spelled as on disk,
// because only the last name is replaced. caseFixedName receives the name that was opened.
FILE* kyFileSystemLocal::OpenSystemFile(const char* OSPath, const char* mode, kyStr* caseFixedName) {
  struct stat st;
  // On POSIX systems fopen can succeed on a folder in read mode and fail only at the first read,
  // so anything but a regular file is turned away here. A path that stat cannot find goes on,
  // since the case search may still find it.
  if (stat(OSPath, &st) == 0 && !S_ISREG(st.st_mode)) {
    errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    return nullptr;
  }
  FILE* f = std::fopen(OSPath, mode);
  kyStr path = OSPath;
  if (f || !fs_caseSensitiveOS.GetBool()) {
    if (caseFixedName) {
      path.ExtractFileName(*caseFixedName);
    }
    return f;
  }
  kyStr folder;
  path.ExtractFilePath(folder);
  // Takes the closing slashes off the folder so that candidates are joined with exactly one; the
  // length test keeps a lone "/" intact.
  while (folder.Length() > 1 && folder[folder.Length() - 1] == '/') {
    folder.CapLength(folder.Length() - 1);
  }
  kyStrList names;
  if (ListSystemFolder(folder.c_str(), "", names) <= 0) {
    return nullptr;
  }
  for (int i = 0; i < names.Num(); i++) {
    kyStr candidate = folder + "/" + names[i];
    // The whole path is compared, but the folder part is identical by construction, so only the
    // file name decides. Several names can match on a case-sensitive disk, and one that fails to
    // open does not end the search.
    if (candidate.CompareNoCase(OSPath) != 0) {
      continue;
    }
    f = std::fopen(candidate.c_str(), mode);
    if (f) {
      if (caseFixedName) {
        *caseFixedName = names[i];
      }
      if (fs_debug.GetInteger()) {
        common->Printf("kyFileSystemLocal::OpenFileRead: changed %s to %s\n", OSPath, candidate.c_str());
      }
      return f;
    }
    common->Warning("kyFileSystemLocal::OpenFileRead: fs_caseSensitiveOS 1 could not open %s", candidate.c_str());
  }
  return nullptr;
}

// On success OSPath is rewritten to the spelling found on disk: "base/maps/A.map" becomes
// "base/maps/a.map" if that is the file's name. On failure it keeps the caller's spelling.
FILE* kyFileSystemLocal::OpenSystemFileFixName(kyStr& OSPath, const char* mode) {
  kyStr fixedName;
  FILE* f = OpenSystemFile(OSPath.c_str(), mode, &fixedName);
  if (f) {
    kyStr folder;
    OSPath.ExtractFilePath(folder);
    while (folder.Length() > 1 && folder[folder.Length() - 1] == '/') {
      folder.CapLength(folder.Length() - 1);
    }
    OSPath = folder + "/" + fixedName;
  }
  return f;
}

// Copies a file just found in a folder to the same place under fs_savepath, depending on
// fs_copyfiles. The target joins the requested folder with the name as found on disk, so the copy
// keeps the real spelling.
void kyFileSystemLocal::ApplyCopyRules(const searchFolder_t& folder, const char* relativePath, const kyStr& fixedPath) {
  int mode = fs_copyfiles.GetInteger();
  bool inCD = folder.path == fs_cdpath.GetString();
  bool inSave = folder.path == fs_savepath.GetString();
  bool inBase = folder.path == fs_basepath.GetString();
  kyStr fileName;
  fixedPath.ExtractFileName(fileName);
  kyStr relativeFolder;
  kyStr(relativePath).ExtractFilePath(relativeFolder);
  kyStr target = BuildOSPath(fs_savepath.GetString(), folder.gamedir.c_str(), (relativeFolder + fileName).c_str());
  switch (mode) {
    case 1:
    // Mode 5 copies like mode 1 here; its extra comparison against the CD path happens earlier, in
    // OpenFileRead.
    case 5:
      if (inCD) {
        CopyFile(fixedPath.c_str(), target.c_str());
      }
      break;
    case 2:
      if (inCD) {
        CopyFile(fixedPath.c_str(), target.c_str());
      } else if (inSave || inBase) {
        // A file found in the save or base path is replaced only if both a CD version and a copy
        // under fs_savepath exist and the CD version is newer. Both handles are closed before
        // CopyFile writes to the target.
        kyStr cdPath = BuildOSPath(fs_cdpath.GetString(), folder.gamedir.c_str(), relativePath);
        FILE* cd = OpenSystemFile(cdPath.c_str(), "rb");
        FILE* copy = OpenSystemFile(target.c_str(), "rb");
        bool newer = cd && copy && Sys_FileTimeStamp(cd) > Sys_FileTimeStamp(copy);
        if (cd) {
          std::fclose(cd);
        }
        if (copy) {
          std::fclose(copy);
        }
        if (newer) {
          CopyFile(cdPath.c_str(), target.c_str());
        }
      }
      break;
    case 3:
      if (inCD || inBase) {
        CopyFile(fixedPath.c_str(), target.c_str());
      }
      break;
    case 4:
      // Differs from mode 1 only when fs_cdpath and fs_basepath name the same folder, in which
      // case nothing is copied.
      if (inCD && !inBase) {
        CopyFile(fixedPath.c_str(), target.c_str());
      }
      break;
    default:
      break;
  }
}

// Returns the first hit in search order, or null. A candidate that cannot be opened does not end
// the search, so a later folder or pack can still deliver the path. The caller owns the result and
// gives it back through CloseFile.
kyFile* kyFileSystemLocal::OpenFileRead(const char* relativePath, int searchFlags, pakFile_t** foundInPak,
                                        bool allowCopyFiles, const char* gamedir) {
  CheckInitialized();
  if (!relativePath) {
    common->FatalError("kyFileSystemLocal::OpenFileRead: NULL 'relativePath' parameter passed\n");
  }
  if (foundInPak) {
    *foundInPak = nullptr;
  }
  if (relativePath[0] == '/' || relativePath[0] == '\\') {
    relativePath++;
  }
  if (!relativePath[0] || IsUnsafePath(relativePath)) {
    return nullptr;
  }
  // Computed after the leading separator is gone, because the index probe and the add-on lookup
  // both use this hash together with the stripped path.
  uint32_t hash = PackPathHash(relativePath);
  // one probe says which packs of the search list hold the path
  int packHit = packIndex.First(relativePath, hash);
  bool debug = fs_debug.GetInteger() != 0;

  for (searchListNode_t* node = searchList; node; node = node->next) {
    if (node->dir && (searchFlags & SEARCH_FOLDERS)) {
      if (pureList.Num() && !IsLooseFileAllowed(relativePath)) {
        continue;
      }
      const searchFolder_t& folder = *node->dir;
      // The gamedir filter concerns folders only; packs are searched whatever gamedir was asked
      // for.
      if (gamedir && gamedir[0] && folder.gamedir != gamedir) {
        continue;
      }
      kyStr OSPath = BuildOSPath(folder.path.c_str(), folder.gamedir.c_str(), relativePath);
      FILE* fp = OpenSystemFileFixName(OSPath, "rb");
      if (!fp) {
        continue;
      }
      if (allowCopyFiles && fs_copyfiles.GetInteger() == 5 && folder.path != fs_cdpath.GetString() &&
          (folder.path == fs_savepath.GetString() || folder.path == fs_basepath.GetString())) {
        // refresh a changed file from the CD path before handing it out
        kyStr cdPath = BuildOSPath(fs_cdpath.GetString(), folder.gamedir.c_str(), relativePath);
        FILE* cd = OpenSystemFile(cdPath.c_str(), "rb");
        if (cd) {
          bool differs = GetOSFileChecksum(cd) != GetOSFileChecksum(fp);
          std::fclose(cd);
          if (differs) {
            // Closed before the copy because fp may be the very file under fs_savepath that is
            // about to be overwritten. The refreshed copy is then opened from there, and if that
            // fails the search moves on.
            std::fclose(fp);
            kyStr target = BuildOSPath(fs_savepath.GetString(), folder.gamedir.c_str(), relativePath);
            CopyFile(cdPath.c_str(), target.c_str());
            OSPath = target;
            fp = OpenSystemFileFixName(OSPath, "rb");
            if (!fp) {
              continue;
            }
          } else {
            // The checksum has read through the file, so the position must return to the start
            // before the caller gets it.
            std::rewind(fp);
          }
        } else {
          std::rewind(fp);
        }
      }
      kyFile_Permanent* file = NewPermanentFile(fp, relativePath, OSPath.c_str(), FS_READ);
      if (debug) {
        common->DPrintf("kyFileSystem::OpenFileRead: %s (found in '%s/%s')\n", relativePath, folder.path.c_str(),
                        folder.gamedir.c_str());
      }
      // (A server's restart list waiting for the next start is no reason to stop here: the restart
      // builds the pure list afresh, and a loose read before it changes nothing of that.)
      if (!loadedFromDirectory && !IsLooseFileAllowed(relativePath)) {
        if (!startupFlag) {
          common->DPrintf("filesystem: switching to pure mode will require a restart.\n'%s' loaded from directory.\n",
                          relativePath);
        }
        // Stays set once it is set here; SetPureServerChecksums then answers with a restart even
        // if all packs match.
        loadedFromDirectory = true;
      }
      if (allowCopyFiles && fs_copyfiles.GetInteger()) {
        ApplyCopyRules(folder, relativePath, OSPath);
      }
      return file;
    }
    if (node->pack && (searchFlags & SEARCH_PACKS)) {
      pakFile_t* pack = node->pack;
      // A negative packHit means no indexed pack holds the path, so packs are passed over without
      // a lookup of their own.
      const pakFileEntry_t* entry = packHit < 0 ? nullptr : packIndex.EntryIn(packHit, pack);
      if (!entry || !PureListAllows(pack)) {
        continue;
      }
      if (searchFlags & SEARCH_GAME_CODE_PACKS) {
        // Status 0 means not yet examined, so a pack is examined only when a game code search
        // reaches it; only status 1 lets it through.
        if (pack->gameCodeStatus == 0) {
          ExamineGameCode(pack);
        }
        if (pack->gameCodeStatus != 1) {
          continue;
        }
      }
      kyFile_InZip* file = OpenPackEntry(pack, entry, relativePath);
      if (!file) {
        continue;
      }
      if (foundInPak) {
        *foundInPak = pack;
      }
      // The mark brings packs that are neither exempt nor base packs into the server's pure list,
      // so lookups that should not influence that list must pass SEARCH_NO_REFERENCE.
      if (!pack->referenced && !(searchFlags & SEARCH_NO_REFERENCE)) {
        if (debug) {
          common->DPrintf("kyFileSystem::OpenFileRead: %s -> adding %s to referenced paks\n", relativePath,
                          pack->osPath.c_str());
        }
        pack->referenced = true;
      }
      if (debug) {
        common->DPrintf("kyFileSystem::OpenFileRead: %s (found in '%s')\n", relativePath, pack->osPath.c_str());
      }
      return file;
    }
  }
  // Add-on packs are a last resort after the whole search list has failed. They are looked up pack
  // by pack, without the pure check, and are not marked as referenced.
  if (searchFlags & SEARCH_ADDON_LIST) {
    for (searchListNode_t* node = addonList; node; node = node->next) {
      const pakFileEntry_t* entry = node->pack->Find(relativePath, hash);
      if (!entry) {
        continue;
      }
      kyFile_InZip* file = OpenPackEntry(node->pack, entry, relativePath);
      if (!file) {
        continue;
      }
      if (foundInPak) {
        *foundInPak = node->pack;
      }
      if (debug) {
        common->DPrintf("kyFileSystem::OpenFileRead: %s (found in addon pk4 '%s')\n", relativePath,
                        node->pack->osPath.c_str());
      }
      return file;
    }
  }
  if (debug) {
    common->DPrintf("Can't find %s\n", relativePath);
  }
  return nullptr;
}

// With reference false the search also reaches the add-on list and leaves no mark on packs; with
// true it does the opposite on both counts.
kyFile* kyFileSystemLocal::OpenFileReadDefault(const char* relativePath, bool allowCopyFiles, const char* gamedir,
                                               bool reference) {
  int flags = reference ? (SEARCH_FOLDERS | SEARCH_PACKS)
                        : (SEARCH_FOLDERS | SEARCH_PACKS | SEARCH_NO_REFERENCE | SEARCH_ADDON_LIST);
  return OpenFileRead(relativePath, flags, nullptr, allowCopyFiles, gamedir);
}

// Returns the length, or -1 on failure. With a null buffer the file is opened only to learn its
// length and timestamp. On success the caller owns a buffer with one extra zero byte and must hand
// it to FreeFile.
int kyFileSystemLocal::ReadFile(const char* relativePath, void** buffer, unsigned int* timestamp, bool reference) {
  CheckInitialized();
  if (!relativePath || !relativePath[0]) {
    common->FatalError("kyFileSystemLocal::ReadFile with empty name\n");
  }
  if (timestamp) {
    *timestamp = 0xFFFFFFFFu;
  }
  if (buffer) {
    *buffer = nullptr;
  }
  const char* cfg = std::strstr(relativePath, ".cfg");
  // The first ".cfg" must close the name, so "a.cfg" takes part in journaling and "a.cfg.bak" does
  // not.
  bool isConfig = cfg && cfg[4] == '\0';
  // At level 2 the contents come from the journal and no file is opened, so the timestamp stays at
  // 0xFFFFFFFF.
  if (isConfig && buffer && eventLoop->JournalLevel() == 2) {
    filesLoaded++;
    buffersOutstanding++;
    common->DPrintf("Loading %s from journal file.\n", relativePath);
    char* data = nullptr;
    int length = -1;
    if (!eventLoop->ReadJournalRecord(&data, length)) {
      buffersOutstanding--;
      return -1;
    }
    *buffer = data;
    return length;
  }
  // Copy rules apply only when the contents are wanted; a mere length query copies nothing.
  kyFile* f = OpenFileReadDefault(relativePath, buffer != nullptr, nullptr, reference);
  if (!f) {
    return -1;
  }
  int length = f->Length();
  if (timestamp) {
    *timestamp = f->Timestamp();
  }
  if (!buffer) {
    CloseFile(f);
    return length;
  }
  // The largest accepted length is 0x7ffffffe, so length plus the terminating byte still fits an
  // int.
  if (length < 0 || length >= MAX_READ_FILE_SIZE) {
    common->Warning("kyFileSystemLocal::ReadFile: '%s' of %d bytes is too large to read whole", relativePath, length);
    CloseFile(f);
    return -1;
  }
  filesLoaded++;
  buffersOutstanding++;
  // A deflated pack entry's size is only stated until its bytes inflate, so its buffer grows
  // with what arrives rather than being allocated whole on the statement.
  kyFile_InZip* zipped = dynamic_cast<kyFile_InZip*>(f);
  // A deflated entry stated as 5 MiB starts at 1 MiB and grows to 2, 4 and finally 5 MiB, the last
  // step limited by the length. Stored entries and loose files get their full size at once, and an
  // empty file gets just the terminating byte.
  int capacity = zipped && !zipped->IsStored() ? std::min(length, FIRST_INFLATE_BLOCK) : length;
  char* data = static_cast<char*>(Mem_Alloc(capacity + 1));
  int got = f->Read(data, capacity);
  // Goes on only while the buffer was filled and more is stated; a short read ends the loop and is
  // caught by the length check below.
  while (got == capacity && capacity < length) {
    // Doubled in 64 bits, because twice 1 GiB is already beyond an int; the minimum brings it back
    // into range.
    int larger = static_cast<int>(std::min<int64_t>(length, int64_t{capacity} * 2));
    char* grown = static_cast<char*>(Mem_Alloc(larger + 1));
    std::memcpy(grown, data, static_cast<size_t>(got));
    Mem_Free(data);
    data = grown;
    capacity = larger;
    got += f->Read(data + got, capacity - got);
  }
  CloseFile(f);
  if (got != length) {
    // a file that shrank or a damaged pack entry is not handed out half read
    common->Warning("kyFileSystemLocal::ReadFile: '%s' read %d of %d bytes", relativePath, got, length);
    Mem_Free(data);
    buffersOutstanding--;
    return -1;
  }
  data[length] = '\0';
  *buffer = data;
  // Recorded only after a complete read, so a failed load leaves no record in the journal.
  if (isConfig && eventLoop->JournalLevel() == 1) {
    common->DPrintf("Writing %s to journal file.\n", relativePath);
    eventLoop->WriteJournalRecord(data, length);
  }
  return length;
}

// Takes back a buffer from ReadFile and lowers the count raised there. Unlike CloseFile, which
// accepts null because delete does, this treats null as a fatal error.
void kyFileSystemLocal::FreeFile(void* buffer) {
  CheckInitialized();
  if (!buffer) {
    common->FatalError("kyFileSystemLocal::FreeFile( NULL )");
  }
  buffersOutstanding--;
  Mem_Free(buffer);
}

void kyFileSystemLocal::CloseFile(kyFile* f) {
  CheckInitialized();
  delete f;
}

// Really opens the file, so a mere test can mark a pack as referenced or set loadedFromDirectory.
// An empty name is fatal rather than false.
bool kyFileSystemLocal::FileExists(const char* relativePath) { return ReadFile(relativePath, nullptr, nullptr, true) != -1; }

// Takes an OS path and bypasses the search list and pure rules. A folder counts as not existing,
// and with fs_caseSensitiveOS on a file name that differs only in case counts as existing.
bool kyFileSystemLocal::OSFileExists(const char* OSPath) {
  FILE* f = OpenSystemFile(OSPath, "rb");
  if (!f) {
    return false;
  }
  std::fclose(f);
  return true;
}

// Opens the file without copy rules but with the usual reference marks. The stamp is returned as
// an int, with -1 for a file that is not found.
int kyFileSystemLocal::GetTimestamp(const char* relativePath) {
  CheckInitialized();
  if (!relativePath || !relativePath[0]) {
    common->FatalError("kyFileSystemLocal::GetTimestamp with empty name\n");
  }
  kyFile* f = OpenFileReadDefault(relativePath, false, nullptr, true);
  if (!f) {
    return -1;
  }
  int stamp = static_cast<int>(f->Timestamp());
  CloseFile(f);
  return stamp;
}

// Answers from the pack index without opening anything or marking a pack as referenced. Packs
// barred by the pure list do not count, and the add-on list is not consulted.
bool kyFileSystemLocal::FileIsInPAK(const char* relativePath) {
  CheckInitialized();
  if (!relativePath) {
    common->FatalError("kyFileSystemLocal::FileIsInPAK: NULL 'relativePath' parameter passed\n");
  }
  if (relativePath[0] == '/' || relativePath[0] == '\\') {
    relativePath++;
  }
  if (IsUnsafePath(relativePath)) {
    return false;
  }
  int packHit = packIndex.First(relativePath, PackPathHash(relativePath));
  for (searchListNode_t* node = searchList; node && packHit >= 0; node = node->next) {
    if (node->pack && packIndex.EntryIn(packHit, node->pack) && PureListAllows(node->pack)) {
      return true;
    }
  }
  return false;
}

// Returns the amount just added, not the running total. The addition is atomic, so concurrent
// readers lose no counts, but relaxed order means it cannot be used to synchronize other data.
int kyFileSystemLocal::AddToReadCount(int count) {
  __atomic_add_fetch(&readCount, count, __ATOMIC_RELAXED);
  return count;
}
