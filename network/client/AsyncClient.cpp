// The client's connection sequence: the status query, the wait for the online service, the
// challenge and the connect request, each repeated once a second, and the replies that move it on.
#include "network/client/AsyncClient.h"

#include <cstdio>
#include <cstring>

#include "corelib/data/BitMsg.h"
#include "corelib/containers/List.h"
#include "corelib/data/Dict.h"
#include "corelib/host/CVarSystem.h"
#include "corelib/host/Common.h"
#include "corelib/host/FileSystem.h"
#include "corelib/host/Sys.h"
#include "corelib/parse/CmdArgs.h"
#include "corelib/text/WStr.h"
#include "framework/commands/CmdSystem.h"
#include "framework/common/CommonAccess.h"
#include "framework/decls/DeclManager.h"
#include "framework/filesystem/SafePath.h"
#include "framework/game/Game.h"
#include "framework/session/Session.h"
#include "network/AsyncNetwork.h"
#include "network/NetworkSystem.h"
#include "network/front/NetCVars.h"
#include "network/server/AsyncServer.h"
#include "network/update/UpdateCheck.h"
#include "renderer/Image.h"
#include "zunet/NetService.h"

namespace {

// Stands in for a port of 0 in a resolved address, when connecting by name, asking for server info
// or sending a remote console command.
constexpr int DEFAULT_PORT = 27733;
// Measured on clientTime, which UpdateTime advances by at most 100 per call, so a stalled program
// waits longer than a real second between requests.
constexpr int RESEND_MSEC = 1000;

const char* AddressText(const netadr_t& a) { return sys->NetAdrToString(a); }

// Empty, or one folder name that stays inside the base path.
bool IsModFolderName(const char* name) {
  // Both separators are refused on top of the path check, because a relative path may be several
  // folders deep: "mods/abc" is not one folder name. The empty name passes first and means no mod.
  return name[0] == '\0' || (IsSafeRelativePath(name) && !std::strchr(name, '/') && !std::strchr(name, '\\'));
}

// A localized message of the session with one argument put in its place.
void ShowMessage(int kind, const char* key, const char* arg, const char* title) {
  kyList<kyWStr> args;
  if (arg) {
    kyWStr wide;
    for (const char* c = arg; *c; c++) {
      // Going through unsigned char keeps bytes above 127 positive. Where char is signed, byte
      // 0xE9 is -23 and would widen to a huge or negative character instead of 0xE9.
      wide += static_cast<wchar_t>(static_cast<unsigned char>(*c));
    }
    args.Append(wide);
  }
  const kyWStr text = common->LocalizeText(key, args);
  gameSession->ShowLocalizedMessage(kind, text.c_str(), title);
}

}  // namespace

// The fields start idle; Clear itself would ask the common object for the game module, which does
// not exist yet at static initialisation.
kyAsyncClient::kyAsyncClient() { download.completed = true; }

// The loaded terrain textures' checksum, seeded with the game init every client of the map shares,
// so that the server can compare the clients' answers with one another.
uint32_t kyAsyncClient::TerrainTextureChecksum(int seed) {
  // The seed is the starting value that the image manager folds its textures into. With no image
  // manager the result is the bare seed.
  uint32_t value = static_cast<uint32_t>(seed);
  if (imageManager) {
    imageManager->VonoTextureChecksum(value);
  }
  return value;
}

// May be called again at any time: an open port is kept. Senders that can run without a
// connection, such as SendGetStatus and RemoteConsole, call it first.
bool kyAsyncClient::InitPort() {
  if (!IsPortOpen() && !IPSocket(clientPort, -1)) {
    common->Printf("Couldn't open client network port.\n");
    return false;
  }
  return true;
}

void kyAsyncClient::ClosePort() { clientPort.Close(); }

