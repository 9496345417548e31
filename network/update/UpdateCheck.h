// The check for a newer version of the game. Until it is built it has nothing to ask or download.
#pragma once

#include "corelib/host/NetAdr.h"

class kyBitMsg;

class kyUpdateCheck {
public:
  virtual ~kyUpdateCheck() = default;
  virtual void RunFrame() {}
  // An "upd" datagram that reached the server's port.
  virtual void ProcessUpdateMessage(const netadr_t& from, const kyBitMsg& msg) { (void)from, (void)msg; }
  // Forgets the update download's names and addresses.
  virtual void ClearDownloads() {}
};

extern kyUpdateCheck* updateCheck;
