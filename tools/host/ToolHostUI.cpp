// Console commands over the window library's test interface.
#include "tools/host/ToolHostUI.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "corelib/Lib.h"
#include "corelib/host/Common.h"
#include "corelib/parse/CmdArgs.h"
#include "framework/commands/CmdSystem.h"
#include "tools/edkit/EdKitTest.h"
#include "tools/host/ToolHost.h"

namespace {

// Borrowed from the caller of ToolHostUI_Register and not deleted here. It is set before the
// commands are added and cleared after they are removed; while it is null, Module turns a command
// down with a warning.
zuToolHost* uiHost = nullptr;

// The tool's module and the test interface; false, with a warning, while either is missing.
bool Module(const kyCmdArgs& args, zuEdKitTest*& test, zuEdKitModule*& module) {
  // Each lookup leans on the one before it, so the single test of module covers a missing host,
  // test interface, tool name or module. When this returns true, test is therefore not null
  // either.
  test = uiHost ? uiHost->EdKit() : nullptr;
  const char* name = uiHost ? uiHost->ToolNameOfCommand(args.Argv(1)) : nullptr;
  module = test && name ? test->FindModule(name) : nullptr;
  if (!module) {
    kyLib::common->Warning("%s: no windowed tool '%s' is running", args.Argv(0), args.Argv(1));
    return false;
  }
  return true;
}

HWND Control(const kyCmdArgs& args, zuEdKitTest* test, zuEdKitModule* module) {
  // atoi gives 0 for text that is not a number, so a mistyped control asks for window 0. Callers
  // have to stop on null; the warning is already printed by then.
  const HWND h = test->FindWindow(module, std::atoi(args.Argv(2)), nullptr, nullptr);
  if (!h) kyLib::common->Warning("%s: the tool has no window %s", args.Argv(0), args.Argv(2));
  return h;
}

void Dump_f(const kyCmdArgs& args) {
  zuEdKitTest* test;
  zuEdKitModule* module;
  if (!Module(args, test, module)) return;
  const std::string json = test->DumpJSON(module);
  // Argc counts the command's own name: "uiDump editStamps" has 2 and prints, and a third argument
  // is the file to write.
  if (args.Argc() < 3) {
    kyLib::common->Printf("%s\n", json.c_str());
    return;
  }
  std::ofstream out(args.Argv(2), std::ios::binary);
  out << json;
  // A file that did not open leaves the stream failed as well, so this one test reports both
  // cases.
  if (!out) kyLib::common->Warning("uiDump: could not write '%s'", args.Argv(2));
}

void Answer_f(const kyCmdArgs& args) {
  zuEdKitTest* test;
  zuEdKitModule* module;
  if (!Module(args, test, module)) return;
  const char* b = args.Argv(2);
  // The words match in upper or lower case; other text goes through atoi, so "6" is the same
  // answer as "yes" and an unknown word gives 0.
  const int button = !strcasecmp(b, "ok") ? IDOK : !strcasecmp(b, "cancel") ? IDCANCEL : !strcasecmp(b, "yes") ? IDYES
                     : !strcasecmp(b, "no") ? IDNO : std::atoi(b);
  test->Answer(module, button, args.Argv(3));
}

void SetText_f(const kyCmdArgs& args) {
  zuEdKitTest* test;
  zuEdKitModule* module;
  if (!Module(args, test, module)) return;
  if (const HWND h = Control(args, test, module)) test->SetText(module, h, args.Argv(3));
}

void Choose_f(const kyCmdArgs& args) {
  zuEdKitTest* test;
  zuEdKitModule* module;
  if (!Module(args, test, module)) return;
  const HWND h = Control(args, test, module);
  if (!h) return;
  const int index = test->FindItem(module, h, args.Argv(3));
  if (index < 0 || !test->Choose(module, h, index)) {
    kyLib::common->Warning("uiChoose: window %s has no row '%s'", args.Argv(2), args.Argv(3));
  }
}

void Click_f(const kyCmdArgs& args) {
  zuEdKitTest* test;
  zuEdKitModule* module;
  if (!Module(args, test, module)) return;
  const HWND h = Control(args, test, module);
  // A null h was already warned about in Control, so it must not reach the second warning.
  if (h && !test->Click(module, h, static_cast<UINT>(std::atoi(args.Argv(3))))) {
    kyLib::common->Warning("uiClick: window %s has nothing to click", args.Argv(2));
  }
}

// A left click at a client point of a window, as a user's press and release.
void ClickAt_f(const kyCmdArgs& args) {
  zuEdKitTest* test;
  zuEdKitModule* module;
  if (!Module(args, test, module)) return;
  const HWND h = Control(args, test, module);
  if (!h) return;
  // x goes into the low 16 bits and y into the high 16: the point 10, 20 becomes 0x0014000A.
  const LPARAM at = MAKELPARAM(std::atoi(args.Argv(3)), std::atoi(args.Argv(4)));
  test->Post(module, h, WM_LBUTTONDOWN, MK_LBUTTON, at);
  test->Post(module, h, WM_LBUTTONUP, 0, at);
}

void Command_f(const kyCmdArgs& args) {
  zuEdKitTest* test;
  zuEdKitModule* module;
  if (!Module(args, test, module)) return;
  test->PostCommand(module, test->MainWindow(module), static_cast<UINT>(std::atoi(args.Argv(2))));
}

struct command_t {
  const char* name;
  void (*function)(const kyCmdArgs&);
  const char* description;
};
// Registering and unregistering both walk this table, so a new command needs a row here and
// nothing else to be added and removed.
const command_t commands[] = {
    {"uiDump", Dump_f, "prints a windowed tool's windows as JSON, or writes them to a file"},
    {"uiAnswer", Answer_f, "queues the answer of a windowed tool's next modal dialog"},
    {"uiSetText", SetText_f, "types a text into a control of a windowed tool"},
    {"uiChoose", Choose_f, "chooses a row of a list of a windowed tool"},
    {"uiClick", Click_f, "clicks a button or a tool bar button of a windowed tool"},
    {"uiClickAt", ClickAt_f, "clicks a windowed tool's window at a point of it"},
    {"uiCommand", Command_f, "sends a command to a windowed tool's main window"},
};

}  // namespace

void ToolHostUI_Register(zuToolHost* host) {
  uiHost = host;
  for (const command_t& c : commands) cmdSystem->AddCommand(c.name, c.function, CMDF_SYSTEM, c.description);
}

void ToolHostUI_Unregister() {
  for (const command_t& c : commands) cmdSystem->RemoveCommand(c.name);
  uiHost = nullptr;
}
