// A small game-logic module that runs and tests the engine: it binds its copy of the core library
// to the engine's allocators, prints markers at start-up, shutdown and map loads, starts any map
// whose ".world" its files hold, draws the loaded map every frame from the camera that ".world"
// names, plays the map's speakers with the listener at that camera, and counts frames, tics and
// the milliseconds the tics are given. In a network game each player has a position that grows by
// its command's forward move every server game frame; snapshots carry the players' positions to
// the clients. Running effects reach it through its effect services: view effects and debris are
// counted, the current view is the camera's, effects it is asked to play are queued and placed at
// its next tic, and traces run against its map's collision model on the threads registered with
// the collision manager. A map's panels (a small screen of text and a picture on a wall) are drawn
// in its world each frame through the device context.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

#include "collision/CollisionModelManager.h"
#include "corelib/Lib.h"
#include "corelib/data/BitMsg.h"
#include "corelib/data/Dict.h"
#include "corelib/geometry/TraceModel.h"
#include "corelib/host/CVarSystem.h"
#include "corelib/host/Common.h"
#include "corelib/host/File.h"
#include "corelib/host/FileSystem.h"
#include "corelib/host/Sys.h"
#include "corelib/parse/CmdArgs.h"
#include "corelib/math/Angles.h"
#include "corelib/math/JointTransform.h"
#include "corelib/math/Matrix.h"
#include "corelib/math/Vector.h"
#include "corelib/text/Str.h"
#include "corelib/text/WStr.h"
#include "framework/commands/CmdSystem.h"
#include "framework/decls/DeclManager.h"
#include "framework/game/Game.h"
#include "framework/game/Usercmd.h"
#include "network/NetworkSystem.h"
#include "renderer/DeviceContext.h"
#include "renderer/Material.h"
#include "renderer/ModelManager.h"
#include "renderer/RenderWorld.h"
#include "renderer/model/RenderModel.h"
#include "sound/SoundEmitter.h"
#include "sound/SoundShader.h"
#include "sound/SoundSystem.h"

#ifndef SAMPLEGAME_VERSION
#define SAMPLEGAME_VERSION GAME_API_VERSION
#endif

