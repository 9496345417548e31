// The session's interface: the running game, its tic pacing, map changes and screens.
#pragma once

#include "corelib/sys/SysLock.h"

struct sysEvent_t;

class kySession {
public:
  virtual ~kySession() = default;

  virtual void Init() = 0;
  virtual void Shutdown() = 0;
  // One session frame; waits for the next asynchronous tic.
  virtual void Frame() = 0;
  virtual void UpdateScreen(bool outOfSequence) = 0;
  virtual void ShowMainMenu() = 0;
  // Stops the running game (an error drops back to the menu).
  virtual void Stop() = 0;
  // True when the session consumed the event.
  virtual bool ProcessEvent(const sysEvent_t* event) = 0;
  virtual bool IsMultiplayer() const = 0;
  virtual void LoadingUpdate() = 0;
  // One changed server-info key, sent to the clients when a server runs; then the whole set.
  virtual void SetServerInfoKey(const char* key, const char* value) = 0;
  virtual void UpdateServerInfo() = 0;

  // Set by every asynchronous tic; the session frame and the server loop wait on it.
  zuSysSignal ticSignal;
};

extern kySession* session;
