// Free ports of 127.0.0.1 for tests that listen or send on loopback.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <string>

// Whether a socket of that type can be bound to the port of 127.0.0.1 now; 0 asks for the
// system's choice, which is returned (0 when none).
inline int BindablePort(int type, int port) {
  int s = socket(AF_INET, type | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  int got = 0;
  if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0) {
    socklen_t len = sizeof(a);
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    got = ntohs(a.sin_port);
  }
  close(s);
  return got;
}

// A port of 127.0.0.1 of that socket type, free now and kept for this program until it ends.
// The port is released before the caller's program binds it, so it is drawn from below the
// system's range of automatic ports (which a socket bound to port 0 or a connect elsewhere on the
// machine could otherwise be given in the meantime) and claimed by a lock file that every test
// program drawing from these numbers respects. The default server numbers 27733 to 27736 are
// never drawn.
inline int FreePort(int type) {
  static std::mt19937 random{std::random_device{}()};
  int low = 32768;
  std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> low;
  constexpr int first = 20000;
  constexpr int last = 27699;
  if (low > last) {
    const std::string folder = "/tmp/zekt-test-ports";
    mkdir(folder.c_str(), 01777);
    for (int attempt = 0; attempt < 1000; attempt++) {
      const int port = first + static_cast<int>(random() % (last - first + 1));
      const int fd = open((folder + "/" + std::to_string(port)).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
      if (fd < 0) {
        break;
      }
      if (flock(fd, LOCK_EX | LOCK_NB) == 0 && BindablePort(type, port) == port) {
        return port;  // the descriptor stays open: the claim lasts as long as this program
      }
      close(fd);
    }
  }
  return BindablePort(type, 0);
}
inline int FreeUdpPort() { return FreePort(SOCK_DGRAM); }
inline int FreeTcpPort() { return FreePort(SOCK_STREAM); }
