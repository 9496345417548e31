// The DemonWare back end over the kit: every kit call runs in a task or in the pass of the
// service thread; what a task learns reaches the main thread in its Deliver. Passwords, tokens and
// tickets are never printed, not even with net_verbose.
#include "zunet/DemonWare/NetServiceDemonWare.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <ctime>

#include "corelib/host/CVar.h"
#include "corelib/host/CVarSystem.h"
#include "corelib/host/Common.h"
#include "corelib/host/Sys.h"
#include "framework/session/Session.h"
#include "network/server/AsyncServer.h"
#include "zunet/LANScan.h"

kyCVar net_onlineServiceAddress("net_onlineServiceAddress", "", CVF_SYSTEM | CVF_INIT | CVF_STATIC,
                                "address:port of the DemonWare online service; empty for the stand-alone service");

namespace {

// One request and its reply over the kit's connection. Fields are laid out on the main thread;
// the reply is read on the service thread by OnReply and handed over in Deliver.
class zuKitRequestTask : public zuNetTask_Local {
public:
  zuKitRequestTask(zuNetService_DemonWare& service, kitOperation_t op)
      : zuNetTask_Local(service), demonWare(service), op(op) {}
  ~zuKitRequestTask() override { fields.Wipe(); }

  bool Step() override {
    zuKitConnection& connection = demonWare.Connection();
    if (!connection.IsOpen()) {
      return true;  // the stream broke or never opened: the task ends without an answer
    }
    if (!sent) {
      request = connection.Send(op, fields);
      fields.Wipe();  // it may hold a password
      sent = true;
      connection.Pump();
    }
    kitReply_t reply;
    if (!connection.TakeReply(request, reply)) {
      return false;
    }
    kitReader r(reply.payload.Ptr(), reply.payload.Num());
    status = static_cast<int>(r.U8());
    answered = !r.Failed();
    if (answered) {
      OnReply(r);
    }
    return true;
  }

  kitWriter fields;

protected:
  // Service thread: the reply's fields after its status.
  virtual void OnReply(kitReader& r) { (void)r; }
  bool Succeeded() const { return answered && status == KIT_OK; }

  zuNetService_DemonWare& demonWare;
  kitOperation_t op;
  uint32_t request = 0;
  bool sent = false;
  bool answered = false;
  int status = -1;
};

// The service's key, then this machine's first registration in the lobby.
class zuKitConnectTask : public zuKitRequestTask {
public:
  zuKitConnectTask(zuNetService_DemonWare& service, const char* address)
      : zuKitRequestTask(service, KIT_OP_PUBLIC_KEY), address(address) {}
  bool Step() override {
    if (!zuKitRequestTask::Step()) {
      return false;
    }
    if (op == KIT_OP_PUBLIC_KEY && Succeeded()) {
      op = KIT_OP_LOBBY_REGISTER;
      fields.Str(address.c_str());
      sent = answered = false;
      return false;
    }
    return true;
  }

  void Deliver() override {
    if (op == KIT_OP_LOBBY_REGISTER && Succeeded()) {
      demonWare.SetLobbySession(session);
    }
  }

protected:
  void OnReply(kitReader& r) override {
    if (op == KIT_OP_LOBBY_REGISTER && status == KIT_OK) {
      session = r.U64();
      status = r.Failed() ? KIT_MALFORMED : status;
    }
    if (op == KIT_OP_PUBLIC_KEY && status == KIT_OK) {
      uint8_t key[KIT_PUBLIC_KEY];
      if (r.Bytes(key, sizeof(key)) == KIT_PUBLIC_KEY) {
        demonWare.SetServiceKey(key);
      } else {
        status = KIT_MALFORMED;
      }
    }
  }

private:
  kyStr address;
  uint64_t session = 0;  // service thread until Deliver
};

class zuKitSignInTask : public zuKitRequestTask {
public:
  zuKitSignInTask(zuNetService_DemonWare& service, const char* account, const char* password)
      : zuKitRequestTask(service, KIT_OP_LOGIN), account(account) {
    fields.Str(account).Str(password);
  }
  ~zuKitSignInTask() override { std::memset(ticket, 0, sizeof(ticket)); }