// Puts the connection fields back to idle but leaves serverAddress, rconAddress, idSeed and the
// two channels alone. ConnectToServer relies on this: it stores the address before calling Clear,
// and Reconnect finds it again later.
void kyAsyncClient::Clear() {
  active = false;
  realTime = clientTime = 0;
  gameChannelId = voiceChannelId = 0;
  declChecksum = 0;
  // MAX_ASYNC_CLIENTS is one past the last valid number and marks a client without a slot.
  // ProcessConnectResponse accepts only 0 to MAX_ASYNC_CLIENTS - 1.
  clientNum = MAX_ASYNC_CLIENTS;
  if (kyGame* game = Com_Game()) {
    game->SetupLocalPlayer(MAX_ASYNC_CLIENTS, 0);
  }
  // For lastConnectTime this makes the first request due at once, since 0 - (-9999) is more than
  // RESEND_MSEC. For lastPacketTime a negative value keeps CheckTimeout switched off.
  lastConnectTime = lastEmptyTime = lastPacketTime = -9999;
  snapshotSequence = snapshotGameFrame = snapshotGameTime = 0;
  gameFrame = gameTime = gameTimeResidual = 0;
  gameInitId = 254;
  clientState = CS_DISCONNECTED;
  clientPrediction = clientPredictTime = 0;
  serverGameChannelId = serverVoiceChannelId = serverChallenge = 0;
  lastReceivedSequence = predictedFrames = rconTime = 0;
  std::memset(userCmds, 0, sizeof(userCmds));
  std::memset(frameTimeRing, 0, sizeof(frameTimeRing));
  frameTimeSum = 0;
  serverVersion = "";
}

// Linear congruential steps from a seed taken at the first draw; each identifier is 15 bits.
void kyAsyncClient::DrawChannelIds(bool fresh) {
  auto next = [this]() {
    // Unsigned arithmetic wraps by definition, so the step cannot overflow. From a seed of 1 the
    // state becomes 69070, and its low 15 bits give the identifier 3534.
    idSeed = idSeed * 69069u + 1u;
    return static_cast<int>(idSeed & 0x7FFF);
  };
  // The old pair is kept before it is overwritten. With fresh set, neither new identifier may
  // equal either old one, so a refused pair is not offered again even in part.
  const int oldGame = gameChannelId;
  const int oldVoice = voiceChannelId;
  idSeed = static_cast<uint32_t>(Sys_Milliseconds());
  do {
    gameChannelId = next();
  } while (fresh && (gameChannelId == oldGame || gameChannelId == oldVoice));
  do {
    // The voice identifier must differ from the game identifier in every case, fresh or not. A
    // clash steps the generator on without reseeding it, so the retry gives another number.
    voiceChannelId = next();
  } while (voiceChannelId == gameChannelId || (fresh && (voiceChannelId == oldGame || voiceChannelId == oldVoice)));
}

// A name that does not resolve leaves the running session alone, because only ConnectToServer
// stops it.
void kyAsyncClient::ConnectToServerByName(const char* name) {
  netadr_t address;
  if (!sys->StringToNetAdr(name, &address, true)) {
    ShowMessage(0, "game/errors/couldntresolve", name, "game/errors/connectfailed");
    return;
  }
  if (address.port == 0) {
    address.port = DEFAULT_PORT;
  }
  common->Printf("\"%s\" resolved to %s\n", name, AddressText(address));
  // Done here and not in ConnectToServer, so a Reconnect, which goes straight there, does not pass
  // through this call.
  ClearDownloads();
  ConnectToServer(address);
}

// Starts a connection from nothing: it ends the running session, resets the fields and enters
// CS_QUERYING. No request is sent here; SetupConnection sends the first one when it next runs.
void kyAsyncClient::ConnectToServer(const netadr_t& address) {
  gameSession->Stop();
  if (!InitPort()) {
    return;
  }
  if (networkSystem->IsDedicated()) {
    common->Printf(
        "connect: cannot connect to a server as a dedicated, set net_spawnRepeater to enable repeater mode.\n");
    return;
  }
  static uint8_t buffer[MAX_CONNECTIONLESS_PACKET];
  netadr_t from;
  int size = 0;
  // Packets still queued from an earlier attempt are thrown away, so that an old reply cannot be
  // taken for an answer to the new requests.
  while (clientPort.GetPacket(from, buffer, size, sizeof(buffer))) {
  }
  // When Reconnect calls, the argument refers to serverAddress itself, so code above this line
  // that reset the member would wipe the argument too.
  serverAddress = address;
  // Must come before the lines below: it zeroes the channel identifiers and the checksum, clears
  // active and sets CS_DISCONNECTED, all of which are then filled in for the new attempt.
  Clear();
  DrawChannelIds(false);
  declChecksum = declManager ? declManager->GetChecksum() : 0;
  active = true;
  clientState = CS_QUERYING;
  ShowMessage(5, "game/messages/connectingtoserver", AddressText(serverAddress), "guis/errors/pleasewait");
}

