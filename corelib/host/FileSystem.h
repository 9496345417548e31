// The file-system interface: finds and opens files across the search paths and packs.
#pragma once

#include <cstdio>

class kyFile;
class kyFile_Memory;
class kyStrList;

class kyFileSystem {
public:
  virtual ~kyFileSystem() = default;

  // The part of an OS path behind its "base" folder component (a following ".pk4" component is
  // skipped too), in a buffer shared by all calls; "" with a warning when there is no such component.
  virtual const char* OSPathToRelativePath(const char* OSPath) {
    (void)OSPath;
    return "";
  }
  // Opens a relative path for reading through the normal search; null when not found (no message).
  // The caller closes the file with CloseFile.
  virtual kyFile* OpenFileReadDefault(const char* relativePath, bool allowCopyFiles = true, const char* gamedir = nullptr,
                                      bool reference = true) {
    (void)relativePath, (void)allowCopyFiles, (void)gamedir, (void)reference;
    return nullptr;
  }
  // Opens an operating-system path directly; null when it cannot be opened.
  virtual kyFile* OpenExplicitFileRead(const char* OSPath) {
    (void)OSPath;
    return nullptr;
  }
  // Creates (truncates) a file at an operating-system path; null when it cannot be created.
  // Close it with CloseFile.
  virtual kyFile* OpenExplicitFileWrite(const char* OSPath) {
    (void)OSPath;
    return nullptr;
  }
  // Closes the file and deletes the file object; null is allowed.
  virtual void CloseFile(kyFile* f) { (void)f; }
  // A new memory file with that name and no data; closed with CloseFile. Null when memory files
  // are not offered.
  virtual kyFile_Memory* OpenMemoryFile(const char* name) {
    (void)name;
    return nullptr;
  }

  // Start-up of the search paths: takes the fs_* settings from the command line, fills the default
  // paths and prints them.
  virtual void Init(bool startup) { (void)startup; }
  virtual void Shutdown(bool reloading) { (void)reloading; }
  virtual bool IsInitialized() const { return false; }
  // Full path of the module "<name>x86.so" beside the executable or in fs_basepath, "" when there is
  // none. Never a module under the save path.
  virtual void FindDLL(const char* name, char dllPath[256], bool updateChecksum, bool extract) {
    (void)name, (void)updateChecksum, (void)extract;
    dllPath[0] = '\0';
  }
  // base "/" game "/" relativePath, in a buffer shared by all calls.
  virtual const char* BuildOSPath(const char* base, const char* game, const char* relativePath) {
    static char OSPath[1024];
    std::snprintf(OSPath, sizeof(OSPath), "%s/%s/%s", base, game, relativePath);
    return OSPath;
  }
  // The OS path of a relative path below the folder named by the base-path cvar (fs_savepath when
  // that cvar is empty) and the current game folder, in a buffer shared by all calls.
  virtual const char* RelativePathToOSPath(const char* relativePath, const char* basePath = "fs_savepath") {
    (void)basePath;
    return relativePath;
  }
  // Reads a whole file into a new buffer with a terminating 0; the length, or -1 when not found.
  // Release the buffer with FreeFile.
  virtual int ReadFile(const char* relativePath, void** buffer, unsigned int* timestamp = nullptr) {
    (void)relativePath, (void)timestamp;
    if (buffer) {
      *buffer = nullptr;
    }
    return -1;
  }
  virtual void FreeFile(void* buffer) { (void)buffer; }
  // Creates (truncates) a file below the folder named by the base-path cvar, making folders as
  // needed; null when it cannot be created. Close it with CloseFile.
  virtual kyFile* OpenFileWrite(const char* relativePath, const char* basePath = "fs_savepath") {
    (void)relativePath, (void)basePath;
    return nullptr;
  }
  // Names of the files below relativePath (a folder of the game folder) ending in extension,
  // or of its sub-folders when extension is "/"; with tree, of every folder below it too.
  // Names are relative to the game folder when fullRelativePath, else to relativePath.
  virtual void ListFiles(const char* relativePath, const char* extension, kyStrList& list, bool sort = true,
                         bool fullRelativePath = true, bool tree = false) {
    (void)relativePath, (void)extension, (void)list, (void)sort, (void)fullRelativePath, (void)tree;
  }
  // True when ReadFile would find the file.
  virtual bool FileExists(const char* relativePath) {
    (void)relativePath;
    return false;
  }
  // 0 when the map file is missing, 1 when it can be opened, 2 when it lies only in an addon pack
  // that is not searched yet (reachable after a file-system restart).
  virtual int CheckMapFile(const char* path) { return FileExists(path) ? 1 : 0; }
  // Zeroes the count of bytes read.
  virtual void ResetReadCount() {}
  // Deletes the file from the dev path (when set) and the save path.
  virtual void RemoveFile(const char* relativePath) { (void)relativePath; }
  // Writes the whole file through a temporary file renamed over the old one, so a failed
  // write (a full disk) leaves the old file as it was; false on any failure.
  virtual bool WriteFileReplacing(const char* relativePath, const void* data, int length,
                                  const char* basePath = "fs_savepath") {
    (void)relativePath, (void)data, (void)length, (void)basePath;
    return false;
  }
};

extern kyFileSystem* fileSystem;
