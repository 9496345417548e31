// Writes the seed corpus of the navigation file fuzz entry: MakeNavigationSeeds OUTDIR writes
// generated grids in both forms and a settings block, byte 0 picking the form as the entry reads it.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "corelib/Lib.h"
#include "tests/collision/AASTestEnv.h"

namespace {

// Puts the form byte ahead of the content. A file that cannot be opened is reported and left out,
// and the remaining seeds are still written.
void Write(const std::string& path, int form, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    std::perror(path.c_str());
    return;
  }
  std::fputc(form, f);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: MakeNavigationSeeds OUTDIR\n");
    return 1;
  }
  const std::string dir = argv[1];
  std::error_code failed;
  std::filesystem::create_directories(dir, failed);
  // The library is bound before the environment, grids and files below are made, and shut down
  // only after the last seed is written.
  kyTestEnv::BindLibrary();
  kyAASTestEnv env;

  const std::vector<std::vector<std::string>> grids = {
      {"0"}, {"01", "#2"}, {"0120#", "3#0#1", "00220", "#1000"}, {"#00000#"}};
  for (size_t g = 0; g < grids.size(); g++) {
    kyAASGrid grid(grids[g]);
    // Only grid2 gets a changed inset; the other grids keep the values they were built with.
    if (g == 2) grid.inset[3] = 0.3f;
    kyAASFileLocal file;
    grid.Build(file);
    const std::string name = "grid" + std::to_string(g);
    // Both seeds of a grid are fetched from the environment's files after this one call, so the
    // name here and in the two lookups must match.
    file.WriteText(("maps/" + name + ".aas").c_str(), 0);
    Write(dir + "/" + name + ".aas", 0, env.File("maps/" + name + ".aas"));
    Write(dir + "/" + name + ".aasb", 1, env.File("maps/" + name + ".aasb"));
  }
  kyAASSettings settings;
  settings.type = 1;
  settings.gravity = kyVec3(0.0f, 0.0f, -800.0f);
  kyFile_Memory block("settings");
  settings.WriteToFile(&block);
  const std::string text(block.GetDataPtr(), static_cast<size_t>(block.Length()));
  // Everything ahead of the first brace is dropped, so the seed starts at the block itself. The
  // text must contain a brace, since substr throws when find returns npos.
  Write(dir + "/settings.txt", 2, text.substr(text.find('{')));
  kyLib::ShutDown();
  return 0;
}
