// The client half of the UDP game protocol. Until clients connect it holds its port and a frame
// that has nothing to do; it is never active.
#pragma once

#include "corelib/host/Port.h"

class kyAsyncClient {
public:
  virtual ~kyAsyncClient() = default;

  // Opens the client's port on a number the system chooses; true when it is open.
  bool InitPort();
  virtual void ClosePort();
  bool IsPortOpen() const { return port.GetSocket() != 0; }

  virtual void RunFrame() {}
  virtual bool IsActive() const { return false; }
  virtual void DisconnectFromServer() {}
  // The "serverInfo" command: without a server name, the local server's printout.
  virtual void GetServerInfo(const char* serverName);

private:
  kyPort port;
};

extern kyAsyncClient* asyncClient;