namespace {

gameImport_s gameImport;

class kySampleLanguageListener final : public kyLanguageListener {
public:
  void OnLanguageReloaded() override { gameImport.common->Printf("samplegame: language reloaded\n"); }
};

kySampleLanguageListener languageListener;

// The quoted key/value pairs of each top-level "{ ... }" block of a map text, handed to the
// visitor block by block; anything else in the text (comments, a version line, brushes) is
// stepped over, so no text is an error.
template <typename Visit>
void ForEachEntity(const char* text, int length, Visit visit) {
  kyDict pairs;
  int depth = 0;
  kyStr quoted[2];
  int numQuoted = 0;
  for (int i = 0; i < length; i++) {
    const char c = text[i];
    if (c == '/' && i + 1 < length && text[i + 1] == '/') {
      while (i < length && text[i] != '\n') i++;
    } else if (c == '{') {
      if (depth++ == 0) pairs.Clear();
      numQuoted = 0;
    } else if (c == '}') {
      if (depth > 0 && --depth == 0) visit(pairs);
      numQuoted = 0;
    } else if (c == '"') {
      int end = i + 1;
      while (end < length && text[end] != '"' && text[end] != '\n') end++;
      if (depth == 1) {
        quoted[numQuoted++] = kyStr(text, i + 1, end);
        if (numQuoted == 2) {
          pairs.Set(quoted[0].c_str(), quoted[1].c_str());
          numQuoted = 0;
        }
      }
      i = end;
    } else if (c == '\n') {
      numQuoted = 0;
    }
  }
}

// The camera of a map: its first "info_player_start" (origin, "angle" as the yaw and "pitch" as
// the angle below the horizon, in degrees), else the origin looking along +x. Its speakers: each
// "speaker" entity's origin and the sound shader its "s_shader" names. Its placed models: each
// "func_static" entity's "model", standing unturned at its origin.
struct speaker_t {
  kyVec3 origin;
  kyStr shader;
};
struct placedModel_t {
  kyVec3 origin;
  kyStr model;
};
// A point light of the map: where it stands, the half size of its box and its material (empty:
// the default point light).
struct mapLight_t {
  kyVec3 origin;
  float radius;
  kyStr material;
};
// A panel of the map: the centre of its face, the yaw its face looks toward (degrees) and the
// line of text it shows (UTF-8 in the map, kept wide as the device context draws it).
struct mapPanel_t {
  kyVec3 origin;
  float yaw;
  kyWStr text;
};
struct mapEntities_t {
  kyVec3 cameraOrigin = kyVec3(0.0f, 0.0f, 0.0f);
  float yaw = 0.0f;
  float pitch = 0.0f;
  std::vector<speaker_t> speakers;
  std::vector<placedModel_t> models;
  std::vector<placedModel_t> effects;  // func_effect: the "fx" key names the effect
  std::vector<mapLight_t> lights;
  std::vector<mapPanel_t> panels;
};

mapEntities_t ReadMapEntities(const char* mapName) {
  mapEntities_t map;
  bool found = false;
  void* buffer = nullptr;
  const int length = gameImport.fileSystem ? gameImport.fileSystem->ReadFile(mapName, &buffer) : -1;
  if (length > 0 && buffer) {
    ForEachEntity(static_cast<const char*>(buffer), length, [&](const kyDict& pairs) {
      const char* classname = pairs.GetString("classname");
      if (strcmp(classname, "speaker") == 0 && pairs.GetString("s_shader")[0]) {
        speaker_t speaker;
        pairs.GetVector("origin", "0 0 0", speaker.origin);
        speaker.shader = pairs.GetString("s_shader");
        map.speakers.push_back(speaker);
      }
      if (strcmp(classname, "func_effect") == 0 && pairs.GetString("fx")[0]) {
        placedModel_t placed;
        pairs.GetVector("origin", "0 0 0", placed.origin);
        placed.model = pairs.GetString("fx");
        map.effects.push_back(placed);
      }
      if (strcmp(classname, "func_static") == 0 && pairs.GetString("model")[0]) {
        placedModel_t placed;
        pairs.GetVector("origin", "0 0 0", placed.origin);
        placed.model = pairs.GetString("model");
        map.models.push_back(placed);
      }
      if (strcmp(classname, "light") == 0) {
        mapLight_t light;
        pairs.GetVector("origin", "0 0 0", light.origin);
        light.radius = pairs.GetFloat("light_radius", "300");
        light.material = pairs.GetString("texture");
        map.lights.push_back(light);
      }
      if (strcmp(classname, "func_panel") == 0) {
        mapPanel_t panel;
        pairs.GetVector("origin", "0 0 0", panel.origin);
        panel.yaw = pairs.GetFloat("angle");
        kyWStr::FromUTF8(pairs.GetString("text"), panel.text);
        map.panels.push_back(panel);
      }
      if (found || strcmp(classname, "info_player_start") != 0) return;
      found = true;
      pairs.GetVector("origin", "0 0 0", map.cameraOrigin);
      map.yaw = pairs.GetFloat("angle");
      map.pitch = pairs.GetFloat("pitch");
    });
  }
  if (buffer) gameImport.fileSystem->FreeFile(buffer);
  return map;
}

class kySampleGame : public kyGame {
public:
  void Init() override {
    frames = 0;
    tics = 0;
    lastMsec = 0;
    totalMsec = 0;
    menuActive = false;
    gameImport.cmdSystem->AddCommand("sampleGameStats", Stats_f, CMDF_GAME, "prints the sample game's tic counts");
    gameImport.cmdSystem->AddCommand("sampleGameFly", Fly_f, CMDF_GAME,
                                     "flies the camera in a straight line: sampleGameFly <x> <y> <z> <msec>");
    gameImport.cmdSystem->AddCommand("sampleGamePlayers", Players_f, CMDF_GAME,
                                     "prints the position of every player the sample game knows");
    gameImport.cmdSystem->AddCommand("sampleGameDemo", Demo_f, CMDF_GAME,
                                     "prints what the network system says of its demo: sampleGameDemo [name to check]");
    gameImport.cmdSystem->AddCommand("sampleGameVoice", Voice_f, CMDF_GAME,
                                     "starts voice transmission on a channel, or ends it: sampleGameVoice <0..3>|stop");
    gameImport.cmdSystem->AddCommand("sampleGameAddBot", AddBot_f, CMDF_GAME, "asks the server for a bot slot");
    gameImport.cmdSystem->AddCommand("sampleGamePlayEffect", PlayEffect_f, CMDF_GAME,
                                     "plays an effect in the map: sampleGamePlayEffect <name> <x> <y> <z>");
    gameImport.cmdSystem->AddCommand("sampleGameStopEffect", StopEffect_f, CMDF_GAME,
                                     "stops the effects sampleGamePlayEffect started");
    gameImport.cmdSystem->AddCommand("sampleGameSlide", Slide_f, CMDF_GAME,
                                     "slides a player-sized box through the map: sampleGameSlide <x y z> <dx dy dz>");
    ClearPlayers();
    // No folder of effect declarations is registered by the engine: the module's data holds them.
    if (gameImport.declManager) {
      gameImport.declManager->RegisterDeclFolder("effects", ".effect");
    }
    if (gameImport.collisionModelManager) {
      gameImport.collisionModelManager->RegisterThread();
    }
    // Module variables keep what the command line set; they may change in a network game.
    for (const char* name : {"sg_walk", "sg_denyConnect", "sg_reliableStream", "sg_snapshotPad", "sg_turn", "sg_logSnapshots"}) {
      const kyStr value = gameImport.cvarSystem->GetCVarString(name);
      gameImport.cvarSystem->SetCVarString(name, value.Length() ? value.c_str() : "0", CVF_GAME | CVF_NOCHEAT);
    }
    // A pure server (si_pure 1) makes its clients run its packs; sg_httpDownloads 1 serves them.
    for (const char* name : {"si_pure", "sg_httpDownloads"}) {
      const kyStr value = gameImport.cvarSystem->GetCVarString(name);
      const int info = std::strcmp(name, "si_pure") == 0 ? CVF_SERVERINFO : 0;
      gameImport.cvarSystem->SetCVarString(name, value.Length() ? value.c_str() : "0", CVF_GAME | CVF_NOCHEAT | info);
    }
    // The session's server information holds the server-info variables only once asked to take them.
    if (gameImport.sys) gameImport.sys->UpdateServerInfo();
    // Who may speak and hear: everyone, unless set to 0.
    for (const char* name : {"sg_maySpeak", "sg_mayHear"}) {
      const kyStr value = gameImport.cvarSystem->GetCVarString(name);
      gameImport.cvarSystem->SetCVarString(name, value.Length() ? value.c_str() : "1", CVF_GAME | CVF_NOCHEAT);
    }
    // Long enough to live in the shared string allocator rather than inside the object.
    kyStr banner = "samplegame: Init";
    banner += " (API version ";
    banner += kyStr(SAMPLEGAME_VERSION);
    banner += ")";
    gameImport.common->Printf("%s\n", banner.c_str());
  }
  void Shutdown() override {
    gameImport.cmdSystem->RemoveCommand("sampleGameStats");
    gameImport.cmdSystem->RemoveCommand("sampleGameFly");
    gameImport.cmdSystem->RemoveCommand("sampleGamePlayers");
    gameImport.cmdSystem->RemoveCommand("sampleGameDemo");
    gameImport.cmdSystem->RemoveCommand("sampleGameVoice");
    gameImport.cmdSystem->RemoveCommand("sampleGameAddBot");
    gameImport.cmdSystem->RemoveCommand("sampleGamePlayEffect");
    gameImport.cmdSystem->RemoveCommand("sampleGameStopEffect");
    gameImport.cmdSystem->RemoveCommand("sampleGameSlide");
    // The engine's subsystems go down after the module (an engine reload among them): what the
    // map holds of them is given back while they still run, and the module's state, which
    // outlives a reload of its library, keeps nothing of theirs.
    EndMap();
    if (gameImport.collisionModelManager) {
      gameImport.collisionModelManager->UnregisterThread();
    }
    gameImport.common->Printf("samplegame: Shutdown after %d frames and %d tics\n", frames, tics);
  }
  void UserInfoChanged(int) override {}
  void ServerInfoChanged(const kyDict&) override {}
  void LoadMapEntities(const char* mapName, kyRenderWorld* world, kySoundWorld* sounds, bool, bool, int, int,
                       bool) override {
    gameImport.common->Printf("samplegame: entities of %s\n", mapName);
    renderWorld = world;
    const mapEntities_t map = ReadMapEntities(mapName);
    cameraOrigin = map.cameraOrigin;
    cameraYaw = map.yaw;
    cameraPitch = map.pitch;
    flight = flight_t{};
    const kyVec3 forward = kyAngles(cameraPitch, cameraYaw, 0.0f).ToMat3NoRoll()[0];
    for (const placedModel_t& placed : map.models) {
      PlaceModel(world, placed.model.c_str(), placed.origin, "placed");
    }
    for (const mapLight_t& light : map.lights) PlaceLight(world, light);
    ShowModel(world, cameraOrigin, forward);
    ShowLight(world, cameraOrigin, forward);
    commandEffects.clear();
    runningEffects.clear();
    for (const placedModel_t& placed : map.effects) {
      PlaceEffect(placed.model.c_str(), placed.origin, kyMat3(1, 0, 0, 0, 1, 0, 0, 0, 1));
    }
    panels = map.panels;
    soundWorld = sounds;
    StartSpeakers(map.speakers);
    if (gameImport.collisionModelManager) {
      gameImport.collisionModelManager->LoadMap(mapName, false);
      worldModel = gameImport.collisionModelManager->LoadModel(mapName, "worldMap");
    }
  }
  void EndMap() override {
    for (kySoundEmitter* e : speakers) e->Free(true);
    speakers.clear();
    renderWorld = nullptr;
    soundWorld = nullptr;
    panels.clear();
    if (panelFont >= 0 && gameImport.deviceContext) gameImport.deviceContext->FreeFont(panelFont);
    panelFont = -1;
    panelWhite = nullptr;
    panelCrate = nullptr;
    panelAssetsAsked = false;
    commandEffects.clear();
    runningEffects.clear();
    if (worldModel) {
      gameImport.collisionModelManager->FreeModel(worldModel);
      worldModel = nullptr;
    }
    std::lock_guard<std::mutex> lock(effectsMutex);
    queuedEffects.clear();
  }
  void FinishBuild() override {}
  void SetupLocalPlayer(int clientNum, int) override { localClient = clientNum; }
  // The listener stands at the camera, turned by sg_turn degrees.
  void RunTic(const usercmd_t&, int msec) override {
    tics++;
    lastMsec = msec;
    totalMsec += msec;
    Fly(msec);
    PlaceQueuedEffects();
    AdvanceEffects();
    if (soundWorld) {
      soundWorld->PlaceListener(cameraOrigin, ViewAxis(), LISTENER_ID, static_cast<int>(totalMsec));
    }
  }
  bool BeginGameDraw() override { return renderWorld != nullptr; }
  // The whole screen, 90 degrees across at the display's aspect (the virtual screen is 640 / scale
  // units wide for its 480 high).
  void DrawGameView() override {
    renderView_t view = {};
    view.width = 640;
    view.height = 480;
    const float scale = gameImport.deviceContext ? gameImport.deviceContext->GetAspectRatioScale() : 1.0f;
    const float aspect = 0.75f * (scale > 0.0f ? scale : 1.0f);
    view.fovX = 90.0f;
    view.fovY = 2.0f * std::atan(aspect) * 180.0f / 3.14159265f;
    const kyMat3 axis = ViewAxis();
    for (int i = 0; i < 3; i++) {
      view.origin[i] = cameraOrigin[i];
      for (int j = 0; j < 3; j++) view.axis[i][j] = axis[i][j];
    }
    view.time = static_cast<int32_t>(totalMsec);
    DrawPanels();
    renderWorld->QueueRenderScene(view);
  }
  bool HandleEvent(const sysEvent_t*) override { return false; }
  void ResetClientState(int, bool) override {
    ClearPlayers();
    botsAdded = 0;
  }

