// Writes the seed corpus of fuzz_vono: small ".vono" files of both versions and all three tile
// kinds, made with the test writer; MakeVonoSeeds OUTDIR.
#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/support/TestDoubles.h"
#include "tests/tools/VonoWriter.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: MakeVonoSeeds OUTDIR\n");
    return 2;
  }
  kyTestEnv::BindLibraryOnce();
  const std::string dir = argv[1];
  // The parent may not exist yet: the other seed makers run beside this one.
  std::error_code failed;
  std::filesystem::create_directories(dir, failed);
  struct seed_t {
    const char* name;
    int size, version, compression;
    std::vector<int> kinds;
  } seeds[] = {
      {"colour_v9", 2048, 9, 1, {1}},
      {"alpha_v8", 2048, 8, 5, {2}},
      {"refinement_v9", 8192, 9, 1, {2, 3, 1}},
  };
  for (const seed_t& s : seeds) {
    vonoWriterOptions_t o;
    o.size = s.size;
    o.version = s.version;
    o.compression = s.compression;
    o.kinds = s.kinds;
    o.flatLevels = ~0u;
    std::string error;
    if (!VONO_WriteFile(dir + "/" + s.name, o, &error)) {
      std::fprintf(stderr, "MakeVonoSeeds: %s\n", error.c_str());
      return 1;
    }
  }
  return 0;
}
