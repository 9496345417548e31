// The remote console: a password-checked command from afar, run at once with its printing sent
// back to the sender as print replies. Repeated bad passwords shut an address out for a while.
#include <cstdio>
#include <cstring>

#include "corelib/data/BitMsg.h"
#include "corelib/host/Common.h"
#include "corelib/host/Sys.h"
#include "framework/commands/CmdSystem.h"
#include "network/front/NetCVars.h"
#include "network/AsyncNetwork.h"
#include "network/server/AsyncServer.h"

namespace {

constexpr int RCON_TEXT = 1024;
constexpr int RCON_REDIRECT = 32768;
constexpr int RCON_BAD_LIMIT = 3;
constexpr int RCON_WINDOW_MSEC = 10000;
constexpr size_t RCON_REPLY_TEXT = 16384;

// The server whose rcon command runs, for the console's flush callback.
kyAsyncServerBase* redirectServer = nullptr;

void FlushRedirect(int /*context*/, const char* text) {
  if (redirectServer) {
    redirectServer->FlushRemoteConsoleOutput(text);
  }
}

uint32_t IpKey(const netadr_t& a) {
  return static_cast<uint32_t>(a.ip[0]) | (a.ip[1] << 8) | (a.ip[2] << 16) | (static_cast<uint32_t>(a.ip[3]) << 24);
}

// Every byte of both texts is looked at whatever they hold, so the time taken says nothing of
// where they first differ. Letter case counts.
bool SamePassword(const char* given, const char* expected) {
  const size_t a = std::strlen(given);
  const size_t b = std::strlen(expected);
  const size_t n = a > b ? a : b;
  unsigned diff = a == b ? 0u : 1u;
  for (size_t i = 0; i < n; i++) {
    const unsigned char x = i < a ? static_cast<unsigned char>(given[i]) : 0;
    const unsigned char y = i < b ? static_cast<unsigned char>(expected[i]) : 0;
    diff |= static_cast<unsigned>(x ^ y);
  }
  return diff == 0;
}


}  // namespace

bool kyAsyncServerBase::RemoteConsoleBlocked(const netadr_t& from, int now) {
  const uint32_t ip = IpKey(from);
  for (const rconFailure_t& f : rconFailures) {
    if (f.count > 0 && f.ip == ip) {
      return f.blockedUntil != 0 && now < f.blockedUntil;
    }
  }
  return false;
}

void kyAsyncServerBase::NoteBadRemoteConsolePassword(const netadr_t& from, int now) {
  const uint32_t ip = IpKey(from);
  rconFailure_t* entry = nullptr;
  for (rconFailure_t& f : rconFailures) {
    if (f.count > 0 && f.ip == ip) {
      entry = &f;
      break;
    }
  }
  if (!entry) {
    // A free entry, else the one whose run began longest ago.
    entry = &rconFailures[0];
    for (rconFailure_t& f : rconFailures) {
      if (f.count == 0 || (entry->count != 0 && f.firstBad < entry->firstBad)) {
        entry = &f;
      }
      if (entry->count == 0) {
        break;
      }
    }
    entry->count = 0;
  }
  const bool blockOver = entry->blockedUntil != 0 && now >= entry->blockedUntil;
  if (entry->count == 0 || blockOver || now - entry->firstBad >= RCON_WINDOW_MSEC) {
    *entry = rconFailure_t{ip, now, 0, 0};
  }
  if (++entry->count == RCON_BAD_LIMIT) {
    entry->blockedUntil = now + RCON_WINDOW_MSEC;
    common->Printf("rcon: too many bad passwords from %s, ignored for %d seconds\n", sys->NetAdrToString(from),
                   RCON_WINDOW_MSEC / 1000);
  }
}

void kyAsyncServerBase::ProcessRemoteConsoleMessage(const netadr_t& from, const kyBitMsg& msg) {
  const int now = Sys_Milliseconds();
  if (RemoteConsoleBlocked(from, now)) {
    return;
  }
  const char* expected = net_serverRemoteConsolePassword.GetString();
  if (!expected[0]) {
    SendPrint(from, SERVER_PRINT_MISC, "No rcon available.\n");
    return;
  }
  char password[RCON_TEXT];
  msg.ReadString(password, sizeof(password));
  if (!SamePassword(password, expected)) {
    SendPrint(from, SERVER_PRINT_MISC, "Bad rcon password.\n");
    NoteBadRemoteConsolePassword(from, now);
    return;
  }
  char command[RCON_TEXT];
  msg.ReadString(command, sizeof(command));
  char shown[RCON_TEXT * 4 + 8];
  EscapeControls(command, shown, sizeof(shown));
  common->Printf("rcon from %s: %s\n", sys->NetAdrToString(from), shown);

  rconReplyAddress = from;
  rconRedirectActive = true;
  static char redirect[RCON_REDIRECT];
  redirectServer = this;
  common->BeginRedirect(redirect, sizeof(redirect), 0, FlushRedirect);
  cmdSystem->BufferCommandText(CMD_EXEC_NOW, command);
  common->EndRedirect();
  redirectServer = nullptr;
  if (rconRedirectActive) {
    SendPrint(from, SERVER_PRINT_RCON, "rcon command successful.\n");
  }
  rconRedirectActive = false;
}

void kyAsyncServerBase::FlushRemoteConsoleOutput(const char* text) {
  rconRedirectActive = false;
  // A full redirect buffer is more than one reply datagram holds beside its header.
  const size_t length = std::strlen(text);
  for (size_t at = 0; at < length; at += RCON_REPLY_TEXT) {
    char part[RCON_REPLY_TEXT + 1];
    const size_t n = length - at < RCON_REPLY_TEXT ? length - at : RCON_REPLY_TEXT;
    std::memcpy(part, text + at, n);
    part[n] = '\0';
    SendPrint(rconReplyAddress, SERVER_PRINT_RCON, part);
  }
}
