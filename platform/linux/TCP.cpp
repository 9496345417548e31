// TCP connections and listening sockets.
#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>

#include "corelib/host/Common.h"
#include "platform/linux/Net.h"
#include "platform/linux/NetLocal.h"
#include "corelib/host/TCP.h"

// A kyTCPServer listens and hands each accepted socket to a kyTCP, which owns it, reads and writes
// through it, and closes it. In both classes an fd of 0 means no socket, so new descriptors are
// kept off that number before they are stored. Listen must succeed before Accept can work.
// Accepted sockets and the listener are non-blocking, so callers poll: a call with nothing to do
// returns at once.
kyTCP::kyTCP() : address(), fd(0) {}

kyTCP::~kyTCP() { Close(); }

void kyTCP::Close() {
  if (fd) {
    close(fd);
    fd = 0;
  }
}

// Takes ownership of socket, which must not be the descriptor already held, since that one is
// closed first.
void kyTCP::Attach(int socket, const netadr_t& peer) {
  Close();
  fd = socket;
  address = peer;
}

void kyTCP::Copy(const kyTCP& other) {
  if (&other == this) {
    return;
  }
  Close();
  address = other.address;
  if (other.fd) {
    // The duplicate shares one connection with the original: bytes read through either are gone
    // for both, and the connection stays open until both are closed. The 1 asks for a descriptor
    // of at least 1.
    int copy = Sys_KeepOffZero(fcntl(other.fd, F_DUPFD_CLOEXEC, 1));
    if (copy < 0) {
      common->Printf("ERROR: kyTCP::Copy: dup: %s\n", strerror(errno));
      copy = 0;
    }
    fd = copy;
  }
}

void kyTCP::Take(kyTCP& other) {
  if (&other == this) {
    return;
  }
  Attach(other.fd, other.address);
  // Clearing the source keeps its destructor from closing the socket that now belongs to this
  // object.
  other.fd = 0;
}

int kyTCP::Read(void* data, int size) {
  if (!fd) {
    common->Printf("kyTCP::Read: not initialized\n");
    return -1;
  }
  // A recv of no bytes would return 0, which further down means that the peer has closed, so an
  // empty request is answered here.
  if (size <= 0 || !data) {
    return 0;
  }
  ssize_t got;
  do {
    got = recv(fd, data, static_cast<size_t>(size), 0);
  } while (got < 0 && errno == EINTR);
  if (got < 0) {
    // Nothing has arrived yet: 0 means try again later, while -1 means an error or the end of the
    // connection. Neither closes fd; that is left to the caller.
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      return 0;
    }
    common->Printf("ERROR: kyTCP::Read: %s\n", strerror(errno));
    return -1;
  }
  if (got == 0) {
    common->DPrintf("kyTCP::Read: read 0 bytes - assume connection closed\n");
    return -1;
  }
  return static_cast<int>(got);
}

int kyTCP::Write(const void* data, int size) {
  if (!fd) {
    common->Printf("kyTCP::Write: not initialized\n");
    return -1;
  }
  if (size <= 0 || !data) {
    return 0;
  }
  // MSG_NOSIGNAL makes a write to a gone peer fail with EPIPE on this call alone, so the process's
  // signal actions are never swapped while other threads run.
  ssize_t sent;
  do {
    sent = send(fd, data, static_cast<size_t>(size), MSG_NOSIGNAL);
  } while (sent < 0 && errno == EINTR);
  if (sent < 0) {
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      return 0;
    }
    common->Printf("ERROR: kyTCP::Write: %s\n", strerror(errno));
    return -1;
  }
  // This may be less than size: if 600 of 1000 bytes were taken, the caller must send the other
  // 400 itself.
  return static_cast<int>(sent);
}

kyTCPServer::kyTCPServer() : address(), fd(0) {}

kyTCPServer::~kyTCPServer() { Close(); }

void kyTCPServer::Close() {
  if (fd) {
    close(fd);
    fd = 0;
  }
  address = netadr_t();
}

