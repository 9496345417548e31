// Reading and checking ".vono" headers and tables, the level layout, tile decoding by kind and the
// sampled file checksum.
#include "renderer/terraintexture/VonoTextureFile.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "corelib/Lib.h"
#include "corelib/host/Common.h"
#include "corelib/host/File.h"
#include "corelib/math/Random.h"
#include "renderer/imagefilters/PixelHelpers.h"
#include "renderer/imagefilters/Resample2x.h"
#include "renderer/terraintexture/DCTCodec.h"

// Turns an open terrain texture file into a checked layout, and single tile records into pixels.
// VONO_ReadIdentifier has to run first, because VONO_ReadTables continues from the file position
// it leaves. The level arithmetic splits the flat tile table into levels. The decoders take one
// record each, three quality bytes and then the payload, and set the decoder's quality before
// decoding. Nothing is kept here between calls; results go into the caller's layout and buffers.
int VONO_NumLevels(int size) {
  int levels = 0;
  // A size of 2048 gives 1 level; 65536 starts at 32 and gives 6.
  for (int s = size / VONO_MIN_SIZE; s > 0; s >>= 1) {
    levels++;
  }
  return levels;
}

// At 65536 texels level 0 has 512 tiles per side and level 5 has 16, the count every power-of-two
// size ends on.
int VONO_TilesPerSide(int size, int level) { return (size / VONO_TILE_SIZE) >> level; }

// Levels lie in the table finest first, so the tiles of all finer levels are summed. For 4096
// texels level 1 starts at 32 * 32 = 1024; asking for level 2, one past the last, gives the total
// of 1280, which VONO_NumTiles relies on.
int VONO_FirstTile(int size, int level) {
  int first = 0;
  for (int k = 0; k < level; k++) {
    const int side = VONO_TilesPerSide(size, k);
    first += side * side;
  }
  return first;
}

int VONO_NumTiles(int size) { return VONO_FirstTile(size, VONO_NumLevels(size)); }

int VONO_RGBAMipOffset(int mip) {
  // Each step adds the previous mip's bytes: 65536 for 128 x 128, then 16384 for 64 x 64 gives
  // 81920. The index is not checked and must be 0 to 5.
  static const int offsets[6] = {0, 65536, 81920, 86016, 87040, 87296};
  return offsets[mip];
}

