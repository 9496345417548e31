// Files, directories and paths, starting programs and URLs, shared libraries and the pid lock file.
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/limits.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "corelib/containers/StrList.h"
#include "corelib/host/CVarSystem.h"
#include "corelib/host/Common.h"
#include "corelib/host/FileSystem.h"
#include "corelib/host/Sys.h"
#include "framework/commands/CmdSystem.h"
#include "platform/linux/PlatformLocal.h"

static std::string basePath;
static std::string savePath;
static char pidPath[4096];
static std::string pendingProgram;
static std::vector<std::string> pendingArgs;
static bool openURLExit = false;

void Sys_Mkdir(const char* path) { mkdir(path, 0777); }

void Sys_Rmdir(const char* path) { rmdir(path); }

bool Sys_CopyFile(const char* src, const char* dst, bool overwrite) {
  struct stat st;
  if (!overwrite && stat(dst, &st) == 0) {
    Sys_Printf("cp %s -> %s: destination exists\n", src, dst);
    return false;
  }
  FILE* in = fopen(src, "rb");
  if (!in) {
    Sys_Printf("cp %s -> %s: failed to open src\n", src, dst);
    return false;
  }
  FILE* out = fopen(dst, "wb");
  if (!out) {
    Sys_Printf("cp %s -> %s: failed to open dst\n", src, dst);
    fclose(in);
    return false;
  }
  char buffer[8192];
  while (!feof(in) && !ferror(in) && !ferror(out)) {
    size_t n = fread(buffer, 1, sizeof(buffer), in);
    if (n > 0 && fwrite(buffer, 1, n, out) != n) {
      fclose(in);
      fclose(out);
      unlink(dst);
      return false;
    }
  }
  bool ok = true;
  if (ferror(in)) {
    Sys_Printf("cp %s -> %s: src error %s\n", src, dst, strerror(errno));
    ok = false;
  }
  if (ferror(out)) {
    Sys_Printf("cp %s -> %s: dst error %s\n", src, dst, strerror(errno));
    ok = false;
  }
  fclose(in);
  if (fclose(out) != 0) {
    ok = false;
  }
  return ok;
}

int Sys_FileTimeStamp(FILE* file) {
  struct stat st;
  if (!file || fstat(fileno(file), &st) != 0) {
    return 0;
  }
  return static_cast<int>(st.st_mtime);
}

const char* Sys_GetEnv(const char* name) { return getenv(name); }

// The program's path, read once: the link's target is the same for the whole run. Empty when the
// link cannot be read whole.
const char* Sys_EXEPath() {
  static const std::string path = [] {
    char linkPath[64];
    snprintf(linkPath, sizeof(linkPath), "/proc/%d/exe", static_cast<int>(getpid()));
    std::vector<char> target(PATH_MAX + 1);
    ssize_t n = readlink(linkPath, target.data(), target.size());
    if (n < 0 || static_cast<size_t>(n) >= target.size()) {
      Sys_Printf("couldn't stat exe path link %s\n", linkPath);
      return std::string();
    }
    return std::string(target.data(), static_cast<size_t>(n));
  }();
  return path.c_str();
}

static bool IsDir(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The working directory at its full length; empty when the system cannot give it.
static std::string WorkingDirectory() {
  std::string folder;
  if (char* cwd = getcwd(nullptr, 0)) {
    folder = cwd;
    free(cwd);
  }
  return folder;
}

const char* Sys_DefaultBasePath() {
  std::string exe = Sys_EXEPath();
  size_t slash = exe.rfind('/');
  std::string exeDir = slash == std::string::npos ? std::string() : exe.substr(0, slash);
  if (!exeDir.empty()) {
    if (IsDir(exeDir + "/base")) {
      basePath = exeDir;
      return basePath.c_str();
    }
    common->Printf("no 'base' directory in executable path %s, skipping\n", exeDir.c_str());
  }
  std::string cwd = WorkingDirectory();
  if (!cwd.empty() && exeDir != cwd) {
    if (IsDir(cwd + "/base")) {
      basePath = cwd;
      return basePath.c_str();
    }
    common->Printf("no 'base' directory in current directory %s, skipping\n", cwd.c_str());
  }
  common->Printf("WARNING: using hardcoded default base path\n");
  basePath = "/usr/local/games/zekt";
  return basePath.c_str();
}

// Without HOME the password database names the home folder; failing that, the working directory.
const char* Sys_DefaultSavePath() {
  const char* home = getenv("HOME");
  if (!home || !home[0]) {
    struct passwd* pw = getpwuid(getuid());
    home = (pw && pw->pw_dir && pw->pw_dir[0]) ? pw->pw_dir : ".";
  }
  savePath = std::string(home) + "/.zektcl";
  return savePath.c_str();
}

const char* Sys_DefaultCDPath() { return cvarSystem->GetCVarString("fs_basepath"); }

const char* Sys_PendingProcess() { return pendingProgram.c_str(); }

namespace {

// The argument vector of a program: its path, then the further arguments.
std::vector<char*> ArgumentVector(const char* program, const char* const* args) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program));
  for (const char* const* a = args; a && *a; a++) {
    argv.push_back(const_cast<char*>(*a));
  }
  argv.push_back(nullptr);
  return argv;
}

