// Network addresses: comparison, text conversions, the machine's own interfaces, reverse lookup,
// the hardware address and the proxy setting. All IPv4.
#pragma once

#include <cstdint>

#include "corelib/host/NetAdr.h"

class kyCVar;
class kyStr;

extern kyCVar net_ip;
extern kyCVar net_port;

// Equal addresses, ignoring the port.
bool Sys_CompareNetAdrBase(const netadr_t& a, const netadr_t& b);
// The texts below live in one buffer of the calling thread that the next call overwrites.
const char* Sys_NetAdrToString(const netadr_t& address);
// Parses "a.b.c.d", "a.b.c.d:port" or, with resolve, "host[:port]"; false when it does not parse.
// Without resolve a name that is not numeric yields 0.0.0.0 (type IP) and true.
bool Sys_StringToNetAdr(const char* text, netadr_t* address, bool resolve);
// Loopback, or an IP address on the network of one of the machine's interfaces.
bool Sys_IsLANAddress(const netadr_t& address);
// Lists the machine's IPv4 interfaces; called once during start-up.
void Sys_InitNetworking();
int Sys_NumLocalInterfaces();
// "%i.%i.%i.%i:%i" of that interface and net_port; "" for an index out of range.
const char* Sys_GetLocalAddressString(int index);
// Reverse lookup; on failure warns and returns false.
bool Sys_NetAdrToHostName(const netadr_t& address, kyStr& name);
// The first Ethernet interface's hardware address (at most size bytes); the byte count, 0 if none.
int Sys_GetMACAddress(uint8_t* buffer, int size);
// Copies the "http_proxy" environment value (cut to 127 characters) into a 128-byte buffer; false
// and the buffer untouched when it is not set.
bool Sys_GetHTTPProxy(char* buffer);

// Internals shared with the socket files and the tests.
// Parses the text into address bytes (network order) and a port; see Sys_StringToNetAdr.
bool Sys_ParseNetAddress(const char* text, bool resolve, uint8_t ip[4], uint16_t* port);
// Replaces the interface table (addresses and masks in host order); count is cut to 32.
void Sys_SetLocalInterfaces(const uint32_t* addresses, const uint32_t* netmasks, int count);
