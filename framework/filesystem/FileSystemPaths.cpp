// Writing files, OS paths and relative paths, copying and removing, and the search for the game
// module. Writers, removers and pack adders refuse unsafe relative paths; removals stay below the
// save and user paths by their real paths.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "corelib/Lib.h"
#include "corelib/host/CVar.h"
#include "corelib/host/CVarSystem.h"
#include "corelib/host/Common.h"
#include "corelib/host/Sys.h"
#include "corelib/memory/Heap.h"
#include "framework/filesystem/File.h"
#include "framework/filesystem/FileSystemLocal.h"
#include "framework/filesystem/SafePath.h"

// Turns relative names into OS paths under a base folder chosen by a console variable, and writes,
// copies or deletes what lies there. The writers that take a relative name check it, build the
// path with BuildOSPath, create the missing folders with CreateOSPath and only then open a stream,
// which NewPermanentFile wraps. WriteFile builds on OpenFileWrite but replaces its target by a
// rename. Removal goes through IsInsideFolder, which compares resolved paths instead of the text
// it was given. The cached folder listings are shared state, dropped by OpenFileWrite, RemoveFile
// and RemoveOSPath.
extern kyCVar fs_debug;
extern kyCVar fs_basepath;
extern kyCVar fs_savepath;
extern kyCVar fs_userpath;
extern kyCVar fs_devpath;
extern kyCVar fs_caseSensitiveOS;

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// A null path is printed as an empty string, so callers can pass on the very argument they
// rejected.
bool Refuse(const char* what, const char* relativePath) {
  common->Warning("%s: refusing the unsafe path '%s'", what, relativePath ? relativePath : "");
  return false;
}

// The real path of the folder holding OSPath, joined with its last component (which is not
// resolved, so a link there is the link itself); false when the folder does not resolve.
bool RealParentPath(const char* OSPath, std::string& out) {
  std::string path = OSPath;
  // Trailing slashes are dropped so that "save/dir/" names "dir" and not an empty component; a
  // lone "/" is kept.
  while (path.size() > 1 && path.back() == '/') {
    path.pop_back();
  }
  size_t slash = path.rfind('/');
  // "/save/base/x.cfg" splits into "/save/base" and "x.cfg", "x.cfg" alone has the parent ".", and
  // "/x" has the parent "/".
  std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // Since the last component is joined on unresolved, "." or ".." would leave a path that is not
  // in its real form and would defeat the prefix comparison. The path "/" ends here too, with an
  // empty name.
  if (name.empty() || name == "." || name == "..") {
    return false;
  }
  char resolved[PATH_MAX];
  if (!realpath(parent.c_str(), resolved)) {
    return false;
  }
  out = resolved;
  if (out != "/") {
    out += "/";
  }
  out += name;
  return true;
}

// True when the path lies inside the folder root (or is it), compared by real paths at a
// component boundary.
bool IsInsideFolder(const char* root, const char* OSPath, std::string& realPath) {
  char resolvedRoot[PATH_MAX];
  // An empty root is an unset path and contains nothing. A root that does not exist fails in
  // realpath in the same way.
  if (!root[0] || !realpath(root, resolvedRoot) || !RealParentPath(OSPath, realPath)) {
    return false;
  }
  std::string r = resolvedRoot;
  if (realPath == r) {
    return true;
  }
  // The added slash makes the prefix end at a component: root "/data/save" becomes "/data/save/",
  // which does not match "/data/save2/x".
  if (r != "/") {
    r += "/";
  }
  return realPath.compare(0, r.size(), r) == 0;
}

}  // namespace

// A null variable name and an empty value both fall back to the save path.
const char* kyFileSystemLocal::BasePathValue(const char* basePathVariable) const {
  const char* value = basePathVariable ? cvarSystem->GetCVarString(basePathVariable) : "";
  return value[0] ? value : fs_savepath.GetString();
}

void kyFileSystemLocal::ReplaceSeparators(kyStr& path, char separator) {
  for (int i = 0; i < path.Length(); i++) {
    if (IsSeparator(path[i])) {
      path[i] = separator;
    }
  }
}