  // Network play: the players and their positions.
  void RunServerFrame(const usercmd_t* cmds, int) override {
    kyNetworkSystem* net = gameImport.networkSystem;
    serverFrames++;
    AddWantedBots();
    for (int i = 0; i < MAX_PLAYERS; i++) {
      if (!players[i].present) continue;
      players[i].position += cmds[i].forwardmove;
      if (net && !net->ServerGetClientUserCmd(i, cmds[i].gameFrame)) {
        gameImport.common->Printf("samplegame: no command of player %d for frame %d\n", i, cmds[i].gameFrame);
      }
    }
    SendStreamMessage(-1);
  }
  void ServerShutdown() override { ClearPlayers(); }
  // sg_denyConnect non-zero refuses every client with that connectFailed reason.
  int AllowClientConnect(int, int, const char*, uint64_t, const char*, const char*, kyStr& reasonText) override {
    const int reason = gameImport.cvarSystem->GetCVarInteger("sg_denyConnect");
    if (reason != 0) reasonText = "the sample game refuses connections";
    return reason;
  }
  void ClientSlotReset(int clientNum) override { players[clientNum] = player_t{}; }
  void ClientBegin(int clientNum, bool) override {
    players[clientNum] = player_t{true, 0};
    gameImport.common->Printf("samplegame: client %d begins\n", clientNum);
  }
  // A player leaves once; the engine calls again without a reason when the record is freed.
  void ServerGameMessage(int clientNum, const kyBitMsg& msg) override {
    if (clientNum >= 0 && clientNum < MAX_PLAYERS) ReceiveStreamMessage(streamIn[clientNum], msg);
  }
  void ClientGameMessage(const kyBitMsg& msg) override { ReceiveStreamMessage(streamIn[0], msg); }
  // One client frame sends the client's next stream message.
  void RunClientFrame(const usercmd_t*, const usercmd_t*) override { SendStreamMessage(0); }
  void ClientGone(int clientNum, const wchar_t* reason) override {
    if (clientNum < 0 || clientNum >= MAX_PLAYERS) return;
    if (players[clientNum].present) {
      players[clientNum].present = false;
      gameImport.common->Printf("samplegame: client %d left\n", clientNum);
    } else if (!reason) {
      gameImport.common->Printf("samplegame: client %d slot freed\n", clientNum);
    }
  }
  // The number of players in game, then each one's number and position.
  // The other players' commands follow in the command block, in the same order.
  void WriteSnapshot(int clientNum, int, kyBitMsg& entityMsg, kyBitMsg& cmdMsg) override {
    int count = 0;
    for (const player_t& p : players) count += p.present ? 1 : 0;
    entityMsg.WriteByte(count);
    for (int i = 0; i < MAX_PLAYERS; i++) {
      if (!players[i].present) continue;
      entityMsg.WriteByte(i);
      entityMsg.WriteLong(players[i].position);
      if (i != clientNum && gameImport.networkSystem) gameImport.networkSystem->WriteUserCmdRelay(i, cmdMsg);
    }
    // sg_snapshotPad bytes that do not code smaller, for tests of large snapshots.
    uint32_t noise = static_cast<uint32_t>(clientNum) + 1;
    for (int i = gameImport.cvarSystem->GetCVarInteger("sg_snapshotPad"); i > 0 && entityMsg.GetRemainingSpace() > 1; i--) {
      noise = noise * 1664525u + 1013904223u;
      entityMsg.WriteByte(static_cast<int>(noise >> 24));
    }
  }
  // A snapshot that does not read whole is refused and changes nothing.
  bool ApplySnapshot(int sequence, int frame, int time, int, int, const kyBitMsg& entityMsg,
                     const kyBitMsg& cmdMsg) override {
    player_t read[MAX_PLAYERS] = {};
    const int count = entityMsg.ReadByte();
    for (int i = 0; i < count && !entityMsg.IsReadOverflowed(); i++) {
      const int num = entityMsg.ReadByte();
      const int position = entityMsg.ReadLong();
      if (num >= MAX_PLAYERS) return false;
      read[num] = player_t{true, position};
      if (num != localClient && gameImport.networkSystem) gameImport.networkSystem->ReadUserCmdRelay(num, cmdMsg);
    }
    if (entityMsg.IsReadOverflowed() || count > MAX_PLAYERS) return false;
    memcpy(players, read, sizeof(players));
    snapshotsApplied++;
    // sg_logSnapshots 1: every applied snapshot, so that a played demo can be held against the game.
    if (gameImport.cvarSystem->GetCVarInteger("sg_logSnapshots") != 0) {
      kyNetworkSystem* net = gameImport.networkSystem;
      kyStr line = kyStr::FormatTemp("samplegame: snapshot %d frame %d time %d prediction %d", sequence, frame, time,
                                     net ? net->ClientGetPrediction() : 0);
      for (int i = 0; i < MAX_PLAYERS; i++) {
        if (players[i].present) line += kyStr::FormatTemp(" %d:%d", i, players[i].position);
      }
      gameImport.common->Printf("%s\n", line.c_str());
    }
    return true;
  }
  // The players as a demo's state block holds them: a count, then each one's number and position.
  void WriteGameState(kyFile* file) override {
    int32_t count = 0;
    for (const player_t& p : players) count += p.present ? 1 : 0;
    file->Write(&count, 4);
    for (int32_t i = 0; i < MAX_PLAYERS; i++) {
      if (!players[i].present) continue;
      const int32_t position = players[i].position;
      file->Write(&i, 4);
      file->Write(&position, 4);
    }
  }
  // A state that does not read whole changes nothing.
  void ReadGameState(kyFile* file, bool seeking) override {
    int32_t count = 0;
    player_t read[MAX_PLAYERS] = {};
    bool whole = file->Read(&count, 4) == 4 && count >= 0 && count <= MAX_PLAYERS;
    for (int32_t n = 0; whole && n < count; n++) {
      int32_t i = 0;
      int32_t position = 0;
      whole = file->Read(&i, 4) == 4 && file->Read(&position, 4) == 4 && i >= 0 && i < MAX_PLAYERS;
      if (whole) read[i] = player_t{true, position};
    }
    if (!whole) {
      gameImport.common->Printf("samplegame: game state refused\n");
      return;
    }
    memcpy(players, read, sizeof(players));
    kyStr line = kyStr::FormatTemp("samplegame: game state read%s", seeking ? " (seek)" : "");
    for (int i = 0; i < MAX_PLAYERS; i++) {
      if (players[i].present) line += kyStr::FormatTemp(" %d:%d", i, players[i].position);
    }
    gameImport.common->Printf("%s\n", line.c_str());
  }
  void ClientDisconnected() override { ClearPlayers(); }
  void WriteUserInfo(kyBitMsg& msg, const kyDict& userInfo) override { msg.WriteDeltaDict(userInfo, nullptr); }
  void ReadUserInfo(const kyBitMsg& msg, kyDict& userInfo) override { msg.ReadDeltaDict(userInfo, nullptr); }
  void ChatLine(const wchar_t* text) override { gameImport.common->Printf("samplegame: chat %ls\n", text); }
  bool MaySpeak(int, int) override { return gameImport.cvarSystem->GetCVarInteger("sg_maySpeak") != 0; }
  bool MayHear(int, int, int) override { return gameImport.cvarSystem->GetCVarInteger("sg_mayHear") != 0; }
  bool GetBotName(int clientNum, kyStr& name) override {
    name = kyStr("sampleBot") + kyStr(clientNum);
    return true;
  }
  void LoadingUpdate() override {}
  void Notify() override {}
  // With sg_walk set every command walks forward at full speed.
  bool MovementHook(float&, float& right, float& up, usercmd_t& cmd) override {
    if (gameImport.cvarSystem->GetCVarInteger("sg_walk") == 0) return false;
    cmd.forwardmove = 127;
    cmd.rightmove = static_cast<int8_t>(right);
    cmd.upmove = static_cast<int8_t>(up);
    return true;
  }
  void ControllerHook(bool, int, const int*, const float* const*, float*, usercmd_t&) override {}
  void ViewDeltaHook(const float*, float*, bool&) override {}
  void MouseScaleHook(float&, float&, bool&) override {}
  void UsercmdFinishedHook(usercmd_t&) override {}
  void BeginMapLoad(const char* mapName) override { gameImport.common->Printf("samplegame: begin loading %s\n", mapName); }
  void EndMapLoad() override {
    menuActive = false;  // a started map closes the menu
    gameImport.common->Printf("samplegame: map loaded\n");
    if (gameImport.networkSystem && gameImport.cvarSystem->GetCVarInteger("sg_httpDownloads") == 1) {
      gameImport.networkSystem->EnableDownloadServer(true);
    }
  }
  // Every requested pack from the built-in server: its base address followed by the pack's path.
  bool OfferDownloads(const char*, const char*, const char* paks, kyStr& text) override {
    const kyStr base = gameImport.cvarSystem->GetCVarString("net_httpServerBaseURL");
    text = "2";
    for (const char* p = paks;;) {
      const char* end = std::strchr(p, ';');
      const kyStr name(p, 0, end ? static_cast<int>(end - p) : static_cast<int>(std::strlen(p)));
      text += ";";
      if (name.Length() && base.Length()) {
        text += base;
        text += name;
      }
      if (!end) break;
      p = end + 1;
    }
    return true;
  }
  bool MayDownload(const char*, const char*, bool) override { return true; }
  void BeginLevelLoad() override {}
  void EndLevelLoad() override {}
  void ActivateMainMenu() override { menuActive = true; }
  void OnWorldChange() override {}
  bool IsMainMenuActive() override { return menuActive; }
  void DrawMainMenu() override {}
  void DrawLoadScreen() override {}
  void DrawConnectScreen() override {}
  void DrawOverlays() override {}
  void OnFrame(bool) override {}
  kyLanguageListener* GetLanguageListener() override { return &languageListener; }
  void ShowLocalizedMessage(int kind, const wchar_t* text, const zuDeclLocStr*) override {
    gameImport.common->Printf("samplegame: message %d %ls\n", kind, text);
  }
  void OnDisconnect() override {}
  // Any map whose ".world" the game's files hold; only its length is asked for, and only for a
  // name that stays in the maps folder.
  int ResolveMapStart(const char* argument, kyStr& reason, kyStr& mapName) override {
    kyStr name = kyStr("maps/") + argument + ".world";
    const bool inMaps = !strchr(argument, '/') && !strchr(argument, '\\') && !strstr(argument, "..");
    if (!inMaps || !gameImport.fileSystem || gameImport.fileSystem->ReadFile(name.c_str(), nullptr) <= 0) {
      reason = kyStr("the sample game has no map \"") + argument + "\"";
      return 0;
    }
    mapName = name;
    // What changed since the last map (si_pure among it) counts for this one.
    if (gameImport.sys) gameImport.sys->UpdateServerInfo();
    return 1;
  }
  void CompleteMapArgs(const kyCmdArgs&, argCompletionCallback_t) override {}
  void RunFrame() override { frames++; }
  void OnBindingsInit() override {}
  void OnBindingsShutdown() override {}
  zuBoundCommand* SelectBoundCommand(zuKey*) override { return nullptr; }
  void ClassifyBoundCommand(const char*, int& kind, int& button) override {
    kind = 0;
    button = 0;
  }
  void GameAction(int, bool) override {}
  int GetBotThinkRate() override { return 0; }
  void GetBotInfo(int, botInfo_t&) override {}

private:
  // The services running effects call, possibly from the render thread.
  void ViewEffect(int kind, float, float) override {
    std::lock_guard<std::mutex> lock(effectsMutex);
    viewEffects[kind == 0 ? 0 : 1]++;
  }
  void GetCurrentView(kyVec3& origin, kyMat3& axis, float& fov) override {
    origin = cameraOrigin;
    axis = ViewAxis();
    fov = 90.0f;
  }
  void PlayEffect(int declIndex, const kyVec3& color, const kyVec3& origin, const kyMat3& axis, int, const kyVec3&,
                  float) override {
    std::lock_guard<std::mutex> lock(effectsMutex);
    queuedEffects.push_back(queuedEffect_t{declIndex, color, origin, axis});
  }
  void TraceModel(trace_t& result, const kyVec3& start, const kyVec3& end, const kyTraceModel* model,
                  int contentMask) override {
    Trace(result, start, end, model, contentMask);
  }
  void TracePoint(trace_t& result, const kyVec3& start, const kyVec3& end, int contentMask) override {
    Trace(result, start, end, nullptr, contentMask);
  }
  void SpawnDebris(const char*, float, const kyVec3&, const kyMat3&, const kyVec3&, const kyVec3&, int) override {
    std::lock_guard<std::mutex> lock(effectsMutex);
    debrisSpawned++;
  }