// Does nothing while no server address has been stored.
void kyAsyncClient::Reconnect() {
  if (serverAddress.type != NA_BAD) {
    ConnectToServer(serverAddress);
  }
}

void kyAsyncClient::DisconnectFromServer() {
  // Depends on the order of the state values: only from CS_CONNECTED on has the game channel been
  // set up with an address. A client that is still asking leaves without telling the server.
  if (clientState >= CS_CONNECTED) {
    fileSystem->ClearPureChecksums();
    uint8_t data[32];
    kyBitMsg msg;
    msg.Init(data, sizeof(data));
    msg.WriteByte(3);
    msg.WriteString("disconnect");
    // The leave must reach the server: a full queue gives way to it rather than stopping a game
    // that is being stopped already.
    if (!gameChannel.SendReliableMessage(msg)) {
      gameChannel.ResetReliableQueues();
      gameChannel.SendReliableMessage(msg);
    }
    // The channel is closed right after this, so no later send would repeat the message if a
    // packet were lost. Three packets give it three chances to arrive.
    for (int i = 0; i < 3; i++) {
      SendEmptyToServer(true, false);
    }
  }
  gameChannel.Close();
  voiceChannel.Close();
  clientState = CS_DISCONNECTED;
  if (netService && netService->GetSessionManager()) {
    netService->GetSessionManager()->SetCurrentServerAddress(netadr_t{});
  }
  clientPredictTime = 0;
  // active is cleared before the game is told, so code reached from ClientDisconnected already
  // sees an inactive client. The saved value also keeps a second call from telling the game twice.
  const bool wasActive = active;
  active = false;
  if (kyGame* game = Com_Game(); game && wasActive) {
    game->ClientDisconnected();
  }
}

// Limits each step to 0 to 100: a stall of 350 adds 100 to clientTime, and a clock that went
// backwards adds 0. Timeouts measured on clientTime therefore do not run out through one long
// stall. The first call after Clear, with realTime at 0, is limited in the same way.
int kyAsyncClient::UpdateTime() {
  const int now = Milliseconds();
  int elapsed = now - realTime;
  realTime = now;
  elapsed = elapsed < 0 ? 0 : (elapsed > 100 ? 100 : elapsed);
  clientTime += elapsed;
  return elapsed;
}

void kyAsyncClient::KeepAlive() {
  if (active) {
    // Moves realTime on without touching clientTime, so the time spent before this call is not
    // counted by the next UpdateTime.
    realTime = Milliseconds();
    SendEmptyToServer(false, true);
  }
}

// On true the disconnect command has already been run, so the caller must not go on using the
// connection.
bool kyAsyncClient::CheckTimeout() {
  // Nothing times out until a packet time above 0 has been recorded. With a timeout of 40 and the
  // last packet at 5000, the connection is lost once clientTime passes 45000.
  if (lastPacketTime > 0 && lastPacketTime + 1000 * net_clientServerTimeout.GetInteger() < clientTime) {
    ShowMessage(0, "game/errors/lostconnection", nullptr, "game/errors/timedout");
    cmdSystem->BufferCommandText(CMD_EXEC_NOW, "disconnect");
    return true;
  }
  return false;
}

void kyAsyncClient::SendConnectionless(const netadr_t& to, kyBitMsg& msg) {
  sendPort->SendPacket(to, msg.GetData(), msg.GetSize());
}

void kyAsyncClient::SendGetStatus(const netadr_t& to) {
  if (!InitPort()) {
    return;
  }
  uint8_t data[64];
  kyBitMsg msg;
  BeginConnectionlessMessage(msg, data, sizeof(data), "getStatus");
  msg.WriteLong(-1);
  msg.WriteLong(-1);
  SendConnectionless(to, msg);
}

