// Poll sets: one wait over the download server's listening socket and its connections; the platform
// layer implements them.
#pragma once

#include <poll.h>

#include <vector>

class kyTCP;
class kyTCPServer;

enum {
  POLL_READ = 1,
  POLL_WRITE = 2,
  POLL_ERROR = 4,
};

// Any number of descriptors of any value: a server with many connections sees all of them.
struct pollSet_t {
  std::vector<pollfd> fds;  // one entry per descriptor with an interest
  std::vector<int> want;    // its POLL_* interest
  std::vector<int> got;     // its POLL_* bits from the last wait
};

void Sys_PollClear(pollSet_t& set);
// Sets the socket's interest (POLL_* bits; 0 removes it). Owners without a socket are left out.
void Sys_PollAddServer(pollSet_t& set, const kyTCPServer& server, int interest);
void Sys_PollAddConnection(pollSet_t& set, const kyTCP& connection, int interest);
// Waits at most timeoutMsec (negative: no limit); the number of ready descriptors, 0 on timeout, -1
// on failure.
int Sys_Poll(pollSet_t& set, int timeoutMsec);
// The socket's POLL_* bits from the last wait.
int Sys_PollServerState(const pollSet_t& set, const kyTCPServer& server);
int Sys_PollConnectionState(const pollSet_t& set, const kyTCP& connection);
