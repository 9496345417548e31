// The terrain texture compiler plug-in: the surface-tree registrations and the tool library, with a
// tool whose command table stays empty until the compiler's command is built.
#include "tools/common/ToolLib.h"

namespace {

class zuVonogenTool final : public zuGameTool {
public:
  int GetNumCommands() const override { return 0; }
  const toolCommand_s* GetCommand(int) const override { return nullptr; }
  eToolInitResult Init(const kyCmdArgs&) override { return TOOL_INIT_FAILED; }
  bool Shutdown() override { return true; }
  int SendToolMessage(int message, int argument, void* data) override {
    return zuToolLib::LibraryMessage(message, argument, data);
  }
  const char* GetToolName() const override { return "vonogen"; }
};

zuVonogenTool vonogenTool;

}  // namespace

ZU_DEFINE_TOOL_ENTRY(vonogenTool)
