// The built-in HTTP server of pack downloads: admitted client addresses connect over TCP, send one
// GET request and receive the bytes of one downloadable pack, within a global and a per-connection
// rate. Stepped by the network front once per engine frame, on the main thread.
#pragma once

#include <cstdint>
#include <list>
#include <memory>

#include "corelib/host/NetAdr.h"
#include "corelib/host/Poll.h"
#include "corelib/host/TCP.h"

class kyFile;

// One admission of a client address, pending, reading its request or receiving a pack.
struct downloadClient_t {
  // Pending: admission time + 570000; reading: accept time; sending: time of the last block.
  int32_t time = 0;
  // Bytes this connection may still send; below 0 after a block sent on credit.
  int64_t budget = 0;
  kyTCP connection;
  kyFile* file = nullptr;
  // The request text so far, kept zero-terminated; held only while the request is read. Pending
  // admissions pile up for ten minutes and every accept walks them all, so a record stays a few
  // cache lines long instead of carrying its 4096 bytes through that walk.
  std::unique_ptr<char[]> request;
  int32_t requestLength = 0;
  // Compared without the port.
  netadr_t address = {};
};

// What the request line of a complete request names.
struct httpRequestLine_t {
  char version[64];
  // Percent-decoded, backslashes turned into slashes.
  char path[4096];
  // The decoded path held a NUL, a control character or a ".." component.
  bool hostile;
};

class kyDownloadServer {
public:
  static constexpr int BLOCK_SIZE = 8192;
  // A request's text with its terminator.
  static constexpr int REQUEST_BUFFER = 4096;
  // An admission lives this long from AllowClient unless a connection took it over.
  static constexpr int ADMISSION_MSEC = 600000;
  // A connection without progress for longer than this is removed.
  static constexpr int IDLE_MSEC = 60000;
  // Each poll is a system call a running transfer's writes would not need; a new connection waits at most this many
  // steps, and never past the first step that reads the clock in a new millisecond. Engine frames are a millisecond
  // or more apart, so only a server stepped faster than that (or a clock standing still) ever counts to the end.
  static constexpr int POLL_STEPS = 256;
  // Steps that write without polling, come within one millisecond of each other and run without rate limits read
  // the clock once in this many, so such a step may see a new millisecond (and poll) up to CLOCK_STEPS - 1 steps late.
  static constexpr int CLOCK_STEPS = 8;

  kyDownloadServer() = default;
  virtual ~kyDownloadServer();
  kyDownloadServer(const kyDownloadServer&) = delete;
  kyDownloadServer& operator=(const kyDownloadServer&) = delete;

  // Opens the listening socket unless it is open and starts serving; net_httpServerBaseURL then
  // names it. Nothing changes when no port can be opened.
  void Start();
  // Stops serving and removes every connection; the listening socket and pending admissions stay.
  virtual void Shutdown();
  // Shutdown and closes the listening socket.
  virtual void Close();
  // Lets a client at that address (its port ignored) connect within the next 600000 ms.
  void AllowClient(const netadr_t& address);
  virtual void RunFrame();
  bool IsActive() const { return active; }
  // Reads the request line of a zero-terminated request: false unless it is "GET", a space, a
  // path, a space and a version up to the line's end. Never reads past the text's terminator.
  static bool ReadRequestLine(const char* text, httpRequestLine_t& out);

  // What tests observe.
  int NumPending() const { return static_cast<int>(pendingList.size()); }
  int NumReading() const { return static_cast<int>(readingList.size()); }
  int NumSending() const { return static_cast<int>(sendingList.size()); }
  const netadr_t& GetListenAddress() const { return listenSocket.GetAddress(); }

protected:
  // The clock and the game server's state, which tests stand in for.
  virtual int Milliseconds() const;
  virtual bool GameServerRuns() const;

private:
  using clientList_t = std::list<downloadClient_t>;

  bool Open();
  void AcceptConnections(int now);
  // Removes the pending records whose time lies more than 29999 ms before now, unless the earliest
  // of them is not that old; keeps the earliest time of the rest.
  void ExpireAdmissions(int now);
  void ReadRequests(int now);
  // assumeWritable: the step did not poll, and every sending socket took its last block whole.
  void SendFiles(int now, int elapsed, bool assumeWritable);
  // Answers a complete request: 200 and the move to the sending list, or the 400 reply and a drop.
  void HandleRequest(clientList_t::iterator client);
  void BadRequest(clientList_t::iterator client);
  // Appends a record to the pending list, which keeps the earliest time of its records.
  void Pend(clientList_t& from, clientList_t::iterator client);
  // Back to the pending list with its connection closed: the address may connect again.
  void DropConnection(clientList_t& from, clientList_t::iterator client);
  void RemoveConnection(clientList_t& from, clientList_t::iterator client);
  void ReleaseConnection(downloadClient_t& client);

  bool active = false;
  int32_t lastFrameTime = 0;
  // Steps since the sockets were last polled, the time of that poll, and whether every write of
  // the last step went out whole.
  int32_t stepsSincePoll = 0;
  int32_t lastPollTime = 0;
  // Steps left that take the time of the last without reading the clock.
  int32_t clockSkips = 0;
  bool writesWhole = false;
  int64_t globalBudget = 0;
  kyTCPServer listenSocket;
  clientList_t pendingList;
  // The earliest time of a pending record (or earlier, once it left the list): an accept walks the
  // admissions for expired ones only when this one is due, which most accepts find it is not.
  int32_t earliestPending = 0;
  clientList_t readingList;
  clientList_t sendingList;
  pollSet_t pollSet;
  kyTCP accepted;
  // The system copies a block out of a buffer on a cache line's boundary faster, by about 0.5 % of
  // a transfer's time.
  alignas(64) uint8_t block[BLOCK_SIZE];
};

extern kyDownloadServer* downloadServer;