  static constexpr int MAX_PLAYERS = 32;
  // Records a server may fill with bots and players together.
  static constexpr int MAX_PLAYERS_WITH_BOTS = 16;
  // The local player's listener number; the speakers belong to no listener, so they are panned.
  static constexpr int LISTENER_ID = 1;
  static constexpr int SPEAKER_CHANNEL = 1;

  kyMat3 ViewAxis() const {
    const float turn = gameImport.cvarSystem ? gameImport.cvarSystem->GetCVarFloat("sg_turn") : 0.0f;
    // Forward, left and up.
    return kyAngles(cameraPitch, cameraYaw + turn, 0.0f).ToMat3NoRoll();
  }
  // One emitter a speaker, playing its shader on one channel with the shader's own parameters.
  void StartSpeakers(const std::vector<speaker_t>& list) {
    kyDeclManager* decls = gameImport.declManager;
    if (!soundWorld || !decls) return;
    for (const speaker_t& s : list) {
      const kySoundShader* shader =
          static_cast<const kySoundShader*>(decls->FindType(decls->GetDeclTypeHandles().sound, s.shader.c_str(), true));
      if (!shader) continue;
      kySoundEmitter* emitter = soundWorld->AllocSoundEmitter();
      if (!emitter) continue;
      const kySoundParms parms = {};
      emitter->UpdateEmitter(s.origin, 0, &parms);
      emitter->StartSound(shader, SPEAKER_CHANNEL, SPEAKER_CHANNEL, 0.0f, 0);
      speakers.push_back(emitter);
      gameImport.common->Printf("samplegame: speaker %s at (%g %g %g)\n", s.shader.c_str(), s.origin.x, s.origin.y,
                                s.origin.z);
    }
  }
  struct player_t {
    bool present;
    int position;
  };
  static void Stats_f(const kyCmdArgs&);
  static void Fly_f(const kyCmdArgs&);
  // A straight flight of the camera, a fixed distance each game millisecond, so a path flown
  // twice passes the same points in the same frames.
  struct flight_t {
    kyVec3 from = kyVec3(0.0f, 0.0f, 0.0f);
    kyVec3 to = kyVec3(0.0f, 0.0f, 0.0f);
    int duration = 0;  // msec; 0: no flight
    int elapsed = 0;
  };
  void Fly(int msec) {
    if (flight.duration <= 0) return;
    flight.elapsed = std::min(flight.elapsed + msec, flight.duration);
    const float f = static_cast<float>(flight.elapsed) / static_cast<float>(flight.duration);
    cameraOrigin = flight.from + (flight.to - flight.from) * f;
    if (flight.elapsed == flight.duration) {
      flight.duration = 0;
      gameImport.common->Printf("samplegame: flight ended at (%g %g %g)\n", cameraOrigin.x, cameraOrigin.y,
                                cameraOrigin.z);
    }
  }
  static void Players_f(const kyCmdArgs&);
  static void Demo_f(const kyCmdArgs&);
  static void Voice_f(const kyCmdArgs&);
  // bot_minClients bots, one slot asked for each game frame until there are as many.
  void AddWantedBots() {
    kyNetworkSystem* net = gameImport.networkSystem;
    if (!net || botsAdded >= gameImport.cvarSystem->GetCVarInteger("bot_minClients")) return;
    const int slot = net->ServerAllocateBotSlot(MAX_PLAYERS_WITH_BOTS);
    if (slot >= 0) botsAdded++;
  }
  int botsAdded = 0;
  static void AddBot_f(const kyCmdArgs&);
  static void Slide_f(const kyCmdArgs&);
  void ClearPlayers() {
    for (player_t& p : players) p = player_t{};
    streamOut = 0;
    for (stream_t& s : streamIn) s = stream_t{};
  }
  // With sg_reliableStream set: a numbered reliable message from the server to every client each
  // game frame (clientNum -1), and from a client to the server each client frame (0).
  void SendStreamMessage(int clientNum) {
    kyNetworkSystem* net = gameImport.networkSystem;
    if (!net || gameImport.cvarSystem->GetCVarInteger("sg_reliableStream") == 0) return;
    uint8_t data[8];
    kyBitMsg msg;
    msg.Init(data, sizeof(data));
    msg.WriteLong(++streamOut);
    if (clientNum < 0) {
      net->ServerSendReliableMessage(-1, msg);
    } else {
      net->ClientSendReliableMessage(msg);
    }
  }
  struct stream_t {
    int last;
    int received;
    int outOfOrder;
  };
  // Each stream's numbers must come once each, in order.
  static void ReceiveStreamMessage(stream_t& stream, const kyBitMsg& msg) {
    const int n = msg.ReadLong();
    if (stream.received > 0 && n != stream.last + 1) {
      stream.outOfOrder++;
      gameImport.common->Printf("samplegame: stream message %d after %d\n", n, stream.last);
    }
    stream.last = n;
    stream.received++;
  }
  // One entity of the named model at origin (identity axis, the first four shader parameters 1),
  // said as "samplegame: <verb> model ...".
  static void PlaceModel(kyRenderWorld* world, const char* name, const kyVec3& origin, const char* verb) {
    if (!world || !name || !name[0] || !gameImport.renderModelManager) return;
    kyRenderModel* model = gameImport.renderModelManager->FindModel(name);
    if (!model) return;
    renderEntity_t e = {};
    e.model = model;
    const kyBounds bounds = model->Bounds();
    for (int i = 0; i < 3; i++) {
      e.axis[i][i] = 1.0f;
      e.origin[i] = origin[i];
      e.bounds[0][i] = bounds[0][i];
      e.bounds[1][i] = bounds[1][i];
    }
    for (int i = 0; i < 4; i++) e.shaderParms[i] = 1.0f;
    // A skinned model stands in its default pose: each joint's parent-relative pose turned into
    // model space, parents first. The render world may keep pointing at the joints, so they live
    // as long as the module.
    static std::deque<std::vector<kyJointMat>> placedJoints;
    placedJoints.emplace_back(static_cast<size_t>(model->NumJoints() > 0 ? model->NumJoints() : 0));
    std::vector<kyJointMat>& joints = placedJoints.back();
    const kyJointQuat* pose = model->GetDefaultPose();
    const kyMD5Joint* skeleton = model->GetJoints();
    if (!joints.empty() && pose && skeleton) {
      for (size_t j = 0; j < joints.size(); j++) {
        kyJointMat local;
        local.SetRotation(pose[j].q.ToMat3());
        local.SetTranslation(pose[j].t);
        const kyMD5Joint* parent = skeleton[j].parent;
        joints[j] = parent ? joints[static_cast<size_t>(parent - skeleton)] * local : local;
      }
      e.numJoints = static_cast<int32_t>(joints.size());
      e.joints = joints.data();
    }
    world->AddEntityDef(&e);
    gameImport.common->Printf("samplegame: %s model %s (%d surfaces)%s\n", verb, name, model->NumSurfaces(),
                              model->IsDefaultModel() ? " default" : "");
  }
  // With sg_showModel naming a model, one entity of it 128 units ahead of the camera.
  static void ShowModel(kyRenderWorld* world, const kyVec3& origin, const kyVec3& forward) {
    const char* name = gameImport.cvarSystem ? gameImport.cvarSystem->GetCVarString("sg_showModel") : "";
    PlaceModel(world, name, origin + forward * 128.0f, "showing");
  }
  // With sg_showLight set, a point light of radius 256 halfway between the camera and the shown
  // model and 64 units above them; it names no material, so it is the default point light.
  static void ShowLight(kyRenderWorld* world, const kyVec3& origin, const kyVec3& forward) {
    if (!world || !gameImport.cvarSystem || gameImport.cvarSystem->GetCVarInteger("sg_showLight") == 0) return;
    renderLight_t l = {};
    for (int i = 0; i < 3; i++) {
      l.axis[i][i] = 1.0f;
      l.origin[i] = origin[i] + 64.0f * forward[i];
      l.radius[i] = 256.0f;
    }
    l.origin[2] += 64.0f;
    l.flags = LIGHTFLAG_POINT;
    for (int i = 0; i < 4; i++) l.shaderParms[i] = 1.0f;
    world->AddLightDef(&l);
    gameImport.common->Printf("samplegame: showing a light at (%g %g %g)\n", l.origin[0], l.origin[1], l.origin[2]);
  }

