// Writes the seed corpus of fuzz_vonostamp_tile: tiles of terrain-like pictures coded by the
// terrain texture's encoder (whole and cut short) and pictures for the entry to code itself;
// MakeVonoStampTileSeeds OUTDIR.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/TestDoubles.h"
#include "tests/tools/vonostamp/TilePictures.h"

namespace {

// Size indexes of the entry's table.
enum { SIZE_128, SIZE_16, SIZE_32x16, SIZE_20, SIZE_48x32, SIZE_8, SIZE_1, SIZE_0x16 };
// Indexed by the enum above, so both must keep the same order. The last entry has no width, which
// gives the corpus a picture of an empty size.
const int sizes[8][2] = {{128, 128}, {16, 16}, {32, 16}, {20, 20}, {48, 32}, {8, 8}, {1, 1}, {0, 16}};

bool Write(const std::string& path, int flags, int size, const int q[3], const std::vector<uint8_t>& payload) {
  // A four-byte header comes first: the flags in the low two bits with the size index above them,
  // then the three q values, which must each fit a byte. An alpha picture of SIZE_48x32 has flags
  // 3 and index 4, so its first byte is 3 | 16 = 19.
  std::vector<uint8_t> bytes{static_cast<uint8_t>(flags | size << 2), static_cast<uint8_t>(q[0]),
                             static_cast<uint8_t>(q[1]), static_cast<uint8_t>(q[2])};
  bytes.insert(bytes.end(), payload.begin(), payload.end());
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // The close comes first in the expression, so the file is closed after a short write too, and a
  // failure to flush buffered bytes also counts as a failed write.
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: MakeVonoStampTileSeeds OUTDIR\n");
    return 2;
  }
  kyTestEnv::BindLibraryOnce();
  const std::string dir = argv[1];
  // This overload reports through the error code instead of throwing. If the directory could not
  // be made, the first Write fails to open its file and ends the run.
  std::error_code failed;
  std::filesystem::create_directories(dir, failed);
  struct seed_t {
    const char* name;
    bool alpha;
    bool picture;  // the payload is texels for the entry to code
    int size;
    int q[3];
    int keep;  // coded bytes kept, -1 for all
  } seeds[] = {
      {"colour_q75", false, false, SIZE_128, {75, 75, 75}, -1},
      {"alpha_q90", true, false, SIZE_128, {90, 80, 95}, -1},
      {"colour_q20_16", false, false, SIZE_16, {20, 20, 20}, -1},
      {"alpha_q50_20", true, false, SIZE_20, {50, 50, 50}, -1},
      {"alpha_q100_48x32", true, false, SIZE_48x32, {100, 100, 100}, -1},
      {"colour_truncated", false, false, SIZE_128, {75, 75, 75}, 300},
      {"alpha_truncated_odd", true, false, SIZE_32x16, {60, 40, 75}, 77},
      {"empty", false, false, SIZE_128, {75, 75, 75}, 0},
      {"picture_q100", false, true, SIZE_128, {100, 100, 100}, -1},
      {"picture_alpha_mixed", true, true, SIZE_48x32, {1, 50, 255}, -1},
      {"picture_q0", false, true, SIZE_20, {0, 0, 0}, -1},
      {"picture_tiny", true, true, SIZE_1, {75, 75, 75}, -1},
      {"picture_empty_size", false, true, SIZE_0x16, {75, 75, 75}, -1},
  };
  for (const seed_t& s : seeds) {
    const int w = sizes[s.size][0], h = sizes[s.size][1];
    std::vector<uint8_t> payload;
    if (s.picture) {
      // The texels are 16 by 16 whatever size the row names; that size reaches the seed only
      // through its header.
      payload = tilePictures::Picture(16, 16, 5, s.alpha);
    } else {
      const int pw = w > 0 ? w : 16, ph = h > 0 ? h : 16;
      payload = tilePictures::Encode(tilePictures::Picture(pw, ph, 3, s.alpha), pw, ph, s.q[0], s.q[1], s.q[2], s.alpha);
      // A keep of 0 leaves a seed of just the four header bytes, and one at or above the coded
      // length changes nothing.
      if (s.keep >= 0 && static_cast<size_t>(s.keep) < payload.size()) payload.resize(static_cast<size_t>(s.keep));
    }
    if (!Write(dir + "/" + s.name, (s.alpha ? 1 : 0) | (s.picture ? 2 : 0), s.size, s.q, payload)) {
      std::fprintf(stderr, "MakeVonoStampTileSeeds: cannot write %s/%s\n", dir.c_str(), s.name);
      return 1;
    }
  }
  return 0;
}
