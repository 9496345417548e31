// Opening plain files below the base folder and turning OS paths back into relative ones.
#include "framework/filesystem/FileSystemLocal.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "corelib/Lib.h"
#include "framework/filesystem/File.h"

namespace {

// Joins base path, game folder and relative name into one OS path and reads the regular file found
// there through a kyFile_Permanent. OpenFileReadDefault checks the name, builds the path and
// leaves the opening to OpenExplicitFileRead, which takes an OS path as it is. BuildOSPath and
// OSPathToRelativePath each return a static buffer of their own that the next call overwrites, so
// a result that must last has to be copied first.
bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// A relative path may not leave the game folder: no absolute paths, drive letters or ".." steps.
bool IsSafeRelativePath(const char* path) {
  if (!path || !path[0] || IsSeparator(path[0]) || std::strchr(path, ':')) {
    return false;
  }
  const char* p = path;
  while (*p) {
    const char* end = p;
    while (*end && !IsSeparator(*end)) {
      end++;
    }
    // Only a whole component of two dots is refused: "maps/../x" fails at its second step, while
    // "a..b/x" passes.
    if (end - p == 2 && p[0] == '.' && p[1] == '.') {
      return false;
    }
    p = *end ? end + 1 : end;
  }
  return true;
}

}  // namespace

kyFileSystemLocal::kyFileSystemLocal() : basePath("."), gameFolder("base") {}

void kyFileSystemLocal::SetBasePath(const char* path) { basePath = path; }

const char* kyFileSystemLocal::BuildOSPath(const char* base, const char* game, const char* relativePath) {
  static char OSPath[1024];
  kyStr newPath = base;
  // Trailing separators go first, so "/games/" and "base" join with single slashes.
  while (newPath.Length() > 0 && IsSeparator(newPath[newPath.Length() - 1])) {
    newPath.CapLength(newPath.Length() - 1);
  }
  // An empty game folder adds no separator of its own: "save/zekt.pid", not "save//zekt.pid".
  if (game && game[0]) {
    std::snprintf(OSPath, sizeof(OSPath), "%s/%s/%s", newPath.c_str(), game, relativePath);
  } else {
    std::snprintf(OSPath, sizeof(OSPath), "%s/%s", newPath.c_str(), relativePath);
  }
  for (char* p = OSPath; *p; p++) {
    if (*p == '\\') {
      *p = '/';
    }
  }
  return OSPath;
}

const char* kyFileSystemLocal::OSPathToRelativePath(const char* OSPath) {
  static char relativePath[1024];
  const char* s = OSPath;
  const char* found = nullptr;
  while ((s = std::strstr(s, "base")) != nullptr) {
    // The match must be a whole component, so "/database/x" is passed over. s[4] is at worst the
    // terminator, because strstr matched the four characters before it.
    if (s > OSPath && IsSeparator(s[-1]) && IsSeparator(s[4])) {
      found = s + 5;
      break;
    }
    s++;
  }
  if (!found) {
    kyLib::Warning("kyFileSystem::OSPathToRelativePath failed on %s", OSPath);
    relativePath[0] = '\0';
    return relativePath;
  }
  // A pack file component right behind the game folder is skipped with its separator.
  const char* end = found;
  while (*end && !IsSeparator(*end)) {
    end++;
  }
  // "/g/base/pak0.pk4/maps/a.map" first gives "pak0.pk4/maps/a.map"; that component ends in
  // ".pk4", so the result is "maps/a.map".
  if (*end && end - found > 4 && kyStr::CompareNoCaseN(end - 4, ".pk4", 4) == 0) {
    found = end + 1;
  }
  std::snprintf(relativePath, sizeof(relativePath), "%s", found);
  return relativePath;
}

kyFile* kyFileSystemLocal::OpenFileReadDefault(const char* relativePath, bool, const char*, bool) {
  if (!IsSafeRelativePath(relativePath)) {
    return nullptr;
  }
  kyStr OSPath = BuildOSPath(basePath.c_str(), gameFolder.c_str(), relativePath);
  // The cast holds because OpenExplicitFileRead creates nothing but kyFile_Permanent.
  kyFile_Permanent* f = static_cast<kyFile_Permanent*>(OpenExplicitFileRead(OSPath.c_str()));
  if (f) {
    f->name = relativePath;
  }
  return f;
}

kyFile* kyFileSystemLocal::OpenExplicitFileRead(const char* OSPath) {
  struct stat st;
  // fopen can succeed on a folder opened for reading, so anything but a regular file is turned
  // away here.
  if (!OSPath || stat(OSPath, &st) != 0 || !S_ISREG(st.st_mode)) {
    return nullptr;
  }
  FILE* fp = std::fopen(OSPath, "rb");
  if (!fp) {
    return nullptr;
  }
  kyFile_Permanent* f = new kyFile_Permanent();
  f->o = fp;
  f->name = OSPath;
  f->fullPath = OSPath;
  f->mode = FS_READ;
  f->fileSize = static_cast<int>(st.st_size);
  return f;
}

void kyFileSystemLocal::CloseFile(kyFile* f) { delete f; }

kyFile_Memory* kyFileSystemLocal::OpenMemoryFile(const char* name) { return new kyFile_Memory(name); }
