// A port whose sent datagrams queue in memory instead of going out, so two channels can talk
// without a socket and a test can drop, reorder or change packets on the way.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "corelib/data/BitMsg.h"
#include "corelib/host/Port.h"
#include "network/channel/MsgChannel.h"

struct kyPipePacket {
  netadr_t to;
  std::vector<uint8_t> bytes;
};

class kyPacketPipe : public kyPort {
public:
  void SendPacket(const netadr_t& to, const void* data, int size) override {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    sent.push_back({to, std::vector<uint8_t>(p, p + size)});
  }
  std::deque<kyPipePacket> sent;
};

// A loopback address with the given port.
inline netadr_t kyPipeAddress(uint16_t port) {
  netadr_t a{};
  a.type = NA_IP;
  a.ip[0] = 127;
  a.ip[3] = 1;
  a.port = port;
  return a;
}

// Queues the bytes as one reliable message of the channel (false when its queue is full).
inline bool QueueReliable(kyMsgChannel& channel, const std::vector<uint8_t>& bytes) {
  kyBitMsg msg;
  msg.InitRead(bytes.data(), static_cast<int>(bytes.size()));
  msg.SetSize(static_cast<int>(bytes.size()));
  return channel.SendReliableMessage(msg);
}

// Sends the bytes as one unreliable message of the channel with its queued reliable ones; the
// packets it put on the wire, its fragments included.
inline std::deque<kyPipePacket> SendThrough(kyMsgChannel& channel, const std::vector<uint8_t>& bytes, int time = 0) {
  kyBitMsg msg;
  msg.InitRead(bytes.data(), static_cast<int>(bytes.size()));
  msg.SetSize(static_cast<int>(bytes.size()));
  kyPacketPipe out;
  channel.SendMessage(out, time, msg);
  while (channel.HasUnsentFragments()) {
    channel.SendFragment(out, time);
  }
  return out.sent;
}
