// A client connected to a server that the test plays: the connect response taken as the real one
// would arrive, then the server's channel packets built with a channel of the test's own.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "corelib/data/BitMsg.h"
#include "corelib/data/Dict.h"
#include "framework/compressors/Compressor_FixedHuffman.h"
#include "network/AsyncNetwork.h"
#include "network/client/AsyncClient.h"
#include "network/front/NetCVars.h"
#include "tests/network/ServerFixture.h"

// What a test may set of a client before the replies it hands it.
struct kyAsyncClientTestPeer {
  static void SetState(kyAsyncClient& c, clientState_t state, const netadr_t& server) {
    c.active = true;
    c.clientState = state;
    c.serverAddress = server;
    c.gameChannelId = 11;
    c.voiceChannelId = 12;
    c.serverGameChannelId = 21;
    c.serverVoiceChannelId = 22;
    c.serverChallenge = 0x1234;
  }
  // One game step with that much time due.
  static void RunGameStep(kyAsyncClient& c, int residual) {
    c.gameTimeResidual = residual;
    c.clientPredictTime = 0;
    c.GameStep();
  }
  static void ClearRelayBase(kyAsyncClient& c) { c.relayCoder.Clear(); }
  // The extra-frame decision with that much of the tic gone, the game steps' time sum given and
  // the clock taken at realTime; the residual it left.
  static bool RunUnlockedFrame(kyAsyncClient& c, int residual, int stepSum, int realTime, int& residualAfter) {
    c.gameTimeResidual = residual;
    c.clientPredictTime = 0;
    c.frameTimeSum = stepSum;
    c.realTime = realTime;
    const bool ran = c.RunUnlockedFrame();
    residualAfter = c.gameTimeResidual;
    return ran;
  }
  static void HandleDownloads(kyAsyncClient& c) { c.HandleDownloads(); }
  // The clock reading of the client's last frame.
  static void SetRealTime(kyAsyncClient& c, int realTime) { c.realTime = realTime; }
  // A download request with that identifier awaits its answer, for the packs given.
  static void AwaitDownloadInfo(kyAsyncClient& c, int id, const std::vector<int>& asked) {
    c.downloadRequestId = id;
    c.requestedChecksums[0] = 0;
    for (size_t i = 0; i < asked.size() && i < MAX_PURE_PAKS; i++) c.requestedChecksums[i + 1] = asked[i];
    c.requestedCount = static_cast<int>(asked.size());
  }
  // The connection step at that client time.
  static void SetupConnection(kyAsyncClient& c, int clientTime) {
    c.clientTime = clientTime;
    c.SetupConnection();
  }
};

struct kyClientGame : kyRecordingServerGame {
  int applied = 0;
  std::vector<uint8_t> entityBytes;  // of the last snapshot applied
  bool ApplySnapshot(int, int, int, int, int, const kyBitMsg& entities, const kyBitMsg&) override {
    applied++;
    entityBytes.assign(entities.GetReadData(), entities.GetReadData() + entities.GetSize());
    return true;
  }
  void ReadUserInfo(const kyBitMsg& msg, kyDict& info) override { msg.ReadDeltaDict(info, nullptr); }
};

class kyClientFixture : public kyServerFixture {
public:
  static constexpr uint16_t SERVER_PORT = 27999;

  kyClientFixture() {
    for (kyCVar* v : {&net_verbose, &net_clientMaxPrediction, &net_clientPrediction, &net_clientServerTimeout,
                      &net_clientUsercmdBackup, &net_serverMaxUsercmdRelay}) {
      env.Use(*v);
    }
    net_serverDedicated.SetInteger(0);
    kyAsyncNetwork::CreateCompressors();
    clientGame.trace = &trace;
    commonLocal.SetGame(&clientGame);
    savedGen = usercmdGen;
    usercmdGen = &gen;
    Reset();
  }
  ~kyClientFixture() {
    usercmdGen = savedGen;
    client.reset();
    commonLocal.SetGame(&game);
    kyAsyncNetwork::FreeCompressors();
  }
  // A fresh client and server channel.
  void Reset() {
    client = std::make_unique<kyAsyncClient>();
    serverChannel.Setup(ClientAddress(), 21);
    trace.calls.clear();
  }
  void QueueReliable(const std::vector<uint8_t>& bytes) { ::QueueReliable(serverChannel, bytes); }
  static netadr_t ServerAddress() { return kyLoopback(SERVER_PORT); }
  static netadr_t ClientAddress() { return kyLoopback(40000); }
  // Hands read each message the client's channel put on the wire, taken by a channel standing for
  // the server (which read may ask for the message's reliable part), past the channel's header.
  template <typename Read>
  static void ForEachChannelMessage(const kyPacketPipe& pipe, Read read) {
    kyMsgChannel reader;
    reader.Setup(ClientAddress(), 11);
    std::vector<uint8_t> buffer(kyMsgChannel::MAX_MESSAGE_SIZE);
    for (const kyPipePacket& p : pipe.sent) {
      std::copy(p.bytes.begin(), p.bytes.end(), buffer.begin());
      kyBitMsg msg;
      msg.Init(buffer.data(), static_cast<int>(buffer.size()));
      msg.SetSize(static_cast<int>(p.bytes.size()));
      msg.BeginReading();
      msg.ReadShort();
      int sequence = 0;
      if (reader.ReceiveMessage(ClientAddress(), 0, msg, sequence)) {
        read(reader, msg);
      }
    }
  }

