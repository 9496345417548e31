// The dedicated server's own half: its 33 client records with what the game module hears of
// them, the dispatch of datagrams, spawning the server and changing maps, and what the network
// system interface reads of the records.
#include "network/server/AsyncServer.h"

#include <algorithm>
#include <cstring>

#include "corelib/data/BitMsg.h"
#include "corelib/host/CVarSystem.h"
#include "corelib/host/Common.h"
#include "corelib/host/FileSystem.h"
#include "corelib/host/Sys.h"
#include "corelib/math/Math.h"
#include "corelib/parse/CmdArgs.h"
#include "framework/commands/CmdSystem.h"
#include "framework/common/CommonAccess.h"
#include "framework/decls/DeclManager.h"
#include "framework/game/Game.h"
#include "framework/session/Session.h"
#include "network/NetworkSystem.h"
#include "network/front/NetCVars.h"
#include "network/voice/VoIPManager.h"

// Keeps a fixed array of client slots and takes the server from spawning through each map change.
// Spawn opens the port, empties the slots and asks the game to resolve the map; ChangeMap and
// queued map commands join it in ExecuteMapChange, which re-initialises the connected clients,
// loads the map and then starts the local client and the bots. A slot's state governs how it is
// treated: the statistics readers regard anything below SCS_CONNECTED as absent. The hooks towards
// the game module do without it when Com_Game returns null.
kyCVar bot_fakePing("bot_fakePing", "0", CVF_SYSTEM | CVF_INTEGER | CVF_STATIC | CVF_NOCHEAT,
                    "Have the bots display fake pings in the scoreboard");
kyCVar net_checkSync("net_checkSync", "1", CVF_SYSTEM | CVF_BOOL | CVF_NOCHEAT | CVF_STATIC,
                     "enable data synchronization");
kyCVar net_allowTalkBack("net_allowTalkBack", "0", CVF_SYSTEM | CVF_BOOL | CVF_NOCHEAT | CVF_STATIC, "");

namespace {

// Milliseconds, compared with serverTime in GetNumIdleClients.
constexpr int IDLE_CLIENT_MSEC = 30000;

const char* AddressText(const netadr_t& a) { return sys->NetAdrToString(a); }

// Returned by reference when there is no session or no dictionary, which spares callers a null
// test.
const kyDict emptyDict;
// The writable counterpart, needed because GetUserInfo hands out a non-const reference.
kyDict noUserInfo;

}  // namespace

// ---------------------------------------------------------------------------------------------
// Client records

void kyServerClientBase::Clear() {
  gameChannelId = voiceChannelId = 0;
  state = SCS_FREE;
  prediction = timeDelta = requestedRate = ping = 0;
  gameInitSequence = 0;
  lastCmdFrame = lastCmdTime = 0;
  connectTime = lastEmptyTime = lastPingTime = 0;
  lastSnapshotFrame = nextSnapshotFrame = lastPacketTime = lastInputTime = 0;
  // Starts one above the acknowledged sequence, so the first snapshot never looks already
  // acknowledged.
  snapshotSequence = 1;
  acknowledgeSnapshotSequence = 0;
  numDuplicatedUsercmds = 0;
  isBot = false;
}

// Turns a slot into a connected client, both for a new connection and, from InitClientsForNewMap,
// for one that stays across a map change. It overwrites guid and userName, so the texts passed in
// must not point into the same record.
void kyServerClientBase::Init(int gameId, const char* guidText, int voiceId, const char* name, uint64_t userId,
                              int rate, int time, int frame, bool repeater) {
  gameChannelId = gameId;
  kyStr::Copynz(guid, guidText, sizeof(guid));
  voiceChannelId = voiceId;
  userName = name;
  onlineUserId = userId;
  requestedRate = rate;
  state = SCS_CONNECTED;
  prediction = timeDelta = 0;
  lastCmdFrame = lastCmdTime = 0;
  imageChecksum = 0;
  ping = 0;
  gameInitSequence = -1;
  gameChannel.ClearRateCounters();
  const int cap = repeater ? net_serverMaxRepeaterRate.GetInteger() : net_serverMaxClientRate.GetInteger();
  // The lower of request and cap, where a request of 0 means no preference. With a cap of 16000,
  // 8000 stays 8000, while 0 and 20000 both become 16000.
  gameChannel.SetMaxOutgoingRate(rate != 0 && rate < cap ? rate : cap);
  // All clocks start at the caller's time. Left at 0, a client joining when serverTime is 50000
  // would at once seem to have been idle for 50 seconds.
  connectTime = lastEmptyTime = lastPingTime = lastPacketTime = lastInputTime = time;
  snapshotSequence = 1;
  acknowledgeSnapshotSequence = nextSnapshotFrame = numDuplicatedUsercmds = 0;
  lastSnapshotFrame = frame;
  isBot = false;
  // Runs last, when the base fields are already filled, so the derived record can reset its own
  // part.
  OnInit();
}

