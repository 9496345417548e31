// The file system's start-up from the fs_* settings, whole-file reads through the game folders of
// the save and base paths, and the search for the game module.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "corelib/host/CVar.h"
#include "corelib/host/CVarSystem.h"
#include "corelib/host/Common.h"
#include "corelib/host/Sys.h"
#include "corelib/memory/Heap.h"
#include "framework/common/EventLoop.h"
#include "framework/filesystem/File.h"
#include "framework/filesystem/FileSystemLocal.h"

kyCVar fs_basepath("fs_basepath", "", CVF_SYSTEM | CVF_INIT, "");
kyCVar fs_savepath("fs_savepath", "", CVF_SYSTEM | CVF_INIT, "");
kyCVar fs_userpath("fs_userpath", "", CVF_SYSTEM | CVF_INIT, "");
kyCVar fs_cdpath("fs_cdpath", "", CVF_SYSTEM | CVF_INIT, "");
kyCVar fs_devpath("fs_devpath", "", CVF_SYSTEM | CVF_INIT, "");
kyCVar fs_game("fs_game", "", CVF_SYSTEM | CVF_INIT | CVF_SERVERINFO, "mod path");
kyCVar fs_debug("fs_debug", "0", CVF_INTEGER | CVF_SYSTEM, "", 0.0f, 2.0f);
kyCVar fs_copyfiles("fs_copyfiles", "0", CVF_INTEGER | CVF_SYSTEM | CVF_INIT, "", 0.0f, 4.0f);

static kyFileSystemLocal fileSystemLocal;
kyFileSystem* fileSystem = &fileSystemLocal;

// A whole-file read larger than this is refused rather than allocated.
static constexpr long MAX_READ_FILE = 256L * 1024 * 1024;

static void MakeDirectories(const std::string& path) {
  std::string partial;
  size_t start = 0;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string::npos) {
      slash = path.size();
    }
    partial = path.substr(0, slash);
    if (!partial.empty()) {
      Sys_Mkdir(partial.c_str());
    }
    start = slash + 1;
  }
}

void kyFileSystemLocal::Init(bool startup) {
  startupFlags = startup;
  for (const char* name : {"fs_basepath", "fs_savepath", "fs_userpath", "fs_cdpath", "fs_devpath", "fs_game",
                           "fs_debug", "fs_copyfiles"}) {
    common->StartupVariable(name);
  }
  if (!fs_basepath.GetString()[0]) {
    fs_basepath.SetString(Sys_DefaultBasePath());
  }
  if (!fs_savepath.GetString()[0]) {
    fs_savepath.SetString(Sys_DefaultSavePath());
  }
  if (!fs_userpath.GetString()[0]) {
    fs_userpath.SetString(fs_savepath.GetString());
  }
  if (!fs_cdpath.GetString()[0]) {
    fs_cdpath.SetString(Sys_DefaultCDPath());
  }
  MakeDirectories(fs_savepath.GetString());
  MakeDirectories(fs_userpath.GetString());
  SetBasePath(fs_basepath.GetString());
  common->Printf("fs_basepath: %s\n", fs_basepath.GetString());
  common->Printf("fs_savepath: %s\n", fs_savepath.GetString());
  initialized = true;
}

void kyFileSystemLocal::Shutdown(bool) { initialized = false; }

