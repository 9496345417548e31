// The file system over plain files below one base folder: relative paths name files in its
// "base" game folder.
#pragma once

#include "corelib/host/FileSystem.h"
#include "corelib/text/Str.h"

class kyFileSystemLocal : public kyFileSystem {
public:
  kyFileSystemLocal();

  // The OS folder that holds the game folder "base".
  void SetBasePath(const char* path);
  const char* GetBasePath() const { return basePath.c_str(); }

  const char* OSPathToRelativePath(const char* OSPath) override;
  kyFile* OpenFileReadDefault(const char* relativePath, bool allowCopyFiles = true, const char* gamedir = nullptr,
                              bool reference = true) override;
  kyFile* OpenExplicitFileRead(const char* OSPath) override;
  void CloseFile(kyFile* f) override;
  kyFile_Memory* OpenMemoryFile(const char* name) override;

  // base path, "/", game folder, "/", relative path, with forward slashes only; in a buffer
  // shared by all calls.
  const char* BuildOSPath(const char* base, const char* game, const char* relativePath) override;

  // Search paths from the fs_* settings (FileSystemPaths.cpp).
  void Init(bool startup) override;
  void Shutdown(bool reloading) override;
  bool IsInitialized() const override { return initialized; }
  void FindDLL(const char* name, char dllPath[256], bool updateChecksum, bool extract) override;
  const char* RelativePathToOSPath(const char* relativePath, const char* basePath = "fs_savepath") override;
  int ReadFile(const char* relativePath, void** buffer, unsigned int* timestamp = nullptr) override;
  void FreeFile(void* buffer) override;
  kyFile* OpenFileWrite(const char* relativePath, const char* basePath = "fs_savepath") override;
  kyFile* OpenExplicitFileWrite(const char* OSPath) override;
  void ListFiles(const char* relativePath, const char* extension, kyStrList& list, bool sort = true,
                 bool fullRelativePath = true, bool tree = false) override;
  bool FileExists(const char* relativePath) override;
  void RemoveFile(const char* relativePath) override;
  bool WriteFileReplacing(const char* relativePath, const void* data, int length,
                          const char* basePath = "fs_savepath") override;
  bool GetStartupFlags() const { return startupFlags; }
  void SetStartupFlags(bool flags) { startupFlags = flags; }

private:
  kyStr basePath;
  kyStr gameFolder;
  bool initialized = false;
  bool startupFlags = false;
};