void kyServerClient::Clear() {
  kyServerClientBase::Clear();
  inGameList = false;
  std::memset(usercmds, 0, sizeof(usercmds));
  ClearVoice();
}

void kyServerClient::ClearVoice() {
  voice.Clear();
  voiceTarget = 0;
  voiceAllowance = 0.0f;
}

// Goes further than Clear: the game and the session must also forget the slot's previous occupant,
// or a new client would inherit the old user info.
void kyServerClient::OnInit() {
  inGameList = false;
  std::memset(usercmds, 0, sizeof(usercmds));
  ClearVoice();
  if (kyGame* game = Com_Game()) {
    game->ClientSlotReset(clientNum);
  }
  if (kyDict* info = gameSession ? gameSession->UserInfoDict(clientNum) : nullptr) {
    info->Clear();
  }
}

// ---------------------------------------------------------------------------------------------
// The server

kyAsyncServer::kyAsyncServer() {
  // The bound is inclusive because there is one record more than MAX_ASYNC_CLIENTS. The number is
  // set only here; Clear and Init leave it alone, so it always equals the array index.
  for (int i = 0; i <= MAX_ASYNC_CLIENTS; i++) {
    clients[i].clientNum = i;
  }
}

const kyServerClient& kyAsyncServer::GetClient(int clientNum) const {
  // MAX_ASYNC_CLIENTS itself is valid: it is the extra slot a dedicated server uses as its local
  // client number.
  if (clientNum < 0 || clientNum > MAX_ASYNC_CLIENTS) {
    common->Error("kyAsyncServer::GetClient Invalid Client Number");
  }
  return clients[clientNum];
}

kyServerClient& kyAsyncServer::GetClient(int clientNum) {
  // Goes through the const overload so the range check exists once. Casting const away is legal
  // because this object is not const here.
  return const_cast<kyServerClient&>(static_cast<const kyAsyncServer*>(this)->GetClient(clientNum));
}

// Leaves the decision to the game, giving it the current number of humans and bots. With no game
// loaded there is nobody to ask and the client is admitted.
bool kyAsyncServer::AllowClientConnect(const netadr_t& from, uint64_t userId, const char* guid, const char* password,
                                       bool repeater) {
  (void)repeater;
  kyGame* game = Com_Game();
  if (!game) {
    return true;
  }
  int humans = 0;
  int bots = 0;
  for (int i = 0; i < MAX_ASYNC_CLIENTS; i++) {
    // Free and zombie slots do not count as players.
    if (clients[i].state > SCS_ZOMBIE) {
      (clients[i].isBot ? bots : humans)++;
    }
  }
  // The address as its four bytes and then the port, little-endian as on the wire.
  char address[7] = {static_cast<char>(from.ip[0]),
                     static_cast<char>(from.ip[1]),
                     static_cast<char>(from.ip[2]),
                     static_cast<char>(from.ip[3]),
                     static_cast<char>(from.port & 0xFF),
                     static_cast<char>(from.port >> 8),
                     0};
  kyStr reasonText;
  const int reason = game->AllowClientConnect(humans, bots, address, userId, guid, password, reasonText);
  // 0 admits the client; any other number is sent back to it as the reason for the refusal.
  if (reason == 0) {
    return true;
  }
  common->DPrintf("game denied connection for %s (guid: %s)\n", AddressText(from), guid);
  SendConnectFailed(from, reason);
  return false;
}