void kyFileSystemLocal::FindDLL(const char* name, char dllPath[256], bool, bool) {
  dllPath[0] = '\0';
  char fileName[256];
  if (sys->DLL_GetFileName(name, fileName, sizeof(fileName)) < 0) {
    return;
  }
  std::string exe = Sys_EXEPath();
  size_t slash = exe.rfind('/');
  std::string candidates[2];
  if (slash != std::string::npos) {
    candidates[0] = exe.substr(0, slash) + "/" + fileName;
  }
  candidates[1] = std::string(fs_basepath.GetString()) + "/" + fileName;
  for (const std::string& candidate : candidates) {
    struct stat st;
    if (candidate.empty() || stat(candidate.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
      continue;
    }
    if (candidate.size() < 256) {
      memcpy(dllPath, candidate.c_str(), candidate.size() + 1);
      return;
    }
  }
}

const char* kyFileSystemLocal::RelativePathToOSPath(const char* relativePath, const char* basePath) {
  const char* base = cvarSystem->GetCVarString(basePath ? basePath : "fs_savepath");
  if (!base[0]) {
    base = fs_savepath.GetString();
  }
  return BuildOSPath(base, gameFolder.c_str(), relativePath);
}

int kyFileSystemLocal::ReadFile(const char* relativePath, void** buffer, unsigned int* timestamp) {
  if (buffer) {
    *buffer = nullptr;
  }
  if (!relativePath || !relativePath[0]) {
    return -1;
  }
  size_t nameLength = strlen(relativePath);
  bool isConfig = nameLength > 4 && strcasecmp(relativePath + nameLength - 4, ".cfg") == 0;
  if (isConfig && buffer && eventLoop->JournalLevel() == 2) {
    common->DPrintf("Loading %s from journal file.\n", relativePath);
    char* data = nullptr;
    int length = -1;
    if (!eventLoop->ReadJournalRecord(&data, length)) {
      return -1;
    }
    *buffer = data;
    return length;
  }
  for (const char* base : {fs_savepath.GetString(), fs_basepath.GetString()}) {
    if (!base[0]) {
      continue;
    }
    std::string path = BuildOSPath(base, gameFolder.c_str(), relativePath);
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) {
      continue;
    }
    struct stat st;
    if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > MAX_READ_FILE) {
      fclose(f);
      continue;
    }
    int length = static_cast<int>(st.st_size);
    if (timestamp) {
      *timestamp = static_cast<unsigned int>(st.st_mtime);
    }
    if (!buffer) {
      fclose(f);
      return length;
    }
    char* data = static_cast<char*>(Mem_Alloc(length + 1));
    size_t got = fread(data, 1, static_cast<size_t>(length), f);
    fclose(f);
    if (got != static_cast<size_t>(length)) {
      Mem_Free(data);
      return -1;
    }
    data[length] = '\0';
    *buffer = data;
    if (isConfig && eventLoop->JournalLevel() == 1) {
      common->DPrintf("Writing %s to journal file.\n", relativePath);
      eventLoop->WriteJournalRecord(data, length);
    }
    return length;
  }
  return -1;
}

void kyFileSystemLocal::FreeFile(void* buffer) { Mem_Free(buffer); }

kyFile* kyFileSystemLocal::OpenFileWrite(const char* relativePath, const char* basePath) {
  if (!relativePath || !relativePath[0] || strstr(relativePath, "..")) {
    return nullptr;
  }
  std::string path = RelativePathToOSPath(relativePath, basePath);
  size_t slash = path.rfind('/');
  if (slash != std::string::npos) {
    MakeDirectories(path.substr(0, slash));
  }
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) {
    return nullptr;
  }
  kyFile_Permanent* file = new kyFile_Permanent();
  file->name = relativePath;
  file->fullPath = path.c_str();
  file->mode = FS_WRITE;
  file->fileSize = 0;
  file->o = f;
  file->handleSync = false;
  return file;
}

kyFile* kyFileSystemLocal::OpenExplicitFileWrite(const char* OSPath) {
  if (!OSPath || !OSPath[0]) {
    return nullptr;
  }
  FILE* f = fopen(OSPath, "wb");
  if (!f) {
    return nullptr;
  }
  kyFile_Permanent* file = new kyFile_Permanent();
  file->name = OSPath;
  file->fullPath = OSPath;
  file->mode = FS_WRITE;
  file->fileSize = 0;
  file->o = f;
  file->handleSync = false;
  return file;
}
