// The engine's services the headless host starts for its tools, the map of the scripted game view
// and its drawing over the host's own surface.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <cstdlib>

#include "corelib/Lib.h"
#include "corelib/host/3DContext.h"
#include "corelib/host/Common.h"
#include "corelib/host/FileSystem.h"
#include "corelib/host/GLExtTable.h"
#include "corelib/host/GLTable.h"
#include "corelib/math/Matrix.h"
#include "corelib/parse/CmdArgs.h"
#include "framework/commands/CmdSystem.h"
#include "framework/decls/DeclManager.h"
#include "renderer/Image.h"
#include "renderer/RenderSystem.h"
#include "renderer/RenderWorld.h"
#include "renderer/programs/DeclRenderBinding.h"
#include "tools/host/ToolHost.h"
#include "tools/host/ToolHostGL.h"

namespace {

// Set only between StartEngine and StopEngine; the two console commands below are plain functions
// and reach the host through it.
zuToolHost* engineHost = nullptr;

void Map_f(const kyCmdArgs& args) {
  // The count includes the command itself, so "map name" has two.
  if (args.Argc() != 2) {
    kyLib::common->Printf("usage: map <name>\n");
    return;
  }
  if (engineHost) engineHost->LoadMap(args.Argv(1));
}

// "setViewPos 10 20 30 90 15" gives yaw 90 and pitch 15. With only a yaw the pitch becomes 0, and
// with neither the angles stay as they were. Text that is not a number reads as 0.
void SetViewPos_f(const kyCmdArgs& args) {
  if (args.Argc() < 4 || args.Argc() > 6) {
    kyLib::common->Printf("usage: setViewPos <x> <y> <z> [yaw [pitch]]\n");
    return;
  }
  if (!engineHost) return;
  zuToolHost::gameViewScript_t& view = engineHost->gameView;
  view.origin = kyVec3(static_cast<float>(std::atof(args.Argv(1))), static_cast<float>(std::atof(args.Argv(2))),
                       static_cast<float>(std::atof(args.Argv(3))));
  view.position = view.origin;
  if (args.Argc() >= 5) {
    const float pitch = args.Argc() == 6 ? static_cast<float>(std::atof(args.Argv(5))) : 0.0f;
    view.angles = kyAngles(pitch, static_cast<float>(std::atof(args.Argv(4))), 0.0f);
  }
}

}  // namespace

// The GL context must already be current. Services start in the order that StopEngine undoes
// backwards, so a step added here needs its counterpart at the mirrored place there. A second call
// while running does nothing.
void zuToolHost::StartEngine(ky3DContext* window) {
  if (engineRunning || !window) return;
  savedLibFiles = kyLib::fileSystem;
  fileSystem->Init(false);
  kyLib::fileSystem = fileSystem;
  declManager->Init();
  // As at the engine's start-up, "infrequent" bindings take environment slots as they parse.
  R_InitEnvRenderBindings();
  savedWindow = context3D;
  context3D = engineWindow = window;
  // A null lookup never reaches the loader. Start-up goes on either way, so tools can still use
  // files and declarations.
  if (!lookup || !GLimp_LoadEntryPointsWith(lookup, nullptr)) {
    kyLib::common->Warning("zuToolHost::StartEngine: no GL entry points; the render system runs without GL");
  }
  renderSystem->Init();
  // The bindings a tool compares a material's images against: diffuse, local and specular maps.
  bindings.diffuse = R_FindRenderBinding("diffuseMap");
  bindings.local = R_FindRenderBinding("bumpMap");
  bindings.specular = R_FindRenderBinding("specularMap");
  // Must be set before ImportEngineServices below, which would otherwise hand out null render
  // pointers.
  engineRunning = true;
  engineHost = this;
  cmdSystem->AddCommand("map", Map_f, CMDF_SYSTEM, "loads a map into the tools' game view");
  cmdSystem->AddCommand("setViewPos", SetViewPos_f, CMDF_SYSTEM, "places the tools' game view");
  ImportEngineServices();
}

// Returns at once when already stopped, so the destructor may call it after an explicit stop.
void zuToolHost::StopEngine() {
  if (!engineRunning) return;
  // The tools hold images, models and targets of the engine's: they go first.
  UnloadAll();
  FreeMap();
  // Targets still held purge their engine images as they go, so this has to happen before the
  // render system shuts down.
  gl->ReleaseAll();
  cmdSystem->RemoveCommand("map");
  cmdSystem->RemoveCommand("setViewPos");
  engineHost = nullptr;
  renderSystem->Shutdown();
  GLimp_ClearEntryPoints();
  glExtTable = glExtTable_t{};
  glConfig = glDriverConfig_t{};
  context3D = savedWindow;
  engineWindow = nullptr;
  R_ShutdownEnvRenderBindings();
  declManager->Shutdown();
  fileSystem->Shutdown(false);
  kyLib::fileSystem = savedLibFiles;
  engineRunning = false;
  // With engineRunning now false, this clears the engine pointers from the import record.
  ImportEngineServices();
}

