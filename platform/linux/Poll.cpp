// Poll sets over listening sockets and connections, on poll(2) so that no descriptor value is too
// large for the set.
#include "corelib/host/Poll.h"

#include <errno.h>

#include <cstring>

#include "corelib/host/Common.h"
#include "corelib/host/TCP.h"

namespace {

// The index found here is valid in fds, want and got alike, since the three arrays describe the
// same socket at the same position; -1 means the descriptor is not in the set.
int Find(const pollSet_t& set, int fd) {
  for (size_t i = 0; i < set.fds.size(); i++) {
    if (set.fds[i].fd == fd) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

// POLLERR, POLLHUP and POLLNVAL need no request, as poll reports them regardless; POLLPRI stands
// in for select's exceptional condition.
short Events(int interest) {
  return static_cast<short>(((interest & POLL_READ) ? POLLIN : 0) | ((interest & POLL_WRITE) ? POLLOUT : 0) |
                            ((interest & POLL_ERROR) ? POLLPRI : 0));
}

// The new interest replaces the old one: READ followed by WRITE leaves only WRITE.
void SetInterest(pollSet_t& set, int fd, int interest) {
  if (fd <= 0) {
    return;
  }
  // Unknown bits go first, so an interest of 8 becomes 0 and removes the entry.
  interest &= POLL_READ | POLL_WRITE | POLL_ERROR;
  const int i = Find(set, fd);
  if (interest == 0) {
    if (i >= 0) {
      // All three arrays lose the same position, or later lookups would pair a socket with
      // another's result.
      set.fds.erase(set.fds.begin() + i);
      set.want.erase(set.want.begin() + i);
      set.got.erase(set.got.begin() + i);
    }
    return;
  }
  if (i >= 0) {
    set.fds[i].events = Events(interest);
    set.want[i] = interest;
    return;
  }
  pollfd p;
  p.fd = fd;
  p.events = Events(interest);
  p.revents = 0;
  set.fds.push_back(p);
  set.want.push_back(interest);
  set.got.push_back(0);
}

int State(const pollSet_t& set, int fd) {
  const int i = Find(set, fd);
  return i >= 0 ? set.got[i] : 0;
}

}  // namespace

void Sys_PollClear(pollSet_t& set) {
  set.fds.clear();
  set.want.clear();
  set.got.clear();
}

void Sys_PollAddServer(pollSet_t& set, const kyTCPServer& server, int interest) {
  SetInterest(set, server.GetSocket(), interest);
}

void Sys_PollAddConnection(pollSet_t& set, const kyTCP& connection, int interest) {
  SetInterest(set, connection.GetSocket(), interest);
}

int Sys_Poll(pollSet_t& set, int timeoutMsec) {
  // Old results are cleared before the wait, so after a failed one each socket reads as 0.
  for (size_t i = 0; i < set.fds.size(); i++) {
    set.fds[i].revents = 0;
    set.got[i] = 0;
  }
  const int result = poll(set.fds.data(), static_cast<nfds_t>(set.fds.size()), timeoutMsec < 0 ? -1 : timeoutMsec);
  if (result < 0) {
    common->Printf("POLL:%s\n", strerror(errno));
    return result;
  }
  // As with select, a hung-up or failed socket counts as readable and writable, so that the next
  // read or write reports what happened.
  int ready = 0;
  for (size_t i = 0; i < set.fds.size(); i++) {
    const short r = set.fds[i].revents;
    // A hang-up on a socket wanting READ and WRITE gives bits 3 even without POLLIN or POLLOUT.
    const bool broken = (r & (POLLERR | POLLHUP | POLLNVAL)) != 0;
    int bits = 0;
    if ((set.want[i] & POLL_READ) && ((r & POLLIN) || broken)) {
      bits |= POLL_READ;
    }
    if ((set.want[i] & POLL_WRITE) && ((r & POLLOUT) || broken)) {
      bits |= POLL_WRITE;
    }
    // A plain hang-up is not an error here; it shows only through READ and WRITE.
    if ((set.want[i] & POLL_ERROR) && (r & (POLLPRI | POLLERR | POLLNVAL))) {
      bits |= POLL_ERROR;
    }
    set.got[i] = bits;
    // Sockets are counted, not bits: one that is both readable and writable adds 1.
    ready += bits != 0 ? 1 : 0;
  }
  return ready;
}

int Sys_PollServerState(const pollSet_t& set, const kyTCPServer& server) { return State(set, server.GetSocket()); }

int Sys_PollConnectionState(const pollSet_t& set, const kyTCP& connection) {
  return State(set, connection.GetSocket());
}
