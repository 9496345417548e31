// Records without channel traffic: a listen server's own player and the bots, and the real names
// every client shows.
#include "corelib/host/CVar.h"
#include "corelib/host/CVarSystem.h"
#include "corelib/host/Common.h"
#include "framework/common/CommonAccess.h"
#include "framework/game/Game.h"
#include "network/AsyncNetwork.h"
#include "network/server/AsyncServer.h"

// The result feeds UpdateUserInfo's test for changed information. For an account holder the user
// name replaces the letters of the chosen name: "^1Bo^2b" with user "Robert" gives "^1Ro^2bert",
// and with user "Al" it gives "^1Al", as copying stops once either runs out.
bool kyServerClient::BuildRealName(kyDict& info) const {
  kyStr name = info.GetString("ui_name", "Player");
  if (isBot) {
    return info.Set("ui_realname", name.c_str());
  }
  if (onlineUserId != 0) {
    // The account's name shows through the chosen name's letters; colour escapes stay.
    const char* user = userName.c_str();
    kyStr built;
    const char* p = name.c_str();
    while (*p && *user) {
      if (p[0] == '^' && p[1] && p[1] != ' ') {
        built += p[0];
        built += p[1];
        p += 2;
        continue;
      }
      built += *user++;
      p++;
    }
    if (!*p) {
      built += user;
    }
    name = built;
  }
  return asyncNetwork->SetRealName(name.c_str(), info, true, true);
}

void kyAsyncServer::InitLocalClient(int clientNum, const char* name, bool bot) {
  kyServerClient& cl = clients[clientNum];
  cl.Init(0, "", 0, name, 0, 0, serverTime, gameFrame, false);
  cl.isBot = bot;
  netadr_t none = {};
  cl.gameChannel.Setup(none, gameChannelId);
  cl.voiceChannel.Setup(none, voiceChannelId);
  cl.state = SCS_INGAME;
  cl.inGameList = true;
  // A bot starts from the server's own user cvars as well, until AllocateBot writes its name and
  // settings over them.
  if (const kyDict* cvars = cvarSystem->MoveCVarsToDict(CVF_USERINFO)) {
    GetUserInfo(clientNum) = *cvars;
  }
}

void kyAsyncServer::BeginLocalClient() {
  kyDict& info = GetUserInfo(localClientNum);
  const kyStr name = info.GetString("ui_name", "Player");
  asyncNetwork->SetRealName(name.c_str(), info, true, true);
  if (kyGame* game = Com_Game()) {
    game->UserInfoChanged(localClientNum);
    game->ClientBegin(localClientNum, false);
  }
}

// Returns the bot's slot, or -1. Zombies do not count as used, yet their slots are not free
// either, so -1 can come back below maxPlayers while dropped clients wait to be freed.
int kyAsyncServer::AllocateBot(int maxPlayers) {
  int used = 0;
  int slot = -1;
  for (int i = 0; i < MAX_ASYNC_CLIENTS; i++) {
    if (clients[i].state > SCS_ZOMBIE) {
      used++;
    } else if (slot < 0 && clients[i].state == SCS_FREE) {
      slot = i;
    }
  }
  if (used >= maxPlayers || slot < 0) {
    return -1;
  }
  InitLocalClient(slot, "Bot", true);
  kyGame* game = Com_Game();
  kyStr name;
  if (game) {
    game->GetBotName(slot, name);
  }
  kyDict& info = GetUserInfo(slot);
  info.Set("ui_name", name.c_str());
  info.Set("ui_autoSwitchEmptyWeapons", "1");
  info.Set("ui_ignoreExplosiveWeapons", "1");
  info.Set("ui_postArmFindBestWeapon", "1");
  info.Set("ui_advancedFlightControls", "0");
  info.Set("ui_advancedDrivingControls", "0");
  if (game) {
    game->UserInfoChanged(slot);
    game->ClientBegin(slot, true);
  }
  const kyDict copy = info;
  UpdateUserInfo(slot, copy, true, true);
  return slot;
}

int kyAsyncServer::SetBotName(int clientNum, const char* name) {
  kyServerClient& cl = clients[clientNum];
  if (!cl.isBot || cl.state == SCS_FREE) {
    return -1;
  }
  // Changed as a copy, since UpdateUserInfo sends the new information out and then stores it.
  kyDict info = GetUserInfo(clientNum);
  info.Set("ui_name", name ? name : "");
  UpdateUserInfo(clientNum, info, true, true);
  return 1;
}

int kyAsyncServer::SetBotUserCmd(int clientNum, const usercmd_t& cmd) {
  kyServerClient& cl = clients[clientNum];
  if (!cl.isBot || cl.state == SCS_FREE) {
    return -1;
  }
  // The command is stamped with the server's own frame and time whatever the caller filled in, and
  // lands in the ring slot of the current frame: frame 300 goes to slot 44. A remote client's
  // commands reach the same ring through ProcessUserCmds.
  usercmd_t& slot = cl.usercmds[gameFrame & 255];
  slot = cmd;
  slot.gameFrame = gameFrame;
  slot.gameTime = gameTime;
  slot.duplicateCount = 0;
  cl.lastCmdFrame = gameFrame;
  cl.lastCmdTime = gameTime;
  return 1;
}
