// The declaration manager's interface, reached through one global pointer.
#pragma once

class kyDeclManager {
public:
  virtual ~kyDeclManager() = default;
  virtual void Init() = 0;
  virtual void Shutdown() = 0;
};

extern kyDeclManager* declManager;