int kyAsyncServer::GetSnapshotDelay() const { return net_serverSnapshotDelay.GetInteger(); }

const kyDict& kyAsyncServer::GetServerInfo() const {
  const kyDict* info = gameSession ? gameSession->ServerInfoDict() : nullptr;
  return info ? *info : emptyDict;
}

kyDict& kyAsyncServer::GetUserInfo(int clientNum) {
  kyDict* info = gameSession ? gameSession->UserInfoDict(clientNum) : nullptr;
  return info ? *info : noUserInfo;
}

const kyDict& kyAsyncServer::GetSyncedCVars() const {
  const kyDict* cvars = gameSession ? gameSession->SyncedCVarsDict() : nullptr;
  return cvars ? *cvars : emptyDict;
}

// A server info without si_pure reads as "0" and so as not pure.
bool kyAsyncServer::IsPure() const {
  int pure = 0;
  GetServerInfo().GetInt("si_pure", "0", pure);
  return pure != 0;
}

// The game hears of the shutdown before its session is stopped.
void kyAsyncServer::ShutdownGameSide() {
  fileSystem->ClearPureChecksums();
  if (kyGame* game = Com_Game()) {
    game->ServerShutdown();
  }
  gameSession->Stop();
}

// With a reason, the departure is logged, announced in chat and the user info wiped. Without one,
// the game is told and nothing is shown.
void kyAsyncServer::OnClientDisconnect(int clientNum, const wchar_t* reason) {
  // Done ahead of the test for a game, so the flag drops even when none is loaded.
  clients[clientNum].inGameList = false;
  if (reason) {
    common->Printf("client %d %ls\n", clientNum, reason);
  }
  kyGame* game = Com_Game();
  if (!game) {
    return;
  }
  if (reason) {
    kyWStr line;
    // Must be built before the user info is cleared two lines down, or the player's name would be
    // missing. %hs takes the narrow name inside the wide format.
    line.Format(L"%hs^0 %ls", GetUserInfo(clientNum).GetString("ui_realname", ""), reason);
    game->ChatLine(line.c_str());
    GetUserInfo(clientNum).Clear();
    UpdateUserInfo(clientNum, emptyDict, false, false);
  }
  game->ClientGone(clientNum, reason);
}

void kyAsyncServer::OnClientFreed(int clientNum) {
  if (kyGame* game = Com_Game()) {
    game->ClientGone(clientNum, nullptr);
  }
}

void kyAsyncServer::OnClientEnterGame(int clientNum) { clients[clientNum].inGameList = true; }

void kyAsyncServer::OnClientBegin(int clientNum) {
  if (kyGame* game = Com_Game()) {
    // The false marks a human; ExecuteMapChange passes true for bots. The game begins the client
    // before it spawns it.
    game->ClientBegin(clientNum, false);
    game->ClientSpawn(clientNum);
  }
}

bool kyAsyncServer::OnSnapshotAcknowledged(int clientNum, int sequence) {
  kyGame* game = Com_Game();
  return game ? game->SnapshotAcknowledged(clientNum, sequence) : false;
}

void kyAsyncServer::ProcessGameReliableMessage(int clientNum, const kyBitMsg& msg) {
  if (kyGame* game = Com_Game()) {
    game->ServerGameMessage(clientNum, msg);
  }
}

void kyAsyncServer::AddInterestedAddress(const netadr_t& address) { interested.Touch(address, Sys_Milliseconds()); }

void kyAsyncServer::WriteSnapshot(int clientNum, int sequence, kyBitMsg& entityMsg, kyBitMsg& cmdMsg) {
  relayCoder.Clear();
  if (kyGame* game = Com_Game()) {
    game->WriteSnapshot(clientNum, sequence, entityMsg, cmdMsg);
  }
}

// ---------------------------------------------------------------------------------------------
// Maps

