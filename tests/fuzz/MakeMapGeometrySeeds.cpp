// Writes the seed corpus of the map geometry fuzz entry: MakeMapGeometrySeeds OUTDIR writes each
// generated map in both forms (byte 0 picks the form, as the entry reads it).
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/MapGeometryWriter.h"

namespace {

// The second pair is x and y divided by 64, so a corner of Quad at 64 gets exactly 1 and the
// square spans 0 to 1.
kyMapVert Vert(float x, float y, float z) {
  kyMapVert v = {{x, y, z}, {x / 64, y / 64}, {0, 0, 1}, {1, 0, 0}, 1, {255, 128, 0, 255}};
  return v;
}

// Two triangles share the diagonal from vertex 0 to vertex 2. The first node spans all six indexes
// and names nodes 1 and 2, which split them into 0 to 3 and 3 to 6, one triangle each. A change to
// the index list has to be carried into these ranges.
kyMapSurface Quad(int material, bool colored) {
  kyMapSurface s;
  s.material = material;
  s.colored = colored;
  s.verts = {Vert(0, 0, 0), Vert(64, 0, 0), Vert(64, 64, 0), Vert(0, 64, 0)};
  s.indexes = {0, 1, 2, 2, 3, 0};
  s.nodes = {{{0, 0, 0, 64, 64, 0}, 0, 6, 1, 2}, {{0, 0, 0, 64, 64, 0}, 0, 3, -1, -1},
             {{0, 0, 0, 64, 64, 0}, 3, 6, -1, -1}};
  return s;
}

// The writer holds the text and binary forms side by side, and each goes to a file of its own. One
// that cannot be opened is reported and passed over, so the other is still tried.
void Write(const std::string& dir, const std::string& name, const kyMapGeometryWriter& w) {
  for (int binary = 0; binary < 2; binary++) {
    const std::string path = dir + "/" + name + (binary ? ".procb" : ".proc");
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
      std::perror(path.c_str());
      continue;
    }
    // The form byte has to come before the map data: 0 for text, 1 for binary.
    std::fputc(binary, f);
    const std::string& data = binary ? w.bin : w.text;
    std::fwrite(data.data(), 1, data.size(), f);
    std::fclose(f);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: MakeMapGeometrySeeds OUTDIR\n");
    return 1;
  }
  const std::string dir = argv[1];
  std::error_code failed;
  std::filesystem::create_directories(dir, failed);

  kyMapGeometryWriter full;
  full.Materials({"textures/floor", "textures/wall"});
  full.Model("_area0", {0}, {Quad(0, true), Quad(1, false)});
  full.Model("_area1", {1}, {Quad(1, true)});
  full.ShadowModel("_shadow0", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, 3, 3, {0, 1, 2}, 63);
  full.Portals(2, {{{0, 1}, 0x21, 256, {1, 0.5f, 0}, {{32, 0, 0}, {32, 64, 0}, {32, 64, 64}, {32, 0, 64}}}});
  // The first plane is x - 32 = 0, the same plane the four portal corners above lie on, so moving
  // one means moving the other.
  full.Nodes({{{1, 0, 0, -32}, {-2, 1}}, {{0, 1, 0, 0}, {-1, 0}}});
  const float bounds[6] = {-64, -64, -64, 64, 64, 64};
  full.VonoTexture(bounds, 2, 2, {0, 0, 1, 0, 0, 1, 1, 1});
  full.EnvBounds("env/cube", bounds, {{{-64, -64, -64, 0, 0, 0}, {{1, 0, 0, 0}}}});
  const float axis[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  full.AtmosLightProjection(1, 2, axis, bounds, {0, 1, 2, 3});
  Write(dir, "full", full);

  kyMapGeometryWriter old("mapProcFile009");
  old.Materials({"a"});
  old.Model("_area0", {}, {Quad(0, false)});
  Write(dir, "old", old);

  kyMapGeometryWriter empty;
  Write(dir, "identifier_only", empty);

  kyMapGeometryWriter badKeyword;
  // The keyword stands alone with no body after it.
  badKeyword.Keyword("Model");
  Write(dir, "bad_keyword", badKeyword);
  return 0;
}