// Offers the identifiers drawn by DrawChannelIds. ProcessBadChallenge compares a refusal with this
// same pair.
void kyAsyncClient::SendChallenge() {
  uint8_t data[64];
  kyBitMsg msg;
  BeginConnectionlessMessage(msg, data, sizeof(data), "challenge");
  msg.WriteShort(gameChannelId);
  msg.WriteShort(voiceChannelId);
  msg.WriteBits(networkSystem->IsDedicated() ? 1 : 0, 1);
  SendConnectionless(serverAddress, msg);
}

// The password travels in the clear, as the protocol has it.
void kyAsyncClient::SendConnect() {
  uint8_t data[1024];
  kyBitMsg msg;
  // The order of the writes is the message format, so a field added or moved here needs the same
  // change in the server's reader. serverChallenge must already hold the value from the challenge
  // response.
  BeginConnectionlessMessage(msg, data, sizeof(data), "connect");
  msg.WriteLong(ASYNC_PROTOCOL_VERSION);
  msg.WriteShort(2);
  msg.WriteLong(declChecksum);
  msg.WriteLong(serverChallenge);
  msg.WriteShort(gameChannelId);
  msg.WriteShort(voiceChannelId);
  msg.WriteLong(networkSystem->IsDedicated() ? 0 : net_clientMaxRate.GetInteger());
  // A signed-in user presents its ticket; the server trusts only what its own service verifies.
  zuNetService::WriteAuthTicket(msg, netService ? netService->GetActiveUser() : nullptr);
  msg.WriteString(cvarSystem->GetCVarString("password"));
  SendConnectionless(serverAddress, msg);
}

// Sends the request that fits the present state, at most one per RESEND_MSEC. The replies change
// the state; only the wait for the online service is left by this method itself.
void kyAsyncClient::SetupConnection() {
  if (clientTime - lastConnectTime < RESEND_MSEC) {
    return;
  }
  switch (clientState) {
    case CS_QUERYING:
      common->Printf("sending getinfo to %s\n", AddressText(serverAddress));
      SendGetStatus(serverAddress);
      lastConnectTime = clientTime;
      return;
    case CS_WAITINGFORSERVICE:
      // A missing service counts as not ready, and the state stays as it is.
      if (netService && netService->IsReadyForConnect()) {
        clientState = CS_CHALLENGING;
      }
      // Set even when the service is not ready, so that it is asked once per interval and not on
      // every call.
      lastConnectTime = clientTime;
      if (clientState != CS_CHALLENGING) {
        return;
      }
      // Once the service is ready, the challenge leaves in the same call and does not wait for
      // another interval.
      [[fallthrough]];
    case CS_CHALLENGING:
      common->Printf("sending challenge to %s\n", AddressText(serverAddress));
      SendChallenge();
      lastConnectTime = clientTime;
      return;
    case CS_CONNECTING:
      common->Printf("sending connect to %s with challenge 0x%x\n", AddressText(serverAddress), serverChallenge);
      SendConnect();
      lastConnectTime = clientTime;
      return;
    default:
      return;
  }
}

