// A server run inside the test program: real command and cvar systems, a recording game module and
// session, and a port whose replies queue in memory. Requests go straight to the server's
// connectionless handler as datagrams of bytes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "corelib/data/BitMsg.h"
#include "corelib/data/Dict.h"
#include "corelib/text/Str.h"
#include "framework/input/UsercmdGen.h"
#include "framework/session/Session.h"
#include "network/front/NetCVars.h"
#include "network/server/AsyncServer.h"
#include "tests/framework/FrameworkTestEnv.h"
#include "tests/framework/NullGame.h"
#include "tests/network/PacketPipe.h"
#include "tests/support/SessionStub.h"

// Sets up a kyAsyncServer that a test drives by plain calls: kyRequest builds a datagram, Send
// passes it to ProcessMessage and hands back the replies caught in pipe, and kyReply reads them.
// The recording game and session write to one shared kyServerTrace, so the order of calls across
// both can be checked. The fixture puts its game and session into commonLocal and gameSession
// while it lives, then sets gameSession back and leaves commonLocal with no game.
extern kyCVar net_ip;
extern kyCVar net_port;

// What the game module and the session were asked, in order.
struct kyServerTrace {
  std::vector<std::string> calls;
  void Note(const std::string& s) { calls.push_back(s); }
};

struct kyRecordingServerGame : kyNullGame {
  kyServerTrace* trace = nullptr;
  int mapStartAnswer = 1;  // 0 refuse, 1 start, 2 nothing to do
  void UserInfoChanged(int n) override { trace->Note("UserInfoChanged " + std::to_string(n)); }
  // The entry reads "MapStart", not the method's name: client 3 with the flag set gives "MapStart
  // 3 true".
  void ResetClientState(int n, bool flag) override {
    trace->Note("MapStart " + std::to_string(n) + (flag ? " true" : " false"));
  }
  // Both strings are filled whatever mapStartAnswer is, so a refusal also carries a map name:
  // "test" gives "maps/test".
  int ResolveMapStart(const char* argument, kyStr& reason, kyStr& mapName) override {
    trace->Note(std::string("ResolveMapStart ") + argument);
    reason = "no such map";
    mapName = kyStr("maps/") + argument;
    return mapStartAnswer;
  }
  void RunServerFrame(const usercmd_t*, int msec) override { trace->Note("RunServerFrame " + std::to_string(msec)); }
  void ServerShutdown() override { trace->Note("ServerShutdown"); }
  void ClientSlotReset(int n) override { trace->Note("ClientSlotReset " + std::to_string(n)); }
  void ExtraFrame(const usercmd_t&, int msec) override { trace->Note("ExtraFrame " + std::to_string(msec)); }
};

struct kyRecordingServerSession : kySessionStub {
  kyServerTrace* trace = nullptr;
  kyDict serverInfo;
  kyDict userInfo[32];
  void Stop() override { trace->Note("session.Stop"); }
  // The three flags end the entry as digits with no space between them: map test, id 7, true,
  // false, true gives "session.ExecuteMapChange test 7 101".
  void ExecuteMapChange(const char* map, int spawnId, bool wipe, bool waitForWipe, bool userMap) override {
    trace->Note(std::string("session.ExecuteMapChange ") + map + " " + std::to_string(spawnId) + " " +
                std::to_string(wipe) + std::to_string(waitForWipe) + std::to_string(userMap));
  }
  kyDict* ServerInfoDict() override { return &serverInfo; }
  kyDict* UserInfoDict(int n) override { return &userInfo[n]; }
  void ShowLocalizedMessage(int kind, const wchar_t*, const char* title) override {
    trace->Note("session.ShowLocalizedMessage " + std::to_string(kind) + " " + title);
  }
  void PurgeSplashScreen() override { trace->Note("session.PurgeSplashScreen"); }
  void SetGameInitFlag(bool set) override { gameInitFlag = set; }
  bool GetGameInitFlag() const override { return gameInitFlag; }
  bool gameInitFlag = false;
};

// The same command every time it is asked for.
struct kyFixedUsercmdGen : kyUsercmdGen {
  // Zeroed until a test fills it; TicCmd ignores its argument, so the same values serve any frame.
  usercmd_t cmd = {};
  void Init() override {}
  void InitForNewMap() override {}
  void Shutdown() override {}
  void Clear() override {}
  void ClearAngles() override {}
  usercmd_t TicCmd(int) override { return cmd; }
  void BuildCurrentUsercmd() override {}
  usercmd_t MakeUsercmd(bool) override { return cmd; }
  void ButtonEvent(zuBoundCommand*, bool) override {}
  bool ProcessEvent(const sysEvent_t&) override { return false; }
};

