// Network addresses: conversions with text and socket addresses, the local interface table,
// reverse lookup, the hardware address and the proxy setting.
#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <netdb.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "corelib/host/CVar.h"
#include "corelib/host/Common.h"
#include "corelib/text/Str.h"
#include "platform/linux/Net.h"
#include "platform/linux/NetLocal.h"

// Converts IPv4 addresses between text, netadr_t and sockaddr_in, and answers questions about the
// local machine's network. Text goes through Sys_ParseNetAddress, which reads dotted addresses
// itself and hands names to the resolver. The interface table is filled by Sys_InitNetworking or
// Sys_SetLocalInterfaces, and the LAN test and local address strings read it, so one of those must
// run first. Address bytes are kept in network order and ports in host order, while the interface
// table holds whole addresses in host order. Functions that return text share one buffer per
// thread.
kyCVar net_ip("net_ip", "localhost", CVF_SYSTEM | CVF_STATIC | CVF_NOCHEAT, "local IP address");
kyCVar net_port("net_port", "", CVF_INTEGER | CVF_SYSTEM | CVF_STATIC | CVF_NOCHEAT, "local IP port number");

namespace {

constexpr int MAX_INTERFACES = 32;
constexpr int MAX_HOST_LENGTH = 255;

struct netInterface_t {
  uint32_t ip;  // host order
  uint32_t mask;
};

netInterface_t netInterfaces[MAX_INTERFACES];
int numInterfaces = 0;

// Each thread has its own copy, but a second call on the same thread overwrites the first result.
// Copy the text before formatting another address.
thread_local char netText[NET_TEXT_SIZE];

// "0".."65535" with nothing after it. Texts that overflow 16 bits are refused rather than
// wrapped, so a typed "70000" never becomes another port.
bool ParsePort(const char* text, uint16_t* port) {
  // Without this test an empty text would skip the loop and pass as port 0.
  if (text[0] == '\0') {
    return false;
  }
  uint32_t value = 0;
  for (const char* p = text; *p; p++) {
    if (*p < '0' || *p > '9') {
      return false;
    }
    value = value * 10 + static_cast<uint32_t>(*p - '0');
    // Testing after every digit also keeps the sum small: it never exceeds 65535 * 10 + 9, so a
    // long run of digits can't wrap the 32-bit value.
    if (value > 65535) {
      return false;
    }
  }
  *port = static_cast<uint16_t>(value);
  return true;
}

// Strict dotted-decimal "a.b.c.d".
bool ParseDotted(const char* text, uint8_t ip[4]) {
  in_addr addr;
  if (inet_pton(AF_INET, text, &addr) != 1) {
    return false;
  }
  memcpy(ip, &addr.s_addr, 4);
  return true;
}

// Splits "host:port" at the first ':' into a bounded host copy; the port text is what follows.
bool SplitHost(const char* text, char (&host)[MAX_HOST_LENGTH + 1], const char** portText) {
  const char* colon = strchr(text, ':');
  size_t length = colon ? static_cast<size_t>(colon - text) : strlen(text);
  // A host of 255 characters still fits, since the array has one more byte for the terminator.
  if (length > MAX_HOST_LENGTH) {
    return false;
  }
  memcpy(host, text, length);
  host[length] = '\0';
  *portText = colon ? colon + 1 : nullptr;
  return true;
}

// Takes the first IPv4 address the resolver returns. The loop breaks instead of returning so that
// the result list is freed on both outcomes.
bool Resolve(const char* host, uint8_t ip[4]) {
  addrinfo hints;
  memset(&hints, 0, sizeof(hints));
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* result = nullptr;
  if (getaddrinfo(host, nullptr, &hints, &result) != 0 || !result) {
    return false;
  }
  bool found = false;
  for (addrinfo* at = result; at; at = at->ai_next) {
    if (at->ai_family == AF_INET && at->ai_addrlen >= sizeof(sockaddr_in)) {
      memcpy(ip, &reinterpret_cast<const sockaddr_in*>(at->ai_addr)->sin_addr.s_addr, 4);
      found = true;
      break;
    }
  }
  freeaddrinfo(result);
  return found;
}

}  // namespace

char* Sys_NetTextBuffer() { return netText; }