// Only async-signal-safe calls between fork and exec: the engine has other threads.
void WriteExecFailure() {
  const char* what = strerror(errno);
  const char prefix[] = "execl failed: ";
  ssize_t ignored = write(STDOUT_FILENO, prefix, sizeof(prefix) - 1);
  ignored = write(STDOUT_FILENO, what, strlen(what));
  ignored = write(STDOUT_FILENO, "\n", 1);
  (void)ignored;
}

}  // namespace

void Sys_Exec(const char* program, const char* const* args, bool doFork) {
  // No shell sees the program or its arguments, and nothing is made executable here: a program
  // that was downloaded gets its execute bit from the code that checked it.
  std::vector<char*> argv = ArgumentVector(program, args);
  printf("execl %s\n", program);
  fflush(stdout);
  if (doFork) {
    const pid_t child = fork();
    if (child < 0) {
      printf("fork failed: %s\n", strerror(errno));
      fflush(stdout);
      return;
    }
    if (child > 0) {
      // The first child only starts the program and leaves, so the program never lingers as a
      // zombie of the engine.
      waitpid(child, nullptr, 0);
      return;
    }
    const pid_t grandchild = fork();
    if (grandchild != 0) {
      _exit(grandchild < 0 ? 1 : 0);
    }
    execv(program, argv.data());
    WriteExecFailure();
    _exit(1);
  }
  execv(program, argv.data());
  printf("execl failed: %s\n", strerror(errno));
  fflush(stdout);
  _exit(1);
}

void Sys_StartProcess(const char* program, const char* const* args, bool doExit) {
  if (doExit) {
    common->DPrintf("Sys_StartProcess %s (delaying until final exit)\n", program);
    pendingProgram = program;
    pendingArgs.clear();
    for (const char* const* a = args; a && *a; a++) {
      pendingArgs.push_back(*a);
    }
    cmdSystem->BufferCommandText(CMD_EXEC_APPEND, "quit\n");
    return;
  }
  common->DPrintf("Sys_StartProcess %s\n", program);
  Sys_Exec(program, args, true);
}

void Sys_ExecPendingProcess() {
  if (pendingProgram.empty()) {
    return;
  }
  std::vector<const char*> args;
  for (const std::string& a : pendingArgs) {
    args.push_back(a.c_str());
  }
  args.push_back(nullptr);
  Sys_Exec(pendingProgram.c_str(), args.data(), false);
}

void Sys_OpenURL(const char* url, bool doExit) {
  if (openURLExit) {
    common->DPrintf("Sys_OpenURL: already in a doexit sequence, ignoring %s\n", url);
    return;
  }
  common->Printf("Open URL: %s\n", url);
  std::string script;
  for (const char* base : {"fs_savepath", "fs_basepath"}) {
    std::string path = fileSystem->BuildOSPath(cvarSystem->GetCVarString(base), "", "openurl.sh").c_str();
    if (access(path.c_str(), R_OK) == 0) {
      script = path;
      break;
    }
  }
  if (script.empty()) {
    common->Printf("Can't find URL script 'openurl.sh' in either savepath or basepath\n");
    common->Printf("OpenURL '%s' failed\n", url);
    return;
  }
  if (doExit) {
    openURLExit = true;
  }
  common->Printf("URL script: %s\n", script.c_str());
  // The script and the URL reach the shell that runs the script as its arguments, unchanged.
  const char* args[] = {script.c_str(), url, nullptr};
  Sys_StartProcess("/bin/sh", args, doExit);
}

