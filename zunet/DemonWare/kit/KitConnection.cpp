// The kit's TCP stream of length-prefixed messages, non-blocking, on the online service's thread.
#include "zunet/DemonWare/kit/KitConnection.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Builds and reads little-endian message fields and carries whole messages over one non-blocking
// TCP socket. A request is filled through kitWriter, framed by Send into an outgoing byte queue
// and answered by a reply that TakeReply finds by its request number. Pump does the socket work in
// between: it finishes the connect, sends from the queue, collects incoming bytes and cuts them
// into replies. Nothing moves between two Pump calls, so the owner has to keep calling it.
kitWriter& kitWriter::U8(uint32_t v) {
  data.Append(static_cast<uint8_t>(v));
  return *this;
}
// Low byte first: 0x1234 goes out as 0x34, 0x12. U8 keeps only the low 8 bits, so the shifted
// values need no mask.
kitWriter& kitWriter::U16(uint32_t v) { return U8(v).U8(v >> 8); }
kitWriter& kitWriter::U32(uint32_t v) { return U16(v).U16(v >> 16); }
kitWriter& kitWriter::U64(uint64_t v) { return U32(static_cast<uint32_t>(v)).U32(static_cast<uint32_t>(v >> 32)); }
kitWriter& kitWriter::Bytes(const void* bytes, int length) {
  U16(static_cast<uint32_t>(length));
  for (int i = 0; i < length; i++) {
    data.Append(static_cast<const uint8_t*>(bytes)[i]);
  }
  return *this;
}
kitWriter& kitWriter::Str(const char* text) { return Bytes(text, static_cast<int>(std::strlen(text))); }
void kitWriter::Wipe() {
  // Volatile keeps the compiler from dropping the writes as dead stores when the list is freed
  // right after.
  volatile uint8_t* p = data.Ptr();
  for (int i = 0; i < data.Num(); i++) {
    p[i] = 0;
  }
}

// Checks that n more bytes exist but does not move the position; the caller does. A failure
// sticks: later reads give 0 or -1, so a caller can read a whole message and ask Failed once at
// the end. Comparing with size - at avoids the overflow that at + n could have.
bool kitReader::Take(int n) {
  if (failed || n < 0 || n > size - at) {
    failed = true;
    return false;
  }
  return true;
}
uint32_t kitReader::U8() { return Take(1) ? data[at++] : 0; }
uint32_t kitReader::U16() { return U8() | (U8() << 8); }
uint32_t kitReader::U32() { return U16() | (U16() << 16); }
uint64_t kitReader::U64() {
  const uint64_t low = U32();
  return low | (static_cast<uint64_t>(U32()) << 32);
}
int kitReader::Bytes(uint8_t* bytes, int max) {
  const int length = static_cast<int>(U16());
  if (failed || length > max || !Take(length)) {
    failed = true;
    return -1;
  }
  std::memcpy(bytes, data + at, length);
  at += length;
  return length;
}
// One byte of out is kept for the terminator: with max 32, a text of 31 characters fits and one of
// 32 fails. When the read fails, out becomes an empty text, so it is terminated in either case.
void kitReader::Str(char* out, int max) {
  const int length = Bytes(reinterpret_cast<uint8_t*>(out), max - 1);
  out[length < 0 ? 0 : length] = '\0';
  if (length >= 0 && std::memchr(out, '\0', length)) {
    failed = true;  // a text holds no zero byte
  }
}

namespace {

// Drops the first n bytes, zeroing what moves out of use.
void DropFront(kyList<uint8_t>& list, int n) {
  const int left = list.Num() - n;
  std::memmove(list.Ptr(), list.Ptr() + n, left);
  std::memset(list.Ptr() + left, 0, n);
  list.SetNum(left);
}

}  // namespace

