// The engine's side of multiplayer networking: the per-frame client and server work.
#pragma once

class kyAsyncNetwork {
public:
  virtual ~kyAsyncNetwork() = default;

  virtual void Init() = 0;
  virtual void RunFrame() = 0;
  virtual void Shutdown() = 0;
  // Opens the server's UDP port (dedicated start-up).
  virtual void InitServerPort() = 0;
  // Disconnects every client and closes the server.
  virtual void KillServer() = 0;
  virtual bool IsServerActive() const = 0;
  virtual void ShutdownClient() = 0;
  virtual bool IsClientActive() const = 0;
};

extern kyAsyncNetwork* asyncNetwork;
