// Writes ".vono" terrain texture files for the tests from a source image or a procedural terrain,
// with the engine's own tile encoders, so every test file is made at test time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct vonoWriterOptions_t {
  int size = 2048;
  int version = 9;
  int compression = 1;
  std::vector<int> kinds;  // one per level, finest first; empty: kind 1 everywhere
  int quality[3] = {75, 75, 75};
  // Colour tiles choose their own qualities with the quality search, under these error
  // thresholds (luma, chroma, alpha); refinement tiles keep `quality`.
  bool search = false;
  int searchThresholds[3] = {12, 24, 40};
  uint32_t seed = 1;
  // RGBA8, size x size; empty: the procedural terrain of the seed.
  std::vector<uint8_t> image;
  // Every tile of a level the same flat colour, coded once and shared by the whole level (files of
  // the largest sizes in seconds).
  bool uniformLevels = false;
  // Bit k: every tile of level k is one flat colour of an eight-colour palette, and tiles of equal
  // colour (and parent) share one record.
  uint32_t flatLevels = 0;
  // Where the first record goes; the bytes between the tables and it stay a hole of the file.
  int64_t recordBase = 0;
};

// The pixel of the procedural terrain at texel (x, y) of a level with `side` texels per side.
void VONO_ProceduralTexel(uint32_t seed, int side, int x, int y, uint8_t rgba[4]);
// The flat colour of every tile of a level in uniform mode.
void VONO_UniformLevelColor(uint32_t seed, int level, uint8_t rgba[4]);
// The palette entry of a flat tile.
int VONO_FlatTileIndex(uint32_t seed, int level, int x, int y);
void VONO_FlatPaletteColor(int index, uint8_t rgba[4]);

// Writes the file; false with the reason in error.
bool VONO_WriteFile(const std::string& path, const vonoWriterOptions_t& options, std::string* error);
// Writes the detail texture and its mask beside a texture file ("<base>_detail.tga",
// "<base>_detailmask.tga"), 256 x 256 each.
bool VONO_WriteDetailImages(const std::string& basePath, uint32_t seed, std::string* error);