sysDLLHandle_t Sys_DLL_Load(const char* path) {
  void* handle = dlopen(path, RTLD_NOW);
  if (!handle) {
    Sys_Printf("dlopen '%s' failed: %s\n", path, dlerror());
  }
  return reinterpret_cast<sysDLLHandle_t>(handle);
}

void* Sys_DLL_GetProcAddress(sysDLLHandle_t handle, const char* name) {
  dlerror();
  void* address = dlsym(reinterpret_cast<void*>(handle), name);
  const char* error = dlerror();
  if (error) {
    Sys_Printf("dlsym '%s' failed: %s\n", name, error);
  }
  return address;
}

void Sys_DLL_Unload(sysDLLHandle_t handle) {
  if (handle) {
    dlclose(reinterpret_cast<void*>(handle));
  }
}

// ---- the pid lock file ----

// Reads the lock file's one string record: a 32-bit little-endian length and that many decimal
// digits. False when the file is not such a record.
bool Sys_ReadPidRecord(const char* path, char* pidText, int size) {
  int fd = open(path, O_RDONLY);
  if (fd == -1) {
    return false;
  }
  struct stat st;
  unsigned char data[64];
  bool ok = fstat(fd, &st) == 0 && st.st_size >= 5 && st.st_size <= static_cast<off_t>(sizeof(data));
  ssize_t n = ok ? read(fd, data, static_cast<size_t>(st.st_size)) : -1;
  close(fd);
  if (!ok || n != st.st_size) {
    return false;
  }
  uint32_t length = static_cast<uint32_t>(data[0]) | (static_cast<uint32_t>(data[1]) << 8) |
                    (static_cast<uint32_t>(data[2]) << 16) | (static_cast<uint32_t>(data[3]) << 24);
  if (length == 0 || length != static_cast<uint32_t>(n - 4) || length > 10 || static_cast<int>(length) >= size) {
    return false;
  }
  for (uint32_t i = 0; i < length; i++) {
    if (data[4 + i] < '0' || data[4 + i] > '9') {
      return false;
    }
  }
  memcpy(pidText, data + 4, length);
  pidText[length] = '\0';
  return true;
}

// Writes this process's record into a file of its own and links it into place, so the lock file
// is either absent or complete. False with errno set when the record could not be written; errno is
// EEXIST when another lock file is already in place.
static bool PlacePidRecord(const std::string& path) {
  char text[16];
  const int length = snprintf(text, sizeof(text), "%d", static_cast<int>(getpid()));
  unsigned char data[20];
  data[0] = static_cast<unsigned char>(length);
  data[1] = data[2] = data[3] = 0;
  memcpy(data + 4, text, static_cast<size_t>(length));
  const std::string temp = path + "." + text + ".tmp";
  const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd == -1) {
    return false;
  }
  bool written = write(fd, data, static_cast<size_t>(4 + length)) == 4 + length;
  int saved = written ? 0 : (errno != 0 ? errno : ENOSPC);
  if (close(fd) != 0 && written) {
    written = false;
    saved = errno;
  }
  if (written && link(temp.c_str(), path.c_str()) != 0) {
    written = false;
    saved = errno;
  }
  unlink(temp.c_str());
  errno = saved;
  return written;
}

// Holds an exclusive lock on the save folder while the lock file is checked and taken, so two
// engines starting together never both judge the same lock file.
class kyPidFolderGuard {
public:
  explicit kyPidFolderGuard(const std::string& lockPath) {
    const size_t slash = lockPath.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : lockPath.substr(0, slash + 1);
    fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd != -1) {
      while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
      }
    }
  }
  ~kyPidFolderGuard() {
    if (fd != -1) {
      close(fd);  // releases the lock
    }
  }
  kyPidFolderGuard(const kyPidFolderGuard&) = delete;
  kyPidFolderGuard& operator=(const kyPidFolderGuard&) = delete;

private:
  int fd = -1;
};

