// A port whose sent datagrams queue in memory instead of going out, so two channels can talk
// without a socket and a test can drop, reorder or change packets on the way.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "corelib/host/Port.h"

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
