// The sign-in ticket of a connect request, written by the client and read for whichever back end
// runs, and the environment test for a user signed in through another launcher.
#include <cstring>

#include "corelib/data/BitMsg.h"
#include "corelib/host/Sys.h"
#include "corelib/text/Str.h"
#include "zunet/NetService.h"

bool zuNetService::IsSteamUserSet() {
  const char* value = Sys_GetEnv("SteamUser");
  return value && value[0] != '\0';
}

bool zuNetService::ReadAuthTicket(zuNetService* service, const kyBitMsg& msg, uint64_t& machineId, uint64_t& userId,
                                  kyStr& name) {
  name = "Player";
  machineId = 0;
  userId = 0;
  if (msg.ReadBits(1) != 1) {
    return false;
  }
  if (msg.GetRemainingReadBits() < 16) {
    msg.ReadBits(16);  // marks the message overflowed, as any short read does
    return false;
  }
  const int length = msg.ReadUShort();
  // The whole length is consumed whatever it holds, so the password behind it reads right.
  uint8_t data[MAX_AUTH_TICKET];
  if (length > MAX_AUTH_TICKET) {
    msg.ReadData(nullptr, length);
    return false;
  }
  if (msg.ReadData(data, length) != length || !service) {
    return false;
  }
  zuNetAuthTicket ticket;
  if (!service->VerifyAuthTicket(data, length, ticket)) {
    return false;
  }
  machineId = ticket.machineId;
  userId = ticket.accountId;
  name = ticket.name;
  return true;
}

void zuNetService::WriteAuthTicket(kyBitMsg& msg, const zuNetUser* user) {
  const uint8_t* ticket = nullptr;
  const int size = user ? user->GetAuthTicket(ticket) : 0;
  if (size <= 0 || size > MAX_AUTH_TICKET) {
    msg.WriteBits(0, 1);
    return;
  }
  msg.WriteBits(1, 1);
  msg.WriteUShort(size);
  msg.WriteData(ticket, size);
}
