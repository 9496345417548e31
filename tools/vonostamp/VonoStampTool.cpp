// The stamp editor plug-in "vonostampx86": its tool, application object and entry point.
#include "tools/vonostamp/VonoStampTool.h"

#include "corelib/parse/CmdArgs.h"
#include "tools/common/QGL.h"
#include "tools/common/ToolLib.h"
#include "tools/edkit/Module.h"
#include "tools/edkit/Preferences.h"
#include "tools/vonostamp/StampEdit.h"
#include "tools/vonostamp/VonoStampMainFrm.h"

namespace {

const toolCommand_s command = {"editStamps", "", "launches the VonoStamp editor", ""};

}  // namespace

BOOL CVonoStampApp::InitInstance() {
  CWinApp::InitInstance();
  return TRUE;
}

int CVonoStampApp::Run() { return RunPass(tool); }

zuVonoStampTool::~zuVonoStampTool() = default;

// Index 0 is the sole command, in step with the 1 that GetNumCommands returns; other indices get
// null.
const toolCommand_s* zuVonoStampTool::GetCommand(int index) const { return index == 0 ? &command : nullptr; }

// An early return leaves initCompleted false, so Shutdown then skips this class's own teardown and
// runs only the base's.
zuGameTool::eToolInitResult zuVonoStampTool::Init(const kyCmdArgs& args) {
  const eToolInitResult base = zuWindowedGameTool::Init(args, zuToolLib::import);
  if (base != TOOL_INIT_ACTIVE) return base;
  AFX_MANAGE_STATE(GetModuleState());
  recentHandle = GetPreferences()->FindHandle("vonoStampMRU");
  recentStampsHandle = GetPreferences()->FindHandle("vonoStampMRUStamps");
  CVonoStampMainFrm::RegisterResources(GetModuleState());

  app = new CVonoStampApp(this);
  AfxWinInit(nullptr, nullptr, "", SW_SHOW);
  app->InitInstance();
  QGL_Init(zuToolLib::import.hostServices);

  zuVonoStampEdit& edit = zuVonoStampEdit::Get();
  frame = new CVonoStampMainFrm(this, edit, recentHandle, recentStampsHandle);
  frame->ShowWindow(SW_SHOWNORMAL);
  app->m_pMainWnd = frame;
  SetAppMainWindow(frame->GetSafeHwnd());
  // "stampSave" reaches the frame as its Save command, which is disabled without a stamp file.
  edit.saveHandler = [this] {
    // The handler runs after Init has returned, so it switches the module state itself. The handle
    // test skips a frame whose window has already gone.
    AFX_MANAGE_STATE(GetModuleState());
    if (frame && frame->GetSafeHwnd()) frame->SendMessage(WM_COMMAND, MAKEWPARAM(CVonoStampMainFrm::ID_FILE_SAVE, 0), 0);
  };
  edit.titleHandler = [this] {
    AFX_MANAGE_STATE(GetModuleState());
    if (frame && frame->GetSafeHwnd()) frame->UpdateTitle();
  };
  // Runs once the frame and both handlers are in place, so a save or title call made from here on
  // finds them.
  edit.Init(args);
  initCompleted = true;
  return TOOL_INIT_ACTIVE;
}

bool zuVonoStampTool::Shutdown() {
  if (initCompleted) {
    AFX_MANAGE_STATE(GetModuleState());
    zuVonoStampEdit& edit = zuVonoStampEdit::Get();
    // Both handlers capture this tool and use the frame, so they are cut before the editing stops
    // and the frame is deleted.
    edit.saveHandler = nullptr;
    edit.titleHandler = nullptr;
    edit.Shutdown();
    if (frame && frame->GetSafeHwnd()) {
      // The settings are stored while the window still exists; DestroyWindow comes after.
      frame->SaveSettings();
      frame->DestroyWindow();
    }
    delete frame;
    frame = nullptr;
    // Cleared because the frame it pointed to has just been deleted.
    if (app) app->m_pMainWnd = nullptr;
    SetAppMainWindow(nullptr);
    delete app;
    app = nullptr;
    if (zuToolLib::import.hostServices) zuToolLib::import.hostServices->NotifyToolShutdown();
    // A second Shutdown now goes straight to the base class.
    initCompleted = false;
    recentHandle = recentStampsHandle = -1;
  }
  return zuWindowedGameTool::Shutdown();
}

bool zuVonoStampTool::Frame() {
  // app is null before Init creates it and again after Shutdown, so nothing is pumped then.
  if (app) {
    AFX_MANAGE_STATE(GetModuleState());
    app->Run();
  }
  return true;
}

bool zuVonoStampTool::PostFrame() {
  zuVonoStampEdit::Get().Frame();
  return true;
}

bool zuVonoStampTool::PreTranslateMessage(void* message) {
  if (!app) return false;
  AFX_MANAGE_STATE(GetModuleState());
  // Only a result of exactly TRUE counts as handled.
  return app->PreTranslateMessage(static_cast<MSG*>(message)) == TRUE;
}

namespace {

zuVonoStampTool vonoStampTool;

}  // namespace

ZU_DEFINE_TOOL_ENTRY(vonoStampTool)