// Reads the command word and hands the rest of the message to its handler. Update and info replies
// are taken before the source test, because GetServerInfo may ask a server other than the one
// being joined.
void kyAsyncClient::ProcessConnectionlessMessage(const netadr_t& from, const kyBitMsg& msg) {
  char command[2048];
  msg.ReadString(command, sizeof(command));
  if (kyStr::CompareNoCase(command, "upd") == 0) {
    updateCheck->ProcessReply(from, msg);
    return;
  }
  if (kyStr::CompareNoCase(command, "infoResponse") == 0) {
    ProcessInfoResponse(from, msg, false);
    return;
  }
  if (kyStr::CompareNoCase(command, "statusResponse") == 0) {
    ProcessInfoResponse(from, msg, true);
    return;
  }
  if (kyStr::CompareNoCase(command, "infoExResponse") == 0) {
    return;
  }
  // Replies to a remote console command may come from a server this client is not connected to, so
  // its address is accepted as well, for 10000 milliseconds after rconTime.
  const bool fromRcon = SameBaseAddress(from, rconAddress) && realTime <= rconTime + 10000;
  if (!SameBaseAddress(from, serverAddress) && !fromRcon) {
    common->DPrintf("got message '%s' from bad source: %s\n", command, AddressText(from));
    return;
  }
  if (kyStr::CompareNoCase(command, "challengeResponse") == 0) {
    ProcessChallengeResponse(from, msg);
  } else if (kyStr::CompareNoCase(command, "connectResponse") == 0) {
    ProcessConnectResponse(from, msg);
  } else if (kyStr::CompareNoCase(command, "connectFailed") == 0) {
    ProcessConnectFailed(msg);
  } else if (kyStr::CompareNoCase(command, "disconnect") == 0) {
    ProcessDisconnect(from);
  } else if (kyStr::CompareNoCase(command, "print") == 0) {
    const int code = msg.ReadLong();
    char text[1024];
    msg.ReadString(text, sizeof(text));
    common->Printf("%s\n", text);
    // A bad challenge only matters once a connect has been sent. The reconnect runs at once and
    // starts again from the status query, which leads to a new challenge.
    if (code == SERVER_PRINT_BADCHALLENGE && clientState >= CS_CONNECTING) {
      cmdSystem->BufferCommandText(CMD_EXEC_NOW, "reconnect");
    }
  } else if (kyStr::CompareNoCase(command, "badChallenge") == 0) {
    ProcessBadChallenge(from, msg);
  } else if (kyStr::CompareNoCase(command, "pureServer") == 0) {
    ProcessPureServerMessage(from, msg);
  } else if (kyStr::CompareNoCase(command, "downloadInfo") == 0) {
    ProcessDownloadInfoMessage(from, msg);
  } else {
    common->DPrintf("ignored message from %s: %s\n", AddressText(from), command);
  }
}

// The block is read only as far as the reply holds, whatever its length field says.
void kyAsyncClient::ProcessInfoResponse(const netadr_t& from, const kyBitMsg& msg, bool status) {
  msg.ReadLong();
  msg.ReadLong();
  const int protocol = msg.ReadLong();
  if (msg.IsReadOverflowed()) {
    return;
  }
  if (protocol != ASYNC_PROTOCOL_VERSION) {
    // The major version is in the upper 16 bits and the minor in the lower 16: 786451 is 12 *
    // 65536 + 19 and prints as 12.19.
    common->Printf("server %s ignored - protocol %d.%d, expected %d.%d\n", AddressText(from), protocol >> 16,
                   protocol & 0xFFFF, 12, 19);
    return;
  }
  int length = msg.ReadLong();
  const int left = msg.GetRemainingData();
  // A field of 5000 with 300 bytes left gives a block of 300. A negative length is treated the
  // same way.
  if (length < 0 || length > left) {
    length = left;
  }
  kyBitMsg block;
  block.InitRead(msg.GetReadData() + msg.GetReadCount(), length);
  block.SetSize(length);
  kyDict info;
  bool ranked = false;
  int interested = 0;
  zuNetSessionManager::ReadServerInfoSummary(
      block, status ? zuNetSessionManager::SERVERINFO_STATUS : zuNetSessionManager::SERVERINFO_INFO, info, ranked,
      interested);
  common->Printf("%s server %s - protocol %d.%d - %s\n%d interested clients\n", ranked ? "ranked" : "unranked",
                 AddressText(from), 12, 19, info.GetString("si_name", ""), interested);
  // Replies from other servers are only printed. lastConnectTime is left alone, so the next step
  // waits out the rest of the current interval.
  if (clientState == CS_QUERYING && SameBaseAddress(from, serverAddress)) {
    serverVersion = info.GetString("si_version", "");
    clientState = CS_WAITINGFORSERVICE;
  }
}

