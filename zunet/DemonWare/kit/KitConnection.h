// The kit's connection to the online service: one TCP stream of length-prefixed messages, each a
// request (operation, request number, fields) and its reply. Used from one thread only, the
// online service's: every call, Pump included, must come from it.
#pragma once

#include <cstdint>

#include "corelib/containers/List.h"
#include "corelib/text/Str.h"

// Operations of the service protocol.
enum kitOperation_t : uint8_t {
  KIT_OP_LOGIN = 1,         // account, password -> status, account id, machine id, display name, ticket
  KIT_OP_PUBLIC_KEY = 2,    // -> the 32-byte key tickets are signed with
  KIT_OP_LOBBY_REGISTER = 3,  // address -> status, session id
  KIT_OP_LOBBY_ADVERTISE = 4,  // session id, name, map, players, most players -> status
  KIT_OP_LOBBY_FIND = 5,       // -> status, count, then address, name, map, players, most players of each
  KIT_OP_PROFILE_GET = 6,   // key -> status, blob
  KIT_OP_PROFILE_PUT = 7,   // key, blob -> status
};

enum kitStatus_t : uint8_t {
  KIT_OK = 0,
  KIT_DENIED = 1,     // bad credentials, or not signed in
  KIT_NOT_FOUND = 2,
  KIT_MALFORMED = 3,
};

// The largest message either side accepts.
constexpr int KIT_MAX_MESSAGE = 65536;

// Little-endian fields of a message, and their bounded reader.
class kitWriter {
public:
  kitWriter& U8(uint32_t v);
  kitWriter& U16(uint32_t v);
  kitWriter& U32(uint32_t v);
  kitWriter& U64(uint64_t v);
  // A 16-bit length, then the bytes.
  kitWriter& Bytes(const void* data, int length);
  kitWriter& Str(const char* text);
  const kyList<uint8_t>& Data() const { return data; }
  // Overwrites the bytes with zeros: a message that held a secret is wiped before it is freed.
  void Wipe();

private:
  kyList<uint8_t> data;
};

class kitReader {
public:
  kitReader(const uint8_t* data, int size) : data(data), size(size) {}
  uint32_t U8();
  uint32_t U16();
  uint32_t U32();
  uint64_t U64();
  // Copies at most max bytes; the length read, -1 (and failed) when it runs past the message or
  // past max.
  int Bytes(uint8_t* out, int max);
  // At most max - 1 characters, terminated; failed when longer.
  void Str(char* out, int max);
  bool Failed() const { return failed; }
  int Remaining() const { return size - at; }

private:
  bool Take(int n);
  const uint8_t* data;
  int size;
  int at = 0;
  bool failed = false;
};

struct kitReply_t {
  uint32_t request;
  kyList<uint8_t> payload;  // the fields after the request number
};

class zuKitConnection {
public:
  zuKitConnection() = default;
  ~zuKitConnection() { Close(); }
  zuKitConnection(const zuKitConnection&) = delete;
  zuKitConnection& operator=(const zuKitConnection&) = delete;

  // Starts connecting to "a.b.c.d:port" (numbers only: no name is looked up); false when the
  // endpoint does not parse or no socket could be made.
  bool Connect(const char* endpoint);
  void Close();
  // Sends what is queued and reads what arrived, without blocking. A broken stream, or a message
  // longer than KIT_MAX_MESSAGE, closes the connection.
  void Pump();
  bool IsOpen() const { return fd >= 0; }

  // Queues a request; its number.
  uint32_t Send(kitOperation_t op, const kitWriter& fields);
  // The reply to the request, once it came.
  bool TakeReply(uint32_t request, kitReply_t& reply);

private:
  int fd = -1;
  bool connected = false;
  uint32_t nextRequest = 1;
  kyList<uint8_t> out;
  kyList<uint8_t> in;
  kyList<kitReply_t> replies;
};
