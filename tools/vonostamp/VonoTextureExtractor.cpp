// The terrain texture extractor: checked header and tables, then per area one seek and one read a
// tile, the tile decoded, mip-mapped and encoded on the path the processor flags pick, and its
// levels uploaded into the bound image.
#include "tools/vonostamp/VonoTextureExtractor.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "corelib/Lib.h"
#include "corelib/host/CVarSystem.h"
#include "corelib/host/Common.h"
#include "corelib/host/File.h"
#include "corelib/host/FileSystem.h"
#include "corelib/host/Sys.h"
#include "renderer/Image.h"
#include "renderer/imagefilters/PixelHelpers.h"
#include "renderer/terraintexture/DXTCodec.h"
#include "renderer/terraintexture/VonoTextureFile.h"
#include "tools/common/QGL.h"
#include "tools/vonostamp/DCTTileCodec.h"

namespace {

constexpr int TILE = VONO_TILE_SIZE;
// Compressed chains stop at side 4, one whole DXT block. A 2-texel level would put a tile at 2 *
// column, which is off the 4-texel block grid.
constexpr int COMPRESSED_LEVELS = 6;    // 128 .. 4
constexpr int UNCOMPRESSED_LEVELS = 8;  // 128 .. 1
constexpr int FORMAT_DXT1 = GL_COMPRESSED_RGB_S3TC_DXT1_EXT;
constexpr int FORMAT_DXT5 = GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
constexpr int FORMAT_RGBA8 = GL_RGBA8;

// Byte offset of level l in a chain of the format (blocks of 8 or 16 bytes, or 4-byte texels).
int LevelOffset(int format, int level) {
  // Sums the sizes of the levels before this one. For DXT1, level 2 starts at 32 * 32 * 8 + 16 *
  // 16 * 8 = 10240; for RGBA8, level 1 starts at 128 * 128 * 4 = 65536.
  int offset = 0;
  for (int l = 0; l < level; l++) {
    const int side = TILE >> l;
    offset += format == FORMAT_RGBA8 ? side * side * 4 : ((side + 3) / 4) * ((side + 3) / 4) * (format == FORMAT_DXT1 ? 8 : 16);
  }
  return offset;
}

int LevelBytes(int format, int level) { return LevelOffset(format, level + 1) - LevelOffset(format, level); }

// Compression of the uploads follows the engine's setting; a host without it compresses.
bool CompressionOn() {
  if (!kyLib::cvarSystem) {
    return true;
  }
  const char* value = kyLib::cvarSystem->GetCVarString("r_useVonoTextureImageCompression");
  // An unset or empty setting counts as on. Text that does not start with a number reads as 0 and
  // so turns compression off, just as "0" does.
  return value == nullptr || value[0] == '\0' || std::atoi(value) != 0;
}

}  // namespace

zuVonoTextureExtractor::zuVonoTextureExtractor()
    : version(0),
      size(0),
      file(nullptr),
      tileType(0),
      uploadFormat(FORMAT_DXT1),
      decodeToBuffer(false),
      largestTile(0),
      tilesPerSide(0),
      blankTile(nullptr),
      decodeBuffer(nullptr) {}

zuVonoTextureExtractor::~zuVonoTextureExtractor() { Close(); }

int zuVonoTextureExtractor::GetUploadLevels() const {
  return uploadFormat == FORMAT_RGBA8 ? UNCOMPRESSED_LEVELS : COMPRESSED_LEVELS;
}

// The offset one past the last level is the length of the whole chain: 10920 bytes for DXT1, 21840
// for DXT5 and 87380 for RGBA8.
int zuVonoTextureExtractor::GetTileChainBytes() const { return LevelOffset(uploadFormat, GetUploadLevels()); }

// Builds the path from name, which Load sets first. When a check fails after the open, the handle
// stays in file and Load closes it; version changes only on success.
bool zuVonoTextureExtractor::OpenFile() {
  path = "vonotextures/";
  path += name;
  path.StripFileExtension();
  path += ".vono";
  file = kyLib::fileSystem ? kyLib::fileSystem->OpenFileReadDefault(path.c_str()) : nullptr;
  if (!file) {
    kyLib::common->Warning("zuVonoTextureExtractor::OpenFile : failed to open '%s'", path.c_str());
    return false;
  }
  char identifier[4] = {};
  if (file->Read(identifier, 4) != 4 || std::memcmp(identifier, "VONO", 4) != 0) {
    kyLib::common->Warning("zuVonoTextureExtractor::OpenFile : unknown fileid on '%s'", path.c_str());
    return false;
  }
  int32_t fileVersion = 0;
  if (file->Read(&fileVersion, 4) != 4 || (fileVersion != 8 && fileVersion != 9)) {
    kyLib::common->Warning("zuVonoTextureExtractor::OpenFile : wrong version on '%s' (%i should be %i)", path.c_str(),
                           fileVersion, 9);
    return false;
  }
  version = fileVersion;
  return true;
}