bool kyTCPServer::Listen(const char* host, int port) {
  // Port and host are checked before the old socket is closed, so a bad argument leaves a running
  // server as it was, while a later failure leaves none.
  if (port < -1 || port > 65535) {
    common->Printf("ERROR: kyTCPServer::Listen: bad port %i\n", port);
    return false;
  }
  sockaddr_in sa;
  if (!Sys_BindSockAdr(host, port, &sa)) {
    common->Printf("ERROR: kyTCPServer::Listen: host '%s' does not resolve\n", host);
    return false;
  }

  if (fd) {
    // The old socket is closed rather than leaked.
    common->Warning("kyTCPServer::Listen: already initialized?\n");
    Close();
  }

  int s = Sys_KeepOffZero(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (s < 0) {
    common->Printf("ERROR: kyTCPServer::Listen: socket: %s\n", strerror(errno));
    return false;
  }
  if (bind(s, reinterpret_cast<const sockaddr*>(&sa), sizeof(sa)) < 0) {
    // Logged before close, which could change errno.
    common->Printf("ERROR: kyTCPServer::Listen: bind: %s\n", strerror(errno));
    close(s);
    return false;
  }
  if (listen(s, 10) < 0) {
    common->Printf("ERROR: kyTCPServer::Listen: listen: %s\n", strerror(errno));
    close(s);
    return false;
  }
  // Lets Accept return false at once when nobody is waiting.
  const int flags = fcntl(s, F_GETFL, 0);
  if (flags < 0 || fcntl(s, F_SETFL, flags | O_NONBLOCK) < 0) {
    common->Printf("ERROR: kyTCPServer::Listen: fcntl / O_NONBLOCK: %s\n", strerror(errno));
    close(s);
    return false;
  }
  // The bound port, so a server asked for any port can tell its clients where it listens.
  socklen_t length = sizeof(sa);
  getsockname(s, reinterpret_cast<sockaddr*>(&sa), &length);
  Sys_SockAdrToNetAdr(sa, &address);
  // Stored last, so a failed Listen leaves fd at 0 and the object closed.
  fd = s;
  common->DPrintf("Opened TCP connection (listen)\n");
  return true;
}

bool kyTCPServer::Accept(kyTCP& connection) {
  if (!fd) {
    common->Printf("kyTCPServer::Accept: not initialized\n");
    return false;
  }
  sockaddr_in sa;
  socklen_t length = sizeof(sa);
  memset(&sa, 0, sizeof(sa));
  // On Linux an accepted socket does not inherit O_NONBLOCK from the listener, so it is asked for
  // here; without it Read would wait for data.
  int s = accept4(fd, reinterpret_cast<sockaddr*>(&sa), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
  // Covers both an empty queue and a real error; connection keeps the socket it already had.
  if (s < 0) {
    return false;
  }
  s = Sys_KeepOffZero(s);
  if (s < 0) {
    return false;
  }
  netadr_t peer;
  Sys_SockAdrToNetAdr(sa, &peer);
  connection.Attach(s, peer);
  return true;
}

int kyTCPServer::NumWaiting() const {
  if (!fd) {
    return -1;
  }
  // A listening socket's TCP information counts the established connections in its queue, for a
  // fraction of what an accept that finds none costs.
  tcp_info info;
  socklen_t length = sizeof(info);
  // The kernel may fill in less than the whole struct, so length must reach past tcpi_unacked. The
  // state is checked because on a connected socket that field counts unacknowledged segments
  // instead.
  if (getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0 ||
      length < offsetof(tcp_info, tcpi_unacked) + sizeof(info.tcpi_unacked) || info.tcpi_state != TCP_LISTEN) {
    return -1;
  }
  // With three clients connected but not yet accepted this is 3. An empty queue gives 0, whereas
  // -1 means the count is unknown.
  return static_cast<int>(info.tcpi_unacked);
}
