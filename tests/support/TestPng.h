// Writes a frame read back from GL (RGBA rows, bottom row first) as a picture in the test output
// folder, top row first, for a look at what a test drew.
#pragma once

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

inline void kyWriteTestPng(const char* name, const std::vector<unsigned char>& rgba, int w, int h) {
  const std::string folder = std::string(ZEKT_BIN_DIR) + "/../test-output";
  mkdir(folder.c_str(), 0755);
  const std::string ppm = folder + "/" + name + ".ppm";
  {
    std::ofstream out(ppm, std::ios::binary);
    out << "P6\n" << w << " " << h << "\n255\n";
    for (int y = h - 1; y >= 0; y--) {
      for (int x = 0; x < w; x++) out.write(reinterpret_cast<const char*>(&rgba[static_cast<size_t>(y * w + x) * 4]), 3);
    }
  }
  if (std::system(("convert " + ppm + " " + folder + "/" + name + " 2>/dev/null").c_str()) == 0) std::remove(ppm.c_str());
}
