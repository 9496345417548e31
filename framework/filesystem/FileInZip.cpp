// Files inside packs: opening an entry on a handle of its own, reading, seeking.
#include "framework/filesystem/FileInZip.h"

#include "corelib/Lib.h"
#include "corelib/host/Common.h"
#include "corelib/host/FileSystem.h"
#include "framework/filesystem/Pack.h"
#include "framework/filesystem/PackSource.h"

// Reads one pack entry as a forward-only stream and builds seeking on top of it. Open gives each
// file a zip handle of its own and leaves the entry open at byte zero; the destructor closes both.
// Reopen is the single way back to the start, so a backward seek costs a restart plus a
// read-and-discard through Skip. Writing and flushing end in a fatal error.
kyFile_InZip::kyFile_InZip() : name("invalid"), zipFilePos(0), fileSize(0), z(nullptr), warned(false) {}

kyFile_InZip::~kyFile_InZip() {
  if (z) {
    unzCloseCurrentFile(static_cast<unzFile>(z));
    unzClose(static_cast<unzFile>(z));
  }
}

kyFile_InZip* kyFile_InZip::Open(pakFile_t* pack, const pakFileEntry_t* entry, const char* relativePath) {
  unzFile handle = OpenPackHandle(pack->source, pack->osPath.c_str());
  if (!handle) {
    kyLib::common->FatalError("Couldn't reopen %s", pack->osPath.c_str());
  }
  kyFile_InZip* file = new kyFile_InZip;
  // The file owns the handle from here on, so the delete on the failure path below closes it too.
  file->z = handle;
  file->name = relativePath;
  file->fullPath = pack->osPath;
  file->fullPath += "/";
  file->fullPath += relativePath;
  file->zipFilePos = entry->zipPosition;
  file->fileSize = entry->size;
  if (!file->Reopen()) {
    kyLib::Warning("%s: the entry cannot be opened", file->fullPath.c_str());
    delete file;
    return nullptr;
  }
  unz_file_info64 info;
  if (unzGetCurrentFileInfo64(handle, &info, nullptr, 0, nullptr, 0, nullptr, 0) == UNZ_OK) {
    file->stored = info.compression_method == 0;
  }
  return file;
}

bool kyFile_InZip::Reopen() {
  unzFile handle = static_cast<unzFile>(z);
  // On the first call no entry is open yet, so the result of the close is ignored.
  unzCloseCurrentFile(handle);
  return unzSetOffset(handle, zipFilePos) == UNZ_OK && unzOpenCurrentFile(handle) == UNZ_OK;
}

int kyFile_InZip::Read(void* buffer, int len) {
  if (len <= 0) {
    return 0;
  }
  int n = unzReadCurrentFile(static_cast<unzFile>(z), buffer, static_cast<unsigned>(len));
  if (n < 0) {
    if (!warned) {
      kyLib::Warning("%s: damaged data in the pack (error %d)", fullPath.c_str(), n);
      warned = true;
    }
    return 0;
  }
  if (kyLib::fileSystem) {
    kyLib::fileSystem->AddToReadCount(n);
  }
  return n;
}

int kyFile_InZip::Write(const void*, int) {
  kyLib::common->FatalError("kyFile_InZip::Write: cannot write to the zipped file %s", name.c_str());
  return 0;
}

int kyFile_InZip::Tell() { return static_cast<int>(unztell(static_cast<unzFile>(z))); }

void kyFile_InZip::ForceFlush() {
  kyLib::common->FatalError("kyFile_InZip::ForceFlush: cannot flush the zipped file %s", name.c_str());
}

void kyFile_InZip::Flush() {
  kyLib::common->FatalError("kyFile_InZip::Flush: cannot flush the zipped file %s", name.c_str());
}

int kyFile_InZip::Skip(long count) {
  static constexpr long BLOCK = 32768;
  char scratch[BLOCK];
  unzFile handle = static_cast<unzFile>(z);
  // Skipping 70000 bytes reads two full blocks and then 4464; the last read may also be of zero
  // bytes. Coming up short, as when running past the end, gives -1.
  while (count > BLOCK) {
    if (unzReadCurrentFile(handle, scratch, BLOCK) != BLOCK) {
      return -1;
    }
    count -= BLOCK;
  }
  return unzReadCurrentFile(handle, scratch, static_cast<unsigned>(count)) == count ? 0 : -1;
}

int kyFile_InZip::Seek(long offset, fsOrigin_t origin) {
  long target;
  switch (origin) {
    case FS_SEEK_CUR:
      if (offset >= 0) {
        return Skip(offset);
      }
      target = Tell() + offset;  // backwards: start the entry again
      break;
    case FS_SEEK_END:
      // The offset counts back from the end: 10 in an entry of 100 bytes gives target 90.
      target = fileSize - offset;
      break;
    case FS_SEEK_SET:
      target = offset;
      break;
    default:
      kyLib::common->FatalError("kyFile_InZip::Seek: bad origin for %s\n", name.c_str());
      return -1;
  }
  if (!Reopen()) {
    return -1;
  }
  if (target <= 0) {
    // Reopen has already put the stream at zero. A relative seek to before the start reports
    // failure, though the position is now the start; the other origins are clamped to it.
    return origin == FS_SEEK_CUR && target < 0 ? -1 : 0;
  }
  return Skip(target);
}
