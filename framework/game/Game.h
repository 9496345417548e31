// The records exchanged with the game-logic module through its entry point "GetGameAPI", and the
// game object as the engine calls it. Shared by the engine and every game module.
#pragma once

#include <cstdint>

class kySys;
class kyCommon;
class kyCmdSystem;
class kyCVarSystem;
class kyFileSystem;
class kyNetworkSystem;
class kyRenderSystem;
class zuDeviceContext;
class kySoundSystem;
class kyRenderModelManager;
class kyDeclManager;
class kyCollisionModelManager;
class kyAASFileManager;
class woBSEManager;
class zuNetService;
class zuAdManager;
class zuKeyInputManager;
class zuNotificationSystem;
class kyStrPool;
class kyStrAllocator;
class kyWStrAllocator;
class zuGraphManager;
class kyDict;
class kyRenderWorld;
class kySoundWorld;
class kyEntityInfo;
class kyCmdArgs;
class kyStr;
class zuDeclLocStr;
struct zuKey;
struct zuBoundCommand;
struct sysEvent_t;
struct usercmd_t;
typedef void (*argCompletionCallback_t)(const char* completion);

// Told by the engine when the language tables reload, so the module can refresh its texts.
class kyLanguageListener {
public:
  virtual void OnLanguageReloaded() = 0;

protected:
  ~kyLanguageListener() = default;
};

constexpr int GAME_API_VERSION = 8;

// What the game module reports about one bot for the debug panel; the texts are the module's.
struct botInfo_t {
  bool valid;
  int32_t botClientNum;
  int32_t tacticalAction;
  int32_t aasAreaNum;
  int32_t enemyClientNum;
  int32_t actionNumber;
  int32_t target;
  int32_t routeNode;
  int32_t vehiclePathNode;
  int32_t reserved;
  float distToTarget;
  const char* goalState;
  const char* goalNode;
  const char* combatMoveNode;
};

// Filled on the engine's stack for the call; the module keeps what it needs. Every word is
// pointer-sized (the version is padded to one).
struct gameImport_s {
  int32_t version;
  kySys* sys;
  kyCommon* common;
  kyCmdSystem* cmdSystem;
  kyCVarSystem* cvarSystem;
  kyFileSystem* fileSystem;
  kyNetworkSystem* networkSystem;
  kyRenderSystem* renderSystem;
  zuDeviceContext* deviceContext;
  kySoundSystem* soundSystem;
  kyRenderModelManager* renderModelManager;
  kyDeclManager* declManager;
  kyCollisionModelManager* collisionModelManager;
  kyAASFileManager* aasFileManager;
  woBSEManager* bseManager;
  zuNetService* netService;
  zuAdManager* adManager;
  zuKeyInputManager* keyInputManager;
  zuNotificationSystem* notificationSystem;
  kyStrPool* dictKeyPool;
  kyStrPool* dictValuePool;
  kyStrAllocator* strAllocator;
  kyWStrAllocator* wstrAllocator;
  zuGraphManager* graphManager;
};
static_assert(sizeof(gameImport_s) == 24 * sizeof(void*), "the import record is 24 pointer-sized words");

class kyGame;

// Owned by the module.
struct gameExport_s {
  int32_t version;
  kyGame* game;
  kyEntityInfo* entityInfo;
};
static_assert(sizeof(gameExport_s) == 3 * sizeof(void*), "the export record is 3 pointer-sized words");

typedef gameExport_s* (*GetGameAPI_t)(gameImport_s* import);

// The game object; the engine calls these operations in this interface order.
class kyGame {
public:
  virtual ~kyGame() = default;

  virtual void Init() = 0;
  virtual void Shutdown() = 0;
  virtual void UserInfoChanged(int clientNum) = 0;
  virtual void ServerInfoChanged(const kyDict& serverInfo) = 0;
  virtual void LoadMapEntities(const char* mapName, kyRenderWorld* renderWorld, kySoundWorld* soundWorld, bool isServer,
                               bool isClient, int randSeed, int spawnId, bool userMap) = 0;
  virtual void EndMap() = 0;
  virtual void FinishBuild() = 0;
  virtual void SetupLocalPlayer(int a, int b) = 0;
  // One game tic.
  virtual void RunTic(const usercmd_t& cmd, int msec) = 0;
  virtual bool BeginGameDraw() = 0;
  virtual void DrawGameView() = 0;
  // True when the event was consumed.
  virtual bool HandleEvent(const sysEvent_t* event) = 0;
  virtual void ResetClientState(int a, bool b) = 0;
  virtual void LoadingUpdate() = 0;
  virtual void Notify() = 0;
  // Command building: true when the module filled the moves itself.
  virtual bool MovementHook(float& forward, float& right, float& up, usercmd_t& cmd) = 0;
  virtual void ControllerHook(bool gameHooks, int count, const int* slots, const float* const* axes,
                              float* viewAngles, usercmd_t& cmd) = 0;
  virtual void ViewDeltaHook(const float* viewAngles, float* deltaAngles, bool& deltaChangeable) = 0;
  virtual void MouseScaleHook(float& yawScale, float& pitchScale, bool& changeable) = 0;
  virtual void UsercmdFinishedHook(usercmd_t& cmd) = 0;
  virtual void BeginMapLoad(const char* mapName) = 0;
  virtual void EndMapLoad() = 0;
  virtual void BeginLevelLoad() = 0;
  virtual void EndLevelLoad() = 0;
  virtual void ActivateMainMenu() = 0;
  virtual void OnWorldChange() = 0;
  virtual bool IsMainMenuActive() = 0;
  virtual void DrawMainMenu() = 0;
  virtual void DrawLoadScreen() = 0;
  virtual void DrawConnectScreen() = 0;
  virtual void DrawOverlays() = 0;
  virtual void OnFrame(bool outOfSequence) = 0;
  // An object whose texts follow a language change, or null.
  virtual kyLanguageListener* GetLanguageListener() = 0;
  virtual void ShowLocalizedMessage(int kind, const wchar_t* text, const zuDeclLocStr* decl) = 0;
  virtual void OnDisconnect() = 0;
  // 0 refused (reason filled), 2 done, anything else: load mapName.
  virtual int ResolveMapStart(const char* argument, kyStr& reason, kyStr& mapName) = 0;
  virtual void CompleteMapArgs(const kyCmdArgs& args, argCompletionCallback_t callback) = 0;
  // Once per engine frame.
  virtual void RunFrame() = 0;
  virtual void OnBindingsInit() = 0;
  virtual void OnBindingsShutdown() = 0;
  // The bound command a press of the key activates, or null.
  virtual zuBoundCommand* SelectBoundCommand(zuKey* key) = 0;
  // Kind 0 to 3 and button index of a bound command text.
  virtual void ClassifyBoundCommand(const char* text, int& kind, int& button) = 0;
  virtual void GameAction(int index, bool down) = 0;
  virtual int GetBotThinkRate() = 0;
  virtual void GetBotInfo(int clientNum, botInfo_t& info) = 0;
  // Sees every entity definition's dictionary once its inheritance is resolved; the engine relies
  // on nothing it does.
  virtual void EntityDictHook(const kyDict& dict) { (void)dict; }
};
