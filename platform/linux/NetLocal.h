// Socket-address conversions and descriptor helpers shared by the address, UDP and TCP files.
#pragma once

#include <netinet/in.h>

#include "corelib/host/NetAdr.h"

// Loopback and IP: IPv4 with the address bytes and the port in network order; broadcast:
// 255.255.255.255 and the port; bad: all zero.
void Sys_NetAdrToSockAdr(const netadr_t& address, sockaddr_in* sa);
// Type loopback for 127.0.0.1, else IP; port in host order.
void Sys_SockAdrToNetAdr(const sockaddr_in& sa, netadr_t* address);
// The socket address a socket binds for a host setting (net_ip, a listen host) and a port (-1: any):
// any address for an empty text or "localhost", else the named host. False when a named host does
// not resolve: naming one interface must never bind them all.
bool Sys_BindSockAdr(const char* host, int port, sockaddr_in* sa);
// Descriptor 0 means "no socket" to the socket owners, so a new socket that came back as 0
// (standard input closed) is moved to a higher number. Returns the descriptor, -1 on failure.
int Sys_KeepOffZero(int fd);
// The 64-byte text buffer of the calling thread shared by the address texts.
char* Sys_NetTextBuffer();
constexpr int NET_TEXT_SIZE = 64;
