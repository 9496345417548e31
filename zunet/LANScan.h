// The LAN search: a service-thread task that asks every server on the local networks for its info
// and keeps the answers that carry its tags, as sessions for the caller's list.
#pragma once

#include <cstdint>

#include "corelib/containers/List.h"
#include "corelib/host/NetAdr.h"
#include "zunet/NetServiceLocal.h"

// A server found on the LAN: no host text, its address as "a.b.c.d:port" ("localhost:port" for
// 127.0.0.1).
class zuNetSession_LAN : public zuNetSession {
public:
  explicit zuNetSession_LAN(const netadr_t& address);
  const char* GetHostText() const override { return ""; }
  const char* GetAddressText() const override { return addressText; }
  const netadr_t& GetAddress() const { return address; }

private:
  netadr_t address;
  char addressText[32];
};

class zuNetTask_LANScan : public zuNetTask_Local {
public:
  static constexpr int COLLECT_MSEC = 1000;
  static constexpr int MAX_SESSIONS = 256;

  // Opens the task's socket; IsOpen tells whether that worked. Main thread.
  zuNetTask_LANScan(zuNetService_Local& service, kyList<zuNetSession*>& result,
                    const kyList<zuLANScanInterface>& interfaces, int firstPort, int numPorts);
  ~zuNetTask_LANScan() override;
  bool IsOpen() const { return socketFd >= 0; }

  bool Step() override;
  void Deliver() override;

  // The machine's running IPv4 interfaces.
  static void ListInterfaces(kyList<zuLANScanInterface>& out);
  // Checks one datagram against the search's tags, the protocol word and a bounded body; the
  // datagram is untrusted.
  static bool IsMatchingReply(const uint8_t* data, int size, int32_t tag1, int32_t tag2);

private:
  void SendRequests();
  void Receive();

  kyList<zuNetSession*>& result;  // touched only in Deliver
  kyList<zuLANScanInterface> interfaces;
  int firstPort;
  int numPorts;
  int socketFd = -1;
  int32_t tags[2];
  int startTime = 0;
  bool sent = false;
  kyList<netadr_t> found;  // service thread until the task finished
};
