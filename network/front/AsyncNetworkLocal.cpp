// The network front: start-up with the network commands, the per-frame step, shutdown, and the
// helpers client and server share (user-command coding, player names).
#include <cstdlib>
#include <cstring>

#include <cstdio>

#include "corelib/data/BitMsg.h"
#include "corelib/data/Dict.h"
#include "corelib/host/CVarSystem.h"
#include "corelib/host/Common.h"
#include "corelib/host/Sys.h"
#include "corelib/parse/CmdArgs.h"
#include "corelib/text/Str.h"
#include "framework/commands/CmdSystem.h"
#include "framework/common/CommonAccess.h"
#include "framework/game/Game.h"
#include "framework/input/UsercmdGen.h"
#include "network/AsyncNetwork.h"
#include "network/client/AsyncClient.h"
#include "network/demo/Demo.h"
#include "network/download/DownloadServer.h"
#include "network/front/NetCVars.h"
#include "network/server/AsyncServer.h"
#include "network/update/UpdateCheck.h"
#include "network/voice/VoIPManager.h"
#include "renderer/RenderSystem.h"
#include "sound/SoundSystem.h"
#include "zunet/NetService.h"

namespace {

// May return null while no game is loaded, so each use in this file tests the result before
// calling through it.
kyGame* LoadedGame() { return Com_Game(); }

void CompleteMapName(const kyCmdArgs& args, argCompletionCallback_t callback) {
  if (kyGame* game = LoadedGame()) {
    game->CompleteMapArgs(args, callback);
  }
}

// The LAN scan: the running search, when the last one ended, and the sessions it found.
zuNetTask* lanScanTask = nullptr;
// Sys_Milliseconds value at which the last search finished or failed to start; the scan interval
// counts from here, so it is the pause between searches, not the distance between their starts.
int lastLANScanTime = 0;
// Owns its sessions through raw pointers. A running search fills it, so it is read only while
// lanScanTask is null.
kyList<zuNetSession*> lanSessions(16);

// Call it only when no search is filling the list: RunFrame does so before it starts one, Shutdown
// after it has cancelled and freed the running one.
void FreeLANSessions() {
  for (int i = 0; i < lanSessions.Num(); i++) {
    delete lanSessions[i];
  }
  lanSessions.Clear();
}

// The callback takes whole command lines, not bare arguments, so each candidate starts with the
// command word again, as in "connect localhost".
void CompleteConnect(const kyCmdArgs& args, argCompletionCallback_t callback) {
  callback(kyStr::FormatTemp("%s %s", args.Argv(0), "localhost"));
  callback(kyStr::FormatTemp("%s %s", args.Argv(0), net_lanAddressPrefix.GetString()));
  if (lanScanTask) {
    return;  // the list is being refilled
  }
  for (int i = 0; i < lanSessions.Num(); i++) {
    const char* host = lanSessions[i]->GetHostText();
    // A session without a host text is offered by its address instead.
    callback(kyStr::FormatTemp("%s %s", args.Argv(0), host[0] != '\0' ? host : lanSessions[i]->GetAddressText()));
  }
}

// Starting a server on a map: a running server changes map, a stopped one spawns.
void StartServerOnMap(const char* mapName) {
  if (asyncServer->IsActive()) {
    asyncServer->ChangeMap(mapName);
  } else {
    asyncServer->Spawn(mapName);
  }
}

void ServerInfo_f(const kyCmdArgs& args) { asyncClient->GetServerInfo(args.Argc() > 1 ? args.Argv(1) : ""); }

// Changes of the maximum rates reach the clients' channels at once.
class kyCVarCallback_RateChanged final : public kyCVarCallback {
public:
  // Keeps a reference, so the variable has to outlive the callback; `repeater` selects which of
  // the server's two maximum rates a change is applied to.
  kyCVarCallback_RateChanged(kyCVar& var, bool repeater) : var(var), repeater(repeater) {}
  void OnChanged() override { asyncServer->ApplyMaxRate(repeater, var.GetInteger()); }

private:
  kyCVar& var;
  bool repeater;
};

class zuSpeexQualityCallback final : public kyCVarCallback {
public:
  void OnChanged() override { voipManager->SetQuality(static_cast<float>(net_serverSpeexQuality.GetInteger())); }
};

// Init registers these objects by address, which is why they are statics and not locals. The flag
// has to match the variable: false for clients, true for repeaters.
kyCVarCallback_RateChanged clientRateCallback(net_serverMaxClientRate, false);
kyCVarCallback_RateChanged repeaterRateCallback(net_serverMaxRepeaterRate, true);
zuSpeexQualityCallback speexQualityCallback;

void SpawnServer_f(const kyCmdArgs& args) {
  if (args.Argc() < 2) {
    common->Warning("You must specify the map/campaign to load");
    return;
  }
  cvarSystem->SetCVarBool("com_asyncInput", false);
  // Prepares the process for the kind of server. Modes 0 and 2 only warn when OpenGL is not
  // running and then start the server all the same; a value other than 0, 1 or 2 starts it with no
  // preparation.
  switch (net_serverDedicated.GetInteger()) {
    case 0:
    case 2:
      if (!renderSystem->IsOpenGLRunning()) {
        common->Warning("OpenGL is not running, net_serverDedicated == %d", net_serverDedicated.GetInteger());
      }
      break;
    case 1:
      // A text-console server needs no sound; the renderer gives its context up on its own
      // shutdown.
      soundSystem->SetMute(true);
      soundSystem->ShutdownHW();
      break;
    default:
      break;
  }
  StartServerOnMap(args.Argv(1));
}

void AcceptDownload_f(const kyCmdArgs&) { asyncClient->AcceptDownload(); }

void DenyDownload_f(const kyCmdArgs&) { asyncClient->DenyDownload(); }

// Arguments are map, frames and bots, so a full call has an Argc of 4. atoi yields 0 for text that
// is no number, so "timeServer somemap abc 8" ends at the usage line just as a missing argument
// does.
void TimeServer_f(const kyCmdArgs& args) {
  const int frames = args.Argc() >= 3 ? std::atoi(args.Argv(2)) : 0;
  const int bots = args.Argc() >= 4 ? std::atoi(args.Argv(3)) : 0;
  if (args.Argc() < 4 || args.Argv(1)[0] == '\0' || frames == 0 || bots == 0) {
    common->Printf("timemap <mapname> <frames> <numbots>\n");
    return;
  }
  // The map may be typed with an extension: "somemap.ext" becomes "somemap" before it reaches the
  // server.
  kyStr mapName = args.Argv(1);
  mapName.StripFileExtension();
  // The settings are made before the server starts, so that it comes up with them. This command
  // does not restore the earlier values, which stay in force after the timing run.
  cvarSystem->SetCVarInteger("com_timeServer", frames);
  cvarSystem->SetCVarBool("com_unlockFPS", false);
  cvarSystem->SetCVarInteger("bot_minClients", bots);
  cvarSystem->SetCVarBool("bot_threading", true);
  cvarSystem->SetCVarInteger("si_minPlayers", 0);
  cvarSystem->SetCVarInteger("si_readyPercent", 0);
  cvarSystem->SetCVarFloat("g_warmup", 0.0f);
  StartServerOnMap(mapName.c_str());
}

void Connect_f(const kyCmdArgs& args) {
  // Tested before the argument count, so a running server is reported even for a malformed
  // command. Nothing is changed until both tests have passed.
  if (asyncNetwork->IsServerActive()) {
    common->Printf("already running a server\n");
    return;
  }
  if (args.Argc() != 2) {
    common->Printf("USAGE: connect <serverName>\n");
    return;
  }
  cvarSystem->SetCVarBool("com_asyncInput", false);
  asyncClient->ConnectToServerByName(args.Argv(1));
}

void Reconnect_f(const kyCmdArgs&) { asyncClient->Reconnect(); }

void RemoteConsole_f(const kyCmdArgs& args) { asyncClient->RemoteConsole(args.JoinArgs(1)); }
void CheckNewVersion_f(const kyCmdArgs&) { updateCheck->SendVersionCheck(); }

// One console command. A null completion means its arguments are not completed.
struct networkCommand_t {
  const char* name;
  cmdFunction_t function;
  const char* help;
  argCompletion_t completion;
};

// Init registers every row, so a new command needs only its function and a row here.
const networkCommand_t networkCommands[] = {
    {"spawnServer", SpawnServer_f, "spawns a server", CompleteMapName},
    {"timeServer", TimeServer_f, "time a server", CompleteMapName},
    {"connect", Connect_f, "connects to a server", CompleteConnect},
    {"reconnect", Reconnect_f, "reconnect to the last server we tried to connect to", nullptr},
    {"serverInfo", ServerInfo_f, "shows server info", nullptr},
    {"rcon", RemoteConsole_f, "sends remote console command to server", nullptr},
    {"checkNewVersion", CheckNewVersion_f, "check if a game update is available", nullptr},
    {"acceptDownload", AcceptDownload_f, "accepts pending downloads from a server", nullptr},
    {"denyDownload", DenyDownload_f, "deny pending downloads from a server", nullptr},
};

// Holds no data members: the calls are passed on to the client, server, demo and download objects,
// and the LAN scan lives in the statics above. Those global pointers must therefore be set before
// a method is called.
class kyAsyncNetworkLocal : public kyAsyncNetwork {
public:
  void Init() override;
  void RunFrame() override;
  void Shutdown() override;
  void InitServerPort() override { asyncServer->InitPort(); }
  void KillServer() override { asyncServer->Kill(); }
  bool IsServerActive() const override { return asyncServer->IsActive(); }
  // Disconnects while the port is still open; Shutdown keeps the same order.
  void ShutdownClient() override {
    asyncClient->DisconnectFromServer();
    asyncClient->ClosePort();
  }
  bool IsClientActive() const override { return asyncClient->IsActive(); }
  void StopDemoIfActive() override { netDemo->StopIfActive(); }
  void CaptureRenderDemoFrame() override {
    if (asyncClient->IsActive()) {
      netDemo->CaptureRenderDemoFrame(asyncClient->GetGameTime());
    }
  }
  void ServerKeepAlive() override { asyncServer->KeepAlive(); }
  void ClientKeepAlive() override { asyncClient->KeepAlive(); }
  void DisconnectFromServer() override { asyncClient->DisconnectFromServer(); }
  void SendServerInfoChange(const char* key, const char* value) override {
    asyncServer->SendServerInfoChange(key, value);
  }
  // CS_CONNECTED is the one state that is translated for callers outside; the others go out with
  // their own numeric value.
  int ClientConnectionState() const override {
    const clientState_t state = asyncClient->GetState();
    return state == CS_CONNECTED ? CS_CONNECTED_NOT_IN_GAME : static_cast<int>(state);
  }
  int ClientNumber() const override { return asyncClient->GetClientNum(); }
  bool IsClientInGame(int clientNum) const override {
    // The range test comes first, so the server is never asked about a number outside 0 to
    // MAX_ASYNC_CLIENTS - 1; such a number is simply not in game.
    return clientNum >= 0 && clientNum < MAX_ASYNC_CLIENTS && asyncServer->IsClientInGame(clientNum);
  }
};

void kyAsyncNetworkLocal::Init() {
  // The pointer is only reset, not freed: it starts as null, and Shutdown leaves it null after
  // freeing a running search.
  lanScanTask = nullptr;
  lastLANScanTime = 0;
  for (const networkCommand_t& c : networkCommands) {
    cmdSystem->AddCommand(c.name, c.function, CMDF_SYSTEM, c.help, c.completion);
  }
  zuDemo::RegisterCommands();
  net_serverSpeexQuality.record->RegisterCallback(&speexQualityCallback);
  if (net_httpProxyMode.GetInteger() == 1) {
    // Taken as the platform hands it out: at most 127 characters.
    const char* proxy = Sys_GetEnv("http_proxy");
    // With the environment variable unset, net_httpProxy keeps the value it had.
    if (proxy) {
      char buffer[128];
      kyStr::Copynz(buffer, proxy, sizeof(buffer));
      net_httpProxy.SetString(buffer);
    }
  }
  // Paired with FreeCompressors in Shutdown.
  CreateCompressors();
  net_serverMaxClientRate.record->RegisterCallback(&clientRateCallback);
  net_serverMaxRepeaterRate.record->RegisterCallback(&repeaterRateCallback);
}

void kyAsyncNetworkLocal::RunFrame() {
  // The pointer grab follows the console in the session frame, which also knows about focus.
  updateCheck->RunFrame();
  asyncClient->RunFrame();
  asyncServer->RunFrame();
  if (kyGame* game = LoadedGame()) {
    if (!game->IsMainMenuActive()) {
      renderSystem->UpdateRenderThreadState();
    }
  }
  // Stepped after asyncServer because it asks that object whether it is active: when the game
  // server stops in this frame, the downloads are shut down in the same frame.
  downloadServer->RunFrame();
  // The Linux system layer offers no platform service with a per-frame step.

  const int now = Sys_Milliseconds();
  // Scans only in the main menu, with neither client nor server active and no search running. The
  // switch is read as an integer but the interval as a float: 2.5 gives 2500 ms, so after a search
  // that ended at 10000 the next starts once the clock passes 12500. LoadedGame is tested before
  // its menu is asked.
  if (net_autoLANScan.GetInteger() > 0 && net_serverDedicated.GetInteger() == 0 && !asyncServer->IsActive() &&
      !asyncClient->IsActive() && LoadedGame() && LoadedGame()->IsMainMenuActive() && !lanScanTask &&
      now - (lastLANScanTime + static_cast<int>(net_autoLANScan.GetFloat() * 1000.0f)) > 0) {
    // The old results are kept until this moment, so that completion of "connect" can offer them
    // between two searches.
    FreeLANSessions();
    zuNetSessionManager* sessions = netService->GetSessionManager();
    // Without a session manager the task stays null and is treated like a search that could not
    // start.
    lanScanTask = sessions ? sessions->FindSessions(lanSessions, zuNetSessionManager::SEARCH_LAN) : nullptr;
    if (!lanScanTask) {
      lastLANScanTime = now;  // the next try waits a full interval
    }
  }
  // Stands apart from the start conditions, so a search is still collected when the player has
  // left the menu or joined a server meanwhile. Only the task is freed; the sessions it found stay
  // in lanSessions.
  if (lanScanTask && lanScanTask->GetState() == zuNetTask::READY_TO_FREE) {
    lastLANScanTime = now;
    netService->FreeTask(lanScanTask);
    lanScanTask = nullptr;
  }
}

void kyAsyncNetworkLocal::Shutdown() {
  // The search has to end before FreeLANSessions, since it writes to the list that is emptied
  // there.
  if (lanScanTask) {
    lanScanTask->Cancel(true);
    netService->FreeTask(lanScanTask);
    lanScanTask = nullptr;
  }
  FreeLANSessions();
  updateCheck->ClearDownloads();
  asyncClient->DisconnectFromServer();
  asyncClient->ClosePort();
  // Kill runs before the port is closed, and the download server closes after it, this time
  // together with its listening socket, which a mere stop of the game server leaves open.
  asyncServer->Kill();
  asyncServer->ClosePort();
  netDemo->Shutdown();
  downloadServer->Close();
  // Freed only after client and server have been stopped and their ports closed.
  FreeCompressors();
  net_serverMaxClientRate.record->UnregisterCallback(&clientRateCallback);
  net_serverMaxRepeaterRate.record->UnregisterCallback(&repeaterRateCallback);
}

kyAsyncNetworkLocal asyncNetworkLocal;

}  // namespace

