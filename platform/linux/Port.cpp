// The UDP port: opening, sending and receiving datagrams, with and without waiting.
#include <arpa/inet.h>
#include <errno.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "corelib/host/CVar.h"
#include "corelib/host/Common.h"
#include "platform/linux/Net.h"
#include "platform/linux/NetLocal.h"
#include "corelib/host/Port.h"

// Opens a UDP socket on the address named by net_ip and hands it to the port, which then sends and
// receives through it without blocking. Whatever the port held is closed first, so after a failure
// it is closed, not still on its old socket. The descriptor reaches netSocket only once every step
// has succeeded; until then each failing step closes it itself. A netSocket of 0 means closed, and
// the send and receive methods test for it before doing anything.
bool IPSocket(kyPort& port, int portNumber) {
  port.Close();
  common->Printf("Opening IP socket: %s:%i\n", net_ip.GetString(), portNumber);
  if (portNumber < -1 || portNumber > 65535) {
    common->Printf("ERROR: IPSocket: bad port %i\n", portNumber);
    return false;
  }
  sockaddr_in sa;
  if (!Sys_BindSockAdr(net_ip.GetString(), portNumber, &sa)) {
    common->Printf("ERROR: IPSocket: net_ip '%s' does not resolve\n", net_ip.GetString());
    return false;
  }

  int s = Sys_KeepOffZero(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP));
  if (s < 0) {
    common->Printf("ERROR: IPSocket: socket: %s", strerror(errno));
    return false;
  }
  int on = 1;
  // GetPacket depends on non-blocking mode to return at once when nothing is queued.
  if (ioctl(s, FIONBIO, &on) < 0) {
    common->Printf("ERROR: IPSocket: ioctl FIONBIO:%s\n", strerror(errno));
    close(s);
    return false;
  }
  if (setsockopt(s, SOL_SOCKET, SO_BROADCAST, &on, sizeof(on)) < 0) {
    common->Printf("ERROR: IPSocket: setsockopt SO_BROADCAST:%s\n", strerror(errno));
    close(s);
    return false;
  }

  if (bind(s, reinterpret_cast<const sockaddr*>(&sa), sizeof(sa)) < 0) {
    common->Printf("ERROR: IPSocket: bind: %s\n", strerror(errno));
    close(s);
    return false;
  }
  socklen_t length = sizeof(sa);
  // With port -1 the system picks the port at bind, so the real number has to be read back for
  // boundTo.
  if (getsockname(s, reinterpret_cast<sockaddr*>(&sa), &length) < 0) {
    common->Printf("ERROR: IPSocket: getsockname: %s\n", strerror(errno));
    close(s);
    return false;
  }
  Sys_SockAdrToNetAdr(sa, &port.boundTo);
  port.netSocket = s;
  return true;
}

kyPort::kyPort() : boundTo(), netSocket(0) {}

kyPort::~kyPort() { Close(); }

// Zeroing netSocket makes a second call, such as the destructor's, leave the descriptor number
// alone; it may belong to another file by then.
void kyPort::Close() {
  if (netSocket) {
    close(netSocket);
    netSocket = 0;
  }
  boundTo = netadr_t();
}

void kyPort::SendPacket(const netadr_t& to, const void* data, int size) {
  if (to.type == NA_BAD) {
    common->Warning("kyPort::SendPacket: bad address type NA_BAD - ignored");
    return;
  }
  // A null data pointer is accepted with size 0, which sends an empty datagram.
  if (!netSocket || size < 0 || (!data && size > 0)) {
    return;
  }
  sockaddr_in sa;
  Sys_NetAdrToSockAdr(to, &sa);
  if (sendto(netSocket, data, static_cast<size_t>(size), 0, reinterpret_cast<const sockaddr*>(&sa), sizeof(sa)) < 0) {
    // errno is saved first because formatting the address could change it before strerror runs.
    const int err = errno;
    common->Printf("kyPort::SendPacket ERROR: to %s: %s\n", Sys_NetAdrToString(to), strerror(err));
  }
}

// Returns 0 with size set, a positive errno value, or -1 for a datagram that was too large; size
// is written only on success. Callers must have checked the socket, the buffer and that maxSize is
// positive.
int kyPort::Receive(netadr_t& from, void* data, int& size, int maxSize) {
  sockaddr_in sa;
  socklen_t length = sizeof(sa);
  memset(&sa, 0, sizeof(sa));
  // MSG_TRUNC reports the datagram's real length, so one that did not fit is noticed.
  ssize_t got = recvfrom(netSocket, data, static_cast<size_t>(maxSize), MSG_TRUNC, reinterpret_cast<sockaddr*>(&sa),
                         &length);
  if (got < 0) {
    return errno;
  }
  Sys_SockAdrToNetAdr(sa, &from);
  // A 1500-byte datagram with a 1400-byte buffer gives got = 1500: data holds its first 1400
  // bytes, the rest is gone, and the result is -1.
  if (got > maxSize) {
    common->DPrintf("kyPort: dropped a %i-byte packet from %s, larger than the %i-byte buffer\n",
                    static_cast<int>(got), Sys_NetAdrToString(from), maxSize);
    return -1;
  }
  size = static_cast<int>(got);
  return 0;
}

bool kyPort::GetPacket(netadr_t& from, void* data, int& size, int maxSize) {
  if (!netSocket || !data || maxSize <= 0) {
    return false;
  }
  const int err = Receive(from, data, size, maxSize);
  if (err == 0) {
    return true;
  }
  // An empty queue is the normal case, and ECONNREFUSED only tells that an earlier datagram found
  // no listener, so neither is logged.
  if (err > 0 && err != EAGAIN && err != EWOULDBLOCK && err != ECONNREFUSED) {
    common->DPrintf("kyPort::GetPacket recvfrom(): %s\n", strerror(err));
  }
  return false;
}

bool kyPort::GetPacketBlocking(netadr_t& from, void* data, int& size, int maxSize, int timeoutMsec) {
  if (!netSocket || !data || maxSize <= 0) {
    return false;
  }
  // A negative timeout means a single try without waiting, unlike Sys_Poll, where it waits without
  // limit.
  if (timeoutMsec < 0) {
    return GetPacket(from, data, size, maxSize);
  }
  // poll rather than select: a descriptor past the select set's size must not overrun it.
  pollfd wait;
  wait.fd = netSocket;
  wait.events = POLLIN;
  wait.revents = 0;
  const int ready = poll(&wait, 1, timeoutMsec);
  if (ready < 0) {
    // A signal ends the wait early; it is not resumed, and the caller sees the same false as for a
    // timeout.
    if (errno == EINTR) {
      common->DPrintf("kyPort::GetPacketBlocking: select EINTR\n");
      return false;
    }
    common->Error("kyPort::GetPacketBlocking: select failed: %s\n", strerror(errno));
  }
  if (ready == 0) {
    return false;
  }
  const int err = Receive(from, data, size, maxSize);
  if (err == 0) {
    return true;
  }
  if (err > 0) {
    common->DPrintf("kyPort::GetPacketBlocking: %s\n", strerror(err));
  }
  return false;
}
