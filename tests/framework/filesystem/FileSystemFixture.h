// The real file system over scratch base and save folders, shared by the file-system tests.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>
#include <string>
#include <vector>

#include "corelib/Lib.h"
#include "corelib/host/CVar.h"
#include "framework/filesystem/FileSystemLocal.h"
#include "framework/filesystem/FileSystemPaths.h"
#include "framework/filesystem/Pack.h"
#include "tests/framework/FrameworkTestEnv.h"
#include "tests/support/PackWriter.h"

extern kyCVar fs_copyfiles;
extern kyCVar fs_caseSensitiveOS;
extern kyCVar fs_debug;
extern kyCVar fs_toolsPath;
extern kyCVar fs_searchAddons;
extern kyCVar developer;

inline std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// The checksum of the pack file at an OS path, 0 when it is none.
inline unsigned int PackChecksumOf(const std::string& path) {
  pakFile_t* pack = LoadPackFile(path.c_str());
  unsigned int checksum = pack ? pack->checksum : 0;
  FreePackFile(pack);
  return checksum;
}

// Polls a condition with a generous bound: only a hung thread runs into it.
template <typename Condition>
bool WaitFor(Condition condition) {
  for (int i = 0; i < 60000 && !condition(); i++) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return condition();
}

inline bool WaitCompleted(const downloadRequest_t& request) {
  return WaitFor([&] { return request.completed.load(); });
}

// Base folder dir/b/base and save folder dir/s/base; the file system starts on Start().
class FileSystemTest : public ::testing::Test {
protected:
  void SetUp() override {
    for (kyCVar* c : {&fs_basepath, &fs_savepath, &fs_userpath, &fs_devpath, &fs_cdpath, &fs_copyfiles,
                      &fs_caseSensitiveOS, &fs_debug, &fs_toolsPath, &fs_searchAddons}) {
      env.Use(*c);
    }
    base = dir.Path("b");
    save = dir.Path("s");
    dir.MakeDir("b/base");
    dir.MakeDir("s/base");
    fs_basepath.SetString(base.c_str());
    fs_savepath.SetString(save.c_str());
    // the file classes count what they read through the library's file system
    kyLib::fileSystem = &fileSystemLocal;
  }
  // The library's parsers warn through the engine's common object (whose errors are fatal here).
  void EngineWarnings() { kyLib::common = &commonLocal; }
  void TearDown() override {
    kyLib::fileSystem = saved;
    kyLib::common = savedCommon;
    if (fileSystemLocal.IsInitialized()) {
      fileSystemLocal.Shutdown(false);
    }
  }
  void Start(bool quiet = true) {
    if (!Exists(Base("fs.chk"))) {
      dir.Write("b/base/fs.chk", "");
    }
    fileSystemLocal.Init(quiet);
  }
  std::string Base(const std::string& name) const { return base + "/base/" + name; }
  std::string Save(const std::string& name) const { return save + "/base/" + name; }
  std::string Read(const char* relativePath) {
    kyFile* f = fileSystemLocal.OpenFileReadDefault(relativePath);
    if (!f) {
      return "<none>";
    }
    std::string text = ReadToEnd(f);
    fileSystemLocal.CloseFile(f);
    return text;
  }
  std::vector<std::string> Names(fileList_t* list) {
    std::vector<std::string> names;
    for (int i = 0; list && i < list->GetNumFiles(); i++) {
      names.push_back(list->GetFile(i));
    }
    fileSystemLocal.FreeFileList(list);
    return names;
  }

  kyFrameworkTestEnv env;
  kyFileSystem* saved = kyLib::fileSystem;
  kyCommon* savedCommon = kyLib::common;
  kyScratchDir dir;
  std::string base;
  std::string save;
};
