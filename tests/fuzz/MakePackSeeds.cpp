// Writes the seeds of the pack fuzz target into the folder named on the command line: packs with
// stored, deflated, folder and empty entries, mixed-case and backslash names, long names, zip64
// end records, a comment and a stub ahead of the zip data; and
// recipes from which the fuzz entry writes packs of its own.
#include <cstdlib>

#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <iterator>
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
  // The same small pack behind zip64 end records, with a comment, and behind a stub of other bytes.
  std::string zip64 = dir + "/seed_zip64.pk4";
  if (!WriteTestPack(zip64, packs[2]) || !AddZip64EndRecords(zip64, packs[2].size())) {
    return 1;
  }
  std::string plain;
  {
    std::ifstream in(dir + "/seed2.pk4", std::ios::binary);
    plain.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::string comment = "a comment PK\x06\x07";
  std::string commented = plain;
  commented[commented.size() - 2] = static_cast<char>(comment.size());
  std::ofstream(dir + "/seed_comment.pk4", std::ios::binary) << commented << comment;
  std::ofstream(dir + "/seed_stub.pk4", std::ios::binary) << std::string(300, 'S') << plain;
  // Recipes the fuzz entry writes into packs itself: entry count, then flags (1 deflate, 2 long
  // data), name length, name, data length, data; then (offset, byte) overwrites.
  auto bytes = [](std::initializer_list<int> values) {
    std::string out;
    for (int v : values) {
      out += static_cast<char>(v);
    }
    return out;
  };
  const std::vector<std::string> recipes = {
      bytes({2, 1, 5}) + "a.txt" + bytes({10}) + "0123456789" + bytes({0, 4}) + "dir/" + bytes({0}),
      bytes({3, 3, 6}) + "maps/x" + bytes({2}) + "ab" + bytes({0, 7}) + "Two.TXT" + bytes({1}) + "z" + bytes({1, 10}) +
          "addon.conf" + bytes({3}) + "{ }",
      bytes({1, 1, 4}) + "big!" + bytes({255}) + std::string(255, 'q') + bytes({0, 64, 0}),
  };
  for (size_t i = 0; i < recipes.size(); i++) {
    FILE* f = std::fopen((dir + "/recipe" + std::to_string(i)).c_str(), "wb");
    if (!f) {
      return 1;
    }
    std::fwrite(recipes[i].data(), 1, recipes[i].size(), f);
    std::fclose(f);
  }
  return 0;
}