void kyAsyncClient::ProcessChallengeResponse(const netadr_t& from, const kyBitMsg& msg) {
  if (clientState != CS_CHALLENGING) {
    common->Printf("Unwanted challenge response received.\n");
    return;
  }
  // Everything is read into locals first, so a message that is cut short changes no member and the
  // client goes on sending challenges.
  const int challenge = msg.ReadLong();
  const int serverGame = msg.ReadShort();
  const int serverVoice = msg.ReadShort();
  msg.ReadLong();
  msg.ReadLong();
  char gameBase[1024];
  char game[1024];
  msg.ReadString(gameBase, sizeof(gameBase));
  msg.ReadString(game, sizeof(game));
  if (msg.IsReadOverflowed()) {
    return;
  }
  serverChallenge = challenge;
  serverGameChannelId = serverGame;
  serverVoiceChannelId = serverVoice;
  // The game folders must match before connecting. If they differ, the cvars are set and the
  // engine reloads with "reconnect" as its follow-up command, so the state is not moved on here.
  if (kyStr::CompareNoCase(gameBase, cvarSystem->GetCVarString("fs_game_base")) != 0 ||
      kyStr::CompareNoCase(game, cvarSystem->GetCVarString("fs_game")) != 0) {
    // The names become the client's own folders after the reload, so each must be one folder.
    if (!IsModFolderName(gameBase) || !IsModFolderName(game)) {
      common->Printf("The server's mod (%s-%s) is not a folder name of the game; not switching to it.\n", gameBase,
                     game);
      DisconnectFromServer();
      return;
    }
    common->Printf("The server is running a different mod (%s-%s). Restarting..\n", gameBase, game);
    cvarSystem->SetCVarString("fs_game_base", gameBase);
    cvarSystem->SetCVarString("fs_game", game);
    kyCmdArgs after;
    after.AppendArg("reconnect");
    cmdSystem->SetupReloadEngine(after);
    return;
  }
  common->Printf("received challenge response 0x%x from %s\n", serverChallenge, AddressText(from));
  clientState = CS_CONNECTING;
  // Makes the connect request due at the next SetupConnection instead of after the rest of the
  // interval.
  lastConnectTime = -9999;
  serverAddress = from;
}

// Accepted only in CS_CONNECTING. The two tests rely on the order of the states to tell a repeated
// response from one that was never asked for.
void kyAsyncClient::ProcessConnectResponse(const netadr_t& from, const kyBitMsg& msg) {
  if (clientState > CS_CONNECTING) {
    common->Printf("Duplicate connect received.\n");
    return;
  }
  if (clientState < CS_CONNECTING) {
    common->Printf("Connect response packet while not connecting.\n");
    return;
  }
  const int gameId = msg.ReadShort();
  const int voiceId = msg.ReadShort();
  const int num = msg.ReadLong();
  const int initId = msg.ReadByte();
  const int frame = msg.ReadLong();
  const int time = msg.ReadLong();
  const bool flag = msg.ReadBits(1) != 0;
  kyDict serverInfo;
  msg.ReadDeltaDict(serverInfo, nullptr);
  // No member has changed up to this point, so after a bad response the client stays in
  // CS_CONNECTING and keeps sending its request.
  if (msg.IsReadOverflowed() || num < 0 || num >= MAX_ASYNC_CLIENTS) {
    common->Printf("bad connect response from %s\n", AddressText(from));
    return;
  }
  gameSession->SetConnectScreen(true);
  gameSession->StartWipe("wipe2Material", false);
  common->Printf("received connect response from %s\n", AddressText(from));
  gameChannelId = gameId;
  voiceChannelId = voiceId;
  gameChannel.Setup(from, gameChannelId);
  voiceChannel.Setup(from, voiceChannelId);
  clientNum = num;
  if (kyGame* game = Com_Game()) {
    game->SetupLocalPlayer(clientNum, 0);
  }
  // Holds CheckTimeout off until a packet time is recorded again, so that loading the map does not
  // count as silence from the server.
  lastPacketTime = -9999;
  // Set before the map is started, because a failed start is recognised below by the state no
  // longer being CS_CONNECTED.
  clientState = CS_CONNECTED;
  GameInitReset(initId, frame, time, flag, serverInfo);
  StartServerMap(serverInfo, time, true, true);
  if (clientState != CS_CONNECTED) {
    return;  // the map could not start
  }
  // The time since the last connect request serves as the first estimate of the prediction: sent
  // at 12000 and handled at 12080 gives 80, kept between 0 and the cvar's limit.
  const int since = clientTime - lastConnectTime;
  const int cap = net_clientMaxPrediction.GetInteger();
  clientPrediction = clientPredictTime = since < 0 ? 0 : (since > cap ? cap : since);
  // Comes after the map start because the checksum covers loaded textures. gameInitId goes along
  // as the seed used, and the message takes 1 + 4 + 4 = 9 of the 16 bytes.
  if (serverInfo.GetInt("si_pure", "0") != 0) {
    uint8_t data[16];
    kyBitMsg pure;
    pure.Init(data, sizeof(data));
    pure.WriteByte(1);
    pure.WriteLong(gameInitId);
    pure.WriteLong(static_cast<int>(TerrainTextureChecksum(gameInitId)));
    SendReliable(pure);
  }
}

