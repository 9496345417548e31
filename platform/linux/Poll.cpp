// Poll sets over listening sockets and connections.
#include <errno.h>
#include <sys/time.h>

#include <cstring>

#include "corelib/host/Common.h"
#include "platform/linux/Poll.h"
#include "platform/linux/TCP.h"

namespace {

bool Holds(int fd) { return fd > 0 && fd < FD_SETSIZE; }

void SetInterest(pollSet_t& set, int fd, int interest) {
  if (!Holds(fd)) {
    return;
  }
  fd_set* sets[3] = {&set.wantRead, &set.wantWrite, &set.wantError};
  for (int i = 0; i < 3; i++) {
    if (interest & (1 << i)) {
      FD_SET(fd, sets[i]);
    } else {
      FD_CLR(fd, sets[i]);
    }
  }
  if (interest) {
    if (fd > set.highest) {
      set.highest = fd;
    }
    return;
  }
  if (fd == set.highest) {
    while (set.highest >= 0 && !FD_ISSET(set.highest, &set.wantRead) && !FD_ISSET(set.highest, &set.wantWrite) &&
           !FD_ISSET(set.highest, &set.wantError)) {
      set.highest--;
    }
  }
}

int State(const pollSet_t& set, int fd) {
  if (!Holds(fd)) {
    return 0;
  }
  return (FD_ISSET(fd, &set.gotRead) ? POLL_READ : 0) | (FD_ISSET(fd, &set.gotWrite) ? POLL_WRITE : 0) |
         (FD_ISSET(fd, &set.gotError) ? POLL_ERROR : 0);
}

}  // namespace

void Sys_PollClear(pollSet_t& set) {
  set.highest = -1;
  FD_ZERO(&set.wantRead);
  FD_ZERO(&set.wantWrite);
  FD_ZERO(&set.wantError);
  FD_ZERO(&set.gotRead);
  FD_ZERO(&set.gotWrite);
  FD_ZERO(&set.gotError);
}

void Sys_PollAddServer(pollSet_t& set, const kyTCPServer& server, int interest) {
  SetInterest(set, server.GetSocket(), interest);
}

void Sys_PollAddConnection(pollSet_t& set, const kyTCP& connection, int interest) {
  SetInterest(set, connection.GetSocket(), interest);
}

int Sys_Poll(pollSet_t& set, int timeoutMsec) {
  set.gotRead = set.wantRead;
  set.gotWrite = set.wantWrite;
  set.gotError = set.wantError;
  timeval limit;
  timeval* wait = nullptr;
  if (timeoutMsec >= 0) {
    limit.tv_sec = timeoutMsec / 1000;
    limit.tv_usec = (timeoutMsec % 1000) * 1000;
    wait = &limit;
  }
  const int result = select(set.highest + 1, &set.gotRead, &set.gotWrite, &set.gotError, wait);
  if (result < 0) {
    common->Printf("POLL:%s\n", strerror(errno));
    FD_ZERO(&set.gotRead);
    FD_ZERO(&set.gotWrite);
    FD_ZERO(&set.gotError);
  }
  return result;
}

int Sys_PollServerState(const pollSet_t& set, const kyTCPServer& server) { return State(set, server.GetSocket()); }

int Sys_PollConnectionState(const pollSet_t& set, const kyTCP& connection) {
  return State(set, connection.GetSocket());
}