  // The client connecting, then the server's connect response: the client is connected as slot 3
  // to a server with the given information (the map maps/test.world when it names none).
  void Connect(int gameInitId = 5, kyDict info = kyDict(), bool gameInitFlag = false) {
    kyAsyncClientTestPeer::SetState(*client, CS_CONNECTING, ServerAddress());
    if (!info.FindKey("si_map")) {
      info.Set("si_map", "maps/test.world");
    }
    kyRequest r("connectResponse");
    r.msg.WriteShort(11);
    r.msg.WriteShort(12);
    r.msg.WriteLong(3);
    r.msg.WriteByte(gameInitId);
    r.msg.WriteLong(100);
    r.msg.WriteLong(3300);
    r.msg.WriteBits(gameInitFlag ? 1 : 0, 1);
    r.msg.WriteDeltaDict(info, nullptr);
    Receive(r.Bytes());
  }
  // Hands the datagram to the client as its port would.
  void Receive(const std::vector<uint8_t>& bytes, const netadr_t& from = ServerAddress()) {
    buffer.assign(kyMsgChannel::MAX_MESSAGE_SIZE, 0);
    std::copy(bytes.begin(), bytes.begin() + std::min(bytes.size(), buffer.size()), buffer.begin());
    kyBitMsg msg;
    msg.Init(buffer.data(), static_cast<int>(buffer.size()));
    msg.SetSize(static_cast<int>(std::min(bytes.size(), buffer.size())));
    msg.BeginReading();
    client->ProcessPacket(from, msg);
  }
  // A server message on the game channel: the reliable messages queued, then the unreliable one.
  void ReceiveFromServer(const std::vector<std::vector<uint8_t>>& reliable, const std::vector<uint8_t>& unreliable) {
    for (const std::vector<uint8_t>& r : reliable) {
      QueueReliable(r);
    }
    for (const kyPipePacket& p : SendThrough(serverChannel, unreliable)) {
      Receive(p.bytes);
    }
  }

  kyClientGame clientGame;
  std::unique_ptr<kyAsyncClient> client;
  kyMsgChannel serverChannel;
  std::vector<uint8_t> buffer;
  kyFixedUsercmdGen gen;
  kyUsercmdGen* savedGen;
};

// The bytes of a message written by the caller.
template <typename Write>
std::vector<uint8_t> MessageBytes(Write write) {
  std::vector<uint8_t> data(kyMsgChannel::MAX_MESSAGE_SIZE);
  kyBitMsg msg;
  msg.Init(data.data(), static_cast<int>(data.size()));
  write(msg);
  data.resize(msg.GetSize());
  return data;
}

// A snapshot of the game init: the entity block and the command block as the server codes them;
// lengthOverride, when given, replaces the entity block's stored plain length.
inline std::vector<uint8_t> Snapshot(int initId, const std::vector<uint8_t>& entities, const std::vector<uint8_t>& commands,
                              int lengthOverride = 0x10000, int offsetOverride = -1) {
  return MessageBytes([&](kyBitMsg& msg) {
    msg.WriteByte(initId);
    msg.WriteByte(3);
    kyCompressor_FixedHuffman* ent = kyAsyncNetwork::GetEntityCompressor();
    kyCompressor_FixedHuffman* cmd = kyAsyncNetwork::GetUsercmdCompressor();
    const int entCoded = ent->CodedSize(entities.data(), static_cast<int>(entities.size()));
    msg.WriteShort(offsetOverride >= 0 ? offsetOverride : 4);
    msg.WriteShort(4 + entCoded);
    msg.WriteShort(lengthOverride != 0x10000 ? lengthOverride : static_cast<int>(entities.size()));
    if (entCoded > 0) {
      ent->EncodeBlock(entities.data(), static_cast<int>(entities.size()), msg.GetByteSpace(entCoded));
    }
    const int cmdCoded = cmd->CodedSize(commands.data(), static_cast<int>(commands.size()));
    msg.WriteShort(static_cast<int>(commands.size()));
    if (cmdCoded > 0) {
      cmd->EncodeBlock(commands.data(), static_cast<int>(commands.size()), msg.GetByteSpace(cmdCoded));
    }
  });
}

// The fixed fields of a command block: sequence, frame, time, repeats, time delta.
inline std::vector<uint8_t> CommandBlock(int sequence, int frame, int time) {
  return MessageBytes([&](kyBitMsg& msg) {
    msg.WriteLong(sequence);
    msg.WriteLong(frame);
    msg.WriteLong(time);
    msg.WriteByte(0);
    msg.WriteShort(0);
  });
}