  // A white point light of the map.
  static void PlaceLight(kyRenderWorld* world, const mapLight_t& light) {
    if (!world) return;
    renderLight_t l = {};
    for (int i = 0; i < 3; i++) {
      l.axis[i][i] = 1.0f;
      l.origin[i] = light.origin[i];
      l.radius[i] = light.radius;
    }
    l.flags = LIGHTFLAG_POINT;
    for (int i = 0; i < 4; i++) l.shaderParms[i] = 1.0f;
    kyDeclManager* decls = gameImport.declManager;
    if (light.material.Length() && decls) {
      l.material = static_cast<const kyMaterial*>(decls->FindType(decls->GetDeclTypeHandles().material, light.material.c_str(), true));
    }
    world->AddLightDef(&l);
    gameImport.common->Printf("samplegame: light at (%g %g %g)\n", l.origin[0], l.origin[1], l.origin[2]);
  }

  // Each panel of the map as a GUI surface in the world, for every view: the session has opened a
  // full-screen sequence for the frame, which is closed first (sequences do not nest) and opened
  // again afterwards for the overlays drawn after the scene. Queued before the scene, so that the
  // scene's 3D view takes them.
  void DrawPanels() {
    zuDeviceContext* dc = gameImport.deviceContext;
    if (panels.empty() || !dc) return;
    if (!panelAssetsAsked) {
      kyDeclManager* decls = gameImport.declManager;
      const auto material = [decls](const char* name) {
        return decls ? static_cast<const kyMaterial*>(decls->FindType(decls->GetDeclTypeHandles().material, name, true))
                     : nullptr;
      };
      panelWhite = material("_white");
      panelCrate = material("textures/sample/crate");
      panelFont = dc->RegisterFont("dinpro");
      panelAssetsAsked = true;
    }
    const kyMaterial* white = panelWhite;
    const kyMaterial* crate = panelCrate;
    dc->End();
    for (const mapPanel_t& panel : panels) {
      float matrix[16];
      PanelMatrix(panel, matrix);
      dc->BeginEmitToWorld(matrix, 0, true);
      // A deep blue face with a pale frame, the crate texture on its left and the text on its right.
      // The 3D view sorts the opaque picture before the blended face, so the face leaves the
      // picture's square free rather than lying under it.
      for (const kyVec4& r : {kyVec4(0.0f, 0.0f, 640.0f, 112.0f), kyVec4(0.0f, 368.0f, 640.0f, 112.0f),
                              kyVec4(0.0f, 112.0f, 48.0f, 256.0f), kyVec4(304.0f, 112.0f, 336.0f, 256.0f)}) {
        dc->DrawMaterialScaled(r.x, r.y, r.z, r.w, white, PANEL_FACE, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f);
      }
      dc->DrawRect(0.0f, 0.0f, 640.0f, 480.0f, 16.0f, PANEL_FRAME);
      dc->SetColor(kyVec4(1.0f, 1.0f, 1.0f, 1.0f));
      if (crate) dc->DrawMaterial(48.0f, 112.0f, 256.0f, 256.0f, 0.0f, 0.0f, 1.0f, 1.0f, crate, 0.0f);
      if (panelFont >= 0 && panel.text.Length()) {
        dc->SetFont(panelFont);
        dc->SetFontSize(PANEL_TEXT_SIZE);
        const float rect[4] = {320.0f, 112.0f, 608.0f, 368.0f};
        dc->DrawText(panel.text.c_str(), rect, TEXT_CENTRED_LINE);
      }
      dc->End();
    }
    dc->BeginEmitFullScreen();
  }
  // The 640 x 480 panel screen (x right, y down) 0.3 units a point, its centre at the panel's
  // origin, facing along its yaw: its x runs to the right of one looking at it, its y down.
  static void PanelMatrix(const mapPanel_t& panel, float m[16]) {
    const float yaw = panel.yaw * 3.14159265f / 180.0f;
    const kyVec3 normal(std::cos(yaw), std::sin(yaw), 0.0f);
    const kyVec3 right(-normal.y, normal.x, 0.0f);
    const kyVec3 down(0.0f, 0.0f, -1.0f);
    const kyVec3 corner = panel.origin - right * (320.0f * PANEL_SCALE) - down * (240.0f * PANEL_SCALE);
    const kyVec3 rows[4] = {right * PANEL_SCALE, down * PANEL_SCALE, normal, corner};
    for (int r = 0; r < 4; r++) {
      for (int c = 0; c < 3; c++) m[r * 4 + c] = rows[r][c];
      m[r * 4 + 3] = r == 3 ? 1.0f : 0.0f;
    }
  }
  static constexpr float PANEL_SCALE = 0.3f;
  static constexpr int PANEL_TEXT_SIZE = 96;
  // The device context's text flags: one line, centred both ways.
  static constexpr int TEXT_CENTRED_LINE = 0x2 | 0x10 | 0x80;
  static const kyVec4 PANEL_FACE;
  static const kyVec4 PANEL_FRAME;

