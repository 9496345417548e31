// The headless editor host: plug-in loading, command registration and the tools' frames.
#include "tools/host/ToolHost.h"

#include <dlfcn.h>

#include <cstring>

#include "corelib/Lib.h"
#include "corelib/data/Dict.h"
#include "corelib/host/CVarSystem.h"
#include "corelib/host/Common.h"
#include "corelib/host/FileSystem.h"
#include "corelib/parse/CmdArgs.h"
#include "corelib/text/Str.h"
#include "corelib/text/WStrAllocator.h"
#include "framework/commands/CmdSystem.h"
#include "framework/decls/DeclManager.h"
#include "renderer/Image.h"
#include "renderer/ModelManager.h"
#include "renderer/RenderSystem.h"
#include "tools/edkit/EdKitTest.h"
#include "tools/host/ToolHostGL.h"

namespace {

// The command system calls plain functions; a tool command finds its host here.
zuToolHost* commandHost = nullptr;

// Every tool command is registered with this one handler. The command's own name in args.Argv(0)
// is what lets RunToolCommand find the plug-in it belongs to. With no host alive the command does
// nothing.
void ToolCommand_f(const kyCmdArgs& args) {
  if (commandHost) {
    commandHost->RunToolCommand(args);
  }
}

// LoadTool builds a file path from the name, so '/' and '.' are refused: "../other" fails at its
// first character. Null and empty names fail too, and 64 characters is the longest name accepted.
bool IsPlainName(const char* name) {
  if (!name || !name[0] || std::strlen(name) > 64) {
    return false;
  }
  for (const char* c = name; *c; c++) {
    const bool ok = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9') || *c == '_';
    if (!ok) {
      return false;
    }
  }
  return true;
}

}  // namespace

// Sets only the interfaces the host implements itself; the engine's services stay null until
// ImportEngineServices runs. Without GL entry points gl->Init fails, and the GL helper then turns
// its calls into no-ops or empty results.
zuToolHost::zuToolHost(const char* folder_, procLookup_t lookup_) : folder(folder_ ? folder_ : "."), lookup(lookup_) {
  commandHost = this;
  import.version = TOOL_API_VERSION;
  import.hostServices = this;
  import.game = &gameRecord;
  import.gameView = this;
  import.renderState = this;
  import.renderTargets = this;
  import.renderBindings = &bindings;
  import.editor = this;
  gl = std::make_unique<zuToolHostGL>();
  gl->Init(lookup);
  toolWideText = std::make_unique<kyToolWStrAllocator>();
  toolWideText->Init();
}

// StopEngine comes first because it unloads the tools while the engine objects they hold still
// exist. It returns at once when no engine runs, so UnloadAll is still needed for tools loaded
// without one. The GL context must still be current for gl.reset(), which deletes GL objects.
zuToolHost::~zuToolHost() {
  StopEngine();
  UnloadAll();
  gl.reset();
  // Every plug-in that took text from it is gone.
  toolWideText->Shutdown();
  if (commandHost == this) {
    commandHost = nullptr;
  }
}

// Has to run again whenever engineRunning changes: the render, declaration and image pointers are
// null while it is false. Tools already loaded were given a copy of the record, so a refresh
// reaches only tools loaded later.
void zuToolHost::ImportEngineServices() {
  import.sys = kyLib::sys;
  import.common = kyLib::common;
  import.cmdSystem = cmdSystem;
  import.cvarSystem = cvarSystem;
  import.fileSystem = kyLib::fileSystem;
  import.renderSystem = engineRunning ? renderSystem : nullptr;
  import.renderModelManager = engineRunning ? renderModelManager : nullptr;
  import.declManager = engineRunning ? declManager : nullptr;
  import.imageManager = engineRunning ? imageManager : nullptr;
  import.strAllocator = kyStr::GetStringAllocator();
  import.wstrAllocator = toolWideText.get();
  kyDict::GetStringPools(import.dictKeyPool, import.dictValuePool);
}

