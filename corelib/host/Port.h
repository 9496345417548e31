// The UDP port the networking code sends and receives datagrams through; the platform layer
// implements it.
#pragma once

#include "corelib/host/NetAdr.h"

class kyPort;

// Opens a non-blocking broadcast-capable UDP socket bound to net_ip (any address when it is empty
// or "localhost") and the port number (-1: one the system chooses). False and no socket on failure.
bool IPSocket(kyPort& port, int portNumber);

class kyPort {
public:
  kyPort();
  virtual ~kyPort();

  void Close();
  // Datagrams to a bad address are refused with a warning; without a socket nothing happens.
  // Virtual so that a channel can be driven through an in-memory pipe.
  virtual void SendPacket(const netadr_t& to, const void* data, int size);
  // One waiting datagram; false when none is waiting, on errors, and for a datagram larger than
  // the buffer (dropped whole rather than handed on cut).
  bool GetPacket(netadr_t& from, void* data, int& size, int maxSize);
  // As GetPacket after waiting at most timeoutMsec for a datagram (negative: no wait).
  bool GetPacketBlocking(netadr_t& from, void* data, int& size, int maxSize, int timeoutMsec);

  const netadr_t& GetAdr() const { return boundTo; }
  int GetSocket() const { return netSocket; }

private:
  friend bool IPSocket(kyPort& port, int portNumber);
  // Receives one datagram with no wait; the error number of a failure, 0 on success, -1 when it
  // was too large for the buffer.
  int Receive(netadr_t& from, void* data, int& size, int maxSize);

  netadr_t boundTo;
  int netSocket;  // 0 = none
};
