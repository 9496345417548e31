// The network test rig: a dedicated server and other programs run as separate processes on
// 127.0.0.1, each with its own HOME and free ports, their output collected and each ended by its
// pid; a UDP socket to talk to them; the datagrams of the server's connectionless requests.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/FreePort.h"
#include "tests/support/ZektProcess.h"


// A UDP socket on 127.0.0.1 (port: 0 for any) that sends to one port of 127.0.0.1.
class kyUdpPeer {
public:
  explicit kyUdpPeer(int port = 0) {
    fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = Address(port);
    bound = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0;
  }
  ~kyUdpPeer() { close(fd); }
  kyUdpPeer(const kyUdpPeer&) = delete;
  kyUdpPeer& operator=(const kyUdpPeer&) = delete;

  bool IsBound() const { return bound; }
  void Send(int port, const std::vector<uint8_t>& bytes) {
    sockaddr_in a = Address(port);
    sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof(a));
  }
  // The next datagram within the time; false when none came.
  bool Receive(std::vector<uint8_t>& bytes, int timeoutMs) {
    pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) {
      return false;
    }
    bytes.resize(65536);
    socklen_t len = sizeof(lastFrom);
    const ssize_t n = recvfrom(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&lastFrom), &len);
    if (n < 0) {
      return false;
    }
    bytes.resize(static_cast<size_t>(n));
    return true;
  }
  // Sends to the sender of the last datagram received.
  void ReplyToLast(const std::vector<uint8_t>& bytes) {
    sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&lastFrom), sizeof(lastFrom));
  }
  // Throws away whatever is waiting.
  void Drain() {
    std::vector<uint8_t> bytes;
    while (Receive(bytes, 0)) {
    }
  }

private:
  static sockaddr_in Address(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    return a;
  }
  int fd = -1;
  bool bound = false;
  sockaddr_in lastFrom = {};
};

// A connectionless request: -1, the command word and its little-endian fields.
class kyRequestBytes {
public:
  explicit kyRequestBytes(const std::string& command) {
    bytes = {0xFF, 0xFF};
    bytes.insert(bytes.end(), command.begin(), command.end());
    bytes.push_back(0);
  }
  kyRequestBytes& Long(uint32_t v) {
    for (int i = 0; i < 4; i++) {
      bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    return *this;
  }
  kyRequestBytes& Short(uint16_t v) {
    bytes.push_back(static_cast<uint8_t>(v));
    bytes.push_back(static_cast<uint8_t>(v >> 8));
    return *this;
  }
  kyRequestBytes& Byte(uint8_t v) {
    bytes.push_back(v);
    return *this;
  }
  std::vector<uint8_t> bytes;
};

// The little-endian 32-bit field at a byte offset of a reply, 0 past its end.
inline uint32_t LongAt(const std::vector<uint8_t>& b, size_t at) {
  return at + 4 <= b.size() ? b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24)
                            : 0;
}

// The command word of a connectionless reply, empty when it is not one.
inline std::string ReplyCommand(const std::vector<uint8_t>& reply) {
  if (reply.size() < 3 || reply[0] != 0xFF || reply[1] != 0xFF) {
    return "";
  }
  std::string word;
  for (size_t i = 2; i < reply.size() && reply[i] != 0; i++) {
    word += static_cast<char>(reply[i]);
  }
  return word;
}

// A dedicated zekt on 127.0.0.1 with the sample game's pack, its own HOME, the given port (0:
// the built-in default numbers) and further start-up arguments.
inline std::unique_ptr<ZektProcess> StartDedicatedServer(const std::string& base, int port,
                                                         const std::vector<std::string>& extra = {}) {
  std::vector<std::string> args = {"+set", "net_serverDedicated", "1", "+set", "net_ip", "127.0.0.1",
                                   "+set", "fs_basepath", base};
  if (port != 0) {
    args.insert(args.end(), {"+set", "net_port", std::to_string(port)});
  }
  args.insert(args.end(), extra.begin(), extra.end());
  return std::make_unique<ZektProcess>(args, MakeTempDir(), true);
}

// A client zekt without drawing or sound, with its own HOME, that connects to target
// ("127.0.0.1:<port>") after the further start-up arguments.
inline std::unique_ptr<ZektProcess> StartClient(const std::string& base, const std::string& target,
                                                const std::vector<std::string>& extra = {}) {
  std::vector<std::string> args = {"+set", "fs_basepath", base, "+set", "com_skipRenderer", "1",
                                   "+set", "s_noSound",   "1",  "+set", "net_verbose",      "1"};
  args.insert(args.end(), extra.begin(), extra.end());
  args.insert(args.end(), {"+connect", target});
  return std::make_unique<ZektProcess>(args, MakeTempDir(), true);
}

// The position the sample game's "sampleGamePlayers" prints for player n of the process, -1 when
// it prints none within the time.
inline long PlayerPosition(ZektProcess& process, int n, int timeoutMs = 30000) {
  const std::string line = "samplegame: player " + std::to_string(n) + " at ";
  const size_t from = process.output.size();
  process.Send("sampleGamePlayers\n");
  if (!process.WaitFor(line, timeoutMs, from) || !process.WaitFor("\n", timeoutMs, process.output.find(line, from))) {
    return -1;
  }
  return std::atol(process.output.c_str() + process.output.find(line, from) + line.size());
}

// The UDP fault proxy between a listening port and the server's, with its fault options.
inline std::unique_ptr<ZektProcess> StartUdpFault(int listenPort, int upstreamPort,
                                                  const std::vector<std::string>& options) {
  std::vector<std::string> args = {"--listen", std::to_string(listenPort), "--upstream", std::to_string(upstreamPort)};
  args.insert(args.end(), options.begin(), options.end());
  return std::make_unique<ZektProcess>(args, MakeTempDir(), false, std::string(ZEKT_BIN_DIR) + "/udpfault", false);
}

// The resident memory of a process in kB, 0 when it cannot be read.
inline long ResidentKB(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmRSS:", 0) == 0) {
      return std::atol(line.c_str() + 6);
    }
  }
  return 0;
}