kyStr kyFileSystemLocal::BuildOSPath(const char* base, const char* game, const char* relativePath) {
  // The base loses its trailing separators because each join below adds its own slash. A base of
  // "/" becomes empty and still gives an absolute path.
  kyStr newBase = base;
  while (newBase.Length() > 0 && IsSeparator(newBase[newBase.Length() - 1])) {
    newBase.CapLength(newBase.Length() - 1);
  }
  bool caseSensitive = fs_caseSensitiveOS.GetBool();
  // Developer mode alone only warns about uppercase folders and goes on to the unchanged path; the
  // case-sensitive setting also changes the result.
  if (caseSensitive || cvarSystem->GetCVarBool("developer")) {
    kyStr joined = game[0] ? kyStr(game) + "/" + relativePath : kyStr(relativePath);
    ReplaceSeparators(joined);
    kyStr fileName;
    joined.ExtractFileName(fileName);
    kyStr folder = joined;
    // The folder part keeps its trailing slash, and the file name is cut off so that its case is
    // neither checked nor changed.
    folder.CapLength(joined.Length() - fileName.Length());
    bool upper = false;
    for (int i = 0; i < folder.Length(); i++) {
      upper = upper || (folder[i] >= 'A' && folder[i] <= 'Z');
    }
    if (upper) {
      kyStr shown = folder;
      shown.StripTrailingChar('/');
      common->Warning("Non-portable: path contains uppercase characters: %s", shown.c_str());
      if (caseSensitive) {
        folder.ToLower();
        // With base "/save/", game "base" and "Maps/A.map", the folder "base/Maps/" is lowered and
        // the result is "/save/base/maps/A.map". The base path keeps its case. No slash goes
        // before fileName because folder already ends in one.
        kyStr fixed = newBase + "/" + folder + fileName;
        ReplaceSeparators(fixed);
        common->DPrintf("Fixed up to %s\n", fixed.c_str());
        return fixed;
      }
    }
  }
  // An empty game folder adds no separator of its own: "save/zekt.pid", not "save//zekt.pid".
  kyStr OSPath = game[0] ? newBase + "/" + game + "/" + relativePath : newBase + "/" + relativePath;
  for (int i = 0; i < OSPath.Length(); i++) {
    if (OSPath[i] == '\\') {
      OSPath[i] = '/';
    }
  }
  return OSPath;
}

kyStr kyFileSystemLocal::RelativePathToOSPath(const char* relativePath, const char* basePath) {
  return BuildOSPath(BasePathValue(basePath), gameFolder.c_str(), relativePath);
}

kyStr kyFileSystemLocal::OSPathToRelativePath(const char* OSPath) {
  const char* s = OSPath;
  const char* found = nullptr;
  while ((s = std::strstr(s, "base")) != nullptr) {
    // Both neighbours must be separators, so "database/" or "base2/" does not count as the game
    // folder. The first match wins, even if a later component has the same name.
    if (s > OSPath && IsSeparator(s[-1]) && IsSeparator(s[4])) {
      found = s + 5;
      break;
    }
    s++;
  }
  if (!found) {
    common->Warning("kyFileSystem::OSPathToRelativePath failed on %s", OSPath);
    return kyStr();
  }
  // A pack file component right behind the game folder is skipped with its separator.
  const char* end = found;
  while (*end && !IsSeparator(*end)) {
    end++;
  }
  // "pak1.pk4/def/a.def" becomes "def/a.def". A pack name at the very end of the path has no
  // separator behind it and is kept as the result.
  if (*end && end - found > 4 && kyStr::CompareNoCaseN(end - 4, ".pk4", 4) == 0) {
    found = end + 1;
  }
  kyStr relativePath = found;
  if (fs_debug.GetInteger() >= 2) {
    common->Printf("kyFileSystem::OSPathToRelativePath: %s becomes %s\n", OSPath, relativePath.c_str());
  }
  return relativePath;
}

void kyFileSystemLocal::CreateOSPath(const char* OSPath) {
  std::string path = OSPath;
  // All components are checked before the first folder is made, so a refused path leaves nothing
  // behind. The refusal is silent; a caller notices it only if its own open fails.
  for (size_t start = 0; start <= path.size();) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) {
      end = path.size();
    }
    const std::string component = path.substr(start, end - start);
    if (component == ".." || component == "::") {
      return;
    }
    start = end + 1;
  }
  // The search starts at 1 to skip the root slash. "/save/base/a.cfg" makes "/save" and then
  // "/save/base", parents first; the text after the last slash is taken as a file name and not
  // created.
  for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    Sys_Mkdir(path.substr(0, slash).c_str());
  }
}