// The address is a constant, so the pointer is already set when the constructors of other files'
// statics run.
kyAsyncNetwork* asyncNetwork = &asyncNetworkLocal;

// Set as the server sets them: a client in a network game may not change synced variables itself.
void kyAsyncNetwork::SetFlaggedCVarsFromDict(const kyDict& dict, int flag) {
  kyDict flagged;
  for (int i = 0; i < dict.GetNumKeyVals(); i++) {
    const kyKeyValue* kv = dict.GetKeyVal(i);
    const kyCVar* var = cvarSystem->Find(kv->GetKey().c_str());
    // Keys that name no known variable are dropped. With several bits in `flag`, one shared bit is
    // enough to let a variable through.
    if (var && (var->GetFlags() & flag)) {
      flagged.Set(kv->GetKey().c_str(), kv->GetValue().c_str());
    }
  }
  cvarSystem->SetCVarsFromDict(flagged);
}

// ---------------------------------------------------------------------------------------------
// User commands

void BeginConnectionlessMessage(kyBitMsg& msg, uint8_t* data, int size, const char* command) {
  msg.Init(data, size);
  // Sixteen set bits come first, then the command string; the caller appends the command's
  // parameters behind them.
  msg.WriteShort(-1);
  msg.WriteString(command);
}

void WritePureList(kyBitMsg& msg, const int* checksums, int count, int gameCode) {
  // A zero checksum ends the list early, because zero is the terminator: with a count of 4, the
  // list {A, B, 0, C} goes out as A, B, 0 and then the game code. An empty list still sends the
  // zero and the code.
  for (int i = 0; i < count && checksums[i]; i++) {
    msg.WriteLong(checksums[i]);
  }
  msg.WriteLong(0);
  msg.WriteLong(gameCode);
}

