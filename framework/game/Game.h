// The records exchanged with the game-logic module through its entry point "GetGameAPI", and the
// game object as the engine calls it. Shared by the engine and every game module.
#pragma once

#include <cstdint>

#include "collision/CollisionModelManager.h"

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
class kyBitMsg;
class kyFile;
class kyWStr;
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

constexpr int GAME_API_VERSION = 9;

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

// The game object; the engine calls these operations in this interface order. The operations with
// a body are the networking calls; the body is the neutral answer (refuse nothing, apply
// everything) that a module without multiplayer gives.
class kyGame {
public:
  virtual ~kyGame() = default;

  virtual void Init() = 0;
  virtual void Shutdown() = 0;
  // May change the client's user info; true when it did.
  virtual bool ValidateUserInfo(int clientNum, kyDict& userInfo) {
    (void)clientNum, (void)userInfo;
    return false;
  }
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
  // One server game frame with the 32 clients' commands.
  virtual void RunServerFrame(const usercmd_t* cmds, int msec) { (void)cmds, (void)msec; }
  virtual void ServerShutdown() {}
  // Non-zero refuses the client; that value is the connectFailed reason, reasonText its words.
  virtual int AllowClientConnect(int humans, int bots, const char* address, uint64_t userId, const char* guid,
                                 const char* password, kyStr& reasonText) {
    (void)humans, (void)bots, (void)address, (void)userId, (void)guid, (void)password, (void)reasonText;
    return 0;
  }
  virtual void ClientSlotReset(int clientNum) { (void)clientNum; }
  virtual void ClientBegin(int clientNum, bool isBot) { (void)clientNum, (void)isBot; }
  // A map starts; the local client's number (32: none) and whether the map is new.
  virtual void ResetClientState(int a, bool b) = 0;
  virtual void ClientGone(int clientNum, const wchar_t* reason) { (void)clientNum, (void)reason; }
  virtual void ClientSpawn(int clientNum) { (void)clientNum; }
  virtual void WriteSnapshot(int clientNum, int sequence, kyBitMsg& entityMsg, kyBitMsg& cmdMsg) {
    (void)clientNum, (void)sequence, (void)entityMsg, (void)cmdMsg;
  }
  // True confirms the acknowledgement.
  virtual bool SnapshotAcknowledged(int clientNum, int sequence) {
    (void)clientNum, (void)sequence;
    return true;
  }
  virtual void ServerGameMessage(int clientNum, const kyBitMsg& msg) { (void)clientNum, (void)msg; }
  // True when the snapshot was applied.
  virtual bool ApplySnapshot(int sequence, int frame, int time, int repeats, int timeDelta, const kyBitMsg& entityMsg,
                             const kyBitMsg& cmdMsg) {
    (void)sequence, (void)frame, (void)time, (void)repeats, (void)timeDelta, (void)entityMsg, (void)cmdMsg;
    return true;
  }
  // False stops the game.
  virtual bool ApplyBufferedSnapshot(int sequence) {
    (void)sequence;
    return true;
  }
  virtual void ClientGameMessage(const kyBitMsg& msg) { (void)msg; }
  virtual void RunClientFrame(const usercmd_t* cmds, const usercmd_t* ownCmd) { (void)cmds, (void)ownCmd; }
  virtual void ClientTimeReset(int gameTime) { (void)gameTime; }
  virtual void ClientDisconnected() {}
  virtual void ExtraFrame(const usercmd_t& ownCmd, int msecToNextFrame) { (void)ownCmd, (void)msecToNextFrame; }
  // The bytes written here are the ones ReadGameState reads.
  virtual void WriteGameState(kyFile* file) { (void)file; }
  virtual void ReadGameState(kyFile* file, bool seeking) { (void)file, (void)seeking; }
  virtual void WriteUserInfo(kyBitMsg& msg, const kyDict& userInfo) { (void)msg, (void)userInfo; }
  virtual void ReadUserInfo(const kyBitMsg& msg, kyDict& userInfo) { (void)msg, (void)userInfo; }
  virtual void FirstSnapshot() {}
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
  virtual void ShowUpdatePrompt(int replyKind) { (void)replyKind; }
  // 0 while no answer was given.
  virtual int DialogAnswer() { return 0; }
  virtual void SetDialogState(int state) { (void)state; }
  virtual void SetProgress(float fraction) { (void)fraction; }
  virtual void SetDownloading(bool downloading) { (void)downloading; }
  virtual void ShortNotice(const wchar_t* text) { (void)text; }
  virtual void NetworkMessage(const wchar_t* text) { (void)text; }
  virtual bool MayHear(int speaker, int listener, int target) {
    (void)speaker, (void)listener, (void)target;
    return true;
  }
  virtual bool MaySpeak(int speaker, int target) {
    (void)speaker, (void)target;
    return true;
  }
  virtual void OnDisconnect() = 0;
  // 0 refused (reason filled), 2 done, anything else: load mapName.
  virtual int ResolveMapStart(const char* argument, kyStr& reason, kyStr& mapName) = 0;
  virtual void CompleteMapArgs(const kyCmdArgs& args, argCompletionCallback_t callback) = 0;
  // True when the bot got a name.
  virtual bool GetBotName(int clientNum, kyStr& name) {
    (void)clientNum, (void)name;
    return false;
  }
  virtual void ChatLine(const wchar_t* text) { (void)text; }
  // True offers the downloads written into text.
  virtual bool OfferDownloads(const char* address, const char* guid, const char* paks, kyStr& text) {
    (void)address, (void)guid, (void)paks, (void)text;
    return false;
  }
  // True serves the file.
  virtual bool MayDownload(const char* address, const char* path, bool flag) {
    (void)address, (void)path, (void)flag;
    return true;
  }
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
  // The loading screen's status line while a map loads (what is being read).
  virtual void SetLoadingStatus(const wchar_t* text) { (void)text; }

  // What running effects ask of the game, from the thread that services them (the render thread
  // when the renderer runs on its own). A module without them does nothing and hits nothing.
  // kind 0 shakes the view, 1 tunnels it.
  virtual void ViewEffect(int kind, float a, float b) { (void)kind, (void)a, (void)b; }
  // The current player view; fov in degrees.
  virtual void GetCurrentView(kyVec3& origin, kyMat3& axis, float& fov) { (void)origin, (void)axis, (void)fov; }
  virtual void PlayEffect(int declIndex, const kyVec3& color, const kyVec3& origin, const kyMat3& axis, int reserved,
                          const kyVec3& reservedVector, float distanceOffset) {
    (void)declIndex, (void)color, (void)origin, (void)axis, (void)reserved, (void)reservedVector, (void)distanceOffset;
  }
  // Fill fraction (1 when nothing was hit), end position and contact normal.
  virtual void TraceModel(trace_t& result, const kyVec3& start, const kyVec3& end, const kyTraceModel* model,
                          int contentMask) {
    (void)start, (void)model, (void)contentMask;
    result.fraction = 1.0f;
    result.endpos = end;
  }
  virtual void TracePoint(trace_t& result, const kyVec3& start, const kyVec3& end, int contentMask) {
    (void)start, (void)contentMask;
    result.fraction = 1.0f;
    result.endpos = end;
  }
  // lifeMsec: the debris' life in milliseconds.
  virtual void SpawnDebris(const char* entityDef, float lifeMsec, const kyVec3& origin, const kyMat3& axis,
                           const kyVec3& velocity, const kyVec3& angularVelocity, int reserved) {
    (void)entityDef, (void)lifeMsec, (void)origin, (void)axis, (void)velocity, (void)angularVelocity, (void)reserved;
  }
};