  struct queuedEffect_t {
    int declIndex;
    kyVec3 color;
    kyVec3 origin;
    kyMat3 axis;
  };
  // A trace hits nothing without the map's collision model or off the threads registered with
  // the collision manager.
  void Trace(trace_t& result, const kyVec3& start, const kyVec3& end, const kyTraceModel* model, int contentMask) {
    result.fraction = 1.0f;
    result.endpos = end;
    kyCollisionModelManager* cm = gameImport.collisionModelManager;
    if (!worldModel || !cm || cm->GetThreadIndex() == 0) return;
    static const kyMat3 identity(1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f);
    cm->Translation(&result, start, end, model, identity, contentMask, worldModel, kyVec3(0.0f, 0.0f, 0.0f), identity);
  }
  // The effects asked for since the last tic join the map's render world.
  void PlaceQueuedEffects() {
    std::vector<queuedEffect_t> effects;
    {
      std::lock_guard<std::mutex> lock(effectsMutex);
      effects.swap(queuedEffects);
    }
    kyDeclManager* decls = gameImport.declManager;
    for (const queuedEffect_t& e : effects) {
      kyDecl* decl = decls && renderWorld ? decls->DeclByIndex(decls->GetDeclTypeHandles().effect, e.declIndex, true) : nullptr;
      if (decl && AddEffect(decl, e.origin, e.axis, e.color) >= 0) effectsPlaced++;
    }
  }
  // An effect definition of decl in the map's world: white, full brightness, linked into the areas
  // its bounds reach. Returns its handle, or -1.
  int AddEffect(kyDecl* decl, const kyVec3& origin, const kyMat3& axis, const kyVec3& materialColor) {
    if (!renderWorld || !decl) return -1;
    renderEffectParms_t parms = {};
    // An effect declaration is a declaration and nothing before it.
    parms.effect = reinterpret_cast<const woDeclEffect*>(decl);
    for (int i = 0; i < 3; i++) {
      parms.origin[i] = origin[i];
      for (int j = 0; j < 3; j++) parms.axis[i][j] = axis[i][j];
      parms.values[REFV_MATERIAL_COLOR + i] = materialColor[i];
    }
    parms.values[REFV_ATTENUATION_SCALE] = 1.0f;
    parms.options[3] = true;
    // Placed effects run until they are stopped, as a map's effect entity plays its effect.
    parms.options[REFO_LOOP] = true;
    for (int i = 0; i < 4; i++) parms.shaderParms[REF_COLOR_PARM + i] = 1.0f;
    parms.shaderParms[REF_BRIGHTNESS_PARM] = 1.0f;
    const int handle = renderWorld->AddEffectDef(&parms, static_cast<int>(totalMsec));
    if (handle >= 0) runningEffects.push_back(runningEffect_t{handle, parms});
    return handle;
  }
  // An effect moves on only when its definition is updated: each tic gives every running one the
  // game time; one the world says has finished (a stopped one whose particles are gone) is freed.
  void AdvanceEffects() {
    if (!renderWorld) return;
    size_t kept = 0;
    for (const runningEffect_t& e : runningEffects) {
      if (renderWorld->UpdateEffectDef(e.handle, &e.parms, static_cast<int>(totalMsec)) == 0) {
        runningEffects[kept++] = e;
      } else {
        renderWorld->FreeEffectDef(e.handle);
      }
    }
    runningEffects.resize(kept);
  }
  // The named effect at origin, said as "samplegame: playing effect ...".
  int PlaceEffect(const char* name, const kyVec3& origin, const kyMat3& axis) {
    kyDeclManager* decls = gameImport.declManager;
    kyDecl* decl = decls ? decls->FindType(decls->GetDeclTypeHandles().effect, name, false) : nullptr;
    if (!decl) {
      gameImport.common->Printf("samplegame: no effect %s\n", name);
      return -1;
    }
    const int handle = AddEffect(decl, origin, axis, kyVec3(1.0f, 1.0f, 1.0f));
    if (handle >= 0) {
      commandEffects.push_back(handle);
      gameImport.common->Printf("samplegame: playing effect %s at (%g %g %g)\n", name, origin.x, origin.y, origin.z);
    }
    return handle;
  }
  static void PlayEffect_f(const kyCmdArgs&);
  static void StopEffect_f(const kyCmdArgs&);

