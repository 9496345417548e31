// A test plug-in with the surface-tree library whose one command starts the library and fails
// without shutting it down, as a tool that stops half-way through its start would: its unload must
// still take the library's declaration types out of the host's manager.
#include "corelib/parse/CmdArgs.h"
#include "tools/common/QGL.h"
#include "tools/common/ToolLib.h"
#include "tools/surfacetree/SurfaceTreeManager.h"

namespace {

const toolCommand_s command = {"startAndFail", "", "starts the surface-tree library and fails", ""};

class zuLeftRunningTool final : public zuGameTool {
public:
  int GetNumCommands() const override { return 1; }
  const toolCommand_s* GetCommand(int index) const override { return index == 0 ? &command : nullptr; }
  eToolInitResult Init(const kyCmdArgs&) override {
    QGL_Init(zuToolLib::import.hostServices);
    zuSurfaceTree::zuSurfaceTreeManager::GetInstance().Init(false);
    return TOOL_INIT_FAILED;
  }
  bool Shutdown() override { return true; }
  int SendToolMessage(int message, int argument, void* data) override {
    return zuToolLib::RegistryMessage(message, argument, data);
  }
  const char* GetToolName() const override { return "leftRunning"; }
};

zuLeftRunningTool leftRunningTool;

}  // namespace

ZU_DEFINE_TOOL_ENTRY(leftRunningTool)