  void Deliver() override {
    if (!Succeeded()) {
      common->Warning("zuNetService_DemonWare::SignIn: the service refused the sign-in of '%s'", account.c_str());
      return;
    }
    zuNetUser* user = nullptr;
    for (int i = 0; i < demonWare.GetNumUsers() && !user; i++) {
      if (strcasecmp(demonWare.GetUser(i)->GetRawName(), account.c_str()) == 0) {
        user = demonWare.GetUser(i);
      }
    }
    if (!user) {
      user = demonWare.CreateUser(account.c_str());
    }
    if (!user) {
      return;  // CreateUser said why
    }
    static_cast<zuNetUser_DemonWare*>(user)->SetAccount(accountId, displayName, ticket, ticketSize);
    user->Activate();
    common->Printf("signed in as '%s'\n", user->GetUsername());
  }

protected:
  void OnReply(kitReader& r) override {
    if (status != KIT_OK) {
      return;
    }
    accountId = r.U64();
    r.U64();  // the machine identifier: the ticket carries it to the server
    r.Str(displayName, sizeof(displayName));
    ticketSize = r.Bytes(ticket, sizeof(ticket));
    if (r.Failed() || displayName[0] == '\0') {
      status = KIT_MALFORMED;
    }
  }

private:
  kyStr account;
  uint64_t accountId = 0;
  char displayName[KIT_TICKET_MAX_NAME + 1] = {};
  uint8_t ticket[KIT_TICKET_MAX_SIZE];
  int ticketSize = 0;
};

class zuKitProfileTask : public zuKitRequestTask {
public:
  zuKitProfileTask(zuNetService_DemonWare& service, kitOperation_t op, const char* key, kyStr* out)
      : zuKitRequestTask(service, op), out(out) {
    fields.Str(key);
  }
  void Deliver() override {
    if (out) {
      *out = Succeeded() ? blob : kyStr();
    }
  }

protected:
  void OnReply(kitReader& r) override {
    if (op != KIT_OP_PROFILE_GET || status != KIT_OK) {
      return;
    }
    kyList<uint8_t> bytes;
    bytes.SetNum(r.Remaining());
    const int length = r.Bytes(bytes.Ptr(), bytes.Num());
    if (length < 0) {
      status = KIT_MALFORMED;
      return;
    }
    blob.Clear();
    blob.Append(reinterpret_cast<const char*>(bytes.Ptr()), length);
  }

private:
  kyStr* out;
  kyStr blob;
};

// A session of the lobby: the server's name and its address.
class zuNetSession_Lobby : public zuNetSession {
public:
  zuNetSession_Lobby(const char* name, const char* address) : name(name), address(address) {}
  const char* GetHostText() const override { return name.c_str(); }
  const char* GetAddressText() const override { return address.c_str(); }

private:
  kyStr name;
  kyStr address;
};

// Whether the text is an IPv4 address in numbers and a port, "a.b.c.d:port" and nothing else: an
// address from the lobby ends up in a "connect" command line.
bool IsNumericEndpoint(const char* text) {
  unsigned parts[5];
  char rest;
  if (std::sscanf(text, "%3u.%3u.%3u.%3u:%5u%c", &parts[0], &parts[1], &parts[2], &parts[3], &parts[4], &rest) != 5) {
    return false;
  }
  for (const char* c = text; *c; c++) {
    if (!(*c >= '0' && *c <= '9') && *c != '.' && *c != ':') {
      return false;
    }
  }
  return parts[0] <= 255 && parts[1] <= 255 && parts[2] <= 255 && parts[3] <= 255 && parts[4] >= 1 &&
         parts[4] <= 65535;
}

// The entries of the lobby, read on the service thread and listed in Deliver. Untrusted: at most
// MAX_SESSIONS, each address numeric, each name printable, or the entry is dropped.
class zuKitFindTask : public zuKitRequestTask {
public:
  static constexpr int MAX_SESSIONS = 256;
  zuKitFindTask(zuNetService_DemonWare& service, kyList<zuNetSession*>& result)
      : zuKitRequestTask(service, KIT_OP_LOBBY_FIND), result(result) {}
  ~zuKitFindTask() override { found.DeleteContents(true); }
  void Deliver() override {
    for (int i = 0; i < found.Num(); i++) {
      result.Append(found[i]);
    }
    found.Clear();
  }

protected:
  void OnReply(kitReader& r) override {
    if (status != KIT_OK) {
      return;
    }
    const int count = static_cast<int>(r.U16());
    for (int i = 0; i < count && !r.Failed() && found.Num() < MAX_SESSIONS; i++) {
      char address[32], name[64], map[64];
      r.Str(address, sizeof(address));
      r.Str(name, sizeof(name));
      r.Str(map, sizeof(map));
      r.U8();
      r.U8();
      if (!r.Failed() && IsNumericEndpoint(address)) {
        found.Append(new zuNetSession_Lobby(zuNetUser_Local::IsPrintableName(name) ? name : "", address));
      }
    }
  }

private:
  kyList<zuNetSession*>& result;
  kyList<zuNetSession*> found;  // service thread until Deliver
};

// This machine's address as the lobby shows it: the first interface that is not loopback, with the
// server's port; formatted here, never through the platform's shared text buffer.
kyStr LobbyAddress(uint8_t ip[4], uint16_t& port) {
  kyList<zuLANScanInterface> interfaces;
  zuNetTask_LANScan::ListInterfaces(interfaces);
  uint32_t address = 0x7F000001;
  for (int i = 0; i < interfaces.Num(); i++) {
    if ((interfaces[i].address >> 24) != 127) {
      address = interfaces[i].address;
      break;
    }
  }
  const int configured = cvarSystem->GetCVarInteger("net_port");
  port = static_cast<uint16_t>(configured > 0 ? configured : zuNetSessionManager_Local::LAN_SCAN_FIRST_PORT);
  for (int i = 0; i < 4; i++) {
    ip[i] = static_cast<uint8_t>(address >> (24 - 8 * i));
  }
  return kyStr::FormatTemp("%i.%i.%i.%i:%i", ip[0], ip[1], ip[2], ip[3], port);
}

zuNetService_DemonWare demonWareService;

}  // namespace