namespace {

int32_t LittleInt(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

// Reads count little-endian integers; false on a short read.
bool ReadInts(kyFile* file, int32_t* out, int count) {
  std::vector<uint8_t> bytes(static_cast<size_t>(count) * 4);
  if (count > 0 && file->Read(bytes.data(), static_cast<int>(bytes.size())) != static_cast<int>(bytes.size())) {
    return false;
  }
  for (int i = 0; i < count; i++) {
    out[i] = LittleInt(&bytes[static_cast<size_t>(i) * 4]);
  }
  return true;
}

}  // namespace

bool VONO_ReadIdentifier(kyFile* file, const char* path, int32_t& version) {
  uint8_t head[8];
  if (file->Read(head, 8) != 8 || std::memcmp(head, "VONO", 4) != 0) {
    kyLib::common->Warning("kyVonoTexture::OpenFile : unknown fileid on '%s'", path);
    return false;
  }
  version = LittleInt(head + 4);
  if (version != 8 && version != 9) {
    kyLib::common->Warning("kyVonoTexture::OpenFile : wrong version on '%s' (%i should be %i)", path, version, 9);
    return false;
  }
  return true;
}

bool VONO_ReadTables(kyFile* file, const char* path, int32_t version, int64_t fileLength, vonoFileLayout_t& layout,
                     const char* reader, bool refinementOnAnyLevel) {
  // Returns false in every case, so a check can warn and leave in one statement. The parameters
  // widen integers to long long, which is why the formats use %lld.
  auto refuse = [&](const char* what, long long a, long long b) {
    char text[160];
    std::snprintf(text, sizeof(text), what, a, b);
    kyLib::common->Warning("%s : %s in '%s'", reader, text, path);
    return false;
  };
  layout = vonoFileLayout_t{};
  layout.version = version;
  int32_t fields[2];
  if (!ReadInts(file, fields, 2)) {
    return refuse("header cut short (%lld, %lld)", 16, fileLength);
  }
  layout.size = fields[0];
  layout.compressionType = fields[1];
  const int size = layout.size;
  // This must pass before the next reads: it limits the levels to 6, the length of the kinds and
  // maxPayload arrays. A power of two has one bit set, so 4096 & 4095 is 0 while 6144 & 6143 is
  // 4096.
  if (size < VONO_MIN_SIZE || size > VONO_MAX_SIZE || (size & (size - 1)) != 0) {
    return refuse("size %lld is not a power of two from 2048 to %lld", size, VONO_MAX_SIZE);
  }
  layout.numLevels = VONO_NumLevels(size);
  layout.tilesPerSide = size / VONO_TILE_SIZE;
  layout.numTiles = VONO_NumTiles(size);
  const int levels = layout.numLevels;
  if (!ReadInts(file, layout.kinds, levels)) {
    return refuse("tile kinds cut short (%lld levels, %lld bytes in the file)", levels, fileLength);
  }
  for (int k = 0; k < levels; k++) {
    const int kind = layout.kinds[k];
    if (kind < VONO_KIND_COLOR || kind > VONO_KIND_REFINEMENT) {
      return refuse("level %lld has tile kind %lld", k, kind);
    }
    // A refinement tile reads its parent from a resident level, so never on level 0 (whose parent
    // streams) nor on the coarsest level (which has none).
    if (kind == VONO_KIND_REFINEMENT && !refinementOnAnyLevel && (k < 1 || k > levels - 2)) {
      return refuse("level %lld of %lld levels cannot hold refinement tiles", k, levels);
    }
  }
  // Version 8 stores one largest payload for the whole file, version 9 one per level; the loop
  // below copies the single value to all levels.
  if (!ReadInts(file, layout.maxPayload, version == 8 ? 1 : levels)) {
    return refuse("largest payloads cut short (%lld levels, %lld bytes in the file)", levels, fileLength);
  }
  for (int k = 0; k < levels; k++) {
    if (version == 8) {
      layout.maxPayload[k] = layout.maxPayload[0];
    }
    if (layout.maxPayload[k] < 0 || layout.maxPayload[k] > (1 << 30)) {
      return refuse("level %lld has largest payload %lld", k, layout.maxPayload[k]);
    }
  }
  // Checked before the table is allocated. A version 8 file of 4096 texels has 2 levels and 1280
  // tiles: 16 + 8 + 4 + 10240 = 10268 bytes.
  const int64_t tableEnd = 16 + 4LL * levels + 4LL * (version == 8 ? 1 : levels) + 8LL * layout.numTiles;
  if (tableEnd > fileLength) {
    return refuse("tile table ends at %lld past the end of the file at %lld", tableEnd, fileLength);
  }
  std::vector<int32_t> table(static_cast<size_t>(layout.numTiles) * 2);
  if (!ReadInts(file, table.data(), layout.numTiles * 2)) {
    return refuse("tile table cut short (ends at %lld, file length %lld)", tableEnd, fileLength);
  }
  layout.offsets.resize(static_cast<size_t>(layout.numTiles));
  layout.sizes.resize(static_cast<size_t>(layout.numTiles));
  for (int k = 0; k < levels; k++) {
    const int first = VONO_FirstTile(size, k);
    const int side = VONO_TilesPerSide(size, k);
    for (int i = first; i < first + side * side; i++) {
      const uint32_t offset = static_cast<uint32_t>(table[static_cast<size_t>(i) * 2]);
      const int32_t bytes = table[static_cast<size_t>(i) * 2 + 1];
      if (bytes < 0 || bytes > layout.maxPayload[k]) {
        return refuse("tile %lld has payload size %lld beyond its level's largest payload", i, bytes);
      }
      // The offset is widened before the addition, so a record near 4 GiB cannot wrap round and
      // pass.
      if (static_cast<int64_t>(offset) + bytes + VONO_QUALITY_BYTES > fileLength) {
        return refuse("tile %lld ends at %lld past the end of the file", i,
                      static_cast<long long>(offset) + bytes + VONO_QUALITY_BYTES);
      }
      layout.offsets[static_cast<size_t>(i)] = offset;
      layout.sizes[static_cast<size_t>(i)] = bytes;
    }
  }
  return true;
}

int64_t VONO_FileLength(kyFile* file) {
  // The overload with an error code does not throw; if the path cannot be sized, the file object's
  // own length is used.
  std::error_code error;
  const std::uintmax_t onDisk = std::filesystem::file_size(file->GetFullPath(), error);
  return error ? static_cast<int64_t>(file->Length()) : static_cast<int64_t>(onDisk);
}

void VONO_DecodeColorTile(kyDCTDecoder& decoder, int kind, const uint8_t* record, int size, uint8_t* out) {
  if (kind != VONO_KIND_COLOR && kind != VONO_KIND_COLOR_ALPHA) {
    return;
  }
  decoder.SetQuality(record[0], record[1], record[2]);
  if (kind == VONO_KIND_COLOR) {
    decoder.DecodeYCoCg(record + VONO_QUALITY_BYTES, out, VONO_TILE_SIZE, VONO_TILE_SIZE, size);
  } else {
    decoder.DecodeYCoCgA(record + VONO_QUALITY_BYTES, out, VONO_TILE_SIZE, VONO_TILE_SIZE, size);
  }
}

// Stays in YCoCg because the refinement adds to luma; VONO_DecodeRefinementTile converts to RGB
// only at the end.
void VONO_DecodeParent(kyDCTDecoder& decoder, const uint8_t* record, int size, uint8_t* ycocg) {
  decoder.SetQuality(record[0], record[1], record[2]);
  decoder.DecodeToYCoCg(record + VONO_QUALITY_BYTES, ycocg, VONO_TILE_SIZE, VONO_TILE_SIZE, size);
}

void VONO_UpsampleQuadrant(const uint8_t* parentYCoCg, int qx, int qy, uint8_t* out) {
  const int half = VONO_TILE_SIZE / 2;
  // Only the lowest bits count, so a child's tile coordinates can be passed as they are. Quadrant
  // (1, 1) starts at (64 * 128 + 64) * 4 = 33024 bytes, and the parent's full row width stays the
  // stride.
  const uint8_t* quadrant = parentYCoCg + ((qy & 1) * half * VONO_TILE_SIZE + (qx & 1) * half) * 4;
  R_Upsample2x(quadrant, half, half, VONO_TILE_SIZE, out, 1);
}

void VONO_DecodeRefinementTile(kyDCTDecoder& decoder, const uint8_t* parentYCoCg, int qx, int qy,
                               const uint8_t* record, int size, uint8_t* out) {
  VONO_UpsampleQuadrant(parentYCoCg, qx, qy, out);
  decoder.SetQuality(record[0], record[1], record[2]);
  decoder.DecodeLumaRefinement(record + VONO_QUALITY_BYTES, out, VONO_TILE_SIZE, VONO_TILE_SIZE, size);
  R_ConvertYCoCgToRGB(out, VONO_TILE_SIZE, VONO_TILE_SIZE);
}

int32_t VONO_FileChecksum(kyFile* file, int32_t seed) {
  kyRandom random(seed);
  const int64_t length = VONO_FileLength(file);
  uint32_t result = 0;
  for (int group = 0; group < 16; group++) {
    uint32_t word = 0;
    for (int i = 0; i < 4; i++) {
      // A length of 1 would make the modulo divide by zero, so it always takes position 0. The
      // same seed draws the same positions, which makes results comparable between files of equal
      // length.
      const int64_t position = length <= 1 ? 0 : random.NextInt() % (length - 1);
      uint8_t byte = 0;
      if (file->Seek(static_cast<long>(position), FS_SEEK_SET) != 0 || file->Read(&byte, 1) != 1) {
        // A byte that cannot be read counts as 0 and the sampling goes on.
        byte = 0;
      }
      word |= static_cast<uint32_t>(byte) << (8 * i);
    }
    result ^= word;
  }
  return static_cast<int32_t>(result);
}

uint8_t* VONO_AllocBuffer(size_t bytes) {
  // std::aligned_alloc wants a multiple of the alignment: 20 bytes become 32, and 0 becomes 16
  // below.
  const size_t rounded = (bytes + 15) & ~static_cast<size_t>(15);
  void* block = std::aligned_alloc(16, rounded > 0 ? rounded : 16);
  if (!block) {
    kyLib::common->FatalError("VONO_AllocBuffer: out of memory for %zu bytes", bytes);
  }
  return static_cast<uint8_t*>(block);
}

void VONO_FreeBuffer(void* buffer) { std::free(buffer); }
