// The pieces of the network demo files, field by field: typed reads that answer false at the end
// of the file instead of stopping the game, user-command records, dictionaries and the connection
// state block, each read checked against the file before anything is used.
#pragma once

#include <cstdint>

#include "corelib/host/NetAdr.h"
#include "framework/game/Usercmd.h"
#include "network/channel/MsgChannel.h"

class kyDict;
class kyFile;

constexpr int DEMO_USERCMD_RECORD = 26;
constexpr int DEMO_MAX_CLIENT_NUM = 32;
// No connection's prediction or residual time comes near this many milliseconds.
constexpr int DEMO_MAX_CLOCK_MSEC = 10000;

// The ".ndm" header as it lies in the file.
struct demoHeader_t {
  int32_t id;
  int32_t version;
  int32_t protocol;
  int32_t userCmdOffset;
};
static_assert(sizeof(demoHeader_t) == 16, "the demo header is 16 bytes");

// The connection state block: the client's fields of a connection in game, its 256 x 32 user
// command ring and its game channel's receiving side.
struct demoConnectionState_t {
  int32_t declChecksum;
  int32_t clientTime;
  int32_t gameChannelId;
  int32_t clientNum;
  int32_t clientPrediction;
  int32_t clientPredictTime;
  int32_t lastConnectTime;
  netadr_t serverAddress;
  int32_t serverGameChannelId;
  int32_t serverChallenge;
  int32_t lastReceivedSequence;
  int32_t snapshotSequence;
  int32_t snapshotGameFrame;
  int32_t snapshotGameTime;
  uint8_t gameInitId;
  int32_t gameFrame;
  int32_t gameTime;
  int32_t gameTimeResidual;
  usercmd_t userCmds[256][32];
  msgReceiveState_t channel;
};

bool Demo_ReadInt(kyFile* file, int32_t& value);
// The bytes left between the file's position and its end.
int Demo_Remaining(kyFile* file);

void Demo_WriteUserCmd(kyFile* file, const usercmd_t& cmd);
// False when fewer than 4 bytes could be read, the game frame is -1 (the end mark) or the record
// is cut short.
bool Demo_ReadUserCmd(kyFile* file, usercmd_t& cmd);

void Demo_WriteDictionary(kyFile* file, const kyDict& dict);
// Empties the dictionary and reads the pairs; a negative count is an empty dictionary. False when
// a count or a string length reaches past the file (reason says which).
bool Demo_ReadDictionary(kyFile* file, kyDict& dict, const char*& reason);

void Demo_WriteConnectionState(kyFile* file, const demoConnectionState_t& state);
// False, with the first fault in reason, when the block is cut short or holds values no
// connection has: a client number outside 0 to 32, prediction or residual time beyond
// DEMO_MAX_CLOCK_MSEC, a snapshot frame more than 256 frames from the game frame, or a channel
// state that kyMsgChannel::IsValidReceiveState refuses.
bool Demo_ReadConnectionState(kyFile* file, demoConnectionState_t& state, const char*& reason);

// The demo clock: now scaled by the scale from base on (base moves to now when rebase is set),
// then the milliseconds it moved past realTime, limited to 0 to 100; realTime becomes the scaled
// time.
int Demo_ScaledAdvance(int now, float scale, bool rebase, int& base, int& realTime);
