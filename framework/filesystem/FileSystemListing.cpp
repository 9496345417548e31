// Folder listings, existence checks, removal and replacing writes over the plain-file search paths.
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "corelib/containers/StrList.h"
#include "corelib/host/CVarSystem.h"
#include "framework/filesystem/File.h"
#include "framework/filesystem/FileSystemLocal.h"

static bool EndsWithNoCase(const std::string& name, const char* extension) {
  size_t n = strlen(extension);
  return name.size() >= n && strcasecmp(name.c_str() + name.size() - n, extension) == 0;
}

static void ListFolder(const std::string& osFolder, const std::string& relative, const char* extension, bool tree,
                       std::vector<std::string>& out) {
  DIR* dir = opendir(osFolder.c_str());
  if (!dir) {
    return;
  }
  bool wantFolders = strcmp(extension, "/") == 0;
  std::vector<std::string> subFolders;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") {
      continue;
    }
    struct stat st;
    if (stat((osFolder + "/" + name).c_str(), &st) != 0) {
      continue;
    }
    std::string path = relative.empty() ? name : relative + "/" + name;
    if (S_ISDIR(st.st_mode)) {
      subFolders.push_back(name);
      if (wantFolders) {
        out.push_back(path);
      }
    } else if (!wantFolders && S_ISREG(st.st_mode) && EndsWithNoCase(name, extension)) {
      out.push_back(path);
    }
  }
  closedir(dir);
  if (tree) {
    for (const std::string& sub : subFolders) {
      ListFolder(osFolder + "/" + sub, relative.empty() ? sub : relative + "/" + sub, extension, tree, out);
    }
  }
}

void kyFileSystemLocal::ListFiles(const char* relativePath, const char* extension, kyStrList& list, bool sort,
                                  bool fullRelativePath, bool tree) {
  list.Clear();
  std::string folder = relativePath ? relativePath : "";
  while (!folder.empty() && folder.back() == '/') {
    folder.pop_back();
  }
  if (folder.find("..") != std::string::npos) {
    return;
  }
  std::vector<std::string> names;
  for (const char* base : {cvarSystem->GetCVarString("fs_savepath"), cvarSystem->GetCVarString("fs_basepath")}) {
    if (!base[0]) {
      continue;
    }
    std::string osFolder = BuildOSPath(base, gameFolder.c_str(), folder.c_str());
    ListFolder(osFolder, fullRelativePath ? folder : std::string(), extension ? extension : "", tree, names);
  }
  if (sort) {
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) < 0; });
  }
  for (size_t i = 0; i < names.size(); i++) {
    if (i > 0 && strcasecmp(names[i].c_str(), names[i - 1].c_str()) == 0 && sort) {
      continue;  // the same name in the save and base paths
    }
    list.Append(names[i].c_str());
  }
}

bool kyFileSystemLocal::FileExists(const char* relativePath) { return ReadFile(relativePath, nullptr) >= 0; }

void kyFileSystemLocal::RemoveFile(const char* relativePath) {
  if (!relativePath || !relativePath[0] || strstr(relativePath, "..")) {
    return;
  }
  for (const char* base : {cvarSystem->GetCVarString("fs_devpath"), cvarSystem->GetCVarString("fs_savepath")}) {
    if (base[0]) {
      unlink(BuildOSPath(base, gameFolder.c_str(), relativePath));
    }
  }
}

bool kyFileSystemLocal::WriteFileReplacing(const char* relativePath, const void* data, int length,
                                           const char* basePath) {
  if (!relativePath || !relativePath[0] || strstr(relativePath, "..") || length < 0) {
    return false;
  }
  // Opening through OpenFileWrite makes the folders; the file itself is written here.
  kyFile* probe = OpenFileWrite((std::string(relativePath) + ".tmp").c_str(), basePath);
  if (!probe) {
    return false;
  }
  std::string tempPath = probe->GetFullPath();
  CloseFile(probe);
  std::string finalPath = tempPath.substr(0, tempPath.size() - 4);
  int fd = open(tempPath.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  bool ok = fd >= 0;
  const char* bytes = static_cast<const char*>(data);
  int done = 0;
  int failure = ok ? 0 : errno;
  while (ok && done < length) {
    ssize_t n = write(fd, bytes + done, static_cast<size_t>(length - done));
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      ok = false;
      failure = n < 0 ? errno : ENOSPC;
    } else {
      done += static_cast<int>(n);
    }
  }
  if (ok && fsync(fd) != 0) {
    ok = false;
    failure = errno;
  }
  if (fd >= 0 && close(fd) != 0 && ok) {
    ok = false;
    failure = errno;
  }
  if (ok && rename(tempPath.c_str(), finalPath.c_str()) != 0) {
    ok = false;
    failure = errno;
  }
  if (!ok) {
    unlink(tempPath.c_str());
    errno = failure;  // the caller reports why
  }
  return ok;
}
