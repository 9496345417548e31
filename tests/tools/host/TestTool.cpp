// A test plug-in that drives the host's interfaces: "testTool view" prints the scripted game view,
// "testTool draw" fills a render target of three colour buffers, "testTool window" paints a window
// handle of its own, "testTool mem" prints what the plug-in's heap records of one block, "testTool
// wide" what its wide text is made of and "testTool oom" asks its heap for a page it cannot have;
// every start notifies the host, and the tool stays active until "testTool quit".
#include <cstdio>
#include <cstring>

#include "corelib/host/CVar.h"
#include "corelib/host/CVarSystem.h"
#include "corelib/host/Common.h"
#include "corelib/math/Angles.h"
#include "corelib/math/Vector.h"
#include "corelib/memory/Heap.h"
#include "corelib/parse/CmdArgs.h"
#include "corelib/text/WLexer.h"
#include "corelib/text/WStr.h"
#include "corelib/text/WStrAllocator.h"
#include "tools/common/QGL.h"
#include "tools/common/ToolLib.h"

kyCVar tt_flag("tt_flag", "0", CVF_BOOL | CVF_TOOL, "a boolean of the test tool");

namespace {

constexpr unsigned int COLOR_BUFFER_BIT = 0x4000;

int windowHandle;

// The plug-in's wide text: its character, a formatted text, where its heap text comes from, and the
// wide lexer over it (whose message about a character it refuses reaches the host as UTF-8).
void PrintWideText(const toolImport_s& host) {
  kyWStr text;
  text.Format(u"%hs %d %ls", "\xC3\xA9", 5, u"\u20ac");
  kyStr narrow;
  kyWStr::ToUTF8(text, narrow);
  const int before = host.wstrAllocator->GetUsedBlockMemory();
  kyWStr heap;
  heap.AppendRepeated(100, u'h');
  const int used = host.wstrAllocator->GetUsedBlockMemory() - before;
  host.common->Printf("testTool: wide '%s' of %d-byte characters, %d bytes from %s for %d characters\n",
                      narrow.c_str(), static_cast<int>(sizeof(kyWChar)), used,
                      kyWStr::GetStringAllocator() == host.wstrAllocator ? "the host's allocator" : "another allocator",
                      heap.Capacity());
  const kyWChar script[] = u"name \"\u00e9\" 1.5e3 \u00e9";
  kyWLexer lexer(script, static_cast<int>(sizeof(script) / sizeof(script[0])) - 1, "wide");
  kyWToken token;
  kyStr tokens;
  while (lexer.ReadToken(&token)) {
    kyStr word;
    kyWStr::ToUTF8(token, word);
    tokens += word;
    tokens += token.type == kyWToken::TYPE_NUMBER ? kyStr(static_cast<int>(token.GetDoubleValue())) : kyStr("");
    tokens += " ";
  }
  host.common->Printf("testTool: tokens %s\n", tokens.c_str());
}

class zuTestTool final : public zuGameTool {
public:
  int GetNumCommands() const override { return 1; }
  const toolCommand_s* GetCommand(int index) const override { return index == 0 ? &command : nullptr; }
  eToolInitResult Init(const kyCmdArgs& args) override {
    const toolImport_s& host = zuToolLib::import;
    // Registered at once: the static list was handed over when the plug-in loaded.
    static kyCVar tt_late("tt_late", "7", CVF_INTEGER | CVF_TOOL, "declared after the hand-over");
    const char* what = args.Argc() > 1 ? args.Argv(1) : "";
    frames = 0;
    if (std::strcmp(what, "view") == 0) {
      kyVec3 origin, position;
      kyAngles angles;
      host.gameView->GetViewOrigin(origin);
      host.gameView->GetViewAngles(angles);
      host.gameView->GetGamePosition(position);
      host.common->Printf("testTool: active %d map '%s' origin %s angles %s position %s world %s\n",
                          host.gameView->IsGameViewActive() ? 1 : 0, host.gameView->GetMapName(), origin.ToString(0),
                          angles.ToString(0), position.ToString(0),
                          host.gameView->GetRenderWorld() == host.game->renderWorld ? "same" : "other");
      host.editor->RequestUpdate(0, true, 0);
      host.renderState->EndDrawing();
    } else if (std::strcmp(what, "mem") == 0) {
      memoryStats_t before, during, after;
      Mem_GetStats(before);
      void* block = Mem_Alloc(100);
      Mem_GetStats(during);
      Mem_Free(block);
      Mem_GetStats(after);
      host.common->Printf("testTool: a block of 100 adds %d block and %d bytes; its release leaves %d blocks and %d "
                          "bytes more than before\n",
                          during.num - before.num, during.totalSize - before.totalSize, after.num - before.num,
                          after.totalSize - before.totalSize);
    } else if (std::strcmp(what, "wide") == 0) {
      PrintWideText(host);
    } else if (std::strcmp(what, "oom") == 0) {
      kyHeap heap;
      heap.AllocatePage(-1);
    } else if (std::strcmp(what, "draw") == 0 || std::strcmp(what, "window") == 0) {
      // The binding is resolved once, here in Init.
      const char* missing = nullptr;
      if (!QGL_Init(host.hostServices, &missing)) {
        host.common->Warning("testTool: no GL entry point %s", missing);
        return TOOL_INIT_FAILED;
      }
      auto clearColor = qgl.gl.glClearColor;
      auto clear = qgl.gl.glClear;
      if (std::strcmp(what, "draw") == 0) {
        const renderTargetParms_t parms = {4, 4, 3, 0, 0, 0, 0, 0, 0};
        zuRenderTarget* target = host.renderTargets->AcquireRenderTarget("testTool", parms);
        if (!target) {
          return TOOL_INIT_FAILED;
        }
        target->Bind();
        for (int i = 0; i < target->GetNumBuffers(); i++) {
          target->SelectBuffer(i);
          clearColor(i == 0 ? 1.0f : 0.0f, i == 1 ? 1.0f : 0.0f, i == 2 ? 1.0f : 0.0f, 1.0f);
          clear(COLOR_BUFFER_BIT);
        }
        host.renderTargets->EndRenderTargets();
      } else {
        host.hostServices->PrepareWindowGL(&windowHandle);
        host.hostServices->MakeCurrentGL(&windowHandle);
        clearColor(1.0f, 1.0f, 0.0f, 1.0f);
        clear(COLOR_BUFFER_BIT);
        host.hostServices->FinishGL();
        host.hostServices->MakeCurrentGL(host.hostServices->GetHostDC());
      }
    }
    host.hostServices->NotifyToolStarted();
    return TOOL_INIT_ACTIVE;
  }
  bool Frame() override {
    frames++;
    return true;
  }
  bool PostFrame() override {
    zuToolLib::import.common->Printf("testTool: frame %d\n", frames);
    return true;
  }
  bool Shutdown() override {
    zuToolLib::import.hostServices->NotifyToolShutdown();
    return true;
  }
  const char* GetToolName() const override { return "testTool"; }

private:
  const toolCommand_s command = {"testTool", "", "drives the host's interfaces", ""};
  int frames = 0;
};

zuTestTool testTool;

}  // namespace

ZU_DEFINE_TOOL_ENTRY(testTool)
