// The body of the server's info replies: what the running server tells a scanning or connecting
// client about itself and its players, and the reader of the same layout.
#include "zunet/ServerInfo.h"

#include <cstdio>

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

namespace {

constexpr int MAX_DICT_TEXT = 1024;

// Reads one body; with out null it only walks the fields (no dictionary is touched, so the service
// thread may check a reply with it).
bool ReadBody(const kyBitMsg& msg, int kind, zuServerInfo* out) {
  char key[MAX_DICT_TEXT];
  char value[MAX_DICT_TEXT];
  if (out) {
    out->info.Clear();
    out->players.Clear();
  }
  if (kind == zuNetSessionManager::SERVERINFO_STATUS) {
    static const char* const headKeys[] = {"si_name", "si_maxPlayers", "si_pure", "si_map", "fs_game"};
    for (int i = 0; i < 5; i++) {
      if (i == 1 || i == 2) {
        const int number = msg.ReadByte();
        std::snprintf(value, sizeof(value), "%i", i == 2 ? (number != 0 ? 1 : 0) : number);
      } else {
        msg.ReadString(value, sizeof(value));
      }
      if (out) {
        out->info.Set(headKeys[i], value);
      }
    }
  }
  // The server information as a delta against what was read so far: changed pairs, then removed
  // keys, each list ended by an empty text.
  while (msg.ReadString(key, sizeof(key)) != 0) {
    msg.ReadString(value, sizeof(value));
    if (out) {
      out->info.Set(key, value);
    }
  }
  while (msg.ReadString(key, sizeof(key)) != 0) {
    if (out) {
      out->info.Delete(key);
    }
  }
  if (kind == zuNetSessionManager::SERVERINFO_STATUS) {
    const int numClients = msg.ReadByte();
    const int numBots = msg.ReadByte();
    if (out) {
      out->numClients = numClients;
      out->numBots = numBots;
    }
  } else {
    // A slot of 32 or more ends the list; so does a body that runs out (ReadByte gives -1 then).
    int kept = 0;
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
      if (out && kept < MAX_ASYNC_CLIENTS) {
        out->players.Append(player);
      }
      kept++;
    }
  }
  msg.ReadLong();
  const bool ranked = msg.ReadByte() == 1;
  msg.ReadLong();
  msg.ReadByte();
  int interested = 0;
  if (msg.ReadBits(1) == 1) {
    msg.ReadLong();
    msg.ReadLong();
  } else {
    interested = msg.ReadByte();
  }
  if (out) {
    out->ranked = ranked;
    out->interested = interested;
  }
  return !msg.IsReadOverflowed();
}

}  // namespace

bool zuNetSessionManager::ReadServerInfoSummary(const kyBitMsg& msg, int kind, kyDict& info, bool& ranked,
                                                int& interested) {
  zuServerInfo out;
  const bool whole = ReadServerInfo(msg, kind, out);
  info = out.info;
  ranked = out.ranked;
  interested = out.interested;
  return whole;
}

bool ReadServerInfo(const kyBitMsg& msg, int kind, zuServerInfo& out) { return ReadBody(msg, kind, &out); }

bool IsWholeServerInfo(const kyBitMsg& msg, int kind) { return ReadBody(msg, kind, nullptr); }
