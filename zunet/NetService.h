// The online service's interface, reached through one global pointer: its signed-in users, its
// session manager and the tasks it runs on its own thread, and the two pieces of the server's
// protocol it owns (the body of the info replies and the sign-in ticket of a connect request).
#pragma once

#include <cstdint>

#include "corelib/containers/List.h"

class kyBitMsg;
class kyDict;
class kyStr;
struct netadr_t;

// Parts of a user's saved state, for zuNetUser::Save.
enum zuNetUserSavePart : int32_t {
  NETUSER_SAVE_USER = 1,      // "user.dat"
  NETUSER_SAVE_PROFILE = 2,   // "profile.cfg"
  NETUSER_SAVE_BINDINGS = 4,  // "bindings.cfg"
};

class zuNetUser {
public:
  virtual ~zuNetUser() = default;
  // mask: zuNetUserSavePart bits.
  virtual void Save(int32_t mask) = 0;
  // The name as the service reports it.
  virtual const char* GetUsername() const = 0;
  // The name given when the user was created, also the name of the user's folder.
  virtual const char* GetRawName() const = 0;
  // Makes the user the active one and runs its profile configuration.
  virtual void Activate() = 0;
  // When the user is active: saves it and leaves the service without an active user.
  virtual void Deactivate() = 0;
  // The user's profile properties (the server history among them); main thread only. Null for a
  // user that keeps none.
  virtual kyDict* GetProfileProperties() { return nullptr; }
  // The sign-in ticket a connect request presents, kept in memory only: its size, 0 for a user the
  // service gave none.
  virtual int GetAuthTicket(const uint8_t*& data) const {
    data = nullptr;
    return 0;
  }
};

// A game found by a session search.
class zuNetSession {
public:
  virtual ~zuNetSession() = default;
  // The host's own name for its address; may be empty.
  virtual const char* GetHostText() const { return ""; }
  // The session's network address as text.
  virtual const char* GetAddressText() const = 0;
};

// Work the service does on its own thread; polled and freed from the main thread.
class zuNetTask {
public:
  enum state_t { RUNNING = 1, CANCELLING = 2, FINISHED = 3, READY_TO_FREE = 4 };
  virtual ~zuNetTask() = default;
  virtual int GetState() const = 0;
  // Asks the task to stop; with wait, returns once it has (state FINISHED or later). A cancelled
  // task delivers no results.
  virtual void Cancel(bool wait) = 0;
};

class zuNetSessionManager {
public:
  enum searchKind_t { SEARCH_LAN = 0, SEARCH_ONLINE = 1 };
  // Kinds of server-information body, one for each of "infoResponse", "statusResponse" and
  // "infoExResponse".
  enum serverInfoKind_t { SERVERINFO_INFO = 0, SERVERINFO_STATUS = 1, SERVERINFO_EXTENDED = 2 };
  static constexpr int MAX_SERVERINFO_BODY = 8192;

  virtual ~zuNetSessionManager() = default;
  // Starts a search that appends the sessions it finds to result, which owns them; null when no
  // search could start. The list is filled on the main thread, in the service's RunFrame.
  virtual zuNetTask* FindSessions(kyList<zuNetSession*>& result, int kind) = 0;
  // Records the server the local player is on; the all-zero address means none.
  virtual void SetCurrentServerAddress(const netadr_t& address) { (void)address; }

  // The body of the running server's info replies (kind: serverInfoKind_t) from the session's
  // server information and the server's client records; at most MAX_SERVERINFO_BODY bytes.
  // Main thread.
  static void WriteServerInfo(kyBitMsg& msg, int kind);
  // What a connecting client takes of such a body: the server information, the ranked flag and
  // the count of interested clients. False when the body ends before its last field; every read
  // stays inside msg.
  static bool ReadServerInfoSummary(const kyBitMsg& msg, int kind, kyDict& info, bool& ranked, int& interested);
};

// A sign-in ticket whose signature has been checked.
struct zuNetAuthTicket {
  uint64_t accountId;
  uint64_t machineId;
  char name[32];
};

class zuNetService {
public:
  // The most bytes a ticket may take in a connect request.
  static constexpr int MAX_AUTH_TICKET = 512;

  virtual ~zuNetService() = default;
  virtual void Init() = 0;
  virtual void Shutdown() = 0;
  // Once per common frame, on the main thread: finished tasks deliver their results here.
  virtual void RunFrame() = 0;
  // A service that signs nobody in answers these defaults.
  // Null when nobody is signed in.
  virtual zuNetUser* GetActiveUser() { return nullptr; }
  virtual int32_t GetNumUsers() const { return 0; }
  // Null for an index out of range.
  virtual zuNetUser* GetUser(int32_t) { return nullptr; }
  // Makes a new user with its folder under the save path; null (with a warning saying why) when
  // the name is refused.
  virtual zuNetUser* CreateUser(const char* rawName) {
    (void)rawName;
    return nullptr;
  }
  // Null when the service keeps no sessions.
  virtual zuNetSessionManager* GetSessionManager() { return nullptr; }
  // A task still running is cancelled, waiting for it, before it is freed.
  virtual void FreeTask(zuNetTask* task) { delete task; }
  // Whether a connecting client may go on from waiting for the service to challenging.
  virtual bool IsReadyForConnect() { return true; }
  // Checks a ticket's signature, expiry and audience; false for any ticket this service cannot
  // vouch for.
  virtual bool VerifyAuthTicket(const uint8_t* data, int size, zuNetAuthTicket& ticket) {
    (void)data, (void)size, (void)ticket;
    return false;
  }

  // True when the environment variable SteamUser is set and not empty.
  static bool IsSteamUserSet();
  // Reads the ticket of a connect request: one bit, and after a 1 a 16-bit length and that many
  // bytes, consumed whole so the fields behind read right. True, with the identifiers and the name,
  // only for a ticket the service verifies; otherwise false, the name "Player" and both
  // identifiers 0. service may be null.
  static bool ReadAuthTicket(zuNetService* service, const kyBitMsg& msg, uint64_t& machineId, uint64_t& userId,
                             kyStr& name);
  // Writes what ReadAuthTicket reads: a 1 bit, the length and the ticket of the user, or a 0 bit
  // for no user, a user without a ticket or a ticket over MAX_AUTH_TICKET bytes.
  static void WriteAuthTicket(kyBitMsg& msg, const zuNetUser* user);
};

extern zuNetService* netService;

// Points netService at the back end the settings name, before its Init: the DemonWare back end when
// net_onlineServiceAddress names its service, else the stand-alone one. A service that a caller put
// in place of both stays.
void NetService_ChooseBackEnd();
// Registers createUser, signIn and signOut.
void NetService_AddCommands();
