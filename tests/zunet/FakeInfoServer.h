// A UDP socket on 127.0.0.1 that plays servers answering a LAN search: it reads a search's request
// and sends infoResponse replies, whole or spoiled.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "corelib/data/BitMsg.h"
#include "corelib/data/Dict.h"
#include "network/server/AsyncServer.h"

// A UDP socket on 127.0.0.1 that plays servers answering a search.
struct kyFakeInfoServer {
  kyFakeInfoServer() {
    fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    socklen_t length = sizeof(a);
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
    port = ntohs(a.sin_port);
  }
  ~kyFakeInfoServer() { close(fd); }
  // The tags of the next request within the time; false when none came.
  bool NextRequest(int32_t& tag1, int32_t& tag2, sockaddr_in& from, int timeoutMs = 2000) {
    pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) {
      return false;
    }
    uint8_t data[256];
    socklen_t length = sizeof(from);
    const ssize_t n = recvfrom(fd, data, sizeof(data), 0, reinterpret_cast<sockaddr*>(&from), &length);
    kyBitMsg msg;
    msg.InitRead(data, static_cast<int>(n));
    msg.SetSize(static_cast<int>(n));
    msg.BeginReading();
    char command[32];
    msg.ReadShort();
    msg.ReadString(command, sizeof(command));
    tag1 = msg.ReadLong();
    tag2 = msg.ReadLong();
    return std::string(command) == "getInfo" && !msg.IsReadOverflowed();
  }
  // An infoResponse; bodyCut shortens its body by that many bytes.
  void Reply(const sockaddr_in& to, int32_t tag1, int32_t tag2, int protocol = ASYNC_PROTOCOL_VERSION,
             int bodyCut = 0) {
    uint8_t bodyData[256];
    kyBitMsg body;
    body.Init(bodyData, sizeof(bodyData));
    kyDict info;
    info.Set("si_name", "fake");
    body.WriteDeltaDict(info, nullptr);
    body.WriteByte(32);
    body.WriteLong(0);
    body.WriteByte(0);
    body.WriteLong(0);
    body.WriteByte(0);
    body.WriteBits(0, 1);
    body.WriteByte(0);
    uint8_t data[512];
    kyBitMsg msg;
    msg.Init(data, sizeof(data));
    msg.WriteShort(-1);
    msg.WriteString("infoResponse");
    msg.WriteLong(tag1);
    msg.WriteLong(tag2);
    msg.WriteLong(protocol);
    msg.WriteLong(body.GetSize() - bodyCut);
    msg.WriteData(bodyData, body.GetSize() - bodyCut);
    sendto(fd, data, msg.GetSize(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
  }
  int fd;
  int port;
};
