// The surface-type maps of the running map (which surface type lies where on the terrain).
#pragma once

class zuSurfaceTypeMapManager {
public:
  virtual ~zuSurfaceTypeMapManager() = default;
  virtual void Clear() = 0;
  virtual void BeginLevelLoad() = 0;
  virtual void EndLevelLoad() = 0;
  // Frees every map.
  virtual void PurgeAll() = 0;
};

extern zuSurfaceTypeMapManager* surfaceTypeMapManager;