// Moves a descriptor off number 0 by duplicating it to the lowest free number from 1 up, with
// close-on-exec set. The old descriptor is closed even if the duplication fails, and then -1 comes
// back. A negative fd passes through unchanged.
int Sys_KeepOffZero(int fd) {
  if (fd != 0) {
    return fd;
  }
  int moved = fcntl(fd, F_DUPFD_CLOEXEC, 1);
  close(fd);
  return moved;
}

// Types other than broadcast, IP and loopback leave the whole structure zero, including the
// family.
void Sys_NetAdrToSockAdr(const netadr_t& address, sockaddr_in* sa) {
  memset(sa, 0, sizeof(*sa));
  if (address.type == NA_BROADCAST) {
    sa->sin_family = AF_INET;
    sa->sin_port = htons(address.port);
    sa->sin_addr.s_addr = INADDR_BROADCAST;
  } else if (address.type == NA_IP || address.type == NA_LOOPBACK) {
    sa->sin_family = AF_INET;
    memcpy(&sa->sin_addr.s_addr, address.ip, 4);
    sa->sin_port = htons(address.port);
  }
}

void Sys_SockAdrToNetAdr(const sockaddr_in& sa, netadr_t* address) {
  memcpy(address->ip, &sa.sin_addr.s_addr, 4);
  address->port = ntohs(sa.sin_port);
  address->type = sa.sin_addr.s_addr == htonl(INADDR_LOOPBACK) ? NA_LOOPBACK : NA_IP;
}

// Reads "a.b.c.d", "a.b.c.d:port" or, with resolve set, "name" or "name:port". The leading
// character picks the path: text starting with a digit is never sent to the resolver. Both outputs
// are zeroed first and are zero again after a failure.
bool Sys_ParseNetAddress(const char* text, bool resolve, uint8_t ip[4], uint16_t* port) {
  memset(ip, 0, 4);
  *port = 0;
  if (!text) {
    return false;
  }
  char host[MAX_HOST_LENGTH + 1];
  const char* portText = nullptr;
  if (text[0] >= '0' && text[0] <= '9') {
    if (strlen(text) <= MAX_HOST_LENGTH && ParseDotted(text, ip)) {
      return true;
    }
    uint16_t value = 0;
    if (!SplitHost(text, host, &portText) || !portText || !ParsePort(portText, &value) || !ParseDotted(host, ip)) {
      memset(ip, 0, 4);
      return false;
    }
    *port = value;
    return true;
  }
  if (!resolve) {
    return true;
  }
  if (!SplitHost(text, host, &portText)) {
    return false;
  }
  uint16_t value = 0;
  // An unreadable port after a name is ignored and leaves 0, whereas after a numeric address it
  // makes the whole text fail.
  if (portText && ParsePort(portText, &value)) {
    *port = value;
  }
  if (!Resolve(host, ip)) {
    memset(ip, 0, 4);
    *port = 0;
    return false;
  }
  return true;
}

// Prepares an address for binding. A null or empty host, or "localhost" in any letter case, means
// all interfaces and not just loopback. Port -1 becomes 0, which lets the system choose one.
bool Sys_BindSockAdr(const char* host, int port, sockaddr_in* sa) {
  memset(sa, 0, sizeof(*sa));
  sa->sin_family = AF_INET;
  sa->sin_addr.s_addr = htonl(INADDR_ANY);
  sa->sin_port = htons(port == -1 ? 0 : static_cast<uint16_t>(port));
  if (!host || !host[0] || strcasecmp(host, "localhost") == 0) {
    return true;
  }
  uint8_t bytes[4];
  uint16_t unused;
  // A port written in the host text is discarded; the port argument decides.
  if (!Sys_ParseNetAddress(host, true, bytes, &unused)) {
    return false;
  }
  memcpy(&sa->sin_addr.s_addr, bytes, 4);
  return true;
}

// Compares without the ports. Two loopback addresses are equal whatever their bytes, and NA_BAD
// does not even equal itself. Broadcast addresses end up in the default case, which prints a
// message and returns false.
bool Sys_CompareNetAdrBase(const netadr_t& a, const netadr_t& b) {
  if (a.type != b.type) {
    return false;
  }
  switch (a.type) {
    case NA_LOOPBACK:
      return true;
    case NA_IP:
      return memcmp(a.ip, b.ip, 4) == 0;
    case NA_BAD:
      return false;
    default:
      common->Printf("Sys_CompareNetAdrBase: bad address type %i, %i\n", a.type, b.type);
      return false;
  }
}