// import.common must be filled before this is called, since every warning goes through it. Each
// failure closes the library again, and the plug-in joins the list only at the end, so a failed
// load leaves no entry and no commands.
bool zuToolHost::LoadTool(const char* name) {
  kyCommon* common = import.common;
  if (!IsPlainName(name)) {
    common->Warning("zuToolHost::LoadTool: '%s' is not a tool name", name ? name : "");
    return false;
  }
  // Loading a tool twice counts as success and registers nothing again.
  if (IsLoaded(name)) {
    return true;
  }
  // Only the host's own folder: never the library search path or a pack.
  const std::string path = folder + "/" + name + ".so";
  // The path always holds a '/', even for the folder "." ("./name.so"), and that is what keeps
  // dlopen from searching. RTLD_NOW makes an unresolved symbol fail here instead of in the middle
  // of a frame, and RTLD_LOCAL keeps one plug-in's symbols from resolving another's.
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    common->Warning("zuToolHost::LoadTool: could not load '%s': %s", path.c_str(), dlerror());
    return false;
  }
  auto entry = reinterpret_cast<GetToolAPI_t>(dlsym(library, "GetToolAPI"));
  if (!entry) {
    common->Warning("zuToolHost::LoadTool: '%s' has no GetToolAPI", path.c_str());
    dlclose(library);
    return false;
  }
  // The plug-in is handed a copy, so nothing it writes there changes the host's record. The copy
  // lives only until LoadTool returns.
  toolImport_s copy = import;
  toolExport_s* exported = entry(&copy);
  if (!exported || !exported->tool) {
    common->Warning("zuToolHost::LoadTool: '%s' refused to load", name);
    dlclose(library);
    return false;
  }
  // Checked before any method of the tool is called, because another interface version may lay out
  // its virtual functions differently.
  if (exported->version != TOOL_API_VERSION) {
    common->Warning("zuToolHost::LoadTool: '%s' is tool interface version %d, the host's is %d", name,
                    exported->version, TOOL_API_VERSION);
    dlclose(library);
    return false;
  }
  auto plugin = std::make_unique<plugin_t>();
  plugin->name = name;
  plugin->library = library;
  plugin->tool = exported->tool;
  // commands and arguments grow together, so index i means the same command in both. A table of
  // three whose second entry has no name gives two entries in each. RunToolCommand relies on this.
  for (int i = 0; i < plugin->tool->GetNumCommands(); i++) {
    const toolCommand_s* command = plugin->tool->GetCommand(i);
    if (command && command->name && import.cmdSystem) {
      import.cmdSystem->AddCommand(command->name, ToolCommand_f, CMDF_TOOL,
                                   command->description ? command->description : "");
      plugin->commands.push_back(command->name);
      plugin->arguments.push_back(command->argument ? command->argument : "");
    }
  }
  plugins.push_back(std::move(plugin));
  return true;
}

// The order matters: the tool shuts down while its code is still mapped, then its commands and
// completers go, and dlclose comes last. The caller removes the emptied entry from plugins.
void zuToolHost::Unload(plugin_t& plugin) {
  if (plugin.active) {
    // Cleared before Shutdown, so a "quit" arriving during it does not shut the tool down a second
    // time.
    plugin.active = false;
    plugin.tool->Shutdown();
  }
  for (const std::string& command : plugin.commands) {
    if (import.cmdSystem) {
      import.cmdSystem->RemoveCommand(command.c_str());
    }
  }
  plugin.commands.clear();
  plugin.tool = nullptr;
  // The host keeps its copies of the tools' variables; no completer may point into the module.
  if (import.cvarSystem) {
    import.cvarSystem->RemoveFlaggedAutoCompletion(CVF_TOOL);
  }
  dlclose(plugin.library);
  plugin.library = nullptr;
}

