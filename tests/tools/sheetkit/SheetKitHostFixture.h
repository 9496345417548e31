// The sheet editor on the headless host: "sheetkitx86.so" loaded from the program folder with its
// preferences under a scratch save path, the window library's test interface on its module, and
// a "quit" command that counts instead of ending anything.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

#include "corelib/parse/CmdArgs.h"
#include "framework/commands/CmdSystem.h"
#include "tests/tools/host/ToolHostFixture.h"
#include "tools/edkit/EdKitTest.h"

class SheetKitHostTest : public ToolHostTest {
protected:
  static constexpr const char* TOOL = "zuAtlasTool-{4E8D3C12-DDB0-4a54-9471-257E071F5ECC}";

  void SetUp() override {
    ToolHostTest::SetUp();
    quits = 0;
    cmdSystem->AddCommand("quit", [](const kyCmdArgs&) { quits++; }, CMDF_SYSTEM, "counts");
    ASSERT_TRUE(host->LoadTool("sheetkitx86")) << kyTestEnv::common.TakeWarnings();
  }
  void TearDown() override {
    host->UnloadAll();
    cmdSystem->RemoveCommand("quit");
    ToolHostTest::TearDown();
  }
  // Starts the editor and finds its module.
  void Start() {
    Run("editSheets");
    ASSERT_EQ(host->NumActiveTools(), 1);
    edkit = host->EdKit();
    ASSERT_NE(edkit, nullptr);
    module = edkit->FindModule(TOOL);
    ASSERT_NE(module, nullptr);
  }
  HWND Frame() { return edkit->MainWindow(module); }
  std::string Dump() { return edkit->DumpJSON(module); }
  // A file under the save path's game folder, where the tool's preferences go.
  std::string SavePath(const std::string& relative) { return dir.Path("save/base/" + relative); }
  void WriteSaved(const std::string& relative, const std::string& text) { dir.Write("save/base/" + relative, text); }
  std::string ReadSaved(const std::string& relative) {
    std::ifstream in(SavePath(relative), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Runs what the editor queued into the command buffer.
  void RunQueued() { Run(""); }

  zuEdKitTest* edkit = nullptr;
  zuEdKitModule* module = nullptr;
  static inline int quits = 0;
};