const char* Sys_NetAdrToString(const netadr_t& address) {
  char* text = Sys_NetTextBuffer();
  switch (address.type) {
    case NA_LOOPBACK:
      if (address.port) {
        snprintf(text, NET_TEXT_SIZE, "localhost:%i", address.port);
      } else {
        snprintf(text, NET_TEXT_SIZE, "localhost");
      }
      break;
    case NA_IP:
      snprintf(text, NET_TEXT_SIZE, "%i.%i.%i.%i:%i", address.ip[0], address.ip[1], address.ip[2], address.ip[3],
               address.port);
      break;
    case NA_BROADCAST:
      snprintf(text, NET_TEXT_SIZE, "broadcast:%i", address.port);
      break;
    default:
      snprintf(text, NET_TEXT_SIZE, "bad address");
      break;
  }
  return text;
}

bool Sys_StringToNetAdr(const char* text, netadr_t* address, bool resolve) {
  uint8_t ip[4];
  uint16_t port;
  if (!Sys_ParseNetAddress(text, resolve, ip, &port)) {
    return false;
  }
  sockaddr_in sa;
  memset(&sa, 0, sizeof(sa));
  sa.sin_family = AF_INET;
  memcpy(&sa.sin_addr.s_addr, ip, 4);
  sa.sin_port = htons(port);
  Sys_SockAdrToNetAdr(sa, address);
  return true;
}

// Replaces the table with the given addresses and masks, both in host order. Entries past the
// first 32 are dropped.
void Sys_SetLocalInterfaces(const uint32_t* addresses, const uint32_t* netmasks, int count) {
  numInterfaces = 0;
  for (int i = 0; i < count && i < MAX_INTERFACES; i++) {
    netInterfaces[i].ip = addresses[i];
    netInterfaces[i].mask = netmasks[i];
    numInterfaces++;
  }
}

void Sys_InitNetworking() {
  numInterfaces = 0;
  int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ifreq requests[MAX_INTERFACES];
  ifconf ifc;
  memset(requests, 0, sizeof(requests));
  ifc.ifc_len = sizeof(requests);
  ifc.ifc_req = requests;
  if (s < 0 || ioctl(s, SIOCGIFCONF, &ifc) < 0) {
    // Saved before close, which may change errno.
    int err = errno;
    if (s >= 0) {
      close(s);
    }
    common->FatalError("InitNetworking: SIOCGIFCONF error - %s\n", strerror(err));
  }
  // The kernel sets ifc_len to the number of bytes it wrote, so this is the number of entries
  // returned.
  const int count = ifc.ifc_len / static_cast<int>(sizeof(ifreq));
  for (int i = 0; i < count && i < MAX_INTERFACES; i++) {
    ifreq request = requests[i];
    common->Printf("found interface %.*s - ", IFNAMSIZ, request.ifr_name);
    if (ioctl(s, SIOCGIFADDR, &request) < 0) {
      common->Printf("SIOCGIFADDR failed: %s\n", strerror(errno));
      continue;
    }
    if (request.ifr_addr.sa_family != AF_INET) {
      common->Printf("not AF_INET\n");
      continue;
    }
    sockaddr_in addr;
    // The address is copied out before the netmask is requested, because ifr_addr and ifr_netmask
    // share a union and the next ioctl overwrites it.
    memcpy(&addr, &request.ifr_addr, sizeof(addr));
    const uint32_t ip = ntohl(addr.sin_addr.s_addr);
    const bool loopback = ip == INADDR_LOOPBACK;
    if (loopback) {
      common->Printf("loopback\n");
    } else {
      common->Printf("%d.%d.%d.%d", ip >> 24, (ip >> 16) & 255, (ip >> 8) & 255, ip & 255);
    }
    if (ioctl(s, SIOCGIFNETMASK, &request) < 0) {
      common->Printf(" SIOCGIFNETMASK failed: %s\n", strerror(errno));
      continue;
    }
    memcpy(&addr, &request.ifr_netmask, sizeof(addr));
    const uint32_t mask = ntohl(addr.sin_addr.s_addr);
    if (!loopback) {
      common->Printf("/%d.%d.%d.%d\n", mask >> 24, (mask >> 16) & 255, (mask >> 8) & 255, mask & 255);
    }
    // Reached only with both address and mask in hand. Skipped interfaces leave no gaps, so
    // indexes here can differ from the system's.
    netInterfaces[numInterfaces].ip = ip;
    netInterfaces[numInterfaces].mask = mask;
    numInterfaces++;
  }
  close(s);
}