void kyAsyncServer::Spawn(const char* name) {
  if (active || !InitPort()) {
    return;
  }
  gameSession->Stop();
  if (!net_allowCheats.GetBool()) {
    cvarSystem->ResetFlaggedVariables(CVF_CHEAT);
  }
  for (int i = 0; i < MAX_ASYNC_CLIENTS; i++) {
    clients[i].Clear();
  }
  DrainPort();
  ClearChallenges();

  kyGame* game = Com_Game();
  if (!game) {
    common->Printf("Spawn: no game module to start '%s'\n", name);
    return;
  }
  kyStr reason;
  kyStr mapName;
  // Keeps the name as given, not the resolved one: after an engine reload it goes back through the
  // spawnServer command and is resolved again.
  mapArgument = name;
  const int start = game->ResolveMapStart(name, reason, mapName);
  // 0 is a refusal and 2 means there is nothing further to start here; other results continue with
  // the resolved map name.
  if (start == 0) {
    common->Error("User Map Start Denied '%s'", reason.c_str());
  }
  if (start == 2) {
    return;
  }
  dataChecksum = declManager ? declManager->GetChecksum() : 0;

  // The clock seeds a 16-bit generator. The mask gives 0 to 32767 and the remainder folds 32767
  // onto 0, so an id lies in 0 to 32766. The unsigned arithmetic wraps without undefined
  // behaviour.
  uint16_t s = static_cast<uint16_t>(static_cast<uint32_t>(Sys_Milliseconds()) * 69069u + 1u);
  gameChannelId = (s & 0x7FFF) % 32767;
  // The two channels need different ids. The loop is sure to end: with this multiplier and an odd
  // increment the generator visits all 65536 values before repeating.
  do {
    s = static_cast<uint16_t>(s * 69069u + 1u);
    voiceChannelId = (s & 0x7FFF) % 32767;
  } while (voiceChannelId == gameChannelId);

  // Must precede ExecuteMapChange, which returns at once while the server is inactive.
  active = true;
  common->Printf("Server spawned on port %i.\n", portNumber);
  ExecuteMapChange(mapName.c_str(), true);
}

void kyAsyncServer::ChangeMap(const char* name) {
  // Bots leave before the game is asked, so they are gone even if it then refuses the map.
  for (int i = 0; i < MAX_ASYNC_CLIENTS; i++) {
    if (clients[i].isBot) {
      DropClient(clients[i], "", false);
    }
  }
  kyGame* game = Com_Game();
  if (!game) {
    return;
  }
  kyStr reason;
  kyStr mapName;
  mapArgument = name;
  const int start = game->ResolveMapStart(name, reason, mapName);
  // A refusal is only printed, where Spawn raises an error: a running server simply stays on its
  // current map.
  if (start == 0) {
    common->Printf("User Map Changed Denied '%s'\n", reason.c_str());
  } else if (start != 2) {
    ExecuteMapChange(mapName.c_str(), true);
  }
}

// Uses the name as given, without asking the game to resolve it. Commands other than these two are
// ignored.
void kyAsyncServer::ProcessQueuedMapCommand(const kyCmdArgs& args) {
  const char* map = args.Argc() > 1 ? args.Argv(1) : "";
  if (kyStr::CompareNoCase(args.Argv(0), "usermap") == 0) {
    ExecuteMapChange(map, false);
  } else if (kyStr::CompareNoCase(args.Argv(0), "map") == 0) {
    ExecuteMapChange(map, true);
  }
}

void kyAsyncServer::InitClientsForNewMap() {
  for (int i = 0; i < MAX_ASYNC_CLIENTS; i++) {
    kyServerClient& cl = clients[i];
    if (i == localClientNum || cl.isBot || cl.state <= SCS_ZOMBIE) {
      continue;
    }
    // The same client starts the map afresh: a new game init, the frames counted from 0.
    const kyStr name = cl.userName;
    // Copied because Init writes these very fields; passing them directly would make source and
    // target the same buffer.
    const kyStr guid = cl.guid;
    // Both channel ids are carried over, so the client keeps its connection through the map
    // change.
    cl.Init(cl.gameChannelId, guid.c_str(), cl.voiceChannelId, name.c_str(), cl.onlineUserId, cl.requestedRate,
            serverTime, gameFrame, false);
    SendGameInitToClient(cl);
    if (IsPure()) {
      // Overrides the SCS_CONNECTED that Init has just set, so it has to come after it.
      cl.state = SCS_PUREWAIT;
    }
  }
}

