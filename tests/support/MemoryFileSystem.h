// A file system double that serves files from memory, for tests and fuzz entries that read
// scripts and includes without touching the disk. Needs framework/filesystem/File.cpp linked in.
#pragma once

#include <cstring>
#include <map>
#include <set>
#include <string>

#include "corelib/host/File.h"
#include "corelib/host/FileSystem.h"

class kyMemoryFileSystem : public kyFileSystem {
public:
  // Relative paths and OS paths share one table.
  void AddFile(const std::string& path, const std::string& text) { files[path] = text; }
  void Clear() { files.clear(); }
  // The bytes of a file, or null when there is none.
  const std::string* Find(const std::string& path) const {
    auto it = files.find(path);
    return it == files.end() ? nullptr : &it->second;
  }

  kyStr OSPathToRelativePath(const char* OSPath) override {
    const char* base = std::strstr(OSPath, "/base/");
    return base ? base + 6 : "";
  }
  // Relative paths never start at the root, as in the real search.
  kyFile* OpenFileReadDefault(const char* relativePath, bool, const char*, bool) override {
    return relativePath[0] == '/' ? nullptr : Open(relativePath);
  }
  kyFile* OpenExplicitFileRead(const char* OSPath) override { return Open(OSPath); }
  // A written file takes its place in the table when it is closed.
  kyFile* OpenFileWrite(const char* relativePath, const char* basePath) override {
    writeBases[relativePath] = basePath ? basePath : "";
    kyFile_Memory* f = new kyFile_Memory(relativePath);
    writing.insert(f);
    return f;
  }
  void CloseFile(kyFile* f) override {
    if (writing.erase(f)) {
      kyFile_Memory* m = static_cast<kyFile_Memory*>(f);
      files[m->GetName()] = std::string(m->GetDataPtr() ? m->GetDataPtr() : "", static_cast<size_t>(m->Length()));
    }
    delete f;
  }
  kyFile_Memory* OpenMemoryFile(const char* name) override { return new kyFile_Memory(name); }
  void RemoveFile(const char* relativePath) override { files.erase(relativePath); }

  int opened = 0;
  // The base-path variable each written file was opened under.
  std::map<std::string, std::string> writeBases;

private:
  kyFile* Open(const char* path) {
    auto it = files.find(path);
    if (it == files.end()) {
      return nullptr;
    }
    opened++;
    return new kyFile_Memory(path, static_cast<const char*>(it->second.c_str()), static_cast<int>(it->second.size()));
  }

  std::map<std::string, std::string> files;
  std::set<kyFile*> writing;
};