kyFile_Permanent* kyFileSystemLocal::NewPermanentFile(FILE* stream, const char* name, const char* fullPath,
                                                       int fileMode) {
  kyFile_Permanent* file = new kyFile_Permanent();
  file->o = stream;
  file->name = name;
  file->fullPath = fullPath;
  file->mode = fileMode;
  // The length is measured for readers only. OpenFileAppend, which opens without FS_READ, has to
  // fill it in afterwards.
  file->fileSize = (fileMode & FS_READ) ? SystemFileLength(stream) : 0;
  file->handleSync = false;
  return file;
}

// Does not create folders: callers run CreateOSPath first, because fopen makes a file but not the
// folders above it.
kyFile* kyFileSystemLocal::OpenWriteStream(const char* name, const kyStr& OSPath, const char* mode, int fileMode) {
  FILE* f = OpenSystemFile(OSPath.c_str(), mode);
  return f ? NewPermanentFile(f, name, OSPath.c_str(), fileMode) : nullptr;
}

kyFile* kyFileSystemLocal::OpenFileWrite(const char* relativePath, const char* basePath) {
  CheckInitialized();
  if (!IsSafeRelativePath(relativePath)) {
    Refuse("kyFileSystem::OpenFileWrite", relativePath);
    return nullptr;
  }
  kyStr OSPath = BuildOSPath(BasePathValue(basePath), gameFolder.c_str(), relativePath);
  if (fs_debug.GetInteger()) {
    common->Printf("kyFileSystem::OpenFileWrite: %s\n", OSPath.c_str());
  }
  // The new file may be missing from a remembered folder listing, so the listings are dropped
  // before it is created.
  ClearDirCache();
  if (!startupFlag) {
    common->DPrintf("writing to: %s\n", OSPath.c_str());
  }
  CreateOSPath(OSPath.c_str());
  return OpenWriteStream(relativePath, OSPath, "wb", FS_WRITE);
}

kyFile* kyFileSystemLocal::OpenFileAppend(const char* relativePath, bool sync, const char* basePath) {
  CheckInitialized();
  if (!IsSafeRelativePath(relativePath)) {
    Refuse("kyFileSystem::OpenFileAppend", relativePath);
    return nullptr;
  }
  kyStr OSPath = BuildOSPath(BasePathValue(basePath), gameFolder.c_str(), relativePath);
  CreateOSPath(OSPath.c_str());
  if (fs_debug.GetInteger()) {
    common->Printf("kyFileSystem::OpenFileAppend: %s\n", OSPath.c_str());
  }
  // The cast holds because OpenWriteStream returns either null or what NewPermanentFile made.
  kyFile_Permanent* file = static_cast<kyFile_Permanent*>(OpenWriteStream(relativePath, OSPath, "ab", FS_WRITE | FS_APPEND));
  if (file) {
    file->handleSync = sync;
    // Appending starts behind the existing content, so the size is that of the file on disk and
    // not zero.
    file->fileSize = SystemFileLength(file->o);
  }
  return file;
}

kyFile* kyFileSystemLocal::OpenFileByMode(const char* relativePath, int mode) {
  switch (mode) {
    case 0:
      return OpenFileReadDefault(relativePath, true, nullptr, true);
    case 1:
      return OpenFileWrite(relativePath, "fs_savepath");
    case 2:
      return OpenFileAppend(relativePath, true, "fs_savepath");
    default:
      common->FatalError("kyFileSystemLocal::OpenFileByMode: bad mode");
      return nullptr;
  }
}

kyFile* kyFileSystemLocal::OpenExplicitFileRead(const char* OSPath) {
  CheckInitialized();
  if (fs_debug.GetInteger()) {
    common->Printf("kyFileSystem::OpenExplicitFileRead: %s\n", OSPath);
  }
  if (!startupFlag) {
    common->DPrintf("reading from: %s\n", OSPath);
  }
  FILE* f = OpenSystemFile(OSPath, "rb");
  // No relative name exists here, so the OS path serves as both the name and the full path.
  return f ? NewPermanentFile(f, OSPath, OSPath, FS_READ) : nullptr;
}

kyFile* kyFileSystemLocal::OpenExplicitFileWrite(const char* OSPath) {
  CheckInitialized();
  if (fs_debug.GetInteger()) {
    common->Printf("kyFileSystem::OpenExplicitFileWrite: %s\n", OSPath);
  }
  if (!startupFlag) {
    common->DPrintf("writing to: %s\n", OSPath);
  }
  CreateOSPath(OSPath);
  return OpenWriteStream(OSPath, OSPath, "wb", FS_WRITE);
}

