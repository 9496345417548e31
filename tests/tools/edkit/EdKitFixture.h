// The window library in a test: a windowed tool of the test program started on the test doubles,
// with a file system over a scratch folder (the save path and the search path both), and the
// library's test interface.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <functional>
#include <string>
#include <vector>

#include "corelib/data/Dict.h"
#include "corelib/host/FileSystem.h"
#include "corelib/parse/CmdArgs.h"
#include "corelib/text/Str.h"
#include "corelib/text/WStr.h"
#include "tests/support/FolderFileSystem.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/TestDoubles.h"
#include "tests/support/ToolWideText.h"
#include "tools/common/Editable.h"
#include "tools/edkit/EdKitTest.h"
#include "tools/edkit/WindowedGameTool.h"

class zuTestWindowedTool final : public zuWindowedGameTool {
public:
  int GetNumCommands() const override { return 0; }
  const toolCommand_s* GetCommand(int) const override { return nullptr; }
  // The tests do not start the tool through this overload; EdKitTest::Start calls the base class's
  // two-argument Init.
  eToolInitResult Init(const kyCmdArgs&) override { return TOOL_INIT_FAILED; }
  const char* GetToolName() const override { return "zuTestWindowedTool"; }
  const char* GetPreferencesFile() const override { return "tools/edkittest/tool.prefs"; }
  const char* GetToolFolder() const override { return "tools/edkittest"; }
  const char* GetWindowPlacementKey() const override { return "testWindowPlacement"; }
  // An empty function means a tool without a preferences object. Tests that want one must set
  // makeProperties before Start.
  zuUtility::zuSerializable* AcquirePreferencesSource() override { return makeProperties ? makeProperties() : nullptr; }
  // What the tool's preferences object is made by; none without.
  std::function<zuUtility::zuSerializable*()> makeProperties;
};

// SetUp prepares the import but does not start the tool, so a test can first write files or set
// makeProperties. Shutdown followed by another Start works on the same folder, which is how
// restarts are tested.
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
    import.wstrAllocator = TestToolWideTextAllocator();
    // Fills both pool pointers by reference; the import has to be complete before Start hands it
    // to the tool.
    kyDict::GetStringPools(import.dictKeyPool, import.dictValuePool);
    kyTestEnv::sys.milliseconds = 1000;
    test = zuEdKit_GetTestInterface();
  }
  void TearDown() override {
    // The tool stops before its folder goes, since stopping writes the preferences file there.
    // Some tests have stopped it already and one does not start it, so Shutdown must bear both.
    tool.Shutdown();
    kyRemoveTree(dir);
  }
  void Start() {
    // The qualified name is needed: the one-argument Init in the derived class hides the base's
    // overload.
    ASSERT_EQ(tool.zuWindowedGameTool::Init(kyCmdArgs(), import), zuGameTool::TOOL_INIT_ACTIVE);
    module = tool.GetModuleState();
  }
  void WriteFile(const std::string& relative, const std::string& text) {
    // An output stream makes no folders, so the path is created first. Binary mode keeps line
    // breaks as given.
    files.CreateOSPath((dir + "/" + relative).c_str());
    std::ofstream(dir + "/" + relative, std::ios::binary) << text;
  }
  std::string ReadFile(const std::string& relative) {
    // A file that does not exist reads as "", the same as an empty one; a test uses this to check
    // that no temporary file is left.
    std::ifstream in(dir + "/" + relative, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // Members are destroyed in reverse order, so the tool goes before the import and the file system
  // it was started with.
  std::string dir;
  kyFolderFileSystem files;
  toolImport_s import{};
  zuTestWindowedTool tool;
  zuEdKitModule* module = nullptr;
  zuEdKitTest* test = nullptr;
};
