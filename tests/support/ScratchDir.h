// Scratch folders under /tmp for the tests, removed with everything in them so that a test run
// leaves /tmp as it found it.
#pragma once

#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

// Removes a folder and everything below it; symbolic links are removed, never followed.
inline void kyRemoveTree(const std::string& path) {
  auto removeOne = [](const char* p, const struct stat*, int, struct FTW*) {
    remove(p);
    return 0;
  };
  nftw(path.c_str(), removeOne, 16, FTW_DEPTH | FTW_PHYS);
}

// Makes a new folder /tmp/<prefix>XXXXXX; "" when that fails.
inline std::string kyMakeScratchDir(const char* prefix) {
  std::string pattern = std::string("/tmp/") + prefix + "XXXXXX";
  std::vector<char> path(pattern.begin(), pattern.end());
  path.push_back('\0');
  return mkdtemp(path.data()) ? std::string(path.data()) : std::string();
}

// Folders made by scratch objects still alive: a test program that ends through exit() with a
// fixture still standing (a death-test child re-running its fixture, a fatal error) removes them
// at exit. Only the process that made a folder removes it.
struct kyScratchRegistry {
  std::vector<std::string> folders;
  pid_t owner = getpid();
  ~kyScratchRegistry() {
    if (getpid() == owner) {
      for (const std::string& f : folders) {
        kyRemoveTree(f);
      }
    }
  }
  static kyScratchRegistry& Get() {
    static kyScratchRegistry registry;
    return registry;
  }
  void Forget(const std::string& folder) {
    for (size_t i = 0; i < folders.size(); i++) {
      if (folders[i] == folder) {
        folders.erase(folders.begin() + i);
        return;
      }
    }
  }
};

// A new scratch folder, removed with its contents when the object goes.
class kyScratchDir {
public:
  explicit kyScratchDir(const char* prefix = "zektfs") : root(kyMakeScratchDir(prefix)) {
    if (!root.empty()) {
      kyScratchRegistry::Get().folders.push_back(root);
    }
  }
  ~kyScratchDir() {
    if (!root.empty()) {
      kyRemoveTree(root);
      kyScratchRegistry::Get().Forget(root);
    }
  }
  kyScratchDir(const kyScratchDir&) = delete;
  kyScratchDir& operator=(const kyScratchDir&) = delete;

  std::string Path(const std::string& name) const { return root + "/" + name; }
  // Makes a folder below the root with the folders above it.
  void MakeDir(const std::string& name) const {
    const std::string path = Path(name);
    for (size_t at = path.find('/', root.size() + 1); at != std::string::npos; at = path.find('/', at + 1)) {
      mkdir(path.substr(0, at).c_str(), 0755);
    }
    mkdir(path.c_str(), 0755);
  }
  // Writes a file below the root, making its folders.
  void Write(const std::string& name, const std::string& data) const {
    const size_t slash = name.rfind('/');
    if (slash != std::string::npos) {
      MakeDir(name.substr(0, slash));
    }
    std::ofstream(Path(name), std::ios::binary) << data;
  }

  std::string root;
};

// A new scratch folder that lives until the test program ends, for tests that hand the path to
// processes of their own. Only the process that made it removes it: forked children that exit
// normally leave it alone.
inline std::string kyScratchDirForRun(const char* prefix) {
  std::string folder = kyMakeScratchDir(prefix);
  if (!folder.empty()) {
    kyScratchRegistry::Get().folders.push_back(folder);
  }
  return folder;
}
