// The online service's interface, reached through one global pointer.
#pragma once

class zuNetService {
public:
  virtual ~zuNetService() = default;
  virtual void Init() = 0;
  virtual void Shutdown() = 0;
  // Once per common frame.
  virtual void RunFrame() = 0;
};

extern zuNetService* netService;
