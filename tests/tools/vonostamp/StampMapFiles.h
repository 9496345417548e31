// The stamp editor's test map: the sample pack's map "vono_terrain" (a flat ground of 4096 units a
// side whose texture coordinates run from 0 to 1 across it) with loose files beside the pack: its
// terrain texture written by mkvono from a picture of ours, the same ground as an OBJ terrain in
// the map's terrain material, the map's surface-tree document, and a stamp material of one solid
// colour.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/tools/surfacetree/TGAFiles.h"

namespace kyStampMap {

constexpr int SIDE = 2048;           // the texture's side: one compiler area, one edit area
constexpr float HALF = 2048.0f;      // the ground's half width
constexpr int STAMP_PICTURE = 64;    // the solid stamp's picture side, which sizes the stamp
const uint8_t STAMP_COLOR[3] = {250, 30, 200};

// The terrain picture at texel (x, y), y being t times the side (the row from the picture's top): a
// smooth gradient, green-blue, far from the stamp's colour everywhere.
inline void PictureTexel(int x, int y, uint8_t rgb[3]) {
  rgb[0] = static_cast<uint8_t>(30 + x * 90 / SIDE);
  rgb[1] = static_cast<uint8_t>(80 + y * 120 / SIDE);
  rgb[2] = static_cast<uint8_t>(150 - (x + y) * 60 / (2 * SIDE));
}

// Texture coordinates of a point of the ground.
inline float GroundS(float x) { return (x + HALF) / (2.0f * HALF); }
inline float GroundT(float y) { return (y + HALF) / (2.0f * HALF); }

// The ground as an OBJ terrain: OBJ stands y up (the reader takes (x, y, z) to (x, -z, y)) and its
// second texture coordinate counts from the top (the reader takes v to 1 - v).
inline std::string ObjTerrain() {
  std::string obj = "usemtl textures/sample/terrain\n";
  const int h = static_cast<int>(HALF);
  const int corners[4][2] = {{-h, -h}, {h, -h}, {h, h}, {-h, h}};
  for (const auto& c : corners) obj += "v " + std::to_string(c[0]) + " 0 " + std::to_string(-c[1]) + "\n";
  for (const auto& c : corners) {
    obj += "vt " + std::to_string(GroundS(static_cast<float>(c[0]))) + " " +
           std::to_string(1.0f - GroundT(static_cast<float>(c[1]))) + "\n";
  }
  // Upward faces in the engine's axes.
  obj += "f 1/1 2/2 3/3\nf 1/1 3/3 4/4\n";
  return obj;
}

// The map's document: the terrain, and a stamp layer of that file when one is named.
inline std::string Document(const std::string& stampFile) {
  std::string text = "surfaceTree version 1 {\n\tzuRootNode {\n\t\tpropertyTable {\n"
                     "\t\t\t\"modelname\"\t\t\"models/terrain/e2e.obj\"\n\t\t}\n\t\tchildren {\n";
  if (!stampFile.empty()) {
    text += "\t\t\tzuStampNode {\n\t\t\t\tpropertyTable {\n\t\t\t\t\t\"stampfilename\"\t\t\"" + stampFile +
            "\"\n\t\t\t\t}\n\t\t\t}\n";
  }
  return text + "\t\t}\n\t}\n}\n";
}

inline const char* StampMaterials() {
  return "stampMaterial solid {\n"
         "\tcover image zuTextureTGA_Properties { name \"pics/e2e_cover.tga\" }\n"
         "\tdiffuse image zuTextureTGA_Properties { name \"pics/e2e_solid.tga\" }\n"
         "\tlocal image zuTextureTGA_Properties { name \"pics/e2e_flat.tga\" }\n}\n";
}

inline bool WriteFile(const std::string& path, const std::string& bytes) {
  std::system(("mkdir -p '" + path.substr(0, path.rfind('/')) + "'").c_str());
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  return static_cast<bool>(out);
}

// The picture as a 24-bit TGA, rows from the bottom.
inline bool WritePicture(const std::string& path) {
  return WriteFile(path, kyTGAFiles::Picture(SIDE, SIDE, 24, false, [](int x, int y, int c) {
                     uint8_t rgb[3];
                     PictureTexel(x, y, rgb);
                     return rgb[c];
                   }));
}

// Everything but the texture into the game folder (the pack's "base"); the document names the
// stamp file given, or none.
inline bool WriteLooseFiles(const std::string& game, const std::string& stampFile) {
  const auto solid = [](int, int, int c) { return STAMP_COLOR[c]; };
  return WriteFile(game + "/models/terrain/e2e.obj", ObjTerrain()) &&
         WriteFile(game + "/maps/vono_terrain.sft", Document(stampFile)) &&
         WriteFile(game + "/vonogen/stamps/e2e.stamp", StampMaterials()) &&
         WriteFile(game + "/pics/e2e_cover.tga", kyTGAFiles::Picture(16, 16, 24, true, [](int, int, int) { return 255; })) &&
         WriteFile(game + "/pics/e2e_solid.tga", kyTGAFiles::Picture(STAMP_PICTURE, STAMP_PICTURE, 24, true, solid)) &&
         // The picture of the surface tree's default stamp material.
         WriteFile(game + "/textures/vonogen/white.tga", kyTGAFiles::Picture(4, 4, 24, true, [](int, int, int) { return 255; })) &&
         WriteFile(game + "/pics/e2e_flat.tga",
                   kyTGAFiles::Picture(16, 16, 24, true, [](int, int, int c) { return c == 2 ? 255 : 128; }));
}

// The terrain texture from a picture file, as mkvono writes it; false when mkvono fails.
inline bool WriteTexture(const std::string& mkvono, const std::string& picture, const std::string& game) {
  std::system(("mkdir -p '" + game + "/vonotextures'").c_str());
  const std::string command = mkvono + " -size " + std::to_string(SIDE) + " -image '" + picture + "' '" + game +
                              "/vonotextures/sample_terrain.vono' > /dev/null";
  return std::system(command.c_str()) == 0;
}

}  // namespace kyStampMap
