// The stamp editor's reader of the running map's terrain texture: it opens the ".vono" file, checks
// its header and tile tables, and decodes the level-0 tiles around a point of the texture into the
// editor's base image, mip level by mip level.
#pragma once

#include <cstdint>
#include <vector>

#include "corelib/text/Str.h"

class kyFile;
class kyImage;

class zuVonoTextureExtractor {
public:
  zuVonoTextureExtractor();
  ~zuVonoTextureExtractor();
  zuVonoTextureExtractor(const zuVonoTextureExtractor&) = delete;
  zuVonoTextureExtractor& operator=(const zuVonoTextureExtractor&) = delete;

  // Opens "vonotextures/<name without extension>.vono" and reads its header and tables, refusing
  // (with a warning naming the file) whatever the file cannot back: a size outside 2048..65536 or
  // not a power of two, a tile type outside 1..3, a tile larger than its level's largest, a record
  // outside the file, tables shorter than they announce. False then, with the file closed.
  bool Load(const char* name);
  // Opens the file and checks its identifier and version (8 or 9); false with a warning.
  bool OpenFile();
  // Decodes the (width / 128)^2 tiles around centre (texture coordinates s, t in 0..1) into the
  // image's levels 0..5 (0..7 uncompressed), tiles outside the texture as transparent black. The
  // image must be bound-able and hold the upload format; nothing happens without a file.
  void ExtractArea(kyImage* image, const float centre[2]);
  // The same for n x n tiles into the bound texture, or without uploading (decoded and encoded
  // only) when toTexture is false.
  void ExtractTiles(int n, const float centre[2], bool toTexture);
  // Closes the file and frees the tables and buffers.
  void Close();

  // The GL internal format of the uploads, which the base image must have: DXT1 (0x83F0) or DXT5
  // (0x83F3) by the file's compression type, or RGBA8 (0x8058) while
  // r_useVonoTextureImageCompression is off.
  int GetUploadFormat() const { return uploadFormat; }
  // The number of levels an area uploads: 6 compressed (128 .. 4 a tile), 8 uncompressed.
  int GetUploadLevels() const;
  int GetVersion() const { return version; }
  int GetSize() const { return size; }
  int GetTileType() const { return tileType; }
  int GetTilesPerSide() const { return tilesPerSide; }
  // The largest stored level-0 tile, without its quality bytes.
  int GetLargestTile() const { return largestTile; }
  const kyStr& GetName() const { return name; }
  bool IsOpen() const { return file != nullptr; }
  // The blank tile's levels in the upload format, GetTileChainBytes() long.
  const uint8_t* GetBlankTile() const { return blankTile; }
  int GetTileChainBytes() const;

private:
  // The levels of one tile in the upload format from the decoded texels at decodeBuffer: encoded
  // into out, or the decode buffer itself when uncompressed.
  const uint8_t* EncodeTile(uint8_t* out);
  void UploadTile(const uint8_t* chain, int column, int row) const;

  kyStr name;
  int version;
  int size;
  kyFile* file;
  int tileType;
  int uploadFormat;
  bool decodeToBuffer;
  int largestTile;
  int tilesPerSide;
  std::vector<uint32_t> tileOffsets;  // unsigned: records may lie past 2 GiB
  std::vector<int32_t> tileSizes;
  uint8_t* blankTile;
  uint8_t* decodeBuffer;  // an RGBA chain from 128 down to 1 texel
  kyStr path;
};