// "foo.map" becomes "maps/foo", while "game/foo" keeps its folder. The old map is freed before the
// new one is read, so a failed load leaves no map rather than the previous one.
bool zuToolHost::LoadMap(const char* name) {
  if (!engineRunning || !name || !name[0]) {
    kyLib::common->Warning("zuToolHost::LoadMap: no engine or no map name");
    return false;
  }
  kyStr fullName = name;
  if (fullName.FindChar('/') < 0) fullName = kyStr("maps/") + name;
  fullName.StripFileExtension();
  FreeMap();
  kyRenderWorld* world = renderSystem->AllocRenderWorld();
  // The bracket of a map load as the session opens and closes it; the images the map's materials
  // name are read before it closes, so the first frame draws them rather than their stand-ins.
  declManager->BeginLevelLoad();
  renderSystem->BeginLevelLoad();
  // A null world counts as a failed load. The result is kept and tested only after both level
  // loads are closed, so failure cannot leave them open.
  const bool loaded = world && world->InitFromMap(fullName.c_str());
  imageManager->LoadPendingImages(false);
  renderSystem->EndLevelLoad();
  declManager->EndLevelLoad();
  if (!loaded) {
    kyLib::common->Warning("zuToolHost::LoadMap: could not load '%s'", fullName.c_str());
    if (world) renderSystem->FreeRenderWorld(world);
    return false;
  }
  mapWorld = world;
  gameView.active = true;
  gameView.mapName = fullName.c_str();
  gameView.renderWorld = world;
  // Set here as well as in Frame, so tools see the new map before the next frame.
  gameRecord.renderWorld = world;
  return true;
}

void zuToolHost::FreeMap() {
  if (!mapWorld) return;
  // gameView is public and a caller may have put another world in it; that one is left alone.
  // References to the map's world are dropped before it is freed.
  if (gameView.renderWorld == mapWorld) {
    gameView.renderWorld = nullptr;
    gameView.active = false;
    gameView.mapName.clear();
  }
  gameRecord.renderWorld = gameView.renderWorld;
  renderSystem->FreeRenderWorld(mapWorld);
  mapWorld = nullptr;
}

void zuToolHost::DrawGameView() {
  if (!engineRunning || !gameView.active || !gameView.renderWorld || !renderSystem->IsOpenGLRunning()) return;
  const videoModeParms_t* parms = engineWindow->GetVideoModeParms();
  // The lower bound of 16 also keeps the division by width below from meeting zero.
  const int width = parms->width > 16 ? parms->width : 16;
  const int height = parms->height > 16 ? parms->height : 16;
  renderView_t view = {};
  // The view is given in the virtual 640 by 480 screen whatever the surface's size; the real pixel
  // size goes to BeginFrame.
  view.width = 640;
  view.height = 480;
  view.fovX = gameView.fovX;
  const float halfX = std::tan(gameView.fovX * 0.5f * 3.14159265f / 180.0f);
  // For fovX 90, halfX is 1, and on a 640 by 480 surface fovY is 2 * atan(0.75), about 73.7
  // degrees. halfX is a float and comes first, so height / width is never an integer division.
  view.fovY = 2.0f * std::atan(halfX * height / width) * 180.0f / 3.14159265f;
  const kyMat3 axis = gameView.angles.ToMat3();
  for (int i = 0; i < 3; i++) {
    view.origin[i] = gameView.origin[i];
    for (int j = 0; j < 3; j++) view.axis[i][j] = axis[i][j];
  }
  view.time = gameView.timeMsec;
  renderSystem->BeginFrame(width, height);
  gameView.renderWorld->QueueRenderScene(view);
  renderSystem->EndFrame(true);
}

// Returns an empty vector and a size of 0 by 0 when no engine runs or GL is missing. At four bytes
// a pixel each row is a multiple of GL's default pack alignment, so rows have no padding.
std::vector<uint8_t> zuToolHost::ReadGameView(int& width, int& height) {
  width = height = 0;
  if (!engineRunning || !glActiveTable.glReadPixels) return {};
  const videoModeParms_t* parms = engineWindow->GetVideoModeParms();
  width = parms->width;
  height = parms->height;
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
  const int bound = gl->BoundFrameBuffer();
  // A tool's frame buffer may be bound, and glReadPixels would read that one. Frame buffer 0 is
  // bound for the read and the former binding put back afterwards.
  if (bound && glExtTable.glBindFramebufferEXT) glExtTable.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
  glActiveTable.glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  if (bound && glExtTable.glBindFramebufferEXT) {
    glExtTable.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, static_cast<GLuint>(bound));
  }
  return pixels;
}