namespace {

// "spawnServer" on the map argument; a name that would end the command or start another is left out.
kyStr SpawnCommand(const kyStr& map) {
  const char* text = map.c_str();
  const bool plain = map.Length() > 0 && std::none_of(text, text + map.Length(), [](char c) {
    // The cast matters where char is signed: byte 0xE9 would read as -23 and be rejected as a
    // control character, though it is an ordinary accented letter.
    return c == '"' || c == ';' || static_cast<unsigned char>(c) < 32;
  });
  return plain ? kyStr("spawnServer \"") + map + "\"\n" : kyStr("spawnServer\n");
}

}  // namespace

// Can take two calls for one map. If an engine reload is wanted, the first call performs it,
// queues a new spawn and returns; the next one finds engineReloadDone set and carries on with the
// map.
void kyAsyncServer::ExecuteMapChange(const char* mapName, bool userMap) {
  if (!active) {
    return;
  }
  voipManager->SetQuality(static_cast<float>(net_serverSpeexQuality.GetInteger()));
  sys->SetServerInfoKey("si_map", mapName);
  fileSystem->ClearPureChecksums();
  if (!engineReloadDone && net_serverReloadEngine.GetInteger() != 0) {
    if (net_verbose.GetInteger() > 0) {
      common->Printf("net_serverReloadEngine enabled - doing a full reload\n");
    }
    for (int i = 0; i < MAX_ASYNC_CLIENTS; i++) {
      kyServerClient& cl = clients[i];
      if (i != localClientNum && !cl.isBot && cl.state > SCS_ZOMBIE) {
        SendReload(cl);
        // Set once the reload message is out, so the slot no longer counts as connected.
        cl.state = SCS_ZOMBIE;
      }
    }
    // Runs immediately, whereas the spawn command after it is appended and waits until this call
    // has returned.
    cmdSystem->BufferCommandText(CMD_EXEC_NOW, "reloadEngine");
    engineReloadDone = true;
    // The spawn names the map again ("spawnServer" alone only warns).
    cmdSystem->BufferCommandText(CMD_EXEC_APPEND, SpawnCommand(mapArgument).c_str());
    return;
  }
  // Cleared so that a later map change can reload again.
  engineReloadDone = false;
  lastImagePureCheck = 0;
  NewGameInit();
  const bool dedicated = networkSystem->IsDedicated();
  // Must be set before InitClientsForNewMap, which uses it to skip the local client. The dedicated
  // value lies beyond the ordinary slots, so loops over those never skip a remote client.
  localClientNum = dedicated ? MAX_ASYNC_CLIENTS : 0;
  if (!dedicated) {
    InitLocalClient(0, "Player", false);
  }
  kyGame* game = Com_Game();
  if (game) {
    game->ResetClientState(localClientNum, true);
  }
  InitClientsForNewMap();
  if (game) {
    for (int i = 0; i < MAX_ASYNC_CLIENTS; i++) {
      game->UserInfoChanged(i);
    }
  }
  // The checksums are refreshed only on a pure server. If that fails, the map is not loaded: the
  // user sees a message and a disconnect is queued.
  if (IsPure() && !fileSystem->UpdateGamePakChecksums()) {
    const kyWStr text = common->LocalizeText("game/errors/nopurecfg", kyList<kyWStr>());
    gameSession->ShowLocalizedMessage(0, text.c_str(), "game/errors/cantstartpure");
    cmdSystem->BufferCommandText(CMD_EXEC_APPEND, "disconnect\n");
    return;
  }
  gameSession->ExecuteMapChange(mapName, 0, dedicated, dedicated, userMap);
  if (!dedicated) {
    BeginLocalClient();
  }
  // Bots were passed over by InitClientsForNewMap and are begun here, once the map is loaded.
  for (int i = 0; i < MAX_ASYNC_CLIENTS; i++) {
    if (clients[i].isBot && clients[i].state > SCS_ZOMBIE) {
      if (game) {
        game->ClientBegin(i, true);
      }
      // A copy, because GetUserInfo returns a reference to the session's own dictionary, which the
      // update may write to.
      const kyDict info = GetUserInfo(i);
      UpdateUserInfo(i, info, true, true);
    }
  }
  if (IsPure()) {
    fileSystem->UpdatePureServerChecksums();
    SendReliablePureToAll();
  }
  if (cvarSystem->GetCVarInteger("com_timeServer") != 0) {
    timingStart = Sys_Milliseconds();
  }
}