zuNetService_DemonWare* NetService_DemonWare() { return &demonWareService; }

zuNetUser_DemonWare::~zuNetUser_DemonWare() { std::memset(ticket, 0, sizeof(ticket)); }

void zuNetUser_DemonWare::SetAccount(uint64_t account, const char* displayName, const uint8_t* data, int size) {
  accountId = account;
  username = displayName;
  ticketSize = size > 0 && size <= KIT_TICKET_MAX_SIZE ? size : 0;
  std::memcpy(ticket, data, ticketSize);
}

zuNetUser_Local* zuNetService_DemonWare::NewUser(const char* rawName) { return new zuNetUser_DemonWare(*this, rawName); }

int zuNetService_DemonWare::Milliseconds() { return Sys_Milliseconds(); }

int64_t zuNetService_DemonWare::WallSeconds() { return static_cast<int64_t>(std::time(nullptr)); }

void zuNetService_DemonWare::SetServiceKey(const uint8_t key[KIT_PUBLIC_KEY]) { verifier.SetPublicKey(key); }

void zuNetService_DemonWare::Init() {
  connectWarned = false;
  connectStart = Milliseconds();
  // Opened before the service thread exists; from then on only that thread touches it.
  const char* endpoint = net_onlineServiceAddress.GetString();
  const bool opened = connection.Connect(endpoint);
  if (!opened) {
    common->Warning("zuNetService_DemonWare::Init: '%s' is not an address:port of the online service", endpoint);
  }
  zuNetService_Local::Init();
  if (!opened || !IsThreadRunning()) {
    return;
  }
  const kyStr address = LobbyAddress(serverIp, serverPort);
  auto* task = new zuKitConnectTask(*this, address.c_str());
  connectTask = StartTask(task) ? task : nullptr;
}

void zuNetService_DemonWare::Shutdown() {
  if (consoleSignIn) {
    FreeTask(consoleSignIn);
    consoleSignIn = nullptr;
  }
  if (advertiseTask) {
    FreeTask(advertiseTask);
    advertiseTask = nullptr;
  }
  advertised = zuLobbyInfo();
  lobbySession = 0;
  if (connectTask) {
    FreeTask(connectTask);
    connectTask = nullptr;
  }
  zuNetService_Local::Shutdown();
  connection.Close();  // the thread has stopped
}