// True means only that the attempt has started; Pump learns how it ended. The old connection is
// closed first, even when the new endpoint turns out not to parse.
bool zuKitConnection::Connect(const char* endpoint) {
  Close();
  char host[64];
  const char* colon = std::strrchr(endpoint, ':');
  if (!colon || colon == endpoint || colon - endpoint >= static_cast<int>(sizeof(host))) {
    return false;
  }
  std::memcpy(host, endpoint, colon - endpoint);
  host[colon - endpoint] = '\0';
  char* end = nullptr;
  const long port = std::strtol(colon + 1, &end, 10);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  if (*end != '\0' || port <= 0 || port > 65535 || inet_pton(AF_INET, host, &to.sin_addr) != 1) {
    return false;
  }
  to.sin_port = htons(static_cast<uint16_t>(port));
  fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    return false;
  }
  const int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
  if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof(to)) == 0) {
    connected = true;
  } else if (errno != EINPROGRESS) {
    Close();
    return false;
  }
  return true;
}

// Replies already cut from the stream stay in the list and can still be taken after this.
void zuKitConnection::Close() {
  if (fd >= 0) {
    close(fd);
  }
  fd = -1;
  connected = false;
  // Queued requests may hold a password: wiped before they go.
  for (int i = 0; i < out.Num(); i++) {
    out[i] = 0;
  }
  out.Clear();
  in.Clear();
}

// Works while the connect is still under way, but not before Connect, which empties the queue.
// Request numbers run on across reconnects, so a reply left from an earlier connection does not
// match a new request.
uint32_t zuKitConnection::Send(kitOperation_t op, const kitWriter& fields) {
  const uint32_t request = nextRequest++;
  // Counts the operation and request number but not the length prefix itself: 10 bytes of fields
  // give 15, and 19 bytes in the queue.
  const int length = 1 + 4 + fields.Data().Num();
  for (int i = 0; i < 4; i++) {
    out.Append(static_cast<uint8_t>(length >> (8 * i)));
  }
  out.Append(op);
  for (int i = 0; i < 4; i++) {
    out.Append(static_cast<uint8_t>(request >> (8 * i)));
  }
  for (int i = 0; i < fields.Data().Num(); i++) {
    out.Append(fields.Data()[i]);
  }
  return request;
}

bool zuKitConnection::TakeReply(uint32_t request, kitReply_t& reply) {
  for (int i = 0; i < replies.Num(); i++) {
    if (replies[i].request == request) {
      reply = replies[i];
      replies.RemoveIndex(i);
      return true;
    }
  }
  return false;
}

void zuKitConnection::Pump() {
  if (fd < 0) {
    return;
  }
  if (!connected) {
    pollfd p = {fd, POLLOUT, 0};
    if (poll(&p, 1, 0) <= 0) {
      return;
    }
    int error = 0;
    socklen_t length = sizeof(error);
    // A failed connect also makes the socket ready, so only SO_ERROR tells success from failure.
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
      Close();
      return;
    }
    connected = true;
  }
  while (out.Num() > 0) {
    const ssize_t sent = send(fd, out.Ptr(), out.Num(), MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno != EAGAIN && errno != EWOULDBLOCK) {
        Close();
      }
      break;
    }
    // The socket may take only part of the queue; the rest stays in front for the next round.
    DropFront(out, static_cast<int>(sent));
  }
  if (fd < 0) {
    return;
  }
  uint8_t buffer[4096];
  for (;;) {
    const ssize_t got = recv(fd, buffer, sizeof(buffer), 0);
    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
      Close();
      return;
    }
    if (got < 0) {
      break;
    }
    for (ssize_t i = 0; i < got; i++) {
      in.Append(buffer[i]);
    }
  }
  // Whole messages: a 32-bit length, then the request number and the fields.
  while (in.Num() >= 4) {
    const uint32_t length = in[0] | (in[1] << 8) | (in[2] << 16) | (static_cast<uint32_t>(in[3]) << 24);
    if (length < 4 || length > KIT_MAX_MESSAGE) {
      Close();
      return;
    }
    // An incomplete message stays in the buffer until a later Pump. With length 6, ten bytes must
    // be there: four of length, four of request number and two of payload, at 8 and 9.
    if (in.Num() < static_cast<int>(4 + length)) {
      break;
    }
    kitReply_t reply;
    reply.request = in[4] | (in[5] << 8) | (in[6] << 16) | (static_cast<uint32_t>(in[7]) << 24);
    for (uint32_t i = 8; i < 4 + length; i++) {
      reply.payload.Append(in[static_cast<int>(i)]);
    }
    replies.Append(reply);
    DropFront(in, static_cast<int>(4 + length));
  }
}
