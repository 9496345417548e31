// TCP connections and listening sockets of the download server, all IPv4 and non-blocking; the
// platform layer implements them.
#pragma once

#include "corelib/host/NetAdr.h"

class kyTCP {
public:
  kyTCP();
  virtual ~kyTCP();

  // Takes the other connection's address and a duplicate of its socket, closing its own first.
  void Copy(const kyTCP& other);
  // Takes the other connection's address and socket, leaving it without one; closes its own first.
  void Take(kyTCP& other);
  // Bytes read; 0 when nothing is waiting; -1 on errors and once the peer has closed.
  int Read(void* data, int size);
  // Bytes written; 0 when the send buffer is full; -1 on errors, a gone peer included (which
  // never raises SIGPIPE).
  int Write(const void* data, int size);
  void Close();

  const netadr_t& GetAddress() const { return address; }
  int GetSocket() const { return fd; }

private:
  friend class kyTCPServer;
  void Attach(int socket, const netadr_t& peer);

  netadr_t address;
  int fd;  // 0 = none
};

class kyTCPServer {
public:
  kyTCPServer();
  virtual ~kyTCPServer();

  // Listens on the host (null, "" or "localhost": any address) and port (-1: one the system
  // chooses); the bound address carries the port actually bound.
  bool Listen(const char* host, int port);
  // Hands one pending connection to the connection object; false when none is pending.
  bool Accept(kyTCP& connection);
  // Connections waiting to be accepted, or -1 when the system does not say.
  int NumWaiting() const;
  void Close();

  const netadr_t& GetAddress() const { return address; }
  int GetSocket() const { return fd; }

private:
  netadr_t address;
  int fd;  // 0 = none
};
