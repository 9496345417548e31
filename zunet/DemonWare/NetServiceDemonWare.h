// The DemonWare back end: the stand-alone service's users, thread and LAN search, plus sign-in,
// the lobby registration a server's clients wait for, profile storage and ticket checks through
// the kit's connection to the service named by net_onlineServiceAddress.
#pragma once

#include <atomic>
#include <cstdint>

#include "corelib/text/Str.h"
#include "zunet/DemonWare/kit/KitConnection.h"
#include "zunet/DemonWare/kit/KitTicket.h"
#include "zunet/NetServiceLocal.h"
#include "zunet/NetUserLocal.h"

class kyCVar;
extern kyCVar net_onlineServiceAddress;

// A signed-in account: its folder is the account name, the name the service reports its display
// name. The ticket stays in memory.
class zuNetUser_DemonWare : public zuNetUser_Local {
public:
  zuNetUser_DemonWare(zuNetService_Local& service, const char* rawName) : zuNetUser_Local(service, rawName) {}
  ~zuNetUser_DemonWare() override;
  void SetAccount(uint64_t accountId, const char* displayName, const uint8_t* ticket, int size);
  uint64_t GetAccountId() const { return accountId; }
  int GetAuthTicket(const uint8_t*& data) const override {
    data = ticket;
    return ticketSize;
  }

private:
  uint64_t accountId = 0;
  uint8_t ticket[KIT_TICKET_MAX_SIZE] = {};
  int ticketSize = 0;
};

// What this machine's lobby entry shows of its server, and what a lobby search lists.
struct zuLobbyInfo {
  kyStr name;
  kyStr map;
  int players = 0;
  int maxPlayers = 0;
  bool operator==(const zuLobbyInfo& o) const {
    return name == o.name && map == o.map && players == o.players && maxPlayers == o.maxPlayers;
  }
};

class zuNetService_DemonWare : public zuNetService_Local {
public:
  // How long a connecting client waits for the connect task before it goes on without it.
  static constexpr int CONNECT_WAIT_MSEC = 10000;

  // The stand-alone start-up, then the kit's connection and the connect task: the service's key
  // and this machine's first lobby registration.
  void Init() override;
  void Shutdown() override;
  // The stand-alone frame; then, while a server runs here, its lobby entry shows what changed.
  void RunFrame() override;
  // True once the connect task is done, or CONNECT_WAIT_MSEC after it began (with a warning).
  bool IsReadyForConnect() override;
  bool VerifyAuthTicket(const uint8_t* data, int size, zuNetAuthTicket& ticket) override;

  // Signs the account in; the password is sent once and kept nowhere. On success the account's
  // user becomes the active one. Null when the service thread does not run. Main thread.
  zuNetTask* SignIn(const char* account, const char* password);
  // The same for the console: the service frees the task itself once it is done; a sign-in still
  // running is cancelled first.
  void SignInInBackground(const char* account, const char* password);
  // The signed-in account's profile storage. The fetched text lands in out once the task is
  // ready to free; a failed fetch leaves it empty.
  zuNetTask* StoreProfile(const char* key, const kyStr& data);
  zuNetTask* FetchProfile(const char* key, kyStr& out);

  // The lobby: this machine's entry (registered by the connect task) shows the information; null
  // before that registration. A search lists every entry with a numeric address; its sessions give
  // the server's name as their host text. Main thread.
  zuNetTask* AdvertiseSession(const zuLobbyInfo& info);
  zuNetTask* FindOnlineSessions(kyList<zuNetSession*>& result) override;
  // Main thread: the connect task's registration.
  void SetLobbySession(uint64_t session) { lobbySession = session; }

  // Service thread only.
  zuKitConnection& Connection() { return connection; }
  // Service thread: the connect task's results.
  void SetServiceKey(const uint8_t key[KIT_PUBLIC_KEY]);

protected:
  void RunThreadPass() override { connection.Pump(); }
  zuNetUser_Local* NewUser(const char* rawName) override;
  // The clocks; a test sets its own.
  virtual int Milliseconds();
  virtual int64_t WallSeconds();

private:
  zuKitConnection connection;   // service thread
  zuKitTicketVerifier verifier;  // set by the connect task, read once it finished
  zuNetTask* connectTask = nullptr;
  uint64_t lobbySession = 0;  // main thread
  zuNetTask* advertiseTask = nullptr;
  zuNetTask* consoleSignIn = nullptr;
  zuLobbyInfo advertised;
  int connectStart = 0;
  bool connectWarned = false;
  uint8_t serverIp[4] = {};
  uint16_t serverPort = 0;
};

// The DemonWare back end object of the run.
zuNetService_DemonWare* NetService_DemonWare();