// The fourth address byte is replaced by last, so kyLoopback(7001, 2) is another host on the same
// port as kyLoopback(7001).
inline netadr_t kyLoopback(uint16_t port, uint8_t last = 1) {
  netadr_t a = kyPipeAddress(port);
  a.ip[3] = last;
  return a;
}

// A request datagram: -1, the command word, then the caller's fields.
class kyRequest {
public:
  explicit kyRequest(const char* command) {
    msg.Init(data, sizeof(data));
    msg.WriteShort(-1);
    msg.WriteString(command);
  }
  // Public so that a test can append its fields; what it writes lands in data, from which Bytes
  // copies the written part.
  kyBitMsg msg;
  std::vector<uint8_t> Bytes() const { return std::vector<uint8_t>(data, data + msg.GetSize()); }

private:
  uint8_t data[4096];
};

class kyServerFixture {
public:
  kyServerFixture() {
    env.Use(net_ip);
    env.Use(net_port);
    env.Use(net_serverDedicated);
    env.Use(net_allowCheats);
    env.Use(net_serverSpeexQuality);
    env.Use(net_serverMaxClientRate);
    env.Use(net_serverMaxRepeaterRate);
    env.Use(net_serverClientTimeout);
    env.Use(net_serverZombieTimeout);
    net_ip.SetString("127.0.0.1");
    net_port.SetInteger(-1);
    net_serverDedicated.SetInteger(1);
    game.trace = &trace;
    session.trace = &trace;
    savedSession = gameSession;
    gameSession = &session;
    commonLocal.SetGame(&game);
    server = std::make_unique<kyAsyncServer>();
    server->SetPort(&pipe);
  }
  ~kyServerFixture() {
    // The server goes first, while gameSession still points at the recording session; restoring
    // the pointer earlier would send any teardown call elsewhere.
    server.reset();
    commonLocal.SetGame(nullptr);
    gameSession = savedSession;
  }

  // Hands the datagram to the server as the port would; the replies it sent.
  std::vector<kyPipePacket> Send(const std::vector<uint8_t>& bytes, const netadr_t& from) {
    // Replies left from earlier calls or from RunFrame are thrown away, so the result holds those
    // to this datagram alone.
    pipe.sent.clear();
    // Writable and whole-message sized: a channel rebuilds a message's body in place.
    std::vector<uint8_t> copy(bytes);
    copy.resize(std::max<size_t>(copy.size() + 1, kyMsgChannel::MAX_MESSAGE_SIZE));
    kyBitMsg msg;
    msg.Init(copy.data(), static_cast<int>(copy.size()));
    // The size is that of the datagram, so the zero padding added to copy is not read as part of
    // the message.
    msg.SetSize(static_cast<int>(bytes.size()));
    msg.BeginReading();
    server->ProcessMessage(from, msg);
    std::vector<kyPipePacket> out(pipe.sent.begin(), pipe.sent.end());
    pipe.sent.clear();
    return out;
  }
  std::vector<kyPipePacket> Send(const kyRequest& request, const netadr_t& from) { return Send(request.Bytes(), from); }

  kyFrameworkTestEnv env;
  kyServerTrace trace;
  kyRecordingServerGame game;
  kyRecordingServerSession session;
  kyPacketPipe pipe;
  std::unique_ptr<kyAsyncServer> server;

private:
  kySession* savedSession;
};

// A reply read back field by field.
class kyReply {
public:
  explicit kyReply(const kyPipePacket& p) : bytes(p.bytes) {
    // The spare byte gives an empty packet a buffer to point at too; the message size below leaves
    // it out.
    bytes.resize(bytes.size() + 1);
    msg.InitRead(bytes.data(), static_cast<int>(p.bytes.size()));
    msg.SetSize(static_cast<int>(p.bytes.size()));
    msg.BeginReading();
    // Marker and command are taken here, which leaves msg at the first field of the body; a test
    // must then read the fields in the order the server wrote them.
    marker = msg.ReadShort();
    char text[2048];
    msg.ReadString(text, sizeof(text));
    command = text;
  }
  std::string String() {
    char text[32768];
    msg.ReadString(text, sizeof(text));
    return text;
  }
  std::vector<uint8_t> bytes;
  kyBitMsg msg;
  int marker;
  std::string command;
};