void kyAsyncClient::ProcessDisconnect(const netadr_t& from) {
  if (clientState == CS_DISCONNECTED) {
    common->Printf("Disconnect packet while not connected.\n");
    return;
  }
  // Tested again here because the dispatcher also lets messages from the remote console address
  // through, and that need not be the server being played on.
  if (!SameBaseAddress(from, serverAddress)) {
    common->Printf("Disconnect packet from unknown server.\n");
    return;
  }
  gameSession->Stop();
  ShowMessage(0, "game/errors/disconnectedfromserver", nullptr, "game/errors/error");
  gameSession->PurgeSplashScreen();
}

// What each reason of a refused connect shows; the ones that keep the client asking are those a
// server may lift (it is spawning, full, set up wrong, or wants a password).
void kyAsyncClient::ProcessConnectFailed(const kyBitMsg& msg) {
  // With disconnect false the state is left alone, so SetupConnection goes on asking each interval
  // while the message is shown.
  struct reason_t {
    bool disconnect;
    const char* key;
    int kind;
    const char* title;
  };
  // Indexed by the reason code, so the order of the rows is part of the protocol: code 4 shows
  // "serverfull" and code 12 "needpass".
  static const reason_t reasons[] = {
      {true, "game/errors/unknown", 0, "game/errors/connectdenied"},
      {true, "game/errors/permban", 0, "game/errors/connectdenied"},
      {true, "game/errors/tempban", 0, "game/errors/connectdenied"},
      {false, "game/errors/serverspawning", 5, "guis/errors/pleasewait"},
      {false, "game/errors/serverfull", 5, "guis/errors/pleasewait"},
      {true, "game/errors/servernomap", 0, "game/errors/connectdenied"},
      {false, "game/errors/serverbadsetup", 5, "guis/errors/pleasewait"},
      {true, "game/errors/servernosync", 0, "game/errors/connectdenied"},
      {true, "game/errors/serveronlylan", 0, "game/errors/connectdenied"},
      {true, "game/errors/serveronlyauth", 6, "game/errors/connectdenied"},
      {true, "game/errors/servernotauthenticated", 0, "game/errors/connectdenied"},
      {true, "game/errors/serverwrongversion", 0, "game/errors/connectdenied"},
      {false, "game/errors/needpass", 4, "game/errors/error"},
  };
  const int code = msg.ReadLong();
  if (msg.IsReadOverflowed() || code < 0 || code >= 15) {
    return;
  }
  if (code == CONNECT_FAILED_REPEATER) {
    common->Printf("cannot connect repeater to main server\n");
    return;
  }
  // The table has 13 rows, for codes 0 to 12, while the range test above lets 13 and 14 through. A
  // code without a row that is not the repeater's ends here.
  if (code >= static_cast<int>(sizeof(reasons) / sizeof(reasons[0]))) {
    return;
  }
  const reason_t& r = reasons[code];
  // The command runs at once, so the message below is put up after the disconnect has finished.
  if (r.disconnect) {
    cmdSystem->BufferCommandText(CMD_EXEC_NOW, "disconnect");
  }
  if (code == CONNECT_FAILED_NO_SLOT && networkSystem->IsDedicated()) {
    common->Printf("repeater is full\n");
  } else {
    ShowMessage(r.kind, r.key, nullptr, r.title);
  }
  static uint8_t buffer[MAX_CONNECTIONLESS_PACKET];
  netadr_t from;
  int size = 0;
  // Several requests may have been refused by now. Dropping the waiting packets keeps the same
  // refusal from being shown again and again.
  while (clientPort.GetPacket(from, buffer, size, sizeof(buffer))) {
  }
}