int Sys_NumLocalInterfaces() { return numInterfaces; }

const char* Sys_GetLocalAddressString(int index) {
  char* text = Sys_NetTextBuffer();
  // An index out of range gives an empty string, not null.
  if (index < 0 || index >= numInterfaces) {
    text[0] = '\0';
    return text;
  }
  const uint32_t ip = netInterfaces[index].ip;
  snprintf(text, NET_TEXT_SIZE, "%i.%i.%i.%i:%i", ip >> 24, (ip >> 16) & 255, (ip >> 8) & 255, ip & 255,
           net_port.GetInteger());
  return text;
}

bool Sys_IsLANAddress(const netadr_t& address) {
  if (address.type == NA_LOOPBACK) {
    return true;
  }
  if (address.type != NA_IP) {
    return false;
  }
  // The casts matter: a byte promotes to signed int, and shifting 128 or more left by 24 would
  // reach the sign bit.
  const uint32_t ip = (static_cast<uint32_t>(address.ip[0]) << 24) | (static_cast<uint32_t>(address.ip[1]) << 16) |
                      (static_cast<uint32_t>(address.ip[2]) << 8) | address.ip[3];
  for (int i = 0; i < numInterfaces; i++) {
    if ((netInterfaces[i].ip & netInterfaces[i].mask) == (ip & netInterfaces[i].mask)) {
      return true;
    }
  }
  return false;
}

bool Sys_NetAdrToHostName(const netadr_t& address, kyStr& name) {
  sockaddr_in sa;
  Sys_NetAdrToSockAdr(address, &sa);
  // The conversion leaves the family zero for types it doesn't handle, and getnameinfo needs one.
  // NI_NAMEREQD makes an address without a name fail instead of returning its digits.
  sa.sin_family = AF_INET;
  char host[NI_MAXHOST];
  int result = getnameinfo(reinterpret_cast<const sockaddr*>(&sa), sizeof(sa), host, sizeof(host), nullptr, 0,
                           NI_NAMEREQD);
  if (result != 0) {
    const char* error = result == EAI_SYSTEM ? strerror(errno) : gai_strerror(result);
    common->Warning("Sys_NetAdrToHostName %s failed: %s", Sys_NetAdrToString(address), error);
    return false;
  }
  name = host;
  return true;
}

// Copies the hardware address of the first Ethernet interface, walking interface numbers from 1
// until one has no name. Returns the bytes copied, or 0 if none was found; loopback is passed over
// by its hardware type.
int Sys_GetMACAddress(uint8_t* buffer, int size) {
  int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (s < 0) {
    return 0;
  }
  int copied = 0;
  // Interface numbers are small; the bound only guards against a system that never says no.
  for (int index = 1; index < 4096; index++) {
    ifreq request;
    memset(&request, 0, sizeof(request));
    request.ifr_ifindex = index;
    if (ioctl(s, SIOCGIFNAME, &request) < 0) {
      break;
    }
    if (ioctl(s, SIOCGIFHWADDR, &request) < 0) {
      continue;
    }
    if (request.ifr_hwaddr.sa_family == ARPHRD_ETHER) {
      // Clamps to 0 through 6: size 4 gives 4, size 8 gives 6, a negative size 0. A null buffer
      // still gets the count.
      copied = size < 6 ? (size > 0 ? size : 0) : 6;
      if (buffer && copied) {
        memcpy(buffer, request.ifr_hwaddr.sa_data, static_cast<size_t>(copied));
      }
      break;
    }
  }
  close(s);
  return copied;
}

// The buffer must hold 128 bytes; a longer value is cut to 127 characters. If the variable is
// unset the buffer is left untouched.
bool Sys_GetHTTPProxy(char* buffer) {
  const char* proxy = getenv("http_proxy");
  if (!proxy) {
    return false;
  }
  snprintf(buffer, 128, "%s", proxy);
  return true;
}
