// The collision model manager's interface, reached through one global pointer.
#pragma once

class kyCollisionModelManager {
public:
  virtual ~kyCollisionModelManager() = default;
  virtual void Init() = 0;
  virtual void Shutdown() = 0;
};

extern kyCollisionModelManager* collisionModelManager;