void kyAsyncClient::ProcessBadChallenge(const netadr_t& from, const kyBitMsg& msg) {
  if (clientState != CS_CHALLENGING || !SameBaseAddress(from, serverAddress)) {
    return;
  }
  const int gameId = msg.ReadShort();
  const int voiceId = msg.ReadShort();
  // Only a refusal of the present pair counts. A late one that names an earlier pair would
  // otherwise throw away identifiers the server may be about to accept. The new pair goes out with
  // the next challenge.
  if (!msg.IsReadOverflowed() && gameId == gameChannelId && voiceId == voiceChannelId) {
    DrawChannelIds(true);
  }
}

// An empty name means the current server or, with no connection, the server running in this
// process. The name must not be null. For a remote server the answer is printed later by
// ProcessInfoResponse.
void kyAsyncClient::GetServerInfo(const char* serverName) {
  netadr_t target = serverAddress;
  if (serverName[0] == '\0') {
    if (!active) {
      if (asyncServer->IsActive()) {
        asyncServer->PrintServerInfo();
      } else {
        common->Printf("no server found\n");
      }
      return;
    }
  } else if (!sys->StringToNetAdr(serverName, &target, true)) {
    common->Printf("Couldn't get server address for \"%s\"\n", serverName);
    return;
  }
  if (target.port == 0) {
    target.port = DEFAULT_PORT;
  }
  SendGetStatus(target);
}

// The signed-in user's last ten servers, most recent first, under "serverHistory0" to "9": a
// server already listed moves to the front.
void kyAsyncClient::AddToServerHistory(const netadr_t& address) {
  zuNetUser* user = netService ? netService->GetActiveUser() : nullptr;
  kyDict* profile = user ? user->GetProfileProperties() : nullptr;
  if (!profile) {
    return;
  }
  constexpr int HISTORY = 10;
  const char* text = AddressText(address);
  // All ten entries are copied before the first write, since the loop below overwrites the slots
  // it would otherwise still have to read.
  kyStr old[HISTORY];
  for (int i = 0; i < HISTORY; i++) {
    old[i] = profile->GetString(kyStr::FormatTemp("serverHistory%i", i), "");
  }
  // The new first, then the old ones but this server's (or, without it, the last).
  int found = HISTORY - 1;
  for (int i = 0; i < HISTORY; i++) {
    if (kyStr::CompareNoCase(old[i].c_str(), text) == 0) {
      found = i;
      break;
    }
  }
  profile->Set("serverHistory0", text);
  // Exactly one old entry is skipped, so the other nine fill slots 1 to 9. With A, B, C stored,
  // joining C gives C, A, B; joining a new D gives D, A, B, C, and slot 9's old entry drops out.
  for (int i = 0, to = 1; i < HISTORY; i++) {
    if (i != found) {
      profile->Set(kyStr::FormatTemp("serverHistory%i", to++), old[i].c_str());
    }
  }
}

void kyAsyncClient::SendInterested(const netadr_t& to) {
  if (!InitPort()) {
    return;
  }
  uint8_t data[32];
  kyBitMsg msg;
  BeginConnectionlessMessage(msg, data, sizeof(data), "interested");
  SendConnectionless(to, msg);
}

// The password travels in the clear, as the protocol has it; the server's replies come back as
// "print" messages, taken from the target for ten seconds.
void kyAsyncClient::RemoteConsole(const char* command) {
  if (!InitPort()) {
    return;
  }
  netadr_t target = serverAddress;
  // Without a connection the target comes from the cvar, and an empty or unresolvable address ends
  // the call without a message.
  if (!active) {
    const char* name = net_clientRemoteConsoleAddress.GetString();
    if (!name[0] || !sys->StringToNetAdr(name, &target, true)) {
      return;
    }
  }
  if (target.port == 0) {
    target.port = DEFAULT_PORT;
  }
  // Stored after the default port is filled in, so the source test in ProcessConnectionlessMessage
  // compares replies with the address the command is really sent to.
  rconAddress = target;
  // The clock is read here rather than taken from realTime: a request made on the command line
  // comes before the first frame sets realTime, so its window would open at the program's start
  // and a start-up longer than the window would close it before the answer came.
  rconTime = Milliseconds();
  uint8_t data[MAX_CONNECTIONLESS_PACKET];
  kyBitMsg msg;
  BeginConnectionlessMessage(msg, data, sizeof(data), "rcon");
  msg.WriteString(net_clientRemoteConsolePassword.GetString());
  msg.WriteString(command);
  SendConnectionless(target, msg);
}
