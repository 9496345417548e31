// The ".vono" terrain texture file: its header and tile tables with the checks a file must pass
// before anything is sized from it, the level layout (tiles per side, first tile indices), the
// decoding of one tile record of each kind and the sampled checksum peers compare.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class kyDCTDecoder;
class kyFile;

constexpr int VONO_TILE_SIZE = 128;
constexpr int VONO_MIN_SIZE = 2048;
constexpr int VONO_MAX_SIZE = 65536;
// The render bindings exist for six levels, which a 65536-texel texture uses.
constexpr int VONO_MAX_LEVELS = 6;
constexpr int VONO_QUALITY_BYTES = 3;
// Behind a record's payload: its three quality bytes and the loader's two marker bytes.
constexpr int VONO_RECORD_SLACK = VONO_QUALITY_BYTES + 2;
// 128 x 128 RGBA8 with room for its mips down to 1 x 1.
constexpr int VONO_RGBA_CHAIN_BYTES = 87380;
constexpr int VONO_DXT1_CHAIN_BYTES = 10920;
constexpr int VONO_DXT5_CHAIN_BYTES = 21840;
constexpr int VONO_TILE_PIXEL_BYTES = VONO_TILE_SIZE * VONO_TILE_SIZE * 4;

enum vonoTileKind_t { VONO_KIND_COLOR = 1, VONO_KIND_COLOR_ALPHA = 2, VONO_KIND_REFINEMENT = 3 };

// The fixed start of the file; every field little-endian.
struct vonoFileHeader_t {
  char identifier[4];  // "VONO"
  int32_t version;     // 8 or 9
  int32_t size;
  int32_t compressionType;
};
static_assert(sizeof(vonoFileHeader_t) == 16, "header layout");

// One entry of the tile table.
struct vonoTileEntry_t {
  int32_t offset;  // read as unsigned: records may lie past 2 GiB
  int32_t size;    // payload bytes, the three quality bytes not counted
};
static_assert(sizeof(vonoTileEntry_t) == 8, "tile table entry layout");

// Levels and tile indices of a texture of `size` texels (a power of two from 2048 to 65536).
int VONO_NumLevels(int size);
int VONO_TilesPerSide(int size, int level);
int VONO_FirstTile(int size, int level);
int VONO_NumTiles(int size);
// The byte offset of mip m inside an RGBA8 chain.
int VONO_RGBAMipOffset(int mip);

// Everything the header and the tables hold, checked.
struct vonoFileLayout_t {
  int32_t version = 0;
  int32_t size = 0;
  int32_t compressionType = 0;
  int32_t numLevels = 0;
  int32_t tilesPerSide = 0;
  int32_t numTiles = 0;
  int32_t kinds[VONO_MAX_LEVELS] = {};
  int32_t maxPayload[VONO_MAX_LEVELS] = {};
  std::vector<uint32_t> offsets;
  std::vector<int32_t> sizes;
};

// Reads the identifier and the version from the start of the file. False, with the warning the
// texture's open prints (naming path), for another identifier or a version other than 8 or 9.
bool VONO_ReadIdentifier(kyFile* file, const char* path, int32_t& version);
// Reads the rest of the header and the tables right behind the version and checks them against
// each other and against the file's length: a power-of-two size from 2048 to 65536, kinds 1 to 3
// with kind 3 only on levels 1 to L - 2, largest payloads 0 .. 2^30, every tile size inside its
// level's largest payload, every record (offset, size + 3) inside the file, tables as long as they
// announce. False with a warning naming path and the first fault; layout then holds nothing useful.
// The warning begins with reader ("kyVonoTexture::Load" for the streamed texture's own); a reader
// that decodes only level 0 and passes over its refinement tiles takes refinement on any level.
bool VONO_ReadTables(kyFile* file, const char* path, int32_t version, int64_t fileLength, vonoFileLayout_t& layout,
                     const char* reader = "kyVonoTexture::Load", bool refinementOnAnyLevel = false);
// The length of an open file, also past 2 GiB when the file lies on disk.
int64_t VONO_FileLength(kyFile* file);

// Decodes a kind-1 or kind-2 record (three quality bytes and its payload of `size` bytes) into a
// 128 x 128 RGBA8 image. Any other kind leaves out as it is.
void VONO_DecodeColorTile(kyDCTDecoder& decoder, int kind, const uint8_t* record, int size, uint8_t* out);
// Decodes a parent record into 128 x 128 YCoCg bytes.
void VONO_DecodeParent(kyDCTDecoder& decoder, const uint8_t* record, int size, uint8_t* ycocg);
// The quadrant (qx, qy) of a decoded parent, enlarged to 128 x 128 YCoCg bytes: the reference a
// refinement tile's luma is coded against, the same in the writer and in the engine.
void VONO_UpsampleQuadrant(const uint8_t* parentYCoCg, int qx, int qy, uint8_t* out);
// A kind-3 tile: the quadrant enlarged, the record's luma refinement added, converted to RGB.
void VONO_DecodeRefinementTile(kyDCTDecoder& decoder, const uint8_t* parentYCoCg, int qx, int qy,
                               const uint8_t* record, int size, uint8_t* out);

// Sixteen times four bytes sampled at positions drawn from a generator seeded with seed, within
// the first 32768 bytes, each group of four XORed into the result little-endian.
int32_t VONO_FileChecksum(kyFile* file, int32_t seed);

// 16-byte aligned buffers of the tile pipeline; Free accepts null.
uint8_t* VONO_AllocBuffer(size_t bytes);
void VONO_FreeBuffer(void* buffer);
