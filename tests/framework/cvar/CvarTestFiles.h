// A scratch folder that the file system reads and writes as its save, base and user paths.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "corelib/host/CVar.h"
#include "corelib/host/FileSystem.h"
#include "framework/filesystem/FileSystemPaths.h"
#include "tests/framework/FrameworkTestEnv.h"

// Sets up a temporary folder as the file system's base, save and user path, starts the file system
// on it, and on destruction shuts it down before deleting the folder. The environment passed in
// must outlive the object, so declare it first. Names given to the helpers are relative to the
// folder's base directory.
class kyScratchFiles {
public:
  explicit kyScratchFiles(kyFrameworkTestEnv& env) {
    // mkdtemp replaces the X characters in place, so this must be a writable array.
    char path[] = "/tmp/zektcvarXXXXXX";
    root = mkdtemp(path);
    for (kyCVar* c : {&fs_basepath, &fs_savepath, &fs_userpath, &fs_devpath, &fs_cdpath}) {
      env.Use(*c);
    }
    fs_basepath.SetString(root.c_str());
    fs_savepath.SetString(root.c_str());
    fs_userpath.SetString(root.c_str());
    fs_devpath.SetString("");
    fs_cdpath.SetString("");
    mkdir((root + "/base").c_str(), 0755);
    // the real file system starts only where it finds its marker
    Write("fs.chk", "");
    fileSystem->Init(true);
  }
  ~kyScratchFiles() {
    fileSystem->Shutdown(false);
    std::system(("rm -rf " + root).c_str());
  }

  std::string Path(const std::string& name) const { return root + "/base/" + name; }
  void Write(const std::string& name, const std::string& text) const {
    std::string path = Path(name);
    std::system(("mkdir -p \"$(dirname " + path + ")\"").c_str());
    std::ofstream(path, std::ios::binary) << text;
  }
  // A missing file reads as an empty string; use Exists to tell it from an empty file.
  std::string Read(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  bool Exists(const std::string& name) const { return access(Path(name).c_str(), F_OK) == 0; }

  std::string root;
};