// Writes control characters as "\x" and two hex digits, a tab becoming \x09. Text that does not
// fit is cut, never in the middle of an escape, and the result is always terminated. A buffer of
// four times the text's characters plus 5 holds even a text of nothing but control characters.
void EscapeControls(const char* text, char* out, int outSize) {
  int o = 0;
  // Read as unsigned, so bytes from 0x80 up are not negative and pass unchanged. The 5 bytes kept
  // free are one escape of 4 characters and the terminator.
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p && o < outSize - 5; p++) {
    if (*p < 0x20 || *p == 0x7F) {
      o += std::snprintf(out + o, static_cast<size_t>(outSize - o), "\\x%02x", *p);
    } else {
      out[o++] = static_cast<char>(*p);
    }
  }
  out[o] = '\0';
}

// Returns false and leaves cmd alone when it is newer than prev. Otherwise, equal times included,
// cmd becomes a repeat of prev stamped with the given frame and time.
bool DuplicateUsercmd(const usercmd_t& prev, usercmd_t& cmd, int frame, int time) {
  if (cmd.gameTime > prev.gameTime) {
    return false;
  }
  cmd = prev;
  cmd.gameFrame = frame;
  cmd.gameTime = time;
  // The count came over with the copy of prev, so it grows along a chain of repeats when each
  // result serves as the next prev. From the 26th on, button bit 0 is released and the movement
  // fades by half each time: 127, 63, 31, 15, 7, 3, 1. Negative values round downwards and stop at
  // -2.
  if (++cmd.duplicateCount > 25) {
    cmd.buttons &= ~1;
    for (int8_t* move : {&cmd.forwardmove, &cmd.rightmove, &cmd.upmove}) {
      if (*move > 2 || *move < -2) {
        *move = static_cast<int8_t>(*move >> 1);
      }
    }
  }
  return true;
}