void kyAsyncServer::ApplyMaxRate(bool repeater, int rate) {
  if (repeater) {
    return;  // no repeater is ever admitted
  }
  for (int i = 0; i <= MAX_ASYNC_CLIENTS; i++) {
    kyServerClient& cl = clients[i];
    // The same rule as in Init, applied to live channels. It starts again from the requested rate,
    // so raising the cap also gives back speed that an earlier lower cap took away.
    cl.gameChannel.SetMaxOutgoingRate(cl.requestedRate != 0 && cl.requestedRate <= rate ? cl.requestedRate : rate);
  }
}

void kyAsyncServer::PrintServerInfo() {
  const kyDict* infoDict = gameSession ? gameSession->ServerInfoDict() : nullptr;
  const kyDict& info = infoDict ? *infoDict : emptyDict;
  common->Printf("%s server '%s' IP = %s\nprotocol %d.%d OS mask 0x%x\n", "unranked", info.GetString("si_name", ""),
                 AddressText(ownPort.GetAdr()), 12, 19, fileSystem->GetOSMask());
  info.Print();
  for (int i = 0; i < MAX_ASYNC_CLIENTS; i++) {
    const kyServerClient& cl = clients[i];
    if (cl.state < SCS_CONNECTED) {
      continue;
    }
    const kyDict* user = gameSession->UserInfoDict(i);
    common->Printf("client %2d: %s, ping = %d, rate = %d\n", i, user ? user->GetString("ui_realname", "Player") : "Player",
                   cl.ping, cl.gameChannel.GetMaxOutgoingRate());
  }
}

// ---------------------------------------------------------------------------------------------
// What the network system interface reads

bool kyAsyncServer::IsClientInGame(int clientNum) const { return GetClient(clientNum).state == SCS_INGAME; }

// 99999 marks a slot without a connected client. Bots have no real ping and show 0 unless
// bot_fakePing is positive.
int kyAsyncServer::GetClientPing(int clientNum) {
  const kyServerClient& cl = GetClient(clientNum);
  if (!cl.isBot) {
    return cl.state < SCS_CONNECTED ? 99999 : cl.ping;
  }
  const int fake = bot_fakePing.GetInteger();
  if (fake <= 0) {
    return 0;
  }
  // The value jitters by up to 6, and now and then, above 30, by up to 15 more. A setting of 3
  // with a draw of -5 gives -2, which is raised to 1, so a faked ping never shows as 0.
  int ping = fake + kyMath::RandomInt(-6, 6);
  if (ping > 30 && kyMath::RandomInt(0, 100) > 90) {
    ping += kyMath::RandomInt(-15, 15);
  }
  return ping <= 0 ? 1 : ping;
}

int kyAsyncServer::GetClientPrediction(int clientNum) const {
  const kyServerClient& cl = GetClient(clientNum);
  return cl.isBot ? 0 : (cl.state < SCS_CONNECTED ? 99999 : cl.prediction);
}

int kyAsyncServer::GetClientTimeSinceLastPacket(int clientNum) const {
  const kyServerClient& cl = GetClient(clientNum);
  return cl.isBot ? 0 : (cl.state < SCS_CONNECTED ? 99999 : serverTime - cl.lastPacketTime);
}

