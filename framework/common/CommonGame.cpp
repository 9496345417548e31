// Loading the game module through "GetGameAPI", and unloading it.
#include "framework/common/CommonLocal.h"
#include "framework/common/CommonAccess.h"

#include "collision/AASFileManager.h"
#include "collision/CollisionModelManager.h"
#include "corelib/data/Dict.h"
#include "corelib/host/CVarSystem.h"
#include "corelib/host/FileSystem.h"
#include "corelib/text/Str.h"
#include "corelib/text/WStr.h"
#include "effects/BSEManager.h"
#include "framework/commands/CmdSystem.h"
#include "framework/console/GraphManager.h"
#include "framework/decls/DeclManager.h"
#include "framework/decls/types/DeclEntityDef.h"
#include "framework/game/Game.h"
#include "framework/game/NotificationSystem.h"
#include "framework/input/KeyInputManager.h"
#include "network/NetworkSystem.h"
#include "renderer/DeviceContext.h"
#include "renderer/ModelManager.h"
#include "renderer/RenderSystem.h"
#include "sound/SoundSystem.h"
#include "zunet/NetService.h"

// Connects the engine to the game module and separates them again. Loading finds the library,
// resolves its one entry point, hands over a table of engine interfaces and accepts the returned
// table only when its version matches. The game and entity-info pointers are then kept in the
// common object, where the accessors and notifications below read them. Unloading shuts the game
// down first and clears these pointers. Each load failure ends in FatalError, so code after a
// check can rely on what was checked.
void kyCommonLocal::LoadGameDLL() {
  char path[256];
  fileSystem->FindDLL("game", path, true, true);
  if (!path[0]) {
    FatalError("couldn't find game dynamic library");
  }
  DPrintf("Loading game DLL: '%s'\n", path);
  gameDLL = sys->DLL_Load(path);
  if (!gameDLL) {
    FatalError("couldn't load game dynamic library");
  }
  GetGameAPI_t GetGameAPI = reinterpret_cast<GetGameAPI_t>(sys->DLL_GetProcAddress(gameDLL, "GetGameAPI"));
  if (!GetGameAPI) {
    sys->DLL_Unload(gameDLL);
    gameDLL = 0;
    FatalError("couldn't find game DLL API");
  }
  Sys_SetGameEntryPoint(reinterpret_cast<const void*>(GetGameAPI));

  // Zeroed first, so a field with no assignment below reaches the module as null rather than as
  // garbage.
  gameImport_s gameImport = {};
  gameImport.version = GAME_API_VERSION;
  gameImport.sys = sys;
  gameImport.common = this;
  gameImport.cmdSystem = cmdSystem;
  gameImport.cvarSystem = cvarSystem;
  gameImport.fileSystem = fileSystem;
  gameImport.networkSystem = networkSystem;
  gameImport.renderSystem = renderSystem;
  gameImport.deviceContext = deviceContext;
  gameImport.soundSystem = soundSystem;
  gameImport.renderModelManager = renderModelManager;
  gameImport.declManager = declManager;
  gameImport.collisionModelManager = collisionModelManager;
  gameImport.aasFileManager = aasFileManager;
  gameImport.bseManager = bseManager;
  gameImport.netService = netService;
  gameImport.adManager = adManager;
  gameImport.keyInputManager = keyInputManager;
  gameImport.notificationSystem = notificationSystem;
  kyDict::GetStringPools(gameImport.dictKeyPool, gameImport.dictValuePool);
  gameImport.strAllocator = kyStr::GetStringAllocator();
  gameImport.wstrAllocator = kyWStr::GetStringAllocator();
  gameImport.graphManager = graphManager;

  gameExport_s* gameExport = GetGameAPI(&gameImport);
  // A null export counts as version 0 and takes the mismatch path. The number is copied out
  // because the export may lie in module memory, which is gone after the unload when the message
  // is built.
  int version = gameExport ? gameExport->version : 0;
  if (version != GAME_API_VERSION) {
    sys->DLL_Unload(gameDLL);
    gameDLL = 0;
    FatalError(
        "Wrong Game DLL API version (expected '%i' but found '%i').\nYou will need to obtain an updated version of "
        "this mod.",
        GAME_API_VERSION, version);
  }
  game = gameExport->game;
  entityInfo = gameExport->entityInfo;
  // Set before Init, so entity definitions used during the game's start already know their game.
  kyDeclEntityDef::SetGame(game);
  if (game) {
    game->Init();
    keyInputManager->ReclassifyBindings();
  }
}

void kyCommonLocal::UnloadGameDLL() {
  // Runs module code, so it must come before the library is unloaded.
  if (game) {
    game->Shutdown();
  }
  kyDeclEntityDef::SetGame(nullptr);
  if (gameDLL) {
    sys->DLL_Unload(gameDLL);
    gameDLL = 0;
  }
  // Cleared even without a loaded library, since SetGame can install a game object that came from
  // elsewhere.
  game = nullptr;
  entityInfo = nullptr;
}

// Null before a successful load and after an unload, so callers must check.
kyGame* Com_Game() { return commonLocal.Game(); }

kyEntityInfo* Com_EntityInfo() { return commonLocal.EntityInfo(); }

void kyCommonLocal::GameHook38(const wchar_t* text) {
  // Without a game the text is dropped, not kept for a later load.
  if (game) {
    game->SetLoadingStatus(text);
  }
}

void kyCommonLocal::NotifyGame() {
  if (game) {
    game->Notify();
  }
}