bool zuNetService_DemonWare::IsReadyForConnect() {
  if (connectTask && connectTask->GetState() >= zuNetTask::FINISHED) {
    return true;
  }
  if (Milliseconds() - connectStart < CONNECT_WAIT_MSEC) {
    return false;
  }
  if (!connectWarned) {
    common->Warning("zuNetService_DemonWare::IsReadyForConnect: no answer from the online service in %i s; "
                    "connecting without it", CONNECT_WAIT_MSEC / 1000);
    connectWarned = true;
  }
  return true;
}

bool zuNetService_DemonWare::VerifyAuthTicket(const uint8_t* data, int size, zuNetAuthTicket& ticket) {
  // The key is written by the connect task on the service thread; it is read only once that task
  // has finished.
  if (!connectTask || connectTask->GetState() < zuNetTask::FINISHED) {
    return false;
  }
  kitTicket_t read;
  if (!verifier.Verify(data, size, WallSeconds(), serverIp, serverPort, read)) {
    return false;
  }
  ticket.accountId = read.accountId;
  ticket.machineId = read.machineId;
  std::memcpy(ticket.name, read.name, sizeof(ticket.name));
  return true;
}

zuNetTask* zuNetService_DemonWare::SignIn(const char* account, const char* password) {
  if (!zuNetUser_Local::IsValidRawName(account)) {
    common->Warning("zuNetService_DemonWare::SignIn: an account name is 1 to 31 letters, digits, spaces, '_', '.' "
                    "or '-', and does not start with '.'");
    return nullptr;
  }
  auto* task = new zuKitSignInTask(*this, account, password);
  return StartTask(task) ? task : nullptr;
}

zuNetTask* zuNetService_DemonWare::StoreProfile(const char* key, const kyStr& data) {
  auto* task = new zuKitProfileTask(*this, KIT_OP_PROFILE_PUT, key, nullptr);
  task->fields.Bytes(data.c_str(), data.Length());
  return StartTask(task) ? task : nullptr;
}

zuNetTask* zuNetService_DemonWare::AdvertiseSession(const zuLobbyInfo& info) {
  if (lobbySession == 0) {
    return nullptr;
  }
  auto* task = new zuKitRequestTask(*this, KIT_OP_LOBBY_ADVERTISE);
  task->fields.U64(lobbySession).Str(info.name.c_str()).Str(info.map.c_str());
  task->fields.U8(static_cast<uint32_t>(info.players)).U8(static_cast<uint32_t>(info.maxPlayers));
  return StartTask(task) ? task : nullptr;
}

zuNetTask* zuNetService_DemonWare::FindOnlineSessions(kyList<zuNetSession*>& result) {
  auto* task = new zuKitFindTask(*this, result);
  return StartTask(task) ? task : nullptr;
}

void zuNetService_DemonWare::SignInInBackground(const char* account, const char* password) {
  if (consoleSignIn) {
    FreeTask(consoleSignIn);
  }
  consoleSignIn = SignIn(account, password);
}

void zuNetService_DemonWare::RunFrame() {
  zuNetService_Local::RunFrame();
  if (consoleSignIn && consoleSignIn->GetState() == zuNetTask::READY_TO_FREE) {
    FreeTask(consoleSignIn);
    consoleSignIn = nullptr;
  }
  if (advertiseTask && advertiseTask->GetState() == zuNetTask::READY_TO_FREE) {
    FreeTask(advertiseTask);
    advertiseTask = nullptr;
  }
  if (advertiseTask || lobbySession == 0 || !asyncServer || !asyncServer->IsActive() || !gameSession) {
    return;
  }
  zuLobbyInfo shown;
  if (const kyDict* info = gameSession->ServerInfoDict()) {
    shown.name = info->GetString("si_name", "");
    shown.map = info->GetString("si_map", "");
  }
  for (int i = 0; i < MAX_ASYNC_CLIENTS; i++) {
    shown.players += asyncServer->GetClient(i).state >= SCS_CONNECTED ? 1 : 0;
  }
  shown.maxPlayers = cvarSystem->GetCVarInteger("si_maxPlayers");
  if (shown == advertised) {
    return;
  }
  advertiseTask = AdvertiseSession(shown);
  if (advertiseTask) {
    advertised = shown;
  }
}

zuNetTask* zuNetService_DemonWare::FetchProfile(const char* key, kyStr& out) {
  auto* task = new zuKitProfileTask(*this, KIT_OP_PROFILE_GET, key, &out);
  return StartTask(task) ? task : nullptr;
}