int kyAsyncServer::GetClientTimeSinceLastInput(int clientNum) const {
  const kyServerClient& cl = GetClient(clientNum);
  return cl.isBot ? 0 : (cl.state < SCS_CONNECTED ? 99999 : serverTime - cl.lastInputTime);
}

int kyAsyncServer::GetClientOutgoingRate(int clientNum) const {
  const kyServerClient& cl = GetClient(clientNum);
  // Here an absent client is -1, since 0 is a genuine rate for a silent connection.
  return cl.isBot ? 0 : (cl.state < SCS_CONNECTED ? -1 : cl.gameChannel.GetOutgoingBytesPerSecond());
}

int kyAsyncServer::GetClientIncomingRate(int clientNum) const {
  const kyServerClient& cl = GetClient(clientNum);
  return cl.isBot ? 0 : (cl.state < SCS_CONNECTED ? -1 : cl.gameChannel.GetIncomingBytesPerSecond());
}

float kyAsyncServer::GetClientOutgoingCompression(int clientNum) const {
  const kyServerClient& cl = GetClient(clientNum);
  return cl.state < SCS_CONNECTED ? 0.0f : cl.gameChannel.GetOutgoingCompression();
}

float kyAsyncServer::GetClientIncomingCompression(int clientNum) const {
  const kyServerClient& cl = GetClient(clientNum);
  return cl.state < SCS_CONNECTED ? 0.0f : cl.gameChannel.GetIncomingCompression();
}

float kyAsyncServer::GetClientIncomingPacketLoss(int clientNum) const {
  const kyServerClient& cl = GetClient(clientNum);
  return cl.isBot || cl.state < SCS_CONNECTED ? 0.0f : cl.gameChannel.GetIncomingLossPercent();
}

// Fills in zeros for a slot that is not connected, so an address left from an earlier client is
// not reported.
void kyAsyncServer::GetClientAddress(int clientNum, uint8_t ip[4], uint16_t& addressPort) const {
  const kyServerClient& cl = GetClient(clientNum);
  const bool known = cl.state >= SCS_CONNECTED;
  const netadr_t& a = cl.gameChannel.GetRemoteAddress();
  for (int i = 0; i < 4; i++) {
    ip[i] = known ? a.ip[i] : 0;
  }
  addressPort = known ? a.port : 0;
}

namespace {

// The sum over the records of connected clients.
template <typename F>
int SumOverConnected(const kyServerClient* clients, F value) {
  // Covers the ordinary slots only, not the extra one at MAX_ASYNC_CLIENTS. The functor may return
  // a bool, which adds 0 or 1 and turns the sum into a count.
  int sum = 0;
  for (int i = 0; i < MAX_ASYNC_CLIENTS; i++) {
    if (clients[i].state >= SCS_CONNECTED) {
      sum += value(clients[i]);
    }
  }
  return sum;
}

}  // namespace

int kyAsyncServer::GetOutgoingRate() const {
  return SumOverConnected(clients, [](const kyServerClient& c) { return c.gameChannel.GetOutgoingBytesPerSecond(); });
}

int kyAsyncServer::GetIncomingRate() const {
  return SumOverConnected(clients, [](const kyServerClient& c) { return c.gameChannel.GetIncomingBytesPerSecond(); });
}

// Voice runs over its own channel, so GetOutgoingRate does not include these bytes.
int kyAsyncServer::GetOutgoingVoiceRate() const {
  return SumOverConnected(clients, [](const kyServerClient& c) { return c.voiceChannel.GetOutgoingBytesPerSecond(); });
}

int kyAsyncServer::GetIncomingVoiceRate() const {
  return SumOverConnected(clients, [](const kyServerClient& c) { return c.voiceChannel.GetIncomingBytesPerSecond(); });
}

int kyAsyncServer::GetNumIdleClients() const {
  const int now = serverTime;
  // Strictly more than the limit: at serverTime 100000, a last input at 70000 is not yet idle, one
  // at 69999 is. Connected bots are counted by the same test.
  return SumOverConnected(clients, [now](const kyServerClient& c) { return now - c.lastInputTime > IDLE_CLIENT_MSEC; });
}
