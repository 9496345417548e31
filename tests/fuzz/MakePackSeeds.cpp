// Writes the seed packs of the pack fuzz target into the folder named on the command line:
// stored, deflated, folder and empty entries, mixed-case and backslash names, long names.
#include <cstdlib>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/PackWriter.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 1;
  }
  std::string dir = argv[1];
  if (std::system(("mkdir -p '" + dir + "'").c_str()) != 0) {
    return 1;
  }
  const std::vector<std::vector<kyTestPackEntry>> packs = {
      {},
      {{"a.txt", "a", false}},
      {{"scripts/", "", false}, {"scripts/main.script", TestPackData(3000, 1), true}, {"empty", "", false}},
      {{"Maps\\Area.MAP", TestPackData(200, 2), true}, {"textures/a.tga", TestPackData(700, 3), false},
       {"textures/a.dds", TestPackData(90, 4), true}},
      {{std::string(300, 'n') + ".txt", "long", true}, {"addon.conf", "addon { }", true}},
      {{"big.bin", std::string(40000, 'z'), true}, {"small.bin", "s", true}},
  };
  for (size_t i = 0; i < packs.size(); i++) {
    if (!WriteTestPack(dir + "/seed" + std::to_string(i) + ".pk4", packs[i])) {
      std::fprintf(stderr, "cannot write seed %zu\n", i);
      return 1;
    }
  }
  return 0;
}
