// The engine's command and console-variable systems and its file system over a scratch folder that
// is the save, base and user path, with the common object's printing swallowed: for benchmarks that
// run the real configuration or listing code.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "corelib/Lib.h"
#include "corelib/host/CVar.h"
#include "corelib/host/CVarSystem.h"
#include "corelib/host/Common.h"
#include "corelib/host/FileSystem.h"
#include "corelib/host/Sys.h"
#include "framework/commands/CVarSystemLocal.h"
#include "framework/commands/CmdSystemLocal.h"
#include "framework/common/CommonLocal.h"
#include "framework/filesystem/FileSystemPaths.h"

class kyBenchEngine {
public:
  kyBenchEngine() {
    // The pack reader reads its little-endian fields through the library's byte-order table.
    kyLib::sys = sys;
    kyLib::common = common;
    kyLib::cvarSystem = cvarSystem;
    kyLib::fileSystem = fileSystem;
    kyLib::Init();
    cmdSystemLocal.Init();
    cvarSystemLocal.Init();
    kyCVar::RegisterStaticVars();
    char path[] = "/tmp/zektbenchXXXXXX";
    folder = mkdtemp(path);
    mkdir(Base().c_str(), 0755);
    for (kyCVar* c : {&fs_savepath, &fs_basepath, &fs_userpath}) {
      c->SetString(folder.c_str());
    }
    fs_devpath.SetString("");
    fs_cdpath.SetString("");
    commonLocal.BeginRedirect(redirect, sizeof(redirect), 0, [](int, const char*) {});
  }
  ~kyBenchEngine() {
    if (started) {
      fileSystem->Shutdown(false);
    }
    std::system(("rm -rf " + folder).c_str());
  }
  kyBenchEngine(const kyBenchEngine&) = delete;
  kyBenchEngine& operator=(const kyBenchEngine&) = delete;

  // The game folder "base" of the scratch folder.
  std::string Base() const { return folder + "/base"; }
  // Starts the file system over what the base folder holds, with the marker it looks for.
  void StartFileSystem() {
    std::ofstream(Base() + "/fs.chk") << "";
    fileSystem->Init(true);
    started = true;
  }

  std::string folder;

private:
  char redirect[256];
  bool started = false;
};
