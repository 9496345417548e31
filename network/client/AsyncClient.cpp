// The client's port and its "serverInfo" answer while no connection exists.
#include "network/client/AsyncClient.h"

#include "corelib/host/Common.h"
#include "network/server/AsyncServer.h"

bool kyAsyncClient::InitPort() {
  if (!IsPortOpen() && !IPSocket(port, -1)) {
    return false;
  }
  return true;
}

void kyAsyncClient::ClosePort() { port.Close(); }

void kyAsyncClient::GetServerInfo(const char* serverName) {
  if (serverName[0] == '\0') {
    if (asyncServer->IsActive()) {
      asyncServer->PrintServerInfo();
    } else {
      common->Printf("no server found\n");
    }
    return;
  }
  common->Printf("serverInfo: asking a remote server is not available in this build\n");
}
