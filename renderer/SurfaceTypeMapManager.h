// Binary surface-type maps (".stm"): which surface type and colour lies at each texture coordinate
// of a material, and the registry that finds, loads and frees them across level loads.
#pragma once

#include <cmath>
#include <cstdint>

#include "corelib/containers/List.h"
#include "corelib/text/Str.h"

class zuDeclSurfaceType;

// The ".stm" file: a 32-byte header of little-endian int32 values, then the name block (zero-ended
// names back to back), the cell block (one byte a cell, row by row, s fastest) and, in version 2,
// the colour block (blue, green, red a cell).
constexpr int32_t SURFACETYPEMAP_FILEID = 0x4D545349;  // "ISTM"
constexpr int32_t SURFACETYPEMAP_VERSION = 2;
constexpr int SURFACETYPEMAP_HEADER_BYTES = 32;
// A cell byte can name no more types; no map is made of more cells than this.
constexpr int32_t SURFACETYPEMAP_MAX_TYPES = 256;
constexpr int64_t SURFACETYPEMAP_MAX_CELLS = int64_t(1) << 24;

class zuSurfaceTypeMap {
public:
  ~zuSurfaceTypeMap() { Purge(); }
  // Reads the file (the name without its extension, plus ".stm"); every fault of the file is a
  // warning and leaves the map failed, answering null until it is purged. Nothing while failed.
  void Load();
  // The surface type at (s, t), both wrapping every 1.0, and its colour (red, green, blue in 0..1)
  // when colour is given; null, the colour untouched, while the map holds no data.
  // Inline: the collision code asks it without linking the renderer.
  const zuDeclSurfaceType* GetSurfaceType(const float st[2], float* colour = nullptr) const {
    if (!cells) return nullptr;
    int n[2];
    const int32_t counts[2] = {width, height};
    for (int axis = 0; axis < 2; axis++) {
      const float x = st[axis];
      // The fraction of a hair below an integer rounds to 1.0 in single precision: the clamp keeps
      // it on the last cell. A value that is not finite has no cell and takes the first.
      const float fraction = static_cast<float>(x - std::floor(x));
      const float scaled = fraction * static_cast<float>(counts[axis]);
      int cell = std::isfinite(scaled) ? static_cast<int>(scaled) : 0;
      if (cell < 0) cell += counts[axis];
      n[axis] = cell < 0 ? 0 : (cell >= counts[axis] ? counts[axis] - 1 : cell);
    }
    const int cell = n[0] + n[1] * width;
    if (colour) {
      colour[0] = colors[cell * 3 + 2] / 255.0f;
      colour[1] = colors[cell * 3 + 1] / 255.0f;
      colour[2] = colors[cell * 3 + 0] / 255.0f;
    }
    return surfaceTypes[cells[cell]];
  }
  // Frees the data of a loaded or failed map; it can be loaded again.
  void Purge();

  kyStr name;  // the registry key: lower case, forward slashes
  bool referenced = false;
  bool persistent = false;
  bool purged = true;
  bool failed = false;
  int32_t fileId = 0;
  int32_t version = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t numSurfaceTypes = 0;
  int32_t nameOffset = 0;
  int32_t cellOffset = 0;
  int32_t colorOffset = 0;
  // The file's time stamp at the last load; an unchanged file need not be read again.
  int32_t timeStamp = -1;
  kyList<const zuDeclSurfaceType*> surfaceTypes{16};
  uint8_t* cells = nullptr;
  uint8_t* colors = nullptr;
};

class zuSurfaceTypeMapManager {
public:
  virtual ~zuSurfaceTypeMapManager() = default;
  // The map of that name, registered on first use; null when its file does not exist (unless
  // skipExistenceCheck). Outside a level load the map is kept across level loads and loaded now,
  // a map already loaded only when its file changed; inside one it loads at the load's end.
  virtual zuSurfaceTypeMap* FindSurfaceTypeMap(const char* name, bool skipExistenceCheck) = 0;
  // Empties the registry without deleting maps (the session's start-up).
  virtual void Clear() = 0;
  virtual void BeginLevelLoad() = 0;
  // Purges the maps the level did not find (unless persistent) and loads those it did.
  virtual void EndLevelLoad() = 0;
  // Frees and deletes every map.
  virtual void PurgeAll() = 0;
};

extern zuSurfaceTypeMapManager* surfaceTypeMapManager;
