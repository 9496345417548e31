// What the navigation tests share: an in-memory file system in place of the engine's and the
// recording common object, for the life of the object.
#pragma once

#include <string>

#include "collision/AASFileLocal.h"
#include "corelib/Lib.h"
#include "corelib/host/Common.h"
#include "corelib/host/FileSystem.h"
#include "tests/collision/AASGrid.h"
#include "tests/support/MemoryFileSystem.h"
#include "tests/support/TestDoubles.h"

class kyAASTestEnv {
public:
  kyAASTestEnv() : previousFiles(fileSystem), previousLibFiles(kyLib::fileSystem), previousCommon(common) {
    fileSystem = &files;
    kyLib::fileSystem = &files;
    common = &kyTestEnv::common;
    kyTestEnv::common.Clear();
  }
  ~kyAASTestEnv() {
    fileSystem = previousFiles;
    kyLib::fileSystem = previousLibFiles;
    common = previousCommon;
  }
  kyAASTestEnv(const kyAASTestEnv&) = delete;
  kyAASTestEnv& operator=(const kyAASTestEnv&) = delete;

  std::string Warnings() { return kyTestEnv::common.TakeWarnings(); }
  const std::string& File(const std::string& path) {
    static const std::string none = "<none>";
    const std::string* bytes = files.Find(path);
    return bytes ? *bytes : none;
  }

  // Builds the grid's data, writes it in both forms under the name and loads it back.
  kyAASFileLocal* WriteAndLoad(kyAASGrid& grid, const char* name, uint32_t crc = 77) {
    kyAASFileLocal built;
    grid.Build(built);
    built.WriteText(name, crc);
    kyAASFileLocal* loaded = new kyAASFileLocal;
    if (!loaded->Load(name, crc)) {
      delete loaded;
      return nullptr;
    }
    return loaded;
  }

  kyMemoryFileSystem files;

private:
  kyFileSystem* previousFiles;
  kyFileSystem* previousLibFiles;
  kyCommon* previousCommon;
};
