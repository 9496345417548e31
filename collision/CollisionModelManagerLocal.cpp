// The collision model manager: holds no models until map loading exists.
#include "collision/CollisionModelManager.h"

class kyCollisionModelManagerLocal : public kyCollisionModelManager {
public:
  void Init() override {}
  void Shutdown() override {}
};

static kyCollisionModelManagerLocal collisionModelManagerLocal;
kyCollisionModelManager* collisionModelManager = &collisionModelManagerLocal;