// Closes the previous file first, so a failed load leaves nothing open. The upload format has to
// be settled before the blank tile is made, since it decides both the length and the encoding of
// that chain.
bool zuVonoTextureExtractor::Load(const char* textureName) {
  Close();
  name = textureName ? textureName : "";
  vonoFileLayout_t layout;
  // Level 0 is all this reads, so a refinement level 0 is taken and shows as blank tiles.
  if (!OpenFile() || !VONO_ReadTables(file, path.c_str(), version, VONO_FileLength(file), layout,
                                      "zuVonoTextureExtractor::Load", true)) {
    Close();
    return false;
  }
  size = layout.size;
  tilesPerSide = layout.tilesPerSide;
  tileType = layout.kinds[0];
  // The engine setting outranks the file: with compression off, the result is RGBA8 whatever the
  // file says. Otherwise type 1 gives DXT1 and other types give DXT5.
  uploadFormat = !CompressionOn() ? FORMAT_RGBA8 : layout.compressionType == 1 ? FORMAT_DXT1 : FORMAT_DXT5;
  tileOffsets = std::move(layout.offsets);
  tileSizes = std::move(layout.sizes);
  // The read buffer is sized from the tiles the area can read, not from the announced largest.
  largestTile = 0;
  // Covers the first tilesPerSide squared entries, the same ones ExtractTiles indexes, so a record
  // read there fits its buffer.
  for (int i = 0; i < tilesPerSide * tilesPerSide; i++) {
    largestTile = tileSizes[static_cast<size_t>(i)] > largestTile ? tileSizes[static_cast<size_t>(i)] : largestTile;
  }
  decodeToBuffer = true;
  decodeBuffer = VONO_AllocBuffer(VONO_RGBA_CHAIN_BYTES);
  blankTile = VONO_AllocBuffer(static_cast<size_t>(GetTileChainBytes()));
  std::memset(decodeBuffer, 0, VONO_RGBA_CHAIN_BYTES);
  // The blank tile goes through the same encoder as real tiles, from zeroed texels, so it has the
  // same layout and can be uploaded the same way.
  const uint8_t* blank = EncodeTile(blankTile);
  // Uncompressed, EncodeTile returns decodeBuffer itself. The chain is copied out because the next
  // decoded tile overwrites that buffer.
  if (blank != blankTile) {
    std::memcpy(blankTile, blank, static_cast<size_t>(GetTileChainBytes()));
  }
  return true;
}

// Expects level 0 in decodeBuffer and builds the smaller levels behind it in place. The caller
// must use the returned pointer, since out is left untouched when uncompressed.
const uint8_t* zuVonoTextureExtractor::EncodeTile(uint8_t* out) {
  R_GenerateMipChain(decodeBuffer, 7);
  if (uploadFormat == FORMAT_RGBA8) {
    // The two smallest levels too, with the same truncating filter, for an image of full depth.
    uint8_t* four = decodeBuffer + LevelOffset(FORMAT_RGBA8, 5);
    uint8_t* two = four + 4 * 4 * 4;
    // The 4 x 4 level starts at byte 87296, the 2 x 2 level 64 bytes on at 87360, and the single
    // texel at 87376, ending the chain at 87380.
    R_DownsampleBox(four, 4, 4, two);
    R_DownsampleBox(two, 2, 2, two + 2 * 2 * 4);
    return decodeBuffer;
  }
  const int path = R_DXTPathForProcessor(kyLib::sys ? kyLib::sys->GetProcessorId() : 0);
  kyDXTCodec codec;
  uint8_t* cursor = out;
  for (int l = 0; l < COMPRESSED_LEVELS; l++) {
    const int side = TILE >> l;
    int bytes = 0;
    codec.EncodeDXT(path, uploadFormat == FORMAT_DXT5, decodeBuffer + LevelOffset(FORMAT_RGBA8, l), cursor, side,
                    side, &bytes);
    // Levels are packed by the byte count the encoder reports, while UploadTile finds them with
    // LevelOffset, so the two must agree: 8192 bytes for level 0 in DXT1.
    cursor += bytes;
  }
  return out;
}

// column and row are places in the image's grid, not in the terrain texture. The texel offset
// shrinks with the level: column 3 starts at 384 on level 0 and at 96 on level 2.
void zuVonoTextureExtractor::UploadTile(const uint8_t* chain, int column, int row) const {
  for (int l = 0; l < GetUploadLevels(); l++) {
    const int side = TILE >> l;
    const uint8_t* level = chain + LevelOffset(uploadFormat, l);
    if (uploadFormat == FORMAT_RGBA8) {
      qgl.gl.glTexSubImage2D(GL_TEXTURE_2D, l, side * column, side * row, side, side, GL_RGBA, GL_UNSIGNED_BYTE,
                             level);
    } else if (qgl.ext.glCompressedTexSubImage2DARB) {
      qgl.ext.glCompressedTexSubImage2DARB(GL_TEXTURE_2D, l, side * column, side * row, side, side,
                                           static_cast<GLenum>(uploadFormat), LevelBytes(uploadFormat, l), level);
    }
  }
}

