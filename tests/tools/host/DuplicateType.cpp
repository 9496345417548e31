// A test plug-in built with two type records of one name: it must be refused at its entry point.
#include "tools/common/Class.h"
#include "tools/common/ToolLib.h"

namespace {

zuUtility::zuClass::typeInfo_t first("zuTestTwin", "");
zuUtility::zuClass::typeInfo_t second("zuTestTwin", "");

class zuTwinTool final : public zuGameTool {
public:
  int GetNumCommands() const override { return 0; }
  const toolCommand_s* GetCommand(int) const override { return nullptr; }
  eToolInitResult Init(const kyCmdArgs&) override { return TOOL_INIT_FAILED; }
  bool Shutdown() override { return true; }
  const char* GetToolName() const override { return "twin"; }
};

zuTwinTool twinTool;

}  // namespace

ZU_DEFINE_TOOL_ENTRY(twinTool)