  int frames = 0;
  int tics = 0;
  int serverFrames = 0;
  int lastMsec = 0;
  long long totalMsec = 0;
  bool menuActive = false;
  kyRenderWorld* renderWorld = nullptr;  // the loaded map's, until it ends
  kySoundWorld* soundWorld = nullptr;    // likewise
  std::vector<kySoundEmitter*> speakers;
  kyVec3 cameraOrigin = kyVec3(0.0f, 0.0f, 0.0f);
  float cameraYaw = 0.0f;
  float cameraPitch = 0.0f;
  flight_t flight;
  player_t players[MAX_PLAYERS] = {};
  int streamOut = 0;
  int snapshotsApplied = 0;
  stream_t streamIn[MAX_PLAYERS] = {};
  int localClient = MAX_PLAYERS;
  kyCollisionModel* worldModel = nullptr;
  std::mutex effectsMutex;  // the servicing thread queues and counts, the game thread places
  std::vector<queuedEffect_t> queuedEffects;
  int viewEffects[2] = {};
  int effectsPlaced = 0;
  int debrisSpawned = 0;
  std::vector<int> commandEffects;  // handles of the effects the map and the command placed
  struct runningEffect_t {
    int handle;
    renderEffectParms_t parms;
  };
  std::vector<runningEffect_t> runningEffects;  // every effect placed, until it finishes
  std::vector<mapPanel_t> panels;                // the loaded map's, until it ends
  // Their font and materials, asked for at the first draw of a map.
  int panelFont = -1;
  const kyMaterial* panelWhite = nullptr;
  const kyMaterial* panelCrate = nullptr;
  bool panelAssetsAsked = false;
};

const kyVec4 kySampleGame::PANEL_FACE(0.1f, 0.25f, 0.75f, 1.0f);
const kyVec4 kySampleGame::PANEL_FRAME(0.85f, 0.85f, 0.7f, 1.0f);

kySampleGame sampleGame;
gameExport_s gameExport;

void kySampleGame::Stats_f(const kyCmdArgs&) {
  gameImport.common->Printf("samplegame: %d tics, %d msec in the last, %lld msec in all\n", sampleGame.tics,
                            sampleGame.lastMsec, sampleGame.totalMsec);
  {
    std::lock_guard<std::mutex> lock(sampleGame.effectsMutex);
    gameImport.common->Printf("samplegame: effects: %d shakes, %d tunnels, %d placed, %d debris\n",
                              sampleGame.viewEffects[0], sampleGame.viewEffects[1], sampleGame.effectsPlaced,
                              sampleGame.debrisSpawned);
  }
  kyNetworkSystem* net = gameImport.networkSystem;
  if (sampleGame.serverFrames > 0) {
    gameImport.common->Printf("samplegame: %d server frames\n", sampleGame.serverFrames);
  }
  if (net && net->IsClient()) {
    gameImport.common->Printf("samplegame: incoming packet loss %.1f%%\n", net->ClientGetIncomingPacketLoss());
    gameImport.common->Printf("samplegame: %d snapshots applied, incoming rate %d\n", sampleGame.snapshotsApplied,
                              net->ClientGetIncomingRate());
  }
  for (int i = 0; net && i < MAX_PLAYERS; i++) {
    const int heard = net->GetClientLastVoiceTime(i);
    if (heard >= 0) gameImport.common->Printf("samplegame: voice of client %d at %d\n", i, heard);
  }
  for (int i = 0; i < MAX_PLAYERS; i++) {
    const stream_t& s = sampleGame.streamIn[i];
    if (s.received > 0) {
      gameImport.common->Printf("samplegame: stream %d: %d received, %d out of order\n", i, s.received, s.outOfOrder);
    }
  }
}

void kySampleGame::PlayEffect_f(const kyCmdArgs& args) {
  if (args.Argc() != 5) {
    gameImport.common->Printf("usage: sampleGamePlayEffect <name> <x> <y> <z>\n");
    return;
  }
  const kyVec3 origin(static_cast<float>(std::atof(args.Argv(2))), static_cast<float>(std::atof(args.Argv(3))),
                      static_cast<float>(std::atof(args.Argv(4))));
  sampleGame.PlaceEffect(args.Argv(1), origin, kyMat3(1, 0, 0, 0, 1, 0, 0, 0, 1));
}

void kySampleGame::StopEffect_f(const kyCmdArgs&) {
  if (!sampleGame.renderWorld) return;
  for (int handle : sampleGame.commandEffects) sampleGame.renderWorld->StopEffectDef(handle);
  gameImport.common->Printf("samplegame: stopped %d effects\n", static_cast<int>(sampleGame.commandEffects.size()));
  sampleGame.commandEffects.clear();
}

void kySampleGame::Fly_f(const kyCmdArgs& args) {
  if (args.Argc() != 5 || std::atoi(args.Argv(4)) <= 0) {
    gameImport.common->Printf("usage: sampleGameFly <x> <y> <z> <msec>\n");
    return;
  }
  flight_t& flight = sampleGame.flight;
  flight.from = sampleGame.cameraOrigin;
  flight.to = kyVec3(static_cast<float>(std::atof(args.Argv(1))), static_cast<float>(std::atof(args.Argv(2))),
                     static_cast<float>(std::atof(args.Argv(3))));
  flight.duration = std::atoi(args.Argv(4));
  flight.elapsed = 0;
}

// On a server its own players; on a client the players of the last applied snapshot.
void kySampleGame::Players_f(const kyCmdArgs&) {
  for (int i = 0; i < MAX_PLAYERS; i++) {
    if (!sampleGame.players[i].present) continue;
    gameImport.common->Printf("samplegame: player %d at %d%s\n", i, sampleGame.players[i].position,
                              i == sampleGame.localClient ? " (local)" : "");
  }
}

void kySampleGame::Demo_f(const kyCmdArgs& args) {
  kyNetworkSystem* net = gameImport.networkSystem;
  if (!net) return;
  int demoTime = 0, position = 0, length = 0, start = 0, fifth = 0, cutStart = 0, cutEnd = 0;
  const int state = net->GetDemoState(&demoTime, &position, &length, &start, &fifth, &cutStart, &cutEnd);
  gameImport.common->Printf(
      "samplegame: demo state %d msec %d name '%s' position %d length %d start %d cut %d %d prediction %d muted %d\n",
      state, net->GetFrameMsec(), net->GetDemoName(), position, length, start, cutStart, cutEnd,
      net->ClientGetPrediction(), gameImport.soundSystem && gameImport.soundSystem->IsMuted() ? 1 : 0);
  if (args.Argc() > 1) {
    gameImport.common->Printf("samplegame: demo %s valid %d\n", args.Argv(1), net->IsValidDemo(args.Argv(1)) ? 1 : 0);
  }
}

void kySampleGame::Voice_f(const kyCmdArgs& args) {
  kyNetworkSystem* net = gameImport.networkSystem;
  const char* what = args.Argc() == 2 ? args.Argv(1) : "";
  const bool stop = strcmp(what, "stop") == 0;
  const bool channel = what[0] >= '0' && what[0] <= '3' && !what[1];
  if (!net || (!stop && !channel)) {
    gameImport.common->Printf("usage: sampleGameVoice <0..3>|stop\n");
    return;
  }
  if (stop) {
    net->StopVoiceTransmit();
    gameImport.common->Printf("samplegame: voice stopped\n");
  } else {
    net->StartVoiceTransmit(what[0] - '0');
    gameImport.common->Printf("samplegame: voice on channel %d\n", what[0] - '0');
  }
}

// A player's box moved by translations that slide along each plane it meets, as a walk would.
void kySampleGame::Slide_f(const kyCmdArgs& args) {
  if (args.Argc() != 7) {
    gameImport.common->Printf("usage: sampleGameSlide <x y z> <dx dy dz>\n");
    return;
  }
  float v[6];
  for (int i = 0; i < 6; i++) v[i] = static_cast<float>(std::atof(args.Argv(i + 1)));
  const kyTraceModel box(kyBounds(kyVec3(-16.0f, -16.0f, 0.0f), kyVec3(16.0f, 16.0f, 72.0f)));
  kyVec3 position(v[0], v[1], v[2]);
  kyVec3 move(v[3], v[4], v[5]);
  constexpr int MAX_BUMPS = 4;
  kyVec3 planes[MAX_BUMPS];
  int bumps = 0;
  while (bumps < MAX_BUMPS && move.LengthSqr() > 1e-6f) {
    trace_t trace;
    const kyVec3 end = position + move;
    sampleGame.Trace(trace, position, end, &box, 1);
    position = trace.endpos;
    if (trace.fraction >= 1.0f) break;
    planes[bumps++] = trace.c.normal;
    // What is left of the move, less its part into every plane met so far.
    move = end - position;
    for (int pass = 0; pass < 2; pass++) {
      for (int i = 0; i < bumps; i++) {
        const float into = move * planes[i];
        if (into < 0.0f) move -= planes[i] * into;
      }
    }
  }
  gameImport.common->Printf("slide: end %.2f %.2f %.2f bumps %d\n", position.x, position.y, position.z, bumps);
}

void kySampleGame::AddBot_f(const kyCmdArgs&) {
  kyNetworkSystem* net = gameImport.networkSystem;
  const int slot = net ? net->ServerAllocateBotSlot(MAX_PLAYERS_WITH_BOTS) : -1;
  gameImport.common->Printf("samplegame: bot slot %d\n", slot);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) gameExport_s* GetGameAPI(gameImport_s* import) {
  gameImport = *import;
  // Strings and dictionaries made on either side of the module boundary share the engine's
  // allocators and interning pools.
  kyLib::sys = import->sys;
  kyLib::common = import->common;
  kyLib::cvarSystem = import->cvarSystem;
  kyLib::fileSystem = import->fileSystem;
  if (import->strAllocator) {
    kyStr::SetStringAllocator(import->strAllocator);
  }
  if (import->wstrAllocator) {
    kyWStr::SetStringAllocator(import->wstrAllocator);
  }
  if (import->dictKeyPool && import->dictValuePool) {
    kyDict::SetStringPools(import->dictKeyPool, import->dictValuePool);
  }
  gameExport.version = SAMPLEGAME_VERSION;
#ifdef SAMPLEGAME_NULL_GAME
  gameExport.game = nullptr;
#else
  gameExport.game = &sampleGame;
#endif
  gameExport.entityInfo = nullptr;
  return &gameExport;
}