// Compares the player's input only: two commands that differ just in time, frame or duplicate
// count are equal here.
bool UsercmdDiffers(const usercmd_t& a, const usercmd_t& b) {
  return a.buttons != b.buttons || a.forwardmove != b.forwardmove || a.rightmove != b.rightmove ||
         a.upmove != b.upmove || a.angles[0] != b.angles[0] || a.angles[1] != b.angles[1];
}

// The order and bit widths must match ReadDeltaUsercmd exactly, as the message carries no field
// marks. Both sides must also agree on whether there is a base and on its contents.
void kyAsyncNetwork::WriteDeltaUsercmd(kyBitMsg& msg, const usercmd_t& cmd, const usercmd_t* base, int timeBase) {
  if (!base) {
    // Times travel relative to timeBase. With a timeBase of 60000, a first command at 60016 is
    // sent as 16, and the next at 60032 as a counter going from 16 to 32.
    msg.WriteLong(cmd.gameTime - timeBase);
    msg.WriteBits(cmd.buttons, 10);
    msg.WriteDelta(0, cmd.forwardmove, -8);
    msg.WriteDelta(0, cmd.rightmove, -8);
    msg.WriteDelta(0, cmd.upmove, -8);
    msg.WriteShort(cmd.angles[0]);
    msg.WriteShort(cmd.angles[1]);
    return;
  }
  msg.WriteDeltaLongCounter(base->gameTime - timeBase, cmd.gameTime - timeBase);
  // One flag covers buttons and movement together, so a command that repeats them skips four
  // fields. The angles stay outside it and are always written.
  const bool changed = cmd.buttons != base->buttons || cmd.forwardmove != base->forwardmove ||
                       cmd.rightmove != base->rightmove || cmd.upmove != base->upmove;
  msg.WriteBool(changed);
  if (changed) {
    msg.WriteDelta(base->buttons, cmd.buttons, 10);
    msg.WriteDelta(base->forwardmove, cmd.forwardmove, -8);
    msg.WriteDelta(base->rightmove, cmd.rightmove, -8);
    msg.WriteDelta(base->upmove, cmd.upmove, -8);
  }
  msg.WriteDelta(base->angles[0], cmd.angles[0], -16);
  msg.WriteDelta(base->angles[1], cmd.angles[1], -16);
}

