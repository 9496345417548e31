// A network address as the protocol and the message code carry it: kind, IPv4 bytes, port.
#pragma once

#include <cstdint>
#include <cstring>

enum netadrtype_t {
  NA_BAD = 0,
  NA_LOOPBACK = 1,
  NA_BROADCAST = 2,
  NA_IP = 3,
};

struct netadr_t {
  int32_t type;   // a netadrtype_t
  uint8_t ip[4];  // in network order: ip[0] is the first number of the dotted form
  uint16_t port;  // host order
};

// The same machine, whatever the port.
inline bool SameBaseAddress(const netadr_t& a, const netadr_t& b) {
  return a.type == b.type && std::memcmp(a.ip, b.ip, sizeof(a.ip)) == 0;
}
