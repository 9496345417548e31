// Free ports of 127.0.0.1 for tests that listen or send on loopback.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// A port of 127.0.0.1 of that socket type that was free a moment ago (the system's choice,
// released at once).
inline int FreePort(int type) {
  int s = socket(AF_INET, type | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a));
  socklen_t len = sizeof(a);
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  close(s);
  return ntohs(a.sin_port);
}
inline int FreeUdpPort() { return FreePort(SOCK_DGRAM); }
inline int FreeTcpPort() { return FreePort(SOCK_STREAM); }
