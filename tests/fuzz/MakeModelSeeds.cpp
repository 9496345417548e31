// Writes the seed corpora of fuzz_lightwave and fuzz_ase with the tests' writers: LightWave objects
// of both forms with surfaces, texture blocks, envelopes and clips, and ASE scenes with materials,
// normals and colours; MakeModelSeeds LWODIR ASEDIR.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/renderer/model/ASESamples.h"
#include "tests/renderer/model/IffWriter.h"
#include "tests/renderer/model/LWOSamples.h"

namespace {

void Write(const std::string& dir, const char* name, const std::string& bytes) {
  std::ofstream(dir + "/" + name, std::ios::binary) << bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: MakeModelSeeds LWODIR ASEDIR\n");
    return 2;
  }
  std::error_code failed;
  std::filesystem::create_directories(argv[1], failed);
  std::filesystem::create_directories(argv[2], failed);
  Write(argv[1], "lwo2_cube", LWO2Bytes(LWOCube()));
  Write(argv[1], "lwo2_surfaces_envelopes_clips", LWO2Full());
  Write(argv[1], "lwob_surfaces", LWOBFull());

  aseSample_t colored = ASECube();
  colored.extraMesh = "*MESH_NUMCVERTEX 2\n*MESH_CVERTLIST {\n*MESH_VERTCOL 0 1 0 0\n*MESH_VERTCOL 1 0 1 0.5\n}\n"
                      "*MESH_NUMCVFACES 12\n*MESH_CFACELIST {\n";
  for (int i = 0; i < 12; i++) colored.extraMesh += "*MESH_CFACE " + std::to_string(i) + " 0 1 0\n";
  colored.extraMesh += "}\n";
  Write(argv[2], "cube_materials_colours",
        "*3DSMAX_ASCIIEXPORT 200\n*COMMENT \"seed\"\n*SCENE {\n*SCENE_FILENAME \"x\"\n}\n" +
            ASEMaterials({"textures/rock.tga"}, "*UVW_U_TILING 2\n*UVW_ANGLE 0.5\n") + ASEObject(colored));
  aseSample_t animated;
  animated.extraMesh = "";
  Write(argv[2], "group_and_animation",
        "*GROUP \"g\" {\n" + ASEObject(animated) + "}\n*GEOMOBJECT {\n*MESH_ANIMATION {\n*MESH {\n*TIMEVALUE 5\n"
        "*MESH_NUMVERTEX 1\n*MESH_VERTEX_LIST {\n*MESH_VERTEX 0 1 2 3\n}\n}\n}\n}\n");
  return 0;
}
