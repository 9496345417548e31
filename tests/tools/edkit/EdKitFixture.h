// The window library in a test: a windowed tool of the test program started on the test doubles,
// with a file system over a scratch folder (the save path and the search path both), and the
// library's test interface.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "corelib/data/Dict.h"
#include "corelib/host/FileSystem.h"
#include "corelib/parse/CmdArgs.h"
#include "corelib/text/Str.h"
#include "corelib/text/WStr.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/TestDoubles.h"
#include "tools/edkit/EdKitTest.h"
#include "tools/edkit/WindowedGameTool.h"

// Relative paths are files under one folder.
class kyFolderFileSystem : public kyFileSystem {
public:
  std::string root;
  int ReadFile(const char* relativePath, void** buffer, unsigned int* = nullptr, bool = false) override {
    std::ifstream in(root + "/" + relativePath, std::ios::binary);
    if (!in) {
      if (buffer) *buffer = nullptr;
      return -1;
    }
    std::stringstream s;
    s << in.rdbuf();
    const std::string text = s.str();
    char* data = new char[text.size() + 1];
    std::copy(text.begin(), text.end(), data);
    data[text.size()] = '\0';
    *buffer = data;
    return static_cast<int>(text.size());
  }
  void FreeFile(void* buffer) override { delete[] static_cast<char*>(buffer); }
  kyStr RelativePathToOSPath(const char* relativePath, const char* = "fs_savepath") override {
    return kyStr((root + "/" + relativePath).c_str());
  }
  void CreateOSPath(const char* OSPath) override {
    std::string path = OSPath;
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
      mkdir(path.substr(0, slash).c_str(), 0755);
    }
  }
  fileList_t* ListFiles(const char* relativePath, const char* extensions, bool, bool, const char*) override {
    auto* list = new fileList_t;
    DIR* d = opendir((root + "/" + relativePath).c_str());
    if (!d) return list;
    std::vector<std::string> names;
    while (dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      const bool folder = e->d_type == DT_DIR;
      const std::string ext = extensions ? extensions : "";
      if (ext == "/" ? folder : (!folder && (ext.empty() || (name.size() > ext.size() &&
                                                             name.compare(name.size() - ext.size(), ext.size(), ext) == 0)))) {
        names.push_back(name);
      }
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    for (const std::string& n : names) list->list.Append(kyStr(n.c_str()));
    return list;
  }
  void FreeFileList(fileList_t* list) override { delete list; }
};

class zuTestWindowedTool final : public zuWindowedGameTool {
public:
  int GetNumCommands() const override { return 0; }
  const toolCommand_s* GetCommand(int) const override { return nullptr; }
  eToolInitResult Init(const kyCmdArgs&) override { return TOOL_INIT_FAILED; }
  const char* GetToolName() const override { return "zuTestWindowedTool"; }
  const char* GetPreferencesFile() const override { return "tools/edkittest/tool.prefs"; }
  const char* GetToolFolder() const override { return "tools/edkittest"; }
  const char* GetWindowPlacementKey() const override { return "testWindowPlacement"; }
};

class EdKitTest : public ::testing::Test {
protected:
  void SetUp() override {
    kyTestEnv::Reset();
    dir = kyMakeScratchDir("edkit");
    files.root = dir;
    import.version = TOOL_API_VERSION;
    import.sys = &kyTestEnv::sys;
    import.common = &kyTestEnv::common;
    import.fileSystem = &files;
    import.strAllocator = kyStr::GetStringAllocator();
    import.wstrAllocator = kyWStr::GetStringAllocator();
    kyDict::GetStringPools(import.dictKeyPool, import.dictValuePool);
    kyTestEnv::sys.milliseconds = 1000;
    test = zuEdKit_GetTestInterface();
  }
  void TearDown() override {
    tool.Shutdown();
    kyRemoveTree(dir);
  }
  void Start() {
    ASSERT_EQ(tool.zuWindowedGameTool::Init(kyCmdArgs(), import), zuGameTool::TOOL_INIT_ACTIVE);
    module = tool.GetModuleState();
  }
  void WriteFile(const std::string& relative, const std::string& text) {
    files.CreateOSPath((dir + "/" + relative).c_str());
    std::ofstream(dir + "/" + relative, std::ios::binary) << text;
  }
  std::string ReadFile(const std::string& relative) {
    std::ifstream in(dir + "/" + relative, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  std::string dir;
  kyFolderFileSystem files;
  toolImport_s import{};
  zuTestWindowedTool tool;
  zuEdKitModule* module = nullptr;
  zuEdKitTest* test = nullptr;
};