// Returns the number of bytes written, or -1. A size of 0 is valid: the write loop is skipped and
// an empty file replaces the target.
int kyFileSystemLocal::WriteFile(const char* relativePath, const void* buffer, int size, const char* basePath) {
  CheckInitialized();
  if (!relativePath || !buffer) {
    common->FatalError("kyFileSystemLocal::WriteFile: NULL parameter");
  }
  if (size < 0 || !IsSafeRelativePath(relativePath)) {
    Refuse("kyFileSystem::WriteFile", relativePath);
    return -1;
  }
  // The bytes go to a temporary file beside the target that is renamed over it once they are on
  // disk, so a failed write (a full disk) leaves the old file as it was.
  // On failure errno says why, for the caller's message.
  kyStr tempName = kyStr(relativePath) + ".tmp";
  // Opening through OpenFileWrite applies the path rules, creates the folders and yields the final
  // OS path, including any lowered folder names.
  kyFile* probe = OpenFileWrite(tempName.c_str(), basePath);
  if (!probe) {
    // Printing may change errno, so it is saved and put back for the caller.
    int failure = errno;
    common->Printf("Failed to open %s\n", relativePath);
    errno = failure;
    return -1;
  }
  std::string tempPath = probe->GetFullPath();
  CloseFile(probe);
  // Cuts the four characters of ".tmp": "/save/base/a.cfg.tmp" gives "/save/base/a.cfg". The
  // suffix added above and this length must change together.
  std::string finalPath = tempPath.substr(0, tempPath.size() - 4);
  // A plain descriptor is needed for fsync. O_CREAT is absent because the probe has just created
  // the file.
  int fd = open(tempPath.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  bool ok = fd >= 0;
  const char* bytes = static_cast<const char*>(buffer);
  int done = 0;
  int failure = ok ? 0 : errno;
  while (ok && done < size) {
    // write may take fewer bytes than asked. With a size of 10000 and 4096 taken, the next round
    // offers the remaining 5904 from offset 4096.
    ssize_t n = write(fd, bytes + done, static_cast<size_t>(size - done));
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      ok = false;
      // A return of 0 sets no errno, so ENOSPC stands in to give the caller a reason.
      failure = n < 0 ? errno : ENOSPC;
    } else {
      done += static_cast<int>(n);
    }
  }
  // The data must reach the disk before the rename; otherwise a crash could leave the final name
  // on an incomplete file.
  if (ok && fsync(fd) != 0) {
    ok = false;
    failure = errno;
  }
  // close comes before the test of ok so that the descriptor is released after a failed write too,
  // while the first error stays the one reported.
  if (fd >= 0 && close(fd) != 0 && ok) {
    ok = false;
    failure = errno;
  }
  // Both names lie in the same folder, so the rename replaces the target in one step and a reader
  // sees either the old file or the new one.
  if (ok && rename(tempPath.c_str(), finalPath.c_str()) != 0) {
    ok = false;
    failure = errno;
  }
  if (!ok) {
    unlink(tempPath.c_str());
    // errno is set last because unlink may overwrite it.
    errno = failure;
    return -1;
  }
  return done;
}

kyFile* kyFileSystemLocal::MakeTemporaryFile() {
  // tmpfile opens for reading and writing, and the system deletes the file once it is closed.
  FILE* f = std::tmpfile();
  if (!f) {
    common->Warning("kyFileSystem::MakeTemporaryFile failed: %s", std::strerror(errno));
    return nullptr;
  }
  kyFile_Permanent* file = NewPermanentFile(f, "<tempfile>", "<tempfile>", FS_WRITE);
  // The file is created with FS_WRITE alone so that no length is measured, and gains its read flag
  // here.
  file->mode = FS_READ | FS_WRITE;
  return file;
}

int kyFileSystemLocal::CopyFile(const char* fromOSPath, const char* toOSPath) {
  common->Printf("copy %s to %s\n", fromOSPath, toOSPath);
  CreateOSPath(toOSPath);
  if (!Sys_CopyFile(fromOSPath, toOSPath, true)) {
    common->Printf("could not create destination file\n");
    return 0;
  }
  return 1;
}

