// Binary surface-type maps: the ".stm" reader, the cell lookup and the registry that keeps maps
// across level loads.
#include <cmath>
#include <cstring>

#include "corelib/containers/HashIndex.h"
#include "corelib/host/CVarSystem.h"
#include "corelib/host/Common.h"
#include "corelib/host/FileSystem.h"
#include "corelib/memory/Heap.h"
#include "framework/decls/DeclManager.h"
#include "framework/decls/types/DeclSurfaceType.h"
#include "framework/filesystem/SafePath.h"
#include "renderer/SurfaceTypeMapManager.h"

namespace {

// Builds the value from single bytes, lowest first, so the result depends neither on the machine's
// byte order nor on the alignment of p. The bytes 2, 1, 0, 0 give 2 + 256 = 258. The caller must
// have four readable bytes at p.
int32_t ReadInt32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

// The file a map name stands for: its extension replaced by ".stm".
kyStr MapFileName(const kyStr& name) {
  kyStr file = name;
  file.StripFileExtension();
  file += ".stm";
  return file;
}

// A block [offset, offset + length) that lies inside a file of that size.
bool InsideFile(int64_t offset, int64_t length, int64_t fileSize) {
  // The length is compared with what remains after the offset instead of adding the two, so large
  // header values cannot overflow. In a file of 100 bytes a block at 90 may have 10 bytes but not
  // 11, and an empty block at 100 still fits.
  return offset >= 0 && length >= 0 && offset <= fileSize && length <= fileSize - offset;
}

}  // namespace

// Gives up the map's data but keeps the object, so pointers handed out by the manager stay valid.
// Clearing failed as well means that a map that could not be read is tried again by the next Load.
void zuSurfaceTypeMap::Purge() {
  if (purged) return;
  surfaceTypes.Clear();
  Mem_Free(cells);
  Mem_Free(colors);
  cells = nullptr;
  colors = nullptr;
  purged = true;
  failed = false;
}

