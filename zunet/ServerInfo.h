// The body of a server's info, status and extended-info replies as a scanning client reads it back:
// the twin of zuNetSessionManager::WriteServerInfo, which lays the same fields out.
#pragma once

#include "corelib/containers/List.h"
#include "corelib/data/Dict.h"

class kyBitMsg;

struct zuServerInfoPlayer {
  int slot;
  int ping;
  char name[32];
  bool isBot;
  char clanTag[32];
  int clanTagPosition;  // 0 before the name, 1 after
};

struct zuServerInfo {
  kyDict info;
  kyList<zuServerInfoPlayer> players;  // info and extended bodies only
  int numClients = 0;                  // status bodies only
  int numBots = 0;
  bool ranked = false;
  int interested = 0;
};

// Reads a body of the given kind (zuNetSessionManager::serverInfoKind_t) from msg. False, with out
// holding what was read so far, when the body ends before its last field; every read stays inside
// the message, and at most 32 players are kept.
bool ReadServerInfo(const kyBitMsg& msg, int kind, zuServerInfo& out);
// The same checks without keeping anything: no dictionary is touched, so any thread may call it.
bool IsWholeServerInfo(const kyBitMsg& msg, int kind);