// Returns gameTime still relative to the writer's timeBase. A command used as the base of the next
// must keep that relative time, or the counter is decoded against a different number than it was
// written from.
void kyAsyncNetwork::ReadDeltaUsercmd(const kyBitMsg& msg, usercmd_t& cmd, const usercmd_t* base) {
  // Clears the fields that are not transmitted, such as gameFrame and duplicateCount. It also
  // means that base must not point to cmd itself, which would be zeroed before it is read.
  std::memset(&cmd, 0, sizeof(cmd));
  if (!base) {
    cmd.gameTime = msg.ReadLong();
    // The mask matches the 10 bits written, so buttons never exceeds 0x3FF.
    cmd.buttons = static_cast<uint16_t>(msg.ReadBits(10) & 0x3FF);
    cmd.forwardmove = static_cast<int8_t>(msg.ReadDelta(0, -8));
    cmd.rightmove = static_cast<int8_t>(msg.ReadDelta(0, -8));
    cmd.upmove = static_cast<int8_t>(msg.ReadDelta(0, -8));
    cmd.angles[0] = static_cast<int16_t>(msg.ReadShort());
    cmd.angles[1] = static_cast<int16_t>(msg.ReadShort());
    return;
  }
  cmd.gameTime = msg.ReadDeltaLongCounter(base->gameTime);
  if (msg.ReadBool()) {
    cmd.buttons = static_cast<uint16_t>(msg.ReadDelta(base->buttons, 10) & 0x3FF);
    cmd.forwardmove = static_cast<int8_t>(msg.ReadDelta(base->forwardmove, -8));
    cmd.rightmove = static_cast<int8_t>(msg.ReadDelta(base->rightmove, -8));
    cmd.upmove = static_cast<int8_t>(msg.ReadDelta(base->upmove, -8));
  } else {
    // The writer sent nothing for these four, so they are carried over from the base.
    cmd.buttons = base->buttons;
    cmd.forwardmove = base->forwardmove;
    cmd.rightmove = base->rightmove;
    cmd.upmove = base->upmove;
  }
  cmd.angles[0] = static_cast<int16_t>(msg.ReadDelta(base->angles[0], -16));
  cmd.angles[1] = static_cast<int16_t>(msg.ReadDelta(base->angles[1], -16));
}