int kyFileSystemLocal::CopyFile(kyFile* src, const char* toOSPath) {
  common->Printf("copy %s to %s\n", src->GetName(), toOSPath);
  src->Seek(0, FS_SEEK_END);
  int length = src->Tell();
  src->Seek(0, FS_SEEK_SET);
  if (length < 0) {
    length = 0;
  }
  char* data = static_cast<char*>(Mem_Alloc(length + 1));
  // The whole source is read before the destination is opened, so a short read leaves an existing
  // destination untouched.
  if (src->Read(data, length) != length) {
    Mem_Free(data);
    common->FatalError("Short read in kyFileSystemLocal::CopyFile()");
  }
  CreateOSPath(toOSPath);
  FILE* f = OpenSystemFile(toOSPath, "wb");
  if (!f) {
    common->Printf("could not create destination file\n");
    Mem_Free(data);
    return 0;
  }
  bool shortWrite = std::fwrite(data, 1, static_cast<size_t>(length), f) != static_cast<size_t>(length);
  // fclose stands first so that it runs even after a short fwrite. Its result counts because
  // buffered bytes may reach the disk only here.
  shortWrite = (std::fclose(f) != 0) || shortWrite;
  Mem_Free(data);
  if (shortWrite) {
    common->FatalError("Short write in kyFileSystemLocal::CopyFile()");
  }
  return 1;
}

void kyFileSystemLocal::RemoveFile(const char* relativePath) {
  if (!IsSafeRelativePath(relativePath)) {
    Refuse("kyFileSystem::RemoveFile", relativePath);
    return;
  }
  // A copy under each of the three paths is removed, not just the first one found. Unset paths are
  // skipped, and a missing file is no error.
  for (kyCVar* base : {&fs_devpath, &fs_savepath, &fs_userpath}) {
    if (!base->GetString()[0]) {
      continue;
    }
    std::string realPath;
    kyStr OSPath = BuildOSPath(base->GetString(), gameFolder.c_str(), relativePath);
    // a link inside the folder may point anywhere: only what really lies below the folder goes
    if (IsInsideFolder(base->GetString(), OSPath.c_str(), realPath)) {
      unlink(realPath.c_str());
    }
  }
  ClearDirCache();
}

bool kyFileSystemLocal::IsBelowWritablePath(const char* OSPath) const {
  std::string realPath;
  return IsInsideFolder(fs_savepath.GetString(), OSPath, realPath) ||
         IsInsideFolder(fs_userpath.GetString(), OSPath, realPath);
}

void kyFileSystemLocal::RemoveOSPath(const char* OSPath) {
  if (!OSPath || !IsBelowWritablePath(OSPath)) {
    return;
  }
  struct stat st;
  // lstat describes a link itself, so a link to a folder takes the unlink branch and the folder's
  // contents stay.
  if (lstat(OSPath, &st) != 0) {
    return;
  }
  if (S_ISDIR(st.st_mode)) {
    RemoveDir(OSPath, true, true);
  } else {
    unlink(OSPath);  // a file, or a link that is removed without following it
  }
  ClearDirCache();
}

// Returns true only if the folder itself is gone. Without removeFiles, or without recursive, a
// file or a subfolder stays behind and makes the final rmdir fail; with both false only an empty
// folder can be removed.
bool kyFileSystemLocal::RemoveDir(const char* OSPath, bool removeFiles, bool recursive) {
  // This check runs again for every subfolder, because the recursion enters through the same
  // method.
  if (!OSPath || !IsBelowWritablePath(OSPath)) {
    return false;
  }
  struct stat self;
  if (lstat(OSPath, &self) != 0 || !S_ISDIR(self.st_mode)) {
    return false;
  }
  // The folder is walked with lstat: a link to a folder is removed as a file, never entered.
  DIR* dir = opendir(OSPath);
  if (!dir) {
    return false;
  }
  bool ok = true;
  while (dirent* entry = readdir(dir)) {
    if (!std::strcmp(entry->d_name, ".") || !std::strcmp(entry->d_name, "..")) {
      continue;
    }
    std::string child = std::string(OSPath) + "/" + entry->d_name;
    struct stat st;
    // An entry that has vanished since it was listed is skipped; if it is still there, rmdir fails
    // at the end.
    if (lstat(child.c_str(), &st) != 0) {
      continue;
    }
    if (S_ISDIR(st.st_mode)) {
      if (recursive && !RemoveDir(child.c_str(), removeFiles, true)) {
        ok = false;
        // Leaves the loop instead of returning, so that closedir still runs.
        break;
      }
    } else if (removeFiles && unlink(child.c_str()) != 0) {
      ok = false;
      break;
    }
  }
  closedir(dir);
  return ok && rmdir(OSPath) == 0;
}

kyFile_Memory* kyFileSystemLocal::OpenMemoryFile(const char* name) { return new kyFile_Memory(name); }

kyFile* kyFileSystemLocal::OpenBufferedFile(kyFile* file) { return new kyFile_Buffered(file, 2 * 1024 * 1024); }