void Sys_CreatePidFile() {
  std::string path = fileSystem->BuildOSPath(cvarSystem->GetCVarString("fs_savepath"), "", "zekt.pid").c_str();
  kyPidFolderGuard guard(path);
  // Two rounds: a stale lock is removed once and the lock taken again.
  for (int attempt = 0; attempt < 2; attempt++) {
    if (PlacePidRecord(path)) {
      snprintf(pidPath, sizeof(pidPath), "%s", path.c_str());
      return;
    }
    if (errno != EEXIST) {
      common->Error("Failed to create the pid file %s: %s", path.c_str(), strerror(errno));
    }
    char pidText[16];
    if (!Sys_ReadPidRecord(path.c_str(), pidText, sizeof(pidText))) {
      // Lock files are only ever linked into place whole, so this one is not being written.
      common->Printf("Removing malformed lock file (%s)\n", path.c_str());
      unlink(path.c_str());
      continue;
    }
    common->Printf("Found %s - pid %s\n", path.c_str(), pidText);
    long pid = strtol(pidText, nullptr, 10);
    if (pid == static_cast<long>(getpid())) {
      common->Printf(".pid lock already setup\n");
      snprintf(pidPath, sizeof(pidPath), "%s", path.c_str());
      return;
    }
    char procPath[64];
    snprintf(procPath, sizeof(procPath), "/proc/%s", pidText);
    struct stat st;
    if (pid > 0 && stat(procPath, &st) == 0) {
      common->Error(
          "fs_savepath (%s) is locked by another instance (pid %s).\nStart with a different fs_savepath or remove the "
          "lock (%s).",
          cvarSystem->GetCVarString("fs_savepath"), pidText, path.c_str());
    }
    common->Printf("Removing stale lock file (%s)\n", path.c_str());
    unlink(path.c_str());
  }
  common->Error("Failed to create the pid file %s: %s", path.c_str(), strerror(EEXIST));
}

void Sys_ClearPid() {
  if (!pidPath[0]) {
    return;
  }
  if (unlink(pidPath) != 0) {
    Sys_Printf("Sys_ClearPid failed: %d - %s\n", errno, strerror(errno));
  }
  pidPath[0] = '\0';
}

void Sys_ClearPidSignalSafe() {
  if (pidPath[0]) {
    unlink(pidPath);
  }
}

void Sys_Shutdown() {
  basePath.clear();
  basePath.shrink_to_fit();
  savePath.clear();
  savePath.shrink_to_fit();
}

void Sys_PendingProcessClear() {
  pendingProgram.clear();
  pendingArgs.clear();
}

int Sys_ListFiles(const char* directory, const char* extension, kyStrList& list) {
  list.Clear();
  bool debug = cvarSystem->GetCVarBool("fs_debug");
  if (!extension) {
    extension = "";
  }
  bool dirsOnly = false;
  if (strcmp(extension, "/") == 0) {
    dirsOnly = true;
    extension = "";
  } else if (extension[0] && extension[0] != '.') {
    common->Warning("Sys_ListFiles: extension %s is missing a starting .", extension);
  }
  DIR* dir = opendir(directory);
  if (!dir) {
    if (debug) {
      common->Printf("Sys_ListFiles: opendir %s failed\n", directory);
    }
    return -1;
  }
  // The request's first character is skipped whether or not it is a dot.
  const char* wanted = extension[0] ? extension + 1 : "";
  while (struct dirent* entry = readdir(dir)) {
    char path[4096];
    int pathLength = snprintf(path, sizeof(path), "%s/%s", directory, entry->d_name);
    if (pathLength < 0 || pathLength >= static_cast<int>(sizeof(path))) {
      continue;  // a cut path would name another file
    }
    struct stat st;
    if (stat(path, &st) != 0) {
      continue;
    }
    bool isDir = S_ISDIR(st.st_mode);
    if (dirsOnly) {
      if (!isDir) {
        continue;
      }
    } else {
      if (isDir) {
        continue;
      }
      if (extension[0]) {
        const char* dot = strrchr(entry->d_name, '.');
        if (!dot || strcasecmp(dot + 1, wanted) != 0) {
          continue;
        }
      }
    }
    list.AppendDoubling(kyStr(entry->d_name));
  }
  closedir(dir);
  if (debug) {
    common->Printf("Sys_ListFiles: %d entries in %s\n", list.Num(), directory);
  }
  return list.Num();
}