void zuSurfaceTypeMap::Load() {
  if (failed) return;
  // Old data goes first, so the code below can assume that there are no cells, no colors and an
  // empty type list.
  if (!purged) Purge();
  const kyStr fileName = MapFileName(name);
  const char* file = fileName.c_str();
  // A failure settles the map: the level's end does not try it again.
  const auto fail = [this]() {
    // The name loop may already have appended some types when a later name fails; they must not
    // stay behind without cells. The cell and color blocks are allocated after the last check, so
    // there is nothing else to free.
    surfaceTypes.Clear();
    failed = true;
    purged = false;
  };
  void* buffer = nullptr;
  unsigned int stamp = 0;
  const int length = IsSafeRelativePath(file) && fileSystem ? fileSystem->ReadFile(file, &buffer, &stamp) : -1;
  if (length < 0 || !buffer) {
    common->Warning("zuSurfaceTypeMap::Load : Failed to open %s", file);
    return fail();
  }
  // Frees the file buffer on every way out from here on, the early failures included. What the map
  // keeps must therefore be copied out of data.
  struct freeFile_t {
    void* buffer;
    ~freeFile_t() { fileSystem->FreeFile(buffer); }
  } release{buffer};
  // Stored before the contents are checked. FindSurfaceTypeMap compares it with the file's present
  // time to decide whether the map is still current.
  timeStamp = static_cast<int32_t>(stamp);
  const uint8_t* data = static_cast<const uint8_t*>(buffer);
  if (length < SURFACETYPEMAP_HEADER_BYTES) {
    common->Warning("zuSurfaceTypeMap::Load : %s is too short for its header (%i bytes)", file, length);
    return fail();
  }
  fileId = ReadInt32(data + 0);
  version = ReadInt32(data + 4);
  if (fileId != SURFACETYPEMAP_FILEID) {
    common->Warning("zuSurfaceTypeMap::Load : Unknown fileid on %s", file);
    return fail();
  }
  if (version != 1 && version != 2) {
    common->Warning("zuSurfaceTypeMap::Load : Wrong version on %s (%i should be %i)", file, version,
                    SURFACETYPEMAP_VERSION);
    return fail();
  }
  // These six fields come straight from the file and may hold anything, negative numbers included,
  // until the checks below have passed.
  width = ReadInt32(data + 8);
  height = ReadInt32(data + 12);
  numSurfaceTypes = ReadInt32(data + 16);
  nameOffset = ReadInt32(data + 20);
  cellOffset = ReadInt32(data + 24);
  colorOffset = ReadInt32(data + 28);
  // Widened before multiplying, because two large 32-bit sides would overflow an int.
  const int64_t numCells = static_cast<int64_t>(width) * height;
  // Every count and block the header gives must fit the file before anything is taken from it.
  if (numSurfaceTypes < 1 || numSurfaceTypes > SURFACETYPEMAP_MAX_TYPES) {
    common->Warning("zuSurfaceTypeMap::Load : %s has %i surface types (1 to %i allowed)", file, numSurfaceTypes,
                    SURFACETYPEMAP_MAX_TYPES);
    return fail();
  }
  if (width < 1 || height < 1 || numCells > SURFACETYPEMAP_MAX_CELLS) {
    common->Warning("zuSurfaceTypeMap::Load : %s has a bad size %i x %i", file, width, height);
    return fail();
  }
  // The name block runs up to the cell block, so a cellOffset below nameOffset gives a negative
  // length and is refused. The color block counts three bytes a cell and is checked for version 2
  // alone, since version 1 does not read it.
  if (!InsideFile(nameOffset, static_cast<int64_t>(cellOffset) - nameOffset, length) ||
      !InsideFile(cellOffset, numCells, length) || (version == 2 && !InsideFile(colorOffset, numCells * 3, length))) {
    common->Warning("zuSurfaceTypeMap::Load : %s has a block outside its %i bytes", file, length);
    return fail();
  }

  const int32_t nameEnd = cellOffset;
  int32_t at = nameOffset;
  for (int i = 0; i < numSurfaceTypes; i++) {
    // Finding the terminator inside the name block first is what allows typeName to be used as a C
    // string below; without it a name could run on into the cells.
    const void* zero = at < nameEnd ? memchr(data + at, 0, static_cast<size_t>(nameEnd - at)) : nullptr;
    if (!zero) {
      common->Warning("zuSurfaceTypeMap::Load : %s names %i surface types but its name block ends after %i", file,
                      numSurfaceTypes, i);
      return fail();
    }
    const char* typeName = reinterpret_cast<const char*>(data + at);
    const kyDecl* decl =
        declManager ? declManager->FindType(declManager->GetDeclTypeHandles().surfaceType, typeName, false) : nullptr;
    // A null decl stays null through the cast, so the one test below covers both an unknown name
    // and a decl of another class.
    const zuDeclSurfaceType* type = dynamic_cast<const zuDeclSurfaceType*>(decl);
    if (!type) {
      common->Warning("zuSurfaceTypeMap::Load : Unable to find surface type %s referenced from %s", typeName, file);
      return fail();
    }
    // The order of the names is the numbering the cells use: cell value 0 means the first name, 1
    // the second.
    surfaceTypes.Append(type);
    // Steps over the terminator. A four-letter name at offset 32 has its zero at 36, so the next
    // name starts at 37.
    at = static_cast<int32_t>(static_cast<const uint8_t*>(zero) - data) + 1;
  }

  cells = static_cast<uint8_t*>(Mem_Alloc(static_cast<int>(numCells)));
  memcpy(cells, data + cellOffset, static_cast<size_t>(numCells));
  bool invalid = false;
  for (int64_t i = 0; i < numCells; i++) {
    // A bad index is turned into the first type instead of failing the map, so every stored cell
    // can index surfaceTypes. With 3 types, 2 is kept and 3 becomes 0. There is at least one type
    // by the check above.
    if (cells[i] >= numSurfaceTypes) {
      cells[i] = 0;
      invalid = true;
    }
  }
  if (invalid) common->Warning("zuSurfaceTypeMap::Load : Invalid surface type index in %s", file);
  colors = static_cast<uint8_t*>(Mem_Alloc(static_cast<int>(numCells * 3)));
  if (version == 1) {
    // Version 1 brings no colors of its own, so each cell gets white and readers need not care
    // about the version.
    memset(colors, 255, static_cast<size_t>(numCells * 3));
  } else {
    memcpy(colors, data + colorOffset, static_cast<size_t>(numCells * 3));
  }
  purged = false;
}