// The erase shifts the later entries, so the loop must return here. One match is enough, as
// LoadTool keeps names unique. An unknown name is ignored.
void zuToolHost::UnloadTool(const char* name) {
  for (size_t i = 0; i < plugins.size(); i++) {
    if (plugins[i]->name == name) {
      Unload(*plugins[i]);
      plugins.erase(plugins.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
  }
}

// Unloads in reverse order of loading and leaves the list empty, so a second call does nothing.
void zuToolHost::UnloadAll() {
  while (!plugins.empty()) {
    Unload(*plugins.back());
    plugins.pop_back();
  }
}

// Names compare with case, being file names, while command names compare without. The name must
// not be null.
bool zuToolHost::IsLoaded(const char* name) const {
  for (const auto& p : plugins) {
    if (p->name == name) return true;
  }
  return false;
}

int zuToolHost::SendToolMessage(const char* name, int message, int argument, void* data) {
  for (const auto& p : plugins) {
    if (p->name == name && p->tool) return p->tool->SendToolMessage(message, argument, data);
  }
  return 0;
}

int zuToolHost::NumActiveTools() const {
  int n = 0;
  for (const auto& p : plugins) n += p->active ? 1 : 0;
  return n;
}

// Ignores case, and the earliest loaded plug-in wins when two offer the same command. The pointer
// holds until that plug-in is unloaded; loading others does not move it.
zuToolHost::plugin_t* zuToolHost::FindByCommand(const char* command) {
  for (const auto& p : plugins) {
    for (const std::string& c : p->commands) {
      if (strcasecmp(c.c_str(), command) == 0) return p.get();
    }
  }
  return nullptr;
}

void zuToolHost::NotifyToolStarted() {
  // Recorded before the error is raised, since an exception thrown from there would skip whatever
  // follows.
  events.push_back("NotifyToolStarted");
  if (!notifyStartedError.empty() && import.common) {
    import.common->Error("%s", notifyStartedError.c_str());
  }
}

// Starts an inactive tool or, with "quit" as the first argument, stops an active one. Starting an
// active tool and quitting an inactive one both do nothing.
void zuToolHost::RunToolCommand(const kyCmdArgs& args) {
  plugin_t* plugin = args.Argc() > 0 ? FindByCommand(args.Argv(0)) : nullptr;
  if (!plugin) {
    return;
  }
  if (args.Argc() > 1 && strcasecmp(args.Argv(1), "quit") == 0) {
    if (plugin->active) {
      plugin->active = false;
      plugin->tool->Shutdown();
    }
    return;
  }
  if (plugin->active) {
    return;
  }
  gameRecord.renderWorld = gameView.renderWorld;
  // A command's own argument in the tool's table ("editAmbient" hands "ambient") comes first among
  // the tool's arguments, before what was typed after the command.
  kyCmdArgs toolArgs = args;
  for (size_t i = 0; i < plugin->commands.size(); i++) {
    if (strcasecmp(plugin->commands[i].c_str(), args.Argv(0)) == 0 && !plugin->arguments[i].empty()) {
      toolArgs.Clear();
      // With firstToolArgument 1, "editAmbient x" becomes "editAmbient ambient x". The second half
      // of the condition keeps the loop going when nothing was typed, so a bare "editAmbient"
      // still becomes "editAmbient ambient".
      for (int a = 0; a < args.Argc() || a <= firstToolArgument; a++) {
        if (a == firstToolArgument) toolArgs.AppendArg(plugin->arguments[i].c_str());
        if (a < args.Argc()) toolArgs.AppendArg(args.Argv(a));
      }
      break;
    }
  }
  // An engine error thrown by Init must not leave the command handler. The tool stays loaded but
  // inactive, so its command can be tried again.
  try {
    plugin->active = plugin->tool->Init(toolArgs) == zuGameTool::TOOL_INIT_ACTIVE;
  } catch (const kyException& e) {
    import.common->Warning("%s", e.GetError());
    plugin->active = false;
  }
}

void zuToolHost::Frame() {
  // The game record follows the scripted view.
  gameRecord.renderWorld = gameView.renderWorld;
  // The hooks must not load or unload a plug-in, as that would change the list under this loop.
  for (const auto& p : plugins) {
    if (p->active) {
      p->tool->Frame();
      p->tool->PostFrame();
    }
  }
  DrawGameView();
}

void zuToolHost::RequestUpdate(int what, bool immediate, int reserved) {
  events.push_back("RequestUpdate " + std::to_string(what) + " " + std::to_string(immediate ? 1 : 0) + " " +
                   std::to_string(reserved));
}

const char* zuToolHost::ToolNameOfCommand(const char* command) {
  plugin_t* plugin = command ? FindByCommand(command) : nullptr;
  return plugin && plugin->tool ? plugin->tool->GetToolName() : nullptr;
}

// The pointer is good only while some plug-in keeps the library loaded, so callers ask again each
// time instead of storing it.
zuEdKitTest* zuToolHost::EdKit() const {
  // Only the library beside the host, and only while a plug-in holds it loaded.
  const std::string path = folder + "/edkitx86.so";
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (!library) return nullptr;
  auto entry = reinterpret_cast<zuEdKit_GetTestInterface_t>(dlsym(library, "zuEdKit_GetTestInterface"));
  zuEdKitTest* test = entry ? entry() : nullptr;
  // RTLD_NOLOAD still adds a reference when it finds the library; this gives it back.
  dlclose(library);
  return test;
}

// A window of the window library gets a surface of its client size.
void zuToolHost::PrepareWindowGL(void* deviceContext) {
  int width = 0, height = 0;
  zuEdKitTest* edkit = EdKit();
  if (edkit && edkit->WindowSizeOfDC(deviceContext, width, height)) {
    gl->PrepareWindow(deviceContext, width, height);
  } else {
    gl->PrepareWindow(deviceContext);
  }
}

void zuToolHost::MakeCurrentGL(void* deviceContext) {
  int width = 0, height = 0;
  zuEdKitTest* edkit = EdKit();
  // A failed lookup may have left a size behind. Zero tells MakeCurrent to keep the surface's
  // present size.
  if (!edkit || !edkit->WindowSizeOfDC(deviceContext, width, height)) width = height = 0;
  gl->MakeCurrent(deviceContext, width, height);
}

void zuToolHost::FinishGL() {
  gl->Finish();
  events.push_back("FinishGL");
}

void* zuToolHost::GetGLProcAddress(const char* name) { return lookup && name ? lookup(name) : nullptr; }

zuRenderTarget* zuToolHost::AcquireRenderTarget(const char* name, const renderTargetParms_t& parms) {
  // Without a running engine the image manager is null, and the target then uses plain textures
  // and has no engine images.
  return gl->Acquire(name, parms, import.imageManager);
}

void zuToolHost::ReleaseRenderTarget(zuRenderTarget* target) { gl->Release(target); }

void zuToolHost::EndRenderTargets() {
  gl->EndTargets();
  events.push_back("EndRenderTargets");
}

std::vector<uint8_t> zuToolHost::ReadWindow(void* deviceContext, int& width, int& height) {
  return gl->ReadWindow(deviceContext, width, height);
}

int zuToolHost::BoundFrameBuffer() const { return gl->BoundFrameBuffer(); }

std::vector<zuRenderTarget*> zuToolHost::RenderTargets() const { return gl->Targets(); }

std::vector<void*> zuToolHost::Windows() const { return gl->WindowHandles(); }

std::vector<uint8_t> zuToolHost::ReadRenderTarget(zuRenderTarget* target, int index) {
  return gl->ReadTarget(target, index);
}
