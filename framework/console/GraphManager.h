// The on-screen graph manager's interface.
#pragma once

class zuGraphManager {
public:
  virtual ~zuGraphManager() = default;
  virtual void Init() = 0;
  virtual void Shutdown() = 0;
};

extern zuGraphManager* graphManager;
