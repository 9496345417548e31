// The terrain texture compiler plug-in: the surface-tree registrations and the tool library, with
// the tool command "vonoGen <document> <output>", which compiles the document's stamp layers over
// its terrain texture into output tiles inside Init.
#include "corelib/Lib.h"
#include "corelib/parse/CmdArgs.h"
#include "tools/common/QGL.h"
#include "tools/common/ToolLib.h"
#include "tools/surfacetree/SurfaceTreeManager.h"
#include "tools/vonogen/VonoGen.h"

namespace {

const toolCommand_s commands[] = {
    {"vonoGen", "", "compiles a surface-tree document's stamps into terrain texture tiles", ".sft"},
};

class zuVonogenTool final : public zuGameTool {
public:
  int GetNumCommands() const override { return 1; }
  const toolCommand_s* GetCommand(int index) const override { return index == 0 ? &commands[0] : nullptr; }
  eToolInitResult Init(const kyCmdArgs& args) override {
    zuEditorInterface* editor = zuToolLib::import.editor;
    const int first = editor ? editor->GetFirstToolArgument() : 1;
    if (args.Argc() < first + 2) {
      kyLib::Warning("usage: vonoGen <document> <output>");
      return TOOL_INIT_FAILED;
    }
    const char* missing = nullptr;
    if (!QGL_Init(zuToolLib::import.hostServices, &missing)) {
      kyLib::Warning("vonoGen: no GL entry point '%s'", missing ? missing : "");
      return TOOL_INIT_FAILED;
    }
    zuSurfaceTree::zuSurfaceTreeManager& library = zuSurfaceTree::zuSurfaceTreeManager::GetInstance();
    library.Init(false);
    zuSurfaceTree::zuVonoGen compiler;
    const bool compiled = compiler.Compile(args.Argv(first), args.Argv(first + 1));
    library.Shutdown();
    if (compiled) {
      kyLib::Printf("vonoGen: %d areas of '%s' written as '%s_<row>_<column>'\n", compiler.NumTilesWritten(),
                    args.Argv(first), args.Argv(first + 1));
    }
    return compiled ? TOOL_INIT_DONE : TOOL_INIT_FAILED;
  }
  bool Shutdown() override { return true; }
  int SendToolMessage(int message, int argument, void* data) override {
    return zuToolLib::RegistryMessage(message, argument, data);
  }
  const char* GetToolName() const override { return "vonogen"; }
};

zuVonogenTool vonogenTool;

}  // namespace

ZU_DEFINE_TOOL_ENTRY(vonogenTool)
