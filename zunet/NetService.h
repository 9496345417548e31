// The online service's interface, reached through one global pointer, and its signed-in users.
#pragma once

#include <cstdint>

#include "corelib/containers/List.h"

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
  // Asks the task to stop; with wait, returns once it has.
  virtual void Cancel(bool wait) = 0;
};

class zuNetSessionManager {
public:
  enum searchKind_t { SEARCH_LAN = 0 };
  virtual ~zuNetSessionManager() = default;
  // Starts a search that appends the sessions it finds to result, which owns them; null when no
  // search could start.
  virtual zuNetTask* FindSessions(kyList<zuNetSession*>& result, int kind) = 0;
};

class zuNetService {
public:
  virtual ~zuNetService() = default;
  virtual void Init() = 0;
  virtual void Shutdown() = 0;
  // Once per common frame.
  virtual void RunFrame() = 0;
  // A service that signs nobody in answers these defaults.
  // Null when nobody is signed in.
  virtual zuNetUser* GetActiveUser() { return nullptr; }
  virtual int32_t GetNumUsers() const { return 0; }
  virtual zuNetUser* GetUser(int32_t) { return nullptr; }
  // Null when the service keeps no sessions.
  virtual zuNetSessionManager* GetSessionManager() { return nullptr; }
  virtual void FreeTask(zuNetTask* task) { delete task; }
};

extern zuNetService* netService;
