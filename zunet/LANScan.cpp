// The LAN search over a UDP socket of its own. It runs on the service thread, so it prints nothing
// and formats addresses itself: the platform's address texts share one buffer with the main thread.
#include "zunet/LANScan.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "corelib/data/BitMsg.h"
#include "corelib/host/Common.h"
#include "corelib/host/Sys.h"
#include "network/server/AsyncServer.h"
#include "zunet/ServerInfo.h"

namespace {

// Finds game servers on the local network by sending a request datagram to broadcast addresses and
// gathering the answers for a fixed time. FindSessions picks the interfaces, creates the task,
// whose constructor opens the socket, and hands it to the service. Step sends the requests on its
// first call and then collects replies on each call until the time is up. Deliver turns the
// collected addresses into sessions in the caller's list. Two tags chosen for each search tie the
// replies to it.
constexpr uint32_t LOOPBACK = 0x7F000001;
constexpr int MAX_DATAGRAM = 16384;

netadr_t AddressOf(const sockaddr_in& sa) {
  netadr_t a{};
  std::memcpy(a.ip, &sa.sin_addr.s_addr, 4);
  a.port = ntohs(sa.sin_port);
  a.type = ntohl(sa.sin_addr.s_addr) == LOOPBACK ? NA_LOOPBACK : NA_IP;
  return a;
}

}  // namespace

zuNetSession_LAN::zuNetSession_LAN(const netadr_t& address) : address(address) {
  const uint8_t* ip = address.ip;
  if (ip[0] == 127 && ip[1] == 0 && ip[2] == 0 && ip[3] == 1) {
    std::snprintf(addressText, sizeof(addressText), "localhost:%i", address.port);
  } else {
    std::snprintf(addressText, sizeof(addressText), "%i.%i.%i.%i:%i", ip[0], ip[1], ip[2], ip[3], address.port);
  }
}

zuNetTask_LANScan::zuNetTask_LANScan(zuNetService_Local& service, kyList<zuNetSession*>& result,
                                     const kyList<zuLANScanInterface>& interfaces, int firstPort, int numPorts)
    : zuNetTask_Local(service), result(result), interfaces(interfaces), firstPort(firstPort), numPorts(numPorts) {
  // If fewer random bytes arrive than asked for, both tags are replaced, so a half-filled pair is
  // not used.
  if (getrandom(tags, sizeof(tags), 0) != static_cast<ssize_t>(sizeof(tags))) {
    tags[0] = Sys_Milliseconds();
    tags[1] = ~tags[0];
  }
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  const int on = 1;
  sockaddr_in any{};
  any.sin_family = AF_INET;
  // Without SO_BROADCAST the system refuses to send to broadcast addresses. Binding to port 0 lets
  // it pick a free port, and the servers' answers come back there.
  if (fd < 0 || setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof(on)) != 0 ||
      bind(fd, reinterpret_cast<sockaddr*>(&any), sizeof(any)) != 0) {
    common->Warning("zuNetTask_LANScan: no socket for the LAN search: %s", std::strerror(errno));
    // Closing comes after the warning because close may change errno. The descriptor is negative
    // when socket itself failed.
    if (fd >= 0) {
      close(fd);
    }
    return;
  }
  // Set only once every step has succeeded; FindSessions asks IsOpen before it starts the task.
  socketFd = fd;
}

zuNetTask_LANScan::~zuNetTask_LANScan() {
  if (socketFd >= 0) {
    close(socketFd);
  }
}

// Gives addresses and masks in host order, which the broadcast arithmetic in SendRequests needs.
// On failure the list is empty, and a search then asks only this machine.
void zuNetTask_LANScan::ListInterfaces(kyList<zuLANScanInterface>& out) {
  out.Clear();
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) {
    return;
  }
  for (ifaddrs* i = list; i; i = i->ifa_next) {
    // An interface may have no address at all, so the null test comes before the family test.
    if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !i->ifa_netmask || !(i->ifa_flags & IFF_UP)) {
      continue;
    }
    zuLANScanInterface entry;
    entry.address = ntohl(reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr);
    entry.netmask = ntohl(reinterpret_cast<const sockaddr_in*>(i->ifa_netmask)->sin_addr.s_addr);
    out.Append(entry);
  }
  freeifaddrs(list);
}

