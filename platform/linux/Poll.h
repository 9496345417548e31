// Poll sets: one wait over the download server's listening socket and its connections.
#pragma once

#include <sys/select.h>

class kyTCP;
class kyTCPServer;

enum {
  POLL_READ = 1,
  POLL_WRITE = 2,
  POLL_ERROR = 4,
};

struct pollSet_t {
  int highest;  // highest descriptor with any interest; -1 when none
  fd_set wantRead, wantWrite, wantError;
  fd_set gotRead, gotWrite, gotError;
};

void Sys_PollClear(pollSet_t& set);
// Sets the socket's interest (POLL_* bits; 0 removes it). Owners without a socket, and
// descriptors the set cannot hold, are left out.
void Sys_PollAddServer(pollSet_t& set, const kyTCPServer& server, int interest);
void Sys_PollAddConnection(pollSet_t& set, const kyTCP& connection, int interest);
// Waits at most timeoutMsec (negative: no limit); the ready count, 0 on timeout, -1 on failure.
int Sys_Poll(pollSet_t& set, int timeoutMsec);
// The socket's POLL_* bits from the last wait.
int Sys_PollServerState(const pollSet_t& set, const kyTCPServer& server);
int Sys_PollConnectionState(const pollSet_t& set, const kyTCP& connection);
