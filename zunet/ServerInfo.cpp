// The body of the server's info replies: what the running server tells a scanning or connecting
// client about itself and its players, and the reader of the same layout.
#include "zunet/ServerInfo.h"

#include "corelib/data/BitMsg.h"
#include "corelib/host/CVarSystem.h"
#include "corelib/text/Str.h"
#include "framework/session/Session.h"
#include "network/AsyncNetwork.h"
#include "network/server/AsyncServer.h"
#include "zunet/NetService.h"

namespace {

// Slot numbers from this on end the player list.
constexpr int PLAYER_LIST_END = MAX_ASYNC_CLIENTS;
constexpr int MAX_NAME = 32;  // with its terminator

// The fields every body ends with: a ranking value, the ranked flag, two values this server never
// fills, then either a pair of values (bit 1) or the count of interested players (bit 0).
void WriteTail(kyBitMsg& msg, int interested) {
  msg.WriteLong(0);
  msg.WriteByte(0);  // unranked
  msg.WriteLong(0);
  msg.WriteByte(0);
  msg.WriteBits(0, 1);
  msg.WriteByte(interested > 255 ? 255 : interested);
}

}  // namespace

void zuNetSessionManager::WriteServerInfo(kyBitMsg& msg, int kind) {
  kyDict empty;
  const kyDict* infoDict = gameSession ? gameSession->ServerInfoDict() : nullptr;
  const kyDict& info = infoDict ? *infoDict : empty;
  if (kind == SERVERINFO_STATUS) {
    int numClients = 0;
    int numBots = 0;
    for (int i = 0; i < MAX_ASYNC_CLIENTS; i++) {
      const kyServerClient& client = asyncServer->GetClient(i);
      if (client.state >= SCS_CONNECTED) {
        numClients++;
        numBots += client.isBot ? 1 : 0;
      }
    }
    msg.WriteString(info.GetString("si_name", ""));
    msg.WriteByte(cvarSystem->GetCVarInteger("si_maxPlayers"));
    msg.WriteByte(asyncServer->IsPure() ? 1 : 0);
    msg.WriteString(info.GetString("si_map", ""));
    msg.WriteString(cvarSystem->GetCVarString("fs_game"));
    msg.WriteDeltaDict(info, nullptr);
    msg.WriteByte(numClients);
    msg.WriteByte(numBots);
  } else {
    msg.WriteDeltaDict(info, nullptr);
    for (int i = 0; i < MAX_ASYNC_CLIENTS; i++) {
      const kyServerClient& client = asyncServer->GetClient(i);
      if (client.state < SCS_CONNECTED) {
        continue;
      }
      const kyDict* userInfoDict = gameSession ? gameSession->UserInfoDict(i) : nullptr;
      const kyDict& userInfo = userInfoDict ? *userInfoDict : empty;
      kyStr name = userInfo.GetString("ui_name", client.userName.c_str());
      kyAsyncNetwork::MakeRealName(name, userInfo, true, false);
      kyStr clanTag;
      kyAsyncNetwork::MakeRealName(clanTag, userInfo, false, true);
      int clanTagPosition = 0;
      userInfo.GetInt("ui_clanTagPosition", "0", clanTagPosition);
      msg.WriteByte(i);
      msg.WriteShort(client.ping < -32768 ? -32768 : (client.ping > 32767 ? 32767 : client.ping));
      msg.WriteString(name.c_str(), MAX_NAME);
      msg.WriteByte(client.isBot ? 1 : 0);
      msg.WriteString(clanTag.c_str(), MAX_NAME);
      msg.WriteByte(clanTagPosition != 0 ? 1 : 0);
    }
    msg.WriteByte(PLAYER_LIST_END);
  }
  WriteTail(msg, asyncServer->NumInterested());
}

bool ReadServerInfo(const kyBitMsg& msg, int kind, zuServerInfo& out) {
  char text[1024];
  out.info.Clear();
  out.players.Clear();
  if (kind == zuNetSessionManager::SERVERINFO_STATUS) {
    kyDict head;
    msg.ReadString(text, sizeof(text));
    head.Set("si_name", text);
    head.SetInt("si_maxPlayers", msg.ReadByte());
    head.Set("si_pure", msg.ReadByte() != 0 ? "1" : "0");
    msg.ReadString(text, sizeof(text));
    head.Set("si_map", text);
    msg.ReadString(text, sizeof(text));
    head.Set("fs_game", text);
    msg.ReadDeltaDict(out.info, &head);
    out.numClients = msg.ReadByte();
    out.numBots = msg.ReadByte();
  } else {
    msg.ReadDeltaDict(out.info, nullptr);
    // A slot of 32 or more ends the list; so does a body that runs out (ReadByte gives -1 then).
    for (int slot = msg.ReadByte(); slot >= 0 && slot < PLAYER_LIST_END; slot = msg.ReadByte()) {
      zuServerInfoPlayer player;
      player.slot = slot;
      player.ping = msg.ReadShort();
      msg.ReadString(player.name, sizeof(player.name));
      player.isBot = msg.ReadByte() == 1;
      msg.ReadString(player.clanTag, sizeof(player.clanTag));
      player.clanTagPosition = msg.ReadByte();
      if (msg.IsReadOverflowed()) {
        return false;
      }
      if (out.players.Num() < MAX_ASYNC_CLIENTS) {
        out.players.Append(player);
      }
    }
  }
  msg.ReadLong();
  out.ranked = msg.ReadByte() == 1;
  msg.ReadLong();
  msg.ReadByte();
  if (msg.ReadBits(1) == 1) {
    msg.ReadLong();
    msg.ReadLong();
    out.interested = 0;
  } else {
    out.interested = msg.ReadByte();
  }
  return !msg.IsReadOverflowed();
}