void zuVonoTextureExtractor::ExtractArea(kyImage* image, const float centre[2]) {
  if (!file || !image || !qgl.gl.glTexSubImage2D) {
    return;
  }
  image->Bind();
  qgl.gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // The width alone sets the grid, so the image is treated as square: 1024 texels give 8 x 8
  // tiles, and a width under 128 gives 0, on which ExtractTiles returns at once.
  ExtractTiles(image->uploadWidth / TILE, centre, true);
}

void zuVonoTextureExtractor::ExtractTiles(int n, const float centre[2], bool toTexture) {
  if (!file || n <= 0) {
    return;
  }
  int start[2];
  for (int axis = 0; axis < 2; axis++) {
    // A centre far outside the texture (or not a number) reads blank tiles only.
    const float c = centre[axis] > -1.0f ? (centre[axis] < 2.0f ? centre[axis] : 2.0f) : -1.0f;
    // Rounds the centre to the nearest tile boundary and steps back half the grid. With 16 tiles a
    // side, centre 0.5 and n = 8, this is floor(8.5) - 4 = 4, so tiles 4 to 11 are read.
    start[axis] = static_cast<int>(std::floor(static_cast<float>(tilesPerSide) * c + 0.5f)) - n / 2;
  }
  // The table's sizes leave out the quality bytes stored with each tile, so they are added here
  // and again for each read.
  uint8_t* record = VONO_AllocBuffer(static_cast<size_t>(largestTile) + VONO_QUALITY_BYTES);
  uint8_t* upload = uploadFormat == FORMAT_RGBA8 ? nullptr : VONO_AllocBuffer(static_cast<size_t>(GetTileChainBytes()));
  kyDCTTileCodec decoder;
  // The flags last for one call, so a bad file gives at most one warning of each sort per area
  // rather than one per tile.
  bool warnedType = false;
  bool warnedRead = false;
  for (int i = 0; i < n; i++) {
    for (int j = 0; j < n; j++) {
      const int x = start[0] + j;
      const int y = start[1] + i;
      // Stays the blank tile unless a decode succeeds, so a tile that is outside, unsupported or
      // unreadable still overwrites what the image held in that place.
      const uint8_t* data = blankTile;
      if (x >= 0 && x < tilesPerSide && y >= 0 && y < tilesPerSide) {
        // The tables run row by row: x = 3, y = 2 with 16 tiles a side is entry 35.
        const size_t k = static_cast<size_t>(y) * static_cast<size_t>(tilesPerSide) + static_cast<size_t>(x);
        const int bytes = tileSizes[k] + VONO_QUALITY_BYTES;
        if (tileType != VONO_KIND_COLOR && tileType != VONO_KIND_COLOR_ALPHA) {
          if (!warnedType) {
            kyLib::common->Warning("zuVonoTextureExtractor::ExtractArea : tiles of type %i in '%s' are not decoded; "
                                   "blank tiles shown in their place", tileType, path.c_str());
            warnedType = true;
          }
        } else if (file->Seek(static_cast<long>(tileOffsets[k]), FS_SEEK_SET) != 0 || file->Read(record, bytes) != bytes) {
          if (!warnedRead) {
            kyLib::common->Warning("zuVonoTextureExtractor::ExtractArea : could not read tile %d of '%s'",
                                   static_cast<int>(k), path.c_str());
            warnedRead = true;
          }
        } else {
          decoder.DecodeTileRecord(record, bytes, tileType, decodeBuffer, TILE, TILE);
          // data now points into a buffer that the next tile reuses, so the upload below has to
          // happen within this pass of the loop.
          data = EncodeTile(upload);
        }
      }
      if (toTexture) {
        UploadTile(data, j, i);
      }
    }
  }
  VONO_FreeBuffer(record);
  VONO_FreeBuffer(upload);
}

// Can be called repeatedly, as Load and the destructor do, because the pointers are nulled. The
// name, size, version and format keep their last values, so IsOpen is what tells whether a file is
// loaded.
void zuVonoTextureExtractor::Close() {
  if (file) {
    if (kyLib::fileSystem) {
      kyLib::fileSystem->CloseFile(file);
    }
    file = nullptr;
  }
  tileOffsets.clear();
  // clear alone keeps the capacity; this asks for the table's memory to be released too.
  tileOffsets.shrink_to_fit();
  tileSizes.clear();
  tileSizes.shrink_to_fit();
  VONO_FreeBuffer(blankTile);
  VONO_FreeBuffer(decodeBuffer);
  blankTile = nullptr;
  decodeBuffer = nullptr;
  decodeToBuffer = false;
}