// ---------------------------------------------------------------------------------------------
// Player names

void kyAsyncNetwork::MakeRealName(kyStr& name, const kyDict& userInfo, bool keepText, bool clanTag) {
  // Without keepText the passed name is discarded, and the result is the decorated clan tag alone
  // or an empty name.
  if (!keepText) {
    name = "";
  }
  if (clanTag) {
    const char* tag = userInfo.GetString("ui_clanTag", "");
    kyStr copy;
    int visible = 0;
    // The limit of 16 counts visible characters only. Colour codes are copied as whole pairs and
    // not counted, so the copy can be longer than 16 characters.
    for (int i = 0; tag[i] != '\0' && visible < 16;) {
      if (kyStr::IsColor(tag + i)) {
        copy += tag[i];
        copy += tag[i + 1];
        i += 2;
        continue;
      }
      copy += tag[i++];
      visible++;
    }
    // A tag made of colour codes alone shows nothing and is left out.
    if (copy.LengthWithoutColors() > 0) {
      // The tag is enclosed in ^0 so that its colours do not run on into the name, nor those of a
      // preceding name into the tag.
      kyStr decorated = "^0";
      decorated += copy;
      // A tag that ends in a lone caret already supplies half of the closing code: "AB^" gets just
      // "0" and becomes "^0AB^0", while "AB" gets the full "^0".
      decorated += copy[copy.Length() - 1] == '^' ? "0" : "^0";
      // Position 0, also used when the key is absent, puts the tag before the name; any other
      // value puts it behind.
      int position = 0;
      userInfo.GetInt("ui_clanTagPosition", "0", position);
      if (position == 0) {
        decorated += name;
        name = decorated;
      } else {
        name += decorated;
      }
    }
  }
  name.StripRedundantColors();
}

bool kyAsyncNetwork::SetRealName(const char* name, kyDict& userInfo, bool keepText, bool clanTag) {
  // Works on a copy, so the caller's text is not modified; the finished name is stored in userInfo
  // and the result of that Set is passed on.
  kyStr realName = name;
  MakeRealName(realName, userInfo, keepText, clanTag);
  return userInfo.Set("ui_realname", realName.c_str());
}
