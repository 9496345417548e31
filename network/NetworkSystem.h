// The networking interfaces: the one offered to the game module and the engine's async front.
#pragma once

class kyNetworkSystem {
public:
  virtual ~kyNetworkSystem() = default;
  // net_serverDedicated is non-zero.
  virtual bool IsDedicated() const = 0;
  // Voice chat is switched off while a map loads.
  virtual void EnableVoice() {}
  virtual void DisableVoice() {}
};

extern kyNetworkSystem* networkSystem;