namespace {

// Maps are found by normalized name through hash, whose entries index maps and names alike. During
// a level load a lookup merely marks its map as referenced, and EndLevelLoad does the reading;
// outside one the map is read at once and marked persistent, which keeps it through later level
// loads.
class zuSurfaceTypeMapManagerLocal final : public zuSurfaceTypeMapManager {
public:
  zuSurfaceTypeMapManagerLocal() : hash(1024, 1024) {
    hash.SetGranularity(1024);
    names.SetGranularity(16);
  }

  zuSurfaceTypeMap* FindSurfaceTypeMap(const char* name, bool skipExistenceCheck) override {
    // A null name is treated as an empty one. Lower case and forward slashes make different
    // spellings of a path share one map, but the extension stays part of the key.
    kyStr key = name ? name : "";
    for (int i = 0; i < key.Length(); i++) {
      const char c = key[i];
      if (c >= 'A' && c <= 'Z') key[i] = static_cast<char>(c - 'A' + 'a');
      if (c == '\\') key[i] = '/';
    }
    // The mask keeps the bucket within the 1024 the hash was made with. Different names can share
    // a bucket, so the loop compares the full name.
    const int bucket = kyStr::Hash(key.c_str()) & 1023;
    int index = -1;
    for (int i = hash.First(bucket); i != -1; i = hash.Next(i)) {
      if (names[i] == key) {
        index = i;
        break;
      }
    }
    zuSurfaceTypeMap* map = index >= 0 ? maps[index] : nullptr;
    if (!map) {
      if (!skipExistenceCheck) {
        const kyStr file = MapFileName(key);
        // Without a buffer ReadFile serves as the existence test here. A name that fails it leaves
        // no entry behind, so a later lookup tests again.
        if (!IsSafeRelativePath(file.c_str()) || !fileSystem || fileSystem->ReadFile(file.c_str(), nullptr) == -1) {
          return nullptr;
        }
      }
      map = new zuSurfaceTypeMap;
      map->name = key;
      if (index >= 0) {
        maps[index] = map;
      } else {
        // The index that Append returns goes into the hash, and names must grow in the same step,
        // or names[i] and maps[i] would stop belonging together.
        hash.Add(bucket, maps.Append(map));
        names.Append(key);
      }
    }
    map->referenced = true;
    if (!inLevelLoad) {
      map->persistent = true;
      // A map read before is read again only when its file changed since.
      const bool current = !map->purged && !map->failed && fileSystem &&
                           fileSystem->GetTimestamp(MapFileName(key).c_str()) == map->timeStamp;
      // For a map that failed before, Load returns at once, so a broken file is not read again on
      // each lookup.
      if (!current) map->Load();
    }
    return map;
  }

  // Forgets the entries without deleting the maps, which is why PurgeAll deletes them before it
  // calls this.
  void Clear() override {
    maps.Clear();
    names.Clear();
    hash.Clear(1024, 1024);
  }

  void BeginLevelLoad() override {
    inLevelLoad = true;
    // With com_purgeAll set even persistent maps lose their data here; those referenced during the
    // load are read again at its end.
    const bool purgeAll = cvarSystem && cvarSystem->GetCVarBool("com_purgeAll");
    for (zuSurfaceTypeMap* map : maps) {
      if (!map) continue;
      if (purgeAll) map->Purge();
      map->referenced = false;
    }
  }

  void EndLevelLoad() override {
    inLevelLoad = false;
    // Unused maps are freed before the second loop reads new ones, so the data of both need not be
    // in memory together. A map that failed counts as not purged, so the second loop passes it
    // over.
    for (zuSurfaceTypeMap* map : maps) {
      if (map && !map->referenced && !map->persistent) map->Purge();
    }
    for (zuSurfaceTypeMap* map : maps) {
      if (map && map->referenced && map->purged) map->Load();
    }
  }

  void PurgeAll() override {
    for (zuSurfaceTypeMap* map : maps) delete map;
    Clear();
  }

private:
  kyList<zuSurfaceTypeMap*> maps{16};
  kyHashIndex hash;
  kyList<kyStr> names;
  bool inLevelLoad = false;
};

zuSurfaceTypeMapManagerLocal surfaceTypeMapManagerLocal;

}  // namespace

zuSurfaceTypeMapManager* surfaceTypeMapManager = &surfaceTypeMapManagerLocal;