void zuNetTask_LANScan::SendRequests() {
  uint8_t data[64];
  kyBitMsg msg;
  msg.Init(data, sizeof(data));
  msg.WriteShort(-1);
  msg.WriteString("getInfo");
  msg.WriteLong(tags[0]);
  msg.WriteLong(tags[1]);

  // The limited broadcast leaves through a real interface, so it goes out only when there is one;
  // each interface's own broadcast address and this machine follow.
  kyList<uint32_t> targets;
  for (int i = 0; i < interfaces.Num(); i++) {
    if ((interfaces[i].address >> 24) != 127) {
      targets.Append(0xFFFFFFFFu);
      break;
    }
  }
  for (int i = 0; i < interfaces.Num(); i++) {
    const uint32_t broadcast = interfaces[i].address | ~interfaces[i].netmask;
    if (targets.FindIndex(broadcast) < 0) {
      targets.Append(broadcast);
    }
  }
  targets.Append(LOOPBACK);
  for (int t = 0; t < targets.Num(); t++) {
    // Each target is asked on every port of the range: three targets and four ports make twelve
    // datagrams.
    for (int p = 0; p < numPorts; p++) {
      sockaddr_in to{};
      to.sin_family = AF_INET;
      to.sin_addr.s_addr = htonl(targets[t]);
      to.sin_port = htons(static_cast<uint16_t>(firstPort + p));
      // A network that cannot be reached just answers nothing.
      sendto(socketFd, data, msg.GetSize(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
    }
  }
}

// Accepts a datagram only if it has the reply's marker and command, this search's two tags, the
// same protocol version and a complete server information body.
bool zuNetTask_LANScan::IsMatchingReply(const uint8_t* data, int size, int32_t tag1, int32_t tag2) {
  kyBitMsg msg;
  msg.InitRead(data, size);
  msg.SetSize(size);
  msg.BeginReading();
  char command[32];
  if (msg.ReadShort() != -1) {
    return false;
  }
  msg.ReadString(command, sizeof(command));
  if (std::strcmp(command, "infoResponse") != 0) {
    return false;
  }
  const int32_t replyTag1 = msg.ReadLong();
  const int32_t replyTag2 = msg.ReadLong();
  const int32_t protocol = msg.ReadLong();
  const int32_t length = msg.ReadLong();
  // The overflow test covers all the reads above, so the numbers count only once it has passed.
  // With 200 bytes remaining, a length of 180 is accepted and 201 is refused.
  if (msg.IsReadOverflowed() || replyTag1 != tag1 || replyTag2 != tag2 || protocol != ASYNC_PROTOCOL_VERSION ||
      length < 0 || length > msg.GetRemainingData()) {
    return false;
  }
  kyBitMsg body;
  // A reader of its own, limited to the stated length, keeps the body check from running into
  // bytes after the body.
  body.InitRead(data + msg.GetReadCount(), length);
  body.SetSize(length);
  body.BeginReading();
  return IsWholeServerInfo(body, zuNetSessionManager::SERVERINFO_INFO);
}

void zuNetTask_LANScan::Receive() {
  uint8_t data[MAX_DATAGRAM];
  for (;;) {
    sockaddr_in from{};
    socklen_t fromLength = sizeof(from);
    // MSG_TRUNC returns the datagram's real length even when it did not fit, so one of 20000 bytes
    // shows up as larger than the buffer and is skipped instead of being parsed cut short.
    const ssize_t got = recvfrom(socketFd, data, sizeof(data), MSG_TRUNC, reinterpret_cast<sockaddr*>(&from),
                                 &fromLength);
    if (got < 0) {
      return;
    }
    // When the list is full the loop goes on reading and discarding until the socket has nothing
    // left.
    if (got > static_cast<ssize_t>(sizeof(data)) || found.Num() >= MAX_SESSIONS) {
      continue;
    }
    const netadr_t address = AddressOf(from);
    if (!sys->IsLANAddress(address) || !IsMatchingReply(data, static_cast<int>(got), tags[0], tags[1])) {
      continue;
    }
    bool duplicate = false;
    for (int i = 0; i < found.Num() && !duplicate; i++) {
      // A server reached by both the limited and the subnet broadcast answers more than once. The
      // port is compared too, so two servers on one machine stay separate entries.
      duplicate = std::memcmp(found[i].ip, address.ip, 4) == 0 && found[i].port == address.port;
    }
    if (!duplicate) {
      found.Append(address);
    }
  }
}

bool zuNetTask_LANScan::Step() {
  if (!sent) {
    SendRequests();
    sent = true;
    // Taken after sending, so the collecting time is not shortened by the sends.
    startTime = Sys_Milliseconds();
  }
  // Reading before the time check lets the last call still pick up answers that are already
  // waiting.
  Receive();
  return Sys_Milliseconds() - startTime >= COLLECT_MSEC;
}

void zuNetTask_LANScan::Deliver() {
  for (int i = 0; i < found.Num(); i++) {
    result.Append(new zuNetSession_LAN(found[i]));
  }
}

// ---------------------------------------------------------------------------------------------
// The session manager's search

void zuNetSessionManager_Local::SetScanInterfaces(const kyList<zuLANScanInterface>* list, int firstPort) {
  fixedInterfaces = list != nullptr;
  if (list) {
    scanInterfaces = *list;
  }
  scanFirstPort = firstPort;
}

// Null when the service thread is not running, the kind is unknown, the socket could not be opened
// or the service does not start the task.
zuNetTask* zuNetSessionManager_Local::FindSessions(kyList<zuNetSession*>& result, int kind) {
  if (!service.IsThreadRunning()) {
    return nullptr;
  }
  if (kind == SEARCH_ONLINE) {
    return service.FindOnlineSessions(result);
  }
  if (kind != SEARCH_LAN) {
    return nullptr;
  }
  if (!fixedInterfaces) {
    zuNetTask_LANScan::ListInterfaces(scanInterfaces);
  }
  auto* task = new zuNetTask_LANScan(service, result, scanInterfaces, scanFirstPort, LAN_SCAN_PORTS);
  if (!task->IsOpen()) {
    // The service has not been given the task yet, so it is freed here.
    delete task;
    return nullptr;
  }
  return service.StartTask(task) ? task : nullptr;
}
