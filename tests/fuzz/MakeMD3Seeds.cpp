// Writes the seed corpus of fuzz_md3 with the model tests' writer: one surface, several frames and
// tags, and two surfaces; MakeMD3Seeds DIR.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/renderer/model/MD3Samples.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: MakeMD3Seeds DIR\n");
    return 2;
  }
  std::error_code failed;
  std::filesystem::create_directories(argv[1], failed);
  const std::string dir = argv[1];
  md3Sample one;
  std::ofstream(dir + "/one_surface", std::ios::binary) << one.Write();
  md3Sample animated;
  animated.frameBounds = {{-1, -1, -1, 1, 1, 1}, {-2, -2, -2, 2, 2, 2}};
  animated.numTags = 2;
  animated.surfaces[0].frames.push_back({1, 2, 3, 4, 5, 6, 7, 8, 9});
  animated.surfaces.push_back(md3SampleSurface{});
  animated.surfaces[1].name = "Head_1";
  animated.surfaces[1].shaders = {"a", "b"};
  std::ofstream(dir + "/frames_tags_surfaces", std::ios::binary) << animated.Write();
  return 0;
}
