// The ".vono" writer: levels box-halved from the source (or sampled from the procedural terrain),
// tiles coded with the DCT tile encoder, refinement tiles coded against their decoded and enlarged
// parent exactly as the engine rebuilds them, level-0 records right behind their level-1 parent.
#include "tests/tools/VonoWriter.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

#include "corelib/image/ImageFile.h"
#include "corelib/memory/Heap.h"
#include "renderer/imagefilters/PixelHelpers.h"
#include "renderer/terraintexture/DCTCodec.h"
#include "renderer/terraintexture/DCTQualitySearch.h"
#include "renderer/terraintexture/VonoTextureFile.h"

namespace {

// One period of a sine in 4096 steps, scaled to -1024 .. 1024: the terrain is integer arithmetic
// on it, cheap enough to make files of thousands of tiles in seconds.
const int* SineTable() {
  // The initialiser of `filled` runs once, on the first call, and fills the table before any
  // caller gets the pointer. Entry 1024 is a quarter period and holds 1024.
  static int table[4096];
  static const bool filled = [] {
    for (int i = 0; i < 4096; i++) table[i] = static_cast<int>(std::lround(1024.0 * std::sin(6.283185307179586 * i / 4096.0)));
    return true;
  }();
  (void)filled;
  return table;
}

uint8_t Clamp255(int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

}  // namespace

void VONO_ProceduralTexel(uint32_t seed, int side, int x, int y, uint8_t rgba[4]) {
  const int* sine = SineTable();
  // Texel centres in 1/4096ths of the texture, so every level samples the same terrain.
  const int64_t u = ((2LL * x + 1) * 4096) / (2LL * side);
  // Both coordinates stay in 0 .. 4095. At side 2048, texel 0 gives 4096 / 4096 = 1 and texel 2047
  // gives 4095; at side 8192, texels 0 and 1 both give 0.
  const int64_t v = ((2LL * y + 1) * 4096) / (2LL * side);
  const int p = static_cast<int>(seed * 389u % 4096u);
  // The mask wraps the phase into the table, negative values included: -1 & 4095 is 4095. The sums
  // for b and d can go below zero.
  const int a = sine[(3 * u + p) & 4095];
  const int b = sine[(2 * v + 1024 - p) & 4095];
  const int c = sine[(7 * u + 5 * v + 2 * p) & 4095];
  const int d = sine[(29 * u - 23 * v + p) & 4095];
  // h in 0 .. 1024 (about).
  const int h = 512 + (a * b) / 4096 + c / 5 + d / 16;
  // Grass is strongest in the low ground: h = 0 gives 1024 and green 220, while from h = 512
  // upwards it stays at 512 and green 130.
  const int grass = h < 512 ? 1024 - h : 512;
  rgba[0] = Clamp255(60 + 170 * h / 1024);
  rgba[1] = Clamp255(40 + 180 * grass / 1024);
  rgba[2] = Clamp255(30 + 120 * (1024 - h) / 1024);
  // Alpha is a plain ramp from left to right, 128 at u = 0 up to 254 at u = 4095.
  rgba[3] = Clamp255(128 + static_cast<int>(127 * u / 4096));
}

// The colour depends on seed and level alone, so all tiles of a level are alike and VONO_WriteFile
// can code one for the level. The casts wrap: with seed 0, level 6 has red 40 + 222 = 262, stored
// as 6.
void VONO_UniformLevelColor(uint32_t seed, int level, uint8_t rgba[4]) {
  rgba[0] = static_cast<uint8_t>(40 + 37 * level + seed % 13);
  rgba[1] = static_cast<uint8_t>(200 - 29 * level);
  rgba[2] = static_cast<uint8_t>(90 + 23 * level);
  rgba[3] = 255;
}

// Hashes seed, level and tile position to a palette entry 0 .. 7, with unsigned arithmetic that
// may wrap. It must give the same answer for the same input: the writer uses it to find tiles that
// can share a record, and TileFrom uses it again to paint them.
int VONO_FlatTileIndex(uint32_t seed, int level, int x, int y) {
  uint32_t h = seed * 2654435761u ^ static_cast<uint32_t>(level) * 40503u ^ static_cast<uint32_t>(x) * 9176u ^
               static_cast<uint32_t>(y) * 33391u;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  return static_cast<int>(h & 7);
}

void VONO_FlatPaletteColor(int index, uint8_t rgba[4]) {
  static const uint8_t palette[8][4] = {{200, 40, 40, 255},  {40, 180, 60, 255},  {50, 60, 210, 255},
                                        {230, 210, 50, 255}, {120, 80, 40, 255},  {20, 20, 20, 255},
                                        {250, 250, 250, 255}, {90, 160, 170, 255}};
  for (int c = 0; c < 4; c++) rgba[c] = palette[index & 7][c];
}

namespace {

// The source image halved level by level (box filter), finest first.
struct levelImages_t {
  std::vector<std::vector<uint8_t>> levels;
};

// Each level is made from the one before it, so the loop must run from fine to coarse: 2048 gives
// 1024, then 512. Without a source image the levels stay empty, which sends TileFrom to the
// procedural terrain.
void BuildLevelImages(const vonoWriterOptions_t& o, int numLevels, levelImages_t& out) {
  out.levels.assign(static_cast<size_t>(numLevels), {});
  if (o.image.empty()) {
    return;
  }
  out.levels[0] = o.image;
  int side = o.size;
  for (int k = 1; k < numLevels; k++) {
    out.levels[static_cast<size_t>(k)].resize(static_cast<size_t>(side / 2) * (side / 2) * 4);
    R_DownsampleBox(out.levels[static_cast<size_t>(k - 1)].data(), side, side, out.levels[static_cast<size_t>(k)].data());
    side /= 2;
  }
}

// Paints one tile from the first source that applies: a flat level, then uniform levels, then the
// image, then the terrain. Bit k of flatLevels stands for level k, so 5 makes levels 0 and 2 flat.
void TileFrom(const vonoWriterOptions_t& o, const levelImages_t& images, int level, int x, int y, uint8_t* rgba) {
  const int side = o.size >> level;
  const std::vector<uint8_t>& image = images.levels.empty() ? o.image : images.levels[static_cast<size_t>(level)];
  for (int r = 0; r < VONO_TILE_SIZE; r++) {
    for (int c = 0; c < VONO_TILE_SIZE; c++) {
      uint8_t* p = rgba + (r * VONO_TILE_SIZE + c) * 4;
      const int tx = x * VONO_TILE_SIZE + c;
      const int ty = y * VONO_TILE_SIZE + r;
      if ((o.flatLevels >> level) & 1) {
        VONO_FlatPaletteColor(VONO_FlatTileIndex(o.seed, level, x, y), p);
      } else if (o.uniformLevels) {
        VONO_UniformLevelColor(o.seed, level, p);
      } else if (!image.empty()) {
        // The row is widened before the multiplication because 65536 x 65536 texels do not fit in
        // an int.
        std::memcpy(p, &image[(static_cast<size_t>(ty) * side + tx) * 4], 4);
      } else {
        VONO_ProceduralTexel(o.seed, side, tx, ty, p);
      }
    }
  }
}

// Lowest byte first whatever the host's byte order: 2048 is written as 00 08 00 00. The shift is
// done on the unsigned value.
void PutInt(std::vector<uint8_t>& out, int32_t v) {
  for (int i = 0; i < 4; i++) {
    out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
  }
}

}  // namespace

// Codes every record in memory first, because the offset table stands before the records and needs
// their sizes. The steps are checks, level images, coding from coarse to fine, record order,
// offsets and output. On failure it returns false and sets the error text if the caller passed a
// string.
bool VONO_WriteFile(const std::string& path, const vonoWriterOptions_t& o, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  const int size = o.size;
  // A power of two shares no bit with the number below it: 2048 & 2047 is 0, but 3072 & 3071 is
  // 2048.
  if (size < VONO_MIN_SIZE || size > VONO_MAX_SIZE || (size & (size - 1)) != 0) {
    return fail("size must be a power of two from 2048 to 65536");
  }
  if (!o.image.empty() && o.image.size() != static_cast<size_t>(size) * size * 4) {
    return fail("the image must be size x size pixels");
  }
  const int numLevels = VONO_NumLevels(size);
  std::vector<int> kinds = o.kinds;
  if (kinds.empty()) kinds.assign(static_cast<size_t>(numLevels), VONO_KIND_COLOR);
  if (static_cast<int>(kinds.size()) != numLevels) {
    return fail("one kind a level is needed");
  }
  for (int k = 0; k < numLevels; k++) {
    const int kind = kinds[static_cast<size_t>(k)];
    // With five levels, kind 3 may stand on levels 1, 2 and 3. The refinement code below reads
    // level k + 1, which the coarsest level does not have.
    if (kind < 1 || kind > 3 || (kind == 3 && (k < 1 || k > numLevels - 2))) {
      return fail("kind 3 fits only levels 1 to L - 2");
    }
  }
  levelImages_t images;
  BuildLevelImages(o, numLevels, images);
  const int numTiles = VONO_NumTiles(size);
  // Both lists go by tile index. A tile with a `shared` entry keeps an empty record, and the entry
  // names a tile that was really coded, so one lookup is enough and there are no chains.
  std::vector<std::vector<uint8_t>> records(static_cast<size_t>(numTiles));
  // In uniform mode a level's tiles all point at record `first` of the level.
  std::vector<int> shared(static_cast<size_t>(numTiles), -1);
  kyDCTCodec encoder(o.quality[0], o.quality[1], o.quality[2]);
  kyDCTDecoder decoder;
  kyDCTQualitySearch search;
  search.SetErrorThresholds(o.searchThresholds[0], o.searchThresholds[1], o.searchThresholds[2]);
  std::vector<uint8_t> searchScratch(o.search ? VONO_TILE_PIXEL_BYTES : 0);
  std::vector<uint8_t> coded(static_cast<size_t>(DCT_MaxCodedBytes(VONO_TILE_SIZE, VONO_TILE_SIZE)));
  std::vector<uint8_t> tile(VONO_TILE_PIXEL_BYTES), reference(VONO_TILE_PIXEL_BYTES), parent(VONO_TILE_PIXEL_BYTES);
  int32_t maxPayload[VONO_MAX_LEVELS] = {};
  int decodedParent = -1;  // the record whose decoded pixels `parent` holds
  // Coarsest level first: a refinement tile needs the finished record of its parent in level k +
  // 1.
  for (int k = numLevels - 1; k >= 0; k--) {
    const int side = VONO_TilesPerSide(size, k);
    const int first = VONO_FirstTile(size, k);
    const int kind = kinds[static_cast<size_t>(k)];
    const bool flat = (o.flatLevels >> k) & 1;
    // Flat tiles: (palette entry, parent record) -> the record coded for the first such tile.
    std::map<std::pair<int, int>, int> flatRecords;
    for (int n = 0; n < side * side; n++) {
      {
        // Refinement levels are coded parent by parent (quadrant by quadrant).
        const bool quads = kind == VONO_KIND_REFINEMENT;
        // In quadrant order four successive n share a parent. With side 4, n = 6 is group 1, child
        // 2, so x = 2 and y = 1, under parent (1, 0).
        const int x = quads ? ((n / 4) % (side / 2)) * 2 + (n & 1) : n % side;
        const int y = quads ? ((n / 4) / (side / 2)) * 2 + ((n >> 1) & 1) : n / side;
        const int index = first + y * side + x;
        // The level's first tile is n = 0 in either order, so its record is coded before the
        // others point at it. A flat level is left to the palette sharing below.
        if (o.uniformLevels && !flat && index != first) {
          shared[static_cast<size_t>(index)] = first;
          continue;
        }
        if (flat) {
          // A refinement payload also depends on its reference, so the key takes in the parent's
          // record and the quadrant: record 10 with odd x and even y gives 41. Other kinds keep -1
          // and need at most eight records a level.
          int parentSource = -1;
          if (kind == VONO_KIND_REFINEMENT) {
            const int parentIndex = VONO_FirstTile(size, k + 1) + (y / 2) * (side / 2) + x / 2;
            parentSource = shared[static_cast<size_t>(parentIndex)] >= 0 ? shared[static_cast<size_t>(parentIndex)] : parentIndex;
            parentSource = parentSource * 4 + (y & 1) * 2 + (x & 1);
          }
          const auto key = std::make_pair(VONO_FlatTileIndex(o.seed, k, x, y), parentSource);
          const auto found = flatRecords.find(key);
          if (found != flatRecords.end()) {
            shared[static_cast<size_t>(index)] = found->second;
            continue;
          }
          // This tile becomes the one that later tiles with the same key share; it goes on to be
          // coded below.
          flatRecords[key] = index;
        }
        TileFrom(o, images, k, x, y, tile.data());
        int bytes = 0;
        // Starts from the requested qualities. The search overwrites them with those it chose for
        // this tile, and the record begins with the values used.
        int q[3] = {o.quality[0], o.quality[1], o.quality[2]};
        if (kind == VONO_KIND_REFINEMENT) {
          const int parentIndex = VONO_FirstTile(size, k + 1) + (y / 2) * (side / 2) + x / 2;
          const int p = shared[static_cast<size_t>(parentIndex)] >= 0 ? shared[static_cast<size_t>(parentIndex)] : parentIndex;
          // The decoded parent is kept between tiles, so the four children of a quadrant cost one
          // decode. It goes by the record and not the tile, so parents sharing a record share the
          // decode too.
          if (p != decodedParent) {
            const std::vector<uint8_t>& pr = records[static_cast<size_t>(p)];
            VONO_DecodeParent(decoder, pr.data(), static_cast<int>(pr.size()) - VONO_QUALITY_BYTES, parent.data());
            decodedParent = p;
          }
          VONO_UpsampleQuadrant(parent.data(), x & 1, y & 1, reference.data());
          R_ConvertRGBToYCoCg(tile.data(), VONO_TILE_SIZE, VONO_TILE_SIZE);
          encoder.SetQuality(o.quality[0], o.quality[1], o.quality[2]);
          encoder.EncodeLumaRefinement(tile.data(), reference.data(), coded.data(), VONO_TILE_SIZE, VONO_TILE_SIZE, &bytes);
        } else if (o.search && kind == VONO_KIND_COLOR_ALPHA) {
          bytes = search.EncodeYCoCgA(tile.data(), VONO_TILE_SIZE, VONO_TILE_SIZE, coded.data(), searchScratch.data(),
                                      &q[0], &q[1], &q[2]);
        } else if (o.search) {
          bytes = search.EncodeYCoCg(tile.data(), VONO_TILE_SIZE, VONO_TILE_SIZE, coded.data(), searchScratch.data(),
                                     &q[0], &q[1], &q[2], 0);
        } else if (kind == VONO_KIND_COLOR_ALPHA) {
          encoder.EncodeYCoCgA(tile.data(), coded.data(), VONO_TILE_SIZE, VONO_TILE_SIZE, &bytes);
        } else {
          encoder.EncodeYCoCg(tile.data(), coded.data(), VONO_TILE_SIZE, VONO_TILE_SIZE, &bytes);
        }
        std::vector<uint8_t>& record = records[static_cast<size_t>(index)];
        // A record is the three quality bytes followed by the payload. Both maxPayload and the
        // table's size field count the payload alone.
        record = {static_cast<uint8_t>(q[0]), static_cast<uint8_t>(q[1]), static_cast<uint8_t>(q[2])};
        record.insert(record.end(), coded.begin(), coded.begin() + bytes);
        if (bytes > maxPayload[k]) maxPayload[k] = bytes;
      }
    }
  }
  // Version 8 has a single maximum in its header, so entry 0 must cover the largest payload of all
  // levels.
  if (o.version == 8) {
    for (int k = 1; k < numLevels; k++) {
      if (maxPayload[k] > maxPayload[0]) maxPayload[0] = maxPayload[k];
    }
  }
  // Record order: coarse levels in index order, then level 1 with its children right behind each
  // parent when level 0 is read through level 1, else level 1 and level 0 in index order.
  // A refinement level goes parent by parent, its four children one behind the other, so the
  // decompressor, which takes requests in file order, decodes each parent once.
  auto levelOrder = [&](int k) {
    const int first = VONO_FirstTile(size, k);
    const int side = VONO_TilesPerSide(size, k);
    std::vector<int> tiles;
    for (int y = 0; y < side; y += (kinds[static_cast<size_t>(k)] == VONO_KIND_REFINEMENT ? 2 : 1)) {
      for (int x = 0; x < side; x += (kinds[static_cast<size_t>(k)] == VONO_KIND_REFINEMENT ? 2 : 1)) {
        if (kinds[static_cast<size_t>(k)] == VONO_KIND_REFINEMENT) {
          // The children come row by row: c = 3 is the tile at x + 1, y + 1.
          for (int c = 0; c < 4; c++) tiles.push_back(first + (y + c / 2) * side + x + c % 2);
        } else {
          tiles.push_back(first + y * side + x);
        }
      }
    }
    return tiles;
  };
  std::vector<int> order;
  for (int k = numLevels - 1; k >= 2; k--) {
    for (int i : levelOrder(k)) order.push_back(i);
  }
  if (numLevels >= 2) {
    const int first1 = VONO_FirstTile(size, 1);
    const int side1 = VONO_TilesPerSide(size, 1);
    const int side0 = VONO_TilesPerSide(size, 0);
    for (int i : levelOrder(1)) {
      order.push_back(i);
      const int x = (i - first1) % side1;
      const int y = (i - first1) / side1;
      if (numLevels > 4) {
        // No first-tile offset is added, so this relies on level 0 being numbered from 0. With
        // side0 = 16, level-1 tile (3, 1) is followed by tiles 38, 39, 54 and 55.
        for (int c = 0; c < 4; c++) order.push_back((2 * y + c / 2) * side0 + 2 * x + c % 2);
      }
    }
    if (numLevels <= 4) {
      for (int i = 0; i < side0 * side0; i++) order.push_back(i);
    }
  } else {
    for (int i = 0; i < numTiles; i++) order.push_back(i);
  }
  // The field order is the file format: tag, version, size, compression, a kind for each level,
  // then the maxima. With five levels that is 16 + 20 + 20 = 56 bytes, or 40 in version 8, and the
  // table starts right behind it.
  std::vector<uint8_t> head;
  head.insert(head.end(), {'V', 'O', 'N', 'O'});
  PutInt(head, o.version);
  PutInt(head, size);
  PutInt(head, o.compression);
  for (int k = 0; k < numLevels; k++) PutInt(head, kinds[static_cast<size_t>(k)]);
  for (int k = 0; k < (o.version == 8 ? 1 : numLevels); k++) PutInt(head, maxPayload[k]);
  const int64_t tableStart = static_cast<int64_t>(head.size());
  int64_t position = tableStart + 8LL * numTiles;
  // recordBase can only move the first record further back, never into the table, which takes 8
  // bytes a tile.
  if (o.recordBase > position) position = o.recordBase;
  std::vector<int64_t> offsets(static_cast<size_t>(numTiles), -1);
  for (int index : order) {
    // Shared tiles take no space and keep offset -1; the table below gives them the offset of
    // their source.
    if (shared[static_cast<size_t>(index)] >= 0) continue;
    offsets[static_cast<size_t>(index)] = position;
    position += static_cast<int64_t>(records[static_cast<size_t>(index)].size());
  }
  // Table offsets are 32 bits wide, so the end of the last record is checked against that range.
  // This comes before the file is opened, so a refused file is not created.
  if (position > 0xFFFFFFFFLL) {
    return fail("the records do not fit below 4 GiB");
  }
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return fail("cannot open " + path);
  std::vector<uint8_t> table;
  table.reserve(static_cast<size_t>(numTiles) * 8);
  for (int i = 0; i < numTiles; i++) {
    const int source = shared[static_cast<size_t>(i)] >= 0 ? shared[static_cast<size_t>(i)] : i;
    // The offset is stored as its unsigned 32-bit pattern, so values from 2 GiB up look negative
    // as int32_t but keep their bits.
    PutInt(table, static_cast<int32_t>(static_cast<uint32_t>(offsets[static_cast<size_t>(source)])));
    PutInt(table, static_cast<int32_t>(records[static_cast<size_t>(source)].size()) - VONO_QUALITY_BYTES);
  }
  bool ok = std::fwrite(head.data(), 1, head.size(), f) == head.size() &&
            std::fwrite(table.data(), 1, table.size(), f) == table.size();
  for (int index : order) {
    if (!ok || shared[static_cast<size_t>(index)] >= 0) continue;
    const std::vector<uint8_t>& r = records[static_cast<size_t>(index)];
    // The seek is needed for the first record, as recordBase may leave a gap behind the table; the
    // records after it follow without gaps.
    ok = fseeko(f, static_cast<off_t>(offsets[static_cast<size_t>(index)]), SEEK_SET) == 0 &&
         std::fwrite(r.data(), 1, r.size(), f) == r.size();
  }
  // fclose stands first so that it runs even after a failed write. Its own result counts as well,
  // since buffered data may reach the disk only then.
  ok = std::fclose(f) == 0 && ok;
  return ok ? true : fail("cannot write " + path);
}

// Writes two 256 x 256 pictures beside the given base path: grey noise, and a mask that is white
// in its left half and black in its right. It stops at the first failure, so the noise picture may
// exist without the mask.
bool VONO_WriteDetailImages(const std::string& basePath, uint32_t seed, std::string* error) {
  const int side = 256;
  for (int which = 0; which < 2; which++) {
    std::vector<uint8_t> pixels(static_cast<size_t>(side) * side * 4);
    for (int y = 0; y < side; y++) {
      for (int x = 0; x < side; x++) {
        uint8_t* p = &pixels[(static_cast<size_t>(y) * side + x) * 4];
        // The noise n is 0 .. 255 and is squeezed to greys 96 .. 159. With seed 0, x = 1 and y = 0
        // give 37, so the grey is 96 + 9 = 105.
        const uint8_t n = static_cast<uint8_t>(((x * 37 + y * 91 + static_cast<int>(seed) * 13) ^ (x * y)) & 0xFF);
        p[0] = p[1] = p[2] = which == 0 ? static_cast<uint8_t>(96 + n / 4) : static_cast<uint8_t>(x < side / 2 ? 255 : 0);
        p[3] = 255;
      }
    }
    unsigned char* tga = nullptr;
    const int bytes = Image_EncodeTGA(&tga, pixels.data(), side, side, 4, true, false);
    const std::string path = basePath + (which == 0 ? "_detail.tga" : "_detailmask.tga");
    FILE* f = std::fopen(path.c_str(), "wb");
    const bool ok = f && tga && std::fwrite(tga, 1, static_cast<size_t>(bytes), f) == static_cast<size_t>(bytes);
    if (f) std::fclose(f);
    // The encoder's buffer is released before the result is looked at, so the error return does
    // not leak it.
    Mem_Free(tga);
    if (!ok) {
      if (error) *error = "cannot write " + path;
      return false;
    }
  }
  return true;
}
